// Device-side API for kernels compiled as C++ against the stand-in: built-in
// index variables, barriers, shared memory, intrinsics, atomics, textures and
// surfaces.
#pragma once

#include <math.h>

#include <climits>
#include <cstring>
#include <type_traits>

#include "texture_fetch.h"
#include "types.h"

// Per-OS-thread state below is CUDA_STANDIN_THREAD_LOCAL (objects.h).

// Built-in variables. The executor sets them before it runs (or resumes) each
// CUDA thread; threads of one block always run on the same OS thread, so a
// per-OS-thread variable is the running CUDA thread's value.
extern CUDA_STANDIN_THREAD_LOCAL uint3 threadIdx;
extern CUDA_STANDIN_THREAD_LOCAL uint3 blockIdx;
extern CUDA_STANDIN_THREAD_LOCAL dim3 blockDim;
extern CUDA_STANDIN_THREAD_LOCAL dim3 gridDim;
static constexpr int warpSize = 32;

namespace cuda_standin {
namespace detail {

// Dynamic shared memory of the block running on this OS thread; null
// outside blocks.
extern CUDA_STANDIN_THREAD_LOCAL void* tlsDynamicShared;

void syncThreads();
int syncThreadsCount(int predicate);
int syncThreadsAnd(int predicate);
int syncThreadsOr(int predicate);
inline void* dynamicSharedBase() { return tlsDynamicShared; }
void raiseKernelFault(cudaError_t error);
void tex2DFetch(cudaTextureObject_t texObject, float x, float y, TexelLanes* out);
void* surfaceAddress(cudaSurfaceObject_t surfObject, int xBytes, int y, unsigned int size,
                     cudaSurfaceBoundaryMode mode);

// An access inside the surface is resolved here; the rest (boundary modes,
// faults) by the library.
inline void* surfaceElement(cudaSurfaceObject_t surfObject, int xBytes, int y, unsigned int size,
                            cudaSurfaceBoundaryMode mode, bool write) {
  if (const ObjectSlot* slot = findObject(surfObject, ObjectType::Surface)) {
    const Sampler& s = slot->sampler;
    if (write) {
      noteWrite(slot, s);
    } else {
      noteRead(slot, s);
    }
    const long long rowBytes = static_cast<long long>(s.width) * static_cast<long long>(s.elemSize);
    if (xBytes >= 0 && y >= 0 && y < s.height && static_cast<long long>(xBytes) + size <= rowBytes) {
      unsigned char* const element = const_cast<unsigned char*>(s.data) +
                                     static_cast<size_t>(y) * s.pitch + static_cast<size_t>(xBytes);
      // As for texture fetches (texture_fetch.h): the threads after this one
      // often access the rows below.
      if (y + kPrefetchRowsAhead < s.height) {
        const unsigned char* const below = element + kPrefetchRowsAhead * s.pitch;
        if (write) {
          __builtin_prefetch(below, 1);
        } else {
          __builtin_prefetch(below, 0);
        }
      }
      return element;
    }
  }
  return surfaceAddress(surfObject, xBytes, y, size, mode);
}

template <class C>
inline C laneAs(unsigned int bits) {
  if constexpr (std::is_floating_point<C>::value) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  } else {
    return static_cast<C>(static_cast<int>(bits));
  }
}

template <class T>
struct TexelFrom;
#define CUDA_STANDIN_TEXEL1(T, C) \
  template <>                     \
  struct TexelFrom<T> {           \
    static T get(const TexelLanes& l) { return static_cast<T>(laneAs<C>(l.lane[0])); } \
  };
#define CUDA_STANDIN_TEXELV1(T, C) \
  template <>                      \
  struct TexelFrom<T> {            \
    static T get(const TexelLanes& l) { return T{laneAs<C>(l.lane[0])}; } \
  };
#define CUDA_STANDIN_TEXEL2(T, C) \
  template <>                     \
  struct TexelFrom<T> {           \
    static T get(const TexelLanes& l) { return T{laneAs<C>(l.lane[0]), laneAs<C>(l.lane[1])}; } \
  };
#define CUDA_STANDIN_TEXEL4(T, C)                                                       \
  template <>                                                                           \
  struct TexelFrom<T> {                                                                 \
    static T get(const TexelLanes& l) {                                                 \
      return T{laneAs<C>(l.lane[0]), laneAs<C>(l.lane[1]), laneAs<C>(l.lane[2]),        \
               laneAs<C>(l.lane[3])};                                                   \
    }                                                                                   \
  };
CUDA_STANDIN_TEXEL1(float, float)
CUDA_STANDIN_TEXEL1(int, int)
CUDA_STANDIN_TEXEL1(unsigned int, unsigned int)
CUDA_STANDIN_TEXEL1(short, short)
CUDA_STANDIN_TEXEL1(unsigned short, unsigned short)
CUDA_STANDIN_TEXEL1(signed char, signed char)
CUDA_STANDIN_TEXEL1(unsigned char, unsigned char)
CUDA_STANDIN_TEXELV1(float1, float)
CUDA_STANDIN_TEXELV1(int1, int)
CUDA_STANDIN_TEXELV1(uint1, unsigned int)
CUDA_STANDIN_TEXELV1(uchar1, unsigned char)
CUDA_STANDIN_TEXEL2(float2, float)
CUDA_STANDIN_TEXEL2(int2, int)
CUDA_STANDIN_TEXEL2(uint2, unsigned int)
CUDA_STANDIN_TEXEL2(short2, short)
CUDA_STANDIN_TEXEL2(ushort2, unsigned short)
CUDA_STANDIN_TEXEL2(char2, signed char)
CUDA_STANDIN_TEXEL2(uchar2, unsigned char)
CUDA_STANDIN_TEXEL4(float4, float)
CUDA_STANDIN_TEXEL4(int4, int)
CUDA_STANDIN_TEXEL4(uint4, unsigned int)
CUDA_STANDIN_TEXEL4(short4, short)
CUDA_STANDIN_TEXEL4(ushort4, unsigned short)
CUDA_STANDIN_TEXEL4(char4, signed char)
CUDA_STANDIN_TEXEL4(uchar4, unsigned char)
#undef CUDA_STANDIN_TEXEL1
#undef CUDA_STANDIN_TEXELV1
#undef CUDA_STANDIN_TEXEL2
#undef CUDA_STANDIN_TEXEL4

}  // namespace detail
}  // namespace cuda_standin

// ---------------------------------------------------------------------------
// Barriers and fences
// ---------------------------------------------------------------------------
inline void __syncthreads() { ::cuda_standin::detail::syncThreads(); }
inline int __syncthreads_count(int p) { return ::cuda_standin::detail::syncThreadsCount(p); }
inline int __syncthreads_and(int p) { return ::cuda_standin::detail::syncThreadsAnd(p); }
inline int __syncthreads_or(int p) { return ::cuda_standin::detail::syncThreadsOr(p); }
inline void __threadfence() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
inline void __threadfence_block() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

// ---------------------------------------------------------------------------
// Textures and surfaces
// ---------------------------------------------------------------------------
template <class T>
inline T tex2D(cudaTextureObject_t texObject, float x, float y) {
  ::cuda_standin::detail::TexelLanes lanes;
  if (!::cuda_standin::detail::fetchInline(texObject, x, y, &lanes))
    ::cuda_standin::detail::tex2DFetch(texObject, x, y, &lanes);
  return ::cuda_standin::detail::TexelFrom<T>::get(lanes);
}

template <class T>
inline void tex2D(T* result, cudaTextureObject_t texObject, float x, float y) {
  *result = tex2D<T>(texObject, x, y);
}

template <class T>
inline T surf2Dread(cudaSurfaceObject_t surfObject, int x, int y,
                    cudaSurfaceBoundaryMode mode = cudaBoundaryModeTrap) {
  T value{};
  if (void* p = ::cuda_standin::detail::surfaceElement(surfObject, x, y, sizeof(T), mode, false))
    std::memcpy(&value, p, sizeof(T));
  return value;
}

template <class T>
inline void surf2Dread(T* result, cudaSurfaceObject_t surfObject, int x, int y,
                       cudaSurfaceBoundaryMode mode = cudaBoundaryModeTrap) {
  *result = surf2Dread<T>(surfObject, x, y, mode);
}

template <class T>
inline void surf2Dwrite(T data, cudaSurfaceObject_t surfObject, int x, int y,
                        cudaSurfaceBoundaryMode mode = cudaBoundaryModeTrap) {
  if (void* p = ::cuda_standin::detail::surfaceElement(surfObject, x, y, sizeof(T), mode, true))
    std::memcpy(p, &data, sizeof(T));
}

// ---------------------------------------------------------------------------
// Math intrinsics. The fast-math forms compute the accurate result here; the
// GPU's approximations differ in the last bits, so tests compare with a
// tolerance wherever a kernel uses them.
// ---------------------------------------------------------------------------
inline float __expf(float x) { return expf(x); }
inline float __exp10f(float x) { return powf(10.0f, x); }
inline float __logf(float x) { return logf(x); }
inline float __log2f(float x) { return log2f(x); }
inline float __log10f(float x) { return log10f(x); }
inline float __powf(float x, float y) { return powf(x, y); }
inline float __sinf(float x) { return sinf(x); }
inline float __cosf(float x) { return cosf(x); }
inline float __tanf(float x) { return tanf(x); }
inline void __sincosf(float x, float* s, float* c) {
  *s = sinf(x);
  *c = cosf(x);
}
inline float __fdividef(float x, float y) { return x / y; }
inline float fdividef(float x, float y) { return x / y; }
inline float __saturatef(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
inline float rsqrtf(float x) { return 1.0f / sqrtf(x); }
inline float __frsqrt_rn(float x) { return 1.0f / sqrtf(x); }
inline float __fsqrt_rn(float x) { return sqrtf(x); }
inline float __frcp_rn(float x) { return 1.0f / x; }
inline float __fadd_rn(float x, float y) { return x + y; }
inline float __fsub_rn(float x, float y) { return x - y; }
inline float __fmul_rn(float x, float y) { return x * y; }
inline float __fdiv_rn(float x, float y) { return x / y; }
inline float __fmaf_rn(float x, float y, float z) { return fmaf(x, y, z); }
inline double rsqrt(double x) { return 1.0 / sqrt(x); }

namespace cuda_standin {
namespace detail {
// Saturating conversions as the hardware performs them (NaN gives 0), written
// so that no out-of-range float-to-int conversion (undefined in C++) happens.
inline int toIntSat(float r) {
  if (!(r == r)) return 0;
  if (r >= 2147483648.0f) return INT_MAX;
  if (r < -2147483648.0f) return INT_MIN;
  return static_cast<int>(r);
}
inline unsigned int toUIntSat(float r) {
  if (!(r == r) || r <= 0.0f) return 0u;
  if (r >= 4294967296.0f) return UINT_MAX;
  return static_cast<unsigned int>(r);
}
}  // namespace detail
}  // namespace cuda_standin

inline int __float2int_rn(float x) { return ::cuda_standin::detail::toIntSat(nearbyintf(x)); }
inline int __float2int_rz(float x) { return ::cuda_standin::detail::toIntSat(truncf(x)); }
inline int __float2int_rd(float x) { return ::cuda_standin::detail::toIntSat(floorf(x)); }
inline int __float2int_ru(float x) { return ::cuda_standin::detail::toIntSat(ceilf(x)); }
inline unsigned int __float2uint_rn(float x) { return ::cuda_standin::detail::toUIntSat(nearbyintf(x)); }
inline unsigned int __float2uint_rz(float x) { return ::cuda_standin::detail::toUIntSat(truncf(x)); }
inline unsigned int __float2uint_rd(float x) { return ::cuda_standin::detail::toUIntSat(floorf(x)); }
inline unsigned int __float2uint_ru(float x) { return ::cuda_standin::detail::toUIntSat(ceilf(x)); }
inline float __int2float_rn(int x) { return static_cast<float>(x); }
inline float __uint2float_rn(unsigned int x) { return static_cast<float>(x); }
inline float __int_as_float(int x) {
  float f;
  std::memcpy(&f, &x, sizeof f);
  return f;
}
inline int __float_as_int(float x) {
  int i;
  std::memcpy(&i, &x, sizeof i);
  return i;
}
inline float __uint_as_float(unsigned int x) {
  float f;
  std::memcpy(&f, &x, sizeof f);
  return f;
}
inline unsigned int __float_as_uint(float x) {
  unsigned int i;
  std::memcpy(&i, &x, sizeof i);
  return i;
}

inline int __popc(unsigned int x) { return __builtin_popcount(x); }
inline int __popcll(unsigned long long x) { return __builtin_popcountll(x); }
inline int __clz(int x) { return x == 0 ? 32 : __builtin_clz(static_cast<unsigned int>(x)); }
inline int __clzll(long long x) {
  return x == 0 ? 64 : __builtin_clzll(static_cast<unsigned long long>(x));
}
inline int __ffs(int x) { return __builtin_ffs(x); }
inline int __ffsll(long long x) { return __builtin_ffsll(x); }
inline unsigned int __brev(unsigned int x) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
  return (x >> 16) | (x << 16);
}
inline int __mul24(int x, int y) {
  return static_cast<int>(static_cast<long long>((x << 8) >> 8) * ((y << 8) >> 8));
}
inline unsigned int __umul24(unsigned int x, unsigned int y) { return (x & 0xFFFFFFu) * (y & 0xFFFFFFu); }
inline int __mulhi(int x, int y) { return static_cast<int>((static_cast<long long>(x) * y) >> 32); }
inline unsigned int __umulhi(unsigned int x, unsigned int y) {
  return static_cast<unsigned int>((static_cast<unsigned long long>(x) * y) >> 32);
}

template <class T>
inline T __ldg(const T* p) {
  return *p;
}

// CUDA's global min/max overloads.
inline int min(int a, int b) { return a < b ? a : b; }
inline int max(int a, int b) { return a > b ? a : b; }
inline unsigned int min(unsigned int a, unsigned int b) { return a < b ? a : b; }
inline unsigned int max(unsigned int a, unsigned int b) { return a > b ? a : b; }
inline long long min(long long a, long long b) { return a < b ? a : b; }
inline long long max(long long a, long long b) { return a > b ? a : b; }
inline unsigned long long min(unsigned long long a, unsigned long long b) { return a < b ? a : b; }
inline unsigned long long max(unsigned long long a, unsigned long long b) { return a > b ? a : b; }
inline float min(float a, float b) { return fminf(a, b); }
inline float max(float a, float b) { return fmaxf(a, b); }
inline double min(double a, double b) { return fmin(a, b); }
inline double max(double a, double b) { return fmax(a, b); }

// ---------------------------------------------------------------------------
// Atomics: blocks run on several OS threads, so these are real atomics.
// ---------------------------------------------------------------------------
#define CUDA_STANDIN_ATOMIC_INT(T)                                                            \
  inline T atomicAdd(T* a, T v) { return __atomic_fetch_add(a, v, __ATOMIC_SEQ_CST); }        \
  inline T atomicSub(T* a, T v) { return __atomic_fetch_sub(a, v, __ATOMIC_SEQ_CST); }        \
  inline T atomicExch(T* a, T v) { return __atomic_exchange_n(a, v, __ATOMIC_SEQ_CST); }      \
  inline T atomicAnd(T* a, T v) { return __atomic_fetch_and(a, v, __ATOMIC_SEQ_CST); }        \
  inline T atomicOr(T* a, T v) { return __atomic_fetch_or(a, v, __ATOMIC_SEQ_CST); }          \
  inline T atomicXor(T* a, T v) { return __atomic_fetch_xor(a, v, __ATOMIC_SEQ_CST); }        \
  inline T atomicCAS(T* a, T cmp, T v) {                                                      \
    __atomic_compare_exchange_n(a, &cmp, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);       \
    return cmp;                                                                               \
  }                                                                                           \
  inline T atomicMin(T* a, T v) {                                                             \
    T old = __atomic_load_n(a, __ATOMIC_SEQ_CST);                                             \
    while (v < old &&                                                                         \
           !__atomic_compare_exchange_n(a, &old, v, true, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) { \
    }                                                                                         \
    return old;                                                                               \
  }                                                                                           \
  inline T atomicMax(T* a, T v) {                                                             \
    T old = __atomic_load_n(a, __ATOMIC_SEQ_CST);                                             \
    while (v > old &&                                                                         \
           !__atomic_compare_exchange_n(a, &old, v, true, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) { \
    }                                                                                         \
    return old;                                                                               \
  }
CUDA_STANDIN_ATOMIC_INT(int)
CUDA_STANDIN_ATOMIC_INT(unsigned int)
CUDA_STANDIN_ATOMIC_INT(unsigned long long)
#undef CUDA_STANDIN_ATOMIC_INT

namespace cuda_standin {
namespace detail {
template <class F, class Op>
inline F atomicFloatOp(F* a, Op op) {
  F old;
  __atomic_load(a, &old, __ATOMIC_SEQ_CST);
  F desired = op(old);
  while (!__atomic_compare_exchange(a, &old, &desired, true, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
    desired = op(old);
  return old;
}
}  // namespace detail
}  // namespace cuda_standin

inline float atomicAdd(float* a, float v) {
  return ::cuda_standin::detail::atomicFloatOp(a, [v](float o) { return o + v; });
}
inline double atomicAdd(double* a, double v) {
  return ::cuda_standin::detail::atomicFloatOp(a, [v](double o) { return o + v; });
}
inline float atomicExch(float* a, float v) {
  float old;
  __atomic_exchange(a, &v, &old, __ATOMIC_SEQ_CST);
  return old;
}
inline unsigned int atomicInc(unsigned int* a, unsigned int limit) {
  return ::cuda_standin::detail::atomicFloatOp(
      a, [limit](unsigned int o) { return o >= limit ? 0u : o + 1u; });
}
inline unsigned int atomicDec(unsigned int* a, unsigned int limit) {
  return ::cuda_standin::detail::atomicFloatOp(
      a, [limit](unsigned int o) { return (o == 0u || o > limit) ? limit : o - 1u; });
}
