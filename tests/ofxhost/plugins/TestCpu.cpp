// CPU plug-ins such as the standard's examples are: they declare no GPU
// render, so the host hands them images in host memory. Each exercises one
// thing a host must get right:
//   Cpu       float RGBA, fully thread-safe, reads its string parameter on
//             every render thread: out = in * gainText
//   Byte      8-bit only, RGB output: out = 255 - in
//   Identity  an identity of Source while "amount" is 0, and then it writes
//             nothing if rendered anyway; out = in + amount otherwise
//   TwoClips  General context with a second clip: out = Source * Matte's red
//             (1 where it has no Matte image); its region of definition is
//             the Source's inset by "inset", and it reads nothing of Matte
//             while "ignoreMatte" is on
#include <cstdlib>
#include <cstring>
#include <string>

#include "CpuSupport.h"
#include "ofxGPURender.h"

namespace testplugin {
namespace {

// ---- Cpu ----
OfxStatus cpuRender(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  Image in(handle, kOfxImageEffectSimpleSourceClipName, call.time), out(handle, kOfxImageEffectOutputClipName, call.time);
  if (OfxStatus bad = badImages(handle, call, in, out)) return bad;
  char* text = nullptr;
  suites.param->paramGetValueAtTime(paramOf(handle, "gainText"), call.time, &text);
  const std::string gainText = text;  // read at once: the host owns the buffer
  double size[2] = {0, 0}, aspect = 0;
  OfxPropertySetHandle fx = effectProps(handle);
  suites.prop->propGetDoubleN(fx, kOfxImageEffectPropProjectSize, 2, size);
  suites.prop->propGetDouble(fx, kOfxImageEffectPropProjectPixelAspectRatio, 0, &aspect);
  record("cpu.projectWidth", static_cast<int>(size[0]));
  record("cpu.projectHeight", static_cast<int>(size[1]));
  record("cpu.pixelAspectPercent", static_cast<int>(aspect * 100));
  const float gain = std::strtof(gainText.c_str(), nullptr);
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      const float* s = in.rgba(x, y);
      float* d = out.rgba(x, y);
      for (int c = 0; c < 3; ++c) d[c] = s[c] * gain;
      d[3] = s[3];
    }
  }
  return kOfxStatOK;
}

// ---- Byte ----
OfxStatus byteRender(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  Image in(handle, kOfxImageEffectSimpleSourceClipName, call.time), out(handle, kOfxImageEffectOutputClipName, call.time);
  if (OfxStatus bad = badImages(handle, call, in, out)) return bad;
  record("byte.sourceIsByteRgba", in.depth == kOfxBitDepthByte && in.components == kOfxImageComponentRGBA);
  record("byte.outputIsByteRgb", out.depth == kOfxBitDepthByte && out.components == kOfxImageComponentRGB);
  if (in.depth != kOfxBitDepthByte || out.depth != kOfxBitDepthByte) return kOfxStatErrImageFormat;
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      const unsigned char* s = in.pixel(x, y, 1);
      unsigned char* d = out.pixel(x, y, 1);
      for (int c = 0; c < 3; ++c) d[c] = static_cast<unsigned char>(255 - s[c]);
    }
  }
  return kOfxStatOK;
}

// ---- Identity ----
double amountAt(const void* handle, double time) {
  double amount = 0;
  suites.param->paramGetValueAtTime(paramOf(handle, "amount"), time, &amount);
  return amount;
}

OfxStatus identityIsIdentity(const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  double time = 0;
  suites.prop->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  if (amountAt(handle, time) != 0) return kOfxStatReplyDefault;
  suites.prop->propSetString(outArgs, kOfxPropName, 0, kOfxImageEffectSimpleSourceClipName);
  return kOfxStatOK;
}

OfxStatus identityRender(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  const double amount = amountAt(handle, call.time);
  record("identity.rendered", 1);
  if (amount == 0) return kOfxStatOK;  // nothing to do: the host should have used the source
  Image in(handle, kOfxImageEffectSimpleSourceClipName, call.time), out(handle, kOfxImageEffectOutputClipName, call.time);
  if (OfxStatus bad = badImages(handle, call, in, out)) return bad;
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      const float* s = in.rgba(x, y);
      float* d = out.rgba(x, y);
      for (int c = 0; c < 3; ++c) d[c] = s[c] + static_cast<float>(amount);
      d[3] = s[3];
    }
  }
  return kOfxStatOK;
}

// ---- TwoClips ----
OfxStatus twoClipsRender(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  Image in(handle, kOfxImageEffectSimpleSourceClipName, call.time), out(handle, kOfxImageEffectOutputClipName, call.time);
  Image matte(handle, "Matte", call.time);
  if (OfxStatus bad = badImages(handle, call, in, out)) return bad;
  record("twoClips.matteFetched", matte.ok());
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      const float* s = in.rgba(x, y);
      const float m = matte.ok() ? matte.rgba(x, y)[0] : 1.0f;
      float* d = out.rgba(x, y);
      for (int c = 0; c < 3; ++c) d[c] = s[c] * m;
      d[3] = s[3];
    }
  }
  return kOfxStatOK;
}

OfxStatus twoClipsRegionOfDefinition(const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  double time = 0, inset = 0;
  suites.prop->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  suites.param->paramGetValueAtTime(paramOf(handle, "inset"), time, &inset);
  OfxImageClipHandle source = nullptr;
  suites.effect->clipGetHandle(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)),
                               kOfxImageEffectSimpleSourceClipName, &source, nullptr);
  OfxRectD rod{0, 0, 0, 0};
  suites.effect->clipGetRegionOfDefinition(source, time, &rod);
  const double inset4[4] = {rod.x1 + inset, rod.y1 + inset, rod.x2 - inset, rod.y2 - inset};
  suites.prop->propSetDoubleN(outArgs, kOfxImageEffectPropRegionOfDefinition, 4, inset4);
  return kOfxStatOK;
}

OfxStatus twoClipsRegionsOfInterest(const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  double time = 0;
  int ignore = 0;
  suites.prop->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  suites.param->paramGetValueAtTime(paramOf(handle, "ignoreMatte"), time, &ignore);
  if (!ignore) return kOfxStatReplyDefault;
  const double none[4] = {0, 0, 0, 0};
  suites.prop->propSetDoubleN(outArgs, "OfxImageClipPropRoI_Matte", 4, none);
  return kOfxStatOK;
}

}  // namespace

OfxStatus cpuMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Cpu", kOfxImageEffectContextFilter, kOfxBitDepthFloat);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    OfxPropertySetHandle p = defineParam(handle, kOfxParamTypeString, "gainText");
    suites.prop->propSetString(p, kOfxParamPropDefault, 0, "2.0");
    // Spatial defaults in normalised coordinates, which the host makes canonical.
    p = defineParam(handle, kOfxParamTypeDouble2D, "centre");
    suites.prop->propSetString(p, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute);
    suites.prop->propSetString(p, kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesNormalised);
    suites.prop->propSetDouble(p, kOfxParamPropDefault, 0, 0.5);
    suites.prop->propSetDouble(p, kOfxParamPropDefault, 1, 0.25);
    p = defineParam(handle, kOfxParamTypeDouble, "width");
    suites.prop->propSetString(p, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeX);
    suites.prop->propSetString(p, kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesNormalised);
    suites.prop->propSetDouble(p, kOfxParamPropDefault, 0, 0.25);
    return kOfxStatOK;
  }
  (void)out;
  return common(action, handle, in, cpuRender);
}

OfxStatus byteMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Byte", kOfxImageEffectContextFilter, kOfxBitDepthByte);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGB);
    return kOfxStatOK;
  }
  return common(action, handle, in, byteRender);
}

OfxStatus identityMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Identity", kOfxImageEffectContextFilter, kOfxBitDepthFloat);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    defineParam(handle, kOfxParamTypeDouble, "amount");
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionIsIdentity) return identityIsIdentity(handle, in, out);
  return common(action, handle, in, identityRender);
}

OfxStatus twoClipsMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Two Clips", kOfxImageEffectContextGeneral, kOfxBitDepthFloat);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA);
    defineClip(handle, "Matte", kOfxImageComponentRGBA);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    defineParam(handle, kOfxParamTypeDouble, "inset");
    defineParam(handle, kOfxParamTypeBoolean, "ignoreMatte");
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionGetRegionOfDefinition) return twoClipsRegionOfDefinition(handle, in, out);
  if (a == kOfxImageEffectActionGetRegionsOfInterest) return twoClipsRegionsOfInterest(handle, in, out);
  return common(action, handle, in, twoClipsRender);
}

}  // namespace testplugin
