#include "processors/cuda/CudaHelperStruct_TexSurf.h"

#include <exception>

#include "processors/cuda/CudaErrorLog.h"

namespace {
// Line numbers the error log names for these calls; fixed so that entries
// read the same from one release to the next.
constexpr int kLineMallocArray = 95;
constexpr int kLineCreateTexture = 111;
constexpr int kLineCreateSurface = 113;
constexpr int kLineDestroyTexture = 159;
constexpr int kLineDestroySurface = 164;
constexpr int kLineFreeArray = 169;

// checkCuda that also tells the caller whether the call worked. A failed
// call also sets the thread's last error; it is consumed here, once logged,
// so that the next application's last-error check does not log it again as
// a failure of its own launches.
bool checked(cudaError_t error, int line) {
  if (error != cudaSuccess) cudaGetLastError();
  checkCuda(error, ZVK_LOG_NAME_TEXSURF, line);
  return error == cudaSuccess;
}
}  // namespace

TexSurf::TexSurf(unsigned int w, unsigned int h, cudaStream_t s, int c)
    : stream(s), width(w), height(h), channels(c) {
  buildChannelFormat();
  create();
}

TexSurf::~TexSurf() {
  try {
    destroy();
  } catch (const std::exception&) {
    // Memory for an error entry ran out; the handles are released all the same.
  }
}

void TexSurf::buildChannelFormat() {
  switch (channels) {
    case 1:
      channelFormat = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
      break;
    case 2:
      channelFormat = cudaCreateChannelDesc(32, 32, 0, 0, cudaChannelFormatKindFloat);
      break;
    case 3:
      channelFormat = cudaCreateChannelDesc(32, 32, 32, 0, cudaChannelFormatKindFloat);
      break;
    default:
      channelFormat = cudaCreateChannelDesc(32, 32, 32, 32, cudaChannelFormatKindFloat);
      break;
  }
}

bool TexSurf::create() {
  if (array != nullptr || texture != 0 || surface != 0) destroy();

  // No kernel may see a half-made image: a failure releases whatever was
  // created, also when checkCuda throws (memory for its entry ran out).
  creationError = cudaSuccess;
  auto fail = [this](cudaError_t error, int line) {
    creationError = error;
    try {
      checked(error, line);
    } catch (...) {
      try {
        destroy();
      } catch (...) {
      }
      throw;
    }
    destroy();
    return false;
  };

  cudaError_t error = cudaMallocArray(&array, &channelFormat, width, height, cudaArraySurfaceLoadStore);
  if (error != cudaSuccess) {
    array = nullptr;
    return fail(error, kLineMallocArray);
  }

  resourceDesc = cudaResourceDesc{};
  resourceDesc.resType = cudaResourceTypeArray;
  resourceDesc.res.array.array = array;

  textureDesc = cudaTextureDesc{};
  textureDesc.addressMode[0] = cudaAddressModeClamp;
  textureDesc.addressMode[1] = cudaAddressModeClamp;
  textureDesc.filterMode = cudaFilterModeLinear;
  textureDesc.readMode = cudaReadModeElementType;
  // Texel coordinates: every kernel reads texel centres, i + 0.5, which are
  // exact in float, so the unit's filter weight there is exactly 0 whether
  // it rounds its 8-bit fraction or truncates it. A normalised centre,
  // (i + 0.5) / n, is not exact: a hair below it a truncating unit takes
  // 1/256 of the texel before, which beside a highlight is many times a
  // dark pixel's own value.
  textureDesc.normalizedCoords = 0;
  textureDesc.sRGB = 0;

  error = cudaCreateTextureObject(&texture, &resourceDesc, &textureDesc, nullptr);
  if (error != cudaSuccess) {
    texture = 0;
    return fail(error, kLineCreateTexture);
  }
  error = cudaCreateSurfaceObject(&surface, &resourceDesc);
  if (error != cudaSuccess) {
    surface = 0;
    return fail(error, kLineCreateSurface);
  }
  return true;
}

void TexSurf::destroy() {
  // Everything is released and zeroed before the results are logged, so that
  // check that throws (memory for an entry ran out) leaks nothing and leaves
  // no stale handle behind. The entries keep the order of the calls.
  cudaError_t textureResult = cudaSuccess;
  cudaError_t surfaceResult = cudaSuccess;
  cudaError_t arrayResult = cudaSuccess;
  if (texture != 0) textureResult = cudaDestroyTextureObject(texture);
  if (surface != 0) surfaceResult = cudaDestroySurfaceObject(surface);
  if (array != nullptr) arrayResult = cudaFreeArray(array);
  texture = 0;
  surface = 0;
  array = nullptr;
  checked(textureResult, kLineDestroyTexture);
  checked(surfaceResult, kLineDestroySurface);
  checked(arrayResult, kLineFreeArray);
}
