#pragma once
// The spatial equalizer stage of the frame chain: the working image split
// into a residual and six bands that sum back to it, then either one band
// shown on its own or the bands added back with their zone gains (and,
// optionally, only in the midtones).
//
// Part of the kernel source file (it pulls in kernels with external linkage).
#include <cuda_runtime.h>
#include <zvk_launch.h>

#include "processors/cuda/FrameContext.h"
#include "processors/cuda/HelperKernels.cuh"
#include "processors/cuda/SpatialEqualizerKernels.cuh"

// Images: A the working image, B its copy before the module, L0 the residual,
// L1 (coarsest) .. L6 (finest) the bands, S0/S1 the remainders of the split.
inline void queueSpatialEqualizerStage(const FrameContext& frame) {
  CudaStreamResources& r = frame.resources;
  const ZVK::FreqSepModuleSettings& f = frame.settings.freqSep;
  TexSurf* const A = r.workImage.get();
  TexSurf* const B = r.copyImage.get();
  TexSurf* L[7];
  for (int k = 0; k < 7; ++k) L[k] = r.levelImages[k].get();
  TexSurf* const S[2] = {r.scratchImages[0].get(), r.scratchImages[1].get()};
  const int w = frame.width, h = frame.height;

  ZVK_LAUNCH(k_write_TextureToSurface<float4>, frame.grid, frame.block, 0, frame.stream)
  (w, h, A->texture, B->surface);

  // Each band is the blur of what the coarser ones left, so the residual,
  // the bands and the last remainder add up to A exactly (up to rounding).
  frame.filtered(r.freqSepFilters[0]->apply(A, L[0]));
  ZVK_LAUNCH(k_subFilter, frame.grid, frame.block, 0, frame.stream)(w, h, A->surface, L[0]->surface, S[0]->surface);
  frame.filtered(r.freqSepFilters[1]->apply(S[0], L[1]));
  for (int k = 1; k <= 4; ++k) {
    ZVK_LAUNCH(k_subFilter, frame.grid, frame.block, 0, frame.stream)
    (w, h, S[(k - 1) % 2]->surface, L[k]->surface, S[k % 2]->surface);
    frame.filtered(r.freqSepFilters[k + 1]->apply(S[k % 2], L[k + 1]));
  }
  ZVK_LAUNCH(k_subFilter, frame.grid, frame.block, 0, frame.stream)(w, h, S[0]->surface, L[5]->surface, L[6]->surface);

  if (zvkFreqSep::bandViewActive(f)) {
    // S0 is only the second term, multiplied by zero.
    TexSurf* const shown = L[zvkFreqSep::bandViewLevel(f.showZoneIndex)];
    ZVK_LAUNCH(k_addMulFilter, frame.grid, frame.block, 0, frame.stream)
    (w, h, zvkFreqSep::kBandViewGain, 0.0f, shown->surface, S[0]->surface, A->surface);
    return;
  }

  ZVK_LAUNCH(k_write_TextureToSurface<float4>, frame.grid, frame.block, 0, frame.stream)
  (w, h, L[0]->texture, A->surface);
  for (int level = 1; level <= zvkFreqSep::kBands; ++level) {
    ZVK_LAUNCH(k_freqSepModule_Gains, frame.grid, frame.block, 0, frame.stream)
    (w, h, level, L[level]->surface, A->surface, frame.settings);
  }
  if (f.toneSelectEnabled) {
    ZVK_LAUNCH(k_freqSepModule_Midtone, frame.grid, frame.block, 0, frame.stream)
    (w, h, B->surface, A->surface, frame.settings);
  }
}
