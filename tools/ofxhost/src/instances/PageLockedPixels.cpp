#include "PageLockedPixels.h"

namespace ofxhost {

PageLockedPixels::~PageLockedPixels() {
  for (const auto& block : kept_) cudaFreeHost(block.second);
}

cudaError_t PageLockedPixels::allocate(std::size_t bytes) {
  void* memory = nullptr;
  const cudaError_t e = cudaHostAlloc(&memory, bytes, cudaHostAllocDefault);
  if (e == cudaSuccess) kept_.emplace(bytes, memory);
  return e;
}

void* PageLockedPixels::lend(std::size_t bytes) {
  const auto kept = kept_.find(bytes);
  if (kept == kept_.end()) return nullptr;
  void* memory = kept->second;
  kept_.erase(kept);
  lent_.emplace(memory, bytes);
  return memory;
}

void* PageLockedPixels::take(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  keeping_ = true;
  if (kept_.count(bytes) == 0 && allocate(bytes) != cudaSuccess) {
    // Left as the thread's last error, a plug-in checking its own calls
    // would take it for theirs.
    cudaGetLastError();
    return nullptr;
  }
  return lend(bytes);
}

bool PageLockedPixels::giveBack(void* memory) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto lent = lent_.find(memory);
  if (lent == lent_.end()) return false;
  if (keeping_) {
    kept_.emplace(lent->second, memory);
  } else {
    cudaFreeHost(memory);
  }
  lent_.erase(lent);
  return true;
}

cudaError_t PageLockedPixels::reserve(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  return kept_.count(bytes) != 0 ? cudaSuccess : allocate(bytes);
}

void PageLockedPixels::freeKeptBut(const std::set<std::size_t>& sizes) {
  for (auto block = kept_.begin(); block != kept_.end();) {
    if (sizes.count(block->first) != 0) {
      ++block;
      continue;
    }
    cudaFreeHost(block->second);
    block = kept_.erase(block);
  }
}

void PageLockedPixels::keepOnly(const std::set<std::size_t>& sizes) {
  std::lock_guard<std::mutex> lock(mutex_);
  freeKeptBut(sizes);
}

void PageLockedPixels::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  freeKeptBut({});
  keeping_ = false;
}

bool PageLockedPixels::lends(const void* memory) {
  std::lock_guard<std::mutex> lock(mutex_);
  return lent_.count(const_cast<void*>(memory)) != 0;
}

bool inPageLockedMemory(const RgbaImage& image) {
  auto* store = dynamic_cast<PageLockedPixels*>(image.pixels.get_allocator().store().get());
  return store != nullptr && store->lends(image.pixels.data());
}

}  // namespace ofxhost
