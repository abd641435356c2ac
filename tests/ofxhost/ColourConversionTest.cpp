// Colour encodings and conversions, against published values: the code value
// each standard gives for 18% grey, the published RGB-to-XYZ matrices, and
// the curves' own constants where this host assembles a camera encoding.
#include <cmath>

#include "TestSupport.h"
#include "ofxhost/ColourConversion.h"
#include "ofxhost/RgbPrimaries.h"

namespace ofxhost::test {
namespace {

float convertGrey(Encoding from, Encoding to, float v) {
  float p[4] = {v, v, v, 0.25f};
  ColourConversion(from, to).apply(p, 1);
  EXPECT_EQ(p[3], 0.25f) << "alpha is left alone";
  // Within the rounding of published white points (Blackmagic's D65 is
  // given to seven digits, the library's to four).
  EXPECT_NEAR(p[0], p[1], 1e-4f * std::max(1.0f, std::abs(p[0]))) << "grey stays grey";
  EXPECT_NEAR(p[0], p[2], 1e-4f * std::max(1.0f, std::abs(p[0]))) << "grey stays grey";
  return p[0];
}

struct Published {
  Encoding encoding;
  double linear;  // scene-linear grey
  double code;    // the encoding's code value for it
  const char* source;
};

void PrintTo(const Published& c, std::ostream* os) { *os << encodingName(c.encoding) << " " << c.linear; }

class PublishedCodeValues : public ::testing::TestWithParam<Published> {};

// Grey is grey in every D65 or ACES-white gamut here, so each curve can be
// checked on its own through the whole conversion.
TEST_P(PublishedCodeValues, ForSceneLinearGrey) {
  const Published& c = GetParam();
  EXPECT_NEAR(convertGrey(Encoding::LinearRec709, c.encoding, static_cast<float>(c.linear)), c.code, 2e-6) << c.source;
  EXPECT_NEAR(convertGrey(c.encoding, Encoding::LinearRec709, static_cast<float>(c.code)), c.linear,
              2e-5 * std::max(0.2, std::abs(c.linear)))
      << c.source << ", decoded";
}

// ARRI LogC4 constants as its specification defines them.
const double kLogC4A = (std::exp2(18.0) - 16.0) / 117.45, kLogC4B = (1023.0 - 95.0) / 1023.0, kLogC4C = 95.0 / 1023.0;
double logC4(double x) { return (std::log2(kLogC4A * x + 64.0) - 6.0) / 14.0 * kLogC4B + kLogC4C; }
const double kLogC4T = (std::exp2(6.0 - 14.0 * kLogC4C / kLogC4B) - 64.0) / kLogC4A;  // code value 0
const double kLogC4S = 7.0 * std::log(2.0) * std::exp2(7.0 - 14.0 * kLogC4C / kLogC4B) / (kLogC4A * kLogC4B);

INSTANTIATE_TEST_SUITE_P(
    Cases, PublishedCodeValues,
    ::testing::Values(
        Published{Encoding::AcesCct, 0.18, 0.4135884, "ACEScct, S-2016-001: (log2(0.18) + 9.72) / 17.52"},
        Published{Encoding::AcesCct, 0.0078125, (std::log2(0.0078125) + 9.72) / 17.52, "ACEScct at its break"},
        Published{Encoding::AcesCct, 0.001, 10.5402377416545 * 0.001 + 0.0729055341958355, "ACEScct toe"},
        Published{Encoding::LogC3, 0.18, 0.3910068, "ARRI LogC3 EI 800"},
        Published{Encoding::LogC4, 0.18, logC4(0.18), "ARRI LogC4 specification"},
        Published{Encoding::LogC4, kLogC4T, 0.0, "ARRI LogC4: code 0 at t"},
        Published{Encoding::LogC4, kLogC4T - 0.01, -0.01 / kLogC4S, "ARRI LogC4 toe, (x - t) / s"},
        Published{Encoding::Log3G10, 0.18, 1.0 / 3.0, "RED Log3G10: grey at one third"},
        Published{Encoding::SLog3, 0.18, 420.0 / 1023.0, "Sony S-Log3: grey at 10-bit code 420"},
        Published{Encoding::VLog, 0.18, 0.241514 * std::log10(0.18 + 0.00873) + 0.598206, "Panasonic V-Log"},
        Published{Encoding::BmdFilm5, 0.18, 0.08692876065491224 * std::log(0.18 + 0.005494072432257808) + 0.5300133392291939,
                  "Blackmagic Film Gen 5"},
        Published{Encoding::BmdFilm5, 0.001, 8.283605932402494 * 0.001 + 0.09246575342465753, "Blackmagic Film Gen 5 toe"},
        Published{Encoding::Rec709Camera, 0.18, 1.099 * std::pow(0.18, 0.45) - 0.099, "ITU-R BT.709 OETF"}),
    [](const ::testing::TestParamInfo<Published>& p) {
      return caseName(encodingName(p.param.encoding) + "_" + std::to_string(p.index));
    });

struct PublishedMatrix {
  const char* name;
  RgbPrimaries primaries;
  Matrix3 toXyz;  // as published, 7 significant digits
};

// The derivation from primaries, checked where the matrix is published.
TEST(RgbPrimaries, GiveThePublishedMatrices) {
  const PublishedMatrix cases[] = {
      {"ITU-R BT.709 / sRGB",
       kRec709Primaries,
       {0.4123908, 0.3575843, 0.1804808, 0.212639, 0.7151687, 0.07219232, 0.01933082, 0.1191948, 0.9505321}},
      {"ACES AP0", kAcesAp0, {0.9525524, 0, 9.367863e-05, 0.3439664, 0.7281661, -0.07213255, 0, 0, 1.008825}},
      {"ACES AP1",
       kAcesAp1,
       {0.6624542, 0.1340042, 0.1561877, 0.2722287, 0.6740817, 0.05368952, -0.00557465, 0.004060734, 1.010339}},
      {"ARRI Wide Gamut 4",
       kArriWideGamut4,
       {0.7048583, 0.1297603, 0.1158373, 0.2545242, 0.7814777, -0.03600191, 0, 0, 1.089058}},
      {"Blackmagic Wide Gamut",
       kBlackmagicWideGamut,
       {0.6065304, 0.2204081, 0.123479, 0.2679894, 0.8327309, -0.1007203, -0.02944217, -0.08661061, 1.204861}},
  };
  for (const PublishedMatrix& c : cases) {
    const Matrix3 got = rgbToXyz(c.primaries);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(got[i], c.toXyz[i], 1e-6) << c.name << " element " << i;
  }
}

// A colour through every encoding and back, so each way out undoes its way in
// (a colour inside the display's gamut, which a display view keeps).
TEST(ColourConversion, EveryEncodingRoundTrips) {
  for (Encoding e : allEncodings()) {
    const float start[4] = {0.22f, 0.18f, 0.14f, 0.5f};
    float p[4] = {start[0], start[1], start[2], start[3]};
    ColourConversion(Encoding::AcesCg, e).apply(p, 1);
    ColourConversion(e, Encoding::AcesCg).apply(p, 1);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], start[c], 2e-3f * start[c]) << encodingName(e) << " channel " << c;
  }
}

// Gamuts: a Rec.709 red in ACEScg, against the ACES AP1 matrix.
TEST(ColourConversion, Rec709PrimariesLandWhereTheAcesMatricesPutThem) {
  float red[4] = {1, 0, 0, 1};
  ColourConversion(Encoding::LinearRec709, Encoding::AcesCg).apply(red, 1);
  // The first column of XYZ-to-AP1 x Bradford(D65 to ACES white) x
  // BT.709-to-XYZ, from the published matrices.
  EXPECT_NEAR(red[0], 0.6130973, 1e-4);
  EXPECT_NEAR(red[1], 0.0701937, 1e-4);
  EXPECT_NEAR(red[2], 0.0206156, 1e-4);
}

// The display view: darker than the bare sRGB curve at mid grey (the ACES
// tone scale), white far above 1 still on the display's scale, and what it
// shows read back as the same scene.
TEST(ColourConversion, DisplayViewHasAToneScaleAndInverts) {
  const float grey = convertGrey(Encoding::LinearRec709, Encoding::SrgbDisplay, 0.18f);
  EXPECT_GT(grey, 0.3f);
  EXPECT_LT(grey, linearToDisplay(0.18f)) << "a filmic tone scale, not the bare curve";
  const float bright = convertGrey(Encoding::LinearRec709, Encoding::SrgbDisplay, 16.0f);
  EXPECT_GT(bright, 0.99f);
  EXPECT_LT(convertGrey(Encoding::LinearRec709, Encoding::SrgbDisplay, 2.0f), bright) << "highlights still graded";
  for (float shown : {0.05f, 0.5f, 0.9f}) {
    const float scene = convertGrey(Encoding::SrgbDisplay, Encoding::LinearRec709, shown);
    EXPECT_NEAR(convertGrey(Encoding::LinearRec709, Encoding::SrgbDisplay, scene), shown, 1e-4f) << shown;
  }
}

TEST(ColourEncoding, NamesAndFileConventions) {
  for (Encoding e : allEncodings()) EXPECT_EQ(parseEncoding(encodingName(e)), e);
  EXPECT_THROW(parseEncoding("rec2020"), Error);
  EXPECT_EQ(fileConvention("plate.0001.EXR"), Encoding::LinearRec709);
  EXPECT_EQ(fileConvention("photo.png"), Encoding::SrgbRec709);
  EXPECT_EQ(fileConvention("photo.JPG"), Encoding::SrgbRec709);
  EXPECT_EQ(fileConvention("scan.dpx"), Encoding::SrgbRec709);
}

struct OutputCase {
  const char* file;
  Encoding input, holds;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.file << " from " << encodingName(c.input); }

class OutputConventions : public ::testing::TestWithParam<OutputCase> {};

// EXR, TIFF and DPX keep what the input held (EXR as scene-linear for a
// display-referred input); 8-bit PNG and JPEG are for looking at: the view
// of a scene-referred input, a display-referred one as it came.
TEST_P(OutputConventions, FollowTheInput) {
  EXPECT_EQ(encodingName(outputConvention(GetParam().file, GetParam().input)), encodingName(GetParam().holds));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputConventions,
    ::testing::Values(OutputCase{"out.exr", Encoding::LogC3, Encoding::LogC3},
                      OutputCase{"out.exr", Encoding::SrgbRec709, Encoding::LinearRec709},
                      OutputCase{"out.exr", Encoding::SrgbDisplay, Encoding::LinearRec709},
                      OutputCase{"out.dpx", Encoding::LogC3, Encoding::LogC3},
                      OutputCase{"out.dpx", Encoding::SrgbRec709, Encoding::SrgbRec709},
                      OutputCase{"out.tif", Encoding::LinearRec709, Encoding::LinearRec709},
                      OutputCase{"out.TIFF", Encoding::AcesCct, Encoding::AcesCct},
                      OutputCase{"out.tif", Encoding::SrgbDisplay, Encoding::SrgbDisplay},
                      OutputCase{"out.png", Encoding::LogC3, Encoding::SrgbDisplay},
                      OutputCase{"out.jpg", Encoding::LinearRec709, Encoding::SrgbDisplay},
                      OutputCase{"out.png", Encoding::SrgbRec709, Encoding::SrgbRec709},
                      OutputCase{"out.jpeg", Encoding::Rec709Display, Encoding::Rec709Display}),
    [](const ::testing::TestParamInfo<OutputCase>& p) {
      return caseName(std::string(p.param.file) + "_from_" + encodingName(p.param.input));
    });

// Every 8-bit colour of a cube (5 codes apart, 0 and 255 included, so the
// saturated edges and faces are in it), as display values.
std::vector<float> displayCube() {
  std::vector<float> rgba;
  for (int r = 0; r <= 255; r += 5) {
    for (int g = 0; g <= 255; g += 5) {
      for (int b = 0; b <= 255; b += 5) {
        rgba.insert(rgba.end(), {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f});
      }
    }
  }
  return rgba;
}

std::vector<Encoding> sceneEncodings() {
  std::vector<Encoding> out;
  for (Encoding e : allEncodings()) {
    if (!isDisplayReferred(e)) out.push_back(e);
  }
  return out;
}

// A display-referred picture taken into any scene encoding and back comes
// back as it was, to well within an 8-bit code.
TEST(ColourConversion, DisplayValuesComeBackFromEverySceneEncoding) {
  const std::vector<float> cube = displayCube();
  for (Encoding scene : sceneEncodings()) {
    std::vector<float> p = cube;
    ColourConversion(Encoding::SrgbRec709, scene).apply(p.data(), p.size() / 4);
    ColourConversion(scene, Encoding::SrgbRec709).apply(p.data(), p.size() / 4);
    float worst = 0;
    for (std::size_t i = 0; i < p.size(); ++i) worst = std::max(worst, std::abs(p[i] - cube[i]));
    EXPECT_LT(worst * 255.0f, 0.05f) << encodingName(scene);
  }
}

// ... and within what that encoding holds: no negative light in its gamut
// (nothing below the code of black) and, for a curve, within [0, 1].
TEST(ColourConversion, DisplayValuesStayWithinEverySceneEncoding) {
  const std::vector<float> cube = displayCube();
  for (Encoding scene : sceneEncodings()) {
    std::vector<float> p = cube;
    ColourConversion(Encoding::SrgbRec709, scene).apply(p.data(), p.size() / 4);
    const float black = convertGrey(Encoding::LinearRec709, scene, 0.0f);
    const bool curve = primariesOf(scene) == std::nullopt;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (i % 4 == 3) continue;
      ASSERT_GE(p[i], black - 1e-4f) << encodingName(scene) << " sample " << i;
      if (curve) ASSERT_LE(p[i], 1.0f) << encodingName(scene) << " sample " << i;
    }
  }
}

// The sRGB encoding is the sRGB curve over Rec.709, display white at
// scene-linear 1.
TEST(ColourConversion, SrgbEncodedRec709IsTheSrgbCurve) {
  for (float code : {0.0f, 0.02f, 0.04045f, 0.2f, 0.5f, 1.0f}) {
    EXPECT_NEAR(convertGrey(Encoding::SrgbRec709, Encoding::LinearRec709, code), displayToLinear(code), 1e-5f) << code;
  }
  float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  ColourConversion(Encoding::SrgbRec709, Encoding::LinearRec709).apply(red, 1);
  EXPECT_NEAR(red[0], 1.0f, 1e-5f);
  EXPECT_NEAR(red[1], 0.0f, 1e-5f);
  EXPECT_NEAR(red[2], 0.0f, 1e-5f);
}

}  // namespace
}  // namespace ofxhost::test
