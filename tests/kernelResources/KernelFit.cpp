#include "KernelFit.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "KernelLimits.h"

namespace {
unsigned long long roundUp(unsigned long long value, unsigned long long unit) {
  return (value + unit - 1) / unit * unit;
}

std::string readable(const std::string& mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : mangled;
}

std::string blockText(const LaunchConfiguration& l) {
  std::ostringstream s;
  s << l.block[0] << "x" << l.block[1] << "x" << l.block[2];
  return s.str();
}

void checkOwnResources(const std::string& where, const KernelResources& r, const ArchitectureLimits& limits,
                       std::set<std::string>& faults) {
  if (r.spillStores > 0 || r.spillLoads > 0) {
    std::ostringstream s;
    s << where << ": spills registers to local memory (" << r.spillStores << " bytes stored, "
      << r.spillLoads << " bytes loaded per thread)";
    faults.insert(s.str());
  }
  if (r.registers > limits.registersPerThread) {
    std::ostringstream s;
    s << where << ": " << r.registers << " registers per thread, more than the "
      << limits.registersPerThread << " a thread may have";
    faults.insert(s.str());
  }
}

void checkLaunchBounds(const std::string& kernel, const LaunchConfiguration& l, const LaunchBounds& bounds,
                       std::set<std::string>& faults) {
  const auto bound = bounds.find(kernel);
  if (bound == bounds.end() || l.threads() <= bound->second) return;
  std::ostringstream s;
  s << readable(kernel) << ", block " << blockText(l) << ": " << l.threads()
    << " threads, more than the " << bound->second << " its launch bounds allow";
  faults.insert(s.str());
}

void checkLaunch(const std::string& where, const KernelResources& r, const LaunchConfiguration& l,
                 const ArchitectureLimits& limits, std::set<std::string>& faults) {
  const std::string launch = where + ", block " + blockText(l);
  if (l.threads() > limits.threadsPerBlock) {
    std::ostringstream s;
    s << launch << ": " << l.threads() << " threads, more than the " << limits.threadsPerBlock
      << " a block may have";
    faults.insert(s.str());
  }
  const unsigned long long registers = registersPerBlock(r.registers, l.threads(), limits);
  if (registers > limits.registersPerBlock) {
    std::ostringstream s;
    s << launch << ": needs " << registers << " registers (" << r.registers
      << " per thread), more than the " << limits.registersPerBlock << " a block may have";
    faults.insert(s.str());
  }
  const unsigned long long shared = r.staticShared + l.dynamicShared;
  if (shared > limits.sharedPerBlock) {
    std::ostringstream s;
    s << launch << ": needs " << shared << " bytes of shared memory (" << r.staticShared << " static + "
      << l.dynamicShared << " dynamic), more than the " << limits.sharedPerBlock
      << " a block may have without opting in";
    faults.insert(s.str());
  }
  const unsigned long long gridLimit[3] = {limits.gridX, limits.gridY, limits.gridZ};
  for (int axis = 0; axis < 3; ++axis)
    if (l.grid[axis] > gridLimit[axis]) {
      std::ostringstream s;
      s << launch << ": grid " << "xyz"[axis] << " dimension " << l.grid[axis] << ", more than "
        << gridLimit[axis];
      faults.insert(s.str());
    }
}
}  // namespace

unsigned long long registersPerBlock(unsigned registersPerThread, unsigned threads,
                                     const ArchitectureLimits& limits) {
  const unsigned long long perWarp =
      roundUp(static_cast<unsigned long long>(registersPerThread) * limits.warpSize,
              limits.registerAllocationUnit);
  const unsigned long long warps = (threads + limits.warpSize - 1) / limits.warpSize;
  // The hardware counts warps as if spread over every sub-partition.
  return perWarp * roundUp(warps, limits.subPartitions);
}

std::vector<std::string> kernelFitFaults(const ResourceReport& report, const LaunchBounds& bounds,
                                         const std::set<LaunchConfiguration>& launches) {
  std::set<std::string> faults;
  for (const auto& [key, resources] : report) {
    const auto& [kernel, architecture] = key;
    const ArchitectureLimits limits = limitsFor(architecture);
    const std::string where = readable(kernel) + " on " + architecture;
    checkOwnResources(where, resources, limits, faults);
    LaunchConfiguration first;
    first.kernel = kernel;
    first.grid[0] = first.grid[1] = first.grid[2] = 0;
    first.block[0] = first.block[1] = first.block[2] = 0;
    bool launched = false;
    for (auto l = launches.lower_bound(first); l != launches.end() && l->kernel == kernel; ++l) {
      launched = true;
      checkLaunch(where, resources, *l, limits, faults);
      checkLaunchBounds(kernel, *l, bounds, faults);
    }
    if (!launched)
      faults.insert(where + ": never launched while the tests ran, so no launch configuration to check");
  }
  return {faults.begin(), faults.end()};
}
