// kernel_fit_check --launches <record> <ptxas log, PTX file, or folder of *.ptxas and *.ptx>...
//
// Fails (exit 1) when any kernel of the compiler's report, on any
// architecture it was compiled for, does not fit a launch configuration the
// tests used, exceeds what one thread may use, or is launched with a block
// beyond its launch bounds; prints one line per fault.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "KernelFit.h"

int main(int argc, char** argv) {
  std::string recordPath;
  std::vector<std::string> logs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--launches") == 0 && i + 1 < argc)
      recordPath = argv[++i];
    else
      logs.emplace_back(argv[i]);
  }
  if (recordPath.empty() || logs.empty()) {
    std::cerr << "usage: kernel_fit_check --launches <record> <ptxas log, PTX file or folder>...\n";
    return 2;
  }

  std::vector<std::filesystem::path> files;
  for (const std::string& path : logs) {
    if (!std::filesystem::is_directory(path)) {
      files.emplace_back(path);
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(path))
      if (entry.path().extension() == ".ptxas" || entry.path().extension() == ".ptx")
        files.push_back(entry.path());
  }
  ResourceReport report;
  LaunchBounds bounds;
  size_t ptxFiles = 0;
  for (const std::filesystem::path& path : files) {
    std::ifstream in(path);
    if (!in) {
      std::cerr << "cannot read the compiler output " << path.string() << "\n";
      return 2;
    }
    if (path.extension() == ".ptx") {
      readPtxLaunchBounds(in, bounds);
      ++ptxFiles;
    } else {
      readPtxasLog(in, report);
    }
  }
  std::ifstream record(recordPath);
  if (!record) {
    std::cerr << "cannot read the launch record " << recordPath << "\n";
    return 2;
  }
  std::vector<std::string> unnamed;
  const std::set<LaunchConfiguration> launches = readLaunchRecord(record, unnamed);
  for (const std::string& line : unnamed) std::cout << "launch of unnamed code: " << line << "\n";

  std::set<std::string> kernels, architectures;
  for (const auto& entry : report) {
    kernels.insert(entry.first.first);
    architectures.insert(entry.first.second);
  }
  std::cout << kernels.size() << " kernels on";
  for (const std::string& a : architectures) std::cout << " " << a;
  std::cout << "; " << launches.size() << " launch configurations recorded\n";
  std::cout << bounds.size() << " kernels declare launch bounds\n";
  if (report.empty()) {
    std::cout << "the compiler's report names no kernel\n";
    return 1;
  }
  if (ptxFiles == 0) {
    std::cout << "no PTX to read the kernels' launch bounds from\n";
    return 1;
  }

  const std::vector<std::string> faults = kernelFitFaults(report, bounds, launches);
  for (const std::string& fault : faults) std::cout << fault << "\n";
  if (!faults.empty()) {
    std::cout << faults.size() << " faults\n";
    return 1;
  }
  std::cout << "every kernel fits every launch on every architecture\n";
  return 0;
}
