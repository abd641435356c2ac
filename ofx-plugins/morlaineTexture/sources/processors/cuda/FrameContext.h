#pragma once
// What every stage of a frame's kernel chain works with.
#include <cuda_runtime.h>

#include "processors/cuda/CudaStreamResources.h"
#include "settings/SorvelaneModulesSettings.h"

struct FrameContext {
  cudaStream_t stream;
  int width;
  int height;
  const ZVK::SorvelaneModulesSettings& settings;
  CudaStreamResources& resources;
  // One thread per pixel in 32 × 32 blocks.
  dim3 block;
  dim3 grid;
  // A filter application of the frame failed (its error is in the log).
  mutable bool filterFailed = false;

  FrameContext(cudaStream_t s, int w, int h, const ZVK::SorvelaneModulesSettings& frameSettings,
               CudaStreamResources& record)
      : stream(s), width(w), height(h), settings(frameSettings), resources(record), block(32, 32, 1),
        grid((w + 31) / 32, (h + 31) / 32, 1) {}

  // Notes the result of a filter application.
  void filtered(bool worked) const {
    if (!worked) filterFailed = true;
  }
};
