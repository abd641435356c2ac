#include "InputColour.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "ofxhost/Error.h"

namespace ofxhost::cli {

std::string inputColourLine(const std::string& name, const EncodingChoice& holds, const EffectEncoding& effect) {
  const std::string taken = holds.encoding == effect.encoding
                                ? ", which the effect takes as it is"
                                : "; converted to " + encodingLabel(effect.encoding) + ", which the effect takes";
  return "colour: " + name + " holds " + encodingLabel(holds.encoding) + " (" + holds.why + ")" + taken + " (" +
         effect.why + ")";
}

// Each clip and encoding met, with the earliest frame that held it.
struct InputColour::Met {
  struct Encounter {
    std::string clip;
    Encoding encoding;
    std::string file, why;
    double time;
    bool said;
  };
  std::mutex mutex;
  std::vector<Encounter> encounters;

  void note(const std::string& clip, const std::string& file, const EncodingChoice& holds, double time) {
    std::lock_guard<std::mutex> lock(mutex);
    for (Encounter& e : encounters) {
      if (e.clip != clip || e.encoding != holds.encoding) continue;
      // Frames in flight are read in any order: the earliest names it.
      if (!e.said && time < e.time) e = Encounter{clip, holds.encoding, file, holds.why, time, false};
      return;
    }
    encounters.push_back({clip, holds.encoding, file, holds.why, time, false});
  }
};

InputColour::InputColour(std::optional<Encoding> given, EffectEncoding effect)
    : given_(given), effect_(std::move(effect)), met_(std::make_shared<Met>()) {}

EncodingChoice InputColour::holds(const ImageFile& file) const {
  if (given_) return {*given_, "as given"};
  const StoredEncoding stored = file.storedEncoding();
  if (!stored.encoding) {
    throw Error("cannot read " + file.path() + ": " + stored.why + ": say what it holds with --input-encoding");
  }
  return {*stored.encoding, stored.why};
}

RgbaImage InputColour::read(const std::string& clip, ImageFile& file, double time) const {
  const EncodingChoice h = holds(file);
  RgbaImage image = file.read(ImageColour{effect_.encoding, h.encoding});
  met_->note(clip, file.path(), h, time);
  return image;
}

RgbaImage InputColour::read(const std::string& clip, const std::string& path, double time) const {
  ImageFile file(path);
  return read(clip, file, time);
}

std::vector<std::string> InputColour::due(double time, bool everything) const {
  std::lock_guard<std::mutex> lock(met_->mutex);
  std::vector<Met::Encounter*> now;
  for (Met::Encounter& e : met_->encounters) {
    if (!e.said && (everything || e.time <= time)) now.push_back(&e);
  }
  std::stable_sort(now.begin(), now.end(), [](const auto* a, const auto* b) { return a->time < b->time; });
  std::vector<std::string> lines;
  for (Met::Encounter* e : now) {
    e->said = true;
    lines.push_back(inputColourLine(e->file, EncodingChoice{e->encoding, e->why}, effect_));
  }
  return lines;
}

}  // namespace ofxhost::cli
