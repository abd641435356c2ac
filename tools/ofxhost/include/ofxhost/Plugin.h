#pragma once
// One plug-in record of a binary, and the actions that describe it.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ofxCore.h"
#include "ofxhost/Effect.h"

namespace ofxhost {

class Host;
class Instance;
class RefusedWriteReport;

struct PluginRecord {
  std::string api;
  int apiVersion = 0;
  std::string identifier;
  unsigned versionMajor = 0;
  unsigned versionMinor = 0;
  std::string version() const { return std::to_string(versionMajor) + "." + std::to_string(versionMinor); }
};

class Plugin {
 public:
  Plugin(Host& host, OfxPlugin* raw, std::string bundlePath);
  ~Plugin();  // destroys live instances, then unloads
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const PluginRecord& record() const { return record_; }
  const std::string& identifier() const { return record_.identifier; }
  Host& host() { return host_; }
  // True for an image effect of an API version this host drives.
  bool isSupported() const;

  // Each runs once; later calls return what the first one built. Failures
  // throw Error, e.g. "ofxhost: OfxActionDescribe failed: kOfxStatErrValue".
  void load();
  const EffectDescriptor& describe();
  // A context that failed to describe fails again, with the same error,
  // without asking the plug-in twice.
  const EffectDescriptor& describeInContext(const std::string& context);
  void unload();
  bool isLoaded() const { return loaded_; }

  // Contexts the plug-in declared, and those of them this host drives, in
  // the host's order (Filter, General, Transition, Generator, Retimer, Paint).
  std::vector<std::string> declaredContexts();
  std::vector<std::string> hostContexts();
  // Those of hostContexts() the plug-in can be described in, each described
  // the first time. One that fails to describe (a compositing plug-in with
  // no Source clip in Filter, say) is left out, as hosts do, with why.
  std::vector<std::string> describableContexts();
  // Contexts left out so far, in the order tried, with the error that
  // dropped each (no "ofxhost: " lead).
  const std::vector<std::pair<std::string, std::string>>& droppedContexts() const { return dropped_; }
  const EffectDescriptor* contextDescriptor(const std::string& context) const;

  // Describes the context if needed, then runs kOfxActionCreateInstance.
  // Throws Error for a second live instance of a single-instance plug-in.
  std::unique_ptr<Instance> createInstance(const std::string& context, const ClipFeeds& feeds = {});

  // mainEntry, with the action's status as it came back.
  OfxStatus callAction(const char* action, const void* handle, PropertySet* inArgs, PropertySet* outArgs);

  // Why this host cannot hand the plug-in's binary its CUDA streams and
  // device memory (built for the other CUDA runtime); empty when it can.
  const std::string& cudaRuntimeMismatch() const { return cudaRuntimeMismatch_; }
  void setCudaRuntimeMismatch(std::string why) { cudaRuntimeMismatch_ = std::move(why); }

  // Held around render actions of a plug-in whose renders are not thread safe.
  std::mutex& unsafeRenderMutex() { return unsafeRenderMutex_; }

  // Bookkeeping of live instances, so teardown can destroy them before Unload.
  void instanceCreated(Instance* instance) { instances_.insert(instance); }
  void instanceDestroyed(Instance* instance) { instances_.erase(instance); }

 private:
  void require(const char* action, OfxStatus status);
  std::unique_ptr<EffectDescriptor> describedIn(const std::string& context);

  Host& host_;
  OfxPlugin* raw_;
  PluginRecord record_;
  std::string bundlePath_;
  std::string cudaRuntimeMismatch_;
  bool loaded_ = false;
  bool hostSet_ = false;
  std::unique_ptr<EffectDescriptor> descriptor_;
  std::map<std::string, std::unique_ptr<EffectDescriptor>> contexts_;
  std::vector<std::pair<std::string, std::string>> dropped_;
  std::set<Instance*> instances_;
  std::mutex unsafeRenderMutex_;
  // Names, once each, the property writes of this plug-in the host refuses.
  std::unique_ptr<RefusedWriteReport> refusedWrites_;
};

// Action statuses that mean success: OK, or "do the default".
inline bool succeeded(OfxStatus status) { return status == kOfxStatOK || status == kOfxStatReplyDefault; }

}  // namespace ofxhost
