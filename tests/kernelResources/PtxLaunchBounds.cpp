#include "PtxLaunchBounds.h"

#include <regex>

void readPtxLaunchBounds(std::istream& ptx, LaunchBounds& bounds) {
  // An entry's performance directives stand between its parameter list and
  // its body: ".entry name(...)" ... ".maxntid x, y, z" ... "{".
  static const std::regex entry{R"(\.entry\s+([A-Za-z_$][\w$]*))"};
  static const std::regex maxntid{R"(^\s*\.maxntid\s+(\d+)(?:\s*,\s*(\d+))?(?:\s*,\s*(\d+))?)"};
  std::string line, kernel;
  std::smatch m;
  while (std::getline(ptx, line)) {
    if (std::regex_search(line, m, entry)) {
      kernel = m[1].str();
    } else if (!kernel.empty() && std::regex_search(line, m, maxntid)) {
      unsigned long long threads = 1;
      for (int axis = 1; axis <= 3; ++axis)
        if (m[axis].matched) threads *= std::stoull(m[axis].str());
      bounds[kernel] = threads;
    } else if (line.find('{') != std::string::npos) {
      kernel.clear();
    }
  }
}
