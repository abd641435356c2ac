// org.sorvelane.test.Inputs: a General effect with a second, optional input,
// as a merge has one. It records in every action what its Second clip reads
// (connected, components, depth, pixel aspect ratio, frame range), asks
// for its output in Second's components when Second is connected (Source's
// otherwise), as a channel shuffle does, and is an identity of Source while
// Second reads unconnected, as a merge over nothing is. Rendered, it adds
// Second to Source.
#include <cstdio>
#include <string>

#include "CpuSupport.h"

namespace testplugin {
namespace {

OfxImageClipHandle clipNamed(const void* handle, const char* name) {
  OfxImageClipHandle clip = nullptr;
  suites.effect->clipGetHandle(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), name, &clip, nullptr);
  return clip;
}

OfxPropertySetHandle clipProps(const void* handle, const char* name) {
  OfxPropertySetHandle props = nullptr;
  suites.effect->clipGetPropertySet(clipNamed(handle, name), &props);
  return props;
}

bool connected(const void* handle, const char* name) {
  int value = 0;
  suites.prop->propGetInt(clipProps(handle, name), kOfxImageClipPropConnected, 0, &value);
  return value != 0;
}

std::string components(const void* handle, const char* name) {
  char* text = nullptr;
  suites.prop->propGetString(clipProps(handle, name), kOfxImageEffectPropComponents, 0, &text);
  return text;
}

// "ACTION Second connected=1 components=... depth=... par=2 range=(3,7)"
void recordSecond(const void* handle, const std::string& action) {
  OfxPropertySetHandle p = clipProps(handle, "Second");
  char* depth = nullptr;
  double par = 0, range[2] = {0, 0};
  suites.prop->propGetString(p, kOfxImageEffectPropPixelDepth, 0, &depth);
  suites.prop->propGetDouble(p, kOfxImagePropPixelAspectRatio, 0, &par);
  suites.prop->propGetDoubleN(p, kOfxImageEffectPropFrameRange, 2, range);
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s Second connected=%d components=%s depth=%s par=%g range=(%g,%g)", action.c_str(),
                connected(handle, "Second") ? 1 : 0, components(handle, "Second").c_str(), depth, par, range[0],
                range[1]);
  log(buf);
}

OfxStatus clipPreferences(const void* handle, OfxPropertySetHandle out) {
  const char* from = connected(handle, "Second") ? "Second" : kOfxImageEffectSimpleSourceClipName;
  const std::string wanted = components(handle, from);
  suites.prop->propSetString(out, "OfxImageClipPropComponents_Output", 0, wanted.c_str());
  return kOfxStatOK;
}

OfxStatus isIdentity(const void* handle, OfxPropertySetHandle out) {
  if (connected(handle, "Second")) return kOfxStatReplyDefault;
  suites.prop->propSetString(out, kOfxPropName, 0, kOfxImageEffectSimpleSourceClipName);
  return kOfxStatOK;
}

OfxStatus render(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  Image in(handle, kOfxImageEffectSimpleSourceClipName, call.time), out(handle, kOfxImageEffectOutputClipName, call.time);
  Image second(handle, "Second", call.time);
  if (OfxStatus bad = badImages(handle, call, in, out)) return bad;
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      const float* s = in.rgba(x, y);
      float* d = out.rgba(x, y);
      for (int c = 0; c < 4; ++c) d[c] = s[c] + (second.ok() ? second.rgba(x, y)[c] : 0.0f);
    }
  }
  return kOfxStatOK;
}

}  // namespace

OfxStatus inputsMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Inputs", kOfxImageEffectContextGeneral, kOfxBitDepthFloat);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA);
    OfxPropertySetHandle second = defineClip(handle, "Second", kOfxImageComponentRGBA);
    suites.prop->propSetInt(second, kOfxImageClipPropOptional, 0, 1);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    return kOfxStatOK;
  }
  if (a == kOfxActionCreateInstance || a == kOfxImageEffectActionBeginSequenceRender ||
      a == kOfxImageEffectActionGetClipPreferences || a == kOfxImageEffectActionIsIdentity ||
      a == kOfxImageEffectActionGetRegionOfDefinition || a == kOfxImageEffectActionRender ||
      a == kOfxImageEffectActionEndSequenceRender) {
    recordSecond(handle, a);
  }
  if (a == kOfxImageEffectActionGetClipPreferences) return clipPreferences(handle, out);
  if (a == kOfxImageEffectActionIsIdentity) return isIdentity(handle, out);
  return common(action, handle, in, render);
}

}  // namespace testplugin
