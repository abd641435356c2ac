// Device memory of one render stream's images and filters, measured on the
// stand-in from the bytes its arrays take once the record is built for a
// frame size and grain size. Every module's images exist whichever modules
// are on. Building touches no texel, so even DCI 4K at grain 0.5 costs the
// machine address space, not memory.
#include <benchmark/benchmark.h>
#include <cuda_runtime.h>
#include <cuda_standin/control.h>

#include "processors/cuda/CudaStreamResources.h"

namespace {

unsigned long long arrayBytes() {
  cudaStandInCounters c{};
  cudaStandInGetCounters(&c);
  return c.arrayBytesOutstanding + c.deviceBytesOutstanding;
}

// Args: width, height, grain size in hundredths.
void BM_StreamMemory(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  ZVK::SorvelaneModulesSettings settings;
  settings.grain.grainSize = static_cast<float>(state.range(2)) / 100.0f;
  cudaStream_t stream = nullptr;
  cudaStreamCreate(&stream);
  unsigned long long bytes = 0;
  for (auto _ : state) {
    CudaStreamResources record;
    const unsigned long long before = arrayBytes();
    record.build(stream, width, height, settings);
    bytes = arrayBytes() - before;
    if (!record.valid()) state.SkipWithError("the record could not be built");
    record.release(stream);
  }
  cudaStreamDestroy(stream);
  state.counters["GiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
  state.counters["bytes_per_pixel"] = static_cast<double>(bytes) / (static_cast<double>(width) * height);
}

}  // namespace

BENCHMARK(BM_StreamMemory)
    ->ArgNames({"width", "height", "grain_size_pct"})
    ->Args({1920, 1080, 100})
    ->Args({1920, 1080, 50})
    ->Args({3840, 2160, 100})
    ->Args({3840, 2160, 50})
    ->Args({4096, 2160, 100})
    ->Args({4096, 2160, 50})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
