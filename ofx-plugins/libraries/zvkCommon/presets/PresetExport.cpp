// Exporting the current settings to a preset file the user names.
#include <ctime>
#include <memory>

#include "dialogs/Dialogs.h"
#include "framework/BasePlugin.h"
#include "logger/Logger.h"
#include "platform/DocumentsFolder.h"
#include "platform/PathSeparator.h"
#include "presets/PluginPreset.h"
#include "presets/PresetFiles.h"

namespace ZVK {

namespace {
// The local time as "yymmdd-HHMMSS".
std::string exportTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[50];
  const size_t length = std::strftime(buffer, sizeof buffer, "%y%m%d-%H%M%S", &local);
  return std::string(buffer, length);
}

// The root tag and the plug-in's name: the first two lines, with which
// every export of this plug-in begins.
std::string exportSignature(const std::string& text) {
  const size_t first = text.find('\n');
  const size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
  return second == std::string::npos ? text : text.substr(0, second + 1);
}

bool endsWithXml(const std::string& path) {
  static const std::string kExtension = ".xml";
  return path.size() >= 5 && path.compare(path.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}
} // namespace

void BasePlugin::reportExportFailure(const std::string& path, const std::string& reason) {
  logMessage("preset export to " + path + " failed: " + reason);
  tinyfd_messageBox((pluginName + " - preset export").c_str(),
                    ("The preset could not be exported to " + path + ": " + reason).c_str(), "ok", "error", 1);
}

void BasePlugin::exportPreset(double time) {
  const std::unique_ptr<PluginPreset> preset = buildPluginPreset(true, time);
  if (presetMemoryPathParam != nullptr) lastExportFolder = presetMemoryPathParam->getValue();

  const std::string fileName = pluginName + "_preset_" + exportTimeStamp() + ".xml";
  std::string start;
  if (pathExists(lastExportFolder)) {
    start = lastExportFolder + Platform::kPathSeparator + fileName;
  } else {
    const std::string documents = Platform::documentsFolder();
    start = (documents.empty() ? std::string() : documents + Platform::kPathSeparator) + fileName;
  }

  const char* const patterns[] = {"*.xml"};
  const char* chosen = tinyfd_saveFileDialog("Preset Export Location", start.c_str(), 1, patterns, "XML files");
  if (chosen == nullptr) return;
  const std::string chosenPath = chosen;
  const std::string title = pluginName + " - preset export";

  std::string path = chosenPath;
  if (!endsWithXml(path)) path += ".xml";
  // A folder, pipe or device of that name is refused before anyone is
  // asked about overwriting it.
  std::string reason;
  const bool replaceable = isReplaceable(path, reason);
  // The save dialog asked about the name the user typed, not about the one
  // with the extension added. Without a yes nothing is written or remembered.
  if (replaceable && path != chosenPath && fileOpensForReading(path)) {
    const std::string question = "A file named " + path + " already exists. Do you want to overwrite it?";
    if (tinyfd_messageBox(title.c_str(), question.c_str(), "yesno", "question", 0) != 1) return;
  }
  const std::string text = preset->writeXml();
  if (replaceable && replaceFileContents(path, text, exportSignature(text), reason))
    tinyfd_messageBox(title.c_str(), ("The preset was exported to " + path).c_str(), "ok", "info", 1);
  else
    reportExportFailure(path, reason);

  lastExportFolder = folderOfPath(chosenPath);
  if (presetMemoryPathParam != nullptr) presetMemoryPathParam->setValue(lastExportFolder);
}

} // namespace ZVK
