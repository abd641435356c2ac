#pragma once
// The GPU images and filters one CUDA stream renders with, kept from frame to
// frame: built on the stream's first frame, partly rebuilt when the image size
// or a setting they depend on changes, untouched on a steady frame.
#include <cuda_runtime.h>

#include <memory>
#include <mutex>
#include <random>

#include "CudaHelperStruct_GaussianFilter.h"
#include "CudaHelperStruct_LanczosFilter.h"
#include "CudaHelperStruct_TexSurf.h"
#include "processors/cuda/ModuleStages.h"
#include "settings/SorvelaneModulesSettings.h"

// Counts of what a record did, for tests and benchmarks.
struct CudaStreamResourceCounters {
  unsigned int fullBuilds = 0;
  unsigned int sizeRebuilds = 0;
  unsigned int diffusionSigmaUpdates = 0;
  unsigned int freqSepSigmaUpdates = 0;
  unsigned int halationSigmaUpdates = 0;
  unsigned int grainSigmaUpdates = 0;
  unsigned int grainImageRebuilds = 0;
};

// The grain field's size: the image size, or larger by 1 / (grainSize ×
// resolutionFactor) when that is below 1 (a product below 0.3, NaN
// included, counts as 0.3).
struct GrainResolution {
  unsigned int width = 0;
  unsigned int height = 0;
};
GrainResolution grainResolution(int width, int height, const ZVK::SorvelaneModulesSettings& settings);

// Bytes of GPU arrays a whole record takes for frames of this size and grain
// resolution (the texels; a GPU may pad arrays a little, and the blur weight
// tables add a few bytes).
size_t recordBytes(int width, int height, const ZVK::SorvelaneModulesSettings& settings);

struct CudaStreamResources {
  unsigned int builtWidth = 0;
  unsigned int builtHeight = 0;
  ZVK::DiffusionModuleSettings lastDiffusion;
  ZVK::FreqSepModuleSettings lastFreqSep;
  ZVK::HalationModuleSettings lastHalation;
  ZVK::GrainModuleSettings lastGrain;
  float lastResolutionScale = 1.0f;

  std::unique_ptr<TexSurf> copyImage;         // B: the module's input as it was
  std::unique_ptr<TexSurf> workImage;         // A: the working image
  std::unique_ptr<TexSurf> pingPongImages[4]; // P0, P1: blur cascade; P2, P3: running mix
  std::unique_ptr<GaussianFilter> diffusionFilters[7];
  std::unique_ptr<TexSurf> levelImages[7];   // L0..L6
  std::unique_ptr<TexSurf> scratchImages[2]; // S0, S1
  std::unique_ptr<GaussianFilter> freqSepFilters[6];
  std::unique_ptr<GaussianFilter> halationFilter;
  std::unique_ptr<TexSurf> grainNoise[3];  // N0..N2, 2 channels, grain size
  std::unique_ptr<TexSurf> grainLayers[2]; // G0, G1, 4 channels, grain size
  std::unique_ptr<GaussianFilter> grainNoiseFilters[3];
  std::unique_ptr<LanczosFilter> grainUpscalers[2];
  std::unique_ptr<TexSurf> edgeMap; // E, 1 channel
  std::unique_ptr<GaussianFilter> edgeFilter;
  std::mt19937 rng; // default seed; re-seeded every grain frame

  CudaStreamResourceCounters counters;

  // One render uses a record at a time.
  std::mutex inUse;

  // Readies the record for a frame: the first frame (or a record that could
  // not be made whole) builds everything; later frames rebuild what the
  // frame's settings or size invalidate. Below full render scale the size
  // and the stored resolution factor are left as they are.
  void prepare(cudaStream_t stream, int width, int height, const ZVK::SorvelaneModulesSettings& settings);

  // Builds every image and filter for a frame of this size and settings.
  void build(cudaStream_t stream, int width, int height, const ZVK::SorvelaneModulesSettings& settings);
  // Compares the frame's settings with the stored copies and updates the
  // sigmas, scales and grain images that depend on what changed.
  void applyChanges(cudaStream_t stream, int width, int height, const ZVK::SorvelaneModulesSettings& settings);
  // Re-creates every size-dependent image and filter.
  void rebuildForSize(cudaStream_t stream, int width, int height, const ZVK::SorvelaneModulesSettings& settings);
  // Every image and filter exists: kernels may be queued on them.
  bool valid() const;
  // Releases every image and filter (once the stream's queued work is done),
  // so that a record that could not be made whole holds no memory; the next
  // frame builds it again.
  void release(cudaStream_t stream);
  // Why an image or filter a frame with these stages uses does not exist
  // (the CUDA error of its creation); cudaSuccess when they all do. The
  // working image serves every stage.
  cudaError_t missingFor(const FrameStages& stages) const;

private:
  // The stream's queued work was waited for during this prepare().
  bool queuedWorkFinished = false;

  // Kernels that earlier frames queued on this stream may still read the
  // images, weight tables and texture objects a rebuild is about to release;
  // a GPU does not keep them alive for that work. Waits for it, once per
  // prepare().
  void finishQueuedWork(cudaStream_t stream);
  void setDiffusionSigmas(const ZVK::SorvelaneModulesSettings& settings);
  void setFreqSepSigmas(const ZVK::SorvelaneModulesSettings& settings);
  void setHalationSigma(const ZVK::SorvelaneModulesSettings& settings);
  void setGrainSigmasAndScales(const ZVK::SorvelaneModulesSettings& settings);
  void createFullSizeImages(cudaStream_t stream, int width, int height);
  void createGrainImages(cudaStream_t stream, GrainResolution grain);
  void createGrainFilters(cudaStream_t stream, GrainResolution grain, const ZVK::SorvelaneModulesSettings& settings);
};

// The record of a stream, created empty on first use. Records live until the
// process ends: a stream's images serve every instance rendering on it.
CudaStreamResources& streamResources(cudaStream_t stream);
// Records that exist (tests).
std::size_t streamResourceCount();
