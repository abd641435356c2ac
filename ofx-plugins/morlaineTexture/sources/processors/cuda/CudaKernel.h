#pragma once
// The per-frame render function: the one host call through which a frame
// reaches the GPU. Declared without CUDA headers so host-only code can call it.
#include <stdexcept>

#include "settings/SorvelaneModulesSettings.h"

struct CUstream_st;
typedef CUstream_st* cudaStream_t;
struct float4;

// An image or filter the frame needs could not be made (the error log has
// the CUDA error); nothing was queued for the frame. outOfMemory tells
// whether device memory ran out, as opposed to any other failure.
class GpuResourceError : public std::runtime_error {
public:
  GpuResourceError(const std::string& what, bool outOfMemory)
      : std::runtime_error(what), outOfMemory(outOfMemory) {}
  bool outOfMemory;
};

// A launch or a filter application of the frame failed (the error log has
// the CUDA error): the frame's output is not what it should be.
class GpuRenderError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Queues the frame's kernels on stream and returns without waiting. src and
// dst are device buffers of width × height float4 pixels, row after row.
// Throws GpuResourceError or GpuRenderError (std::bad_alloc when memory runs
// out); a CUDA error log that cannot be written stops nothing.
void processFrameCuda(cudaStream_t stream, int width, int height, ZVK::SorvelaneModulesSettings settings,
                      const float4* src, float4* dst);

// True when processFrameCuda only copies the frame: at a render scale below 1,
// or with none of the four texture modules switched on.
bool isBypassFrame(const ZVK::SorvelaneModulesSettings& settings);
