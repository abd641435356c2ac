#pragma once
// The inverse of the HSP colour model (hue, saturation, perceived brightness
// with P = sqrt(Pr R^2 + Pg G^2 + Pb B^2)): halation's glow tint and the
// grain's corner colours both come from it.
#include <cmath>

#include <cuda_runtime.h>

#include "processors/cuda/FastMathForms.cuh"

namespace zvkColour {

// The perceived-brightness weights.
constexpr float kHspPr = 0.299f;
constexpr float kHspPg = 0.587f;
constexpr float kHspPb = 0.114f;

// Inverse of the HSP colour model. h in turns (not wrapped: below 0 is the
// first sector, 5/6 and above, also beyond 1, the sixth), s the saturation,
// p2 the squared perceived brightness. Sectors and their local parameter are
// taken on 6h (t = 6h, 2 - 6h, 6h - 2, 4 - 6h, 6h - 4, 6 - 6h, the same
// quantities as 6 (h - sector start)), which is exact at the six corner hues
// so that full saturation there gives exactly the pure colours.
__host__ __device__ inline float3 hspToRgb(float h, float s, float p2) {
  const float h6 = 6.0f * h;
  // Channel roles per sector: the largest, the middle one and the smallest.
  int sector;
  float t;
  if (h6 < 1.0f) sector = 0, t = h6;
  else if (h6 < 2.0f) sector = 1, t = 2.0f - h6;
  else if (h6 < 3.0f) sector = 2, t = h6 - 2.0f;
  else if (h6 < 4.0f) sector = 3, t = 4.0f - h6;
  else if (h6 < 5.0f) sector = 4, t = h6 - 4.0f;
  else sector = 5, t = 6.0f - h6;

  float wBig, wMid, wLow;  // HSP weights of those three channels
  switch (sector) {
  case 0: wBig = kHspPr, wMid = kHspPg, wLow = kHspPb; break;  // R > G > B
  case 1: wBig = kHspPg, wMid = kHspPr, wLow = kHspPb; break;  // G > R > B
  case 2: wBig = kHspPg, wMid = kHspPb, wLow = kHspPr; break;  // G > B > R
  case 3: wBig = kHspPb, wMid = kHspPg, wLow = kHspPr; break;  // B > G > R
  case 4: wBig = kHspPb, wMid = kHspPr, wLow = kHspPg; break;  // B > R > G
  default: wBig = kHspPr, wMid = kHspPb, wLow = kHspPg; break; // R > B > G
  }

  const float m = 1.0f - s;
  float big, mid, low;
  if (m > 0.0f) {
    const float part = 1.0f + t * (zvkFast::reciprocal(m) - 1.0f);
    const float norm = zvkFast::sqrt(zvkFast::divide(wBig, m * m) + wMid * (part * part) + wLow);
    low = zvkFast::divide(zvkFast::sqrt(p2), norm);
    big = zvkFast::divide(low, m);
    mid = low + t * (big - low);
  } else {
    big = zvkFast::sqrt(zvkFast::divide(p2, wBig + wMid * (t * t)));
    mid = big * t;
    low = 0.0f;
  }
  switch (sector) {
  case 0: return make_float3(big, mid, low);
  case 1: return make_float3(mid, big, low);
  case 2: return make_float3(low, big, mid);
  case 3: return make_float3(low, mid, big);
  case 4: return make_float3(mid, low, big);
  default: return make_float3(big, low, mid);
  }
}

}  // namespace zvkColour
