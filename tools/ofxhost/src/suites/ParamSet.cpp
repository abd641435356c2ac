/*
 * Holds a plug-in effect's parameters, as descriptors while the effect is described and as
 * instances once it is created. define adds descriptor parameters in order, owning them in params_
 * and indexing them by name in byName_. instantiateFrom later builds an instance set from a
 * descriptor set, giving each parameter its descriptor's properties and then its default value.
 * Handles round-trip through the HandleTag base, so fromHandle rejects anything that is not a
 * parameter set.
 */
#include <cstring>

#include "ofxhost/Effect.h"
#include "ofxhost/Param.h"
#include "ofxhost/PropertySchema.h"

namespace ofxhost {

ParamSet::ParamSet(Effect& owner, bool instance)
    : HandleTag(HandleKind::ParamSet),
      owner_(owner),
      instance_(instance),
      props_(instance ? "parameter set instance" : "parameter set descriptor", schema::paramSet(instance)) {}

OfxParamSetHandle ParamSet::handle() {
  return reinterpret_cast<OfxParamSetHandle>(static_cast<HandleTag*>(this));
}

ParamSet* ParamSet::fromHandle(OfxParamSetHandle handle) {
  HandleTag* tag = tagOf(handle, HandleKind::ParamSet);
  return tag ? static_cast<ParamSet*>(tag) : nullptr;
}

Param* ParamSet::find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

// Redefining a name with the same type returns the existing parameter unchanged; the same name
// with another type gives kOfxStatErrExists.
OfxStatus ParamSet::define(const char* type, const char* name, Param** out) {
  // Parameters are defined while describing in a context, nowhere else.
  if (instance_ || owner_.role() != Effect::Role::ContextDescriptor) return kOfxStatErrBadHandle;
  if (type == nullptr || name == nullptr || name[0] == '\0') return kOfxStatErrValue;
  if (!schema::isParamType(type)) return kOfxStatErrUnknown;
  if (Param* existing = find(name)) {
    if (existing->type() != type) return kOfxStatErrExists;
    *out = existing;
    return kOfxStatOK;
  }
  params_.push_back(std::make_unique<Param>(*this, name, type, false));
  byName_[name] = params_.back().get();
  *out = params_.back().get();
  return kOfxStatOK;
}

void ParamSet::instantiateFrom(const ParamSet& descriptors) {
  props_.copyValuesFrom(descriptors.props_);
  for (const auto& d : descriptors.params_) {
    auto p = std::make_unique<Param>(*this, d->name(), d->type(), true);
    // Properties are copied before the reset, so each instance starts from the default the plug-in
    // set on its descriptor.
    p->props().copyValuesFrom(d->props());
    if (p->holdsValue()) p->resetToDefault();
    byName_[p->name()] = p.get();
    params_.push_back(std::move(p));
  }
}

}  // namespace ofxhost
