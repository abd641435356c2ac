// The grain kernels on small images made here (TexSurf images as the render
// function passes them), against double-precision references written from
// the formulas (GrainReference.h), and the arithmetic functions the kernels
// are made of at the values where their behaviour changes.
//
// Tolerances: the noise's uniforms are integer arithmetic and must match
// bit for bit; the Gaussian values go through a float log, sqrt and cos
// (values up to about 4.3, relative error a few 1e-7), hence 1e-5. An
// Exec output is an ACEScct code of order 0.1 to 1 plus a grain of order
// 0.01 that went through decode, two matrix products, L*a*b* and back
// (about 30 single-precision steps, the steepest being the ACEScct toe,
// slope 10.5): errors seen stay below 3e-6; 2e-5 leaves margin for the
// GPU's fast forms.
#include <gtest/gtest.h>

#include <zvk_launch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CudaHelperStruct_TexSurf.h"
#include "GrainReference.h"
#include "processors/cuda/GrainKernels.cuh"

namespace {

constexpr double kNoiseTol = 1e-5;
constexpr double kExecTol = 2e-5;

const dim3 kBlock(32, 32, 1);
dim3 gridFor(int w, int h) { return dim3((w + 31) / 32, (h + 31) / 32, 1); }

template <class T>
void upload(TexSurf& image, const std::vector<T>& texels) {
  ASSERT_EQ(cudaMemcpy2DToArray(image.array, 0, 0, texels.data(), sizeof(T) * image.width, sizeof(T) * image.width,
                                image.height, cudaMemcpyHostToDevice),
            cudaSuccess);
}
template <class T>
std::vector<T> download(const TexSurf& image) {
  std::vector<T> texels(size_t(image.width) * image.height);
  EXPECT_EQ(cudaMemcpy2DFromArray(texels.data(), sizeof(T) * image.width, image.array, 0, 0, sizeof(T) * image.width,
                                  image.height, cudaMemcpyDeviceToHost),
            cudaSuccess);
  return texels;
}
void finish() { ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess); }

bool sameBits(const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

GrainRandomValues randomValues(std::uint32_t seed) {
  std::mt19937 rng;
  return drawGrainRandomValues(rng, seed);
}

// ---------------------------------------------------------------- Init

struct NoiseField {
  std::vector<float2> layer[3];
};

NoiseField runInit(int gw, int gh, const GrainRandomValues& random) {
  TexSurf n0(gw, gh, nullptr, 2), n1(gw, gh, nullptr, 2), n2(gw, gh, nullptr, 2);
  ZVK_LAUNCH(k_grainModule_Init, gridFor(gw, gh), kBlock, 0, nullptr)
  (gw, gh, random, n0.surface, n1.surface, n2.surface, ZVK::SorvelaneModulesSettings());
  finish();
  return {{download<float2>(n0), download<float2>(n1), download<float2>(n2)}};
}

TEST(GrainInit, EachTexelIsTheHashedBoxMullerOfItsIndex) {
  const int gw = 37, gh = 29;  // not a multiple of the block: the last blocks are partial
  GrainRandomValues random = randomValues(3);
  random.values[4] = 0.0f;  // a zero random value: every product 0, hashed like any other word
  const NoiseField field = runInit(gw, gh, random);
  for (int y = 0; y < gh; ++y) {
    for (int x = 0; x < gw; ++x) {
      const auto n = static_cast<std::uint32_t>(y * gw + x);
      double u[12];
      for (int k = 0; k < 12; ++k) u[k] = grainRef::uniformOneCounter(random.values[k], n);
      for (int j = 0; j < 3; ++j) {
        const float2 got = field.layer[j][n];
        EXPECT_NEAR(got.x, grainRef::gaussian(u[2 * j], u[2 * j + 1]), kNoiseTol) << x << "," << y << " layer " << j;
        EXPECT_NEAR(got.y, grainRef::gaussian(u[2 * j + 6], u[2 * j + 7]), kNoiseTol) << x << "," << y;
      }
    }
  }
}

TEST(GrainInit, SameValuesGiveTheSameNoiseAndANewSeedNewNoiseEverywhere) {
  const int gw = 40, gh = 33;
  const NoiseField a = runInit(gw, gh, randomValues(11));
  const NoiseField b = runInit(gw, gh, randomValues(11));
  const NoiseField c = runInit(gw, gh, randomValues(12));
  size_t same = 0;
  for (int j = 0; j < 3; ++j) {
    EXPECT_TRUE(sameBits(a.layer[j].data(), b.layer[j].data(), a.layer[j].size() * sizeof(float2))) << j;
    for (size_t i = 0; i < a.layer[j].size(); ++i) same += a.layer[j][i].x == c.layer[j][i].x;
  }
  EXPECT_EQ(same, 0u) << "a new seed must change every texel";
}

// Mean 0 and variance 1 per field; the six fields (three layers, two
// components) uncorrelated with each other and with their right-hand
// neighbour. 65536 samples: the standard error of a mean or correlation is
// 0.004, of a variance 0.0055; bounds at about five of those.
TEST(GrainInit, EveryFieldIsStandardNormalAndIndependent) {
  const int gw = 256, gh = 256;
  for (std::uint32_t seed : {0u, 77u}) {
    const NoiseField field = runInit(gw, gh, randomValues(seed));
    std::vector<std::vector<double>> f;
    for (int j = 0; j < 3; ++j) {
      std::vector<double> xs, ys;
      for (const float2& v : field.layer[j]) xs.push_back(v.x), ys.push_back(v.y);
      f.push_back(xs);
      f.push_back(ys);
    }
    const double N = double(gw) * gh;
    const auto mean = [N](const std::vector<double>& v) {
      double s = 0;
      for (double x : v) s += x;
      return s / N;
    };
    const auto corr = [&](const std::vector<double>& a, const std::vector<double>& b, int shift) {
      const double ma = mean(a), mb = mean(b);
      double sab = 0, saa = 0, sbb = 0;
      for (size_t i = 0; i + shift < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i + shift] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i + shift] - mb) * (b[i + shift] - mb);
      }
      return sab / std::sqrt(saa * sbb);
    };
    for (size_t i = 0; i < f.size(); ++i) {
      const double m = mean(f[i]);
      double var = 0;
      for (double x : f[i]) var += (x - m) * (x - m);
      var /= N - 1;
      EXPECT_NEAR(m, 0.0, 0.02) << "field " << i << " seed " << seed;
      EXPECT_NEAR(var, 1.0, 0.03) << "field " << i << " seed " << seed;
      EXPECT_NEAR(corr(f[i], f[i], 1), 0.0, 0.02) << "neighbours, field " << i;
      EXPECT_NEAR(corr(f[i], f[i], gw), 0.0, 0.02) << "rows, field " << i;
      for (size_t k = i + 1; k < f.size(); ++k) EXPECT_NEAR(corr(f[i], f[k], 0), 0.0, 0.02) << i << " vs " << k;
    }
  }
}

TEST(GrainNoise, AUniformOfZeroBecomesOneTenThousandth) {
  EXPECT_NEAR(zvkGrain::boxMuller(0.0f, 0.0f), std::sqrt(-2 * std::log(0.0001)), 1e-5);
  EXPECT_NEAR(zvkGrain::boxMuller(0.0f, 0.5f), -std::sqrt(-2 * std::log(0.0001)), 1e-5);
  EXPECT_NEAR(zvkGrain::boxMuller(0.5f, 0.25f), 0.0, 1e-6);
  EXPECT_NEAR(zvkGrain::boxMuller(std::exp(-0.5f), 0.0f), 1.0, 1e-6);
}

// Fields up to 2^23 texels hash the float product of one pixel counter bit
// for bit; with that one counter larger fields would repeat neighbouring
// noise values (the float products collide), so they count in bands instead.
TEST(GrainNoise, LargeFieldsKeepNeighbouringValuesDistinct) {
  const GrainRandomValues random = randomValues(5);
  std::mt19937 pick(9);
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t n = i < 3 ? std::uint32_t(i) * ((1u << 23) - 1) / 2 : pick() % (1u << 23);
    for (float r : random.values) ASSERT_EQ(zvkGrain::noiseUniform(r, n), grainRef::uniformOneCounter(r, n)) << n;
  }
  size_t oneCounterRepeats = 0, repeats = 0, pairs = 0;
  for (std::uint32_t start : {1u << 23, 3u << 23, 1u << 25}) {
    for (std::uint32_t n = start; n < start + 20000; ++n) {
      for (float r : random.values) {
        oneCounterRepeats += grainRef::uniformOneCounter(r, n) == grainRef::uniformOneCounter(r, n + 1);
        repeats += zvkGrain::noiseUniform(r, n) == zvkGrain::noiseUniform(r, n + 1);
        ++pairs;
      }
    }
  }
  EXPECT_GT(oneCounterRepeats, pairs / 10) << "one counter repeats there";
  EXPECT_LT(repeats, pairs / 10000 + 1);
}

// ------------------------------------------------------------- Shuffle

TEST(GrainShuffle, RedGreenBlueComeFromLayersOneTwoThreeXInTheFirstYInTheSecond) {
  const int gw = 5, gh = 3;
  TexSurf n[3] = {{gw, gh, nullptr, 2}, {gw, gh, nullptr, 2}, {gw, gh, nullptr, 2}};
  for (int j = 0; j < 3; ++j) {
    std::vector<float2> t;
    for (int i = 0; i < gw * gh; ++i) t.push_back(make_float2(100.0f * j + i, -100.0f * j - i - 0.5f));
    upload(n[j], t);
  }
  TexSurf g0(gw, gh, nullptr, 4), g1(gw, gh, nullptr, 4);
  ZVK_LAUNCH(k_grainModule_ShuffleLayers, gridFor(gw, gh), kBlock, 0, nullptr)
  (gw, gh, n[0].surface, n[1].surface, n[2].surface, g0.surface, g1.surface);
  finish();
  const auto a = download<float4>(g0), b = download<float4>(g1);
  for (int i = 0; i < gw * gh; ++i) {
    const float4 wantA = make_float4(float(i), 100.0f + i, 200.0f + i, 1.0f);
    const float4 wantB = make_float4(-i - 0.5f, -100.0f - i - 0.5f, -200.0f - i - 0.5f, 1.0f);
    EXPECT_TRUE(sameBits(&a[i], &wantA, sizeof(float4))) << i;
    EXPECT_TRUE(sameBits(&b[i], &wantB, sizeof(float4))) << i;
  }
}

// --------------------------------------------------------------- Sobel

std::vector<float> runSobel(int w, int h, const std::vector<float4>& image) {
  TexSurf work(w, h, nullptr, 4), edge(w, h, nullptr, 1);
  upload(work, image);
  ZVK_LAUNCH(k_sobelFilter, gridFor(w, h), kBlock, 0, nullptr)(w, h, work.texture, edge.surface);
  finish();
  return download<float>(edge);
}

// The operator on the lumas, taps outside the image repeating the edge.
std::vector<double> sobelReference(int w, int h, const std::vector<float4>& image) {
  const int gx[9] = {-1, 0, 1, -2, 0, 2, -1, 0, 1}, gy[9] = {-1, -2, -1, 0, 0, 0, 1, 2, 1};
  std::vector<double> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sx = 0, sy = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const float4 p = image[std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1)];
          const double Y = grainRef::luma({p.x, p.y, p.z});
          sx += gx[3 * (dy + 1) + dx + 1] * Y;
          sy += gy[3 * (dy + 1) + dx + 1] * Y;
        }
      out.push_back(std::hypot(sx, sy));
    }
  return out;
}

TEST(GrainSobel, StepsRampsAndNoiseMatchTheOperatorWithRepeatedEdges) {
  const int w = 9, h = 7;
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const struct {
    const char* name;
    float4 (*pixel)(int x, int y);
  } images[] = {
      {"uniform", [](int, int) { return make_float4(0.3f, 0.3f, 0.3f, 0.2f); }},
      {"vertical step", [](int x, int) { return x < 4 ? make_float4(0, 0, 0, 1) : make_float4(1, 1, 1, 0); }},
      {"horizontal red step", [](int, int y) { return y < 3 ? make_float4(0, 0, 0, 1) : make_float4(1, 0, 0, 1); }},
      {"ramp", [](int x, int y) { return make_float4(0.1f * x, 0.1f * x + 0.05f * y, 0.02f * y, 1); }},
  };
  for (const auto& c : images) {
    std::vector<float4> image;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.push_back(c.pixel(x, y));
    const auto got = runSobel(w, h, image);
    const auto want = sobelReference(w, h, image);
    for (int i = 0; i < w * h; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << c.name << " pixel " << i;
  }
  std::vector<float4> noise;
  for (int i = 0; i < w * h; ++i) noise.push_back(make_float4(unit(rng), unit(rng), unit(rng), unit(rng)));
  const auto got = runSobel(w, h, noise);
  const auto want = sobelReference(w, h, noise);
  for (int i = 0; i < w * h; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << "noise pixel " << i;

  // Unnormalised: 0 on a uniform image, 4 on both sides of a unit step.
  std::vector<float4> step;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) step.push_back(x < 4 ? make_float4(0, 0, 0, 1) : make_float4(1, 1, 1, 1));
  const auto edges = runSobel(w, h, step);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_NEAR(edges[y * w + x], (x == 3 || x == 4) ? 4.0 : 0.0, 1e-5) << x << "," << y;
}

// ------------------------------------------------------- Exec arithmetic

ZVK::GrainModuleSettings lookOf(const grainRef::Look& k) {
  ZVK::GrainModuleSettings g;
  g.grainDecorrelation = float(k.decorrelation);
  g.grainLuma0 = float(k.luma[0]), g.grainLuma1 = float(k.luma[1]), g.grainLuma2 = float(k.luma[2]);
  g.grainLuma3 = float(k.luma[3]), g.grainLuma4 = float(k.luma[4]);
  g.grainEdgeBlend = float(k.edgeBlend);
  g.grainBlend = float(k.blend);
  g.grainGlobalSat = float(k.globalSat);
  g.grainCuratedBlend = float(k.curatedBlend);
  float* hue[6] = {&g.grainTetraHueR, &g.grainTetraHueG, &g.grainTetraHueB,
                   &g.grainTetraHueC, &g.grainTetraHueM, &g.grainTetraHueY};
  float* sat[6] = {&g.grainTetraSatR, &g.grainTetraSatG, &g.grainTetraSatB,
                   &g.grainTetraSatC, &g.grainTetraSatM, &g.grainTetraSatY};
  for (int i = 0; i < 6; ++i) *hue[i] = float(k.hue[i]), *sat[i] = float(k.sat[i]);
  g.grainSeparationPivot = float(k.pivot);
  g.grainVisuEnabled = k.visu;
  g.grainVisualizeOptions = k.option;
  g.grainVisuSolid = float(k.visuSolid);
  return g;
}

// The "35mm A" curated set and the neutral one (">> advanced").
void set35mmA(grainRef::Look& k) {
  const double hue[6] = {0.578, 0.248, 0.009, 0.119, 0.743, -0.009};
  const double sat[6] = {0.55, 0.808, 1.0, 0.863, 0.44, 0.881};
  std::copy(hue, hue + 6, k.hue);
  std::copy(sat, sat + 6, k.sat);
}

TEST(GrainZones, BreakpointsGiveTheirAmountsExactly) {
  grainRef::Look k;
  const double amounts[5] = {0.011, 0.023, 0.037, 0.041, 0.019};
  std::copy(amounts, amounts + 5, k.luma);
  const ZVK::GrainModuleSettings g = lookOf(k);
  const struct {
    float Y;
    float want;
  } exact[] = {{0.0f, g.grainLuma0}, {0.045f, g.grainLuma1}, {0.18f, g.grainLuma2}, {0.72f, g.grainLuma3},
               {2.88f, g.grainLuma4}, {11.52f, 0.0f}, {50.0f, 0.0f}, {NAN, 0.0f}, {INFINITY, 0.0f}};
  for (const auto& c : exact) EXPECT_EQ(zvkGrain::zoneAmount(c.Y, g), c.want) << c.Y;
  for (float Y : {-0.2f, -0.01f, 0.02f, 0.1f, 0.179f, 0.5f, 1.9f, 5.0f, 11.5f})
    EXPECT_NEAR(zvkGrain::zoneAmount(Y, g), grainRef::zone(Y, k), 1e-7) << Y;
  EXPECT_NEAR(zvkGrain::zoneAmount(-0.045f, g), 2 * 0.011 - 0.023, 1e-7) << "the first segment extends below 0";
}

TEST(GrainEdges, EdgeFactorFollowsTheShapedEdgeAndTheBlend) {
  const struct {
    float e, blend;
    double want;
  } cases[] = {{0.0f, 0.4f, 1.0},  {1.0f, 0.4f, 0.6},  {3.0f, 0.4f, 0.6}, {4.0f, 1.0f, 0.0},
               {2.0f, 0.7f, 0.3},  {1.0f, -0.5f, 1.5}, {0.5f, 0.4f, 1 - 0.4 * std::pow(0.5, 1 / 0.7)},
               {0.25f, -1.0f, 1 + std::pow(0.25, 1 / 0.7)}, {-0.001f, 0.4f, 1.0}, {NAN, 0.4f, 1.0}};
  for (const auto& c : cases) EXPECT_NEAR(zvkGrain::edgeFactor(c.e, c.blend), c.want, 1e-6) << c.e << " " << c.blend;
}

TEST(GrainLowLight, LayerTwoBelowAFifthOfThePivotLayerOneFromOnePointSixTimesIt) {
  for (float pivot : {0.055f, 0.2f, 0.4f}) {
    EXPECT_EQ(zvkGrain::lowLightWeight(0.2f * pivot * 0.999f, pivot), 0.0f) << pivot;
    EXPECT_EQ(zvkGrain::lowLightWeight(-1.0f, pivot), 0.0f) << pivot;
    EXPECT_EQ(zvkGrain::lowLightWeight(1.6f * pivot * 1.001f, pivot), 1.0f) << pivot;
    EXPECT_EQ(zvkGrain::lowLightWeight(100.0f, pivot), 1.0f) << pivot;
    EXPECT_NEAR(zvkGrain::lowLightWeight(0.9f * pivot, pivot), 0.5, 1e-6) << "half way at 0.9 pivot";
  }
  // A pivot of 0 (the parameter's minimum): layer 1 from luminance 0 on.
  EXPECT_EQ(zvkGrain::lowLightWeight(0.0f, 0.0f), 1.0f);
  EXPECT_EQ(zvkGrain::lowLightWeight(1e-6f, 0.0f), 1.0f);
  EXPECT_EQ(zvkGrain::lowLightWeight(-1e-6f, 0.0f), 0.0f);
}

TEST(GrainColour, RedVertexOfThe35mmSetIsInTheLastSectorUnwrapped) {
  const float3 v = zvkColour::hspToRgb(1.0f + 0.578f, 0.55f, 0.299f);
  EXPECT_NEAR(v.x, 0.673, 1e-3);
  EXPECT_NEAR(v.y, 0.303, 1e-3);
  EXPECT_NEAR(v.z, -0.981, 1e-3);
  const grainRef::V3 want = grainRef::hspToRgb(1.578, 0.55, std::sqrt(0.299));
  EXPECT_NEAR(v.x, want.r, 1e-5);
  EXPECT_NEAR(v.y, want.g, 1e-5);
  EXPECT_NEAR(v.z, want.b, 1e-5);
}

TEST(GrainColour, HspInverseMatchesTheSectorFormulasAcrossHuesAndSaturations) {
  for (double H = -0.3; H < 1.9; H += 0.037)
    for (double S : {0.0, 0.2, 0.55, 0.9, 0.999, 1.0, 1.3}) {
      const float3 v = zvkColour::hspToRgb(float(H), float(S), float(0.413));
      const grainRef::V3 want = grainRef::hspToRgb(float(H), float(S), std::sqrt(0.413));
      const double tol = 2e-5 * std::max(1.0, std::fabs(want.r) + std::fabs(want.g) + std::fabs(want.b));
      EXPECT_NEAR(v.x, want.r, tol) << H << " " << S;
      EXPECT_NEAR(v.y, want.g, tol) << H << " " << S;
      EXPECT_NEAR(v.z, want.b, tol) << H << " " << S;
    }
}

TEST(GrainColour, TheNeutralSetIsAnExactIdentityTiesIncluded) {
  const zvkGrain::CornerVertices v = zvkGrain::cornerVertices(lookOf(grainRef::Look()));
  const float3 pure[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
  const float3 got[6] = {v.R, v.G, v.B, v.C, v.M, v.Y};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(sameBits(&got[i], &pure[i], sizeof(float3))) << "corner " << i;
  const float3 ns[] = {{0.3f, 0.2f, 0.1f},   {0.3f, 0.1f, 0.2f},  {0.2f, 0.1f, 0.3f},    {0.1f, 0.2f, 0.3f},
                       {0.2f, 0.3f, 0.1f},   {0.1f, 0.3f, 0.2f},  {0.25f, 0.25f, 0.25f}, {0.3f, 0.3f, 0.1f},
                       {0.1f, 0.3f, 0.3f},   {0.3f, -0.1f, 0.3f}, {-0.02f, 0.013f, -0.007f}, {0, 0, 0}};
  for (const float3& n : ns) {
    const float3 t = zvkGrain::tetrahedral(n, v);
    EXPECT_TRUE(sameBits(&t, &n, sizeof(float3))) << n.x << "," << n.y << "," << n.z;
  }
}

TEST(GrainColour, The35mmSetMovesTheSixHueCornersAndKeepsGrey) {
  grainRef::Look k;
  set35mmA(k);
  const zvkGrain::CornerVertices v = zvkGrain::cornerVertices(lookOf(k));
  const grainRef::Corners want = grainRef::corners(k.hue, k.sat);
  const float3 n[7] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0.4f, 0.4f, 0.4f}};
  const grainRef::V3 expect[7] = {want.R, want.G, want.B, want.C, want.M, want.Y, {0.4f, 0.4f, 0.4f}};
  for (int i = 0; i < 7; ++i) {
    const float3 t = zvkGrain::tetrahedral(n[i], v);
    const grainRef::V3 r = grainRef::tetra({n[i].x, n[i].y, n[i].z}, want);
    EXPECT_NEAR(t.x, expect[i].r, 2e-5) << i;
    EXPECT_NEAR(t.y, expect[i].g, 2e-5) << i;
    EXPECT_NEAR(t.z, expect[i].b, 2e-5) << i;
    EXPECT_NEAR(r.r, expect[i].r, 1e-12) << i;  // the reference agrees: a corner maps to its vertex
  }
  EXPECT_GT(std::fabs(v.R.y - 0.0f), 0.1f) << "the curated set moves red";
}

TEST(GrainColour, GlobalSaturationOneGivesBackTheGrainAndZeroMakesItGrey) {
  const float3 grains[] = {{0.01f, -0.02f, 0.005f}, {-0.03f, -0.03f, 0.04f}, {0.2f, 0.1f, 0.6f}, {0, 0, 0}};
  for (const float3& gc : grains) {
    const float3 same = zvkGrain::globalSaturation(gc, 1.0f);
    EXPECT_TRUE(sameBits(&same, &gc, sizeof gc));
    // The whole round trip, at a factor one ulp above 1.
    const float3 roundTrip = zvkGrain::globalSaturation(gc, 1.00000012f);
    EXPECT_NEAR(roundTrip.x, gc.x, 2e-6);
    EXPECT_NEAR(roundTrip.y, gc.y, 2e-6);
    EXPECT_NEAR(roundTrip.z, gc.z, 2e-6);
    const float3 grey = zvkGrain::globalSaturation(gc, 0.0f);
    const float3 lab = zvkGrain::xyzToLab(
        zvkColour::mulMat3(AP1_2_XYZ_MAT, zvkColour::acesCctDecode(grey)), zvkGrain::acesWhite());
    EXPECT_NEAR(lab.y, 0.0, 2e-3);
    EXPECT_NEAR(lab.z, 0.0, 2e-3);
  }
}

// ------------------------------------------------------------ Exec kernel

struct ExecCase {
  float4 p;
  float e;
  float4 l1, l2;
};

// Runs k_grainModule_Exec on a w x h image whose pixels are the cases and
// compares every pixel with the reference.
std::vector<float4> runExec(int w, int h, const std::vector<ExecCase>& cases, const grainRef::Look& k) {
  TexSurf work(w, h, nullptr, 4), edge(w, h, nullptr, 1), g0(w, h, nullptr, 4), g1(w, h, nullptr, 4);
  std::vector<float4> p, l1, l2;
  std::vector<float> e;
  for (const ExecCase& c : cases) p.push_back(c.p), e.push_back(c.e), l1.push_back(c.l1), l2.push_back(c.l2);
  upload(work, p);
  upload(edge, e);
  upload(g0, l1);
  upload(g1, l2);
  ZVK::SorvelaneModulesSettings settings;
  settings.grain = lookOf(k);
  ZVK_LAUNCH(k_grainModule_Exec, gridFor(w, h), kBlock, 0, nullptr)
  (w, h, work.surface, edge.surface, g0.surface, g1.surface, settings);
  finish();
  return download<float4>(work);
}

void expectMatchesReference(int w, int h, const std::vector<ExecCase>& cases, const grainRef::Look& k,
                            const std::string& what) {
  const auto out = runExec(w, h, cases, k);
  for (int i = 0; i < w * h; ++i) {
    const ExecCase& c = cases[i];
    const grainRef::Pixel want = grainRef::exec({c.p.x, c.p.y, c.p.z, c.p.w}, c.e, {c.l1.x, c.l1.y, c.l1.z},
                                                {c.l2.x, c.l2.y, c.l2.z}, i % w, i / w, w, h, k);
    EXPECT_NEAR(out[i].x, want.r, kExecTol) << what << " pixel " << i;
    EXPECT_NEAR(out[i].y, want.g, kExecTol) << what << " pixel " << i;
    EXPECT_NEAR(out[i].z, want.b, kExecTol) << what << " pixel " << i;
    EXPECT_EQ(out[i].w, float(want.a)) << what << " pixel " << i;
  }
}

// Linear grey levels across the zones, edge values from none to strong, and
// grain values of the spread the blurred noise has.
std::vector<ExecCase> mixedCases(int count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 0.6f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float levels[] = {0.0f, 0.004f, 0.011f, 0.03f, 0.045f, 0.09f, 0.18f, 0.4f, 0.72f, 1.5f, 2.88f, 6.0f, 12.0f};
  std::vector<ExecCase> cases;
  for (int i = 0; i < count; ++i) {
    const float Y = levels[i % 13];
    const float tint = 0.3f * (unit(rng) - 0.5f);
    ExecCase c;
    c.p = make_float4(Y * (1 + tint), Y, Y * (1 - tint), unit(rng));
    c.e = (i / 13) % 4 == 0 ? 0.0f : 1.5f * unit(rng);
    c.l1 = make_float4(noise(rng), noise(rng), noise(rng), 1.0f);
    c.l2 = make_float4(noise(rng), noise(rng), noise(rng), 1.0f);
    cases.push_back(c);
  }
  return cases;
}

TEST(GrainExec, MatchesTheReferenceForDefaultAndStrongLooks) {
  const int w = 13, h = 8;
  const auto cases = mixedCases(w * h, 21);
  grainRef::Look defaults;  // the parameters' defaults: amounts 0.05, blend 0.05, "35mm A"
  set35mmA(defaults);
  expectMatchesReference(w, h, cases, defaults, "defaults");

  grainRef::Look strong = defaults;
  strong.blend = 0.2;
  const double amounts[5] = {0.1, 0.08, 0.1, 0.06, 0.03};
  std::copy(amounts, amounts + 5, strong.luma);
  strong.decorrelation = 0.35;
  strong.edgeBlend = 0.9;
  strong.globalSat = 1.7;
  strong.curatedBlend = 0.6;
  strong.pivot = 0.3;
  expectMatchesReference(w, h, cases, strong, "strong");

  grainRef::Look other = strong;
  other.edgeBlend = -0.8;
  other.globalSat = 0.2;
  other.pivot = 0.0;
  const double hue[6] = {-0.4, 0.9, -0.2, 0.3, 0.6, -0.9}, sat[6] = {0.1, 0.95, 0.5, 1.0, 0.0, 0.7};
  std::copy(hue, hue + 6, other.hue);
  std::copy(sat, sat + 6, other.sat);
  expectMatchesReference(w, h, cases, other, "negative edge blend, zero pivot, own colours");
}

TEST(GrainExec, WithoutGrainTheOutputIsTheEncodedInputWithAlphaOne) {
  const int w = 13, h = 4;
  const auto cases = mixedCases(w * h, 5);
  grainRef::Look noBlend;
  set35mmA(noBlend);
  noBlend.blend = 0;
  grainRef::Look noAmounts = noBlend;
  noAmounts.blend = 0.2;
  std::fill(noAmounts.luma, noAmounts.luma + 5, 0.0);
  for (const grainRef::Look& k : {noBlend, noAmounts}) {
    const auto out = runExec(w, h, cases, k);
    for (int i = 0; i < w * h; ++i) {
      const float3 want = zvkColour::acesCctEncode(make_float3(cases[i].p.x, cases[i].p.y, cases[i].p.z));
      EXPECT_NEAR(out[i].x, want.x, 1e-6) << i;
      EXPECT_NEAR(out[i].y, want.y, 1e-6) << i;
      EXPECT_NEAR(out[i].z, want.z, 1e-6) << i;
      EXPECT_EQ(out[i].w, 1.0f) << i;
    }
  }
}

// Grain of layer 1 only or of layer 2 only: which one reaches a pixel shows
// whether its luminance uses the normal or the low-light layer.
TEST(GrainExec, LowLightUsesLayerTwoAndBrightPixelsLayerOne) {
  grainRef::Look k;
  k.blend = 0.2;
  k.pivot = 0.1;
  const float levels[] = {0.0f, 0.019f, 0.02f, 0.161f, 0.3f, 1.0f};  // 0.2 and 1.6 times the pivot around 0.02, 0.16
  const bool usesTwo[] = {true, true, true, false, false, false};
  const bool usesOne[] = {false, false, false, true, true, true};
  for (int layer = 1; layer <= 2; ++layer) {
    std::vector<ExecCase> cases;
    for (float Y : levels) {
      const float4 grain = make_float4(0.9f, -0.7f, 0.4f, 1.0f);
      const float4 none = make_float4(0, 0, 0, 1);
      cases.push_back({make_float4(Y, Y, Y, 1), 0.0f, layer == 1 ? grain : none, layer == 2 ? grain : none});
    }
    const auto out = runExec(6, 1, cases, k);
    for (int i = 0; i < 6; ++i) {
      const float base = zvkColour::acesCctEncode(levels[i]);
      const bool grained = std::fabs(out[i].x - base) > 1e-4f;
      EXPECT_EQ(grained, layer == 1 ? usesOne[i] : usesTwo[i]) << "layer " << layer << " luminance " << levels[i];
    }
  }
}

TEST(GrainExec, FullCorrelationGivesNeutralGrainWithTheNeutralSet) {
  grainRef::Look k;
  k.blend = 0.2;
  k.decorrelation = 1.0;
  const int w = 13, h = 3;
  auto cases = mixedCases(w * h, 8);
  for (auto& c : cases) c.p = make_float4(c.p.y, c.p.y, c.p.y, c.p.w);  // grey pixels
  const auto out = runExec(w, h, cases, k);
  for (int i = 0; i < w * h; ++i) {
    EXPECT_EQ(out[i].x, out[i].y) << i;
    EXPECT_EQ(out[i].y, out[i].z) << i;
  }
  expectMatchesReference(w, h, cases, k, "full correlation");
}

TEST(GrainExec, TheNeutralCuratedChoiceEqualsNoColouringBitForBit) {
  const int w = 13, h = 4;
  const auto cases = mixedCases(w * h, 13);
  grainRef::Look advanced;  // ">> advanced": hues 0, saturations 1
  advanced.blend = 0.2;
  grainRef::Look uncoloured = advanced;
  set35mmA(uncoloured);
  uncoloured.curatedBlend = 0.0;
  grainRef::Look curated = advanced;
  set35mmA(curated);
  const auto a = runExec(w, h, cases, advanced), b = runExec(w, h, cases, uncoloured), c = runExec(w, h, cases, curated);
  EXPECT_TRUE(sameBits(a.data(), b.data(), a.size() * sizeof(float4)));
  EXPECT_FALSE(sameBits(a.data(), c.data(), a.size() * sizeof(float4)));
  expectMatchesReference(w, h, cases, curated, "35mm A");
}

// ------------------------------------------------------- visualisations

TEST(GrainVisualisation, SolidGreyIgnoresTheImageAndItsEdges) {
  grainRef::Look k;
  k.visu = true;
  k.option = 0;
  k.visuSolid = 0.3;
  k.blend = 0;
  const int w = 13, h = 2;
  const auto out = runExec(w, h, mixedCases(w * h, 2), k);
  for (int i = 0; i < w * h; ++i) {
    EXPECT_NEAR(out[i].x, 0.3, 1e-6) << i;
    EXPECT_NEAR(out[i].z, 0.3, 1e-6) << i;
  }
  k.blend = 0.2;
  auto cases = mixedCases(w * h, 2);
  const auto withEdges = runExec(w, h, cases, k);
  for (auto& c : cases) c.e = 0;
  const auto withoutEdges = runExec(w, h, cases, k);
  EXPECT_TRUE(sameBits(withEdges.data(), withoutEdges.data(), withEdges.size() * sizeof(float4)));
  expectMatchesReference(w, h, cases, k, "solid grey with grain");
}

TEST(GrainVisualisation, GradientAtWidthNineHasItsNineCodes) {
  grainRef::Look k;
  k.visu = true;
  k.option = 1;
  k.blend = 0;
  const auto out = runExec(9, 1, mixedCases(9, 3), k);
  const double codes[9] = {0, 0.1035, 0.207, 0.3105, 0.414, 0.414, 0.4968, 0.5796, 0.6624};
  for (int x = 0; x < 9; ++x) {
    EXPECT_NEAR(zvkGrain::gradientCode(x, 9), codes[x], 1e-6) << x;
    EXPECT_NEAR(out[x].y, codes[x], 2e-6) << x;
  }
  for (int x = 0; x < 2; ++x) EXPECT_EQ(zvkGrain::gradientCode(x, 2), 0.414f) << "narrow frames hold 0.414";
  EXPECT_EQ(zvkGrain::gradientCode(0, 1), 0.414f);
  k.blend = 0.2;
  expectMatchesReference(9, 4, mixedCases(36, 3), k, "gradient with grain");
}

TEST(GrainVisualisation, SolidColourIsChromaTwentyTwoInTheMiddleAndGreyOutside) {
  grainRef::Look k;
  k.visu = true;
  k.option = 2;
  k.blend = 0;
  const int w = 21, h = 11;
  for (double hue : {0.0, 0.25, 0.6}) {
    k.visuSolid = hue;
    const auto out = runExec(w, h, mixedCases(w * h, 4), k);
    const auto labAt = [&](int x, int y) {
      const float4 c = out[y * w + x];
      return grainRef::xyzToLab(grainRef::mul(grainRef::AP1_2_XYZ, grainRef::decode(grainRef::V3{c.x, c.y, c.z})));
    };
    const grainRef::V3 centre = labAt(10, 5);  // 10/21 and 5/11 from the top left: 0.03 from the centre
    EXPECT_NEAR(centre.r, 49.6, 0.1) << hue;
    EXPECT_NEAR(std::hypot(centre.g, centre.b), 22.0, 0.01) << hue;
    EXPECT_NEAR(std::atan2(centre.b, centre.g), std::remainder(2 * M_PI * hue, 2 * M_PI), 1e-3) << hue;
    const grainRef::V3 corner = labAt(0, 0);  // 0.707 from the centre
    EXPECT_NEAR(corner.r, centre.r, 1e-3) << hue;
    EXPECT_NEAR(corner.g, 0.0, 1e-3) << hue;
    EXPECT_NEAR(corner.b, 0.0, 1e-3) << hue;
  }
  k.blend = 0.2;
  k.visuSolid = 0.1;
  expectMatchesReference(w, h, mixedCases(w * h, 4), k, "solid colour with grain");
}

TEST(GrainVisualisation, EdgeGradientShowsTheAttenuationWithTheInputsAlpha) {
  grainRef::Look k;
  k.visu = true;
  k.option = 3;
  k.edgeBlend = 0.6;
  const int w = 13, h = 4;
  auto cases = mixedCases(w * h, 6);
  cases[0].e = 0.0f;
  cases[0].p.w = 0.25f;
  const auto out = runExec(w, h, cases, k);
  EXPECT_EQ(out[0].x, 0.484f);
  EXPECT_EQ(out[0].w, 0.25f);
  for (int i = 0; i < w * h; ++i) {
    const double f = grainRef::edgeFactor(cases[i].e, 0.6);
    EXPECT_NEAR(out[i].x, 0.484 * f, 1e-6) << i;
    EXPECT_EQ(out[i].y, out[i].x) << i;
    EXPECT_EQ(out[i].w, cases[i].p.w) << i;
  }
  expectMatchesReference(w, h, cases, k, "edge gradient");
}

}  // namespace
