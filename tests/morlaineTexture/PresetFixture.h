#pragma once
// A Sorvelane instance with a fake zenity answering its dialogs, a home
// folder with a Documents folder, and helpers to write preset documents by
// hand and to compare parameter values.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeZenity.h"
#include "InstanceFixture.h"

namespace sorvelane_test {

// One module's "Class" element: its name and its members (name, text).
struct ModuleValues {
  std::string module;
  std::vector<std::pair<std::string, std::string>> members;
};

// A preset document in the layout the plug-in writes.
inline std::string presetDocument(const std::vector<ModuleValues>& modules, const std::string& name = "Sorvelane",
                                  const std::string& major = "0", const std::string& minor = "5") {
  std::string text = "<SerializableClass Type=\"Serializable\" Version=\"1\">\n";
  text += "    <Member Name=\"pluginName\">" + name + "</Member>\n";
  text += "    <Member Name=\"pluginVersionMajor\">" + major + "</Member>\n";
  text += "    <Member Name=\"pluginVersionMinor\">" + minor + "</Member>\n";
  text += "    <Member Name=\"colorEngineVersion\">0</Member>\n";
  text += "    <Class Name=\"global\" Type=\"global\" Version=\"1\"/>\n";
  for (const ModuleValues& module : modules) {
    text += "    <Class Name=\"" + module.module + "\" Type=\"" + module.module + "\" Version=\"1\">\n";
    for (const auto& member : module.members)
      text += "        <Member Name=\"" + member.first + "\">" + member.second + "</Member>\n";
    text += "    </Class>\n";
  }
  text += "</SerializableClass>\n";
  return text;
}

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PresetTest : public SorvelaneInstanceTest {
protected:
  void SetUp() override {
    SorvelaneInstanceTest::SetUp();
    zenity_ = std::make_unique<FakeZenity>(dataHome_ / "zenity");
    setenv("HOME", (dataHome_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dataHome_ / "config").c_str(), 1);
    std::filesystem::create_directories(documents());
  }
  void TearDown() override {
    SorvelaneInstanceTest::TearDown();
    zenity_.reset();
  }

  FakeZenity& zenity() { return *zenity_; }
  std::filesystem::path documents() const { return dataHome_ / "home" / "Documents"; }
  std::filesystem::path userPresets() const { return userFolder() / "presets"; }

  // Every parameter value of an instance, by name.
  static std::map<std::string, std::string> snapshot(ofxhost::Instance& instance,
                                                     std::optional<double> time = std::nullopt) {
    std::map<std::string, std::string> values;
    for (const auto& param : instance.params())
      if (param->holdsValue()) values[param->name()] = instance.value(param->name(), time).toString();
    return values;
  }

  // The zenity run that showed a message box, with its title and text.
  struct Shown {
    std::string mode;
    std::string title;
    std::string text;
  };
  Shown shown(int run) {
    const std::vector<std::string> args = zenity().args(run);
    return Shown{args.empty() ? "" : args[0], zenity().option(run, "title").value_or("<none>"),
                 zenity().option(run, "text").value_or("<none>")};
  }

  std::unique_ptr<FakeZenity> zenity_;
};

} // namespace sorvelane_test
