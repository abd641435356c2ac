#include "processors/morlaineTextureProcessor.h"

#include "modules/DiffusionModule.h"
#include "modules/FreqSepModule.h"
#include "modules/GlobalSettingsModule.h"
#include "modules/GrainModule.h"
#include "modules/HalationModule.h"
#include "PluginIdentity.h"
#include "ofxGPURender.h"
#include "ofxsLog.h"
#include "processors/cuda/CudaKernel.h"

morlaineTextureProcessor::morlaineTextureProcessor(OFX::ImageEffect& effect) : OFX::ImageProcessor(effect) {}

morlaineTextureProcessor::~morlaineTextureProcessor() = default;

void morlaineTextureProcessor::setModule(ZVK::Module* module, const std::string& name) {
  if (name == "globalSettings") globalSettingsModule = static_cast<ZVK::GlobalSettingsModule*>(module);
  else if (name == "freqSep") freqSepModule = static_cast<ZVK::FreqSepModule*>(module);
  else if (name == "halation") halationModule = static_cast<ZVK::HalationModule*>(module);
  else if (name == "diffusion") diffusionModule = static_cast<ZVK::DiffusionModule*>(module);
  else if (name == "grain") grainModule = static_cast<ZVK::GrainModule*>(module);
}

void morlaineTextureProcessor::processImagesOpenCL() {
  OFX::Log::print("processImagesOpenCL not implemented");
  throw OFX::Exception::Suite(kOfxStatErrUnsupported, "OpenCL rendering");
}

ZVK::SorvelaneModulesSettings morlaineTextureProcessor::collectSettings() {
  ZVK::SorvelaneModulesSettings settings;
  if (globalSettingsModule != nullptr) settings.globalSettings = globalSettingsModule->getSettings(renderTime);
  if (freqSepModule != nullptr) settings.freqSep = freqSepModule->getSettings(renderTime);
  if (halationModule != nullptr) settings.halation = halationModule->getSettings(renderTime);
  if (diffusionModule != nullptr) settings.diffusion = diffusionModule->getSettings(renderTime);
  if (grainModule != nullptr) {
    settings.grain = grainModule->getSettings(renderTime);
    settings.grain.grainTime = static_cast<float>(renderTime);
  }
  settings.renderScaleBelowOne = renderScaleBelowOne;
  return settings;
}

void morlaineTextureProcessor::failFrame(OfxStatus status, const std::string& reason) {
  effect_.sendMessage(OFX::Message::eMessageError, "", std::string(Sorvelane::kPluginName) + ": " + reason);
  throw OFX::Exception::Suite(status, reason);
}

void morlaineTextureProcessor::requirePackedRows(const OFX::Image& image, const char* which, int width) {
  const long long packed = static_cast<long long>(width) * static_cast<long long>(4 * sizeof(float)); // RGBA
  if (image.getRowBytes() == packed) return;
  failFrame(kOfxStatErrImageFormat, std::string("the ") + which + " image's row bytes are " +
                                        std::to_string(image.getRowBytes()) + ", not the " + std::to_string(packed) +
                                        " its " + std::to_string(width) +
                                        " float RGBA pixels take: only rows packed bottom to top are rendered");
}

void morlaineTextureProcessor::processImagesCUDA() {
  const OfxRectI& bounds = srcImage->getBounds();
  const int width = bounds.x2 - bounds.x1;
  const int height = bounds.y2 - bounds.y1;
  const OfxRectI& dstBounds = dstImg_->getBounds();
  // The render writes a whole source-sized frame into the output.
  if (dstBounds.x2 - dstBounds.x1 != width || dstBounds.y2 - dstBounds.y1 != height)
    throw OFX::Exception::Suite(kOfxStatErrImageFormat, "source and output images differ in size");
  // The kernels take pixel (x, y) at y * width + x: padded rows, or rows
  // stored top row first, would be read and written as a wrong picture.
  requirePackedRows(*srcImage, "source", width);
  requirePackedRows(*dstImg_, "output", width);

  const ZVK::SorvelaneModulesSettings settings = collectSettings();
  try {
    processFrameCuda(static_cast<cudaStream_t>(pCudaStream_), width, height, settings,
                     static_cast<const float4*>(srcImage->getPixelData()),
                     static_cast<float4*>(dstImg_->getPixelData()));
  } catch (const GpuResourceError& error) {
    failFrame(error.outOfMemory ? kOfxStatGPUOutOfMemory : kOfxStatGPURenderFailed, error.what());
  } catch (const GpuRenderError& error) {
    failFrame(kOfxStatGPURenderFailed, error.what());
  }
}
