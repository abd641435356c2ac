// A clip the host feeds reads connected, with its components, depth, pixel
// aspect ratio and frame range, in every action from the instance's
// creation on (told at creation) or from the render's first action on (fed
// by the render alone), as in any host: an effect that answers identity
// when its second input is unconnected, as a merge does, is then rendered.
#include "TestSupport.h"

namespace ofxhost::test {
namespace {

// Two inputs at pixel aspect ratio 2, each pixel Source = 0.25, Second = 0.5.
struct FedInputs : ::testing::Test {
  PluginRecords records;
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  RgbaImage source{6, 4, 0.25f, 0.25f, 0.25f, 0.25f}, second{6, 4, 0.5f, 0.5f, 0.5f, 0.5f};
  RenderContext context;
  FedInputs() {
    source.pixelAspect = second.pixelAspect = 2.0;
    records.reset();
  }
  RenderResult render(Instance& fx) {
    RenderArgs args;
    args.time = 5;
    args.hasFrameRange = true;
    args.frameRange = OfxRangeD{3, 7};
    return fx.render(context, args, {{"Source", &source}, {"Second", &second}});
  }
  void expectRendered(const RenderResult& r) {
    ASSERT_TRUE(r.ok()) << r.summary();
    for (float v : r.output.pixels) ASSERT_FLOAT_EQ(v, 0.75f) << "Source + Second, not Source alone";
  }
};

// The actions of a render, in order: the clip preferences settled before
// the sequence begins.
const std::vector<std::string> renderActions = {
    kOfxImageEffectActionGetClipPreferences, kOfxImageEffectActionBeginSequenceRender,
    kOfxImageEffectActionIsIdentity,         kOfxImageEffectActionGetRegionOfDefinition,
    kOfxImageEffectActionRender,             kOfxImageEffectActionEndSequenceRender};

// What the plug-in logs in each of `actions` when Second reads fed.
std::vector<std::string> fed(std::vector<std::string> actions) {
  for (std::string& a : actions) {
    a += " Second connected=1 components=OfxImageComponentRGBA depth=OfxBitDepthFloat par=2 range=(3,7)";
  }
  return actions;
}

TEST_F(FedInputs, ToldAtCreationReadConnectedInEveryAction) {
  const ClipFeeds feeds = {{"Source", ClipFeed{2.0, OfxRangeD{3, 7}}}, {"Second", ClipFeed{2.0, OfxRangeD{3, 7}}}};
  std::unique_ptr<Instance> fx = bundle->plugin(kInputs).createInstance(kOfxImageEffectContextGeneral, feeds);
  expectRendered(render(*fx));
  std::vector<std::string> actions = renderActions;
  actions.insert(actions.begin(), kOfxActionCreateInstance);
  EXPECT_EQ(records.log(), fed(actions));
  EXPECT_EQ(fx->clip("Second").props().getInt(kOfxImageClipPropConnected), 1) << "fed for the instance's life";
}

TEST_F(FedInputs, FedByTheRenderReadConnectedWhileItRuns) {
  std::unique_ptr<Instance> fx = bundle->plugin(kInputs).createInstance(kOfxImageEffectContextGeneral);
  records.reset();
  expectRendered(render(*fx));
  EXPECT_EQ(records.log(), fed(renderActions));
  EXPECT_EQ(fx->clip("Second").props().getInt(kOfxImageClipPropConnected), 0) << "not fed after the render";
}

TEST_F(FedInputs, OnlyInputClipsAreFed) {
  EXPECT_THROW(bundle->plugin(kInputs).createInstance(kOfxImageEffectContextGeneral, {{"Output", ClipFeed{}}}), Error);
  EXPECT_THROW(bundle->plugin(kInputs).createInstance(kOfxImageEffectContextGeneral, {{"Nope", ClipFeed{}}}), Error);
}

// The command tells the instance of its inputs when it creates it: the
// merge is rendered, not passed through, and its output takes Second's
// components rather than refusing none.
TEST(FedInputsCli, AMergeOfTwoFilesRendersBoth) {
  Scratch s;
  writeImage((s.path() / "a.exr").string(), RgbaImage(8, 4, 0.25f, 0.25f, 0.25f, 1.0f), ExrPixels::Float);
  writeImage((s.path() / "b.exr").string(), RgbaImage(8, 4, 0.5f, 0.5f, 0.5f, 0.0f), ExrPixels::Float);
  CliRun r = run(s, {"render", kBundle, "--plugin", kInputs, "-i", "a.exr", "-i", "Second=b.exr", "-o", "out.exr",
                     "--exr-pixels", "float"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const RgbaImage out = readImage((s.path() / "out.exr").string());
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    ASSERT_FLOAT_EQ(out.pixels[i], i % 4 == 3 ? 1.0f : 0.75f) << "sample " << i;
  }
}

}  // namespace
}  // namespace ofxhost::test
