#include <cstring>
#include <string>
#include <vector>

#include "fibers.h"
#include "internal.h"

namespace cuda_standin {
namespace detail {
namespace {

// Every runtime function that can be made to fail.
constexpr const char* kInjectable[] = {
    "cudaGetDeviceCount", "cudaSetDevice", "cudaGetDevice", "cudaDeviceSynchronize",
    "cudaMalloc", "cudaFree", "cudaMemGetInfo", "cudaMallocHost", "cudaHostAlloc", "cudaHostGetDevicePointer",
    "cudaFreeHost", "cudaMemcpy", "cudaMemcpyAsync", "cudaMemcpy2D", "cudaMemcpy2DAsync",
    "cudaMemset", "cudaMemsetAsync", "cudaMallocArray", "cudaFreeArray", "cudaArrayGetInfo",
    "cudaMemcpy2DToArray", "cudaMemcpy2DToArrayAsync", "cudaMemcpy2DFromArray",
    "cudaMemcpy2DFromArrayAsync", "cudaMemcpyToArray", "cudaMemcpyFromArray",
    "cudaMemcpyToSymbol", "cudaMemcpyToSymbolAsync", "cudaMemcpyFromSymbol",
    "cudaCreateTextureObject", "cudaDestroyTextureObject", "cudaCreateSurfaceObject",
    "cudaDestroySurfaceObject", "cudaStreamCreate", "cudaStreamCreateWithFlags",
    "cudaStreamDestroy", "cudaStreamSynchronize", "cudaStreamQuery", "cudaStreamWaitEvent",
    "cudaLaunchHostFunc", "cudaEventCreate", "cudaEventCreateWithFlags", "cudaEventRecord",
    "cudaEventQuery", "cudaEventSynchronize", "cudaEventElapsedTime", "cudaEventDestroy",
    "cudaLaunchKernel",
};

struct CallRule {
  std::string api;
  unsigned int remaining;  // calls to let through before failing
  cudaError_t error;
};

struct Injection {
  std::mutex m;
  std::vector<CallRule> calls;
  std::vector<std::pair<unsigned int, cudaError_t>> launches;
  std::atomic<int> armed{0};
};

Injection& injection() {
  static auto* inj = new Injection;  // never destroyed: used until process exit
  return *inj;
}

void updateArmed(Injection& inj) {
  inj.armed.store(static_cast<int>(inj.calls.size() + inj.launches.size()),
                  std::memory_order_release);
}

}  // namespace

Counters& counters() {
  static auto* c = new Counters;
  return *c;
}

cudaError_t injectedFailure(const char* apiName) {
  Injection& inj = injection();
  if (inj.armed.load(std::memory_order_acquire) == 0) return cudaSuccess;
  std::lock_guard<std::mutex> lock(inj.m);
  cudaError_t result = cudaSuccess;
  for (auto it = inj.calls.begin(); it != inj.calls.end();) {
    if (it->api != apiName) {
      ++it;
      continue;
    }
    if (it->remaining > 0) {
      --it->remaining;
      ++it;
      continue;
    }
    if (result == cudaSuccess) result = it->error;
    it = inj.calls.erase(it);
  }
  updateArmed(inj);
  return result;
}

cudaError_t injectedLaunchFault() {
  Injection& inj = injection();
  if (inj.armed.load(std::memory_order_acquire) == 0) return cudaSuccess;
  std::lock_guard<std::mutex> lock(inj.m);
  cudaError_t result = cudaSuccess;
  for (auto it = inj.launches.begin(); it != inj.launches.end();) {
    if (it->first > 0) {
      --it->first;
      ++it;
      continue;
    }
    if (result == cudaSuccess) result = it->second;
    it = inj.launches.erase(it);
  }
  updateArmed(inj);
  return result;
}

}  // namespace detail
}  // namespace cuda_standin

using namespace cuda_standin::detail;

extern "C" {

cudaError_t cudaStandInGetCounters(cudaStandInCounters* out) {
  if (!out) return cudaErrorInvalidValue;
  Counters& c = counters();
  *out = cudaStandInCounters{};
  out->deviceAllocs = c.deviceAllocs;
  out->deviceFrees = c.deviceFrees;
  out->deviceBytesOutstanding = c.deviceBytes;
  out->hostAllocs = c.hostAllocs;
  out->hostFrees = c.hostFrees;
  out->hostBytesOutstanding = c.hostBytes;
  out->arrayAllocs = c.arrayAllocs;
  out->arrayFrees = c.arrayFrees;
  out->arrayBytesOutstanding = c.arrayBytes;
  for (int i = 0; i < 4; ++i) {
    out->copies[i] = c.copies[i];
    out->copyBytes[i] = c.copyBytes[i];
  }
  out->memsets = c.memsets;
  out->memsetBytes = c.memsetBytes;
  out->launches = c.launches;
  out->launchesRefused = c.launchesRefused;
  out->blocksExecuted = c.blocksExecuted;
  out->barrierBlocks = c.barrierBlocks;
  out->kernelBytesRead = c.kernelBytesRead;
  out->kernelBytesWritten = c.kernelBytesWritten;
  out->streamSyncs = c.streamSyncs;
  out->deviceSyncs = c.deviceSyncs;
  out->eventSyncs = c.eventSyncs;
  out->textureObjectsAlive = c.textures;
  out->surfaceObjectsAlive = c.surfaces;
  out->streamsAlive = c.streams;
  out->eventsAlive = c.events;
  return cudaSuccess;
}

void cudaStandInResetCounters(void) {
  Counters& c = counters();
  for (auto* a : {&c.deviceAllocs, &c.deviceFrees, &c.hostAllocs, &c.hostFrees, &c.arrayAllocs,
                  &c.arrayFrees, &c.memsets, &c.memsetBytes, &c.launches, &c.launchesRefused,
                  &c.blocksExecuted, &c.barrierBlocks, &c.kernelBytesRead, &c.kernelBytesWritten, &c.streamSyncs, &c.deviceSyncs,
                  &c.eventSyncs})
    a->store(0);
  for (int i = 0; i < 4; ++i) {
    c.copies[i] = 0;
    c.copyBytes[i] = 0;
  }
}

cudaError_t cudaStandInFailCall(const char* apiName, unsigned int nth, cudaError_t error) {
  if (!apiName || nth == 0 || error == cudaSuccess) return cudaErrorInvalidValue;
  bool known = false;
  for (const char* n : kInjectable) known = known || std::strcmp(n, apiName) == 0;
  if (!known) return cudaErrorInvalidValue;
  Injection& inj = injection();
  std::lock_guard<std::mutex> lock(inj.m);
  inj.calls.push_back(CallRule{apiName, nth - 1, error});
  updateArmed(inj);
  return cudaSuccess;
}

cudaError_t cudaStandInFailLaunch(unsigned int nth, cudaError_t error) {
  if (nth == 0 || error == cudaSuccess) return cudaErrorInvalidValue;
  Injection& inj = injection();
  std::lock_guard<std::mutex> lock(inj.m);
  inj.launches.emplace_back(nth - 1, error);
  updateArmed(inj);
  return cudaSuccess;
}

void cudaStandInClearFailures(void) {
  Injection& inj = injection();
  std::lock_guard<std::mutex> lock(inj.m);
  inj.calls.clear();
  inj.launches.clear();
  updateArmed(inj);
}

void cudaStandInSetFiberStackLimit(unsigned int stacks) {
  cuda_standin::detail::setFiberLimit(stacks);
}

unsigned int cudaStandInFiberStacksMapped(void) { return cuda_standin::detail::fibersMapped(); }

}  // extern "C"
