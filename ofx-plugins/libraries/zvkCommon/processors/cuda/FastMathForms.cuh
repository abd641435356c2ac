#pragma once
// The reduced-precision forms the kernels compute with.
//
// On the GPU the transcendental ones are the hardware approximations that
// --use_fast_math would pick (powers as exp2(y * log2 x), base-10 and natural
// logs and exponentials through scaled base-2 functions, sine and cosine),
// written out so that the device code does not depend on that flag. Division,
// reciprocal and square root are the operators under the nvcc build's fast
// math (-prec-div=false, -prec-sqrt=false): div.approx, rcp.approx and
// sqrt.approx, within 2, 1 and 1 ulp of the rounded result on compute
// capability 5.2 and later; rsqrt.approx for the reciprocal square root,
// 2 ulp. On the host (tests, the CPU stand-in) the accurate
// library functions and IEEE operators run; the two differ in the last bits
// only, which is why tests compare with a tolerance.
//
// gpu-check's test bundle (ZVK_FAST_MATH_AT_ERROR_BOUND, FastMathBounds.h)
// moves each host form to its bound. Division and reciprocal move towards
// zero: the kernels divide to find texel coordinates and source positions,
// and a position just below a texel centre or a whole number is where a
// texture unit that truncates its weights, or a floor, takes the texel
// before. The others move away from zero.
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

__host__ __device__ inline float divide(float x, float y) {
#ifdef __CUDA_ARCH__
  return x / y;
#else
  return zvkFastBound::ulpsTowardZero(x / y, 2);
#endif
}

__host__ __device__ inline float reciprocal(float x) {
#ifdef __CUDA_ARCH__
  return 1.0f / x;
#else
  return zvkFastBound::ulpsTowardZero(1.0f / x, 1);
#endif
}

__host__ __device__ inline float sqrt(float x) {
#ifdef __CUDA_ARCH__
  return sqrtf(x);
#else
  return zvkFastBound::ulps(sqrtf(x), 1.0f);
#endif
}

// x / y correctly rounded, the same bits on every GPU and on the host: for
// the divisions whose result decides which pixel or texel is taken, where a
// quotient an ulp off can land on the other side of a whole number.
__host__ __device__ inline float roundedDivide(float x, float y) {
#ifdef __CUDA_ARCH__
  return __fdiv_rn(x, y);
#else
  return x / y;
#endif
}

// 1 / x correctly rounded, the same bits on every GPU and on the host.
__host__ __device__ inline float roundedReciprocal(float x) {
#ifdef __CUDA_ARCH__
  return __frcp_rn(x);
#else
  return 1.0f / x;
#endif
}

// x * y - z as two correctly rounded steps, never one fused multiply-add:
// nvcc contracts a * b - c into an FMA unless the steps are spelled as
// __fmul_rn and __fsub_rn, and a host build that contracts (gpu-check's
// error-bound bundle does) is kept from it by taking the product out of a
// volatile, which the compiler must round and store as it stands.
__host__ __device__ inline float roundedMultiplySubtract(float x, float y, float z) {
#ifdef __CUDA_ARCH__
  return __fsub_rn(__fmul_rn(x, y), z);
#else
  const volatile float product = x * y;
  return product - z;
#endif
}

// 1 / sqrt(x): rsqrt.approx, 2 ulp (nvcc turns 1.0f / sqrtf(x) into it).
__host__ __device__ inline float rsqrt(float x) {
#ifdef __CUDA_ARCH__
  return rsqrtf(x);
#else
  return zvkFastBound::ulps(1.0f / sqrtf(x), 2.0f);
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
