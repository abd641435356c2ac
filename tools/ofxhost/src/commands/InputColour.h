#pragma once
// What each input file holds, file by file: what --input-encoding says for
// every input, else what the file's own header names (else its format's
// convention), so that one frame of a sequence, or one clip, may hold
// another encoding than the rest. Each is converted into what the effect
// takes, and what it held is said once for each clip and encoding met: one
// line for a clip of a thousand frames, another only for a frame that holds
// something else.
#include <memory>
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

// "colour: NAME holds X (why); converted to Y, which the effect takes
// (why)", or "..., which the effect takes as it is (why)".
std::string inputColourLine(const std::string& name, const EncodingChoice& holds, const EffectEncoding& effect);

class InputColour {
 public:
  InputColour(std::optional<Encoding> given, EffectEncoding effect);

  // What `file` holds and why; throws Error naming the file when its header
  // says what no encoding here is and nobody said what it holds.
  EncodingChoice holds(const ImageFile& file) const;

  // The frame at `time` of `clip`, from `file` (open) or `path`, in the
  // effect's encoding. Safe from several threads at once; the conversions
  // are built once for each encoding met and shared.
  RgbaImage read(const std::string& clip, ImageFile& file, double time) const;
  RgbaImage read(const std::string& clip, const std::string& path, double time) const;

  // The lines not said yet for the encodings met in frames up to `time`
  // (every one met, when `everything`), in frame order; each is said once.
  std::vector<std::string> due(double time, bool everything) const;

 private:
  struct Met;
  std::optional<Encoding> given_;
  EffectEncoding effect_;
  std::shared_ptr<Met> met_;  // shared by every reading thread
};

}  // namespace ofxhost::cli
