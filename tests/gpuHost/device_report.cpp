// gpu_device_report
// gpu_device_report [--arch MAJOR.MINOR] [--launches RECORD] KERNEL_REPORT_DIR
// gpu_device_report --bandwidth
//
// What gpu-check prints of the GPU. Without a folder: the GPU (name, compute
// capability, memory and its peak bandwidth), first. With the folder of the
// compiler report the kernel resource check reads (build/kernel-resources:
// ptxas -v per architecture, launch bounds from the PTX): what each kernel
// needs on the GPU, for the architecture the bundle ships that the device
// runs (the nearest at or below its compute capability), beside the largest
// block the stand-in launched in the launch record given (gpu-check's own
// stand-in renders), so that a launch failure on the card can be told from
// a wrong result. With --arch no device is asked (planning, tests).
// --bandwidth prints only the device's peak memory bandwidth in bytes a
// second (for gpu-check's bench).
// Exit 0; 77 without a usable GPU (the line says what is missing); 2 when the
// report cannot be read.
#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CudaDevice.h"
#include "KernelFit.h"

namespace {

constexpr int kExitNoGpu = 77;

std::string demangled(const std::string& mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                              std::free);
  if (status != 0 || !text) return mangled;
  std::string name = text.get();
  const std::size_t arguments = name.find('(');
  return arguments == std::string::npos ? name : name.substr(0, arguments);
}

int architectureNumber(const std::string& sm) { return std::atoi(sm.c_str() + 3); }  // "sm_86" -> 86

// The architecture of the report a device of capability `wanted` (e.g. 86)
// runs: the highest at or below it; empty when all are above.
std::string nearestAtOrBelow(const std::set<std::string>& architectures, int wanted) {
  std::string best;
  for (const std::string& a : architectures)
    if (architectureNumber(a) <= wanted && (best.empty() || architectureNumber(a) > architectureNumber(best)))
      best = a;
  return best;
}

// The most threads a block can have with this many registers a thread.
unsigned mostThreads(unsigned registers, unsigned long long bound, const ArchitectureLimits& limits) {
  unsigned threads = limits.threadsPerBlock;
  if (bound > 0 && bound < threads) threads = static_cast<unsigned>(bound);
  threads -= threads % limits.warpSize;
  while (threads > limits.warpSize && registersPerBlock(registers, threads, limits) > limits.registersPerBlock)
    threads -= limits.warpSize;
  return threads;
}

bool readReport(const std::string& folder, ResourceReport& report, LaunchBounds& bounds) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::ifstream in(entry.path());
    if (entry.path().extension() == ".ptxas") readPtxasLog(in, report);
    if (entry.path().extension() == ".ptx") readPtxLaunchBounds(in, bounds);
  }
  return !ec && !report.empty();
}

void printKernels(const ResourceReport& report, const LaunchBounds& bounds,
                  const std::set<LaunchConfiguration>& launches, const std::string& architecture) {
  std::map<std::string, unsigned> largestBlock;
  for (const LaunchConfiguration& l : launches)
    largestBlock[l.kernel] = std::max(largestBlock[l.kernel], l.threads());
  const ArchitectureLimits limits = limitsFor(architecture);
  std::printf("  %-52s %9s %9s %8s %7s %9s %9s\n", "kernel", "registers", "shared B", "local B", "spills",
              "launched", "at most");
  for (const auto& [key, r] : report) {
    if (key.second != architecture) continue;
    const auto bound = bounds.find(key.first);
    const auto launched = largestBlock.find(key.first);
    const std::string launchedText = launched == largestBlock.end() ? "-" : std::to_string(launched->second);
    std::printf("  %-52s %9u %9llu %8llu %7llu %9s %9u\n", demangled(key.first).substr(0, 52).c_str(), r.registers,
                r.staticShared, r.stackFrame, r.spillStores + r.spillLoads, launchedText.c_str(),
                mostThreads(r.registers, bound == bounds.end() ? 0 : bound->second, limits));
  }
  std::printf("  (registers a thread; static shared bytes a block; local bytes a thread; spilled bytes;\n"
              "   the largest block the stand-in launched in the record; the most threads a block may have with\n"
              "   these registers and the kernel's launch bounds, of %u)\n",
              limits.threadsPerBlock);
}

// What each kernel needs on a device of compute capability major.minor.
int printKernelNeeds(const std::string& folder, const std::string& recordPath, int major, int minor) {
  ResourceReport report;
  LaunchBounds bounds;
  if (!readReport(folder, report, bounds)) {
    std::cout << "no compiler report of the kernels in " << folder << " (built where nvcc is installed)" << std::endl;
    return 2;
  }
  std::set<LaunchConfiguration> launches;
  if (!recordPath.empty()) {
    std::ifstream record(recordPath);
    std::vector<std::string> unnamed;
    if (record) launches = readLaunchRecord(record, unnamed);
  }
  std::set<std::string> architectures;
  for (const auto& entry : report) architectures.insert(entry.first.second);
  const std::string architecture = nearestAtOrBelow(architectures, major * 10 + minor);
  if (architecture.empty()) {
    std::cout << "the bundle ships no architecture at or below compute capability " << major << "." << minor
              << " (it has " << *architectures.begin() << " and above)" << std::endl;
    return 2;
  }
  std::printf("kernels as compiled for %s, the architecture of the bundle a device of compute capability %d.%d "
              "runs:\n",
              architecture.c_str(), major, minor);
  printKernels(report, bounds, launches, architecture);
  return 0;
}

void printDevice(const ofxhost::CudaDeviceInfo& d) {
  std::printf("GPU: %s (device %d), compute capability %d.%d, %d multiprocessors, %.2f GiB; driver CUDA %s, "
              "runtime %s\n",
              d.name.c_str(), d.index, d.major, d.minor, d.multiprocessors,
              static_cast<double>(d.globalMemory) / (1024.0 * 1024.0 * 1024.0),
              ofxhost::cudaVersionText(d.driverVersion).c_str(), ofxhost::cudaVersionText(d.runtimeVersion).c_str());
  std::printf("peak memory bandwidth: %.1f GB/s (%d MHz memory clock, %d-bit bus)\n", d.peakBytesPerSecond() / 1e9,
              d.memoryClockKHz / 1000, d.memoryBusWidthBits);
}

}  // namespace

int main(int argc, char** argv) {
  std::string archText, recordPath, folder;
  bool bandwidth = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bandwidth") == 0) bandwidth = true;
    else if (std::strcmp(argv[i], "--arch") == 0 && i + 1 < argc) archText = argv[++i];
    else if (std::strcmp(argv[i], "--launches") == 0 && i + 1 < argc) recordPath = argv[++i];
    else folder = argv[i];
  }
  if (folder.empty() && (!archText.empty() || !recordPath.empty())) {
    std::cerr << "usage: gpu_device_report [[--arch MAJOR.MINOR] [--launches RECORD] KERNEL_REPORT_DIR]\n";
    return 2;
  }
  if (!archText.empty()) {
    int major = 0, minor = 0;
    if (std::sscanf(archText.c_str(), "%d.%d", &major, &minor) != 2) {
      std::cerr << "--arch takes a compute capability such as 8.6\n";
      return 2;
    }
    return printKernelNeeds(folder, recordPath, major, minor);
  }
  ofxhost::CudaDeviceInfo d;
  const std::string why = ofxhost::cudaDeviceRefusal(d);
  if (!why.empty()) {
    if (!bandwidth) std::cout << "no GPU: " << why << std::endl;
    return kExitNoGpu;
  }
  if (bandwidth) {
    std::printf("%.0f\n", d.peakBytesPerSecond());
    return 0;
  }
  if (!folder.empty()) return printKernelNeeds(folder, recordPath, d.major, d.minor);
  printDevice(d);
  return 0;
}
