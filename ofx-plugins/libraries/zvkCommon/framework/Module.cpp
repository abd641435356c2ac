#include "framework/Module.h"

#include <stdexcept>

#include "framework/BasePlugin.h"
#include "logger/Logger.h"
#include "params/ParamHelpers.h"
#include "presets/ModulePreset.h"
#include "presets/PresetFolders.h"
#include "presets/PresetParams.h"

namespace ZVK {

namespace {
BasePlugin* requirePlugin(BasePlugin* plugin) {
  if (plugin == nullptr) throw std::invalid_argument("a module needs the plug-in that owns it");
  return plugin;
}

const char* const kNoPresetLoaded = "-- none --";
const char* const kModifiedMark = " (*)";

bool endsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}
} // namespace

Module::Module(BasePlugin* owner, OFX::BooleanParam* enabled, OFX::StrChoiceParam* presetSelector,
               OFX::StringParam* lastPreset, OFX::StrChoiceParam* recallPreset)
    : plugin(requirePlugin(owner)),
      enabledParam(enabled),
      presetParam(presetSelector),
      lastPresetParam(lastPreset),
      recallPresetParam(recallPreset) {
  registerParam(enabledParam, true, true, false);
  registerParam(presetParam, false, true, true);
  registerParam(lastPresetParam, false, false, true);
  registerParam(recallPresetParam, false, false, true);
}

Module::Module(BasePlugin* owner) : plugin(requirePlugin(owner)) {}

Module::~Module() { delete preset; }

void Module::registerParam(OFX::Param* param, bool inPreset, bool followsModuleEnabled, bool resetByTrigger) {
  if (param == nullptr) return;
  params[param->getName()] = RegisteredParam{param, inPreset, followsModuleEnabled, resetByTrigger};
}

void Module::finishSetup(std::string moduleName, bool presets) {
  name = std::move(moduleName);
  presetSupportEnabled = presets;
  if (presetSupportEnabled) {
    plugin->buildPresetList(presetParam);
    // The recall choice receives the selector's values ("custom", user
    // presets), which a host refuses unless they are among its options.
    if (recallPresetParam != nullptr) plugin->buildPresetList(recallPresetParam);
    plugin->rememberPresetChoice(presetParam);
  }
  updateEnabledState();
}

bool Module::refreshDisplayStatus() { return updateParamDisplayStatus("", false, nullptr); }

bool Module::updateParamDisplayStatus(std::string paramName, bool presetLoadInProgress,
                                      OFX::StrChoiceParam* globalPresetParam) {
  logMessage("BASE MODULE updateParamDisplayStatus");
  if (presetSupportEnabled && !presetLoadInProgress && isPresetTracked(paramName)) {
    plugin->showPresetChoice(presetParam, "custom");
    if (recallPresetParam != nullptr) {
      const std::string lastName = lastPresetParam->getValue();
      if (lastName != kNoPresetLoaded && !endsWith(lastName, kModifiedMark))
        lastPresetParam->setValue(lastName + kModifiedMark);
    }
    if (globalPresetParam != nullptr) plugin->showPresetChoice(globalPresetParam, "custom");
  }
  if (enabledParam != nullptr && paramName == enabledParam->getName()) updateEnabledState();
  else updateDependentParams();

  if (paramName == name + "_trigger_reset") {
    for (const auto& entry : params)
      if (entry.second.resetByTrigger) resetParamToDefault(entry.second);
  }
  return true;
}

bool Module::isEnabled() { return enabledParam == nullptr || enabledParam->getValue(); }

bool Module::isEnabledAtTime(double time) { return enabledParam == nullptr || enabledParam->getValueAtTime(time); }

void Module::setEnabled(bool value) {
  if (enabledParam != nullptr) enabledParam->setValue(value);
}

ModulePreset* Module::createPreset() {
  if (!presetSupportEnabled) throw std::invalid_argument("Calling a preset on a module not supporting presets");
  delete preset;
  preset = nullptr;
  preset = new ModulePreset(name);
  preset->registerParams(params);
  return preset;
}

void Module::loadValuesFromParameters(double time) { preset->loadValuesFromParameters(params, time); }

void Module::updateModuleParamsValues() { preset->updateModuleParamsValues(params); }

std::string Module::getCurrentLoadedPreset() {
  if (!presetSupportEnabled)
    throw std::logic_error("Module::getCurrentLoadedPreset called on a non-supporting preset module");
  return presetParam->getValue();
}

void Module::updateEnabledState() {
  const bool enabled = isEnabled();
  for (const auto& entry : params) {
    const RegisteredParam& registered = entry.second;
    if (!registered.followsModuleEnabled) continue;
    if (registered.param == lastPresetParam || registered.param == recallPresetParam) continue;
    registered.param->setEnabled(enabled);
  }
  // The switch itself stays usable while the module is off.
  if (enabledParam != nullptr) enabledParam->setEnabled(true);
  updateDependentParams();
}

bool Module::isPresetTracked(const std::string& paramName) const {
  auto found = params.find(paramName);
  return found != params.end() && found->second.inPreset;
}

void Module::resetParamToDefault(const RegisteredParam& entry) {
  OFX::Param* param = entry.param;
  OFX::PropertySet& props = param->getPropertySet();
  switch (param->getType()) {
  case OFX::eStringParam:
    static_cast<OFX::StringParam*>(param)->setValue(props.propGetString(kOfxParamPropDefault));
    break;
  case OFX::eIntParam:
    static_cast<OFX::IntParam*>(param)->setValue(props.propGetInt(kOfxParamPropDefault));
    break;
  case OFX::eDoubleParam:
    static_cast<OFX::DoubleParam*>(param)->setValue(props.propGetDouble(kOfxParamPropDefault));
    break;
  case OFX::eBooleanParam:
    static_cast<OFX::BooleanParam*>(param)->setValue(props.propGetInt(kOfxParamPropDefault) != 0);
    break;
  case OFX::eChoiceParam:
    static_cast<OFX::ChoiceParam*>(param)->setValue(props.propGetInt(kOfxParamPropDefault));
    break;
  default: break; // string choices (preset selectors) keep their values
  }
}

std::string Module::presetChoiceValueFromPath(const std::string& path, const std::string& bundlePath,
                                              const std::string& userFolder) {
  if (stringContains(path, bundlePath) || stringContains(path, userFolder)) return path;
  return "custom";
}

void Module::setCurrentLoadedPresetParamValue(std::string path) {
  if (!presetSupportEnabled) return;
  logMessage("setCurrentLoadedPresetParamValue to value: " + path);
  if (path.empty()) path = presetParam->getValue();
  const std::string value = presetChoiceValueFromPath(path, plugin->bundlePath, plugin->userFolder);
  plugin->showPresetChoice(presetParam, value);
  lastPresetParam->setValue(getPresetDisplayNameFromPath(path, plugin->bundlePath, plugin->userFolder));
  if (recallPresetParam != nullptr) recallPresetParam->setValue(value);
  updateEnabledState();
}

OFX::GroupParamDescriptor* Module::defineModuleCommonParams(std::string moduleName, std::string labelPrefix,
                                                            std::string groupLabel, OFX::ImageEffectDescriptor& desc,
                                                            OFX::GroupParamDescriptor* childPresetGroup) {
  OFX::GroupParamDescriptor* group = addModuleGroup(desc, moduleName, groupLabel);
  addBooleanParam(desc, group, moduleName + "_enabled", "enabled", "Enables/disables module.", true);
  addPushButtonParam(desc, group, moduleName + "_trigger_reset", "\xF0\x9F\x94\x84 Reset",
                     "Resets the module values back to default.");
  definePresetParams(desc, group, childPresetGroup, labelPrefix, moduleName + "_preset", "preset",
                     "Loads preset for the module.", "presets", ".xml");
  addPushButtonParam(desc, group, moduleName + "_preset_load_external", "Load External Preset",
                     "Loads the look values from a XML preset file.");
  return group;
}

} // namespace ZVK
