#include "CudaDevice.h"

#include <cuda_runtime.h>

#include "CudaErrorText.h"

namespace ofxhost {

namespace {

// What cudaGetDeviceCount's failure means to someone who wants to render.
std::string countRefusal(cudaError_t e, const CudaDeviceInfo& d) {
  switch (e) {
    case cudaErrorNoDevice:
      return "no CUDA device: the NVIDIA driver sees no GPU (or CUDA_VISIBLE_DEVICES hides every one)";
    case cudaErrorInsufficientDriver:
      // The runtime reports a missing driver this way too; the driver
      // version tells the two apart (0 when no driver is installed).
      if (d.driverVersion == 0) return "no CUDA driver: libcuda.so.1 of the NVIDIA driver is not installed";
      return "the NVIDIA driver is too old: it supports CUDA " + cudaVersionText(d.driverVersion) +
             ", this host's CUDA runtime is " + cudaVersionText(d.runtimeVersion);
    case cudaErrorStubLibrary:
      return "no CUDA driver: the libcuda.so.1 found is the toolkit's stub, not the NVIDIA driver";
    case cudaErrorSystemDriverMismatch:
      return "the NVIDIA kernel module and the CUDA driver library are of different versions: " + cudaErrorText(e);
    case cudaErrorCompatNotSupportedOnDevice:
      return "the CUDA forward-compatibility driver does not support this GPU: " + cudaErrorText(e);
    default:
      return "the CUDA driver cannot be used: " + cudaErrorText(e);
  }
}

}  // namespace

double CudaDeviceInfo::peakBytesPerSecond() const {
  return 2.0 * memoryClockKHz * 1000.0 * (memoryBusWidthBits / 8.0);
}

std::string cudaVersionText(int version) {
  return std::to_string(version / 1000) + "." + std::to_string(version % 1000 / 10);
}

std::string cudaDeviceRefusal(CudaDeviceInfo& d, const CudaDeviceQueries& runtime) {
  runtime.driverVersion(&d.driverVersion);
  runtime.runtimeVersion(&d.runtimeVersion);
  int count = 0;
  const cudaError_t counted = runtime.deviceCount(&count);
  if (counted != cudaSuccess) return countRefusal(counted, d);
  if (count == 0) return countRefusal(cudaErrorNoDevice, d);

  cudaError_t e = runtime.currentDevice(&d.index);
  cudaDeviceProp p{};
  if (e == cudaSuccess) e = runtime.properties(&p, d.index);
  if (e != cudaSuccess) return "the properties of CUDA device " + std::to_string(d.index) + " cannot be read: " + cudaErrorText(e);
  d.name = p.name;
  d.major = p.major;
  d.minor = p.minor;
  d.globalMemory = p.totalGlobalMem;
  d.multiprocessors = p.multiProcessorCount;
  d.memoryBusWidthBits = p.memoryBusWidth;
  // CUDA 13 dropped the memory clock from cudaDeviceProp; the attribute stays.
  runtime.attribute(&d.memoryClockKHz, cudaDevAttrMemoryClockRate, d.index);

  if (d.major < kOldestComputeCapabilityMajor ||
      (d.major == kOldestComputeCapabilityMajor && d.minor < kOldestComputeCapabilityMinor)) {
    return "CUDA device " + std::to_string(d.index) + ", " + d.name + ", has compute capability " +
           std::to_string(d.major) + "." + std::to_string(d.minor) + "; the kernels need " +
           std::to_string(kOldestComputeCapabilityMajor) + "." + std::to_string(kOldestComputeCapabilityMinor) +
           " or later";
  }
  return {};
}

}  // namespace ofxhost
