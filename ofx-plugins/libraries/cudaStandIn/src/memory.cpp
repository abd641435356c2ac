// Device memory is host memory here; allocations are tracked so that copies
// and frees are checked the way the driver checks them.
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>

#include "deviceLimits.h"
#include "internal.h"

struct cudaArray : cuda_standin::detail::ArrayInfo {};

namespace cuda_standin {
namespace detail {
namespace {

constexpr size_t kDeviceAlignment = 256;  // cudaMalloc's guaranteed alignment

enum class AllocKind { Device, Host };

struct Allocation {
  size_t size;
  AllocKind kind;
};

struct Memory {
  std::mutex m;
  std::map<uintptr_t, Allocation> blocks;
  std::set<const cudaArray*> arrays;
};

Memory& memory() {
  static auto* mem = new Memory;
  return *mem;
}

// The device's memory: unlimited unless CUDA_STANDIN_DEVICE_MEMORY gives a
// capacity (bytes, or with a K, M or G suffix of 1024 powers), so that a test
// or a run can see what a smaller GPU refuses. cudaMalloc and cudaMallocArray
// draw on it; cudaMemGetInfo answers from it.
class DeviceCapacity {
 public:
  DeviceCapacity() : capacity_(parse(std::getenv("CUDA_STANDIN_DEVICE_MEMORY"))) {}

  void set(size_t bytes) { capacity_.store(bytes); }
  size_t capacity() const { return capacity_.load(); }  // 0: unlimited
  size_t used() const { return used_.load(); }

  bool reserve(size_t bytes) {
    size_t now = used_.load();
    do {
      const size_t limit = capacity_.load();
      if (limit != 0 && (bytes > limit || now > limit - bytes)) return false;
    } while (!used_.compare_exchange_weak(now, now + bytes));
    return true;
  }
  void give(size_t bytes) { used_.fetch_sub(bytes); }

 private:
  static size_t parse(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    size_t unit = 1;
    switch (std::toupper(static_cast<unsigned char>(*end))) {
      case 'K': unit = size_t(1) << 10; break;
      case 'M': unit = size_t(1) << 20; break;
      case 'G': unit = size_t(1) << 30; break;
      default: break;
    }
    return static_cast<size_t>(value) * unit;
  }

  std::atomic<size_t> capacity_;
  std::atomic<size_t> used_{0};
};

DeviceCapacity& deviceCapacity() {
  static auto* capacity = new DeviceCapacity;
  return *capacity;
}

void* allocate(size_t size) {
  return ::operator new(size, std::align_val_t(kDeviceAlignment), std::nothrow);
}

void release(void* p) { ::operator delete(p, std::align_val_t(kDeviceAlignment)); }

// Allocation containing [p, p + bytes), if any.
const Allocation* containing(const void* p, size_t bytes, uintptr_t* base = nullptr) {
  Memory& mem = memory();
  const auto addr = reinterpret_cast<uintptr_t>(p);
  auto it = mem.blocks.upper_bound(addr);
  if (it == mem.blocks.begin()) return nullptr;
  --it;
  if (addr < it->first || addr - it->first > it->second.size) return nullptr;
  if (bytes > it->second.size - (addr - it->first)) return nullptr;
  if (bytes == 0 && addr - it->first == it->second.size) return nullptr;
  if (base) *base = it->first;
  return &it->second;
}

struct Side {
  const void* p;
  size_t extent;  // bytes touched from p
};

// Checks the device sides of a copy and resolves cudaMemcpyDefault.
cudaError_t checkCopy(Side dst, Side src, cudaMemcpyKind kind, cudaMemcpyKind* resolved) {
  if (static_cast<unsigned>(kind) > cudaMemcpyDefault) return cudaErrorInvalidMemcpyDirection;
  const bool dstDev = containing(dst.p, dst.extent) != nullptr;
  const bool srcDev = containing(src.p, src.extent) != nullptr;
  if (kind == cudaMemcpyDefault) {
    *resolved = srcDev ? (dstDev ? cudaMemcpyDeviceToDevice : cudaMemcpyDeviceToHost)
                       : (dstDev ? cudaMemcpyHostToDevice : cudaMemcpyHostToHost);
    return cudaSuccess;
  }
  const bool needDst = kind == cudaMemcpyHostToDevice || kind == cudaMemcpyDeviceToDevice;
  const bool needSrc = kind == cudaMemcpyDeviceToHost || kind == cudaMemcpyDeviceToDevice;
  if ((needDst && !dstDev) || (needSrc && !srcDev)) return cudaErrorInvalidValue;
  *resolved = kind;
  return cudaSuccess;
}

void countCopy(cudaMemcpyKind kind, size_t bytes) {
  Counters& c = counters();
  c.copies[kind].fetch_add(1, std::memory_order_relaxed);
  c.copyBytes[kind].fetch_add(bytes, std::memory_order_relaxed);
}

size_t extent2D(size_t pitch, size_t width, size_t height) {
  return height == 0 ? 0 : pitch * (height - 1) + width;
}

struct Copy2D {
  unsigned char* dst;
  size_t dpitch;
  const unsigned char* src;
  size_t spitch;
  size_t width;
  size_t height;
  void operator()() const {
    for (size_t r = 0; r < height; ++r) std::memmove(dst + r * dpitch, src + r * spitch, width);
  }
};

cudaError_t copy2D(const char* api, void* dst, size_t dpitch, const void* src, size_t spitch,
                   size_t width, size_t height, cudaMemcpyKind kind, cudaStream_t stream) {
  STANDIN_ENTRY(api);
  if (width == 0 || height == 0) return cudaSuccess;
  if (!dst || !src) return setLast(cudaErrorInvalidValue);
  if (dpitch < width || spitch < width) return setLast(cudaErrorInvalidPitchValue);
  cudaMemcpyKind resolved;
  {
    std::lock_guard<std::mutex> lock(memory().m);
    cudaError_t e = checkCopy({dst, extent2D(dpitch, width, height)},
                              {src, extent2D(spitch, width, height)}, kind, &resolved);
    if (e != cudaSuccess) return setLast(e);
  }
  if (cudaError_t e = checkStream(stream)) return setLast(e);
  countCopy(resolved, width * height);
  return submit(stream, Copy2D{static_cast<unsigned char*>(dst), dpitch,
                               static_cast<const unsigned char*>(src), spitch, width, height});
}

const cudaArray* liveArray(cudaArray_const_t a) {
  Memory& mem = memory();
  std::lock_guard<std::mutex> lock(mem.m);
  return mem.arrays.count(a) ? a : nullptr;
}

// Copy between an array region and linear memory on the other side.
cudaError_t arrayCopy(const char* api, const cudaArray* arr, size_t wOffset, size_t hOffset,
                      void* linear, size_t lpitch, size_t width, size_t height,
                      cudaMemcpyKind kind, cudaStream_t stream, bool toArray) {
  STANDIN_ENTRY(api);
  if (!arr || !liveArray(arr)) return setLast(cudaErrorInvalidResourceHandle);
  if (width == 0 || height == 0) return cudaSuccess;
  if (!linear) return setLast(cudaErrorInvalidValue);
  if (lpitch < width) return setLast(cudaErrorInvalidPitchValue);
  const size_t rowBytes = arr->width * arr->elemSize;
  if (wOffset > rowBytes || width > rowBytes - wOffset || hOffset > arr->height ||
      height > arr->height - hOffset)
    return setLast(cudaErrorInvalidValue);
  if (static_cast<unsigned>(kind) > cudaMemcpyDefault) return setLast(cudaErrorInvalidMemcpyDirection);
  const bool linearDev = [&] {
    std::lock_guard<std::mutex> lock(memory().m);
    return containing(linear, extent2D(lpitch, width, height)) != nullptr;
  }();
  cudaMemcpyKind resolved = kind;
  if (kind == cudaMemcpyDefault)
    resolved = linearDev ? cudaMemcpyDeviceToDevice
                         : (toArray ? cudaMemcpyHostToDevice : cudaMemcpyDeviceToHost);
  // The array is device memory: only the linear side's kind can be checked.
  const bool linearMustBeDevice = resolved == cudaMemcpyDeviceToDevice;
  const bool kindFits = toArray ? (resolved == cudaMemcpyHostToDevice || resolved == cudaMemcpyDeviceToDevice)
                                : (resolved == cudaMemcpyDeviceToHost || resolved == cudaMemcpyDeviceToDevice);
  if (!kindFits || (linearMustBeDevice && !linearDev)) return setLast(cudaErrorInvalidValue);
  if (cudaError_t e = checkStream(stream)) return setLast(e);
  countCopy(resolved, width * height);
  unsigned char* a = arr->data + hOffset * arr->pitch + wOffset;
  auto* l = static_cast<unsigned char*>(linear);
  Copy2D op = toArray ? Copy2D{a, arr->pitch, l, lpitch, width, height}
                      : Copy2D{l, lpitch, a, arr->pitch, width, height};
  return submit(stream, op);
}

cudaError_t memset2D(const char* api, void* p, size_t pitch, int value, size_t width,
                     size_t height, cudaStream_t stream) {
  STANDIN_ENTRY(api);
  if (width == 0 || height == 0) return cudaSuccess;
  if (pitch < width) return setLast(cudaErrorInvalidPitchValue);
  {
    std::lock_guard<std::mutex> lock(memory().m);
    if (!containing(p, extent2D(pitch, width, height))) return setLast(cudaErrorInvalidValue);
  }
  if (cudaError_t e = checkStream(stream)) return setLast(e);
  counters().memsets.fetch_add(1, std::memory_order_relaxed);
  counters().memsetBytes.fetch_add(width * height, std::memory_order_relaxed);
  auto* base = static_cast<unsigned char*>(p);
  return submit(stream, [base, pitch, value, width, height] {
    for (size_t r = 0; r < height; ++r) std::memset(base + r * pitch, value, width);
  });
}

}  // namespace

bool deviceAccessible(const void* p, size_t bytes) {
  std::lock_guard<std::mutex> lock(memory().m);
  return containing(p, bytes) != nullptr;
}

const ArrayInfo* findArray(cudaArray_const_t array) { return liveArray(array); }

int channelCount(const cudaChannelFormatDesc& d) {
  return (d.x > 0) + (d.y > 0) + (d.z > 0) + (d.w > 0);
}

size_t elementSize(const cudaChannelFormatDesc& d) {
  const int n = channelCount(d);
  if (n != 1 && n != 2 && n != 4) return 0;
  const int bits[4] = {d.x, d.y, d.z, d.w};
  for (int i = 0; i < 4; ++i) {
    if (i < n && bits[i] != d.x) return 0;  // channels are packed and equally wide
    if (i >= n && bits[i] != 0) return 0;
  }
  switch (d.f) {
    case cudaChannelFormatKindFloat:
      if (d.x != 32) return 0;
      break;
    case cudaChannelFormatKindSigned:
    case cudaChannelFormatKindUnsigned:
      if (d.x != 8 && d.x != 16 && d.x != 32) return 0;
      break;
    default:
      return 0;
  }
  return static_cast<size_t>(n) * static_cast<size_t>(d.x) / 8;
}

}  // namespace detail
}  // namespace cuda_standin

using namespace cuda_standin::detail;

extern "C" {

cudaError_t cudaMalloc(void** devPtr, size_t size) {
  STANDIN_ENTRY("cudaMalloc");
  if (!devPtr) return setLast(cudaErrorInvalidValue);
  if (size == 0) {
    *devPtr = nullptr;
    return cudaSuccess;
  }
  if (!deviceCapacity().reserve(size)) return setLast(cudaErrorMemoryAllocation);
  void* p = allocate(size);
  if (!p) {
    deviceCapacity().give(size);
    return setLast(cudaErrorMemoryAllocation);
  }
  {
    Memory& mem = memory();
    std::lock_guard<std::mutex> lock(mem.m);
    mem.blocks[reinterpret_cast<uintptr_t>(p)] = Allocation{size, AllocKind::Device};
  }
  counters().deviceAllocs.fetch_add(1);
  counters().deviceBytes.fetch_add(size);
  *devPtr = p;
  return cudaSuccess;
}

static cudaError_t freeBlock(void* p, AllocKind kind) {
  if (!p) return cudaSuccess;
  drainAllStreams();  // as on CUDA, freeing waits for the work that may use the block
  size_t size = 0;
  {
    Memory& mem = memory();
    std::lock_guard<std::mutex> lock(mem.m);
    auto it = mem.blocks.find(reinterpret_cast<uintptr_t>(p));
    if (it == mem.blocks.end() || it->second.kind != kind) return setLast(cudaErrorInvalidValue);
    size = it->second.size;
    mem.blocks.erase(it);
  }
  release(p);
  Counters& c = counters();
  if (kind == AllocKind::Device) {
    deviceCapacity().give(size);
    c.deviceFrees.fetch_add(1);
    c.deviceBytes.fetch_sub(size);
  } else {
    c.hostFrees.fetch_add(1);
    c.hostBytes.fetch_sub(size);
  }
  return cudaSuccess;
}

cudaError_t cudaFree(void* devPtr) {
  STANDIN_RELEASE_ENTRY("cudaFree");
  return freeBlock(devPtr, AllocKind::Device);
}

static cudaError_t hostAlloc(void** pHost, size_t size, unsigned int flags) {
  const unsigned int known = cudaHostAllocPortable | cudaHostAllocMapped | cudaHostAllocWriteCombined;
  if (!pHost || (flags & ~known)) return setLast(cudaErrorInvalidValue);
  if (size == 0) {
    *pHost = nullptr;
    return cudaSuccess;
  }
  void* p = allocate(size);
  if (!p) return setLast(cudaErrorMemoryAllocation);
  {
    Memory& mem = memory();
    std::lock_guard<std::mutex> lock(mem.m);
    mem.blocks[reinterpret_cast<uintptr_t>(p)] = Allocation{size, AllocKind::Host};
  }
  counters().hostAllocs.fetch_add(1);
  counters().hostBytes.fetch_add(size);
  *pHost = p;
  return cudaSuccess;
}

cudaError_t cudaHostAlloc(void** pHost, size_t size, unsigned int flags) {
  STANDIN_ENTRY("cudaHostAlloc");
  return hostAlloc(pHost, size, flags);
}

cudaError_t cudaMallocHost(void** ptr, size_t size) {
  STANDIN_ENTRY("cudaMallocHost");
  return hostAlloc(ptr, size, cudaHostAllocDefault);
}

cudaError_t cudaFreeHost(void* ptr) {
  STANDIN_RELEASE_ENTRY("cudaFreeHost");
  return freeBlock(ptr, AllocKind::Host);
}

cudaError_t cudaHostGetDevicePointer(void** pDevice, void* pHost, unsigned int flags) {
  STANDIN_ENTRY("cudaHostGetDevicePointer");
  if (!pDevice || flags != 0) return setLast(cudaErrorInvalidValue);
  Memory& mem = memory();
  std::lock_guard<std::mutex> lock(mem.m);
  const Allocation* a = containing(pHost, 1);
  if (!a || a->kind != AllocKind::Host) return setLast(cudaErrorInvalidValue);
  *pDevice = pHost;  // unified addressing: the mapping has the host address
  return cudaSuccess;
}

static cudaError_t copyLinear(const char* api, void* dst, const void* src, size_t count,
                              cudaMemcpyKind kind, cudaStream_t stream) {
  STANDIN_ENTRY(api);
  if (count == 0) return cudaSuccess;
  if (!dst || !src) return setLast(cudaErrorInvalidValue);
  cudaMemcpyKind resolved;
  {
    std::lock_guard<std::mutex> lock(memory().m);
    if (cudaError_t e = checkCopy({dst, count}, {src, count}, kind, &resolved)) return setLast(e);
  }
  if (cudaError_t e = checkStream(stream)) return setLast(e);
  countCopy(resolved, count);
  return submit(stream, [dst, src, count] { std::memmove(dst, src, count); });
}

cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, cudaMemcpyKind kind) {
  return copyLinear("cudaMemcpy", dst, src, count, kind, nullptr);
}

cudaError_t cudaMemcpyAsync(void* dst, const void* src, size_t count, cudaMemcpyKind kind,
                            cudaStream_t stream) {
  return copyLinear("cudaMemcpyAsync", dst, src, count, kind, stream);
}

cudaError_t cudaMemcpy2D(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width,
                         size_t height, cudaMemcpyKind kind) {
  return copy2D("cudaMemcpy2D", dst, dpitch, src, spitch, width, height, kind, nullptr);
}

cudaError_t cudaMemcpy2DAsync(void* dst, size_t dpitch, const void* src, size_t spitch,
                              size_t width, size_t height, cudaMemcpyKind kind,
                              cudaStream_t stream) {
  return copy2D("cudaMemcpy2DAsync", dst, dpitch, src, spitch, width, height, kind, stream);
}

cudaError_t cudaMemset(void* devPtr, int value, size_t count) {
  return memset2D("cudaMemset", devPtr, count, value, count, 1, nullptr);
}

cudaError_t cudaMemsetAsync(void* devPtr, int value, size_t count, cudaStream_t stream) {
  return memset2D("cudaMemsetAsync", devPtr, count, value, count, 1, stream);
}

cudaError_t cudaStandInMemcpySymbol(void* dst, const void* src, size_t count, int inRange,
                                    const char* apiName, cudaStream_t stream, int async) {
  STANDIN_ENTRY(apiName);
  if (!inRange || !dst || !src) return setLast(cudaErrorInvalidValue);
  if (count == 0) return cudaSuccess;
  if (cudaError_t e = checkStream(async ? stream : nullptr)) return setLast(e);
  countCopy(std::strstr(apiName, "To") ? cudaMemcpyHostToDevice : cudaMemcpyDeviceToHost, count);
  return submit(async ? stream : nullptr, [dst, src, count] { std::memmove(dst, src, count); });
}

// ---- arrays -------------------------------------------------------------------

cudaError_t cudaMallocArray(cudaArray_t* array, const cudaChannelFormatDesc* desc, size_t width,
                            size_t height, unsigned int flags) {
  STANDIN_ENTRY("cudaMallocArray");
  if (!array || !desc || width == 0) return setLast(cudaErrorInvalidValue);
  const unsigned int known = cudaArraySurfaceLoadStore | cudaArrayTextureGather;
  if (flags & ~known) return setLast(cudaErrorInvalidValue);
  const size_t elem = elementSize(*desc);
  if (elem == 0) return setLast(cudaErrorInvalidChannelDescriptor);
  if (!arrayFits(width, height, flags)) return setLast(cudaErrorInvalidValue);
  const size_t rows = height == 0 ? 1 : height;  // height 0 is a 1D array
  auto* arr = new cudaArray;
  arr->desc = *desc;
  arr->width = width;
  arr->height = rows;
  arr->flags = flags;
  arr->elemSize = elem;
  arr->pitch = width * elem;
  if (!deviceCapacity().reserve(arr->pitch * rows)) {
    delete arr;
    return setLast(cudaErrorMemoryAllocation);
  }
  arr->data = static_cast<unsigned char*>(allocate(arr->pitch * rows));
  if (!arr->data) {
    deviceCapacity().give(arr->pitch * rows);
    delete arr;
    return setLast(cudaErrorMemoryAllocation);
  }
  {
    Memory& mem = memory();
    std::lock_guard<std::mutex> lock(mem.m);
    mem.arrays.insert(arr);
  }
  counters().arrayAllocs.fetch_add(1);
  counters().arrayBytes.fetch_add(arr->pitch * rows);
  *array = arr;
  return cudaSuccess;
}

cudaError_t cudaFreeArray(cudaArray_t array) {
  STANDIN_RELEASE_ENTRY("cudaFreeArray");
  if (!array) return cudaSuccess;
  drainAllStreams();
  {
    Memory& mem = memory();
    std::lock_guard<std::mutex> lock(mem.m);
    if (!mem.arrays.erase(array)) return setLast(cudaErrorInvalidResourceHandle);
  }
  deviceCapacity().give(array->pitch * array->height);
  counters().arrayFrees.fetch_add(1);
  counters().arrayBytes.fetch_sub(array->pitch * array->height);
  release(array->data);
  delete array;
  return cudaSuccess;
}

cudaError_t cudaArrayGetInfo(cudaChannelFormatDesc* desc, cudaExtent* extent, unsigned int* flags,
                             cudaArray_t array) {
  STANDIN_ENTRY("cudaArrayGetInfo");
  const cudaArray* a = liveArray(array);
  if (!a) return setLast(cudaErrorInvalidResourceHandle);
  if (desc) *desc = a->desc;
  if (extent) *extent = cudaExtent{a->width, a->height, 0};
  if (flags) *flags = a->flags;
  return cudaSuccess;
}

cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src,
                                size_t spitch, size_t width, size_t height, cudaMemcpyKind kind) {
  return arrayCopy("cudaMemcpy2DToArray", dst, wOffset, hOffset, const_cast<void*>(src), spitch,
                   width, height, kind, nullptr, true);
}

cudaError_t cudaMemcpy2DToArrayAsync(cudaArray_t dst, size_t wOffset, size_t hOffset,
                                     const void* src, size_t spitch, size_t width, size_t height,
                                     cudaMemcpyKind kind, cudaStream_t stream) {
  return arrayCopy("cudaMemcpy2DToArrayAsync", dst, wOffset, hOffset, const_cast<void*>(src),
                   spitch, width, height, kind, stream, true);
}

cudaError_t cudaMemcpy2DFromArray(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffset,
                                  size_t hOffset, size_t width, size_t height,
                                  cudaMemcpyKind kind) {
  return arrayCopy("cudaMemcpy2DFromArray", src, wOffset, hOffset, dst, dpitch, width, height,
                   kind, nullptr, false);
}

cudaError_t cudaMemcpy2DFromArrayAsync(void* dst, size_t dpitch, cudaArray_const_t src,
                                       size_t wOffset, size_t hOffset, size_t width, size_t height,
                                       cudaMemcpyKind kind, cudaStream_t stream) {
  return arrayCopy("cudaMemcpy2DFromArrayAsync", src, wOffset, hOffset, dst, dpitch, width,
                   height, kind, stream, false);
}

// The deprecated linear forms copy count bytes row-major from (wOffset, hOffset);
// whole rows are required once the copy wraps past the first row.
cudaError_t cudaMemcpyToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src,
                              size_t count, cudaMemcpyKind kind) {
  const cudaArray* a = liveArray(dst);
  const size_t row = a ? a->pitch : 0;
  if (a && wOffset == 0 && row && count % row == 0)
    return arrayCopy("cudaMemcpyToArray", dst, 0, hOffset, const_cast<void*>(src), row, row,
                     count / row, kind, nullptr, true);
  return arrayCopy("cudaMemcpyToArray", dst, wOffset, hOffset, const_cast<void*>(src), count,
                   count, 1, kind, nullptr, true);
}

cudaError_t cudaMemcpyFromArray(void* dst, cudaArray_const_t src, size_t wOffset, size_t hOffset,
                                size_t count, cudaMemcpyKind kind) {
  const cudaArray* a = liveArray(src);
  const size_t row = a ? a->pitch : 0;
  if (a && wOffset == 0 && row && count % row == 0)
    return arrayCopy("cudaMemcpyFromArray", src, 0, hOffset, dst, row, row, count / row, kind,
                     nullptr, false);
  return arrayCopy("cudaMemcpyFromArray", src, wOffset, hOffset, dst, count, count, 1, kind,
                   nullptr, false);
}

cudaError_t cudaMemGetInfo(size_t* free, size_t* total) {
  STANDIN_ENTRY("cudaMemGetInfo");
  if (!free || !total) return setLast(cudaErrorInvalidValue);
  const DeviceCapacity& device = deviceCapacity();
  size_t capacity = device.capacity();
  if (capacity == 0) {
    // Unlimited: the machine's memory stands for the device's.
    capacity = static_cast<size_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  }
  const size_t used = device.used();
  *total = capacity;
  *free = used < capacity ? capacity - used : 0;
  return cudaSuccess;
}

void cudaStandInSetDeviceMemoryCapacity(size_t bytes) { deviceCapacity().set(bytes); }

}  // extern "C"
