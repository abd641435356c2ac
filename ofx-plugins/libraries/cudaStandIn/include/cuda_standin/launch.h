// Kernel launches on the stand-in. Kernel code uses the portable ZVK_LAUNCH
// macro (zvk_launch.h), which expands to kernel<<<...>>> under nvcc and to
// cuda_standin::launcher(...) here.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "api.h"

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

// Queues the kernel with the configuration pushed last. Takes ownership of
// payload: destroy(payload) runs once the launch has finished or was dropped.
cudaError_t launchPushed(const void* kernel, void (*invoke)(void*), void (*destroy)(void*),
                         void* payload);

template <class... P>
struct LaunchPayload {
  void (*kernel)(P...);
  std::tuple<P...> args;

  static void invoke(void* self) {
    auto* p = static_cast<LaunchPayload*>(self);
    std::apply(p->kernel, p->args);
  }
  static void destroy(void* self) { delete static_cast<LaunchPayload*>(self); }
};

}  // namespace detail

template <class... P>
class Launcher {
 public:
  static_assert(!(std::is_reference<P>::value || ...), "kernel parameters are passed by value");

  Launcher(void (*kernel)(P...), dim3 grid, dim3 block, size_t sharedMem, cudaStream_t stream)
      : kernel_(kernel), grid_(grid), block_(block), shared_(sharedMem), stream_(stream) {}

  template <class... A>
  void operator()(A&&... args) const {
    static_assert(sizeof...(A) == sizeof...(P), "wrong number of kernel arguments");
    detail::recordLaunch(reinterpret_cast<const void*>(kernel_), grid_, block_, shared_);
    if (detail::pushCallConfiguration(grid_, block_, shared_, stream_) != 0) return;
    using Payload = detail::LaunchPayload<P...>;
    auto* payload = new Payload{kernel_, std::tuple<P...>(std::forward<A>(args)...)};
    detail::launchPushed(reinterpret_cast<const void*>(kernel_), &Payload::invoke,
                         &Payload::destroy, payload);
  }

 private:
  void (*kernel_)(P...);
  dim3 grid_;
  dim3 block_;
  size_t shared_;
  cudaStream_t stream_;
};

template <class... P>
inline Launcher<P...> launcher(void (*kernel)(P...), dim3 grid, dim3 block, size_t sharedMem = 0,
                               cudaStream_t stream = 0) {
  return Launcher<P...>(kernel, grid, block, sharedMem, stream);
}

// Base of the block's dynamic shared memory (the launch's sharedMem bytes).
template <class T>
inline T* dynamicShared() {
  return static_cast<T*>(detail::dynamicSharedBase());
}

}  // namespace cuda_standin
