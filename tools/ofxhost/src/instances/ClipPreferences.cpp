#include "ClipPreferences.h"

#include <algorithm>
#include <cmath>

#include "Contexts.h"
#include "ofxhost/Error.h"
#include "ofxhost/Host.h"
#include "ofxhost/Instance.h"
#include "ofxhost/ParamValue.h"
#include "ofxhost/Plugin.h"

namespace ofxhost {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Deepest first, so the default loses nothing the plug-in could keep.
std::vector<std::string> usableDepths(Instance& fx) {
  const std::vector<std::string> plugin =
      fx.plugin().describe().props().getStrings(kOfxImageEffectPropSupportedPixelDepths);
  const std::vector<std::string> host = fx.plugin().host().props().getStrings(kOfxImageEffectPropSupportedPixelDepths);
  std::vector<std::string> usable;
  for (const char* d : {kOfxBitDepthFloat, kOfxBitDepthHalf, kOfxBitDepthShort, kOfxBitDepthByte}) {
    if (contains(plugin, d) && contains(host, d)) usable.emplace_back(d);
  }
  return usable;
}

std::vector<std::string> clipComponents(Instance& fx, const std::string& clip) {
  return fx.clip(clip).props().getStrings(kOfxImageEffectPropSupportedComponents);
}

std::string defaultComponents(const std::vector<std::string>& supported) {
  for (const char* c : {kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha}) {
    if (contains(supported, c)) return c;
  }
  return "";
}

Schema preferencesSchema(const std::map<std::string, PixelFormat>& defaults,
                         const std::map<std::string, double>& aspects, double frameRate) {
  Schema s;
  for (const auto& c : defaults) {
    const double pixelAspect = aspects.at(c.first);
    s.push_back(PropDef{kOfxImageClipPropComponentsPrefix + c.first, PropType::String, 1, true, {c.second.components}});
    s.push_back(PropDef{kOfxImageClipPropDepthPrefix + c.first, PropType::String, 1, true, {c.second.depth}});
    s.push_back(PropDef{kOfxImageClipPropPARPrefix + c.first, PropType::Double, 1, true, {pixelAspect}});
  }
  s.push_back(PropDef{kOfxImageEffectPropFrameRate, PropType::Double, 1, true, {frameRate}});
  s.push_back(PropDef{kOfxImageClipPropFieldOrder, PropType::String, 1, true, {std::string(kOfxImageFieldNone)}});
  s.push_back(
      PropDef{kOfxImageEffectPropPreMultiplication, PropType::String, 1, true, {std::string(kOfxImagePreMultiplied)}});
  s.push_back(PropDef{kOfxImageClipPropContinuousSamples, PropType::Int, 1, true, {0}});
  s.push_back(PropDef{kOfxImageEffectFrameVarying, PropType::Int, 1, true, {0}});
  return s;
}

// What the host cannot give: an input conformed to another pixel aspect,
// an output at another frame rate or with fields. Empty when none.
std::string timingAndShapeRefusal(const PropertySet& prefs, const std::map<std::string, double>& inputAspects,
                                  double frameRate) {
  for (const auto& input : inputAspects) {
    const double asked = prefs.getDouble(kOfxImageClipPropPARPrefix + input.first);
    if (asked != input.second) {
      return "the plug-in asks for clip " + input.first + " at pixel aspect ratio " + formatDouble(asked) +
             ", not its " + formatDouble(input.second) + "; ofxhost does not resample inputs";
    }
  }
  const double rate = prefs.getDouble(kOfxImageEffectPropFrameRate);
  if (rate != frameRate) {
    return "the plug-in asks for an output frame rate of " + formatDouble(rate) + "; ofxhost renders at " +
           formatDouble(frameRate) + " and cannot change it";
  }
  const std::string fields = prefs.getString(kOfxImageClipPropFieldOrder);
  if (fields != kOfxImageFieldNone) {
    return "the plug-in asks for output field order " + fields + "; ofxhost renders whole frames only";
  }
  return "";
}

// A plug-in that takes clips of one pixel aspect ratio only, given inputs
// of several: empty when it is not.
std::string mixedAspectRefusal(Instance& fx, const std::map<std::string, double>& inputAspects) {
  if (fx.plugin().describe().props().getInt(kOfxImageEffectPropSupportsMultipleClipPARs) != 0) return "";
  for (const auto& input : inputAspects) {
    const auto& first = *inputAspects.begin();
    if (input.second != first.second) {
      return "the plug-in takes clips of one pixel aspect ratio only; clip " + first.first + " has " +
             formatDouble(first.second) + ", clip " + input.first + " " + formatDouble(input.second);
    }
  }
  return "";
}

// The host's choice for the inputs given and the output: the deepest depth
// both sides support, the clip's first of RGBA, RGB, Alpha. Why there is
// none; empty when there is.
std::string hostDefaults(Instance& fx, const std::map<std::string, double>& inputAspects,
                         const std::vector<std::string>& depths, std::map<std::string, PixelFormat>& byClip) {
  if (depths.empty()) return "the plug-in renders no pixel depth this host offers (byte, short, half, float)";
  std::vector<std::string> clips;
  for (const auto& input : inputAspects) clips.push_back(input.first);
  clips.emplace_back(kOfxImageEffectOutputClipName);
  for (const std::string& clip : clips) {
    const std::string components = defaultComponents(clipComponents(fx, clip));
    if (components.empty()) return "clip " + clip + " takes none of the components this host offers (RGBA, RGB, Alpha)";
    byClip[clip] = PixelFormat{depths.front(), components};
  }
  return "";
}

// Plug-ins set preferences for every clip, fed or not (those built on the
// OpenFX Support library do): a clip the host does not feed has them too,
// at the host's defaults and the frame's pixel aspect ratio, and what is
// set for it changes nothing.
Schema everyClipSchema(Instance& fx, std::map<std::string, PixelFormat> byClip,
                       const std::map<std::string, double>& inputAspects, double pixelAspect, double frameRate) {
  std::map<std::string, double> aspects = inputAspects;
  aspects[kOfxImageEffectOutputClipName] = pixelAspect;
  for (const auto& c : fx.clips()) {
    if (byClip.emplace(c->name(), defaultFormat(fx, c->name())).second) aspects[c->name()] = pixelAspect;
  }
  return preferencesSchema(byClip, aspects, frameRate);
}

// What the plug-in asks for each clip in `byClip`, checked against what the
// clip, the plug-in and the host support, taken into it. Why it cannot be
// had; empty when it can.
std::string takeAskedFormats(Instance& fx, const PropertySet& prefs, const std::vector<std::string>& depths,
                             std::map<std::string, PixelFormat>& byClip) {
  const bool mixedDepths = fx.plugin().describe().props().getInt(kOfxImageEffectPropSupportsMultipleClipDepths) != 0;
  // One depth for all: the one asked for the first clip, whichever it is.
  const std::string oneDepth = prefs.getString(kOfxImageClipPropDepthPrefix + byClip.begin()->first);
  for (auto& c : byClip) {
    const std::string components = prefs.getString(kOfxImageClipPropComponentsPrefix + c.first);
    const std::string depth = prefs.getString(kOfxImageClipPropDepthPrefix + c.first);
    if (!contains(clipComponents(fx, c.first), components) || defaultComponents({components}).empty()) {
      return "the plug-in asks for " + components + " on clip " + c.first + ", which it cannot have";
    }
    if (!contains(depths, depth)) return "the plug-in asks for " + depth + " on clip " + c.first + ", which it cannot have";
    if (!mixedDepths && depth != oneDepth) return "the plug-in asks for clips of different depths without supporting them";
    c.second = PixelFormat{depth, components};
  }
  return "";
}

}  // namespace

PixelFormat defaultFormat(Instance& fx, const std::string& clip) {
  const std::vector<std::string> depths = usableDepths(fx);
  const std::string components = defaultComponents(clipComponents(fx, clip));
  return PixelFormat{depths.empty() ? kOfxBitDepthNone : depths.front(),
                     components.empty() ? kOfxImageComponentNone : components};
}

ClipFormats clipPreferences(Instance& fx, const std::map<std::string, double>& inputAspects, double pixelAspect) {
  ClipFormats out;
  out.outputPixelAspect = pixelAspect;
  out.refusal = mixedAspectRefusal(fx, inputAspects);
  if (!out.refusal.empty()) return out;
  const std::vector<std::string> depths = usableDepths(fx);
  out.refusal = hostDefaults(fx, inputAspects, depths, out.byClip);
  if (!out.refusal.empty()) return out;

  const double frameRate = fx.props().getDouble(kOfxImageEffectPropFrameRate);
  PropertySet prefs("clip preferences", everyClipSchema(fx, out.byClip, inputAspects, pixelAspect, frameRate),
                    Access::Writable);
  const OfxStatus status = fx.callAction(kOfxImageEffectActionGetClipPreferences, nullptr, &prefs);
  if (status != kOfxStatOK && status != kOfxStatReplyDefault) {
    out.refusal = "the clip preferences action failed with " + statusName(status);
    return out;
  }
  out.refusal = timingAndShapeRefusal(prefs, inputAspects, frameRate);
  if (!out.refusal.empty()) return out;
  const double outputAspect = prefs.getDouble(kOfxImageClipPropPARPrefix + std::string(kOfxImageEffectOutputClipName));
  if (!(outputAspect > 0) || !std::isfinite(outputAspect)) {
    out.refusal = "the plug-in asks for an output pixel aspect ratio of " + formatDouble(outputAspect);
    return out;
  }
  out.outputPremultiplication = prefs.getString(kOfxImageEffectPropPreMultiplication);
  if (out.outputPremultiplication != kOfxImagePreMultiplied && out.outputPremultiplication != kOfxImageUnPreMultiplied &&
      out.outputPremultiplication != kOfxImageOpaque) {
    out.refusal = "the plug-in says its output is " + out.outputPremultiplication + ", which is no premultiplication state";
    return out;
  }
  // A transition, retimer or paint effect cannot change its clips' pixels:
  // the host keeps its own choice whatever the plug-in asks.
  const ContextRules* rules = contextRules(fx.context());
  if (rules != nullptr && rules->fixedPixelPreferences) return out;
  out.outputPixelAspect = outputAspect;
  out.refusal = takeAskedFormats(fx, prefs, depths, out.byClip);
  return out;
}

}  // namespace ofxhost
