// Diffusion, spatial equalizer and halation through our host and the real
// bundle: each renders, the band view and the halation selection skip the
// stages after them, a blur setting re-uploads only its own filters' weights,
// and large blurs (on the pyramid) keep a flat frame flat.
#include <cuda_runtime.h>
#include <cuda_standin/control.h>

#include <cmath>
#include <cstring>
#include <string>

#include "InstanceFixture.h"
#include "ofxhost/Render.h"
#include "ofxhost/RgbaImage.h"

namespace {

using sorvelane_test::SorvelaneInstanceTest;

class OpticsRenderTest : public SorvelaneInstanceTest {
protected:
  void SetUp() override {
    SorvelaneInstanceTest::SetUp();
    source_ = ofxhost::makeTestImage({96, 54, false});
  }
  ofxhost::RenderResult render(const ofxhost::RgbaImage& source) {
    return instance().render(context_, {}, {{"Source", &source}});
  }
  ofxhost::RenderResult render() { return render(source_); }
  static bool sameBits(const ofxhost::RgbaImage& a, const ofxhost::RgbaImage& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(float)) == 0;
  }
  void set(const std::string& param, const ofxhost::ParamValue& value) { instance().setValue(param, value); }
  static cudaStandInCounters counters() {
    cudaStandInCounters c{};
    cudaStandInGetCounters(&c);
    return c;
  }

  ofxhost::RgbaImage source_;
  ofxhost::RenderContext context_;
};

TEST_F(OpticsRenderTest, EachEffectAloneRendersAndChangesTheFrame) {
  for (const char* module : {"diffusion_enabled", "freqSep_enabled", "halation_enabled"}) {
    set(module, true);
    if (std::string(module) == "freqSep_enabled") set("freqSep_gain1_1", 2.0);
    const ofxhost::RenderResult result = render();
    ASSERT_TRUE(result.ok()) << module << ": " << result.summary();
    double moved = 0.0;
    for (size_t i = 0; i < result.output.pixels.size(); ++i) {
      ASSERT_TRUE(std::isfinite(result.output.pixels[i])) << module << " value " << i;
      if (i % 4 == 3) {
        ASSERT_EQ(result.output.pixels[i], 1.0f) << module << " alpha";
      } else {
        moved = std::max(moved, double(std::abs(result.output.pixels[i] - source_.pixels[i])));
      }
    }
    EXPECT_GT(moved, 0.02) << module;
    set(module, false);
  }
}

TEST_F(OpticsRenderTest, TheBandViewSkipsHalationAndGrain) {
  set("freqSep_enabled", true);
  set("freqSep_showZone", true);
  set("freqSep_showZoneInt", 2);
  const ofxhost::RenderResult view = render();
  ASSERT_TRUE(view.ok()) << view.summary();
  for (const char* skipped : {"halation_enabled", "grain_enabled"}) {
    set(skipped, true);
    const ofxhost::RenderResult both = render();
    ASSERT_TRUE(both.ok()) << skipped << ": " << both.summary();
    EXPECT_TRUE(sameBits(both.output, view.output)) << skipped << " was not skipped";
    set(skipped, false);
  }
  // Without a band chosen the view is off and halation runs.
  set("freqSep_showZone", false);
  const ofxhost::RenderResult equalized = render();
  set("halation_enabled", true);
  const ofxhost::RenderResult withHalation = render();
  ASSERT_TRUE(withHalation.ok()) << withHalation.summary();
  EXPECT_FALSE(sameBits(withHalation.output, equalized.output));
}

TEST_F(OpticsRenderTest, TheHalationSelectionSkipsGrainOnlyWhileHalationIsOn) {
  set("halation_enabled", true);
  set("halation_showSelection", true);
  const ofxhost::RenderResult selection = render();
  ASSERT_TRUE(selection.ok()) << selection.summary();
  set("grain_enabled", true);
  const ofxhost::RenderResult withGrain = render();
  ASSERT_TRUE(withGrain.ok()) << withGrain.summary();
  EXPECT_TRUE(sameBits(withGrain.output, selection.output));

  // With halation off the selection switch means nothing to grain: the frame
  // is whatever grain alone makes of it.
  set("halation_enabled", false);
  const ofxhost::RenderResult grainWithSwitch = render();
  set("halation_showSelection", false);
  const ofxhost::RenderResult grainAlone = render();
  EXPECT_EQ(grainWithSwitch.status, grainAlone.status);
  EXPECT_TRUE(sameBits(grainWithSwitch.output, grainAlone.output));
}

// The host uploads the source and downloads the output every frame; what a
// change costs is measured against a steady frame of the same settings.
TEST_F(OpticsRenderTest, ABlurSettingReuploadsOnlyItsOwnFilters) {
  set("diffusion_enabled", true);
  set("freqSep_enabled", true);
  set("halation_enabled", true);
  ASSERT_TRUE(render().ok());
  cudaStandInResetCounters();
  ASSERT_TRUE(render().ok());
  const cudaStandInCounters steady = counters();
  EXPECT_EQ(steady.deviceAllocs + steady.arrayAllocs + steady.hostAllocs, 0u);

  // Halation's blur down to sigma 0.3 takes a weight table (radius 1: two
  // floats); nothing else is made or uploaded.
  set("halation_spatialStrength", 0.3);
  cudaStandInResetCounters();
  ASSERT_TRUE(render().ok());
  cudaStandInCounters c = counters();
  EXPECT_EQ(c.arrayAllocs, 0u);
  EXPECT_EQ(c.deviceAllocs, 1u);
  EXPECT_EQ(c.copyBytes[cudaMemcpyHostToDevice], steady.copyBytes[cudaMemcpyHostToDevice] + 2 * sizeof(float));

  // Wider diffusion blurs (all above sigma 1): new sigmas, no memory at all.
  set("diffusion_radius", 6.0);
  cudaStandInResetCounters();
  ASSERT_TRUE(render().ok());
  c = counters();
  EXPECT_EQ(c.arrayAllocs + c.deviceAllocs + c.hostAllocs, 0u);
  EXPECT_EQ(c.copyBytes[cudaMemcpyHostToDevice], steady.copyBytes[cudaMemcpyHostToDevice]);

  // A look setting: nothing either.
  set("freqSep_gain1_8", 1.0);
  cudaStandInResetCounters();
  ASSERT_TRUE(render().ok());
  c = counters();
  EXPECT_EQ(c.arrayAllocs + c.deviceAllocs + c.hostAllocs + c.deviceFrees, 0u);
  EXPECT_EQ(c.copyBytes[cudaMemcpyHostToDevice], steady.copyBytes[cudaMemcpyHostToDevice]);
}

TEST_F(OpticsRenderTest, LargeBlursOnThePyramidKeepAFlatFrameFlat) {
  set("globalSettings_resolution", 3);  // factor 4: sigmas up to 308
  set("diffusion_enabled", true);
  set("diffusion_radius", 20.0);
  set("diffusion_strength", 2.0);
  set("halation_enabled", true);
  set("halation_spatialStrength", 5.0);
  const ofxhost::RgbaImage flat(96, 54, 0.45f, 0.4f, 0.35f, 1.0f);
  const ofxhost::RenderResult result = render(flat);
  ASSERT_TRUE(result.ok()) << result.summary();
  for (size_t i = 0; i < flat.pixels.size(); ++i) ASSERT_NEAR(result.output.pixels[i], flat.pixels[i], 2e-5) << i;
}

// The largest frame we claim to render is 16384 pixels in either direction.
// Thin strips of that length reach the same launch grids and image sizes
// along the long side as a full frame would (the blur passes put a whole
// row or column of the frame on the grid's y axis; grain at size 0.5 works
// on an image twice the frame), at a fraction of its memory. Rendered with
// every module on, the stand-in refuses any image a GPU would refuse and the
// launch record carries the grids to the kernel resource check. One test per
// strip, so that the two run side by side.
constexpr int kLongestSide = 16384;
constexpr int kStripWidth = 16;  // the smallest test image

struct Strip {
  const char* name;
  int width, height;
};

class LongestSide : public OpticsRenderTest, public ::testing::WithParamInterface<Strip> {};

TEST_P(LongestSide, RendersWithEveryModule) {
  const Strip& strip = GetParam();
  for (const char* module : {"diffusion_enabled", "freqSep_enabled", "halation_enabled", "grain_enabled"})
    set(module, true);
  set("grain_grainSize", 0.5);
  const ofxhost::RgbaImage source = ofxhost::makeTestImage({strip.width, strip.height, false});
  const ofxhost::RenderResult result = render(source);
  ASSERT_TRUE(result.ok()) << result.summary();
  ASSERT_EQ(result.output.pixels.size(), source.pixels.size());
  for (size_t i = 0; i < result.output.pixels.size(); ++i)
    ASSERT_TRUE(std::isfinite(result.output.pixels[i])) << "value " << i;
}

INSTANTIATE_TEST_SUITE_P(Strips, LongestSide,
                         ::testing::Values(Strip{"wide", kLongestSide, kStripWidth},
                                           Strip{"tall", kStripWidth, kLongestSide}),
                         [](const ::testing::TestParamInfo<Strip>& i) { return std::string(i.param.name); });

}  // namespace
