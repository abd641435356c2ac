#pragma once
// Faults a GPU build could make, which gpu-check's comparison must refuse
// (GpuCheckFault.h names them), compiled into a stand-in bundle built for it
// (SORVELANE_TEST_FAULTS): colour out, the last kernel, in place of
// k_outModule, and the halation stage's blurred image kept from a stream's
// first frame. The white point's fault is in the diffusion kernels.
#include <map>
#include <mutex>

#include <cuda_runtime.h>
#include <zvk_launch.h>

#include "GpuCheckFault.h"
#include "processors/cuda/AcesCct.cuh"
#include "processors/cuda/ColourKernels.cuh"
#include "processors/cuda/CudaHelperStruct_TexSurf.h"
#include "processors/cuda/FrameContext.h"
#include "settings/SorvelaneModulesSettings.h"

// Colour out with the unrendered-block, gain or shift fault (as shipped with
// any other).
__global__ void k_outModuleWithFault(int width, int height, cudaSurfaceObject_t workSurface, float4* destination,
                                     ZVK::SorvelaneModulesSettings settings, GpuCheckFault fault) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= width || y >= height) return;
  if (fault == GpuCheckFault::UnrenderedBlock && blockIdx.x == 1 && blockIdx.y == 1) return;
  const int from = fault == GpuCheckFault::Shift && x > 0 ? x - 1 : x;
  const float4 w = surf2Dread<float4>(workSurface, from * static_cast<int>(sizeof(float4)), y);
  float3 working = make_float3(w.x, w.y, w.z);
  if (fault == GpuCheckFault::Gain) {
    const float3 linear = zvkColour::acesCctDecode(working);
    working = zvkColour::acesCctEncode(make_float3(1.01f * linear.x, 1.01f * linear.y, 1.01f * linear.z));
  }
  destination[static_cast<size_t>(y) * width + x] =
      colourOut(working, x, y, width, height, settings.globalSettings);
}

// With the halation-first-frame fault: the first blurred image a stream
// makes (at a size) is kept, and every later frame of the stream gets it in
// place of its own, as a stage whose image outlived its frame would. The
// kept images are never destroyed, like the stream records they stand
// beside; a stream's entry is used only under its record's lock.
inline void keepFirstBlurredImage(const FrameContext& frame, TexSurf* blurred) {
  if (gpuCheckFault() != GpuCheckFault::HalationFirstFrame) return;
  static std::mutex mapLock;
  static auto* kept = new std::map<cudaStream_t, TexSurf*>();
  TexSurf** first = nullptr;
  {
    std::lock_guard<std::mutex> lock(mapLock);
    first = &(*kept)[frame.stream];
  }
  const auto width = static_cast<unsigned int>(frame.width);
  const auto height = static_cast<unsigned int>(frame.height);
  const bool firstFrame = !texSurfMatches(*first, width, height, 4);
  if (firstFrame) {
    delete *first;
    *first = new TexSurf(width, height, frame.stream, 4);
  }
  const TexSurf* from = firstFrame ? blurred : *first;
  TexSurf* to = firstFrame ? *first : blurred;
  ZVK_LAUNCH(k_write_TextureToSurface<float4>, frame.grid, frame.block, 0, frame.stream)
  (frame.width, frame.height, from->texture, to->surface);
}
