// Property tables of the host, effects, clips, images and action arguments.
#include <map>

#include "SchemaSupport.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxhost/PropertySchema.h"

namespace ofxhost::schema {
using namespace detail;

// Built once, on first call, as a function-local static and returned by reference, so the table
// outlives every caller. The order of entries here becomes the order of properties in each set
// built from it.
const Schema& host() {
  // Everything on the host set is read-only to plug-ins; Host fills in the
  // values it advertises.
  static const Schema s = {
      S(kOfxPropType, 1, R, {kOfxTypeImageEffectHost}),
      S(kOfxPropName, 1, R, {""}),
      S(kOfxPropLabel, 1, R, {""}),
      I(kOfxPropVersion, N, R, {}),
      S(kOfxPropVersionLabel, 1, R, {""}),
      I(kOfxPropAPIVersion, N, R, {1, 5}),
      P(kOfxPropHostOSHandle, R),
      I(kOfxImageEffectHostPropIsBackground, 1, R, {0}),
      I(kOfxImageEffectPropSupportsOverlays, 1, R, {0}),
      I(kOfxImageEffectPropSupportsMultiResolution, 1, R, {1}),
      I(kOfxImageEffectPropSupportsTiles, 1, R, {1}),
      I(kOfxImageEffectPropTemporalClipAccess, 1, R, {1}),
      S(kOfxImageEffectPropSupportedComponents, N, R, {}),
      S(kOfxImageEffectPropSupportedContexts, N, R, {}),
      S(kOfxImageEffectPropSupportedPixelDepths, N, R, {}),
      I(kOfxImageEffectPropSupportsMultipleClipDepths, 1, R, {0}),
      I(kOfxImageEffectPropSupportsMultipleClipPARs, 1, R, {0}),
      I(kOfxImageEffectPropSetableFrameRate, 1, R, {0}),
      I(kOfxImageEffectPropSetableFielding, 1, R, {0}),
      I(kOfxImageEffectInstancePropSequentialRender, 1, R, {0}),
      I(kOfxImageEffectPropRenderQualityDraft, 1, R, {0}),
      S(kOfxImageEffectHostPropNativeOrigin, 1, R, {kOfxHostNativeOriginBottomLeft}),
      I(kOfxParamHostPropSupportsCustomInteract, 1, R, {0}),
      I(kOfxParamHostPropSupportsStringAnimation, 1, R, {0}),
      I(kOfxParamHostPropSupportsChoiceAnimation, 1, R, {1}),
      I(kOfxParamHostPropSupportsBooleanAnimation, 1, R, {1}),
      I(kOfxParamHostPropSupportsCustomAnimation, 1, R, {0}),
      I(kOfxParamHostPropSupportsStrChoice, 1, R, {1}),
      I(kOfxParamHostPropSupportsStrChoiceAnimation, 1, R, {1}),
      I(kOfxParamHostPropSupportsParametricAnimation, 1, R, {0}),
      I(kOfxParamHostPropMaxParameters, 1, R, {-1}),
      I(kOfxParamHostPropMaxPages, 1, R, {0}),
      I(kOfxParamHostPropPageRowColumnCount, 2, R, {0, 0}),
      S(kOfxImageEffectPropOpenGLRenderSupported, 1, R, {"false"}),
      S(kOfxImageEffectPropCPURenderSupported, 1, R, {"true"}),
      S(kOfxImageEffectPropCudaRenderSupported, 1, R, {"false"}),
      S(kOfxImageEffectPropCudaStreamSupported, 1, R, {"false"}),
      S(kOfxImageEffectPropOpenCLRenderSupported, 1, R, {"false"}),
      S(kOfxImageEffectPropOpenCLSupported, 1, R, {"false"}),
      S(kOfxImageEffectPropMetalRenderSupported, 1, R, {"false"}),
      S(kColourManagementStyle, 1, R, {"OfxImageEffectColourManagementNone"}),
  };
  return s;
}

// Like host, this is a function-local static built on first call. Its defaults are what a
// descriptor reports until the plug-in sets its own values, such as "true" for CPU rendering and
// "false" for each GPU path.
const Schema& effectDescriptor() {
  static const Schema s = {
      S(kOfxPropType, 1, R, {kOfxTypeImageEffect}),
      S(kOfxPropLabel, 1, W, {""}),
      S(kOfxPropShortLabel, 1, W, {""}),
      S(kOfxPropLongLabel, 1, W, {""}),
      I(kOfxPropVersion, N, W, {}),
      S(kOfxPropVersionLabel, 1, W, {""}),
      S(kOfxPropPluginDescription, 1, W, {""}),
      S(kOfxPropIcon, 2, W, {"", ""}),
      S(kOfxPluginPropFilePath, 1, R, {""}),
      S(kOfxImageEffectPropSupportedContexts, N, W, {}),
      S(kOfxImageEffectPluginPropGrouping, 1, W, {""}),
      I(kOfxImageEffectPluginPropSingleInstance, 1, W, {0}),
      S(kOfxImageEffectPluginRenderThreadSafety, 1, W, {kOfxImageEffectRenderInstanceSafe}),
      I(kOfxImageEffectPluginPropHostFrameThreading, 1, W, {1}),
      P(kOfxImageEffectPluginPropOverlayInteractV1, W),
      P(kOverlayInteractV2, W),
      I(kOfxImageEffectPropSupportsMultiResolution, 1, W, {1}),
      I(kOfxImageEffectPropSupportsTiles, 1, W, {1}),
      I(kOfxImageEffectPropTemporalClipAccess, 1, W, {0}),
      S(kOfxImageEffectPropSupportedPixelDepths, N, W, {}),
      I(kOfxImageEffectPluginPropFieldRenderTwiceAlways, 1, W, {1}),
      I(kOfxImageEffectPropSupportsMultipleClipDepths, 1, W, {0}),
      I(kOfxImageEffectPropSupportsMultipleClipPARs, 1, W, {0}),
      S(kOfxImageEffectPropClipPreferencesSlaveParam, N, W, {}),
      I(kOfxImageEffectInstancePropSequentialRender, 1, W, {0}),
      S(kOfxImageEffectPropOpenGLRenderSupported, 1, W, {"false"}),
      // Plug-ins from before OpenFX 1.5.1 say nothing and render on the CPU.
      S(kOfxImageEffectPropCPURenderSupported, 1, W, {"true"}),
      S(kOfxImageEffectPropCudaRenderSupported, 1, W, {"false"}),
      S(kOfxImageEffectPropCudaStreamSupported, 1, W, {"false"}),
      S(kOfxImageEffectPropOpenCLRenderSupported, 1, W, {"false"}),
      S(kOfxImageEffectPropOpenCLSupported, 1, W, {"false"}),
      S(kOfxImageEffectPropMetalRenderSupported, 1, W, {"false"}),
      S(kOfxImageEffectPropNoSpatialAwareness, 1, W, {"false"}),
      S(kColourManagementStyle, 1, W, {"OfxImageEffectColourManagementNone"}),
      S(kColourManagementConfigs, N, W, {}),
  };
  return s;
}

// Project geometry and timing entries start from fixed defaults unless replaced after the set is
// built: a 1920 by 1080 project with zero offset, aspect 1, duration 100, at 24 frames per second.
const Schema& effectInstance() {
  static const Schema s = {
      S(kOfxPropType, 1, R, {kOfxTypeImageEffectInstance}),
      S(kOfxImageEffectPropContext, 1, R, {""}),
      P(kOfxPropInstanceData, W),
      P(kOfxImageEffectPropPluginHandle, R),
      I(kOfxPropIsInteractive, 1, R, {0}),
      D(kOfxImageEffectPropProjectSize, 2, R, {1920, 1080}),
      D(kOfxImageEffectPropProjectOffset, 2, R, {0, 0}),
      D(kOfxImageEffectPropProjectExtent, 2, R, {1920, 1080}),
      D(kOfxImageEffectPropProjectPixelAspectRatio, 1, R, {1}),
      D(kOfxImageEffectInstancePropEffectDuration, 1, R, {100}),
      D(kOfxImageEffectPropFrameRate, 1, R, {24}),
      I(kOfxImageEffectInstancePropSequentialRender, 1, W, {0}),
      I(kOfxImageEffectPropSupportsTiles, 1, W, {1}),
      S(kOfxImageEffectPropOpenGLRenderSupported, 1, W, {"false"}),
      S(kOfxImageEffectPropCPURenderSupported, 1, W, {"true"}),
      S(kOfxImageEffectPropCudaRenderSupported, 1, W, {"false"}),
      S(kOfxImageEffectPropCudaStreamSupported, 1, W, {"false"}),
      S(kOfxImageEffectPropOpenCLRenderSupported, 1, W, {"false"}),
      S(kOfxImageEffectPropMetalRenderSupported, 1, W, {"false"}),
      S(kOfxImageEffectPropNoSpatialAwareness, 1, W, {"false"}),
  };
  return s;
}

namespace {
// Returns a fresh table on each call. w picks between R and W by the instance flag, so the
// descriptor and instance clip tables share names, types and defaults. They differ only in the
// flag on the entries that use w; kOfxPropType and kOfxPropName take R in both.
Schema clipCommon(bool instance) {
  bool w = instance ? R : W;
  return {
      S(kOfxPropType, 1, R, {kOfxTypeClip}),
      S(kOfxPropName, 1, R, {""}),
      S(kOfxPropLabel, 1, w, {""}),
      S(kOfxPropShortLabel, 1, w, {""}),
      S(kOfxPropLongLabel, 1, w, {""}),
      S(kOfxImageEffectPropSupportedComponents, N, w, {}),
      I(kOfxImageEffectPropTemporalClipAccess, 1, w, {0}),
      I(kOfxImageClipPropOptional, 1, w, {0}),
      S(kOfxImageClipPropFieldExtraction, 1, w, {kOfxImageFieldDoubled}),
      I(kOfxImageClipPropIsMask, 1, w, {0}),
      I(kOfxImageEffectPropSupportsTiles, 1, w, {1}),
  };
}
}  // namespace

// Built once from the shared clip entries with the descriptor flag.
const Schema& clipDescriptor() {
  static const Schema s = clipCommon(false);
  return s;
}

const Schema& clipInstance() {
  // The lambda runs once, at first call; it starts from the instance form of the shared entries
  // and appends the instance-only ones.
  static const Schema s = [] {
    Schema c = clipCommon(true);
    Schema more = {
        S(kOfxImageEffectPropPixelDepth, 1, R, {kOfxBitDepthNone}),
        S(kOfxImageEffectPropComponents, 1, R, {kOfxImageComponentNone}),
        S(kOfxImageClipPropUnmappedPixelDepth, 1, R, {kOfxBitDepthNone}),
        S(kOfxImageClipPropUnmappedComponents, 1, R, {kOfxImageComponentNone}),
        S(kOfxImageEffectPropPreMultiplication, 1, R, {kOfxImageOpaque}),
        D(kOfxImagePropPixelAspectRatio, 1, R, {1}),
        D(kOfxImageEffectPropFrameRate, 1, R, {24}),
        D(kOfxImageEffectPropFrameRange, 2, R, {0, 0}),
        S(kOfxImageClipPropFieldOrder, 1, R, {kOfxImageFieldNone}),
        I(kOfxImageClipPropConnected, 1, R, {0}),
        D(kOfxImageEffectPropUnmappedFrameRange, 2, R, {0, 0}),
        D(kOfxImageEffectPropUnmappedFrameRate, 1, R, {24}),
        I(kOfxImageClipPropContinuousSamples, 1, R, {0}),
    };
    // Appending keeps the shared entries first, so instance sets list them in the same order as
    // descriptor sets.
    c.insert(c.end(), more.begin(), more.end());
    return c;
  }();
  return s;
}

// Bounds and region of definition each carry four values, all zero, and the image's type entry is
// fixed to kOfxTypeImage.
const Schema& image() {
  static const Schema s = {
      S(kOfxPropType, 1, R, {kOfxTypeImage}),
      S(kOfxImageEffectPropPixelDepth, 1, R, {kOfxBitDepthNone}),
      S(kOfxImageEffectPropComponents, 1, R, {kOfxImageComponentNone}),
      S(kOfxImageEffectPropPreMultiplication, 1, R, {kOfxImageOpaque}),
      D(kOfxImageEffectPropRenderScale, 2, R, {1, 1}),
      D(kOfxImagePropPixelAspectRatio, 1, R, {1}),
      P(kOfxImagePropData, R),
      I(kOfxImagePropBounds, 4, R, {0, 0, 0, 0}),
      I(kOfxImagePropRegionOfDefinition, 4, R, {0, 0, 0, 0}),
      I(kOfxImagePropRowBytes, 1, R, {0}),
      S(kOfxImagePropField, 1, R, {kOfxImageFieldNone}),
      S(kOfxImagePropUniqueIdentifier, 1, R, {""}),
  };
  return s;
}

// Both tables are static locals declared before the return, so the first call builds both whatever
// instance is. Each lists the same two names, with the R and W flags swapped between descriptor
// and instance.
const Schema& paramSet(bool instance) {
  static const Schema descriptor = {
      S(kOfxPluginPropParamPageOrder, N, W, {}),
      I(kOfxPropParamSetNeedsSyncing, 1, R, {0}),
  };
  static const Schema inst = {
      S(kOfxPluginPropParamPageOrder, N, R, {}),
      I(kOfxPropParamSetNeedsSyncing, 1, W, {0}),
  };
  return instance ? inst : descriptor;
}

namespace {
// What every render action tells the plug-in about the GPU it renders with.
std::vector<PropDef> gpuArgs() {
  // Returned by value, so callers can move the entries into their own tables.
  return {
      I(kOfxImageEffectPropOpenGLEnabled, 1, R, {0}),
      I(kOfxImageEffectPropCudaEnabled, 1, R, {0}),
      P(kOfxImageEffectPropCudaStream, R),
      I(kOfxImageEffectPropOpenCLEnabled, 1, R, {0}),
      P(kOfxImageEffectPropOpenCLCommandQueue, R),
      I(kOfxImageEffectPropMetalEnabled, 1, R, {0}),
      P(kOfxImageEffectPropMetalCommandQueue, R),
  };
}

// Shared by begin and end sequence render; the GPU entries are appended after the sequence
// entries.
Schema sequenceArgs() {
  Schema s = {
      D(kOfxImageEffectPropFrameRange, 2, R, {0, 0}),
      D(kOfxImageEffectPropFrameStep, 1, R, {1}),
      I(kOfxPropIsInteractive, 1, R, {0}),
      D(kOfxImageEffectPropRenderScale, 2, R, {1, 1}),
      I(kOfxImageEffectPropSequentialRenderStatus, 1, R, {0}),
      I(kOfxImageEffectPropInteractiveRenderStatus, 1, R, {0}),
      I(kOfxImageEffectPropRenderQualityDraft, 1, R, {0}),
  };
  // The range-for extends the returned temporary's lifetime to the end of the loop, so its
  // elements can be moved from.
  for (PropDef& d : gpuArgs()) s.push_back(std::move(d));
  return s;
}

// Same shape as sequenceArgs, but with time, field and render window in place of frame range, step
// and interactivity; the GPU entries again go last.
Schema renderArgs() {
  Schema s = {
      D(kOfxPropTime, 1, R, {0}),
      S(kOfxImageEffectPropFieldToRender, 1, R, {kOfxImageFieldNone}),
      I(kOfxImageEffectPropRenderWindow, 4, R, {0, 0, 0, 0}),
      D(kOfxImageEffectPropRenderScale, 2, R, {1, 1}),
      I(kOfxImageEffectPropSequentialRenderStatus, 1, R, {0}),
      I(kOfxImageEffectPropInteractiveRenderStatus, 1, R, {0}),
      I(kOfxImageEffectPropRenderQualityDraft, 1, R, {0}),
  };
  for (PropDef& d : gpuArgs()) s.push_back(std::move(d));
  return s;
}
}  // namespace

// Maps an action name to the table of its in-arguments, built once on first call. Begin and end
// sequence render each get their own copy of the same layout.
const Schema& actionInArgs(const std::string& action) {
  static const std::map<std::string, Schema> tables = {
      {kOfxImageEffectActionBeginSequenceRender, sequenceArgs()},
      {kOfxImageEffectActionRender, renderArgs()},
      {kOfxImageEffectActionEndSequenceRender, sequenceArgs()},
      {kOfxImageEffectActionDescribeInContext, {S(kOfxImageEffectPropContext, 1, R, {""})}},
      {kOfxActionBeginInstanceChanged, {S(kOfxPropChangeReason, 1, R, {""})}},
      {kOfxActionEndInstanceChanged, {S(kOfxPropChangeReason, 1, R, {""})}},
      {kOfxActionInstanceChanged,
       {
           S(kOfxPropType, 1, R, {""}),
           S(kOfxPropName, 1, R, {""}),
           S(kOfxPropChangeReason, 1, R, {""}),
           D(kOfxPropTime, 1, R, {0}),
           D(kOfxImageEffectPropRenderScale, 2, R, {1, 1}),
       }},
  };
  // Actions without a table, including unknown names, get this empty static schema, so callers
  // receive a valid reference rather than an error.
  static const Schema none;
  auto it = tables.find(action);
  return it == tables.end() ? none : it->second;
}

}  // namespace ofxhost::schema
