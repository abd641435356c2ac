#include "processors/cuda/CudaHelperStruct_LanczosFilter.h"

#include <exception>

#include "processors/cuda/CudaErrorLog.h"

namespace {
// Line number the error log names for the application's check (fixed).
constexpr int kLineApply = 121;

void release(TexSurf*& image) {
  delete image;
  image = nullptr;
}
}  // namespace

LanczosFilter::LanczosFilter(cudaStream_t s, unsigned int w, unsigned int h, int c, float sc)
    : stream(s), block(lanczos::kBlockSide, lanczos::kBlockSide, 1), width(w), height(h), channels(c), scale(sc) {
  try {
    allocate();
  } catch (...) {
    // No destructor runs for a constructor that throws (memory for an error
    // entry ran out), so release what was made before passing it on.
    try {
      release(input);
      release(output);
    } catch (...) {
    }
    throw;
  }
}

LanczosFilter::~LanczosFilter() {
  try {
    release(input);
    release(output);
  } catch (const std::exception&) {
    // Running out of memory while logging must not escape a destructor.
  }
}

bool LanczosFilter::allocate() {
  release(input);
  release(output);
  const unsigned int side = lanczos::kBlockSide;
  grid = dim3((width + side - 1) / side, (height + side - 1) / side, 1);
  input = new TexSurf(width, height, stream, channels);
  output = new TexSurf(width, height, stream, channels);
  return valid();
}

bool LanczosFilter::valid() const {
  return channels == 4 && texSurfMatches(input, width, height, 4) &&
         texSurfMatches(output, width, height, 4);
}

cudaError_t LanczosFilter::creationError() const {
  if (valid()) return cudaSuccess;
  for (const TexSurf* made : {input, output})
    if (made != nullptr && made->creationError != cudaSuccess) return made->creationError;
  return cudaErrorInvalidValue;
}

bool LanczosFilter::apply(TexSurf* X) {
  // Nothing is launched through an image that does not exist or does not fit.
  if (!valid() || !texSurfMatches(X, width, height, 4)) return false;
  ZVK_LAUNCH(k_write_TextureToSurface<float4>, grid, block, 0, stream)(width, height, X->texture,
                                                                        input->surface);
  ZVK_LAUNCH(k_lanczosFilter<float4>, grid, block, 0, stream)(width, height, input->surface,
                                                               output->surface, scale);
  ZVK_LAUNCH(k_write_TextureToSurface<float4>, grid, block, 0, stream)(width, height, output->texture,
                                                                        X->surface);
  const cudaError_t error = cudaGetLastError();
  checkCuda(error, ZVK_LOG_NAME_LANCZOS, kLineApply);
  return error == cudaSuccess;
}
