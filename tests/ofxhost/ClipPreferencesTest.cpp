// The clip preferences around a render, as hosts have them: a plug-in
// setting preferences for an optional clip nobody feeds, as plug-ins built
// on the OpenFX Support library do, is rendered, those preferences changing
// nothing.
#include "TestSupport.h"

namespace ofxhost::test {
namespace {

// Colours an 8-bit copy keeps exactly.
RgbaImage source(int width, int height) {
  RgbaImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* p = image.at(x, y);
      p[0] = static_cast<float>((x * 40 + y * 10) % 256) / 255.0f;
      p[1] = 0.2f;
      p[2] = static_cast<float>(y * 50 % 256) / 255.0f;
      p[3] = 1.0f;
    }
  }
  return image;
}

// The output is Source's colour, opaque, at the pixel aspect ratio the
// plug-in asked for.
void expectCopied(const RgbaImage& in, const RgbaImage& out) {
  ASSERT_EQ(out.width, in.width);
  ASSERT_EQ(out.height, in.height);
  EXPECT_EQ(out.pixelAspect, 2.0);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(out.at(x, y)[c], in.at(x, y)[c], 1e-6) << x << "," << y << " " << c;
      ASSERT_EQ(out.at(x, y)[3], 1.0f) << x << "," << y;
    }
  }
}

class ClipPreferences : public ::testing::Test {
 protected:
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  RenderContext context;
  RgbaImage in = source(6, 4), matte{6, 4, 0.0f, 0.0f, 0.0f, 0.5f};

  // Both inputs fed from its creation on.
  std::unique_ptr<Instance> fedAtCreation() {
    const ClipFeed feed{1.0, OfxRangeD{1, 3}};
    return bundle->plugin(kPreferences).createInstance(kOfxImageEffectContextGeneral, {{"Source", feed}, {"Matte", feed}});
  }
};

// Every clip asked in 8 bits where the host's default is float: one depth
// for all, which a plug-in without mixed depths may ask.
TEST_F(ClipPreferences, AskingEveryClipInOneDepthOtherThanTheDefaultAreGiven) {
  std::unique_ptr<Instance> fx = fedAtCreation();
  const RenderResult r = fx->render(context, {}, {{"Source", &in}, {"Matte", &matte}});
  ASSERT_TRUE(r.ok()) << r.summary();
  expectCopied(in, r.output);
}

// The plug-in sets preferences for Matte, which nothing feeds: the render
// goes on, and Matte stays as it was, unconnected.
TEST_F(ClipPreferences, ForAClipNobodyFeedsChangeNothing) {
  std::unique_ptr<Instance> fx = bundle->plugin(kPreferences).createInstance(kOfxImageEffectContextGeneral);
  const PropertySet& matte = fx->clip("Matte").props();
  const std::vector<PropValue> components = matte.values(kOfxImageEffectPropComponents),
                               depth = matte.values(kOfxImageEffectPropPixelDepth);
  const RenderResult r = fx->render(context, {}, {{"Source", &in}});
  ASSERT_TRUE(r.ok()) << r.summary();
  expectCopied(in, r.output);
  EXPECT_EQ(matte.getInt(kOfxImageClipPropConnected), 0);
  EXPECT_EQ(matte.values(kOfxImageEffectPropComponents), components);
  EXPECT_EQ(matte.values(kOfxImageEffectPropPixelDepth), depth);
}

// The command feeds Source only; the plug-in's preferences for Matte do not
// stop it, and what it settled for the clips it has is what it renders.
TEST(ClipPreferencesCli, SetForEveryClipLetAPluginRenderWithOneFed) {
  Scratch s;
  const RgbaImage in = source(8, 4);
  writeImage((s.path() / "in.exr").string(), in, ExrPixels::Float);
  CliRun r = run(s, {"render", kBundle, "--plugin", kPreferences, "-i", "in.exr", "-o", "out.####.exr",
                     "--exr-pixels", "float", "--frames", "1-3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"out.0001.exr", "out.0002.exr", "out.0003.exr"}) {
    SCOPED_TRACE(name);
    expectCopied(in, readImage((s.path() / name).string()));
  }
}

}  // namespace
}  // namespace ofxhost::test
