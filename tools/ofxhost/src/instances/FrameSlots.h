#pragma once
// Frames in flight on threads of their own, handed to the thread taking
// them in frame order: each rendering thread has a slot holding one frame
// at most, so it renders its next frame (reading its inputs) while its last
// waits to be taken.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ofxhost/Sequence.h"

namespace ofxhost {

class FrameSlots {
 public:
  explicit FrameSlots(std::size_t threads) : slots_(threads) {}

  // Waits for slot k to be free and fills it; false once stopped, the frame
  // dropped.
  bool put(std::size_t k, RenderedFrame&& frame);
  // Waits for slot k's frame and frees the slot.
  RenderedFrame take(std::size_t k);
  // Wakes every thread waiting to put; none is taken after.
  void stop();
  bool stopped() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<RenderedFrame>> slots_;
  bool stopped_ = false;
};

// Threads running `body(k)` for k from 0 to count - 1; they are stopped
// (through their slots) and joined when this goes, an exception included.
class RenderThreads {
 public:
  RenderThreads(FrameSlots& slots, std::size_t count, const std::function<void(std::size_t)>& body);
  ~RenderThreads();
  RenderThreads(const RenderThreads&) = delete;
  RenderThreads& operator=(const RenderThreads&) = delete;

 private:
  void stopAndJoin();
  FrameSlots& slots_;
  std::vector<std::thread> threads_;
};

}  // namespace ofxhost
