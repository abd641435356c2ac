// The grain stage through processFrameCuda on the CUDA stand-in: the grain
// field's size, what a steady grain frame costs (no allocation, no upload,
// no synchronisation), which settings rebuild what, and that grain depends
// on its seed and time only: bit-identical on any stream, in any order.
#include <gtest/gtest.h>

#include <cuda_runtime.h>
#include <cuda_standin/control.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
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

// A frame in device memory: a smooth picture with a few hard edges.
struct DeviceFrame {
  float4* src = nullptr;
  float4* dst = nullptr;
  DeviceFrame() {
    std::vector<float4> pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const float v = 0.15f + 0.5f * x / kWidth + (y > kHeight / 2 && x > kWidth / 3 ? 0.2f : 0.0f);
        pixels.push_back(make_float4(v, v * 0.9f, v * 0.8f, 1.0f));
      }
    cudaMalloc(&src, sizeof(float4) * pixels.size());
    cudaMalloc(&dst, sizeof(float4) * pixels.size());
    cudaMemcpy(src, pixels.data(), sizeof(float4) * pixels.size(), cudaMemcpyHostToDevice);
  }
  ~DeviceFrame() {
    cudaFree(src);
    cudaFree(dst);
  }
  std::vector<float4> output() const {
    std::vector<float4> out(size_t(kWidth) * kHeight);
    cudaMemcpy(out.data(), dst, sizeof(float4) * out.size(), cudaMemcpyDeviceToHost);
    return out;
  }
};

bool sameBits(const std::vector<float4>& a, const std::vector<float4>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float4)) == 0;
}

ZVK::SorvelaneModulesSettings grainSettings() {
  ZVK::SorvelaneModulesSettings s;
  s.freqSep.freqSepEnabled = false;  // on in the record's defaults: grain alone here
  s.grain.grainEnabled = true;
  s.grain.grainSize = 1.2f;
  s.grain.grainBlend = 0.2f;
  return s;
}

class GrainStageTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(home_ / "Documents");
    for (cudaStream_t& s : streams_) ASSERT_EQ(cudaStreamCreate(&s), cudaSuccess);
  }
  void TearDown() override {
    for (cudaStream_t s : streams_) cudaStreamDestroy(s);
  }
  std::vector<float4> render(int stream, const ZVK::SorvelaneModulesSettings& settings) {
    processFrameCuda(streams_[stream], kWidth, kHeight, settings, frame_.src, frame_.dst);
    EXPECT_EQ(cudaStreamSynchronize(streams_[stream]), cudaSuccess);
    return frame_.output();
  }
  static cudaStandInCounters counters() {
    cudaStandInCounters c{};
    cudaStandInGetCounters(&c);
    return c;
  }

  TemporaryHome temporaryHome_{"grainstage"};
  const fs::path home_ = temporaryHome_.path();
  cudaStream_t streams_[2] = {nullptr, nullptr};
  DeviceFrame frame_;
};

TEST_F(GrainStageTest, GrainBelowOnePixelIsMadeOnTheLargerField) {
  const struct {
    float size, resolutionFactor;
    unsigned int width, height;
  } cases[] = {{1.0f, 1.0f, kWidth, kHeight},
               {0.5f, 1.0f, 2 * kWidth, 2 * kHeight},
               {0.8f, 1.0f, unsigned(kWidth / 0.8f), unsigned(kHeight / 0.8f)},
               {0.5f, 2.0f, kWidth, kHeight},
               {2.0f, 0.25f, 2 * kWidth, 2 * kHeight}};
  for (const auto& c : cases) {
    ZVK::SorvelaneModulesSettings s = grainSettings();
    s.grain.grainSize = c.size;
    s.globalSettings.resolutionFactor = c.resolutionFactor;
    const std::vector<float4> out = render(0, s);
    const CudaStreamResources& r = streamResources(streams_[0]);
    for (const auto& n : r.grainNoise) EXPECT_TRUE(texSurfMatches(n.get(), c.width, c.height, 2)) << c.size;
    for (const auto& g : r.grainLayers) EXPECT_TRUE(texSurfMatches(g.get(), c.width, c.height, 4)) << c.size;
    for (const float4& p : out) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.size;
  }
}

TEST_F(GrainStageTest, ASteadyFrameAllocatesUploadsAndWaitsForNothingWhateverTheLookFields) {
  ZVK::SorvelaneModulesSettings s = grainSettings();
  render(0, s);
  const CudaStreamResourceCounters before = streamResources(streams_[0]).counters;
  const std::function<void(ZVK::GrainModuleSettings&)> lookChanges[] = {
      [](ZVK::GrainModuleSettings& g) { g.grainBlend = 0.15f; },
      [](ZVK::GrainModuleSettings& g) { g.grainLuma2 = 0.09f; },
      [](ZVK::GrainModuleSettings& g) { g.grainTetraHueR = 0.5f; },
      [](ZVK::GrainModuleSettings& g) { g.grainTetraSatC = 0.3f; },
      [](ZVK::GrainModuleSettings& g) { g.grainCuratedBlend = 0.4f; },
      [](ZVK::GrainModuleSettings& g) { g.grainGlobalSat = 1.5f; },
      [](ZVK::GrainModuleSettings& g) { g.grainDecorrelation = 0.5f; },
      [](ZVK::GrainModuleSettings& g) { g.grainEdgeBlend = -0.3f; },
      [](ZVK::GrainModuleSettings& g) { g.grainSeparationPivot = 0.2f; },
      [](ZVK::GrainModuleSettings& g) { g.grainSeed = 17; },
      [](ZVK::GrainModuleSettings& g) { g.grainTime = 9.0f; },
      [](ZVK::GrainModuleSettings& g) { g.grainTimeStep = 3; },
      [](ZVK::GrainModuleSettings& g) { g.grainTimeOffset = 2; },
      [](ZVK::GrainModuleSettings& g) { g.grainVisuEnabled = true, g.grainVisualizeOptions = 2; },
  };
  for (const auto& change : lookChanges) {
    change(s.grain);
    cudaStandInResetCounters();
    processFrameCuda(streams_[0], kWidth, kHeight, s, frame_.src, frame_.dst);
    const cudaStandInCounters during = counters();  // the render call itself, before anyone waits
    EXPECT_EQ(during.deviceAllocs + during.arrayAllocs + during.hostAllocs, 0u);
    EXPECT_EQ(during.deviceFrees + during.arrayFrees, 0u);
    EXPECT_EQ(during.copies[cudaMemcpyHostToDevice], 0u) << "the random numbers travel in the launch";
    EXPECT_EQ(during.streamSyncs + during.deviceSyncs + during.eventSyncs, 0u);
    EXPECT_GT(during.launches, 8u);
    ASSERT_EQ(cudaStreamSynchronize(streams_[0]), cudaSuccess);
  }
  const CudaStreamResourceCounters& after = streamResources(streams_[0]).counters;
  EXPECT_EQ(after.grainSigmaUpdates, before.grainSigmaUpdates);
  EXPECT_EQ(after.grainImageRebuilds, before.grainImageRebuilds);
  EXPECT_EQ(after.fullBuilds, before.fullBuilds);
  EXPECT_EQ(after.sizeRebuilds, before.sizeRebuilds);
}

TEST_F(GrainStageTest, BlurWidthsResetSigmasAndOnlyTheSizeRebuildsTheField) {
  ZVK::SorvelaneModulesSettings s = grainSettings();
  render(0, s);
  const CudaStreamResources& r = streamResources(streams_[0]);
  const struct {
    void (*change)(ZVK::GrainModuleSettings&);
    bool rebuildsField;
  } cases[] = {{[](ZVK::GrainModuleSettings& g) { g.grainEdgeBlur = 2.0f; }, false},
               {[](ZVK::GrainModuleSettings& g) { g.grainSpatialGlobalOffset = 0.9f; }, false},
               {[](ZVK::GrainModuleSettings& g) { g.grainSeparationStrength = 1.5f; }, false},
               {[](ZVK::GrainModuleSettings& g) { g.grainSize = 0.7f; }, true}};
  for (const auto& c : cases) {
    const CudaStreamResourceCounters before = r.counters;
    c.change(s.grain);
    render(0, s);
    EXPECT_EQ(r.counters.grainSigmaUpdates, before.grainSigmaUpdates + 1);
    EXPECT_EQ(r.counters.grainImageRebuilds, before.grainImageRebuilds + (c.rebuildsField ? 1 : 0));
  }
}

// The same frames rendered on two streams, in opposite orders, with a
// time step of 2: equal bits per time, the same grain for each pair of
// frames, new grain for the next pair.
TEST_F(GrainStageTest, GrainDependsOnSeedAndTimeOnlyOnAnyStreamInAnyOrder) {
  ZVK::SorvelaneModulesSettings s = grainSettings();
  s.grain.grainTimeStep = 2;
  std::vector<float4> forward[6], backward[6];
  for (int t = 0; t < 6; ++t) {
    s.grain.grainTime = float(t);
    forward[t] = render(0, s);
  }
  for (int t = 5; t >= 0; --t) {
    s.grain.grainTime = float(t);
    backward[t] = render(1, s);
  }
  for (int t = 0; t < 6; ++t) EXPECT_TRUE(sameBits(forward[t], backward[t])) << "time " << t;
  for (int t = 0; t < 6; t += 2) EXPECT_TRUE(sameBits(forward[t], forward[t + 1])) << "times " << t << ", " << t + 1;
  for (int t = 0; t < 4; t += 2) EXPECT_FALSE(sameBits(forward[t], forward[t + 2])) << "times " << t << ", " << t + 2;
  s.grain.grainSeed = 1;
  s.grain.grainTime = 0.0f;
  EXPECT_TRUE(sameBits(render(0, s), forward[2])) << "seed 1 at time 0 is seed 0 at time 2";
}

} // namespace
