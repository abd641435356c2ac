#pragma once
// Carries one frame from the render action to the GPU: fills the settings
// record from the attached modules at the render time and hands it, with the
// host's CUDA stream and the two device images, to processFrameCuda.
#include <string>

#include "ofxsProcessor.h"
#include "settings/SorvelaneModulesSettings.h"

namespace ZVK {
class Module;
class GlobalSettingsModule;
class FreqSepModule;
class HalationModule;
class DiffusionModule;
class GrainModule;
} // namespace ZVK

class morlaineTextureProcessor : public OFX::ImageProcessor {
public:
  explicit morlaineTextureProcessor(OFX::ImageEffect& effect);
  ~morlaineTextureProcessor() override;

  void processImagesOpenCL() override;
  void processImagesCUDA() override;
  void processImagesMetal() override {}
  void multiThreadProcessImages(const OfxRectI&) override {}

  void setSrcImg(OFX::Image* image) { srcImage = image; }
  void setRenderTime(double time) { renderTime = time; }
  void setRenderScaleBelowOne(bool below) { renderScaleBelowOne = below; }
  // Attaches a module by its exact name; other names are ignored.
  void setModule(ZVK::Module* module, const std::string& name);

  // The record the CUDA path hands to the render function.
  ZVK::SorvelaneModulesSettings collectSettings();

private:
  // Tells the host why in a message, then fails the render with status.
  [[noreturn]] void failFrame(OfxStatus status, const std::string& reason);
  // Fails the frame unless image's rows are width float RGBA pixels each,
  // one right after the other, bottom row first (row bytes width x 16).
  void requirePackedRows(const OFX::Image& image, const char* which, int width);

  OFX::Image* srcImage = nullptr;
  ZVK::GlobalSettingsModule* globalSettingsModule = nullptr;
  ZVK::FreqSepModule* freqSepModule = nullptr;
  ZVK::HalationModule* halationModule = nullptr;
  ZVK::DiffusionModule* diffusionModule = nullptr;
  ZVK::GrainModule* grainModule = nullptr;
  bool renderScaleBelowOne = false;
  double renderTime = 0;
};
