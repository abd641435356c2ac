#include "ofxhost/Instance.h"

#include "ofxhost/Error.h"
#include "ofxhost/Host.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/PropertySchema.h"
#include "ClipPreferences.h"
#include "SettledPreferences.h"
#include "ThreadState.h"

namespace ofxhost {

Instance::Instance(Plugin& plugin, const EffectDescriptor& descriptor, const ClipFeeds& feeds)
    : Effect(plugin, Role::Instance, descriptor.context()) {
  // Descriptor values the instance carries too (tiles, GPU support, ...).
  props().copyValuesFrom(descriptor.props());
  props().reset(kOfxPropType);
  props().set(kOfxImageEffectPropContext, descriptor.context());
  auto& described = const_cast<EffectDescriptor&>(plugin.describe());
  props().set(kOfxImageEffectPropPluginHandle, static_cast<void*>(described.handle()));
  renderSafety_ = described.props().getString(kOfxImageEffectPluginRenderThreadSafety);
  for (const auto& d : descriptor.clips()) {
    auto c = std::make_unique<Clip>(*this, d->name(), true);
    c->props().copyValuesFrom(d->props());
    clips_.push_back(std::move(c));
  }
  paramSet().instantiateFrom(descriptor.paramSet());
  connectOutput();
  for (const auto& f : feeds) feed(f.first, f.second);
}

void Instance::connectOutput() {
  Clip* output = findClip(kOfxImageEffectOutputClipName);
  if (output == nullptr) return;
  const PixelFormat format = defaultFormat(*this, output->name());
  const double aspect = props().getDouble(kOfxImageEffectPropProjectPixelAspectRatio);
  output->connectOutput(format.depth, format.components, aspect > 0 ? aspect : 1.0);
}

void Instance::feed(const std::string& name, const ClipFeed& feed) {
  Clip* c = findClip(name);
  if (c == nullptr || name == kOfxImageEffectOutputClipName) {
    throw Error("plug-in " + plugin().identifier() + " has no input clip " + name + " in " + context());
  }
  const PixelFormat format = defaultFormat(*this, name);
  c->beginFeed(feed, format.depth, format.components);
}

void Instance::endFeed(const std::string& name) { clip(name).endFeed(); }

void Instance::create() {
  OfxStatus st = callAction(kOfxActionCreateInstance);
  if (!succeeded(st)) throw actionFailed(kOfxActionCreateInstance, st);
  created_ = true;
  plugin().instanceCreated(this);
}

Instance::~Instance() {
  try {
    destroy();
  } catch (const Error& e) {
    plugin().host().post(plugin().identifier(), Message{"OfxMessageLog", "ofxhost.destroy", e.what(), false},
                         nullptr);
  }
}

void Instance::destroy() {
  if (!isAlive()) return;
  destroyed_ = true;
  plugin().instanceDestroyed(this);
  OfxStatus st = callAction(kOfxActionDestroyInstance);
  if (!succeeded(st)) throw actionFailed(kOfxActionDestroyInstance, st);
}

OfxStatus Instance::callAction(const char* action, PropertySet* in, PropertySet* out) {
  return callActionAt(action, std::nullopt, in, out);
}

OfxStatus Instance::callActionAt(const char* action, std::optional<double> time, PropertySet* in, PropertySet* out) {
  threadstate::ActionScope running(this, action, time);
  return plugin().callAction(action, handle(), in, out);
}

std::vector<std::string> Instance::runningActions() const {
  std::vector<std::string> out;
  for (const auto& a : threadstate::current().actions) {
    if (a.effect == this) out.push_back(a.action);
  }
  return out;
}

double Instance::time() const {
  const auto& actions = threadstate::current().actions;
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    if (it->effect == this && it->time) return *it->time;
  }
  return time_;
}

std::unique_lock<std::mutex> Instance::renderActionLock() {
  if (renderSafety_ == kOfxImageEffectRenderFullySafe) return {};
  if (renderSafety_ == kOfxImageEffectRenderUnsafe) return std::unique_lock<std::mutex>(plugin().unsafeRenderMutex());
  return std::unique_lock<std::mutex>(renderMutex_);
}

void Instance::clearChanges() {
  std::lock_guard<std::mutex> lock(changesMutex_);
  changes_.clear();
}

ParamValue Instance::value(const std::string& name, std::optional<double> time) const {
  Param& p = param(name);
  if (!p.holdsValue()) throw Error("parameter " + name + " (" + p.type() + ") holds no value");
  return p.valueAt(time.value_or(time_));
}

PropertySet& Instance::paramProps(const std::string& name) const { return param(name).props(); }

namespace {
Error badValue(const Param& p, const ParamValue& v, OfxStatus st) {
  return Error("cannot set " + p.name() + " (" + p.type() + ") to " + v.toString() + ": " + statusName(st));
}
}  // namespace

void Instance::setValue(const std::string& name, const ParamValue& v) {
  Param& p = param(name);
  OfxStatus st = p.setValue(v, time_);
  if (st != kOfxStatOK) throw badValue(p, v, st);
  st = notifyParamChanged(name, kOfxChangeUserEdited, time_);
  if (!succeeded(st)) throw actionFailed(kOfxActionInstanceChanged, st);
}

void Instance::setValueAtTime(const std::string& name, double time, const ParamValue& v) {
  Param& p = param(name);
  OfxStatus st = p.setKey(time, v);
  if (st != kOfxStatOK) throw badValue(p, v, st);
  st = notifyParamChanged(name, kOfxChangeUserEdited, time);
  if (!succeeded(st)) throw actionFailed(kOfxActionInstanceChanged, st);
}

void Instance::press(const std::string& name) {
  Param& p = param(name);
  if (p.type() != kOfxParamTypePushButton) throw Error("parameter " + name + " (" + p.type() + ") is not a push button");
  OfxStatus st = notifyParamChanged(name, kOfxChangeUserEdited, time_);
  if (!succeeded(st)) throw actionFailed(kOfxActionInstanceChanged, st);
}

OfxStatus Instance::notifyParamChanged(const std::string& name, const std::string& reason, double time) {
  PropertySet begin("begin-instance-changed arguments", schema::actionInArgs(kOfxActionBeginInstanceChanged),
                    Access::ReadOnly);
  begin.set(kOfxPropChangeReason, reason);
  PropertySet args("instance-changed arguments", schema::actionInArgs(kOfxActionInstanceChanged), Access::ReadOnly);
  args.set(kOfxPropType, std::string(kOfxTypeParameter));
  args.set(kOfxPropName, name);
  args.set(kOfxPropChangeReason, reason);
  args.set(kOfxPropTime, time);
  args.setAll(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  PropertySet end("end-instance-changed arguments", schema::actionInArgs(kOfxActionEndInstanceChanged),
                  Access::ReadOnly);
  end.set(kOfxPropChangeReason, reason);

  std::size_t at = 0;
  {
    std::lock_guard<std::mutex> lock(changesMutex_);
    at = changes_.size();
    changes_.push_back(ChangeEvent{name, reason, time, threadstate::echoDepth(this), kOfxStatOK});
  }
  OfxStatus b = callAction(kOfxActionBeginInstanceChanged, &begin);
  OfxStatus c = callAction(kOfxActionInstanceChanged, &args);
  OfxStatus e = callAction(kOfxActionEndInstanceChanged, &end);
  {
    std::lock_guard<std::mutex> lock(changesMutex_);
    changes_[at].status = c;
  }
  if (!succeeded(c)) return c;
  return !succeeded(b) ? b : e;
}

void Instance::pluginEditedParam(Param& param, double time) {
  if (!plugin().host().options().echoPluginEdits || !isAlive()) return;
  // Only edits made while the plug-in runs an action of this instance on
  // this thread echo; edits made while creating or destroying are the
  // plug-in setting itself up.
  std::vector<std::string> running = runningActions();
  if (running.empty()) return;
  for (const std::string& a : running) {
    if (a == kOfxActionCreateInstance || a == kOfxActionDestroyInstance) return;
  }
  const int depth = threadstate::echoDepth(this);
  if (depth >= plugin().host().options().maxEchoDepth) {
    std::lock_guard<std::mutex> lock(changesMutex_);
    notes_.push_back("echo of plug-in edit of " + param.name() + " dropped at depth " + std::to_string(depth));
    return;
  }
  threadstate::EchoLevel deeper(this);
  notifyParamChanged(param.name(), kOfxChangePluginEdited, time);
}

namespace {
const ParamValue& expect(const ParamValue& v, ValueKind kind, const std::string& name, const char* what) {
  if (v.kind != kind) throw Error("parameter " + name + " does not hold " + what);
  return v;
}
}  // namespace

template <>
int Instance::get<int>(const std::string& name, std::optional<double> t) const {
  return expect(value(name, t), ValueKind::Int, name, "an int").ints.at(0);
}
template <>
bool Instance::get<bool>(const std::string& name, std::optional<double> t) const {
  return get<int>(name, t) != 0;
}
template <>
double Instance::get<double>(const std::string& name, std::optional<double> t) const {
  return expect(value(name, t), ValueKind::Double, name, "a double").doubles.at(0);
}
template <>
std::string Instance::get<std::string>(const std::string& name, std::optional<double> t) const {
  return expect(value(name, t), ValueKind::String, name, "a string").text;
}
template <>
std::vector<int> Instance::get<std::vector<int>>(const std::string& name, std::optional<double> t) const {
  return expect(value(name, t), ValueKind::Int, name, "ints").ints;
}
template <>
std::vector<double> Instance::get<std::vector<double>>(const std::string& name, std::optional<double> t) const {
  return expect(value(name, t), ValueKind::Double, name, "doubles").doubles;
}

}  // namespace ofxhost
