#include "PageLockedPixels.h"

namespace ofxhost {

PageLockedPixels::~PageLockedPixels() {
  for (const auto& block : blocks_) cudaFreeHost(block.first);
}

cudaError_t PageLockedPixels::allocate(std::size_t bytes) {
  void* memory = nullptr;
  const cudaError_t e = cudaHostAlloc(&memory, bytes, cudaHostAllocDefault);
  if (e != cudaSuccess) return e;
  try {
    blocks_.emplace(memory, Block{bytes, false});
  } catch (...) {
    cudaFreeHost(memory);
    throw;
  }
  return cudaSuccess;
}

void* PageLockedPixels::lend(std::size_t bytes) {
  for (auto& block : blocks_) {
    if (block.second.lent || block.second.bytes != bytes) continue;
    block.second.lent = true;
    return block.first;
  }
  return nullptr;
}

void* PageLockedPixels::take(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  keeping_ = true;
  if (void* kept = lend(bytes)) return kept;
  if (allocate(bytes) != cudaSuccess) {
    // Left as the thread's last error, a plug-in checking its own calls
    // would take it for theirs.
    cudaGetLastError();
    return nullptr;
  }
  return lend(bytes);
}

bool PageLockedPixels::giveBack(void* memory) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto block = blocks_.find(memory);
  if (block == blocks_.end() || !block->second.lent) return false;
  if (keeping_) {
    block->second.lent = false;
  } else {
    cudaFreeHost(memory);
    blocks_.erase(block);
  }
  return true;
}

cudaError_t PageLockedPixels::reserve(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& block : blocks_) {
    if (!block.second.lent && block.second.bytes == bytes) return cudaSuccess;
  }
  return allocate(bytes);
}

void PageLockedPixels::freeKeptBut(const std::set<std::size_t>& sizes) {
  for (auto block = blocks_.begin(); block != blocks_.end();) {
    if (block->second.lent || sizes.count(block->second.bytes) != 0) {
      ++block;
      continue;
    }
    cudaFreeHost(block->first);
    block = blocks_.erase(block);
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
  const auto block = blocks_.find(const_cast<void*>(memory));
  return block != blocks_.end() && block->second.lent;
}

bool inPageLockedMemory(const RgbaImage& image) {
  auto* store = dynamic_cast<PageLockedPixels*>(image.pixels.get_allocator().store().get());
  return store != nullptr && store->lends(image.pixels.data());
}

}  // namespace ofxhost
