// Exporting presets: the button asks for an export, the next render runs it
// with the save dialog, and the file loads back. Through our host loading
// the real bundle, the dialogs answered by a fake zenity.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PresetFixture.h"
#include "ofxhost/Render.h"
#include "ofxhost/RgbaImage.h"

namespace {

namespace fs = std::filesystem;
using sorvelane_test::presetDocument;
using sorvelane_test::PresetTest;
using sorvelane_test::readFile;
using sorvelane_test::writeFile;

const char* const kExportTitle = "Sorvelane - preset export";

class PresetExportTest : public PresetTest {
protected:
  // One frame of the instance at time, as a host renders it.
  void renderAt(ofxhost::Instance& fx, double time) {
    ofxhost::RenderContext context;
    ofxhost::RenderArgs args;
    args.time = time;
    const ofxhost::RgbaImage source(64, 32, 0.25f, 0.5f, 0.75f, 1.0f);
    // The export runs before the frame is processed; whether the processing
    // then succeeds is the render path's business, tested elsewhere.
    fx.render(context, args, {{kOfxImageEffectSimpleSourceClipName, &source}});
  }
  void renderAt(double time) { renderAt(instance(), time); }

  // Presses export, answers the save dialog with file and the message that
  // follows with OK, and renders: that message.
  Shown exportTo(const fs::path& file) {
    instance().press("preset_save");
    const int run = zenity().runs();
    zenity().answer(run + 1, 0, file.string() + "\n");
    zenity().answer(run + 2, 0);
    renderAt(0);
    EXPECT_EQ(zenity().runs(), run + 2) << "a save dialog and a message";
    return shown(run + 2);
  }

  // Names of the members of a preset document, in order, and its lines.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
  static std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(PresetExportTest, PressingExportWritesNothingUntilTheNextRenderAndTwoPressesGiveOneExport) {
  auto& fx = instance();
  fx.press("preset_save");
  fx.press("preset_save");
  EXPECT_EQ(zenity().runs(), 0);
  renderAt(0);
  EXPECT_EQ(zenity().runs(), 1) << "one save dialog, cancelled";
  renderAt(1);
  EXPECT_EQ(zenity().runs(), 1) << "no export without a new press";
}

TEST_F(PresetExportTest, TheSaveDialogOffersDocumentsAndATimeStampedNameThenTheLastExportFolder) {
  auto& fx = instance();
  fx.press("preset_save");
  const fs::path looks = dataHome_ / "looks";
  fs::create_directories(looks);
  zenity().answer(1, 0, (looks / "first.xml").string() + "\n");
  zenity().answer(2, 0);
  renderAt(0);

  ASSERT_EQ(zenity().runs(), 2);
  const std::vector<std::string> args = zenity().args(1);
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], "--file-selection");
  EXPECT_EQ(args[1], "--save");
  EXPECT_EQ(args[2], "--confirm-overwrite");
  EXPECT_EQ(args[3], "--title=Preset Export Location");
  EXPECT_TRUE(std::regex_match(args[4], std::regex("--filename=" + documents().string() +
                                                   "/Sorvelane_preset_[0-9]{6}-[0-9]{6}\\.xml")))
      << args[4];
  EXPECT_EQ(args[5], "--file-filter=XML files | *.xml");
  EXPECT_EQ(shown(2).mode, "--info");
  EXPECT_EQ(shown(2).title, kExportTitle);
  EXPECT_EQ(shown(2).text, "The preset was exported to " + (looks / "first.xml").string());
  EXPECT_TRUE(fs::is_regular_file(looks / "first.xml"));
  EXPECT_EQ(fx.get<std::string>("preset_memoryPath"), looks.string());

  fx.press("preset_save");
  renderAt(0);
  EXPECT_TRUE(std::regex_match(zenity().option(3, "filename").value_or(""),
                               std::regex(looks.string() + "/Sorvelane_preset_[0-9]{6}-[0-9]{6}\\.xml")));
}

// The file as the plug-in writes it: the preset layout, line for line, with
// line feeds.
TEST_F(PresetExportTest, TheExportedFileFollowsThePresetLayout) {
  auto& fx = instance();
  fx.setValue("halation_deltaSat", 0.5);
  fx.press("preset_save");
  const fs::path file = dataHome_ / "layout.xml";
  zenity().answer(1, 0, file.string() + "\n");
  renderAt(0);

  const std::string text = readFile(file);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\r'), std::string::npos);
  ASSERT_EQ(text.back(), '\n');
  const std::vector<std::string> all = lines(text);
  ASSERT_GE(all.size(), 8u);
  EXPECT_EQ(all[0], "<SerializableClass Type=\"Serializable\" Version=\"1\">");
  EXPECT_EQ(all[1], "    <Member Name=\"pluginName\">Sorvelane</Member>");
  EXPECT_EQ(all[2], "    <Member Name=\"pluginVersionMajor\">0</Member>");
  EXPECT_EQ(all[3], "    <Member Name=\"pluginVersionMinor\">5</Member>");
  EXPECT_EQ(all[4], "    <Member Name=\"colorEngineVersion\">0</Member>");
  EXPECT_EQ(all[5], "    <Class Name=\"global\" Type=\"global\" Version=\"1\"/>");
  EXPECT_EQ(all.back(), "</SerializableClass>");

  // Four module classes; inside each, doubles and strings first, then ints
  // and choices, then booleans; doubles with six decimals.
  const std::regex open("    <Class Name=\"(\\w+)\" Type=\"\\1\" Version=\"1\">");
  const std::regex member("        <Member Name=\"(\\w+)\">([^<]*)</Member>");
  std::vector<std::string> modules;
  std::string module;
  int group = 0;
  for (size_t i = 6; i + 1 < all.size(); ++i) {
    std::smatch match;
    if (std::regex_match(all[i], match, open)) {
      modules.push_back(match[1]);
      module = match[1];
      group = 0;
    } else if (all[i] == "    </Class>") {
      module.clear();
    } else {
      ASSERT_TRUE(std::regex_match(all[i], match, member)) << all[i];
      const std::string name = match[1];
      const std::string value = match[2];
      EXPECT_EQ(name.rfind(module + "_", 0), 0u) << name << " in " << module;
      const ofxhost::ParamValue current = fx.value(name);
      int kind = 0;
      if (current.kind == ofxhost::ValueKind::Double) {
        EXPECT_TRUE(std::regex_match(value, std::regex("-?[0-9]+\\.[0-9]{6}"))) << name << " " << value;
      } else if (fx.param(name).type() == kOfxParamTypeBoolean) {
        kind = 2;
        EXPECT_TRUE(value == "true" || value == "false") << name << " " << value;
      } else {
        kind = 1;
        EXPECT_TRUE(std::regex_match(value, std::regex("-?[0-9]+"))) << name << " " << value;
      }
      EXPECT_GE(kind, group) << name << ": member groups out of order";
      group = kind;
    }
  }
  std::sort(modules.begin(), modules.end());
  EXPECT_EQ(modules, (std::vector<std::string>{"diffusion", "freqSep", "grain", "halation"}));
  EXPECT_NE(text.find("        <Member Name=\"halation_deltaSat\">0.500000</Member>\n"), std::string::npos);
  EXPECT_NE(text.find("        <Member Name=\"halation_enabled\">false</Member>\n"), std::string::npos);
  for (const char* notSaved : {"grain_grainVisuEnabled", "grain_grainTimeStep", "grain_preset", "globalSettings_"})
    EXPECT_EQ(text.find(notSaved), std::string::npos) << notSaved;
}

// Export at the rendered frame, then load the file into a fresh instance:
// every saved parameter comes back with its value at that frame.
TEST_F(PresetExportTest, AnExportLoadsBackWithEverySavedValueAtTheRenderedFrame) {
  auto& fx = instance();
  fx.setValueAtTime("halation_deltaSat", 0, 0.2);
  fx.setValueAtTime("halation_deltaSat", 10, 0.6);
  // The modules stay off: the export runs before the frame is processed,
  // and what is processed is not the matter here.
  fx.setValue("halation_showSelection", true);
  fx.setValue("grain_grainSeed", 1234);
  fx.setValue("grain_grainCuratedColorsChoice", 1);
  fx.setValue("diffusion_radius", 3.1234567);
  fx.setValue("freqSep_showZoneInt", 4);
  fx.setValue("freqSep_toneSelectBool", false);
  fx.press("preset_save");
  const fs::path file = dataHome_ / "round trip.xml";
  zenity().answer(1, 0, file.string() + "\n");
  zenity().answer(2, 0);
  renderAt(5);
  ASSERT_TRUE(fs::is_regular_file(file));

  auto second = plugin().createInstance(kOfxImageEffectContextGeneral);
  zenity().answer(3, 0, file.string() + "\n");
  second->press("global_preset_load_external");
  ASSERT_EQ(zenity().runs(), 3) << "loaded without a message";

  const std::regex member("        <Member Name=\"(\\w+)\">([^<]*)</Member>");
  int compared = 0;
  const std::string text = readFile(file);
  for (std::sregex_iterator it(text.begin(), text.end(), member), end; it != end; ++it) {
    const std::string name = (*it)[1];
    const ofxhost::ParamValue loaded = second->value(name);
    const ofxhost::ParamValue original = fx.value(name, 5.0);
    if (original.kind == ofxhost::ValueKind::Double) {
      // Six decimals in the file, read back at single precision.
      const float expected = std::stof((*it)[2].str());
      EXPECT_EQ(loaded.doubles.at(0), static_cast<double>(expected)) << name;
      EXPECT_NEAR(loaded.doubles.at(0), original.doubles.at(0), 6e-7 * std::max(1.0, std::fabs(original.doubles[0])))
          << name;
    } else {
      EXPECT_EQ(loaded, original) << name;
    }
    ++compared;
  }
  EXPECT_GE(compared, 60) << "every saved parameter of the four modules";
  EXPECT_NEAR(second->get<double>("halation_deltaSat"), 0.4, 1e-6);
  EXPECT_EQ(second->get<int>("grain_grainSeed"), 1234);
  EXPECT_EQ(second->get<int>("freqSep_showZoneInt"), 4);
  EXPECT_FALSE(second->get<bool>("freqSep_toneSelectBool"));
  EXPECT_TRUE(second->get<bool>("halation_showSelection"));
  EXPECT_EQ(second->get<int>("grain_grainCuratedColorsChoice"), 1);
}

TEST_F(PresetExportTest, ANameWithoutExtensionGetsOneAndAnExistingFileIsOverwrittenOnlyAfterYes) {
  auto& fx = instance();
  const fs::path folder = dataHome_ / "names";
  writeFile(folder / "look.xml", "the old look");
  int run = 0;

  // No: nothing written, shown or remembered.
  fx.press("preset_save");
  zenity().answer(++run, 0, (folder / "look").string() + "\n");
  zenity().answer(++run, 1);
  renderAt(0);
  ASSERT_EQ(zenity().runs(), run);
  EXPECT_EQ(zenity().args(run), (std::vector<std::string>{
                                    "--question", "--ok-label=Yes", "--cancel-label=No", "--default-cancel",
                                    "--title=Sorvelane - preset export",
                                    "--text=A file named " + (folder / "look.xml").string() +
                                        " already exists. Do you want to overwrite it?",
                                    "--no-markup"}));
  EXPECT_EQ(readFile(folder / "look.xml"), "the old look");
  EXPECT_EQ(fx.get<std::string>("preset_memoryPath"), "");

  // Yes: written over, confirmed, folder remembered.
  fs::permissions(folder / "look.xml", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fx.press("preset_save");
  zenity().answer(++run, 0, (folder / "look").string() + "\n");
  zenity().answer(++run, 0);
  zenity().answer(++run, 0);
  renderAt(0);
  ASSERT_EQ(zenity().runs(), run);
  EXPECT_EQ(shown(run).text, "The preset was exported to " + (folder / "look.xml").string());
  EXPECT_EQ(readFile(folder / "look.xml").rfind("<SerializableClass", 0), 0u);
  EXPECT_EQ(fs::status(folder / "look.xml").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fx.get<std::string>("preset_memoryPath"), folder.string());
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"look.xml"})) << "no temporary file left";

  // A name of fewer than five characters or ending in upper case gets ".xml".
  const struct {
    const char* chosen;
    const char* written;
  } cases[] = {{"a.x", "a.x.xml"}, {"name.XML", "name.XML.xml"}, {"new", "new.xml"}, {"done.xml", "done.xml"}};
  for (const auto& c : cases) {
    fx.press("preset_save");
    zenity().answer(++run, 0, (folder / c.chosen).string() + "\n");
    zenity().answer(++run, 0);
    renderAt(0);
    ASSERT_EQ(zenity().runs(), run) << c.chosen << ": no overwrite question for a new file";
    EXPECT_EQ(shown(run).text, "The preset was exported to " + (folder / c.written).string());
    EXPECT_TRUE(fs::is_regular_file(folder / c.written)) << c.written;
  }
}

TEST_F(PresetExportTest, AFailedWriteIsReportedNotConfirmedAndLeavesTheOldFileWhole) {
  auto& fx = instance();
  int run = 0;
  // A folder that does not exist.
  fx.press("preset_save");
  const fs::path missing = dataHome_ / "no such folder" / "look.xml";
  zenity().answer(++run, 0, missing.string() + "\n");
  zenity().answer(++run, 0);
  renderAt(0);
  ASSERT_EQ(zenity().runs(), run);
  EXPECT_EQ(shown(run).mode, "--error");
  EXPECT_EQ(shown(run).title, kExportTitle);
  EXPECT_EQ(shown(run).text, "The preset could not be exported to " + missing.string() +
                                 ": no temporary file can be made beside it in " + missing.parent_path().string() +
                                 "/ (No such file or directory)");
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(fx.get<std::string>("preset_memoryPath"), missing.parent_path().string()) << "remembered all the same";

  // A folder standing where the file should go: the rename fails, nothing
  // in the way is touched and no temporary file stays behind.
  const fs::path folder = dataHome_ / "blocked";
  fs::create_directories(folder / "look.xml" / "inside");
  fx.press("preset_save");
  zenity().answer(++run, 0, (folder / "look.xml").string() + "\n");
  zenity().answer(++run, 0);
  renderAt(0);
  ASSERT_EQ(zenity().runs(), run);
  EXPECT_EQ(shown(run).mode, "--error");
  EXPECT_EQ(shown(run).text.rfind("The preset could not be exported to " + (folder / "look.xml").string() + ": ", 0),
            0u);
  EXPECT_TRUE(fs::is_directory(folder / "look.xml" / "inside"));
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"look.xml"}));
}

TEST_F(PresetExportTest, CancellingTheSaveDialogWritesShowsAndRemembersNothing) {
  auto& fx = instance();
  fx.press("preset_save");
  renderAt(0);
  EXPECT_EQ(zenity().runs(), 1);
  EXPECT_EQ(fx.get<std::string>("preset_memoryPath"), "");
  for (const auto& entry : fs::directory_iterator(documents()))
    EXPECT_NE(entry.path().extension(), ".xml") << entry.path();
}

// Saving onto a link replaces the file it points to, as an editor saving
// through the link does, and keeps the link.
TEST_F(PresetExportTest, ExportingOntoALinkReplacesItsTargetAndKeepsTheLink) {
  const fs::path looks = dataHome_ / "looks";
  const fs::path links = dataHome_ / "links";
  fs::create_directories(links);
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links; // link name in links/, what it points to
    fs::path target;                                         // the file that receives the preset
  } cases[] = {
      {"relative link", {{"a.xml", "../looks/a.xml"}}, looks / "a.xml"},
      {"absolute link", {{"b.xml", (looks / "b.xml").string()}}, looks / "b.xml"},
      {"link to a link", {{"c.xml", "c2.xml"}, {"c2.xml", (looks / "c.xml").string()}}, looks / "c.xml"},
      {"link to a file not made yet", {{"d.xml", "../looks/new/../d.xml"}}, looks / "d.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool targetExists = std::string(c.what) != "link to a file not made yet";
    if (targetExists) writeFile(c.target, "old");
    fs::create_directories(looks / "new");
    for (const auto& link : c.links) fs::create_symlink(link.second, links / link.first);
    const fs::path chosen = links / c.links.front().first;

    EXPECT_EQ(exportTo(chosen).text, "The preset was exported to " + chosen.string());
    EXPECT_NE(readFile(c.target).find("<Member Name=\"pluginName\">Sorvelane</Member>"), std::string::npos);
    for (const auto& link : c.links) {
      ASSERT_TRUE(fs::is_symlink(links / link.first)) << link.first;
      EXPECT_EQ(fs::read_symlink(links / link.first).string(), link.second);
    }
  }
  EXPECT_EQ(filesIn(looks), (std::vector<std::string>{"a.xml", "b.xml", "c.xml", "d.xml", "new"}))
      << "no temporary file stays behind";
}

// Every name the folder's file system takes is exported, the longest too:
// the temporary file written beside it first is named within the same
// limit. One byte longer and the file system refuses the name itself,
// which is said, and nothing stays behind.
TEST_F(PresetExportTest, NamesAsLongAsTheFolderTakesAreExportedAndLongerOnesRefused) {
  const fs::path folder = dataHome_ / "long names";
  fs::create_directories(folder);
  const long longestName = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longestName, 64);
  const size_t longest = static_cast<size_t>(longestName);
  // A name of so many bytes, ".xml" included.
  auto named = [](size_t bytes, const std::string& fill) {
    std::string name;
    while (name.size() + fill.size() + 4 <= bytes) name += fill;
    return name + std::string(bytes - 4 - name.size(), 'x') + ".xml";
  };
  const struct {
    const char* what;
    std::string name;
    bool replacesAFile;
  } cases[] = {
      {"with room for a temporary file's affixes", named(longest - 40, "a"), false},
      {"26 bytes short of the longest", named(longest - 26, "b"), false},
      {"the longest", named(longest, "c"), false},
      {"the longest, over an older file", named(longest, "d"), true},
      {"the longest in two-byte letters", named(longest, "\xc3\xa9"), false},
  };
  std::vector<std::string> written;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = folder / c.name;
    if (c.replacesAFile) writeFile(file, "old");
    EXPECT_EQ(exportTo(file).text, "The preset was exported to " + file.string());
    EXPECT_EQ(readFile(file).rfind("<SerializableClass", 0), 0u);
    written.push_back(c.name);
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(filesIn(folder), written) << "no temporary file stays behind";

  const fs::path tooLong = folder / named(longest + 1, "e");
  const Shown refusal = exportTo(tooLong);
  EXPECT_EQ(refusal.mode, "--error");
  EXPECT_EQ(refusal.text, "The preset could not be exported to " + tooLong.string() + ": File name too long");
  EXPECT_EQ(filesIn(folder), written) << "no temporary file stays behind";
}

// Temporary files of exports killed before they finished are removed by the
// next export to their folder; those of an export still running, and files
// that only look alike, are not.
TEST_F(PresetExportTest, KilledExportsLeftoversGoWithTheNextExportToTheirFolder) {
  auto& fx = instance();
  const fs::path folder = dataHome_ / "looks";
  // Left by exports killed before their first write, mid-write and after
  // their last; the signature is the document's start every export shares.
  const std::string whole = presetDocument({});
  const std::vector<std::pair<std::string, std::string>> abandoned = {
      {".zvkPresetTemp.look.xml.4194305.0.tmp", ""},
      {".zvkPresetTemp.other.xml.12.7.tmp", whole.substr(0, 60)},
      {".zvkPresetTemp.a b.xml.12.8.tmp", whole},
      {".zvkPresetTemp." + std::string(200, 'l') + ".12.9.tmp", whole.substr(0, 10)}};
  // A running export's file, the user's own files with names alike, and a
  // file named as ours that holds something else.
  const std::vector<std::pair<std::string, std::string>> kept = {
      {".zvkPresetTemp.look.xml.4194306.1.tmp", ""},
      {".notes.txt.123.4.tmp", "the user's notes"},
      {".look.xml.4194305.0.tmp", ""},
      {".notes.tmp", "in use"},
      {"look.xml.1.2.tmp", "in use"},
      {".zvkPresetTemp.look.xml.x.1.tmp", ""},
      {".zvkPresetTemp.mine.xml.5.6.tmp", "<SerializableClass Type=\"Serializable\" Version=\"1\">\n<mine/>"}};
  for (const auto& file : abandoned) writeFile(folder / file.first, file.second);
  for (const auto& file : kept) writeFile(folder / file.first, file.second);
  // An export still writing holds its temporary file locked.
  const int running = ::open((folder / kept.front().first).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(running, 0);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);

  fx.press("preset_save");
  zenity().answer(1, 0, (folder / "look.xml").string() + "\n");
  zenity().answer(2, 0);
  renderAt(0);
  ::close(running);
  ASSERT_EQ(zenity().runs(), 2);
  EXPECT_EQ(shown(2).text, "The preset was exported to " + (folder / "look.xml").string());
  std::vector<std::string> expected;
  for (const auto& file : kept) expected.push_back(file.first);
  expected.push_back("look.xml");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesIn(folder), expected);
  for (const auto& file : kept) EXPECT_EQ(readFile(folder / file.first), file.second) << file.first;
}

// A target's name may hold line ends, and so may the temporary file named
// after it, its beginning, where a long name is cut short. Such a file left
// by an export killed between its write and its rename goes with the next
// export to its folder, as any other does.
TEST_F(PresetExportTest, LeftoversNamedWithLineEndsGoWithTheNextExport) {
  const fs::path folder = dataHome_ / "line ends";
  const std::string whole = presetDocument({});
  const struct {
    const char* what;
    std::string name; // the target's name, or the beginning of it kept
    std::string text; // what the killed export had written
  } cases[] = {
      {"a line feed inside", "look\nfeed.xml", whole},
      {"a carriage return inside", "look\rreturn.xml", whole.substr(0, 30)},
      {"both inside", "look\r\nboth.xml", ""},
      {"a line feed first", "\nlook.xml", whole},
      {"a carriage return first", "\rlook.xml", whole.substr(0, 70)},
      {"both first", "\r\nlook.xml", whole},
      {"a line feed last", "look.xml\n", whole.substr(0, 5)},
      {"a carriage return last", "look.xml\r", whole},
      {"both last", "look.xml\r\n", ""},
      {"only line ends", "\r\n\n\r", whole},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case in a folder of its own, so that one left behind fails only its own.
    const fs::path file = folder / std::to_string(index++) / "look.xml";
    writeFile(file.parent_path() / (".zvkPresetTemp." + c.name + ".4194305.7.tmp"), c.text);
    EXPECT_EQ(exportTo(file).text, "The preset was exported to " + file.string());
    EXPECT_EQ(filesIn(file.parent_path()), std::vector<std::string>{"look.xml"});
  }
}

// Every path the system takes is exported, the longest too, whatever part
// of it the name is: the temporary file's name, some 30 bytes longer than
// the target's, does not count against that limit. One byte longer and the
// path is refused before anything is written.
TEST_F(PresetExportTest, PathsAsLongAsTheSystemTakesAreExportedAndLongerOnesRefused) {
  const fs::path base = dataHome_ / "deep";
  fs::create_directories(base);
  const long pathLimit = ::pathconf(base.c_str(), _PC_PATH_MAX); // bytes, the closing NUL included
  ASSERT_GT(pathLimit, 1024);
  const size_t longest = static_cast<size_t>(pathLimit) - 1;
  const size_t longestName = static_cast<size_t>(::pathconf(base.c_str(), _PC_NAME_MAX));
  // A path of so many bytes in folder, ending in a name of nameBytes bytes
  // (".xml" included), with folders of at most 200 bytes in between.
  auto pathOf = [](const fs::path& folder, size_t bytes, size_t nameBytes) {
    const std::string name = std::string(nameBytes - 4, 'n') + ".xml";
    std::string path = folder.string();
    for (size_t left = bytes - path.size() - 1 - name.size(); left > 0;) {
      size_t length = std::min<size_t>(200, left - 1);
      if (left - 1 - length == 1) --length; // no folder of no bytes after it
      path += "/" + std::string(length, 'd');
      left -= 1 + length;
    }
    return fs::path(path + "/" + name);
  };
  const struct {
    const char* what;
    size_t bytes;
    size_t nameBytes;
    bool exported;
  } cases[] = {
      {"4080 bytes", 4080, 100, true},
      {"the longest", longest, 100, true},
      {"the longest, with a short name", longest, 5, true},
      {"the longest, with the longest name", longest, longestName, true},
      {"one byte longer", longest + 1, 100, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case in a folder of its own, so that no folder of one is in another's.
    const fs::path file = pathOf(base / std::to_string(index++), c.bytes, c.nameBytes);
    ASSERT_EQ(file.string().size(), c.bytes);
    fs::create_directories(file.parent_path());
    const Shown message = exportTo(file);
    if (c.exported) {
      EXPECT_EQ(message.text, "The preset was exported to " + file.string());
      EXPECT_EQ(readFile(file).rfind("<SerializableClass", 0), 0u);
      EXPECT_EQ(filesIn(file.parent_path()), std::vector<std::string>{file.filename().string()});
    } else {
      EXPECT_EQ(message.text, "The preset could not be exported to " + file.string() + ": File name too long");
      EXPECT_TRUE(filesIn(file.parent_path()).empty());
    }
  }
}

// A save dialog answered with a pipe or a device, or a link to one: the
// export is refused, by name, and the node stays what it was.
TEST_F(PresetExportTest, APipeADeviceOrALinkToOneIsRefusedAndLeftAsItWas) {
  const fs::path folder = dataHome_ / "nodes";
  fs::create_directories(folder);
  ASSERT_EQ(::mkfifo((folder / "pipe.xml").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((folder / "pipe2.xml").c_str(), 0644), 0);
  fs::create_symlink(folder / "pipe.xml", folder / "to pipe.xml");
  fs::create_symlink("/dev/null", folder / "to null.xml");
  const struct {
    const char* chosen;  // in folder
    std::string refused; // the path named in the message
    std::string reason;
  } cases[] = {
      {"pipe.xml", (folder / "pipe.xml").string(), "it exists and is not a regular file"},
      {"pipe2", (folder / "pipe2.xml").string(), "it exists and is not a regular file"},
      {"to pipe.xml", (folder / "to pipe.xml").string(),
       "the file it links to, " + (folder / "pipe.xml").string() + ", exists and is not a regular file"},
      {"to null.xml", (folder / "to null.xml").string(),
       "the file it links to, /dev/null, exists and is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    const Shown refusal = exportTo(folder / c.chosen); // no overwrite question, one message
    EXPECT_EQ(refusal.mode, "--error");
    EXPECT_EQ(refusal.text, "The preset could not be exported to " + c.refused + ": " + c.reason);
  }
  for (const char* pipe : {"pipe.xml", "pipe2.xml"})
    EXPECT_TRUE(fs::is_fifo(folder / pipe)) << pipe;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_symlink(folder / "to pipe.xml"));
  EXPECT_TRUE(fs::is_symlink(folder / "to null.xml"));
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"pipe.xml", "pipe2.xml", "to null.xml", "to pipe.xml"}))
      << "no temporary file stays behind";
}

} // namespace
