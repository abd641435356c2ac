#pragma once
// The spatial equalizer's pixel work, on ACEScct values (the equalizer
// shapes encoded detail, not linear light):
//   k_freqSepModule_Gains    adds one band, raised or lowered by its zone's
//                            gain, to the accumulator (in place)
//   k_freqSepModule_Midtone  keeps the equalization only around mid grey,
//                            returning to the module's input elsewhere
// One thread per pixel; threads outside the image do nothing; alpha is
// written as 1.
//
// The kernels have external linkage, so exactly one translation unit of a
// binary includes this header (the kernel source file, or a test fixture in
// its own program). The arithmetic is shared with the stage and the tests.
#include <cuda_runtime.h>

#include "processors/cuda/FastMathForms.cuh"
#include "settings/SorvelaneModulesSettings.h"

namespace zvkFreqSep {

// Bands of the split besides the residual L0: level 1 (coarsest, zone #6)
// to level 6 (finest, zone #1).
constexpr int kBands = 6;

// The level the band view shows for the user's band number: 1 is the finest
// band (L6), 6 and above the coarsest (L1).
__host__ __device__ inline int bandViewLevel(int showZoneIndex) {
  return 7 - (showZoneIndex < 6 ? showZoneIndex : 6);
}
// The band view replaces the equalized frame while a band number is chosen.
__host__ __device__ inline bool bandViewActive(const ZVK::FreqSepModuleSettings& f) {
  return f.showZone && f.showZoneIndex > 0;
}
// The shown band is amplified so that fine detail is visible at all.
constexpr float kBandViewGain = 10.0f;

// A zone gain g scales its band by 1 + g/2; the three middle zones also bend
// their band with the exponent 1 / (1 + g/10), lifting (or flattening) weak
// detail more than strong detail.
struct LevelFactors {
  float gain;
  float exponent;
};
__host__ __device__ inline float bendExponent(float g) {
  return zvkFast::reciprocal(zvkFast::divide(g, 10.0f) + 1.0f);
}
__host__ __device__ inline LevelFactors levelFactors(int level, const ZVK::FreqSepModuleSettings& f) {
  switch (level) {
    case 1: return {f.zoneGain6 / 2.0f + 1.0f, 1.0f};
    case 2: return {f.zoneGain5 / 2.0f + 1.0f, 1.0f};
    case 3: return {f.zoneGain4 / 2.0f + 1.0f, bendExponent(f.zoneGain4)};
    case 4: return {f.zoneGain3 / 2.0f + 1.0f, bendExponent(f.zoneGain3)};
    case 5: return {f.zoneGain2 / 2.0f + 1.0f, bendExponent(f.zoneGain2)};
    case 6: return {f.zoneGain1 / 2.0f + 1.0f, 1.0f};
    default: return {1.0f, 1.0f};
  }
}

// sign(v) * |v|^e, with 0 staying 0; the power as 2^(e log2 |v|).
__host__ __device__ inline float spow(float v, float e) {
  if (v == 0.0f) return 0.0f;
  const float p = zvkFast::exp2(e * zvkFast::log2(fabsf(v)));
  return v > 0.0f ? p : -p;
}

// The band pixel after its zone's gain: the channel path scales each channel,
// the luma path scales the band's mean and keeps its chroma; lumaBlend mixes
// them (0: channels alone, 1: luma alone).
__host__ __device__ inline float3 bandGain(float3 band, LevelFactors k, float lumaBlend) {
  const float R = band.x, G = band.y, B = band.z;
  const float P = R / 2.0f - G / 4.0f - B / 4.0f;
  const float kq = 1.7320508f / 4.0f;
  const float Q = kq * G - kq * B;
  const float m = zvkFast::sqrt(P * P + Q * Q);
  const float h = (P == 0.0f && Q == 0.0f) ? 0.0f : atan2f(Q, P);
  const float M = zvkFast::divide(R, 3.0f) + zvkFast::divide(G, 3.0f) + zvkFast::divide(B, 3.0f);

  const float Y = spow(k.gain * M, k.exponent);
  const float Pc = m * zvkFast::cos(h);
  const float Qc = m * zvkFast::sin(h);
  const float Rl = Y + 1.333f * Pc;
  const float Gl = Y - 0.666f * Pc + 1.154f * Qc;
  const float Bl = Y - 0.666f * Pc - 1.154f * Qc;

  const float Rc = spow(k.gain * R, k.exponent);
  const float Gc = spow(k.gain * G, k.exponent);
  const float Bc = spow(k.gain * B, k.exponent);

  const float t = lumaBlend;
  return make_float3(Rc + t * (Rl - Rc), Gc + t * (Gl - Gc), Bc + t * (Bl - Bc));
}

// Weight of the equalization at a pixel: a bell in the reference's luma
// around 0.414, where linear 0.18 lands in ACEScct. Rec. 709 weights on the
// AP1 values as they are.
__host__ __device__ inline float midtoneWeight(float3 reference, float narrowness) {
  const float Yo = 0.2126f * reference.x + 0.7152f * reference.y + 0.0722f * reference.z;
  const float d = Yo - 0.414f;
  return zvkFast::exp2(-1.442695f * (narrowness * d) * d);
}

__host__ __device__ inline float3 midtone(float3 reference, float3 processed, float narrowness) {
  const float w = midtoneWeight(reference, narrowness);
  return make_float3(reference.x + w * (processed.x - reference.x), reference.y + w * (processed.y - reference.y),
                     reference.z + w * (processed.z - reference.z));
}

}  // namespace zvkFreqSep

// accumulator += gain(band) for the level's zone, in place.
__global__ void k_freqSepModule_Gains(int width, int height, int level, cudaSurfaceObject_t band,
                                      cudaSurfaceObject_t accumulator, ZVK::SorvelaneModulesSettings settings) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= width || y >= height) return;
  const int xb = x * static_cast<int>(sizeof(float4));
  const float4 b = surf2Dread<float4>(band, xb, y);
  const float4 a = surf2Dread<float4>(accumulator, xb, y);
  const float3 o = zvkFreqSep::bandGain(make_float3(b.x, b.y, b.z), zvkFreqSep::levelFactors(level, settings.freqSep),
                                        settings.freqSep.lumaBlend);
  surf2Dwrite(make_float4(a.x + o.x, a.y + o.y, a.z + o.z, 1.0f), accumulator, xb, y);
}

// processed = reference + w * (processed - reference), in place, w the
// midtone bell of the reference.
__global__ void k_freqSepModule_Midtone(int width, int height, cudaSurfaceObject_t reference,
                                        cudaSurfaceObject_t processed, ZVK::SorvelaneModulesSettings settings) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= width || y >= height) return;
  const int xb = x * static_cast<int>(sizeof(float4));
  const float4 r = surf2Dread<float4>(reference, xb, y);
  const float4 p = surf2Dread<float4>(processed, xb, y);
  const float3 o = zvkFreqSep::midtone(make_float3(r.x, r.y, r.z), make_float3(p.x, p.y, p.z),
                                       settings.freqSep.toneSelectNarrowness);
  surf2Dwrite(make_float4(o.x, o.y, o.z, 1.0f), processed, xb, y);
}
