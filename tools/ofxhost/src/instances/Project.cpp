// The instance's project, the normalised spatial defaults converted to
// canonical coordinates in it, and the values of the deprecated normalised
// types between the user's canonical coordinates and the plug-in's fractions.
#include <string>

#include "ofxhost/Instance.h"
#include "ofxhost/Param.h"

namespace ofxhost {

namespace {

// Which axes a spatial double type measures, whether it is a position
// (offset by the project's origin) rather than a size, and whether it is one
// of the deprecated types whose values are fractions of the project.
struct Spatial {
  bool x = false, y = false, absolute = false, normalised = false;
};

Spatial spatialOf(const std::string& type) {
  struct Entry {
    const char *canonical, *normalised;
    bool x, y, absolute;
  };
  static const Entry entries[] = {
      {kOfxParamDoubleTypeX, kOfxParamDoubleTypeNormalisedX, true, false, false},
      {kOfxParamDoubleTypeXAbsolute, kOfxParamDoubleTypeNormalisedXAbsolute, true, false, true},
      {kOfxParamDoubleTypeY, kOfxParamDoubleTypeNormalisedY, false, true, false},
      {kOfxParamDoubleTypeYAbsolute, kOfxParamDoubleTypeNormalisedYAbsolute, false, true, true},
      {kOfxParamDoubleTypeXY, kOfxParamDoubleTypeNormalisedXY, true, true, false},
      {kOfxParamDoubleTypeXYAbsolute, kOfxParamDoubleTypeNormalisedXYAbsolute, true, true, true},
  };
  for (const Entry& e : entries) {
    if (type == e.canonical || type == e.normalised) return {e.x, e.y, e.absolute, type == e.normalised};
  }
  return {};
}

// A two-dimensional type holds x then y; a one-dimensional one its axis.
int axisOf(const Spatial& s, std::size_t index) { return s.x && s.y ? static_cast<int>(index) : (s.x ? 0 : 1); }

void canonicalDefault(Param& p, const double size[2], const double offset[2]) {
  const PropertySet& props = p.props();
  if (p.valueKind() != ValueKind::Double || !props.has(kOfxParamPropDefaultCoordinateSystem) ||
      props.getString(kOfxParamPropDefaultCoordinateSystem) != kOfxParamCoordinatesNormalised) {
    return;
  }
  const Spatial s = spatialOf(props.getString(kOfxParamPropDoubleType));
  if ((!s.x && !s.y) || s.normalised) return;
  ParamValue v = p.defaultValue();
  for (std::size_t i = 0; i < v.doubles.size(); ++i) {
    const int axis = axisOf(s, i);
    v.doubles[i] = v.doubles[i] * size[axis] + (s.absolute ? offset[axis] : 0.0);
  }
  p.setValue(v, 0);
}

}  // namespace

ParamValue Instance::pluginUnits(const std::string& name, ParamValue canonical) const {
  const Param& p = param(name);
  if (canonical.kind != ValueKind::Double || !p.props().has(kOfxParamPropDoubleType)) return canonical;
  const Spatial s = spatialOf(p.props().getString(kOfxParamPropDoubleType));
  if (!s.normalised) return canonical;
  for (std::size_t i = 0; i < canonical.doubles.size(); ++i) {
    const int axis = axisOf(s, i);
    const double size = props().getDouble(kOfxImageEffectPropProjectSize, axis);
    const double offset = s.absolute ? props().getDouble(kOfxImageEffectPropProjectOffset, axis) : 0.0;
    canonical.doubles[i] = (canonical.doubles[i] - offset) / size;
  }
  return canonical;
}

void Instance::setProject(const PixelWindow& display, double pixelAspect) {
  const double size[2] = {display.width() * pixelAspect, static_cast<double>(display.height())};
  const double offset[2] = {display.x1 * pixelAspect, static_cast<double>(display.y1)};
  props().setAll(kOfxImageEffectPropProjectSize, {size[0], size[1]});
  props().setAll(kOfxImageEffectPropProjectOffset, {offset[0], offset[1]});
  props().setAll(kOfxImageEffectPropProjectExtent, {offset[0] + size[0], offset[1] + size[1]});
  props().set(kOfxImageEffectPropProjectPixelAspectRatio, pixelAspect);
  for (const auto& p : params()) canonicalDefault(*p, size, offset);
  connectOutput();  // at the new project's pixel aspect ratio
}

}  // namespace ofxhost
