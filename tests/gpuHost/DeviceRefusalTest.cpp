// The device check's line for each reason a machine cannot render, from
// the CUDA runtime's answers on such a machine. The answers are those the
// static runtime gives (seen through the fake driver libraries of the
// refusal tests, which cover what a driver library can make it say); a GPU
// of too low a compute capability the runtime only describes once the real
// driver has let it in, so here it is answered for.
#include <gtest/gtest.h>

#include <cstring>

#include "CudaDevice.h"

namespace ofxhost {
namespace {

struct Machine {
  int driverVersion = 13000;
  cudaError_t counted = cudaSuccess;
  int devices = 1;
  cudaError_t described = cudaSuccess;
  const char* name = "Test GPU";
  int major = 8;
  int minor = 6;
};

// The queries answered as `m` would, the runtime's version its own.
CudaDeviceQueries answeredBy(const Machine& m) {
  CudaDeviceQueries q;
  q.driverVersion = [m](int* v) {
    *v = m.driverVersion;
    return cudaSuccess;
  };
  q.deviceCount = [m](int* n) {
    *n = m.counted == cudaSuccess ? m.devices : 0;
    return m.counted;
  };
  q.currentDevice = [](int* d) {
    *d = 0;
    return cudaSuccess;
  };
  q.properties = [m](cudaDeviceProp* p, int) {
    if (m.described != cudaSuccess) return m.described;
    std::strncpy(p->name, m.name, sizeof p->name - 1);
    p->major = m.major;
    p->minor = m.minor;
    return cudaSuccess;
  };
  q.attribute = [](int* v, cudaDeviceAttr, int) {
    *v = 0;
    return cudaSuccess;
  };
  return q;
}

struct RefusalCase {
  const char* name;
  Machine machine;
  std::string line;  // empty: the device renders
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class DeviceRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DeviceRefusal, SaysWhatIsMissingInOneLine) {
  CudaDeviceInfo device;
  EXPECT_EQ(cudaDeviceRefusal(device, answeredBy(GetParam().machine)), GetParam().line);
}

int runtimeVersion() {
  int v = 0;
  cudaRuntimeGetVersion(&v);
  return v;
}

std::string withError(const std::string& text, cudaError_t e) {
  return text + cudaGetErrorName(e) + " (" + cudaGetErrorString(e) + ")";
}

Machine noDriver() {
  Machine m;
  m.driverVersion = 0;
  m.counted = cudaErrorInsufficientDriver;
  return m;
}
Machine failing(cudaError_t counted, int driverVersion = 13000) {
  Machine m;
  m.driverVersion = driverVersion;
  m.counted = counted;
  return m;
}
Machine withDevices(int devices) {
  Machine m;
  m.devices = devices;
  return m;
}
Machine gpu(const char* name, int major, int minor) {
  Machine m;
  m.name = name;
  m.major = major;
  m.minor = minor;
  return m;
}
Machine undescribed() {
  Machine m;
  m.described = cudaErrorInvalidDevice;
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, DeviceRefusal,
    ::testing::Values(
        RefusalCase{"NoDriver", noDriver(), "no CUDA driver: libcuda.so.1 of the NVIDIA driver is not installed"},
        RefusalCase{"TheToolkitsStub", failing(cudaErrorStubLibrary, 0),
                    "no CUDA driver: the libcuda.so.1 found is the toolkit's stub, not the NVIDIA driver"},
        RefusalCase{"ADriverOlderThanTheRuntime", failing(cudaErrorInsufficientDriver, 12080),
                    "the NVIDIA driver is too old: it supports CUDA 12.8, this host's CUDA runtime is " +
                        cudaVersionText(runtimeVersion())},
        RefusalCase{"NoDevice", failing(cudaErrorNoDevice),
                    "no CUDA device: the NVIDIA driver sees no GPU (or CUDA_VISIBLE_DEVICES hides every one)"},
        RefusalCase{"NoDeviceCounted", withDevices(0),
                    "no CUDA device: the NVIDIA driver sees no GPU (or CUDA_VISIBLE_DEVICES hides every one)"},
        RefusalCase{"ComputeCapability7_0", gpu("Tesla V100", 7, 0),
                    "CUDA device 0, Tesla V100, has compute capability 7.0; the kernels need 7.5 or later"},
        RefusalCase{"ComputeCapability6_1", gpu("GeForce GTX 1080", 6, 1),
                    "CUDA device 0, GeForce GTX 1080, has compute capability 6.1; the kernels need 7.5 or later"},
        RefusalCase{"ComputeCapability7_5", gpu("Tesla T4", 7, 5), ""},
        RefusalCase{"ComputeCapability8_0", gpu("A100", 8, 0), ""},
        RefusalCase{"ComputeCapability12_0", gpu("RTX 5090", 12, 0), ""},
        RefusalCase{"KernelModuleOfAnotherVersion", failing(cudaErrorSystemDriverMismatch),
                    withError("the NVIDIA kernel module and the CUDA driver library are of different versions: ",
                              cudaErrorSystemDriverMismatch)},
        RefusalCase{"ForwardCompatibilityWithoutThisGpu", failing(cudaErrorCompatNotSupportedOnDevice),
                    withError("the CUDA forward-compatibility driver does not support this GPU: ",
                              cudaErrorCompatNotSupportedOnDevice)},
        RefusalCase{"ADriverThatFailsToStart", failing(cudaErrorInitializationError),
                    withError("the CUDA driver cannot be used: ", cudaErrorInitializationError)},
        RefusalCase{"PropertiesUnreadable", undescribed(),
                    withError("the properties of CUDA device 0 cannot be read: ", cudaErrorInvalidDevice)}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ofxhost
