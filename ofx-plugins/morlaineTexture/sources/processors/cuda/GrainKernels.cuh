#pragma once
// The grain kernels:
//   k_grainModule_Init           twelve random numbers -> three 2-channel Gaussian noise layers
//   k_grainModule_ShuffleLayers  noise layers -> two 4-channel grain layers (one field per colour)
//   k_sobelFilter                linear working image -> edge magnitude
//   k_grainModule_Exec           grain laid onto the working image, which leaves in ACEScct
// One thread per pixel; threads outside the image (or grain field) do nothing.
//
// Each kernel's arithmetic is in the functions of zvkGrain below, which the
// tests call as they are. Functions that read constant tables are __device__
// (a host function may not read constant memory under nvcc; in the stand-in
// build __device__ is empty). The kernels have external linkage: exactly one
// translation unit of a binary includes this header.
#include <cstdint>
#include <cstring>

#include <cuda_runtime.h>

#include "processors/cuda/AcesCct.cuh"
#include "processors/cuda/CudaHelperStruct_TexSurf.h"
#include "processors/cuda/FastMathForms.cuh"
#include "processors/cuda/HspColour.cuh"
#include "processors/cuda/GamutTables.cuh"
#include "processors/cuda/GrainRandomNumbers.h"
#include "processors/cuda/GrainTables.cuh"
#include "settings/SorvelaneModulesSettings.h"

namespace zvkGrain {

constexpr float kTwoPi = 6.28318548f;

__host__ __device__ inline std::uint32_t floatBits(float v) {
#ifdef __CUDA_ARCH__
  return __float_as_uint(v);
#else
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
#endif
}
__host__ __device__ inline float bitsFloat(std::uint32_t bits) {
#ifdef __CUDA_ARCH__
  return __uint_as_float(bits);
#else
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
#endif
}

__host__ __device__ inline float clamp01(float v) { return fminf(fmaxf(v, 0.0f), 1.0f); }

// u^2 (3 - 2u) for u clamped to [0, 1].
__host__ __device__ inline float smoothstep(float u) {
  const float c = clamp01(u);
  return c * c * (3.0f - 2.0f * c);
}

// Luma of a linear AP1 colour.
__host__ __device__ inline float luma(float3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

// ----------------------------------------------------------------- noise

// The one-at-a-time hash's mixing of a single word and its final avalanche,
// modulo 2^32.
__host__ __device__ inline std::uint32_t hashMix(std::uint32_t h) {
  h *= 1025u;
  h ^= h >> 6;
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  return h;
}

// Pixels per band of the noise counter. Within a band the pixel's counter
// 4n + 1, converted to float and multiplied by a random value, gives a
// distinct product for every pixel; from 2^23 pixels on, neighbouring
// pixels' products round to the same float ever more often (about 11% of
// neighbours up to 2^24, more than half beyond), which would repeat noise
// values in pairs along rows. Larger fields (UHD with fine grain) therefore
// count within a band and fold the band number into the hashed word; the
// first band - every field up to 3840 x 2184 - is untouched by this.
constexpr std::uint32_t kNoiseBandPixels = 1u << 23;

// Uniform value in [0, 1) with 23 bits of resolution for random value r at
// pixel index n = y gw + x.
__host__ __device__ inline float noiseUniform(float r, std::uint32_t n) {
  const std::uint32_t band = n / kNoiseBandPixels;
  const std::uint32_t inBand = n % kNoiseBandPixels;
  const float s = static_cast<float>(static_cast<int>(4u * inBand + 1u));
  std::uint32_t h = floatBits(r * s);
  h ^= band * 0x9E3779B9u;  // 0 in the first band
  h = hashMix(h);
  return bitsFloat((h & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
}

// The cosine branch of the Box-Muller transform; a = 0 becomes 0.0001 so the
// logarithm stays finite.
__host__ __device__ inline float boxMuller(float a, float b) {
  const float a1 = a == 0.0f ? 0.0001f : a;
  return zvkFast::cos(kTwoPi * b) * zvkFast::sqrt(-2.0f * zvkFast::log(a1));
}

struct NoiseTexel {
  float2 layer[3];
};

// Noise layer j (0-based) = (N(u[2j], u[2j+1]), N(u[2j+6], u[2j+7])).
__host__ __device__ inline NoiseTexel noiseAt(const GrainRandomValues& random, std::uint32_t n) {
  float u[12];
  for (int k = 0; k < 12; ++k) u[k] = noiseUniform(random.values[k], n);
  NoiseTexel t;
  for (int j = 0; j < 3; ++j)
    t.layer[j] = make_float2(boxMuller(u[2 * j], u[2 * j + 1]), boxMuller(u[2 * j + 6], u[2 * j + 7]));
  return t;
}

// --------------------------------------------------------------- edges

// Sobel magnitude of the nine lumas (tap k = 3 (dy + 1) + (dx + 1)); not
// normalised: a hard step of height 1 gives 4.
__device__ inline float sobelMagnitude(const float (&tapLuma)[9]) {
  float gx = 0.0f;
  float gy = 0.0f;
  for (int k = 0; k < 9; ++k) {
    gx += Sobel_Gx[k] * tapLuma[k];
    gy += Sobel_Gy[k] * tapLuma[k];
  }
  return zvkFast::sqrt(gx * gx + gy * gy);
}

// f = max(0, 1 - blend min(e^(1/0.7), 1)). The blurred edge map is never
// negative; the guard keeps a stray negative (or NaN) value from turning
// into NaN through the power and removing all grain on the pixel.
__host__ __device__ inline float edgeFactor(float edge, float edgeBlend) {
  const float e = edge > 0.0f ? edge : 0.0f;
  const float shaped = fminf(zvkFast::pow(e, 1.0f / 0.7f), 1.0f);
  return fmaxf(0.0f, 1.0f - edgeBlend * shaped);
}

// ------------------------------------------------------------ amounts

// Grain amount by luminance: linear between (0, L0), (0.045, L1), (0.18, L2),
// (0.72, L3), (2.88, L4), (11.52, 0); the first segment extends below 0;
// none at or above 11.52 and for NaN.
__host__ __device__ inline float zoneAmount(float Y, const ZVK::GrainModuleSettings& g) {
  float ya, yb, la, lb;
  if (Y < 0.045f) {
    ya = 0.0f, yb = 0.045f, la = g.grainLuma0, lb = g.grainLuma1;
  } else if (Y < 0.18f) {
    ya = 0.045f, yb = 0.18f, la = g.grainLuma1, lb = g.grainLuma2;
  } else if (Y < 0.72f) {
    ya = 0.18f, yb = 0.72f, la = g.grainLuma2, lb = g.grainLuma3;
  } else if (Y < 2.88f) {
    ya = 0.72f, yb = 2.88f, la = g.grainLuma3, lb = g.grainLuma4;
  } else if (Y < 11.52f) {
    ya = 2.88f, yb = 11.52f, la = g.grainLuma4, lb = 0.0f;
  } else {
    return 0.0f;
  }
  return la + zvkFast::divide((lb - la) * (Y - ya), yb - ya);
}

// Cross-channel mixing (L.r + d (L.g + L.b), ...), written as
// (1 - d) L.r + d (L.r + L.g + L.b): the same value, but every channel then
// shares one sum, so d = 1 gives three bit-identical channels (colourless
// grain) and d = 0 returns L exactly.
__host__ __device__ inline float3 channelMix(float4 L, float d) {
  const float sum = d * (L.x + L.y + L.z);
  const float keep = 1.0f - d;
  return make_float3(fmaf(keep, L.x, sum), fmaf(keep, L.y, sum), fmaf(keep, L.z, sum));
}

// Weight of grain layer 1 against the low-light layer 2: 0 up to 0.2 times
// the pivot, 1 from 1.6 times it, smooth between. At a pivot of 0 the ramp
// degenerates into a step at luminance 0, which the quotient Y / 0 cannot
// express at Y = 0 itself (0 / 0): there layer 1 is taken, like above 0.
__host__ __device__ inline float lowLightWeight(float Y, float pivot) {
  if (!(pivot > 0.0f)) return Y >= 0.0f ? 1.0f : 0.0f;
  const float u = clamp01(zvkFast::divide(zvkFast::divide(Y, 2.0f * pivot) - 0.1f, 0.7f));
  return clamp01(smoothstep(u));
}

// ------------------------------------------------------------ colouring

// The six moved corners of the RGB cube.
struct CornerVertices {
  float3 R, G, B, C, M, Y;
};

__device__ inline CornerVertices cornerVertices(const ZVK::GrainModuleSettings& g) {
  const float hue[6] = {g.grainTetraHueR, g.grainTetraHueG, g.grainTetraHueB,
                        g.grainTetraHueC, g.grainTetraHueM, g.grainTetraHueY};
  const float sat[6] = {g.grainTetraSatR, g.grainTetraSatG, g.grainTetraSatB,
                        g.grainTetraSatC, g.grainTetraSatM, g.grainTetraSatY};
  float3 v[6];
  for (int i = 0; i < 6; ++i) v[i] = zvkColour::hspToRgb(GrainCorner_BaseHue[i] + hue[i], sat[i], GrainCorner_Brightness2[i]);
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

__host__ __device__ inline float3 add3(float3 a, float3 b) { return make_float3(a.x + b.x, a.y + b.y, a.z + b.z); }
__host__ __device__ inline float3 sub3(float3 a, float3 b) { return make_float3(a.x - b.x, a.y - b.y, a.z - b.z); }
__host__ __device__ inline float3 scale3(float3 a, float s) { return make_float3(a.x * s, a.y * s, a.z * s); }

// Tetrahedral transform of n = (r, g, b) with black, white and the six
// vertices; the tetrahedron by strict comparisons.
__host__ __device__ inline float3 tetrahedral(float3 n, const CornerVertices& v) {
  const float r = n.x, g = n.y, b = n.z;
  const float3 W = make_float3(1.0f, 1.0f, 1.0f);
  float3 a, e1, e2;  // T = s0 a + s1 e1 + s2 e2
  float s0, s1, s2;
  if (r > g) {
    if (g > b) a = v.R, e1 = sub3(v.Y, v.R), e2 = sub3(W, v.Y), s0 = r, s1 = g, s2 = b;
    else if (r > b) a = v.R, e1 = sub3(v.M, v.R), e2 = sub3(W, v.M), s0 = r, s1 = b, s2 = g;
    else a = v.B, e1 = sub3(v.M, v.B), e2 = sub3(W, v.M), s0 = b, s1 = r, s2 = g;
  } else {
    if (b > g) a = v.B, e1 = sub3(v.C, v.B), e2 = sub3(W, v.C), s0 = b, s1 = g, s2 = r;
    else if (b > r) a = v.G, e1 = sub3(v.C, v.G), e2 = sub3(W, v.C), s0 = g, s1 = b, s2 = r;
    else a = v.G, e1 = sub3(v.Y, v.G), e2 = sub3(W, v.Y), s0 = g, s1 = r, s2 = b;
  }
  return add3(add3(scale3(a, s0), scale3(e1, s1)), scale3(e2, s2));
}

// -------------------------------------------------------------- CIE L*a*b*

constexpr float kLabEpsilon = 0.008856f;
constexpr float kLabKappa = 903.3f;

__host__ __device__ inline float labF(float t) {
  return t > kLabEpsilon ? cbrtf(t) : zvkFast::divide(kLabKappa * t + 16.0f, 116.0f);
}

// Against the white `white`; zero and negative values take the straight
// segments, so grain centred on 0 passes without a root of a negative.
__host__ __device__ inline float3 xyzToLab(float3 xyz, float3 white) {
  const float fx = labF(zvkFast::divide(xyz.x, white.x));
  const float fy = labF(zvkFast::divide(xyz.y, white.y));
  const float fz = labF(zvkFast::divide(xyz.z, white.z));
  return make_float3(116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz));
}

__host__ __device__ inline float labInverseF(float f) {
  const float cube = f * f * f;
  return cube > kLabEpsilon ? cube : zvkFast::divide(116.0f * f - 16.0f, kLabKappa);
}

__host__ __device__ inline float3 labToXyz(float3 lab, float3 white) {
  const float fy = zvkFast::divide(lab.x + 16.0f, 116.0f);
  const float fx = fy + zvkFast::divide(lab.y, 500.0f);
  const float fz = fy - zvkFast::divide(lab.z, 200.0f);
  const float yr = lab.x > kLabKappa * kLabEpsilon ? fy * fy * fy : zvkFast::divide(lab.x, kLabKappa);
  return make_float3(labInverseF(fx) * white.x, yr * white.y, labInverseF(fz) * white.z);
}

__device__ inline float3 acesWhite() { return make_float3(ACESD60_XYZ[0], ACESD60_XYZ[1], ACESD60_XYZ[2]); }

// gc as ACEScct code values -> linear AP1 -> L*a*b* with a*, b* times sat ->
// back into ACEScct code values. At sat = 1 the round trip is the identity:
// it is skipped, which keeps neutral grain exactly neutral (the matrices'
// rounding would tint it in the last bits) and saves the work in the
// common case.
__device__ inline float3 globalSaturation(float3 gc, float sat) {
  if (sat == 1.0f) return gc;
  const float3 white = acesWhite();
  const float3 xyz = zvkColour::mulMat3(AP1_2_XYZ_MAT, zvkColour::acesCctDecode(gc));
  float3 lab = xyzToLab(xyz, white);
  lab.y *= sat;
  lab.z *= sat;
  return zvkColour::acesCctEncode(zvkColour::mulMat3(XYZ_2_AP1_MAT, labToXyz(lab, white)));
}

// -------------------------------------------------------- visualisations

enum GrainVisualisation : int { kVisuSolidGrey = 0, kVisuGradient = 1, kVisuSolidColour = 2, kVisuEdgeGradient = 3 };

// The gradient's ACEScct code value at column x of a frame w wide: 0 to
// 0.414 over the first 4/9, 0.414 up to 5/9, then on with the smaller slope.
__host__ __device__ inline float gradientCode(int x, int w) {
  const int q1 = 4 * w / 9;
  const int q2 = 5 * w / 9;
  float v = x >= q1 ? 0.414f : zvkFast::divide(0.414f * static_cast<float>(x), static_cast<float>(q1));
  if (x > q2) v = zvkFast::divide(0.414f * static_cast<float>(x), static_cast<float>(q2));
  return v;
}

// The coloured test field: mid-grey lightness, chroma 22 in the middle fading
// to none between 0.2 and 0.5 of the frame from the centre, hue in turns.
__device__ inline float3 solidColourLab(int x, int y, int w, int h, float hueTurns) {
  const float grey = zvkColour::acesCctDecode(0.414f);
  const float greyY = zvkFast::divide(grey * (AP1_2_XYZ_MAT[3] + AP1_2_XYZ_MAT[4] + AP1_2_XYZ_MAT[5]), ACESD60_XYZ[1]);
  const float L = 116.0f * labF(greyY) - 16.0f;
  const float dx = zvkFast::divide(static_cast<float>(x), static_cast<float>(w)) - 0.5f;
  const float dy = zvkFast::divide(static_cast<float>(y), static_cast<float>(h)) - 0.5f;
  const float r = zvkFast::sqrt(dx * dx + dy * dy);
  const float chroma = 22.0f * (1.0f - smoothstep(zvkFast::divide(r - 0.2f, 0.3f)));
  const float angle = kTwoPi * hueTurns;
  return make_float3(L, chroma * zvkFast::cos(angle), chroma * zvkFast::sin(angle));
}

__host__ __device__ inline bool showsBackground(const ZVK::GrainModuleSettings& g) {
  return g.grainVisuEnabled && g.grainVisualizeOptions >= kVisuSolidGrey && g.grainVisualizeOptions <= kVisuSolidColour;
}

// Background colour (linear AP1) under the grain: the pixel, or the chosen
// visualisation's field.
__device__ inline float3 background(float3 pixel, int x, int y, int w, int h, const ZVK::GrainModuleSettings& g) {
  if (!showsBackground(g)) return pixel;
  switch (g.grainVisualizeOptions) {
  case kVisuSolidGrey: {
    const float v = zvkColour::acesCctDecode(g.grainVisuSolid);
    return make_float3(v, v, v);
  }
  case kVisuGradient: {
    const float v = zvkColour::acesCctDecode(gradientCode(x, w));
    return make_float3(v, v, v);
  }
  default:
    return zvkColour::mulMat3(XYZ_2_AP1_MAT, labToXyz(solidColourLab(x, y, w, h, g.grainVisuSolid), acesWhite()));
  }
}

// ------------------------------------------------------------ the pixel

// One pixel of k_grainModule_Exec: p the linear working pixel, edge the
// blurred edge map, layer1 / layer2 the resampled grain layers at the pixel.
// Returns the ACEScct pixel with the grain added (alpha 1), or the edge
// visualisation (alpha passed through).
__device__ inline float4 grainPixel(float4 p, float edge, float4 layer1, float4 layer2, int x, int y, int w, int h,
                                    const ZVK::GrainModuleSettings& g) {
  const float3 c = background(make_float3(p.x, p.y, p.z), x, y, w, h, g);
  const float Y = luma(c);
  const float z = zoneAmount(Y, g);
  const float f = edgeFactor(edge, g.grainEdgeBlend);
  if (g.grainVisuEnabled && g.grainVisualizeOptions == kVisuEdgeGradient) {
    const float v = 0.484f * f;
    return make_float4(v, v, v, p.w);
  }
  // The visualisations show the grain on a field of their own: edges of the
  // image underneath do not attenuate it.
  const float k = showsBackground(g) ? g.grainBlend * z : g.grainBlend * z * f;
  const float3 gA = scale3(channelMix(layer1, g.grainDecorrelation), k);
  const float3 gB = scale3(channelMix(layer2, g.grainDecorrelation), k);
  const float s = lowLightWeight(Y, g.grainSeparationPivot);
  const float3 n = add3(gB, scale3(sub3(gA, gB), s));
  const float3 gc = add3(n, scale3(sub3(tetrahedral(n, cornerVertices(g)), n), g.grainCuratedBlend));
  const float3 go = globalSaturation(gc, g.grainGlobalSat);
  const float3 base = zvkColour::acesCctEncode(c);
  return make_float4(base.x + go.x, base.y + go.y, base.z + go.z, 1.0f);
}

}  // namespace zvkGrain

// Three 2-channel noise layers at the grain resolution from the frame's
// twelve random values (passed by value: every frame in flight carries its
// own). The settings record is not read.
__global__ void k_grainModule_Init(int gw, int gh, GrainRandomValues randomValues, cudaSurfaceObject_t noise1,
                                   cudaSurfaceObject_t noise2, cudaSurfaceObject_t noise3,
                                   ZVK::SorvelaneModulesSettings settings) {
  (void)settings;
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= gw || y >= gh) return;
  const auto n = static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(gw) + static_cast<std::uint32_t>(x);
  const zvkGrain::NoiseTexel t = zvkGrain::noiseAt(randomValues, n);
  const int xBytes = x * static_cast<int>(sizeof(float2));
  surf2Dwrite(t.layer[0], noise1, xBytes, y);
  surf2Dwrite(t.layer[1], noise2, xBytes, y);
  surf2Dwrite(t.layer[2], noise3, xBytes, y);
}

// Grain layer 1 = (noise1.x, noise2.x, noise3.x, 1), grain layer 2 the .y
// components: one blurred Gaussian field per colour channel in each.
__global__ void k_grainModule_ShuffleLayers(int gw, int gh, cudaSurfaceObject_t noise1, cudaSurfaceObject_t noise2,
                                            cudaSurfaceObject_t noise3, cudaSurfaceObject_t grainLayer1,
                                            cudaSurfaceObject_t grainLayer2) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= gw || y >= gh) return;
  const int xBytes = x * static_cast<int>(sizeof(float2));
  const float2 a = surf2Dread<float2>(noise1, xBytes, y, cudaBoundaryModeClamp);
  const float2 b = surf2Dread<float2>(noise2, xBytes, y, cudaBoundaryModeClamp);
  const float2 c = surf2Dread<float2>(noise3, xBytes, y, cudaBoundaryModeClamp);
  const int outBytes = x * static_cast<int>(sizeof(float4));
  surf2Dwrite(make_float4(a.x, b.x, c.x, 1.0f), grainLayer1, outBytes, y);
  surf2Dwrite(make_float4(a.y, b.y, c.y, 1.0f), grainLayer2, outBytes, y);
}

// Edge magnitude of the linear working image (read through its texture,
// texel coordinates, clamped: outside taps repeat the edge pixel).
__global__ void k_sobelFilter(int w, int h, cudaTextureObject_t workTexture, cudaSurfaceObject_t edgeSurface) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= w || y >= h) return;
  float tapLuma[9];
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const float4 p = tex2D<float4>(workTexture, texsurf::texelCentre(x + dx), texsurf::texelCentre(y + dy));
      tapLuma[3 * (dy + 1) + (dx + 1)] = zvkGrain::luma(make_float3(p.x, p.y, p.z));
    }
  }
  surf2Dwrite(zvkGrain::sobelMagnitude(tapLuma), edgeSurface, x * static_cast<int>(sizeof(float)), y);
}

// Lays the grain onto the linear working image, which leaves in ACEScct.
__global__ void k_grainModule_Exec(int w, int h, cudaSurfaceObject_t workSurface, cudaSurfaceObject_t edgeSurface,
                                   cudaSurfaceObject_t grainLayer1, cudaSurfaceObject_t grainLayer2,
                                   ZVK::SorvelaneModulesSettings settings) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= w || y >= h) return;
  const int xBytes = x * static_cast<int>(sizeof(float4));
  const float4 p = surf2Dread<float4>(workSurface, xBytes, y);
  const float e = surf2Dread<float>(edgeSurface, x * static_cast<int>(sizeof(float)), y);
  const float4 l1 = surf2Dread<float4>(grainLayer1, xBytes, y, cudaBoundaryModeClamp);
  const float4 l2 = surf2Dread<float4>(grainLayer2, xBytes, y, cudaBoundaryModeClamp);
  float4 out = zvkGrain::grainPixel(p, e, l1, l2, x, y, w, h, settings.grain);
#ifdef SORVELANE_TEST_NUDGED_GRAIN
  // gpu-check's own test bundle: this kernel's arithmetic changed by a factor,
  // which the comparison against the shipped kernel must catch.
  out.x *= SORVELANE_TEST_NUDGED_GRAIN;
#endif
  surf2Dwrite(out, workSurface, xBytes, y);
}
