#pragma once
// A 1920 x 1080 source and destination in device memory on a stream of its
// own, for the whole-frame benchmarks. The CUDA error log goes to a
// temporary home folder, removed with the frame.
#include <benchmark/benchmark.h>
#include <cuda_runtime.h>
#include <cuda_standin/control.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TemporaryHome.h"
#include "settings/SorvelaneModulesSettings.h"

namespace sorvelane_bench {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct DeviceFrame {
  sorvelane_test::TemporaryHome home{"bench"};
  cudaStream_t stream = nullptr;
  float4* src = nullptr;
  float4* dst = nullptr;

  // pixel(x, y) gives the source's value there.
  explicit DeviceFrame(const std::function<float4(int, int)>& pixel) {
    std::filesystem::create_directories(home.path() / "Documents");
    cudaStreamCreate(&stream);
    std::vector<float4> pixels;
    pixels.reserve(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels.push_back(pixel(x, y));
    cudaMalloc(&src, sizeof(float4) * pixels.size());
    cudaMalloc(&dst, sizeof(float4) * pixels.size());
    cudaMemcpy(src, pixels.data(), sizeof(float4) * pixels.size(), cudaMemcpyHostToDevice);
  }
  ~DeviceFrame() {
    cudaFree(src);
    cudaFree(dst);
    cudaStreamDestroy(stream);
  }
  DeviceFrame(const DeviceFrame&) = delete;
  DeviceFrame& operator=(const DeviceFrame&) = delete;
};

// The stand-in's counters per steady frame since the last reset: launches,
// allocations, bytes uploaded, synchronisations the render call made (the
// benchmark's own wait per frame is taken off) and the bytes the frame's
// kernels moved, counted by the stand-in from the launches (each image a
// launch samples or writes, whole).
inline void reportFrameCounters(benchmark::State& state) {
  cudaStandInCounters c{};
  cudaStandInGetCounters(&c);
  const double frames = double(state.iterations());
  state.counters["launches"] = double(c.launches) / frames;
  state.counters["blocks"] = double(c.blocksExecuted) / frames;
  state.counters["allocs"] = double(c.deviceAllocs + c.arrayAllocs + c.hostAllocs) / frames;
  state.counters["H2Dbytes"] = double(c.copyBytes[cudaMemcpyHostToDevice]) / frames;
  state.counters["syncs"] = double(c.streamSyncs + c.deviceSyncs + c.eventSyncs) / frames - 1.0;
  const double bytes = double(c.kernelBytesRead + c.kernelBytesWritten);
  state.counters["kernelBytes"] = bytes / frames;
  state.counters["kernelBytesPerSec"] = benchmark::Counter(bytes, benchmark::Counter::kIsRate);
}

// The parameters' defaults of the three optical modules (not the settings
// record's), each on as asked.
inline ZVK::SorvelaneModulesSettings opticsDefaults(bool diffusion, bool equalizer, bool halation) {
  ZVK::SorvelaneModulesSettings s;
  s.diffusion.diffusionEnabled = diffusion;
  s.freqSep.freqSepEnabled = equalizer;
  s.freqSep.showZone = false;
  s.freqSep.showZoneIndex = 1;
  s.freqSep.frequencyThreshold = 4.0f;
  s.freqSep.blurStrength1 = 0.165f;
  s.freqSep.blurStrength2 = 0.9f;
  s.freqSep.blurStrength3 = 2.0f;
  s.freqSep.blurStrength4 = 4.0f;
  s.freqSep.blurStrength5 = 10.0f;
  s.freqSep.blurStrength6 = 17.0f;
  s.freqSep.toneSelectEnabled = true;
  s.freqSep.toneSelectNarrowness = 20.0f;
  s.freqSep.zoneGain1 = 1.0f;
  s.halation.halationEnabled = halation;
  s.halation.spatialStrength = 2.0f;
  s.halation.halationBlend = 1.0f;
  return s;
}

// The ramp with bright squares scattered over it, for the glows.
inline float4 rampWithHighlights(int x, int y) {
  const float v = 0.1f + 0.6f * x / kWidth + ((x / 64 + y / 64) % 7 == 0 ? 0.5f : 0.0f);
  return make_float4(v, v * (0.7f + 0.3f * y / kHeight), v * 0.8f, 1.0f);
}

} // namespace sorvelane_bench
