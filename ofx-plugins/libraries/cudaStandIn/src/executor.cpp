// Block execution: a pool of worker threads takes chunks of a launch's blocks;
// each block runs entirely on one OS thread.
//
// Threads of a block first run one after another, as a plain loop, on the
// thread's loop fiber. Only when one of them reaches __syncthreads() does the
// block switch to one fiber per thread: the thread at the barrier stays
// suspended on the loop's fiber, the threads that already finished count as
// exited (they never reached the barrier), and the rest start on fibers
// borrowed from the pool for the chunk; the scheduler then resumes all live
// threads in turn until each is at the barrier or done, and releases the
// barrier. Kernels without barriers therefore cost two fiber switches per
// block, not per thread.
//
// The kernel floating-point state (FTZ/DAZ) is set once per chunk on the OS
// thread and shared by all its fibers; the caller's is restored afterwards,
// which matters for the legacy stream, whose blocks run on the host thread.
#include <xmmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "fibers.h"
#include "internal.h"

// Built-in variables of the running CUDA thread (see device.h).
CUDA_STANDIN_THREAD_LOCAL uint3 threadIdx;
CUDA_STANDIN_THREAD_LOCAL uint3 blockIdx;
CUDA_STANDIN_THREAD_LOCAL dim3 blockDim;
CUDA_STANDIN_THREAD_LOCAL dim3 gridDim;

namespace cuda_standin {
namespace detail {

CUDA_STANDIN_THREAD_LOCAL void* tlsDynamicShared = nullptr;
CUDA_STANDIN_THREAD_LOCAL const void* tlsLastObjectRead = nullptr;
CUDA_STANDIN_THREAD_LOCAL const void* tlsEarlierObjectRead = nullptr;
CUDA_STANDIN_THREAD_LOCAL const void* tlsLastObjectWritten = nullptr;
CUDA_STANDIN_THREAD_LOCAL const void* tlsEarlierObjectWritten = nullptr;

namespace {

// MXCSR with all exceptions masked, round to nearest, flush-to-zero and
// denormals-are-zero: the GPU's single-precision behaviour in fast-math builds.
constexpr unsigned int kKernelMxcsr = 0x1F80u | 0x8000u | 0x0040u;
constexpr unsigned int kMaxThreadsPerBlock = 1024;
constexpr size_t kMaxDynamicShared = 48 * 1024;
// Cache lines above a suspended fiber's stack pointer that its resumption
// touches (saved registers and the frames down from the kernel).
constexpr unsigned int kPrefetchLines = 16;

class Executor;
// The executor running a block on this OS thread; null outside blocks, so
// that barriers reached from host code do nothing.
CUDA_STANDIN_THREAD_LOCAL Executor* tlsRunning = nullptr;

enum class ThreadState : unsigned char { NotStarted, Runnable, AtBarrier, Done };

struct BlockRun {
  Job* job = nullptr;
  unsigned int n = 0;
  ThreadLoop loop;
  bool fibered = false;
  bool abandoned = false;  // no fibers for the barrier: finish without one
  unsigned int firstFibered = 0;
  unsigned int alive = 0;
  unsigned int cur = 0;
  unsigned int arrivedCount = 0;  // predicate count of the barrier being gathered
  unsigned int arrived = 0;
  unsigned int resultCount = 0;  // of the last released barrier
  unsigned int resultArrived = 0;
  ThreadState state[kMaxThreadsPerBlock];
  Fiber* fiberOf[kMaxThreadsPerBlock];
};

[[noreturn]] void fiberMain(Fiber* self);

void raiseGridFault(Job& job, cudaError_t error) {
  int expected = 0;
  job.fault.compare_exchange_strong(expected, error);
}

// Adds use to uses unless it is there already.
void addObjectUse(std::vector<Job::ObjectUse>& uses, const Job::ObjectUse& use) {
  for (const Job::ObjectUse& u : uses)
    if (u.slot == use.slot && u.write == use.write) return;
  uses.push_back(use);
}

class Executor {
 public:
  Executor() = default;
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  ~Executor() {
    destroyFiber(loop_);
    ::operator delete(dynShared_, std::align_val_t(64));
  }

  void runBlocks(Job& job, unsigned long long first, unsigned long long end) {
    if (!loopFiber()) {
      raiseGridFault(job, cudaErrorLaunchOutOfResources);
      return;
    }
    prepareShared(job.sharedBytes);
    const unsigned int callerCsr = _mm_getcsr();
    _mm_setcsr(kKernelMxcsr);
    blockDim = job.block;
    gridDim = job.grid;
    tlsDynamicShared = dynShared_;
    tlsLastObjectRead = tlsEarlierObjectRead = nullptr;
    tlsLastObjectWritten = tlsEarlierObjectWritten = nullptr;
    objectsUsed_.clear();
    tlsRunning = this;
    unsigned long long ran = 0;
    for (unsigned long long b = first; b < end; ++b) {
      if (job.fault.load(std::memory_order_relaxed) != 0) break;  // a faulted grid stops
      runBlock(job, b);
      ++ran;
    }
    tlsRunning = nullptr;
    tlsDynamicShared = nullptr;
    _mm_setcsr(callerCsr);
    releaseFibers(borrowed_);
    counters().blocksExecuted.fetch_add(ran, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(job.m);
    for (const Job::ObjectUse& use : objectsUsed_) addObjectUse(job.objectsUsed, use);
  }

  void noteObject(const void* slot, size_t bytes, bool write) {
    if (write) {
      tlsEarlierObjectWritten = tlsLastObjectWritten;
      tlsLastObjectWritten = slot;
    } else {
      tlsEarlierObjectRead = tlsLastObjectRead;
      tlsLastObjectRead = slot;
    }
    addObjectUse(objectsUsed_, Job::ObjectUse{slot, bytes, write});
  }

  // ---- called from kernel code (on a fiber of this executor) -------------
  BlockRun& block() { return block_; }

  // The current thread arrives at the barrier; returns once it is released.
  void barrier(int predicate) {
    BlockRun& b = block_;
    if (b.abandoned) return;
    if (!b.fibered) {
      b.fibered = true;
      b.loop.atBarrier = true;
      b.cur = b.loop.running;
      b.fiberOf[b.cur] = loop_;
      b.firstFibered = b.cur;
      b.alive = b.n - b.cur;  // earlier threads exited without reaching it
    }
    b.state[b.cur] = ThreadState::AtBarrier;
    ++b.arrived;
    if (predicate) ++b.arrivedCount;
    yieldFiber(b.fiberOf[b.cur]);
  }

  // Out of line so that nothing it reads from thread-local storage is cached
  // in fiberMain across a switch: a pooled fiber resumes on whichever thread
  // borrowed it last.
  __attribute__((noinline)) void runTask(Fiber* self) {
    BlockRun& b = block_;
    Job& job = *b.job;
    if (!self->sequential) {
      job.invoke(job.payload);
      b.state[self->thread] = ThreadState::Done;
      --b.alive;
      return;
    }
    job.invokeThreads(job.payload, b.loop);
    if (b.fibered) {  // this thread went through a barrier
      b.state[b.loop.running] = ThreadState::Done;
      --b.alive;
    }
  }

 private:
  Fiber* loopFiber() {
    if (!loop_) {
      loop_ = createFiber(&fiberMain);
      if (loop_) {
        loop_->owner = this;
        loop_->scheduler = &sched_;
      }
    }
    return loop_;
  }

  void prepareShared(size_t bytes) {
    if (bytes == dynSize_) return;
    ::operator delete(dynShared_, std::align_val_t(64));
    dynShared_ = nullptr;
    dynSize_ = 0;
    if (bytes) {
      // Exactly the requested size, so that an overrun is caught by ASan.
      dynShared_ = ::operator new(bytes, std::align_val_t(64));
      dynSize_ = bytes;
    }
  }

  static uint3 unflatten(unsigned int t, const dim3& d) {
    return uint3{t % d.x, (t / d.x) % d.y, t / (d.x * d.y)};
  }

  static void advance(uint3& index, const dim3& d) {
    if (++index.x < d.x) return;
    index.x = 0;
    if (++index.y < d.y) return;
    index.y = 0;
    ++index.z;
  }

  // The threads of a barrier block are resumed in turn, each on a stack the
  // cache has long evicted: start loading the frames of the thread after
  // next (and the fiber records further on) while this one runs.
  void prefetchAhead(unsigned int u) const {
    const BlockRun& b = block_;
    if (u + 4 < b.n) __builtin_prefetch(b.fiberOf[u + 4]);
    if (u + 2 < b.n) {
      const char* sp = static_cast<const char*>(b.fiberOf[u + 2]->sp);
      for (unsigned int line = 0; line < kPrefetchLines; ++line) __builtin_prefetch(sp + 64 * line, 1);
    }
  }

  void runBlock(Job& job, unsigned long long linear) {
    const dim3 g = job.grid;
    blockIdx = uint3{static_cast<unsigned int>(linear % g.x),
                     static_cast<unsigned int>((linear / g.x) % g.y),
                     static_cast<unsigned int>(linear / (static_cast<unsigned long long>(g.x) * g.y))};
    BlockRun& b = block_;
    b.job = &job;
    b.n = job.threadsPerBlock;
    b.loop.next = 0;
    b.loop.end = b.n;
    b.loop.block = job.block;
    b.loop.atBarrier = false;
    b.fibered = false;
    b.abandoned = false;
    b.arrived = b.arrivedCount = 0;

    loop_->sequential = true;
    resumeFiber(sched_, loop_);
    if (b.fibered) runFibered(job);
  }

  // One fiber for every thread after the first at the barrier, for the rest
  // of the chunk (every block of a launch has as many threads).
  bool borrowFibers(unsigned int needed) {
    if (borrowed_.size() >= needed) return true;
    releaseFibers(borrowed_);  // never wait for more while holding some
    if (!acquireFibers(block_.n - 1, &fiberMain, borrowed_)) return false;
    for (Fiber* f : borrowed_) {
      f->owner = this;
      f->scheduler = &sched_;
      f->sequential = false;
    }
    return true;
  }

  // Without fibers the other threads cannot run: the grid faults, as a GPU
  // refuses a launch it has no resources for, and the thread suspended at
  // the barrier runs on to its end with barriers ignored so that its fiber
  // is free again.
  void abandonBlock(Job& job) {
    raiseGridFault(job, cudaErrorLaunchOutOfResources);
    BlockRun& b = block_;
    b.abandoned = true;
    const unsigned int t = b.firstFibered;
    while (b.state[t] != ThreadState::Done) {
      b.cur = t;
      threadIdx = unflatten(t, job.block);
      resumeFiber(sched_, loop_);
    }
  }

  void runFibered(Job& job) {
    counters().barrierBlocks.fetch_add(1, std::memory_order_relaxed);
    BlockRun& b = block_;
    const unsigned int first = b.firstFibered;
    if (!borrowFibers(b.n - 1 - first)) {
      abandonBlock(job);
      return;
    }
    for (unsigned int u = first + 1; u < b.n; ++u) {
      b.state[u] = ThreadState::NotStarted;
      Fiber* f = borrowed_[u - first - 1];
      f->thread = u;
      b.fiberOf[u] = f;
    }
    const uint3 firstIndex = unflatten(first, job.block);
    for (;;) {
      uint3 index = firstIndex;
      for (unsigned int u = first; u < b.n; ++u, advance(index, job.block)) {
        const ThreadState s = b.state[u];
        if (s != ThreadState::NotStarted && s != ThreadState::Runnable) continue;
        prefetchAhead(u);
        b.cur = u;
        threadIdx = index;
        resumeFiber(sched_, b.fiberOf[u]);
      }
      if (b.alive == 0) break;
      // Every live thread now waits at the barrier: release it.
      b.resultCount = b.arrivedCount;
      b.resultArrived = b.arrived;
      b.arrived = b.arrivedCount = 0;
      for (unsigned int u = first; u < b.n; ++u)
        if (b.state[u] == ThreadState::AtBarrier) b.state[u] = ThreadState::Runnable;
    }
  }

  Scheduler sched_;
  Fiber* loop_ = nullptr;
  std::vector<Fiber*> borrowed_;
  std::vector<Job::ObjectUse> objectsUsed_;  // by the chunk running now
  void* dynShared_ = nullptr;
  size_t dynSize_ = 0;
  BlockRun block_{};
};

thread_local std::unique_ptr<Executor> tlsExecutor;

Executor& executor() {
  if (!tlsExecutor) tlsExecutor = std::make_unique<Executor>();
  return *tlsExecutor;
}

[[noreturn]] void fiberMain(Fiber* self) {
  fiberStarted(self);
  for (;;) {
    static_cast<Executor*>(self->owner)->runTask(self);
    yieldFiber(self);
  }
}

// Takes chunks of blocks until the launch has none left.
void work(Job& job) {
  Executor& ex = executor();
  for (;;) {
    const unsigned long long first = job.next.fetch_add(job.chunk, std::memory_order_relaxed);
    if (first >= job.totalBlocks) return;
    const unsigned long long end = std::min(first + job.chunk, job.totalBlocks);
    ex.runBlocks(job, first, end);
    const unsigned long long n = end - first;
    if (job.done.fetch_add(n, std::memory_order_acq_rel) + n == job.totalBlocks) {
      std::lock_guard<std::mutex> lock(job.m);
      job.cv.notify_all();
    }
  }
}

class Pool {
 public:
  Pool() {
    unsigned int n = std::thread::hardware_concurrency();
    n = n > 1 ? n - 1 : 1;  // the submitting thread takes part as well
    if (const char* env = std::getenv("CUDA_STANDIN_WORKERS")) {
      const int v = std::atoi(env);
      if (v >= 1 && v <= 256) n = static_cast<unsigned int>(v);
    }
    for (unsigned int i = 0; i < n; ++i) std::thread([this, i] { loop(i); }).detach();
    workers_ = n;
  }

  unsigned int workers() const { return workers_; }

  void post(const std::shared_ptr<Job>& job) {
    {
      std::lock_guard<std::mutex> lock(m_);
      active_.push_back(job);
    }
    cv_.notify_all();
  }

  void retire(const Job* job) {
    std::lock_guard<std::mutex> lock(m_);
    active_.erase(std::remove_if(active_.begin(), active_.end(),
                                 [job](const std::shared_ptr<Job>& j) { return j.get() == job; }),
                  active_.end());
  }

 private:
  void loop(unsigned int index) {
    enterKernelFpEnvironment();
    unsigned int turn = index;
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return !active_.empty(); });
        job = active_[turn++ % active_.size()];
      }
      work(*job);
      retire(job.get());
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<Job>> active_;
  unsigned int workers_ = 0;
};

Pool& pool() {
  static auto* p = new Pool;  // never destroyed: its threads live until exit
  return *p;
}

struct PendingLaunch {
  dim3 grid, block;
  size_t shared = 0;
  cudaStream_t stream = nullptr;
  bool valid = false;
};
thread_local PendingLaunch tlsPending;

bool configurationValid(dim3 g, dim3 b, size_t shared) {
  if (g.x == 0 || g.y == 0 || g.z == 0 || b.x == 0 || b.y == 0 || b.z == 0) return false;
  if (g.x > 2147483647u || g.y > 65535u || g.z > 65535u) return false;
  if (b.x > 1024u || b.y > 1024u || b.z > 64u) return false;
  if (static_cast<unsigned long long>(b.x) * b.y * b.z > kMaxThreadsPerBlock) return false;
  if (shared > kMaxDynamicShared) return false;
  return true;
}

}  // namespace

void enterKernelFpEnvironment() { _mm_setcsr(kKernelMxcsr); }

namespace {
// The kernel's arguments are destroyed by code of the binary that launched
// it. That must happen here, on the stream's worker before the operation
// counts as finished, never later on whichever pool thread happens to drop
// the last reference to the job: by then the host may have unloaded the
// plug-in that launched the kernel.
struct ArgumentsRelease {
  Job& job;
  ~ArgumentsRelease() {
    if (job.destroy) job.destroy(job.payload);
    job.destroy = nullptr;
    job.payload = nullptr;
  }
};
}  // namespace

cudaError_t runJob(const std::shared_ptr<Job>& job) {
  ArgumentsRelease release{*job};
  if (job->injectedFault != cudaSuccess) return job->injectedFault;
  const unsigned int helpers = pool().workers();
  job->chunk = std::max<unsigned long long>(1, job->totalBlocks / ((helpers + 1) * 8ull));
  const bool shared = job->totalBlocks > 1;
  if (shared) pool().post(job);
  work(*job);
  {
    std::unique_lock<std::mutex> lock(job->m);
    job->cv.wait(lock, [&] { return job->done.load() == job->totalBlocks; });
  }
  if (shared) pool().retire(job.get());
  for (const Job::ObjectUse& use : job->objectsUsed)
    (use.write ? counters().kernelBytesWritten : counters().kernelBytesRead)
        .fetch_add(use.bytes, std::memory_order_relaxed);
  return static_cast<cudaError_t>(job->fault.load());
}

void syncThreads() {
  if (Executor* ex = tlsRunning) ex->barrier(0);
}

int syncThreadsCount(int predicate) {
  Executor* ex = tlsRunning;
  if (!ex) return predicate != 0;
  ex->barrier(predicate);
  return static_cast<int>(ex->block().resultCount);
}

int syncThreadsAnd(int predicate) {
  Executor* ex = tlsRunning;
  if (!ex) return predicate != 0;
  ex->barrier(predicate);
  return ex->block().resultCount == ex->block().resultArrived;
}

int syncThreadsOr(int predicate) {
  Executor* ex = tlsRunning;
  if (!ex) return predicate != 0;
  ex->barrier(predicate);
  return ex->block().resultCount != 0;
}

void noteObjectUse(const void* slot, size_t bytes, bool write) {
  if (Executor* ex = tlsRunning) ex->noteObject(slot, bytes, write);
}

void raiseKernelFault(cudaError_t error) {
  if (Executor* ex = tlsRunning) {
    raiseGridFault(*ex->block().job, error);
  } else {
    raiseSticky(error);  // device access from host code: still never silent
  }
}

int pushCallConfiguration(dim3 grid, dim3 block, size_t sharedMem, cudaStream_t stream) {
  tlsPending.valid = false;
  cudaError_t e = apiEntry("cudaLaunchKernel");
  if (e == cudaSuccess && !configurationValid(grid, block, sharedMem))
    e = cudaErrorInvalidConfiguration;
  if (e == cudaSuccess) e = checkStream(stream);
  if (e != cudaSuccess) {
    counters().launchesRefused.fetch_add(1, std::memory_order_relaxed);
    setLast(e);
    return 1;
  }
  tlsPending = PendingLaunch{grid, block, sharedMem, stream, true};
  return 0;
}

cudaError_t launchPushed(const void* kernel, const LaunchEntry& entry, void* payload) {
  auto job = std::make_shared<Job>();
  job->invoke = entry.invoke;
  job->invokeThreads = entry.invokeThreads;
  job->destroy = entry.destroy;
  job->payload = payload;
  if (!tlsPending.valid) return setLast(cudaErrorMissingConfiguration);
  if (!kernel) return setLast(cudaErrorInvalidDeviceFunction);
  const PendingLaunch cfg = tlsPending;
  tlsPending.valid = false;
  job->grid = cfg.grid;
  job->block = cfg.block;
  job->sharedBytes = cfg.shared;
  job->totalBlocks = static_cast<unsigned long long>(cfg.grid.x) * cfg.grid.y * cfg.grid.z;
  job->threadsPerBlock = cfg.block.x * cfg.block.y * cfg.block.z;
  job->injectedFault = injectedLaunchFault();
  counters().launches.fetch_add(1, std::memory_order_relaxed);
  return submit(cfg.stream, [job] {
    const cudaError_t fault = runJob(job);
    if (fault != cudaSuccess) raiseSticky(fault);
  });
}

}  // namespace detail
}  // namespace cuda_standin

extern "C" unsigned int cudaStandInWorkerCount(void) {
  return cuda_standin::detail::pool().workers();
}
