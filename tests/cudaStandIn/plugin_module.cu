// Kernels of a dlopen()ed module, standing in for the plug-in bundle: it links
// the same stand-in library as the host, so streams and device memory are shared.
#include <cuda_runtime.h>
#include <zvk_launch.h>

#include "block_sums.cuh"

// Sums each run of 256 ints of the host's buffer on the host's stream.
extern "C" __attribute__((visibility("default"))) int zvkModuleBlockSums(cudaStream_t stream,
                                                                         const int* in, int* out,
                                                                         int blocks) {
  if (cudaMemsetAsync(out, 0, blocks * sizeof(int), stream) != cudaSuccess) return 1;
  ZVK_LAUNCH(blockSums, blocks, 256, 0, stream)(in, out, blocks * 256);
  return cudaGetLastError() == cudaSuccess ? 0 : 2;
}
