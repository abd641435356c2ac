// `ofxhost render` end to end: edits, outputs and the one-line failure.
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <functional>
#include <map>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

RgbaImage input() {
  RgbaImage image(24, 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 24; ++x) {
      float* p = image.at(x, y);
      p[0] = static_cast<float>(x) / 32.0f;
      p[1] = static_cast<float>(y) / 16.0f;
      p[2] = static_cast<float>((x + y) % 5) / 8.0f;
      p[3] = 1.0f;
    }
  }
  return image;
}

// What a render says of an EXR it reads in the scene-linear Rec.709 the
// test plug-ins take.
std::string takenAsItIs(const std::filesystem::path& file) {
  return "ofxhost: colour: " + file.string() +
         " holds scene-linear Rec.709 (by its header: colorInteropID lin_rec709_scene), which the effect takes as it "
         "is (this host's working space for effects it has no colour settings for)\n";
}

std::vector<std::string> renderArgs(const Scratch& s, std::vector<std::string> more) {
  std::vector<std::string> args = {"render", kBundle, "--plugin", kRender, "-i", (s.path() / "in.exr").string(),
                                   "-o", (s.path() / "out.exr").string(), "--exr-pixels", "float"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

struct EditCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const float* in, float* out)> expect;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class RenderCliEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(RenderCliEdits, ReachTheRenderedPixels) {
  Scratch s;
  RgbaImage in = input();
  writeImage((s.path() / "in.exr").string(), in, ExrPixels::Float);
  CliRun r = run(s, renderArgs(s, GetParam().args));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, takenAsItIs(s.path() / "in.exr"));
  RgbaImage out = readImage((s.path() / "out.exr").string());
  ASSERT_EQ(out.width, in.width);
  ASSERT_EQ(out.height, in.height);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      float want[4];
      std::copy(in.at(x, y), in.at(x, y) + 4, want);
      GetParam().expect(in.at(x, y), want);
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(out.at(x, y)[c], want[c], 1e-6) << x << "," << y << "," << c;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderCliEdits,
    ::testing::Values(
        EditCase{"NoEdits", {}, [](const float*, float*) {}},
        EditCase{"Double", {"--set", "gain=2.5"}, [](const float* i, float* o) {
                   for (int c = 0; c < 3; ++c) o[c] = i[c] * 2.5f;
                 }},
        EditCase{"Int", {"--set", "bias=-20"}, [](const float* i, float* o) {
                   for (int c = 0; c < 3; ++c) o[c] = i[c] - 0.2f;
                 }},
        EditCase{"BoolOn", {"--set", "invert=on"}, [](const float* i, float* o) {
                   for (int c = 0; c < 3; ++c) o[c] = 1.0f - i[c];
                 }},
        EditCase{"BoolFalse", {"--set", "invert=true", "--set", "invert=false"}, [](const float*, float*) {}},
        EditCase{"ChoiceByIndex", {"--set", "channels=3", "--set", "gain=2"}, [](const float* i, float* o) {
                   o[2] = i[2] * 2.0f;
                 }},
        EditCase{"ChoiceByLabel", {"--set", "channels=Red only", "--set", "gain=2"}, [](const float* i, float* o) {
                   o[0] = i[0] * 2.0f;
                 }},
        EditCase{"StrChoiceByEnum", {"--set", "look=warm"}, [](const float* i, float* o) { o[0] = i[0] + 0.1f; }},
        EditCase{"StrChoiceByLabel", {"--set", "look=Warm Look"}, [](const float* i, float* o) { o[0] = i[0] + 0.1f; }},
        EditCase{"String", {"--set", "alpha=0.125"}, [](const float*, float* o) { o[3] = 0.125f; }},
        EditCase{"PressAfterSet", {"--set", "gain=3", "--press", "resetGain"}, [](const float*, float*) {}},
        EditCase{"SetAfterPress", {"--press", "resetGain", "--set", "gain=3"}, [](const float* i, float* o) {
                   for (int c = 0; c < 3; ++c) o[c] = i[c] * 3.0f;
                 }}),
    [](const ::testing::TestParamInfo<EditCase>& p) { return std::string(p.param.name); });

TEST(RenderCli, WithoutInputOrOutputRendersTheTestImageToOutFiles) {
  Scratch s;
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "--size", "64x36", "--set", "gain=0.5"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(std::filesystem::exists(s.path() / "out.png"));
  RgbaImage out = readImage((s.path() / "out.exr").string());
  TestImageOptions o;
  o.width = 64;
  o.height = 36;
  RgbaImage expected = makeTestImage(o);
  ASSERT_EQ(out.width, 64);
  ASSERT_EQ(out.height, 36);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    float want = i % 4 == 3 ? expected.pixels[i] : expected.pixels[i] * 0.5f;
    ASSERT_NEAR(out.pixels[i], want, std::abs(want) / 1024.0f + 1e-6f) << i;  // half-float file
  }
  RgbaImage png = readImage((s.path() / "out.png").string());
  EXPECT_EQ(png.width, 64);
}

TEST(RenderCli, WritesOnlyTheOutputsAskedFor) {
  Scratch s;
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "--size", "32x16", "--png", "view.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(s.path() / "view.png"));
  EXPECT_FALSE(std::filesystem::exists(s.path() / "out.exr"));
  EXPECT_FALSE(std::filesystem::exists(s.path() / "out.png"));
}

TEST(RenderCli, ScaleAndTimeReachTheRender) {
  Scratch s;
  writeImage((s.path() / "in.exr").string(), input(), ExrPixels::Float);
  CliRun r = run(s, renderArgs(s, {"--scale", "0.5", "--time", "4", "--set", "alpha=0.5"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  RgbaImage out = readImage((s.path() / "out.exr").string());
  EXPECT_EQ(out.width, 12);
  EXPECT_EQ(out.height, 5);
  EXPECT_EQ(out.at(3, 2)[3], 0.5f);
}

// A number outside the parameter's range is brought into it, with one line
// saying so, as a host's field does with what a user types.
struct ClampCase {
  const char* name;
  std::vector<std::string> args;
  std::string warning;
  float scale;  // of the colour channels
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class RenderCliClamps : public ::testing::TestWithParam<ClampCase> {};

TEST_P(RenderCliClamps, ToTheRangeWithOneWarning) {
  Scratch s;
  RgbaImage in = input();
  writeImage((s.path() / "in.exr").string(), in, ExrPixels::Float);
  CliRun r = run(s, renderArgs(s, GetParam().args));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, (GetParam().warning.empty() ? "" : "ofxhost: warning: " + GetParam().warning + "\n") +
                       takenAsItIs(s.path() / "in.exr"));
  RgbaImage out = readImage((s.path() / "out.exr").string());
  ASSERT_EQ(out.pixels.size(), in.pixels.size());
  for (std::size_t i = 0; i < in.pixels.size(); i += 4) {
    ASSERT_NEAR(out.pixels[i], in.pixels[i] * GetParam().scale, 1e-6) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderCliClamps,
    ::testing::Values(ClampCase{"AboveMax", {"--set", "gain=99"}, "gain 99 is outside its range 0 to 10: set to 10", 10},
                      ClampCase{"BelowMin", {"--set", "gain=-0.5"}, "gain -0.5 is outside its range 0 to 10: set to 0", 0},
                      ClampCase{"AtMax", {"--set", "gain=10"}, "", 10},
                      ClampCase{"IntegerBelowMin", {"--set", "failAtFrame=-7"},
                                "failAtFrame -7 is outside its range -1 to 2147483647: set to -1", 1}),
    [](const ::testing::TestParamInfo<ClampCase>& p) { return std::string(p.param.name); });

TEST(RenderCli, ReadsPngInput) {
  Scratch s;
  writeImage((s.path() / "in.png").string(), input());
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "-i", "in.png", "-o", "out.exr"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  RgbaImage out = readImage((s.path() / "out.exr").string());
  EXPECT_EQ(out.width, 24);
  // The EXR holds the scene the PNG shows: through the display view it is
  // the PNG again, to an 8-bit step.
  RgbaImage shown = input();
  ColourConversion(Encoding::LinearRec709, Encoding::SrgbDisplay).apply(shown);
  ColourConversion(Encoding::LinearRec709, Encoding::SrgbDisplay).apply(out);
  EXPECT_NEAR(out.at(16, 8)[0], shown.at(16, 8)[0], 1.01f / 255.0f);
}

// The format follows the extension, whichever option names the file.
TEST(RenderCli, WritesTheFormatTheExtensionNames) {
  Scratch s;
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "--size", "32x16", "-o", "result.png", "--png",
                     "view.tif", "--before-after", "both.exr"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const struct {
    const char* file;
    std::string magic;
  } files[] = {{"result.png", "\x89PNG"}, {"view.tif", "II*"}, {"both.exr", "\x76\x2f\x31\x01"}};
  for (const auto& f : files) EXPECT_EQ(slurp(s.path() / f.file).substr(0, f.magic.size()), f.magic) << f.file;
}

// A full disk (the file-size limit, its signal ignored as a full disk sends
// none) fails the frame, and the previous output stays as it was.
TEST(RenderCli, AFailedWriteFailsTheFrameAndKeepsTheOldFile) {
  Scratch s;
  std::ofstream(s.path() / "out.exr") << "the previous render";
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "--size", "256x128", "-o", "out.exr"}, {},
                 "trap '' XFSZ && ulimit -f 8 && ");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("ofxhost: render failed at frame 0: cannot write out.exr: cannot write the temporary file: ", 0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find("(out.exr is left as it was)\n"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(s.path() / "out.exr"), "the previous render");
  for (const auto& e : std::filesystem::directory_iterator(s.path())) {
    EXPECT_EQ(e.path().filename().string().rfind(".out.exr", 0), std::string::npos) << "left behind: " << e.path();
  }
}

// The samples a file stores, top row first, colour straight as stored.
std::vector<float> storedSamples(const std::filesystem::path& path, int* channels) {
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path.string(), &config);
  if (!in) return {};
  *channels = in->spec().nchannels;
  std::vector<float> samples(in->spec().image_pixels() * static_cast<std::size_t>(*channels));
  if (!in->read_image(0, 0, 0, *channels, OIIO::TypeDesc::FLOAT, samples.data())) return {};
  return samples;
}

// The rendered picture's alpha reaches the files that hold alpha, the colour
// stored straight (its display view divided by alpha: a semi-transparent
// pixel looks as it did over the input's background); DPX, written RGB,
// holds the colour as it shows over black.
TEST(RenderCli, TheOutputsAlphaReachesTheFilesThatHoldIt) {
  Scratch s;
  RgbaImage in = input();
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      float* p = in.at(x, y);
      p[3] = static_cast<float>(1 + (x + y) % 4) / 4.0f;
      for (int c = 0; c < 3; ++c) p[c] *= p[3];
    }
  }
  writeImage((s.path() / "in.exr").string(), in, ExrPixels::Float);
  CliRun r = run(s, {"render", kBundle, "--plugin", kCpu, "--set", "gainText=1", "-i", "in.exr", "-o", "out.png",
                     "--png", "out.tif", "--crop", "out.dpx", "--crop-area", "24x10+0+0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The PNG is a view of the scene; TIFF and DPX keep what the input held.
  const struct {
    const char* file;
    int channels;
    float step;
    Encoding holds;
  } files[] = {{"out.png", 4, 1.0f / 255, Encoding::SrgbDisplay},
               {"out.tif", 4, 1.0f / 65535, Encoding::LinearRec709},
               {"out.dpx", 3, 1.0f / 1023, Encoding::LinearRec709}};
  for (const auto& f : files) {
    const ColourConversion toView(Encoding::LinearRec709, f.holds);
    int n = 0;
    const std::vector<float> stored = storedSamples(s.path() / f.file, &n);
    ASSERT_EQ(n, f.channels) << f.file;
    for (int y = 0; y < in.height; ++y) {
      for (int x = 0; x < in.width; ++x) {
        float want[4];
        std::copy(in.at(x, y), in.at(x, y) + 4, want);
        if (n == 4) {
          for (int c = 0; c < 3; ++c) want[c] /= want[3];
        }
        toView.apply(want, 1);
        const float* p = &stored[(static_cast<std::size_t>(in.height - 1 - y) * in.width + x) * n];
        for (int c = 0; c < n; ++c) {
          const float stands = c == 3 ? in.at(x, y)[3] : std::clamp(want[c], 0.0f, 1.0f);
          ASSERT_NEAR(p[c], stands, f.step) << f.file << " " << x << "," << y << "," << c;
        }
      }
    }
  }
}

// A semi-transparent PNG through an effect that changes nothing comes back
// as it was, to a code value; an RGB output makes an RGB PNG.
TEST(RenderCli, AStraightAlphaPngComesBackAsItWas) {
  Scratch s;
  OIIO::ImageSpec spec(8, 4, 4, OIIO::TypeDesc::UINT8);
  spec.alpha_channel = 3;
  spec.attribute("oiio:UnassociatedAlpha", 1);
  std::vector<unsigned char> pixels;
  for (int i = 0; i < 8 * 4; ++i) {
    pixels.insert(pixels.end(), {static_cast<unsigned char>(200 + i), static_cast<unsigned char>(7 * i),
                                 static_cast<unsigned char>(255 - 3 * i), static_cast<unsigned char>(60 + 6 * i)});
  }
  {
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create("png");
    ASSERT_TRUE(out && out->open((s.path() / "in.png").string(), spec) &&
                out->write_image(OIIO::TypeDesc::UINT8, pixels.data()) && out->close());
  }
  CliRun r = run(s, {"render", kBundle, "--plugin", kCpu, "--set", "gainText=1", "-i", "in.png", "-o", "out.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int n = 0;
  const std::vector<float> back = storedSamples(s.path() / "out.png", &n);
  ASSERT_EQ(n, 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_NEAR(back[i] * 255.0f, static_cast<float>(pixels[i]), 1.01f) << "sample " << i;
  }

  CliRun rgb = run(s, {"render", kBundle, "--plugin", kByte, "-i", "in.png", "-o", "rgb.png"});
  ASSERT_EQ(rgb.exitCode, 0) << rgb.err;
  ASSERT_FALSE(storedSamples(s.path() / "rgb.png", &n).empty());
  EXPECT_EQ(n, 3) << "the plug-in's output clip is RGB";
}

// A name as long as the file system allows is written: the temporary file
// beside it keeps within the limit too, and none is left.
TEST(RenderCli, AnOutputNameOfTheLongestLengthIsWritten) {
  Scratch s;
  const std::string name = std::string(251, 'a') + ".png";
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "--size", "32x16", "-o", name});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(slurp(s.path() / name).substr(0, 4), "\x89PNG");
  for (const auto& e : std::filesystem::directory_iterator(s.path())) {
    EXPECT_NE(e.path().filename().string().front(), '.') << "left behind: " << e.path();
  }
}

// An output named through a symbolic link is written where the link leads,
// as any program writing to the name would: the link stays, the file it
// names is replaced (or made), and no temporary file is left in either
// folder.
TEST(RenderCli, AnOutputThatIsALinkIsWrittenThrough) {
  Scratch s;
  std::filesystem::create_directories(s.path() / "elsewhere");
  std::ofstream(s.path() / "elsewhere" / "real.png") << "the previous render";
  std::filesystem::create_symlink("elsewhere/real.png", s.path() / "out.png");
  std::filesystem::create_symlink(s.path() / "elsewhere" / "new.exr", s.path() / "new.exr");  // not there yet
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "--size", "32x16", "-o", "new.exr", "--png", "out.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(std::filesystem::read_symlink(s.path() / "out.png"), "elsewhere/real.png");
  EXPECT_EQ(std::filesystem::read_symlink(s.path() / "new.exr"), s.path() / "elsewhere" / "new.exr");
  EXPECT_EQ(slurp(s.path() / "elsewhere" / "real.png").substr(0, 4), "\x89PNG");
  EXPECT_EQ(slurp(s.path() / "elsewhere" / "new.exr").substr(0, 4), "\x76\x2f\x31\x01");
  for (const auto& folder : {s.path(), s.path() / "elsewhere"}) {
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      EXPECT_NE(e.path().filename().string().front(), '.') << "left behind: " << e.path();
    }
  }
}

// A link to a device is refused as the device itself is, before anything
// is written: the device is neither written to nor replaced, the link stays.
TEST(RenderCli, AnOutputLinkedToADeviceIsRefused) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this machine has no /dev/full";
  Scratch s;
  std::filesystem::create_symlink("/dev/full", s.path() / "out.exr");
  CliRun linked = run(s, {"render", kBundle, "--plugin", kRender, "--size", "32x16", "-o", "out.exr"});
  EXPECT_EQ(linked.exitCode, 1);
  EXPECT_EQ(linked.err,
            "ofxhost: render failed at frame 0: cannot write out.exr: the file it links to, /dev/full, exists and is "
            "not a regular file (out.exr is left as it was)\n");
  EXPECT_TRUE(std::filesystem::is_symlink(s.path() / "out.exr"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// Every input clip of the context is fed, a named one by -i CLIP=FILE.
TEST(RenderCli, NamedInputsFeedTheirClips) {
  Scratch s;
  writeImage((s.path() / "in.exr").string(), input(), ExrPixels::Float);
  writeImage((s.path() / "matte.exr").string(), RgbaImage(24, 10, 0.5f, 0.0f, 0.0f, 1.0f), ExrPixels::Float);
  CliRun r = run(s, {"render", kBundle, "--plugin", kTwoClips, "-i", "Source=in.exr", "-i", "Matte=matte.exr", "-o",
                     "out.exr", "--exr-pixels", "float"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  RgbaImage out = readImage((s.path() / "out.exr").string());
  EXPECT_FLOAT_EQ(out.at(16, 8)[0], input().at(16, 8)[0] * 0.5f);

  CliRun unfed = run(s, {"render", kBundle, "--plugin", kTwoClips, "-i", "in.exr", "-o", "unfed.exr"});
  EXPECT_EQ(unfed.exitCode, 2);
  EXPECT_EQ(unfed.err, "ofxhost: clip Matte needs an input: give -i Matte=FILE (see ofxhost --help)\n");
  EXPECT_FALSE(std::filesystem::exists(s.path() / "unfed.exr"));
}

// The output EXR keeps the input's windows and pixel aspect.
TEST(RenderCli, TheInputsPictureIsTheProjectAndTheOutputKeepsItsWindows) {
  Scratch s;
  RgbaImage in = input();
  in.x = 3;
  in.y = 2;
  in.display = PixelWindow{0, 0, 30, 16};
  in.pixelAspect = 2.0;
  writeImage((s.path() / "in.exr").string(), in, ExrPixels::Float);
  CliRun r = run(s, {"render", kBundle, "--plugin", kCpu, "-i", "in.exr", "-o", "out.exr", "--exr-pixels", "float"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  RgbaImage out = readImage((s.path() / "out.exr").string());
  EXPECT_EQ(out.dataWindow(), in.dataWindow());
  EXPECT_EQ(out.displayWindow(), in.displayWindow());
  EXPECT_EQ(out.pixelAspect, 2.0);
  EXPECT_EQ(out.at(5, 4)[0], in.at(5, 4)[0] * 2.0f);
}

struct Failure {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  std::string line;  // all of stderr but its newline, or its start when it ends with "..."
};

void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

class RenderCliFailures : public ::testing::TestWithParam<Failure> {};

TEST_P(RenderCliFailures, OneLineAndNonZeroExit) {
  Scratch s;
  writeImage((s.path() / "in.exr").string(), input(), ExrPixels::Float);
  // in.exr feeds Source unless the case gives its own input.
  const std::vector<std::string>& given = GetParam().args;
  std::vector<std::string> args = {"render", kBundle, "--plugin", kRender};
  if (std::find(given.begin(), given.end(), "-i") == given.end()) args.insert(args.end(), {"-i", "in.exr"});
  args.insert(args.end(), given.begin(), given.end());
  CliRun r = run(s, args);
  EXPECT_EQ(r.exitCode, GetParam().exitCode);
  EXPECT_EQ(r.out, "");
  const std::string& line = GetParam().line;
  if (line.size() > 3 && line.compare(line.size() - 3, 3, "...") == 0) {
    EXPECT_EQ(r.err.rfind(line.substr(0, line.size() - 3), 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  } else {
    EXPECT_EQ(r.err, line + "\n");
  }
  for (const char* file : {"out.exr", "out.png", "crop.png"}) {
    EXPECT_FALSE(std::filesystem::exists(s.path() / file)) << "nothing written: " << file;
  }
}

// Without --context, the first context the plug-in describes in: Merge has
// no Source clip, so not Filter (left out with a warning) but General.
TEST(RenderCli, WithoutAContextTheFirstThatDescribesIsUsed) {
  Scratch s;
  RgbaImage a = input(), b = input();
  for (float& v : b.pixels) v *= 0.5f;
  writeImage((s.path() / "a.exr").string(), a, ExrPixels::Float);
  writeImage((s.path() / "b.exr").string(), b, ExrPixels::Float);
  CliRun r = run(s, {"render", kBundle, "--plugin", kMerge, "-i", "A=a.exr", "-i", "B=b.exr", "-o", "out.exr",
                     "--exr-pixels", "float"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "ofxhost: warning: context OfxImageEffectContextFilter left out: plug-in " + kMerge +
                       " defines no Source clip in OfxImageEffectContextFilter\n" + takenAsItIs("a.exr") +
                       takenAsItIs("b.exr"));
  const RgbaImage out = readImage((s.path() / "out.exr").string());
  EXPECT_FLOAT_EQ(out.at(7, 4)[0], a.at(7, 4)[0] + b.at(7, 4)[0]);
  CliRun filter = run(s, {"render", kBundle, "--plugin", kMerge, "--context", "Filter", "-i", "A=a.exr", "-i",
                          "B=b.exr", "-o", "filter.exr"});
  EXPECT_EQ(filter.exitCode, 1);
  EXPECT_EQ(filter.err, "ofxhost: plug-in " + kMerge + " defines no Source clip in OfxImageEffectContextFilter\n");
}

// --gpu none: every plug-in through its CPU path, one without it refused by
// name (OpenFX 1.5.1's CPU render property); CUDA, by default, where declared.
TEST(RenderCliGpu, APluginWithoutACpuPathIsRefusedByNameWithoutCuda) {
  Scratch s;
  writeImage((s.path() / "in.exr").string(), input(), ExrPixels::Float);
  CliRun cuda = run(s, {"render", kBundle, "--plugin", kGpuOnly, "-i", "in.exr", "-o", "cuda.exr"});
  EXPECT_EQ(cuda.exitCode, 0) << cuda.err;
  EXPECT_EQ(cuda.err, takenAsItIs("in.exr")) << "its CPU render property is known: nothing refused";
  CliRun none = run(s, {"render", kBundle, "--plugin", kGpuOnly, "-i", "in.exr", "-o", "none.exr", "--gpu", "none"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err,
            "ofxhost: render failed at frame 0: kOfxStatErrUnsupported (the plug-in does not render on the CPU "
            "(OfxImageEffectPropCPURenderSupported is \"false\") and CUDA, which it renders with, is off for this "
            "render)\n");
  EXPECT_FALSE(std::filesystem::exists(s.path() / "none.exr"));
  CliRun described = run(s, {"describe", kBundle, "--plugin", kGpuOnly});
  EXPECT_NE(described.out.find("  OfxImageEffectPropCPURenderSupported = \"false\"\n"), std::string::npos)
      << described.out;
}

TEST(RenderCliGpu, APluginWithBothPathsRendersTheSameOnEither) {
  Scratch s;
  RgbaImage in = input();
  writeImage((s.path() / "in.exr").string(), in, ExrPixels::Float);
  std::map<std::string, RgbaImage> outputs;
  for (const std::string gpu : {"none", "cuda"}) {
    CliRun r = run(s, {"render", kBundle, "--plugin", kCudaAndCpu, "-i", "in.exr", "-o", gpu + ".%d.exr",
                       "--exr-pixels", "float", "--frames", "1-3", "--gpu", gpu, "--set", "gain=2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // It writes a property no host has in describe and in each render: named once.
    const std::string refused =
        "ofxhost: " + kCudaAndCpu +
        ": OfxMessageWarning [ofxhost.property]: the host refused the plug-in's write of "
        "OfxImageEffectPropNoHostHasThis on the effect descriptor: this host has no such property there\n";
    EXPECT_EQ(r.err.find(refused), 0u) << r.err;
    EXPECT_EQ(r.err.find("NoHostHasThis", refused.size()), std::string::npos) << r.err;
    outputs[gpu] = readImage((s.path() / (gpu + ".2.exr")).string());
  }
  EXPECT_EQ(outputs["none"].pixels, outputs["cuda"].pixels);
  EXPECT_FLOAT_EQ(outputs["none"].at(5, 3)[0], in.at(5, 3)[0] * 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderCliFailures,
    ::testing::Values(
        Failure{"InRender", {"--set", "failIn=render"}, 1,
                "ofxhost: render failed at frame 0: kOfxStatFailed (failing on purpose at frame 0)"},
        Failure{"AtATime", {"--time", "12", "--set", "failIn=2", "--set", "failStatus=1002"}, 1,
                "ofxhost: render failed at frame 12: kOfxStatGPURenderFailed (failing on purpose at frame 12)"},
        // Frame numbers in plain decimal: %g would print these as 1e+01 and 1e+02.
        Failure{"AtFrameTen", {"--time", "10", "--set", "failIn=render"}, 1,
                "ofxhost: render failed at frame 10: kOfxStatFailed (failing on purpose at frame 10)"},
        Failure{"AtFrameHundred", {"--time", "100", "--set", "failIn=render"}, 1,
                "ofxhost: render failed at frame 100: kOfxStatFailed (failing on purpose at frame 100)"},
        Failure{"InBegin", {"--set", "failIn=begin"}, 1,
                "ofxhost: render failed at frame 0: kOfxStatFailed (refusing to begin)"},
        // A name the plug-in does not have is a usage error with the nearest it has.
        Failure{"UnknownParam", {"--set", "gian=1"}, 2,
                "ofxhost: --set gian: plug-in org.sorvelane.test.Render has no parameter gian (nearest: gain, bias, "
                "look) (see ofxhost --help)"},
        Failure{"UnknownButton", {"--press", "reset"}, 2,
                "ofxhost: --press reset: plug-in org.sorvelane.test.Render has no parameter reset (nearest: "
                "resetGain) (see ofxhost --help)"},
        // A second file for one output or one clip is refused, not silently taken instead.
        Failure{"OutputTwice", {"-o", "a.exr", "-o", "b.exr"}, 2,
                "ofxhost: -o is given twice (a.exr, then b.exr): give it once (see ofxhost --help)"},
        Failure{"SourceTwice", {"-i", "in.exr", "-i", "other.exr"}, 2,
                "ofxhost: -i feeds clip Source twice: give it one file (see ofxhost --help)"},
        Failure{"SourceByDefaultAndByName", {"-i", "in.exr", "-i", "Source=in.exr"}, 2,
                "ofxhost: -i feeds clip Source twice: give it one file (see ofxhost --help)"},
        // An empty name is no file: not the test image, nor out.exr.
        Failure{"EmptyInput", {"-i", ""}, 2, "ofxhost: -i needs a file name, not an empty one (see ofxhost --help)"},
        Failure{"EmptyInputThenSourceByName", {"-i", "", "-i", "Source=in.exr"}, 2,
                "ofxhost: -i needs a file name, not an empty one (see ofxhost --help)"},
        Failure{"EmptyNamedInput", {"-i", "Source="}, 2,
                "ofxhost: -i Source= needs a file name, not an empty one (see ofxhost --help)"},
        Failure{"EmptyOutput", {"-o", ""}, 2, "ofxhost: -o needs a file name, not an empty one (see ofxhost --help)"},
        Failure{"EmptyBeforeAfter", {"--before-after", ""}, 2,
                "ofxhost: --before-after needs a file name, not an empty one (see ofxhost --help)"},
        Failure{"UnknownClip", {"-i", "in.exr", "-i", "Bogus=in.exr", "-o", "out.exr"}, 2,
                "ofxhost: plug-in org.sorvelane.test.Render has no input clip Bogus in OfxImageEffectContextFilter (see "
                "ofxhost --help)"},
        // A context is named as --help lists them, spelt so.
        Failure{"ContextInLowerCase", {"--context", "filter", "-o", "out.exr"}, 2,
                "ofxhost: --context takes Filter, General, Transition, Generator, Retimer or Paint, not \"filter\" (see "
                "ofxhost --help)"},
        Failure{"ContextUnknown", {"--context", "Bogus", "-o", "out.exr"}, 2,
                "ofxhost: --context takes Filter, General, Transition, Generator, Retimer or Paint, not \"Bogus\" (see "
                "ofxhost --help)"},
        Failure{"ContextWithoutAName", {"--context"}, 2,
                "ofxhost: --context needs Filter, General, Transition, Generator, Retimer or Paint (see ofxhost --help)"},
        // The crop is of the picture rendered, in.exr's 24x10 at the scale.
        Failure{"CropAreaOutside", {"-o", "out.exr", "--crop", "crop.png", "--crop-area", "10x10+500+500"}, 2,
                "ofxhost: --crop-area 10x10+500+500 is not inside the 24x10 picture rendered (see ofxhost --help)"},
        Failure{"CropAreaPartlyOutside", {"-o", "out.exr", "--crop", "crop.png", "--crop-area", "10x4+20+0"}, 2,
                "ofxhost: --crop-area 10x4+20+0 is not inside the 24x10 picture rendered (see ofxhost --help)"},
        Failure{"CropAreaOutsideAtAScale",
                {"-o", "out.exr", "--scale", "0.5", "--crop", "crop.png", "--crop-area", "24x10+0+0"}, 2,
                "ofxhost: --crop-area 24x10+0+0 is not inside the 12x5 picture rendered (at --scale 0.5) (see ofxhost "
                "--help)"},
        Failure{"CropAreaWithoutCrop", {"-o", "out.exr", "--crop-area", "4x4+0+0"}, 2,
                "ofxhost: --crop-area says what --crop writes: give --crop (see ofxhost --help)"},
        // A value the parameter cannot take, or a press of what is not a
        // button, is the command line's mistake.
        Failure{"BadValue", {"--set", "gain=lots"}, 2,
                "ofxhost: --set gain: cannot set gain (OfxParamTypeDouble) to \"lots\": \"lots\" is not a number (see "
                "ofxhost --help)"},
        Failure{"NotANumberValue", {"--set", "gain=nan"}, 2,
                "ofxhost: --set gain: cannot set gain (OfxParamTypeDouble) to \"nan\": \"nan\" is not a number (see "
                "ofxhost --help)"},
        Failure{"NotAnIntegerValue", {"--set", "bias=abc"}, 2,
                "ofxhost: --set bias: cannot set bias (OfxParamTypeInteger) to \"abc\": ..."},
        Failure{"PressNotAButton", {"--press", "gain"}, 2,
                "ofxhost: --press gain: parameter gain (OfxParamTypeDouble) is not a push button (see ofxhost --help)"},
        Failure{"MissingInput", {"-i", "/nonexistent/in.exr"}, 1, "ofxhost: cannot read /nonexistent/in.exr: ..."},
        Failure{"UnknownOutputFormat", {"-o", "out.xyz"}, 2,
                "ofxhost: -o out.xyz: unknown output format (known: .exr, .png, .jpg, .jpeg, .tif, .tiff, .dpx) (see "
                "ofxhost --help)"},
        Failure{"SetWithoutValue", {"--set", "gain"}, 2,
                "ofxhost: --set needs NAME=VALUE, not \"gain\" (see ofxhost --help)"},
        Failure{"ScaleAboveOne", {"--scale", "2"}, 2,
                "ofxhost: --scale must be above 0 and at most 1 (see ofxhost --help)"},
        Failure{"UnknownEncoding", {"--working", "rec2020"}, 2,
                "ofxhost: --working: unknown colour encoding \"rec2020\" (known: aces2065-1, acescg, linear-rec709, "
                "acescct, rec709-camera, logc3, logc4, log3g10, slog3, vlog, bmdfilm5, srgb-display, rec709-display, "
                "srgb-rec709) "
                "(see ofxhost --help)"},
        Failure{"BadCropArea", {"--crop-area", "10x10"}, 2,
                "ofxhost: --crop-area needs WIDTHxHEIGHT+X+Y (X, Y from the top left), not \"10x10\" (see ofxhost "
                "--help)"},
        Failure{"BadSize", {"--size", "10x"}, 2,
                "ofxhost: --size needs WIDTHxHEIGHT, each 16 to 16384, not \"10x\" (see ofxhost --help)"},
        Failure{"SizeWithJunk", {"--size", "1920x1080junk"}, 2,
                "ofxhost: --size needs WIDTHxHEIGHT, each 16 to 16384, not \"1920x1080junk\" (see ofxhost --help)"},
        Failure{"SizeWithASign", {"--size", "+64x36"}, 2,
                "ofxhost: --size needs WIDTHxHEIGHT, each 16 to 16384, not \"+64x36\" (see ofxhost --help)"},
        // Without CUDA the plug-in is handed host memory; this one refuses it itself.
        Failure{"CudaOff", {"--gpu", "none"}, 1,
                "ofxhost: render failed at frame 0: kOfxStatErrUnsupported (CUDA is not enabled)"},
        Failure{"UnknownGpu", {"--gpu", "opencl"}, 2,
                "ofxhost: --gpu takes none or cuda, not opencl (see ofxhost --help)"}),
    [](const ::testing::TestParamInfo<Failure>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ofxhost::test
