#include "Regions.h"

#include <algorithm>
#include <cmath>

#include "ofxImageEffect.h"
#include "ofxhost/Instance.h"
#include "ofxhost/PropertySet.h"

namespace ofxhost {

namespace {

struct Scale {
  double x, y;  // canonical units per pixel
};

Scale scaleOf(const RenderArgs& a, double pixelAspect) {
  return {pixelAspect / a.renderScale.x, 1.0 / a.renderScale.y};
}

std::vector<PropValue> canonical(const OfxRectI& r, Scale s) {
  return {r.x1 * s.x, r.y1 * s.y, r.x2 * s.x, r.y2 * s.y};
}

// The pixels a canonical rectangle touches.
OfxRectI pixels(const std::vector<double>& c, Scale s) {
  return OfxRectI{static_cast<int>(std::floor(c[0] / s.x + 1e-9)), static_cast<int>(std::floor(c[1] / s.y + 1e-9)),
                  static_cast<int>(std::ceil(c[2] / s.x - 1e-9)), static_cast<int>(std::ceil(c[3] / s.y - 1e-9))};
}

}  // namespace

OfxRectI intersection(const OfxRectI& a, const OfxRectI& b) {
  return OfxRectI{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

bool isEmpty(const OfxRectI& r) { return r.x2 <= r.x1 || r.y2 <= r.y1; }

OfxRectI regionOfDefinition(Instance& fx, const RenderArgs& a, const OfxRectI& frame, double pixelAspect) {
  const Scale s = scaleOf(a, pixelAspect);
  PropertySet in("region-of-definition arguments",
                 {PropDef{kOfxPropTime, PropType::Double, 1, false, {a.time}},
                  PropDef{kOfxImageEffectPropRenderScale, PropType::Double, 2, false,
                          {a.renderScale.x, a.renderScale.y}}});
  PropertySet out("region of definition",
                  {PropDef{kOfxImageEffectPropRegionOfDefinition, PropType::Double, 4, true, canonical(frame, s)}});
  if (fx.callAction(kOfxImageEffectActionGetRegionOfDefinition, &in, &out) != kOfxStatOK) return frame;
  return pixels(out.getDoubles(kOfxImageEffectPropRegionOfDefinition), s);
}

std::map<std::string, OfxRectI> regionsOfInterest(Instance& fx, const RenderArgs& a, const OfxRectI& window,
                                                  const std::vector<std::string>& inputClips, double pixelAspect) {
  const Scale s = scaleOf(a, pixelAspect);
  PropertySet in("regions-of-interest arguments",
                 {PropDef{kOfxPropTime, PropType::Double, 1, false, {a.time}},
                  PropDef{kOfxImageEffectPropRenderScale, PropType::Double, 2, false,
                          {a.renderScale.x, a.renderScale.y}},
                  PropDef{kOfxImageEffectPropRegionOfInterest, PropType::Double, 4, false, canonical(window, s)}});
  Schema outSchema;
  for (const std::string& clip : inputClips) {
    outSchema.push_back(PropDef{kOfxImageClipPropRoIPrefix + clip, PropType::Double, 4, true, canonical(window, s)});
  }
  PropertySet out("regions of interest", outSchema, Access::Writable);
  const bool answered = fx.callAction(kOfxImageEffectActionGetRegionsOfInterest, &in, &out) == kOfxStatOK;
  std::map<std::string, OfxRectI> regions;
  for (const std::string& clip : inputClips) {
    regions[clip] = answered ? pixels(out.getDoubles(kOfxImageClipPropRoIPrefix + clip), s) : window;
  }
  return regions;
}

}  // namespace ofxhost
