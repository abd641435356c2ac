#include "processors/cuda/CudaHelperStruct_GaussianFilter.h"

#include <exception>

#include "processors/cuda/CudaErrorLog.h"

namespace {
// Line numbers the error log names for these calls (fixed across releases).
constexpr int kLineMallocWeights = 224;
constexpr int kLineCopyWeights = 225;
constexpr int kLineApplyInPlace = 255;
constexpr int kLineApplyInto = 264;
constexpr int kLineFreeWeights = 436;

// checkCuda that also tells the caller whether the call worked. A failed
// call also sets the thread's last error; it is consumed here, once logged,
// so that the next application's last-error check does not log it again as
// a failure of its own launches.
bool checked(cudaError_t error, int line) {
  if (error != cudaSuccess) cudaGetLastError();
  checkCuda(error, ZVK_LOG_NAME_GAUSSIAN, line);
  return error == cudaSuccess;
}

unsigned int blocksFor(unsigned int size, unsigned int block) { return (size + block - 1) / block; }

dim3 grid32(unsigned int w, unsigned int h) { return dim3(blocksFor(w, 32), blocksFor(h, 32), 1); }

void release(TexSurf*& image) {
  delete image;  // the destructor destroys the array and its objects
  image = nullptr;
}
}  // namespace

GaussianFilter::GaussianFilter(cudaStream_t s, unsigned int w, unsigned int h, int c, float sg)
    : stream(s), passBlock(gaussian::kPassBlock, 1, 1), block2D(32, 32, 1), width(w), height(h),
      channels(c), sigma(sg) {
  try {
    allocate();
  } catch (...) {
    // Memory for an error entry ran out: no destructor runs for a constructor
    // that throws, so release what was made before passing the exception on.
    try {
      releaseImages();
      releaseWeights();
    } catch (...) {
    }
    throw;
  }
}

GaussianFilter::~GaussianFilter() {
  try {
    releaseImages();
    releaseWeights();
  } catch (const std::exception&) {
    // Running out of memory while logging must not escape a destructor.
  }
}

void GaussianFilter::releaseImages() {
  release(image);
  release(tmp);
  for (TexSurf*& level : pyramid) release(level);
}

void GaussianFilter::releaseWeights() {
  if (deviceWeights != nullptr) {
    float* old = deviceWeights;
    deviceWeights = nullptr;
    checked(cudaFree(old), kLineFreeWeights);
  }
  hostWeights.clear();
  weightsReady = false;
}

bool GaussianFilter::allocate() {
  releaseImages();
  passGridH = dim3(blocksFor(width, gaussian::kPassBlock), height, 1);
  passGridV = dim3(blocksFor(height, gaussian::kPassBlock), width, 1);
  grid2D = grid32(width, height);
  const bool weightsOk = setSigma(sigma);
  image = new TexSurf(width, height, stream, channels);
  tmp = new TexSurf(width, height, stream, channels);
  for (int copy = 0; copy < 2; ++copy)
    for (int level = 0; level < 3; ++level) {
      // Levels an image is too small for are never used (see planForSize).
      const unsigned int factor = 2u << level;
      if (width / factor == 0 || height / factor == 0) continue;
      pyramid[copy * 3 + level] = new TexSurf(width / factor, height / factor, stream, channels);
    }
  return weightsOk && valid();
}

bool GaussianFilter::setSigma(float newSigma) {
  sigma = newSigma;
  if (discrete && deviceWeights != nullptr) releaseWeights();
  hostWeights.clear();
  weightsReady = false;
  weightsError = cudaSuccess;
  discrete = false;
  tiles = 0;
  downscaleFactor = 0;

  const gaussian::Plan p = gaussian::planForSize(newSigma, width, height);
  effectiveSigma = p.effectiveSigma;
  radius = p.radius;
  downscaleFactor = p.factor;
  tiles = static_cast<unsigned int>(radius) / gaussian::kPassBlock;

  if (effectiveSigma < 1.0f) {
    hostWeights = gaussian::discreteWeights(effectiveSigma, radius);
    discrete = true;
    const size_t bytes = hostWeights.size() * sizeof(float);
    float* weights = nullptr;
    // A failed allocation is not followed by a copy to a null pointer: the
    // one entry says what went wrong, and the filter refuses to blur.
    weightsError = cudaMalloc(reinterpret_cast<void**>(&weights), bytes);
    if (!checked(weightsError, kLineMallocWeights)) return false;
    deviceWeights = weights;
    weightsError = cudaMemcpy(deviceWeights, hostWeights.data(), bytes, cudaMemcpyHostToDevice);
    weightsReady = checked(weightsError, kLineCopyWeights);
    return weightsReady;
  }
  return true;
}

TexSurf* GaussianFilter::levelImage() const {
  switch (downscaleFactor) {
    case 2: return pyramid[0];
    case 4: return pyramid[1];
    case 8: return pyramid[2];
    default: return image;
  }
}

TexSurf* GaussianFilter::levelIntermediate() const {
  switch (downscaleFactor) {
    case 2: return pyramid[3];
    case 4: return pyramid[4];
    case 8: return pyramid[5];
    default: return tmp;
  }
}

bool GaussianFilter::valid() const {
  if (image == nullptr || !image->valid() || tmp == nullptr || !tmp->valid()) return false;
  // The pyramid levels down to the working one and their intermediates.
  const int levels = downscaleFactor == 8 ? 3 : downscaleFactor == 4 ? 2 : downscaleFactor == 2 ? 1 : 0;
  for (int level = 0; level < levels; ++level)
    if (pyramid[level] == nullptr || !pyramid[level]->valid()) return false;
  if (levels > 0 && (pyramid[levels + 2] == nullptr || !pyramid[levels + 2]->valid())) return false;
  if (discrete && (!weightsReady || deviceWeights == nullptr)) return false;
  return true;
}

cudaError_t GaussianFilter::creationError() const {
  if (valid()) return cudaSuccess;
  for (const TexSurf* made : {image, tmp, pyramid[0], pyramid[1], pyramid[2], pyramid[3], pyramid[4], pyramid[5]})
    if (made != nullptr && made->creationError != cudaSuccess) return made->creationError;
  if (weightsError != cudaSuccess) return weightsError;
  return cudaErrorInvalidValue;
}

template <class T>
bool GaussianFilter::blurLevels() {
  const unsigned int f = downscaleFactor;
  TexSurf* half = pyramid[0];
  TexSurf* quarter = pyramid[1];
  TexSurf* eighth = pyramid[2];

  // Down the pyramid (decimation) to the working level.
  if (f >= 2)
    ZVK_LAUNCH(k_halfResDown<T>, grid32(width / 2, height / 2), block2D, 0, stream)(
        width / 2, height / 2, image->texture, half->surface);
  if (f >= 4)
    ZVK_LAUNCH(k_halfResDown<T>, grid32(width / 4, height / 4), block2D, 0, stream)(
        width / 4, height / 4, half->texture, quarter->surface);
  if (f >= 8)
    ZVK_LAUNCH(k_halfResDown<T>, grid32(width / 8, height / 8), block2D, 0, stream)(
        width / 8, height / 8, quarter->texture, eighth->surface);

  TexSurf* level = levelImage();
  TexSurf* between = levelIntermediate();
  const unsigned int lw = f >= 2 ? width / f : width;
  const unsigned int lh = f >= 2 ? height / f : height;
  const size_t element = sizeof(T);
  if (discrete) {
    const size_t shared = (gaussian::kPassBlock + 2 * static_cast<size_t>(radius)) * element;
    ZVK_LAUNCH(k_gaussianFilterDiscreteH<T>, passGridH, passBlock, shared, stream)(
        lw, lh, level->texture, between->surface, radius, static_cast<const float*>(deviceWeights));
    ZVK_LAUNCH(k_gaussianFilterDiscreteV<T>, passGridV, passBlock, shared, stream)(
        lw, lh, between->texture, level->surface, radius, static_cast<const float*>(deviceWeights));
  } else {
    const size_t shared = 3 * static_cast<size_t>(gaussian::kPassBlock) * element;
    ZVK_LAUNCH(k_gaussianFilterH<T>, dim3(blocksFor(lw, gaussian::kPassBlock), lh, 1), passBlock, shared,
               stream)(lw, lh, level->texture, between->surface, radius, effectiveSigma,
                       static_cast<int>(tiles));
    ZVK_LAUNCH(k_gaussianFilterV<T>, dim3(blocksFor(lh, gaussian::kPassBlock), lw, 1), passBlock, shared,
               stream)(lw, lh, between->texture, level->surface, radius, effectiveSigma, tiles);
  }

  // Back up to full size.
  if (f >= 8)
    ZVK_LAUNCH(k_halfResUp<T>, grid32(width / 8, height / 8), block2D, 0, stream)(
        width / 8, height / 8, eighth->texture, quarter->surface);
  if (f >= 4)
    ZVK_LAUNCH(k_halfResUp<T>, grid32(width / 4, height / 4), block2D, 0, stream)(
        width / 4, height / 4, quarter->texture, half->surface);
  if (f >= 2)
    ZVK_LAUNCH(k_halfResUp<T>, grid32(width / 2, height / 2), block2D, 0, stream)(
        width / 2, height / 2, half->texture, image->surface);
  return true;
}

template <class T>
bool GaussianFilter::apply(TexSurf* X) {
  // Nothing is launched on an image, level or table that does not exist, or
  // whose size or element type differs: the kernels would read or write
  // through invalid handles or outside the arrays.
  if (texsurf::Element<T>::channels != channels || !valid() ||
      !texSurfMatches(X, width, height, channels))
    return false;
  ZVK_LAUNCH(k_write_TextureToSurface<T>, grid2D, block2D, 0, stream)(width, height, X->texture,
                                                                       image->surface);
  blurLevels<T>();
  ZVK_LAUNCH(k_write_TextureToSurface<T>, grid2D, block2D, 0, stream)(width, height, image->texture,
                                                                       X->surface);
  return checked(cudaGetLastError(), kLineApplyInPlace);
}

template bool GaussianFilter::apply<float>(TexSurf*);
template bool GaussianFilter::apply<float2>(TexSurf*);
template bool GaussianFilter::apply<float4>(TexSurf*);

bool GaussianFilter::apply(TexSurf* X) {
  switch (channels) {
    case 1: return apply<float>(X);
    case 2: return apply<float2>(X);
    default: return apply<float4>(X);
  }
}

bool GaussianFilter::apply(TexSurf* X, TexSurf* Y) {
  if (channels != 4 || !valid() || !texSurfMatches(X, width, height, 4) ||
      !texSurfMatches(Y, width, height, 4))
    return false;
  ZVK_LAUNCH(k_write_TextureToSurface<float4>, grid2D, block2D, 0, stream)(width, height, X->texture,
                                                                            image->surface);
  blurLevels<float4>();
  ZVK_LAUNCH(k_write_TextureToSurface<float4>, grid2D, block2D, 0, stream)(width, height,
                                                                            image->texture, Y->surface);
  return checked(cudaGetLastError(), kLineApplyInto);
}

bool GaussianFilter::blurInPlace() {
  if (channels != 4 || !valid()) return false;
  return blurLevels<float4>();
}
