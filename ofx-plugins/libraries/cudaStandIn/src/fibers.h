// Fibers of the block executor: a minimal x86-64 context switch, and the
// stacks the threads of a block run on once the block reaches a barrier.
//
// Every OS thread that runs blocks owns one fiber, for the plain loop over a
// block's threads. The one-per-thread fibers of barrier blocks come from a
// process-wide pool; a thread holds them only while it runs a chunk of
// blocks, and the pool's size is limited: each stack costs two memory
// mappings (the stack and its guard page), and the process's mapping count is
// bounded. A fiber may thus run on a different OS thread each time it is
// taken from the pool.
#pragma once

#include <cstddef>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define STANDIN_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define STANDIN_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STANDIN_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define STANDIN_TSAN 1
#endif
#endif

extern "C" void cuda_standin_switch(void** save, void* next) __attribute__((visibility("hidden")));

namespace cuda_standin {
namespace detail {

// The context of an OS thread that resumes fibers.
struct Scheduler {
  void* sp = nullptr;
  const void* stackLow = nullptr;  // for AddressSanitizer
  size_t stackSize = 0;
  void* tsanContext = nullptr;     // for ThreadSanitizer
};

struct Fiber {
  void* sp = nullptr;  // saved stack pointer while suspended
  char* map = nullptr;
  size_t mapSize = 0;
  char* stackLow = nullptr;
  size_t stackSize = 0;
  void* tsanContext = nullptr;
  Scheduler* scheduler = nullptr;  // of the thread that runs it now
  void* owner = nullptr;           // the executor of that thread
  unsigned int thread = 0;         // the CUDA thread it runs (barrier fibers)
  bool sequential = true;          // runs the plain loop instead of one thread
};

using FiberBody = void (*)(Fiber*);  // never returns

// A fiber that starts in body(fiber) on its first resume; nullptr when no
// stack can be mapped.
Fiber* createFiber(FiberBody body);
void destroyFiber(Fiber* fiber);

// resumeFiber: scheduler -> fiber; returns when the fiber yields.
// fiber->scheduler must be the scheduler's (set when a thread takes the
// fiber, not on every resume: the record is cold by then).
// yieldFiber: fiber -> the scheduler that resumed it; returns when it is
// resumed again, possibly by another thread's scheduler.
#if defined(STANDIN_ASAN) || defined(STANDIN_TSAN)
void resumeFiber(Scheduler& scheduler, Fiber* fiber);
void yieldFiber(Fiber* fiber);
#else
// Inline, so that a barrier and the scheduler loop switch without calls of
// their own: every return after a switch lands where the return stack of the
// processor does not expect it.
inline void resumeFiber(Scheduler& scheduler, Fiber* fiber) {
  cuda_standin_switch(&scheduler.sp, fiber->sp);
}
inline void yieldFiber(Fiber* fiber) { cuda_standin_switch(&fiber->sp, fiber->scheduler->sp); }
#endif

// Called first thing in a fiber body.
void fiberStarted(Fiber* fiber);

// Adds count fibers from the pool to out (which must be empty); waits while
// other threads hold the budget. False, with out empty, when count is above
// the limit or a new stack cannot be mapped.
bool acquireFibers(unsigned int count, FiberBody body, std::vector<Fiber*>& out);
// Returns them to the pool; out is left empty.
void releaseFibers(std::vector<Fiber*>& fibers);
// Caps the pool (0: the default, derived from the process's mapping limit).
// Idle fibers above the cap are unmapped at once.
void setFiberLimit(unsigned int limit);
// Fibers mapped in the pool now (held and idle).
unsigned int fibersMapped();

}  // namespace detail
}  // namespace cuda_standin
