// The dialog layer against a fake zenity: what it is asked, how its answers
// are read, and what happens when no dialog can be shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "FakeZenity.h"
#include "TemporaryFolder.h"
#include "dialogs/Dialogs.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using sorvelane_test::FakeZenity;
using sorvelane_test::SavedVariable;
using sorvelane_test::TemporaryFolder;

class DialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    zenity_ = std::make_unique<FakeZenity>(folder_);
    ZVK::Dialogs::resetReportedReasons();
  }
  void TearDown() override { zenity_.reset(); }
  FakeZenity& zenity() { return *zenity_; }

  TemporaryFolder temporary_{"dialogs"};
  const fs::path folder_ = temporary_.path();
  std::unique_ptr<FakeZenity> zenity_;
};

const char* const kXml[] = {"*.xml"};

struct MessageCase {
  const char* type;
  const char* icon;
  int defaultButton;
  int exitCode;
  const char* output;
  int answer;
  Args mode; // the arguments before --title
};

void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.type << " " << c.icon << " default " << c.defaultButton << " exit " << c.exitCode;
}

class MessageBoxTest : public DialogsTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageBoxTest, KindIconAndDefaultChooseTheZenityDialogAndItsExitGivesTheAnswer) {
  const MessageCase& c = GetParam();
  zenity().answer(1, c.exitCode, c.output);
  EXPECT_EQ(tinyfd_messageBox("Title", "Message", c.type, c.icon, c.defaultButton), c.answer);
  ASSERT_EQ(zenity().runs(), 1);
  Args expected = c.mode;
  for (const char* arg : {"--title=Title", "--text=Message", "--no-markup"}) expected.push_back(arg);
  EXPECT_EQ(zenity().args(1), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageBoxTest,
    ::testing::Values(
        MessageCase{"ok", "info", 1, 0, "", 1, {"--info"}},
        MessageCase{"ok", "info", 1, 1, "", 0, {"--info"}},
        MessageCase{"ok", "warning", 1, 0, "", 1, {"--warning"}},
        MessageCase{"ok", "error", 1, 0, "", 1, {"--error"}},
        MessageCase{"ok", "question", 1, 0, "", 1, {"--info", "--icon-name=dialog-question"}},
        MessageCase{"yesno", "question", 0, 0, "", 1,
                    {"--question", "--ok-label=Yes", "--cancel-label=No", "--default-cancel"}},
        MessageCase{"yesno", "question", 0, 1, "", 0,
                    {"--question", "--ok-label=Yes", "--cancel-label=No", "--default-cancel"}},
        MessageCase{"yesno", "warning", 1, 0, "", 1,
                    {"--question", "--ok-label=Yes", "--cancel-label=No", "--icon-name=dialog-warning"}},
        MessageCase{"yesno", "question", 0, 5, "", 0,
                    {"--question", "--ok-label=Yes", "--cancel-label=No", "--default-cancel"}},
        MessageCase{"yesno", "question", 0, 255, "", 0,
                    {"--question", "--ok-label=Yes", "--cancel-label=No", "--default-cancel"}},
        MessageCase{"okcancel", "info", 1, 0, "", 1,
                    {"--question", "--ok-label=OK", "--cancel-label=Cancel", "--icon-name=dialog-information"}},
        MessageCase{"okcancel", "info", 0, 1, "", 0,
                    {"--question", "--ok-label=OK", "--cancel-label=Cancel", "--default-cancel",
                     "--icon-name=dialog-information"}},
        MessageCase{"yesnocancel", "question", 1, 0, "", 1,
                    {"--question", "--ok-label=Yes", "--cancel-label=Cancel", "--extra-button=No"}},
        MessageCase{"yesnocancel", "question", 1, 1, "No\n", 2,
                    {"--question", "--ok-label=Yes", "--cancel-label=Cancel", "--extra-button=No"}},
        MessageCase{"yesnocancel", "question", 1, 1, "", 0,
                    {"--question", "--ok-label=Yes", "--cancel-label=Cancel", "--extra-button=No"}}),
    [](const ::testing::TestParamInfo<MessageCase>& paramInfo) {
      return std::string(paramInfo.param.type) + "_" + paramInfo.param.icon + "_exit" +
             std::to_string(paramInfo.param.exitCode) + "_" + std::to_string(paramInfo.index);
    });

// Text that a shell would act on reaches zenity as it is.
const std::string kHostile = "it's \"quoted\" $(touch pwned) `touch pwned` ;&|<>*?~ $HOME \\n\nsecond line";

TEST_F(DialogsTest, ShellMetacharactersReachZenityAsPlainText) {
  const fs::path cwd = fs::current_path();
  fs::current_path(folder_);
  const std::string path = (folder_ / "a b" / kHostile).string() + "/";
  const std::string answered = (folder_ / ("x " + kHostile + ".xml")).string();
  zenity().answer(1, 0, "");
  zenity().answer(2, 0, answered + "\n");
  zenity().answer(3, 0, answered + "\n");
  const char* const patterns[] = {"*.xml", "$(touch pwned)"};

  tinyfd_messageBox(kHostile.c_str(), kHostile.c_str(), "ok", "info", 1);
  const char* saved = tinyfd_saveFileDialog(kHostile.c_str(), path.c_str(), 2, patterns, kHostile.c_str());
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(std::string(saved), answered);
  const char* opened = tinyfd_openFileDialog(kHostile.c_str(), path.c_str(), 1, patterns, "XML files", 0);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(std::string(opened), answered);
  fs::current_path(cwd);

  EXPECT_EQ(zenity().args(1), (Args{"--info", "--title=" + kHostile, "--text=" + kHostile, "--no-markup"}));
  EXPECT_EQ(zenity().args(2), (Args{"--file-selection", "--save", "--confirm-overwrite", "--title=" + kHostile,
                                    "--filename=" + path, "--file-filter=" + kHostile + " | *.xml $(touch pwned)"}));
  EXPECT_EQ(zenity().args(3), (Args{"--file-selection", "--title=" + kHostile, "--filename=" + path,
                                    "--file-filter=XML files | *.xml"}));
  EXPECT_FALSE(fs::exists(folder_ / "pwned"));
}

TEST_F(DialogsTest, FileDialogsReturnTheChosenPathWithoutZenitysLineEnd) {
  const struct {
    const char* output;
    const char* expected; // null: cancelled
    int exitCode;
  } cases[] = {{"/home/u/look.xml\n", "/home/u/look.xml", 0},
               {"/home/u/look.xml", "/home/u/look.xml", 0},
               {"/home/u/two\nlines.xml\n", "/home/u/two\nlines.xml", 0},
               {"/home/u/trailing space \n", "/home/u/trailing space ", 0},
               {"", nullptr, 0},
               {"\n", nullptr, 0},
               {"/home/u/look.xml\n", nullptr, 1},
               {"", nullptr, 1},
               {"", nullptr, 255}};
  int run = 0;
  for (const auto& c : cases) {
    zenity().answer(++run, c.exitCode, c.output);
    const char* saved = tinyfd_saveFileDialog("Save", "/tmp/", 1, kXml, "XML files");
    zenity().answer(++run, c.exitCode, c.output);
    const char* opened = tinyfd_openFileDialog("Open", "/tmp/", 1, kXml, "XML files", 0);
    if (c.expected == nullptr) {
      EXPECT_EQ(saved, nullptr) << c.output << " exit " << c.exitCode;
      EXPECT_EQ(opened, nullptr) << c.output << " exit " << c.exitCode;
    } else {
      ASSERT_NE(opened, nullptr);
      EXPECT_EQ(std::string(opened), c.expected);
    }
  }
  EXPECT_EQ(zenity().runs(), run);
}

TEST_F(DialogsTest, OpenDialogWithMultipleSelectionSeparatesPathsWithABar) {
  zenity().answer(1, 0, "/a/one.xml|/b/two.xml\n");
  const char* chosen = tinyfd_openFileDialog("Open", nullptr, 1, kXml, nullptr, 1);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(std::string(chosen), "/a/one.xml|/b/two.xml");
  EXPECT_EQ(zenity().args(1), (Args{"--file-selection", "--multiple", "--separator=|", "--title=Open",
                                    "--file-filter=*.xml | *.xml"}));
}

TEST_F(DialogsTest, WithoutDefaultPathOrPatternsThoseOptionsAreLeftOut) {
  const char* const patterns[] = {"*.xml", "*.XML"};
  tinyfd_saveFileDialog("S", "", 0, nullptr, "ignored");
  tinyfd_openFileDialog(nullptr, nullptr, 2, patterns, "", 0);
  EXPECT_EQ(zenity().args(1), (Args{"--file-selection", "--save", "--confirm-overwrite", "--title=S"}));
  EXPECT_EQ(zenity().args(2), (Args{"--file-selection", "--title=", "--file-filter=*.xml *.XML | *.xml *.XML"}));
}

TEST_F(DialogsTest, TheAnswerOfOneFileDialogStaysValidUntilTheNext) {
  zenity().answer(1, 0, "/first.xml\n");
  const char* first = tinyfd_openFileDialog("Open", nullptr, 1, kXml, "XML files", 0);
  ASSERT_NE(first, nullptr);
  const std::string copy = first;
  tinyfd_messageBox("t", "m", "ok", "info", 1);
  EXPECT_EQ(std::string(first), copy);
}

TEST_F(DialogsTest, WithoutZenityOnPathEveryDialogAnswersCancelledAndSaysWhyOnce) {
  SavedVariable path("PATH");
  fs::create_directories(folder_ / "empty");
  setenv("PATH", (folder_ / "empty").c_str(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tinyfd_saveFileDialog("S", "/tmp/", 1, kXml, "XML files"), nullptr);
  EXPECT_EQ(tinyfd_openFileDialog("O", "/tmp/", 1, kXml, "XML files", 0), nullptr);
  EXPECT_EQ(tinyfd_messageBox("T", "M", "yesno", "question", 1), 0);
  EXPECT_EQ(tinyfd_messageBox("T", "M", "ok", "info", 1), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "zvkCommon dialogs: zenity was not found on PATH; dialogs are answered as cancelled\n");
  EXPECT_EQ(zenity().runs(), 0);
}

TEST_F(DialogsTest, WithoutADisplayEveryDialogAnswersCancelledAndSaysWhyOnce) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tinyfd_openFileDialog("O", "/tmp/", 1, kXml, "XML files", 0), nullptr);
  EXPECT_EQ(tinyfd_messageBox("T", "M", "yesno", "question", 1), 0);
  setenv("DISPLAY", "", 1);
  EXPECT_EQ(tinyfd_saveFileDialog("S", "/tmp/", 1, kXml, "XML files"), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "zvkCommon dialogs: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); dialogs are "
                 "answered as cancelled\n");
  EXPECT_EQ(zenity().runs(), 0);
}

TEST_F(DialogsTest, AWaylandDisplayAloneIsEnough) {
  unsetenv("DISPLAY");
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  zenity().answer(1, 0);
  EXPECT_EQ(tinyfd_messageBox("T", "M", "yesno", "question", 1), 1);
  EXPECT_EQ(zenity().runs(), 1);
}

TEST_F(DialogsTest, AZenityKilledBySignalOrNotStartableCountsAsCancelled) {
  {
    std::ofstream script(folder_ / "bin" / "zenity");
    script << "#!/bin/sh\nprintf '/x.xml\\n'\nkill -9 $$\n";
  }
  EXPECT_EQ(tinyfd_openFileDialog("O", nullptr, 1, kXml, "XML files", 0), nullptr);
  EXPECT_EQ(tinyfd_messageBox("T", "M", "ok", "info", 1), 0);

  // Executable but not a program the system can start.
  {
    std::ofstream script(folder_ / "bin" / "zenity");
    script << "\x7f" "ELF garbage";
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tinyfd_messageBox("T", "M", "ok", "info", 1), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not start"), std::string::npos);
}

} // namespace
