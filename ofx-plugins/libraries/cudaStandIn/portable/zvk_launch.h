// Kernel-source portability between nvcc and the CPU stand-in.
//
// This folder is on the include path of both builds; the stand-in's
// cuda_runtime.h lives elsewhere so that it never shadows the toolkit's.
//
//   ZVK_LAUNCH(kernel, grid, block, sharedBytes, stream)(args...);
//     nvcc: kernel<<<grid, block, sharedBytes, stream>>>(args...)
//     C++ : the stand-in's launch, same semantics (asynchronous on stream,
//           refused configurations land in cudaGetLastError()).
//     A template kernel whose argument list has a comma needs an alias or a
//     pointer variable, since macro arguments split on commas.
//
//   ZVK_DYNAMIC_SHARED(type, name);
//     nvcc: extern __shared__ type name[]
//     C++ : type* const name, pointing at the block's dynamic shared memory.
//
// Static shared memory needs no macro: `__shared__ float tile[256];` inside a
// kernel or __device__ function is per block in both builds.
#pragma once

#if defined(__CUDACC__)

#define ZVK_LAUNCH(kernel, grid, block, sharedBytes, stream) \
  kernel<<<(grid), (block), (sharedBytes), (stream)>>>
#define ZVK_DYNAMIC_SHARED(type, name) extern __shared__ type name[]

#else

#include <cuda_runtime.h>

// The lambda calls the kernel by name, so that the stand-in's loop over a
// block's threads calls it directly (often inlined) instead of through a
// pointer.
#define ZVK_LAUNCH(kernel, grid, block, sharedBytes, stream)                                   \
  ::cuda_standin::launcher((kernel), [=](auto... zvkKernelArguments) { (kernel)(zvkKernelArguments...); }, \
                           (grid), (block), (sharedBytes), (stream))
#define ZVK_DYNAMIC_SHARED(type, name) type* const name = ::cuda_standin::dynamicShared<type>()

#endif
