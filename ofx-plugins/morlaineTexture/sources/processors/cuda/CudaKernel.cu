// The per-frame render function and the kernels it launches. Every kernel of
// the plug-in is compiled in this one translation unit.
#include "processors/cuda/CudaKernel.h"

#include <zvk_launch.h>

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
  ZVK_LAUNCH(k_outModule, frame.grid, frame.block, 0, frame.stream)
  (frame.width, frame.height, r.workImage->surface, dst, frame.settings);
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
  if (missing != cudaSuccess)
    throw GpuResourceError("the GPU images and filters this frame needs could not be created",
                           missing == cudaErrorMemoryAllocation);
  const FrameContext frame(stream, width, height, settings, resources);
  queueChain(frame, src, dst);
  failOnRefusedLaunches(frame.filterFailed);
}
