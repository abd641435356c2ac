#include "GpuFigures.h"

namespace ofxhost {

namespace {

// The runtime's answer; a failure is cleared from the thread's last error.
bool measured(cudaError_t e) {
  if (e == cudaSuccess) return true;
  cudaGetLastError();
  return false;
}

std::optional<std::size_t> freeDeviceMemory() {
  std::size_t free = 0, total = 0;
  if (!measured(cudaMemGetInfo(&free, &total))) return std::nullopt;
  return free;
}

}  // namespace

GpuFigures::GpuFigures(RenderContext& ctx, bool onStream) : ctx_(ctx), onStream_(onStream) {
  if (ctx_.firstCudaFrame()) freeBefore_ = freeDeviceMemory();
}

void GpuFigures::actionStarts() {
  ctx_.cudaFrameRendering();
  timed_ = onStream_ && measured(ctx_.timingEvents(&start_, &end_)) &&
           measured(cudaEventRecord(start_, ctx_.stream()));
}

void GpuFigures::actionReturned() { timed_ = timed_ && measured(cudaEventRecord(end_, ctx_.stream())); }

void GpuFigures::report(RenderResult& result) {
  float milliseconds = 0;
  if (timed_ && measured(cudaEventElapsedTime(&milliseconds, start_, end_))) {
    result.renderActionGpuMilliseconds = milliseconds;
  }
  if (!freeBefore_) return;
  if (const std::optional<std::size_t> after = freeDeviceMemory()) {
    result.firstFrameFreeMemory = RenderResult::FreeDeviceMemory{*freeBefore_, *after};
  }
}

}  // namespace ofxhost
