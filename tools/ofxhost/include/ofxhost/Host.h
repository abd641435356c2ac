#pragma once
// The host as plug-ins see it: the OfxHost struct, the host property set and
// fetchSuite, plus the options that make this host behave like a given
// product when testing.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ofxCore.h"
#include "ofxhost/Effect.h"
#include "ofxhost/PropertySet.h"

namespace ofxhost {

struct HostOptions {
  // Report a plug-in's own paramSetValue during an action back to it as an
  // instance-changed with kOfxChangePluginEdited, as DaVinci Resolve does.
  bool echoPluginEdits = true;
  // Nested echoes beyond this depth are dropped (and noted), so two
  // parameters that set each other cannot recurse without end.
  int maxEchoDepth = 4;
  // What a kOfxMessageQuestion is answered with. The default answer keeps a
  // non-interactive run on the plug-in's own default path.
  OfxStatus questionReply = kOfxStatReplyDefault;
  // Effect properties this host does not know, as a host of an older OpenFX
  // version would not: they are left out of every effect's property set, so
  // a plug-in setting one gets kOfxStatErrUnknown.
  std::vector<std::string> unknownEffectProperties;
  // Called for every message a plug-in posts; `source` names the effect.
  std::function<void(const std::string& source, const Message& message)> onMessage;
};

class Host {
 public:
  explicit Host(HostOptions options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  OfxHost* ofxHost() { return &ofxHost_; }
  PropertySet& props() { return props_; }
  HostOptions& options() { return options_; }

  // Messages posted with a null handle, and the notes the host itself made.
  std::vector<Message> messages() const;
  // Records the message; a render running on the calling thread (or on the
  // thread that spawned it through the multithread suite) also takes it into
  // its RenderResult.
  void post(const std::string& source, Message message, Effect* effect);
  // True on a thread whose messages a render is taking into its result, so a
  // caller printing messages as they come can leave those to the result.
  static bool collectingMessages();

  static const void* fetchSuite(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);
  static Host* fromProps(OfxPropertySetHandle host);
  // The most recently created live host; where null-handle messages go.
  static Host* latest();

 private:
  HostOptions options_;
  PropertySet props_;
  OfxHost ofxHost_;
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
};

}  // namespace ofxhost
