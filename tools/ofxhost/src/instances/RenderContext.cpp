// The stream and the buffers of one frame in flight.
#include "ofxhost/Render.h"

#include "CudaErrorText.h"
#include "QueuedWork.h"
#include "ofxhost/Error.h"

namespace ofxhost {

RenderContext::RenderContext() {
  cudaError_t e = cudaStreamCreate(&stream_);
  if (e != cudaSuccess) throw Error("cudaStreamCreate failed: " + cudaErrorText(e));
}

RenderContext::~RenderContext() {
  finishQueuedWork(stream_);  // the host buffers go with it
  for (auto& b : device_) cudaFree(b.second.data);
  cudaStreamDestroy(stream_);
}

cudaError_t RenderContext::deviceBuffer(const std::string& clip, std::size_t bytes, void** out) {
  Buffer& b = device_[clip];
  if (b.data != nullptr && b.bytes == bytes) {
    *out = b.data;
    return cudaSuccess;
  }
  if (b.data != nullptr) {
    // cudaFree waits for queued work, so a previous frame still reading it is safe.
    cudaFree(b.data);
    b = Buffer{};
  }
  cudaError_t e = cudaMalloc(&b.data, bytes);
  if (e != cudaSuccess) {
    b = Buffer{};
    return e;
  }
  b.bytes = bytes;
  *out = b.data;
  return cudaSuccess;
}

void* RenderContext::hostBuffer(const std::string& clip, std::size_t bytes) {
  std::vector<unsigned char>& b = host_[clip];
  b.resize(bytes);
  return b.data();
}

}  // namespace ofxhost
