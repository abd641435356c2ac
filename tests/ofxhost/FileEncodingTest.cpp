// What files say of the colour encoding they hold. Every file the host
// writes names it, and reads back as it; a file from elsewhere that names
// none is taken by its format's convention; a DPX whose header gives a log
// transfer it does not name, or linear light in a gamut this host does not
// know, is refused, unless the caller says what it holds.
#include <OpenImageIO/imageio.h>

#include <cmath>
#include <memory>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

struct Format {
  const char* name;
  const char* file;
  float codeStep;  // how far a code value may come back off: the file's quantisation (JPEG's loss, half's)
  const char* idAttribute;  // where OpenImageIO's writer keeps the name
};

const Format kFormats[] = {
    {"Exr", "a.exr", 1.0f / 1024.0f, "colorInteropID"},
    {"Tiff", "a.tif", 1.0f / 65535.0f, "ImageDescription"},
    {"Dpx", "a.dpx", 1.0f / 1023.0f, "ImageDescription"},
    {"Png", "a.png", 1.0f / 255.0f, "oiio:ColorSpace"},
    {"Jpeg", "a.jpg", 4.0f / 255.0f, "ImageDescription"},
};

// Scene-linear Rec.709 colours from deep shadow to diffuse white: within
// [0, 1] in every encoding, the display views' included.
RgbaImage sceneRamp() {
  RgbaImage image(16, 8);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      float* p = image.at(x, y);
      const float v = 0.005f * std::exp2(static_cast<float>(x) / 2.5f);  // 0.005 to about 0.32
      p[0] = v;
      p[1] = v * 0.8f;
      p[2] = v * 0.6f;
      p[3] = 1.0f;
    }
  }
  image.hasAlpha = false;
  return image;
}

struct Written {
  Format format;
  Encoding encoding;
};

void PrintTo(const Written& w, std::ostream* os) { *os << w.format.name << " " << encodingName(w.encoding); }

// Every encoding in every format written.
std::vector<Written> everyFormatAndEncoding() {
  std::vector<Written> all;
  for (const Format& f : kFormats) {
    for (Encoding e : allEncodings()) all.push_back({f, e});
  }
  return all;
}

class WrittenFiles : public ::testing::TestWithParam<Written> {};

// Written from scene-linear pixels into a file holding the encoding, read
// back with nobody saying what it holds: the encoding is the file's, and
// its code values are the encoded picture, to within the file's step.
TEST_P(WrittenFiles, NameWhatTheyHoldAndReadBackAsIt) {
  Scratch s;
  const auto& [format, encoding] = GetParam();
  const std::string path = (s.path() / format.file).string();
  writeImage(path, sceneRamp(), ExrPixels::Half, ImageColour{Encoding::LinearRec709, encoding});

  const StoredEncoding stored = storedEncoding(path);
  EXPECT_EQ(stored.encoding, encoding) << stored.why;
  EXPECT_EQ(stored.why, "by its header: " + std::string(format.idAttribute) + " " + interopId(encoding));

  RgbaImage codes = sceneRamp();
  ColourConversion(Encoding::LinearRec709, encoding).apply(codes);
  const RgbaImage read = readImage(path, ImageColour{encoding, std::nullopt});  // code values as they are
  ASSERT_EQ(read.pixels.size(), codes.pixels.size());
  for (std::size_t i = 0; i < codes.pixels.size(); ++i) {
    ASSERT_NEAR(read.pixels[i], codes.pixels[i], format.codeStep) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, WrittenFiles, ::testing::ValuesIn(everyFormatAndEncoding()),
                         [](const ::testing::TestParamInfo<Written>& p) {
                           return caseName(std::string(p.param.format.name) + "_" + encodingName(p.param.encoding));
                         });

// Where the name is, as other programs reading these files find it.
TEST(WrittenFiles, KeepTheNameWhereEachFormatHasAPlaceForIt) {
  Scratch s;
  for (const Format& format : kFormats) {
    const std::string path = (s.path() / format.file).string();
    writeImage(path, sceneRamp(), ExrPixels::Half, ImageColour{Encoding::LinearRec709, Encoding::LogC3});
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path);
    ASSERT_TRUE(in) << OIIO::geterror();
    EXPECT_EQ(in->spec().get_string_attribute(format.idAttribute), "ocio:arrilogc3_awg3_scene") << format.name;
  }
}

struct DpxCharacteristics {
  Encoding encoding;
  const char* transfer;
  const char* colorimetric;
};

void PrintTo(const DpxCharacteristics& c, std::ostream* os) { *os << encodingName(c.encoding); }

class WrittenDpx : public ::testing::TestWithParam<DpxCharacteristics> {};

// A DPX also gets the transfer and colorimetric codes that name its
// encoding, where the format has codes for it; the others leave them
// undefined rather than claim one.
TEST_P(WrittenDpx, GivesTheTransferAndColorimetricThatNameItsEncoding) {
  Scratch s;
  const std::string path = (s.path() / "a.dpx").string();
  writeImage(path, sceneRamp(), ExrPixels::Half, ImageColour{Encoding::LinearRec709, GetParam().encoding});
  std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path);
  ASSERT_TRUE(in) << OIIO::geterror();
  EXPECT_EQ(in->spec().get_string_attribute("dpx:Transfer"), GetParam().transfer);
  EXPECT_EQ(in->spec().get_string_attribute("dpx:Colorimetric"), GetParam().colorimetric);
}

INSTANTIATE_TEST_SUITE_P(Encodings, WrittenDpx,
                         ::testing::Values(DpxCharacteristics{Encoding::LinearRec709, "Linear", "ITU-R 709-4"},
                                           DpxCharacteristics{Encoding::AcesCg, "Linear", "User defined"},
                                           DpxCharacteristics{Encoding::Rec709Camera, "ITU-R 709-4", "ITU-R 709-4"},
                                           DpxCharacteristics{Encoding::LogC3, "Undefined", "User defined"},
                                           DpxCharacteristics{Encoding::SrgbRec709, "Undefined", "User defined"}),
                         [](const ::testing::TestParamInfo<DpxCharacteristics>& p) {
                           return caseName(encodingName(p.param.encoding));
                         });

// A file as another program writes it: a mid grey (10-bit in a DPX), with
// the header fields given.
struct ForeignFile {
  const char* name;
  const char* file;
  std::vector<std::pair<std::string, std::string>> header;
  std::optional<Encoding> taken;  // none: refused
  std::string why;                // why it is taken so, or refused
};

void PrintTo(const ForeignFile& f, std::ostream* os) { *os << f.name; }

void writeForeign(const std::string& path, const ForeignFile& f) {
  const std::string extension = path.substr(path.rfind('.'));
  OIIO::ImageSpec spec(4, 2, 3, extension == ".exr" ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::UINT16);
  if (extension == ".dpx") spec.attribute("oiio:BitsPerSample", 10);
  for (const auto& [name, value] : f.header) spec.attribute(name, value);
  const std::vector<float> grey(4 * 2 * 3, 0.5f);
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(out && out->open(path, spec) && out->write_image(OIIO::TypeDesc::FLOAT, grey.data()) && out->close());
}

class ForeignFiles : public ::testing::TestWithParam<ForeignFile> {};

// What its header says is what it is taken to be; a header that says the
// samples are not display values, without naming an encoding here, is
// refused with what it says, and read once the caller names the encoding.
TEST_P(ForeignFiles, AreTakenAsTheirHeaderSaysOrRefusedWithWhatItSays) {
  Scratch s;
  const ForeignFile& f = GetParam();
  const std::string path = (s.path() / f.file).string();
  writeForeign(path, f);
  const StoredEncoding stored = storedEncoding(path);
  EXPECT_EQ(stored.encoding, f.taken);
  EXPECT_EQ(stored.why, f.why);
  if (f.taken) {
    EXPECT_NO_THROW(readImage(path));
    return;
  }
  try {
    readImage(path);
    ADD_FAILURE() << "read without being told what it holds";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "ofxhost: cannot read " + path + ": " + f.why + ": say what it holds");
  }
  const RgbaImage told = readImage(path, ImageColour{Encoding::LogC3, Encoding::LogC3});
  EXPECT_NEAR(told.at(0, 0)[0], 0.5f, 1.0f / 1023.0f) << "read once told";
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ForeignFiles,
    ::testing::Values(
        ForeignFile{"DpxPrintingDensity", "scan.dpx", {{"dpx:Transfer", "Printing density"}}, std::nullopt,
                    "its header gives its transfer as \"Printing density\", a log encoding it does not name"},
        ForeignFile{"DpxLogarithmic", "scan.dpx", {{"dpx:Transfer", "Logarithmic"}}, std::nullopt,
                    "its header gives its transfer as \"Logarithmic\", a log encoding it does not name"},
        ForeignFile{"DpxLinearRec709",
                    "plate.dpx",
                    {{"dpx:Transfer", "Linear"}, {"dpx:Colorimetric", "ITU-R 709-4"}},
                    Encoding::LinearRec709,
                    "by its header: transfer \"Linear\", colorimetric \"ITU-R 709-4\""},
        ForeignFile{"DpxLinearHd",
                    "plate.dpx",
                    {{"dpx:Transfer", "Linear"}, {"dpx:Colorimetric", "SMPTE 274M"}},
                    Encoding::LinearRec709,
                    "by its header: transfer \"Linear\", colorimetric \"SMPTE 274M\""},
        ForeignFile{"DpxLinearNamingNoGamut",
                    "plate.dpx",
                    {{"dpx:Transfer", "Linear"}, {"dpx:Colorimetric", "User defined"}},
                    Encoding::LinearRec709,
                    "by its header: transfer \"Linear\", colorimetric \"User defined\", no gamut named: Rec.709, as in "
                    "an EXR without chromaticities"},
        ForeignFile{"DpxLinearUnspecifiedVideo",
                    "plate.dpx",
                    {{"dpx:Transfer", "Linear"}, {"dpx:Colorimetric", "Unspecified video"}},
                    Encoding::LinearRec709,
                    "by its header: transfer \"Linear\", colorimetric \"Unspecified video\", no gamut named: "
                    "Rec.709, as in an EXR without chromaticities"},
        ForeignFile{"DpxLinearOfAnotherGamut",
                    "plate.dpx",
                    {{"dpx:Transfer", "Linear"}, {"dpx:Colorimetric", "ITU-R 601-5 system M"}},
                    std::nullopt,
                    "its header gives its transfer as \"Linear\" and its colorimetric as \"ITU-R 601-5 system M\", "
                    "linear light in a gamut this host does not know"},
        ForeignFile{"DpxVideo", "video.dpx", {{"dpx:Transfer", "ITU-R 709-4"}}, Encoding::SrgbRec709,
                    "by its format: display values"},
        ForeignFile{"DpxUndefined", "video.dpx", {}, Encoding::SrgbRec709, "by its format: display values"},
        ForeignFile{"DpxNamedInItsDescription", "scan.dpx",
                    {{"dpx:Transfer", "Logarithmic"}, {"ImageDescription", "ocio:arrilogc3_awg3_scene"}},
                    Encoding::LogC3, "by its header: ImageDescription ocio:arrilogc3_awg3_scene"},
        ForeignFile{"ExrOfAnUnknownColourSpace", "render.exr", {{"colorInteropID", "lin_p3d65_scene"}}, std::nullopt,
                    "its header names its colour space \"lin_p3d65_scene\" (colorInteropID), which this host does not "
                    "know"},
        ForeignFile{"ExrNamingNone", "render.exr", {}, Encoding::LinearRec709, "by its format: scene-linear"},
        ForeignFile{"PngNamingNone", "photo.png", {}, Encoding::SrgbRec709, "by its format: display values"}),
    [](const ::testing::TestParamInfo<ForeignFile>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ofxhost::test
