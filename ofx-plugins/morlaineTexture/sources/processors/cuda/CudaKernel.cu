// The per-frame render function and the kernels it launches. Every kernel of
// the plug-in is compiled in this one translation unit.
#include "processors/cuda/CudaKernel.h"

#include <zvk_launch.h>

#include <cstdio>
#include <string>

#include "CudaErrorLog.h"

#include "processors/cuda/ColourKernels.cuh"
#include "processors/cuda/CudaStreamResources.h"
#include "processors/cuda/DiffusionStage.cuh"
#include "processors/cuda/FrameContext.h"
#include "processors/cuda/GrainStage.cuh"
#include "processors/cuda/HalationStage.cuh"
#include "processors/cuda/HelperKernels.cuh"
#include "processors/cuda/ModuleStages.h"
#include "processors/cuda/SpatialEqualizerStage.cuh"
#ifdef SORVELANE_TEST_FAULTS
#include "GpuCheckFaults.cuh"  // gpu-check's own test bundle (tests/gpuHost)
#endif

bool isBypassFrame(const ZVK::SorvelaneModulesSettings& settings) {
  const bool anyModule = settings.diffusion.diffusionEnabled || settings.freqSep.freqSepEnabled ||
                         settings.halation.halationEnabled || settings.grain.grainEnabled;
  return settings.renderScaleBelowOne || !anyModule;
}

FrameStages stagesForFrame(const ZVK::SorvelaneModulesSettings& settings) {
  const ZVK::FreqSepModuleSettings& freqSep = settings.freqSep;
  const bool bandView = freqSep.freqSepEnabled && freqSep.showZone && freqSep.showZoneIndex > 0;
  const bool selectionView = settings.halation.halationEnabled && settings.halation.showSelection;
  FrameStages stages;
  stages.diffusion = settings.diffusion.diffusionEnabled;
  stages.spatialEqualizer = freqSep.freqSepEnabled;
  stages.halation = settings.halation.halationEnabled && !bandView;
  stages.grain = settings.grain.grainEnabled && !bandView && !selectionView;
  return stages;
}

namespace {

void queueChain(const FrameContext& frame, const float4* src, float4* dst) {
  CudaStreamResources& r = frame.resources;
  ZVK_LAUNCH(k_initModule, frame.grid, frame.block, 0, frame.stream)
  (frame.width, frame.height, src, dst, r.workImage->surface, frame.settings);
  // The module stages in chain order, as the frame's settings ask.
  const FrameStages stages = stagesForFrame(frame.settings);
  if (stages.diffusion) queueDiffusionStage(frame);
  if (stages.spatialEqualizer) queueSpatialEqualizerStage(frame);
  if (stages.halation) queueHalationStage(frame);
  if (stages.grain) queueGrainStage(frame);
#ifdef SORVELANE_TEST_FAULTS
  ZVK_LAUNCH(k_outModuleWithFault, frame.grid, frame.block, 0, frame.stream)
  (frame.width, frame.height, r.workImage->surface, dst, frame.settings, gpuCheckFault());
#else
  ZVK_LAUNCH(k_outModule, frame.grid, frame.block, 0, frame.stream)
  (frame.width, frame.height, r.workImage->surface, dst, frame.settings);
#endif
}


std::string memoryText(size_t bytes) {
  char text[32];
  const double mebibytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
  if (mebibytes < 1024.0) std::snprintf(text, sizeof text, "%.0f MiB", mebibytes);
  else std::snprintf(text, sizeof text, "%.1f GiB", mebibytes / 1024.0);
  return text;
}

// Says how much GPU memory one stream's images and filters take at this size
// and how much the device has free, so that the user can tell what to change.
std::string missingImagesText(int width, int height, const ZVK::SorvelaneModulesSettings& settings) {
  std::string text = "the GPU images and filters this frame needs could not be created; at " +
                     std::to_string(width) + " x " + std::to_string(height) + " they take about " +
                     memoryText(recordBytes(width, height, settings)) + " of GPU memory per render stream";
  size_t free = 0, total = 0;
  if (cudaMemGetInfo(&free, &total) == cudaSuccess) text += " (" + memoryText(free) + " free of " + memoryText(total) + ")";
  else cudaGetLastError();
  return text;
}

// A launch of the frame that was refused leaves its error in the thread's
// last error, unless a filter's own check took it already.
void failOnRefusedLaunches(bool filterFailed) {
  const cudaError_t refused = cudaGetLastError();
  checkCuda(refused, "CudaKernel", __LINE__);
  if (filterFailed || refused != cudaSuccess)
    throw GpuRenderError("a kernel launch or filter of this frame failed (see sorsor_cudaError.txt)");
}

} // namespace

void processFrameCuda(cudaStream_t stream, int width, int height, ZVK::SorvelaneModulesSettings settings,
                      const float4* src, float4* dst) {
  CudaStreamResources& resources = streamResources(stream);
  std::lock_guard<std::mutex> inUse(resources.inUse);
  // An error an earlier call left behind is not this frame's.
  cudaGetLastError();

  if (isBypassFrame(settings)) {
    // A bit-exact copy of the source: it uses nothing of the stream's record,
    // so it neither readies the record nor fails for what the record lacks.
    const FrameContext frame(stream, width, height, settings, resources);
    ZVK_LAUNCH(k_write_BuffToBuff<float4>, frame.grid, frame.block, 0, stream)(width, height, src, dst);
    failOnRefusedLaunches(false);
    return;
  }
  resources.prepare(stream, width, height, settings);
  const cudaError_t missing = resources.missingFor(stagesForFrame(settings));
  if (missing != cudaSuccess) {
    // What was made is given back, so that a frame on another stream, or the
    // next one on this stream, has the memory.
    resources.release(stream);
    throw GpuResourceError(missingImagesText(width, height, settings), missing == cudaErrorMemoryAllocation);
  }
  const FrameContext frame(stream, width, height, settings, resources);
  queueChain(frame, src, dst);
  failOnRefusedLaunches(frame.filterFailed);
}
