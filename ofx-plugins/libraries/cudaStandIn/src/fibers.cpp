#include "fibers.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>

#if defined(STANDIN_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(STANDIN_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

#if !defined(__x86_64__)
#error "the fiber switch of the CUDA stand-in is written for x86-64"
#endif

// Saves the callee-saved integer registers on the current stack, stores the
// stack pointer in *save and resumes the context whose stack pointer is next.
// The floating-point control state is deliberately not switched: it is the
// same on every fiber of a thread, and reloading it on every switch was the
// largest single cost of barrier blocks.
// It resumes with an indirect jump, not a return: a return would be predicted
// from the return stack of the context left behind and miss every time,
// while the jump's few targets (the scheduler's resume, a barrier, the end of
// a thread) are predicted well.
extern "C" void cuda_standin_fiber_start() __attribute__((visibility("hidden")));
asm(R"(
  .text
  .p2align 4
  .globl cuda_standin_switch
  .hidden cuda_standin_switch
  .type cuda_standin_switch,@function
cuda_standin_switch:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  popq %rcx
  jmpq *%rcx
  .size cuda_standin_switch, .-cuda_standin_switch

  .p2align 4
  .globl cuda_standin_fiber_start
  .hidden cuda_standin_fiber_start
  .type cuda_standin_fiber_start,@function
cuda_standin_fiber_start:
  movq %r12, %rdi
  callq *%r13
  ud2
  .size cuda_standin_fiber_start, .-cuda_standin_fiber_start
)");

namespace cuda_standin {
namespace detail {
namespace {

#if defined(STANDIN_ASAN) || defined(STANDIN_TSAN)
constexpr size_t kFiberStack = 1024 * 1024;  // instrumented frames are much larger
#else
constexpr size_t kFiberStack = 256 * 1024;
#endif
constexpr size_t kGuard = 4096;
// Fibers run the same code to the same depth, so without an offset their live
// frames would all sit at the same address modulo the cache's set period and
// evict each other. Successive stacks start 64 bytes apart within 4 KiB and
// 4 KiB apart within 64 KiB.
constexpr size_t kStaggerLine = 64;
constexpr size_t kStaggerPage = 4096;
constexpr unsigned int kStaggerLines = 64;
constexpr unsigned int kStaggerPages = 16;
// A full block of 1024 threads needs 1023 fibers besides the plain loop's.
constexpr unsigned int kMinimumLimit = 1023;

unsigned int defaultLimit() {
#if defined(STANDIN_TSAN)
  // ThreadSanitizer keeps megabytes and several mappings of its own per
  // fiber: room for two full blocks at a time.
  return 2 * kMinimumLimit;
#endif
  // A third of the mapping limit, at two mappings per stack.
  unsigned long long maps = 65530;
  std::ifstream in("/proc/sys/vm/max_map_count");
  unsigned long long v = 0;
  if (in >> v && v > 0) maps = v;
  return static_cast<unsigned int>(std::max<unsigned long long>(kMinimumLimit, maps / 3 / 2));
}

Fiber* mapFiber(FiberBody body, unsigned int serial) {
  const size_t mapSize = kFiberStack + kGuard;
  void* m = mmap(nullptr, mapSize, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  auto* map = static_cast<char*>(m);
  // The guard page makes an overflow fault instead of corrupting the next stack.
  if (mprotect(map, kGuard, PROT_NONE) != 0) {
    munmap(map, mapSize);
    return nullptr;
  }
  auto* f = new Fiber;
  f->map = map;
  f->mapSize = mapSize;
  f->stackLow = map + kGuard;
  const size_t stagger = (serial % kStaggerLines) * kStaggerLine +
                         (serial / kStaggerLines % kStaggerPages) * kStaggerPage;
  f->stackSize = kFiberStack - stagger;
#if defined(STANDIN_TSAN)
  f->tsanContext = __tsan_create_fiber(0);
#endif
  auto top = reinterpret_cast<uintptr_t>(f->stackLow + f->stackSize) & ~uintptr_t(15);
  auto* sp = reinterpret_cast<uintptr_t*>(top - 16 - 56);
  // Popped by cuda_standin_switch: r15, r14, r13, r12, rbx, rbp, return address.
  sp[0] = 0;
  sp[1] = 0;
  sp[2] = reinterpret_cast<uintptr_t>(body);  // r13: entry
  sp[3] = reinterpret_cast<uintptr_t>(f);     // r12: its argument
  sp[4] = 0;
  sp[5] = 0;
  sp[6] = reinterpret_cast<uintptr_t>(&cuda_standin_fiber_start);
  f->sp = sp;
  return f;
}

struct Pool {
  std::mutex m;
  std::condition_variable released;
  std::vector<Fiber*> idle;
  unsigned int mapped = 0;
  unsigned int held = 0;
  unsigned int limit = 0;  // 0 until first use
  unsigned int serial = 0;

  unsigned int effectiveLimit() {
    if (limit == 0) limit = defaultLimit();
    return limit;
  }

  void unmapIdleAbove(unsigned int cap) {
    while (mapped > cap && !idle.empty()) {
      destroyFiber(idle.back());
      idle.pop_back();
      --mapped;
    }
  }
};

Pool& pool() {
  static auto* p = new Pool;  // never destroyed: worker threads outlive static teardown
  return *p;
}

unsigned int gSequentialSerial = 0;

}  // namespace

Fiber* createFiber(FiberBody body) {
  // Plain-loop fibers take the stagger positions the pool's fibers start at
  // last, so a thread's loop and its first barrier fibers do not collide.
  return mapFiber(body, kStaggerLines * kStaggerPages - 1 -
                            (__atomic_fetch_add(&gSequentialSerial, 1, __ATOMIC_RELAXED) %
                             (kStaggerLines * kStaggerPages)));
}

void destroyFiber(Fiber* fiber) {
  if (!fiber) return;
#if defined(STANDIN_ASAN)
  // A parked frame leaves stack poisoning behind; clear it before the address
  // range can be handed out again.
  __asan_unpoison_memory_region(fiber->map, fiber->mapSize);
#endif
#if defined(STANDIN_TSAN)
  __tsan_destroy_fiber(fiber->tsanContext);
#endif
  munmap(fiber->map, fiber->mapSize);
  delete fiber;
}

#if defined(STANDIN_ASAN) || defined(STANDIN_TSAN)
void resumeFiber(Scheduler& scheduler, Fiber* fiber) {
#if defined(STANDIN_TSAN)
  if (!scheduler.tsanContext) scheduler.tsanContext = __tsan_get_current_fiber();
  __tsan_switch_to_fiber(fiber->tsanContext, 0);
#endif
#if defined(STANDIN_ASAN)
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(&fake, fiber->stackLow, fiber->stackSize);
  cuda_standin_switch(&scheduler.sp, fiber->sp);
  __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#else
  cuda_standin_switch(&scheduler.sp, fiber->sp);
#endif
}

void yieldFiber(Fiber* fiber) {
  Scheduler* s = fiber->scheduler;
#if defined(STANDIN_TSAN)
  __tsan_switch_to_fiber(s->tsanContext, 0);
#endif
#if defined(STANDIN_ASAN)
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(&fake, s->stackLow, s->stackSize);
  cuda_standin_switch(&fiber->sp, s->sp);
  // Resumed, perhaps by another thread: record that thread's stack.
  s = fiber->scheduler;
  __sanitizer_finish_switch_fiber(fake, &s->stackLow, &s->stackSize);
#else
  cuda_standin_switch(&fiber->sp, s->sp);
#endif
}

#endif

void fiberStarted(Fiber* fiber) {
#if defined(STANDIN_ASAN)
  Scheduler* s = fiber->scheduler;
  __sanitizer_finish_switch_fiber(nullptr, &s->stackLow, &s->stackSize);
#else
  (void)fiber;
#endif
}

bool acquireFibers(unsigned int count, FiberBody body, std::vector<Fiber*>& out) {
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.m);
  p.released.wait(lock, [&] { return count > p.effectiveLimit() || p.held + count <= p.effectiveLimit(); });
  if (count > p.effectiveLimit()) return false;
  p.held += count;
  while (out.size() < count && !p.idle.empty()) {
    out.push_back(p.idle.back());
    p.idle.pop_back();
  }
  p.unmapIdleAbove(p.effectiveLimit() - (count - static_cast<unsigned int>(out.size())));
  while (out.size() < count) {
    Fiber* f = mapFiber(body, p.serial++);
    if (!f) {
      p.held -= count;
      for (Fiber* g : out) p.idle.push_back(g);
      out.clear();
      p.released.notify_all();
      return false;
    }
    ++p.mapped;
    out.push_back(f);
  }
  return true;
}

void releaseFibers(std::vector<Fiber*>& fibers) {
  if (fibers.empty()) return;
  Pool& p = pool();
  {
    std::lock_guard<std::mutex> lock(p.m);
    p.held -= static_cast<unsigned int>(fibers.size());
    // Last taken, first given again: their stacks are the ones still cached.
    for (auto it = fibers.rbegin(); it != fibers.rend(); ++it) p.idle.push_back(*it);
    p.unmapIdleAbove(p.effectiveLimit());
  }
  fibers.clear();
  p.released.notify_all();
}

void setFiberLimit(unsigned int limit) {
  Pool& p = pool();
  {
    std::lock_guard<std::mutex> lock(p.m);
    p.limit = limit;
    p.unmapIdleAbove(p.effectiveLimit());
  }
  p.released.notify_all();
}

unsigned int fibersMapped() {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.m);
  return p.mapped;
}

}  // namespace detail
}  // namespace cuda_standin
