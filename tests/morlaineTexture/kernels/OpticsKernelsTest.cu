// The diffusion, spatial equalizer and halation kernels on small images,
// against double-precision references written from the formulas
// (OpticsReference.h), and the arithmetic they share with the render stages.
//
// Tolerances: every kernel is a short chain of single-precision steps on
// values of order 1 (the white-point and CIELAB chain of the colour merge is
// the longest, about 40 operations through three matrices and a cube root),
// so float rounding stays within a few 1e-6 relative; the bounds below leave
// a margin of about ten, which also covers the GPU's fast forms (each about
// 2 ulp). Where a formula amplifies (halation's exponential highlight curve),
// the bound is relative to the value.
#include <gtest/gtest.h>

#include <cuda_runtime.h>
#include <zvk_launch.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CudaHelperStruct_TexSurf.h"
#include "OpticsReference.h"
#include "processors/cuda/DiffusionKernels.cuh"
#include "processors/cuda/HalationKernels.cuh"
#include "processors/cuda/SpatialEqualizerKernels.cuh"

namespace {

using opticsRef::V3;

const float4 kSentinel = make_float4(-777.0f, -777.0f, -777.0f, -777.0f);

float4 f4(V3 v, float w = 1.0f) {
  return make_float4(static_cast<float>(v.r), static_cast<float>(v.g), static_cast<float>(v.b), w);
}
std::string str(V3 v) { return "(" + std::to_string(v.r) + ", " + std::to_string(v.g) + ", " + std::to_string(v.b) + ")"; }

// A width × height float4 image whose pixels the test writes and reads.
struct Image {
  TexSurf texSurf;
  Image(int w, int h) : texSurf(static_cast<unsigned>(w), static_cast<unsigned>(h), nullptr, 4) {}
  int width() const { return static_cast<int>(texSurf.width); }
  int height() const { return static_cast<int>(texSurf.height); }
  void write(const std::vector<float4>& pixels) {
    ASSERT_TRUE(texSurf.valid());
    ASSERT_EQ(pixels.size(), size_t(width()) * height());
    ASSERT_EQ(cudaMemcpy2DToArray(texSurf.array, 0, 0, pixels.data(), sizeof(float4) * width(),
                                  sizeof(float4) * width(), height(), cudaMemcpyHostToDevice),
              cudaSuccess);
  }
  std::vector<float4> read() const {
    std::vector<float4> out(size_t(width()) * height());
    EXPECT_EQ(cudaMemcpy2DFromArray(out.data(), sizeof(float4) * width(), texSurf.array, 0, 0,
                                    sizeof(float4) * width(), height(), cudaMemcpyDeviceToHost),
              cudaSuccess);
    return out;
  }
};

// One row image holding the given pixels.
std::unique_ptr<Image> row(const std::vector<float4>& pixels) {
  auto image = std::make_unique<Image>(static_cast<int>(pixels.size()), 1);
  image->write(pixels);
  return image;
}

dim3 gridFor(int w, int h) { return dim3((w + 31) / 32, (h + 31) / 32, 1); }
const dim3 kBlock(32, 32, 1);

void finish() {
  ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
  ASSERT_EQ(cudaGetLastError(), cudaSuccess);
}

void expectNear3(V3 expected, float4 got, double tol, const std::string& what) {
  EXPECT_NEAR(got.x, expected.r, tol) << what << " red; expected " << str(expected);
  EXPECT_NEAR(got.y, expected.g, tol) << what << " green; expected " << str(expected);
  EXPECT_NEAR(got.z, expected.b, tol) << what << " blue; expected " << str(expected);
  EXPECT_EQ(got.w, 1.0f) << what << " alpha";
}

// ============================================================= diffusion

TEST(DiffusionArithmetic, LevelWeightsFollowTheBlendSpread) {
  for (float spread : {1.0f, 2.0f, 3.5f, 5.0f}) {
    for (int i = 0; i < zvkDiffusion::kLevels; ++i) {
      const double expected = opticsRef::levelWeight(i, spread);
      EXPECT_NEAR(zvkDiffusion::levelWeight(i, spread), expected, 1e-6 * expected) << "spread " << spread << " level " << i;
    }
    EXPECT_FLOAT_EQ(zvkDiffusion::levelWeight(0, spread), 0.142f);
  }
  // Spread 5 keeps every level at the same weight.
  EXPECT_FLOAT_EQ(zvkDiffusion::levelWeight(6, 5.0f), 0.142f);
}

TEST(DiffusionArithmetic, ColourArgumentsAreASixthOfTheEnhancement) {
  const struct {
    float sat, temp, tint, strength;
    float chroma, temperature, tintArg, k;
  } cases[] = {{1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f},
               {0.0f, 60.0f, 2.0f, 0.0f, 1.0f - 1.0f / 6.0f, 10.0f, 1.0f / 3.0f, 0.0f},
               {2.0f, -200.0f, -2.0f, 2.0f, 1.0f + 1.0f / 6.0f, -200.0f / 6.0f, -1.0f / 3.0f, 1.0f}};
  for (const auto& c : cases) {
    ZVK::DiffusionModuleSettings d;
    d.colorEnhanceSat = c.sat;
    d.colorEnhanceTemp = c.temp;
    d.colorEnhanceTint = c.tint;
    d.diffusionStrength = c.strength;
    const zvkDiffusion::MergeColorArgs a = zvkDiffusion::mergeColorArgs(d);
    EXPECT_FLOAT_EQ(a.mix, 1.0f);
    EXPECT_FLOAT_EQ(a.chroma, c.chroma) << c.sat;
    EXPECT_FLOAT_EQ(a.temperature, c.temperature) << c.temp;
    EXPECT_FLOAT_EQ(a.tint, c.tintArg) << c.tint;
    EXPECT_FLOAT_EQ(zvkDiffusion::mergeFactor(d), c.k) << c.strength;
  }
}

TEST(DiffusionArithmetic, TheTargetWhiteFollowsTheDaylightLocusAndTheTint) {
  const struct {
    float temperature, tint;
  } cases[] = {{0.0f, 0.5f}, {10.0f, 0.0f}, {-33.3f, 0.0f}, {33.3f, -0.333f}, {-10.0f, 0.25f}};
  for (const auto& c : cases) {
    double wx, wy;
    opticsRef::targetWhite(c.temperature, c.tint, wx, wy);
    const float2 w = zvkDiffusion::targetWhite(c.temperature, c.tint);
    EXPECT_NEAR(w.x, wx, 2e-6) << c.temperature << " " << c.tint;
    EXPECT_NEAR(w.y, wy, 2e-6) << c.temperature << " " << c.tint;
  }
  // Temperature 0 puts the daylight white on the reference; the tint alone moves it.
  const float2 plain = zvkDiffusion::targetWhite(0.0f, 1e-30f);
  EXPECT_NEAR(plain.x, zvkDiffusion::kReferenceWhiteX, 2e-6);
  EXPECT_NEAR(plain.y, zvkDiffusion::kReferenceWhiteY, 2e-6);
}

class DiffusionKernels : public ::testing::Test {
 protected:
  // Pixels of the colour tests: neutral, saturated, dark, bright, negative.
  const std::vector<V3> a_ = {{0.2, 0.2, 0.2}, {0.05, 0.9, 0.1}, {0.0, 0.0, 0.0}, {3.0, 1.0, 0.5}, {-0.02, 0.01, 0.3}, {0.5, 0.5, 0.5}};
  const std::vector<V3> b_ = {{0.18, 0.18, 0.18}, {0.8, 0.1, 0.05}, {0.0, 0.0, 0.0}, {2.0, 1.5, 0.2}, {0.01, -0.03, 0.4}, {0.001, 0.002, 0.003}};

  std::vector<float4> mergeColor(float mix, float chroma, float temperature, float tint) {
    std::vector<float4> pa, pb;
    for (size_t i = 0; i < a_.size(); ++i) {
      pa.push_back(f4(a_[i], 0.25f));
      pb.push_back(f4(b_[i], 0.5f));
    }
    auto A = row(pa), B = row(pb);
    Image out(static_cast<int>(a_.size()), 1);
    out.write(std::vector<float4>(a_.size(), kSentinel));
    ZVK_LAUNCH(k_diffusionModule_MergeColor, gridFor(out.width(), 1), kBlock, 0, 0)
    (out.width(), 1, mix, chroma, temperature, tint, A->texSurf.texture, B->texSurf.texture, out.texSurf.surface);
    finish();
    return out.read();
  }
};

TEST_F(DiffusionKernels, WithoutColourShiftALevelIsTheLighterOfTheTwo) {
  const std::vector<float4> got = mergeColor(1.0f, 1.0f, 0.0f, 0.0f);
  for (size_t i = 0; i < a_.size(); ++i) {
    const V3 expected = {std::max(a_[i].r, b_[i].r), std::max(a_[i].g, b_[i].g), std::max(a_[i].b, b_[i].b)};
    expectNear3(expected, got[i], 2e-6 * (1.0 + std::abs(expected.r) + std::abs(expected.g) + std::abs(expected.b)),
                "pixel " + std::to_string(i));
  }
}

TEST_F(DiffusionKernels, TheColourMergeShiftsWhitePointAndChromaAsTheFormulasSay) {
  const struct {
    float chroma, temperature, tint;
    const char* what;
  } cases[] = {{1.0f + 1.0f / 6.0f, 0.0f, 0.0f, "saturation 2"},
               {1.0f - 1.0f / 6.0f, 0.0f, 0.0f, "saturation 0"},
               {1.0f, 10.0f, 0.0f, "temperature 60 (daylight branch up to 7000 K)"},
               {1.0f, -200.0f / 6.0f, 0.0f, "temperature -200 (branch above 7000 K)"},
               {1.0f, 0.0f, 1.0f / 3.0f, "tint alone"},
               {0.9f, 20.0f, -0.25f, "all three"}};
  for (const auto& c : cases) {
    // mix 1 (the stage's) and a partial mix, which shows the shifted colour itself.
    for (float mix : {1.0f, 0.0f}) {
      const std::vector<float4> got = mergeColor(mix, c.chroma, c.temperature, c.tint);
      for (size_t i = 0; i < a_.size(); ++i) {
        const V3 expected = opticsRef::mergeColor(a_[i], b_[i], mix, c.chroma, c.temperature, c.tint);
        expectNear3(expected, got[i], 1e-5 * (1.0 + std::abs(expected.r) + std::abs(expected.g) + std::abs(expected.b)),
                    std::string(c.what) + ", mix " + std::to_string(mix) + ", pixel " + std::to_string(i));
      }
    }
  }
}

TEST_F(DiffusionKernels, ChromaLeavesGreyAloneAndScalesColour) {
  // Neutral AP1 is the ACES white, where CIELAB has no chroma to scale.
  const std::vector<float4> twice = mergeColor(0.0f, 2.0f, 0.0f, 0.0f);
  EXPECT_NEAR(twice[0].x, 0.18, 2e-6);
  EXPECT_NEAR(twice[0].y, 0.18, 2e-6);
  EXPECT_NEAR(twice[0].z, 0.18, 2e-6);
  // A saturated red moves away from grey: its green and blue fall.
  EXPECT_GT(twice[1].x, 0.8f);
  EXPECT_LT(twice[1].y, 0.1f);
}

TEST(DiffusionMerge, StrengthMixesTheLightenedGlowIntoTheFrameAndReencodes) {
  const std::vector<V3> glow = {{0.5, 0.1, 0.0}, {0.0, 0.0, 0.0}, {2.0, 2.0, 2.0}, {-0.01, 0.3, 0.004}};
  const std::vector<V3> frame = {{0.2, 0.2, 0.2}, {0.0, 0.0, 0.0}, {1.0, 3.0, 0.001}, {0.005, 0.1, 0.006}};
  std::vector<float4> pa, pb;
  for (size_t i = 0; i < glow.size(); ++i) {
    pa.push_back(f4(glow[i], 0.0f));
    pb.push_back(f4(frame[i], 0.0f));
  }
  auto A = row(pa), B = row(pb);
  for (float k : {0.0f, 0.3f, 0.5f, 1.0f}) {
    Image out(static_cast<int>(glow.size()), 1);
    ZVK_LAUNCH(k_diffusionModule_Merge, gridFor(out.width(), 1), kBlock, 0, 0)
    (out.width(), 1, k, A->texSurf.texture, B->texSurf.texture, out.texSurf.surface);
    finish();
    const std::vector<float4> got = out.read();
    for (size_t i = 0; i < glow.size(); ++i)
      expectNear3(opticsRef::finalMerge(glow[i], frame[i], k), got[i], 2e-6, "k " + std::to_string(k) + " pixel " + std::to_string(i));
    // Linear zero comes back as the encoded zero, whatever k.
    EXPECT_NEAR(got[1].x, 0.0729055, 1e-7);
  }
}

// ===================================================== spatial equalizer

TEST(SpatialEqualizerArithmetic, EachLevelTakesItsZonesGainAndExponent) {
  ZVK::FreqSepModuleSettings f;
  f.zoneGain1 = -2.0f;
  f.zoneGain2 = 1.0f;
  f.zoneGain3 = -1.0f;
  f.zoneGain4 = 0.5f;
  f.zoneGain5 = 2.0f;
  f.zoneGain6 = -0.7f;
  const opticsRef::Gains gains = {{0, -2.0, 1.0, -1.0, 0.5, 2.0, -0.7}};
  for (int level = 0; level <= 6; ++level) {
    double fe, ee;
    opticsRef::levelFactors(level, gains, fe, ee);
    const zvkFreqSep::LevelFactors k = zvkFreqSep::levelFactors(level, f);
    EXPECT_NEAR(k.gain, fe, 1e-7) << "level " << level;
    EXPECT_NEAR(k.exponent, ee, 1e-7) << "level " << level;
  }
  // Worked pairs: gain 1 on a middle zone is 1.5 with 1/1.1; -1 is 0.5 with 1/0.9.
  EXPECT_FLOAT_EQ(zvkFreqSep::levelFactors(5, f).gain, 1.5f);
  EXPECT_FLOAT_EQ(zvkFreqSep::levelFactors(5, f).exponent, 1.0f / 1.1f);
  EXPECT_FLOAT_EQ(zvkFreqSep::levelFactors(4, f).gain, 0.5f);
  EXPECT_FLOAT_EQ(zvkFreqSep::levelFactors(4, f).exponent, 1.0f / 0.9f);
}

TEST(SpatialEqualizerArithmetic, TheSignedPowerKeepsTheSignAndZero) {
  EXPECT_EQ(zvkFreqSep::spow(0.0f, 0.9f), 0.0f);
  EXPECT_NEAR(zvkFreqSep::spow(-0.25f, 0.5f), -0.5f, 1e-7);
  EXPECT_NEAR(zvkFreqSep::spow(0.25f, 0.5f), 0.5f, 1e-7);
  EXPECT_NEAR(zvkFreqSep::spow(-0.03f, 1.0f / 1.1f), -std::pow(0.03, 1 / 1.1), 1e-7);
}

TEST(SpatialEqualizerArithmetic, TheBandViewShowsTheFinestBandFirstAndStopsAtTheCoarsest) {
  const struct {
    int index, level;
  } cases[] = {{1, 6}, {2, 5}, {3, 4}, {5, 2}, {6, 1}, {7, 1}, {40, 1}};
  for (const auto& c : cases) EXPECT_EQ(zvkFreqSep::bandViewLevel(c.index), c.level) << c.index;
  ZVK::FreqSepModuleSettings f;
  f.showZone = true;
  f.showZoneIndex = 0;
  EXPECT_FALSE(zvkFreqSep::bandViewActive(f));
  f.showZoneIndex = 1;
  EXPECT_TRUE(zvkFreqSep::bandViewActive(f));
  f.showZone = false;
  EXPECT_FALSE(zvkFreqSep::bandViewActive(f));
}

class SpatialEqualizerKernels : public ::testing::Test {
 protected:
  // Band pixels of the split: mixed signs, grey, one channel, zero.
  const std::vector<V3> band_ = {{0.03, -0.01, 0.02}, {-0.05, -0.05, -0.05}, {0.0, 0.0, 0.0},
                                 {0.0, 0.08, 0.0},   {0.2, -0.3, 0.1},     {-0.004, 0.0, 0.006}};
  const std::vector<V3> acc_ = {{0.4, 0.41, 0.39}, {0.2, 0.3, 0.1}, {0.5, 0.5, 0.5},
                                {0.05, 0.6, 0.7},  {0.9, 0.1, 0.3}, {0.0, 0.0, 0.0}};

  std::vector<float4> gains(int level, const ZVK::SorvelaneModulesSettings& s) {
    std::vector<float4> pb, pa;
    for (size_t i = 0; i < band_.size(); ++i) {
      pb.push_back(f4(band_[i], 0.3f));
      pa.push_back(f4(acc_[i], 0.7f));
    }
    auto band = row(pb), acc = row(pa);
    ZVK_LAUNCH(k_freqSepModule_Gains, gridFor(acc->width(), 1), kBlock, 0, 0)
    (acc->width(), 1, level, band->texSurf.surface, acc->texSurf.surface, s);
    finish();
    return acc->read();
  }
};

TEST_F(SpatialEqualizerKernels, EachLevelAddsItsBandWithItsZonesGain) {
  ZVK::SorvelaneModulesSettings s;
  s.freqSep.zoneGain1 = 1.5f;
  s.freqSep.zoneGain2 = -1.0f;
  s.freqSep.zoneGain3 = 1.0f;
  s.freqSep.zoneGain4 = 0.4f;
  s.freqSep.zoneGain5 = -1.2f;
  s.freqSep.zoneGain6 = 2.0f;
  const opticsRef::Gains g = {{0, 1.5, -1.0, 1.0, 0.4, -1.2, 2.0}};
  for (float blend : {0.0f, 0.5f, 1.0f}) {
    s.freqSep.lumaBlend = blend;
    for (int level = 1; level <= 6; ++level) {
      double f, e;
      opticsRef::levelFactors(level, g, f, e);
      const std::vector<float4> got = gains(level, s);
      for (size_t i = 0; i < band_.size(); ++i) {
        const V3 o = opticsRef::bandGain(band_[i], f, e, blend);
        expectNear3({acc_[i].r + o.r, acc_[i].g + o.g, acc_[i].b + o.b}, got[i], 3e-7 * 10,
                    "blend " + std::to_string(blend) + " level " + std::to_string(level) + " pixel " + std::to_string(i));
      }
    }
  }
}

TEST_F(SpatialEqualizerKernels, ZeroGainsAddTheBandBackButForTheRoundedLumaConstants) {
  ZVK::SorvelaneModulesSettings s;
  for (float blend : {0.0f, 0.5f, 1.0f}) {
    s.freqSep.lumaBlend = blend;
    for (int level = 1; level <= 6; ++level) {
      const std::vector<float4> got = gains(level, s);
      for (size_t i = 0; i < band_.size(); ++i) {
        // 1.333, 0.666 and 1.154 miss 4/3, 2/3 and 2/sqrt(3) by 2.5e-4 relative
        // at most, on the band's chroma.
        const double bound = 1e-6 + blend * 6e-4 * (std::abs(band_[i].r) + std::abs(band_[i].g) + std::abs(band_[i].b));
        expectNear3({acc_[i].r + band_[i].r, acc_[i].g + band_[i].g, acc_[i].b + band_[i].b}, got[i], bound,
                    "blend " + std::to_string(blend) + " level " + std::to_string(level) + " pixel " + std::to_string(i));
      }
    }
  }
}

TEST_F(SpatialEqualizerKernels, GainMinusTwoRemovesTheBandOnlyOnTheChannelPath) {
  ZVK::SorvelaneModulesSettings s;
  s.freqSep.zoneGain1 = -2.0f;
  s.freqSep.zoneGain5 = -2.0f;
  s.freqSep.zoneGain6 = -2.0f;
  for (int level : {1, 2, 6}) {
    s.freqSep.lumaBlend = 0.0f;
    std::vector<float4> got = gains(level, s);
    for (size_t i = 0; i < band_.size(); ++i) {
      // Bit for bit: nothing is added.
      const float4 before = f4(acc_[i]);
      EXPECT_EQ(got[i].x, before.x) << "channel path, level " << level << " pixel " << i;
      EXPECT_EQ(got[i].y, before.y) << "channel path, level " << level << " pixel " << i;
      EXPECT_EQ(got[i].z, before.z) << "channel path, level " << level << " pixel " << i;
    }
    // The luma path scales only the band's mean: its chroma comes through.
    s.freqSep.lumaBlend = 1.0f;
    got = gains(level, s);
    const V3 rest = opticsRef::bandGain(band_[4], 0.0, 1.0, 1.0);
    EXPECT_GT(std::abs(rest.r), 0.1);
    expectNear3({acc_[4].r + rest.r, acc_[4].g + rest.g, acc_[4].b + rest.b}, got[4], 1e-6, "luma path");
    // A grey band has no chroma: gone on both paths.
    expectNear3(acc_[1], got[1], 1e-7, "grey band, luma path");
  }
}

TEST(SpatialEqualizerMidtone, TheBellKeepsMidtonesAndReturnsToTheReferenceElsewhere) {
  // References by luma: at the pivot, near it, far below and far above.
  const std::vector<V3> ref = {{0.414, 0.414, 0.414}, {0.45, 0.40, 0.43}, {0.05, 0.05, 0.05}, {0.9, 1.0, 0.95}, {0.3, 0.5, 0.2}};
  const std::vector<V3> proc = {{0.5, 0.3, 0.45}, {0.2, 0.6, 0.43}, {0.1, 0.0, 0.2}, {0.7, 0.8, 1.2}, {0.35, 0.45, 0.3}};
  std::vector<float4> pr, pp;
  for (size_t i = 0; i < ref.size(); ++i) {
    pr.push_back(f4(ref[i], 0.0f));
    pp.push_back(f4(proc[i], 0.0f));
  }
  for (float n : {0.0f, 20.0f, 200.0f}) {
    auto R = row(pr), P = row(pp);
    ZVK::SorvelaneModulesSettings s;
    s.freqSep.toneSelectNarrowness = n;
    ZVK_LAUNCH(k_freqSepModule_Midtone, gridFor(R->width(), 1), kBlock, 0, 0)(R->width(), 1, R->texSurf.surface, P->texSurf.surface, s);
    finish();
    const std::vector<float4> got = P->read();
    for (size_t i = 0; i < ref.size(); ++i) {
      const double w = opticsRef::midtoneWeight(ref[i], n);
      expectNear3({ref[i].r + w * (proc[i].r - ref[i].r), ref[i].g + w * (proc[i].g - ref[i].g), ref[i].b + w * (proc[i].b - ref[i].b)},
                  got[i], 2e-6, "narrowness " + std::to_string(n) + " pixel " + std::to_string(i));
    }
    // At the pivot the equalized pixel stays; far from it a narrow bell gives the reference back.
    expectNear3(proc[0], got[0], 2e-6, "pivot");
    if (n == 200.0f) expectNear3(ref[2], got[2], 1e-6, "deep shadow");
  }
}

// ============================================================== halation

TEST(HalationTint, TheHspTintMatchesTheModel) {
  const struct {
    float sat, hue, bright;
  } cases[] = {{0.68f, 0.0f, 0.68f},  {0.68f, 0.2f, 0.5f},  {0.3f, 0.4f, 0.9f},  {0.5f, 0.75f, 0.3f},
               {0.9f, -0.3f, 0.6f},   {0.2f, -0.6f, 1.0f},  {0.0f, 0.5f, 0.68f}, {1.0f, 0.0f, 0.68f},
               {1.0f, 0.3f, 0.5f},    {1.0f, 0.7f, 0.8f},   {1.0f, -0.4f, 0.9f}, {1.0f, -0.9f, 0.4f},
               {0.68f, 1.0f, 0.68f},  {0.0f, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    const V3 expected = opticsRef::tint(c.sat, c.hue, c.bright);
    const float3 got = zvkHalation::tint(c.sat, c.hue, c.bright);
    const std::string what = "sat " + std::to_string(c.sat) + " hue " + std::to_string(c.hue) + " bright " + std::to_string(c.bright);
    EXPECT_NEAR(got.x, expected.r, 2e-6) << what;
    EXPECT_NEAR(got.y, expected.g, 2e-6) << what;
    EXPECT_NEAR(got.z, expected.b, 2e-6) << what;
  }
}

TEST(HalationTint, TheDefaultsGiveOrangeAndTheHueEndsMeet) {
  const float3 orange = zvkHalation::tint(0.68f, 0.0f, 0.68f);
  EXPECT_NEAR(orange.x, 0.904, 5e-4);
  EXPECT_NEAR(orange.y, 0.596, 5e-4);
  EXPECT_NEAR(orange.z, 0.289, 5e-4);
  const float3 a = zvkHalation::tint(0.5f, -1.0f, 0.7f), b = zvkHalation::tint(0.5f, 1.0f, 0.7f);
  EXPECT_FLOAT_EQ(a.x, b.x);
  EXPECT_FLOAT_EQ(a.y, b.y);
  EXPECT_FLOAT_EQ(a.z, b.z);
  // Fully saturated: one channel exactly 0; a pure blue may exceed 1.
  const float3 red = zvkHalation::tint(1.0f, 0.0f, 0.68f);
  EXPECT_EQ(red.z, 0.0f);
  const float3 blue = zvkHalation::tint(1.0f, -5.0f / 6.0f, 1.0f);
  EXPECT_NEAR(blue.z, 1.0 / std::sqrt(0.114), 1e-4);
  EXPECT_NEAR(blue.x, 0.0, 1e-4);
  EXPECT_EQ(blue.y, 0.0f);
}

TEST(HalationArithmetic, TheSoftLimitKeepsTheEncodedGlowBelowItsCeiling) {
  EXPECT_EQ(zvkHalation::softLimit(0.5f), 0.5f);
  EXPECT_EQ(zvkHalation::softLimit(0.7f), 0.7f);
  EXPECT_FLOAT_EQ(0.7522f - 0.7f, 0.05220002f);
  float previous = 0.7f;
  for (float c : {0.7001f, 0.72f, 0.75f, 0.8f, 1.0f, 2.0f, 50.0f}) {
    const float limited = zvkHalation::softLimit(c);
    const double k = 0.7522f - 0.7f;
    EXPECT_NEAR(limited, 0.7 + k * std::tanh((c - 0.7) / k), 1e-6) << c;
    EXPECT_LE(limited, 0.7522f) << c;
    EXPECT_GE(limited, previous) << c;
    previous = limited;
  }
  for (float u : {-12.0f, -1.0f, -0.01f, 0.0f, 0.3f, 2.0f, 9.0f, 9.5f})
    EXPECT_NEAR(zvkHalation::fastTanh(u), std::tanh(static_cast<double>(u)), 2e-7) << u;
}

// Sharp and blurred linear pixels for the halation kernel, one of each kind.
struct HalationCase {
  V3 sharp, blurred;
  const char* what;
};
const HalationCase kHalationCases[] = {
    {{0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}, "no spread light"},
    {{0.02, 0.02, 0.03}, {0.6, 0.5, 0.4}, "light spread into a dark surround"},
    {{8.0, 7.0, 6.0}, {3.0, 2.5, 2.0}, "inside a bright area"},
    {{0.001, 0.0, 0.0}, {200.0, 180.0, 150.0}, "a glow beyond the soft limit"},
    {{0.1, 0.2, 0.05}, {0.12, 0.18, 0.3}, "mixed signs"},
    {{-0.01, 0.0, 0.004}, {0.0, 0.0, 0.0}, "at and below black"},
};

class HalationKernel : public ::testing::Test {
 protected:
  std::vector<float4> run(const ZVK::HalationModuleSettings& h, int w = 0, int rowCount = 1) {
    std::vector<float4> ps, pb;
    for (const HalationCase& c : kHalationCases) {
      ps.push_back(f4(c.sharp, 0.5f));
      pb.push_back(f4(c.blurred, 0.5f));
    }
    auto S = row(ps), B = row(pb);
    ZVK::SorvelaneModulesSettings s;
    s.halation = h;
    const int width = w > 0 ? w : S->width();
    ZVK_LAUNCH(k_halationModule, gridFor(width, rowCount), kBlock, 0, 0)(width, rowCount, S->texSurf.surface, B->texSurf.surface, s);
    finish();
    return B->read();
  }
};

TEST_F(HalationKernel, SelectionTintAndSoftLimitFollowTheFormulas) {
  const struct {
    float blend, sat, hue, bright, separation;
    bool show;
  } settings[] = {{1.0f, 0.68f, 0.0f, 0.68f, 0.5f, false},
                  {0.4f, 0.2f, 0.5f, 0.9f, 1.0f, false},
                  {1.0f, 1.0f, -0.5f, 0.5f, 0.25f, false},
                  {1.0f, 0.68f, 0.0f, 0.68f, 0.5f, true},
                  {0.0f, 0.68f, 0.0f, 0.68f, 0.5f, false},
                  {1.0f, 0.68f, 0.0f, 0.68f, 0.0f, false}};
  for (const auto& st : settings) {
    ZVK::HalationModuleSettings h;
    h.halationBlend = st.blend;
    h.deltaSat = st.sat;
    h.deltaHue = st.hue;
    h.deltaBrightness = st.bright;
    h.highlightSeparation = st.separation;
    h.showSelection = st.show;
    const std::vector<float4> got = run(h);
    const V3 T = opticsRef::tint(st.sat, st.hue, st.bright);
    const opticsRef::HalationSettings ref = {st.blend, st.separation, st.show};
    for (size_t i = 0; i < got.size(); ++i) {
      const HalationCase& c = kHalationCases[i];
      const V3 expected = {opticsRef::halationChannel(c.sharp.r, c.blurred.r, T.r, ref),
                           opticsRef::halationChannel(c.sharp.g, c.blurred.g, T.g, ref),
                           opticsRef::halationChannel(c.sharp.b, c.blurred.b, T.b, ref)};
      // Encoded values; the highlight curve's exponential turns a relative
      // error of 1e-6 in a glow of up to 11 into 1e-5 of the linear output,
      // under 1e-6 once log-encoded.
      expectNear3(expected, got[i], 3e-6, std::string(c.what) + (st.show ? " (selection)" : "") + " blend " + std::to_string(st.blend));
    }
  }
}

TEST_F(HalationKernel, WithoutSpreadLightOrWithoutStrengthTheFrameComesBack) {
  ZVK::HalationModuleSettings h;
  h.halationBlend = 1.0f;
  h.highlightSeparation = 0.5f;
  std::vector<float4> got = run(h);
  // Sharp equals blurred: glow 0, the sharp pixel re-encoded.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR((&got[0].x)[k], opticsRef::cctEncode(0.3, 0.0729055342), 1e-6);
  h.showSelection = true;
  got = run(h);
  // The selection of no glow is black: 0 encoded.
  EXPECT_FLOAT_EQ(got[0].x, 0.0729055342f);
  EXPECT_FLOAT_EQ(got[0].z, 0.0729055342f);
  h.showSelection = false;
  for (auto zero : {0, 1}) {
    h.halationBlend = zero == 0 ? 0.0f : 1.0f;
    h.highlightSeparation = zero == 1 ? 0.0f : 0.5f;
    got = run(h);
    for (size_t i = 0; i < got.size(); ++i) {
      const V3 s = kHalationCases[i].sharp;
      expectNear3({opticsRef::cctEncode(s.r, 0.0729055342), opticsRef::cctEncode(s.g, 0.0729055342), opticsRef::cctEncode(s.b, 0.0729055342)},
                  got[i], 1e-6, kHalationCases[i].what);
    }
  }
}

TEST_F(HalationKernel, SpreadLightBrightensTheSurroundAndDarkensTheSource) {
  ZVK::HalationModuleSettings h;
  h.halationBlend = 1.0f;
  h.highlightSeparation = 0.5f;
  const std::vector<float4> got = run(h);
  // Surround: brighter than the sharp pixel, warmer (the default tint is orange).
  EXPECT_GT(got[1].x, opticsRef::cctEncode(0.02, 0.0729055342));
  EXPECT_GT(got[1].x - got[1].z, 0.0f);
  // Inside the bright area the glow is negative.
  EXPECT_LT(got[2].x, opticsRef::cctEncode(8.0, 0.0729055342));
}

// ========================================================= every kernel

TEST(OpticsKernels, PixelsBeyondTheGivenSizeAreNotTouched) {
  const int W = 40, H = 36, w = 33, h = 35;
  std::vector<float4> in(W * H);
  for (int i = 0; i < W * H; ++i) in[i] = make_float4(0.01f * (i % 7), 0.02f * (i % 5), 0.03f * (i % 3), 0.5f);
  Image a(W, H), b(W, H), out(W, H);
  a.write(in);
  b.write(in);
  ZVK::SorvelaneModulesSettings s;
  s.freqSep.zoneGain1 = 1.0f;
  s.freqSep.toneSelectNarrowness = 20.0f;
  const struct {
    const char* name;
    std::function<void()> launch;
  } kernels[] = {
      {"k_diffusionModule_MergeColor",
       [&] { ZVK_LAUNCH(k_diffusionModule_MergeColor, gridFor(w, h), kBlock, 0, 0)(w, h, 1.0f, 1.1f, 5.0f, 0.1f, a.texSurf.texture, b.texSurf.texture, out.texSurf.surface); }},
      {"k_diffusionModule_Merge",
       [&] { ZVK_LAUNCH(k_diffusionModule_Merge, gridFor(w, h), kBlock, 0, 0)(w, h, 0.5f, a.texSurf.texture, b.texSurf.texture, out.texSurf.surface); }},
      {"k_freqSepModule_Gains",
       [&] { ZVK_LAUNCH(k_freqSepModule_Gains, gridFor(w, h), kBlock, 0, 0)(w, h, 6, a.texSurf.surface, out.texSurf.surface, s); }},
      {"k_freqSepModule_Midtone",
       [&] { ZVK_LAUNCH(k_freqSepModule_Midtone, gridFor(w, h), kBlock, 0, 0)(w, h, a.texSurf.surface, out.texSurf.surface, s); }},
      {"k_halationModule",
       [&] { ZVK_LAUNCH(k_halationModule, gridFor(w, h), kBlock, 0, 0)(w, h, a.texSurf.surface, out.texSurf.surface, s); }},
  };
  for (const auto& k : kernels) {
    out.write(std::vector<float4>(W * H, kSentinel));
    k.launch();
    finish();
    const std::vector<float4> got = out.read();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float4 p = got[y * W + x];
        if (x < w && y < h) {
          ASSERT_EQ(p.w, 1.0f) << k.name << " at " << x << "," << y;
        } else {
          ASSERT_EQ(std::memcmp(&p, &kSentinel, sizeof p), 0) << k.name << " wrote " << x << "," << y;
        }
      }
  }
}

}  // namespace
