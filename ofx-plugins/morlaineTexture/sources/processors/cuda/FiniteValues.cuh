#pragma once
// Frames from renderers and composites carry the odd infinity or NaN, and
// now and then a finite value no picture means: light beyond the largest
// half float, 65504, which no half-float file or texture can hold either.
// Every module after colour in blurs, sums, squares or scales over
// neighbourhoods, where one such value would spread to every pixel it
// reaches (a blur weight times an infinity, an infinity minus itself, a sum
// or product past the largest float: NaN or infinity). So colour in hands the chain only values
// whose linear light lies within +-65504, each read as a colourist reads the
// bad value:
//   above 65504, +inf   the brightest light the working encoding carries:
//                       linear 65504, where ACEScct decoding caps (a blown
//                       highlight);
//   below -65504, -inf,  black, linear 0: "no number" carries no light, and
//   NaN                  nothing is darker than no light (a value far below
//                        black would pull every blur around it down).
// A code counts by the light it decodes to, so an ACEScct or camera code
// beyond the range renders exactly as the infinity of its sign. From there
// the pixel renders like any pixel of that colour; the output keeps no other
// trace of the bad value. Values within the range pass bit for bit.
//
// Each test compares with exact constants, so that the decision adds no
// rounding of its own under fast math: an ACEScct code, which colour in does
// not decode, against the codes whose decoding ends the range (AcesCct.cuh),
// so GPU and host agree on every code; a camera code by the light its curve
// decoded, the value the chain goes on with (a code within a few ulps of the
// end may decode to either side of it on a GPU, as its light differs there
// in the last bits anyway).
#include <float.h>

#include <cuda_runtime.h>

#include "processors/cuda/AcesCct.cuh"

namespace zvkColour {

// value when within [lowest, highest]; otherwise top above it, black below it
// and for NaN (which passes neither comparison).
__host__ __device__ inline float heldOr(float value, float lowest, float highest, float black, float top) {
  if (value > highest) return top;
  if (value >= lowest) return value;
  return black;
}

__host__ __device__ inline float3 heldOr(float3 v, float lowest, float highest, float black, float top) {
  return make_float3(heldOr(v.x, lowest, highest, black, top), heldOr(v.y, lowest, highest, black, top),
                     heldOr(v.z, lowest, highest, black, top));
}

// Linear light decoded from a camera code.
__host__ __device__ inline float3 heldLinear(float3 v) {
  return heldOr(v, -kAcesCctDecodeCap, kAcesCctDecodeCap, 0.0f, kAcesCctDecodeCap);
}

// ACEScct codes as the host hands them.
__host__ __device__ inline float3 heldAcesCct(float3 v) {
  return heldOr(v, kAcesCctLowest, kAcesCctTop, kAcesCctBlack, kAcesCctTop);
}

// Working values a camera conversion made from light within the range pass
// as they are, even a little beyond it (the gamut matrices mix the channels);
// only an infinity or NaN is read as above: the gamut compression, which
// divides by the largest channel, could make one of a colour whose largest
// channel is all but zero.
__host__ __device__ inline float3 finiteAcesCct(float3 v) {
  return heldOr(v, -FLT_MAX, FLT_MAX, kAcesCctBlack, kAcesCctTop);
}

}  // namespace zvkColour
