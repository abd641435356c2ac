#pragma once
// Numbered sequences: frame patterns in file names, frame ranges, and
// rendering a sequence with two frames in flight on two streams.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ofxhost/Instance.h"
#include "ofxhost/Render.h"
#include "ofxhost/RgbaImage.h"

namespace ofxhost {

// A file name with at most one frame field: printf-style %d or %0Nd (N digits,
// zero-padded), or a run of N '#' (N digits, zero-padded). "%%" is a '%'.
class FramePattern {
 public:
  // Throws Error for a second frame field or a '%' that is not one.
  static FramePattern parse(const std::string& text);

  bool numbered() const { return numbered_; }
  // The name of `frame`; the text itself when not numbered.
  std::string at(long frame) const;
  // The first and last frame whose file exists: the range of the sequence
  // on disk. Nothing when not numbered or no file exists.
  std::optional<std::pair<long, long>> framesOnDisk() const;
  // The folder the name holding the frame field is an entry of, as given
  // with its '/' ("" for the current folder); for a name without a field,
  // its folder.
  std::string folder() const;
  // The frame whose name is `entry` in folder() (its first part, when the
  // field is in a folder's name): what one listing of that folder finds.
  // Nothing when not numbered or no frame's name is it.
  std::optional<long> frameListedAs(const std::string& entry) const;

 private:
  std::string prefix_, suffix_;
  int width_ = 0;
  bool numbered_ = false;
};

// Frames first, first + step, ... up to last.
struct FrameRange {
  long first = 0;
  long last = 0;
  long step = 1;
  std::vector<long> frames() const;
  std::size_t count() const { return static_cast<std::size_t>((last - first) / step) + 1; }
};

// The largest number a frame range takes (frames, and the step).
constexpr long kHighestFrameNumber = 100000000;

// "A", "A-B" or "A-B:STEP" with 0 <= A <= B and STEP >= 1, none above
// kHighestFrameNumber; throws Error, naming the limit.
FrameRange parseFrameRange(const std::string& text);

// The images of one frame, by clip name; shared, so one still can feed
// every frame.
using FrameInputs = std::map<std::string, std::shared_ptr<const RgbaImage>>;

struct SequenceSettings {
  // Frame times in render order; at least one.
  std::vector<double> times;
  double frameStep = 1;
  // Everything but the time, the sequence's range and the sequential
  // status, which are set here (sequential only when one at a time).
  RenderArgs args;
  // 2: frame n renders on context n % 2 on one of two threads; 1: one
  // frame at a time on the calling thread's single context. A plug-in that
  // sets kOfxImageEffectInstancePropSequentialRender to 1, or declares
  // temporal clip access (its other frames are attached to its clips by
  // time, which two frames in flight could share), gets 1.
  int framesInFlight = 2;
};

struct RenderedFrame {
  std::size_t index = 0;  // in settings.times
  double time = 0;
  RenderResult result;    // its own messages only
  FrameInputs inputs;
  double milliseconds = 0;  // reading its inputs and rendering it
  std::size_t framesInFlight = 1;  // rendering at once while it rendered
  // On the first frame rendered one at a time after frames in flight ran
  // out of device memory: the render that ran out (this frame's, or an
  // earlier one's), which is why the rest go one at a time.
  std::optional<RenderResult> outOfMemoryInFlight;
};

struct SequenceResult {
  RenderResult begin;  // begin-sequence, with its messages
  RenderResult end;    // end-sequence, run once whatever happened
  std::size_t framesDone = 0;  // frames handed to onFrame
  std::size_t framesInFlight = 1;  // as many as rendered at once, at most
  // Set when frames in flight ran out of device memory: the time of the
  // frame that ran out, the first rendered one at a time after it.
  std::optional<double> oneAtATimeFrom;
  // The first frame that failed (or the begin or end of the sequence,
  // reported at the first or last frame); none after it was handed on.
  std::optional<RenderedFrame> failure;
  bool ok() const { return !failure; }
};

// Reads a frame's inputs at its time, handed with it (a null image: the
// clip has no frame then); runs on a render thread. It may leave out clips
// the instance is fed: those are fetched through the settings' inputAt
// where the plug-in needs them. An Error either throws fails that frame
// with kOfxStatFailed and the error's text. Through CUDA, the images either
// makes (RgbaImage(w, h)) take their pixels from the frame's context's
// page-locked memory (PixelStore.h), which their upload copies straight
// from; a copy of an image it holds takes the heap.
using FrameReader = std::function<FrameInputs(double time)>;
// Takes each rendered frame, in frame order, on the calling thread. If it
// throws, the frames in flight finish, the sequence ends and the exception
// propagates.
using FrameSink = std::function<void(const RenderedFrame& frame)>;

// Settles the clip preferences (once every input clip the effect cannot do
// without is fed; otherwise each frame asks them with its inputs), begins
// the sequence once with its whole range, renders the frames (two in
// flight by default, each on its own context and stream), hands them on in
// order until the first failure and ends the sequence once. Preferences
// refused fail the first frame, the sequence not begun. A frame that runs
// out of device memory with several in flight is rendered again, and the
// rest after it, one at a time.
SequenceResult renderSequence(Instance& fx, const SequenceSettings& settings, const FrameReader& read,
                              const FrameSink& take);

}  // namespace ofxhost
