// Texture and surface objects (the slot table is laid out in objects.h, so
// that kernels can read it inline). Handles index a slot table that kernels read
// without locking; each handle carries its slot's generation, so a destroyed
// (or never created) handle is recognised and faults instead of reading stale
// state.
#include <cmath>
#include <cstring>
#include <vector>

#include "deviceLimits.h"
#include "internal.h"

namespace cuda_standin {
namespace detail {

std::atomic<ObjectSlot*> objectChunks[kObjectChunks] = {};

namespace {

struct Table {
  std::mutex m;
  std::vector<unsigned int> freeSlots;
  unsigned int used = 0;
};

Table& table() {
  static auto* t = new Table;  // never destroyed: kernels may still run at exit
  return *t;
}

// Writable access to the slot behind a handle (under the table's lock).
ObjectSlot* slotFor(unsigned long long handle, ObjectType type) {
  return const_cast<ObjectSlot*>(findObject(handle, type));
}

cudaError_t allocateSlot(const Sampler& sampler, ObjectType type, unsigned long long* handle) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.m);
  unsigned int index;
  if (!t.freeSlots.empty()) {
    index = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    if (t.used == kObjectChunkSlots * kObjectChunks) return cudaErrorMemoryAllocation;
    index = t.used++;
    auto& chunk = objectChunks[index / kObjectChunkSlots];
    if (!chunk.load()) chunk.store(new ObjectSlot[kObjectChunkSlots], std::memory_order_release);
  }
  ObjectSlot& s = objectChunks[index / kObjectChunkSlots].load()[index % kObjectChunkSlots];
  s.sampler = sampler;
  s.type.store(type, std::memory_order_release);
  *handle = objectHandle(index, s.generation.load());
  return cudaSuccess;
}

cudaError_t releaseSlot(unsigned long long handle, ObjectType type) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.m);
  ObjectSlot* s = slotFor(handle, type);
  if (!s) return cudaErrorInvalidValue;
  s->type.store(ObjectType::Free, std::memory_order_release);
  s->generation.fetch_add(1, std::memory_order_acq_rel);  // retire every copy of the handle
  t.freeSlots.push_back(static_cast<unsigned int>(handle & 0xFFFFFFFFu) - 1);
  return cudaSuccess;
}

cudaError_t describeResource(const cudaResourceDesc& res, Sampler* s, bool surface) {
  cudaChannelFormatDesc desc{};
  if (res.resType == cudaResourceTypeArray) {
    const ArrayInfo* a = findArray(res.res.array.array);
    if (!a) return cudaErrorInvalidResourceHandle;
    if (surface && !(a->flags & cudaArraySurfaceLoadStore)) return cudaErrorInvalidValue;
    desc = a->desc;
    s->data = a->data;
    s->pitch = a->pitch;
    s->width = static_cast<int>(a->width);
    s->height = static_cast<int>(a->height);
  } else if (res.resType == cudaResourceTypePitch2D && !surface) {
    const auto& p = res.res.pitch2D;
    desc = p.desc;
    const size_t elem = elementSize(desc);
    if (elem == 0) return cudaErrorInvalidChannelDescriptor;
    if (p.width == 0 || p.height == 0 || !fits(p.width, p.height, kMaxPitch2DTexture))
      return cudaErrorInvalidValue;
    if (p.pitchInBytes < p.width * elem) return cudaErrorInvalidPitchValue;
    if (!deviceAccessible(p.devPtr, p.pitchInBytes * (p.height - 1) + p.width * elem))
      return cudaErrorInvalidValue;
    s->data = static_cast<const unsigned char*>(p.devPtr);
    s->pitch = p.pitchInBytes;
    s->width = static_cast<int>(p.width);
    s->height = static_cast<int>(p.height);
  } else {
    return cudaErrorInvalidValue;  // linear and mipmapped resources are not provided
  }
  s->channels = channelCount(desc);
  s->bits = desc.x;
  s->kind = desc.f;
  s->elemSize = elementSize(desc);
  return cudaSuccess;
}

// ---- fetching -------------------------------------------------------------------

int wrapIndex(int i, int n) {
  const int r = i % n;
  return r < 0 ? r + n : r;
}

int mirrorIndex(int i, int n) {
  const int r = wrapIndex(i, 2 * n);
  return r < n ? r : 2 * n - 1 - r;
}

// Resolves a texel index on one axis; false means "outside, use the border".
bool resolve(int& i, int n, cudaTextureAddressMode mode) {
  switch (mode) {
    case cudaAddressModeWrap:
      i = wrapIndex(i, n);
      return true;
    case cudaAddressModeMirror:
      i = mirrorIndex(i, n);
      return true;
    case cudaAddressModeBorder:
      return i >= 0 && i < n;
    case cudaAddressModeClamp:
    default:
      i = i < 0 ? 0 : (i >= n ? n - 1 : i);
      return true;
  }
}

// Reads channel c of an element as a float (float formats and normalised reads).
float channelAsFloat(const Sampler& s, const unsigned char* e, int c) {
  switch (s.bits) {
    case 8:
      if (s.kind == cudaChannelFormatKindUnsigned) return e[c] / 255.0f;
      return std::fmax(static_cast<signed char>(e[c]) / 127.0f, -1.0f);
    case 16: {
      if (s.kind == cudaChannelFormatKindUnsigned) {
        unsigned short v;
        std::memcpy(&v, e + 2 * c, 2);
        return v / 65535.0f;
      }
      short v;
      std::memcpy(&v, e + 2 * c, 2);
      return std::fmax(v / 32767.0f, -1.0f);
    }
    default: {
      float v;
      std::memcpy(&v, e + 4 * c, 4);
      return v;
    }
  }
}

unsigned int channelAsInt(const Sampler& s, const unsigned char* e, int c) {
  const bool sign = s.kind == cudaChannelFormatKindSigned;
  switch (s.bits) {
    case 8:
      return sign ? static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(e[c]))) : e[c];
    case 16: {
      unsigned short v;
      std::memcpy(&v, e + 2 * c, 2);
      return sign ? static_cast<unsigned int>(static_cast<int>(static_cast<short>(v))) : v;
    }
    default: {
      unsigned int v;
      std::memcpy(&v, e + 4 * c, 4);
      return v;
    }
  }
}

bool readsFloat(const Sampler& s) {
  return s.kind == cudaChannelFormatKindFloat || s.normalizedRead;
}

// One texel as four floats (missing channels read as 0); border outside.
void texelFloat(const Sampler& s, int i, int j, float out[4]) {
  const bool in = resolve(i, s.width, s.address[0]) & resolve(j, s.height, s.address[1]);
  if (!in) {
    for (int c = 0; c < 4; ++c) out[c] = s.border[c];
    return;
  }
  const unsigned char* e = s.data + static_cast<size_t>(j) * s.pitch + static_cast<size_t>(i) * s.elemSize;
  for (int c = 0; c < 4; ++c) out[c] = c < s.channels ? channelAsFloat(s, e, c) : 0.0f;
}

// floor() as an int without overflowing on absurd coordinates.
int floorIndex(float v) {
  const float f = std::floor(v);
  if (!(f == f)) return 0;
  if (f > 1.0e9f) return 1000000000;
  if (f < -1.0e9f) return -1000000000;
  return static_cast<int>(f);
}

}  // namespace

void tex2DFetch(cudaTextureObject_t texObject, float x, float y, TexelLanes* out) {
  const ObjectSlot* slot = findObject(texObject, ObjectType::Texture);
  if (!slot) {
    raiseKernelFault(cudaErrorIllegalAddress);
    *out = TexelLanes{{0, 0, 0, 0}};
    return;
  }
  const Sampler& s = slot->sampler;
  if (s.normalizedCoords) {
    x *= static_cast<float>(s.width);
    y *= static_cast<float>(s.height);
  }
  if (!s.linear) {
    int i = floorIndex(x), j = floorIndex(y);
    if (readsFloat(s)) {
      float v[4];
      texelFloat(s, i, j, v);
      for (int c = 0; c < 4; ++c) out->lane[c] = floatBits(v[c]);
      return;
    }
    const bool in = resolve(i, s.width, s.address[0]) & resolve(j, s.height, s.address[1]);
    for (int c = 0; c < 4; ++c) {
      if (!in) {
        out->lane[c] = static_cast<unsigned int>(static_cast<int>(s.border[c]));
      } else {
        const unsigned char* e = s.data + static_cast<size_t>(j) * s.pitch + static_cast<size_t>(i) * s.elemSize;
        out->lane[c] = c < s.channels ? channelAsInt(s, e, c) : 0u;
      }
    }
    return;
  }
  const float xb = x - 0.5f, yb = y - 0.5f;
  const float fx = std::floor(xb), fy = std::floor(yb);
  const float a = quantizeWeight(xb - fx), b = quantizeWeight(yb - fy);
  const int i = floorIndex(xb), j = floorIndex(yb);
  float t00[4], t10[4], t01[4], t11[4];
  texelFloat(s, i, j, t00);
  texelFloat(s, i + 1, j, t10);
  texelFloat(s, i, j + 1, t01);
  texelFloat(s, i + 1, j + 1, t11);
  for (int c = 0; c < 4; ++c) out->lane[c] = floatBits(bilinear(a, b, t00[c], t10[c], t01[c], t11[c]));
}

void* surfaceAddress(cudaSurfaceObject_t surfObject, int xBytes, int y, unsigned int size,
                     cudaSurfaceBoundaryMode mode) {
  const ObjectSlot* slot = findObject(surfObject, ObjectType::Surface);
  if (!slot) {
    raiseKernelFault(cudaErrorIllegalAddress);
    return nullptr;
  }
  const Sampler& s = slot->sampler;
  const long long rowBytes = static_cast<long long>(s.width) * static_cast<long long>(s.elemSize);
  const bool inside = xBytes >= 0 && y >= 0 && y < s.height &&
                      static_cast<long long>(xBytes) + size <= rowBytes;
  if (!inside) {
    if (mode == cudaBoundaryModeZero) return nullptr;  // reads give 0, writes are dropped
    if (mode != cudaBoundaryModeClamp || static_cast<long long>(size) > rowBytes) {
      raiseKernelFault(cudaErrorIllegalAddress);
      return nullptr;
    }
    const long long maxX = rowBytes - size;
    xBytes = xBytes < 0 ? 0 : (xBytes > maxX ? static_cast<int>(maxX) : xBytes);
    y = y < 0 ? 0 : (y >= s.height ? s.height - 1 : y);
  }
  return const_cast<unsigned char*>(s.data) + static_cast<size_t>(y) * s.pitch +
         static_cast<size_t>(xBytes);
}

}  // namespace detail
}  // namespace cuda_standin

using namespace cuda_standin::detail;

extern "C" {

cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w, cudaChannelFormatKind f) {
  return cudaChannelFormatDesc{x, y, z, w, f};
}

cudaError_t cudaCreateTextureObject(cudaTextureObject_t* pTexObject,
                                    const cudaResourceDesc* pResDesc,
                                    const cudaTextureDesc* pTexDesc,
                                    const cudaResourceViewDesc* pResViewDesc) {
  STANDIN_ENTRY("cudaCreateTextureObject");
  if (!pTexObject || !pResDesc || !pTexDesc) return setLast(cudaErrorInvalidValue);
  Sampler s;
  if (cudaError_t e = describeResource(*pResDesc, &s, false)) return setLast(e);
  if (pResViewDesc) {
    // Views only restate the resource; format reinterpretation is not provided.
    const auto& v = *pResViewDesc;
    if (v.format != cudaResViewFormatNone || v.width != static_cast<size_t>(s.width) ||
        v.height != static_cast<size_t>(s.height))
      return setLast(cudaErrorInvalidValue);
  }
  for (int axis = 0; axis < 2; ++axis) {
    const auto m = pTexDesc->addressMode[axis];
    if (m < cudaAddressModeWrap || m > cudaAddressModeBorder) return setLast(cudaErrorInvalidValue);
    // Wrap and mirror need normalised coordinates; otherwise the unit clamps.
    s.address[axis] = (!pTexDesc->normalizedCoords &&
                       (m == cudaAddressModeWrap || m == cudaAddressModeMirror))
                          ? cudaAddressModeClamp
                          : m;
  }
  if (pTexDesc->filterMode != cudaFilterModePoint && pTexDesc->filterMode != cudaFilterModeLinear)
    return setLast(cudaErrorInvalidValue);
  if (pTexDesc->readMode != cudaReadModeElementType &&
      pTexDesc->readMode != cudaReadModeNormalizedFloat)
    return setLast(cudaErrorInvalidValue);
  const bool isFloat = s.kind == cudaChannelFormatKindFloat;
  s.normalizedRead = !isFloat && pTexDesc->readMode == cudaReadModeNormalizedFloat;
  if (s.normalizedRead && s.bits == 32) return setLast(cudaErrorInvalidValue);
  s.linear = pTexDesc->filterMode == cudaFilterModeLinear;
  if (s.linear && !isFloat && !s.normalizedRead) return setLast(cudaErrorInvalidValue);
  s.normalizedCoords = pTexDesc->normalizedCoords != 0;
  s.floatLinearClamp = isFloat && s.linear && s.address[0] == cudaAddressModeClamp &&
                       s.address[1] == cudaAddressModeClamp && s.bits == 32;
  for (int c = 0; c < 4; ++c) s.border[c] = pTexDesc->borderColor[c];
  unsigned long long handle = 0;
  if (cudaError_t e = allocateSlot(s, ObjectType::Texture, &handle)) return setLast(e);
  counters().textures.fetch_add(1);
  *pTexObject = handle;
  return cudaSuccess;
}

cudaError_t cudaDestroyTextureObject(cudaTextureObject_t texObject) {
  STANDIN_RELEASE_ENTRY("cudaDestroyTextureObject");
  if (texObject == 0) return cudaSuccess;
  if (cudaError_t e = releaseSlot(texObject, ObjectType::Texture)) return setLast(e);
  counters().textures.fetch_sub(1);
  return cudaSuccess;
}

cudaError_t cudaCreateSurfaceObject(cudaSurfaceObject_t* pSurfObject,
                                    const cudaResourceDesc* pResDesc) {
  STANDIN_ENTRY("cudaCreateSurfaceObject");
  if (!pSurfObject || !pResDesc) return setLast(cudaErrorInvalidValue);
  Sampler s;
  if (cudaError_t e = describeResource(*pResDesc, &s, true)) return setLast(e);
  unsigned long long handle = 0;
  if (cudaError_t e = allocateSlot(s, ObjectType::Surface, &handle)) return setLast(e);
  counters().surfaces.fetch_add(1);
  *pSurfObject = handle;
  return cudaSuccess;
}

cudaError_t cudaDestroySurfaceObject(cudaSurfaceObject_t surfObject) {
  STANDIN_RELEASE_ENTRY("cudaDestroySurfaceObject");
  if (surfObject == 0) return cudaSuccess;
  if (cudaError_t e = releaseSlot(surfObject, ObjectType::Surface)) return setLast(e);
  counters().surfaces.fetch_sub(1);
  return cudaSuccess;
}

}  // extern "C"
