// OfxMultiThreadSuiteV1 on std::thread. Each spawned thread knows its index;
// mutexes are recursive and count their locks so an unbalanced unlock is
// refused instead of being undefined behaviour.
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "Suites.h"
#include "ThreadState.h"

namespace ofxhost::suites {
namespace {

struct ThreadSlot {
  bool spawned = false;
  unsigned int index = 0;
};
thread_local ThreadSlot slot;

struct Mutex {
  std::recursive_mutex mutex;
  std::mutex state;
  std::thread::id owner;
  int count = 0;
};
std::mutex registryMutex;
std::unordered_set<Mutex*>& mutexes() {
  static auto* live = new std::unordered_set<Mutex*>();
  return *live;
}
Mutex* find(OfxMutexHandle h) {
  std::lock_guard<std::mutex> lock(registryMutex);
  auto* m = reinterpret_cast<Mutex*>(h);
  return mutexes().count(m) ? m : nullptr;
}

unsigned int cpuCount() {
  unsigned int n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int nThreads, void* arg) {
  if (func == nullptr) return kOfxStatErrValue;
  if (nThreads == 0) nThreads = cpuCount();
  if (slot.spawned) {
    // Already on a worker: run the calls here, one after another.
    ThreadSlot saved = slot;
    for (unsigned int i = 0; i < nThreads; ++i) {
      slot.index = i;
      func(i, nThreads, arg);
    }
    slot = saved;
    return kOfxStatOK;
  }
  // Workers act for the spawner: its actions and its render's messages.
  const threadstate::State spawner = threadstate::current();
  std::vector<std::thread> threads;
  threads.reserve(nThreads);
  try {
    for (unsigned int i = 0; i < nThreads; ++i) {
      threads.emplace_back([=, &spawner] {
        threadstate::current() = spawner;
        slot.spawned = true;
        slot.index = i;
        func(i, nThreads, arg);
      });
    }
  } catch (const std::system_error&) {
    for (auto& t : threads) t.join();
    return kOfxStatFailed;
  }
  for (auto& t : threads) t.join();
  return kOfxStatOK;
}

OfxStatus multiThreadNumCPUs(unsigned int* n) {
  if (n == nullptr) return kOfxStatErrValue;
  *n = cpuCount();
  return kOfxStatOK;
}

OfxStatus multiThreadIndex(unsigned int* index) {
  if (index == nullptr) return kOfxStatErrValue;
  *index = slot.spawned ? slot.index : 0;
  return kOfxStatOK;
}

int multiThreadIsSpawnedThread() { return slot.spawned ? 1 : 0; }

void lockHeld(Mutex& m) {
  m.mutex.lock();
  std::lock_guard<std::mutex> state(m.state);
  m.owner = std::this_thread::get_id();
  ++m.count;
}

OfxStatus mutexCreate(OfxMutexHandle* handle, int lockCount) {
  if (handle == nullptr || lockCount < 0) return kOfxStatErrValue;
  auto* m = new Mutex();
  for (int i = 0; i < lockCount; ++i) lockHeld(*m);
  std::lock_guard<std::mutex> lock(registryMutex);
  mutexes().insert(m);
  *handle = reinterpret_cast<OfxMutexHandle>(m);
  return kOfxStatOK;
}

OfxStatus mutexDestroy(const OfxMutexHandle handle) {
  Mutex* m = nullptr;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    m = reinterpret_cast<Mutex*>(handle);
    if (!mutexes().count(m)) return kOfxStatErrBadHandle;
    mutexes().erase(m);
  }
  // Destroying a held std::recursive_mutex is undefined; release what this thread holds.
  if (m->owner == std::this_thread::get_id()) {
    while (m->count > 0) {
      --m->count;
      m->mutex.unlock();
    }
  }
  delete m;
  return kOfxStatOK;
}

OfxStatus mutexLock(const OfxMutexHandle handle) {
  Mutex* m = find(handle);
  if (m == nullptr) return kOfxStatErrBadHandle;
  lockHeld(*m);
  return kOfxStatOK;
}

OfxStatus mutexUnLock(const OfxMutexHandle handle) {
  Mutex* m = find(handle);
  if (m == nullptr) return kOfxStatErrBadHandle;
  {
    std::lock_guard<std::mutex> state(m->state);
    if (m->count == 0 || m->owner != std::this_thread::get_id()) return kOfxStatErrValue;
    if (--m->count == 0) m->owner = std::thread::id();
  }
  m->mutex.unlock();
  return kOfxStatOK;
}

OfxStatus mutexTryLock(const OfxMutexHandle handle) {
  Mutex* m = find(handle);
  if (m == nullptr) return kOfxStatErrBadHandle;
  if (!m->mutex.try_lock()) return kOfxStatFailed;
  std::lock_guard<std::mutex> state(m->state);
  m->owner = std::this_thread::get_id();
  ++m->count;
  return kOfxStatOK;
}

const OfxMultiThreadSuiteV1 kSuite = {
    multiThread, multiThreadNumCPUs, multiThreadIndex, multiThreadIsSpawnedThread, mutexCreate,
    mutexDestroy, mutexLock,        mutexUnLock,      mutexTryLock,
};

}  // namespace

const OfxMultiThreadSuiteV1* multiThread() { return &kSuite; }

}  // namespace ofxhost::suites
