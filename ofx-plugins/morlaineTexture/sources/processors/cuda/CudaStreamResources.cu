#include "processors/cuda/CudaStreamResources.h"

#include <cmath>
#include <unordered_map>

#include "CudaErrorLog.h"

namespace {
template <class T, size_t N> bool allValid(const std::unique_ptr<T> (&objects)[N]) {
  for (const auto& object : objects)
    if (!object || !object->valid()) return false;
  return true;
}
template <class T> bool isValid(const std::unique_ptr<T>& object) { return object && object->valid(); }

std::unique_ptr<TexSurf> image(cudaStream_t stream, unsigned int width, unsigned int height, int channels) {
  return std::make_unique<TexSurf>(width, height, stream, channels);
}

// Exact comparisons: a settings field that did not change rebuilds nothing,
// and a NaN never compares equal, so it rebuilds every frame.
bool diffusionUnchanged(const ZVK::DiffusionModuleSettings& a, const ZVK::DiffusionModuleSettings& b) {
  return a.diffusionRadius == b.diffusionRadius && a.radiusSpread == b.radiusSpread && a.haloVsFlare == b.haloVsFlare;
}
bool freqSepUnchanged(const ZVK::FreqSepModuleSettings& a, const ZVK::FreqSepModuleSettings& b) {
  return a.blurStrength1 == b.blurStrength1 && a.blurStrength2 == b.blurStrength2 &&
         a.blurStrength3 == b.blurStrength3 && a.blurStrength4 == b.blurStrength4 &&
         a.blurStrength5 == b.blurStrength5 && a.blurStrength6 == b.blurStrength6 &&
         a.frequencyThreshold == b.frequencyThreshold;
}
bool halationUnchanged(const ZVK::HalationModuleSettings& a, const ZVK::HalationModuleSettings& b) {
  return a.spatialStrength == b.spatialStrength && a.showSelection == b.showSelection;
}
bool grainUnchanged(const ZVK::GrainModuleSettings& a, const ZVK::GrainModuleSettings& b) {
  return a.grainSpatialGlobalOffset == b.grainSpatialGlobalOffset && a.grainEdgeBlur == b.grainEdgeBlur &&
         a.grainSize == b.grainSize && a.grainSeparationStrength == b.grainSeparationStrength;
}
} // namespace

GrainResolution grainResolution(int width, int height, const ZVK::SorvelaneModulesSettings& settings) {
  // The modules keep both factors inside their parameters' ranges, so the
  // pixel is at least 0.5 × 0.6; a record filled any other way must still
  // not divide by zero or make a field too large to count.
  constexpr float kSmallestPixel = 0.3f;
  float pixel = settings.grain.grainSize * settings.globalSettings.resolutionFactor;
  if (!(pixel >= kSmallestPixel)) pixel = kSmallestPixel;
  if (pixel < 1.0f) {
    return {static_cast<unsigned int>(static_cast<float>(width) / pixel),
            static_cast<unsigned int>(static_cast<float>(height) / pixel)};
  }
  return {static_cast<unsigned int>(width), static_cast<unsigned int>(height)};
}

void CudaStreamResources::finishQueuedWork(cudaStream_t stream) {
  if (queuedWorkFinished) return;
  queuedWorkFinished = true;
  checkCuda(cudaStreamSynchronize(stream), "CudaStreamResources", __LINE__);
}

namespace {
size_t imageBytes(unsigned int width, unsigned int height, int channels) {
  return size_t(width) * height * channels * sizeof(float);
}
// A Gaussian filter's own images: the working copy and the passes'
// intermediate, and both again at each pyramid level the size has.
size_t filterBytes(unsigned int width, unsigned int height, int channels) {
  size_t bytes = 2 * imageBytes(width, height, channels);
  for (unsigned int factor = 2; factor <= 8; factor *= 2)
    if (width / factor != 0 && height / factor != 0)
      bytes += 2 * imageBytes(width / factor, height / factor, channels);
  return bytes;
}
} // namespace

size_t recordBytes(int width, int height, const ZVK::SorvelaneModulesSettings& settings) {
  const auto w = static_cast<unsigned int>(width);
  const auto h = static_cast<unsigned int>(height);
  const GrainResolution g = grainResolution(width, height, settings);
  size_t bytes = 15 * imageBytes(w, h, 4);  // copy, work, 4 ping-pong, 7 levels, 2 scratch
  bytes += 14 * filterBytes(w, h, 4);       // 7 diffusion, 6 spatial equalizer, 1 halation
  bytes += imageBytes(w, h, 1) + filterBytes(w, h, 1);                            // edge map and its blur
  bytes += 3 * imageBytes(g.width, g.height, 2) + 3 * filterBytes(g.width, g.height, 2); // grain noise
  bytes += 2 * imageBytes(g.width, g.height, 4) + 2 * 2 * imageBytes(g.width, g.height, 4); // layers, upscalers
  return bytes;
}

void CudaStreamResources::release(cudaStream_t stream) {
  finishQueuedWork(stream);
  copyImage.reset();
  workImage.reset();
  for (auto& image : pingPongImages) image.reset();
  for (auto& filter : diffusionFilters) filter.reset();
  for (auto& image : levelImages) image.reset();
  for (auto& image : scratchImages) image.reset();
  for (auto& filter : freqSepFilters) filter.reset();
  halationFilter.reset();
  for (auto& image : grainNoise) image.reset();
  for (auto& image : grainLayers) image.reset();
  for (auto& filter : grainNoiseFilters) filter.reset();
  for (auto& upscaler : grainUpscalers) upscaler.reset();
  edgeMap.reset();
  edgeFilter.reset();
  builtWidth = 0;
  builtHeight = 0;
}

void CudaStreamResources::setDiffusionSigmas(const ZVK::SorvelaneModulesSettings& settings) {
  const ZVK::DiffusionModuleSettings& d = settings.diffusion;
  const float factor = settings.globalSettings.resolutionFactor;
  for (int i = 0; i < 7; ++i) {
    const float sigma = i == 0 ? d.diffusionRadius * factor
                               : d.diffusionRadius * powf(d.radiusSpread, static_cast<float>(i)) * factor;
    diffusionFilters[i]->setSigma(sigma);
  }
}

void CudaStreamResources::setFreqSepSigmas(const ZVK::SorvelaneModulesSettings& settings) {
  const ZVK::FreqSepModuleSettings& f = settings.freqSep;
  // The coarsest split first: filter k blurs by band 6 - k's strength.
  const float strengths[6] = {f.blurStrength6, f.blurStrength5, f.blurStrength4,
                              f.blurStrength3, f.blurStrength2, f.blurStrength1};
  const float base = f.frequencyThreshold * settings.globalSettings.resolutionFactor;
  for (int k = 0; k < 6; ++k) freqSepFilters[k]->setSigma(base * strengths[k]);
}

void CudaStreamResources::setHalationSigma(const ZVK::SorvelaneModulesSettings& settings) {
  halationFilter->setSigma(settings.halation.spatialStrength * settings.globalSettings.resolutionFactor);
}

void CudaStreamResources::setGrainSigmasAndScales(const ZVK::SorvelaneModulesSettings& settings) {
  const ZVK::GrainModuleSettings& g = settings.grain;
  const float factor = settings.globalSettings.resolutionFactor;
  // The noise lives at the grain resolution: no resolution factor there.
  const float layerBlurs[3] = {g.grainLayerBlur1, g.grainLayerBlur2, g.grainLayerBlur3};
  for (int k = 0; k < 3; ++k) grainNoiseFilters[k]->setSigma(layerBlurs[k] * g.grainSpatialGlobalOffset);
  edgeFilter->setSigma(g.grainEdgeBlur * factor);
  grainUpscalers[0]->scale = g.grainSize * factor;
  grainUpscalers[1]->scale = g.grainSize * factor * g.grainSeparationStrength;
}

void CudaStreamResources::createFullSizeImages(cudaStream_t stream, int width, int height) {
  const auto w = static_cast<unsigned int>(width);
  const auto h = static_cast<unsigned int>(height);
  copyImage = image(stream, w, h, 4);
  workImage = image(stream, w, h, 4);
  for (int p : {0, 2, 1, 3}) pingPongImages[p] = image(stream, w, h, 4);
  for (auto& level : levelImages) level = image(stream, w, h, 4);
  for (auto& scratch : scratchImages) scratch = image(stream, w, h, 4);
}

void CudaStreamResources::createGrainImages(cudaStream_t stream, GrainResolution grain) {
  for (auto& noise : grainNoise) noise = image(stream, grain.width, grain.height, 2);
  for (auto& layer : grainLayers) layer = image(stream, grain.width, grain.height, 4);
}

void CudaStreamResources::createGrainFilters(cudaStream_t stream, GrainResolution grain,
                                             const ZVK::SorvelaneModulesSettings& settings) {
  for (auto& filter : grainNoiseFilters)
    filter = std::make_unique<GaussianFilter>(stream, grain.width, grain.height, 2, 0.0f);
  for (auto& upscaler : grainUpscalers)
    upscaler = std::make_unique<LanczosFilter>(stream, grain.width, grain.height, 4, 1.0f);
}

void CudaStreamResources::build(cudaStream_t stream, int width, int height,
                                const ZVK::SorvelaneModulesSettings& settings) {
  const auto w = static_cast<unsigned int>(width);
  const auto h = static_cast<unsigned int>(height);
  const GrainResolution grain = grainResolution(width, height, settings);
  if (builtWidth != 0) finishQueuedWork(stream);  // a record that could not be made whole
  builtWidth = w;
  builtHeight = h;
  lastDiffusion = settings.diffusion;
  lastFreqSep = settings.freqSep;
  lastHalation = settings.halation;
  lastGrain = settings.grain;
  lastResolutionScale = settings.globalSettings.resolutionFactor;

  createFullSizeImages(stream, width, height);
  createGrainImages(stream, grain);
  edgeMap = image(stream, w, h, 1);
  for (auto& filter : diffusionFilters) filter = std::make_unique<GaussianFilter>(stream, w, h, 4, 0.0f);
  for (auto& filter : freqSepFilters) filter = std::make_unique<GaussianFilter>(stream, w, h, 4, 0.0f);
  halationFilter = std::make_unique<GaussianFilter>(stream, w, h, 4, 0.0f);
  createGrainFilters(stream, grain, settings);
  edgeFilter = std::make_unique<GaussianFilter>(stream, w, h, 1, 0.0f);

  setDiffusionSigmas(settings);
  setFreqSepSigmas(settings);
  setHalationSigma(settings);
  setGrainSigmasAndScales(settings);
  ++counters.fullBuilds;
}

void CudaStreamResources::applyChanges(cudaStream_t stream, int width, int height,
                                       const ZVK::SorvelaneModulesSettings& settings) {
  const float factor = settings.globalSettings.resolutionFactor;
  const bool sameFactor = factor == lastResolutionScale;
  // Below full render scale only the resolution factor is looked at.
  const bool compareFields = !settings.renderScaleBelowOne;

  if (!(sameFactor && (!compareFields || diffusionUnchanged(settings.diffusion, lastDiffusion)))) {
    finishQueuedWork(stream);
    setDiffusionSigmas(settings);
    lastDiffusion = settings.diffusion;
    ++counters.diffusionSigmaUpdates;
  }
  if (!(sameFactor && (!compareFields || freqSepUnchanged(settings.freqSep, lastFreqSep)))) {
    finishQueuedWork(stream);
    setFreqSepSigmas(settings);
    lastFreqSep = settings.freqSep;
    ++counters.freqSepSigmaUpdates;
  }
  if (!(sameFactor && (!compareFields || halationUnchanged(settings.halation, lastHalation)))) {
    finishQueuedWork(stream);
    setHalationSigma(settings);
    lastHalation = settings.halation;
    ++counters.halationSigmaUpdates;
  }
  if (!(sameFactor && (!compareFields || grainUnchanged(settings.grain, lastGrain)))) {
    finishQueuedWork(stream);
    if (settings.grain.grainSize != lastGrain.grainSize || !sameFactor) {
      const GrainResolution grain = grainResolution(width, height, settings);
      createGrainImages(stream, grain);
      createGrainFilters(stream, grain, settings);
      ++counters.grainImageRebuilds;
    }
    setGrainSigmasAndScales(settings);
    lastGrain = settings.grain;
    ++counters.grainSigmaUpdates;
  }
}

void CudaStreamResources::rebuildForSize(cudaStream_t stream, int width, int height,
                                         const ZVK::SorvelaneModulesSettings& settings) {
  const auto w = static_cast<unsigned int>(width);
  const auto h = static_cast<unsigned int>(height);
  const GrainResolution grain = grainResolution(width, height, settings);
  finishQueuedWork(stream);
  createFullSizeImages(stream, width, height);
  createGrainImages(stream, grain);
  edgeMap = image(stream, w, h, 1);
  // A re-allocated filter keeps its sigma or scale.
  const auto resize = [w, h](GaussianFilter& filter, unsigned int newWidth, unsigned int newHeight) {
    filter.width = newWidth;
    filter.height = newHeight;
    filter.allocate();
  };
  for (auto& filter : diffusionFilters) resize(*filter, w, h);
  for (auto& filter : freqSepFilters) resize(*filter, w, h);
  resize(*halationFilter, w, h);
  for (auto& filter : grainNoiseFilters) resize(*filter, grain.width, grain.height);
  resize(*edgeFilter, w, h);
  for (auto& upscaler : grainUpscalers) {
    upscaler->width = grain.width;
    upscaler->height = grain.height;
    upscaler->allocate();
  }
  builtWidth = w;
  builtHeight = h;
  ++counters.sizeRebuilds;
}

void CudaStreamResources::prepare(cudaStream_t stream, int width, int height,
                                  const ZVK::SorvelaneModulesSettings& settings) {
  queuedWorkFinished = false;
  if (builtWidth == 0 || !valid()) {
    build(stream, width, height, settings);
    return;
  }
  applyChanges(stream, width, height, settings);
  if (settings.renderScaleBelowOne) return;
  lastResolutionScale = settings.globalSettings.resolutionFactor;
  if (static_cast<unsigned int>(width) != builtWidth || static_cast<unsigned int>(height) != builtHeight)
    rebuildForSize(stream, width, height, settings);
}

bool CudaStreamResources::valid() const {
  return isValid(copyImage) && isValid(workImage) && allValid(pingPongImages) && allValid(diffusionFilters) &&
         allValid(levelImages) && allValid(scratchImages) && allValid(freqSepFilters) && isValid(halationFilter) &&
         allValid(grainNoise) && allValid(grainLayers) && allValid(grainNoiseFilters) && allValid(grainUpscalers) &&
         isValid(edgeMap) && isValid(edgeFilter);
}

namespace {
cudaError_t failureOf(const TexSurf& image) {
  if (image.valid()) return cudaSuccess;
  return image.creationError != cudaSuccess ? image.creationError : cudaErrorInvalidValue;
}
template <class Filter> cudaError_t failureOf(const Filter& filter) { return filter.creationError(); }

// The first failure among objects, in order.
template <class T> cudaError_t firstFailure(std::initializer_list<const std::unique_ptr<T>*> objects) {
  for (const std::unique_ptr<T>* object : objects) {
    if (!*object) return cudaErrorInvalidValue;
    const cudaError_t failure = failureOf(**object);
    if (failure != cudaSuccess) return failure;
  }
  return cudaSuccess;
}
template <class T, size_t N> cudaError_t firstFailure(const std::unique_ptr<T> (&objects)[N], size_t from = 0) {
  for (size_t i = from; i < N; ++i) {
    const cudaError_t failure = firstFailure<T>({&objects[i]});
    if (failure != cudaSuccess) return failure;
  }
  return cudaSuccess;
}
} // namespace

cudaError_t CudaStreamResources::missingFor(const FrameStages& stages) const {
  const bool usesCopy = stages.diffusion || stages.spatialEqualizer || stages.halation;
  const cudaError_t failures[] = {
      firstFailure<TexSurf>({&workImage}),
      usesCopy ? firstFailure<TexSurf>({&copyImage}) : cudaSuccess,
      stages.diffusion ? firstFailure(pingPongImages) : cudaSuccess,
      stages.diffusion ? firstFailure(diffusionFilters) : cudaSuccess,
      stages.diffusion ? firstFailure(levelImages, 1) : cudaSuccess,
      stages.spatialEqualizer ? firstFailure(levelImages) : cudaSuccess,
      stages.spatialEqualizer ? firstFailure(scratchImages) : cudaSuccess,
      stages.spatialEqualizer ? firstFailure(freqSepFilters) : cudaSuccess,
      stages.halation ? firstFailure<GaussianFilter>({&halationFilter}) : cudaSuccess,
      stages.grain ? firstFailure<TexSurf>({&edgeMap}) : cudaSuccess,
      stages.grain ? firstFailure<GaussianFilter>({&edgeFilter}) : cudaSuccess,
      stages.grain ? firstFailure(grainNoise) : cudaSuccess,
      stages.grain ? firstFailure(grainLayers) : cudaSuccess,
      stages.grain ? firstFailure(grainNoiseFilters) : cudaSuccess,
      stages.grain ? firstFailure(grainUpscalers) : cudaSuccess,
  };
  for (const cudaError_t failure : failures)
    if (failure != cudaSuccess) return failure;
  return cudaSuccess;
}

namespace {
std::mutex& mapMutex() {
  static std::mutex mutex;
  return mutex;
}
// Never destroyed: the records may be in use until the process ends, and the
// GPU objects they hold go with the process.
std::unordered_map<cudaStream_t, std::unique_ptr<CudaStreamResources>>& streamResourcesMap() {
  static auto* map = new std::unordered_map<cudaStream_t, std::unique_ptr<CudaStreamResources>>();
  return *map;
}
} // namespace

CudaStreamResources& streamResources(cudaStream_t stream) {
  std::lock_guard<std::mutex> lock(mapMutex());
  auto& record = streamResourcesMap()[stream];
  if (!record) record = std::make_unique<CudaStreamResources>();
  return *record;
}

std::size_t streamResourceCount() {
  std::lock_guard<std::mutex> lock(mapMutex());
  return streamResourcesMap().size();
}
