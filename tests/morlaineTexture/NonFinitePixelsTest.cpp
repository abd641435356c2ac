// Frames from renderers and composites carry the odd infinity or NaN. Each
// such value stays in its own pixel: the rest of the frame renders finite,
// and where a module reaches no neighbour, exactly as without the bad pixel.
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "InstanceFixture.h"
#include "ofxhost/Render.h"
#include "ofxhost/RgbaImage.h"

namespace {

using sorvelane_test::SorvelaneInstanceTest;
using Edit = std::pair<const char*, ofxhost::ParamValue>;

struct Look {
  const char* name;
  std::vector<Edit> edits;
  // No output pixel depends on another input pixel (grain without its edge
  // blend reads only its own pixel).
  bool pixelLocal;
};

// gtest names a look by its name rather than by its bytes.
void PrintTo(const Look& look, std::ostream* os) { *os << look.name; }

std::vector<Edit> allModules(std::vector<Edit> more = {}) {
  std::vector<Edit> edits = {{"diffusion_enabled", true}, {"freqSep_enabled", true}, {"halation_enabled", true},
                             {"grain_enabled", true}};
  edits.insert(edits.end(), more.begin(), more.end());
  return edits;
}

const Look kLooks[] = {
    {"diffusion", {{"diffusion_enabled", true}}, false},
    {"spatialEqualizer", {{"freqSep_enabled", true}}, false},
    {"halation", {{"halation_enabled", true}}, false},
    {"grain", {{"grain_enabled", true}}, false},
    {"grainWithoutEdgeBlend", {{"grain_enabled", true}, {"grain_grainEdgeBlend", 0.0}}, true},
    {"grainFromRedLog3G10",
     {{"grain_enabled", true},
      {"grain_grainEdgeBlend", 0.0},
      {"globalSettings_cmsEnabled", true},
      {"globalSettings_cmsChoices", 4}},
     true},
    {"allFour", allModules(), false},
    {"allFourFromArriLogC3", allModules({{"globalSettings_cmsEnabled", true}, {"globalSettings_cmsChoices", 2}}),
     false},
    {"allFourInARegionOfInterest",
     allModules({{"globalSettings_roiEnabled", true}, {"globalSettings_roi", 3}, {"globalSettings_roiShow", true}}),
     false},
};

constexpr int kWidth = 64, kHeight = 32;
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class NonFinitePixels : public SorvelaneInstanceTest, public ::testing::WithParamInterface<Look> {
protected:
  void SetUp() override {
    SorvelaneInstanceTest::SetUp();
    clean_ = ofxhost::makeTestImage({kWidth, kHeight, false});
    for (const Edit& edit : GetParam().edits) instance().setValue(edit.first, edit.second);
  }
  ofxhost::RgbaImage render(const ofxhost::RgbaImage& source) {
    const ofxhost::RenderResult result = instance().render(context_, {}, {{"Source", &source}});
    EXPECT_TRUE(result.ok()) << result.summary();
    return result.output;
  }
  static int index(int x, int y) { return 4 * (y * kWidth + x); }
  static bool samePixel(const ofxhost::RgbaImage& a, const ofxhost::RgbaImage& b, int i) {
    return std::memcmp(&a.pixels[i], &b.pixels[i], 4 * sizeof(float)) == 0;
  }
  // Checks every pixel but those in `skip`; returns how many failed, so a
  // bad frame prints one line instead of thousands.
  void expectFiniteAndLocal(const ofxhost::RgbaImage& out, const std::vector<int>& skip, const char* what) {
    const ofxhost::RgbaImage reference = render(clean_);
    ASSERT_EQ(out.pixels.size(), reference.pixels.size());
    int nonFinite = 0, changed = 0;
    for (int i = 0; i < kWidth * kHeight * 4; i += 4) {
      for (int c = 0; c < 4; ++c) nonFinite += std::isfinite(out.pixels[i + c]) ? 0 : 1;
      bool skipped = false;
      for (int s : skip) skipped = skipped || s == i;
      if (!skipped && GetParam().pixelLocal && !samePixel(out, reference, i)) ++changed;
    }
    EXPECT_EQ(nonFinite, 0) << what << ": non-finite output values";
    EXPECT_EQ(changed, 0) << what << ": pixels changed by another pixel's value";
  }

  ofxhost::RgbaImage clean_;
  ofxhost::RenderContext context_;
};

TEST_P(NonFinitePixels, AnInfinityOrNaNInTheColourStaysInItsPixel) {
  ofxhost::RgbaImage source = clean_;
  const std::pair<int, float> bad[] = {{index(8, 8), kInf}, {index(32, 16), kNaN}, {index(56, 24), -kInf}};
  std::vector<int> at;
  for (const auto& [i, value] : bad) {
    for (int c = 0; c < 3; ++c) source.pixels[i + c] = value;
    at.push_back(i);
  }
  expectFiniteAndLocal(render(source), at, "+inf, NaN and -inf pixels");
}

TEST_P(NonFinitePixels, AnAlphaOfNaNEverywhereLeavesTheColoursAsTheyAre) {
  ofxhost::RgbaImage source = clean_;
  for (int i = 0; i < kWidth * kHeight * 4; i += 4) source.pixels[i + 3] = kNaN;
  const ofxhost::RgbaImage out = render(source);
  const ofxhost::RgbaImage reference = render(clean_);
  int differ = 0;
  for (int i = 0; i < kWidth * kHeight * 4; i += 4) differ += samePixel(out, reference, i) ? 0 : 1;
  EXPECT_EQ(differ, 0) << "pixels that differ from the frame with its own alpha";
}

INSTANTIATE_TEST_SUITE_P(Looks, NonFinitePixels, ::testing::ValuesIn(kLooks),
                         [](const ::testing::TestParamInfo<Look>& i) { return std::string(i.param.name); });

}  // namespace
