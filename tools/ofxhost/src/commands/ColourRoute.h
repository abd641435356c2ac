#pragma once
// How colour flows through one `ofxhost render`, as a host's colour
// management sets it up: what the input holds, what the effect takes, and
// what each written file holds. Decided once and said once on stderr; the
// file layer converts every frame accordingly.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EffectEncoding.h"
#include "ofxhost/ImageFiles.h"

namespace ofxhost::cli {

struct EncodingChoice {
  Encoding encoding;
  std::string why;  // "by its format", "as given"
};

class ColourRoute {
 public:
  ColourRoute(const std::string& inputName, EncodingChoice input, EffectEncoding effect);

  // A file written from the effect's output; `given` overrides what its
  // format holds by convention.
  void addOutput(const std::string& file, std::optional<Encoding> given);

  // One line for each conversion, in the order they were set up; nothing for
  // a file that holds the effect's encoding as it is.
  const std::vector<std::string>& conversions() const { return said_; }

  Encoding inputEncoding() const { return input_; }
  Encoding effectEncoding() const { return effect_; }
  ImageColour input() const { return {effect_, input_}; }
  // For `file` as given to addOutput.
  ImageColour output(const std::string& file) const;

 private:
  Encoding input_, effect_;
  std::map<std::string, Encoding> outputs_;
  std::vector<std::string> said_;
};

}  // namespace ofxhost::cli
