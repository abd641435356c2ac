// Linear filtering as the texture unit does it, shared by the library's
// general fetch and the inline fetch of float textures clamped on both axes
// (the only kind the plug-in samples), so that both give the same bits.
#pragma once

#include <math.h>

#include <cstring>

#include "objects.h"

namespace cuda_standin {
namespace detail {

// Four 32-bit lanes as a texture unit returns them: float bits for float
// formats and normalised reads, integer values for element-type integer reads.
struct TexelLanes {
  unsigned int lane[4];
};

inline unsigned int floatBits(float f) {
  unsigned int u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The unit keeps the interpolation weight in 9-bit fixed point with 8
// fractional bits. frac is in [0, 1]: adding and subtracting 2^23 rounds to
// an integer in the current (kernel: nearest-even) mode, as nearbyint does,
// without a library call.
inline float quantizeWeight(float frac) {
  const float scaled = frac * 256.0f;
  return ((scaled + 8388608.0f) - 8388608.0f) / 256.0f;
}

// Whether the unit rounds the fraction or truncates it is not documented.
// The stand-in rounds; kernels compiled with
// CUDA_STANDIN_TRUNCATED_FILTER_WEIGHTS truncate in their inline fetches
// instead (gpu-check's test bundle, which a GPU of either kind must match):
// a sample a hair before a texel centre then takes 1/256 of the texel
// before it.
inline float truncatedWeight(float frac) {
  return static_cast<float>(static_cast<int>(frac * 256.0f)) / 256.0f;
}

inline float filterWeight(float frac) {
#ifdef CUDA_STANDIN_TRUNCATED_FILTER_WEIGHTS
  return truncatedWeight(frac);
#else
  return quantizeWeight(frac);
#endif
}

// The four texels around the sample point, weighted; a and b are the
// quantised weights along x and y.
inline float bilinear(float a, float b, float t00, float t10, float t01, float t11) {
  return (1.0f - a) * (1.0f - b) * t00 + a * (1.0f - b) * t10 + (1.0f - a) * b * t01 + a * b * t11;
}

// Coordinates below this magnitude are floored exactly by an integer
// conversion; others (and NaN) take the library's general fetch.
constexpr float kInlineCoordinateLimit = 8388608.0f;

inline int clampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// floor(v) for |v| < 2^23, as floorf gives it (a zero keeps v's sign).
inline float floorSmall(float v) {
  float t = static_cast<float>(static_cast<int>(v));
  if (t > v) t -= 1.0f;
  return t == 0.0f ? copysignf(0.0f, v) : t;
}

template <int Channels>
inline void readFloatTexel(const Sampler& s, int i, int j, float out[4]) {
  const unsigned char* e = s.data + static_cast<size_t>(j) * s.pitch +
                           static_cast<size_t>(i) * (Channels * sizeof(float));
  std::memcpy(out, e, Channels * sizeof(float));
  for (int c = Channels; c < 4; ++c) out[c] = 0.0f;  // channels the format lacks
}

// Rows this far below a fetch are requested from memory ahead of use.
// Threads that follow one another here often walk down a column (vertical
// filter passes, the rows of a 2D block), and a row of an image lies in
// another page than the row above it, where the processor's own prefetch
// does not follow.
constexpr int kPrefetchRowsAhead = 8;

template <int Channels>
inline void prefetchBelow(const Sampler& s, int i, int j) {
  const int ahead = clampIndex(j + kPrefetchRowsAhead, s.height);
  __builtin_prefetch(s.data + static_cast<size_t>(ahead) * s.pitch +
                     static_cast<size_t>(i) * (Channels * sizeof(float)));
}

template <int Channels>
__attribute__((always_inline)) inline void linearClampFetch(const Sampler& s, float xb, float yb,
                                                            TexelLanes* out) {
  const float fx = floorSmall(xb), fy = floorSmall(yb);
  const float a = filterWeight(xb - fx), b = filterWeight(yb - fy);
  const int i = static_cast<int>(fx), j = static_cast<int>(fy);
  const int i0 = clampIndex(i, s.width), i1 = clampIndex(i + 1, s.width);
  const int j0 = clampIndex(j, s.height), j1 = clampIndex(j + 1, s.height);
  prefetchBelow<Channels>(s, i0, j1);
  float t00[4], t10[4], t01[4], t11[4];
  readFloatTexel<Channels>(s, i0, j0, t00);
  readFloatTexel<Channels>(s, i1, j0, t10);
  readFloatTexel<Channels>(s, i0, j1, t01);
  readFloatTexel<Channels>(s, i1, j1, t11);
  for (int c = 0; c < 4; ++c) out->lane[c] = floatBits(bilinear(a, b, t00[c], t10[c], t01[c], t11[c]));
}

// The fetch of a float, linear, clamped texture inline; false when the
// texture or the coordinates need the general fetch.
__attribute__((always_inline)) inline bool fetchInline(unsigned long long texObject, float x, float y, TexelLanes* out) {
  const ObjectSlot* slot = findObject(texObject, ObjectType::Texture);
  if (!slot) return false;
  const Sampler& s = slot->sampler;
  noteRead(slot, s);
  if (!s.floatLinearClamp) return false;
  if (s.normalizedCoords) {
    x *= static_cast<float>(s.width);
    y *= static_cast<float>(s.height);
  }
  const float xb = x - 0.5f, yb = y - 0.5f;
  if (!(fabsf(xb) < kInlineCoordinateLimit && fabsf(yb) < kInlineCoordinateLimit)) return false;
  switch (s.channels) {
    case 1: linearClampFetch<1>(s, xb, yb, out); return true;
    case 2: linearClampFetch<2>(s, xb, yb, out); return true;
    case 4: linearClampFetch<4>(s, xb, yb, out); return true;
    default: return false;
  }
}

}  // namespace detail
}  // namespace cuda_standin
