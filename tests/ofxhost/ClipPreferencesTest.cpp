// The Output clip outside the render action, and the clip preferences around
// a render, as hosts have them: the Output clip is connected from the
// instance's creation on, reading what the clip preferences settle (the
// host's defaults before they are asked); they are asked once, before the
// sequence begins; a plug-in setting preferences for an optional clip
// nobody feeds, as plug-ins built on the OpenFX Support library do, is
// rendered, those preferences changing nothing.
#include <algorithm>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

// What the plug-in logs of its Output clip.
std::string output(const char* components, const char* depth, const char* premultiplication, const char* aspect) {
  return std::string("Output connected=1 components=") + components + " depth=" + depth +
         " premult=" + premultiplication + " par=" + aspect;
}

// The host's defaults, and what the plug-in's preferences settle.
const std::string kDefaults = output(kOfxImageComponentRGBA, kOfxBitDepthFloat, kOfxImagePreMultiplied, "1");
const std::string kSettled = output(kOfxImageComponentRGB, kOfxBitDepthByte, kOfxImageOpaque, "2");

std::string line(const char* action, const std::string& output) { return std::string(action) + " " + output; }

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
  PluginRecords records;
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  RenderContext context;
  RgbaImage in = source(6, 4), matte{6, 4, 0.0f, 0.0f, 0.0f, 0.5f};

  // Both inputs fed, so that only the Output clip is at stake.
  std::unique_ptr<Instance> fedAtCreation() {
    const ClipFeed feed{1.0, OfxRangeD{1, 3}};
    return bundle->plugin(kPreferences).createInstance(kOfxImageEffectContextGeneral, {{"Source", feed}, {"Matte", feed}});
  }
  FrameInputs frameInputs() const {
    return {{"Source", std::make_shared<const RgbaImage>(in)}, {"Matte", std::make_shared<const RgbaImage>(matte)}};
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

TEST_F(ClipPreferences, LeaveTheOutputConnectedFromCreationWithTheHostsDefaults) {
  std::unique_ptr<Instance> fx = fedAtCreation();
  EXPECT_EQ(records.log(), std::vector<std::string>{line(kOfxActionCreateInstance, kDefaults)});
}

// One frame: the preferences first, then every action of the frame, the
// sequence's end included, sees the Output clip as they settled it.
TEST_F(ClipPreferences, AreWhatTheOutputReadsInEveryActionOfAFrame) {
  std::unique_ptr<Instance> fx = fedAtCreation();
  records.reset();
  RenderArgs args;
  args.time = 2;
  const RenderResult r = fx->render(context, args, {{"Source", &in}, {"Matte", &matte}});
  ASSERT_TRUE(r.ok()) << r.summary();
  expectCopied(in, r.output);
  const std::vector<std::string> expected = {
      line(kOfxImageEffectActionGetClipPreferences, kDefaults),
      line(kOfxImageEffectActionBeginSequenceRender, kSettled),
      line(kOfxImageEffectActionIsIdentity, kSettled),
      line(kOfxImageEffectActionGetRegionOfDefinition, kSettled),
      line(kOfxImageEffectActionRender, kSettled),
      line(kOfxImageEffectActionEndSequenceRender, kSettled),
  };
  EXPECT_EQ(records.log(), expected);
}

// Frames in flight: the preferences are asked once, before the sequence
// begins, and hold for every frame on either thread.
TEST_F(ClipPreferences, AreAskedOnceBeforeTheSequenceBegins) {
  std::unique_ptr<Instance> fx = fedAtCreation();
  records.reset();
  SequenceSettings s;
  s.times = {1, 2, 3};
  s.framesInFlight = 2;
  std::size_t handed = 0;
  const SequenceResult result = renderSequence(
      *fx, s, [&](double) { return frameInputs(); },
      [&](const RenderedFrame& f) {
        expectCopied(in, f.result.output);
        ++handed;
      });
  ASSERT_TRUE(result.ok()) << result.failure->result.summary();
  EXPECT_EQ(result.framesInFlight, 2u);
  EXPECT_EQ(handed, 3u);
  const std::vector<std::string> log = records.log();
  ASSERT_EQ(log.size(), 2 + 3 * 3 + 1u);
  EXPECT_EQ(log[0], line(kOfxImageEffectActionGetClipPreferences, kDefaults));
  EXPECT_EQ(log[1], line(kOfxImageEffectActionBeginSequenceRender, kSettled));
  EXPECT_EQ(log.back(), line(kOfxImageEffectActionEndSequenceRender, kSettled));
  for (const char* action :
       {kOfxImageEffectActionIsIdentity, kOfxImageEffectActionGetRegionOfDefinition, kOfxImageEffectActionRender}) {
    EXPECT_EQ(std::count(log.begin(), log.end(), line(action, kSettled)), 3) << action;
  }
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
