// The documents folder: user-dirs.dirs first, then ~/Documents.
#include "platform/DocumentsFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "TemporaryHome.h"

namespace {

class DocumentsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("XDG_CONFIG_HOME"); }

  void writeUserDirs(const std::string& folder, const std::string& text) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/user-dirs.dirs") << text;
  }

  sorvelane_test::TemporaryHome temporaryHome_{"documents"};
  const std::string home = temporaryHome_.string();
};

struct UserDirsCase {
  const char* text;      // content of user-dirs.dirs; null: no file
  const char* expected;  // "~" stands for the home folder
};

std::string expand(const std::string& pattern, const std::string& home) {
  return pattern.rfind('~', 0) == 0 ? home + pattern.substr(1) : pattern;
}

TEST_F(DocumentsFolderTest, FollowsUserDirsElseDocumentsInHome) {
  const UserDirsCase cases[] = {
      {nullptr, "~/Documents"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "~/Dokumente"},
      {"# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My Files/\"\n", "~/My Files"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "~/b"},
      {"XDG_DOCUMENTS_DIR=\"docs\"\n", "~/Documents"},        // relative: ignored
      {"XDG_DOCUMENTS_DIR=\"$HOMEdocs\"\n", "~/Documents"},   // not $HOME itself
      {"#XDG_DOCUMENTS_DIR=\"/commented\"\n", "~/Documents"},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "~/Documents"},
      {"XDG_DOCUMENTS_DIR=$HOME/Unquoted\n", "~/Unquoted"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Say \\\"hi\\\"\"\n", "~/Say \"hi\""},
  };
  for (const UserDirsCase& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    std::filesystem::remove_all(home + "/.config");
    if (c.text != nullptr) writeUserDirs(home + "/.config", c.text);
    EXPECT_EQ(ZVK::Platform::documentsFolder(), expand(c.expected, home));
  }
}

TEST_F(DocumentsFolderTest, ReadsUserDirsFromAnAbsoluteXdgConfigHomeOnly) {
  writeUserDirs(home + "/.config", "XDG_DOCUMENTS_DIR=\"$HOME/FromDotConfig\"\n");
  writeUserDirs(home + "/cfg", "XDG_DOCUMENTS_DIR=\"$HOME/FromXdg\"\n");

  setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
  EXPECT_EQ(ZVK::Platform::documentsFolder(), home + "/FromXdg");

  setenv("XDG_CONFIG_HOME", "cfg", 1);  // relative: ignored, as the XDG rules say
  EXPECT_EQ(ZVK::Platform::documentsFolder(), home + "/FromDotConfig");

  EXPECT_EQ(ZVK::Platform::documentsFolderFor(home, home + "/cfg"), home + "/FromXdg");
}

TEST_F(DocumentsFolderTest, IsEmptyWithoutAHome) {
  writeUserDirs(home + "/cfg", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(ZVK::Platform::documentsFolderFor("", ""), "");
  EXPECT_EQ(ZVK::Platform::documentsFolderFor("", home + "/cfg"), "");
}

}  // namespace
