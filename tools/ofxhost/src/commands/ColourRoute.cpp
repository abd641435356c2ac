#include "ColourRoute.h"

#include "ofxhost/Error.h"

namespace ofxhost::cli {

ColourRoute::ColourRoute(const std::string& inputName, EncodingChoice input, EffectEncoding effect)
    : input_(input.encoding), effect_(effect.encoding) {
  if (input_ != effect_) {
    said_.push_back("colour: " + inputName + " holds " + encodingLabel(input_) + " (" + input.why +
                    "); converted to " + encodingLabel(effect_) + ", which the effect takes (" + effect.why + ")");
  }
}

void ColourRoute::addOutput(const std::string& file, std::optional<Encoding> given) {
  if (file.empty() || outputs_.count(file) != 0) return;
  const Encoding holds = given ? *given : outputConvention(file, input_);
  outputs_.emplace(file, holds);
  if (holds == effect_) return;
  std::string why = given                      ? "as given"
                    : holds == input_            ? "as the input held it"
                    : isDisplayReferred(holds)   ? "a view to look at"
                    : isDisplayReferred(input_)  ? "scene-linear, as the format holds"
                                                 : "as the input held it";
  said_.push_back("colour: " + file + " gets " + encodingLabel(holds) + " (" + why + "), converted from " +
                  encodingLabel(effect_));
}

ImageColour ColourRoute::output(const std::string& file) const {
  auto found = outputs_.find(file);
  if (found == outputs_.end()) throw Error("no colour route for " + file);
  return {effect_, found->second};
}

}  // namespace ofxhost::cli
