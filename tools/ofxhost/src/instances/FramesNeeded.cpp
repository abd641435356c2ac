#include "FramesNeeded.h"

#include <algorithm>
#include <cmath>

#include "ofxImageEffect.h"
#include "ofxhost/Instance.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/ParamValue.h"
#include "ofxhost/PropertySet.h"

namespace ofxhost {

FramesNeeded framesNeeded(Instance& fx, const RenderArgs& a, const std::vector<std::string>& inputClips) {
  FramesNeeded out;
  for (const std::string& clip : inputClips) out.times[clip] = {a.time};
  if (fx.plugin().describe().props().getInt(kOfxImageEffectPropTemporalClipAccess) == 0 || inputClips.empty()) {
    return out;
  }
  PropertySet in("frames-needed arguments", {PropDef{kOfxPropTime, PropType::Double, 1, false, {a.time}}});
  Schema outSchema;
  for (const std::string& clip : inputClips) {
    outSchema.push_back(
        PropDef{kOfxImageClipPropFrameRangePrefix + clip, PropType::Double, kVariableDimension, true, {a.time, a.time}});
  }
  PropertySet ranges("frames needed", outSchema, Access::Writable);
  if (fx.callAction(kOfxImageEffectActionGetFramesNeeded, &in, &ranges) != kOfxStatOK) return out;
  const std::string most = "; ofxhost fetches at most " + std::to_string(kMostFramesNeeded) + " frames of a clip";
  for (const std::string& clip : inputClips) {
    const std::vector<double> pairs = ranges.getDoubles(kOfxImageClipPropFrameRangePrefix + clip);
    std::vector<double>& times = out.times[clip];
    times.clear();
    std::size_t others = 0;  // the frame's own is not counted against the limit
    // Ranges come as (first, last) pairs; a frame a range holds is fetched
    // once, every whole frame from its first. Frames are counted, not
    // stepped to: at very large times adding one frame changes nothing.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      const double first = pairs[i], last = pairs[i + 1];
      const std::string asked =
          "the plug-in asks for frames " + formatDouble(first) + " to " + formatDouble(last) + " of clip " + clip;
      if (!std::isfinite(first) || !std::isfinite(last)) {
        out.refusal = asked + ", which are not frame times";
        return out;
      }
      if (last < first) continue;  // none of the clip, as a plug-in says it needs nothing of it
      if (last - first > static_cast<double>(kMostFramesNeeded)) {
        out.refusal = asked + most;
        return out;
      }
      const int frames = static_cast<int>(std::floor(last - first)) + 1;
      for (int k = 0; k < frames; ++k) {
        const double t = first + k;
        if (std::find(times.begin(), times.end(), t) != times.end()) continue;
        if (t != a.time && others++ == kMostFramesNeeded) {
          out.refusal = "the plug-in asks for more than " + std::to_string(kMostFramesNeeded) +
                        " frames of clip " + clip + most;
          return out;
        }
        times.push_back(t);
      }
    }
  }
  return out;
}

}  // namespace ofxhost
