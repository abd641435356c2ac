// Host API of the CUDA runtime subset the stand-in implements.
//
// Execution model (what differs from a GPU, and why it is still CUDA's contract):
// * Created streams each own a worker thread; work queued on them (launches,
//   async copies, memsets, event records, host functions) runs in order,
//   asynchronously to the caller, and concurrently with other streams.
// * The legacy default stream (0 / cudaStreamLegacy / cudaStreamPerThread) is
//   synchronous with respect to the caller: before work on it starts, every
//   blocking stream (created without cudaStreamNonBlocking) is drained, then the
//   work runs on the calling thread and finishes before the call returns. That
//   is a strict form of the legacy default stream's implicit synchronisation.
// * Kernel faults (illegal surface access, use of a destroyed or zero texture /
//   surface handle, injected faults) are sticky for the whole process, as a
//   corrupted context is on a GPU: every later synchronisation, query, copy or
//   launch returns the fault until cudaDeviceReset(). Releases (cudaFree*,
//   cudaDestroy*, cudaStreamDestroy, cudaEventDestroy) still work so teardown
//   does not leak. cudaDeviceReset waits for all work and clears the fault and
//   the caller's last error; it keeps allocations and objects alive.
// * cudaFree / cudaFreeHost / cudaFreeArray wait for all queued work first
//   (the real calls synchronise the device as well).
// * cudaStreamDestroy waits for the stream's queued work before returning.
// * With unified addressing every cudaHostAlloc block is mapped, so
//   cudaHostGetDevicePointer accepts it whatever the allocation flags.
#pragma once

#include "types.h"

extern "C" {

// Errors
const char* cudaGetErrorName(cudaError_t error);
const char* cudaGetErrorString(cudaError_t error);
cudaError_t cudaGetLastError(void);
cudaError_t cudaPeekAtLastError(void);

// Device
cudaError_t cudaGetDeviceCount(int* count);
cudaError_t cudaGetDevice(int* device);
cudaError_t cudaSetDevice(int device);
cudaError_t cudaDeviceSynchronize(void);
cudaError_t cudaDeviceReset(void);
cudaError_t cudaRuntimeGetVersion(int* runtimeVersion);
cudaError_t cudaDriverGetVersion(int* driverVersion);

// Linear memory
cudaError_t cudaMalloc(void** devPtr, size_t size);
cudaError_t cudaFree(void* devPtr);
// Free and total device memory: the capacity CUDA_STANDIN_DEVICE_MEMORY sets
// (unlimited by default, then the machine's memory stands for it).
cudaError_t cudaMemGetInfo(size_t* free, size_t* total);
cudaError_t cudaMallocHost(void** ptr, size_t size);
cudaError_t cudaHostAlloc(void** pHost, size_t size, unsigned int flags);
cudaError_t cudaHostGetDevicePointer(void** pDevice, void* pHost, unsigned int flags);
cudaError_t cudaFreeHost(void* ptr);
cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, enum cudaMemcpyKind kind);
cudaError_t cudaMemcpyAsync(void* dst, const void* src, size_t count, enum cudaMemcpyKind kind,
                            cudaStream_t stream = 0);
cudaError_t cudaMemcpy2D(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width,
                         size_t height, enum cudaMemcpyKind kind);
cudaError_t cudaMemcpy2DAsync(void* dst, size_t dpitch, const void* src, size_t spitch,
                              size_t width, size_t height, enum cudaMemcpyKind kind,
                              cudaStream_t stream = 0);
cudaError_t cudaMemset(void* devPtr, int value, size_t count);
cudaError_t cudaMemsetAsync(void* devPtr, int value, size_t count, cudaStream_t stream = 0);

// Arrays
cudaError_t cudaMallocArray(cudaArray_t* array, const struct cudaChannelFormatDesc* desc,
                            size_t width, size_t height = 0, unsigned int flags = 0);
cudaError_t cudaFreeArray(cudaArray_t array);
cudaError_t cudaArrayGetInfo(struct cudaChannelFormatDesc* desc, struct cudaExtent* extent,
                             unsigned int* flags, cudaArray_t array);
cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src,
                                size_t spitch, size_t width, size_t height,
                                enum cudaMemcpyKind kind);
cudaError_t cudaMemcpy2DToArrayAsync(cudaArray_t dst, size_t wOffset, size_t hOffset,
                                     const void* src, size_t spitch, size_t width, size_t height,
                                     enum cudaMemcpyKind kind, cudaStream_t stream = 0);
cudaError_t cudaMemcpy2DFromArray(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffset,
                                  size_t hOffset, size_t width, size_t height,
                                  enum cudaMemcpyKind kind);
cudaError_t cudaMemcpy2DFromArrayAsync(void* dst, size_t dpitch, cudaArray_const_t src,
                                       size_t wOffset, size_t hOffset, size_t width, size_t height,
                                       enum cudaMemcpyKind kind, cudaStream_t stream = 0);
cudaError_t cudaMemcpyToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src,
                              size_t count, enum cudaMemcpyKind kind);
cudaError_t cudaMemcpyFromArray(void* dst, cudaArray_const_t src, size_t wOffset, size_t hOffset,
                                size_t count, enum cudaMemcpyKind kind);

// Texture and surface objects
struct cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w,
                                                   enum cudaChannelFormatKind f);
cudaError_t cudaCreateTextureObject(cudaTextureObject_t* pTexObject,
                                    const struct cudaResourceDesc* pResDesc,
                                    const struct cudaTextureDesc* pTexDesc,
                                    const struct cudaResourceViewDesc* pResViewDesc);
cudaError_t cudaDestroyTextureObject(cudaTextureObject_t texObject);
cudaError_t cudaCreateSurfaceObject(cudaSurfaceObject_t* pSurfObject,
                                    const struct cudaResourceDesc* pResDesc);
cudaError_t cudaDestroySurfaceObject(cudaSurfaceObject_t surfObject);

// Streams
cudaError_t cudaStreamCreate(cudaStream_t* pStream);
cudaError_t cudaStreamCreateWithFlags(cudaStream_t* pStream, unsigned int flags);
cudaError_t cudaStreamDestroy(cudaStream_t stream);
cudaError_t cudaStreamSynchronize(cudaStream_t stream);
cudaError_t cudaStreamQuery(cudaStream_t stream);
cudaError_t cudaStreamWaitEvent(cudaStream_t stream, cudaEvent_t event, unsigned int flags = 0);
cudaError_t cudaLaunchHostFunc(cudaStream_t stream, cudaHostFn_t fn, void* userData);

// Events
cudaError_t cudaEventCreate(cudaEvent_t* event);
cudaError_t cudaEventCreateWithFlags(cudaEvent_t* event, unsigned int flags);
cudaError_t cudaEventRecord(cudaEvent_t event, cudaStream_t stream = 0);
cudaError_t cudaEventQuery(cudaEvent_t event);
cudaError_t cudaEventSynchronize(cudaEvent_t event);
cudaError_t cudaEventElapsedTime(float* ms, cudaEvent_t start, cudaEvent_t end);
cudaError_t cudaEventDestroy(cudaEvent_t event);

// Symbols (a __constant__ or __device__ variable is an ordinary object here)
// Backs the cudaMemcpy{To,From}Symbol templates below.
cudaError_t cudaStandInMemcpySymbol(void* dst, const void* src, size_t count, int inRange,
                                    const char* apiName, cudaStream_t stream, int async);

}  // extern "C"

// ---------------------------------------------------------------------------
// C++ conveniences the toolkit provides as templates
// ---------------------------------------------------------------------------
template <class T>
inline cudaChannelFormatDesc cudaCreateChannelDesc() {
  static_assert(sizeof(T) == 0, "no channel description for this type");
  return cudaChannelFormatDesc{0, 0, 0, 0, cudaChannelFormatKindNone};
}

#define CUDA_STANDIN_CHANNEL(T, bx, by, bz, bw, kind)                        \
  template <>                                                               \
  inline cudaChannelFormatDesc cudaCreateChannelDesc<T>() {                 \
    return cudaCreateChannelDesc(bx, by, bz, bw, cudaChannelFormatKind##kind); \
  }
CUDA_STANDIN_CHANNEL(float, 32, 0, 0, 0, Float)
CUDA_STANDIN_CHANNEL(float1, 32, 0, 0, 0, Float)
CUDA_STANDIN_CHANNEL(float2, 32, 32, 0, 0, Float)
CUDA_STANDIN_CHANNEL(float4, 32, 32, 32, 32, Float)
CUDA_STANDIN_CHANNEL(int, 32, 0, 0, 0, Signed)
CUDA_STANDIN_CHANNEL(int1, 32, 0, 0, 0, Signed)
CUDA_STANDIN_CHANNEL(int2, 32, 32, 0, 0, Signed)
CUDA_STANDIN_CHANNEL(int4, 32, 32, 32, 32, Signed)
CUDA_STANDIN_CHANNEL(unsigned int, 32, 0, 0, 0, Unsigned)
CUDA_STANDIN_CHANNEL(uint1, 32, 0, 0, 0, Unsigned)
CUDA_STANDIN_CHANNEL(uint2, 32, 32, 0, 0, Unsigned)
CUDA_STANDIN_CHANNEL(uint4, 32, 32, 32, 32, Unsigned)
CUDA_STANDIN_CHANNEL(short, 16, 0, 0, 0, Signed)
CUDA_STANDIN_CHANNEL(short2, 16, 16, 0, 0, Signed)
CUDA_STANDIN_CHANNEL(short4, 16, 16, 16, 16, Signed)
CUDA_STANDIN_CHANNEL(unsigned short, 16, 0, 0, 0, Unsigned)
CUDA_STANDIN_CHANNEL(ushort2, 16, 16, 0, 0, Unsigned)
CUDA_STANDIN_CHANNEL(ushort4, 16, 16, 16, 16, Unsigned)
CUDA_STANDIN_CHANNEL(signed char, 8, 0, 0, 0, Signed)
CUDA_STANDIN_CHANNEL(char2, 8, 8, 0, 0, Signed)
CUDA_STANDIN_CHANNEL(char4, 8, 8, 8, 8, Signed)
CUDA_STANDIN_CHANNEL(unsigned char, 8, 0, 0, 0, Unsigned)
CUDA_STANDIN_CHANNEL(uchar1, 8, 0, 0, 0, Unsigned)
CUDA_STANDIN_CHANNEL(uchar2, 8, 8, 0, 0, Unsigned)
CUDA_STANDIN_CHANNEL(uchar4, 8, 8, 8, 8, Unsigned)
#undef CUDA_STANDIN_CHANNEL

template <class T>
inline cudaError_t cudaMallocHost(T** ptr, size_t size, unsigned int flags) {
  return cudaHostAlloc(reinterpret_cast<void**>(ptr), size, flags);
}

template <class T>
inline cudaError_t cudaHostAlloc(T** ptr, size_t size, unsigned int flags) {
  return cudaHostAlloc(reinterpret_cast<void**>(ptr), size, flags);
}

template <class T>
inline cudaError_t cudaMalloc(T** devPtr, size_t size) {
  return cudaMalloc(reinterpret_cast<void**>(devPtr), size);
}

template <class T>
inline cudaError_t cudaMemcpyToSymbol(const T& symbol, const void* src, size_t count,
                                      size_t offset = 0,
                                      cudaMemcpyKind kind = cudaMemcpyHostToDevice) {
  (void)kind;
  return cudaStandInMemcpySymbol(const_cast<char*>(reinterpret_cast<const char*>(&symbol)) + offset,
                                 src, count, offset + count <= sizeof(T), "cudaMemcpyToSymbol",
                                 nullptr, 0);
}

template <class T>
inline cudaError_t cudaMemcpyToSymbolAsync(const T& symbol, const void* src, size_t count,
                                           size_t offset = 0,
                                           cudaMemcpyKind kind = cudaMemcpyHostToDevice,
                                           cudaStream_t stream = 0) {
  (void)kind;
  return cudaStandInMemcpySymbol(const_cast<char*>(reinterpret_cast<const char*>(&symbol)) + offset,
                                 src, count, offset + count <= sizeof(T),
                                 "cudaMemcpyToSymbolAsync", stream, 1);
}

template <class T>
inline cudaError_t cudaMemcpyFromSymbol(void* dst, const T& symbol, size_t count, size_t offset = 0,
                                        cudaMemcpyKind kind = cudaMemcpyDeviceToHost) {
  (void)kind;
  return cudaStandInMemcpySymbol(dst, reinterpret_cast<const char*>(&symbol) + offset, count,
                                 offset + count <= sizeof(T), "cudaMemcpyFromSymbol", nullptr, 0);
}
