// Presets from the command line: `ofxhost render` choosing a preset with
// --set and exporting with --press preset_save, the dialogs answered by a
// fake zenity.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PresetFixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using sorvelane_test::ModuleValues;
using sorvelane_test::presetDocument;
using sorvelane_test::PresetTest;
using sorvelane_test::readFile;
using sorvelane_test::writeFile;

struct CliRun {
  int exitCode = -1;
  std::string err;
};

class PresetCliTest : public PresetTest {
protected:
  // ofxhost render on the bundle with these arguments, without a shell.
  CliRun render(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {OFXHOST_EXE, "render", SORVELANE_BUNDLE, "--size", "32x16",
                                     "-o", (dataHome_ / "out.exr").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string errFile = (dataHome_ / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    CliRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.err = readFile(errFile);
    return run;
  }

  // The command ran to its end: 0, or 1 when the frame's processing failed
  // (the render path's business; the export runs before it), but neither a
  // crash nor a usage error.
  static bool finished(const CliRun& run) { return run.exitCode == 0 || run.exitCode == 1; }

  std::string member(const std::string& name, const std::string& value) {
    return "        <Member Name=\"" + name + "\">" + value + "</Member>\n";
  }
};

const std::vector<ModuleValues> kLook = {{"halation", {{"halation_deltaSat", "0.250000"}}},
                                         {"grain", {{"grain_grainSeed", "42"}}}};

TEST_F(PresetCliTest, ALookChosenWithSetIsExportedByPressingPresetSaveBeforeTheRender) {
  writeFile(userPresets() / "look.xml", presetDocument(kLook));
  const fs::path exported = dataHome_ / "exported.xml";
  zenity().answer(1, 0, exported.string() + "\n");
  zenity().answer(2, 0);

  const CliRun run =
      render({"--set", "preset_global=" + (userPresets() / "look.xml").string(), "--press", "preset_save"});
  ASSERT_TRUE(finished(run)) << run.err;
  ASSERT_EQ(zenity().runs(), 2);
  EXPECT_EQ(zenity().option(1, "title"), "Preset Export Location");
  EXPECT_EQ(zenity().option(2, "text"), "The preset was exported to " + exported.string());
  const std::string text = readFile(exported);
  EXPECT_NE(text.find(member("halation_deltaSat", "0.250000")), std::string::npos) << text;
  EXPECT_NE(text.find(member("grain_grainSeed", "42")), std::string::npos) << text;
}

TEST_F(PresetCliTest, AModuleSelectorTakesThePresetsLabelAndLoadsOnlyItsModule) {
  writeFile(userPresets() / "look.xml", presetDocument(kLook));
  const fs::path exported = dataHome_ / "grain only";
  zenity().answer(1, 0, exported.string() + "\n");
  zenity().answer(2, 0);

  const CliRun run = render({"--set", "grain_preset=[User] look", "--press", "preset_save"});
  ASSERT_TRUE(finished(run)) << run.err;
  const std::string text = readFile(dataHome_ / "grain only.xml");
  EXPECT_NE(text.find(member("grain_grainSeed", "42")), std::string::npos) << text;
  EXPECT_NE(text.find(member("halation_deltaSat", "0.680000")), std::string::npos) << text;
}

// The example the README gives: a built-in look chosen by the label the
// selector shows.
TEST_F(PresetCliTest, ABuiltInLookChosenByItsLabelLoadsWithoutAMessageAndChangesTheFrame) {
  const CliRun plain = render({});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const std::string plainFrame = readFile(dataHome_ / "out.exr");
  const CliRun look = render({"--set", "preset_global=[WQV] Soft Look"});
  ASSERT_EQ(look.exitCode, 0) << look.err;
  EXPECT_EQ(zenity().runs(), 0) << "no message";
  EXPECT_EQ(look.err.find("warning"), std::string::npos) << look.err;
  EXPECT_NE(readFile(dataHome_ / "out.exr"), plainFrame);
}

TEST_F(PresetCliTest, WithoutADisplayTheExportIsCancelledTheRenderGoesOnAndTheReasonIsSaidOnce) {
  unsetenv("DISPLAY");
  const CliRun run = render({"--press", "preset_save"});
  EXPECT_TRUE(finished(run)) << run.err;
  EXPECT_EQ(zenity().runs(), 0);
  const std::string reason = "zvkCommon dialogs: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  const size_t first = run.err.find(reason);
  EXPECT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(reason, first + 1), std::string::npos) << run.err;
  for (const auto& entry : fs::directory_iterator(documents()))
    EXPECT_NE(entry.path().extension(), ".xml") << entry.path();
}

} // namespace
