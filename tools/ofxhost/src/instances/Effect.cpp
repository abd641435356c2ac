#include "ofxhost/Effect.h"

#include "ofxhost/Error.h"
#include "ofxhost/Host.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/PropertySchema.h"

namespace ofxhost {

namespace {
const Schema& schemaFor(Effect::Role role) {
  return role == Effect::Role::Instance ? schema::effectInstance() : schema::effectDescriptor();
}
std::string kindFor(Effect::Role role, const std::string& context) {
  switch (role) {
    case Effect::Role::Descriptor: return "effect descriptor";
    case Effect::Role::ContextDescriptor: return "effect descriptor in " + context;
    case Effect::Role::Instance: return "effect instance in " + context;
  }
  return "effect";
}
}  // namespace

Effect::Effect(Plugin& plugin, Role role, std::string context)
    : HandleTag(HandleKind::Effect),
      plugin_(plugin),
      role_(role),
      context_(std::move(context)),
      props_(kindFor(role, context_), schemaFor(role)),
      params_(*this, role == Role::Instance) {
  for (const std::string& name : plugin.host().options().unknownEffectProperties) props_.forget(name);
}

Effect::~Effect() = default;

OfxImageEffectHandle Effect::handle() {
  return reinterpret_cast<OfxImageEffectHandle>(static_cast<HandleTag*>(this));
}

Effect* Effect::fromHandle(const void* handle) {
  HandleTag* tag = tagOf(const_cast<void*>(handle), HandleKind::Effect);
  return tag ? static_cast<Effect*>(tag) : nullptr;
}

Param& Effect::param(const std::string& name) const {
  Param* p = params_.find(name);
  if (p == nullptr) throw Error("no parameter " + name);
  return *p;
}

Clip* Effect::findClip(const std::string& name) const {
  for (const auto& c : clips_) {
    if (c->name() == name) return c.get();
  }
  return nullptr;
}

Clip& Effect::clip(const std::string& name) const {
  Clip* c = findClip(name);
  if (c == nullptr) throw Error("no clip " + name);
  return *c;
}

OfxStatus Effect::defineClip(const char* name, Clip** clip) {
  if (role_ != Role::ContextDescriptor) return kOfxStatErrBadHandle;
  if (name == nullptr || name[0] == '\0') return kOfxStatErrValue;
  if (findClip(name) != nullptr) return kOfxStatErrExists;
  clips_.push_back(std::make_unique<Clip>(*this, name, false));
  *clip = clips_.back().get();
  return kOfxStatOK;
}

std::vector<Message> Effect::messages() const {
  std::lock_guard<std::mutex> lock(messagesMutex_);
  return messages_;
}

void Effect::addMessage(Message message) {
  std::lock_guard<std::mutex> lock(messagesMutex_);
  messages_.push_back(std::move(message));
}

void Effect::clearPersistentMessage() {
  std::lock_guard<std::mutex> lock(messagesMutex_);
  for (Message& m : messages_) m.persistent = false;
}

void Effect::pluginEditedParam(Param&, double) {}

}  // namespace ofxhost
