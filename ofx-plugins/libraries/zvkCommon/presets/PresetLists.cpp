// Preset folders and selector lists of the base plug-in.
#include <algorithm>
#include <filesystem>

#include "dialogs/Dialogs.h"
#include "framework/BasePlugin.h"
#include "logger/Logger.h"
#include "platform/PathSeparator.h"
#include "presets/PresetFolders.h"

namespace ZVK {

namespace {
constexpr char kSep = Platform::kPathSeparator;

void ensureParentExists(const std::string& root) {
  // The desktop's data folder itself may not exist yet on a fresh account;
  // the folders below it are created one level at a time as usual.
  std::filesystem::path parent = std::filesystem::path(root).parent_path().parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
}
} // namespace

std::string BasePlugin::makeUserFolders() {
  const std::string presets = userFolder + "presets" + kSep;
  if (userDataRoot.empty())
    return "The user preset folder could not be made: no home folder is known (neither XDG_DATA_HOME nor HOME "
           "names one, and the user has none in the password database).";
  try {
    createUserFolders(userDataRoot);
    return std::string();
  } catch (const std::filesystem::filesystem_error& error) {
    return "The user preset folder " + presets + " could not be made: " + error.path1().string() + ": " +
           error.code().message() + ".";
  }
}

void BasePlugin::reportUserFolderProblem(const std::string& problem) {
  logMessage(problem);
  tinyfd_messageBox((pluginName + " - user presets").c_str(), problem.c_str(), "ok", "error", 1);
}

void BasePlugin::createUserFolders(const std::string& root) {
  if (!root.empty()) ensureParentExists(root);
  createDirectoryLogged(root);
  createDirectoryLogged(userFolder);
  createDirectoryLogged(userFolder + "presets" + kSep);
  createDirectoryLogged(userFolder + "log" + kSep);
}

std::vector<std::string> BasePlugin::listXmlFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return {};
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  // Byte order of UTF-8 names: ordinal and case-sensitive, upper case first.
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  std::vector<std::string> names;
  for (const fs::path& entry : entries) {
    const std::string name = entry.filename().string();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.compare(dot, std::string::npos, ".xml") == 0) names.push_back(name);
  }
  return names;
}

void BasePlugin::buildPresetList(OFX::StrChoiceParam* param) {
  const std::string bundlePresetFolder =
      bundlePath + "Contents" + kSep + "Resources" + kSep + "presets" + kSep;
  const std::string userPresetFolder = userFolder + "presets" + kSep;
  param->resetOptions();
  param->appendOption("custom", "-- custom --");
  param->setDefault("custom");
  for (const std::string& name : listXmlFiles(bundlePresetFolder)) {
    logMessage("adding " + name + " to built in presets");
    const std::string path = bundlePresetFolder + name;
    param->appendOption(path, getPresetDisplayNameFromPath(path, bundlePath, userFolder));
  }
  // Without a home the user folder is a relative name, which must not list
  // whatever folder the host runs in.
  const std::vector<std::string> userPresets =
      userDataRoot.empty() ? std::vector<std::string>() : listXmlFiles(userPresetFolder);
  for (const std::string& name : userPresets) {
    logMessage("adding " + name + " to user presets");
    const std::string path = userPresetFolder + name;
    param->appendOption(path, getPresetDisplayNameFromPath(path, bundlePath, userFolder));
  }
}

} // namespace ZVK
