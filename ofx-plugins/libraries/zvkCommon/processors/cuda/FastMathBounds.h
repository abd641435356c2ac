#pragma once
// The host forms of FastMathForms.cuh, optionally moved to the largest error
// NVIDIA's CUDA Programming Guide gives the GPU's form of them (the tables of
// single-precision functions and intrinsics). Only gpu-check's own test
// bundle defines ZVK_FAST_MATH_AT_ERROR_BOUND: it shows that the allowance
// gpu-check grants a GPU frame holds the worst the fast forms may do.
// Everywhere else each function returns its first argument unchanged.
#include <math.h>

namespace zvkFastBound {

#if defined(ZVK_FAST_MATH_AT_ERROR_BOUND) && !defined(__CUDA_ARCH__)
// v moved n units in its last place away from zero. An infinity or NaN
// stays as it is, as the intrinsics return them (log2 of 0 is -infinity).
inline float ulps(float v, float n) {
  const float a = fabsf(v);
  if (!isfinite(a)) return v;
  return copysignf(a + n * (nextafterf(a, INFINITY) - a), v);
}
// v moved n whole units in its last place towards zero (never past it).
inline float ulpsTowardZero(float v, int n) {
  for (int i = 0; i < n && isfinite(v) && v != 0.0f; ++i) v = nextafterf(v, 0.0f);
  return v;
}
// v moved e away from zero.
inline float absolute(float v, float e) { return isfinite(v) ? copysignf(fabsf(v) + e, v) : v; }
// The logarithms: an absolute bound on [0.5, 2], a bound in ulps elsewhere.
inline float logarithm(float v, float x, float nearOne, float n) {
  return x >= 0.5f && x <= 2.0f ? absolute(v, nearOne) : ulps(v, n);
}
#else
inline float ulps(float v, float) { return v; }
inline float ulpsTowardZero(float v, int) { return v; }
inline float absolute(float v, float) { return v; }
inline float logarithm(float v, float, float, float) { return v; }
#endif

}  // namespace zvkFastBound
