#include "QueuedWork.h"

#include <thread>

namespace ofxhost {

cudaError_t finishQueuedWork(cudaStream_t stream) {
  const cudaError_t e = cudaStreamSynchronize(stream);
  if (e == cudaSuccess) return e;
  if (cudaDeviceSynchronize() != cudaSuccess) {
    while (cudaStreamQuery(stream) == cudaErrorNotReady) std::this_thread::yield();
  }
  return e;
}

}  // namespace ofxhost
