#pragma once
// One 2-D GPU image of 32-bit float texels with 1, 2 or 4 channels (element
// types float, float2, float4), kept in a CUDA array so that texture reads
// clamp at the edges and filter bilinearly in hardware, while a surface
// object gives direct writes. Also the element helpers and the copy kernel
// every other helper builds on.
#include <cuda_runtime.h>
#include <zvk_launch.h>

// The file name the error log prints for this header's checked calls: the
// same on every build machine, whatever the folder.
#define ZVK_LOG_NAME_TEXSURF "CudaHelperStruct_TexSurf"

// ---------------------------------------------------------------------------
// Element helpers, shared by the kernels and the tests' references.
// Channels x, y, z carry the image; a float4's fourth channel follows each
// kernel's own rule, so these helpers leave it to the caller.
// ---------------------------------------------------------------------------
namespace texsurf {

template <class T>
struct Element;
template <>
struct Element<float> {
  static constexpr int channels = 1;
};
template <>
struct Element<float2> {
  static constexpr int channels = 2;
};
template <>
struct Element<float4> {
  static constexpr int channels = 4;
};

__host__ __device__ inline float scaled(float v, float s) { return v * s; }
__host__ __device__ inline float2 scaled(float2 v, float s) { return make_float2(v.x * s, v.y * s); }
__host__ __device__ inline float4 scaled(float4 v, float s) {
  return make_float4(v.x * s, v.y * s, v.z * s, v.w);
}

__host__ __device__ inline float sum(float a, float b) { return a + b; }
__host__ __device__ inline float2 sum(float2 a, float2 b) { return make_float2(a.x + b.x, a.y + b.y); }
__host__ __device__ inline float4 sum(float4 a, float4 b) {
  return make_float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w);
}

// acc + w * v on the image channels.
template <class T>
__host__ __device__ inline T addScaled(T acc, float w, T v) {
  return sum(acc, scaled(v, w));
}

// The coordinate of the centre of texel i along an axis: the textures take
// texel coordinates (CudaHelperStruct_TexSurf.cu says why), and a linear
// fetch there returns the texel itself, on every GPU.
__host__ __device__ inline float texelCentre(int i) { return static_cast<float>(i) + 0.5f; }

// Sets a float4's fourth channel; the one-and two-channel types have none.
__host__ __device__ inline float withFourth(float v, float) { return v; }
__host__ __device__ inline float2 withFourth(float2 v, float) { return v; }
__host__ __device__ inline float4 withFourth(float4 v, float w) { return make_float4(v.x, v.y, v.z, w); }

}  // namespace texsurf

// Copies an image through its texture into a surface of the same size:
// every channel of texel (x, y).
template <class T>
__global__ void k_write_TextureToSurface(int w, int h, cudaTextureObject_t texture,
                                         cudaSurfaceObject_t surface) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= w || y >= h) return;
  const T value = tex2D<T>(texture, texsurf::texelCentre(x), texsurf::texelCentre(y));
  surf2Dwrite(value, surface, x * static_cast<int>(sizeof(T)), y);
}

// ---------------------------------------------------------------------------
// TexSurf
// ---------------------------------------------------------------------------
struct TexSurf {
  cudaArray_t array = nullptr;
  cudaTextureObject_t texture = 0;
  cudaSurfaceObject_t surface = 0;
  cudaChannelFormatDesc channelFormat{};
  cudaResourceDesc resourceDesc{};
  cudaTextureDesc textureDesc{};
  cudaStream_t stream = nullptr;
  unsigned int width = 0;
  unsigned int height = 0;
  int channels = 4;
  // Why the last create() failed (cudaSuccess when it worked): callers tell
  // exhausted memory from other failures by it.
  cudaError_t creationError = cudaSuccess;

  // Stores the arguments, builds the channel format and creates the image;
  // valid() tells whether that worked (a failure is also in the error log).
  TexSurf(unsigned int width, unsigned int height, cudaStream_t stream, int channels);
  // Releases what is still created; an exception from logging stays inside.
  ~TexSurf();
  TexSurf(const TexSurf&) = delete;
  TexSurf& operator=(const TexSurf&) = delete;

  // 32-bit float channels by channel count: 1, 2, 3, anything else → 4.
  void buildChannelFormat();

  // Allocates the array and creates the texture and surface objects. On a
  // failure the call is logged, whatever was created is released again and
  // false is returned: the image is then wholly destroyed (all handles zero),
  // never half made. Creating an image that exists destroys it first.
  bool create();

  // Destroys the texture and surface objects and frees the array, each only
  // when it exists; afterwards every handle is zero. The owner may then set a
  // new width, height or channel count, call buildChannelFormat() and
  // create() again: a resize in place.
  void destroy();

  // All three handles exist: kernels may use the texture and the surface.
  bool valid() const { return array != nullptr && texture != 0 && surface != 0; }

  // Size of one texel in bytes (the surface's x unit).
  int elementBytes() const { return static_cast<int>(channelFormat.x + channelFormat.y +
                                                     channelFormat.z + channelFormat.w) / 8; }
};

// Usable image of the given size and channel count (null-safe).
inline bool texSurfMatches(const TexSurf* image, unsigned int width, unsigned int height,
                           int channels) {
  return image != nullptr && image->valid() && image->width == width && image->height == height &&
         image->channels == channels;
}
