#include "ColourRoute.h"

#include "ofxhost/Error.h"

namespace ofxhost::cli {

ColourRoute::ColourRoute(const ImageFile* primary, EncodingChoice testImage, std::optional<Encoding> given,
                         EffectEncoding effect)
    : input_(testImage.encoding), effect_(effect.encoding), inputs_(given, effect) {
  if (primary != nullptr) {
    input_ = inputs_.holds(*primary).encoding;
  } else if (input_ != effect_) {
    // The host made it in the encoding it chose: said only when converted.
    said_.push_back(inputColourLine("the test image", testImage, effect));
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

std::vector<std::string> ColourRoute::saidWith(double time, bool first, bool last) const {
  std::vector<std::string> lines = inputs_.due(time, last);
  if (first) lines.insert(lines.end(), said_.begin(), said_.end());
  return lines;
}

ImageColour ColourRoute::output(const std::string& file) const {
  auto found = outputs_.find(file);
  if (found == outputs_.end()) throw Error("no colour route for " + file);
  return {effect_, found->second};
}

}  // namespace ofxhost::cli
