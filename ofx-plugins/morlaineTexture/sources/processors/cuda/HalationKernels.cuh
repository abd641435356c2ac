#pragma once
// Halation's pixel work: k_halationModule adds to the sharp image a glow made
// from the light the blur spread around it, tinted, soft-limited and shaped
// by a highlight curve, and writes the result (or, to show the selection, the
// glow alone) back in ACEScct. One thread per pixel; threads outside the
// image do nothing; alpha is written as 1.
//
// The kernel has external linkage, so exactly one translation unit of a
// binary includes this header (the kernel source file, or a test fixture in
// its own program). The arithmetic is shared with the tests.
#include <cuda_runtime.h>

#include "processors/cuda/FastMathForms.cuh"
#include "processors/cuda/HspColour.cuh"
#include "settings/SorvelaneModulesSettings.h"

namespace zvkHalation {

// The glow's tint from hue, saturation and perceived brightness (HSP). The
// hue is centred on orange (1/12) and Δ hue turns it by up to half a circle
// either way.
__host__ __device__ inline float3 tint(float deltaSat, float deltaHue, float deltaBrightness) {
  float h = deltaHue / 2.0f + 1.0f / 12.0f;
  if (h < 0.0f) h = h + 1.0f;
  return zvkColour::hspToRgb(h, deltaSat, deltaBrightness * deltaBrightness);
}

__host__ __device__ inline float3 tint(const ZVK::HalationModuleSettings& s) {
  return tint(s.deltaSat, s.deltaHue, s.deltaBrightness);
}

// ACEScct as halation computes it, with its own toe offset.
constexpr float kToeOffset = 0.0729055342f;
__host__ __device__ inline float encode(float linear) {
  if (linear > 0.0078125f) return zvkFast::divide(zvkFast::log2(linear) + 9.72f, 17.52f);
  return 10.5402377f * linear + kToeOffset;
}
__host__ __device__ inline float decode(float encoded) {
  if (encoded > 0.155251145f) return fminf(zvkFast::exp2(17.52f * encoded - 9.72f), 65504.0f);
  return zvkFast::divide(encoded - kToeOffset, 10.5402377f);
}

// tanh in its fast single-precision form; saturates at 1 where the form
// would lose all precision anyway.
__host__ __device__ inline float fastTanh(float u) {
  const float a = fabsf(u);
  const float t = a >= 9.0109f ? 1.0f : 1.0f - zvkFast::divide(2.0f, zvkFast::exp(2.0f * a) + 1.0f);
  return u < 0.0f ? -t : t;
}

// Encoded glow above 0.7 is compressed so that it never reaches 0.7522.
constexpr float kKnee = 0.7f;
constexpr float kCeiling = 0.7522f;
__host__ __device__ inline float softLimit(float c) {
  if (!(c > kKnee)) return c;
  const float k = kCeiling - kKnee;
  return kKnee + k * fastTanh(zvkFast::divide(c - kKnee, k));
}

// κ e^(L-1) - κ e^-1: zero for no glow, growing exponentially with it, so the
// brightest spread light dominates.
__host__ __device__ inline float highlightCurve(float L, float separation) {
  return separation * zvkFast::exp(L - 1.0f) - separation * 0.36787945f;
}

// One channel: sharp S and blurred B in linear light, t the tint channel.
__host__ __device__ inline float channel(float S, float B, float t, const ZVK::HalationModuleSettings& s) {
  const float A = S + t * (B - S);
  const float V = S + s.halationBlend * (A - S);
  const float H = V - S;
  const float L = decode(softLimit(encode(H)));
  const float G = highlightCurve(L, s.highlightSeparation);
  const float O = s.showSelection ? G : S + G;
  return encode(O);
}

__host__ __device__ inline float3 pixel(float3 sharp, float3 blurred, float3 T, const ZVK::HalationModuleSettings& s) {
  return make_float3(channel(sharp.x, blurred.x, T.x, s), channel(sharp.y, blurred.y, T.y, s),
                     channel(sharp.z, blurred.z, T.z, s));
}

}  // namespace zvkHalation

// blurred = ACEScct(sharp + glow), or ACEScct(glow) to show the selection;
// both inputs linear.
__global__ void k_halationModule(int width, int height, cudaSurfaceObject_t sharp, cudaSurfaceObject_t blurred,
                                 ZVK::SorvelaneModulesSettings settings) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= width || y >= height) return;
  const int xb = x * static_cast<int>(sizeof(float4));
  const float4 s = surf2Dread<float4>(sharp, xb, y);
  const float4 b = surf2Dread<float4>(blurred, xb, y);
  const float3 T = zvkHalation::tint(settings.halation);
  const float3 o = zvkHalation::pixel(make_float3(s.x, s.y, s.z), make_float3(b.x, b.y, b.z), T, settings.halation);
  surf2Dwrite(make_float4(o.x, o.y, o.z, 1.0f), blurred, xb, y);
}
