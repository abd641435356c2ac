#pragma once
// How colour flows through one `ofxhost render`, as a host's colour
// management sets it up: what the inputs hold, what the effect takes, and
// what each written file holds. The outputs are decided once, by what the
// first input file held at the first frame, and said once on stderr; each
// input file is read as it says it is (InputColour). The file layer converts
// every frame accordingly.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EffectEncoding.h"
#include "InputColour.h"
#include "ofxhost/ImageFiles.h"

namespace ofxhost::cli {

class ColourRoute {
 public:
  // The outputs follow `primary` (the first input file at the first frame),
  // else the test image, made in `testImage`. `given` is what every input
  // file holds, when said.
  ColourRoute(const ImageFile* primary, EncodingChoice testImage, std::optional<Encoding> given, EffectEncoding effect);

  // A file written from the effect's output; `given` overrides what its
  // format holds by convention.
  void addOutput(const std::string& file, std::optional<Encoding> given);

  // What is said with the frame at `time`: what each input held, for each
  // clip and encoding first met in a frame up to it (every one left, at the
  // `last` frame); with the `first` frame also the test image's conversion
  // and each output's, in the order they were set up, nothing for an output
  // that holds the effect's encoding as it is.
  std::vector<std::string> saidWith(double time, bool first, bool last) const;

  Encoding inputEncoding() const { return input_; }
  Encoding effectEncoding() const { return effect_; }
  const InputColour& inputs() const { return inputs_; }
  // For `file` as given to addOutput.
  ImageColour output(const std::string& file) const;

 private:
  Encoding input_, effect_;
  InputColour inputs_;
  std::map<std::string, Encoding> outputs_;
  std::vector<std::string> said_;
};

}  // namespace ofxhost::cli
