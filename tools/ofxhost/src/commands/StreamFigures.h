#pragma once
// What `ofxhost render --frames` says of the CUDA streams after a sequence
// rendered through CUDA, on a line after the closing one (whose times are
// wall time): "CUDA stream: the render action's work took 12.3 ms a frame
// (min 11.9 ms, max 13.0 ms) after each stream's first, which took 250.1 ms;
// timed by events around it; device memory 1.23 GiB a stream (what the
// first frame on each of the 2 streams left allocated)". A stream's first
// frame is timed apart: it allocates, and the first launches load the
// kernels. Either half is left out when it was not measured.
#include <cstddef>
#include <string>

#include "ofxhost/Render.h"

namespace ofxhost::cli {

class StreamFigures {
 public:
  // A frame that rendered, in any order.
  void take(const RenderResult& frame);
  // Empty when nothing was measured (no frame went through CUDA).
  std::string line() const;

 private:
  struct Times {
    std::size_t frames = 0;
    double sumMs = 0, fastestMs = 0, slowestMs = 0;
    void add(double ms);
    std::string mean() const;
  };
  std::string timesText() const;
  std::string memoryText() const;

  // The first frames of the streams (those read for the memory), the rest.
  Times first_, steady_;
  // Over the first frames of the streams: the most free device memory seen
  // before one, the least seen after one. While no other frame allocates,
  // their difference is what all the streams' first frames left allocated,
  // whether those overlapped or not.
  std::size_t streams_ = 0;
  std::size_t mostFreeBefore_ = 0, leastFreeAfter_ = 0;
};

// "18 KiB", "12.3 MiB", "1.23 GiB" (powers of 1024).
std::string memorySize(double bytes);

}  // namespace ofxhost::cli
