#pragma once
// Page-locked memory for the pixels of a context's frames: an input read
// into it is copied to the device straight from it, an output downloaded
// straight into it, with no staging copy on either side. Blocks come back
// when their image goes (on any thread) and are kept for the next frames,
// so a steady sequence allocates none after its first frames; those of a
// size the frames no longer have are freed.
#include <cuda_runtime.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <set>

#include "ofxhost/PixelStore.h"
#include "ofxhost/RgbaImage.h"

namespace ofxhost {

class PageLockedPixels : public PixelStore {
 public:
  PageLockedPixels() = default;
  // Frees the blocks kept; none is lent any more, as each image lent one
  // holds the store.
  ~PageLockedPixels() override;
  PageLockedPixels(const PageLockedPixels&) = delete;
  PageLockedPixels& operator=(const PageLockedPixels&) = delete;

  // A kept block of `bytes`, else a new one; null when the runtime has no
  // page-locked memory to give (the error cleared, the image taking the heap).
  void* take(std::size_t bytes) override;
  bool giveBack(void* memory) noexcept override;

  // Makes sure the next take() of `bytes` has a block; the runtime's error
  // when none can be had.
  cudaError_t reserve(std::size_t bytes);
  // Frees the blocks kept of any size but those: the sizes a frame has.
  void keepOnly(const std::set<std::size_t>& sizes);
  // Frees the blocks kept, and those given back until the next take().
  void release();
  // Whether `memory` is a block lent now.
  bool lends(const void* memory);

 private:
  struct Block {
    std::size_t bytes;
    bool lent;
  };
  // With the mutex held: a new block, kept; a kept block of that size, now
  // lent (null when none is kept); the kept blocks of other sizes freed.
  cudaError_t allocate(std::size_t bytes);
  void* lend(std::size_t bytes);
  void freeKeptBut(const std::set<std::size_t>& sizes);

  std::mutex mutex_;
  // Every block, kept or lent: giving one back only marks it, so that it
  // allocates nothing and cannot fail.
  std::map<void*, Block> blocks_;
  bool keeping_ = true;
};

// Whether the image's pixels are in page-locked memory such a store lent.
bool inPageLockedMemory(const RgbaImage& image);

}  // namespace ofxhost
