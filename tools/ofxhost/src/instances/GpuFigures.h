#pragma once
// The GPU figures of one frame rendered through CUDA: how long the stream
// took over the work the plug-in queued in its render action, timed with two
// CUDA events recorded on the stream around the action, and, on the first
// frame of a context, the device's free memory before and after the frame.
// A measurement the runtime refuses is left out; the frame goes on, and the
// error is cleared so that the plug-in does not take it for its own.
#include <cstddef>
#include <optional>

#include "ofxhost/Render.h"

namespace ofxhost {

class GpuFigures {
 public:
  // `onStream`: the plug-in queues its work on the context's stream, the
  // only case the events bracket it. Reads the free memory when no frame
  // has called its render action through CUDA on the context yet.
  GpuFigures(RenderContext& ctx, bool onStream);

  // Just before the render action (from then on the context's first frame
  // is this one) and just after it returns.
  void actionStarts();
  void actionReturned();
  // Once the stream's work is done and the frame rendered: the figures.
  void report(RenderResult& result);

 private:
  RenderContext& ctx_;
  bool onStream_;
  cudaEvent_t start_ = nullptr, end_ = nullptr;
  bool timed_ = false;
  std::optional<std::size_t> freeBefore_;
};

}  // namespace ofxhost
