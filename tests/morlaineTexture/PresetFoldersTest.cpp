// The per-user folders an instance creates and the preset lists it builds.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "InstanceFixture.h"

namespace {

using sorvelane_test::SorvelaneInstanceTest;
using PresetFoldersTest = SorvelaneInstanceTest;
namespace fs = std::filesystem;

// Writes a tiny element into the file, creating it or truncating an existing one. The listing
// tests only need the file to exist under a given name.
void touch(const fs::path& file) { std::ofstream(file) << "<x/>"; }

// The bundle's built-in presets as the selectors list them after "custom":
// byte order of the names, labels tagged, enums the full paths.
struct Options {
  // Display strings, each "[WQV] " and the file name without its last four characters.
  std::vector<std::string> labels;
  // The full path of each file, in the same order as the labels.
  std::vector<std::string> enums;
};
// Reads the real bundle's presets folder, so that folder must exist: fs::directory_iterator throws
// if it cannot open it. Every entry is taken with no filter, and std::sort on std::string gives
// byte order. That puts "B.xml" before "a.xml".
Options builtInOptions() {
  const fs::path folder = fs::path(SORVELANE_BUNDLE) / "Contents" / "Resources" / "presets";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  Options options;
  for (const std::string& name : names) {
    // Drops the last four characters, so "warm.xml" becomes "[WQV] warm".
    options.labels.push_back("[WQV] " + name.substr(0, name.size() - 4));
    // The enum is the folder joined with the name, e.g.
    // "<bundle>/Contents/Resources/presets/warm.xml".
    options.enums.push_back((folder / name).string());
  }
  return options;
}

// custom, the built-in presets, then these.
std::vector<std::string> withBuiltIns(const std::vector<std::string>& user, bool labels) {
  // Built once, so both ternaries below refer to members of the same object. The begin and end
  // iterators passed to insert must come from one vector.
  const Options builtIn = builtInOptions();
  // The first entry differs by list: the label shows "-- custom --" while the enum value is plain
  // "custom".
  std::vector<std::string> all = {labels ? "-- custom --" : "custom"};
  // Both conditions select the same member of builtIn, so the iterator pair is consistent.
  // Choosing different vectors for begin and end would be undefined behaviour.
  all.insert(all.end(), (labels ? builtIn.labels : builtIn.enums).begin(),
             (labels ? builtIn.labels : builtIn.enums).end());
  // User entries are appended as given, so callers must already pass them in the order the
  // selectors are expected to use.
  all.insert(all.end(), user.begin(), user.end());
  return all;
}

// Creating the first instance must leave the user folder and its presets and log subfolders on
// disk. A second instance, created while they already exist, must still come up alive.
TEST_F(PresetFoldersTest, InstanceCreatesTheUserFoldersAndASecondOneFindsThem) {
  instance();
  // Checks each of the three folders separately, so a failure names the one that is missing.
  for (const fs::path& folder : {userFolder(), userFolder() / "presets", userFolder() / "log"})
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  auto second = plugin().createInstance(kOfxImageEffectContextGeneral);
  EXPECT_TRUE(second->isAlive());
}

// The directory "old.xml" is still listed as "[User] old". "notes.txt" and "c.XML" are left out,
// which makes the extension check case-sensitive. "look.xml.xml" loses only its last ".xml". "A"
// sorts before "b" because capitals have lower byte values.
TEST_F(PresetFoldersTest, SelectorsListCustomThenUserPresetsInOrdinalOrder) {
  fs::create_directories(userFolder() / "presets" / "old.xml");
  for (const char* name : {"b.xml", "A.xml", "notes.txt", "c.XML", "look.xml.xml"})
    touch(userFolder() / "presets" / name);

  // The enum values are built from userFolderText(), the folder as the plug-in spells it, plus
  // "presets/".
  const std::string presets = userFolderText() + "presets/";
  const std::vector<std::string> labels =
      withBuiltIns({"[User] A", "[User] b", "[User] look.xml.xml", "[User] old"}, true);
  const std::vector<std::string> enums = withBuiltIns(
      {presets + "A.xml", presets + "b.xml", presets + "look.xml.xml", presets + "old.xml"}, false);
  // All five selectors, the look and each module's, must carry the same labels, enums and "custom"
  // default.
  for (const char* selector : {"preset_global", "grain_preset", "halation_preset", "diffusion_preset",
                               "freqSep_preset"}) {
    EXPECT_EQ(optionLabels(selector), labels) << selector;
    EXPECT_EQ(optionEnums(selector), enums) << selector;
    EXPECT_EQ(instance().paramProps(selector).getString(kOfxParamPropDefault), "custom") << selector;
  }
}

// A file two folders above the user folder must never appear. Files added after the instance
// exists show up only after the refresh button, in byte order ("B" before "m"), in every selector.
TEST_F(PresetFoldersTest, RefreshAddsNewUserPresetsAtTheirPlace) {
  touch(userFolder().parent_path().parent_path() / "unrelated.xml");
  instance();
  EXPECT_EQ(optionLabels("grain_preset"), withBuiltIns({}, true));
  touch(userFolder() / "presets" / "m.xml");
  touch(userFolder() / "presets" / "B.xml");
  press("preset_refresh_user_presets");
  const std::vector<std::string> expected = withBuiltIns({"[User] B", "[User] m"}, true);
  EXPECT_EQ(optionLabels("grain_preset"), expected);
  EXPECT_EQ(optionLabels("preset_global"), expected);
}

// A fake opener placed first on PATH records each argument it receives on its own line. The checks
// then show how the plug-in passed the folder path.
TEST_F(PresetFoldersTest, OpenUserFolderStartsTheOpenerWithThePathAsOneArgument) {
  // A fake xdg-open first on PATH records its arguments, one per line.
  const fs::path bin = dataHome_ / "bin";
  const fs::path record = dataHome_ / "opened.txt";
  fs::create_directories(bin);
  {
    // The inner block closes the stream, so the script is flushed before its permissions change
    // and before it can run.
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; done\n";
  }
  // owner_all includes the execute bit, which the shell needs in order to run the script as a
  // program.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // getenv returns null when PATH is unset; the empty-string fallback keeps the string
  // construction valid.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Prepending the bin folder makes this xdg-open win over any real one.
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  // A user name with shell metacharacters must arrive as plain text.
  setenv("XDG_DATA_HOME", (dataHome_ / "a b;$(touch x)").c_str(), 1);

  // PATH is restored straight after the press, so later tests use the normal search path again.
  press("preset_open_user_folder");
  setenv("PATH", oldPath.c_str(), 1);

  std::string line;
  // Polls up to 200 times at 10 ms, about two seconds, because the opener may finish writing after
  // press returns. The loop stops as soon as a line appears.
  for (int attempt = 0; attempt < 200 && line.empty(); ++attempt) {
    std::ifstream in(record);
    std::getline(in, line);
    if (line.empty()) usleep(10000);
  }
  // The first recorded line must be the whole path, spaces and metacharacters included, with a
  // trailing slash. Had the path been split or run through a shell, the first line would differ.
  // The path also shows the user folder sits at XDG_DATA_HOME/WQV/Sorvelane.
  EXPECT_EQ(line, (dataHome_ / "a b;$(touch x)" / "WQV" / "Sorvelane" / "presets").string() + "/");
  // The check is relative to the working directory. Had "$(touch x)" been run by a shell, a file
  // named x would exist there.
  EXPECT_FALSE(fs::exists("x"));
}

} // namespace

namespace {

// A copy of the built bundle with built-in presets in its resources folder.
class BundlePresetsTest : public SorvelaneInstanceTest {
protected:
  // Drops the bundle the base fixture opened, so each test opens the copy itself, via openCopy,
  // once its presets are in place.
  void SetUp() override {
    SorvelaneInstanceTest::SetUp();
    bundle_.reset();
    copy_ = dataHome_ / "Sorvelane.ofx.bundle";
    // The copy is recursive, so the whole bundle tree, binary included, is duplicated under
    // dataHome_.
    fs::copy(SORVELANE_BUNDLE, copy_, fs::copy_options::recursive);
    // Without the looks the bundle ships, so each test says what is there.
    fs::remove_all(presetsFolder());
  }
  // Must be called after the test has written its preset files, because plugin() and instances
  // then come from this copy.
  void openCopy() { bundle_ = ofxhost::Bundle::open(copy_.string()); }
  fs::path presetsFolder() const { return copy_ / "Contents" / "Resources" / "presets"; }

  fs::path copy_;
};

// "readme.txt" must be ignored. "B" must precede "a" in byte order, both at describe time and in
// an instance's lists.
TEST_F(BundlePresetsTest, BuiltInPresetsAreOfferedAtDescribeAndListedFirstByInstances) {
  fs::create_directories(presetsFolder());
  for (const char* name : {"a.xml", "B.xml", "readme.txt"}) touch(presetsFolder() / name);
  fs::create_directories(userFolder() / "presets");
  touch(userFolder() / "presets" / "mine.xml");
  openCopy();

  // Describe time: labels without extension, enums the full paths.
  const std::string folder = copy_.string() + "/Contents/Resources/presets/";
  const ofxhost::EffectDescriptor& desc = plugin().describeInContext(kOfxImageEffectContextFilter);
  for (const char* selector : {"preset_global", "recall_preset_global", "grain_preset", "recall_grain_preset"}) {
    const ofxhost::PropertySet& props = desc.param(selector).props();
    // A module selector is defined twice, so its bundle presets come twice.
    const bool definedTwice = std::string(selector).find("grain") != std::string::npos;
    std::vector<std::string> labels = {"B", "a"};
    std::vector<std::string> enums = {folder + "B.xml", folder + "a.xml"};
    if (definedTwice) {
      labels.insert(labels.end(), {"B", "a"});
      enums.insert(enums.end(), {folder + "B.xml", folder + "a.xml"});
    }
    EXPECT_EQ(props.getStrings(kOfxParamPropChoiceOption), labels) << selector;
    EXPECT_EQ(props.getStrings(kOfxParamPropChoiceEnum), enums) << selector;
  }

  // Instance time: custom, then the built-in presets, then the user's.
  EXPECT_EQ(optionLabels("grain_preset"),
            (std::vector<std::string>{"-- custom --", "[WQV] B", "[WQV] a", "[User] mine"}));
  // Index 1 is the first entry after "custom", so the look selector's enums start their built-ins
  // with the full path of B.xml.
  EXPECT_EQ(optionEnums("preset_global")[1], folder + "B.xml");
}

// With no presets folder in the copy, describe offers no options at all (dimension 0). An instance
// still offers "custom" first.
TEST_F(BundlePresetsTest, WithoutAPresetsFolderTheSelectorsOfferCustomAndUserPresets) {
  openCopy();
  const ofxhost::EffectDescriptor& desc = plugin().describeInContext(kOfxImageEffectContextFilter);
  EXPECT_EQ(desc.param("preset_global").props().dimension(kOfxParamPropChoiceOption), 0);
  EXPECT_EQ(optionLabels("preset_global"), (std::vector<std::string>{"-- custom --"}));
}

} // namespace
