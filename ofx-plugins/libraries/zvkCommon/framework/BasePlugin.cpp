#include "framework/BasePlugin.h"

#include "logger/Logger.h"
#include "platform/OpenFolder.h"
#include "platform/PathSeparator.h"
#include "presets/ModulePreset.h"
#include "presets/PresetFolders.h"

namespace ZVK {

namespace {
// Keeps presetLoadInProgress true for a scope, false again on every way out.
class PresetLoadScope {
public:
  explicit PresetLoadScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~PresetLoadScope() { flag_ = false; }
  PresetLoadScope(const PresetLoadScope&) = delete;
  PresetLoadScope& operator=(const PresetLoadScope&) = delete;

private:
  bool& flag_;
};
} // namespace

BasePlugin::BasePlugin(OfxImageEffectHandle handle, std::string name)
    : OFX::ImageEffect(handle), pluginName(std::move(name)) {
  OFX::StringParam* bundlePathParam = fetchStringParam("settings_bundleAbsPath");
  bundlePath = bundlePathParam->getValue();
  registerGlobalParam(bundlePathParam);

  userDataRoot = getUserDataRoot();
  userFolder = userDataRoot + pluginName + Platform::kPathSeparator;
  // Rendering never depends on the user folders: where they cannot be made
  // (a read-only or missing home on a render node or a sandboxed service)
  // the instance works all the same, and the preset features that use them
  // say why when they are used.
  const std::string problem = makeUserFolders();
  if (!problem.empty()) logMessage(problem);

  sourceClip = fetchClip(kOfxImageEffectSimpleSourceClipName);
  outputClip = fetchClip(kOfxImageEffectOutputClipName);

  globalPresetParam = fetchStrChoiceParam("preset_global");
  registerGlobalParam(globalPresetParam);
  lastGlobalPresetParam = fetchStringParam("last_preset_global");
  registerGlobalParam(lastGlobalPresetParam);
  presetMemoryPathParam = fetchStringParam("preset_memoryPath");
  registerGlobalParam(presetMemoryPathParam);
  presetMemoryExternalPathParam = fetchStringParam("preset_memoryExternalPath");
  registerGlobalParam(presetMemoryExternalPathParam);

  presetLoadInProgress = false;
  exportRequested = false;

  logMessage("calling buildPresetList");
  buildPresetList(globalPresetParam);
  rememberPresetChoice(globalPresetParam);
}

BasePlugin::~BasePlugin() { delete globalModulePreset; }

void BasePlugin::registerGlobalParam(OFX::Param* param) {
  globalParams[param->getName()] = RegisteredParam{param, false, false, true};
}

void BasePlugin::render(const OFX::RenderArguments& args) {
  if (outputClip->getPixelDepth() == OFX::eBitDepthFloat &&
      outputClip->getPixelComponents() == OFX::ePixelComponentRGBA) {
    renderImpl(args);
    return;
  }
  throw OFX::Exception::Suite(kOfxStatErrUnsupported, "output must be 32-bit float RGBA");
}

void BasePlugin::changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) {
  if (presetLoadInProgress) {
    logMessage("changedParam behavior is disabled, no action taken");
    return;
  }
  if (paramName.find("preset") == std::string::npos) {
    paramChangedHook(args, paramName, presetLoadInProgress);
    return;
  }
  logMessage("preset loop");
  if (paramName == "preset_save") {
    exportRequested = true;
  } else if (paramName == "preset_open_user_folder") {
    std::string reason;
    const std::string folder = userFolder + "presets" + Platform::kPathSeparator;
    const std::string problem = makeUserFolders();
    if (!problem.empty()) reportUserFolderProblem(problem);
    else if (!Platform::openFolder(folder, reason)) logMessage("could not open " + folder + ": " + reason);
  } else if (paramName == "preset_refresh_user_presets") {
    const std::string problem = makeUserFolders();
    if (!problem.empty()) reportUserFolderProblem(problem);
    buildPresetList(globalPresetParam);
    for (auto& entry : modules) {
      if (!entry.second->presetSupportEnabled) continue;
      buildPresetList(entry.second->presetParam);
      if (entry.second->recallPresetParam != nullptr) buildPresetList(entry.second->recallPresetParam);
    }
  } else {
    handlePresetChange(args, paramName);
    return;
  }
  paramChangedHook(args, paramName, presetLoadInProgress);
}

// A preset selector or load button changed. The plug-in's own hidden preset
// strings and recall selectors carry "preset" in their names too; a host that
// echoes the plug-in's writes reports them here, and they are not selectors
// to load from, so they only reach the hook.
void BasePlugin::handlePresetChange(const OFX::InstanceChangedArgs& args, const std::string& paramName) {
  const bool isExternal = paramName.find("preset_load_external") != std::string::npos;
  const bool isSelector = paramName == "preset_global" ||
                          (paramName.size() > 7 && paramName.compare(paramName.size() - 7, 7, "_preset") == 0 &&
                           paramName.rfind("last_", 0) != 0 && paramName.rfind("recall_", 0) != 0);
  if (!isExternal && !isSelector) {
    paramChangedHook(args, paramName, presetLoadInProgress);
    return;
  }
  const bool isGlobal = paramName.find("global") != std::string::npos;
  OFX::StrChoiceParam* selector = isSelector ? fetchStrChoiceParam(paramName) : nullptr;
  const std::string presetPath = isExternal ? "external" : selector->getValue();
  if (presetPath == "custom") {
    rememberPresetChoice(selector);
  } else {
    logMessage("presetPath is now " + presetPath);
    if (isGlobal) {
      if (!loadGlobalPreset(presetPath) && selector != nullptr) restorePresetChoice(selector);
    } else {
      const size_t underscore = paramName.find('_');
      const std::string moduleName = underscore == std::string::npos ? paramName : paramName.substr(0, underscore);
      if (!loadModulePreset(presetPath, moduleName)) {
        if (selector != nullptr) restorePresetChoice(selector);
        return;
      }
    }
  }
  paramChangedHook(args, paramName, presetLoadInProgress);
}

bool BasePlugin::loadGlobalPreset(const std::string& presetPath) {
  std::string externalPresetPath;
  if (!loadPreset(presetPath, "global", externalPresetPath)) return false;
  PresetLoadScope loading(presetLoadInProgress);
  logMessage("externalPresetPath called by global is " + externalPresetPath);
  const std::string path = externalPresetPath.empty() ? globalPresetParam->getValue() : externalPresetPath;
  lastGlobalPresetParam->setValue(getPresetDisplayNameFromPath(path, bundlePath, userFolder));
  for (auto& entry : modules) entry.second->setCurrentLoadedPresetParamValue(path);
  return true;
}

// A failed load changes nothing the user sees: the module's labels and
// recall value stay as they were; the caller puts the selector back.
bool BasePlugin::loadModulePreset(const std::string& presetPath, const std::string& moduleName) {
  auto found = modules.find(moduleName);
  if (found == modules.end()) return true;
  Module& module = *found->second;
  std::string externalPresetPath;
  if (!loadPreset(presetPath, moduleName, externalPresetPath)) return false;
  PresetLoadScope loading(presetLoadInProgress);
  module.setCurrentLoadedPresetParamValue(externalPresetPath);
  return true;
}

void BasePlugin::showPresetChoice(OFX::StrChoiceParam* selector, const std::string& value) {
  selector->setValue(value);
  shownPresetChoices[selector->getName()] = value;
}

void BasePlugin::rememberPresetChoice(OFX::StrChoiceParam* selector) {
  if (selector != nullptr) shownPresetChoices[selector->getName()] = selector->getValue();
}

namespace {
bool isOption(const OFX::StrChoiceParam& selector, const std::string& value) {
  std::string option;
  std::string label;
  for (int i = 0; i < selector.getNOptions(); ++i) {
    selector.getOption(i, option, label);
    if (option == value) return true;
  }
  return false;
}
} // namespace

void BasePlugin::restorePresetChoice(OFX::StrChoiceParam* selector) {
  auto shown = shownPresetChoices.find(selector->getName());
  std::string previous = shown == shownPresetChoices.end() ? std::string("custom") : shown->second;
  // A refresh may have removed the file the selector showed.
  if (!isOption(*selector, previous)) previous = "custom";
  if (selector->getValue() == previous) return;
  PresetLoadScope restoring(presetLoadInProgress);
  showPresetChoice(selector, previous);
}

} // namespace ZVK
