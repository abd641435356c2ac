// Diffusion, spatial equalizer and halation in the whole-frame benchmark
// (bench_frame): 1920 x 1080 frames through processFrameCuda on the CUDA
// stand-in, each stage alone and all three together, the parameters'
// default looks. Per steady frame: wall time (queue and wait) and the
// stand-in's counters (see reportFrameCounters).
//
//   bench_frame --benchmark_filter=Optics
#include <benchmark/benchmark.h>

#include <cuda_runtime.h>
#include <cuda_standin/control.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "processors/cuda/CudaKernel.h"
#include "processors/cuda/CudaStreamResources.h"
#include "BenchmarkFrame.h"

namespace {

using sorvelane_bench::kHeight;
using sorvelane_bench::kWidth;
struct OpticsFrame : sorvelane_bench::DeviceFrame {
  OpticsFrame() : DeviceFrame(&sorvelane_bench::rampWithHighlights) {}
};

OpticsFrame& opticsFrame() {
  static OpticsFrame frame;
  return frame;
}

void runOptics(benchmark::State& state, bool diffusion, bool equalizer, bool halation, bool grain = false) {
  OpticsFrame& frame = opticsFrame();
  ZVK::SorvelaneModulesSettings settings = sorvelane_bench::opticsDefaults(diffusion, equalizer, halation);
  settings.grain.grainEnabled = grain;
  processFrameCuda(frame.stream, kWidth, kHeight, settings, frame.src, frame.dst);  // builds or re-sigmas
  cudaStreamSynchronize(frame.stream);
  cudaStandInResetCounters();
  for (auto _ : state) {
    processFrameCuda(frame.stream, kWidth, kHeight, settings, frame.src, frame.dst);
    cudaStreamSynchronize(frame.stream);
  }
  sorvelane_bench::reportFrameCounters(state);
}

void BM_FrameOpticsDiffusion(benchmark::State& state) { runOptics(state, true, false, false); }
void BM_FrameOpticsSpatialEqualizer(benchmark::State& state) { runOptics(state, false, true, false); }
void BM_FrameOpticsHalation(benchmark::State& state) { runOptics(state, false, false, true); }
void BM_FrameOpticsAllThree(benchmark::State& state) { runOptics(state, true, true, true); }
// Every module on.
void BM_FrameOpticsAllModules(benchmark::State& state) { runOptics(state, true, true, true, true); }

BENCHMARK(BM_FrameOpticsDiffusion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FrameOpticsSpatialEqualizer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FrameOpticsHalation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FrameOpticsAllThree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FrameOpticsAllModules)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
