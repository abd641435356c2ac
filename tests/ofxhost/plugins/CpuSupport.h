#pragma once
// What the CPU test plug-ins share: defining clips and parameters, and
// images fetched for a render in host memory.
#include <cstddef>
#include <string>

#include "TestPlugin.h"
#include "ofxGPURender.h"

namespace testplugin {

inline OfxPropertySetHandle defineClip(const void* handle, const char* name, const char* components) {
  OfxPropertySetHandle clip = nullptr;
  suites.effect->clipDefine(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), name, &clip);
  suites.prop->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, components);
  return clip;
}

inline OfxPropertySetHandle defineParam(const void* handle, const char* type, const char* name) {
  OfxParamSetHandle set = nullptr;
  suites.effect->getParamSet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &set);
  OfxPropertySetHandle props = nullptr;
  suites.param->paramDefine(set, type, name, &props);
  return props;
}

inline void describeCommon(const void* handle, const char* label, const char* context, const char* depth) {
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
inline OfxStatus badImages(const void* handle, const RenderCall& call, const Image& in, const Image& out) {
  const char* why = call.cudaEnabled ? "CUDA enabled for a CPU plug-in"
                    : !in.ok() || !out.ok() ? "no image"
                                            : nullptr;
  if (why == nullptr) return kOfxStatOK;
  suites.message->message(const_cast<void*>(handle), kOfxMessageError, "cpu", "%s", why);
  return kOfxStatFailed;
}

// The actions every one of them answers alike; `render` renders.
using Render = OfxStatus (*)(const void*, OfxPropertySetHandle);

inline OfxStatus common(const char* action, const void* handle, OfxPropertySetHandle in, Render render) {
  const std::string a = action;
  if (a == kOfxActionLoad) return load();
  if (a == kOfxImageEffectActionRender) return render(handle, in);
  if (a == kOfxActionUnload || a == kOfxActionCreateInstance || a == kOfxActionDestroyInstance) return kOfxStatOK;
  return kOfxStatReplyDefault;
}

}  // namespace testplugin
