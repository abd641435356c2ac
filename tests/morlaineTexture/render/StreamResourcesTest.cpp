// The per-stream GPU resources of the render function, on the CUDA stand-in:
// what a first frame builds, what each kind of settings change rebuilds, and
// that a steady frame allocates and uploads nothing.
#include <gtest/gtest.h>

#include <cuda_runtime.h>
#include <cuda_standin/control.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

#include "TemporaryHome.h"
#include "processors/cuda/CudaStreamResources.h"

namespace {

namespace fs = std::filesystem;
using sorvelane_test::TemporaryHome;

class StreamResourcesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed creation writes the CUDA error log in the documents folder.
    fs::create_directories(home_ / "Documents");
    ASSERT_EQ(cudaStreamCreate(&stream_), cudaSuccess);
  }
  void TearDown() override { cudaStreamDestroy(stream_); }
  cudaStandInCounters counters() {
    cudaStandInCounters c{};
    cudaStandInGetCounters(&c);
    return c;
  }

  TemporaryHome temporaryHome_{"resources"};
  const fs::path home_ = temporaryHome_.path();
  cudaStream_t stream_ = nullptr;
  const int width_ = 48;
  const int height_ = 32;
};

std::string readAll(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ZVK::SorvelaneModulesSettings baseSettings() {
  ZVK::SorvelaneModulesSettings settings;
  settings.grain.grainSize = 1.5f;
  return settings;
}

TEST(GrainResolution, IsTheImageSizeUnlessGrainIsFinerThanAPixel) {
  const struct {
    float grainSize, resolutionFactor;
    int width, height;
    unsigned int gw, gh;
  } cases[] = {
      {1.22f, 1.0f, 1920, 1080, 1920, 1080}, {1.0f, 1.0f, 1920, 1080, 1920, 1080},
      {0.5f, 1.0f, 1920, 1080, 3840, 2160},  {1.0f, 0.5f, 1920, 1080, 3840, 2160},
      {0.7f, 1.0f, 101, 33, 144, 47},        {2.0f, 0.25f, 10, 10, 20, 20},
  };
  for (const auto& c : cases) {
    ZVK::SorvelaneModulesSettings settings;
    settings.grain.grainSize = c.grainSize;
    settings.globalSettings.resolutionFactor = c.resolutionFactor;
    const GrainResolution grain = grainResolution(c.width, c.height, settings);
    EXPECT_EQ(grain.width, c.gw) << c.grainSize << " x " << c.resolutionFactor;
    EXPECT_EQ(grain.height, c.gh) << c.grainSize << " x " << c.resolutionFactor;
  }
}

// What a record takes in device memory is known before it is built (the
// benchmark and the out-of-memory message give it), and a released record
// gives all of it back.
TEST_F(StreamResourcesTest, RecordBytesAreWhatABuildAllocatesAndAReleaseReturns) {
  const struct {
    int width, height;
    float grainSize;
  } cases[] = {{48, 32, 1.5f}, {48, 32, 0.5f}, {101, 33, 0.7f}, {7, 5, 0.5f}};
  for (const auto& c : cases) {
    ZVK::SorvelaneModulesSettings settings = baseSettings();
    settings.grain.grainSize = c.grainSize;
    CudaStreamResources record;
    const unsigned long long before = counters().arrayBytesOutstanding;
    record.build(stream_, c.width, c.height, settings);
    ASSERT_TRUE(record.valid());
    EXPECT_EQ(counters().arrayBytesOutstanding - before, recordBytes(c.width, c.height, settings))
        << c.width << " x " << c.height << ", grain " << c.grainSize;
    record.release(stream_);
    EXPECT_FALSE(record.valid());
    EXPECT_EQ(counters().arrayBytesOutstanding, before) << c.width << " x " << c.height;
  }
}

TEST_F(StreamResourcesTest, AFirstBuildMakesEveryImageAndFilterAtTheirSizes) {
  CudaStreamResources resources;
  ZVK::SorvelaneModulesSettings settings = baseSettings();
  settings.grain.grainSize = 0.5f;
  resources.build(stream_, width_, height_, settings);
  ASSERT_TRUE(resources.valid());
  EXPECT_EQ(resources.counters.fullBuilds, 1u);
  EXPECT_EQ(resources.workImage->width, 48u);
  EXPECT_EQ(resources.edgeMap->channels, 1);
  EXPECT_EQ(resources.grainNoise[0]->channels, 2);
  EXPECT_EQ(resources.grainNoise[2]->width, 96u);
  EXPECT_EQ(resources.grainLayers[1]->height, 64u);
  EXPECT_EQ(resources.grainUpscalers[1]->scale, 0.5f * 1.4f);
  EXPECT_EQ(resources.diffusionFilters[3]->sigma, 5.0f * 8.0f);
  EXPECT_EQ(resources.freqSepFilters[0]->sigma, 0.0f);
}

// Fields that only kernels read: changing any of them rebuilds nothing,
// allocates nothing and uploads nothing.
TEST_F(StreamResourcesTest, LookOnlyChangesRebuildNothing) {
  const std::pair<const char*, std::function<void(ZVK::SorvelaneModulesSettings&)>> changes[] = {
      {"diffusionStrength", [](auto& s) { s.diffusion.diffusionStrength = 3.0f; }},
      {"blendSpread", [](auto& s) { s.diffusion.blendSpread = 4.0f; }},
      {"colorEnhanceTint", [](auto& s) { s.diffusion.colorEnhanceTint = 0.3f; }},
      {"zoneGain4", [](auto& s) { s.freqSep.zoneGain4 = 1.0f; }},
      {"lumaBlend", [](auto& s) { s.freqSep.lumaBlend = 0.9f; }},
      {"halationBlend", [](auto& s) { s.halation.halationBlend = 1.0f; }},
      {"deltaHue", [](auto& s) { s.halation.deltaHue = 0.2f; }},
      {"grainBlend", [](auto& s) { s.grain.grainBlend = 0.9f; }},
      {"grainSeed", [](auto& s) { s.grain.grainSeed = 42; }},
      {"grainTimeStep", [](auto& s) { s.grain.grainTimeStep = 3; }},
      {"grainTime", [](auto& s) { s.grain.grainTime = 77.0f; }},
      {"roiZoom", [](auto& s) { s.globalSettings.roiZoom = 1.5f; }},
  };
  CudaStreamResources resources;
  resources.build(stream_, width_, height_, baseSettings());
  for (const auto& [field, change] : changes) {
    ZVK::SorvelaneModulesSettings settings = baseSettings();
    change(settings);
    cudaStandInResetCounters();
    const CudaStreamResourceCounters before = resources.counters;
    resources.prepare(stream_, width_, height_, settings);
    const cudaStandInCounters gpu = counters();
    EXPECT_EQ(resources.counters.diffusionSigmaUpdates, before.diffusionSigmaUpdates) << field;
    EXPECT_EQ(resources.counters.freqSepSigmaUpdates, before.freqSepSigmaUpdates) << field;
    EXPECT_EQ(resources.counters.halationSigmaUpdates, before.halationSigmaUpdates) << field;
    EXPECT_EQ(resources.counters.grainSigmaUpdates, before.grainSigmaUpdates) << field;
    EXPECT_EQ(gpu.arrayAllocs + gpu.deviceAllocs + gpu.hostAllocs, 0u) << field;
    EXPECT_EQ(gpu.copies[cudaMemcpyHostToDevice], 0u) << field;
  }
}

TEST_F(StreamResourcesTest, EachBlurSettingUpdatesOnlyItsModule) {
  struct Expected {
    unsigned int diffusion, freqSep, halation, grain, grainImages;
  };
  const struct {
    const char* field;
    std::function<void(ZVK::SorvelaneModulesSettings&)> change;
    Expected expected;
  } cases[] = {
      {"diffusionRadius", [](auto& s) { s.diffusion.diffusionRadius = 7.0f; }, {1, 0, 0, 0, 0}},
      {"haloVsFlare", [](auto& s) { s.diffusion.haloVsFlare = 0.5f; }, {1, 0, 0, 0, 0}},
      {"blurStrength3", [](auto& s) { s.freqSep.blurStrength3 = 2.0f; }, {0, 1, 0, 0, 0}},
      {"frequencyThreshold", [](auto& s) { s.freqSep.frequencyThreshold = 2.0f; }, {0, 1, 0, 0, 0}},
      {"spatialStrength", [](auto& s) { s.halation.spatialStrength = 9.0f; }, {0, 0, 1, 0, 0}},
      {"showSelection", [](auto& s) { s.halation.showSelection = true; }, {0, 0, 1, 0, 0}},
      {"grainEdgeBlur", [](auto& s) { s.grain.grainEdgeBlur = 0.5f; }, {0, 0, 0, 1, 0}},
      {"grainSpatialGlobalOffset", [](auto& s) { s.grain.grainSpatialGlobalOffset = 1.0f; }, {0, 0, 0, 1, 0}},
      {"grainSeparationStrength", [](auto& s) { s.grain.grainSeparationStrength = 1.0f; }, {0, 0, 0, 1, 0}},
      {"grainSize", [](auto& s) { s.grain.grainSize = 0.5f; }, {0, 0, 0, 1, 1}},
      {"resolutionFactor", [](auto& s) { s.globalSettings.resolutionFactor = 0.5f; }, {1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    CudaStreamResources resources;
    resources.build(stream_, width_, height_, baseSettings());
    ZVK::SorvelaneModulesSettings settings = baseSettings();
    c.change(settings);
    resources.prepare(stream_, width_, height_, settings);
    EXPECT_EQ(resources.counters.diffusionSigmaUpdates, c.expected.diffusion) << c.field;
    EXPECT_EQ(resources.counters.freqSepSigmaUpdates, c.expected.freqSep) << c.field;
    EXPECT_EQ(resources.counters.halationSigmaUpdates, c.expected.halation) << c.field;
    EXPECT_EQ(resources.counters.grainSigmaUpdates, c.expected.grain) << c.field;
    EXPECT_EQ(resources.counters.grainImageRebuilds, c.expected.grainImages) << c.field;
    EXPECT_TRUE(resources.valid()) << c.field;
    // The same settings again: nothing more.
    const CudaStreamResourceCounters settled = resources.counters;
    resources.prepare(stream_, width_, height_, settings);
    EXPECT_EQ(resources.counters.grainSigmaUpdates, settled.grainSigmaUpdates) << c.field;
    EXPECT_EQ(resources.counters.diffusionSigmaUpdates, settled.diffusionSigmaUpdates) << c.field;
  }
}

TEST_F(StreamResourcesTest, AGrainSizeChangeRecreatesTheGrainFieldAtTheNewResolution) {
  CudaStreamResources resources;
  resources.build(stream_, width_, height_, baseSettings());
  ZVK::SorvelaneModulesSettings finer = baseSettings();
  finer.grain.grainSize = 0.5f;
  resources.applyChanges(stream_, width_, height_, finer);
  EXPECT_EQ(resources.grainNoise[1]->width, 96u);
  EXPECT_EQ(resources.grainLayers[0]->height, 64u);
  EXPECT_EQ(resources.grainUpscalers[0]->width, 96u);
  EXPECT_EQ(resources.grainNoiseFilters[2]->width, 96u);
  EXPECT_EQ(resources.workImage->width, 48u);
}

TEST_F(StreamResourcesTest, BelowFullRenderScaleOnlyTheResolutionFactorIsCompared) {
  CudaStreamResources resources;
  resources.build(stream_, width_, height_, baseSettings());
  ZVK::SorvelaneModulesSettings settings = baseSettings();
  settings.renderScaleBelowOne = true;
  settings.diffusion.diffusionRadius = 11.0f;
  settings.grain.grainEdgeBlur = 0.9f;
  resources.applyChanges(stream_, width_, height_, settings);
  EXPECT_EQ(resources.counters.diffusionSigmaUpdates, 0u);
  EXPECT_EQ(resources.counters.grainSigmaUpdates, 0u);
  settings.globalSettings.resolutionFactor = 2.0f;
  resources.applyChanges(stream_, width_, height_, settings);
  EXPECT_EQ(resources.counters.diffusionSigmaUpdates, 1u);
  EXPECT_EQ(resources.counters.halationSigmaUpdates, 1u);
}

TEST_F(StreamResourcesTest, ASizeChangeRebuildsOnceAndKeepsTheSigmas) {
  CudaStreamResources resources;
  resources.build(stream_, width_, height_, baseSettings());
  const float halationSigma = resources.halationFilter->sigma;
  resources.prepare(stream_, 64, 24, baseSettings());
  resources.prepare(stream_, 64, 24, baseSettings());
  ASSERT_TRUE(resources.valid());
  EXPECT_EQ(resources.counters.sizeRebuilds, 1u);
  EXPECT_EQ(resources.copyImage->width, 64u);
  EXPECT_EQ(resources.levelImages[6]->height, 24u);
  EXPECT_EQ(resources.halationFilter->width, 64u);
  EXPECT_EQ(resources.halationFilter->sigma, halationSigma);
  EXPECT_EQ(resources.builtWidth, 64u);
}

TEST_F(StreamResourcesTest, AFailedCreationLeavesTheRecordInvalid) {
  // The fourth array of the build fails: the record must say it is not whole.
  ASSERT_EQ(cudaStandInFailCall("cudaMallocArray", 4, cudaErrorMemoryAllocation), cudaSuccess);
  CudaStreamResources resources;
  resources.build(stream_, width_, height_, baseSettings());
  EXPECT_FALSE(resources.valid());
  cudaStandInClearFailures();
  // The next frame finds the record incomplete and builds it again.
  resources.prepare(stream_, width_, height_, baseSettings());
  EXPECT_TRUE(resources.valid());
  EXPECT_EQ(resources.counters.fullBuilds, 2u);
  const std::string log = readAll(home_ / "Documents" / "sorsor_cudaError.txt");
  EXPECT_NE(log.find("cudaErrorMemoryAllocation"), std::string::npos) << log;
}

TEST(StreamResourcesMap, EachStreamGetsOneRecordOfItsOwn) {
  cudaStream_t a = nullptr, b = nullptr;
  ASSERT_EQ(cudaStreamCreate(&a), cudaSuccess);
  ASSERT_EQ(cudaStreamCreate(&b), cudaSuccess);
  const std::size_t before = streamResourceCount();
  CudaStreamResources& first = streamResources(a);
  EXPECT_EQ(&streamResources(a), &first);
  EXPECT_NE(&streamResources(b), &first);
  EXPECT_EQ(streamResourceCount(), before + 2);
  cudaStreamDestroy(a);
  cudaStreamDestroy(b);
}

} // namespace
