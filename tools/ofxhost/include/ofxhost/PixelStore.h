#pragma once
// Where an image's pixels are kept. The heap, unless a PixelStore gives the
// memory: a store keeps it from frame to frame, in a kind the heap does not
// give (a GPU host's page-locked memory, which copies to and from the device
// go straight from and into, with no staging copy).
//
// An image made on a thread while a PixelStoreScope names a store takes its
// pixels from that store (from the heap when the store has none to give),
// and gives them back to it when it goes, on whichever thread. A copy of it
// takes the heap: the store is for the frames being rendered.
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace ofxhost {

class PixelStore {
 public:
  virtual ~PixelStore() = default;
  // Memory for `bytes`, aligned for any pixel type; null when the store has
  // none to give.
  virtual void* take(std::size_t bytes) = 0;
  // Takes back what take() gave; false for memory it did not give.
  virtual bool giveBack(void* memory) noexcept = 0;
};

// The store images made on this thread take their pixels from; null: the heap.
const std::shared_ptr<PixelStore>& currentPixelStore();

// Names the store for images made on this thread while it lives.
class PixelStoreScope {
 public:
  explicit PixelStoreScope(std::shared_ptr<PixelStore> store);
  ~PixelStoreScope();
  PixelStoreScope(const PixelStoreScope&) = delete;
  PixelStoreScope& operator=(const PixelStoreScope&) = delete;

 private:
  std::shared_ptr<PixelStore> previous_;
};

// The allocator of an image's pixels: a store's memory, else the heap's.
template <class T>
class PixelAllocator {
 public:
  using value_type = T;
  // The memory goes with the pixels when an image is moved.
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  PixelAllocator() = default;
  explicit PixelAllocator(std::shared_ptr<PixelStore> store) : store_(std::move(store)) {}
  template <class U>
  PixelAllocator(const PixelAllocator<U>& other) : store_(other.store()) {}  // NOLINT: rebinding converts

  T* allocate(std::size_t n) {
    if (store_) {
      if (void* memory = store_->take(n * sizeof(T))) return static_cast<T*>(memory);
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (!store_ || !store_->giveBack(p)) std::allocator<T>().deallocate(p, n);
  }
  PixelAllocator select_on_container_copy_construction() const { return PixelAllocator(); }

  // A pixel made without a value is left unset rather than zeroed: an
  // image's maker sets every one, once (a frame is tens of megabytes).
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  const std::shared_ptr<PixelStore>& store() const { return store_; }

 private:
  std::shared_ptr<PixelStore> store_;
};

template <class T, class U>
bool operator==(const PixelAllocator<T>& a, const PixelAllocator<U>& b) {
  return a.store() == b.store();
}
template <class T, class U>
bool operator!=(const PixelAllocator<T>& a, const PixelAllocator<U>& b) {
  return !(a == b);
}

}  // namespace ofxhost
