// Kernel execution: barriers, shared memory, launch configuration, numerics.
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>

#include "block_sums.cuh"
#include "test_support.h"

namespace {

// The same reduction in dynamic shared memory, 2D blocks flattened.
__global__ void reduceDynamic(const int* in, int* out, int n) {
  ZVK_DYNAMIC_SHARED(int, partial);
  const unsigned int threads = blockDim.x * blockDim.y;
  const unsigned int tid = threadIdx.y * blockDim.x + threadIdx.x;
  const unsigned int i = blockIdx.x * threads + tid;
  partial[tid] = i < static_cast<unsigned int>(n) ? in[i] : 0;
  __syncthreads();
  for (unsigned int s = threads / 2; s > 0; s >>= 1) {
    if (tid < s) partial[tid] += partial[tid + s];
    __syncthreads();
  }
  if (tid == 0) out[blockIdx.x] = partial[0];
}

struct ReduceCase {
  unsigned int blockX, blockY;
  unsigned int blocks;
  bool dynamic;
};

class Reduction : public CudaTest, public ::testing::WithParamInterface<ReduceCase> {};

TEST_P(Reduction, BlockSumsNeedARealBarrier) {
  const ReduceCase c = GetParam();
  const unsigned int threads = c.blockX * c.blockY;
  const int n = static_cast<int>(threads * c.blocks - threads / 3);  // last block partial
  std::vector<int> host(n);
  for (int i = 0; i < n; ++i) host[i] = (i * 7919) % 1000 - 300;
  DeviceBuffer<int> in(host);
  DeviceBuffer<int> out(c.blocks);
  if (c.dynamic) {
    ZVK_LAUNCH(reduceDynamic, c.blocks, dim3(c.blockX, c.blockY), threads * sizeof(int), 0)
    (in.get(), out.get(), n);
  } else {
    ZVK_LAUNCH(blockSums, c.blocks, c.blockX, 0, 0)(in.get(), out.get(), n);
  }
  ASSERT_CUDA(cudaGetLastError());
  ASSERT_CUDA(cudaDeviceSynchronize());
  const std::vector<int> sums = out.download();
  for (unsigned int b = 0; b < c.blocks; ++b) {
    int expect = 0;
    for (unsigned int t = 0; t < threads; ++t) {
      const unsigned int i = b * threads + t;
      if (i < static_cast<unsigned int>(n)) expect += host[i];
    }
    EXPECT_EQ(sums[b], expect) << "block " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Reduction,
                         ::testing::Values(ReduceCase{32, 1, 5, false}, ReduceCase{256, 1, 37, false},
                                           ReduceCase{1024, 1, 3, false},
                                           ReduceCase{64, 1, 9, true}, ReduceCase{16, 16, 20, true},
                                           ReduceCase{32, 32, 2, true}),
                         [](const ::testing::TestParamInfo<ReduceCase>& i) {
                           const ReduceCase& c = i.param;
                           return "block" + std::to_string(c.blockX) + "x" + std::to_string(c.blockY) + "_" +
                                  std::to_string(c.blocks) + "blocks_" + (c.dynamic ? "dynamic" : "static") +
                                  "Shared";
                         });

// Two blocks meet at a rendezvous while both are running, so they are live at
// the same time; each must still read back its own shared value.
std::atomic<int> gArrived{0};

__global__ void sharedIsPerBlock(int* seen, int* concurrent, int withBarrier) {
  __shared__ int tag;
  if (threadIdx.x == 0) tag = static_cast<int>(blockIdx.x) + 100;
  if (withBarrier) __syncthreads();
  if (threadIdx.x == 0) {
    gArrived.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gArrived.load() < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    concurrent[blockIdx.x] = gArrived.load() >= 2;
    // Give the other block time to store its tag if storage were shared.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (withBarrier) __syncthreads();
  seen[blockIdx.x * blockDim.x + threadIdx.x] = tag;
}

class StaticShared : public CudaTest, public ::testing::WithParamInterface<int> {};

TEST_P(StaticShared, IsPrivateToEachConcurrentlyRunningBlock) {
  ASSERT_GE(cudaStandInWorkerCount(), 1u);
  gArrived = 0;
  const int withBarrier = GetParam();
  const unsigned int threads = withBarrier ? 8 : 1;
  DeviceBuffer<int> seen(2 * threads);
  DeviceBuffer<int> concurrent(2);
  ZVK_LAUNCH(sharedIsPerBlock, 2, threads, 0, 0)(seen.get(), concurrent.get(), withBarrier);
  ASSERT_CUDA(cudaDeviceSynchronize());
  const auto c = concurrent.download();
  EXPECT_EQ(c, (std::vector<int>{1, 1})) << "blocks did not run at the same time";
  const auto s = seen.download();
  for (unsigned int b = 0; b < 2; ++b)
    for (unsigned int t = 0; t < threads; ++t) EXPECT_EQ(s[b * threads + t], static_cast<int>(b) + 100);
}

INSTANTIATE_TEST_SUITE_P(Modes, StaticShared, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& i) {
  return std::string(i.param != 0 ? "withBarrier" : "withoutBarrier");
});

__global__ void barrierVotes(int* counts, int* ands, int* ors) {
  const int t = static_cast<int>(threadIdx.x);
  const int c = __syncthreads_count(t % 3 == 0);
  const int a = __syncthreads_and(t >= 0);
  const int o = __syncthreads_or(t == 5);
  counts[t] = c;
  ands[t] = a;
  ors[t] = o;
}

TEST_F(CudaTest, BarrierVotesCountAcrossTheBlock) {
  DeviceBuffer<int> counts(64), ands(64), ors(64);
  ZVK_LAUNCH(barrierVotes, 1, 64, 0, 0)(counts.get(), ands.get(), ors.get());
  ASSERT_CUDA(cudaDeviceSynchronize());
  for (int v : counts.download()) EXPECT_EQ(v, 22);  // 0, 3, ..., 63
  for (int v : ands.download()) EXPECT_EQ(v, 1);
  for (int v : ors.download()) EXPECT_EQ(v, 1);
}

// Threads that return before the barrier do not hold it up.
__global__ void earlyExitThenBarrier(int* out) {
  __shared__ int value[32];
  const unsigned int t = threadIdx.x;
  if (t < 4) return;
  value[t] = static_cast<int>(t);
  __syncthreads();
  out[t] = value[31 - t + 4];
}

TEST_F(CudaTest, ExitedThreadsDoNotBlockTheBarrier) {
  DeviceBuffer<int> out(32);
  ASSERT_CUDA(cudaMemset(out.get(), 0, 32 * sizeof(int)));
  ZVK_LAUNCH(earlyExitThenBarrier, 1, 32, 0, 0)(out.get());
  ASSERT_CUDA(cudaDeviceSynchronize());
  const auto v = out.download();
  for (int t = 4; t < 32; ++t) EXPECT_EQ(v[t], 31 - t + 4);
}

__global__ void indexKernel(int* out, int width, int height) {
  const unsigned int x = blockIdx.x * blockDim.x + threadIdx.x;
  const unsigned int y = blockIdx.y * blockDim.y + threadIdx.y;
  const unsigned int z = blockIdx.z * blockDim.z + threadIdx.z;
  if (x >= static_cast<unsigned>(width) || y >= static_cast<unsigned>(height)) return;
  out[(z * height + y) * width + x] = static_cast<int>(x + 1000 * y + 1000000 * z) +
                                      static_cast<int>(gridDim.x * 0 + blockDim.z * 0);
}

TEST_F(CudaTest, BuiltInIndicesCoverA3DGrid) {
  const int w = 37, h = 19, d = 3;
  DeviceBuffer<int> out(w * h * d);
  ZVK_LAUNCH(indexKernel, dim3((w + 7) / 8, (h + 3) / 4, d), dim3(8, 4, 1), 0, 0)(out.get(), w, h);
  ASSERT_CUDA(cudaDeviceSynchronize());
  const auto v = out.download();
  for (int z = 0; z < d; ++z)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(v[(z * h + y) * w + x], x + 1000 * y + 1000000 * z);
}

// ---- launch configuration ------------------------------------------------------

std::atomic<int> gRan{0};
__global__ void markRan() { gRan.fetch_add(1); }

struct ConfigCase {
  const char* name;
  dim3 grid, block;
  size_t shared;
  bool valid;
};

class LaunchConfiguration : public CudaTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(LaunchConfiguration, RefusedConfigurationSkipsTheKernel) {
  const ConfigCase c = GetParam();
  gRan = 0;
  cudaStandInResetCounters();
  ZVK_LAUNCH(markRan, c.grid, c.block, c.shared, 0)();
  const cudaError_t launchError = cudaGetLastError();
  ASSERT_CUDA(cudaDeviceSynchronize());
  cudaStandInCounters k{};
  ASSERT_CUDA(cudaStandInGetCounters(&k));
  if (c.valid) {
    EXPECT_EQ(launchError, cudaSuccess);
    EXPECT_EQ(gRan.load(), static_cast<int>(c.grid.x * c.grid.y * c.grid.z * c.block.x * c.block.y * c.block.z));
    EXPECT_EQ(k.launches, 1u);
  } else {
    EXPECT_EQ(launchError, cudaErrorInvalidConfiguration);
    EXPECT_EQ(gRan.load(), 0);
    EXPECT_EQ(k.launchesRefused, 1u);
    EXPECT_EQ(k.launches, 0u);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "reading the error clears it";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchConfiguration,
    ::testing::Values(ConfigCase{"zero_grid", dim3(0), dim3(32), 0, false},
                      ConfigCase{"zero_block", dim3(1), dim3(0), 0, false},
                      ConfigCase{"block_1025", dim3(1), dim3(1025), 0, false},
                      ConfigCase{"block_2048_total", dim3(1), dim3(32, 32, 2), 0, false},
                      ConfigCase{"block_z_65", dim3(1), dim3(1, 1, 65), 0, false},
                      ConfigCase{"grid_y_65536", dim3(1, 65536), dim3(1), 0, false},
                      ConfigCase{"shared_48k_plus_1", dim3(1), dim3(32), 48 * 1024 + 1, false},
                      ConfigCase{"block_1024", dim3(2), dim3(1024), 0, true},
                      ConfigCase{"block_32x32", dim3(1, 2), dim3(32, 32), 48 * 1024, true},
                      ConfigCase{"grid_3d", dim3(3, 2, 2), dim3(4, 2, 2), 0, true}),
    [](const ::testing::TestParamInfo<ConfigCase>& i) { return std::string(i.param.name); });

TEST_F(CudaTest, LaunchOnAnUnknownStreamIsRefused) {
  gRan = 0;
  cudaStream_t s;
  ASSERT_CUDA(cudaStreamCreate(&s));
  ASSERT_CUDA(cudaStreamDestroy(s));
  ZVK_LAUNCH(markRan, 1, 1, 0, s)();
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidResourceHandle);
  ASSERT_CUDA(cudaDeviceSynchronize());
  EXPECT_EQ(gRan.load(), 0);
}

// ---- numerics ------------------------------------------------------------------

__global__ void denormals(const float* in, float* out) {
  out[0] = in[0] * 0.5f;   // FLT_MIN / 2 is subnormal: flushed to zero
  out[1] = in[1] + 0.0f;   // subnormal input: treated as zero
  out[2] = in[1] * 1.0e30f;  // would be ~1.4e-15 if the input were not zeroed
}

TEST_F(CudaTest, DenormalsAreFlushedInsideKernels) {
  volatile float tiny = FLT_MIN;
  volatile float sub = FLT_MIN / 16.0f;
  ASSERT_NE(tiny * 0.5f, 0.0f) << "host arithmetic keeps subnormals";
  ASSERT_NE(sub, 0.0f);
  DeviceBuffer<float> in(std::vector<float>{tiny, sub});
  DeviceBuffer<float> out(3);
  ZVK_LAUNCH(denormals, 1, 1, 0, 0)(in.get(), out.get());
  ASSERT_CUDA(cudaDeviceSynchronize());
  const auto v = out.download();
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 0.0f);
  // The host thread's own environment is untouched by having run kernels.
  volatile float again = tiny;
  EXPECT_NE(again * 0.5f, 0.0f);
}

__global__ void intrinsics(const float* in, float* f, int* i) {
  const float x = in[0];
  f[0] = __saturatef(x);
  f[1] = __saturatef(-x);
  f[2] = __saturatef(in[1]);  // NaN -> 0
  f[3] = __fdividef(x, 4.0f);
  f[4] = rsqrtf(4.0f);
  f[5] = __int_as_float(__float_as_int(x));
  f[6] = fminf(x, 0.25f) + fmaxf(x, 2.0f);
  f[7] = __expf(__logf(x));
  i[0] = __float2int_rn(2.5f);
  i[1] = __float2int_rn(3.5f);
  i[2] = __float2int_rn(-2.5f);
  i[3] = __float2int_rn(in[1]);
  i[4] = __float2int_rn(3.0e9f);
  i[5] = __float2int_rz(-2.7f);
  i[6] = __float2int_rd(-2.2f);
  i[7] = __float2int_ru(2.2f);
  i[8] = min(3, -4);
  i[9] = __popc(0xF0F0u);
}

TEST_F(CudaTest, IntrinsicsFollowDeviceSemantics) {
  DeviceBuffer<float> in(std::vector<float>{1.5f, std::nanf("")});
  DeviceBuffer<float> f(8);
  DeviceBuffer<int> i(10);
  ZVK_LAUNCH(intrinsics, 1, 1, 0, 0)(in.get(), f.get(), i.get());
  ASSERT_CUDA(cudaDeviceSynchronize());
  const auto fv = f.download();
  const auto iv = i.download();
  EXPECT_EQ(fv[0], 1.0f);
  EXPECT_EQ(fv[1], 0.0f);
  EXPECT_EQ(fv[2], 0.0f);
  EXPECT_FLOAT_EQ(fv[3], 0.375f);
  EXPECT_FLOAT_EQ(fv[4], 0.5f);
  EXPECT_EQ(fv[5], 1.5f);
  EXPECT_FLOAT_EQ(fv[6], 0.25f + 2.0f);
  EXPECT_NEAR(fv[7], 1.5f, 1e-5f);
  EXPECT_EQ(iv, (std::vector<int>{2, 4, -2, 0, 2147483647, -2, -3, 3, -4, 8}));
}

}  // namespace

namespace {

__global__ void scale(float* p, int n) {
  const int i = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  if (i < n) p[i] *= 2.0f;
}

// Barrier-free kernels run their threads as a plain loop; only blocks that
// reach __syncthreads() switch to one fiber per thread.
TEST_F(CudaTest, OnlyBlocksWithBarriersSwitchFibers) {
  const int n = 64 * 256;
  DeviceBuffer<float> buf(std::vector<float>(n, 1.0f));
  DeviceBuffer<int> sums(64);
  cudaStandInResetCounters();
  ZVK_LAUNCH(scale, 64, 256, 0, 0)(buf.get(), n);
  ASSERT_CUDA(cudaDeviceSynchronize());
  cudaStandInCounters c{};
  ASSERT_CUDA(cudaStandInGetCounters(&c));
  EXPECT_EQ(c.blocksExecuted, 64u);
  EXPECT_EQ(c.barrierBlocks, 0u);
  DeviceBuffer<int> ints(std::vector<int>(n, 1));
  ZVK_LAUNCH(blockSums, 64, 256, 0, 0)(ints.get(), sums.get(), n);
  ASSERT_CUDA(cudaDeviceSynchronize());
  ASSERT_CUDA(cudaStandInGetCounters(&c));
  EXPECT_EQ(c.barrierBlocks, 64u);
  for (int v : sums.download()) EXPECT_EQ(v, 256);
  for (float v : buf.download()) ASSERT_EQ(v, 2.0f);
}

}  // namespace

namespace {

// Counts the copies of itself that are alive. A launch keeps copies of its
// arguments; they belong to the binary that launched the kernel and must be
// gone once the stream says the work is done, or a host that unloads that
// binary afterwards would run its code from a pool thread.
std::atomic<int> liveArgumentCopies{0};
struct CountedArgument {
  int value = 1;
  CountedArgument() { ++liveArgumentCopies; }
  CountedArgument(const CountedArgument& other) : value(other.value) { ++liveArgumentCopies; }
  ~CountedArgument() { --liveArgumentCopies; }
};

__global__ void touchArgument(CountedArgument argument, int* out) {
  if (threadIdx.x == 0) out[blockIdx.x] = argument.value;
}

TEST_F(CudaTest, LaunchArgumentsAreReleasedBeforeTheStreamReportsDone) {
  cudaStream_t stream;
  ASSERT_EQ(cudaStreamCreate(&stream), cudaSuccess);
  int* out = nullptr;
  const int blocks = 4096; // enough for the pool threads to take part
  ASSERT_EQ(cudaMalloc(&out, blocks * sizeof(int)), cudaSuccess);
  for (int round = 0; round < 50; ++round) {
    {
      CountedArgument argument;
      ZVK_LAUNCH(touchArgument, blocks, 32, 0, stream)(argument, out);
    }
    ASSERT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
    ASSERT_EQ(liveArgumentCopies.load(), 0) << "round " << round;
  }
  EXPECT_EQ(cudaFree(out), cudaSuccess);
  EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
}

} // namespace
