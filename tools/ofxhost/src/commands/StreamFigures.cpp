#include "StreamFigures.h"

#include <algorithm>
#include <cstdio>

#include "Progress.h"

namespace ofxhost::cli {

void StreamFigures::Times::add(double ms) {
  fastestMs = frames == 0 ? ms : std::min(fastestMs, ms);
  slowestMs = std::max(slowestMs, ms);
  sumMs += ms;
  ++frames;
}

std::string StreamFigures::Times::mean() const { return duration(sumMs / static_cast<double>(frames) / 1000.0); }

void StreamFigures::take(const RenderResult& frame) {
  const std::optional<RenderResult::FreeDeviceMemory>& free = frame.firstFrameFreeMemory;
  if (const std::optional<double>& ms = frame.renderActionGpuMilliseconds) (free ? first_ : steady_).add(*ms);
  if (!free) return;
  mostFreeBefore_ = streams_ == 0 ? free->before : std::max(mostFreeBefore_, free->before);
  leastFreeAfter_ = streams_ == 0 ? free->after : std::min(leastFreeAfter_, free->after);
  ++streams_;
}

// The frames after the streams' first when there are any, else the first.
std::string StreamFigures::timesText() const {
  const Times& shown = steady_.frames > 0 ? steady_ : first_;
  if (shown.frames == 0) return {};
  std::string text = "the render action's work took " + shown.mean() + " a frame (min " +
                     duration(shown.fastestMs / 1000.0) + ", max " + duration(shown.slowestMs / 1000.0) + ")";
  if (&shown == &steady_ && first_.frames > 0) text += " after each stream's first, which took " + first_.mean();
  return text + "; timed by events around it";
}

std::string StreamFigures::memoryText() const {
  if (streams_ == 0) return {};
  const double left = mostFreeBefore_ > leastFreeAfter_ ? static_cast<double>(mostFreeBefore_ - leastFreeAfter_) : 0;
  return "device memory " + memorySize(left / static_cast<double>(streams_)) + " a stream (what the first frame on " +
         (streams_ == 1 ? std::string("the stream") : "each of the " + std::to_string(streams_) + " streams") +
         " left allocated)";
}

std::string StreamFigures::line() const {
  const std::string times = timesText(), memory = memoryText();
  if (times.empty() && memory.empty()) return {};
  return "CUDA stream: " + times + (times.empty() || memory.empty() ? "" : "; ") + memory;
}

std::string memorySize(double bytes) {
  constexpr double kKiB = 1024.0, kMiB = kKiB * 1024.0, kGiB = kMiB * 1024.0;
  char buf[64];
  if (bytes < kMiB) {
    std::snprintf(buf, sizeof buf, "%.0f KiB", bytes / kKiB);
  } else if (bytes < kGiB) {
    std::snprintf(buf, sizeof buf, "%.1f MiB", bytes / kMiB);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f GiB", bytes / kGiB);
  }
  return buf;
}

}  // namespace ofxhost::cli
