// RGBA images: image files through OpenImageIO, the display transform,
// resizing and the built-in test image.
#include <OpenImageIO/imageio.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

// Distinct values, negatives and values far above 1 included.
RgbaImage varied(int w, int h) {
  RgbaImage image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float* p = image.at(x, y);
      p[0] = static_cast<float>(x) * 0.37f - 1.0f;
      p[1] = static_cast<float>(y) * 3.1f;
      p[2] = 1.0f / static_cast<float>(1 + x + y * w);
      p[3] = static_cast<float>((x + y) % 3) / 2.0f;
    }
  }
  return image;
}

// What a display file can hold: colours within [0, 1].
RgbaImage displayable(int w, int h) {
  RgbaImage image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float* p = image.at(x, y);
      p[0] = static_cast<float>(x) / static_cast<float>(w - 1);
      p[1] = static_cast<float>(y) / static_cast<float>(h - 1) * 0.18f;
      p[2] = static_cast<float>(x * y) / static_cast<float>((w - 1) * (h - 1));
    }
  }
  return image;
}

// Writes a file as OpenImageIO holds it: `samples` top row first.
void writeRaw(const std::string& path, OIIO::ImageSpec spec, const std::vector<float>& samples) {
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(out) << OIIO::geterror();
  ASSERT_TRUE(out->open(path, spec)) << out->geterror();
  ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, samples.data())) << out->geterror();
  ASSERT_TRUE(out->close()) << out->geterror();
}

struct Raw {
  OIIO::ImageSpec spec;
  std::vector<float> samples;  // top row first
};

// Straight colour as the file stores it, not multiplied by alpha on reading.
Raw readRaw(const std::string& path) {
  Raw raw;
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path, &config);
  if (!in) throw std::runtime_error(OIIO::geterror());
  raw.spec = in->spec();
  raw.samples.resize(raw.spec.image_pixels() * static_cast<std::size_t>(raw.spec.nchannels));
  if (!in->read_image(0, 0, 0, raw.spec.nchannels, OIIO::TypeDesc::FLOAT, raw.samples.data())) {
    throw std::runtime_error(in->geterror());
  }
  return raw;
}

TEST(ImageFiles, FloatExrRoundTripIsExact) {
  Scratch s;
  RgbaImage image = varied(13, 7);
  writeImage((s.path() / "a.exr").string(), image, ExrPixels::Float);
  RgbaImage back = readImage((s.path() / "a.exr").string());
  EXPECT_EQ(back.width, 13);
  EXPECT_EQ(back.height, 7);
  EXPECT_EQ(back.pixels, image.pixels);
  EXPECT_EQ(readRaw((s.path() / "a.exr").string()).spec.format, OIIO::TypeDesc::FLOAT);
}

TEST(ImageFiles, HalfExrKeepsHalfPrecision) {
  Scratch s;
  RgbaImage image = varied(13, 7);
  writeImage((s.path() / "a.exr").string(), image, ExrPixels::Half);
  EXPECT_EQ(readRaw((s.path() / "a.exr").string()).spec.format, OIIO::TypeDesc::HALF);
  RgbaImage back = readImage((s.path() / "a.exr").string());
  ASSERT_EQ(back.pixels.size(), image.pixels.size());
  bool anyRounded = false;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    EXPECT_NEAR(back.pixels[i], image.pixels[i], std::abs(image.pixels[i]) / 1024.0f + 1e-7f) << i;
    anyRounded = anyRounded || back.pixels[i] != image.pixels[i];
  }
  EXPECT_TRUE(anyRounded) << "a half file cannot hold every float exactly";
}

// Pixels stored as they are, whatever the format: for tests of layout.
const ImageColour kAsStored{Encoding::SrgbRec709, Encoding::SrgbRec709};
// Display code values in, the file's own encoding as it is.
const ImageColour kDisplayCodes{Encoding::SrgbRec709, std::nullopt};

// The bottom row of an image is the last row of the file, whatever the format.
TEST(ImageFiles, FilesStoreTheTopRowFirst) {
  Scratch s;
  RgbaImage image(3, 2, 0, 0, 0, 1);
  std::fill(image.at(0, 1), image.at(0, 1) + 3, 1.0f);  // top-left white
  for (const char* name : {"o.exr", "o.png", "o.tif", "o.dpx", "o.jpg"}) {
    writeImage((s.path() / name).string(), image, ExrPixels::Half, kAsStored);
    Raw raw = readRaw((s.path() / name).string());
    const std::size_t n = static_cast<std::size_t>(raw.spec.nchannels);
    EXPECT_NEAR(raw.samples[0], 1.0f, 0.05f) << name;
    EXPECT_NEAR(raw.samples[3 * n], 0.0f, 0.05f) << name;
  }
}

// Integer files of an RGB picture hold, unless told otherwise, display
// values: RGB, the colour in the sRGB encoding of Rec.709, clamped, in the
// sample size of the format; reading them as display code values gives
// those back.
struct DisplayFormat {
  const char* name;
  OIIO::TypeDesc::BASETYPE samples;
  int bits;
  float tolerance;  // in display code values
  bool keepsAlpha;
};

void PrintTo(const DisplayFormat& f, std::ostream* os) { *os << f.name; }

class DisplayFiles : public ::testing::TestWithParam<DisplayFormat> {};

TEST_P(DisplayFiles, HoldTheSrgbEncodingOfTheClampedColour) {
  Scratch s;
  const std::string path = (s.path() / GetParam().name).string();
  RgbaImage image = displayable(16, 4);
  image.at(0, 0)[0] = 7.0f;   // far above white
  image.at(1, 0)[1] = -1.0f;  // below black
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 0.5f;  // not the picture's
  image.hasAlpha = false;
  writeImage(path, image);
  RgbaImage shown = image;
  ColourConversion(Encoding::LinearRec709, Encoding::SrgbRec709).apply(shown);
  Raw raw = readRaw(path);
  EXPECT_EQ(raw.spec.nchannels, 3) << "alpha is left out";
  EXPECT_EQ(raw.spec.format.basetype, GetParam().samples);
  EXPECT_EQ(raw.spec.get_int_attribute("oiio:BitsPerSample", static_cast<int>(raw.spec.format.size() * 8)),
            GetParam().bits);
  RgbaImage back = readImage(path, kDisplayCodes);
  ASSERT_EQ(back.width, 16);
  ASSERT_EQ(back.height, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      const float* stored = &raw.samples[(static_cast<std::size_t>(3 - y) * 16 + static_cast<std::size_t>(x)) * 3];
      for (int c = 0; c < 3; ++c) {
        const float want = std::clamp(shown.at(x, y)[c], 0.0f, 1.0f);
        ASSERT_NEAR(stored[c], want, GetParam().tolerance) << x << "," << y << "," << c;
        ASSERT_NEAR(back.at(x, y)[c], want, GetParam().tolerance) << x << "," << y << "," << c;
      }
      ASSERT_EQ(back.at(x, y)[3], 1.0f) << "no alpha in the file reads as opaque";
    }
  }
}

// A picture with alpha (colour multiplied by it, as the host holds it) in a
// display file: PNG and TIFF keep alpha and store the colour straight, the
// display encoding of the colour divided by alpha, marked as unassociated; DPX,
// written RGB, holds the colour as it shows over black. Reading multiplies
// by alpha again.
TEST_P(DisplayFiles, KeepAlphaWhereTheFormatHoldsItWithStraightColour) {
  Scratch s;
  const std::string path = (s.path() / GetParam().name).string();
  RgbaImage image = displayable(16, 4), straight = image;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      float* p = image.at(x, y);
      p[3] = static_cast<float>((x + y) % 4) / 3.0f;  // 0 included: no colour to keep
      for (int c = 0; c < 3; ++c) p[c] *= p[3];
      straight.at(x, y)[3] = p[3];
    }
  }
  writeImage(path, image);
  ColourConversion toView(Encoding::LinearRec709, Encoding::SrgbRec709);
  RgbaImage shownStraight = straight, shownOverBlack = image;
  toView.apply(shownStraight);
  toView.apply(shownOverBlack);
  const Raw raw = readRaw(path);
  const int n = GetParam().keepsAlpha ? 4 : 3;
  ASSERT_EQ(raw.spec.nchannels, n);
  EXPECT_EQ(raw.spec.get_int_attribute("oiio:UnassociatedAlpha", 0), GetParam().keepsAlpha ? 1 : 0);
  const RgbaImage back = readImage(path, kDisplayCodes);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      const float alpha = image.at(x, y)[3];
      const float* stored = &raw.samples[(static_cast<std::size_t>(3 - y) * 16 + static_cast<std::size_t>(x)) * n];
      const float* want = GetParam().keepsAlpha && alpha > 0 ? shownStraight.at(x, y) : shownOverBlack.at(x, y);
      for (int c = 0; c < 3; ++c) {
        ASSERT_NEAR(stored[c], std::clamp(want[c], 0.0f, 1.0f), GetParam().tolerance) << x << "," << y << "," << c;
        const float held = GetParam().keepsAlpha ? stored[c] * stored[3] : stored[c];
        ASSERT_NEAR(back.at(x, y)[c], held, 1e-6f) << "read back " << x << "," << y << "," << c;
      }
      if (GetParam().keepsAlpha) {
        ASSERT_NEAR(stored[3], alpha, GetParam().tolerance) << x << "," << y;
      }
      ASSERT_NEAR(back.at(x, y)[3], GetParam().keepsAlpha ? alpha : 1.0f, GetParam().tolerance) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DisplayFiles,
                         ::testing::Values(DisplayFormat{"a.png", OIIO::TypeDesc::UINT8, 8, 0.5f / 255 + 1e-5f, true},
                                           DisplayFormat{"a.tif", OIIO::TypeDesc::UINT16, 16, 0.5f / 65535 + 1e-5f,
                                                         true},
                                           DisplayFormat{"a.TIFF", OIIO::TypeDesc::UINT16, 16,
                                                         0.5f / 65535 + 1e-5f, true},
                                           // OpenImageIO widens 10 bits to 16 on reading, not quite exactly.
                                           DisplayFormat{"a.dpx", OIIO::TypeDesc::UINT16, 10, 1.0f / 1023, false}),
                         [](const ::testing::TestParamInfo<DisplayFormat>& p) {
                           std::string n = p.param.name;
                           return n.substr(n.find('.') + 1);
                         });

// JPEG is lossy, so a flat patch, which it keeps within a step or two; blue,
// above display white, is clamped.
TEST(ImageFiles, JpegHoldsTheSrgbEncodingWithoutAlpha) {
  Scratch s;
  float shown[4] = {0.18f, 0.5f, 2.0f, 1.0f};
  ColourConversion(Encoding::LinearRec709, Encoding::SrgbRec709).apply(shown, 1);
  for (const char* name : {"a.jpg", "b.JPEG"}) {
    const std::string path = (s.path() / name).string();
    writeImage(path, RgbaImage(16, 16, 0.18f, 0.5f, 2.0f, 0.25f));
    Raw raw = readRaw(path);
    EXPECT_EQ(raw.spec.nchannels, 3) << name;
    EXPECT_EQ(raw.spec.format, OIIO::TypeDesc::UINT8) << name;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(raw.samples[static_cast<std::size_t>(c)], std::clamp(shown[c], 0.0f, 1.0f), 2.0f / 255) << name;
    }
    const RgbaImage back = readImage(path);
    EXPECT_NEAR(back.at(8, 8)[0], 0.18f, 0.01f) << name;
    EXPECT_EQ(back.at(8, 8)[3], 1.0f) << name;
  }
}

// Files the host's writer never makes, read by what their samples are.
struct ReadCase {
  const char* name;
  const char* file;
  std::vector<std::string> channels;
  OIIO::TypeDesc::BASETYPE samples;
  std::vector<float> stored;  // one pixel
  float r, g, b, a;           // what the host holds
  bool display = false;       // r, g, b as display code values, which the host holds as the scene they show
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadFiles : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFiles, TakeTheChannelsTheFileHas) {
  Scratch s;
  const ReadCase& c = GetParam();
  const std::string path = (s.path() / c.file).string();
  OIIO::ImageSpec spec(2, 2, static_cast<int>(c.channels.size()), c.samples);
  spec.channelnames = c.channels;
  spec.alpha_channel = -1;
  for (std::size_t i = 0; i < c.channels.size(); ++i) {
    if (c.channels[i] == "A") spec.alpha_channel = static_cast<int>(i);
  }
  std::vector<float> samples;
  for (int i = 0; i < 4; ++i) samples.insert(samples.end(), c.stored.begin(), c.stored.end());
  writeRaw(path, spec, samples);
  RgbaImage image = readImage(path);
  float want[4] = {c.r, c.g, c.b, c.a};
  if (c.display) ColourConversion(Encoding::SrgbRec709, Encoding::LinearRec709).apply(want, 1);
  ASSERT_EQ(image.width, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      const float* p = image.at(x, y);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(p[k], want[k], 1e-4f * std::max(1.0f, std::abs(want[k]))) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFiles,
    ::testing::Values(
        ReadCase{"YOnlyExrIsGrey", "y.exr", {"Y"}, OIIO::TypeDesc::HALF, {0.25f}, 0.25f, 0.25f, 0.25f, 1.0f},
        ReadCase{"YAlphaExr", "ya.exr", {"Y", "A"}, OIIO::TypeDesc::FLOAT, {2.0f, 0.5f}, 2.0f, 2.0f, 2.0f, 0.5f},
        ReadCase{"RgbExrGetsOpaqueAlpha", "rgb.exr", {"R", "G", "B"}, OIIO::TypeDesc::FLOAT, {0.1f, 0.2f, 3.0f},
                 0.1f, 0.2f, 3.0f, 1.0f},
        ReadCase{"ChannelsOutOfOrderExr", "bgra.exr", {"A", "B", "G", "R"}, OIIO::TypeDesc::FLOAT,
                 {0.75f, 0.3f, 0.2f, 0.1f}, 0.1f, 0.2f, 0.3f, 0.75f},
        ReadCase{"FloatTiffAsItIs", "f.tif", {"R", "G", "B"}, OIIO::TypeDesc::FLOAT, {0.5f, 2.5f, -0.25f}, 0.5f,
                 2.5f, -0.25f, 1.0f},
        ReadCase{"EightBitGreyPngThroughTheDisplayView", "g.png", {"Y"}, OIIO::TypeDesc::UINT8, {128.0f / 255.0f},
                 128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f, true},
        ReadCase{"SixteenBitTiffThroughTheDisplayView", "s.tif", {"R", "G", "B", "A"}, OIIO::TypeDesc::UINT16,
                 {1.0f, 0.0f, 0.5f, 0.5f}, 1.0f, 0.0f, 0.5f, 0.5f, true}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

// An EXR's chromaticities say which scene-linear gamut it holds; written
// files say it too, where the encoding has one gamut to name.
OIIO::ImageSpec withChromaticities(const RgbPrimaries& p) {
  OIIO::ImageSpec spec(2, 2, 3, OIIO::TypeDesc::FLOAT);
  const float c[8] = {static_cast<float>(p.red.x),   static_cast<float>(p.red.y),  static_cast<float>(p.green.x),
                      static_cast<float>(p.green.y), static_cast<float>(p.blue.x), static_cast<float>(p.blue.y),
                      static_cast<float>(p.white.x), static_cast<float>(p.white.y)};
  spec.attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), c);
  return spec;
}

TEST(ImageFiles, ChromaticitiesNameTheGamutAnExrHolds) {
  Scratch s;
  const std::vector<float> stored = {0.30f, 0.18f, 0.05f, 0.30f, 0.18f, 0.05f, 0.30f, 0.18f, 0.05f, 0.30f, 0.18f, 0.05f};
  const std::pair<RgbPrimaries, Encoding> cases[] = {{kAcesAp0, Encoding::Aces2065},
                                                     {kAcesAp1, Encoding::AcesCg},
                                                     {kRec709Primaries, Encoding::LinearRec709}};
  for (const auto& c : cases) {
    const std::string path = (s.path() / (encodingName(c.second) + ".exr")).string();
    writeRaw(path, withChromaticities(c.first), stored);
    EXPECT_EQ(storedEncoding(path).encoding, c.second);
    float want[4] = {0.30f, 0.18f, 0.05f, 1.0f};
    ColourConversion(c.second, Encoding::LinearRec709).apply(want, 1);
    const RgbaImage image = readImage(path);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(image.at(1, 1)[k], want[k], 1e-5f) << encodingName(c.second) << " " << k;
  }
  // Primaries of no gamut this host knows: refused, unless told what it holds.
  const std::string odd = (s.path() / "odd.exr").string();
  writeRaw(odd, withChromaticities({{0.70, 0.30}, {0.17, 0.80}, {0.13, 0.05}, {0.3127, 0.3290}}), stored);
  try {
    readImage(odd);
    ADD_FAILURE() << "read";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("ofxhost: cannot read " + odd + ": its chromaticities (red 0.7000 0.3000", 0),
              0u)
        << e.what();
  }
  EXPECT_NEAR(readImage(odd, ImageColour{Encoding::AcesCg, Encoding::AcesCg}).at(0, 0)[0], 0.30f, 1e-6f);
}

TEST(ImageFiles, WrittenExrsNameTheirGamut) {
  Scratch s;
  const std::pair<Encoding, const RgbPrimaries*> cases[] = {
      {Encoding::Aces2065, &kAcesAp0}, {Encoding::AcesCg, &kAcesAp1}, {Encoding::LinearRec709, &kRec709Primaries},
      {Encoding::LogC3, nullptr}, {Encoding::AcesCct, nullptr}};
  for (const auto& c : cases) {
    const std::string path = (s.path() / (encodingName(c.first) + ".exr")).string();
    writeImage(path, RgbaImage(2, 2, 0.18f, 0.18f, 0.18f), ExrPixels::Float, ImageColour{c.first, c.first});
    Raw raw = readRaw(path);
    const OIIO::ParamValue* p = raw.spec.find_attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8));
    if (c.second == nullptr) {
      EXPECT_EQ(p, nullptr) << encodingName(c.first) << ": no one gamut to name for a log encoding";
      continue;
    }
    ASSERT_NE(p, nullptr) << encodingName(c.first);
    const float* v = static_cast<const float*>(p->data());
    EXPECT_FLOAT_EQ(v[0], static_cast<float>(c.second->red.x)) << encodingName(c.first);
    EXPECT_FLOAT_EQ(v[5], static_cast<float>(c.second->blue.y)) << encodingName(c.first);
    EXPECT_FLOAT_EQ(v[6], static_cast<float>(c.second->white.x)) << encodingName(c.first);
    EXPECT_EQ(storedEncoding(path).encoding, c.first) << "read back as what it says";
  }
}

// An EXR's data window may start anywhere and lie partly outside the
// display window; both windows come in and go out where they were.
TEST(ImageFiles, ExrWindowsAndPixelAspectAreKept) {
  Scratch s;
  const std::string in = (s.path() / "in.exr").string(), out = (s.path() / "out.exr").string();
  OIIO::ImageSpec spec(4, 3, 4, OIIO::TypeDesc::FLOAT);
  spec.x = 3;
  spec.y = -1;  // one row above the display window's top
  spec.full_x = 0;
  spec.full_y = 0;
  spec.full_width = 10;
  spec.full_height = 8;
  spec.attribute("PixelAspectRatio", 2.0f);
  std::vector<float> samples(4 * 3 * 4, 0.0f);
  samples[0] = 5.0f;  // the data window's top-left, R
  writeRaw(in, spec, samples);

  RgbaImage image = readImage(in);
  EXPECT_EQ(image.displayWindow(), (PixelWindow{0, 0, 10, 8}));
  // Rows -1..1 from the top of an 8-row frame are rows 8..6 from its bottom.
  EXPECT_EQ(image.dataWindow(), (PixelWindow{3, 6, 7, 9}));
  EXPECT_EQ(image.at(0, 2)[0], 5.0f) << "the top-left pixel is the last row's first";
  EXPECT_EQ(image.pixelAspect, 2.0);

  writeImage(out, image, ExrPixels::Float);
  Raw raw = readRaw(out);
  EXPECT_EQ(std::vector<int>({raw.spec.x, raw.spec.y, raw.spec.width, raw.spec.height}), std::vector<int>({3, -1, 4, 3}));
  EXPECT_EQ(std::vector<int>({raw.spec.full_x, raw.spec.full_y, raw.spec.full_width, raw.spec.full_height}),
            std::vector<int>({0, 0, 10, 8}));
  EXPECT_EQ(raw.spec.get_float_attribute("PixelAspectRatio"), 2.0f);
  EXPECT_EQ(raw.samples, samples);
}

TEST(ImageFiles, OutputFormatIsChosenByExtension) {
  for (const char* known : {"a.exr", "b.EXR", "c.png", "d.jpg", "e.jpeg", "f.tif", "g.tiff", "h.dpx", "dir.x/i.png"}) {
    EXPECT_TRUE(isWritableImageName(known)) << known;
  }
  for (const char* unknown : {"a.xyz", "b", "dir.exr/c", "d.exr.bak", ".png/e"}) {
    EXPECT_FALSE(isWritableImageName(unknown)) << unknown;
  }
  Scratch s;
  const std::string path = (s.path() / "result.webp").string();
  try {
    writeImage(path, varied(2, 2));
    ADD_FAILURE() << "written";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "ofxhost: cannot write " + path + ": unknown output format \".webp\" (known: " +
                  writableImageExtensions() + ")");
  }
  EXPECT_TRUE(std::filesystem::is_empty(s.path()));
  writeImage((s.path() / "UP.EXR").string(), varied(2, 2), ExrPixels::Float);
  EXPECT_EQ(readImage((s.path() / "UP.EXR").string()).pixels, varied(2, 2).pixels);
}

TEST(ImageFiles, ReadFailuresAreOneLineErrors) {
  Scratch s;
  std::ofstream(s.path() / "junk.exr") << "not an exr";
  std::ofstream(s.path() / "junk.bin") << "no image at all";
  for (const std::string& path : {std::string("/nonexistent/a.exr"), (s.path() / "junk.exr").string(),
                                  (s.path() / "junk.bin").string(), std::string("/nonexistent/a.png")}) {
    try {
      readImage(path);
      ADD_FAILURE() << path << " was read";
    } catch (const Error& e) {
      std::string what = e.what();
      EXPECT_EQ(what.rfind("ofxhost: cannot read " + path + ": ", 0), 0u) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

// The file-size limit stands in for a full disk: writes past it fail
// (with SIGXFSZ ignored, as a full disk raises no signal either).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

struct WriteFailure {
  const char* name;
  const char* target;
  // Makes the write fail; what it returns is in force during the write.
  std::function<std::unique_ptr<FileSizeLimit>(const std::filesystem::path& target)> arrange;
  const char* why;
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class FailedWrites : public ::testing::TestWithParam<WriteFailure> {};

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(FailedWrites, LeaveTheTargetAsItWasAndNoTemporaryFile) {
  Scratch s;
  const std::filesystem::path target = s.path() / GetParam().target;
  std::unique_ptr<FileSizeLimit> limit = GetParam().arrange(target);
  std::error_code unreachable;  // a link in a loop leads nowhere
  const std::string old = std::filesystem::is_regular_file(target, unreachable) ? slurp(target) : "";
  const std::vector<std::string> files = filesIn(s.path());
  try {
    // Larger than the limits when compressed, in both formats.
    writeImage(target.string(), varied(64, 64), ExrPixels::Float);
    ADD_FAILURE() << "written";
  } catch (const Error& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("ofxhost: cannot write " + target.string() + ": " + GetParam().why, 0), 0u) << what;
    EXPECT_NE(what.find("(" + target.string() + " is left as it was)"), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
  limit.reset();
  EXPECT_EQ(filesIn(s.path()), files) << "no temporary file is left behind";
  if (!old.empty()) {
    EXPECT_EQ(slurp(target), old);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedWrites,
    ::testing::Values(
        WriteFailure{"DiskFullOverAnOldFile", "old.exr",
                     [](const std::filesystem::path& target) {
                       std::ofstream(target) << "the previous render";
                       return std::make_unique<FileSizeLimit>(4096);
                     },
                     "cannot write the temporary file: "},
        WriteFailure{"DiskFullForANewPng", "new.png",
                     [](const std::filesystem::path&) { return std::make_unique<FileSizeLimit>(64); },
                     "cannot write the temporary file: "},
        WriteFailure{"TargetIsAFolder", "folder.exr",
                     [](const std::filesystem::path& target) {
                       std::filesystem::create_directories(target / "inside");
                       return std::unique_ptr<FileSizeLimit>();
                     },
                     "it exists and is not a regular file"},
        // A link is written through: the file it leads to stays as it was.
        WriteFailure{"DiskFullThroughALink", "link.exr",
                     [](const std::filesystem::path& target) {
                       std::filesystem::create_directories(target.parent_path() / "elsewhere");
                       std::ofstream(target.parent_path() / "elsewhere" / "real.exr") << "the previous render";
                       std::filesystem::create_symlink("elsewhere/real.exr", target);
                       return std::make_unique<FileSizeLimit>(4096);
                     },
                     "cannot write the temporary file: "},
        WriteFailure{"LinkToAFolder", "link.exr",
                     [](const std::filesystem::path& target) {
                       std::filesystem::create_directories(target.parent_path() / "folder.exr");
                       std::filesystem::create_symlink(target.parent_path() / "folder.exr", target);
                       return std::unique_ptr<FileSizeLimit>();
                     },
                     "the file it links to, "},
        WriteFailure{"LinksInALoop", "a.exr",
                     [](const std::filesystem::path& target) {
                       std::filesystem::create_symlink("b.exr", target);
                       std::filesystem::create_symlink("a.exr", target.parent_path() / "b.exr");
                       return std::unique_ptr<FileSizeLimit>();
                     },
                     "cannot follow the link: "},
        WriteFailure{"FolderMissing", "missing/a.exr",
                     [](const std::filesystem::path&) { return std::unique_ptr<FileSizeLimit>(); },
                     "cannot create a temporary file in "}),
    [](const ::testing::TestParamInfo<WriteFailure>& p) { return std::string(p.param.name); });

TEST(ImageFiles, AWrittenFileHasTheModeOfAnyNewFile) {
  Scratch s;
  const mode_t saved = umask(027);
  writeImage((s.path() / "a.png").string(), displayable(4, 4));
  umask(saved);
  struct stat st {};
  ASSERT_EQ(stat((s.path() / "a.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

struct Curve {
  const char* name;
  float linear, display;
};

void PrintTo(const Curve& c, std::ostream* os) { *os << c.name << " " << c.linear; }

class DisplayTransform : public ::testing::TestWithParam<Curve> {};

TEST_P(DisplayTransform, ClampsAndAppliesTheSrgbCurve) {
  EXPECT_NEAR(linearToDisplay(GetParam().linear), GetParam().display, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayTransform,
                         ::testing::Values(Curve{"Black", 0.0f, 0.0f}, Curve{"BelowBlack", -2.0f, 0.0f},
                                           Curve{"LinearToe", 0.002f, 0.02584f}, Curve{"MidGrey", 0.18f, 0.46135f},
                                           Curve{"Half", 0.5f, 0.73536f}, Curve{"White", 1.0f, 1.0f},
                                           Curve{"AboveWhite", 16.0f, 1.0f},
                                           Curve{"NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f}),
                         [](const ::testing::TestParamInfo<Curve>& p) { return std::string(p.param.name); });

TEST(ImageFiles, DisplayToLinearUndoesTheCurve) {
  for (float v : {0.001f, 0.01f, 0.18f, 0.5f, 0.9f}) EXPECT_NEAR(displayToLinear(linearToDisplay(v)), v, v * 1e-4f);
}

TEST(Resize, AveragesTheCoveredPixels) {
  RgbaImage image(3, 1);
  const float values[3] = {0.0f, 3.0f, 6.0f};
  for (int x = 0; x < 3; ++x) std::fill(image.at(x, 0), image.at(x, 0) + 4, values[x]);
  RgbaImage half = resize(image, 2, 1);  // each output pixel covers 1.5 input pixels
  EXPECT_FLOAT_EQ(half.at(0, 0)[0], (0.0f * 1.0f + 3.0f * 0.5f) / 1.5f);
  EXPECT_FLOAT_EQ(half.at(1, 0)[0], (3.0f * 0.5f + 6.0f * 1.0f) / 1.5f);
  RgbaImage one = resize(image, 1, 1);
  EXPECT_FLOAT_EQ(one.at(0, 0)[0], 3.0f);
  EXPECT_THROW(resize(image, 0, 1), Error);
}

// Where things are in the test image, as fractions of its width and of its
// height from the top.
const float* atFraction(const RgbaImage& image, double fx, double fyFromTop) {
  int x = static_cast<int>(fx * image.width);
  int y = image.height - 1 - static_cast<int>(fyFromTop * image.height);
  return image.at(x, y);
}

TEST(TestImage, IsTheSameEveryTime) {
  RgbaImage a = makeTestImage(), b = makeTestImage();
  EXPECT_EQ(a.width, 1920);
  EXPECT_EQ(a.height, 1080);
  EXPECT_EQ(a.pixels, b.pixels);
}

TEST(TestImage, HoldsEveryRegion) {
  RgbaImage image = makeTestImage();
  struct Probe {
    const char* what;
    double fx, fy;
    float r, g, b;
  };
  const Probe probes[] = {
      {"linear ramp, left", 0.0, 0.05, 0.0f, 0.0f, 0.0f},
      {"linear ramp, middle", 0.5, 0.05, 0.5f, 0.5f, 0.5f},
      {"stops ramp, middle", 0.5, 0.15, 0.18f, 0.18f, 0.18f},
      {"red", 1 / 12.0, 0.25, 0.8f, 0.0f, 0.0f},
      {"cyan", 7 / 12.0, 0.25, 0.0f, 0.8f, 0.8f},
      {"yellow, dark", 11 / 12.0, 0.35, 0.18f, 0.18f, 0.0f},
      {"pale skin", 1 / 14.0, 0.47, 0.62f, 0.46f, 0.38f},
      {"grey reference", 13 / 14.0, 0.47, 0.18f, 0.18f, 0.18f},
      {"highlight", 0.25, 0.675, 16.0f, 15.0f, 13.0f},
      {"highlight surround", 0.02, 0.6, 0.02f, 0.02f, 0.02f},
      {"black", 1 / 16.0, 0.9, 0.0f, 0.0f, 0.0f},
      {"deepest shadow above black", 3 / 16.0, 0.9, 0.0005f, 0.0005f, 0.0005f},
  };
  for (const Probe& p : probes) {
    const float* v = atFraction(image, p.fx, p.fy);
    EXPECT_NEAR(v[0], p.r, 1e-3f) << p.what;
    EXPECT_NEAR(v[1], p.g, 1e-3f) << p.what;
    EXPECT_NEAR(v[2], p.b, 1e-3f) << p.what;
    EXPECT_EQ(v[3], 1.0f) << p.what;
  }
  // Fine detail: one-pixel line pairs alternate from one column to the next.
  const float* a = atFraction(image, 0.505, 0.6);
  const float* b = image.at(static_cast<int>(0.505 * 1920) + 1, image.height - 1 - static_cast<int>(0.6 * 1080));
  EXPECT_GT(std::abs(a[0] - b[0]), 0.8f);
}

TEST(TestImage, LetterboxBarsAreBlackAndOffByDefault) {
  TestImageOptions o;
  o.width = 240;
  o.height = 135;
  RgbaImage plain = makeTestImage(o);
  o.letterbox = true;
  RgbaImage barred = makeTestImage(o);
  int bar = (135 - static_cast<int>(std::lround(240 / 2.39))) / 2;
  ASSERT_GT(bar, 0);
  for (int x = 0; x < 240; ++x) {
    EXPECT_EQ(barred.at(x, 134)[0], 0.0f);  // top
    EXPECT_EQ(barred.at(x, 0)[0], 0.0f);    // bottom
  }
  EXPECT_GT(plain.at(239, 134)[0], 0.9f) << "the ramp's white end, with no bar";
  EXPECT_EQ(barred.at(239, 134 - bar)[0], plain.at(239, 134 - bar)[0]) << "the picture itself is unchanged";
}

}  // namespace
}  // namespace ofxhost::test

namespace ofxhost::test {
namespace {

// Published points of the ARRI LogC3 (EI 800) curve: black at the toe's
// offset, 18% grey at 0.391, and the cut between the two segments.
TEST(TestImageLogC3, EncodesWithThePublishedCurve) {
  const struct {
    float linear, encoded, tolerance;
  } points[] = {{0.0f, 0.092809f, 1e-6f}, {0.18f, 0.3910f, 5e-4f}, {0.010591f, 0.149658f, 1e-5f}, {1.0f, 0.5703f, 5e-4f}};
  for (const auto& p : points) EXPECT_NEAR(encodeLogC3(p.linear), p.encoded, p.tolerance) << p.linear;
}

TEST(TestImageLogC3, IsTheLinearTestImageEncodedWithAlphaKept) {
  const RgbaImage linear = makeTestImage({64, 36, false, false});
  const RgbaImage log = makeTestImage({64, 36, false, true});
  ASSERT_EQ(log.pixels.size(), linear.pixels.size());
  for (std::size_t i = 0; i < log.pixels.size(); ++i) {
    const float expected = i % 4 == 3 ? linear.pixels[i] : encodeLogC3(linear.pixels[i]);
    ASSERT_EQ(log.pixels[i], expected) << "sample " << i;
  }
}

}  // namespace
}  // namespace ofxhost::test
