#pragma once
// Frames from renderers and composites carry the odd infinity or NaN. Every
// module after colour in blurs, sums or scales over neighbourhoods, where one
// such value would spread to every pixel it reaches (a blur weight times an
// infinity, an infinity minus itself: NaN). So colour in hands the chain
// finite values only, each read as a colourist reads the bad value:
//   +inf       the brightest light the working encoding carries: linear
//              65504, where ACEScct decoding caps (a blown highlight);
//   NaN, -inf  black, linear 0: "no number" carries no light, and nothing
//              is darker than no light (a value far below black would pull
//              every blur around it down).
// From there the pixel renders like any pixel of that colour; the output
// keeps no other trace of the bad value. Finite values pass bit for bit.
// Alpha needs nothing: no module reads it into the colour, and colour out
// writes 1.
#include <math.h>

#include <cuda_runtime.h>

#include "processors/cuda/AcesCct.cuh"

namespace zvkColour {

// value when finite; otherwise top for +inf, black for NaN and -inf.
__host__ __device__ inline float finiteOr(float value, float black, float top) {
  if (isfinite(value)) return value;
  return value > 0.0f ? top : black;
}

// Linear light, before it is encoded.
__host__ __device__ inline float3 finiteLinear(float3 v) {
  return make_float3(finiteOr(v.x, 0.0f, kAcesCctDecodeCap), finiteOr(v.y, 0.0f, kAcesCctDecodeCap),
                     finiteOr(v.z, 0.0f, kAcesCctDecodeCap));
}

// Working (ACEScct) values.
__host__ __device__ inline float3 finiteAcesCct(float3 v) {
  return make_float3(finiteOr(v.x, kAcesCctBlack, kAcesCctTop), finiteOr(v.y, kAcesCctBlack, kAcesCctTop),
                     finiteOr(v.z, kAcesCctBlack, kAcesCctTop));
}

}  // namespace zvkColour
