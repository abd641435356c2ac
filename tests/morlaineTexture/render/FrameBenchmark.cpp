// Whole frames at 1920 x 1080 through processFrameCuda on the CUDA stand-in:
// wall time per steady frame (queue and wait) and the stand-in's counters
// per frame. The first, building frame is rendered before timing starts.
//
//   bench_frame --benchmark_filter=Grain
//
// Counters per frame: see reportFrameCounters.
#include <benchmark/benchmark.h>

#include <cuda_runtime.h>
#include <cuda_standin/control.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "processors/cuda/CudaKernel.h"
#include "processors/cuda/CudaStreamResources.h"
#include "BenchmarkFrame.h"

namespace {

using sorvelane_bench::kHeight;
using sorvelane_bench::kWidth;

// A horizontal ramp, warmer towards the bottom.
float4 rampPixel(int x, int y) {
  const float v = 0.1f + 0.6f * x / kWidth;
  return make_float4(v, v * (0.7f + 0.3f * y / kHeight), v * 0.8f, 1.0f);
}

struct Frame : sorvelane_bench::DeviceFrame {
  Frame() : DeviceFrame(&rampPixel) {}
};

void runFrames(benchmark::State& state, const ZVK::SorvelaneModulesSettings& settings) {
  static Frame frame;
  processFrameCuda(frame.stream, kWidth, kHeight, settings, frame.src, frame.dst);  // builds
  cudaStreamSynchronize(frame.stream);
  cudaStandInResetCounters();
  for (auto _ : state) {
    processFrameCuda(frame.stream, kWidth, kHeight, settings, frame.src, frame.dst);
    cudaStreamSynchronize(frame.stream);
  }
  sorvelane_bench::reportFrameCounters(state);
}

// The record's defaults switch the spatial equalizer on; every case here
// starts with all four texture modules off.
ZVK::SorvelaneModulesSettings noModules() {
  ZVK::SorvelaneModulesSettings settings;
  settings.freqSep.freqSepEnabled = false;
  return settings;
}

// The copy a frame without modules makes: the floor under every other case.
void BM_FrameBypass(benchmark::State& state) { runFrames(state, noModules()); }

// Grain on at the given grain size (x 100), the parameters' default look.
void BM_FrameGrain(benchmark::State& state) {
  ZVK::SorvelaneModulesSettings settings = noModules();
  settings.grain.grainEnabled = true;
  settings.grain.grainSize = float(state.range(0)) / 100.0f;
  settings.grain.grainBlend = 0.05f;
  const GrainResolution grain = grainResolution(kWidth, kHeight, settings);
  runFrames(state, settings);
  state.counters["grainField"] = double(grain.width) * grain.height;
}

BENCHMARK(BM_FrameBypass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FrameGrain)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
