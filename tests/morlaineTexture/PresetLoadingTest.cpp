// Loading preset files into the parameters, from the selectors and from
// files the user picks, through our host loading the real bundle.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PresetFixture.h"

namespace {

namespace fs = std::filesystem;
using sorvelane_test::ModuleValues;
using sorvelane_test::presetDocument;
using sorvelane_test::PresetTest;
using sorvelane_test::readFile;
using sorvelane_test::writeFile;

// The title of every refusal message box. The tests compare it exactly with zenity's title option.
const char* const kNotLoadedTitle = "Sorvelane - preset not loaded";
// Shown without a path, for files naming another plug-in or no plug-in at all.
const char* const kNotForThisPlugin = "The selected preset is not valid for this plugin";
// Shown for a different major version, and also when the major version member is absent.
const char* const kOtherMajorVersion = "Unable to load a preset created with a different major version of the plugin";

// A look touching all four texture modules, every kind of saved parameter.
const std::vector<ModuleValues> kLook = {
    {"halation",
     {{"halation_deltaSat", "0.250000"}, {"halation_enabled", "true"}, {"halation_showSelection", "TRUE"}}},
    {"grain",
     {{"grain_grainSeed", "42"}, {"grain_grainCuratedColorsChoice", "1"}, {"grain_grainGlobalSat", "1.500000"},
      {"grain_enabled", "true"}}},
    {"freqSep", {{"freqSep_lumaBlend", "0.125000"}}},
    {"diffusion", {{"diffusion_radius", "7.750000"}, {"diffusion_enabled", "True"}}},
};

// The file has no halation_blend member, so the look load must bring that value back to its
// default. globalSettings_roiZoom belongs to no texture module and must keep its edit.
TEST_F(PresetTest, TheLookSelectorLoadsEveryTextureModuleAndLeavesTheGlobalSettingsAlone) {
  writeFile(userPresets() / "warm look.xml", presetDocument(kLook));
  auto& fx = instance();
  fx.setValue("halation_blend", 0.125);             // not in the file: back to its default
  fx.setValue("globalSettings_roiZoom", 1.5);       // not a texture module: untouched
  // The default is read before loading, so the check after the load does not depend on a
  // hard-coded number.
  const double blendDefault = fx.param("halation_blend").defaultValue().doubles.at(0);

  // The path is joined with "/" onto the string form to match the selector's enum values exactly.
  const std::string path = userPresets().string() + "/warm look.xml";
  // Setting the selector to a file's path is what loads it; no button is pressed.
  fx.setValue("preset_global", path);

  EXPECT_DOUBLE_EQ(fx.get<double>("halation_deltaSat"), 0.25);
  EXPECT_TRUE(fx.get<bool>("halation_enabled"));
  // "TRUE" here and "True" for diffusion_enabled both read as true, so the case of "true" does not
  // matter.
  EXPECT_TRUE(fx.get<bool>("halation_showSelection"));
  EXPECT_DOUBLE_EQ(fx.get<double>("halation_blend"), blendDefault);
  EXPECT_EQ(fx.get<int>("grain_grainSeed"), 42);
  EXPECT_EQ(fx.get<int>("grain_grainCuratedColorsChoice"), 1);
  EXPECT_DOUBLE_EQ(fx.get<double>("grain_grainGlobalSat"), 1.5);
  EXPECT_DOUBLE_EQ(fx.get<double>("freqSep_lumaBlend"), 0.125);
  EXPECT_DOUBLE_EQ(fx.get<double>("diffusion_radius"), 7.75);
  EXPECT_TRUE(fx.get<bool>("diffusion_enabled"));
  EXPECT_DOUBLE_EQ(fx.get<double>("globalSettings_roiZoom"), 1.5);

  // After a look load, the look selector and all four module selectors hold the file's path. Each
  // "last_" label reads "[User] " and the file name without ".xml".
  EXPECT_EQ(fx.get<std::string>("preset_global"), path);
  EXPECT_EQ(fx.get<std::string>("last_preset_global"), "[User] warm look");
  for (const char* module : {"halation", "grain", "freqSep", "diffusion"}) {
    EXPECT_EQ(fx.get<std::string>(std::string(module) + "_preset"), path) << module;
    EXPECT_EQ(fx.get<std::string>(std::string("last_") + module + "_preset"), "[User] warm look") << module;
  }
  // Zero zenity runs means no message box appeared during the load.
  EXPECT_EQ(zenity().runs(), 0) << "a good preset shows nothing";
}

// The file holds all four modules, yet the grain selector must change only names containing
// "grain". That substring test also skips grain_preset and last_grain_preset, which do change.
TEST_F(PresetTest, AModuleSelectorLoadsOnlyItsModuleFromAFileHoldingAllFour) {
  writeFile(userPresets() / "all.xml", presetDocument(kLook));
  auto& fx = instance();
  const auto before = snapshot(fx);
  fx.setValue("grain_preset", userPresets().string() + "/all.xml");

  EXPECT_EQ(fx.get<int>("grain_grainSeed"), 42);
  EXPECT_TRUE(fx.get<bool>("grain_enabled"));
  const auto after = snapshot(fx);
  for (const auto& value : before) {
    const std::string& name = value.first;
    if (name.find("grain") != std::string::npos) continue;
    EXPECT_EQ(after.at(name), value.second) << name;
  }
  EXPECT_EQ(fx.get<std::string>("last_grain_preset"), "[User] all");
  // A module never loaded keeps the "-- none --" label.
  EXPECT_EQ(fx.get<std::string>("last_halation_preset"), "-- none --");
}

// Right after a load the label has no marker. The first edit of that module appends " (*)" and
// turns the module selector back to "custom".
TEST_F(PresetTest, ALoadedPresetIsNotMarkedAsModifiedButALaterEditIs) {
  writeFile(userPresets() / "look.xml", presetDocument(kLook));
  auto& fx = instance();
  fx.setValue("preset_global", userPresets().string() + "/look.xml");
  EXPECT_EQ(fx.get<std::string>("last_halation_preset"), "[User] look");
  fx.setValue("halation_deltaSat", 0.5);
  EXPECT_EQ(fx.get<std::string>("last_halation_preset"), "[User] look (*)");
  EXPECT_EQ(fx.get<std::string>("halation_preset"), "custom");
}

// Written on Windows by hand: CRLF line ends, a declaration, entities and
// character references, an empty member, a different minor version.
TEST_F(PresetTest, AHandWrittenWindowsFileWithEntitiesAndAnEmptyMemberLoads) {
  // The character reference &#101; reads as 'e', so the plug-in name matches. &#x30; reads as '0',
  // giving 0.375. The space before the major version and a different minor version are both
  // accepted. An unknown member with escaped text does not stop the load.
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<SerializableClass Type=\"Serializable\" Version=\"1\">\r\n"
      "    <Member Name=\"pluginName\">Sorv&#101;lane</Member>\r\n"
      "    <Member Name=\"pluginVersionMajor\"> 0</Member>\r\n"
      "    <Member Name=\"pluginVersionMinor\">9</Member>\r\n"
      "    <Member Name=\"colorEngineVersion\">3</Member>\r\n"
      "    <Class Name=\"global\" Type=\"global\" Version=\"1\"/>\r\n"
      "    <Class Name=\"halation\" Type=\"halation\" Version=\"1\">\r\n"
      "        <Member Name=\"halation_deltaHue\"></Member>\r\n"
      "        <Member Name=\"halation_deltaSat\">&#x30;.375000</Member>\r\n"
      "        <Member Name=\"halation_enabled\">true</Member>\r\n"
      "        <Member Name=\"halation_unknown\">&amp;&lt;&gt;</Member>\r\n"
      "    </Class>\r\n"
      "</SerializableClass>\r\n";
  writeFile(userPresets() / "windows.xml", text);
  auto& fx = instance();
  // Set away from zero first, so reading the empty member as 0 is visible.
  fx.setValue("halation_deltaHue", 0.5);
  fx.setValue("preset_global", userPresets().string() + "/windows.xml");
  EXPECT_DOUBLE_EQ(fx.get<double>("halation_deltaHue"), 0.0) << "an empty double reads as 0";
  EXPECT_DOUBLE_EQ(fx.get<double>("halation_deltaSat"), 0.375);
  EXPECT_TRUE(fx.get<bool>("halation_enabled"));
  EXPECT_EQ(zenity().runs(), 0);
}

// The folder name holds shell metacharacters and quotes. The dialog arguments and the remembered
// folder must carry it unchanged.
TEST_F(PresetTest, ExternalLoadOpensInDocumentsThenInTheFolderOfTheLastPick) {
  const fs::path looks = dataHome_ / "looks $(x) 'q'";
  writeFile(looks / "ext.xml", presetDocument(kLook));
  auto& fx = instance();
  // Prepares zenity's reply for its first run: 0 and the picked path with a trailing newline, as a
  // file dialog prints it.
  zenity().answer(1, 0, (looks / "ext.xml").string() + "\n");
  fx.press("global_preset_load_external");

  ASSERT_EQ(zenity().runs(), 1);
  // The first dialog opens in the Documents folder, given with a trailing slash, and filters on
  // *.xml.
  EXPECT_EQ(zenity().args(1), (std::vector<std::string>{"--file-selection", "--title=Preset File",
                                                        "--filename=" + documents().string() + "/",
                                                        "--file-filter=XML files | *.xml"}));
  EXPECT_EQ(fx.get<int>("grain_grainSeed"), 42);
  // The remembered folder is the picked file's folder, without a trailing slash.
  EXPECT_EQ(fx.get<std::string>("preset_memoryExternalPath"), looks.string());
  // An external load puts the selectors on "custom", because the file is none of their options.
  // The labels show "[Ext] " and the file name.
  EXPECT_EQ(fx.get<std::string>("preset_global"), "custom");
  EXPECT_EQ(fx.get<std::string>("last_preset_global"), "[Ext] ext");
  EXPECT_EQ(fx.get<std::string>("grain_preset"), "custom");
  EXPECT_EQ(fx.get<std::string>("last_grain_preset"), "[Ext] ext");

  // The next pick starts where the last one was; a module load applies one module.
  fx.setValue("halation_deltaSat", 0.5);
  // Both modules are edited, so the halation-only load below can be seen restoring halation (0.5
  // back to 0.25) while grain keeps 7.
  fx.setValue("grain_grainSeed", 7);
  zenity().answer(2, 0, (looks / "ext.xml").string() + "\n");
  fx.press("halation_preset_load_external");
  // The second dialog starts in the folder remembered from the first pick, with a trailing slash.
  EXPECT_EQ(zenity().option(2, "filename"), looks.string() + "/");
  EXPECT_DOUBLE_EQ(fx.get<double>("halation_deltaSat"), 0.25);
  EXPECT_EQ(fx.get<int>("grain_grainSeed"), 7);
  EXPECT_EQ(fx.get<std::string>("last_halation_preset"), "[Ext] ext");
}

// A failed or cancelled load leaves every parameter as it was, the
// selectors, their labels and recall values included.
void expectUnchanged(const std::map<std::string, std::string>& after, const std::map<std::string, std::string>& before,
                     const std::string& what) {
  // Compares whole maps, so an added, missing or changed parameter fails. `what` names the case in
  // the failure output.
  EXPECT_EQ(after, before) << what;
}

TEST_F(PresetTest, CancellingTheExternalDialogChangesAndShowsNothing) {
  auto& fx = instance();
  const auto before = snapshot(fx);
  // No answer is prepared for this run, which the fake treats as a cancelled dialog.
  fx.press("global_preset_load_external"); // the fake answers as cancelled
  EXPECT_EQ(snapshot(fx), before);
  fx.press("diffusion_preset_load_external");
  // Two runs, both the dialogs themselves: a cancelled pick shows no message box.
  EXPECT_EQ(zenity().runs(), 2);
  expectUnchanged(snapshot(fx), before, "cancelled");
}

// A file the user picks that must be refused: the message, and no parameter
// changed (but the folder of the pick, which the plug-in remembers).
struct BadFile {
  // Names the case, both in the written file's name and in failure output.
  const char* what;
  std::string text;
  // Compared after withPath fills in the picked file's path.
  std::string message;         // "<path>" stands for the picked file's path
  // For a grain-section case, or none, a grain load is refused like a global one.
  const char* section = nullptr; // the module section holding the bad value; none: the whole file is bad
};

// Replaces only the first "<path>" (6 characters). For example, kNotAPreset with
// "/d/bad/empty.xml" ends in that path. A message without the marker, such as kNotForThisPlugin,
// is returned unchanged.
std::string withPath(std::string message, const std::string& path) {
  const size_t at = message.find("<path>");
  if (at != std::string::npos) message.replace(at, 6, path);
  return message;
}

// 20000 nested Class elements under a root with the right plugin name but no major version. The
// case expects kNotAPreset rather than kOtherMajorVersion.
std::string deepNesting() {
  std::string text = "<SerializableClass><Member Name=\"pluginName\">Sorvelane</Member>";
  for (int i = 0; i < 20000; ++i) text += "<Class Name=\"grain\">";
  for (int i = 0; i < 20000; ++i) text += "</Class>";
  return text + "</SerializableClass>";
}

// The message for files that do not parse as presets or hold an unusable value.
const std::string kNotAPreset = "The selected file is not a valid preset: <path>";

// Each file from `with` holds a valid grain section (seed 42) plus one section with a single bad
// value. For a grain case, that means two grain classes.
std::vector<BadFile> badFiles() {
  const std::vector<ModuleValues> good = {{"grain", {{"grain_grainSeed", "42"}}}};
  auto with = [](const char* module, const char* name, const std::string& value) {
    return std::vector<ModuleValues>{{"grain", {{"grain_grainSeed", "42"}}}, {module, {{name, value}}}};
  };
  return {
      {"empty", "", kNotAPreset},
      {"not XML", "this is not XML\n", kNotAPreset},
      {"truncated XML", presetDocument(good).substr(0, 120), kNotAPreset},
      {"no root element", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", kNotAPreset},
      {"another root element", "<Preset><Member Name=\"pluginName\">Sorvelane</Member></Preset>\n", kNotAPreset},
      {"another plug-in", presetDocument(good, "Elsewhere"), kNotForThisPlugin},
      {"plug-in name in another case", presetDocument(good, "sorvelane"), kNotForThisPlugin},
      {"no plug-in name", "<SerializableClass><Member Name=\"pluginVersionMajor\">0</Member></SerializableClass>",
       kNotForThisPlugin},
      {"another major version", presetDocument(good, "Sorvelane", "1"), kOtherMajorVersion},
      {"no major version", "<SerializableClass><Member Name=\"pluginName\">Sorvelane</Member></SerializableClass>",
       kOtherMajorVersion},
      {"major version not a number", presetDocument(good, "Sorvelane", "zero"), kNotAPreset},
      {"major version empty", presetDocument(good, "Sorvelane", ""), kNotAPreset},
      {"major version beyond int", presetDocument(good, "Sorvelane", "99999999999"), kNotAPreset},
      {"double not a number", presetDocument(with("halation", "halation_deltaSat", "warm")), kNotAPreset,
       "halation"},
      {"double as nan", presetDocument(with("diffusion", "diffusion_radius", "nan")), kNotAPreset, "diffusion"},
      {"double as infinity", presetDocument(with("diffusion", "diffusion_radius", "-inf")), kNotAPreset,
       "diffusion"},
      {"enormous double", presetDocument(with("freqSep", "freqSep_lumaBlend", "1e300")), kNotAPreset, "freqSep"},
      {"enormous double in digits", presetDocument(with("halation", "halation_deltaSat", std::string(400, '9'))),
       kNotAPreset, "halation"},
      {"choice beyond its options", presetDocument(with("grain", "grain_grainCuratedColorsChoice", "2")),
       kNotAPreset, "grain"},
      {"negative choice", presetDocument(with("grain", "grain_grainCuratedColorsChoice", "-1")), kNotAPreset,
       "grain"},
      {"deep nesting", deepNesting(), kNotAPreset},
      {"a 1 MiB member", presetDocument(with("halation", "halation_deltaSat", std::string(1 << 20, '7'))),
       kNotAPreset, "halation"},
  };
}

// A global load checks the whole file; a module load only its own section,
// so a bad value in another module's section leaves it loading normally.
TEST_F(PresetTest, BadFilesAreRefusedWithTheirMessageAndChangeNoParameter) {
  // `run` counts zenity runs: a refused pick costs two, the dialog and the message box. A grain
  // load that succeeds costs one.
  auto& fx = instance();
  int run = 0;
  for (const BadFile& bad : badFiles()) {
    const fs::path file = dataHome_ / "bad" / (std::string(bad.what) + ".xml");
    writeFile(file, bad.text);
    // Each file is tried through the look's button and through the grain module's button.
    for (const char* button : {"global_preset_load_external", "grain_preset_load_external"}) {
      const bool grainLoad = std::string(button) == "grain_preset_load_external";
      // The bad value is in another module's section, so the grain load must succeed. It sets the
      // seed to 7 first, so loading 42 is visible.
      if (grainLoad && bad.section != nullptr && std::string(bad.section) != "grain") {
        fx.setValue("grain_grainSeed", 7);
        const auto before = snapshot(fx);
        zenity().answer(++run, 0, file.string() + "\n");
        fx.press(button);
        ASSERT_EQ(zenity().runs(), run) << bad.what << ": the grain section loads without a message";
        EXPECT_EQ(fx.get<int>("grain_grainSeed"), 42) << bad.what;
        const auto after = snapshot(fx);
        for (const auto& value : before) {
          // Every grain parameter and the remembered folder may change; everything else must not.
          if (value.first.find("grain") == std::string::npos && value.first != "preset_memoryExternalPath") {
            EXPECT_EQ(after.at(value.first), value.second) << bad.what << ": " << value.first;
          }
        }
        continue;
      }
      const auto before = snapshot(fx);
      zenity().answer(++run, 0, file.string() + "\n");
      fx.press(button);
      // The extra run is the message box that follows the dialog.
      ++run;
      ASSERT_EQ(zenity().runs(), run) << bad.what << ": a message was shown";
      // The refusal is shown as an --info box.
      EXPECT_EQ(shown(run).mode, "--info") << bad.what;
      EXPECT_EQ(shown(run).title, kNotLoadedTitle) << bad.what;
      EXPECT_EQ(shown(run).text, withPath(bad.message, file.string())) << bad.what;

      auto after = snapshot(fx);
      // The folder of a refused pick is still remembered. The snapshot's text puts quotes around
      // string values.
      EXPECT_EQ(after["preset_memoryExternalPath"], "\"" + file.parent_path().string() + "\"") << bad.what;
      // With that one value set back, the rest of the snapshot must equal the state before the
      // pick.
      after["preset_memoryExternalPath"] = before.at("preset_memoryExternalPath");
      expectUnchanged(after, before, std::string(bad.what) + " from " + button);
    }
  }
}

// A path that does not exist, and a directory named like a preset, both give the "could not be
// read" message with the path.
TEST_F(PresetTest, AMissingOrUnreadableFileIsReportedAndChangesNothing) {
  auto& fx = instance();
  fs::create_directories(dataHome_ / "folder.xml");
  const std::vector<fs::path> picks = {dataHome_ / "gone.xml", dataHome_ / "folder.xml"};
  int run = 0;
  for (const fs::path& pick : picks) {
    const auto before = snapshot(fx);
    zenity().answer(++run, 0, pick.string() + "\n");
    fx.press("global_preset_load_external");
    ++run;
    ASSERT_EQ(zenity().runs(), run);
    EXPECT_EQ(shown(run).title, kNotLoadedTitle);
    EXPECT_EQ(shown(run).text, "The selected preset file could not be read: " + pick.string());
    auto after = snapshot(fx);
    after["preset_memoryExternalPath"] = before.at("preset_memoryExternalPath");
    EXPECT_EQ(after, before) << pick;
  }
}

// A bad file reached through a selector: refused alike; the selector goes
// back to the preset loaded before.
TEST_F(PresetTest, ABadFileInASelectorIsRefusedAndTheModuleSelectorRestored) {
  // good.xml is a valid file. other.xml names another plug-in. broken.xml has a grain double that
  // is not a number.
  writeFile(userPresets() / "good.xml", presetDocument(kLook));
  writeFile(userPresets() / "other.xml", presetDocument(kLook, "Elsewhere"));
  writeFile(userPresets() / "broken.xml", presetDocument({{"grain", {{"grain_grainGlobalSat", "x"}}}}));
  auto& fx = instance();
  const std::string good = userPresets().string() + "/good.xml";
  // Loading a good file first gives the grain selector a previous value to return to.
  fx.setValue("grain_preset", good);
  const auto before = snapshot(fx);

  fx.setValue("grain_preset", userPresets().string() + "/broken.xml");
  // A selector pick opens no dialog, so the one run is the message box.
  ASSERT_EQ(zenity().runs(), 1);
  EXPECT_EQ(shown(1).text, "The selected file is not a valid preset: " + userPresets().string() + "/broken.xml");
  // The whole snapshot is unchanged, so grain_preset is back on good.xml.
  EXPECT_EQ(snapshot(fx), before);
  EXPECT_EQ(fx.get<std::string>("grain_preset"), good);

  fx.setValue("preset_global", userPresets().string() + "/other.xml");
  ASSERT_EQ(zenity().runs(), 2);
  // The other-plug-in message carries no path.
  EXPECT_EQ(shown(2).text, kNotForThisPlugin);
  // The look selector goes back too: a fresh one's empty value is none of
  // its options, so it shows "custom".
  auto after = snapshot(fx);
  // preset_global was never set, so its earlier empty value is none of its options. It reads back
  // as "custom".
  EXPECT_EQ(fx.get<std::string>("preset_global"), "custom");
  after["preset_global"] = before.at("preset_global");
  EXPECT_EQ(after, before);
}

// Files far larger than any preset are refused, by name, before they are
// read: picked in the dialog or chosen in a selector. A good preset padded
// past the limit would load but for its size; one padded to it loads.
TEST_F(PresetTest, AFileLargerThanAnyPresetIsRefusedByNameAndChangesNothing) {
  // 4 << 20 is 4194304 bytes, 4 MiB.
  const size_t limit = size_t{4} << 20;
  const std::string look = presetDocument(kLook);
  // Padded with trailing spaces to exactly the limit: 4194304 bytes in all.
  writeFile(userPresets() / "at the limit.xml", look + std::string(limit - look.size(), ' '));
  writeFile(userPresets() / "past the limit.xml", look + std::string(limit + 1 - look.size(), ' '));
  // 2 GiB of nothing: no disk space, and no memory unless it is read.
  writeFile(userPresets() / "sparse.xml", "");
  // resize_file extends the empty file to 2 << 30 bytes, 2147483648, as a sparse file.
  fs::resize_file(userPresets() / "sparse.xml", std::uintmax_t{2} << 30);
  auto& fx = instance();
  const std::string tooLarge = "The selected file is too large to be a preset (more than 4 MiB): ";
  int run = 0;
  for (const char* name : {"past the limit.xml", "sparse.xml"}) {
    const std::string path = userPresets().string() + "/" + name;
    const auto before = snapshot(fx);
    zenity().answer(++run, 0, path + "\n");
    fx.press("global_preset_load_external");
    ++run;
    ASSERT_EQ(zenity().runs(), run) << name;
    EXPECT_EQ(shown(run).title, kNotLoadedTitle) << name;
    EXPECT_EQ(shown(run).text, tooLarge + path) << name;
    auto after = snapshot(fx);
    after["preset_memoryExternalPath"] = before.at("preset_memoryExternalPath");
    EXPECT_EQ(after, before) << name;

    // The same file through the grain selector: one run, the message box. The selector stays on
    // "custom" and the seed stays at 0 from the fresh instance.
    fx.setValue("grain_preset", path);
    ASSERT_EQ(zenity().runs(), ++run) << name;
    EXPECT_EQ(shown(run).text, tooLarge + path) << name;
    EXPECT_EQ(fx.get<std::string>("grain_preset"), "custom") << name;
    EXPECT_EQ(fx.get<int>("grain_grainSeed"), 0) << name;
  }
  // The file exactly at the limit loads with no message, spaces after the root included.
  fx.setValue("preset_global", userPresets().string() + "/at the limit.xml");
  EXPECT_EQ(zenity().runs(), run) << "loaded without a message";
  EXPECT_EQ(fx.get<int>("grain_grainSeed"), 42);
}

// defaults is taken before the edits. The diffusion and halation values must return to it even
// though the file has no class for those modules.
TEST_F(PresetTest, AFileWithoutAModulesClassResetsThatModuleOnAGlobalLoad) {
  writeFile(userPresets() / "grain only.xml", presetDocument({{"grain", {{"grain_grainSeed", "3"}}}}));
  auto& fx = instance();
  const auto defaults = snapshot(fx);
  fx.setValue("diffusion_radius", 12.0);
  fx.setValue("halation_enabled", true);
  fx.setValue("preset_global", userPresets().string() + "/grain only.xml");
  EXPECT_EQ(fx.get<int>("grain_grainSeed"), 3);
  const auto after = snapshot(fx);
  EXPECT_EQ(after.at("diffusion_radius"), defaults.at("diffusion_radius"));
  EXPECT_EQ(after.at("halation_enabled"), defaults.at("halation_enabled"));
}

// Values a preset holds beyond a parameter's range load as the nearer end
// of it, and one message names them; values at the ends load silently. A
// module load names only its own module's values.
TEST_F(PresetTest, ValuesBeyondARangeLoadAsItsNearerEndNamedInOneMessage) {
  struct Value {
    const char* module;
    const char* name;
    const char* text;
    // The property name, min or max, whose value the loaded parameter must equal.
    const char* end; // the end of the range the value loads as
  };
  struct File {
    const char* what;
    const char* selector;
    std::vector<Value> values;
    // Names in sorted order, separated by ", "; the grain-only case lists only grain names.
    std::string named; // the message's list of values, "" for no message
  };
  const std::vector<Value> below = {{"grain", "grain_grainSize", "0", kOfxParamPropMin},
                                    {"grain", "grain_grainSeparationStrength", "-1", kOfxParamPropMin},
                                    {"grain", "grain_grainSeed", "-5", kOfxParamPropMin},
                                    {"halation", "halation_blend", "-3e38", kOfxParamPropMin},
                                    {"diffusion", "diffusion_radius", "0.000000", kOfxParamPropMin}};
  const std::vector<File> files = {
      {"below", "preset_global", below,
       "diffusion_radius, grain_grainSeed, grain_grainSeparationStrength, grain_grainSize, halation_blend"},
      {"below, grain only", "grain_preset", below, "grain_grainSeed, grain_grainSeparationStrength, grain_grainSize"},
      {"above", "preset_global",
       {{"grain", "grain_grainSize", "2.5", kOfxParamPropMax},
        {"grain", "grain_grainSeed", "40000", kOfxParamPropMax},
        {"halation", "halation_blend", "3e38", kOfxParamPropMax}},
       "grain_grainSeed, grain_grainSize, halation_blend"},
      {"at the ends", "preset_global",
       {{"grain", "grain_grainSize", "0.500000", kOfxParamPropMin},
        {"grain", "grain_grainCorrelationCoeff", "0.000010", kOfxParamPropMin},
        {"grain", "grain_grainSeed", "32767", kOfxParamPropMax},
        {"grain", "grain_grainEdgeBlur", "0.100000", kOfxParamPropMin},
        {"halation", "halation_blend", "1.000000", kOfxParamPropMax}},
       ""},
  };
  auto& fx = instance();
  for (const File& file : files) {
    SCOPED_TRACE(file.what);
    // Grouping by module gives one Class element per module, written in module name order.
    std::map<std::string, ModuleValues> sections;
    for (const Value& value : file.values) {
      sections[value.module].module = value.module;
      sections[value.module].members.push_back({value.name, value.text});
    }
    std::vector<ModuleValues> modules;
    for (const auto& section : sections) modules.push_back(section.second);
    const fs::path path = userPresets() / (std::string(file.what) + ".xml");
    writeFile(path, presetDocument(modules));
    // Each round starts with both selectors on "custom". The refresh adds the file just written to
    // the selectors' options.
    fx.setValue("preset_global", "custom");
    fx.setValue("grain_preset", "custom");
    fx.press("preset_refresh_user_presets");
    // Baseline for counting this round's message boxes.
    const int runs = zenity().runs();

    fx.setValue(file.selector, path.string());

    for (const Value& value : file.values) {
      // A look pick loads every value. The grain pick loads only grain values, so the others are
      // not checked.
      const bool loaded = std::string(file.selector) == "preset_global" || std::string(value.module) == "grain";
      if (!loaded) continue;
      const ofxhost::PropertySet& props = fx.paramProps(value.name);
      // Integers must equal the end exactly. Doubles are compared at float precision, within a few
      // float ulps.
      if (fx.param(value.name).type() == kOfxParamTypeInteger)
        EXPECT_EQ(fx.get<int>(value.name), props.getInt(value.end)) << value.name;
      else
        EXPECT_FLOAT_EQ(static_cast<float>(fx.get<double>(value.name)), static_cast<float>(props.getDouble(value.end)))
            << value.name;
    }
    if (file.named.empty()) {
      EXPECT_EQ(zenity().runs(), runs);
    } else {
      ASSERT_EQ(zenity().runs(), runs + 1);
      // Clamped values produce an informational box titled "preset loaded", not a refusal.
      EXPECT_EQ(shown(runs + 1).title, "Sorvelane - preset loaded");
      EXPECT_EQ(shown(runs + 1).text,
                "Values of the preset outside their parameter's range were set to the nearest value in it: " +
                    file.named);
    }
    // The selector keeps the path, so the clamped load still counts as loaded.
    EXPECT_EQ(fx.get<std::string>(file.selector), path.string()) << "the preset counts as loaded";
  }
}

// A non-numeric int reads as 0. "yes" and "1" read as false. A double with a leading number reads
// that number (0.5). None of this shows a message, unlike a double with no number at all ("warm"),
// which is refused.
TEST_F(PresetTest, IntsAndBooleansThatAreNotNumbersOrTrueLoadAsZeroAndFalse) {
  writeFile(userPresets() / "lenient.xml",
            presetDocument({{"grain", {{"grain_grainSeed", "seed"}, {"grain_enabled", "yes"}}},
                            {"halation", {{"halation_enabled", "1"}, {"halation_deltaSat", " 0.5 and more"}}}}));
  auto& fx = instance();
  fx.setValue("grain_grainSeed", 9);
  fx.setValue("grain_enabled", true);
  fx.setValue("halation_enabled", true);
  fx.setValue("preset_global", userPresets().string() + "/lenient.xml");
  EXPECT_EQ(fx.get<int>("grain_grainSeed"), 0);
  EXPECT_FALSE(fx.get<bool>("grain_enabled"));
  EXPECT_FALSE(fx.get<bool>("halation_enabled"));
  EXPECT_DOUBLE_EQ(fx.get<double>("halation_deltaSat"), 0.5);
  EXPECT_EQ(zenity().runs(), 0);
}

// Failed and cancelled loads after the user has worked, in a host that
// echoes the plug-in's own writes back to it and in one that does not: the
// selector goes back to what it showed, nothing is loaded in its place,
// nothing else changes, one message at most.
class FailedLoadTest : public PresetTest, public ::testing::WithParamInterface<bool> {
protected:
  // The parameter decides whether the host echoes the plug-in's own parameter writes back to it.
  void SetUp() override {
    PresetTest::SetUp();
    bundle_->host().options().echoPluginEdits = GetParam();
  }

public:
  // Spelled as the selectors' enum values: the presets folder string, "/", the name and ".xml".
  std::string user(const std::string& name) { return userPresets().string() + "/" + name + ".xml"; }
};

struct FailedLoad {
  const char* what;
  // What the user did before the pick that fails.
  std::function<void(ofxhost::Instance&, FailedLoadTest&)> before;
  // The pick; the fake zenity answers its dialog (if any) with the bad file.
  const char* param;  // a selector set to the bad file, or a load button
  bool cancelled;     // the load button's dialog is cancelled
  // Counts message boxes only; a button's file dialog is subtracted before comparing.
  int messages;       // message boxes shown for the failure
  // The selector's value afterwards where its previous value is not one of
  // its options (a fresh selector's empty value, a file the refresh
  // removed) and so cannot be shown again; none: as before.
  const char* selectorAfter = nullptr;
};

TEST_P(FailedLoadTest, ChangesNothingTheUserCanSee) {
  const std::vector<FailedLoad> cases = {
      {"module pick after an edit of a loaded preset",
       [](ofxhost::Instance& fx, FailedLoadTest& t) {
         // Loading b and then editing grain leaves the module marked as modified.
         fx.setValue("grain_preset", t.user("b"));
         fx.setValue("grain_grainBlend", 1.7);
       },
       "grain_preset", false, 1},
      {"module pick after the loaded preset was deleted",
       [](ofxhost::Instance& fx, FailedLoadTest& t) {
         fx.setValue("grain_preset", t.user("b"));
         // b.xml is deleted without a refresh, so it stays among the selector's options.
         fs::remove(t.user("b"));
       },
       "grain_preset", false, 1},
      {"module pick after the loaded preset was deleted and the lists refreshed",
       [](ofxhost::Instance& fx, FailedLoadTest& t) {
         fx.setValue("grain_preset", t.user("b"));
         fx.setValue("grain_grainBlend", 1.7);
         fx.setValue("grain_preset", t.user("b"));
         fs::remove(t.user("b"));
         // After the refresh, b.xml is no longer an option, so the selector cannot show it again
         // and ends on "custom".
         fx.press("preset_refresh_user_presets");
       },
       "grain_preset", false, 1, "custom"},
      {"module pick on a fresh instance", [](ofxhost::Instance&, FailedLoadTest&) {}, "grain_preset", false, 1,
       "custom"},
      {"look pick after an edit of a loaded look",
       [](ofxhost::Instance& fx, FailedLoadTest& t) {
         fx.setValue("preset_global", t.user("b"));
         fx.setValue("halation_deltaSat", 0.5);
       },
       "preset_global", false, 1},
      {"look pick after a loaded look", [](ofxhost::Instance& fx, FailedLoadTest& t) {
         fx.setValue("preset_global", t.user("b"));
       },
       "preset_global", false, 1},
      {"external module file after an edit",
       [](ofxhost::Instance& fx, FailedLoadTest& t) {
         fx.setValue("grain_preset", t.user("b"));
         fx.setValue("grain_grainBlend", 1.7);
       },
       "grain_preset_load_external", false, 1},
      {"external dialog cancelled on a fresh instance", [](ofxhost::Instance&, FailedLoadTest&) {},
       "grain_preset_load_external", true, 0},
      {"external look dialog cancelled after a loaded look",
       [](ofxhost::Instance& fx, FailedLoadTest& t) { fx.setValue("preset_global", t.user("b")); },
       "global_preset_load_external", true, 0},
  };
  for (const FailedLoad& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new instance and freshly written preset files.
    instance_.reset();
    fs::remove_all(userPresets());
    writeFile(userPresets() / "b.xml", presetDocument({{"grain", {{"grain_grainBlend", "0.500000"}}},
                                                       {"halation", {{"halation_deltaSat", "0.250000"}}}}));
    // Both sections are bad, so both a grain pick and a look pick of this file fail.
    writeFile(userPresets() / "bad.xml", presetDocument({{"grain", {{"grain_grainBlend", "x"}}},
                                                         {"halation", {{"halation_deltaSat", "x"}}}}));
    // Created after the files are written, so b and bad are among the selectors' options.
    auto& fx = instance();
    c.before(fx, *this);
    const int runsBefore = zenity().runs();
    const auto before = snapshot(fx);
    // The change log's length, so only writes made by the failing pick are counted below.
    const size_t changesBefore = fx.changes().size();

    const std::string param = c.param;
    const bool button = param.find("load_external") != std::string::npos;
    if (button) {
      // With no answer prepared, the fake reports the dialog as cancelled.
      if (!c.cancelled) zenity().answer(runsBefore + 1, 0, user("bad") + "\n");
      EXPECT_NO_THROW(fx.press(param));
    } else {
      EXPECT_NO_THROW(fx.setValue(param, user("bad")));
    }

    EXPECT_EQ(zenity().runs() - runsBefore - (button ? 1 : 0), c.messages);
    auto after = snapshot(fx);
    // A refused external pick still remembers the file's folder, so that value is left out of the
    // comparison.
    if (button && !c.cancelled) after["preset_memoryExternalPath"] = before.at("preset_memoryExternalPath");
    if (c.selectorAfter != nullptr) {
      EXPECT_EQ(fx.get<std::string>(param), c.selectorAfter);
      // Where the previous value cannot be shown, only the selector's reading is checked, and the
      // rest must match.
      after[param] = before.at(param);
    }
    EXPECT_EQ(after, before);
    // The streamed front() is evaluated only when the expectation fails, that is, when notes is
    // not empty.
    EXPECT_TRUE(fx.notes().empty()) << fx.notes().front();
    // The pick itself and, where the selector is put back, that one write
    // and its echo: no load runs again.
    int selectorChanges = 0;
    // Counts writes to the picked parameter made since the pick began.
    for (size_t i = changesBefore; i < fx.changes().size(); ++i) selectorChanges += fx.changes()[i].param == param;
    // The pick plus, at most, the plug-in's write restoring the selector and that write's echo. If
    // more writes appear, the failed load ran again.
    EXPECT_LE(selectorChanges, GetParam() ? 2 : 1);
  }
}

// Runs every case once with an echoing host and once with a non-echoing one, named by the lambda
// below.
INSTANTIATE_TEST_SUITE_P(Hosts, FailedLoadTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? std::string("EchoingWrites") : std::string("NotEchoing");
                         });

} // namespace
