#include "modules/GrainModule.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "modules/GrainCuratedColors.h"
#include "modules/ModuleDefinitionHelpers.h"
#include "params/ParamHelpers.h"
#include "params/ValuesInRange.h"

namespace ZVK {

const std::string grainModuleId = "grain";
const std::string grainModuleLabel = "grain";

namespace {

const double kIncrement = 0.001;

const DoubleParamRow kShapeRows[] = {
    {"grain_grainSpatialGlobalOffset", "grain softness",
     "Grain spatial spread (global offset, all color layers impacted)", 0.5, 0.001, 1.0, kIncrement},
    {"grain_grainCorrelationCoeff", "dye coupler", "Color layers correlation", 1.0, 0.00001, 1.0, kIncrement},
    {"grain_grainSize", "grain size", "Grain size", 1.2, 0.5, 2.0, kIncrement},
};

const DoubleParamRow kBlendRows[] = {
    {"grain_grainBlend", "grain global blend", "Grain global blend", 0.5, 0.0, 2.0, kIncrement},
    {"grain_grainLuma0", "grain < -2EV", "Grain blend for exposures below -2EV", 0.5, 0.0, 1.0, kIncrement},
    {"grain_grainLuma1", "grain -2EV > +0EV", "Grain blend for exposures between -2EV and +0EV", 0.5, 0.0, 1.0,
     kIncrement},
    {"grain_grainLuma2", "grain +0EV > +2EV", "Grain blend for exposures between +0EV and +2EV", 0.5, 0.0, 1.0,
     kIncrement},
    {"grain_grainLuma3", "grain +2EV > +4EV", "Grain blend for exposures between +2EV and +4EV", 0.5, 0.0, 1.0,
     kIncrement},
    {"grain_grainLuma4", "grain +4EV > +6EV", "Grain blend for exposures between +4EV and +6EV", 0.5, 0.0, 1.0,
     kIncrement},
    {"grain_grainEdgeBlend", "grain edge gradient", "Grain edge modifier", 0.4, -1.0, 1.0, kIncrement},
    {"grain_grainEdgeBlur", "grain edge blur", "Grain edge blur", 0.1, 0.1, 10.0, kIncrement},
};

const DoubleParamRow kDisparityRows[] = {
    {"grain_grainSeparationStrength", "low light grain size",
     "Grain disparity between regular sized grains and fine sized grains according to image luminance", 1.2, 1.0,
     1.5, kIncrement},
    {"grain_grainSeparationPivot", "low light threshold",
     "Grain separation tone pivot between regular sized grains and fine sized grains", 0.055, 0.0, 0.4, kIncrement},
};

// The six vertices of the colour transform, in the order R, G, B, C, M, Y.
struct TetraVertex {
  const char* letter;
  const char* labelName; // in labels: "hue (red)"
  const char* hintName;  // in hints: "Red hue"
};
const TetraVertex kTetraVertices[6] = {{"R", "red", "Red"},    {"G", "green", "Green"},
                                       {"B", "blue", "Blue"},  {"C", "cyan", "Cyan"},
                                       {"M", "magenta", "Magenta"}, {"Y", "yellow", "Yellow"}};

// Hue then saturation of each vertex; the defaults are the "35mm A" set,
// which is also the curated choice's default.
void defineTetraParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* group) {
  const GrainCuratedColorSet& defaults = grainCuratedColorSet(kGrainCurated35mmA);
  for (int i = 0; i < 6; ++i) {
    const TetraVertex& vertex = kTetraVertices[i];
    addDoubleParam(desc, group, std::string("grain_grainTetraHue") + vertex.letter,
                   std::string("hue (") + vertex.labelName + ")", std::string(vertex.hintName) + " hue", defaults.hue[i],
                   -1.0, 1.0, kIncrement, true);
    addDoubleParam(desc, group, std::string("grain_grainTetraSat") + vertex.letter,
                   std::string("sat (") + vertex.labelName + ")", std::string(vertex.hintName) + " saturation",
                   defaults.sat[i], 0.0, 1.0, kIncrement, true);
  }
}

void defineVisualizationParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* module) {
  addBooleanParam(desc, module, "grain_grainVisuEnabled", "visualize grain", "Enables/Disables grain visualization",
                  false);
  addChoiceParam(desc, module, "grain_grainVisualizeOptions", "visualize options", "Options for visualizing grain",
                 {"solid grey", "gradient", "solid color", "edge gradient"}, 0);
  addDoubleParam(desc, module, "grain_grainVisuSolid", "solid color", "Solid color for visualization", 0.414, 0.0,
                 1.0, kIncrement, true);
}

void defineGenerationParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* group) {
  addIntParam(desc, group, "grain_grainTimeStep", "grain timestep", "Generate grain every X images.", 1, 1, 25, true,
              true);
  addIntParam(desc, group, "grain_grainTimeOffset", "grain timestep offset",
              "Offsets first grain generation trigger (by X images).", 0, 0, 24, true, true);
  addIntParam(desc, group, "grain_grainSeed", "grain seed", "Grain pseudo-random seed", 0, 0, 32767, true, true);
}

} // namespace

void GrainModule::defineParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor*,
                               OFX::GroupParamDescriptor* childPresetGroup) {
  OFX::GroupParamDescriptor* module = defineTextureModuleCommonParams(
      desc, childPresetGroup,
      {grainModuleId, grainModuleLabel, "GRAIN", "Grain module", "Enables/Disables grain module"});

  addDoubleParams(desc, module, kShapeRows, true);

  OFX::GroupParamDescriptor* blend =
      addSubGroup(desc, "grain_grainBlend_group", "grain blend", "Grain blend parameters", module, true);
  addDoubleParams(desc, blend, kBlendRows, true);

  OFX::GroupParamDescriptor* color =
      addSubGroup(desc, "grain_grainColor_group", "grain color", "Grain color parameters", module, true);
  addDoubleParam(desc, color, "grain_grainGlobalSat", "grain saturation", "Grain global color saturation", 1.0, 0.0,
                 2.0, kIncrement, true);
  addChoiceParam(desc, color, "grain_grainCuratedColorsChoice", "grain curated color mix",
                 "Curated parametrization for grain color (blendable)", {"35mm A", ">> advanced"},
                 kGrainCurated35mmA);
  addDoubleParam(desc, color, "grain_grainCuratedBlend", "grain curated mix blend",
                 "Curated parametrization mix for grain color (0.0 = no color modification)", 1.0, 0.0, 1.0,
                 kIncrement, true);

  OFX::GroupParamDescriptor* disparity =
      addSubGroup(desc, "grain_grainDisparity_group", "grain disparity", "Grain disparity parameters", module, true);
  addDoubleParams(desc, disparity, kDisparityRows, true);

  defineVisualizationParams(desc, module);

  OFX::GroupParamDescriptor* advanced =
      addSubGroup(desc, "grain_grainAdvanced_group", "advanced", "Grain advanced parameters", module, false);
  OFX::GroupParamDescriptor* advancedColor = addSubGroup(desc, "grain_Advanced_Color_group", "grain color options",
                                                         "Grain colors advanced parameters", advanced, true);
  defineTetraParams(desc, advancedColor);
  OFX::GroupParamDescriptor* generation =
      addSubGroup(desc, "grain_Advanced_Generation_group", "grain generation options",
                  "Grain advanced generation options", advanced, true);
  defineGenerationParams(desc, generation);
}

GrainModule::GrainModule(BasePlugin* plugin, OFX::BooleanParam* enabledParam, OFX::StrChoiceParam* presetParam,
                         OFX::StringParam* lastPresetParam, OFX::StrChoiceParam* recallPresetParam,
                         OFX::DoubleParam* grainSpatialGlobalOffset, OFX::DoubleParam* grainCorrelationCoeff,
                         OFX::DoubleParam* grainSize, OFX::IntParam* grainSeed, OFX::DoubleParam* grainLuma0,
                         OFX::DoubleParam* grainLuma1, OFX::DoubleParam* grainLuma2, OFX::DoubleParam* grainLuma3,
                         OFX::DoubleParam* grainLuma4, OFX::DoubleParam* grainEdgeBlend,
                         OFX::DoubleParam* grainEdgeBlur, OFX::DoubleParam* grainBlend,
                         OFX::DoubleParam* grainGlobalSat, OFX::ChoiceParam* grainCuratedColorsChoice,
                         OFX::DoubleParam* grainCuratedBlend, OFX::DoubleParam* grainTetraHueR,
                         OFX::DoubleParam* grainTetraHueG, OFX::DoubleParam* grainTetraHueB,
                         OFX::DoubleParam* grainTetraHueC, OFX::DoubleParam* grainTetraHueM,
                         OFX::DoubleParam* grainTetraHueY, OFX::DoubleParam* grainTetraSatR,
                         OFX::DoubleParam* grainTetraSatG, OFX::DoubleParam* grainTetraSatB,
                         OFX::DoubleParam* grainTetraSatC, OFX::DoubleParam* grainTetraSatM,
                         OFX::DoubleParam* grainTetraSatY, OFX::DoubleParam* grainSeparationStrength,
                         OFX::DoubleParam* grainSeparationPivot, OFX::BooleanParam* grainVisuEnabled,
                         OFX::ChoiceParam* grainVisualizeOptions, OFX::DoubleParam* grainVisuSolid,
                         OFX::IntParam* grainTimeStep, OFX::IntParam* grainTimeOffset)
    : Module(plugin, enabledParam, presetParam, lastPresetParam, recallPresetParam),
      grainSpatialGlobalOffsetParam(grainSpatialGlobalOffset),
      grainCorrelationCoeffParam(grainCorrelationCoeff),
      grainSizeParam(grainSize),
      grainSeedParam(grainSeed),
      grainLuma0Param(grainLuma0),
      grainLuma1Param(grainLuma1),
      grainLuma2Param(grainLuma2),
      grainLuma3Param(grainLuma3),
      grainLuma4Param(grainLuma4),
      grainEdgeBlendParam(grainEdgeBlend),
      grainEdgeBlurParam(grainEdgeBlur),
      grainBlendParam(grainBlend),
      grainGlobalSatParam(grainGlobalSat),
      grainCuratedColorsChoiceParam(grainCuratedColorsChoice),
      grainCuratedBlendParam(grainCuratedBlend),
      grainTetraHueRParam(grainTetraHueR),
      grainTetraHueGParam(grainTetraHueG),
      grainTetraHueBParam(grainTetraHueB),
      grainTetraHueCParam(grainTetraHueC),
      grainTetraHueMParam(grainTetraHueM),
      grainTetraHueYParam(grainTetraHueY),
      grainTetraSatRParam(grainTetraSatR),
      grainTetraSatGParam(grainTetraSatG),
      grainTetraSatBParam(grainTetraSatB),
      grainTetraSatCParam(grainTetraSatC),
      grainTetraSatMParam(grainTetraSatM),
      grainTetraSatYParam(grainTetraSatY),
      grainSeparationStrengthParam(grainSeparationStrength),
      grainSeparationPivotParam(grainSeparationPivot),
      grainVisuEnabledParam(grainVisuEnabled),
      grainVisualizeOptionsParam(grainVisualizeOptions),
      grainVisuSolidParam(grainVisuSolid),
      grainTimeStepParam(grainTimeStep),
      grainTimeOffsetParam(grainTimeOffset) {
  // The look itself: saved in presets, greyed with the module, reset.
  for (OFX::Param* param : std::initializer_list<OFX::Param*>{
           grainSpatialGlobalOffsetParam, grainCorrelationCoeffParam, grainSizeParam, grainSeedParam,
           grainLuma0Param, grainLuma1Param, grainLuma2Param, grainLuma3Param, grainLuma4Param, grainEdgeBlendParam,
           grainEdgeBlurParam, grainBlendParam, grainGlobalSatParam, grainCuratedColorsChoiceParam,
           grainCuratedBlendParam, grainTetraHueRParam, grainTetraHueGParam, grainTetraHueBParam,
           grainTetraHueCParam, grainTetraHueMParam, grainTetraHueYParam, grainTetraSatRParam, grainTetraSatGParam,
           grainTetraSatBParam, grainTetraSatCParam, grainTetraSatMParam, grainTetraSatYParam,
           grainSeparationStrengthParam, grainSeparationPivotParam}) {
    registerParam(param, true, true, true);
  }
  // Viewing aids are not part of a look.
  for (OFX::Param* param :
       std::initializer_list<OFX::Param*>{grainVisuEnabledParam, grainVisualizeOptionsParam, grainVisuSolidParam}) {
    registerParam(param, false, true, true);
  }
  // Timing belongs to the edit, not the look, and stays editable while the
  // module is off.
  for (OFX::Param* param : std::initializer_list<OFX::Param*>{grainTimeStepParam, grainTimeOffsetParam}) {
    registerParam(param, false, false, true);
  }
  finishSetup(grainModuleId, true);
}

GrainModuleSettings GrainModule::getSettings(double time) {
  GrainModuleSettings settings;
  settings.grainEnabled = isEnabledAtTime(time);
  settings.grainSpatialGlobalOffset = static_cast<float>(valueInRange(*grainSpatialGlobalOffsetParam, time));
  settings.grainDecorrelation = static_cast<float>(1.0 - valueInRange(*grainCorrelationCoeffParam, time));
  settings.grainSize = static_cast<float>(valueInRange(*grainSizeParam, time));
  settings.grainSeed = valueInRange(*grainSeedParam, time);
  settings.grainLuma0 = static_cast<float>(valueInRange(*grainLuma0Param, time) / 10.0);
  settings.grainLuma1 = static_cast<float>(valueInRange(*grainLuma1Param, time) / 10.0);
  settings.grainLuma2 = static_cast<float>(valueInRange(*grainLuma2Param, time) / 10.0);
  settings.grainLuma3 = static_cast<float>(valueInRange(*grainLuma3Param, time) / 10.0);
  settings.grainLuma4 = static_cast<float>(valueInRange(*grainLuma4Param, time) / 10.0);
  settings.grainEdgeBlend = static_cast<float>(valueInRange(*grainEdgeBlendParam, time));
  settings.grainEdgeBlur = static_cast<float>(valueInRange(*grainEdgeBlurParam, time));
  settings.grainBlend = static_cast<float>(valueInRange(*grainBlendParam, time) / 10.0);
  settings.grainGlobalSat = static_cast<float>(valueInRange(*grainGlobalSatParam, time));
  settings.grainCuratedBlend = static_cast<float>(valueInRange(*grainCuratedBlendParam, time));
  settings.grainTetraHueR = static_cast<float>(valueInRange(*grainTetraHueRParam, time));
  settings.grainTetraHueG = static_cast<float>(valueInRange(*grainTetraHueGParam, time));
  settings.grainTetraHueB = static_cast<float>(valueInRange(*grainTetraHueBParam, time));
  settings.grainTetraHueC = static_cast<float>(valueInRange(*grainTetraHueCParam, time));
  settings.grainTetraHueM = static_cast<float>(valueInRange(*grainTetraHueMParam, time));
  settings.grainTetraHueY = static_cast<float>(valueInRange(*grainTetraHueYParam, time));
  settings.grainTetraSatR = static_cast<float>(valueInRange(*grainTetraSatRParam, time));
  settings.grainTetraSatG = static_cast<float>(valueInRange(*grainTetraSatGParam, time));
  settings.grainTetraSatB = static_cast<float>(valueInRange(*grainTetraSatBParam, time));
  settings.grainTetraSatC = static_cast<float>(valueInRange(*grainTetraSatCParam, time));
  settings.grainTetraSatM = static_cast<float>(valueInRange(*grainTetraSatMParam, time));
  settings.grainTetraSatY = static_cast<float>(valueInRange(*grainTetraSatYParam, time));
  settings.grainSeparationStrength = static_cast<float>(valueInRange(*grainSeparationStrengthParam, time));
  settings.grainSeparationPivot = static_cast<float>(valueInRange(*grainSeparationPivotParam, time));
  settings.grainVisuEnabled = grainVisuEnabledParam->getValueAtTime(time);
  settings.grainVisualizeOptions = valueInRange(*grainVisualizeOptionsParam, time);
  settings.grainVisuSolid = static_cast<float>(valueInRange(*grainVisuSolidParam, time));
  settings.grainTimeStep = valueInRange(*grainTimeStepParam, time);
  settings.grainTimeOffset = valueInRange(*grainTimeOffsetParam, time);
  return settings;
}

void GrainModule::applyCuratedColors(int choice) {
  const GrainCuratedColorSet& colors = grainCuratedColorSet(choice);
  OFX::DoubleParam* const hues[6] = {grainTetraHueRParam, grainTetraHueGParam, grainTetraHueBParam,
                                     grainTetraHueCParam, grainTetraHueMParam, grainTetraHueYParam};
  OFX::DoubleParam* const sats[6] = {grainTetraSatRParam, grainTetraSatGParam, grainTetraSatBParam,
                                     grainTetraSatCParam, grainTetraSatMParam, grainTetraSatYParam};
  // Vertex by vertex, hue before saturation.
  for (int i = 0; i < 6; ++i) {
    hues[i]->setValue(colors.hue[i]);
    sats[i]->setValue(colors.sat[i]);
  }
}

} // namespace ZVK
