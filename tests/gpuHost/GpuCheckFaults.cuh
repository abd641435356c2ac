#pragma once
// Faults a GPU build could make, which gpu-check's comparison must refuse in
// a frame with every module on: compiled into colour out, the last kernel,
// of a stand-in bundle built for it (SORVELANE_TEST_FAULTS), in place of
// k_outModule. SORVELANE_TEST_FAULT names the fault:
//   unrendered-block  block (1, 1) writes nothing, so its 32 x 32 pixels keep
//                     what colour in left there: the frame without the modules
//   gain              1 % more light than the modules made
//   shift             every pixel takes its left neighbour's value
// Unset (or another name), colour out is as shipped.
#include <cstdlib>
#include <cstring>

#include <cuda_runtime.h>

#include "processors/cuda/AcesCct.cuh"
#include "processors/cuda/ColourKernels.cuh"
#include "settings/SorvelaneModulesSettings.h"

enum class GpuCheckFault : int { None, UnrenderedBlock, Gain, Shift };

// Read once, when the first frame is queued.
inline GpuCheckFault gpuCheckFault() {
  static const GpuCheckFault fault = [] {
    const char* name = std::getenv("SORVELANE_TEST_FAULT");
    if (name == nullptr) return GpuCheckFault::None;
    if (std::strcmp(name, "unrendered-block") == 0) return GpuCheckFault::UnrenderedBlock;
    if (std::strcmp(name, "gain") == 0) return GpuCheckFault::Gain;
    if (std::strcmp(name, "shift") == 0) return GpuCheckFault::Shift;
    return GpuCheckFault::None;
  }();
  return fault;
}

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
