// What a GPU allows textures, arrays and surfaces, so that the stand-in
// refuses an image a GPU would refuse. The figures are those NVIDIA's CUDA
// C++ Programming Guide tables ("Technical Specifications per Compute
// Capability") for every architecture from compute capability 7.5 to 12.0,
// the range the bundle holds device code for; they are the same across it.
#pragma once

#include <cstddef>

#include <cuda_runtime.h>

namespace cuda_standin {
namespace detail {

struct ImageExtent {
  size_t width;
  size_t height;
};

// A 1D texture on a CUDA array, and a 1D surface on one.
constexpr size_t kMaxArray1DTextureWidth = 131072;
constexpr size_t kMaxArray1DSurfaceWidth = 32768;
// A 2D texture or a 2D surface on a CUDA array.
constexpr ImageExtent kMaxArray2D{131072, 65536};
// A 2D texture on an array allocated for texture gather.
constexpr ImageExtent kMaxGatherArray2D{32768, 32768};
// A 2D texture on pitched linear memory.
constexpr ImageExtent kMaxPitch2DTexture{131072, 65000};

inline bool fits(size_t width, size_t height, ImageExtent limit) {
  return width <= limit.width && height <= limit.height;
}

// Whether a GPU can allocate an array of this size with these flags
// (height 0 is a 1D array).
inline bool arrayFits(size_t width, size_t height, unsigned int flags) {
  if (height == 0)
    return width <= ((flags & cudaArraySurfaceLoadStore) ? kMaxArray1DSurfaceWidth : kMaxArray1DTextureWidth);
  return fits(width, height, (flags & cudaArrayTextureGather) ? kMaxGatherArray2D : kMaxArray2D);
}

}  // namespace detail
}  // namespace cuda_standin
