// The stream and the buffers of one frame in flight.
#include "ofxhost/Render.h"

#include "CudaErrorText.h"
#include "PageLockedPixels.h"
#include "QueuedWork.h"
#include "ofxhost/Error.h"

namespace ofxhost {

namespace {

// A buffer kept from frame to frame: the one there while its size is
// `bytes`, else a new one from `make`, the old one given to `release` first.
template <class Make, class Release>
cudaError_t keptBuffer(void*& data, std::size_t& size, std::size_t bytes, void** out, Make make, Release release) {
  if (data != nullptr && size != bytes) {
    release(data);
    data = nullptr;
    size = 0;
  }
  if (data == nullptr) {
    const cudaError_t e = make(&data, bytes);
    if (e != cudaSuccess) {
      data = nullptr;
      return e;
    }
    size = bytes;
  }
  *out = data;
  return cudaSuccess;
}

}  // namespace

RenderContext::RenderContext() {
  cudaError_t e = cudaStreamCreate(&stream_);
  if (e != cudaSuccess) throw Error("cudaStreamCreate failed: " + cudaErrorText(e));
}

RenderContext::~RenderContext() {
  releaseBuffers();
  if (start_ != nullptr) cudaEventDestroy(start_);
  if (end_ != nullptr) cudaEventDestroy(end_);
  cudaStreamDestroy(stream_);
}

cudaError_t RenderContext::deviceBuffer(const std::string& clip, std::size_t bytes, void** out) {
  Buffer& b = device_[clip];
  return keptBuffer(b.data, b.bytes, bytes, out, [](void** p, std::size_t n) { return cudaMalloc(p, n); },
                    // cudaFree waits for queued work, so a previous frame still reading it is safe.
                    [](void* p) { cudaFree(p); });
}

cudaError_t RenderContext::stagingBuffer(const std::string& name, std::size_t bytes, void** out) {
  Buffer& b = staging_[name];
  return keptBuffer(
      b.data, b.bytes, bytes, out, [](void** p, std::size_t n) { return cudaHostAlloc(p, n, cudaHostAllocDefault); },
      [this](void* p) {
        // A copy still queued on the stream may read or write it.
        finishQueuedWork(stream_);
        cudaFreeHost(p);
      });
}

void* RenderContext::hostBuffer(const std::string& clip, std::size_t bytes) {
  std::vector<unsigned char>& b = host_[clip];
  b.resize(bytes);
  return b.data();
}

cudaError_t RenderContext::timingEvents(cudaEvent_t* start, cudaEvent_t* end) {
  cudaError_t e = cudaSuccess;
  if (start_ == nullptr) e = cudaEventCreate(&start_);
  if (e == cudaSuccess && end_ == nullptr) e = cudaEventCreate(&end_);
  *start = start_;
  *end = end_;
  return e;
}

void RenderContext::releaseBuffers() {
  finishQueuedWork(stream_);  // its copies and the plug-in's work may still use them
  for (auto& b : device_) cudaFree(b.second.data);
  for (auto& b : staging_) cudaFreeHost(b.second.data);
  device_.clear();
  staging_.clear();
  host_.clear();
  if (framePixels_) framePixels_->release();
}

const std::shared_ptr<PageLockedPixels>& RenderContext::framePixels() {
  if (!framePixels_) framePixels_ = std::make_shared<PageLockedPixels>();
  return framePixels_;
}

}  // namespace ofxhost
