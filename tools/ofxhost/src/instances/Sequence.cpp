// The sequence render: the clip preferences settled and the sequence begun
// once, its frames rendered two in flight (each on a thread, context and
// stream of its own) or one at a time, handed on in frame order until the
// first failure, and the sequence ended once.
#include "ofxhost/Sequence.h"

#include "ofxGPURender.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "FrameSlots.h"
#include "PageLockedPixels.h"
#include "RenderPath.h"
#include "SettledPreferences.h"
#include "ofxhost/Error.h"
#include "ofxhost/Plugin.h"

namespace ofxhost {

namespace {

// A frame the host could not render (an unreadable input, say), reported
// like a plug-in's failure.
RenderResult hostFailure(const std::string& text) {
  RenderResult r;
  r.status = kOfxStatFailed;
  r.failedAction = "ofxhost";
  r.messages.push_back(Message{kOfxMessageError, "ofxhost.frame", withoutLead(text), false});
  return r;
}

// The frame range of each clip not fed spans the sequence while it renders
// (a fed clip's is its input's).
struct SequenceRange {
  Instance& fx;
  SequenceRange(Instance& f, OfxRangeD range) : fx(f) {
    for (const auto& c : fx.clips()) c->setSequenceRange(range);
  }
  ~SequenceRange() {
    for (const auto& c : fx.clips()) c->setSequenceRange(std::nullopt);
  }
};

// A plug-in that needs its frames one after another gets them so; so does
// one reading other frames of its clips, which are attached by time and
// would be shared by two frames in flight wanting the same one.
std::size_t framesInFlight(Instance& fx, const SequenceSettings& s) {
  const bool needsOrder = fx.props().getInt(kOfxImageEffectInstancePropSequentialRender) == 1 ||
                          fx.plugin().describe().props().getInt(kOfxImageEffectPropTemporalClipAccess) != 0;
  return needsOrder ? 1 : std::min<std::size_t>(std::max(1, s.framesInFlight), s.times.size());
}

// The arguments of the sequence's begin and end, and of its frames but for
// the time: its whole range, and "sequential" only with one frame at a time
// (with two in flight, frame n + 1 may render before frame n is done).
RenderArgs sequenceArgs(const SequenceSettings& s, std::size_t inFlight) {
  RenderArgs seq = s.args;
  seq.hasFrameRange = true;
  seq.frameRange = OfxRangeD{*std::min_element(s.times.begin(), s.times.end()),
                             *std::max_element(s.times.begin(), s.times.end())};
  seq.frameStep = s.frameStep;
  seq.time = s.times.front();
  seq.sequential = s.times.size() > 1 && inFlight == 1;
  return seq;
}

class SequenceRun {
 public:
  SequenceRun(Instance& fx, const SequenceSettings& s, const FrameReader& read, const FrameSink& take);
  SequenceResult run();

 private:
  bool begin(const RenderPreferences& preferences);
  void renderFrames();
  void renderInFlight();
  void renderThread(std::size_t k, FrameSlots& slots);
  void releaseIdleContexts();
  void renderOneAtATime();
  RenderedFrame renderOne(std::size_t index, RenderContext& context, std::size_t together);
  FrameInputs readInputs(double time, RenderContext& context);
  bool handOn(RenderedFrame&& frame);

  Instance& fx_;
  const SequenceSettings& s_;
  const FrameReader& read_;
  const FrameSink& take_;
  const std::size_t count_;
  const std::size_t inFlight_;
  const RenderArgs args_;
  const bool cuda_;  // the frames render through CUDA
  std::vector<std::unique_ptr<RenderContext>> contexts_;
  SequenceResult out_;
  // With several frames in flight, a frame the GPU had no memory for is
  // rendered again, and the rest after it, one at a time on a context that
  // has rendered a frame (or the first): each context's stream may hold a
  // copy of the plug-in's images.
  std::size_t oneAtATimeFrom_;
  std::size_t oneAtATimeOn_ = 0;
  std::optional<RenderResult> outOfMemory_;  // the render that ran out
  std::vector<char> rendered_;  // by context, whether it rendered a frame; each written by its own thread
};

SequenceRun::SequenceRun(Instance& fx, const SequenceSettings& s, const FrameReader& read, const FrameSink& take)
    : fx_(fx),
      s_(s),
      read_(read),
      take_(take),
      count_(s.times.size()),
      inFlight_(framesInFlight(fx, s)),
      args_(sequenceArgs(s, inFlight_)),
      cuda_(choosePath(fx.plugin().describe().props(), s.args.gpu, fx.plugin().cudaRuntimeMismatch()).cuda),
      oneAtATimeFrom_(inFlight_ == 1 ? 0 : count_),
      rendered_(inFlight_, 0) {
  for (std::size_t k = 0; k < inFlight_; ++k) contexts_.push_back(std::make_unique<RenderContext>());
  out_.framesInFlight = inFlight_;
}

SequenceResult SequenceRun::run() {
  SequenceRange clipRange(fx_, args_.frameRange);
  RenderPreferences preferences(fx_, args_);
  if (!begin(preferences)) return std::move(out_);
  try {
    renderFrames();
  } catch (...) {
    fx_.endSequence(*contexts_[0], args_);
    throw;
  }
  out_.end = fx_.endSequence(*contexts_[0], args_);
  if (!out_.failure && !out_.end.ok()) out_.failure = RenderedFrame{count_ - 1, s_.times.back(), out_.end, {}, 0};
  return std::move(out_);
}

// The clip preferences, settled first, then begin-sequence; false when
// either ends the sequence at its first frame, not begun, so not ended
// either.
bool SequenceRun::begin(const RenderPreferences& preferences) {
  if (preferences.refusal()) {
    out_.failure = RenderedFrame{0, s_.times.front(), *preferences.refusal(), {}, 0};
    return false;
  }
  out_.begin = fx_.beginSequence(*contexts_[0], args_);
  out_.begin.messages.insert(out_.begin.messages.begin(), preferences.messages().begin(), preferences.messages().end());
  if (out_.begin.ok()) return true;
  out_.failure = RenderedFrame{0, s_.times.front(), out_.begin, {}, 0};
  return false;
}

// Frames in flight until device memory runs short (or all are done), the
// rest one at a time, until the first failure.
void SequenceRun::renderFrames() {
  if (inFlight_ > 1) renderInFlight();
  if (outOfMemory_) {
    out_.oneAtATimeFrom = s_.times[oneAtATimeFrom_];
    releaseIdleContexts();
  }
  if (!out_.failure) renderOneAtATime();
}

// Memory is what ran out: the streams left idle give back their buffers
// rather than keep them to the end of the sequence.
void SequenceRun::releaseIdleContexts() {
  for (std::size_t k = 0; k < contexts_.size(); ++k) {
    if (k != oneAtATimeOn_) contexts_[k]->releaseBuffers();
  }
}

// Frame i renders on thread and context i % inFlight; the frames are taken
// here in frame order and handed on.
void SequenceRun::renderInFlight() {
  {
    FrameSlots slots(inFlight_);
    RenderThreads threads(slots, inFlight_, [&](std::size_t k) { renderThread(k, slots); });
    for (std::size_t i = 0; i < count_; ++i) {
      RenderedFrame f = slots.take(i % inFlight_);
      if (f.result.status == kOfxStatGPUOutOfMemory) {
        oneAtATimeFrom_ = i;
        outOfMemory_ = std::move(f.result);
        break;
      }
      if (!handOn(std::move(f))) break;
    }
  }  // the threads stopped and joined
  const auto worked = std::find(rendered_.begin(), rendered_.end(), 1);
  if (worked != rendered_.end()) oneAtATimeOn_ = static_cast<std::size_t>(worked - rendered_.begin());
}

// Thread k's frames: k, k + inFlight, ...; nothing after a failure.
void SequenceRun::renderThread(std::size_t k, FrameSlots& slots) {
  for (std::size_t i = k; i < count_ && !slots.stopped(); i += inFlight_) {
    RenderedFrame f = renderOne(i, *contexts_[k], inFlight_);
    const bool ok = f.result.ok();
    if (ok) rendered_[k] = 1;
    if (!slots.put(k, std::move(f)) || !ok) return;
  }
}

void SequenceRun::renderOneAtATime() {
  for (std::size_t i = oneAtATimeFrom_; i < count_; ++i) {
    RenderedFrame f = renderOne(i, *contexts_[oneAtATimeOn_], 1);
    if (i == oneAtATimeFrom_) f.outOfMemoryInFlight = outOfMemory_;
    if (!handOn(std::move(f))) return;
  }
}

// Reads the frame's inputs and renders it; whatever fails is the frame's
// failure.
RenderedFrame SequenceRun::renderOne(std::size_t index, RenderContext& context, std::size_t together) {
  RenderedFrame f;
  f.index = index;
  f.time = s_.times[index];
  f.framesInFlight = together;
  const auto start = std::chrono::steady_clock::now();
  try {
    f.inputs = readInputs(f.time, context);
    RenderInputs inputs;
    for (const auto& in : f.inputs) inputs[in.first] = in.second.get();
    RenderArgs a = args_;
    a.time = f.time;
    f.result = fx_.renderFrame(context, a, inputs);
  } catch (const std::exception& e) {
    f.result = hostFailure(e.what());
  } catch (...) {
    f.result = hostFailure("an unknown exception");
  }
  f.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return f;
}

// Through CUDA, into the context's page-locked memory, which the frame's
// upload then copies straight from (and which later frames reuse).
FrameInputs SequenceRun::readInputs(double time, RenderContext& context) {
  std::optional<PixelStoreScope> pageLocked;
  if (cuda_) pageLocked.emplace(context.framePixels());
  return read_(time);
}

// Hands a frame on; false at a failure, which ends the sequence there. What
// the sink throws propagates.
bool SequenceRun::handOn(RenderedFrame&& f) {
  if (!f.result.ok()) {
    out_.failure = std::move(f);
    return false;
  }
  take_(f);
  ++out_.framesDone;
  return true;
}

}  // namespace

SequenceResult renderSequence(Instance& fx, const SequenceSettings& s, const FrameReader& read,
                              const FrameSink& take) {
  if (s.times.empty()) throw Error("a sequence needs at least one frame");
  return SequenceRun(fx, s, read, take).run();
}

}  // namespace ofxhost

