#pragma once
// The reduced-precision forms every colour kernel computes with.
//
// On the GPU these are the hardware approximations that --use_fast_math would
// pick (powers as exp2(y * log2 x), base-10 and natural logs and exponentials
// through scaled base-2 functions), written out so that the device code does
// not depend on that flag. On the host (tests, the CPU stand-in) the accurate
// library functions run; the two differ in the last bits only, which is why
// tests compare with a tolerance.
#include <math.h>

#include <cuda_runtime.h>

#include "FastMathBounds.h"

namespace zvkFast {

__host__ __device__ inline float log2(float x) {
#ifdef __CUDA_ARCH__
  return __log2f(x);
#else
  return zvkFastBound::logarithm(log2f(x), x, 0x1p-22f, 2.0f);
#endif
}

__host__ __device__ inline float exp2(float x) {
  // exp2f is the single ex2.approx instruction under fast math.
#ifdef __CUDA_ARCH__
  return exp2f(x);
#else
  return zvkFastBound::ulps(exp2f(x), 2.0f);
#endif
}

__host__ __device__ inline float pow(float x, float y) {
#ifdef __CUDA_ARCH__
  return __powf(x, y);
#elif defined(ZVK_FAST_MATH_AT_ERROR_BOUND)
  return exp2(y * log2(x));  // how __powf is computed
#else
  return powf(x, y);
#endif
}

__host__ __device__ inline float exp10(float x) {
#ifdef __CUDA_ARCH__
  return __exp10f(x);
#else
  return zvkFastBound::ulps(powf(10.0f, x), 2.0f + floorf(fabsf(2.97f * x)));
#endif
}

__host__ __device__ inline float log10(float x) {
#ifdef __CUDA_ARCH__
  return __log10f(x);
#else
  return zvkFastBound::logarithm(log10f(x), x, 0x1p-24f, 3.0f);
#endif
}

__host__ __device__ inline float exp(float x) {
#ifdef __CUDA_ARCH__
  return __expf(x);
#else
  return zvkFastBound::ulps(expf(x), 2.0f + floorf(fabsf(1.173f * x)));
#endif
}

__host__ __device__ inline float log(float x) {
#ifdef __CUDA_ARCH__
  return __logf(x);
#else
  return zvkFastBound::logarithm(logf(x), x, 0x1.82p-22f, 3.0f);  // 2^-21.41, rounded up
#endif
}

__host__ __device__ inline float cos(float x) {
#ifdef __CUDA_ARCH__
  return __cosf(x);
#else
  return zvkFastBound::absolute(cosf(x), 0x1.c1p-22f);  // 2^-21.19, rounded up
#endif
}

__host__ __device__ inline float sin(float x) {
#ifdef __CUDA_ARCH__
  return __sinf(x);
#else
  return zvkFastBound::absolute(sinf(x), 0x1.82p-22f);  // 2^-21.41, rounded up
#endif
}

}  // namespace zvkFast
