/* A stand-in for the NVIDIA driver library (libcuda.so.1) that answers the
 * CUDA runtime's first questions as a machine without a usable GPU does.
 * The statically linked runtime opens libcuda.so.1, takes cuGetProcAddress
 * from it and asks that for every other entry point; before it counts
 * devices it asks the driver's version (cuDriverGetVersion) and starts it
 * (cuInit). This library gives those two, answering with the version
 * FAKE_DRIVER_VERSION and the result FAKE_INIT_RESULT (a CUresult), and no
 * other entry point: the runtime goes no further than a failing cuInit or
 * a driver older than itself. */
#include <cuda.h>
#include <string.h>

/* cuda.h maps these names onto their current versions; the library exports
 * each name as it is. */
#undef cuGetProcAddress

CUresult cuInit(unsigned int flags) {
  (void)flags;
  return FAKE_INIT_RESULT;
}

CUresult cuDriverGetVersion(int* version) {
  if (version == NULL) return CUDA_ERROR_INVALID_VALUE;
  *version = FAKE_DRIVER_VERSION;
  return CUDA_SUCCESS;
}

static void* entryPoint(const char* symbol) {
  if (strcmp(symbol, "cuInit") == 0) return (void*)cuInit;
  if (strcmp(symbol, "cuDriverGetVersion") == 0) return (void*)cuDriverGetVersion;
  if (strcmp(symbol, "cuGetProcAddress") == 0) return (void*)cuGetProcAddress_v2;
  return NULL;
}

CUresult cuGetProcAddress_v2(const char* symbol, void** pfn, int cudaVersion, cuuint64_t flags,
                             CUdriverProcAddressQueryResult* status) {
  (void)cudaVersion;
  (void)flags;
  if (symbol == NULL || pfn == NULL) return CUDA_ERROR_INVALID_VALUE;
  *pfn = entryPoint(symbol);
  if (status != NULL) *status = *pfn != NULL ? CU_GET_PROC_ADDRESS_SUCCESS : CU_GET_PROC_ADDRESS_SYMBOL_NOT_FOUND;
  return *pfn != NULL ? CUDA_SUCCESS : CUDA_ERROR_NOT_FOUND;
}

/* The entry point as drivers before CUDA 12 had it. */
CUresult cuGetProcAddress(const char* symbol, void** pfn, int cudaVersion, cuuint64_t flags) {
  return cuGetProcAddress_v2(symbol, pfn, cudaVersion, flags, NULL);
}
