#pragma once
// What feeds an `ofxhost render`: the file the project and the colour are
// taken from, and each input clip's still or numbered file.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ColourRoute.h"
#include "RenderCommand.h"
#include "ofxhost/ofxhost.h"

namespace ofxhost::cli {

struct ClipInput {
  std::string clip;
  FramePattern file;
  std::shared_ptr<const RgbaImage> still;  // read once when the file has no frame field
  // For a numbered file, the frames its sequence has on disk.
  std::optional<std::pair<long, long>> onDisk;
};

// The inputs of one render, in the order the effect's clips are fed.
class RenderInputs {
 public:
  // Checks the -i options against the effect's clips (of the instance to
  // be, or its descriptor in the context), lists each numbered file's
  // sequence on disk and opens the primary file (-i, else the first named
  // input) at the first frame, or the first of its sequence without one.
  RenderInputs(const RenderOptions& o, const Effect& fx, double firstTime);

  // The primary file, open until feed(); null for the test image.
  const ImageFile* primaryFile() const { return primaryFile_ ? &*primaryFile_ : nullptr; }

  // Each clip fed, as the instance is told of it when created: the pixel
  // aspect ratio of its file at the first frame rendered, else at the first
  // of its sequence (1 for the test image), and the frames its files hold,
  // whatever is rendered (a still's: one frame, 0).
  ClipFeeds clipFeeds(const std::vector<double>& times) const;

  // Reads every still (the test image made in the effect's encoding) and
  // closes the primary file.
  void feed(const RenderOptions& o, const ColourRoute& colour);

  // What --before-after shows on the left: the first input's clip; empty
  // when the effect takes none.
  std::string shownClip() const { return inputs_.empty() ? "" : inputs_.front().clip; }
  // One clip's image at `time`; null for a clip not fed, and for a numbered
  // file's clip at a frame outside its sequence on disk (a still holds at
  // every time).
  std::shared_ptr<const RgbaImage> clipAt(const std::string& clip, double time, const InputColour& colour) const;

 private:
  std::vector<ClipInput> inputs_;
  std::optional<ImageFile> primaryFile_;
  double firstTime_ = 0;
};

}  // namespace ofxhost::cli
