#pragma once
// The diffusion stage of the frame chain: seven cascaded blurs of the linear
// frame, mixed into a running glow, shifted in colour level by level and
// lightened back into the working image.
//
// Part of the kernel source file (it pulls in kernels with external linkage).
#include <cuda_runtime.h>
#include <zvk_launch.h>

#include "processors/cuda/ColourKernels.cuh"
#include "processors/cuda/DiffusionKernels.cuh"
#include "processors/cuda/FrameContext.h"
#include "processors/cuda/HelperKernels.cuh"

// Images: A the working image (ACEScct in and out), B its linear copy, P0/P1
// the blur cascade, P2/P3 the running mix, L1..L6 the glow levels.
inline void queueDiffusionStage(const FrameContext& frame) {
  CudaStreamResources& r = frame.resources;
  const ZVK::DiffusionModuleSettings& d = frame.settings.diffusion;
  TexSurf* const A = r.workImage.get();
  TexSurf* const B = r.copyImage.get();
  TexSurf* const P[4] = {r.pingPongImages[0].get(), r.pingPongImages[1].get(), r.pingPongImages[2].get(),
                         r.pingPongImages[3].get()};
  const int w = frame.width, h = frame.height;

  ZVK_LAUNCH(k_write_TextureToSurface<float4>, frame.grid, frame.block, 0, frame.stream)
  (w, h, A->texture, B->surface);
  ZVK_LAUNCH(k_linearizationModule, frame.grid, frame.block, 0, frame.stream)(w, h, B->surface, frame.settings);

  const zvkDiffusion::MergeColorArgs colour = zvkDiffusion::mergeColorArgs(d);
  for (int i = 0; i < zvkDiffusion::kLevels; ++i) {
    const float wi = zvkDiffusion::levelWeight(i, d.blendSpread);
    if (i == 0) {
      frame.filtered(r.diffusionFilters[0]->apply(B, P[0]));
      ZVK_LAUNCH(k_addMulFilter, frame.grid, frame.block, 0, frame.stream)
      (w, h, wi, 1.0f - wi, P[0]->surface, B->surface, P[2]->surface);
      continue;
    }
    const int c = i % 2, q = (i - 1) % 2;
    // Each level blurs the previous level's blur: the widths compound.
    frame.filtered(r.diffusionFilters[i]->apply(P[q], P[c]));
    ZVK_LAUNCH(k_addMulFilter, frame.grid, frame.block, 0, frame.stream)
    (w, h, wi, 1.0f - wi, P[c]->surface, P[2 + q]->surface, P[2 + c]->surface);
    // Level 1 starts from the first mix itself; later levels from the level before.
    const cudaTextureObject_t previous = i == 1 ? P[2]->texture : r.levelImages[i - 1]->texture;
    const cudaTextureObject_t mix = i == 1 ? P[3]->texture : P[2 + c]->texture;
    ZVK_LAUNCH(k_diffusionModule_MergeColor, frame.grid, frame.block, 0, frame.stream)
    (w, h, colour.mix, colour.chroma, colour.temperature, colour.tint, previous, mix, r.levelImages[i]->surface);
  }

  ZVK_LAUNCH(k_diffusionModule_Merge, frame.grid, frame.block, 0, frame.stream)
  (w, h, zvkDiffusion::mergeFactor(d), r.levelImages[6]->texture, B->texture, A->surface);
}
