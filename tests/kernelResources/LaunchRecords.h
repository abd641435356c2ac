#pragma once
// The launch configurations the CUDA stand-in recorded while the tests ran
// (CUDA_STANDIN_LAUNCH_RECORD), each named by the kernel's mangled name.
#include <istream>
#include <set>
#include <string>
#include <vector>

struct LaunchConfiguration {
  std::string kernel;  // mangled name, as in the compiler's report
  unsigned long long grid[3] = {1, 1, 1};
  unsigned block[3] = {1, 1, 1};
  unsigned long long dynamicShared = 0;

  unsigned threads() const { return block[0] * block[1] * block[2]; }
  bool operator<(const LaunchConfiguration& o) const;
};

// Reads the record; kernel code locations are named from the symbol tables
// of the object files (nm). Lines whose code has no symbol are reported in
// unnamed.
std::set<LaunchConfiguration> readLaunchRecord(std::istream& record, std::vector<std::string>& unnamed);
