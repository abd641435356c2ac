// Streams and events: asynchrony, ordering, concurrency, legacy stream.
#include <atomic>
#include <chrono>
#include <thread>

#include "test_support.h"

namespace {

using namespace std::chrono_literals;

std::atomic<bool> gGo{false};
std::atomic<int> gState{0};

// Blocks until the host opens the gate (bounded so a broken runtime fails
// instead of hanging).
__global__ void waitForGate(int* out) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!gGo.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  out[0] = gGo.load() ? 1 : -1;
  gState = 2;
}

TEST_F(CudaTest, LaunchReturnsBeforeTheKernelRuns) {
  gGo = false;
  gState = 0;
  cudaStream_t s;
  ASSERT_CUDA(cudaStreamCreate(&s));
  DeviceBuffer<int> out(1);
  ZVK_LAUNCH(waitForGate, 1, 1, 0, s)(out.get());
  ASSERT_CUDA(cudaGetLastError());
  // The kernel cannot have finished: it waits for us.
  EXPECT_EQ(gState.load(), 0);
  EXPECT_EQ(cudaStreamQuery(s), cudaErrorNotReady);
  EXPECT_EQ(cudaPeekAtLastError(), cudaSuccess) << "not-ready is not an error";
  gGo = true;
  ASSERT_CUDA(cudaStreamSynchronize(s));
  EXPECT_EQ(gState.load(), 2);
  EXPECT_EQ(cudaStreamQuery(s), cudaSuccess);
  EXPECT_EQ(out.download()[0], 1);
  ASSERT_CUDA(cudaStreamDestroy(s));
}

__global__ void appendIndex(int* log, int* cursor, int value) {
  const int slot = atomicAdd(cursor, 1);
  log[slot] = value;
}

__global__ void addToAll(int* data, int n, int delta) {
  const int i = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  if (i < n) data[i] += delta;
}

TEST_F(CudaTest, WorkOnAStreamRunsInIssueOrder) {
  cudaStream_t s;
  ASSERT_CUDA(cudaStreamCreate(&s));
  gGo = false;
  DeviceBuffer<int> gate(1), log(64), cursor(1);
  ASSERT_CUDA(cudaMemset(cursor.get(), 0, sizeof(int)));
  // Hold the stream so that everything below is queued before anything runs.
  ZVK_LAUNCH(waitForGate, 1, 1, 0, s)(gate.get());
  for (int k = 0; k < 64; ++k) ZVK_LAUNCH(appendIndex, 1, 1, 0, s)(log.get(), cursor.get(), k);

  // Copies and memsets interleaved with kernels keep their order too.
  const int n = 1000;
  std::vector<int> host(n, 5), back(n, 0);
  DeviceBuffer<int> data(n);
  ASSERT_CUDA(cudaMemcpyAsync(data.get(), host.data(), n * sizeof(int), cudaMemcpyHostToDevice, s));
  ZVK_LAUNCH(addToAll, (n + 127) / 128, 128, 0, s)(data.get(), n, 10);
  ASSERT_CUDA(cudaMemsetAsync(data.get(), 0, sizeof(int), s));
  ZVK_LAUNCH(addToAll, (n + 127) / 128, 128, 0, s)(data.get(), n, 1);
  ASSERT_CUDA(cudaMemcpyAsync(back.data(), data.get(), n * sizeof(int), cudaMemcpyDeviceToHost, s));
  EXPECT_EQ(back[1], 0) << "the copy back cannot have happened yet";
  gGo = true;
  ASSERT_CUDA(cudaStreamSynchronize(s));
  const auto order = log.download();
  for (int k = 0; k < 64; ++k) EXPECT_EQ(order[k], k);
  EXPECT_EQ(back[0], 1);
  for (int i = 1; i < n; ++i) ASSERT_EQ(back[i], 16);
  ASSERT_CUDA(cudaStreamDestroy(s));
}

std::atomic<int> gHandshake{0};

__global__ void waitForOtherStream(int* out) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (gHandshake.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  out[0] = gHandshake.load();
}

__global__ void releaseOtherStream() { gHandshake = 7; }

TEST_F(CudaTest, StreamsRunConcurrently) {
  gHandshake = 0;
  cudaStream_t a, b;
  ASSERT_CUDA(cudaStreamCreateWithFlags(&a, cudaStreamNonBlocking));
  ASSERT_CUDA(cudaStreamCreateWithFlags(&b, cudaStreamNonBlocking));
  DeviceBuffer<int> out(1);
  ZVK_LAUNCH(waitForOtherStream, 1, 1, 0, a)(out.get());
  ZVK_LAUNCH(releaseOtherStream, 1, 1, 0, b)();
  ASSERT_CUDA(cudaStreamSynchronize(a));
  ASSERT_CUDA(cudaStreamSynchronize(b));
  EXPECT_EQ(out.download()[0], 7) << "the kernel on stream a never saw stream b's kernel";
  ASSERT_CUDA(cudaStreamDestroy(a));
  ASSERT_CUDA(cudaStreamDestroy(b));
}

TEST_F(CudaTest, EventsOrderWorkAcrossStreams) {
  gGo = false;
  cudaStream_t producer, consumer;
  ASSERT_CUDA(cudaStreamCreate(&producer));
  ASSERT_CUDA(cudaStreamCreate(&consumer));
  cudaEvent_t ready, start, stop;
  ASSERT_CUDA(cudaEventCreate(&ready));
  ASSERT_CUDA(cudaEventCreate(&start));
  ASSERT_CUDA(cudaEventCreate(&stop));
  const int n = 256;
  DeviceBuffer<int> gate(1), data(n);
  ASSERT_CUDA(cudaMemset(data.get(), 0, n * sizeof(int)));

  ASSERT_CUDA(cudaEventRecord(start, producer));
  ZVK_LAUNCH(waitForGate, 1, 1, 0, producer)(gate.get());
  ZVK_LAUNCH(addToAll, 2, 128, 0, producer)(data.get(), n, 3);
  ASSERT_CUDA(cudaEventRecord(ready, producer));
  ASSERT_CUDA(cudaStreamWaitEvent(consumer, ready, 0));
  // Runs only after the producer's add: 3 * 2 = 6, never 0 * 2.
  ZVK_LAUNCH(addToAll, 2, 128, 0, consumer)(data.get(), n, 100);
  ASSERT_CUDA(cudaEventRecord(stop, consumer));

  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(cudaEventQuery(ready), cudaErrorNotReady);
  EXPECT_EQ(cudaStreamQuery(consumer), cudaErrorNotReady) << "consumer must wait for the event";
  float ms = 0;
  EXPECT_EQ(cudaEventElapsedTime(&ms, start, stop), cudaErrorNotReady);
  // The start event is stamped before its wait returns and the stop event
  // only after the gate opens, so however late the stream got to the start,
  // the two are at least the 15 ms held here apart.
  ASSERT_CUDA(cudaEventSynchronize(start));
  std::this_thread::sleep_for(15ms);
  gGo = true;
  ASSERT_CUDA(cudaEventSynchronize(stop));
  EXPECT_EQ(cudaEventQuery(ready), cudaSuccess);
  ASSERT_CUDA(cudaEventElapsedTime(&ms, start, stop));
  EXPECT_GE(ms, 15.0f);
  for (int v : data.download()) ASSERT_EQ(v, 103);

  cudaEvent_t untimed;
  ASSERT_CUDA(cudaEventCreateWithFlags(&untimed, cudaEventDisableTiming));
  ASSERT_CUDA(cudaEventRecord(untimed, consumer));
  ASSERT_CUDA(cudaEventSynchronize(untimed));
  EXPECT_EQ(cudaEventElapsedTime(&ms, start, untimed), cudaErrorInvalidResourceHandle);
  cudaGetLastError();
  for (cudaEvent_t e : {ready, start, stop, untimed}) EXPECT_CUDA(cudaEventDestroy(e));
  EXPECT_EQ(cudaEventDestroy(ready), cudaErrorInvalidResourceHandle);
  cudaGetLastError();
  ASSERT_CUDA(cudaStreamDestroy(producer));
  ASSERT_CUDA(cudaStreamDestroy(consumer));
}

TEST_F(CudaTest, LegacyStreamWaitsForBlockingStreamsOnly) {
  gGo = false;
  cudaStream_t blocking, nonBlocking;
  ASSERT_CUDA(cudaStreamCreate(&blocking));
  ASSERT_CUDA(cudaStreamCreateWithFlags(&nonBlocking, cudaStreamNonBlocking));
  // A gate buffer each: the two gated kernels are not ordered with each other.
  DeviceBuffer<int> nonBlockingGate(1), blockingGate(1), data(1);
  ASSERT_CUDA(cudaMemset(data.get(), 0, sizeof(int)));

  // A gated kernel on the non-blocking stream does not hold the legacy stream.
  ZVK_LAUNCH(waitForGate, 1, 1, 0, nonBlocking)(nonBlockingGate.get());
  ZVK_LAUNCH(addToAll, 1, 1, 0, 0)(data.get(), 1, 1);
  EXPECT_EQ(data.download()[0], 1) << "legacy stream work is complete on return";
  EXPECT_EQ(cudaStreamQuery(nonBlocking), cudaErrorNotReady);

  // Work queued on a blocking stream finishes before later legacy work starts.
  ZVK_LAUNCH(addToAll, 1, 1, 0, blocking)(data.get(), 1, 10);
  std::thread opener([] {
    std::this_thread::sleep_for(30ms);
    gGo = true;
  });
  gGo = false;
  ZVK_LAUNCH(waitForGate, 1, 1, 0, blocking)(blockingGate.get());
  ZVK_LAUNCH(addToAll, 1, 1, 0, cudaStreamLegacy)(data.get(), 1, 100);
  EXPECT_TRUE(gGo.load()) << "legacy launch started before the blocking stream drained";
  EXPECT_EQ(data.download()[0], 111);
  opener.join();
  gGo = true;
  ASSERT_CUDA(cudaDeviceSynchronize());
  ASSERT_CUDA(cudaStreamDestroy(blocking));
  ASSERT_CUDA(cudaStreamDestroy(nonBlocking));
}

void CUDART_CB hostCallback(void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); }

TEST_F(CudaTest, HostFunctionsRunInStreamOrder) {
  gGo = false;
  std::atomic<int> calls{0};
  cudaStream_t s;
  ASSERT_CUDA(cudaStreamCreate(&s));
  DeviceBuffer<int> gate(1);
  ZVK_LAUNCH(waitForGate, 1, 1, 0, s)(gate.get());
  ASSERT_CUDA(cudaLaunchHostFunc(s, hostCallback, &calls));
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(calls.load(), 0);
  gGo = true;
  ASSERT_CUDA(cudaStreamSynchronize(s));
  EXPECT_EQ(calls.load(), 1);
  ASSERT_CUDA(cudaStreamDestroy(s));
}

TEST_F(CudaTest, InvalidStreamHandlesAreRejected) {
  cudaStream_t s;
  ASSERT_CUDA(cudaStreamCreate(&s));
  ASSERT_CUDA(cudaStreamDestroy(s));
  EXPECT_EQ(cudaStreamSynchronize(s), cudaErrorInvalidResourceHandle);
  EXPECT_EQ(cudaStreamDestroy(s), cudaErrorInvalidResourceHandle);
  EXPECT_EQ(cudaStreamCreateWithFlags(&s, 0x80), cudaErrorInvalidValue);
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
}

}  // namespace
