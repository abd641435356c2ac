#include "PtxasReport.h"

#include <regex>

namespace {
struct Patterns {
  std::regex entry{R"(Compiling entry function '([^']+)' for '(sm_[0-9a-z]+)')"};
  std::regex properties{R"(Function properties for (\S+))"};
  std::regex frame{R"((\d+) bytes stack frame, (\d+) bytes spill stores, (\d+) bytes spill loads)"};
  std::regex used{R"(Used (\d+) registers)"};
  std::regex smem{R"((\d+) bytes smem)"};
};

unsigned long long number(const std::ssub_match& m) { return std::stoull(m.str()); }
}  // namespace

void readPtxasLog(std::istream& log, ResourceReport& report) {
  static const Patterns patterns;
  std::string line;
  std::string kernel, architecture, propertiesOf;
  std::smatch m;
  while (std::getline(log, line)) {
    if (std::regex_search(line, m, patterns.entry)) {
      kernel = m[1].str();
      architecture = m[2].str();
      report[{kernel, architecture}] = KernelResources{};
      propertiesOf.clear();
      continue;
    }
    if (kernel.empty()) continue;
    KernelResources& r = report[{kernel, architecture}];
    if (std::regex_search(line, m, patterns.properties)) {
      // Device functions compiled apart have properties of their own.
      propertiesOf = m[1].str();
    } else if (propertiesOf == kernel && std::regex_search(line, m, patterns.frame)) {
      r.stackFrame = number(m[1]);
      r.spillStores = number(m[2]);
      r.spillLoads = number(m[3]);
    } else if (std::regex_search(line, m, patterns.used)) {
      r.registers = static_cast<unsigned>(number(m[1]));
      if (std::regex_search(line, m, patterns.smem)) r.staticShared = number(m[1]);
      kernel.clear();  // the last line of an entry's report
    }
  }
}
