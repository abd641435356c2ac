#pragma once
// A CUDA error as the host says it: its name, then the runtime's
// description, e.g. "cudaErrorMemoryAllocation (out of memory)". Inline, for
// the host library (on the stand-in or the real runtime) and the device
// check alike.
#include <cuda_runtime.h>

#include <string>

namespace ofxhost {

inline std::string cudaErrorText(cudaError_t e) {
  return std::string(cudaGetErrorName(e)) + " (" + cudaGetErrorString(e) + ")";
}

}  // namespace ofxhost
