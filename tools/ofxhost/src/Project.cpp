// The instance's project, and the normalised spatial defaults converted to
// canonical coordinates in it.
#include <string>

#include "ofxhost/Instance.h"
#include "ofxhost/Param.h"

namespace ofxhost {

namespace {

// Which axes a spatial double type measures, and whether it is a position
// (offset by the project's origin) rather than a size.
struct Spatial {
  bool x = false, y = false, absolute = false;
};

Spatial spatialOf(const std::string& type) {
  if (type == kOfxParamDoubleTypeX) return {true, false, false};
  if (type == kOfxParamDoubleTypeXAbsolute) return {true, false, true};
  if (type == kOfxParamDoubleTypeY) return {false, true, false};
  if (type == kOfxParamDoubleTypeYAbsolute) return {false, true, true};
  if (type == kOfxParamDoubleTypeXY) return {true, true, false};
  if (type == kOfxParamDoubleTypeXYAbsolute) return {true, true, true};
  return {};
}

void canonicalDefault(Param& p, const double size[2], const double offset[2]) {
  const PropertySet& props = p.props();
  if (p.valueKind() != ValueKind::Double || !props.has(kOfxParamPropDefaultCoordinateSystem) ||
      props.getString(kOfxParamPropDefaultCoordinateSystem) != kOfxParamCoordinatesNormalised) {
    return;
  }
  const Spatial s = spatialOf(props.getString(kOfxParamPropDoubleType));
  if (!s.x && !s.y) return;
  ParamValue v = p.defaultValue();
  // A two-dimensional type holds x then y; a one-dimensional one its axis.
  for (std::size_t i = 0; i < v.doubles.size(); ++i) {
    const int axis = s.x && s.y ? static_cast<int>(i) : (s.x ? 0 : 1);
    v.doubles[i] = v.doubles[i] * size[axis] + (s.absolute ? offset[axis] : 0.0);
  }
  p.setValue(v, 0);
}

}  // namespace

void Instance::setProject(const PixelWindow& display, double pixelAspect) {
  const double size[2] = {display.width() * pixelAspect, static_cast<double>(display.height())};
  const double offset[2] = {display.x1 * pixelAspect, static_cast<double>(display.y1)};
  props().setAll(kOfxImageEffectPropProjectSize, {size[0], size[1]});
  props().setAll(kOfxImageEffectPropProjectOffset, {offset[0], offset[1]});
  props().setAll(kOfxImageEffectPropProjectExtent, {offset[0] + size[0], offset[1] + size[1]});
  props().set(kOfxImageEffectPropProjectPixelAspectRatio, pixelAspect);
  for (const auto& p : params()) canonicalDefault(*p, size, offset);
}

}  // namespace ofxhost
