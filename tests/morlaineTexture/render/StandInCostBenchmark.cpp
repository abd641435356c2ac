// What the CUDA stand-in costs, measured side by side in one run on a
// 1920 x 1080 float4 image:
//   BM_CostCopyFloor        a plain multi-threaded copy: the bandwidth floor
//   BM_CostNativeBlur       a plain multi-threaded separable Gaussian, sigma 5
//   BM_CostStandInGaussian  GaussianFilter::apply at sigma 5 on the stand-in
//   BM_CostAllModulesFrame  processFrameCuda with every module on
// Later cases report their ratio to the earlier ones (run the whole file, not
// a filtered part, for the ratios):
//   xNative  stand-in Gaussian time / native blur time
//   xFloor   frame time / (bytes the frame's kernels move / copy-floor rate)
// The frame's bytes are counted by the stand-in from the launches themselves
// (see cudaStandInCounters::kernelBytesRead/Written).
//
//   bench_frame --benchmark_filter=BM_Cost
#include <benchmark/benchmark.h>

#include <cuda_runtime.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "BenchmarkFrame.h"
#include "processors/cuda/CudaHelperStruct_GaussianFilter.h"
#include "processors/cuda/CudaKernel.h"

namespace {

using sorvelane_bench::kHeight;
using sorvelane_bench::kWidth;
using Clock = std::chrono::steady_clock;
constexpr float kSigma = 5.0f;
constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;

// Results of the earlier cases, for the ratios of the later ones.
struct Measured {
  double copyBytesPerSecond = 0;
  double nativeBlurSeconds = 0;
} measured;

unsigned int threadCount() { return std::max(1u, std::thread::hardware_concurrency()); }

// Runs body(firstRow, endRow) over the image's rows on every core.
template <class Body>
void onAllCores(int rows, Body body) {
  const unsigned int n = threadCount();
  std::vector<std::thread> threads;
  for (unsigned int t = 0; t < n; ++t) {
    const int first = static_cast<int>(rows * static_cast<long long>(t) / n);
    const int end = static_cast<int>(rows * static_cast<long long>(t + 1) / n);
    threads.emplace_back([=] { body(first, end); });
  }
  for (std::thread& t : threads) t.join();
}

// Times each iteration of run() and reports it; returns the mean seconds.
template <class Run>
double timeIterations(benchmark::State& state, Run run) {
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  return total / static_cast<double>(state.iterations());
}

std::vector<float4> rampImage() {
  std::vector<float4> image(kPixels);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const float v = 0.1f + 0.6f * x / kWidth;
      image[static_cast<size_t>(y) * kWidth + x] = make_float4(v, v * (0.7f + 0.3f * y / kHeight), v * 0.8f, 1.0f);
    }
  return image;
}

void BM_CostCopyFloor(benchmark::State& state) {
  const std::vector<float4> source = rampImage();
  std::vector<float4> target(kPixels);
  const double seconds = timeIterations(state, [&] {
    onAllCores(kHeight, [&](int first, int end) {
      const size_t row = static_cast<size_t>(kWidth);
      std::memcpy(&target[first * row], &source[first * row], (end - first) * row * sizeof(float4));
    });
  });
  const double bytes = 2.0 * kPixels * sizeof(float4);  // read and written
  measured.copyBytesPerSecond = bytes / seconds;
  state.counters["bytesPerSecond"] = measured.copyBytesPerSecond;
  state.counters["threads"] = threadCount();
}

// A plain separable Gaussian with edge clamping: one horizontal and one
// vertical pass, the weights computed once.
struct NativeBlur {
  std::vector<float> weights;
  int radius;

  explicit NativeBlur(float sigma) : radius(static_cast<int>(std::ceil(3.0f * sigma))) {
    float total = 0;
    for (int i = -radius; i <= radius; ++i) {
      weights.push_back(std::exp(-0.5f * i * i / (sigma * sigma)));
      total += weights.back();
    }
    for (float& w : weights) w /= total;
  }

  void horizontal(const float4* in, float4* out, int first, int end) const {
    for (int y = first; y < end; ++y) {
      const float4* row = in + static_cast<size_t>(y) * kWidth;
      for (int x = 0; x < kWidth; ++x) {
        float a[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i) {
          const float4 p = row[std::clamp(x + i, 0, kWidth - 1)];
          const float w = weights[i + radius];
          a[0] += w * p.x, a[1] += w * p.y, a[2] += w * p.z, a[3] += w * p.w;
        }
        out[static_cast<size_t>(y) * kWidth + x] = make_float4(a[0], a[1], a[2], a[3]);
      }
    }
  }

  // Row by row, so that every tap streams a whole row.
  void vertical(const float4* in, float4* out, int first, int end) const {
    std::vector<float> acc(4 * static_cast<size_t>(kWidth));
    for (int y = first; y < end; ++y) {
      std::fill(acc.begin(), acc.end(), 0.0f);
      for (int i = -radius; i <= radius; ++i) {
        const float4* row = in + static_cast<size_t>(std::clamp(y + i, 0, kHeight - 1)) * kWidth;
        const float w = weights[i + radius];
        for (int x = 0; x < kWidth; ++x) {
          acc[4 * x] += w * row[x].x, acc[4 * x + 1] += w * row[x].y;
          acc[4 * x + 2] += w * row[x].z, acc[4 * x + 3] += w * row[x].w;
        }
      }
      for (int x = 0; x < kWidth; ++x)
        out[static_cast<size_t>(y) * kWidth + x] = make_float4(acc[4 * x], acc[4 * x + 1], acc[4 * x + 2], acc[4 * x + 3]);
    }
  }
};

void BM_CostNativeBlur(benchmark::State& state) {
  std::vector<float4> image = rampImage();
  std::vector<float4> between(kPixels);
  const NativeBlur blur(kSigma);
  measured.nativeBlurSeconds = timeIterations(state, [&] {
    onAllCores(kHeight, [&](int first, int end) { blur.horizontal(image.data(), between.data(), first, end); });
    onAllCores(kHeight, [&](int first, int end) { blur.vertical(between.data(), image.data(), first, end); });
  });
  state.counters["radius"] = blur.radius;
}

void BM_CostStandInGaussian(benchmark::State& state) {
  cudaStream_t stream = nullptr;
  cudaStreamCreate(&stream);
  {
    TexSurf image(kWidth, kHeight, stream, 4);
    const std::vector<float4> pixels = rampImage();
    cudaMemcpy2DToArray(image.array, 0, 0, pixels.data(), kWidth * sizeof(float4), kWidth * sizeof(float4),
                        kHeight, cudaMemcpyHostToDevice);
    GaussianFilter filter(stream, kWidth, kHeight, 4, kSigma);
    if (!filter.valid()) state.SkipWithError("filter could not be built");
    const double seconds = timeIterations(state, [&] {
      filter.apply(&image);
      cudaStreamSynchronize(stream);
    });
    if (measured.nativeBlurSeconds > 0) state.counters["xNative"] = seconds / measured.nativeBlurSeconds;
  }
  cudaStreamDestroy(stream);
}

void BM_CostAllModulesFrame(benchmark::State& state) {
  sorvelane_bench::DeviceFrame frame(&sorvelane_bench::rampWithHighlights);
  ZVK::SorvelaneModulesSettings settings = sorvelane_bench::opticsDefaults(true, true, true);
  settings.grain.grainEnabled = true;
  processFrameCuda(frame.stream, kWidth, kHeight, settings, frame.src, frame.dst);  // builds
  cudaStreamSynchronize(frame.stream);
  cudaStandInResetCounters();
  const double seconds = timeIterations(state, [&] {
    processFrameCuda(frame.stream, kWidth, kHeight, settings, frame.src, frame.dst);
    cudaStreamSynchronize(frame.stream);
  });
  sorvelane_bench::reportFrameCounters(state);
  const double bytes = state.counters["kernelBytes"];
  if (measured.copyBytesPerSecond > 0) {
    const double floorSeconds = bytes / measured.copyBytesPerSecond;
    state.counters["floorSeconds"] = floorSeconds;
    state.counters["xFloor"] = seconds / floorSeconds;
  }
}

BENCHMARK(BM_CostCopyFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CostNativeBlur)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CostStandInGaussian)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CostAllModulesFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
