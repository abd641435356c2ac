// The time left of a sequence, estimated from when its frames finished.
#include <gtest/gtest.h>

#include "TimeLeft.h"

namespace ofxhost::cli {
namespace {

struct LeftCase {
  const char* name;
  std::vector<double> finished;  // seconds since the start
  std::size_t total, inFlight;
  double seconds;  // what is left, at the rate the frames really finish
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

class TimeLeft : public ::testing::TestWithParam<LeftCase> {};

TEST_P(TimeLeft, FollowsTheRateFramesFinishAt) {
  const LeftCase& c = GetParam();
  const std::optional<double> left = secondsLeft(c.finished, c.total, c.inFlight);
  ASSERT_TRUE(left.has_value());
  EXPECT_NEAR(*left, c.seconds, 0.01 * c.seconds + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLeft,
    ::testing::Values(
        // Two in flight, 10.7 s each: after the first of 24 the second is
        // nearly done, and the 22 others take 11 rounds of two.
        LeftCase{"TwoInFlightAfterTheFirstFrame", {10.7}, 24, 2, 23 * 10.7 / 2},
        // Pairs finish nearly together; a round of two takes 10 s.
        LeftCase{"TwoInFlightFinishingInPairs", {10.0, 10.1, 20.0, 20.1, 30.0}, 24, 2, 19 * 5.0},
        LeftCase{"TwoInFlightOddOneOut", {10.0, 10.1, 20.0}, 10, 2, 7 * 5.0},
        LeftCase{"OneAtATime", {4.0, 8.0, 12.0}, 10, 1, 7 * 4.0},
        // A slow first frame (resources built) weighs less once eight more are done.
        LeftCase{"ASlowStartFadesOut", {30, 35, 40, 45, 50, 55, 60, 65, 70}, 20, 1, 11 * 5.0},
        LeftCase{"AllDone", {1.0, 2.0}, 2, 2, 0.0}),
    [](const ::testing::TestParamInfo<LeftCase>& p) { return std::string(p.param.name); });

TEST(TimeLeft, IsUnknownBeforeTheFirstFrameFinishes) {
  EXPECT_FALSE(secondsLeft({}, 24, 2).has_value());
  EXPECT_FALSE(secondsLeft({0.0}, 24, 2).has_value()) << "no time passed: no rate";
}

}  // namespace
}  // namespace ofxhost::cli
