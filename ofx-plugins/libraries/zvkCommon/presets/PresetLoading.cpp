// Building a plug-in preset from the modules, and loading a preset file into
// the parameters of all modules or of one.
#include <algorithm>
#include <memory>
#include <vector>

#include "dialogs/Dialogs.h"
#include "framework/BasePlugin.h"
#include "logger/Logger.h"
#include "platform/DocumentsFolder.h"
#include "platform/PathSeparator.h"
#include "presets/ModulePreset.h"
#include "presets/PluginPreset.h"
#include "presets/PresetFiles.h"
#include "presets/PresetValues.h"

namespace ZVK {

namespace {
const char* const kNotForThisPlugin = "The selected preset is not valid for this plugin";
const char* const kOtherMajorVersion = "Unable to load a preset created with a different major version of the plugin";
const char* const kNotAPreset = "The selected file is not a valid preset: ";
const char* const kUnreadable = "The selected preset file could not be read: ";
const char* const kTooLarge = "The selected file is too large to be a preset (more than 4 MiB): ";
const char* const kOutOfRange =
    "Values of the preset outside their parameter's range were set to the nearest value in it: ";

// Keeps presetLoadInProgress true for a scope, false again on every way out.
class LoadInProgressScope {
public:
  explicit LoadInProgressScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~LoadInProgressScope() { flag_ = false; }
  LoadInProgressScope(const LoadInProgressScope&) = delete;
  LoadInProgressScope& operator=(const LoadInProgressScope&) = delete;

private:
  bool& flag_;
};
} // namespace

std::unique_ptr<PluginPreset> BasePlugin::buildPluginPreset(bool withValues, double time) {
  auto preset = std::make_unique<PluginPreset>();
  if (withValues) preset->setInfo(pluginName, versionMajor, versionMinor, versionPatch);

  delete globalModulePreset;
  globalModulePreset = nullptr;
  globalModulePreset = new ModulePreset("global");
  globalModulePreset->registerParams(globalParams);
  preset->registerChild(globalModulePreset->getClassName(), globalModulePreset);
  if (withValues) globalModulePreset->loadValuesFromParameters(globalParams, time);

  for (auto& entry : modules) {
    Module& module = *entry.second;
    if (!module.presetSupportEnabled) continue;
    logMessage("registering preset for module " + module.name);
    ModulePreset* modulePreset = module.createPreset();
    preset->registerChild(modulePreset->getClassName(), modulePreset);
    if (withValues) module.loadValuesFromParameters(time);
  }
  return preset;
}

void BasePlugin::refusePreset(const std::string& message) {
  logMessage("preset not loaded: " + message);
  tinyfd_messageBox((pluginName + " - preset not loaded").c_str(), message.c_str(), "ok", "info", 1);
}

bool BasePlugin::presetAppliesTo(const std::string& moduleName, const Module& module) {
  return module.presetSupportEnabled && module.preset != nullptr && (moduleName == "global" || moduleName == module.name);
}

std::string BasePlugin::findInvalidPresetValue(const std::string& moduleName) const {
  std::string invalid = moduleName == "global" ? globalModulePreset->findInvalidValue(globalParams) : std::string();
  for (const auto& entry : modules) {
    if (!invalid.empty()) break;
    const Module& module = *entry.second;
    if (presetAppliesTo(moduleName, module)) invalid = module.preset->findInvalidValue(module.params);
  }
  return invalid;
}

std::string BasePlugin::findOutOfRangePresetValues(const std::string& moduleName) const {
  std::vector<std::string> names;
  for (const auto& entry : modules) {
    const Module& module = *entry.second;
    if (!presetAppliesTo(moduleName, module)) continue;
    const std::vector<std::string> found = module.preset->findOutOfRangeValues(module.params);
    names.insert(names.end(), found.begin(), found.end());
  }
  std::sort(names.begin(), names.end());
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

bool BasePlugin::loadPreset(std::string presetPath, std::string moduleName, std::string& externalPresetPath) {
  const std::unique_ptr<PluginPreset> target = buildPluginPreset(false, 0);
  const bool external = presetPath == "external";

  if (external) {
    if (presetMemoryExternalPathParam != nullptr) lastExternalFolder = presetMemoryExternalPathParam->getValue();
    const std::string documents = Platform::documentsFolder();
    const std::string start = pathExists(lastExternalFolder) ? lastExternalFolder + Platform::kPathSeparator
                              : documents.empty()             ? std::string()
                                                              : documents + Platform::kPathSeparator;
    const char* const patterns[] = {"*.xml"};
    const char* chosen = tinyfd_openFileDialog("Preset File", start.c_str(), 1, patterns, "XML files", 0);
    if (chosen == nullptr) return false;
    presetPath = chosen;
    externalPresetPath = presetPath;
    lastExternalFolder = folderOfPath(presetPath);
    if (presetMemoryExternalPathParam != nullptr) presetMemoryExternalPathParam->setValue(lastExternalFolder);
  }

  // Everything in the file is checked before the first parameter is
  // written, so a bad file changes nothing.
  std::string text;
  const PresetFileRead read = readPresetFile(presetPath, text);
  if (read != PresetFileRead::Read) {
    refusePreset((read == PresetFileRead::TooLarge ? kTooLarge : kUnreadable) + presetPath);
    return false;
  }
  if (!xmls::Serializable::readXml(text, target.get())) {
    refusePreset(kNotAPreset + presetPath);
    return false;
  }
  if (target->pluginName.text != pluginName) {
    refusePreset(kNotForThisPlugin);
    return false;
  }
  logMessage("name check ok");
  int major = 0;
  if (!parsePresetInt(target->pluginVersionMajor.text, major)) {
    refusePreset(kNotAPreset + presetPath);
    return false;
  }
  if (major != versionMajor) {
    refusePreset(kOtherMajorVersion);
    return false;
  }
  logMessage("version check ok");
  // Only the sections that are applied are checked: a value another
  // module's section cannot use does not stop a single-module load.
  const std::string invalid = findInvalidPresetValue(moduleName);
  if (!invalid.empty()) {
    logMessage("the value of " + invalid + " cannot be used");
    refusePreset(kNotAPreset + presetPath);
    return false;
  }

  const std::string outOfRange = findOutOfRangePresetValues(moduleName);

  if (external) presetPath = "custom";
  LoadInProgressScope loading(presetLoadInProgress);
  if (moduleName == "global") {
    showPresetChoice(globalPresetParam, presetPath);
    globalModulePreset->updateModuleParamsValues(globalParams);
  }
  for (auto& entry : modules) {
    Module& module = *entry.second;
    if (!module.presetSupportEnabled) continue;
    logMessage("module " + module.name + " has PresetSupportEnabled, loading values from XML");
    if (moduleName != "global" && moduleName != module.name) continue;
    logMessage("loading preset for module " + module.name);
    module.updateModuleParamsValues();
    module.setCurrentLoadedPresetParamValue(presetPath);
  }
  presetLoadedHook();
  if (!outOfRange.empty()) {
    logMessage("preset values set inside their ranges: " + outOfRange);
    tinyfd_messageBox((pluginName + " - preset loaded").c_str(), (kOutOfRange + outOfRange).c_str(), "ok", "info", 1);
  }
  return true;
}

} // namespace ZVK
