// The parameters a context mandates for the host to drive: how far a
// transition is, and which source time a retimer shows.
#include "Contexts.h"
#include "ofxhost/Error.h"
#include "ofxhost/Instance.h"
#include "ofxhost/Param.h"

namespace ofxhost {

void Instance::driveContextParam(OfxRangeD range) {
  const ContextRules* rules = contextRules(context());
  if (rules == nullptr || rules->hostParam.empty()) return;
  Param& p = param(rules->hostParam);
  // Keys at both ends, which doubles interpolate linearly between: every
  // frame of the range, and any time between frames, gets its own value
  // however many frames render at once.
  const bool transition = rules->hostParam == kOfxImageEffectTransitionParamName;
  const double first = transition ? 0.0 : range.min, last = transition ? 1.0 : range.max;
  p.deleteAllKeys();
  // One frame needs no keys, so a parameter the plug-in made static holds it too.
  OfxStatus st = range.max == range.min ? p.setValue(ParamValue(std::vector<double>{first}), range.min)
                                        : p.setKey(range.min, ParamValue(std::vector<double>{first}));
  if (st == kOfxStatOK && range.max != range.min) st = p.setKey(range.max, ParamValue(std::vector<double>{last}));
  if (st != kOfxStatOK) {
    throw Error("cannot drive " + rules->hostParam + " over frames " + formatDouble(range.min) + " to " +
                formatDouble(range.max) + ": " + statusName(st));
  }
}

}  // namespace ofxhost
