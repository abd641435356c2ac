#include "ofxhost/Plugin.h"

#include <algorithm>

#include "ofxImageEffect.h"
#include "ofxMessage.h"
#include "ofxhost/Error.h"
#include "ofxhost/Host.h"
#include "ofxhost/Instance.h"
#include "ofxhost/Param.h"
#include "ofxhost/PropertySchema.h"
#include "Contexts.h"
#include "ThreadState.h"

namespace ofxhost {

namespace {
std::string text(const char* s) { return s ? s : ""; }
}  // namespace

// A plug-in writing what the host refuses gets a status it may well ignore,
// and then behaves as if the write had worked: each refused property is
// named once on the host's message channel, so what follows can be traced.
class RefusedWriteReport : public threadstate::RefusedWrites {
 public:
  explicit RefusedWriteReport(Plugin& plugin) : plugin_(plugin) {}

  void refused(const std::string& setKind, const std::string& property, const std::string& why) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!named_.insert(property).second) return;
    }
    plugin_.host().post(plugin_.identifier(),
                        Message{kOfxMessageWarning, "ofxhost.property",
                                "the host refused the plug-in's write of " + property + " on the " + setKind + ": " +
                                    why,
                                false},
                        nullptr);
  }

 private:
  Plugin& plugin_;
  std::mutex mutex_;
  std::set<std::string> named_;
};

Plugin::Plugin(Host& host, OfxPlugin* raw, std::string bundlePath)
    : host_(host), raw_(raw), bundlePath_(std::move(bundlePath)),
      refusedWrites_(std::make_unique<RefusedWriteReport>(*this)) {
  record_.api = text(raw->pluginApi);
  record_.apiVersion = raw->apiVersion;
  record_.identifier = text(raw->pluginIdentifier);
  record_.versionMajor = raw->pluginVersionMajor;
  record_.versionMinor = raw->pluginVersionMinor;
}

Plugin::~Plugin() {
  // Copy first: destroying an instance takes it out of the set.
  std::vector<Instance*> live(instances_.begin(), instances_.end());
  for (Instance* i : live) i->destroy();
  try {
    unload();
  } catch (const Error& e) {
    host_.post(record_.identifier, Message{"OfxMessageLog", "ofxhost.unload", e.what(), false}, nullptr);
  }
}

bool Plugin::isSupported() const {
  return record_.api == kOfxImageEffectPluginApi && record_.apiVersion == kOfxImageEffectPluginApiVersion;
}

void Plugin::require(const char* action, OfxStatus status) {
  if (!succeeded(status)) throw actionFailed(action, status);
}

OfxStatus Plugin::callAction(const char* action, const void* handle, PropertySet* in, PropertySet* out) {
  if (raw_->mainEntry == nullptr) throw Error("plug-in " + record_.identifier + " has no mainEntry");
  threadstate::PluginAction acting(refusedWrites_.get());
  try {
    return raw_->mainEntry(action, handle, in ? in->handle() : nullptr, out ? out->handle() : nullptr);
  } catch (...) {
    throw Error(std::string(action) + " threw a C++ exception out of the plug-in");
  }
}

void Plugin::load() {
  if (loaded_) return;
  if (!isSupported()) {
    throw Error("plug-in " + record_.identifier + " implements " + record_.api + " version " +
                std::to_string(record_.apiVersion) + "; this host runs " + kOfxImageEffectPluginApi + " version 1");
  }
  if (!hostSet_) {
    if (raw_->setHost == nullptr) throw Error("plug-in " + record_.identifier + " has no setHost");
    raw_->setHost(host_.ofxHost());
    hostSet_ = true;
  }
  require(kOfxActionLoad, callAction(kOfxActionLoad, nullptr, nullptr, nullptr));
  loaded_ = true;
}

void Plugin::unload() {
  if (!loaded_) return;
  loaded_ = false;
  require(kOfxActionUnload, callAction(kOfxActionUnload, nullptr, nullptr, nullptr));
}

const EffectDescriptor& Plugin::describe() {
  if (descriptor_) return *descriptor_;
  load();
  auto d = std::make_unique<EffectDescriptor>(*this, Effect::Role::Descriptor, "");
  d->props().set(kOfxPluginPropFilePath, bundlePath_);
  require(kOfxActionDescribe, callAction(kOfxActionDescribe, d->handle(), nullptr, nullptr));
  descriptor_ = std::move(d);
  return *descriptor_;
}

std::vector<std::string> Plugin::declaredContexts() {
  return describe().props().getStrings(kOfxImageEffectPropSupportedContexts);
}

std::vector<std::string> Plugin::hostContexts() {
  std::vector<std::string> declared = declaredContexts(), out;
  for (const ContextRules& c : drivenContexts()) {
    if (std::find(declared.begin(), declared.end(), c.context) != declared.end()) out.push_back(c.context);
  }
  return out;
}

const EffectDescriptor* Plugin::contextDescriptor(const std::string& context) const {
  auto it = contexts_.find(context);
  return it == contexts_.end() ? nullptr : it->second.get();
}

const EffectDescriptor& Plugin::describeInContext(const std::string& context) {
  if (const EffectDescriptor* done = contextDescriptor(context)) return *done;
  for (const auto& [name, why] : dropped_) {
    if (name == context) throw Error(why);
  }
  std::vector<std::string> usable = hostContexts();
  if (std::find(usable.begin(), usable.end(), context) == usable.end()) {
    throw Error("plug-in " + record_.identifier + " cannot be used in context " + context);
  }
  std::unique_ptr<EffectDescriptor> d;
  try {
    d = describedIn(context);
  } catch (const Error& e) {
    dropped_.emplace_back(context, withoutLead(e.what()));
    throw;
  }
  const EffectDescriptor& result = *d;
  contexts_[context] = std::move(d);
  return result;
}

std::vector<std::string> Plugin::describableContexts() {
  std::vector<std::string> out;
  for (const std::string& context : hostContexts()) {
    try {
      describeInContext(context);
      out.push_back(context);
    } catch (const Error&) {
      // Recorded in dropped_.
    }
  }
  return out;
}

std::unique_ptr<EffectDescriptor> Plugin::describedIn(const std::string& context) {
  auto d = std::make_unique<EffectDescriptor>(*this, Effect::Role::ContextDescriptor, context);
  // What describe set carries over; the context may refine it.
  d->props().copyValuesFrom(descriptor_->props());
  PropertySet in("describe-in-context arguments", schema::actionInArgs(kOfxImageEffectActionDescribeInContext),
                 Access::ReadOnly);
  in.set(kOfxImageEffectPropContext, context);
  require(kOfxImageEffectActionDescribeInContext,
          callAction(kOfxImageEffectActionDescribeInContext, d->handle(), &in, nullptr));
  // The context's mandated clips and host parameter; nothing could render without them.
  const ContextRules& rules = *contextRules(context);
  for (const std::string& clip : rules.inputClips) {
    if (d->findClip(clip) == nullptr) {
      throw Error("plug-in " + record_.identifier + " defines no " + clip + " clip in " + context);
    }
  }
  if (d->findClip(kOfxImageEffectOutputClipName) == nullptr) {
    throw Error("plug-in " + record_.identifier + " defines no Output clip in " + context);
  }
  if (!rules.hostParam.empty()) {
    if (!d->hasParam(rules.hostParam) || d->param(rules.hostParam).type() != kOfxParamTypeDouble) {
      throw Error("plug-in " + record_.identifier + " defines no double parameter " + rules.hostParam + " in " +
                  context);
    }
  }
  return d;
}

std::unique_ptr<Instance> Plugin::createInstance(const std::string& context, const ClipFeeds& feeds) {
  const EffectDescriptor& d = describeInContext(context);
  if (!instances_.empty() && describe().props().getInt(kOfxImageEffectPluginPropSingleInstance) != 0) {
    throw Error("plug-in " + record_.identifier + " allows one instance at a time, and one exists");
  }
  auto instance = std::unique_ptr<Instance>(new Instance(*this, d, feeds));
  instance->create();
  return instance;
}

}  // namespace ofxhost
