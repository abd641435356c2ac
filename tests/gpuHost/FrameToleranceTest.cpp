// gpu-check's comparison: the allowance each module adds, and which frames
// fall within it, in ACEScct and through a camera's output transform.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ColourReference.h"
#include "FrameTolerance.h"
#include "OutputGain.h"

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

constexpr double kBudget = 1e-4;

class FrameToleranceSample : public ::testing::TestWithParam<SampleCase> {};

// ACEScct frames, what the plug-in writes without colour management: the
// budget in code values is each sample's allowance, whatever its value.
TEST_P(FrameToleranceSample, IsWithinTheBudgetInCodeValues) {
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
    ::testing::Values(SampleCase{"BlackInside", 0.0729f, 0.0729f + 0.99e-4f, true},
                      SampleCase{"BlackOutside", 0.0729f, 0.0729f + 1.01e-4f, false},
                      SampleCase{"MidGreyInside", 0.4135f, 0.4135f - 0.99e-4f, true},
                      SampleCase{"MidGreyOutside", 0.4135f, 0.4135f - 1.01e-4f, false},
                      SampleCase{"HighlightOutside", 1.4f, 1.4f + 1.01e-4f, false},
                      SampleCase{"NaNAgainstNumber", kNaN, 0.5f, false},
                      SampleCase{"InfinityAgainstNumber", INFINITY, 0.5f, false}),
    [](const ::testing::TestParamInfo<SampleCase>& p) { return std::string(p.param.name); });

// A camera's encoding: the plug-in's output transform carries a working
// error of at most the budget in every channel into each output channel by
// up to the gain there. A saturated colour, whose dim channels take much of
// the bright one's error through the gamut matrix, is where a per-channel
// allowance would fail.
struct CameraCase {
  const char* name;
  int choice;
};

void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.name; }

class FrameToleranceCamera : public ::testing::TestWithParam<CameraCase> {};

std::vector<float> written(int choice, ref::Vec working) {
  const ref::Vec v = ref::workingToCamera(choice, working);
  return {static_cast<float>(v.r), static_cast<float>(v.g), static_cast<float>(v.b), 1.0f};
}

TEST_P(FrameToleranceCamera, AWorkingErrorWithinTheBudgetPassesEveryChannel) {
  const int choice = GetParam().choice;
  for (const ref::Vec pixel : {ref::Vec{0.62, 0.25, 0.18}, ref::Vec{0.2, 0.55, 0.35}, ref::Vec{0.41, 0.41, 0.41}}) {
    const std::vector<float> reference = written(choice, pixel);
    // Every corner of the cube of working errors of 0.9 budgets.
    for (int signs = 0; signs < 8; ++signs) {
      const double e = 0.9 * kBudget;
      const ref::Vec moved = {pixel.r + (signs & 1 ? e : -e), pixel.g + (signs & 2 ? e : -e),
                              pixel.b + (signs & 4 ? e : -e)};
      EXPECT_EQ(compareFrames(reference, written(choice, moved), 1, 1, 4, kBudget, choice).beyond, 0)
          << "corner " << signs << " of (" << pixel.r << ", " << pixel.g << ", " << pixel.b << ")";
    }
  }
}

TEST_P(FrameToleranceCamera, AnOutputChangeBeyondTheGainIsRefusedInEachChannel) {
  const int choice = GetParam().choice;
  const std::vector<float> reference = written(choice, {0.62, 0.25, 0.18});
  double gain[3];
  outputGains(choice, reference.data(), gain);
  for (int c = 0; c < 3; ++c) {
    std::vector<float> candidate = reference;
    candidate[static_cast<std::size_t>(c)] += static_cast<float>(1.05 * kBudget * gain[c]);
    const FrameDifference d = compareFrames(reference, candidate, 1, 1, 4, kBudget, choice);
    EXPECT_EQ(d.beyond, 1) << "channel " << c;
    EXPECT_EQ(d.channel, c);
  }
}

INSTANTIATE_TEST_SUITE_P(Cameras, FrameToleranceCamera,
                         ::testing::Values(CameraCase{"Rec709Camera", 1}, CameraCase{"LogC3", 2},
                                           CameraCase{"LogC4", 3}, CameraCase{"Log3G10", 4},
                                           CameraCase{"SLog3", 5}, CameraCase{"VLog", 6},
                                           CameraCase{"FilmGen5", 7}),
                         [](const ::testing::TestParamInfo<CameraCase>& p) { return std::string(p.param.name); });

TEST(FrameTolerance, TheEncodingsAreOfxhostsNames) {
  int choice = -1;
  std::string why;
  ASSERT_TRUE(parseOutputEncoding("acescct", choice, why));
  EXPECT_EQ(choice, 0);
  ASSERT_TRUE(parseOutputEncoding("bmdfilm5", choice, why));
  EXPECT_EQ(choice, 7);
  EXPECT_FALSE(parseOutputEncoding("linear-rec709", choice, why));
  EXPECT_EQ(why, "unknown encoding linear-rec709 (acescct, rec709-camera, logc3, logc4, log3g10, slog3, vlog or bmdfilm5)");
}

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
