// Shared internals of the stand-in runtime.
#pragma once

#include <cuda_runtime.h>
#include <cuda_standin/control.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace cuda_standin {
namespace detail {

// ---- errors (errors.cpp) ---------------------------------------------------
// Stores a failure in the calling thread's last-error state; returns error.
cudaError_t setLast(cudaError_t error);
cudaError_t stickyFault();
void raiseSticky(cudaError_t error);
void clearSticky();
void clearLastError();

// ---- control (control.cpp) ---------------------------------------------------
struct Counters {
  std::atomic<unsigned long long> deviceAllocs{0}, deviceFrees{0}, deviceBytes{0};
  std::atomic<unsigned long long> hostAllocs{0}, hostFrees{0}, hostBytes{0};
  std::atomic<unsigned long long> arrayAllocs{0}, arrayFrees{0}, arrayBytes{0};
  std::atomic<unsigned long long> copies[4] = {}, copyBytes[4] = {};
  std::atomic<unsigned long long> memsets{0}, memsetBytes{0};
  std::atomic<unsigned long long> launches{0}, launchesRefused{0}, blocksExecuted{0},
      barrierBlocks{0}, kernelBytesRead{0}, kernelBytesWritten{0};
  std::atomic<unsigned long long> streamSyncs{0}, deviceSyncs{0}, eventSyncs{0};
  std::atomic<long long> textures{0}, surfaces{0}, streams{0}, events{0};
};
Counters& counters();

// Injected failure for this call of apiName, or cudaSuccess.
cudaError_t injectedFailure(const char* apiName);
// Injected fault for the launch being accepted now, or cudaSuccess.
cudaError_t injectedLaunchFault();

// Entry check of a runtime call: injected failure first, then the sticky
// fault of a corrupted "context".
inline cudaError_t apiEntry(const char* apiName) {
  cudaError_t e = injectedFailure(apiName);
  if (e != cudaSuccess) return e;
  return stickyFault();
}

#define STANDIN_ENTRY(name)                                                     \
  do {                                                                          \
    cudaError_t entryError_ = ::cuda_standin::detail::apiEntry(name);           \
    if (entryError_ != cudaSuccess) return ::cuda_standin::detail::setLast(entryError_); \
  } while (0)

// Releases stay usable after a fault so teardown does not leak.
#define STANDIN_RELEASE_ENTRY(name)                                             \
  do {                                                                          \
    cudaError_t entryError_ = ::cuda_standin::detail::injectedFailure(name);    \
    if (entryError_ != cudaSuccess) return ::cuda_standin::detail::setLast(entryError_); \
  } while (0)

// ---- streams (streams.cpp) -----------------------------------------------------
// Validates a stream handle (0, cudaStreamLegacy, cudaStreamPerThread or a live
// created stream).
cudaError_t checkStream(cudaStream_t stream);
// Runs op in stream order: queued on a created stream, or on the caller after
// draining the blocking streams for the legacy default stream. ops of kind
// "work" are skipped once the sticky fault is set.
cudaError_t submit(cudaStream_t stream, std::function<void()> op, bool isWork = true);
// Waits until every created stream is idle.
void drainAllStreams();

// ---- memory (memory.cpp) -------------------------------------------------------
// True when [p, p + bytes) lies inside one device-accessible allocation
// (cudaMalloc memory or pinned host memory).
bool deviceAccessible(const void* p, size_t bytes);

// ---- arrays (memory.cpp) -------------------------------------------------------
struct ArrayInfo {
  cudaChannelFormatDesc desc;
  size_t width = 0;
  size_t height = 0;
  unsigned int flags = 0;
  size_t elemSize = 0;
  size_t pitch = 0;
  unsigned char* data = nullptr;
};
// Looks up a live array; nullptr when the handle is unknown.
const ArrayInfo* findArray(cudaArray_const_t array);
// Bytes per element of a supported channel description, 0 when unsupported.
size_t elementSize(const cudaChannelFormatDesc& desc);
int channelCount(const cudaChannelFormatDesc& desc);

// ---- execution (executor.cpp) ------------------------------------------------
struct Job {
  void (*invoke)(void*) = nullptr;
  void (*invokeThreads)(void*, ThreadLoop&) = nullptr;
  void (*destroy)(void*) = nullptr;
  void* payload = nullptr;
  dim3 grid, block;
  size_t sharedBytes = 0;
  unsigned long long totalBlocks = 0;
  unsigned int threadsPerBlock = 0;
  unsigned long long chunk = 1;
  cudaError_t injectedFault = cudaSuccess;
  std::atomic<unsigned long long> next{0};
  std::atomic<unsigned long long> done{0};
  std::atomic<int> fault{0};
  // Objects the kernel used (slot, bytes, written), gathered from the threads
  // that ran its blocks.
  struct ObjectUse {
    const void* slot;
    size_t bytes;
    bool write;
  };
  std::vector<ObjectUse> objectsUsed;
  std::mutex m;
  std::condition_variable cv;
  ~Job() {
    if (destroy) destroy(payload);
  }
};

// Runs every block of job (on the pool and the calling thread) and returns the
// fault the kernel raised, if any.
cudaError_t runJob(const std::shared_ptr<Job>& job);
// Applies the kernel floating-point environment (FTZ/DAZ) to this thread.
void enterKernelFpEnvironment();

}  // namespace detail
}  // namespace cuda_standin
