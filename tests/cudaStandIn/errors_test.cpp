// Error reporting, per-thread last error, sticky faults and fault injection.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "test_support.h"

namespace {

struct ErrorCase {
  cudaError_t code;
  int value;
  const char* name;
  const char* text;
};

class ErrorNames : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorNames, MatchTheToolkit) {
  const ErrorCase c = GetParam();
  EXPECT_EQ(static_cast<int>(c.code), c.value);
  EXPECT_STREQ(cudaGetErrorName(c.code), c.name);
  EXPECT_STREQ(cudaGetErrorString(c.code), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorNames,
    ::testing::Values(
        ErrorCase{cudaSuccess, 0, "cudaSuccess", "no error"},
        ErrorCase{cudaErrorInvalidValue, 1, "cudaErrorInvalidValue", "invalid argument"},
        ErrorCase{cudaErrorMemoryAllocation, 2, "cudaErrorMemoryAllocation", "out of memory"},
        ErrorCase{cudaErrorInitializationError, 3, "cudaErrorInitializationError", "initialization error"},
        ErrorCase{cudaErrorInvalidConfiguration, 9, "cudaErrorInvalidConfiguration",
                  "invalid configuration argument"},
        ErrorCase{cudaErrorInvalidPitchValue, 12, "cudaErrorInvalidPitchValue", "invalid pitch argument"},
        ErrorCase{cudaErrorInvalidDevicePointer, 17, "cudaErrorInvalidDevicePointer",
                  "invalid device pointer"},
        ErrorCase{cudaErrorInvalidChannelDescriptor, 20, "cudaErrorInvalidChannelDescriptor",
                  "invalid channel descriptor"},
        ErrorCase{cudaErrorInvalidMemcpyDirection, 21, "cudaErrorInvalidMemcpyDirection",
                  "invalid copy direction for memcpy"},
        ErrorCase{cudaErrorMissingConfiguration, 52, "cudaErrorMissingConfiguration",
                  "__global__ function call is not configured"},
        ErrorCase{cudaErrorInvalidDeviceFunction, 98, "cudaErrorInvalidDeviceFunction",
                  "invalid device function"},
        ErrorCase{cudaErrorNoDevice, 100, "cudaErrorNoDevice", "no CUDA-capable device is detected"},
        ErrorCase{cudaErrorInvalidDevice, 101, "cudaErrorInvalidDevice", "invalid device ordinal"},
        ErrorCase{cudaErrorInvalidResourceHandle, 400, "cudaErrorInvalidResourceHandle",
                  "invalid resource handle"},
        ErrorCase{cudaErrorNotReady, 600, "cudaErrorNotReady", "device not ready"},
        ErrorCase{cudaErrorIllegalAddress, 700, "cudaErrorIllegalAddress",
                  "an illegal memory access was encountered"},
        ErrorCase{cudaErrorLaunchOutOfResources, 701, "cudaErrorLaunchOutOfResources",
                  "too many resources requested for launch"},
        ErrorCase{cudaErrorLaunchTimeout, 702, "cudaErrorLaunchTimeout",
                  "the launch timed out and was terminated"},
        ErrorCase{cudaErrorAssert, 710, "cudaErrorAssert", "device-side assert triggered"},
        ErrorCase{cudaErrorIllegalInstruction, 715, "cudaErrorIllegalInstruction",
                  "an illegal instruction was encountered"},
        ErrorCase{cudaErrorMisalignedAddress, 716, "cudaErrorMisalignedAddress", "misaligned address"},
        ErrorCase{cudaErrorLaunchFailure, 719, "cudaErrorLaunchFailure", "unspecified launch failure"},
        ErrorCase{cudaErrorNotSupported, 801, "cudaErrorNotSupported", "operation not supported"},
        ErrorCase{cudaErrorUnknown, 999, "cudaErrorUnknown", "unknown error"}),
    [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

TEST(ErrorNamesUnknown, UnrecognisedCodes) {
  EXPECT_STREQ(cudaGetErrorName(static_cast<cudaError_t>(12345)), "unrecognized error code");
  EXPECT_STREQ(cudaGetErrorString(static_cast<cudaError_t>(12345)), "unrecognized error code");
}

TEST_F(CudaTest, LastErrorIsPerHostThreadAndClearedByReading) {
  EXPECT_EQ(cudaMalloc(nullptr, 16), cudaErrorInvalidValue);
  cudaError_t otherThread = cudaErrorUnknown;
  std::thread([&] { otherThread = cudaGetLastError(); }).join();
  EXPECT_EQ(otherThread, cudaSuccess);
  EXPECT_EQ(cudaPeekAtLastError(), cudaErrorInvalidValue);
  EXPECT_EQ(cudaPeekAtLastError(), cudaErrorInvalidValue) << "peeking does not clear";
  // A later success does not overwrite the recorded failure.
  void* p = nullptr;
  ASSERT_CUDA(cudaMalloc(&p, 16));
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
  EXPECT_EQ(cudaGetLastError(), cudaSuccess);
  ASSERT_CUDA(cudaFree(p));
}

__global__ void bump(int* p) { atomicAdd(p, 1); }

std::atomic<bool> gOpen{false};
__global__ void gate() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gOpen.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

TEST_F(CudaTest, NthCallOfANamedFunctionFails) {
  cudaStandInResetCounters();
  ASSERT_CUDA(cudaStandInFailCall("cudaMalloc", 3, cudaErrorMemoryAllocation));
  void* p[4] = {};
  EXPECT_CUDA(cudaMalloc(&p[0], 64));
  EXPECT_CUDA(cudaMalloc(&p[1], 64));
  void* untouched = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(cudaMalloc(&untouched, 64), cudaErrorMemoryAllocation);
  EXPECT_EQ(untouched, reinterpret_cast<void*>(0x1234)) << "a failed call has no effect";
  EXPECT_EQ(cudaGetLastError(), cudaErrorMemoryAllocation);
  EXPECT_CUDA(cudaMalloc(&p[3], 64)) << "only the nth call fails";
  cudaStandInCounters c{};
  ASSERT_CUDA(cudaStandInGetCounters(&c));
  EXPECT_EQ(c.deviceAllocs, 3u);
  for (void* q : p) EXPECT_CUDA(cudaFree(q));
  EXPECT_EQ(cudaStandInFailCall("cudaMallocc", 1, cudaErrorUnknown), cudaErrorInvalidValue);
}

TEST_F(CudaTest, InjectedLaunchRefusalSkipsTheKernel) {
  DeviceBuffer<int> n(1);
  ASSERT_CUDA(cudaMemset(n.get(), 0, sizeof(int)));
  ASSERT_CUDA(cudaStandInFailCall("cudaLaunchKernel", 2, cudaErrorLaunchOutOfResources));
  for (int i = 0; i < 3; ++i) {
    ZVK_LAUNCH(bump, 1, 1, 0, 0)(n.get());
    EXPECT_EQ(cudaGetLastError(), i == 1 ? cudaErrorLaunchOutOfResources : cudaSuccess) << i;
  }
  EXPECT_EQ(n.download()[0], 2);
}

TEST_F(CudaTest, InjectedLaunchFaultSurfacesAtSynchronisationAndSticks) {
  cudaStream_t s;
  ASSERT_CUDA(cudaStreamCreate(&s));
  DeviceBuffer<int> n(1);
  ASSERT_CUDA(cudaMemset(n.get(), 0, sizeof(int)));
  gOpen = false;
  ZVK_LAUNCH(gate, 1, 1, 0, s)();  // holds the stream: nothing below has run yet
  ASSERT_CUDA(cudaStandInFailLaunch(2, cudaErrorLaunchFailure));
  ZVK_LAUNCH(bump, 1, 1, 0, s)(n.get());
  ZVK_LAUNCH(bump, 1, 1, 0, s)(n.get());
  EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "faults are asynchronous";
  EXPECT_EQ(cudaStreamQuery(s), cudaErrorNotReady);
  gOpen = true;
  EXPECT_EQ(cudaStreamSynchronize(s), cudaErrorLaunchFailure);
  // Sticky: the context stays failed, reading the error does not clear it.
  EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchFailure);
  EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchFailure);
  EXPECT_EQ(cudaDeviceSynchronize(), cudaErrorLaunchFailure);
  void* p = nullptr;
  EXPECT_EQ(cudaMalloc(&p, 4), cudaErrorLaunchFailure);
  ZVK_LAUNCH(bump, 1, 1, 0, s)(n.get());
  EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchFailure);
  ASSERT_CUDA(cudaDeviceReset());
  EXPECT_EQ(cudaGetLastError(), cudaSuccess);
  EXPECT_EQ(n.download()[0], 1) << "only the first launch ran";
  ASSERT_CUDA(cudaStreamDestroy(s));
}

TEST_F(CudaTest, CountersTrackObjectsAndTraffic) {
  cudaStandInResetCounters();
  cudaStandInCounters before{};
  ASSERT_CUDA(cudaStandInGetCounters(&before));
  void* d = nullptr;
  void* h = nullptr;
  ASSERT_CUDA(cudaMalloc(&d, 1000));
  ASSERT_CUDA(cudaHostAlloc(&h, 500, cudaHostAllocMapped));
  std::vector<char> host(1000, 1);
  ASSERT_CUDA(cudaMemcpy(d, host.data(), 1000, cudaMemcpyHostToDevice));
  ASSERT_CUDA(cudaMemcpy(host.data(), d, 300, cudaMemcpyDeviceToHost));
  ASSERT_CUDA(cudaMemcpy(h, d, 200, cudaMemcpyDefault));  // pinned is device-accessible
  ASSERT_CUDA(cudaMemset(d, 0, 1000));
  ZVK_LAUNCH(bump, 4, 8, 0, 0)(static_cast<int*>(d));
  ASSERT_CUDA(cudaDeviceSynchronize());
  cudaStream_t s;
  ASSERT_CUDA(cudaStreamCreate(&s));
  ASSERT_CUDA(cudaStreamSynchronize(s));
  cudaStandInCounters mid{};
  ASSERT_CUDA(cudaStandInGetCounters(&mid));
  EXPECT_EQ(mid.deviceAllocs, 1u);
  EXPECT_EQ(mid.deviceBytesOutstanding - before.deviceBytesOutstanding, 1000u);
  EXPECT_EQ(mid.hostAllocs, 1u);
  EXPECT_EQ(mid.hostBytesOutstanding - before.hostBytesOutstanding, 500u);
  EXPECT_EQ(mid.copies[cudaMemcpyHostToDevice], 1u);
  EXPECT_EQ(mid.copyBytes[cudaMemcpyHostToDevice], 1000u);
  EXPECT_EQ(mid.copies[cudaMemcpyDeviceToHost], 1u);
  EXPECT_EQ(mid.copyBytes[cudaMemcpyDeviceToHost], 300u);
  EXPECT_EQ(mid.copies[cudaMemcpyDeviceToDevice], 1u);
  EXPECT_EQ(mid.copyBytes[cudaMemcpyDeviceToDevice], 200u);
  EXPECT_EQ(mid.memsets, 1u);
  EXPECT_EQ(mid.launches, 1u);
  EXPECT_EQ(mid.blocksExecuted, 4u);
  EXPECT_EQ(mid.deviceSyncs, 1u);
  EXPECT_EQ(mid.streamSyncs, 1u);
  EXPECT_EQ(mid.streamsAlive - before.streamsAlive, 1);
  ASSERT_CUDA(cudaStreamDestroy(s));
  ASSERT_CUDA(cudaFree(d));
  ASSERT_CUDA(cudaFreeHost(h));
  cudaStandInCounters after{};
  ASSERT_CUDA(cudaStandInGetCounters(&after));
  EXPECT_EQ(after.deviceFrees, 1u);
  EXPECT_EQ(after.hostFrees, 1u);
  EXPECT_EQ(after.deviceBytesOutstanding, before.deviceBytesOutstanding);
  EXPECT_EQ(after.hostBytesOutstanding, before.hostBytesOutstanding);
  EXPECT_EQ(after.streamsAlive, before.streamsAlive);
  cudaStandInResetCounters();
  ASSERT_CUDA(cudaStandInGetCounters(&after));
  EXPECT_EQ(after.deviceAllocs, 0u);
  EXPECT_EQ(after.copies[cudaMemcpyHostToDevice], 0u);
  EXPECT_EQ(after.launches, 0u);
}

}  // namespace
