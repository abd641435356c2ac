// The contexts beside Filter and General, driven as a host drives them
// (transition, generator, retimer, paint), and what a host must follow
// beyond one plain render: identities of other frames, the clip
// preferences' pixel aspect, frame rate and fields, plug-ins without tiles,
// and overlays it does not draw. Through the library and the command.
#include <cmath>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

RgbaImage flat(float r, float g, float b, float a, int w = 12, int h = 7) { return RgbaImage(w, h, r, g, b, a); }

// A frame whose every sample tells which frame of which clip it is.
std::shared_ptr<const RgbaImage> frameOf(const std::string& clip, double time) {
  const float which = clip == "Other" ? 0.5f : 0.0f;
  return std::make_shared<const RgbaImage>(flat(static_cast<float>(time) / 100.0f, which, 0.25f, 1.0f));
}

void expectEvery(const RgbaImage& image, const std::vector<float>& rgba, const std::string& what, float tolerance = 0) {
  ASSERT_FALSE(image.empty()) << what;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    ASSERT_NEAR(image.pixels[i], rgba[i % 4], tolerance) << what << ", sample " << i;
  }
}

class Contexts : public ::testing::Test {
 protected:
  PluginRecords records;
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  RenderContext context;

  void SetUp() override { records.reset(); }
  std::unique_ptr<Instance> instance(const std::string& id) {
    Plugin& plugin = bundle->plugin(id);
    return plugin.createInstance(plugin.hostContexts().at(0));
  }
};

TEST_F(Contexts, EachTestPluginIsUsedInItsOwnContext) {
  EXPECT_EQ(bundle->plugin(kTransition).hostContexts(), std::vector<std::string>{kOfxImageEffectContextTransition});
  EXPECT_EQ(bundle->plugin(kGenerator).hostContexts(), std::vector<std::string>{kOfxImageEffectContextGenerator});
  EXPECT_EQ(bundle->plugin(kRetimer).hostContexts(), std::vector<std::string>{kOfxImageEffectContextRetimer});
  EXPECT_EQ(bundle->plugin(kPaint).hostContexts(), std::vector<std::string>{kOfxImageEffectContextPaint});
  EXPECT_EQ(Host().props().getStrings(kOfxImageEffectPropSupportedContexts).size(), 6u)
      << "the host says it drives all six";
}

// Frames 10 to 14 of a transition: the host takes Transition from 0 at the
// first to 1 at the last, each frame its own value with two in flight.
TEST_F(Contexts, ATransitionMixesItsClipsByWhereTheFrameIsInTheRange) {
  std::unique_ptr<Instance> fx = instance(kTransition);
  const RgbaImage from = flat(0.2f, 0.4f, 0.6f, 1.0f), to = flat(1.0f, 0.0f, 0.5f, 0.5f);
  fx->driveContextParam(OfxRangeD{10, 14});
  SequenceSettings s;
  s.times = {10, 11, 12, 13, 14};
  std::size_t checked = 0;
  SequenceResult result = renderSequence(
      *fx, s,
      [&](double) {
        return FrameInputs{{"SourceFrom", std::make_shared<const RgbaImage>(from)},
                           {"SourceTo", std::make_shared<const RgbaImage>(to)}};
      },
      [&](const RenderedFrame& f) {
        const float t = static_cast<float>((f.time - 10) / 4);
        std::vector<float> want(4);
        for (int c = 0; c < 4; ++c) want[c] = from.pixels[c] * (1 - t) + to.pixels[c] * t;
        expectEvery(f.result.output, want, "frame " + formatDouble(f.time), 1e-6f);
        ++checked;
      });
  ASSERT_TRUE(result.ok()) << result.failure->result.summary();
  EXPECT_EQ(checked, 5u);
  EXPECT_TRUE(fx->changes().empty()) << "the host's own keys are not user edits";

  // One frame is the start of its transition, a value rather than keys.
  fx->driveContextParam(OfxRangeD{3, 3});
  EXPECT_EQ(fx->get<double>(kOfxImageEffectTransitionParamName, 3.0), 0.0);
  EXPECT_TRUE(fx->param(kOfxImageEffectTransitionParamName).keyTimes().empty());
}

// A transition cannot change its clips' pixels: what it asks for in its
// clip preferences is not given.
TEST_F(Contexts, ATransitionsClipPreferencesDoNotChangeItsPixels) {
  std::unique_ptr<Instance> fx = instance(kTransition);
  fx->setValue("askBytes", true);
  fx->setValue(kOfxImageEffectTransitionParamName, 0.5);
  const RgbaImage from = flat(0.2f, 0.4f, 0.6f, 1.0f), to = flat(1.0f, 0.0f, 0.5f, 0.5f);
  RenderResult r = fx->render(context, {}, {{"SourceFrom", &from}, {"SourceTo", &to}});
  ASSERT_TRUE(r.ok()) << r.summary();
  expectEvery(r.output, {0.6f, 0.2f, 0.55f, 0.75f}, "read as float", 1e-6f);
  EXPECT_EQ(r.output.pixelAspect, 1.0);
}

// No input: the output is the project's size, rendered whole (the plug-in
// has no tiles) however small the window asked for.
TEST_F(Contexts, AGeneratorRendersTheWholeProjectWithoutInputs) {
  std::unique_ptr<Instance> fx = instance(kGenerator);
  fx->setProject(PixelWindow{0, 0, 40, 20}, 1.0);
  RenderArgs args;
  args.time = 7;
  args.hasWindow = true;
  args.window = OfxRectI{0, 0, 10, 10};
  RenderResult r = fx->render(context, args, {});
  ASSERT_TRUE(r.ok()) << r.summary();
  ASSERT_EQ(r.output.width, 40);
  ASSERT_EQ(r.output.height, 20);
  EXPECT_EQ(records.probe("generator.windowWidth"), 40);
  EXPECT_EQ(records.probe("generator.projectWidth"), 40);
  EXPECT_EQ(records.probe("generator.projectHeight"), 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      const float* p = r.output.at(x, y);
      ASSERT_EQ(p[0], 0.25f) << x << "," << y;
      ASSERT_EQ(p[1], static_cast<float>(x) / 40.0f) << x << "," << y;
      ASSERT_EQ(p[2], 0.25f) << x << "," << y << ": a normalised default is read as declared";
      ASSERT_EQ(p[3], static_cast<float>(1.0 - 7 / 100.0)) << x << "," << y;
    }
  }
}

// The output's pixel aspect is the plug-in's to choose; another frame rate
// or fields are not, here, and are refused by name.
struct PreferenceCase {
  const char* name;
  const char* param;
  ParamValue value;
  std::string refusal;  // a part of it; empty: renders
  double outputAspect;
};

void PrintTo(const PreferenceCase& c, std::ostream* os) { *os << c.name; }

class ClipPreferenceCases : public Contexts, public ::testing::WithParamInterface<PreferenceCase> {};

TEST_P(ClipPreferenceCases, AreHonouredOrRefusedByName) {
  const PreferenceCase& c = GetParam();
  std::unique_ptr<Instance> fx = instance(kGenerator);
  fx->setProject(PixelWindow{0, 0, 8, 4}, 1.0);
  if (c.param[0] != '\0') fx->setValue(c.param, c.value);
  RenderResult r = fx->render(context, {}, {});
  if (c.refusal.empty()) {
    ASSERT_TRUE(r.ok()) << r.summary();
    EXPECT_EQ(r.output.pixelAspect, c.outputAspect);
  } else {
    EXPECT_EQ(r.status, kOfxStatErrUnsupported);
    EXPECT_NE(r.messageText().find(c.refusal), std::string::npos) << r.messageText();
    EXPECT_EQ(records.probe("generator.windowWidth"), -1) << "rendered anyway";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipPreferenceCases,
    ::testing::Values(PreferenceCase{"Unchanged", "", ParamValue(), "", 1.0},
                      PreferenceCase{"OutputAspect", "outputAspect", ParamValue(2.0), "", 2.0},
                      PreferenceCase{"FrameRate", "frameRate", ParamValue(30.0), "output frame rate of 30", 0},
                      PreferenceCase{"Fields", "fielded", ParamValue(true), "field order OfxFieldLower", 0}),
    [](const ::testing::TestParamInfo<PreferenceCase>& p) { return std::string(p.param.name); });

// A plug-in taking one pixel aspect ratio only is not given inputs of two:
// the host would have to resample one, which it does not.
TEST_F(Contexts, InputsOfTwoPixelAspectsAreRefusedToAPluginTakingOne) {
  Plugin& plugin = bundle->plugin(kTwoClips);
  std::unique_ptr<Instance> fx = plugin.createInstance(kOfxImageEffectContextGeneral);
  RgbaImage source = flat(0.5f, 0.5f, 0.5f, 1.0f), matte = flat(1.0f, 0.0f, 0.0f, 1.0f);
  matte.pixelAspect = 2.0;
  RenderResult r = fx->render(context, {}, {{"Source", &source}, {"Matte", &matte}});
  EXPECT_EQ(r.status, kOfxStatErrUnsupported);
  EXPECT_NE(r.messageText().find("one pixel aspect ratio only; clip Matte has 2, clip Source 1"), std::string::npos)
      << r.messageText();
  source.pixelAspect = 2.0;
  RenderResult same = fx->render(context, {}, {{"Source", &source}, {"Matte", &matte}});
  ASSERT_TRUE(same.ok()) << same.summary();
  EXPECT_EQ(same.output.pixelAspect, 2.0);
}

// A plug-in's straight output is multiplied by alpha, as the host's frames
// hold colour; a premultiplied one is taken as it is.
TEST_F(Contexts, AStraightOutputIsPremultipliedByTheHost) {
  std::unique_ptr<Instance> fx = instance(kGenerator);
  fx->setProject(PixelWindow{0, 0, 8, 4}, 1.0);
  fx->setValue("level", 0.5);
  RenderArgs args;
  args.time = 50;  // alpha 0.5
  for (bool straight : {false, true}) {
    fx->setValue("straight", straight);
    RenderResult r = fx->render(context, args, {});
    ASSERT_TRUE(r.ok()) << r.summary();
    EXPECT_EQ(r.output.at(1, 1)[0], straight ? 0.25f : 0.5f) << (straight ? "straight" : "premultiplied");
    EXPECT_EQ(r.output.at(1, 1)[3], 0.5f);
  }
}

// A retimer reads its Source at the SourceTime the host sets, between two
// frames: the host fetches both, as its frames-needed action asks.
TEST_F(Contexts, ARetimerGetsTheSourceFramesItsSourceTimeNeeds) {
  std::unique_ptr<Instance> fx = instance(kRetimer);
  fx->setValue(kOfxImageEffectRetimerParamName, 8.25);
  RenderArgs args;
  args.time = 3;
  args.inputAt = frameOf;
  const RgbaImage now = *frameOf("Source", 3);
  RenderResult r = fx->render(context, args, {{"Source", &now}});
  ASSERT_TRUE(r.ok()) << r.summary();
  expectEvery(r.output, {0.08f * 0.75f + 0.09f * 0.25f, 0.0f, 0.25f, 1.0f}, "frame 3", 1e-6f);

  args.inputAt = nullptr;
  RenderResult unheld = fx->render(context, args, {{"Source", &now}});
  EXPECT_EQ(unheld.status, kOfxStatErrUnsupported);
  EXPECT_NE(unheld.messageText().find("reads clip Source at time 8"), std::string::npos) << unheld.messageText();
}

// What a retimer asks for beyond what the host fetches is refused by name,
// at once: too many frames. A source time so large that the clip has no
// frame there is handed over as no image, and the plug-in (which cannot do
// without it) fails at once.
TEST_F(Contexts, ARetimerAskingForFramesBeyondTheHostIsRefused) {
  struct Case {
    double time, sourceTime, reach;
    const char* refusal;
    OfxStatus status = kOfxStatErrUnsupported;
  };
  for (const Case& c : {Case{3, 8, 100, "asks for frames -92 to 8 of clip Source; ofxhost fetches at most 64"},
                        // 65 frames, none of them the frame's own
                        Case{100, 8, 64, "asks for more than 64 frames of clip Source"},
                        Case{3, 1e300, 0, "no image", kOfxStatFailed}}) {
    std::unique_ptr<Instance> fx = instance(kRetimer);
    fx->setValue(kOfxImageEffectRetimerParamName, c.sourceTime);
    fx->setValue("reach", c.reach);
    RenderArgs args;
    args.time = c.time;
    args.inputAt = [](const std::string& clip, double t) { return t < 1e6 ? frameOf(clip, t) : nullptr; };
    const RgbaImage now = *frameOf("Source", c.time);
    RenderResult r = fx->render(context, args, {{"Source", &now}});
    EXPECT_EQ(r.status, c.status) << c.refusal;
    EXPECT_NE(r.messageText().find(c.refusal), std::string::npos) << r.messageText();
  }
}

// Its frames render one at a time: the source frames they read are attached
// to the clip by time, and neighbouring frames read the same ones.
TEST_F(Contexts, ARetimersSequenceRendersOneFrameAtATime) {
  std::unique_ptr<Instance> fx = instance(kRetimer);
  fx->setValueAtTime(kOfxImageEffectRetimerParamName, 0, 0.5);
  fx->setValueAtTime(kOfxImageEffectRetimerParamName, 8, 4.5);  // half speed, between frames
  SequenceSettings s;
  for (int t = 0; t <= 8; ++t) s.times.push_back(t);
  s.framesInFlight = 2;
  s.args.inputAt = frameOf;
  std::size_t checked = 0;
  SequenceResult result = renderSequence(
      *fx, s, [&](double t) { return FrameInputs{{"Source", frameOf("Source", t)}}; },
      [&](const RenderedFrame& f) {
        const double source = 0.5 + f.time / 2;
        expectEvery(f.result.output, {static_cast<float>(source / 100), 0.0f, 0.25f, 1.0f},
                    "frame " + formatDouble(f.time), 1e-6f);
        ++checked;
      });
  ASSERT_TRUE(result.ok()) << result.failure->result.summary();
  EXPECT_EQ(checked, 9u);
  EXPECT_EQ(records.probe("retimer.sequential"), 1);
}

TEST_F(Contexts, ARetimersSourceTimeIsTheFramesOwnByDefault) {
  std::unique_ptr<Instance> fx = instance(kRetimer);
  fx->driveContextParam(OfxRangeD{2, 6});
  for (double t : {2.0, 4.0, 5.5}) EXPECT_EQ(fx->get<double>(kOfxImageEffectRetimerParamName, t), t);
}

// An identity of another frame, of its own clip or another, gives that
// frame as the output; one the render cannot get is refused by name.
struct IdentityCase {
  const char* name;
  double shift;
  bool useOther;
  bool inputAt;
  std::string expectClip;  // empty: refused
  double expectTime;
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class IdentityCases : public Contexts, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityCases, GiveTheFrameTheyName) {
  const IdentityCase& c = GetParam();
  std::unique_ptr<Instance> fx = instance(kTimeIdentity);
  fx->setValue("shift", c.shift);
  fx->setValue("useOther", c.useOther);
  RenderArgs args;
  args.time = 5;
  if (c.inputAt) args.inputAt = frameOf;
  const RgbaImage source = *frameOf("Source", 5);
  RenderResult r = fx->render(context, args, {{"Source", &source}});
  if (c.expectClip.empty()) {
    EXPECT_EQ(r.status, kOfxStatErrUnsupported);
    EXPECT_NE(r.messageText().find("identity of clip"), std::string::npos) << r.messageText();
    return;
  }
  ASSERT_TRUE(r.ok()) << r.summary();
  EXPECT_EQ(r.output.pixels, frameOf(c.expectClip, c.expectTime)->pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, IdentityCases,
                         ::testing::Values(IdentityCase{"SameFrame", 0, false, false, "Source", 5},
                                           IdentityCase{"EarlierFrame", -2, false, true, "Source", 3},
                                           IdentityCase{"OtherClipLaterFrame", 1.5, true, true, "Other", 6.5},
                                           IdentityCase{"OtherClipSameFrame", 0, true, true, "Other", 5},
                                           IdentityCase{"NoWayToGetIt", -2, false, false, "", 0}),
                         [](const ::testing::TestParamInfo<IdentityCase>& p) { return std::string(p.param.name); });

// The paint context's Brush is an alpha-only mask.
TEST_F(Contexts, APaintEffectGetsItsBrushAsAlpha) {
  std::unique_ptr<Instance> fx = instance(kPaint);
  const RgbaImage source = flat(0.8f, 0.4f, 0.2f, 1.0f), brush = flat(9.0f, 9.0f, 9.0f, 0.25f);
  RenderResult r = fx->render(context, {}, {{"Source", &source}, {"Brush", &brush}});
  ASSERT_TRUE(r.ok()) << r.summary();
  expectEvery(r.output, {0.6f, 0.3f, 0.15f, 1.0f}, "painted", 1e-6f);
  // It allows one instance at a time; a second may come once the first is gone.
  EXPECT_THROW(instance(kPaint), Error);
  fx.reset();
  EXPECT_NE(instance(kPaint), nullptr);
}

// The deprecated normalised types: a user's canonical coordinates reach the
// plug-in as fractions of the project (positions from its offset), in x
// over its width in canonical units (pixels times the pixel aspect).
struct NormalisedCase {
  const char* param;
  std::vector<double> canonical;
  std::vector<double> plugin;
};

TEST_F(Contexts, NormalisedTypesReachThePluginAsFractionsOfTheProject) {
  std::unique_ptr<Instance> fx = instance(kGenerator);
  fx->setProject(PixelWindow{5, 20, 105, 120}, 2.0);  // 200 x 100 canonical, offset (10, 20)
  const NormalisedCase cases[] = {
      {"spotX", {110}, {0.5}},           {"spotY", {70}, {0.5}},
      {"widthX", {50}, {0.25}},          {"heightY", {25}, {0.25}},
      {"spot", {110, 70}, {0.5, 0.5}},   {"size", {50, 25}, {0.25, 0.25}},
      {"level", {0.75}, {0.75}},  // not spatial: as given
  };
  for (const NormalisedCase& c : cases) {
    EXPECT_EQ(fx->pluginUnits(c.param, ParamValue(c.canonical)).doubles, c.plugin) << c.param;
  }
}

// ---- the command ----

std::string file(const Scratch& s, const std::string& name) { return (s.path() / name).string(); }
std::string numbered(const Scratch& s, const std::string& stem, int frame) {
  return file(s, stem + "." + std::to_string(frame) + ".exr");
}

// in.0.exr to in.<last>.exr, frame f holding frame 10 f of frameOf's Source.
void writeNumberedInput(const Scratch& s, int last) {
  for (int f = 0; f <= last; ++f) writeImage(numbered(s, "in", f), *frameOf("Source", f * 10), ExrPixels::Float);
}

TEST(ContextsCli, ATransitionRendersFromOneClipToTheOtherOverTheFrames) {
  Scratch s;
  writeImage(file(s, "from.exr"), flat(0.2f, 0.4f, 0.6f, 1.0f), ExrPixels::Float);
  writeImage(file(s, "to.exr"), flat(1.0f, 0.0f, 0.5f, 1.0f), ExrPixels::Float);
  CliRun r = run(s, {"render", kBundle, "--plugin", kTransition, "-i", "SourceFrom=" + file(s, "from.exr"), "-i",
                     "SourceTo=" + file(s, "to.exr"), "--frames", "0-2", "-o", file(s, "out.%04d.exr"),
                     "--exr-pixels", "float"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectEvery(readImage(file(s, "out.0000.exr")), {0.2f, 0.4f, 0.6f, 1.0f}, "first frame", 1e-6f);
  expectEvery(readImage(file(s, "out.0001.exr")), {0.6f, 0.2f, 0.55f, 1.0f}, "middle frame", 1e-6f);
  expectEvery(readImage(file(s, "out.0002.exr")), {1.0f, 0.0f, 0.5f, 1.0f}, "last frame", 1e-6f);

  CliRun held = run(s, {"render", kBundle, "--plugin", kTransition, "-i", "SourceFrom=" + file(s, "from.exr"), "-i",
                        "SourceTo=" + file(s, "to.exr"), "--set", "Transition=0.25", "-o", file(s, "held.exr"),
                        "--exr-pixels", "float"});
  ASSERT_EQ(held.exitCode, 0) << held.err;
  expectEvery(readImage(file(s, "held.exr")), {0.4f, 0.3f, 0.575f, 1.0f}, "--set Transition", 1e-6f);
}

// What a context cannot do without is refused with a line naming it: a
// usage error when the command line leaves it out or names what the
// plug-in has not, a failure when the plug-in asks what the host cannot do.
struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  std::string line;
  int exitCode;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ContextRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ContextRefusals, NameWhatIsMissing) {
  Scratch s;
  writeImage(file(s, "in.exr"), flat(0.5f, 0.5f, 0.5f, 1.0f), ExrPixels::Float);
  std::vector<std::string> args = {"render", kBundle};
  for (const std::string& a : GetParam().args) args.push_back(a == "IN" ? file(s, "in.exr") : a);
  CliRun r = run(s, args);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
  EXPECT_NE(r.err.find(GetParam().line), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(s.path() / "out.exr"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContextRefusals,
    ::testing::Values(
        RefusalCase{"TransitionWithoutSourceTo",
                    {"--plugin", kTransition, "-i", "SourceFrom=IN"},
                    "ofxhost: clip SourceTo needs an input: give -i SourceTo=FILE (see ofxhost --help)\n",
                    2},
        RefusalCase{"TransitionFedAsAFilter",
                    {"--plugin", kTransition, "-i", "IN"},
                    "has no Source clip in OfxImageEffectContextTransition: name the clip, -i CLIP=FILE",
                    2},
        RefusalCase{"PaintWithoutBrush", {"--plugin", kPaint, "-i", "IN"}, "clip Brush needs an input", 2},
        RefusalCase{"AContextThePluginLacks",
                    {"--plugin", kGenerator, "--context", "Transition"},
                    "ofxhost: --context: plug-in org.sorvelane.test.Generator cannot be used in context "
                    "OfxImageEffectContextTransition (it can be used in Generator) (see ofxhost --help)\n",
                    2},
        RefusalCase{"ABeforeAfterWithoutAnInput",
                    {"--plugin", kGenerator, "--size", "16x16", "-o", "out.exr", "--before-after", "ba.png"},
                    "ofxhost: --before-after needs an input; the effect takes none (see ofxhost --help)\n",
                    2},
        RefusalCase{"AGeneratorAskingForFields",
                    {"--plugin", kGenerator, "--size", "16x16", "--set", "fielded=true"},
                    "ofxhost renders whole frames only",
                    1}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

TEST(ContextsCli, AGeneratorRendersAtTheSizeGiven) {
  Scratch s;
  CliRun r = run(s, {"render", kBundle, "--plugin", kGenerator, "--size", "32x16", "--set", "level=0.5", "-o",
                     file(s, "out.exr"), "--exr-pixels", "float"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  RgbaImage out = readImage(file(s, "out.exr"));
  ASSERT_EQ(out.width, 32);
  ASSERT_EQ(out.height, 16);
  EXPECT_EQ(out.at(8, 3)[0], 0.5f);
  EXPECT_EQ(out.at(8, 3)[1], 0.25f);

  // A normalised position is given in pixels here, and read as a fraction.
  CliRun spot = run(s, {"render", kBundle, "--plugin", kGenerator, "--size", "40x20", "--set", "spotX=30", "-o",
                        file(s, "spot.exr"), "--exr-pixels", "float"});
  ASSERT_EQ(spot.exitCode, 0) << spot.err;
  EXPECT_EQ(readImage(file(s, "spot.exr")).at(3, 3)[2], 0.75f);
}

// An identity of the previous frame, through numbered files.
TEST(ContextsCli, AnIdentityOfAnotherFrameWritesThatFrame) {
  Scratch s;
  writeNumberedInput(s, 3);
  CliRun r = run(s, {"render", kBundle, "--plugin", kTimeIdentity, "-i", file(s, "in.%d.exr"), "--set", "shift=-1",
                     "--frames", "1-3", "-o", file(s, "out.%d.exr"), "--exr-pixels", "float"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (int f = 1; f <= 3; ++f) {
    EXPECT_EQ(readImage(numbered(s, "out", f)).pixels, frameOf("Source", (f - 1) * 10)->pixels) << "frame " << f;
  }
}

// A retimer's frames, between source frames, one at a time as it reads
// several: the summary says so.
TEST(ContextsCli, ARetimerReadsTheSourceFramesAroundItsSourceTime) {
  Scratch s;
  writeNumberedInput(s, 2);
  CliRun r = run(s, {"render", kBundle, "--plugin", kRetimer, "-i", file(s, "in.%d.exr"), "--set", "SourceTime=1.5",
                     "--frames", "0-1", "-o", file(s, "out.%d.exr"), "--exr-pixels", "float"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (int f = 0; f <= 1; ++f) {
    expectEvery(readImage(numbered(s, "out", f)), {0.15f, 0.0f, 0.25f, 1.0f}, "frame " + std::to_string(f), 1e-6f);
  }
  EXPECT_NE(r.err.find(", 1 frame in flight\n"), std::string::npos) << r.err;
}

TEST(ContextsCli, DescribeWarnsOfAnOverlayItDoesNotDraw) {
  Scratch s;
  CliRun overlay = run(s, {"describe", kBundle, "--plugin", kGenerator});
  EXPECT_EQ(overlay.exitCode, 0) << overlay.err;
  EXPECT_EQ(overlay.err,
            "ofxhost: warning: plug-in org.sorvelane.test.Generator has an overlay interact, which ofxhost does not "
            "draw; rendering does not need it\n");
  CliRun none = run(s, {"describe", kBundle, "--plugin", kCpu});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.err, "");
}

}  // namespace
}  // namespace ofxhost::test
