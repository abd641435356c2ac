// CPU plug-ins for what a host must settle before and around a render:
//   Merge      declares Filter and General but, like compositing plug-ins,
//              has no Source clip (inputs A and B): it cannot be described
//              in Filter. out = A + B, in General.
//   Versioned  one identifier in four records (versions 2.1, 10.0, 2.10 and
//              1.4); a copy of Source.
//   Average    reads the frames either side of its own (temporal clip
//              access) and averages those the host hands it; alpha is a
//              tenth of how many it got. While "emptyRange" is on it asks
//              for frames t + 1 to t - 1, a range with nothing in it.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CpuSupport.h"

namespace testplugin {
namespace {

// ---- Merge ----
OfxStatus mergeRender(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  Image a(handle, "A", call.time), b(handle, "B", call.time), out(handle, kOfxImageEffectOutputClipName, call.time);
  if (OfxStatus bad = badImages(handle, call, a, out)) return bad;
  if (OfxStatus bad = badImages(handle, call, b, out)) return bad;
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      for (int c = 0; c < 4; ++c) out.rgba(x, y)[c] = a.rgba(x, y)[c] + b.rgba(x, y)[c];
    }
  }
  return kOfxStatOK;
}

// ---- Versioned ----
OfxStatus copyRender(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  Image in(handle, kOfxImageEffectSimpleSourceClipName, call.time), out(handle, kOfxImageEffectOutputClipName, call.time);
  if (OfxStatus bad = badImages(handle, call, in, out)) return bad;
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      for (int c = 0; c < 4; ++c) out.rgba(x, y)[c] = in.rgba(x, y)[c];
    }
  }
  return kOfxStatOK;
}

// ---- Average ----
OfxStatus averageFramesNeeded(const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  double time = 0;
  int empty = 0;
  suites.prop->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  suites.param->paramGetValueAtTime(paramOf(handle, "emptyRange"), time, &empty);
  const double range[2] = {empty ? time + 1 : time - 1, empty ? time - 1 : time + 1};
  suites.prop->propSetDoubleN(outArgs, "OfxImageClipPropFrameRange_Source", 2, range);
  return kOfxStatOK;
}

OfxStatus averageRender(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  Image out(handle, kOfxImageEffectOutputClipName, call.time);
  std::vector<std::unique_ptr<Image>> got;
  for (double t = call.time - 1; t <= call.time + 1; ++t) {
    auto image = std::make_unique<Image>(handle, kOfxImageEffectSimpleSourceClipName, t);
    if (image->ok()) got.push_back(std::move(image));  // a frame the host has not: left out
  }
  if (got.empty()) {
    suites.message->message(const_cast<void*>(handle), kOfxMessageError, "cpu", "%s", "no image at all");
    return kOfxStatFailed;
  }
  if (OfxStatus bad = badImages(handle, call, *got.front(), out)) return bad;
  const float n = static_cast<float>(got.size());
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      float* d = out.rgba(x, y);
      for (int c = 0; c < 3; ++c) {
        d[c] = 0;
        for (const auto& image : got) d[c] += image->rgba(x, y)[c] / n;
      }
      d[3] = n / 10;
    }
  }
  return kOfxStatOK;
}

}  // namespace

OfxStatus mergeMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Merge", kOfxImageEffectContextFilter, kOfxBitDepthFloat);
    suites.prop->propSetString(effectProps(handle), kOfxImageEffectPropSupportedContexts, 1,
                               kOfxImageEffectContextGeneral);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, "A", kOfxImageComponentRGBA);
    defineClip(handle, "B", kOfxImageComponentRGBA);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    return kOfxStatOK;
  }
  return common(action, handle, in, mergeRender);
}

OfxStatus versionedMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Versioned", kOfxImageEffectContextFilter, kOfxBitDepthFloat);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    return kOfxStatOK;
  }
  return common(action, handle, in, copyRender);
}

OfxStatus averageMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Average", kOfxImageEffectContextFilter, kOfxBitDepthFloat);
    suites.prop->propSetInt(effectProps(handle), kOfxImageEffectPropTemporalClipAccess, 0, 1);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    OfxPropertySetHandle source = defineClip(handle, kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA);
    suites.prop->propSetInt(source, kOfxImageEffectPropTemporalClipAccess, 0, 1);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    defineParam(handle, kOfxParamTypeBoolean, "emptyRange");
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionGetFramesNeeded) return averageFramesNeeded(handle, in, out);
  return common(action, handle, in, averageRender);
}

}  // namespace testplugin
