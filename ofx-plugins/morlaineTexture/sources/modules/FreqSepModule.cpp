#include "modules/FreqSepModule.h"

#include <initializer_list>

#include "modules/ModuleDefinitionHelpers.h"
#include "params/ParamHelpers.h"
#include "params/ValuesInRange.h"

namespace ZVK {

const std::string freqSepModuleId = "freqSep";
const std::string freqSepModuleLabel = "spatial equalizer";

namespace {

const char* const kAdvancedHint = "advanced selection settings";

// Zone suffixes count in powers of two (1_1 .. 1_32), labels count 1 to 6.
const DoubleParamRow kGainRows[] = {
    {"freqSep_threshold", "frequency threshold", "modulation of the frequency areas", 4.0, 0.5, 8.0, 1.0},
    {"freqSep_gain1_1", "(fine) zone #1 gain", "", 0.0, -2.0, 2.0, 1.0},
    {"freqSep_gain1_2", "zone #2 gain", "", 0.0, -1.0, 1.0, 1.0},
    {"freqSep_gain1_4", "zone #3 gain", "", 0.0, -1.0, 1.0, 1.0},
    {"freqSep_gain1_8", "zone #4 gain", "", 0.0, -1.0, 1.0, 1.0},
    {"freqSep_gain1_16", "zone #5 gain", "", 0.0, -2.0, 2.0, 1.0},
    {"freqSep_gain1_32", "(coarse) zone #6 gain", "", 0.0, -2.0, 2.0, 1.0},
};

const DoubleParamRow kBlurRows[] = {
    {"freqSep_blur1_1", "blur strength #1", "", 0.165, 0.01, 2.0, 1.0},
    {"freqSep_blur1_2", "blur strength #2", "", 0.9, 0.5, 4.0, 1.0},
    {"freqSep_blur1_4", "blur strength #3", "", 2.0, 0.5, 8.0, 1.0},
    {"freqSep_blur1_8", "blur strength #4", "", 4.0, 0.5, 15.0, 1.0},
    {"freqSep_blur1_16", "blur strength #5", "", 10.0, 0.5, 30.0, 1.0},
    {"freqSep_blur1_32", "blur strength #6", "", 17.0, 0.5, 40.0, 1.0},
};

std::string showZoneHint() {
  const std::string paragraphEnd = std::string(45, ' ') + "\n\n";
  return "Will show frequency areas so that you can edit `Frequency threshold` (above) and `Blur strengths` "
         "(below)." +
         paragraphEnd +
         "Frequency threshold: allows you to easily adjust the start of the finer band (use `Show frequency "
         "#1`). It will affect all the other bands." +
         paragraphEnd +
         "Blur strengths: they are trickier to balance.\n"
         "You should start from the coarser band, showing the last area (`Show frequency #6`)\n"
         "and go back step by step to the finer zone (`Show frequency #1`).";
}

} // namespace

void FreqSepModule::defineParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor*,
                                 OFX::GroupParamDescriptor* childPresetGroup) {
  OFX::GroupParamDescriptor* module = defineTextureModuleCommonParams(
      desc, childPresetGroup,
      {freqSepModuleId, freqSepModuleLabel, "SPATIAL EQUALIZER",
       "Spatial equalizer module based on frequency separation", "Enables/Disables spatial equalizer module"});

  // Values start greyed out; the enabled switch and the band view drive them.
  addDoubleParams(desc, module, kGainRows, false);

  OFX::GroupParamDescriptor* advanced =
      addSubGroup(desc, "freqSep_advanced_Group", "selection settings", kAdvancedHint, module, false);
  OFX::GroupParamDescriptor* frequency =
      addSubGroup(desc, "freqSep_Advanced_Freq_Group", "frequency", kAdvancedHint, advanced, true);
  addBooleanParam(desc, frequency, "freqSep_showZone", "show frequency area", showZoneHint(), false);
  addIntParam(desc, frequency, "freqSep_showZoneInt", "Show frequency #",
              "Choose the frequency band to highlight (from finer to coarser band).", 1, 1, 6, false, false);
  addDoubleParams(desc, frequency, kBlurRows, false);

  OFX::GroupParamDescriptor* tone =
      addSubGroup(desc, "freqSep_Advanced_Tone_Group", "tone", kAdvancedHint, advanced, true);
  addBooleanParam(desc, tone, "freqSep_toneSelectBool", "apply mid select.", "Enable midtone selection threshold",
                  true);
  addDoubleParam(desc, tone, "freqSep_toneSelectVal", "bell curve narrowness", "", 20.0, 0.0, 200.0, 1.0, false);
  // Saved in presets and reset like the others, but no render step reads it,
  // so the user never sees it.
  addDoubleParam(desc, tone, "freqSep_toneSelectGamma", "mid select. gamma", "", 2.4, 1.1, 3.0, 1.0, false)
      ->setIsSecret(true);
  addDoubleParam(desc, tone, "freqSep_lumaBlend", "luma blend", "", 0.5, 0.0, 1.0, 1.0, false);
}

FreqSepModule::FreqSepModule(BasePlugin* plugin, OFX::BooleanParam* enabledParam, OFX::StrChoiceParam* presetParam,
                             OFX::StringParam* lastPresetParam, OFX::StrChoiceParam* recallPresetParam,
                             OFX::DoubleParam* gain1_1, OFX::DoubleParam* gain1_2, OFX::DoubleParam* gain1_4,
                             OFX::DoubleParam* gain1_8, OFX::DoubleParam* gain1_16, OFX::DoubleParam* gain1_32,
                             OFX::DoubleParam* threshold, OFX::BooleanParam* showZone, OFX::IntParam* showZoneInt,
                             OFX::DoubleParam* blur1_1, OFX::DoubleParam* blur1_2, OFX::DoubleParam* blur1_4,
                             OFX::DoubleParam* blur1_8, OFX::DoubleParam* blur1_16, OFX::DoubleParam* blur1_32,
                             OFX::BooleanParam* toneSelectBool, OFX::DoubleParam* toneSelectVal,
                             OFX::DoubleParam* toneSelectGamma, OFX::DoubleParam* lumaBlend)
    : Module(plugin, enabledParam, presetParam, lastPresetParam, recallPresetParam),
      gain1_1Param(gain1_1),
      gain1_2Param(gain1_2),
      gain1_4Param(gain1_4),
      gain1_8Param(gain1_8),
      gain1_16Param(gain1_16),
      gain1_32Param(gain1_32),
      thresholdParam(threshold),
      showZoneParam(showZone),
      showZoneIntParam(showZoneInt),
      blur1_1Param(blur1_1),
      blur1_2Param(blur1_2),
      blur1_4Param(blur1_4),
      blur1_8Param(blur1_8),
      blur1_16Param(blur1_16),
      blur1_32Param(blur1_32),
      toneSelectBoolParam(toneSelectBool),
      toneSelectValParam(toneSelectVal),
      toneSelectGammaParam(toneSelectGamma),
      lumaBlendParam(lumaBlend) {
  for (OFX::Param* param : std::initializer_list<OFX::Param*>{
           gain1_1Param, gain1_2Param, gain1_4Param, gain1_8Param, gain1_16Param, gain1_32Param, thresholdParam,
           showZoneParam, showZoneIntParam, blur1_1Param, blur1_2Param, blur1_4Param, blur1_8Param, blur1_16Param,
           blur1_32Param, toneSelectBoolParam, toneSelectValParam, toneSelectGammaParam, lumaBlendParam}) {
    registerParam(param, true, true, true);
  }
  finishSetup(freqSepModuleId, true);
}

void FreqSepModule::updateDependentParams() {
  // While the module is off the base class has already greyed everything.
  if (!isEnabled()) return;
  showZoneIntParam->setEnabled(showZoneParam->getValue());
}

FreqSepModuleSettings FreqSepModule::getSettings(double time) {
  FreqSepModuleSettings settings;
  settings.freqSepEnabled = isEnabledAtTime(time);
  settings.zoneGain1 = static_cast<float>(valueInRange(*gain1_1Param, time));
  settings.zoneGain2 = static_cast<float>(valueInRange(*gain1_2Param, time));
  settings.zoneGain3 = static_cast<float>(valueInRange(*gain1_4Param, time));
  settings.zoneGain4 = static_cast<float>(valueInRange(*gain1_8Param, time));
  settings.zoneGain5 = static_cast<float>(valueInRange(*gain1_16Param, time));
  settings.zoneGain6 = static_cast<float>(valueInRange(*gain1_32Param, time));
  settings.frequencyThreshold = static_cast<float>(valueInRange(*thresholdParam, time));
  settings.showZone = showZoneParam->getValueAtTime(time);
  settings.showZoneIndex = valueInRange(*showZoneIntParam, time);
  settings.blurStrength1 = static_cast<float>(valueInRange(*blur1_1Param, time));
  settings.blurStrength2 = static_cast<float>(valueInRange(*blur1_2Param, time));
  settings.blurStrength3 = static_cast<float>(valueInRange(*blur1_4Param, time));
  settings.blurStrength4 = static_cast<float>(valueInRange(*blur1_8Param, time));
  settings.blurStrength5 = static_cast<float>(valueInRange(*blur1_16Param, time));
  settings.blurStrength6 = static_cast<float>(valueInRange(*blur1_32Param, time));
  settings.toneSelectEnabled = toneSelectBoolParam->getValueAtTime(time);
  settings.toneSelectNarrowness = static_cast<float>(valueInRange(*toneSelectValParam, time));
  settings.lumaBlend = static_cast<float>(valueInRange(*lumaBlendParam, time));
  return settings;
}

} // namespace ZVK
