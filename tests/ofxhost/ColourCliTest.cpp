// `ofxhost render` as a host's colour management: frames reach the effect in
// the encoding it takes, files get what they hold, every conversion is said
// once, a photo comes back as it was and a log plate as a log plate.
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <regex>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

// ACEScct as published (S-2016-001), to check what the effect was handed.
double acesCct(double linear) {
  return linear > 0.0078125 ? (std::log2(linear) + 9.72) / 17.52 : 10.5402377416545 * linear + 0.0729055341958355;
}
double fromAcesCct(double code) {
  return code > 0.155251141552511 ? std::exp2(code * 17.52 - 9.72) : (code - 0.0729055341958355) / 10.5402377416545;
}

RgbaImage greyRamp() {
  RgbaImage image(16, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      float* p = image.at(x, y);
      p[0] = p[1] = p[2] = 0.01f * std::exp2(static_cast<float>(x) / 2.0f);  // 0.01 to about 1.8
      p[3] = 1.0f;
    }
  }
  return image;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The test effect's "bias" adds hundredths to each colour in whatever
// encoding it is handed: in ACEScct 0.1 is 1.752 stops, in linear it is 0.1.
TEST(ColourCli, TheEffectWorksInTheEncodingItTakesAndTheFileGetsItsOwnBack) {
  Scratch s;
  writeImage((s.path() / "in.exr").string(), greyRamp(), ExrPixels::Float);
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "-i", "in.exr", "-o", "out.exr", "--exr-pixels", "float",
                     "--working", "acescct", "--set", "bias=10"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lines(r.err),
            (std::vector<std::string>{"ofxhost: colour: in.exr holds scene-linear Rec.709 (by its header: colorInteropID "
                                      "lin_rec709_scene); converted to ACEScct (AP1), which the effect takes (as given)",
                                      "ofxhost: colour: out.exr gets scene-linear Rec.709 (as the input held it), "
                                      "converted from ACEScct (AP1)"}));
  const RgbaImage in = greyRamp(), out = readImage((s.path() / "out.exr").string());
  for (int x = 0; x < 16; ++x) {
    const double want = fromAcesCct(acesCct(in.at(x, 1)[0]) + 0.1);
    EXPECT_NEAR(out.at(x, 1)[0], want, 1e-4 * want) << x;
    EXPECT_NEAR(out.at(x, 1)[2], want, 1e-4 * want) << x;
  }
}

TEST(ColourCli, AFileInTheEffectsEncodingIsNotConvertedButSaidToBeTakenAsItIs) {
  Scratch s;
  writeImage((s.path() / "in.exr").string(), greyRamp(), ExrPixels::Float);
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "-i", "in.exr", "-o", "out.exr", "--exr-pixels", "float",
                     "--input-encoding", "acescct", "--working", "acescct"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "ofxhost: colour: in.exr holds ACEScct (AP1) (as given), which the effect takes as it is (as given)\n");
  // The codes as they went in, in a file that says they are ACEScct.
  EXPECT_EQ(readImage((s.path() / "out.exr").string(), ImageColour{Encoding::AcesCct, std::nullopt}).pixels,
            greyRamp().pixels);
}

// Every 8-bit colour of a cube, 5 codes apart with 0 and 255, so the
// saturated edges and faces are in it, as display code values.
RgbaImage displayCube() {
  RgbaImage cube(52 * 52, 52);
  for (int r = 0; r < 52; ++r) {
    for (int g = 0; g < 52; ++g) {
      for (int b = 0; b < 52; ++b) {
        float* p = cube.at(r * 52 + g, b);
        p[0] = static_cast<float>(5 * r) / 255.0f;
        p[1] = static_cast<float>(5 * g) / 255.0f;
        p[2] = static_cast<float>(5 * b) / 255.0f;
      }
    }
  }
  cube.hasAlpha = false;
  return cube;
}

class PhotoRoundTrip : public ::testing::TestWithParam<const char*> {};

// A PNG holds display values: through an effect that changes nothing, in
// whatever encoding the effect works, every colour comes back to within a
// code, and the EXR beside it holds them as scene-linear Rec.709 within
// [0, 1], display white at 1.
TEST_P(PhotoRoundTrip, EveryColourComesBackAndTheExrHoldsItInRange) {
  Scratch s;
  const ImageColour codes{Encoding::SrgbRec709, std::nullopt};  // display code values, written as they are
  writeImage((s.path() / "in.png").string(), displayCube(), ExrPixels::Half, codes);
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "-i", "in.png", "-o", "out.exr", "--png", "out.png",
                     "--exr-pixels", "float", "--working", GetParam()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const RgbaImage in = readImage((s.path() / "in.png").string(), codes),
                  out = readImage((s.path() / "out.png").string(), codes);
  ASSERT_EQ(out.pixels.size(), in.pixels.size());
  float worst = 0;
  for (std::size_t i = 0; i < in.pixels.size(); ++i) worst = std::max(worst, std::abs(out.pixels[i] - in.pixels[i]));
  EXPECT_LE(worst * 255.0f, 1.01f) << "codes off at worst";
  const RgbaImage scene = readImage((s.path() / "out.exr").string());
  const auto [low, high] = std::minmax_element(scene.pixels.begin(), scene.pixels.end());
  EXPECT_GE(*low, -1e-4f) << "no negative light";
  EXPECT_LE(*high, 1.0f + 1e-4f);
  EXPECT_NEAR(scene.at(51 * 52 + 51, 51)[0], 1.0f, 1e-4f) << "display white is scene-linear 1";
  EXPECT_NE(r.err.find("in.png holds sRGB-encoded Rec.709 (display values, white at scene-linear 1) (by its header: "
                       "oiio:ColorSpace srgb_rec709_scene)"),
            std::string::npos)
      << r.err;
}

INSTANTIATE_TEST_SUITE_P(Working, PhotoRoundTrip, ::testing::Values("linear-rec709", "acescct", "logc3", "rec709-camera"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string n = p.param;
                           n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                           return n;
                         });

// Colourists round-trip log DPX: a DPX out of a LogC3 DPX holds LogC3, code
// for code through an effect that changes nothing, and says so; the PNG
// beside it is the view.
TEST(ColourCli, ALogDpxComesBackAsALogDpx) {
  Scratch s;
  const ImageColour codes{Encoding::LogC3, std::nullopt};  // LogC3 code values, written as they are
  RgbaImage log = greyRamp();
  ColourConversion(Encoding::LinearRec709, Encoding::LogC3).apply(log);
  writeImage((s.path() / "in.dpx").string(), log, ExrPixels::Half, ImageColour{Encoding::LogC3, Encoding::LogC3});
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "-i", "in.dpx", "--input-encoding", "logc3", "-o",
                     "out.dpx", "--png", "out.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const RgbaImage in = readImage((s.path() / "in.dpx").string(), codes),
                  out = readImage((s.path() / "out.dpx").string(), codes);
  ASSERT_EQ(out.pixels.size(), in.pixels.size());
  for (std::size_t i = 0; i < in.pixels.size(); ++i) EXPECT_NEAR(out.pixels[i] * 1023, in.pixels[i] * 1023, 1.01f) << i;
  EXPECT_NE(r.err.find("out.dpx gets ARRI LogC3 (EI 800), ARRI Wide Gamut 3 (as the input held it)"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("out.png gets sRGB display (ACES 1.0 SDR video view) (a view to look at)"), std::string::npos)
      << r.err;
}

// scripts/run's EXR holds LogC3, as its source did: fed back in, it is
// LogC3 by its header, the effect is handed its scene light (the test
// effect adds 0.1 to it in scene-linear Rec.709) and the result holds
// LogC3 again; told otherwise, the host takes what it is told.
TEST(ColourCli, ALogExrTheHostWroteComesBackAsALogExr) {
  Scratch s;
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "--logc3", "--size", "64x36", "-o", "first.exr",
                     "--exr-pixels", "float"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = run(s, {"render", kBundle, "--plugin", kRender, "-i", "first.exr", "-o", "second.exr", "--exr-pixels", "float",
              "--set", "bias=10"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("colour: first.exr holds ARRI LogC3 (EI 800), ARRI Wide Gamut 3 (by its header: colorInteropID "
                       "ocio:arrilogc3_awg3_scene)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("colour: second.exr gets ARRI LogC3 (EI 800), ARRI Wide Gamut 3 (as the input held it)"),
            std::string::npos)
      << r.err;
  const ImageColour codes{Encoding::LogC3, std::nullopt};  // LogC3 code values as the files hold them
  RgbaImage want = readImage((s.path() / "first.exr").string(), codes);
  ColourConversion(Encoding::LogC3, Encoding::LinearRec709).apply(want);
  for (std::size_t i = 0; i < want.pixels.size(); ++i) want.pixels[i] += i % 4 == 3 ? 0.0f : 0.1f;
  ColourConversion(Encoding::LinearRec709, Encoding::LogC3).apply(want);
  const RgbaImage second = readImage((s.path() / "second.exr").string(), codes);
  ASSERT_EQ(second.pixels.size(), want.pixels.size());
  for (std::size_t i = 0; i < want.pixels.size(); ++i) ASSERT_NEAR(second.pixels[i], want.pixels[i], 1e-5f) << i;

  r = run(s, {"render", kBundle, "--plugin", kRender, "-i", "first.exr", "--input-encoding", "acescct", "-o",
              "third.exr"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("colour: first.exr holds ACEScct (AP1) (as given)"), std::string::npos) << r.err;
}

// A DPX whose header gives its transfer as a film scan's or a camera's log,
// without naming which, is refused before anything is rendered, with what
// its header says and how to name it; named, it renders.
TEST(ColourCli, ALogDpxNamingNoEncodingIsRefusedUntilNamed) {
  Scratch s;
  for (const char* transfer : {"Printing density", "Logarithmic"}) {
    OIIO::ImageSpec spec(8, 4, 3, OIIO::TypeDesc::UINT16);
    spec.attribute("oiio:BitsPerSample", 10);
    spec.attribute("dpx:Transfer", transfer);
    const std::vector<float> grey(8 * 4 * 3, 0.4f);
    const std::string path = (s.path() / "scan.dpx").string();
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out && out->open(path, spec) && out->write_image(OIIO::TypeDesc::FLOAT, grey.data()) && out->close());

    CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "-i", "scan.dpx", "-o", "out.exr"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, std::string("ofxhost: cannot read scan.dpx: its header gives its transfer as \"") + transfer +
                         "\", a log encoding it does not name: say what it holds with --input-encoding\n");
    EXPECT_FALSE(std::filesystem::exists(s.path() / "out.exr")) << transfer;

    r = run(s, {"render", kBundle, "--plugin", kRender, "-i", "scan.dpx", "--input-encoding", "logc3", "-o", "out.exr"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("colour: scan.dpx holds ARRI LogC3 (EI 800), ARRI Wide Gamut 3 (as given)"), std::string::npos)
        << r.err;
    std::filesystem::remove(s.path() / "out.exr");
  }
}

// The crop is the part of the preview it names, at 1:1.
TEST(ColourCli, TheCropIsThePartOfThePreviewItNames) {
  Scratch s;
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "--size", "64x36", "--png", "full.png", "--crop",
                     "part.png", "--crop-area", "16x8+10+4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const RgbaImage full = readImage((s.path() / "full.png").string()), part = readImage((s.path() / "part.png").string());
  ASSERT_EQ(part.width, 16);
  ASSERT_EQ(part.height, 8);
  for (int row = 0; row < 8; ++row) {
    for (int x = 0; x < 16; ++x) {
      // Rows counted from the top, as the area is given.
      const float* want = full.at(10 + x, full.height - 1 - (4 + row));
      const float* got = part.at(x, part.height - 1 - row);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(got[c], want[c]) << x << "," << row;
    }
  }
  // Asked for alone, the crop is all that is written.
  std::filesystem::remove(s.path() / "part.png");
  r = run(s, {"render", kBundle, "--plugin", kRender, "--size", "64x36", "--crop", "alone.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(s.path() / "alone.png"));
  EXPECT_FALSE(std::filesystem::exists(s.path() / "out.exr"));
  EXPECT_FALSE(std::filesystem::exists(s.path() / "out.png"));
}

// The Sorvelane effect: what its colour management decodes is what it is
// handed. Its grain view paints ACEScct 0.414 into its working image and
// encodes that with its own curve and gamut, so the host decoding it back to
// that grey (2^(0.414 * 17.52 - 9.72), about 0.1809) shows that the host's
// idea of each camera encoding and the effect's agree.
struct EffectCase {
  const char* name;
  std::vector<std::string> args;
  std::string takes;  // what the host says the effect takes, and why
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.takes; }

class ColourCliSorvelane : public ::testing::TestWithParam<EffectCase> {};

TEST_P(ColourCliSorvelane, HandsTheEffectWhatItsColourManagementDecodes) {
  Scratch s;
  writeImage((s.path() / "in.exr").string(), greyRamp(), ExrPixels::Float);
  std::vector<std::string> args = {"render", SORVELANE_BUNDLE, "-i", "in.exr", "-o", "out.exr", "--exr-pixels", "float",
                                   "--set", "grain_enabled=on", "--set", "grain_grainBlend=0", "--set",
                                   "grain_grainVisuEnabled=on", "--set", "grain_grainVisualizeOptions=solid grey"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  CliRun r = run(s, args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("; converted to " + GetParam().takes), std::string::npos) << r.err;
  const double grey = fromAcesCct(0.414);
  const RgbaImage out = readImage((s.path() / "out.exr").string());
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    if (i % 4 != 3) {
      ASSERT_NEAR(out.pixels[i], grey, 2e-3 * grey) << "channel " << i % 4 << " of pixel " << i / 4;
    }
  }
}

const std::string kCmsOn = "globalSettings_cmsEnabled=on";

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourCliSorvelane,
    ::testing::Values(
        EffectCase{"ColourManagementOff",
                   {},
                   "ACEScct (AP1), which the effect takes (the effect's colour management is off)"},
        EffectCase{"DavinciAcesCct", {"--set", kCmsOn, "--set", "globalSettings_cmsChoices=0"},
                   "ACEScct (AP1), which the effect takes (the effect's colour management is set to \"DaV | ACES Color "
                   "Managed (ACEScct)\")"},
        EffectCase{"DavinciRcmHdr",
                   {"--set", kCmsOn, "--set", "globalSettings_cmsChoices=DaV | DaVinci RCM (HDR)"},
                   "BT.709 camera curve on Rec.709 primaries, which the effect takes"},
        EffectCase{"ArriAlf3", {"--set", kCmsOn, "--set", "globalSettings_cmsChoices=ARRI ALF3"},
                   "ARRI LogC3 (EI 800)"},
        EffectCase{"ArriAlf4", {"--set", kCmsOn, "--set", "globalSettings_cmsChoices=ARRI ALF4"}, "ARRI LogC4"},
        EffectCase{"RedIpp2", {"--set", kCmsOn, "--set", "globalSettings_cmsChoices=RED IPP2"}, "RED Log3G10"},
        EffectCase{"Sony", {"--set", kCmsOn, "--set", "globalSettings_cmsChoices=Sony"}, "Sony S-Log3"},
        EffectCase{"Panasonic", {"--set", kCmsOn, "--set", "globalSettings_cmsChoices=Panasonic"}, "Panasonic V-Log"},
        EffectCase{"BlackmagicGen5", {"--set", kCmsOn, "--set", "globalSettings_cmsChoices=Blackmagic Gen.5"},
                   "Blackmagic Film Gen 5"}),
    [](const ::testing::TestParamInfo<EffectCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ofxhost::test
