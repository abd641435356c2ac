#include "sorvelanev05_PluginFactory.h"

#include <memory>
#include <string>

#include "PluginIdentity.h"
#include "modules/DiffusionModule.h"
#include "modules/FreqSepModule.h"
#include "modules/GlobalSettingsModule.h"
#include "modules/GrainModule.h"
#include "modules/HalationModule.h"
#include "morlaineTexturePlugin.h"
#include "params/ParamHelpers.h"
#include "platform/PathSeparator.h"
#include "presets/PresetParams.h"

sorvelanev05_PluginFactory::sorvelanev05_PluginFactory()
    : OFX::PluginFactoryHelper<sorvelanev05_PluginFactory>(Sorvelane::kPluginIdentifier, Sorvelane::kPluginVersionMajor,
                                                           Sorvelane::kPluginVersionMinor) {}

// The order of these calls is the order hosts see the properties in.
void sorvelanev05_PluginFactory::describe(OFX::ImageEffectDescriptor& desc) {
  // The preset selectors are string choices; without them describe-in-context
  // would fail later with a bare status.
  if (!OFX::hostSupportsStrChoice()) {
    throw OFX::Exception::HostInadequate(std::string(Sorvelane::kPluginName) +
                                         " needs string choice parameters (OfxParamHostPropSupportsStrChoice, "
                                         "OpenFX 1.5), which this host does not offer");
  }
  desc.setLabels(Sorvelane::kPluginLabel, Sorvelane::kPluginLabel, Sorvelane::kPluginLabel);
  desc.setPluginGrouping(Sorvelane::kPluginGrouping);
  desc.setPluginDescription(Sorvelane::kPluginDescription);

  desc.addSupportedContext(OFX::eContextFilter);
  desc.addSupportedContext(OFX::eContextGeneral);
  desc.addSupportedBitDepth(OFX::eBitDepthFloat);

  desc.setSingleInstance(false);
  desc.setHostFrameThreading(false);
  desc.setSupportsMultiResolution(false);
  desc.setSupportsTiles(false);
  desc.setTemporalClipAccess(false);
  desc.setRenderTwiceAlways(false);
  desc.setSupportsMultipleClipPARs(false);

  // Every frame is rendered by CUDA kernels queued on the host's stream.
  desc.setSupportsOpenCLRender(false);
  desc.setSupportsCudaRender(true);
  desc.setSupportsCudaStream(true);
  desc.setNoSpatialAwareness(false);
}

// Filter and General get the same clips and parameters.
void sorvelanev05_PluginFactory::describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  OFX::ClipDescriptor* source = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
  source->addSupportedComponent(OFX::ePixelComponentRGBA);
  source->setTemporalClipAccess(false);
  source->setSupportsTiles(false);
  source->setIsMask(false);

  // Alpha is offered so hosts can connect such an output; the render refuses it.
  OFX::ClipDescriptor* output = desc.defineClip(kOfxImageEffectOutputClipName);
  output->addSupportedComponent(OFX::ePixelComponentRGBA);
  output->addSupportedComponent(OFX::ePixelComponentAlpha);
  output->setSupportsTiles(false);

  // Parameter groups appear in this order: look presets, global settings,
  // spatial equalizer, halation, diffusion, grain.
  OFX::GroupParamDescriptor* childPresets = ZVK::describeGlobalPresets(desc);
  ZVK::GlobalSettingsModule::defineParams(desc);
  ZVK::FreqSepModule::defineParams(desc, nullptr, childPresets);
  ZVK::HalationModule::defineParams(desc, nullptr, childPresets);
  ZVK::DiffusionModule::defineParams(desc, nullptr, childPresets);
  ZVK::GrainModule::defineParams(desc, nullptr, childPresets);

  // The bundle folder as the host reports it, kept in a hidden parameter so
  // every instance (and a project restored later) knows where its files are.
  const std::string bundlePath = desc.getPluginFilePath() + ZVK::Platform::kPathSeparator;
  ZVK::addStringParam(desc, nullptr, "settings_bundleAbsPath", "", "", bundlePath, true);
}

OFX::ImageEffect* sorvelanev05_PluginFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) {
  return new morlaineTexturePlugin(handle, Sorvelane::kPluginName);
}

namespace OFX {
namespace Plugin {
void getPluginIDs(PluginFactoryArray& ids) {
  static sorvelanev05_PluginFactory factory;
  ids.push_back(&factory);
}
} // namespace Plugin
} // namespace OFX
