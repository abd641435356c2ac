// Frame patterns, frame ranges and the two-frames-in-flight sequence render.
#include "ofxhost/Sequence.h"

#include "ofxGPURender.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ofxhost/Error.h"
#include "ofxhost/Plugin.h"

namespace ofxhost {

FramePattern FramePattern::parse(const std::string& text) {
  FramePattern p;
  std::string* part = &p.prefix_;
  auto field = [&](int width) {
    if (p.numbered_) throw Error("\"" + text + "\" has more than one frame field");
    p.numbered_ = true;
    p.width_ = width;
    part = &p.suffix_;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '#') {
      std::size_t run = text.find_first_not_of('#', i);
      if (run == std::string::npos) run = text.size();
      field(static_cast<int>(run - i));
      i = run - 1;
    } else if (c == '%') {
      if (i + 1 < text.size() && text[i + 1] == '%') {
        *part += '%';
        ++i;
        continue;
      }
      // %d, or %0Nd for N zero-padded digits.
      std::size_t j = i + 1;
      int width = 0;
      if (j < text.size() && text[j] == '0') {
        std::size_t digits = text.find_first_not_of("0123456789", j + 1);
        if (digits == std::string::npos || digits == j + 1 || digits - j > 3) j = text.size();
        else {
          width = std::atoi(text.substr(j + 1, digits - j - 1).c_str());
          j = digits;
        }
      }
      if (j >= text.size() || text[j] != 'd') {
        throw Error("\"" + text + "\" has a '%' that is not a frame field (%d, %04d) or %%");
      }
      field(width);
      i = j;
    } else {
      *part += c;
    }
  }
  if (!p.numbered_) p.prefix_ = text;  // "%%" stays as written in a name without a frame
  return p;
}

std::string FramePattern::at(long frame) const {
  if (!numbered_) return prefix_;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*ld", width_, frame);
  return prefix_ + digits + suffix_;
}

std::optional<std::pair<long, long>> FramePattern::framesOnDisk() const {
  namespace fs = std::filesystem;
  if (!numbered_) return std::nullopt;
  // The field may sit in a folder's name ("r####/x.exr"): what is listed is
  // the folder the field's name is in, and each name found is checked whole.
  const std::size_t slash = prefix_.rfind('/');
  const fs::path folder = slash == std::string::npos ? fs::path(".") : fs::path(prefix_.substr(0, slash + 1));
  const std::string lead = slash == std::string::npos ? prefix_ : prefix_.substr(slash + 1);
  const std::string tail = suffix_.substr(0, suffix_.find('/'));
  std::optional<std::pair<long, long>> range;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= lead.size() + tail.size() || name.compare(0, lead.size(), lead) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
      continue;
    }
    const std::string digits = name.substr(lead.size(), name.size() - lead.size() - tail.size());
    errno = 0;
    char* stop = nullptr;
    const long frame = std::strtol(digits.c_str(), &stop, 10);
    char canonical[32];
    std::snprintf(canonical, sizeof canonical, "%0*ld", width_, frame);
    if (*stop != '\0' || errno == ERANGE || digits != canonical || !fs::exists(at(frame), ec)) continue;
    range = range ? std::make_pair(std::min(range->first, frame), std::max(range->second, frame))
                  : std::make_pair(frame, frame);
  }
  return range;
}

std::vector<long> FrameRange::frames() const {
  std::vector<long> out;
  for (long f = first; f <= last; f += step) out.push_back(f);
  return out;
}

FrameRange parseFrameRange(const std::string& text) {
  const Error bad("--frames needs FIRST-LAST or FIRST-LAST:STEP, whole numbers of at most " +
                  std::to_string(kHighestFrameNumber) + " with FIRST <= LAST and STEP >= 1, not \"" + text + "\"");
  std::size_t at = 0;
  auto number = [&](long* out) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9') throw bad;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str() + at, &end, 10);
    if (errno == ERANGE || v > kHighestFrameNumber) throw bad;
    at = static_cast<std::size_t>(end - text.c_str());
    *out = v;
  };
  FrameRange r;
  number(&r.first);
  r.last = r.first;
  if (at < text.size() && text[at] == '-') {
    ++at;
    number(&r.last);
    if (at < text.size() && text[at] == ':') {
      ++at;
      number(&r.step);
    }
  }
  if (at != text.size() || r.last < r.first || r.step < 1) throw bad;
  return r;
}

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

// The clips' frame range spans the sequence while it renders.
struct SequenceRange {
  Instance& fx;
  SequenceRange(Instance& f, OfxRangeD range) : fx(f) {
    for (const auto& c : fx.clips()) c->setSequenceRange(range);
  }
  ~SequenceRange() {
    for (const auto& c : fx.clips()) c->setSequenceRange(std::nullopt);
  }
};

}  // namespace

SequenceResult renderSequence(Instance& fx, const SequenceSettings& s, const FrameReader& read,
                              const FrameSink& take) {
  if (s.times.empty()) throw Error("a sequence needs at least one frame");
  const std::size_t count = s.times.size();
  // A plug-in that needs its frames one after another gets them so; so does
  // one reading other frames of its clips, which are attached by time and
  // would be shared by two frames in flight wanting the same one.
  const bool needsOrder = fx.props().getInt(kOfxImageEffectInstancePropSequentialRender) == 1 ||
                          fx.plugin().describe().props().getInt(kOfxImageEffectPropTemporalClipAccess) != 0;
  const std::size_t inFlight = needsOrder ? 1 : std::min<std::size_t>(std::max(1, s.framesInFlight), count);
  std::vector<std::unique_ptr<RenderContext>> contexts;
  for (std::size_t k = 0; k < inFlight; ++k) contexts.push_back(std::make_unique<RenderContext>());

  RenderArgs seq = s.args;
  seq.hasFrameRange = true;
  seq.frameRange = OfxRangeD{*std::min_element(s.times.begin(), s.times.end()),
                             *std::max_element(s.times.begin(), s.times.end())};
  seq.frameStep = s.frameStep;
  seq.time = s.times.front();
  // Only one at a time is "sequential": with two in flight, frame n + 1 may
  // render before frame n is done.
  seq.sequential = count > 1 && inFlight == 1;
  SequenceRange clipRange(fx, seq.frameRange);

  SequenceResult out;
  out.framesInFlight = inFlight;
  out.begin = fx.beginSequence(*contexts[0], seq);
  if (!out.begin.ok()) {
    // Not begun, so not ended either.
    out.failure = RenderedFrame{0, s.times.front(), out.begin, {}, 0};
    return out;
  }

  auto renderOne = [&](std::size_t index, RenderContext& context, std::size_t together) {
    RenderedFrame f;
    f.index = index;
    f.time = s.times[index];
    f.framesInFlight = together;
    const auto start = std::chrono::steady_clock::now();
    try {
      f.inputs = read(f.time);
      RenderInputs inputs;
      for (const auto& in : f.inputs) inputs[in.first] = in.second.get();
      RenderArgs a = seq;
      a.time = f.time;
      f.result = fx.renderFrame(context, a, inputs);
    } catch (const std::exception& e) {
      f.result = hostFailure(e.what());
    } catch (...) {
      f.result = hostFailure("an unknown exception");
    }
    f.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return f;
  };

  std::exception_ptr thrown;
  auto hand = [&](RenderedFrame&& f) {
    if (!f.result.ok()) {
      out.failure = std::move(f);
      return false;
    }
    try {
      take(f);
    } catch (...) {
      thrown = std::current_exception();
      return false;
    }
    ++out.framesDone;
    return true;
  };

  // With several frames in flight, a frame the GPU had no memory for is
  // rendered again, and the rest after it, one at a time on a context that
  // has rendered a frame (or the first): each context's stream may hold a
  // copy of the plug-in's images.
  std::size_t oneAtATimeFrom = inFlight == 1 ? 0 : count;
  std::size_t oneAtATimeOn = 0;
  std::optional<RenderResult> outOfMemory;  // the render that ran out
  if (inFlight > 1) {
    // Frame i renders on thread and context i % inFlight; each thread hands
    // its frames over through a one-frame slot, taken here in frame order,
    // and reads its next input while the frame waits to be taken.
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    std::vector<std::optional<RenderedFrame>> slots(inFlight);
    std::vector<bool> rendered(inFlight, false);
    auto worker = [&](std::size_t k) {
      for (std::size_t i = k; i < count; i += inFlight) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (stop) return;
        }
        RenderedFrame f = renderOne(i, *contexts[k], inFlight);
        const bool ok = f.result.ok();
        std::unique_lock<std::mutex> lock(mutex);
        if (ok) rendered[k] = true;
        changed.wait(lock, [&] { return stop || !slots[k]; });
        if (stop) return;
        slots[k] = std::move(f);
        changed.notify_all();
        if (!ok) return;  // nothing after a failure is handed on
      }
    };
    std::vector<std::thread> threads;
    auto finish = [&] {
      {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
      }
      changed.notify_all();
      for (std::thread& t : threads) t.join();
    };
    try {
      for (std::size_t k = 0; k < inFlight; ++k) threads.emplace_back(worker, k);
    } catch (...) {
      finish();
      fx.endSequence(*contexts[0], seq);
      throw;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t k = i % inFlight;
      RenderedFrame f;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return slots[k].has_value(); });
        f = std::move(*slots[k]);
        slots[k].reset();
      }
      changed.notify_all();
      if (f.result.status == kOfxStatGPUOutOfMemory) {
        oneAtATimeFrom = i;
        outOfMemory = std::move(f.result);
        break;
      }
      if (!hand(std::move(f))) break;
    }
    finish();
    const auto worked = std::find(rendered.begin(), rendered.end(), true);
    if (worked != rendered.end()) oneAtATimeOn = static_cast<std::size_t>(worked - rendered.begin());
  }
  if (outOfMemory) out.oneAtATimeFrom = s.times[oneAtATimeFrom];
  if (!out.failure && !thrown) {
    for (std::size_t i = oneAtATimeFrom; i < count; ++i) {
      RenderedFrame f = renderOne(i, *contexts[oneAtATimeOn], 1);
      if (i == oneAtATimeFrom) f.outOfMemoryInFlight = outOfMemory;
      if (!hand(std::move(f))) break;
    }
  }

  out.end = fx.endSequence(*contexts[0], seq);
  if (thrown) std::rethrow_exception(thrown);
  if (!out.failure && !out.end.ok()) out.failure = RenderedFrame{count - 1, s.times.back(), out.end, {}, 0};
  return out;
}

}  // namespace ofxhost
