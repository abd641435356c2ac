#include "modules/GlobalSettingsModule.h"

#include <cstdio>
#include <initializer_list>

#include "modules/ModuleDefinitionHelpers.h"
#include "params/ParamHelpers.h"
#include "params/ValuesInRange.h"

namespace ZVK {

const std::string globalSettingsModuleId = "globalSettings";
const std::vector<float> resolutionFactorList = {0.667f, 1.0f, 2.0f, 4.0f};
const std::vector<float> aspectRatioList = {1.33f, 1.66f, 1.78f, 1.85f, 2.0f, 2.35f, 2.39f, 2.4f};

namespace {

const int kResolutionCustom = 4;
const int kRoiNone = 0;
const int kRoiCustom = 9;

const char* const kCmsHint =
    "List of embedded colourspace transforms:\n"
    "DaV | xxx\t\tEmbedded DaVinci color management\n"
    "\t\t\t(RCM with DaV Wide Gamut Intermediate)\n"
    "ARRI ALF3\t\tLogC3 / ARRI Wide Gamut 3\n"
    "ARRI ALF4\t\tLogC4 / ARRI Wide Gamut 4\n"
    "RED IPP2\t\tLog3G10 / REDWideGamutRGB\n"
    "Sony\t\t\tS-Log3 / S-Gamut3.Cine\n"
    "Panasonic\t\tV-Log / V-Gamut\n"
    "BlackMagic Gen.5\t\tGen.5 Film curve / Blackmagic Wide Gamut RGB\n"
    "\n"
    "All embedded colourspace transforms are back and forth transforms. Pixel data are carried in and out as "
    "tagged here.";

const std::vector<std::string> kCmsOptions = {
    "DaV | ACES Color Managed (ACEScct)", "DaV | DaVinci RCM (HDR)", "ARRI ALF3", "ARRI ALF4", "RED IPP2", "Sony",
    "Panasonic", "Blackmagic Gen.5"};

const std::vector<std::string> kResolutionOptions = {"720p", "HD / 2K", "UHD / 4K", "Ultra High Res (8K)",
                                                     "custom"};

// "none", each ratio of the list as "%f" cut to four characters ("2.00"), "custom".
std::vector<std::string> roiOptions() {
  std::vector<std::string> options{"none"};
  for (float ratio : aspectRatioList) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(ratio));
    options.push_back(std::string(text).substr(0, 4));
  }
  options.push_back("custom");
  return options;
}

bool isListedResolution(int choice) { return choice >= 0 && choice < kResolutionCustom; }
bool isListedRatio(int choice) { return choice > kRoiNone && choice < kRoiCustom; }

} // namespace

void GlobalSettingsModule::defineParams(OFX::ImageEffectDescriptor& desc) {
  OFX::GroupParamDescriptor* module = addModuleGroup(desc, globalSettingsModuleId, "GLOBAL SETTINGS");
  OFX::GroupParamDescriptor* cms = addSubGroup(desc, "gsColorManagementParamsGPD", "color management", nullptr,
                                               module, true);
  OFX::GroupParamDescriptor* resolution =
      addSubGroup(desc, "gsResolutionParamsGPD", "resolution factor", nullptr, module, true);
  OFX::GroupParamDescriptor* roi = addSubGroup(desc, "gsRoiParamsGPD", "region of interest", nullptr, module, true);

  addBooleanParam(desc, cms, "globalSettings_cmsEnabled", "internal color management",
                  "Enables/disables internal plugin color management.", false);
  addChoiceParam(desc, cms, "globalSettings_cmsChoices", "i/o colorspace", kCmsHint, kCmsOptions, 0);

  addChoiceParam(desc, resolution, "globalSettings_resolution", "resolution",
                 "Set project resolution to apply resolution adptation on textural effects.", kResolutionOptions, 1);
  addDoubleParam(desc, resolution, "globalSettings_resolutionCustom", "custom resolution", "", 1.0, 0.6, 8.0, 0.0,
                 false);

  addBooleanParam(desc, roi, "globalSettings_roiEnabled", "enables region of interest", "Show region of interest",
                  false);
  addChoiceParam(desc, roi, "globalSettings_roi", "output ratio",
                 "Set region of interest by ratio : defines the area of the image that is actually image (to "
                 "exclude blanking from textural effects).",
                 roiOptions(), 0);
  addDoubleParam(desc, roi, "globalSettings_roiCustom", "custom ratio", "", 1.0, 0.01, 5.0, 0.0, false);
  addBooleanParam(desc, roi, "globalSettings_roiShow", "show image borders", "Show region of interest", false);

  OFX::GroupParamDescriptor* transform =
      addSubGroup(desc, "gsRoiTransformGPD", "region transform", nullptr, roi, false);
  static const DoubleParamRow transformRows[] = {
      {"globalSettings_roiZoom", "zoom", "", 1.0, 1.0, 4.0, 0.0},
      {"globalSettings_roiOffsetWidth", "offset width", "", 0.0, -0.5, 0.5, 0.0},
      {"globalSettings_roiOffsetHeight", "offset height", "", 0.0, -0.5, 0.5, 0.0},
  };
  addDoubleParams(desc, transform, transformRows, false);
}

GlobalSettingsModule::GlobalSettingsModule(BasePlugin* plugin, OFX::BooleanParam* cmsEnabled,
                                           OFX::ChoiceParam* cmsChoices, OFX::ChoiceParam* resolution,
                                           OFX::DoubleParam* resolutionCustom, OFX::BooleanParam* roiEnabled,
                                           OFX::ChoiceParam* roi, OFX::DoubleParam* roiCustom,
                                           OFX::DoubleParam* roiZoom, OFX::DoubleParam* roiOffsetWidth,
                                           OFX::DoubleParam* roiOffsetHeight, OFX::BooleanParam* roiShow)
    : Module(plugin),
      cmsEnabledParam(cmsEnabled),
      cmsChoicesParam(cmsChoices),
      resolutionParam(resolution),
      resolutionCustomParam(resolutionCustom),
      roiEnabledParam(roiEnabled),
      roiParam(roi),
      roiCustomParam(roiCustom),
      roiShowParam(roiShow),
      roiZoomParam(roiZoom),
      roiOffsetWidthParam(roiOffsetWidth),
      roiOffsetHeightParam(roiOffsetHeight) {
  for (OFX::Param* param : std::initializer_list<OFX::Param*>{
           cmsEnabledParam, cmsChoicesParam, resolutionParam, resolutionCustomParam, roiEnabledParam, roiParam,
           roiCustomParam, roiShowParam, roiZoomParam, roiOffsetWidthParam, roiOffsetHeightParam}) {
    registerParam(param, true, true, true);
  }
  // No presets; this ends in updateDependentParams with every cache unset.
  finishSetup(globalSettingsModuleId, false);
}

bool GlobalSettingsModule::isEnabledAtTime(double time) {
  if (roiParam->getValueAtTime(time) <= kRoiNone) return false;
  return roiEnabledParam->getValueAtTime(time);
}

namespace {
// Remembers value in last and tells whether it differs from what was there.
// Relaxed loads and stores: plain moves, no fence (see the header for why).
bool remembersNew(std::atomic<int>& last, int value) {
  if (last.load(std::memory_order_relaxed) == value) return false;
  last.store(value, std::memory_order_relaxed);
  return true;
}
} // namespace

void GlobalSettingsModule::updateDependentParams() {
  const int resolutionIsCustom = resolutionParam->getValue() == kResolutionCustom ? 1 : 0;
  if (remembersNew(lastResolutionIsCustom, resolutionIsCustom))
    resolutionCustomParam->setEnabled(resolutionIsCustom != 0);

  const int roiEnabled = roiEnabledParam->getValue() ? 1 : 0;
  const int roiChoice = roiParam->getValue();
  const bool roiEnabledChanged = remembersNew(lastRoiEnabled, roiEnabled);
  if (remembersNew(lastRoiChoiceShown, roiChoice) || roiEnabledChanged) {
    const bool enabled = roiEnabled != 0;
    roiParam->setEnabled(enabled);
    roiZoomParam->setEnabled(enabled);
    roiOffsetWidthParam->setEnabled(enabled);
    roiOffsetHeightParam->setEnabled(enabled);
    roiShowParam->setEnabled(enabled);
    roiCustomParam->setEnabled(roiChoice == kRoiCustom && enabled);
  }

  const int cmsEnabled = cmsEnabledParam->getValue() ? 1 : 0;
  if (remembersNew(lastCmsEnabled, cmsEnabled)) cmsChoicesParam->setEnabled(cmsEnabled != 0);
}

GlobalSettingsModuleSettings GlobalSettingsModule::getSettings(double time) {
  GlobalSettingsModuleSettings settings;
  settings.cmsEnabled = cmsEnabledParam->getValueAtTime(time);
  settings.cmsChoice = valueInRange(*cmsChoicesParam, time);
  settings.roiActive = isEnabledAtTime(time);

  // A list entry is turned into its value once, on the first frame after the
  // choice changed, and written into the custom parameter; from then on (and
  // with "custom") the custom parameter is the value. The last choice is
  // remembered whatever it was, so that coming back from "custom" to the
  // entry chosen before writes the list value again instead of keeping an
  // edited custom value under the entry's name.
  const int resolution = valueInRange(*resolutionParam, time);
  if (remembersNew(lastResolutionChoice, resolution) && isListedResolution(resolution)) {
    settings.resolutionFactor = resolutionFactorList[static_cast<size_t>(resolution)];
    resolutionCustomParam->setValue(static_cast<double>(settings.resolutionFactor));
  } else {
    settings.resolutionFactor = static_cast<float>(valueInRange(*resolutionCustomParam, time));
  }

  const int ratio = valueInRange(*roiParam, time);
  if (remembersNew(lastRoiChoice, ratio) && isListedRatio(ratio)) {
    settings.roiRatio = aspectRatioList[static_cast<size_t>(ratio - 1)];
    roiCustomParam->setValue(static_cast<double>(settings.roiRatio));
  } else {
    settings.roiRatio = static_cast<float>(valueInRange(*roiCustomParam, time));
  }

  settings.roiZoom = static_cast<float>(valueInRange(*roiZoomParam, time));
  settings.roiOffsetWidth = static_cast<float>(valueInRange(*roiOffsetWidthParam, time));
  settings.roiOffsetHeight = static_cast<float>(valueInRange(*roiOffsetHeightParam, time));
  settings.roiShow = roiShowParam->getValueAtTime(time);
  return settings;
}

} // namespace ZVK
