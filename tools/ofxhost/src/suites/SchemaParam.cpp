// Property tables of parameter descriptors and instances, per parameter type.
#include <cfloat>
#include <map>
#include <mutex>

#include "SchemaSupport.h"
#include "ofxParam.h"
#include "ofxhost/PropertySchema.h"

namespace ofxhost::schema {
using namespace detail;

namespace {

// Which value type a parameter's default holds; None means the type gets no default entry at all.
enum class ValueKind { None, Int, Double, String };

struct TypeInfo {
  ValueKind kind;
  // Number of values in the default and in each range property, e.g. 4 for RGBA, and 0 where kind
  // is None.
  int dims;
  bool numeric;    // carries min/max and display min/max
  bool holdsValue; // everything except groups, pages and buttons
};

// Registry of known parameter types; its keys are the only types isParamType accepts and param
// builds tables for. Bytes and Parametric hold values but get no default, while Group, Page and
// PushButton hold none.
const std::map<std::string, TypeInfo>& types() {
  static const std::map<std::string, TypeInfo> t = {
      {kOfxParamTypeInteger, {ValueKind::Int, 1, true, true}},
      {kOfxParamTypeDouble, {ValueKind::Double, 1, true, true}},
      {kOfxParamTypeBoolean, {ValueKind::Int, 1, false, true}},
      {kOfxParamTypeChoice, {ValueKind::Int, 1, false, true}},
      {kOfxParamTypeStrChoice, {ValueKind::String, 1, false, true}},
      {kOfxParamTypeRGBA, {ValueKind::Double, 4, true, true}},
      {kOfxParamTypeRGB, {ValueKind::Double, 3, true, true}},
      {kOfxParamTypeDouble2D, {ValueKind::Double, 2, true, true}},
      {kOfxParamTypeInteger2D, {ValueKind::Int, 2, true, true}},
      {kOfxParamTypeDouble3D, {ValueKind::Double, 3, true, true}},
      {kOfxParamTypeInteger3D, {ValueKind::Int, 3, true, true}},
      {kOfxParamTypeString, {ValueKind::String, 1, false, true}},
      {kOfxParamTypeCustom, {ValueKind::String, 1, false, true}},
      {kOfxParamTypeBytes, {ValueKind::None, 0, false, true}},
      {kOfxParamTypeGroup, {ValueKind::None, 0, false, false}},
      {kOfxParamTypePage, {ValueKind::None, 0, false, false}},
      {kOfxParamTypePushButton, {ValueKind::None, 0, false, false}},
      {kOfxParamTypeParametric, {ValueKind::None, 0, false, true}},
  };
  return t;
}

// Labels each dimension. RGB and RGBA take the first dims of r, g, b, a, and every other type the
// first dims of x, y, z, so dims must not exceed 4 or 3 respectively. build calls it only for dims
// above 1; e.g. Integer2D gives x and y.
std::vector<std::string> dimensionLabels(const std::string& type, int dims) {
  if (type == kOfxParamTypeRGB || type == kOfxParamTypeRGBA) {
    std::vector<std::string> rgba = {"r", "g", "b", "a"};
    return {rgba.begin(), rgba.begin() + dims};
  }
  std::vector<std::string> xyz = {"x", "y", "z"};
  return {xyz.begin(), xyz.begin() + dims};
}

// Assembles a parameter table in a fixed order: common entries, then value-holding entries, the
// default, the ranges and finally type-specific extras. names() on a set built from it reports the
// same order.
Schema build(const std::string& type, const TypeInfo& info, bool instance) {
  // `d` marks what the plug-in may write on a descriptor only; `e` what it may
  // also change on an instance (labels, hint, state, ranges and options).
  bool d = instance ? R : W;
  bool e = W;
  Schema s = {
      S(kOfxPropType, 1, R, {kOfxTypeParameter}),
      S(kOfxPropName, 1, R, {""}),
      S(kOfxParamPropType, 1, R, {type}),
      S(kOfxPropLabel, 1, e, {""}),
      S(kOfxPropShortLabel, 1, e, {""}),
      S(kOfxPropLongLabel, 1, e, {""}),
      S(kOfxParamPropHint, 1, e, {""}),
      S(kOfxParamPropScriptName, 1, d, {""}),
      S(kOfxParamPropParent, 1, d, {""}),
      I(kOfxParamPropSecret, 1, e, {0}),
      I(kOfxParamPropEnabled, 1, e, {1}),
      P(kOfxParamPropDataPtr, e),
      S(kOfxPropIcon, 2, d, {"", ""}),
  };
  auto add = [&s](PropDef def) { s.push_back(std::move(def)); };

  // Groups, pages and push buttons skip the interact, animation, undo and invalidation entries,
  // because their TypeInfo marks them as holding no value.
  if (info.holdsValue) {
    add(P(kOfxParamPropInteractV1, d));
    add(D(kOfxParamPropInteractSize, 2, d, {0, 0}));
    add(D(kOfxParamPropInteractSizeAspect, 1, d, {1}));
    add(D(kOfxParamPropInteractMinimumSize, 2, d, {10, 10}));
    add(I(kOfxParamPropInteractPreferedSize, 2, d, {10, 10}));
    add(I(kParamHasHostOverlayHandle, 1, R, {0}));
    add(I(kParamUseHostOverlayHandle, 1, d, {0}));
    add(I(kOfxParamPropAnimates, 1, d, {1}));
    add(I(kOfxParamPropIsAnimating, 1, R, {0}));
    add(I(kOfxParamPropIsAutoKeying, 1, R, {0}));
    add(I(kOfxParamPropPersistant, 1, d, {1}));
    add(I(kOfxParamPropEvaluateOnChange, 1, e, {1}));
    add(I(kOfxParamPropPluginMayWrite, 1, d, {0}));
    add(I(kOfxParamPropCanUndo, 1, d, {1}));
    add(S(kOfxParamPropCacheInvalidation, 1, d, {kOfxParamInvalidateValueChange}));
  }

  // The standard lets a plug-in change an instance's default as well.
  const char* dflt = kOfxParamPropDefault;
  // The default has dims values, all zero, or one empty string; e.g. Double3D gets three 0.0
  // values, while Bytes and Parametric get no default.
  switch (info.kind) {
    case ValueKind::Int:
      add(I(dflt, info.dims, e, std::vector<int>(static_cast<std::size_t>(info.dims), 0)));
      break;
    case ValueKind::Double:
      add(D(dflt, info.dims, e, std::vector<double>(static_cast<std::size_t>(info.dims), 0.0)));
      break;
    case ValueKind::String:
      add(S(dflt, 1, e, {""}));
      break;
    case ValueKind::None:
      break;
  }

  // Adds min, max, display min and display max; the second column only chooses between min and
  // max. Min entries start at the lowest representable value and max entries at the highest, e.g.
  // Integer2D's kOfxParamPropMin starts as {INT_MIN, INT_MIN}.
  if (info.numeric) {
    auto n = static_cast<std::size_t>(info.dims);
    const char* ranges[][2] = {{kOfxParamPropMin, "min"}, {kOfxParamPropMax, "max"},
                               {kOfxParamPropDisplayMin, "min"}, {kOfxParamPropDisplayMax, "max"}};
    for (auto& r : ranges) {
      bool isMin = std::string(r[1]) == "min";
      if (info.kind == ValueKind::Int) {
        add(I(r[0], info.dims, e, std::vector<int>(n, isMin ? INT_MIN : INT_MAX)));
      } else {
        add(D(r[0], info.dims, e, std::vector<double>(n, isMin ? -DBL_MAX : DBL_MAX)));
      }
    }
  }
  // Increment, digits and double type go only to Double, Double2D and Double3D; RGB and RGBA,
  // though double-valued, get none. The coordinate system narrows further to Double and Double2D,
  // and the time marker to Double alone.
  bool isDoubleVector = type == kOfxParamTypeDouble || type == kOfxParamTypeDouble2D || type == kOfxParamTypeDouble3D;
  if (isDoubleVector) {
    add(D(kOfxParamPropIncrement, 1, e, {1}));
    add(I(kOfxParamPropDigits, 1, e, {2}));
    add(S(kOfxParamPropDoubleType, 1, d, {kOfxParamDoubleTypePlain}));
  }
  if (type == kOfxParamTypeDouble || type == kOfxParamTypeDouble2D) {
    add(S(kOfxParamPropDefaultCoordinateSystem, 1, d, {kOfxParamCoordinatesCanonical}));
  }
  if (type == kOfxParamTypeDouble) add(I(kOfxParamPropShowTimeMarker, 1, e, {0}));
  if (info.dims > 1) add(S(kOfxParamPropDimensionLabel, info.dims, d, dimensionLabels(type, info.dims)));
  if (type == kOfxParamTypeString) {
    add(S(kOfxParamPropStringMode, 1, d, {kOfxParamStringIsSingleLine}));
    add(I(kOfxParamPropStringFilePathExists, 1, d, {1}));
  }
  if (type == kOfxParamTypeChoice) {
    add(S(kOfxParamPropChoiceOption, N, e, {}));
    add(I(kOfxParamPropChoiceOrder, N, e, {}));
  }
  if (type == kOfxParamTypeStrChoice) {
    add(S(kOfxParamPropChoiceOption, N, e, {}));
    add(S(kOfxParamPropChoiceEnum, N, e, {}));
  }
  if (type == kOfxParamTypeGroup) add(I(kOfxParamPropGroupOpen, 1, d, {1}));
  if (type == kOfxParamTypePage) add(S(kOfxParamPropPageChild, N, d, {}));
  if (type == kOfxParamTypeCustom) add(P(kParamCustomCallbackV1, d));
  if (type == kOfxParamTypeParametric) {
    add(I(kParamParametricDimension, 1, d, {1}));
    add(D(kParamParametricUIColour, N, d, {}));
    add(P(kParamParametricBackground, d));
    add(D(kParamParametricRange, 2, d, {0, 1}));
  }
  return s;
}

}  // namespace

bool isParamType(const std::string& paramType) { return types().count(paramType) != 0; }

// Returns nullptr for unknown types without taking the lock. Each pair of type and instance flag
// is built at most once under the mutex and kept in the cache. Entries are never erased and
// std::map nodes do not move on insert, so the returned pointer stays valid after the lock is
// released.
const Schema* param(const std::string& paramType, bool instance) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, bool>, Schema> cache;
  auto it = types().find(paramType);
  if (it == types().end()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  auto key = std::make_pair(paramType, instance);
  auto found = cache.find(key);
  if (found == cache.end()) found = cache.emplace(key, build(paramType, it->second, instance)).first;
  return &found->second;
}

}  // namespace ofxhost::schema
