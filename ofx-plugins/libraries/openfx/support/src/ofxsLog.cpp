#include "ofxsLog.h"

#include <atomic>
#include <cstdio>

namespace OFX {
namespace Log {

namespace {
// The file is opened and closed outside any action. The level is raised and
// lowered by every action, and render actions run on several host threads at
// once, so it is atomic: a lost update would leave it unbalanced for good.
FILE* gFile = nullptr;
std::atomic<int> gIndent{0};
} // namespace

bool open(const std::string& fileName) {
  close();
  gFile = std::fopen(fileName.c_str(), "a");
  return gFile != nullptr;
}

void close() {
  if (gFile != nullptr) std::fclose(gFile);
  gFile = nullptr;
}

bool isOpen() { return gFile != nullptr; }

void print(const std::string& line) {
  if (gFile == nullptr) return;
  const int levels = gIndent.load(std::memory_order_relaxed);
  for (int level = 0; level < levels; ++level) std::fputs("    ", gFile);
  std::fwrite(line.data(), 1, line.size(), gFile);
  std::fputc('\n', gFile);
  std::fflush(gFile);
}

void indent() { gIndent.fetch_add(1, std::memory_order_relaxed); }
void outdent() { gIndent.fetch_sub(1, std::memory_order_relaxed); }
int indentLevel() { return gIndent.load(std::memory_order_relaxed); }

} // namespace Log
} // namespace OFX
