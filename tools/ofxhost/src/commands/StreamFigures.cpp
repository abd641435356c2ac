#include "StreamFigures.h"

#include <algorithm>
#include <cstdio>

#include "Progress.h"

namespace ofxhost::cli {

void StreamFigures::take(const RenderResult& frame) {
  if (const std::optional<double>& ms = frame.renderActionGpuMilliseconds) {
    fastestMs_ = timedFrames_ == 0 ? *ms : std::min(fastestMs_, *ms);
    slowestMs_ = std::max(slowestMs_, *ms);
    sumMs_ += *ms;
    ++timedFrames_;
  }
  if (const std::optional<RenderResult::FreeDeviceMemory>& free = frame.firstFrameFreeMemory) {
    mostFreeBefore_ = streams_ == 0 ? free->before : std::max(mostFreeBefore_, free->before);
    leastFreeAfter_ = streams_ == 0 ? free->after : std::min(leastFreeAfter_, free->after);
    ++streams_;
  }
}

std::string StreamFigures::line() const {
  std::string text;
  if (timedFrames_ > 0) {
    text = "the render action's work took " + duration(sumMs_ / static_cast<double>(timedFrames_) / 1000.0) +
           " a frame (min " + duration(fastestMs_ / 1000.0) + ", max " + duration(slowestMs_ / 1000.0) +
           "; timed by events around it)";
  }
  if (streams_ > 0) {
    const double left = mostFreeBefore_ > leastFreeAfter_ ? static_cast<double>(mostFreeBefore_ - leastFreeAfter_) : 0;
    text += std::string(text.empty() ? "" : "; ") + "device memory " + memorySize(left / static_cast<double>(streams_)) +
            " a stream (what the first frame on " +
            (streams_ == 1 ? std::string("the stream") : "each of the " + std::to_string(streams_) + " streams") +
            " left allocated)";
  }
  return text.empty() ? text : "CUDA stream: " + text;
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
