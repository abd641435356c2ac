// The diffusion, spatial equalizer and halation stages through
// processFrameCuda on the CUDA stand-in: which image holds what after a
// frame (the band split, the glow levels, the sharp copy), what the output
// is made of, which settings rebuild which filters, and that a steady frame
// allocates, uploads and synchronises nothing.
//
// References are computed here in double from the images the stage left in
// the stream's record. Tolerances: values are ACEScct or linear of order 1;
// the split is six float subtractions and blurs of values below 1 (a few
// 1e-7), the gains and the colour merge a few dozen float steps (1e-6); the
// bounds leave a margin of about ten.
#include <gtest/gtest.h>

#include <cuda_runtime.h>
#include <cuda_standin/control.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TemporaryHome.h"
#include "processors/cuda/CudaKernel.h"
#include "processors/cuda/CudaStreamResources.h"

namespace {

namespace fs = std::filesystem;
using sorvelane_test::TemporaryHome;

constexpr int kWidth = 70;  // not multiples of the 32-pixel blocks
constexpr int kHeight = 45;
constexpr size_t kPixels = size_t(kWidth) * kHeight;
constexpr double kToe = 0.0729055;

double encode(double v, double toe = kToe) { return v > 0.0078125 ? (std::log2(v) + 9.72) / 17.52 : 10.5402377 * v + toe; }
double decode(double c, double toe = kToe) {
  return c > 0.155251145 ? std::min(std::pow(2.0, 17.52 * c - 9.72), 65504.0) : (c - toe) / 10.5402377;
}

// An ACEScct picture: a ramp with texture, a coloured block and a highlight
// on a dark patch (the light halation and diffusion spread).
std::vector<float4> picture() {
  std::vector<float4> p;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      float v = 0.2f + 0.45f * x / kWidth + 0.04f * std::sin(0.9f * x) * std::cos(0.7f * y);
      float4 c = make_float4(v, v * 0.95f, v * 0.85f, 1.0f);
      if (x > 45 && y < 20) c = make_float4(0.15f, 0.12f, 0.1f, 1.0f);
      if (x > 52 && x < 58 && y > 6 && y < 12) c = make_float4(1.2f, 1.15f, 1.1f, 1.0f);
      if (x < 15 && y > 30) c = make_float4(0.55f, 0.3f, 0.25f, 1.0f);
      p.push_back(c);
    }
  return p;
}

std::vector<float4> constant(float v) { return std::vector<float4>(kPixels, make_float4(v, v, v, 1.0f)); }

std::vector<float4> readImage(const TexSurf& image) {
  std::vector<float4> out(size_t(image.width) * image.height);
  EXPECT_EQ(cudaMemcpy2DFromArray(out.data(), sizeof(float4) * image.width, image.array, 0, 0,
                                  sizeof(float4) * image.width, image.height, cudaMemcpyDeviceToHost),
            cudaSuccess);
  return out;
}

double channel(const float4& p, int k) { return k == 0 ? p.x : (k == 1 ? p.y : p.z); }

ZVK::SorvelaneModulesSettings equalizer() {
  ZVK::SorvelaneModulesSettings s;
  ZVK::FreqSepModuleSettings& f = s.freqSep;
  f.freqSepEnabled = true;
  f.showZone = false;
  f.showZoneIndex = 1;
  f.frequencyThreshold = 4.0f;
  // The parameters' defaults: blurs from discrete weights (0.66) to the
  // quarter-size level (68).
  f.blurStrength1 = 0.165f;
  f.blurStrength2 = 0.9f;
  f.blurStrength3 = 2.0f;
  f.blurStrength4 = 4.0f;
  f.blurStrength5 = 10.0f;
  f.blurStrength6 = 17.0f;
  f.toneSelectEnabled = false;
  f.lumaBlend = 0.0f;
  return s;
}

ZVK::SorvelaneModulesSettings diffusion() {
  ZVK::SorvelaneModulesSettings s;
  s.freqSep.freqSepEnabled = false;
  s.diffusion.diffusionEnabled = true;
  s.diffusion.diffusionRadius = 2.0f;
  s.diffusion.radiusSpread = 1.6f;
  s.diffusion.blendSpread = 3.0f;
  s.diffusion.diffusionStrength = 1.4f;
  return s;
}

ZVK::SorvelaneModulesSettings halation() {
  ZVK::SorvelaneModulesSettings s;
  s.freqSep.freqSepEnabled = false;
  s.halation.halationEnabled = true;
  s.halation.spatialStrength = 3.0f;
  s.halation.halationBlend = 1.0f;
  return s;
}

class OpticsStageTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(home_ / "Documents");
    ASSERT_EQ(cudaStreamCreate(&stream_), cudaSuccess);
    ASSERT_EQ(cudaMalloc(&src_, sizeof(float4) * kPixels), cudaSuccess);
    ASSERT_EQ(cudaMalloc(&dst_, sizeof(float4) * kPixels), cudaSuccess);
  }
  void TearDown() override {
    cudaFree(src_);
    cudaFree(dst_);
    cudaStreamDestroy(stream_);
  }

  // Renders the frame and waits for it; returns the output.
  std::vector<float4> render(const ZVK::SorvelaneModulesSettings& s, const std::vector<float4>& in = picture()) {
    input_ = in;
    EXPECT_EQ(cudaMemcpy(src_, in.data(), sizeof(float4) * kPixels, cudaMemcpyHostToDevice), cudaSuccess);
    processFrameCuda(stream_, kWidth, kHeight, s, src_, dst_);
    EXPECT_EQ(cudaStreamSynchronize(stream_), cudaSuccess);
    std::vector<float4> out(kPixels);
    EXPECT_EQ(cudaMemcpy(out.data(), dst_, sizeof(float4) * kPixels, cudaMemcpyDeviceToHost), cudaSuccess);
    return out;
  }
  CudaStreamResources& record() { return streamResources(stream_); }
  std::vector<float4> level(int i) { return readImage(*record().levelImages[i]); }

  TemporaryHome temporaryHome_{"optics"};
  const fs::path home_ = temporaryHome_.path();
  cudaStream_t stream_ = nullptr;
  float4* src_ = nullptr;
  float4* dst_ = nullptr;
  std::vector<float4> input_;
};

// ===================================================== spatial equalizer

TEST_F(OpticsStageTest, TheResidualAndTheSixBandsSumBackToTheImage) {
  render(equalizer());
  std::vector<std::vector<float4>> L;
  for (int i = 0; i < 7; ++i) L.push_back(level(i));
  const std::vector<float4> before = readImage(*record().copyImage);
  double worst = 0.0, bandEnergy[7] = {};
  for (size_t p = 0; p < kPixels; ++p)
    for (int k = 0; k < 3; ++k) {
      double sum = 0.0;
      for (int i = 0; i < 7; ++i) {
        sum += channel(L[i][p], k);
        bandEnergy[i] += std::abs(channel(L[i][p], k));
      }
      EXPECT_EQ(channel(before[p], k), channel(input_[p], k));
      worst = std::max(worst, std::abs(sum - channel(input_[p], k)));
    }
  EXPECT_LT(worst, 2e-6);
  // Every band carries detail of its own: none is empty.
  for (int i = 1; i < 7; ++i) EXPECT_GT(bandEnergy[i] / kPixels, 1e-4) << "band L" << i;
}

// out = L0 + sum over levels of the level's band after its zone's gain
// (channel path: lumaBlend 0).
std::vector<float4> equalized(const std::vector<std::vector<float4>>& L, const double gains[7]) {
  std::vector<float4> out(kPixels);
  for (size_t p = 0; p < kPixels; ++p) {
    double c[3];
    for (int k = 0; k < 3; ++k) {
      c[k] = channel(L[0][p], k);
      for (int level = 1; level <= 6; ++level) {
        const int zone = 7 - level;
        const double f = gains[zone] / 2 + 1, e = (zone >= 2 && zone <= 4) ? 1 / (gains[zone] / 10 + 1) : 1.0;
        const double v = f * channel(L[level][p], k);
        c[k] += v == 0 ? 0 : (v > 0 ? std::pow(v, e) : -std::pow(-v, e));
      }
    }
    out[p] = make_float4(float(c[0]), float(c[1]), float(c[2]), 1.0f);
  }
  return out;
}

TEST_F(OpticsStageTest, EachZoneGainActsOnItsOwnBand) {
  const struct {
    int zone;
    float gain;
  } cases[] = {{1, -2.0f}, {1, 2.0f}, {2, 1.0f}, {3, -1.0f}, {4, 1.0f}, {5, -2.0f}, {6, 2.0f}};
  for (const auto& c : cases) {
    ZVK::SorvelaneModulesSettings s = equalizer();
    float* zoneGains[7] = {nullptr, &s.freqSep.zoneGain1, &s.freqSep.zoneGain2, &s.freqSep.zoneGain3,
                           &s.freqSep.zoneGain4, &s.freqSep.zoneGain5, &s.freqSep.zoneGain6};
    *zoneGains[c.zone] = c.gain;
    const std::vector<float4> out = render(s);
    std::vector<std::vector<float4>> L;
    for (int i = 0; i < 7; ++i) L.push_back(level(i));
    double gains[7] = {};
    gains[c.zone] = c.gain;
    const std::vector<float4> expected = equalized(L, gains);
    double worst = 0.0, moved = 0.0;
    for (size_t p = 0; p < kPixels; ++p)
      for (int k = 0; k < 3; ++k) {
        worst = std::max(worst, std::abs(channel(out[p], k) - channel(expected[p], k)));
        moved = std::max(moved, std::abs(channel(out[p], k) - channel(input_[p], k)));
      }
    EXPECT_LT(worst, 5e-6) << "zone " << c.zone << " gain " << c.gain;
    EXPECT_GT(moved, 1e-3) << "zone " << c.zone << " gain " << c.gain << " changed nothing";
  }
}

TEST_F(OpticsStageTest, TheMidtoneSelectionBlendsTowardsTheModulesInput) {
  ZVK::SorvelaneModulesSettings s = equalizer();
  s.freqSep.zoneGain1 = 2.0f;
  s.freqSep.zoneGain3 = 1.0f;
  const std::vector<float4> full = render(s);
  s.freqSep.toneSelectEnabled = true;
  s.freqSep.toneSelectNarrowness = 40.0f;
  const std::vector<float4> out = render(s);
  double worst = 0.0;
  for (size_t p = 0; p < kPixels; ++p) {
    const float4 r = input_[p];
    const double d = 0.2126 * r.x + 0.7152 * r.y + 0.0722 * r.z - 0.414;
    const double w = std::exp(-40.0 * d * d);
    for (int k = 0; k < 3; ++k) {
      const double expected = channel(r, k) + w * (channel(full[p], k) - channel(r, k));
      worst = std::max(worst, std::abs(channel(out[p], k) - expected));
    }
  }
  EXPECT_LT(worst, 2e-6);
  // The highlight is far from mid grey: it keeps the module's input.
  const size_t highlight = size_t(9) * kWidth + 55;
  EXPECT_NEAR(out[highlight].x, input_[highlight].x, 1e-6);
}

TEST_F(OpticsStageTest, TheBandViewShowsTenTimesTheChosenBand) {
  const struct {
    int index, level;
  } cases[] = {{1, 6}, {3, 4}, {6, 1}, {9, 1}};
  for (const auto& c : cases) {
    ZVK::SorvelaneModulesSettings s = equalizer();
    s.freqSep.showZone = true;
    s.freqSep.showZoneIndex = c.index;
    s.freqSep.zoneGain1 = 2.0f;  // gains and midtones play no part in the view
    s.freqSep.toneSelectEnabled = true;
    const std::vector<float4> out = render(s);
    const std::vector<float4> band = level(c.level);
    for (size_t p = 0; p < kPixels; ++p) {
      ASSERT_EQ(out[p].x, 10.0f * band[p].x) << "index " << c.index << " pixel " << p;
      ASSERT_EQ(out[p].y, 10.0f * band[p].y) << "index " << c.index << " pixel " << p;
      ASSERT_EQ(out[p].z, 10.0f * band[p].z) << "index " << c.index << " pixel " << p;
      ASSERT_EQ(out[p].w, 1.0f);
    }
  }
  // Index 0 with the view switched on equalizes as usual.
  ZVK::SorvelaneModulesSettings s = equalizer();
  s.freqSep.showZone = true;
  s.freqSep.showZoneIndex = 0;
  const std::vector<float4> out = render(s);
  for (size_t p = 0; p < kPixels; p += 97) EXPECT_NEAR(out[p].x, input_[p].x, 2e-6) << p;
}

// ============================================================= diffusion

TEST_F(OpticsStageTest, TheGlowLevelsChainAndTheFrameTakesTheLightenedGlow) {
  const ZVK::SorvelaneModulesSettings s = diffusion();
  const std::vector<float4> out = render(s);
  CudaStreamResources& r = record();
  // After the last level (6, even): P0 its blur, P3 the mix before it, P2 its mix.
  const std::vector<float4> blur6 = readImage(*r.pingPongImages[0]);
  const std::vector<float4> mix5 = readImage(*r.pingPongImages[3]);
  const std::vector<float4> mix6 = readImage(*r.pingPongImages[2]);
  const std::vector<float4> L5 = level(5), L6 = level(6);
  const std::vector<float4> linear = readImage(*r.copyImage);
  const float w6 = 0.142f / std::pow(3.0f, 6.0f);
  double worstMix = 0, worstLevel = 0, worstOut = 0, worstLinear = 0;
  for (size_t p = 0; p < kPixels; ++p)
    for (int k = 0; k < 3; ++k) {
      const double m = w6 * channel(blur6[p], k) + (1.0 - w6) * channel(mix5[p], k);
      worstMix = std::max(worstMix, std::abs(channel(mix6[p], k) - m) / (1.0 + std::abs(m)));
      const double l = std::max(channel(L5[p], k), channel(mix6[p], k));
      worstLevel = std::max(worstLevel, std::abs(channel(L6[p], k) - l) / (1.0 + l));
      const double B = channel(linear[p], k);
      worstLinear = std::max(worstLinear, std::abs(B - decode(channel(input_[p], k))) / (1.0 + std::abs(B)));
      const double o = encode(B + 0.7 * (std::max(channel(L6[p], k), B) - B));
      worstOut = std::max(worstOut, std::abs(channel(out[p], k) - o));
    }
  EXPECT_LT(worstMix, 1e-6);
  EXPECT_LT(worstLevel, 5e-6);
  EXPECT_LT(worstLinear, 1e-6);
  EXPECT_LT(worstOut, 1e-6);
  // The glow brightens the dark patch around the highlight, and no pixel darkens.
  const size_t nearHighlight = size_t(14) * kWidth + 55;
  EXPECT_GT(out[nearHighlight].x, input_[nearHighlight].x + 0.01f);
  for (size_t p = 0; p < kPixels; ++p) ASSERT_GE(out[p].y, input_[p].y - 1e-5f) << p;
}

TEST_F(OpticsStageTest, StrengthZeroAndLinearBlackLeaveTheFrame) {
  ZVK::SorvelaneModulesSettings s = diffusion();
  s.diffusion.diffusionStrength = 0.0f;
  std::vector<float4> out = render(s);
  for (size_t p = 0; p < kPixels; ++p) {
    ASSERT_NEAR(out[p].x, input_[p].x, 1e-6) << p;
    ASSERT_NEAR(out[p].z, input_[p].z, 1e-6) << p;
    ASSERT_EQ(out[p].w, 1.0f);
  }
  // Black stays black through every level, also with the colour shifts.
  s = diffusion();
  s.diffusion.diffusionStrength = 2.0f;
  s.diffusion.colorEnhanceSat = 2.0f;
  s.diffusion.colorEnhanceTemp = 50.0f;
  s.diffusion.colorEnhanceTint = 1.0f;
  out = render(s, constant(0.0729055f));
  for (size_t p = 0; p < kPixels; ++p) {
    ASSERT_NEAR(out[p].x, 0.0729055f, 1e-7) << p;
    ASSERT_NEAR(out[p].y, 0.0729055f, 1e-7) << p;
    ASSERT_EQ(out[p].w, 1.0f);
  }
}

TEST_F(OpticsStageTest, LargeSigmasBlurOnThePyramidWithoutShiftingAFlatFrame) {
  ZVK::SorvelaneModulesSettings s = diffusion();
  s.diffusion.diffusionRadius = 20.0f;  // sigmas 20 .. 308: half, quarter and eighth size
  s.diffusion.radiusSpread = 5.0f;
  s.diffusion.diffusionStrength = 2.0f;
  std::vector<float4> out = render(s, constant(0.4f));
  EXPECT_EQ(record().diffusionFilters[1]->downscaleFactor, 8u);
  EXPECT_EQ(record().diffusionFilters[0]->downscaleFactor, 2u);
  for (size_t p = 0; p < kPixels; ++p) ASSERT_NEAR(out[p].x, 0.4f, 2e-6) << p;
  // A highlight's glow now reaches the far side of the frame. (Not the last
  // row: with an odd height the pyramid's upscale leaves it unblurred.)
  std::vector<float4> dark = constant(0.2f);
  for (int y = 5; y < 9; ++y)
    for (int x = 5; x < 9; ++x) dark[size_t(y) * kWidth + x] = make_float4(1.3f, 1.3f, 1.3f, 1.0f);
  out = render(s, dark);
  EXPECT_GT(out[size_t(40) * kWidth + 65].x, 0.2f + 0.01f);
}

// ============================================================== halation

TEST_F(OpticsStageTest, HalationGlowsFromTheSharpCopyAndTheBlur) {
  ZVK::SorvelaneModulesSettings s = halation();
  const std::vector<float4> out = render(s);
  CudaStreamResources& r = record();
  // The sharp linear copy is B; the blur of it is what A held before the kernel.
  TexSurf blurred(kWidth, kHeight, stream_, 4);
  ASSERT_TRUE(r.halationFilter->apply(r.copyImage.get(), &blurred));
  ASSERT_EQ(cudaStreamSynchronize(stream_), cudaSuccess);
  const std::vector<float4> sharp = readImage(*r.copyImage), blur = readImage(blurred);
  // The default look: separation 0.5 and the orange HSP tint of hue 1/12
  // (first sixth: t = 1/2), saturation and brightness 0.68.
  const double m = 1.0 - double(0.68f), t = 0.5, q = 1 + t * (1 / m - 1);
  const double blue = double(0.68f) / std::sqrt(0.299 / (m * m) + 0.587 * q * q + 0.114);
  const double tint[3] = {blue / m, blue + t * (blue / m - blue), blue};
  double worst = 0.0;
  for (size_t p = 0; p < kPixels; ++p)
    for (int k = 0; k < 3; ++k) {
      const double S = channel(sharp[p], k), B = channel(blur[p], k);
      double c = encode(tint[k] * (B - S), 0.0729055342);
      const double kk = 0.7522f - 0.7f;
      if (c > 0.7) c = 0.7 + kk * std::tanh((c - 0.7) / kk);
      const double L = decode(c, 0.0729055342);
      const double G = 0.5 * std::exp(L - 1) - 0.5 * std::exp(-1.0);
      worst = std::max(worst, std::abs(channel(out[p], k) - encode(S + G, 0.0729055342)));
    }
  EXPECT_LT(worst, 5e-6);
  const size_t surround = size_t(14) * kWidth + 55, inside = size_t(9) * kWidth + 55;
  EXPECT_GT(out[surround].x, input_[surround].x + 0.01f);
  EXPECT_GT(out[surround].x, out[surround].z);
  EXPECT_LT(out[inside].x, input_[inside].x);
}

TEST_F(OpticsStageTest, AFlatFrameHasNoHalationAndAnEmptySelection) {
  ZVK::SorvelaneModulesSettings s = halation();
  std::vector<float4> out = render(s, constant(0.5f));
  for (size_t p = 0; p < kPixels; ++p) ASSERT_NEAR(out[p].x, 0.5f, 2e-6) << p;
  s.halation.showSelection = true;
  out = render(s, constant(0.5f));
  for (size_t p = 0; p < kPixels; ++p) ASSERT_NEAR(out[p].y, 0.0729055342f, 1e-7) << p;
}

// ================================================== rebuilds and costs

ZVK::SorvelaneModulesSettings allOptics() {
  ZVK::SorvelaneModulesSettings s = equalizer();
  s.freqSep.toneSelectEnabled = true;
  s.freqSep.toneSelectNarrowness = 20.0f;
  s.diffusion = diffusion().diffusion;
  s.halation = halation().halation;
  return s;
}

TEST_F(OpticsStageTest, ASteadyFrameAllocatesUploadsAndWaitsForNothing) {
  const ZVK::SorvelaneModulesSettings s = allOptics();
  render(s);
  cudaStandInResetCounters();
  const CudaStreamResourceCounters before = record().counters;
  processFrameCuda(stream_, kWidth, kHeight, s, src_, dst_);
  cudaStandInCounters c{};
  cudaStandInGetCounters(&c);
  EXPECT_EQ(c.deviceAllocs + c.arrayAllocs + c.hostAllocs, 0u);
  EXPECT_EQ(c.deviceFrees + c.arrayFrees + c.hostFrees, 0u);
  EXPECT_EQ(c.copies[cudaMemcpyHostToDevice] + c.copies[cudaMemcpyDeviceToHost], 0u);
  EXPECT_EQ(c.streamSyncs + c.deviceSyncs + c.eventSyncs, 0u);
  EXPECT_GT(c.launches, 40u);
  EXPECT_EQ(c.launchesRefused, 0u);
  EXPECT_EQ(record().counters.fullBuilds, before.fullBuilds);
  EXPECT_EQ(record().counters.diffusionSigmaUpdates, before.diffusionSigmaUpdates);
  EXPECT_EQ(record().counters.freqSepSigmaUpdates, before.freqSepSigmaUpdates);
  EXPECT_EQ(record().counters.halationSigmaUpdates, before.halationSigmaUpdates);
  cudaStreamSynchronize(stream_);
}

TEST_F(OpticsStageTest, ASigmaChangeResetsOnlyItsOwnFilters) {
  struct Change {
    const char* field;
    std::function<void(ZVK::SorvelaneModulesSettings&)> apply;
    unsigned diffusion, freqSep, halation;
  };
  const Change changes[] = {
      {"diffusionRadius", [](auto& s) { s.diffusion.diffusionRadius = 3.0f; }, 1, 0, 0},
      {"radiusSpread", [](auto& s) { s.diffusion.radiusSpread = 2.5f; }, 1, 0, 0},
      {"frequencyThreshold", [](auto& s) { s.freqSep.frequencyThreshold = 2.0f; }, 0, 1, 0},
      {"blurStrength3", [](auto& s) { s.freqSep.blurStrength3 = 3.0f; }, 0, 1, 0},
      {"spatialStrength", [](auto& s) { s.halation.spatialStrength = 1.0f; }, 0, 0, 1},
      {"zoneGain2 (look only)", [](auto& s) { s.freqSep.zoneGain2 = 1.0f; }, 0, 0, 0},
      {"colorEnhanceTemp (look only)", [](auto& s) { s.diffusion.colorEnhanceTemp = 30.0f; }, 0, 0, 0},
      {"deltaHue (look only)", [](auto& s) { s.halation.deltaHue = 0.4f; }, 0, 0, 0},
  };
  for (const Change& change : changes) {
    ZVK::SorvelaneModulesSettings s = allOptics();
    render(s);
    const CudaStreamResourceCounters before = record().counters;
    change.apply(s);
    cudaStandInResetCounters();
    render(s);
    cudaStandInCounters c{};
    cudaStandInGetCounters(&c);
    const CudaStreamResourceCounters& after = record().counters;
    EXPECT_EQ(after.diffusionSigmaUpdates - before.diffusionSigmaUpdates, change.diffusion) << change.field;
    EXPECT_EQ(after.freqSepSigmaUpdates - before.freqSepSigmaUpdates, change.freqSep) << change.field;
    EXPECT_EQ(after.halationSigmaUpdates - before.halationSigmaUpdates, change.halation) << change.field;
    EXPECT_EQ(after.fullBuilds, before.fullBuilds) << change.field;
    EXPECT_EQ(after.sizeRebuilds, before.sizeRebuilds) << change.field;
    // Images stay; only the filters' small weight tables may come and go.
    EXPECT_EQ(c.arrayAllocs, 0u) << change.field;
  }
}

}  // namespace

// A frame that changes the record (its size or a blur) while the frame before
// it still waits on the stream: what that frame's kernels read must outlive
// them. The stand-in faults a kernel that samples a destroyed texture or
// writes a destroyed surface, as a GPU may.
struct RecordChange {
  const char* name;
  int width, height;
  std::function<void(ZVK::SorvelaneModulesSettings&)> change;
};

class QueuedWorkTest : public OpticsStageTest, public ::testing::WithParamInterface<RecordChange> {};

TEST_P(QueuedWorkTest, ARebuildLeavesTheQueuedFrameItsImages) {
  ZVK::SorvelaneModulesSettings first = allOptics();
  first.grain.grainEnabled = true;
  render(first);
  std::atomic<bool> open{false};
  const cudaHostFn_t waitForGate = [](void* gate) {
    while (!static_cast<std::atomic<bool>*>(gate)->load()) std::this_thread::yield();
  };
  ASSERT_EQ(cudaLaunchHostFunc(stream_, waitForGate, &open), cudaSuccess);
  processFrameCuda(stream_, kWidth, kHeight, first, src_, dst_);  // queued behind the gate
  // Opened later from another thread: the change below must not wait for
  // it to be released, only for the queued frame before destroying anything.
  std::thread opener([&open] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    open = true;
  });
  struct Joined {
    std::thread& thread;
    ~Joined() { thread.join(); }
  } joined{opener};
  ZVK::SorvelaneModulesSettings second = first;
  GetParam().change(second);
  EXPECT_NO_THROW(processFrameCuda(stream_, GetParam().width, GetParam().height, second, src_, dst_));
  const cudaError_t done = cudaStreamSynchronize(stream_);
  EXPECT_EQ(done, cudaSuccess) << cudaGetErrorName(done);
  if (done != cudaSuccess) cudaDeviceReset();  // the fault is sticky for the process
}

INSTANTIATE_TEST_SUITE_P(
    Changes, QueuedWorkTest,
    ::testing::Values(RecordChange{"Size", kWidth - 10, kHeight - 5, [](ZVK::SorvelaneModulesSettings&) {}},
                      RecordChange{"GrainSize", kWidth, kHeight,
                                   [](ZVK::SorvelaneModulesSettings& s) { s.grain.grainSize *= 0.5f; }}),
    [](const ::testing::TestParamInfo<RecordChange>& change) { return std::string(change.param.name); });
