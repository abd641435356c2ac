#pragma once
// Resampling of a float4 image by a scale factor with a 3-lobe Lanczos
// window: output pixel x samples the input around x / scale, so a scale above
// 1 magnifies. Below 1 each output pixel takes a single input texel.
#include <cuda_runtime.h>
#include <zvk_launch.h>

#include "processors/cuda/CudaHelperStruct_TexSurf.h"
#include "processors/cuda/FastMathForms.cuh"

#define ZVK_LOG_NAME_LANCZOS "CudaHelperStruct_LanczosFilter"

namespace lanczos {

constexpr float kPi = 3.14159274f;

// The filter runs in square blocks of kBlockSide x kBlockSide threads.
constexpr int kBlockSide = 32;
constexpr int kBlockThreads = kBlockSide * kBlockSide;

// sin(pi u) / (pi u), 1 at 0 (fast sine and division under nvcc's fast math).
__host__ __device__ inline float sinc(float u) {
  if (u == 0.0f) return 1.0f;
  const float a = kPi * u;
  return zvkFast::divide(zvkFast::sin(a), a);
}

// The 3-lobe window: sinc(d) sinc(d / 3) inside (-3, 3), else 0.
__host__ __device__ inline float window(float d) {
  if (!(d > -3.0f && d < 3.0f)) return 0.0f;
  return sinc(d) * sinc(zvkFast::divide(d, 3.0f));
}

// Source position of output coordinate x (a column or a row):
// (x + 0.5) * (1 / scale) - 0.5, each step correctly rounded and none fused,
// so that a GPU and the host take the same texels. Below scale 1 one texel
// is taken, at the floor of this position, and at scales such as 0.6 it is a
// whole number every few pixels, where a fast reciprocal, a division or a
// fused multiply-add would land an ulp either side of it and pick another.
__host__ __device__ inline float sourcePosition(int x, float scale) {
  return zvkFast::roundedMultiplySubtract(x + 0.5f, zvkFast::roundedReciprocal(scale), 0.5f);
}

// Taps on each side: 3 when magnifying or at scale 1, 0 (one tap) below 1.
__host__ __device__ inline int taps(float scale) {
  const float f = scale < 1.0f ? scale : 1.0f;
  return 3 * static_cast<int>(f);
}

__host__ __device__ inline int clampIndex(int i, int size) { return i < 0 ? 0 : (i >= size ? size - 1 : i); }

// floor to int without overflow: a huge or infinite position saturates (the
// index is clamped to the image afterwards anyway).
__host__ __device__ inline int floorToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return 2147483520;
  if (v <= -2147483520.0f) return -2147483520;
  return static_cast<int>(floorf(v));
}

}  // namespace lanczos

// Lanczos resampling of a float4 image (the only element type it exists for:
// the grain layers it resamples are RGBA). Reads the input surface with
// coordinates clamped to the image. Its launch bounds hold the compiler to
// the 64 registers a thread of a 1024-thread block may have: without them it
// is free to take more (it took 60 on sm_75 with CUDA 13.0, four short), and
// a block of the filter's size would then fail to launch. No minimum of blocks a multiprocessor:
// a minimum of one lets the compiler spend all 64 on the architectures that
// could keep two such blocks resident (52 to 56 registers instead of 32 on
// sm_80 to sm_100), halving the threads they keep in flight.
template <class T>
__global__ void __launch_bounds__(lanczos::kBlockThreads)
    k_lanczosFilter(int w, int h, cudaSurfaceObject_t input, cudaSurfaceObject_t output, float scale) {
  static_assert(sizeof(T) == sizeof(float4), "k_lanczosFilter exists for float4 only");
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= w || y >= h) return;
  const float f = scale < 1.0f ? scale : 1.0f;
  const int n = lanczos::taps(scale);
  const float sx = lanczos::sourcePosition(x, scale);
  const float sy = lanczos::sourcePosition(y, scale);
  const float fx = floorf(sx), fy = floorf(sy);
  const int x0 = lanczos::floorToInt(sx), y0 = lanczos::floorToInt(sy);
  float4 acc = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
  float weightSum = 0.0f;
  for (int j = -n; j <= n; ++j) {
    const float wy = lanczos::window(f * (j - (sy - fy)));
    const int yy = lanczos::clampIndex(y0 + j, h);
    for (int i = -n; i <= n; ++i) {
      const float weight = lanczos::window(f * (i - (sx - fx))) * wy;
      const int xx = lanczos::clampIndex(x0 + i, w);
      const float4 v = surf2Dread<float4>(input, xx * static_cast<int>(sizeof(float4)), yy);
      acc = make_float4(acc.x + weight * v.x, acc.y + weight * v.y, acc.z + weight * v.z,
                        acc.w + weight * v.w);
      weightSum += weight;
    }
  }
  const float4 out = make_float4(zvkFast::divide(acc.x, weightSum), zvkFast::divide(acc.y, weightSum),
                                 zvkFast::divide(acc.z, weightSum), zvkFast::divide(acc.w, weightSum));
  surf2Dwrite(out, output, x * static_cast<int>(sizeof(float4)), y);
}

struct LanczosFilter {
  cudaStream_t stream = nullptr;
  dim3 block{lanczos::kBlockSide, lanczos::kBlockSide, 1};
  dim3 grid{1, 1, 1};
  unsigned int width = 0;
  unsigned int height = 0;
  int channels = 4;
  // The magnification, set by the owner before an application.
  float scale = 1.0f;
  TexSurf* input = nullptr;
  TexSurf* output = nullptr;

  // Builds the filter and calls allocate(); valid() tells whether it worked.
  LanczosFilter(cudaStream_t stream, unsigned int width, unsigned int height, int channels, float scale);
  ~LanczosFilter();
  LanczosFilter(const LanczosFilter&) = delete;
  LanczosFilter& operator=(const LanczosFilter&) = delete;

  // (Re-)creates input and output at width x height; false when one failed.
  bool allocate();
  bool valid() const;
  // Why an image could not be made; cudaSuccess when valid().
  cudaError_t creationError() const;

  // In place on a valid float4 image of the filter's size. False (nothing
  // launched) when an image is missing or X does not fit, or when the
  // launches reported an error.
  bool apply(TexSurf* X);
};
