#pragma once
// ACEScct, the log encoding of the working images (ACES S-2016-001), per
// channel. Every module between colour in and colour out reads and writes
// this encoding; modules working in linear light decode and re-encode here.
#include <cuda_runtime.h>

#include "processors/cuda/FastMathForms.cuh"

namespace zvkColour {

// Linear values up to this one take the straight toe segment.
constexpr float kAcesCctLinearBreak = 0.0078125f;  // 2^-7
// The encoded value of the break, where decoding switches segments.
constexpr float kAcesCctEncodedBreak = 0.155251145f;
// Decoded values are capped at the largest half float, so nothing downstream
// meets an overflow.
constexpr float kAcesCctDecodeCap = 65504.0f;
// Linear 0 (black) encoded: the toe's offset.
constexpr float kAcesCctBlack = 0.0729055f;
// The decode cap encoded, (log2(65504) + 9.72) / 17.52 rounded once: every
// encoded value from here up decodes to the cap, and the code below it to
// 65503.99, so it is also the first code beyond half float's range.
constexpr float kAcesCctTop = 1.46799636f;
// The lowest code whose light lies within half float's range: the toe,
// rounded as floats, decodes it to -65503.996 and the code below it to
// -65504.004.
constexpr float kAcesCctLowest = -690427.625f;

__host__ __device__ inline float acesCctEncode(float linear) {
  if (linear > kAcesCctLinearBreak) return zvkFast::divide(zvkFast::log2(linear) + 9.72f, 17.52f);
  return 10.5402377f * linear + kAcesCctBlack;
}

__host__ __device__ inline float acesCctDecode(float encoded) {
  if (encoded > kAcesCctEncodedBreak) return fminf(zvkFast::exp2(17.52f * encoded - 9.72f), kAcesCctDecodeCap);
  return zvkFast::divide(encoded - kAcesCctBlack, 10.5402377f);
}

__host__ __device__ inline float3 acesCctEncode(float3 v) {
  return make_float3(acesCctEncode(v.x), acesCctEncode(v.y), acesCctEncode(v.z));
}

__host__ __device__ inline float3 acesCctDecode(float3 v) {
  return make_float3(acesCctDecode(v.x), acesCctDecode(v.y), acesCctDecode(v.z));
}

}  // namespace zvkColour
