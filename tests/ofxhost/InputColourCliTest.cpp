// `ofxhost render` reads each input file as its own header says: one frame
// of a sequence, or one clip, may hold another encoding than the rest. What
// each held is said once for each clip and encoding met, converted or not;
// --input-encoding names what every input file holds.
#include <OpenImageIO/imageio.h>

#include <cmath>
#include <memory>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

const std::string kLinearWhy = "this host's working space for effects it has no colour settings for";
const std::string kLogC3 = "ARRI LogC3 (EI 800), ARRI Wide Gamut 3";

// Scene-linear Rec.709, from deep shadow to above white, and another in
// every frame.
RgbaImage scene(int frame) {
  RgbaImage image(16, 4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      float* p = image.at(x, y);
      const float v = 0.01f * std::exp2(static_cast<float>(x) / 2.0f) * (1.0f + 0.1f * static_cast<float>(frame));
      p[0] = v;
      p[1] = v * 0.8f;
      p[2] = v * (0.5f + 0.1f * static_cast<float>(y));
      p[3] = 1.0f;
    }
  }
  return image;
}

// The scene written into a float EXR holding `e`, as ofxhost writes one.
void writeHolding(const std::filesystem::path& path, const RgbaImage& picture, Encoding e) {
  writeImage(path.string(), picture, ExrPixels::Float, ImageColour{Encoding::LinearRec709, e});
}

void expectNear(const RgbaImage& got, const RgbaImage& want, float tolerance, const std::string& what) {
  ASSERT_EQ(got.pixels.size(), want.pixels.size()) << what;
  for (std::size_t i = 0; i < want.pixels.size(); ++i) {
    ASSERT_NEAR(got.pixels[i], want.pixels[i], tolerance * std::max(1.0f, std::abs(want.pixels[i])))
        << what << ", sample " << i;
  }
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// What the render said of colour, each line with the number of frames done
// before it.
std::vector<std::pair<std::string, int>> colourLines(const std::string& err) {
  std::vector<std::pair<std::string, int>> said;
  int done = 0;
  for (const std::string& line : lines(err)) {
    if (line.rfind("frame ", 0) == 0) ++done;
    if (line.rfind("ofxhost: colour: ", 0) == 0) said.emplace_back(line.substr(17), done);
  }
  return said;
}

std::string convertedLine(const std::string& file, const std::string& holds, const std::string& why) {
  return file + " holds " + holds + " (" + why + "); converted to scene-linear Rec.709, which the effect takes (" +
         kLinearWhy + ")";
}

class SequenceOfTwoEncodings : public ::testing::TestWithParam<const char*> {};

// Frames 1 and 3 hold LogC3, 2 and 4 ACEScct, each by its header: every
// frame reaches the effect as the scene it holds, and comes out in what
// the first frame held (LogC3) as that scene. Said once for each encoding,
// with the first frame that holds it, however many frames are in flight.
TEST_P(SequenceOfTwoEncodings, EachFrameIsReadAsItsOwnHeaderSays) {
  Scratch s;
  for (int f = 1; f <= 4; ++f) {
    writeHolding(s.path() / FramePattern::parse("in.%04d.exr").at(f), scene(f), f % 2 ? Encoding::LogC3 : Encoding::AcesCct);
  }
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "-i", "in.%04d.exr", "-o", "out.%04d.exr",
                     "--exr-pixels", "float", "--frames", "1-4", "--frames-in-flight", GetParam()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (int f = 1; f <= 4; ++f) {
    const std::string out = (s.path() / FramePattern::parse("out.%04d.exr").at(f)).string();
    EXPECT_EQ(storedEncoding(out).encoding, Encoding::LogC3) << f;
    expectNear(readImage(out), scene(f), 1e-4f, "frame " + std::to_string(f));
  }
  EXPECT_EQ(colourLines(r.err),
            (std::vector<std::pair<std::string, int>>{
                {convertedLine("in.0001.exr", kLogC3, "by its header: colorInteropID ocio:arrilogc3_awg3_scene"), 0},
                {"out.%04d.exr gets " + kLogC3 + " (as the input held it), converted from scene-linear Rec.709", 0},
                {convertedLine("in.0002.exr", "ACEScct (AP1)", "by its header: colorInteropID ocio:acescct_ap1_scene"),
                 1}}))
      << r.err;
}

INSTANTIATE_TEST_SUITE_P(FramesInFlight, SequenceOfTwoEncodings, ::testing::Values("1", "2"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string("InFlight") + p.param; });

// Two clips, each read as its own header says: Merge adds them (alpha too)
// in the scene-linear light it takes. --input-encoding names what every input
// file holds, whatever its header says.
TEST(InputColourCli, EachClipIsReadAsItsOwnHeaderSaysUnlessTheOptionNamesIt) {
  Scratch s;
  writeHolding(s.path() / "a.exr", scene(1), Encoding::LogC3);
  writeHolding(s.path() / "b.exr", scene(2), Encoding::AcesCct);
  CliRun r = run(s, {"render", kBundle, "--plugin", kMerge, "--context", "General", "-i", "A=a.exr", "-i", "B=b.exr",
                     "-o", "out.exr", "--exr-pixels", "float"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  RgbaImage sum = scene(1);
  for (std::size_t i = 0; i < sum.pixels.size(); ++i) sum.pixels[i] += scene(2).pixels[i];
  expectNear(readImage((s.path() / "out.exr").string()), sum, 1e-4f, "A + B");
  const auto said = colourLines(r.err);
  ASSERT_EQ(said.size(), 3u) << r.err;
  EXPECT_EQ(said[0].first, convertedLine("a.exr", kLogC3, "by its header: colorInteropID ocio:arrilogc3_awg3_scene"));
  EXPECT_EQ(said[1].first,
            convertedLine("b.exr", "ACEScct (AP1)", "by its header: colorInteropID ocio:acescct_ap1_scene"));

  // Taken as LogC3 codes, both: B's ACEScct codes go in as LogC3 ones.
  r = run(s, {"render", kBundle, "--plugin", kMerge, "--context", "General", "-i", "A=a.exr", "-i", "B=b.exr", "-o",
              "given.exr", "--exr-pixels", "float", "--input-encoding", "logc3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ImageColour codes{Encoding::LogC3, Encoding::LogC3};  // LogC3 code values, whatever the header says
  RgbaImage asLogC3 = readImage((s.path() / "a.exr").string(), ImageColour{Encoding::LinearRec709, Encoding::LogC3});
  const RgbaImage b = readImage((s.path() / "b.exr").string(), ImageColour{Encoding::LinearRec709, Encoding::LogC3});
  for (std::size_t i = 0; i < asLogC3.pixels.size(); ++i) asLogC3.pixels[i] += b.pixels[i];
  ColourConversion(Encoding::LinearRec709, Encoding::LogC3).apply(asLogC3);
  expectNear(readImage((s.path() / "given.exr").string(), codes), asLogC3, 1e-5f, "both as LogC3");
  EXPECT_EQ(colourLines(r.err),
            (std::vector<std::pair<std::string, int>>{{convertedLine("a.exr", kLogC3, "as given"), 0},
                                                      {convertedLine("b.exr", kLogC3, "as given"), 0},
                                                      {"given.exr gets " + kLogC3 +
                                                           " (as the input held it), converted from scene-linear Rec.709",
                                                       0}}))
      << r.err;
}

// An input already in the encoding the effect takes is handed over as it
// is, and said so: Sorvelane takes ACEScct with its colour management off.
TEST(InputColourCli, AnInputInTheEffectsEncodingIsSaidTooAsTakenAsItIs) {
  Scratch s;
  writeHolding(s.path() / "graded.exr", scene(1), Encoding::AcesCct);
  CliRun r = run(s, {"render", SORVELANE_BUNDLE, "-i", "graded.exr", "-o", "out.exr"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(colourLines(r.err),
            (std::vector<std::pair<std::string, int>>{
                {"graded.exr holds ACEScct (AP1) (by its header: colorInteropID ocio:acescct_ap1_scene), which the "
                 "effect takes as it is (the effect's colour management is off)",
                 0}}))
      << r.err;
}

// A linear DPX that names no gamut, as OpenImageIO writes one from an EXR
// without chromaticities (transfer "Linear", colorimetric "User defined"),
// is read as that EXR is, scene-linear Rec.709, and says so: the two render
// alike, to within a code of the DPX's 10 bits.
TEST(InputColourCli, ALinearDpxNamingNoGamutIsReadAsAnExrWithoutChromaticities) {
  Scratch s;
  RgbaImage picture = scene(0);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] *= i % 4 == 3 ? 1.0f : 0.5f;  // within [0, 1]
  for (const char* name : {"plate.exr", "plate.dpx"}) {
    const std::string path = (s.path() / name).string();
    const bool dpx = path.back() == 'x';
    OIIO::ImageSpec spec(picture.width, picture.height, 4, dpx ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::FLOAT);
    if (dpx) {
      spec.nchannels = 3;
      spec.channelnames.resize(3);
      spec.alpha_channel = -1;
      spec.attribute("oiio:BitsPerSample", 10);
      spec.attribute("dpx:Transfer", "Linear");
      spec.attribute("dpx:Colorimetric", "User defined");
    }
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
    const OIIO::stride_t pixel = 4 * sizeof(float);
    ASSERT_TRUE(out && out->open(path, spec) &&
                out->write_image(OIIO::TypeDesc::FLOAT, picture.pixels.data(), pixel) && out->close())
        << path;
  }
  CliRun exr = run(s, {"render", kBundle, "--plugin", kRender, "-i", "plate.exr", "-o", "from-exr.exr", "--exr-pixels",
                       "float"});
  ASSERT_EQ(exr.exitCode, 0) << exr.err;
  CliRun dpx = run(s, {"render", kBundle, "--plugin", kRender, "-i", "plate.dpx", "-o", "from-dpx.exr", "--exr-pixels",
                       "float"});
  ASSERT_EQ(dpx.exitCode, 0) << dpx.err;
  EXPECT_EQ(colourLines(dpx.err),
            (std::vector<std::pair<std::string, int>>{
                {"plate.dpx holds scene-linear Rec.709 (by its header: transfer \"Linear\", colorimetric \"User "
                 "defined\", no gamut named: Rec.709, as in an EXR without chromaticities), which the effect takes as "
                 "it is (" + kLinearWhy + ")",
                 0}}))
      << dpx.err;
  const RgbaImage fromExr = readImage((s.path() / "from-exr.exr").string());
  const RgbaImage fromDpx = readImage((s.path() / "from-dpx.exr").string());
  expectNear(fromDpx, fromExr, 1.01f / 1023.0f, "the DPX's render against the EXR's");
}

}  // namespace
}  // namespace ofxhost::test
