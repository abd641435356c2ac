// gpu-check's comparison: the allowance each module adds, and which frames
// fall within it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FrameTolerance.h"

namespace gpucheck {
namespace {

TEST(FrameTolerance, EachModuleOnAddsItsBudgetToEveryFramesOwn) {
  ModulesOn m;
  std::string why;
  ASSERT_TRUE(parseModules("none", m, why));
  EXPECT_DOUBLE_EQ(codeValueBudget(m), kEveryFrameCodeValues);
  ASSERT_TRUE(parseModules("halation,grain", m, why));
  EXPECT_DOUBLE_EQ(codeValueBudget(m), kEveryFrameCodeValues + kOpticsCodeValues + kGrainCodeValues);
  ASSERT_TRUE(parseModules("halation,diffusion,equalizer,grain", m, why));
  EXPECT_DOUBLE_EQ(codeValueBudget(m), kEveryFrameCodeValues + 3 * kOpticsCodeValues + kGrainCodeValues);
  EXPECT_FALSE(parseModules("halation,glow", m, why));
  EXPECT_EQ(why, "unknown module glow (halation, diffusion, equalizer, grain or none)");
}

struct SampleCase {
  const char* name;
  float reference;
  float candidate;
  bool within;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

// A budget of 1e-4 code values: 4e-5 allowed about 0, 1.34e-3 about 1.
constexpr double kBudget = 1e-4;

class FrameToleranceSample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(FrameToleranceSample, IsWithinTheAllowanceOfItsMagnitude) {
  const SampleCase& c = GetParam();
  // A 3x2 RGBA frame, equal but for one sample.
  std::vector<float> reference(3 * 2 * 4, 0.25f), candidate = reference;
  reference[17] = c.reference;
  candidate[17] = c.candidate;
  const FrameDifference d = compareFrames(reference, candidate, 3, 2, 4, kBudget);
  EXPECT_EQ(d.beyond, c.within ? 0 : 1);
  EXPECT_EQ(d.x, 1);
  EXPECT_EQ(d.y, 1);
  EXPECT_EQ(d.channel, 1);
  EXPECT_EQ(d.samples, 24);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameToleranceSample,
    ::testing::Values(SampleCase{"NearZeroInside", 0.0f, 3.9e-5f, true},
                      SampleCase{"NearZeroOutside", 0.0f, 4.1e-5f, false},
                      SampleCase{"AtOneInside", 1.0f, 1.0013f, true},
                      SampleCase{"AtOneOutside", 1.0f, 1.0014f, false},
                      SampleCase{"HighlightInside", 16.0f, 16.0208f, true},  // 13 * 16 * 1e-4 = 2.08e-2
                      SampleCase{"NegativeOutside", -0.5f, -0.5007f, false},
                      SampleCase{"NaNAgainstNumber", kNaN, 0.5f, false},
                      SampleCase{"InfinityAgainstNumber", INFINITY, 0.5f, false}),
    [](const ::testing::TestParamInfo<SampleCase>& p) { return std::string(p.param.name); });

TEST(FrameTolerance, TheSameNonFiniteSampleOnBothSidesIsEqual) {
  std::vector<float> frame = {kNaN, INFINITY, -INFINITY, 0.5f};
  EXPECT_EQ(compareFrames(frame, frame, 1, 1, 4, kBudget).beyond, 0);
}

TEST(FrameTolerance, FramesOfAnotherSizeAreNotCompared) {
  std::vector<float> a(16, 0.0f), b(12, 0.0f);
  EXPECT_FALSE(compareFrames(a, b, 2, 2, 4, kBudget).sameShape);
}

}  // namespace
}  // namespace gpucheck
