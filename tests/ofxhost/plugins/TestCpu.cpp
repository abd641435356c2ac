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

#include "TestPlugin.h"
#include "ofxGPURender.h"

namespace testplugin {
namespace {

OfxPropertySetHandle defineClip(const void* handle, const char* name, const char* components) {
  OfxPropertySetHandle clip = nullptr;
  suites.effect->clipDefine(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), name, &clip);
  suites.prop->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, components);
  return clip;
}

OfxPropertySetHandle defineParam(const void* handle, const char* type, const char* name) {
  OfxParamSetHandle set = nullptr;
  suites.effect->getParamSet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &set);
  OfxPropertySetHandle props = nullptr;
  suites.param->paramDefine(set, type, name, &props);
  return props;
}

void describeCommon(const void* handle, const char* label, const char* context, const char* depth) {
  OfxPropertySetHandle d = effectProps(handle);
  suites.prop->propSetString(d, kOfxPropLabel, 0, label);
  suites.prop->propSetString(d, kOfxImageEffectPropSupportedContexts, 0, context);
  suites.prop->propSetString(d, kOfxImageEffectPropSupportedPixelDepths, 0, depth);
  suites.prop->propSetString(d, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
}

// An image fetched for the render and released when done.
struct Image {
  OfxPropertySetHandle handle = nullptr;
  unsigned char* data = nullptr;
  OfxRectI bounds{0, 0, 0, 0};
  int rowBytes = 0;
  std::string depth, components;

  Image(const void* effect, const char* clipName, double time) {
    OfxImageClipHandle clip = nullptr;
    suites.effect->clipGetHandle(static_cast<OfxImageEffectHandle>(const_cast<void*>(effect)), clipName, &clip,
                                 nullptr);
    if (clip == nullptr || suites.effect->clipGetImage(clip, time, nullptr, &handle) != kOfxStatOK) return;
    void* p = nullptr;
    char* text = nullptr;
    suites.prop->propGetPointer(handle, kOfxImagePropData, 0, &p);
    data = static_cast<unsigned char*>(p);
    suites.prop->propGetIntN(handle, kOfxImagePropBounds, 4, &bounds.x1);
    suites.prop->propGetInt(handle, kOfxImagePropRowBytes, 0, &rowBytes);
    suites.prop->propGetString(handle, kOfxImageEffectPropPixelDepth, 0, &text);
    depth = text;
    suites.prop->propGetString(handle, kOfxImageEffectPropComponents, 0, &text);
    components = text;
  }
  ~Image() {
    if (handle != nullptr) suites.effect->clipReleaseImage(handle);
  }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  bool ok() const { return data != nullptr; }
  int count() const { return components == kOfxImageComponentRGBA ? 4 : components == kOfxImageComponentRGB ? 3 : 1; }
  unsigned char* pixel(int x, int y, int bytesPerComponent) const {
    return data + static_cast<std::ptrdiff_t>(y - bounds.y1) * rowBytes +
           static_cast<std::ptrdiff_t>(x - bounds.x1) * count() * bytesPerComponent;
  }
  float* rgba(int x, int y) const { return reinterpret_cast<float*>(pixel(x, y, 4)); }
};

struct RenderCall {
  double time = 0;
  OfxRectI window{0, 0, 0, 0};
  int cudaEnabled = 0;
  explicit RenderCall(OfxPropertySetHandle in) {
    suites.prop->propGetDouble(in, kOfxPropTime, 0, &time);
    suites.prop->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, &window.x1);
    suites.prop->propGetInt(in, kOfxImageEffectPropCudaEnabled, 0, &cudaEnabled);
  }
};

// Images in device memory, or not float RGBA, are a host fault these
// plug-ins report rather than read.
OfxStatus badImages(const void* handle, const RenderCall& call, const Image& in, const Image& out) {
  const char* why = call.cudaEnabled ? "CUDA enabled for a CPU plug-in"
                    : !in.ok() || !out.ok() ? "no image"
                                            : nullptr;
  if (why == nullptr) return kOfxStatOK;
  suites.message->message(const_cast<void*>(handle), kOfxMessageError, "cpu", "%s", why);
  return kOfxStatFailed;
}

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

using Render = OfxStatus (*)(const void*, OfxPropertySetHandle);

OfxStatus common(const char* action, const void* handle, OfxPropertySetHandle in, Render render) {
  const std::string a = action;
  if (a == kOfxActionLoad) return load();
  if (a == kOfxImageEffectActionRender) return render(handle, in);
  if (a == kOfxActionUnload || a == kOfxActionCreateInstance || a == kOfxActionDestroyInstance) return kOfxStatOK;
  return kOfxStatReplyDefault;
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
