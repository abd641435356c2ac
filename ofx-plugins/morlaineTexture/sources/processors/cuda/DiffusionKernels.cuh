#pragma once
// The diffusion glow's pixel work, in linear light on AP1 primaries:
//   k_diffusionModule_MergeColor  one more glow level: the new running mix,
//                                 shifted in white point and chroma, lightened
//                                 over the previous level
//   k_diffusionModule_Merge       the finished glow lightened into the frame
//                                 and re-encoded to ACEScct
// One thread per pixel; threads outside the image do nothing; alpha is
// written as 1.
//
// The kernels have external linkage, so exactly one translation unit of a
// binary includes this header (the kernel source file, or a test fixture in
// its own program). The arithmetic below them is shared with the stage that
// launches them and with the tests.
#include <cuda_runtime.h>

#include "processors/cuda/AcesCct.cuh"
#include "processors/cuda/CudaHelperStruct_TexSurf.h"
#include "processors/cuda/FastMathForms.cuh"
#include "processors/cuda/GamutTables.cuh"
#include "settings/SorvelaneModulesSettings.h"
#ifdef SORVELANE_TEST_FAULTS
#include "GpuCheckFault.h"  // gpu-check's own test bundle (tests/gpuHost)
#endif

namespace zvkDiffusion {

// Seven blur levels: level 0 blurs the linear frame, each next one blurs the
// previous level's blur again.
constexpr int kLevels = 7;

// Weight of blur level i in the running mix: level 0 enters at 0.142 and each
// wider level by a further 1 / (6 - blendSpread), so a larger blend spread
// keeps the wide levels strong (flare) and a smaller one lets them fade
// (halo). powf of the float i, as the sigmas are.
__host__ __device__ inline float levelWeight(int i, float blendSpread) {
  return 0.142f / powf(6.0f - blendSpread, static_cast<float>(i));
}

// The colour-merge arguments the user's settings turn into: a sixth of each
// enhancement per level, so six levels add up to about the whole of it.
struct MergeColorArgs {
  float mix;
  float chroma;
  float temperature;  // shift in mired
  float tint;
};
__host__ __device__ inline MergeColorArgs mergeColorArgs(const ZVK::DiffusionModuleSettings& d) {
  return {1.0f, 1.0f + (d.colorEnhanceSat - 1.0f) / 6.0f, d.colorEnhanceTemp / 6.0f, d.colorEnhanceTint / 6.0f};
}

// Mix of the finished glow into the frame: half the strength, so the largest
// strength (2) replaces the frame by its lightened glow.
__host__ __device__ inline float mergeFactor(const ZVK::DiffusionModuleSettings& d) {
  return d.diffusionStrength * 0.5f;
}

// The reference white the adaptation returns to: CIE daylight at 6500 K.
constexpr float kReferenceWhiteX = 0.312720269f;
constexpr float kReferenceWhiteY = 0.329125285f;

// sign(q) * |q|^n for the locus polynomials.
__host__ __device__ inline float signedPower(float q, float n) {
  const float p = zvkFast::pow(fabsf(q), n);
  return q < 0.0f ? -p : p;
}

// Planckian locus in CIE 1960 UCS (Krystek's rational approximation).
__host__ __device__ inline float2 planckianUv(float T) {
  const float u = zvkFast::divide(0.860117757f + 1.54118254e-4f * T + 1.28641212e-7f * T * T,
                                  1.0f + 8.42420235e-4f * T + 7.08145163e-7f * T * T);
  const float v = zvkFast::divide(0.317398726f + 4.22806245e-5f * T + 4.20481691e-8f * T * T,
                                  1.0f - 2.89741816e-5f * T + 1.61456053e-7f * T * T);
  return make_float2(u, v);
}

__host__ __device__ inline float2 uvToXy(float2 uv) {
  const float d = 2.0f * uv.x - 8.0f * uv.y + 4.0f;
  return make_float2(zvkFast::divide(3.0f * uv.x, d), zvkFast::divide(2.0f * uv.y, d));
}

// The white the glow is balanced to: the daylight white of the shifted
// colour temperature, moved across the Planckian locus by the tint.
__device__ inline float2 targetWhite(float temperature, float tint) {
  const float T = zvkFast::divide(1.0e6f, D65_MD + temperature);
  // The daylight formulas use the temperature on the 1968 scale (c2 = 1.4388).
  const float Tc = 1.00055635f * T;
  const float q = zvkFast::divide(1000.0f, Tc);
  const float q2 = signedPower(q, 2.0f);
  const float q3 = signedPower(q, 3.0f);
  const float xD = Tc > 7000.0f ? -2.0064f * q3 + 1.9018f * q2 + 0.24748f * q + 0.23704f
                                : -4.6070f * q3 + 2.9678f * q2 + 0.09911f * q + 0.244063f;
  const float yD = -3.0f * xD * xD + 2.87f * xD - 0.275f;

  const float2 uv = planckianUv(T);
#ifdef SORVELANE_TEST_FAULTS
  // gpu-check's own test bundle: a GPU build taking a plain reciprocal here,
  // which the comparison must refuse in the cases with a temperature or tint.
  const float n = gpuCheckFault() == GpuCheckFault::WhitePointRsqrt ? zvkFast::reciprocal(uv.x * uv.x + uv.y * uv.y)
                                                                    : zvkFast::rsqrt(uv.x * uv.x + uv.y * uv.y);
#else
  const float n = zvkFast::rsqrt(uv.x * uv.x + uv.y * uv.y);
#endif
  const float2 shifted = make_float2(uv.x - uv.y * n * tint * 0.05f, uv.y + uv.x * n * tint * 0.05f);
  const float2 a = uvToXy(uv);
  const float2 b = uvToXy(shifted);
  return make_float2(xD + (b.x - a.x), yD + (b.y - a.y));
}

__host__ __device__ inline float3 scale3(float3 v, float3 s) { return make_float3(v.x * s.x, v.y * s.y, v.z * s.z); }

// Von Kries in the Bradford cone space from the target white to the
// reference white, applied to an XYZ colour: W = M^-1 diag(LMS_d / LMS_w) M.
__device__ inline float3 adaptToReference(float3 xyz, float2 white) {
  if (white.x == kReferenceWhiteX && white.y == kReferenceWhiteY) return xyz;
  // A white near y = 0 would lose its X and Z to single-precision overflow.
  const double wy = fmax(static_cast<double>(white.y), 1e-10);
  const float Xw = static_cast<float>(static_cast<double>(white.x) / wy);
  const float Zw = static_cast<float>((1.0 - static_cast<double>(white.x) - static_cast<double>(white.y)) / wy);
  const float3 lmsW = zvkColour::mulMat3(XYZ_2_LMS_MAT, make_float3(Xw, 1.0f, Zw));
  const float3 lmsD = zvkColour::mulMat3(XYZ_2_LMS_MAT, make_float3(0.950155735f, 1.0f, 1.08820093f));
  const float3 gain = make_float3(zvkFast::divide(lmsD.x, lmsW.x), zvkFast::divide(lmsD.y, lmsW.y),
                                  zvkFast::divide(lmsD.z, lmsW.z));
  return zvkColour::mulMat3(LMS_2_XYZ_MAT, scale3(zvkColour::mulMat3(XYZ_2_LMS_MAT, xyz), gain));
}

// The glow level's white-point shift, an XYZ colour in the ACES white: taken
// to the daylight white, adapted, and brought back. No shift asks for no step.
__device__ inline float3 whitePointShift(float3 xyz, float temperature, float tint) {
  if (temperature == 0.0f && tint == 0.0f) return xyz;
  const float2 white = targetWhite(temperature, tint);
  const float3 daylight = zvkColour::mulMat3(ACESD60_2_D65CIE_CAT, xyz);
  return zvkColour::mulMat3(D65CIE_2_ACESD60_CAT, adaptToReference(daylight, white));
}

// CIELAB companding with the linear segment near black (negative values take
// it too).
constexpr float kLabEpsilon = 0.008856f;
constexpr float kLabKappa = 903.3f;
__host__ __device__ inline float labF(float t) {
  return t > kLabEpsilon ? zvkFast::pow(t, 1.0f / 3.0f) : zvkFast::divide(kLabKappa * t + 16.0f, 116.0f);
}
__host__ __device__ inline float labInverseF(float f) {
  const float cube = f * f * f;
  return cube > kLabEpsilon ? cube : zvkFast::divide(116.0f * f - 16.0f, kLabKappa);
}

// a* and b* scaled by chroma in CIELAB around the ACES white; lightness kept.
__device__ inline float3 chromaScale(float3 xyz, float chroma) {
  const float fx = labF(zvkFast::divide(xyz.x, ACESD60_XYZ[0]));
  const float fy = labF(zvkFast::divide(xyz.y, ACESD60_XYZ[1]));
  const float fz = labF(zvkFast::divide(xyz.z, ACESD60_XYZ[2]));
  const float L = 116.0f * fy - 16.0f;
  const float a = 500.0f * (fx - fy) * chroma;
  const float b = 200.0f * (fy - fz) * chroma;
  const float fy2 = zvkFast::divide(L + 16.0f, 116.0f);
  const float fx2 = fy2 + zvkFast::divide(a, 500.0f);
  const float fz2 = fy2 - zvkFast::divide(b, 200.0f);
  const float xr = labInverseF(fx2);
  const float zr = labInverseF(fz2);
  const float yr = L > kLabKappa * kLabEpsilon ? fy2 * fy2 * fy2 : zvkFast::divide(L, kLabKappa);
  return make_float3(xr * ACESD60_XYZ[0], yr * ACESD60_XYZ[1], zr * ACESD60_XYZ[2]);
}

__host__ __device__ inline float lightenMix(float a, float b, float mix) { return b + mix * (fmaxf(a, b) - b); }

// One glow level: the running mix B shifted in white point and chroma, then
// lightened (at mix 1) over the previous level A. Linear AP1 in and out.
__device__ inline float3 mergeColor(float3 A, float3 B, float mix, float chroma, float temperature, float tint) {
  float3 xyz = zvkColour::mulMat3(AP1_2_XYZ_MAT, B);
  xyz = whitePointShift(xyz, temperature, tint);
  const float3 shifted = zvkColour::mulMat3(XYZ_2_AP1_MAT, chromaScale(xyz, chroma));
  return make_float3(lightenMix(A.x, shifted.x, mix), lightenMix(A.y, shifted.y, mix),
                     lightenMix(A.z, shifted.z, mix));
}

// The frame B (linear) with k of the lightened glow A, back in ACEScct.
__host__ __device__ inline float3 finalMerge(float3 A, float3 B, float k) {
  return zvkColour::acesCctEncode(make_float3(lightenMix(A.x, B.x, k), lightenMix(A.y, B.y, k),
                                              lightenMix(A.z, B.z, k)));
}

// Texel (x, y) of a texture, at its centre.
__device__ inline float3 texelRgb(cudaTextureObject_t texture, int x, int y) {
  const float4 v = tex2D<float4>(texture, texsurf::texelCentre(x), texsurf::texelCentre(y));
  return make_float3(v.x, v.y, v.z);
}

}  // namespace zvkDiffusion

// Glow level: out = max(texA, shift(texB)) per channel (at mix 1), where
// shift is the white-point and chroma shift of the level's running mix.
__global__ void k_diffusionModule_MergeColor(int width, int height, float mix, float chroma, float temperature,
                                             float tint, cudaTextureObject_t texA, cudaTextureObject_t texB,
                                             cudaSurfaceObject_t out) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= width || y >= height) return;
  const float3 A = zvkDiffusion::texelRgb(texA, x, y);
  const float3 B = zvkDiffusion::texelRgb(texB, x, y);
  const float3 o = zvkDiffusion::mergeColor(A, B, mix, chroma, temperature, tint);
  surf2Dwrite(make_float4(o.x, o.y, o.z, 1.0f), out, x * static_cast<int>(sizeof(float4)), y);
}

// Frame out: the linear frame texB with k of the lightened glow texA,
// encoded to ACEScct.
__global__ void k_diffusionModule_Merge(int width, int height, float k, cudaTextureObject_t texA,
                                        cudaTextureObject_t texB, cudaSurfaceObject_t out) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= width || y >= height) return;
  const float3 A = zvkDiffusion::texelRgb(texA, x, y);
  const float3 B = zvkDiffusion::texelRgb(texB, x, y);
  const float3 c = zvkDiffusion::finalMerge(A, B, k);
  surf2Dwrite(make_float4(c.x, c.y, c.z, 1.0f), out, x * static_cast<int>(sizeof(float4)), y);
}
