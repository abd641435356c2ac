#pragma once
// The compiler's resource report of each kernel: what `ptxas -v` prints for
// every entry function and architecture it compiles.
#include <istream>
#include <map>
#include <string>
#include <utility>

struct KernelResources {
  unsigned registers = 0;
  unsigned long long staticShared = 0;  // bytes of __shared__ variables
  unsigned long long stackFrame = 0;    // bytes of local memory per thread
  unsigned long long spillStores = 0;
  unsigned long long spillLoads = 0;
};

// Keyed by (mangled kernel name, architecture such as "sm_75").
using ResourceReport = std::map<std::pair<std::string, std::string>, KernelResources>;

// Adds the entry functions of one ptxas -v log to report.
void readPtxasLog(std::istream& log, ResourceReport& report);
