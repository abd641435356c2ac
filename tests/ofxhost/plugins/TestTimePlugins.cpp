// CPU plug-ins reading their inputs at other times than the frame's:
//   Previous  temporal clip access; needs Source at the frame before its own
//             alone and copies it, transparent black where it gets none. It
//             logs "frame T: previous=P own=O", whether clipGetImage gave it
//             the frame before and its own frame.
//   Append    temporal clip access; lays clip A and then clip B end to end
//             by their frame ranges: frame t is A's (t - first of A) frames
//             after its first while A has them, then B's likewise. An
//             identity of that frame (of B also when nobody feeds it), and
//             its frames needed name it alone, an empty range for the
//             other clip. Rendered, it fails.
#include <cstdio>
#include <cstring>
#include <string>

#include "CpuSupport.h"

namespace testplugin {
namespace {

// ---- Previous ----
OfxStatus previousFramesNeeded(OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  double time = 0;
  suites.prop->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  const double range[2] = {time - 1, time - 1};
  suites.prop->propSetDoubleN(outArgs, "OfxImageClipPropFrameRange_Source", 2, range);
  return kOfxStatOK;
}

OfxStatus previousRender(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  Image before(handle, kOfxImageEffectSimpleSourceClipName, call.time - 1);
  const bool own = Image(handle, kOfxImageEffectSimpleSourceClipName, call.time).ok();
  Image out(handle, kOfxImageEffectOutputClipName, call.time);
  char line[96];
  std::snprintf(line, sizeof line, "frame %g: previous=%d own=%d", call.time, before.ok() ? 1 : 0, own ? 1 : 0);
  log(line);
  if (!out.ok() || call.cudaEnabled) return kOfxStatFailed;
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      for (int c = 0; c < 4; ++c) out.rgba(x, y)[c] = before.ok() ? before.rgba(x, y)[c] : 0.0f;
    }
  }
  return kOfxStatOK;
}

// ---- Append ----
OfxRangeD frameRangeOf(const void* handle, const char* clipName) {
  OfxImageClipHandle clip = nullptr;
  OfxPropertySetHandle props = nullptr;
  suites.effect->clipGetHandle(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), clipName, &clip, &props);
  OfxRangeD range{0, 0};
  suites.prop->propGetDoubleN(props, kOfxImageEffectPropFrameRange, 2, &range.min);
  return range;
}

// The clip frame `time` comes from, and its time there.
const char* appendedFrom(const void* handle, double time, double* at) {
  const OfxRangeD a = frameRangeOf(handle, "A");
  const double framesOfA = a.max - a.min + 1;
  if (time < framesOfA) {
    *at = a.min + time;
    return "A";
  }
  *at = frameRangeOf(handle, "B").min + (time - framesOfA);
  return "B";
}

OfxStatus appendFramesNeeded(const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  double time = 0, at = 0;
  suites.prop->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  const std::string from = appendedFrom(handle, time, &at);
  for (const char* clip : {"A", "B"}) {
    const double needed[2] = {at, at}, none[2] = {time + 1, time};
    suites.prop->propSetDoubleN(outArgs, (std::string("OfxImageClipPropFrameRange_") + clip).c_str(), 2,
                                from == clip ? needed : none);
  }
  return kOfxStatOK;
}

OfxStatus appendIsIdentity(const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  double time = 0, at = 0;
  suites.prop->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  suites.prop->propSetString(outArgs, kOfxPropName, 0, appendedFrom(handle, time, &at));
  suites.prop->propSetDouble(outArgs, kOfxPropTime, 0, at);
  return kOfxStatOK;
}

OfxStatus appendRender(const void* handle, OfxPropertySetHandle) {
  suites.message->message(const_cast<void*>(handle), kOfxMessageError, "append", "%s",
                          "rendered, though always an identity");
  return kOfxStatFailed;
}

OfxPropertySetHandle defineTemporalClip(const void* handle, const char* name) {
  OfxPropertySetHandle clip = defineClip(handle, name, kOfxImageComponentRGBA);
  suites.prop->propSetInt(clip, kOfxImageEffectPropTemporalClipAccess, 0, 1);
  return clip;
}

void describeTemporal(const void* handle, const char* label, const char* context) {
  describeCommon(handle, label, context, kOfxBitDepthFloat);
  suites.prop->propSetInt(effectProps(handle), kOfxImageEffectPropTemporalClipAccess, 0, 1);
}

}  // namespace

OfxStatus previousMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeTemporal(handle, "Test Previous", kOfxImageEffectContextFilter);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineTemporalClip(handle, kOfxImageEffectSimpleSourceClipName);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionGetFramesNeeded) return previousFramesNeeded(in, out);
  return common(action, handle, in, previousRender);
}

OfxStatus appendMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeTemporal(handle, "Test Append", kOfxImageEffectContextGeneral);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineTemporalClip(handle, "A");
    suites.prop->propSetInt(defineTemporalClip(handle, "B"), kOfxImageClipPropOptional, 0, 1);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionGetFramesNeeded) return appendFramesNeeded(handle, in, out);
  if (a == kOfxImageEffectActionIsIdentity) return appendIsIdentity(handle, in, out);
  return common(action, handle, in, appendRender);
}

}  // namespace testplugin
