#pragma once
// Shorthands for writing schema tables.
#include <climits>
#include <string>
#include <vector>

#include "ofxhost/PropertySet.h"

namespace ofxhost::schema::detail {

constexpr bool W = true;   // the plug-in may write it
constexpr bool R = false;  // only the host writes it

inline PropDef I(const char* name, int dim, bool writable, std::vector<int> d) {
  std::vector<PropValue> v(d.begin(), d.end());
  return PropDef{name, PropType::Int, dim, writable, std::move(v)};
}
inline PropDef D(const char* name, int dim, bool writable, std::vector<double> d) {
  std::vector<PropValue> v(d.begin(), d.end());
  return PropDef{name, PropType::Double, dim, writable, std::move(v)};
}
inline PropDef S(const char* name, int dim, bool writable, std::vector<std::string> d) {
  std::vector<PropValue> v;
  for (auto& s : d) v.emplace_back(s);
  return PropDef{name, PropType::String, dim, writable, std::move(v)};
}
inline PropDef P(const char* name, bool writable) {
  return PropDef{name, PropType::Pointer, 1, writable, {PropValue(static_cast<void*>(nullptr))}};
}
constexpr int N = kVariableDimension;

// Standard names our C API headers do not carry.
constexpr const char* kOverlayInteractV2 = "OfxImageEffectPluginPropOverlayInteractV2";
constexpr const char* kColourManagementStyle = "OfxImageEffectPropColourManagementStyle";
constexpr const char* kColourManagementConfigs = "OfxImageEffectPropColourManagementAvailableConfigs";
constexpr const char* kParamHasHostOverlayHandle = "OfxParamPropHasHostOverlayHandle";
constexpr const char* kParamUseHostOverlayHandle = "kOfxParamPropUseHostOverlayHandle";  // sic, as published
constexpr const char* kParamCustomCallbackV1 = "OfxParamPropCustomCallbackV1";
constexpr const char* kParamParametricDimension = "OfxParamPropParametricDimension";
constexpr const char* kParamParametricUIColour = "OfxParamPropParametricUIColour";
constexpr const char* kParamParametricBackground = "OfxParamPropParametricInteractBackground";
constexpr const char* kParamParametricRange = "OfxParamPropParametricRange";

}  // namespace ofxhost::schema::detail
