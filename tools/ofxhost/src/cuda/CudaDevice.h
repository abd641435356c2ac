#pragma once
// Whether this machine has a GPU the real CUDA runtime can render on, and
// what it is. Only the GPU build of the host (ofxhost-cuda) and gpu-check's
// device report use it; the stand-in build has no driver to ask.
#include <cuda_runtime.h>

#include <functional>
#include <string>

namespace ofxhost {

// The oldest compute capability the CUDA 13 toolkit compiles for, and so the
// oldest the plug-in's kernels can run on.
constexpr int kOldestComputeCapabilityMajor = 7;
constexpr int kOldestComputeCapabilityMinor = 5;

struct CudaDeviceInfo {
  int index = 0;  // the runtime's current device: the first CUDA_VISIBLE_DEVICES shows
  std::string name;
  int major = 0;
  int minor = 0;
  int driverVersion = 0;   // 1000 * major + 10 * minor, as CUDA counts
  int runtimeVersion = 0;
  unsigned long long globalMemory = 0;  // bytes
  int multiprocessors = 0;
  int memoryClockKHz = 0;     // peak, as the driver reports it
  int memoryBusWidthBits = 0;
  // Peak DRAM bandwidth from clock and bus width (two transfers a clock), in
  // bytes per second; 0 when the driver reports neither.
  double peakBytesPerSecond() const;
};

// The CUDA runtime calls the device check asks its questions with: the
// runtime's own, unless a test answers as a machine it cannot make would
// (a GPU of compute capability 7.0, say).
struct CudaDeviceQueries {
  std::function<cudaError_t(int*)> driverVersion = cudaDriverGetVersion;
  std::function<cudaError_t(int*)> runtimeVersion = cudaRuntimeGetVersion;
  std::function<cudaError_t(int*)> deviceCount = cudaGetDeviceCount;
  std::function<cudaError_t(int*)> currentDevice = cudaGetDevice;
  std::function<cudaError_t(cudaDeviceProp*, int)> properties = cudaGetDeviceProperties;
  std::function<cudaError_t(int*, cudaDeviceAttr, int)> attribute = cudaDeviceGetAttribute;
};

// Empty when the runtime's current device can render; otherwise one line
// saying what is missing: the driver, a driver recent enough for this
// runtime, a device, or a device of compute capability 7.5 or later.
// Fills `device` with what it could learn either way.
std::string cudaDeviceRefusal(CudaDeviceInfo& device, const CudaDeviceQueries& runtime = {});

// "7.5" for a version of 7050 (driver and runtime versions).
std::string cudaVersionText(int version);

}  // namespace ofxhost
