// OfxMemorySuiteV1: real allocations, tracked so a foreign pointer is refused.
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "Suites.h"
#include "ofxhost/Effect.h"

namespace ofxhost::suites {
namespace {

std::mutex mutex;
std::unordered_set<void*>& allocations() {
  static auto* live = new std::unordered_set<void*>();
  return *live;
}

OfxStatus memoryAlloc(void* handle, size_t nBytes, void** data) {
  if (handle != nullptr && Effect::fromHandle(handle) == nullptr) return kOfxStatErrBadHandle;
  if (data == nullptr) return kOfxStatErrValue;
  void* p = std::malloc(nBytes ? nBytes : 1);
  if (p == nullptr) return kOfxStatErrMemory;
  std::lock_guard<std::mutex> lock(mutex);
  allocations().insert(p);
  *data = p;
  return kOfxStatOK;
}

OfxStatus memoryFree(void* data) {
  std::lock_guard<std::mutex> lock(mutex);
  if (data == nullptr || allocations().erase(data) == 0) return kOfxStatErrBadHandle;
  std::free(data);
  return kOfxStatOK;
}

const OfxMemorySuiteV1 kSuite = {memoryAlloc, memoryFree};

}  // namespace

const OfxMemorySuiteV1* memory() { return &kSuite; }

}  // namespace ofxhost::suites
