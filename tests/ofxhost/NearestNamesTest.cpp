// Suggestions for a name given wrong.
#include <gtest/gtest.h>

#include "NearestNames.h"

namespace ofxhost::test {
namespace {

TEST(NearestNames, CountsEditsIgnoringCase) {
  EXPECT_EQ(editDistance("gain", "gain"), 0u);
  EXPECT_EQ(editDistance("gian", "gain"), 2u);  // two substitutions
  EXPECT_EQ(editDistance("Gain", "gain"), 0u);
  EXPECT_EQ(editDistance("", "bias"), 4u);
  EXPECT_EQ(editDistance("kitten", "sitting"), 3u);
}

TEST(NearestNames, NearestFirstAtMostTheCountTiesInOrder) {
  const std::vector<std::string> names = {"grainAmount", "grainSize", "halation", "gain", "bias"};
  EXPECT_EQ(nearestNames("grainSise", names), (std::vector<std::string>{"grainSize", "gain", "grainAmount"}));
  EXPECT_EQ(nearestNames("x", names, 1), (std::vector<std::string>{"gain"}));
  EXPECT_TRUE(nearestNames("gain", {}).empty());
}

}  // namespace
}  // namespace ofxhost::test
