// CPU plug-ins for the contexts other than Filter and General, and for what
// a host must follow beyond a plain render:
//   Transition    out = SourceFrom * (1 - t) + SourceTo * t, t the host's
//                 Transition value at the frame; float or 8-bit, and while
//                 "askBytes" is on its clip preferences ask for 8-bit clips
//                 and an output pixel aspect of 2, which a transition
//                 cannot have: it reads its images as float whatever it asks
//   Generator     no input: red = "level", green = x / project width in
//                 pixels, blue = "spotX" as it reads it (a deprecated
//                 normalised absolute x, beside one of each other normalised
//                 type), alpha = 1 - the frame's time / 100; whole frames only
//                 (no tiles); an overlay interact; its clip preferences ask
//                 for the output pixel aspect "outputAspect" and frame rate
//                 "frameRate" when these are above 0, for fields when
//                 "fielded" is on, and say its output is straight (not
//                 multiplied by alpha) when "straight" is on
//   Retimer       reads Source at SourceTime (temporal clip access): the
//                 frames either side of it, mixed by its fraction
//   TimeIdentity  always an identity: of Source, or of "Other" while
//                 "useOther" is on, at the frame's time plus "shift"
//   Paint         out = Source * (1 - Brush), Brush an alpha mask; one
//                 instance at a time
#include <cmath>
#include <string>

#include "CpuSupport.h"

namespace testplugin {
namespace {

double doubleParam(const void* handle, const char* name, double time) {
  double v = 0;
  suites.param->paramGetValueAtTime(paramOf(handle, name), time, &v);
  return v;
}

// ---- Transition ----
OfxStatus transitionRender(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  Image from(handle, kOfxImageEffectTransitionSourceFromClipName, call.time),
      to(handle, kOfxImageEffectTransitionSourceToClipName, call.time), out(handle, kOfxImageEffectOutputClipName, call.time);
  if (OfxStatus bad = badImages(handle, call, from, out)) return bad;
  if (OfxStatus bad = badImages(handle, call, to, out)) return bad;
  const float t = static_cast<float>(doubleParam(handle, kOfxImageEffectTransitionParamName, call.time));
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      for (int c = 0; c < 4; ++c) out.rgba(x, y)[c] = from.rgba(x, y)[c] * (1 - t) + to.rgba(x, y)[c] * t;
    }
  }
  return kOfxStatOK;
}

OfxStatus transitionClipPreferences(const void* handle, OfxPropertySetHandle outArgs) {
  int askBytes = 0;
  suites.param->paramGetValue(paramOf(handle, "askBytes"), &askBytes);
  if (!askBytes) return kOfxStatReplyDefault;
  for (const char* clip : {"SourceFrom", "SourceTo", "Output"}) {
    suites.prop->propSetString(outArgs, (std::string("OfxImageClipPropDepth_") + clip).c_str(), 0, kOfxBitDepthByte);
  }
  suites.prop->propSetDouble(outArgs, "OfxImageClipPropPAR_Output", 0, 2.0);
  return kOfxStatOK;
}

// ---- Generator ----
OfxStatus generatorRender(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  Image out(handle, kOfxImageEffectOutputClipName, call.time);
  if (OfxStatus bad = badImages(handle, call, out, out)) return bad;
  double size[2] = {0, 0};
  suites.prop->propGetDoubleN(effectProps(handle), kOfxImageEffectPropProjectSize, 2, size);
  const int width = out.bounds.x2 - out.bounds.x1;
  record("generator.windowWidth", call.window.x2 - call.window.x1);
  const float level = static_cast<float>(doubleParam(handle, "level", call.time));
  const float spotX = static_cast<float>(doubleParam(handle, "spotX", call.time));
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      float* d = out.rgba(x, y);
      d[0] = level;
      d[1] = static_cast<float>(x) / static_cast<float>(width);
      d[2] = spotX;
      d[3] = static_cast<float>(1.0 - call.time / 100.0);
    }
  }
  record("generator.projectWidth", static_cast<int>(size[0]));
  record("generator.projectHeight", static_cast<int>(size[1]));
  return kOfxStatOK;
}

OfxStatus generatorClipPreferences(const void* handle, OfxPropertySetHandle outArgs) {
  const double aspect = doubleParam(handle, "outputAspect", 0), rate = doubleParam(handle, "frameRate", 0);
  int fielded = 0;
  suites.param->paramGetValue(paramOf(handle, "fielded"), &fielded);
  if (aspect > 0) suites.prop->propSetDouble(outArgs, "OfxImageClipPropPAR_Output", 0, aspect);
  if (rate > 0) suites.prop->propSetDouble(outArgs, kOfxImageEffectPropFrameRate, 0, rate);
  if (fielded) suites.prop->propSetString(outArgs, kOfxImageClipPropFieldOrder, 0, kOfxImageFieldLower);
  int straight = 0;
  suites.param->paramGetValue(paramOf(handle, "straight"), &straight);
  if (straight) suites.prop->propSetString(outArgs, kOfxImageEffectPropPreMultiplication, 0, kOfxImageUnPreMultiplied);
  return kOfxStatOK;
}

// Never called here: the host draws no overlays. It only has to exist.
OfxStatus overlayMain(const char*, const void*, OfxPropertySetHandle, OfxPropertySetHandle) {
  return kOfxStatReplyDefault;
}

// ---- Retimer ----
OfxStatus retimerFramesNeeded(const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  double time = 0;
  suites.prop->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  const double source = doubleParam(handle, kOfxImageEffectRetimerParamName, time);
  // "reach": frames before the source time it also asks for (and does not read).
  const double range[2] = {std::floor(source) - doubleParam(handle, "reach", time), std::ceil(source)};
  suites.prop->propSetDoubleN(outArgs, "OfxImageClipPropFrameRange_Source", 2, range);
  return kOfxStatOK;
}

OfxStatus retimerRender(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  const double source = doubleParam(handle, kOfxImageEffectRetimerParamName, call.time);
  int sequential = 0;
  suites.prop->propGetInt(inArgs, kOfxImageEffectPropSequentialRenderStatus, 0, &sequential);
  record("retimer.sequential", sequential);
  const double before = std::floor(source);
  const float after = static_cast<float>(source - before);
  Image a(handle, kOfxImageEffectSimpleSourceClipName, before), b(handle, kOfxImageEffectSimpleSourceClipName, std::ceil(source));
  Image out(handle, kOfxImageEffectOutputClipName, call.time);
  if (OfxStatus bad = badImages(handle, call, a, out)) return bad;
  if (OfxStatus bad = badImages(handle, call, b, out)) return bad;
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      for (int c = 0; c < 4; ++c) out.rgba(x, y)[c] = a.rgba(x, y)[c] * (1 - after) + b.rgba(x, y)[c] * after;
    }
  }
  return kOfxStatOK;
}

// ---- TimeIdentity ----
OfxStatus timeIdentityIsIdentity(const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  double time = 0;
  int useOther = 0;
  suites.prop->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  suites.param->paramGetValueAtTime(paramOf(handle, "useOther"), time, &useOther);
  suites.prop->propSetString(outArgs, kOfxPropName, 0, useOther ? "Other" : kOfxImageEffectSimpleSourceClipName);
  suites.prop->propSetDouble(outArgs, kOfxPropTime, 0, time + doubleParam(handle, "shift", time));
  return kOfxStatOK;
}

OfxStatus timeIdentityRender(const void* handle, OfxPropertySetHandle) {
  suites.message->message(const_cast<void*>(handle), kOfxMessageError, "timeIdentity", "%s",
                          "rendered, though always an identity");
  return kOfxStatFailed;
}

// ---- Paint ----
OfxStatus paintRender(const void* handle, OfxPropertySetHandle inArgs) {
  const RenderCall call(inArgs);
  Image in(handle, kOfxImageEffectSimpleSourceClipName, call.time), brush(handle, "Brush", call.time),
      out(handle, kOfxImageEffectOutputClipName, call.time);
  if (OfxStatus bad = badImages(handle, call, in, out)) return bad;
  if (!brush.ok() || brush.components != kOfxImageComponentAlpha || brush.depth != kOfxBitDepthFloat) {
    return kOfxStatErrImageFormat;
  }
  for (int y = call.window.y1; y < call.window.y2; ++y) {
    for (int x = call.window.x1; x < call.window.x2; ++x) {
      const float mask = *reinterpret_cast<const float*>(brush.pixel(x, y, 4));
      for (int c = 0; c < 3; ++c) out.rgba(x, y)[c] = in.rgba(x, y)[c] * (1 - mask);
      out.rgba(x, y)[3] = in.rgba(x, y)[3];
    }
  }
  return kOfxStatOK;
}

}  // namespace

OfxStatus transitionMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Transition", kOfxImageEffectContextTransition, kOfxBitDepthFloat);
    suites.prop->propSetString(effectProps(handle), kOfxImageEffectPropSupportedPixelDepths, 1, kOfxBitDepthByte);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, kOfxImageEffectTransitionSourceFromClipName, kOfxImageComponentRGBA);
    defineClip(handle, kOfxImageEffectTransitionSourceToClipName, kOfxImageComponentRGBA);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    defineParam(handle, kOfxParamTypeDouble, kOfxImageEffectTransitionParamName);
    defineParam(handle, kOfxParamTypeBoolean, "askBytes");
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionGetClipPreferences) return transitionClipPreferences(handle, out);
  return common(action, handle, in, transitionRender);
}

OfxStatus generatorMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Generator", kOfxImageEffectContextGenerator, kOfxBitDepthFloat);
    OfxPropertySetHandle d = effectProps(handle);
    suites.prop->propSetInt(d, kOfxImageEffectPropSupportsTiles, 0, 0);
    suites.prop->propSetPointer(d, kOfxImageEffectPluginPropOverlayInteractV1, 0, reinterpret_cast<void*>(&overlayMain));
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    suites.prop->propSetDouble(defineParam(handle, kOfxParamTypeDouble, "level"), kOfxParamPropDefault, 0, 0.25);
    defineParam(handle, kOfxParamTypeDouble, "outputAspect");
    defineParam(handle, kOfxParamTypeDouble, "frameRate");
    defineParam(handle, kOfxParamTypeBoolean, "fielded");
    defineParam(handle, kOfxParamTypeBoolean, "straight");
    const char* spots[][3] = {{"spotX", kOfxParamTypeDouble, kOfxParamDoubleTypeNormalisedXAbsolute},
                              {"spotY", kOfxParamTypeDouble, kOfxParamDoubleTypeNormalisedYAbsolute},
                              {"widthX", kOfxParamTypeDouble, kOfxParamDoubleTypeNormalisedX},
                              {"heightY", kOfxParamTypeDouble, kOfxParamDoubleTypeNormalisedY},
                              {"spot", kOfxParamTypeDouble2D, kOfxParamDoubleTypeNormalisedXYAbsolute},
                              {"size", kOfxParamTypeDouble2D, kOfxParamDoubleTypeNormalisedXY}};
    for (const auto& spot : spots) {
      OfxPropertySetHandle p = defineParam(handle, spot[1], spot[0]);
      suites.prop->propSetString(p, kOfxParamPropDoubleType, 0, spot[2]);
      suites.prop->propSetDouble(p, kOfxParamPropDefault, 0, 0.25);
    }
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionGetClipPreferences) return generatorClipPreferences(handle, out);
  return common(action, handle, in, generatorRender);
}

OfxStatus retimerMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Retimer", kOfxImageEffectContextRetimer, kOfxBitDepthFloat);
    suites.prop->propSetInt(effectProps(handle), kOfxImageEffectPropTemporalClipAccess, 0, 1);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    defineParam(handle, kOfxParamTypeDouble, kOfxImageEffectRetimerParamName);
    defineParam(handle, kOfxParamTypeDouble, "reach");
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionGetFramesNeeded) return retimerFramesNeeded(handle, in, out);
  return common(action, handle, in, retimerRender);
}

OfxStatus timeIdentityMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Time Identity", kOfxImageEffectContextGeneral, kOfxBitDepthFloat);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA);
    OfxPropertySetHandle other = defineClip(handle, "Other", kOfxImageComponentRGBA);
    suites.prop->propSetInt(other, kOfxImageClipPropOptional, 0, 1);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    defineParam(handle, kOfxParamTypeDouble, "shift");
    defineParam(handle, kOfxParamTypeBoolean, "useOther");
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionIsIdentity) return timeIdentityIsIdentity(handle, in, out);
  return common(action, handle, in, timeIdentityRender);
}

OfxStatus paintMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
  const std::string a = action;
  if (a == kOfxActionDescribe) {
    describeCommon(handle, "Test Paint", kOfxImageEffectContextPaint, kOfxBitDepthFloat);
    suites.prop->propSetInt(effectProps(handle), kOfxImageEffectPluginPropSingleInstance, 0, 1);
    return kOfxStatOK;
  }
  if (a == kOfxImageEffectActionDescribeInContext) {
    defineClip(handle, kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA);
    defineClip(handle, "Brush", kOfxImageComponentAlpha);
    defineClip(handle, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    return kOfxStatOK;
  }
  return common(action, handle, in, paintRender);
}

}  // namespace testplugin
