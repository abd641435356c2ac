#pragma once
// A separable Gaussian blur of one image size and channel count. Large sigmas
// run on a decimated pyramid level (half, quarter or eighth size) so that the
// taps of a pass always fit the shared-memory tile of one pass block;
// sigmas below 1 use a small precomputed weight table instead of weights
// computed per tap.
#include <cuda_runtime.h>
#include <zvk_launch.h>

#include <vector>

#include "processors/cuda/CudaHelperStruct_TexSurf.h"
#include "processors/cuda/FastMathForms.cuh"

#define ZVK_LOG_NAME_GAUSSIAN "CudaHelperStruct_GaussianFilter"

// ---------------------------------------------------------------------------
// Arithmetic shared by the kernels, the filter and the tests.
// ---------------------------------------------------------------------------
namespace gaussian {

// Threads of a one-dimensional pass: one row or column segment per block.
// 512, not 1024: the four-channel passes with a weight table need more than
// the 64 registers a thread may have in a 1024-thread block, on every
// architecture; held to 64 they spill. The radii (at most 116 taps) stay
// below the block either way.
constexpr int kPassBlock = 512;
// Sigmas above this are blurred as if they were this wide.
constexpr float kMaxSigma = 308.0f;

// Level of the pyramid and sigma at that level for a requested sigma.
struct Plan {
  float effectiveSigma;
  int radius;           // taps on each side at the working level
  unsigned int factor;  // 0 (full size), 2, 4 or 8
};

// The sigma is capped, then a sigma of 20 or more moves to a smaller level so
// that the radius there stays at most 116 taps, below the block width.
// A sigma that is not positive (or NaN) means no blur: radius 1 with the
// identity weights (see discreteWeights).
__host__ __device__ inline Plan plan(float sigma) {
  Plan p{sigma, 1, 0u};
  if (!(sigma > 0.0f)) {
    p.effectiveSigma = 0.0f;
    return p;
  }
  const float s = sigma < kMaxSigma ? sigma : kMaxSigma;
  p.effectiveSigma = s;
  if (s >= 20.0f) {
    if (s < 40.0f) {
      p.effectiveSigma = s * 0.5f;
      p.factor = 2;
    } else if (s >= 80.0f) {
      p.effectiveSigma = s * 0.125f;
      p.factor = 8;
    } else {
      p.effectiveSigma = s * 0.25f;
      p.factor = 4;
    }
  }
  const int r = static_cast<int>(ceilf(3.0f * p.effectiveSigma));
  p.radius = r > 1 ? r : 1;
  return p;
}

// The plan for an image of width × height: an image too small to have the
// planned level (a side would be 0 pixels) is blurred at the smallest level
// it has, with the sigma and radius of that level.
__host__ __device__ inline Plan planForSize(float sigma, unsigned int width, unsigned int height) {
  Plan p = plan(sigma);
  while (p.factor >= 2 && (width / p.factor == 0 || height / p.factor == 0)) {
    p.factor = p.factor == 2 ? 0u : p.factor / 2;
    p.effectiveSigma *= 2.0f;
    const int r = static_cast<int>(ceilf(3.0f * p.effectiveSigma));
    p.radius = r > 1 ? r : 1;
  }
  return p;
}

// 1 / (sigma * sqrt(2 pi)): the normalisation of the weights the passes
// compute (fast reciprocal under nvcc's fast math).
__host__ __device__ inline float passNorm(float sigma) { return zvkFast::reciprocal(sigma * 2.50662827f); }

// c * exp(-i^2 / (2 sigma^2)), computed with the base-2 exponential.
__host__ __device__ inline float passWeight(float c, int i, float sigma) {
  const float i2 = static_cast<float>(i * i);
  return c * zvkFast::exp2(-0.5f * zvkFast::divide(i2, sigma * sigma) * 1.44269502f);
}

// The symmetric table w0..wr of discrete mode, normalised so that
// w0 + 2 (w1 + ... + wr) = 1. A sigma that is not positive gives the identity
// (w0 = 1, the rest 0) instead of dividing zero by zero.
inline std::vector<float> discreteWeights(float s, int r) {
  std::vector<float> w(static_cast<size_t>(r) + 1, 0.0f);
  if (!(s > 0.0f)) {
    w[0] = 1.0f;
    return w;
  }
  const float c = 1.0f / (sqrtf(6.2831855f) * s);
  const float s2 = powf(s, 2.0f);
  for (int i = 0; i <= r; ++i) {
    const double i2 = static_cast<double>(i) * static_cast<double>(i);
    w[i] = expf(-static_cast<float>(i2) / (s2 + s2)) * c;
  }
  float tail = 0.0f;
  for (int i = 1; i <= r; ++i) tail += w[i];
  const float total = w[0] + 2.0f * tail;
  for (float& v : w) v /= total;
  return w;
}

// Texel (i, j) of a texture; positions outside repeat the edge texel.
template <class T>
__device__ inline T pixel(cudaTextureObject_t texture, int i, int j) {
  return tex2D<T>(texture, texsurf::texelCentre(i), texsurf::texelCentre(j));
}

// Shared memory of one pass block: float4-typed so that every instance of
// the template kernels declares the same extern array under nvcc.
__device__ inline float4* sharedTile() {
  ZVK_DYNAMIC_SHARED(float4, gaussianSharedTile);
  return gaussianSharedTile;
}

// One pass with weights computed per tap. `along` runs along the row (H) or
// the column (V); `across` is the row or column index.
template <class T, bool Vertical>
__device__ inline void computedPass(int w, int h, cudaTextureObject_t texture,
                                    cudaSurfaceObject_t surface, int radius, float sigma) {
  T* const s = reinterpret_cast<T*>(sharedTile());
  const int B = static_cast<int>(blockDim.x);
  const int t = static_cast<int>(threadIdx.x);
  const int along = static_cast<int>(blockIdx.x) * B + t;
  const int across = static_cast<int>(blockIdx.y);
  const int a = B < radius ? B : radius;
  auto load = [&](int p) {
    return Vertical ? pixel<T>(texture, across, p) : pixel<T>(texture, p, across);
  };
  s[t + a] = load(along);
  if (t < a) {
    s[t] = load(along - a);
    s[t + a + B] = load(along + B);
  }
  __syncthreads();
  const int x = Vertical ? across : along;
  const int y = Vertical ? along : across;
  if (x >= w || y >= h) return;
  const float c = passNorm(sigma);
  float weightSum = c;
  T acc = texsurf::scaled(s[t + a], c);
  for (int i = 1; i <= a; ++i) {
    const float wi = passWeight(c, i, sigma);
    weightSum += 2.0f * wi;
    acc = texsurf::addScaled(acc, wi, texsurf::sum(s[t + a - i], s[t + a + i]));
  }
  const float norm = zvkFast::reciprocal(weightSum);
  const T out = texsurf::withFourth(texsurf::scaled(acc, norm), norm);
  surf2Dwrite(out, surface, x * static_cast<int>(sizeof(T)), y);
}

// One pass with the given weight table w0..wr.
template <class T, bool Vertical>
__device__ inline void discretePass(int w, int h, cudaTextureObject_t texture,
                                    cudaSurfaceObject_t surface, int r, const float* weights) {
  T* const s = reinterpret_cast<T*>(sharedTile());
  const int B = static_cast<int>(blockDim.x);
  const int t = static_cast<int>(threadIdx.x);
  const int along = static_cast<int>(blockIdx.x) * B + t;
  const int across = static_cast<int>(blockIdx.y);
  auto load = [&](int p) {
    return Vertical ? pixel<T>(texture, across, p) : pixel<T>(texture, p, across);
  };
  s[t + r] = load(along);
  // The filter's radii stay at most 3 here; a wider table than the block
  // would need more than one apron load per thread.
  if (t < r) {
    s[t] = load(along - r);
    s[t + r + B] = load(along + B);
  }
  __syncthreads();
  const int x = Vertical ? across : along;
  const int y = Vertical ? along : across;
  if (x >= w || y >= h) return;
  T acc = texsurf::scaled(s[t + r], weights[0]);
  for (int i = 1; i <= r; ++i)
    acc = texsurf::addScaled(acc, weights[i], texsurf::sum(s[t + r - i], s[t + r + i]));
  surf2Dwrite(texsurf::withFourth(acc, 1.0f), surface, x * static_cast<int>(sizeof(T)), y);
}

}  // namespace gaussian

// ---------------------------------------------------------------------------
// Kernels
// ---------------------------------------------------------------------------

// Decimation to the half-size level: texel (2x, 2y) of a 2*w2 x 2*h2 image,
// not an average of the 2 x 2 block.
template <class T>
__global__ void k_halfResDown(int w2, int h2, cudaTextureObject_t texture, cudaSurfaceObject_t surface) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= w2 || y >= h2) return;
  const T v = tex2D<T>(texture, texsurf::texelCentre(2 * x), texsurf::texelCentre(2 * y));
  surf2Dwrite(v, surface, x * static_cast<int>(sizeof(T)), y, cudaBoundaryModeClamp);
}

// Upscale of the half-size level by two: each source texel and its right,
// lower and diagonal neighbours give the four texels of a 2 x 2 block.
template <class T>
__global__ void k_halfResUp(int w2, int h2, cudaTextureObject_t texture, cudaSurfaceObject_t surface) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= w2 || y >= h2) return;
  const float u0 = texsurf::texelCentre(x), u1 = texsurf::texelCentre(x + 1);
  const float v0 = texsurf::texelCentre(y), v1 = texsurf::texelCentre(y + 1);
  const T a = tex2D<T>(texture, u0, v0);
  const T b = tex2D<T>(texture, u1, v0);
  const T c = tex2D<T>(texture, u0, v1);
  const T d = tex2D<T>(texture, u1, v1);
  const int e = static_cast<int>(sizeof(T));
  const T right = texsurf::withFourth(texsurf::scaled(texsurf::sum(a, b), 0.5f), 1.0f);
  const T down = texsurf::withFourth(texsurf::scaled(texsurf::sum(a, c), 0.5f), 1.0f);
  const T diagonal = texsurf::withFourth(
      texsurf::scaled(texsurf::sum(texsurf::sum(texsurf::sum(a, b), c), d), 0.25f), 1.0f);
  surf2Dwrite(texsurf::withFourth(a, 1.0f), surface, (2 * x) * e, 2 * y, cudaBoundaryModeClamp);
  surf2Dwrite(right, surface, (2 * x + 1) * e, 2 * y, cudaBoundaryModeClamp);
  surf2Dwrite(down, surface, (2 * x) * e, 2 * y + 1, cudaBoundaryModeClamp);
  surf2Dwrite(diagonal, surface, (2 * x + 1) * e, 2 * y + 1, cudaBoundaryModeClamp);
}

// The passes run in blocks of kPassBlock threads; their launch bounds make
// the compiler keep to the registers such a block may have on every
// architecture, and make a larger block fail to launch.

// Horizontal pass, weights computed per tap; dynamic shared memory of
// 3 * blockDim.x elements. tiles is always 0 for the radii the filter makes.
template <class T>
__global__ void __launch_bounds__(gaussian::kPassBlock, 1) k_gaussianFilterH(int w, int h, cudaTextureObject_t texture, cudaSurfaceObject_t surface,
                                  int radius, float sigma, int tiles) {
  gaussian::computedPass<T, false>(w, h, texture, surface, radius, sigma);
}

// Vertical pass: threads run down a column (blockIdx.y is the column).
template <class T>
__global__ void __launch_bounds__(gaussian::kPassBlock, 1) k_gaussianFilterV(int w, int h, cudaTextureObject_t texture, cudaSurfaceObject_t surface,
                                  int radius, float sigma, unsigned tiles) {
  gaussian::computedPass<T, true>(w, h, texture, surface, radius, sigma);
}

// Horizontal pass with the weight table; dynamic shared memory of
// blockDim.x + 2 * radius elements.
template <class T>
__global__ void __launch_bounds__(gaussian::kPassBlock, 1) k_gaussianFilterDiscreteH(int w, int h, cudaTextureObject_t texture,
                                          cudaSurfaceObject_t surface, int radius, const float* weights) {
  gaussian::discretePass<T, false>(w, h, texture, surface, radius, weights);
}

template <class T>
__global__ void __launch_bounds__(gaussian::kPassBlock, 1) k_gaussianFilterDiscreteV(int w, int h, cudaTextureObject_t texture,
                                          cudaSurfaceObject_t surface, int radius, const float* weights) {
  gaussian::discretePass<T, true>(w, h, texture, surface, radius, weights);
}

// ---------------------------------------------------------------------------
// GaussianFilter
// ---------------------------------------------------------------------------
struct GaussianFilter {
  cudaStream_t stream = nullptr;
  dim3 passBlock{1, 1, 1};
  dim3 passGridH{1, 1, 1};
  dim3 passGridV{1, 1, 1};
  dim3 block2D{1, 1, 1};
  dim3 grid2D{1, 1, 1};
  unsigned int width = 0;
  unsigned int height = 0;
  int channels = 4;
  float sigma = 0.0f;
  float effectiveSigma = 0.0f;
  int radius = 1;
  unsigned int tiles = 0;
  std::vector<float> hostWeights;
  float* deviceWeights = nullptr;
  TexSurf* image = nullptr;
  TexSurf* tmp = nullptr;
  // half, quarter, eighth, then the passes' intermediates at the same sizes.
  TexSurf* pyramid[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  unsigned int downscaleFactor = 0;
  bool discrete = false;
  // The weight table reached the device (discrete mode only).
  bool weightsReady = false;
  // Why the table could not be allocated or uploaded.
  cudaError_t weightsError = cudaSuccess;

  // Builds the filter and calls allocate(); valid() tells whether it worked.
  GaussianFilter(cudaStream_t stream, unsigned int width, unsigned int height, int channels, float sigma);
  ~GaussianFilter();
  GaussianFilter(const GaussianFilter&) = delete;
  GaussianFilter& operator=(const GaussianFilter&) = delete;

  // (Re-)creates the eight images at width x height and re-applies the
  // stored sigma. False when an image or the weight table could not be made.
  bool allocate();

  // Stores sigma and derives the level, radius and (below an effective sigma
  // of 1) the uploaded weight table. False when the table could not be
  // uploaded; the filter then refuses to blur until a later setSigma works.
  bool setSigma(float sigma);

  // The images and the table the current sigma needs all exist.
  bool valid() const;
  // Why an image or the table could not be made; cudaSuccess when valid().
  cudaError_t creationError() const;

  // In place: X becomes its blur. T is float, float2 or float4 and must match
  // the filter's channel count; X must be a valid image of the filter's size.
  // False (and no kernel launched) when anything needed is missing, or when
  // the launches reported an error.
  template <class T>
  bool apply(TexSurf* X);
  // The same with the element type taken from the filter's channel count.
  bool apply(TexSurf* X);
  // float4 only: Y receives the blur of X; X is unchanged.
  bool apply(TexSurf* X, TexSurf* Y);
  // float4 only: blurs `image` where it stands (no copies, no error check).
  bool blurInPlace();

 private:
  template <class T>
  bool blurLevels();
  void releaseImages();
  void releaseWeights();
  TexSurf* levelImage() const;
  TexSurf* levelIntermediate() const;
};

extern template bool GaussianFilter::apply<float>(TexSurf*);
extern template bool GaussianFilter::apply<float2>(TexSurf*);
extern template bool GaussianFilter::apply<float4>(TexSurf*);
