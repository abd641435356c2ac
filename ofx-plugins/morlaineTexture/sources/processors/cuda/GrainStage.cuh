#pragma once
// The grain stage of a frame's chain, queued on the frame's stream without
// waiting: the working image A enters in ACEScct and leaves grained, in
// ACEScct. The frame's twelve random numbers travel by value in the Init
// launch, so nothing is uploaded and frames in flight never share them.
#include <cuda_runtime.h>
#include <zvk_launch.h>

#include "processors/cuda/ColourKernels.cuh"
#include "processors/cuda/CudaKernel.h"
#include "processors/cuda/CudaStreamResources.h"
#include "processors/cuda/FrameContext.h"
#include "processors/cuda/GrainKernels.cuh"
#include "processors/cuda/GrainRandomNumbers.h"

inline void queueGrainStage(const FrameContext& frame) {
  CudaStreamResources& r = frame.resources;
  const ZVK::SorvelaneModulesSettings& settings = frame.settings;
  const GrainResolution grain = grainResolution(frame.width, frame.height, settings);
  const int gw = static_cast<int>(grain.width);
  const int gh = static_cast<int>(grain.height);
  // prepare() sized the grain images for exactly these settings; a mismatch
  // would let the grain grid write past them, so it is refused outright.
  for (const auto& noise : r.grainNoise)
    if (!texSurfMatches(noise.get(), grain.width, grain.height, 2))
      throw GpuResourceError("the grain images do not match the grain resolution", false);
  for (const auto& layer : r.grainLayers)
    if (!texSurfMatches(layer.get(), grain.width, grain.height, 4))
      throw GpuResourceError("the grain images do not match the grain resolution", false);
  const dim3 grainGrid((grain.width + 31) / 32, (grain.height + 31) / 32, 1);
  TexSurf& A = *r.workImage;
  TexSurf& E = *r.edgeMap;

  ZVK_LAUNCH(k_linearizationModule, frame.grid, frame.block, 0, frame.stream)
  (frame.width, frame.height, A.surface, settings);
  ZVK_LAUNCH(k_sobelFilter, frame.grid, frame.block, 0, frame.stream)
  (frame.width, frame.height, A.texture, E.surface);
  frame.filtered(r.edgeFilter->apply(&E));

  const GrainRandomValues random = drawGrainRandomValues(r.rng, grainSeedForFrame(settings.grain));
  ZVK_LAUNCH(k_grainModule_Init, grainGrid, frame.block, 0, frame.stream)
  (gw, gh, random, r.grainNoise[0]->surface, r.grainNoise[1]->surface, r.grainNoise[2]->surface, settings);
  for (int k = 0; k < 3; ++k) frame.filtered(r.grainNoiseFilters[k]->apply(r.grainNoise[k].get()));
  ZVK_LAUNCH(k_grainModule_ShuffleLayers, grainGrid, frame.block, 0, frame.stream)
  (gw, gh, r.grainNoise[0]->surface, r.grainNoise[1]->surface, r.grainNoise[2]->surface, r.grainLayers[0]->surface,
   r.grainLayers[1]->surface);
  frame.filtered(r.grainUpscalers[0]->apply(r.grainLayers[0].get()));
  frame.filtered(r.grainUpscalers[1]->apply(r.grainLayers[1].get()));

  ZVK_LAUNCH(k_grainModule_Exec, frame.grid, frame.block, 0, frame.stream)
  (frame.width, frame.height, A.surface, E.surface, r.grainLayers[0]->surface, r.grainLayers[1]->surface, settings);
}
