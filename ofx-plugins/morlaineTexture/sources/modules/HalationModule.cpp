#include "modules/HalationModule.h"

#include <initializer_list>

#include "modules/ModuleDefinitionHelpers.h"
#include "params/ParamHelpers.h"
#include "params/ValuesInRange.h"

namespace ZVK {

const std::string halationModuleId = "halation";
const std::string halationModuleLabel = "halation";

namespace {

const DoubleParamRow kMainRows[] = {
    {"halation_spatialStrength", "spatial spread", "", 2.0, 0.01, 5.0, 0.001},
    {"halation_blend", "global blend", "", 1.0, 0.0, 1.0, 0.001},
};

// Labels begin with U+0394 GREEK CAPITAL LETTER DELTA and a space.
const DoubleParamRow kAdvancedRows[] = {
    {"halation_deltaSat", "\u0394 sat", "", 0.68, 0.0, 1.0, 0.001},
    {"halation_deltaHue", "\u0394 hue", "", 0.0, -1.0, 1.0, 0.001},
    {"halation_deltaBrightness", "\u0394 brightness", "", 0.68, 0.0, 1.0, 0.001},
    {"halation_highlightSeparation", "highlight separation", "", 0.5, 0.0, 1.0, 0.001},
};

OFX::GroupParamDescriptor* defineAdvancedGroup(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& module) {
  OFX::GroupParamDescriptor* group = desc.defineGroupParam(halationModuleId + "_AdvancedGroup");
  OFX::PropertySet& props = group->getPropertySet();
  props.propSetString(kOfxParamPropParent, module.getName());
  props.propSetString(kOfxParamPropHint, "advanced halation settings");
  props.propSetString(kOfxPropLabel, "advanced");
  props.propSetInt(kOfxParamPropGroupOpen, 0);
  return group;
}

} // namespace

void HalationModule::defineParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor*,
                                  OFX::GroupParamDescriptor* childPresetGroup) {
  OFX::GroupParamDescriptor* module = defineTextureModuleCommonParams(
      desc, childPresetGroup,
      {halationModuleId, halationModuleLabel, "HALATION", "halation settings", "Enables/Disables halation module"});

  // Created enabled; the base class greys them while the module is off.
  addDoubleParams(desc, module, kMainRows, true);
  OFX::GroupParamDescriptor* advanced = defineAdvancedGroup(desc, *module);
  addDoubleParams(desc, advanced, kAdvancedRows, true);
  addBooleanParam(desc, advanced, "halation_showSelection", "show halation zone", "", false);
}

HalationModule::HalationModule(BasePlugin* plugin, OFX::BooleanParam* enabledParam, OFX::StrChoiceParam* presetParam,
                               OFX::StringParam* lastPresetParam, OFX::StrChoiceParam* recallPresetParam,
                               OFX::DoubleParam* spatialStrength, OFX::DoubleParam* blend, OFX::DoubleParam* deltaSat,
                               OFX::DoubleParam* deltaHue, OFX::DoubleParam* deltaBrightness,
                               OFX::DoubleParam* highlightSeparation, OFX::BooleanParam* showSelection)
    : Module(plugin, enabledParam, presetParam, lastPresetParam, recallPresetParam),
      spatialStrengthParam(spatialStrength),
      blendParam(blend),
      deltaSatParam(deltaSat),
      deltaHueParam(deltaHue),
      deltaBrightnessParam(deltaBrightness),
      highlightSeparationParam(highlightSeparation),
      showSelectionParam(showSelection) {
  for (OFX::Param* param : std::initializer_list<OFX::Param*>{spatialStrengthParam, blendParam, deltaSatParam,
                                                                deltaHueParam, deltaBrightnessParam,
                                                                highlightSeparationParam, showSelectionParam}) {
    registerParam(param, true, true, true);
  }
  finishSetup(halationModuleId, true);
}

HalationModuleSettings HalationModule::getSettings(double time) {
  HalationModuleSettings settings;
  settings.halationEnabled = isEnabledAtTime(time);
  settings.spatialStrength = static_cast<float>(valueInRange(*spatialStrengthParam, time));
  settings.halationBlend = static_cast<float>(valueInRange(*blendParam, time));
  settings.deltaSat = static_cast<float>(valueInRange(*deltaSatParam, time));
  settings.deltaHue = static_cast<float>(valueInRange(*deltaHueParam, time));
  settings.deltaBrightness = static_cast<float>(valueInRange(*deltaBrightnessParam, time));
  settings.showSelection = showSelectionParam->getValueAtTime(time);
  settings.highlightSeparation = static_cast<float>(valueInRange(*highlightSeparationParam, time));
  return settings;
}

} // namespace ZVK
