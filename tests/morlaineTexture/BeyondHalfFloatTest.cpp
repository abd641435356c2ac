// A finite value beyond what half float holds (linear light past +-65504, or
// a code that decodes there) means no more than an infinity does, and is
// read as the infinity of its sign: the frame renders exactly as with that
// infinity in the pixel. Values within the range keep their own light.
// Through `ofxhost render` with every module on, from a file in linear, in
// ACEScct and in a camera log, on the bundle and on gpu-check's bundle with
// the fast-math forms at their error bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "ShellQuote.h"
#include "TemporaryFolder.h"
#include "ofxhost/ColourConversion.h"
#include "ofxhost/ImageFiles.h"
#include "ofxhost/RgbaImage.h"

namespace {

using sorvelane_test::shellQuoted;

namespace fs = std::filesystem;
using ofxhost::Encoding;
using ofxhost::RgbaImage;

constexpr float kInf = std::numeric_limits<float>::infinity();

// A grey value in the input's encoding and the infinity it must render as.
struct Beyond {
  float value;
  float asInfinity;
};

// How the frame reaches the effect: the file's encoding, what the command
// line says of it and of the effect's colour management, and values beyond
// the range in that encoding.
struct Route {
  const char* name;
  Encoding file;
  std::vector<std::string> arguments;
  std::vector<Beyond> beyond;
};

void PrintTo(const Route& route, std::ostream* os) { *os << route.name; }

const Route kRoutes[] = {
    {"linear", Encoding::LinearRec709, {}, {{-1e30f, -kInf}, {1e30f, kInf}, {70000.0f, kInf}, {-70000.0f, -kInf}}},
    // ACEScct 1.5 decodes to about 96500, -7e5 to about -66400.
    {"acesCct",
     Encoding::AcesCct,
     {"--input-encoding", "acescct"},
     {{1.5f, kInf}, {1e30f, kInf}, {-700000.0f, -kInf}, {-1e30f, -kInf}}},
    // LogC3 2.0 decodes to about 6e5, -4e5 to about -74500.
    {"logC3",
     Encoding::LogC3,
     {"--input-encoding", "logc3", "--set", "globalSettings_cmsEnabled=on", "--set",
      "globalSettings_cmsChoices=ARRI ALF3"},
     {{2.0f, kInf}, {1e30f, kInf}, {-400000.0f, -kInf}, {-1e30f, -kInf}}},
};

struct Bundle {
  const char* name;
  const char* path;
};

void PrintTo(const Bundle& bundle, std::ostream* os) { *os << bundle.name; }

const Bundle kBundles[] = {{"bundle", SORVELANE_BUNDLE}, {"atErrorBound", SORVELANE_AT_ERROR_BOUND_BUNDLE}};

constexpr int kWidth = 96, kHeight = 54;
const int kBeyondAt[][2] = {{10, 10}, {30, 20}, {50, 30}, {70, 40}};
// Linear light within the range, far from anything a camera gives.
const float kExtremes[] = {-100.0f, -0.5f, 1e4f};
const int kExtremesAt[][2] = {{20, 40}, {60, 12}, {85, 27}};

void setGrey(RgbaImage& image, const int (&at)[2], float value) {
  float* p = image.at(at[0], at[1]);
  p[0] = p[1] = p[2] = value;
}

class BeyondHalfFloat : public ::testing::TestWithParam<std::tuple<Route, Bundle>> {
protected:
  const Route& route() const { return std::get<0>(GetParam()); }

  // The test image with the in-range extremes (linear), in the file's encoding.
  RgbaImage frame() const {
    RgbaImage image = ofxhost::makeTestImage({kWidth, kHeight, false});
    for (size_t i = 0; i < std::size(kExtremes); ++i) setGrey(image, kExtremesAt[i], kExtremes[i]);
    ofxhost::ColourConversion::between(Encoding::LinearRec709, route().file).apply(image);
    return image;
  }
  RgbaImage withBeyond(RgbaImage image, bool asInfinities) const {
    for (size_t i = 0; i < route().beyond.size(); ++i) {
      const Beyond& b = route().beyond[i];
      setGrey(image, kBeyondAt[i], asInfinities ? b.asInfinity : b.value);
    }
    return image;
  }

  // The frame through the command with every module on, as the file holds it.
  RgbaImage render(const RgbaImage& input, const std::string& name) {
    const ofxhost::ImageColour asIs{route().file, route().file};
    const std::string in = (folder_.path() / (name + ".exr")).string();
    const std::string out = (folder_.path() / (name + "-out.exr")).string();
    ofxhost::writeImage(in, input, ofxhost::ExrPixels::Float, asIs);
    const std::string home = shellQuoted(folder_.string());
    std::string command = "HOME=" + home + " XDG_DATA_HOME=" + home + " XDG_CONFIG_HOME=" + home + " " +
                          shellQuoted(OFXHOST_EXE) + " render " + shellQuoted(std::get<1>(GetParam()).path) + " -i " +
                          shellQuoted(in) + " -o " + shellQuoted(out) + " --exr-pixels float";
    for (const char* module : {"diffusion", "freqSep", "halation", "grain"})
      command += std::string(" --set ") + module + "_enabled=on";
    for (const std::string& argument : route().arguments) command += " " + shellQuoted(argument);
    command += " 2>" + shellQuoted((folder_.path() / (name + ".stderr")).string());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ofxhost::readImage(out, asIs);
  }

  // A folder of the test's own for the files, and as the home the plug-in
  // makes its user folders in.
  sorvelane_test::TemporaryFolder folder_{"beyond-half-float"};
};

int nonFinite(const RgbaImage& image) {
  int count = 0;
  for (float v : image.pixels) count += std::isfinite(v) ? 0 : 1;
  return count;
}

int pixelsThatDiffer(const RgbaImage& a, const RgbaImage& b) {
  int count = 0;
  for (size_t i = 0; i + 4 <= a.pixels.size() && a.pixels.size() == b.pixels.size(); i += 4)
    count += std::memcmp(&a.pixels[i], &b.pixels[i], 4 * sizeof(float)) == 0 ? 0 : 1;
  return a.pixels.size() == b.pixels.size() ? count : -1;
}

TEST_P(BeyondHalfFloat, RendersExactlyAsTheInfinityOfItsSign) {
  const RgbaImage beyond = render(withBeyond(frame(), false), "beyond");
  const RgbaImage infinities = render(withBeyond(frame(), true), "infinities");
  ASSERT_EQ(beyond.pixels.size(), size_t(kWidth) * kHeight * 4);
  EXPECT_EQ(nonFinite(beyond), 0) << "non-finite output values";
  EXPECT_EQ(pixelsThatDiffer(beyond, infinities), 0) << "pixels unlike the frame with infinities";
}

// The extremes within the range are not read as infinities: each renders
// otherwise than the infinity of its sign would in its place.
TEST_P(BeyondHalfFloat, ValuesWithinTheRangeKeepTheirOwnLight) {
  const RgbaImage kept = render(frame(), "extremes");
  RgbaImage asInfinities = frame();
  for (size_t i = 0; i < std::size(kExtremes); ++i)
    setGrey(asInfinities, kExtremesAt[i], std::copysign(kInf, kExtremes[i]));
  const RgbaImage replaced = render(asInfinities, "extremesAsInfinities");
  ASSERT_EQ(kept.pixels.size(), size_t(kWidth) * kHeight * 4);
  EXPECT_EQ(nonFinite(kept), 0) << "non-finite output values";
  for (size_t i = 0; i < std::size(kExtremes); ++i) {
    const float* a = kept.at(kExtremesAt[i][0], kExtremesAt[i][1]);
    const float* b = replaced.at(kExtremesAt[i][0], kExtremesAt[i][1]);
    EXPECT_NE(std::memcmp(a, b, 3 * sizeof(float)), 0) << kExtremes[i] << " rendered as an infinity";
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, BeyondHalfFloat, ::testing::Combine(::testing::ValuesIn(kRoutes), ::testing::ValuesIn(kBundles)),
                         [](const ::testing::TestParamInfo<std::tuple<Route, Bundle>>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
                         });

}  // namespace
