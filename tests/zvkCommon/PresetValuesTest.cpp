// How preset files write and read numbers.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <stdexcept>
#include <string>

#include "TemporaryFolder.h"
#include "presets/PresetValues.h"

namespace {

TEST(PresetValues, DoublesAreWrittenWithSixDecimals) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.5, "0.500000"},          {0.0, "0.000000"},          {-1.25, "-1.250000"},
               {0.1234567, "0.123457"},    {1e-7, "0.000000"},         {2.0, "2.000000"},
               {1234567.0, "1234567.000000"}, {0.68, "0.680000"},      {-0.0000004, "-0.000000"}};
  for (const auto& c : cases) EXPECT_EQ(ZVK::formatPresetDouble(c.value), c.text) << c.value;
}

struct DoubleCase {
  const char* text;
  bool ok;
  float value;
};

TEST(PresetValues, DoublesAreReadAsStofReadsThemAndOnlyFiniteFloatsAreAccepted) {
  const DoubleCase cases[] = {
      {"", true, 0.0f},           {"0.500000", true, 0.5f},   {"  0.25", true, 0.25f},  {"\n-1.5", true, -1.5f},
      {"+2", true, 2.0f},         {"0.5abc", true, 0.5f},     {"1e3", true, 1000.0f},   {"0x10", true, 16.0f},
      {"abc", false, 0},          {" ", false, 0},            {"-", false, 0},          {".", false, 0},
      {"1e39", false, 0},         {"-1e39", false, 0},        {"1e-50", false, 0},      {"nan", false, 0},
      {"inf", false, 0},          {"-Infinity", false, 0},    {"0,5", true, 0.0f},
  };
  for (const DoubleCase& c : cases) {
    float value = 123.0f;
    EXPECT_EQ(ZVK::parsePresetDouble(c.text, value), c.ok) << "\"" << c.text << "\"";
    if (c.ok) EXPECT_EQ(value, c.value) << "\"" << c.text << "\"";
    else EXPECT_EQ(value, 123.0f) << "\"" << c.text << "\"";
  }
}

TEST(PresetValues, StofThrowsAsTheStandardOneDoes) {
  EXPECT_EQ(ZVK::presetStof("0.75 trailing"), 0.75f);
  EXPECT_THROW(ZVK::presetStof("letters"), std::invalid_argument);
  EXPECT_THROW(ZVK::presetStof(""), std::invalid_argument);
  EXPECT_THROW(ZVK::presetStof("1e39"), std::out_of_range);
}

TEST(PresetValues, IntsAreReadAsStoiReadsThem) {
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"0", true, 0},     {"  1", true, 1},       {"-1", true, -1},         {"5x", true, 5},
               {"+0", true, 0},    {"x", false, 0},        {"", false, 0},           {"-", false, 0},
               {"2147483648", false, 0}, {"-2147483649", false, 0}, {"99999999999999999999", false, 0}};
  for (const auto& c : cases) {
    int value = 77;
    EXPECT_EQ(ZVK::parsePresetInt(c.text, value), c.ok) << "\"" << c.text << "\"";
    EXPECT_EQ(value, c.ok ? c.value : 77) << "\"" << c.text << "\"";
  }
}

// A host that switches the process to a locale with a decimal comma must not
// change the file format. The locale is compiled into a temporary folder, so
// the test needs no locale installed on the machine, only glibc's sources
// (Debian's locales package, which scripts/deps installs).
TEST(PresetValues, ALocaleWithADecimalCommaChangesNothing) {
  if (::access("/usr/share/i18n/locales/de_DE", R_OK) != 0 ||
      std::system("command -v localedef >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "the de_DE locale source or localedef is missing (Debian package: locales)";
  }
  const sorvelane_test::TemporaryFolder temporary("locale");
  const std::string folder = temporary.string();
  const std::string command = "localedef -c -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
  // Status 1 is localedef's "written, with warnings" under -c; the compiled
  // numeric category must be there either way.
  const int built = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(built) && WEXITSTATUS(built) <= 1) << "localedef failed";
  ASSERT_EQ(::access((folder + "/de_DE.UTF-8/LC_NUMERIC").c_str(), R_OK), 0) << "localedef wrote no locale";
  setenv("LOCPATH", folder.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  EXPECT_STREQ(probe, "0,5") << "the locale is in force";

  EXPECT_EQ(ZVK::formatPresetDouble(0.5), "0.500000");
  float value = 0;
  EXPECT_TRUE(ZVK::parsePresetDouble("0.500000", value));
  EXPECT_EQ(value, 0.5f);
  EXPECT_EQ(ZVK::presetStof("0.25"), 0.25f);

  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
}

} // namespace
