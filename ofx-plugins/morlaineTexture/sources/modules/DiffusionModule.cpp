#include "modules/DiffusionModule.h"

#include <initializer_list>

#include "modules/ModuleDefinitionHelpers.h"
#include "params/ParamHelpers.h"
#include "params/ValuesInRange.h"

namespace ZVK {

const std::string diffusionModuleId = "diffusion";
const std::string diffusionModuleLabel = "diffusion";

namespace {

const DoubleParamRow kGlowRows[] = {
    {"diffusion_radius", "radius", "", 5.0, 0.01, 20.0, 0.001},
    {"diffusion_strength", "strength", "", 1.0, 0.0, 2.0, 0.001},
    {"diffusion_radius_spread", "radius spread", "", 2.0, 1.0, 5.0, 0.001},
    {"diffusion_blend_spread", "blend spread", "", 2.0, 1.0, 5.0, 0.001},
    {"diffusion_halo_vs_flare", "halo vs flare", "", 0.0, -1.0, 1.0, 0.001},
};

const DoubleParamRow kColorEnhanceRows[] = {
    {"diffusion_color_enhance_sat", "saturation", "", 1.0, 0.0, 2.0, 0.001},
    {"diffusion_color_enhance_temp", "temperature", "", 0.0, -200.0, 200.0, 0.001},
    {"diffusion_color_enhance_tint", "tint", "", 0.0, -2.0, 2.0, 0.001},
};

} // namespace

void DiffusionModule::defineParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor*,
                                   OFX::GroupParamDescriptor* childPresetGroup) {
  OFX::GroupParamDescriptor* module = defineTextureModuleCommonParams(
      desc, childPresetGroup,
      {diffusionModuleId, diffusionModuleLabel, "DIFFUSION", "Diffusion module", "Enables/Disables diffusion module"});

  addDoubleParams(desc, module, kGlowRows, true);
  OFX::GroupParamDescriptor* colorEnhance = addSubGroup(desc, "diffusion_color_enhance_group", "higlight color enhance",
                                                        "higlight color enhance", module, false);
  addDoubleParams(desc, colorEnhance, kColorEnhanceRows, true);
}

DiffusionModule::DiffusionModule(BasePlugin* plugin, OFX::BooleanParam* enabled, OFX::StrChoiceParam* preset,
                                 OFX::StringParam* lastPreset, OFX::StrChoiceParam* recallPreset,
                                 OFX::DoubleParam* radius, OFX::DoubleParam* strength, OFX::DoubleParam* radiusSpread,
                                 OFX::DoubleParam* blendSpread, OFX::DoubleParam* haloVsFlare,
                                 OFX::DoubleParam* colorEnhanceSat, OFX::DoubleParam* colorEnhanceTemp,
                                 OFX::DoubleParam* colorEnhanceTint)
    : Module(plugin, enabled, preset, lastPreset, recallPreset),
      radiusParam(radius),
      strengthParam(strength),
      radius_spreadParam(radiusSpread),
      blend_spreadParam(blendSpread),
      halo_vs_flareParam(haloVsFlare),
      color_enhance_satParam(colorEnhanceSat),
      color_enhance_tempParam(colorEnhanceTemp),
      color_enhance_tintParam(colorEnhanceTint) {
  for (OFX::Param* param : std::initializer_list<OFX::Param*>{
           radiusParam, strengthParam, radius_spreadParam, blend_spreadParam, halo_vs_flareParam,
           color_enhance_satParam, color_enhance_tempParam, color_enhance_tintParam}) {
    registerParam(param, true, true, true);
  }
  finishSetup(diffusionModuleId, true);
}

DiffusionModuleSettings DiffusionModule::getSettings(double time) {
  DiffusionModuleSettings settings;
  settings.diffusionEnabled = isEnabledAtTime(time);
  settings.diffusionRadius = static_cast<float>(valueInRange(*radiusParam, time));
  settings.diffusionStrength = static_cast<float>(valueInRange(*strengthParam, time));
  settings.radiusSpread = static_cast<float>(valueInRange(*radius_spreadParam, time));
  settings.blendSpread = static_cast<float>(valueInRange(*blend_spreadParam, time));
  settings.haloVsFlare = static_cast<float>(valueInRange(*halo_vs_flareParam, time));
  settings.colorEnhanceSat = static_cast<float>(valueInRange(*color_enhance_satParam, time));
  settings.colorEnhanceTemp = static_cast<float>(valueInRange(*color_enhance_tempParam, time));
  settings.colorEnhanceTint = static_cast<float>(valueInRange(*color_enhance_tintParam, time));
  return settings;
}

} // namespace ZVK
