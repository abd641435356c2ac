#include "FrameSlots.h"

namespace ofxhost {

bool FrameSlots::put(std::size_t k, RenderedFrame&& frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || !slots_[k]; });
  if (stopped_) return false;
  slots_[k] = std::move(frame);
  changed_.notify_all();
  return true;
}

RenderedFrame FrameSlots::take(std::size_t k) {
  RenderedFrame frame;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return slots_[k].has_value(); });
    frame = std::move(*slots_[k]);
    slots_[k].reset();
  }
  changed_.notify_all();
  return frame;
}

void FrameSlots::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool FrameSlots::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

RenderThreads::RenderThreads(FrameSlots& slots, std::size_t count, const std::function<void(std::size_t)>& body)
    : slots_(slots) {
  try {
    for (std::size_t k = 0; k < count; ++k) threads_.emplace_back(body, k);
  } catch (...) {
    stopAndJoin();  // those started
    throw;
  }
}

RenderThreads::~RenderThreads() { stopAndJoin(); }

void RenderThreads::stopAndJoin() {
  slots_.stop();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

}  // namespace ofxhost
