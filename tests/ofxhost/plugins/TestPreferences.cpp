// org.sorvelane.test.Preferences: a General effect that sets its clip
// preferences as plug-ins built on the OpenFX Support library do, for every
// clip whether the host feeds it or not, and fails the action (as the
// library's exception does) when the host refuses one of them. Its optional
// Matte clip is never needed. Every clip in 8 bits (it takes float too, the
// host's default); Source RGBA, Matte Alpha, the output RGB, opaque, at
// pixel aspect ratio 2. It records in every action what its Output clip
// reads (connected, components, depth, premultiplication, pixel aspect
// ratio). Rendered, it copies Source's colour.
#include <cstdio>
#include <string>

#include "CpuSupport.h"

namespace testplugin {
namespace {

OfxPropertySetHandle outputProps(const void* handle) {
  OfxImageClipHandle clip = nullptr;
  OfxPropertySetHandle props = nullptr;
  suites.effect->clipGetHandle(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)),
                               kOfxImageEffectOutputClipName, &clip, &props);
  return props;
}

// "ACTION Output connected=1 components=... depth=... premult=... par=2"
void recordOutput(const void* handle, const std::string& action) {
  OfxPropertySetHandle p = outputProps(handle);
  int connected = -1;
  char *components = nullptr, *depth = nullptr, *premult = nullptr;
  double par = 0;
  suites.prop->propGetInt(p, kOfxImageClipPropConnected, 0, &connected);
  suites.prop->propGetString(p, kOfxImageEffectPropComponents, 0, &components);
  suites.prop->propGetString(p, kOfxImageEffectPropPixelDepth, 0, &depth);
  suites.prop->propGetString(p, kOfxImageEffectPropPreMultiplication, 0, &premult);
  suites.prop->propGetDouble(p, kOfxImagePropPixelAspectRatio, 0, &par);
  char line[512];
  std::snprintf(line, sizeof line, "%s Output connected=%d components=%s depth=%s premult=%s par=%g", action.c_str(),
                connected, components != nullptr ? components : "?", depth != nullptr ? depth : "?",
                premult != nullptr ? premult : "?", par);
  log(line);
}

OfxStatus clipPreferences(OfxPropertySetHandle out) {
  const struct {
    const char* clip;
    const char* components;
  } clips[] = {{kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA},
               {"Matte", kOfxImageComponentAlpha},
               {kOfxImageEffectOutputClipName, kOfxImageComponentRGB}};
  OfxStatus worst = kOfxStatOK;
  auto keep = [&](OfxStatus s) {
    if (s != kOfxStatOK) worst = s;
  };
  for (const auto& c : clips) {
    keep(suites.prop->propSetString(out, (std::string("OfxImageClipPropComponents_") + c.clip).c_str(), 0,
                                    c.components));
    keep(suites.prop->propSetString(out, (std::string("OfxImageClipPropDepth_") + c.clip).c_str(), 0,
                                    kOfxBitDepthByte));
  }
  keep(suites.prop->propSetDouble(out, "OfxImageClipPropPAR_Output", 0, 2.0));
  keep(suites.prop->propSetString(out, kOfxImageEffectPropPreMultiplication, 0, kOfxImageOpaque));
  // The Support library turns a property the host does not know into an
  // exception the action ends with, reported as a missing host feature.
  return worst == kOfxStatOK ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

OfxStatus render(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  Image in(handle, kOfxImageEffectSimpleSourceClipName, call.time), out(handle, kOfxImageEffectOutputClipName, call.time);
  if (OfxStatus bad = badImages(handle, call, in, out)) return bad;
  if (in.depth != kOfxBitDepthByte || out.depth != kOfxBitDepthByte || out.components != kOfxImageComponentRGB) {
    suites.message->message(const_cast<void*>(handle), kOfxMessageError, "preferences", "given %s %s for %s %s",
                            in.depth.c_str(), out.components.c_str(), kOfxBitDepthByte, kOfxImageComponentRGB);
    return kOfxStatFailed;
  }
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      for (int c = 0; c < 3; ++c) out.pixel(x, y, 1)[c] = in.pixel(x, y, 1)[c];
    }
  }
  return kOfxStatOK;
}

}  // namespace

OfxStatus preferencesMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Preferences", kOfxImageEffectContextGeneral, kOfxBitDepthFloat);
    suites.prop->propSetString(effectProps(handle), kOfxImageEffectPropSupportedPixelDepths, 1, kOfxBitDepthByte);
    suites.prop->propSetInt(effectProps(handle), kOfxImageEffectPropSupportsMultipleClipPARs, 0, 1);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA);
    OfxPropertySetHandle matte = defineClip(handle, "Matte", kOfxImageComponentAlpha);
    suites.prop->propSetInt(matte, kOfxImageClipPropOptional, 0, 1);
    OfxPropertySetHandle output = defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    suites.prop->propSetString(output, kOfxImageEffectPropSupportedComponents, 1, kOfxImageComponentRGB);
    return kOfxStatOK;
  }
  if (a == kOfxActionCreateInstance || a == kOfxImageEffectActionGetClipPreferences ||
      a == kOfxImageEffectActionBeginSequenceRender || a == kOfxImageEffectActionIsIdentity ||
      a == kOfxImageEffectActionGetRegionOfDefinition || a == kOfxImageEffectActionRender ||
      a == kOfxImageEffectActionEndSequenceRender) {
    recordOutput(handle, a);
  }
  if (a == kOfxImageEffectActionGetClipPreferences) return clipPreferences(out);
  return common(action, handle, in, render);
}

}  // namespace testplugin
