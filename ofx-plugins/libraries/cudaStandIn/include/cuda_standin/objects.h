// Texture and surface objects as kernels see them. Handles index a slot table
// that kernels read without locking; each handle carries its slot's
// generation, so a destroyed (or never created) handle is recognised and
// faults instead of reading stale state. The layout is here, not hidden in the
// library, so that the fetches the kernels use most are inlined into them
// (see device.h); everything else goes through the library.
#pragma once

#include <atomic>
#include <cstddef>

#include "types.h"

namespace cuda_standin {
namespace detail {

enum class ObjectType : unsigned char { Free, Texture, Surface };

struct Sampler {
  const unsigned char* data = nullptr;
  size_t pitch = 0;
  int width = 0;
  int height = 0;
  int channels = 0;
  int bits = 0;
  cudaChannelFormatKind kind = cudaChannelFormatKindNone;
  size_t elemSize = 0;
  cudaTextureAddressMode address[2] = {cudaAddressModeClamp, cudaAddressModeClamp};
  bool linear = false;
  bool normalizedRead = false;
  bool normalizedCoords = false;
  // 32-bit float texels, linear filtering, clamped on both axes: every
  // texture the plug-in makes, fetched inline.
  bool floatLinearClamp = false;
  float border[4] = {0, 0, 0, 0};
};

struct ObjectSlot {
  std::atomic<unsigned int> generation{1};
  std::atomic<ObjectType> type{ObjectType::Free};
  Sampler sampler;
};

constexpr unsigned int kObjectChunkSlots = 256;
constexpr unsigned int kObjectChunks = 256;  // 65536 live objects

// Chunks of the slot table, created on demand and never freed (kernels may
// still run at exit).
extern std::atomic<ObjectSlot*> objectChunks[kObjectChunks];

inline unsigned long long objectHandle(unsigned int index, unsigned int generation) {
  return (static_cast<unsigned long long>(generation) << 32) | (index + 1u);
}

// Bytes a launch moves are counted from the objects its kernel uses: every
// texture it samples read once whole, every surface it reads or writes once
// whole. Kernels note each object as they first touch it on an OS thread; the
// last two noted for reading and for writing are remembered, so that repeated
// accesses cost a comparison or two even when a kernel reads two images in
// turn.
// Per-OS-thread state that kernels read on every access. The initial-exec
// model makes each read one %fs-relative load instead of a __tls_get_addr
// call; it needs the stand-in loaded with the program or dlopen()ed into the
// static TLS reserve, which its few bytes fit.
#define CUDA_STANDIN_THREAD_LOCAL __thread __attribute__((tls_model("initial-exec")))
extern CUDA_STANDIN_THREAD_LOCAL const void* tlsLastObjectRead;
extern CUDA_STANDIN_THREAD_LOCAL const void* tlsEarlierObjectRead;
extern CUDA_STANDIN_THREAD_LOCAL const void* tlsLastObjectWritten;
extern CUDA_STANDIN_THREAD_LOCAL const void* tlsEarlierObjectWritten;
void noteObjectUse(const void* slot, size_t bytes, bool write);

inline size_t objectBytes(const Sampler& s) {
  return static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * s.elemSize;
}

inline void noteRead(const void* slot, const Sampler& s) {
  if (slot != tlsLastObjectRead && slot != tlsEarlierObjectRead) noteObjectUse(slot, objectBytes(s), false);
}

inline void noteWrite(const void* slot, const Sampler& s) {
  if (slot != tlsLastObjectWritten && slot != tlsEarlierObjectWritten)
    noteObjectUse(slot, objectBytes(s), true);
}

// The live object of that type behind handle, or nullptr.
inline const ObjectSlot* findObject(unsigned long long handle, ObjectType type) {
  const unsigned int low = static_cast<unsigned int>(handle & 0xFFFFFFFFu);
  if (low == 0 || low > kObjectChunkSlots * kObjectChunks) return nullptr;
  const unsigned int index = low - 1;
  const ObjectSlot* chunk = objectChunks[index / kObjectChunkSlots].load(std::memory_order_acquire);
  if (!chunk) return nullptr;
  const ObjectSlot* s = &chunk[index % kObjectChunkSlots];
  if (s->type.load(std::memory_order_acquire) != type) return nullptr;
  if (s->generation.load(std::memory_order_acquire) != static_cast<unsigned int>(handle >> 32))
    return nullptr;
  return s;
}

}  // namespace detail
}  // namespace cuda_standin
