// Test and benchmark controls of the stand-in: fault injection and counters.
// Not part of CUDA; product code must not include this.
#pragma once

#include <cuda_runtime.h>

extern "C" {

// Cumulative counters are cleared by cudaStandInResetCounters(); the gauges
// (outstanding bytes, objects alive) describe live state and are never reset.
struct cudaStandInCounters {
  // cudaMalloc / cudaFree
  unsigned long long deviceAllocs;
  unsigned long long deviceFrees;
  unsigned long long deviceBytesOutstanding;  // gauge
  // cudaHostAlloc / cudaMallocHost / cudaFreeHost
  unsigned long long hostAllocs;
  unsigned long long hostFrees;
  unsigned long long hostBytesOutstanding;  // gauge
  // cudaMallocArray / cudaFreeArray
  unsigned long long arrayAllocs;
  unsigned long long arrayFrees;
  unsigned long long arrayBytesOutstanding;  // gauge
  // Copies accepted, indexed by the resolved cudaMemcpyKind (0..3).
  unsigned long long copies[4];
  unsigned long long copyBytes[4];
  unsigned long long memsets;
  unsigned long long memsetBytes;
  unsigned long long launches;         // accepted launches
  unsigned long long launchesRefused;  // refused by the configuration push
  unsigned long long blocksExecuted;
  unsigned long long barrierBlocks;  // blocks that had to switch threads at a barrier
  // Bytes the launches' kernels moved: each texture a launch samples counts
  // as read once whole, each surface it reads or writes as read or written
  // once whole (plain device pointers are not counted).
  unsigned long long kernelBytesRead;
  unsigned long long kernelBytesWritten;
  unsigned long long streamSyncs;
  unsigned long long deviceSyncs;
  unsigned long long eventSyncs;
  long long textureObjectsAlive;  // gauge
  long long surfaceObjectsAlive;  // gauge
  long long streamsAlive;         // gauge
  long long eventsAlive;          // gauge
};

cudaError_t cudaStandInGetCounters(struct cudaStandInCounters* out);
void cudaStandInResetCounters(void);

// The nth call (1 = the next one) of the runtime function named apiName, counted
// from now over all host threads, fails with error and has no other effect.
// Unknown names are refused with cudaErrorInvalidValue. Launches are named
// "cudaLaunchKernel"; a failure injected there refuses the launch like a bad
// configuration does (error left in the last-error state, kernel skipped).
cudaError_t cudaStandInFailCall(const char* apiName, unsigned int nth, cudaError_t error);

// The nth accepted launch from now does not run its kernel and instead faults
// with error, surfacing like a device fault: sticky, at the next query or
// synchronisation.
cudaError_t cudaStandInFailLaunch(unsigned int nth, cudaError_t error);

// Device memory capacity in bytes from now on (0: unlimited), as
// CUDA_STANDIN_DEVICE_MEMORY sets it at start-up. cudaMalloc and
// cudaMallocArray beyond it fail with cudaErrorMemoryAllocation.
void cudaStandInSetDeviceMemoryCapacity(size_t bytes);

// Drops every pending injected failure.
void cudaStandInClearFailures(void);

// Number of pool threads that run blocks (besides the stream's own thread).
unsigned int cudaStandInWorkerCount(void);

// Caps the fiber stacks mapped at once for blocks that reach a barrier (a
// block of n threads needs n - 1 while it runs); 0 restores the default, a
// sixth of the process's memory-mapping limit. A block that needs more than
// the cap faults its grid with cudaErrorLaunchOutOfResources, like a launch
// with more threads than the GPU has resources for; one that fits waits while
// other blocks hold the stacks.
void cudaStandInSetFiberStackLimit(unsigned int stacks);
// Fiber stacks mapped for barrier blocks now, in use or idle.
unsigned int cudaStandInFiberStacksMapped(void);

}  // extern "C"
