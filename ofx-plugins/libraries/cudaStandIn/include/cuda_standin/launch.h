// Kernel launches on the stand-in. Kernel code uses the portable ZVK_LAUNCH
// macro (zvk_launch.h), which expands to kernel<<<...>>> under nvcc and to
// cuda_standin::launcher(...) here.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "api.h"
#include "device.h"

namespace cuda_standin {
namespace detail {

// Validates and records the configuration of the next launch on this host
// thread. Returns 0 when accepted; otherwise the launch must be skipped and the
// caller's last error already holds the reason (cudaErrorInvalidConfiguration
// for an impossible grid, block or shared-memory size).
int pushCallConfiguration(dim3 grid, dim3 block, size_t sharedMem, cudaStream_t stream);

// Appends the configuration to the launch record when CUDA_STANDIN_LAUNCH_RECORD
// names one (see launchRecord.cpp); nothing otherwise.
void recordLaunch(const void* kernel, dim3 grid, dim3 block, size_t sharedMem);

// The threads of a block that the executor runs one after another, as a
// plain loop, until one of them reaches a barrier.
struct ThreadLoop {
  unsigned int next = 0;     // linear index of the next thread to start
  unsigned int end = 0;      // threads in the block
  unsigned int running = 0;  // linear index of the thread running now
  dim3 block;
  bool atBarrier = false;  // set by the barrier: the rest of the block runs on fibers
};

// What a launch hands the executor: one thread (invoke) and the plain loop
// (invokeThreads), both compiled with the kernel, so that each thread is a
// direct call.
struct LaunchEntry {
  void (*invoke)(void*);
  void (*invokeThreads)(void*, ThreadLoop&);
  void (*destroy)(void*);
};

// Queues the kernel with the configuration pushed last. Takes ownership of
// payload: entry.destroy(payload) runs once the launch has finished or was
// dropped.
cudaError_t launchPushed(const void* kernel, const LaunchEntry& entry, void* payload);

template <class Call, class... P>
struct LaunchPayload {
  Call call;  // calls the kernel
  std::tuple<P...> args;

  static void invoke(void* self) {
    auto* p = static_cast<LaunchPayload*>(self);
    std::apply(p->call, p->args);
  }
  static void invokeThreads(void* self, ThreadLoop& loop) {
    auto* p = static_cast<LaunchPayload*>(self);
    const dim3 d = loop.block;
    uint3 index{loop.next % d.x, (loop.next / d.x) % d.y, loop.next / (d.x * d.y)};
    while (loop.next < loop.end) {
      loop.running = loop.next++;
      threadIdx = index;
      std::apply(p->call, p->args);
      if (loop.atBarrier) return;
      if (++index.x == d.x) {
        index.x = 0;
        if (++index.y == d.y) {
          index.y = 0;
          ++index.z;
        }
      }
    }
  }
  static void destroy(void* self) { delete static_cast<LaunchPayload*>(self); }
  static constexpr LaunchEntry entry{&invoke, &invokeThreads, &destroy};
};

}  // namespace detail

template <class Call, class... P>
class Launcher {
 public:
  static_assert(!(std::is_reference<P>::value || ...), "kernel parameters are passed by value");

  Launcher(void (*kernel)(P...), Call call, dim3 grid, dim3 block, size_t sharedMem,
           cudaStream_t stream)
      : kernel_(kernel), call_(call), grid_(grid), block_(block), shared_(sharedMem), stream_(stream) {}

  template <class... A>
  void operator()(A&&... args) const {
    static_assert(sizeof...(A) == sizeof...(P), "wrong number of kernel arguments");
    detail::recordLaunch(reinterpret_cast<const void*>(kernel_), grid_, block_, shared_);
    if (detail::pushCallConfiguration(grid_, block_, shared_, stream_) != 0) return;
    using Payload = detail::LaunchPayload<Call, P...>;
    auto* payload = new Payload{call_, std::tuple<P...>(std::forward<A>(args)...)};
    detail::launchPushed(reinterpret_cast<const void*>(kernel_), Payload::entry, payload);
  }

 private:
  void (*kernel_)(P...);
  Call call_;
  dim3 grid_;
  dim3 block_;
  size_t shared_;
  cudaStream_t stream_;
};

// call(args...) calls kernel (see ZVK_LAUNCH).
template <class Call, class... P>
inline Launcher<Call, P...> launcher(void (*kernel)(P...), Call call, dim3 grid, dim3 block,
                                     size_t sharedMem = 0, cudaStream_t stream = 0) {
  return Launcher<Call, P...>(kernel, call, grid, block, sharedMem, stream);
}

// Base of the block's dynamic shared memory (the launch's sharedMem bytes).
template <class T>
inline T* dynamicShared() {
  return static_cast<T*>(detail::dynamicSharedBase());
}

}  // namespace cuda_standin
