#pragma once
// Common base of the plug-in family's image effects: the module map, the two
// clips, the plug-in-wide preset parameters, the per-user folders, a render
// entry that accepts float RGBA output only, and the parameter-change
// dispatch serving the preset buttons and selectors.
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/Module.h"
#include "framework/ParamRegistry.h"
#include "ofxsImageEffect.h"

namespace ZVK {

using ModuleMap = std::unordered_map<std::string, std::unique_ptr<Module>>;

class PluginPreset;

class BasePlugin : public OFX::ImageEffect {
public:
  BasePlugin(OfxImageEffectHandle handle, std::string pluginName);
  ~BasePlugin() override;

  void render(const OFX::RenderArguments& args) override;
  void changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) override;

  virtual void renderImpl(const OFX::RenderArguments& args) = 0;
  virtual void paramChangedHook(const OFX::InstanceChangedArgs& args, const std::string& paramName,
                                bool presetLoadInProgress) = 0;
  virtual void reservedHook() = 0;
  virtual void presetLoadedHook() = 0;

  // Preset folders and lists. createUserFolders throws
  // std::filesystem::filesystem_error when a folder cannot be made;
  // makeUserFolders returns, instead, which one and why ("" when all are
  // there).
  void createUserFolders(const std::string& root);
  std::string makeUserFolders();
  static std::vector<std::string> listXmlFiles(const std::string& folder);
  void buildPresetList(OFX::StrChoiceParam* param);

  // A plug-in preset with the "global" module preset and one module preset
  // per module that supports presets (each replacing the one before):
  // holding the parameters' defaults, or with values, their values at time
  // and the plug-in's name and versions.
  std::unique_ptr<PluginPreset> buildPluginPreset(bool withValues, double time);
  // Loads a preset into the parameters of one module ("global": all of them).
  // presetPath "external" asks the user for a file, whose path is returned in
  // externalPresetPath. True when the preset was read, accepted and applied;
  // a file that is refused changes no parameter.
  bool loadPreset(std::string presetPath, std::string moduleName, std::string& externalPresetPath);
  // Writes the current settings at time to a file the user picks.
  void exportPreset(double time);

  // Sets a preset selector and remembers the value as the one it shows, the
  // value a failed or cancelled load puts back.
  void showPresetChoice(OFX::StrChoiceParam* selector, const std::string& value);
  // Remembers the selector's current value as the one it shows.
  void rememberPresetChoice(OFX::StrChoiceParam* selector);

  OFX::Clip* outputClip = nullptr;
  OFX::Clip* sourceClip = nullptr;
  ModuleMap modules;
  std::string pluginName;
  int versionMajor = 0;
  int versionMinor = 5;
  int versionPatch = 0;
  std::string bundlePath; // ends with the path separator
  std::string userDataRoot; // ends with the path separator; empty when no home folder is known
  std::string userFolder;   // ends with the path separator
  OFX::StrChoiceParam* globalPresetParam = nullptr;
  OFX::StringParam* lastGlobalPresetParam = nullptr;
  ModulePreset* globalModulePreset = nullptr; // owned
  OFX::StringParam* presetMemoryPathParam = nullptr;
  OFX::StringParam* presetMemoryExternalPathParam = nullptr;
  ParamRegistry globalParams;
  std::string lastExportFolder;
  std::string lastExternalFolder;
  bool presetLoadInProgress = false;
  // Set by the export button on the interface thread, taken by the next
  // render on a render thread.
  std::atomic<bool> exportRequested{false};
  // What each preset selector showed before the user's latest pick, by
  // selector name: the host has already changed the selector when it tells
  // the plug-in, so the previous choice is only known here.
  std::unordered_map<std::string, std::string> shownPresetChoices;

private:
  void registerGlobalParam(OFX::Param* param);
  // Tells the user why a preset was not loaded.
  void refusePreset(const std::string& message);
  // Tells the user that the user folders could not be made, and why.
  void reportUserFolderProblem(const std::string& problem);
  // Tells the user why the preset could not be exported to path.
  void reportExportFailure(const std::string& path, const std::string& reason);
  // True when a load for moduleName ("global": all of them) applies the
  // module's section of the file.
  static bool presetAppliesTo(const std::string& moduleName, const Module& module);
  // The name of the first saved parameter, among the sections a load for
  // moduleName applies, whose value read from a file cannot be written, or
  // an empty string.
  std::string findInvalidPresetValue(const std::string& moduleName) const;
  // The names, comma-separated, of the int and double values of those
  // sections that lie outside their parameters' ranges.
  std::string findOutOfRangePresetValues(const std::string& moduleName) const;
  void handlePresetChange(const OFX::InstanceChangedArgs& args, const std::string& paramName);
  bool loadGlobalPreset(const std::string& presetPath);
  bool loadModulePreset(const std::string& presetPath, const std::string& moduleName);
  // After a load from a selector failed: the selector shows its previous
  // choice again (or "custom" when that is no longer one of its options),
  // written as the plug-in's own edit so that nothing is loaded for it.
  void restorePresetChoice(OFX::StrChoiceParam* selector);
};

} // namespace ZVK
