// Tree reduction in static shared memory: each block sums its run of in.
// Without a real barrier thread 0 runs every step before the others have
// stored their values, and the sums are wrong; every level is a barrier, so
// all threads of a block need stacks of their own.
#pragma once

#include <cuda_runtime.h>

static __global__ void blockSums(const int* in, int* out, int n) {
  __shared__ int partial[1024];
  const unsigned int tid = threadIdx.x;
  const unsigned int i = blockIdx.x * blockDim.x + tid;
  partial[tid] = i < static_cast<unsigned int>(n) ? in[i] : 0;
  __syncthreads();
  for (unsigned int s = blockDim.x / 2; s > 0; s >>= 1) {
    if (tid < s) partial[tid] += partial[tid + s];
    __syncthreads();
  }
  if (tid == 0) out[blockIdx.x] = partial[0];
}
