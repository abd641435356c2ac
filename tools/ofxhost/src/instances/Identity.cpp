#include "Identity.h"

#include "ofxImageEffect.h"
#include "ofxhost/Instance.h"
#include "ofxhost/PropertySet.h"

namespace ofxhost {

std::optional<Identity> identityOf(Instance& fx, const RenderArgs& a, const OfxRectI& window) {
  static const Schema inSchema = {
      PropDef{kOfxPropTime, PropType::Double, 1, false, {0.0}},
      PropDef{kOfxImageEffectPropFieldToRender, PropType::String, 1, false, {std::string(kOfxImageFieldNone)}},
      PropDef{kOfxImageEffectPropRenderWindow, PropType::Int, 4, false, {0, 0, 0, 0}},
      PropDef{kOfxImageEffectPropRenderScale, PropType::Double, 2, false, {1.0, 1.0}},
  };
  static const Schema outSchema = {
      PropDef{kOfxPropName, PropType::String, 1, true, {std::string()}},
      PropDef{kOfxPropTime, PropType::Double, 1, true, {0.0}},
  };
  PropertySet in("is-identity arguments", inSchema, Access::ReadOnly), out("is-identity results", outSchema);
  in.set(kOfxPropTime, a.time);
  in.set(kOfxImageEffectPropFieldToRender, a.field);
  in.setAll(kOfxImageEffectPropRenderWindow, {window.x1, window.y1, window.x2, window.y2});
  in.setAll(kOfxImageEffectPropRenderScale, {a.renderScale.x, a.renderScale.y});
  out.set(kOfxPropTime, a.time);
  if (fx.callAction(kOfxImageEffectActionIsIdentity, &in, &out) != kOfxStatOK) return std::nullopt;
  const std::string name = out.getString(kOfxPropName);
  if (name.empty()) return std::nullopt;
  return Identity{name, out.getDouble(kOfxPropTime)};
}

}  // namespace ofxhost
