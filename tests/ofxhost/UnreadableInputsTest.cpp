// Inputs the host cannot read whole. Files cut short or with bytes flipped,
// in every format the host reads often, fail to read with the reader's
// reason; none reads as a picture with black or grey rows. Inputs that are
// not regular files are refused by name before anything opens them.
#include <OpenImageIO/imageio.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

struct Format {
  const char* name;
  const char* file;
  OIIO::TypeDesc samples;
  std::function<void(OIIO::ImageSpec&)> settings;
};

struct Damage {
  const char* name;
  std::function<void(std::string& bytes)> apply;
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// Varied enough that compressed data is most of the file.
std::vector<float> samplesOf(int w, int h, int n) {
  std::vector<float> s(static_cast<std::size_t>(w * h * n));
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>((i * 7919) % 1009) / 1008.0f;
  return s;
}

void write(const std::string& path, const Format& f, int w, int h) {
  OIIO::ImageSpec spec(w, h, 3, f.samples);
  if (f.settings) f.settings(spec);
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(out && out->open(path, spec) && out->write_image(OIIO::TypeDesc::FLOAT, samplesOf(w, h, 3).data()) &&
              out->close());
}

const Format kFormats[] = {
    {"Tiff16Uncompressed", "a.tif", OIIO::TypeDesc::UINT16,
     [](OIIO::ImageSpec& s) { s.attribute("compression", "none"); }},
    {"Tiff16Zip", "a.tif", OIIO::TypeDesc::UINT16, [](OIIO::ImageSpec& s) { s.attribute("compression", "zip"); }},
    {"Tiff8Tiled", "a.tif", OIIO::TypeDesc::UINT8,
     [](OIIO::ImageSpec& s) {
       s.tile_width = s.tile_height = 16;
       s.attribute("compression", "none");
     }},
    {"Dpx10", "a.dpx", OIIO::TypeDesc::UINT16, [](OIIO::ImageSpec& s) { s.attribute("oiio:BitsPerSample", 10); }},
    {"Dpx12", "a.dpx", OIIO::TypeDesc::UINT16, [](OIIO::ImageSpec& s) { s.attribute("oiio:BitsPerSample", 12); }},
    {"Dpx8", "a.dpx", OIIO::TypeDesc::UINT8, nullptr},
    {"ExrZipScanlines", "a.exr", OIIO::TypeDesc::HALF, [](OIIO::ImageSpec& s) { s.attribute("compression", "zip"); }},
    {"ExrTiled", "a.exr", OIIO::TypeDesc::HALF, [](OIIO::ImageSpec& s) { s.tile_width = s.tile_height = 16; }},
    {"Png", "a.png", OIIO::TypeDesc::UINT8, nullptr},
    {"Jpeg", "a.jpg", OIIO::TypeDesc::UINT8, nullptr},
    {"JpegProgressive", "a.jpg", OIIO::TypeDesc::UINT8, [](OIIO::ImageSpec& s) { s.attribute("jpeg:progressive", 1); }},
};

const Damage kCutInHalf{"CutInHalf", [](std::string& b) { b.resize(b.size() / 2); }};
// Where a little-endian TIFF's first strip or tile of pixels starts.
std::size_t firstTiffStrip(const std::string& b) {
  auto u = [&](std::size_t at, int n) {
    std::size_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b.at(at + i));
    return v;
  };
  const std::size_t ifd = u(4, 4);
  for (std::size_t e = ifd + 2; e < ifd + 2 + 12 * u(ifd, 2); e += 12) {
    const std::size_t tag = u(e, 2), count = u(e + 4, 4), value = u(e + 8, 4);
    if (tag == 273 || tag == 324) return count == 1 ? value : u(value, 4);  // StripOffsets, TileOffsets
  }
  return 0;
}

// Where a JPEG's entropy-coded data first holds a stuffed 0xFF (a 0xFF
// byte of data, followed by 0x00): flipped, the pair is a marker in the
// middle of the scan.
std::size_t firstJpegStuffedByte(const std::string& b) {
  const std::size_t scan = b.find("\xFF\xDA");  // start of scan, then its header's length
  const std::size_t data = scan + 2 + (static_cast<unsigned char>(b.at(scan + 2)) << 8 | static_cast<unsigned char>(b.at(scan + 3)));
  return b.find(std::string("\xFF\x00", 2), data);
}

// In compressed pixels, which the decoder checks: a PNG chunk's CRC, an
// EXR chunk's zlib stream; a TIFF strip's zlib header (libtiff does not
// read a strip's stream to its checksum); a JPEG scan's byte stuffing
// (libjpeg warns of a marker where there should be data as it decodes).
const Damage kFortyBytesFlipped{"FortyBytesFlipped", [](std::string& b) {
                                  const std::size_t from = b.rfind("II*", 0) == 0       ? firstTiffStrip(b)
                                                           : b.rfind("\xFF\xD8", 0) == 0 ? firstJpegStuffedByte(b)
                                                                                         : b.size() / 2;
                                  for (std::size_t i = from; i < from + 40; ++i) b.at(i) = static_cast<char>(~b.at(i));
                                }};

// The 40 bytes before a JPEG's end marker: the last blocks decode from
// garbage without a word from libjpeg, which notices only when it looks for
// the end marker after the last row (bytes left over, or a marker it does
// not know).
const Damage kEndOfScanFlipped{"EndOfScanFlipped", [](std::string& b) {
                                 const std::size_t end = b.rfind("\xFF\xD9");
                                 for (std::size_t i = end - 40; i < end; ++i) b.at(i) = static_cast<char>(~b.at(i));
                               }};

class DamagedFiles : public ::testing::TestWithParam<std::tuple<Format, Damage>> {};

TEST_P(DamagedFiles, FailToReadWithTheReadersReason) {
  Scratch s;
  const auto& [format, damage] = GetParam();
  const std::string path = (s.path() / format.file).string();
  write(path, format, 64, 48);
  ASSERT_NO_THROW(readImage(path)) << "the whole file reads";
  std::string bytes = slurp(path);
  damage.apply(bytes);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  try {
    readImage(path);
    ADD_FAILURE() << "a damaged file was read as a picture";
  } catch (const Error& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("ofxhost: cannot read " + path + ": ", 0), 0u) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
}

// A PNG cut short fails to read as the others do, but OpenImageIO's PNG
// reader leaks a string on that error path (libpng's longjmp skips its
// destructor), which the sanitizer build's leak checker would lay at our
// door; only that build leaves it out.
std::vector<Format> cutFormats() {
  std::vector<Format> formats(std::begin(kFormats), std::end(kFormats));
#if defined(__SANITIZE_ADDRESS__)
  formats.erase(std::remove_if(formats.begin(), formats.end(),
                               [](const Format& f) { return std::string(f.name) == "Png"; }),
                formats.end());
#endif
  return formats;
}

INSTANTIATE_TEST_SUITE_P(Cut, DamagedFiles, ::testing::Combine(::testing::ValuesIn(cutFormats()), ::testing::Values(kCutInHalf)),
                         [](const auto& p) { return std::string(std::get<0>(p.param).name); });

// Formats whose pixels carry a check: a zlib stream's, a PNG chunk's CRC,
// a JPEG scan's byte stuffing.
INSTANTIATE_TEST_SUITE_P(Flipped, DamagedFiles,
                         ::testing::Combine(::testing::Values(kFormats[1], kFormats[6], kFormats[8], kFormats[9]),
                                            ::testing::Values(kFortyBytesFlipped)),
                         [](const auto& p) { return std::string(std::get<0>(p.param).name); });

// JPEGs, baseline and progressive, damaged where the decoder finds out only
// after the last row.
INSTANTIATE_TEST_SUITE_P(EndOfScan, DamagedFiles,
                         ::testing::Combine(::testing::Values(kFormats[9], kFormats[10]),
                                            ::testing::Values(kEndOfScanFlipped)),
                         [](const auto& p) { return std::string(std::get<0>(p.param).name); });

struct DamagedInput {
  const char* name;
  Format format;
  Damage damage;
  const char* reason;  // what follows "cannot read FILE: ", as a regular expression
};

void PrintTo(const DamagedInput& c, std::ostream* os) { *os << c.name; }

class DamagedFilesCli : public ::testing::TestWithParam<DamagedInput> {};

// Through the host: the frame fails with the reader's reason, on one line,
// and nothing is written.
TEST_P(DamagedFilesCli, FailTheFrameAndWriteNothing) {
  Scratch s;
  const DamagedInput& c = GetParam();
  const std::string path = (s.path() / c.format.file).string();
  write(path, c.format, 64, 48);
  std::string bytes = slurp(path);
  c.damage.apply(bytes);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  CliRun r = run(s, {"render", kBundle, "--plugin", kCpu, "-i", c.format.file, "-o", "out.exr", "--png", "out.png"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(std::regex_match(r.err, std::regex(std::string("ofxhost: cannot read ") + c.format.file + ": " +
                                                 c.reason + "\n")))
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(s.path() / "out.exr"));
  EXPECT_FALSE(std::filesystem::exists(s.path() / "out.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFilesCli,
    ::testing::Values(
        DamagedInput{"TiffCutInHalf", kFormats[0], kCutInHalf, "Read error at scanline .+"},
        DamagedInput{"DpxCutInHalf", kFormats[3], kCutInHalf,
                     "the file is cut short: it holds [0-9]+ bytes, its picture needs [0-9]+"},
        // Found only after the last row: the bytes the last block left over.
        DamagedInput{"JpegEndOfScanFlipped", kFormats[9], kEndOfScanFlipped,
                     "JPEG error: Corrupt JPEG data: [0-9]+ extraneous bytes before marker 0xd9"}),
    [](const ::testing::TestParamInfo<DamagedInput>& p) { return std::string(p.param.name); });

// A picture larger than the machine's memory is refused before anything is
// allocated, naming the file, its size and the memory it needs: a DPX whose
// header says 200000 x 200000 pixels.
TEST(UnreadableInputs, APictureLargerThanMemoryIsRefusedWithItsSize) {
  Scratch s;
  const std::string path = (s.path() / "huge.dpx").string();
  write(path, kFormats[3], 64, 48);
  std::string bytes = slurp(path);
  const bool big = bytes.rfind("SDPX", 0) == 0;
  for (std::size_t at : {772u, 776u}) {  // pixels a line, lines
    const unsigned v = 200000;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (big ? 24 - 8 * i : 8 * i));
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  CliRun r = run(s, {"render", kBundle, "--plugin", kCpu, "-i", "huge.dpx", "-o", "out.exr"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("ofxhost: cannot read huge.dpx: its picture, 200000x200000 pixels, needs 596.0 GiB of memory "
                        "to read (four floats a pixel), more than the machine's ", 0),
            0u)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(s.path() / "out.exr"));
}

struct NotAFile {
  const char* name;
  std::function<std::string(const std::filesystem::path& folder)> make;  // the -i given
  const char* why;
};

void PrintTo(const NotAFile& c, std::ostream* os) { *os << c.name; }

class NotRegularFiles : public ::testing::TestWithParam<NotAFile> {};

// Reading one would wait for a writer or read bytes for ever; the host is
// run under a time limit so that it cannot hang the tests if it does.
TEST_P(NotRegularFiles, AreRefusedBeforeTheyAreOpened) {
  Scratch s;
  const std::string input = GetParam().make(s.path());
  CliRun r = run(s, {"render", kBundle, "--plugin", kCpu, "-i", input, "-o", "out.exr"}, {}, "timeout 60 ");
  EXPECT_EQ(r.exitCode, 1) << "124: the host hung; " << r.err;
  EXPECT_EQ(r.err, "ofxhost: cannot read " + input + ": " + GetParam().why + ", not a regular file\n");
  EXPECT_FALSE(std::filesystem::exists(s.path() / "out.exr"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotRegularFiles,
    ::testing::Values(
        NotAFile{"Device", [](const auto&) { return std::string("/dev/zero"); }, "it is a character device"},
        NotAFile{"Fifo",
                 [](const std::filesystem::path& folder) {
                   mkfifo((folder / "in.exr").c_str(), 0600);
                   return std::string("in.exr");
                 },
                 "it is a FIFO"},
        NotAFile{"LinkToAFifo",
                 [](const std::filesystem::path& folder) {
                   mkfifo((folder / "fifo").c_str(), 0600);
                   std::filesystem::create_symlink("fifo", folder / "in.dpx");
                   return std::string("in.dpx");
                 },
                 "it links to a FIFO"},
        NotAFile{"LinkToADevice",
                 [](const std::filesystem::path& folder) {
                   std::filesystem::create_symlink("/dev/zero", folder / "in.exr");
                   return std::string("in.exr");
                 },
                 "it links to a character device"},
        NotAFile{"Folder",
                 [](const std::filesystem::path& folder) {
                   std::filesystem::create_directories(folder / "in.exr");
                   return std::string("in.exr");
                 },
                 "it is a folder"}),
    [](const ::testing::TestParamInfo<NotAFile>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ofxhost::test
