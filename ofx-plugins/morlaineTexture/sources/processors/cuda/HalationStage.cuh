#pragma once
// The halation stage of the frame chain: the linear frame blurred by the
// halation spread, and the tinted, limited glow of the difference added to
// the sharp frame (or shown alone).
//
// Part of the kernel source file (it pulls in kernels with external linkage).
#include <cuda_runtime.h>
#include <zvk_launch.h>

#include "processors/cuda/ColourKernels.cuh"
#include "processors/cuda/FrameContext.h"
#include "processors/cuda/HalationKernels.cuh"
#ifdef SORVELANE_TEST_FAULTS
#include "GpuCheckFaults.cuh"  // gpu-check's own test bundle (tests/gpuHost)
#endif

// Images: A the working image (blurred, then the result), B the sharp linear copy.
inline void queueHalationStage(const FrameContext& frame) {
  CudaStreamResources& r = frame.resources;
  TexSurf* const A = r.workImage.get();
  TexSurf* const B = r.copyImage.get();
  const int w = frame.width, h = frame.height;

  ZVK_LAUNCH(k_linearizationModule, frame.grid, frame.block, 0, frame.stream)(w, h, A->surface, frame.settings);
  ZVK_LAUNCH(k_write_TextureToSurface<float4>, frame.grid, frame.block, 0, frame.stream)
  (w, h, A->texture, B->surface);
  // In place, followed by the filter's own last-error check (a failure goes
  // to the error log; the chain goes on and the frame is reported failed, as
  // with every filter).
  frame.filtered(r.halationFilter->apply(A));
#ifdef SORVELANE_TEST_FAULTS
  keepFirstBlurredImage(frame, A);
#endif
  ZVK_LAUNCH(k_halationModule, frame.grid, frame.block, 0, frame.stream)(w, h, B->surface, A->surface, frame.settings);
}
