#include "LaunchRecords.h"

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

bool LaunchConfiguration::operator<(const LaunchConfiguration& o) const {
  return std::tie(kernel, grid[0], grid[1], grid[2], block[0], block[1], block[2], dynamicShared) <
         std::tie(o.kernel, o.grid[0], o.grid[1], o.grid[2], o.block[0], o.block[1], o.block[2],
                  o.dynamicShared);
}

namespace {
using SymbolTable = std::map<unsigned long long, std::string>;

// Function symbols of one object file by value, from nm (binutils).
SymbolTable functionSymbols(const std::string& object) {
  SymbolTable table;
  const std::string command = "nm --defined-only '" + object + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return table;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::string value, type, name;
    if (!(fields >> value >> type >> name)) continue;
    if (type != "T" && type != "t" && type != "W" && type != "w") continue;
    table.emplace(std::stoull(value, nullptr, 16), name);
  }
  return table;
}

const std::string* nameAt(std::map<std::string, SymbolTable>& tables, const std::string& object,
                          unsigned long long value) {
  auto table = tables.find(object);
  if (table == tables.end()) table = tables.emplace(object, functionSymbols(object)).first;
  auto symbol = table->second.find(value);
  return symbol == table->second.end() ? nullptr : &symbol->second;
}
}  // namespace

std::set<LaunchConfiguration> readLaunchRecord(std::istream& record, std::vector<std::string>& unnamed) {
  std::set<LaunchConfiguration> launches;
  std::map<std::string, SymbolTable> tables;
  std::string line;
  while (std::getline(record, line)) {
    std::istringstream fields(line);
    std::string object, value;
    if (!std::getline(fields, object, '\t') || !std::getline(fields, value, '\t')) continue;
    LaunchConfiguration launch;
    if (!(fields >> launch.grid[0] >> launch.grid[1] >> launch.grid[2] >> launch.block[0] >>
          launch.block[1] >> launch.block[2] >> launch.dynamicShared))
      continue;
    const std::string* name = nameAt(tables, object, std::stoull(value, nullptr, 16));
    if (name == nullptr) {
      unnamed.push_back(line);
      continue;
    }
    launch.kernel = *name;
    launches.insert(launch);
  }
  return launches;
}
