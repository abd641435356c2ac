// The logger's line format, through the support layer's real log facility
// (a log file opened by the test; the plug-in itself never opens one).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TemporaryFolder.h"
#include "logger/Logger.h"
#include "ofxsLog.h"

namespace {

namespace fs = std::filesystem;

// 2025-04-09 09:05:03 in the test's time zone (UTC).
std::time_t fixedClock() {
  std::tm when{};
  when.tm_year = 2025 - 1900;
  when.tm_mon = 3;
  when.tm_mday = 9;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 3;
  return timegm(&when);
}

std::vector<std::string> readLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LoggerTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    ZVK::setLogClock(&fixedClock);
    baseIndent_ = OFX::Log::indentLevel();
  }
  void TearDown() override {
    OFX::Log::close();
    ZVK::setLogClock(nullptr);
    while (OFX::Log::indentLevel() > baseIndent_) OFX::Log::outdent();
  }
  fs::path logFile() const { return folder_ / "trace.log"; }

  sorvelane_test::TemporaryFolder temporary_{"logger"};
  const fs::path folder_ = temporary_.path();
  int baseIndent_ = 0;
};

TEST_F(LoggerTest, LinesCarryPrefixUnpaddedLocalTimeAndText) {
  ASSERT_TRUE(OFX::Log::open(logFile().string()));
  ZVK::logMessage("x");
  ZVK::logInt(-1, "n");
  ZVK::logNumbered(255, "n");
  ZVK::logNumbered(0, "zero");
  ZVK::logMessage("100% %s %d %n");
  OFX::Log::close();

  const std::vector<std::string> expected = {
      "[WQV] 2025-4-9 9:5:3 : x",
      "[WQV] 2025-4-9 9:5:3 : n: -1",
      "[WQV] 2025-4-9 9:5:3 : n: 255",
      "[WQV] 2025-4-9 9:5:3 : zero: 0",
      "[WQV] 2025-4-9 9:5:3 : 100% %s %d %n",
  };
  EXPECT_EQ(readLines(logFile()), expected);
}

TEST_F(LoggerTest, SectionLogsItsTitleAndIndentsWhatFollows) {
  ASSERT_TRUE(OFX::Log::open(logFile().string()));
  ZVK::logSection("load");
  EXPECT_EQ(OFX::Log::indentLevel(), baseIndent_ + 1);
  ZVK::logMessage("inside");
  OFX::Log::outdent();
  ZVK::logMessage("after");
  OFX::Log::close();

  const std::string pad(4 * baseIndent_, ' ');
  const std::vector<std::string> expected = {
      pad + "[WQV] 2025-4-9 9:5:3 : ____ load ____",
      pad + "    [WQV] 2025-4-9 9:5:3 : inside",
      pad + "[WQV] 2025-4-9 9:5:3 : after",
  };
  EXPECT_EQ(readLines(logFile()), expected);
}

TEST_F(LoggerTest, WritesNothingAnywhereWhileNoLogFileIsOpen) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  for (int i = 0; i < 1000; ++i) {
    ZVK::logMessage("line " + std::to_string(i));
    ZVK::logSection("section");
    OFX::Log::outdent();
  }
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_empty(folder_));
  EXPECT_EQ(OFX::Log::indentLevel(), baseIndent_);
}

} // namespace
