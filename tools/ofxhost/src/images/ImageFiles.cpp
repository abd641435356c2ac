// Image files through OpenImageIO: the channel layout, the row order and the
// windows; what the samples mean is FileColour's business.
#include "ofxhost/ImageFiles.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "FileColour.h"
#include "HeaderColour.h"
#include "ReplaceFile.h"
#include "WholeRead.h"
#include "ofxhost/Error.h"

namespace ofxhost {

namespace {

std::string lowerExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/'), dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = path.substr(dot);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// Which pixels keep their alpha in a format.
enum class AlphaKept {
  Always,          // RGBA whatever the picture
  WhenThePicture,  // RGBA when the picture has alpha, else RGB
  Never,           // RGB: the colour as it shows over black
};

struct OutputFormat {
  const char* extension;
  const char* oiioName;
  OIIO::TypeDesc::BASETYPE samples;  // for float files, ExrPixels decides
  int bitsPerSample;                 // 0: all the bits of the samples
  AlphaKept alpha;
  bool straightAlpha;                // colour stored apart from alpha (unassociated)
  bool windows;                      // keeps data and display windows and the pixel aspect ratio
  const char* compression;           // nullptr: the writer's default
  bool forLooking;                   // 8-bit: a view of scene-referred pictures, not a master
};

// Float files keep the picture as it is; the others are for looking at.
// PNG stores alpha straight by its definition; TIFF may store either, and
// straight is what the colour of a display view with alpha means.
constexpr OutputFormat kOutputs[] = {
    {".exr", "openexr", OIIO::TypeDesc::HALF, 0, AlphaKept::Always, false, true, "zip", false},
    {".png", "png", OIIO::TypeDesc::UINT8, 0, AlphaKept::WhenThePicture, true, false, nullptr, true},
    {".jpg", "jpeg", OIIO::TypeDesc::UINT8, 0, AlphaKept::Never, false, false, nullptr, true},
    {".jpeg", "jpeg", OIIO::TypeDesc::UINT8, 0, AlphaKept::Never, false, false, nullptr, true},
    {".tif", "tiff", OIIO::TypeDesc::UINT16, 0, AlphaKept::WhenThePicture, true, false, nullptr, false},
    {".tiff", "tiff", OIIO::TypeDesc::UINT16, 0, AlphaKept::WhenThePicture, true, false, nullptr, false},
    {".dpx", "dpx", OIIO::TypeDesc::UINT16, 10, AlphaKept::Never, false, false, nullptr, false},
};

// Half or float samples, as ExrPixels says; integers otherwise.
bool floatSamples(const OutputFormat& format) { return format.samples == OIIO::TypeDesc::HALF; }

int channelsWritten(const OutputFormat& format, const RgbaImage& image) {
  const bool alpha = format.alpha == AlphaKept::Always || (format.alpha == AlphaKept::WhenThePicture && image.hasAlpha);
  return alpha ? 4 : 3;
}

const OutputFormat* outputFormat(const std::string& path) {
  const std::string e = lowerExtension(path);
  for (const OutputFormat& f : kOutputs) {
    if (e == f.extension) return &f;
  }
  return nullptr;
}

// Which of the file's channels feed R, G, B and A; -1: none (colour 0, alpha 1).
struct ChannelMap {
  int source[4] = {-1, -1, -1, -1};
};

int channelNamed(const OIIO::ImageSpec& spec, const char* name) {
  for (int c = 0; c < spec.nchannels; ++c) {
    if (spec.channel_name(c) == name) return c;
  }
  return -1;
}

ChannelMap mapChannels(const OIIO::ImageSpec& spec, const std::string& path) {
  ChannelMap m;
  const int r = channelNamed(spec, "R"), g = channelNamed(spec, "G"), b = channelNamed(spec, "B");
  const int y = channelNamed(spec, "Y");
  if (r >= 0 || g >= 0 || b >= 0) {
    m.source[0] = r;
    m.source[1] = g;
    m.source[2] = b;
  } else if (y >= 0 || spec.nchannels <= 2) {
    // Luminance alone, or grey with or without alpha: grey.
    const int grey = y >= 0 ? y : 0;
    m.source[0] = m.source[1] = m.source[2] = grey;
  } else {
    for (int c = 0; c < 3; ++c) m.source[c] = c;
  }
  m.source[3] = channelNamed(spec, "A");
  if (m.source[3] < 0 && spec.alpha_channel >= 0 && spec.alpha_channel < spec.nchannels) {
    m.source[3] = spec.alpha_channel;
  }
  if (m.source[3] >= 0 && m.source[3] == m.source[0] && spec.nchannels > 1) {
    throw Error("cannot read " + path + ": its only colour channel is its alpha");
  }
  return m;
}

// File rows run top to bottom in a y-down frame; ours bottom to top in a
// y-up one. Mirroring about the display window's middle keeps that window
// where it is, so both windows keep their place and size.
int mirroredRow(int row, const OIIO::ImageSpec& spec) { return 2 * spec.full_y + spec.full_height - 1 - row; }

ImageFrame frameOf(const OIIO::ImageSpec& spec) {
  ImageFrame f;
  const int bottom = mirroredRow(spec.y + spec.height - 1, spec);
  f.data = PixelWindow{spec.x, bottom, spec.x + spec.width, bottom + spec.height};
  f.display = PixelWindow{spec.full_x, spec.full_y, spec.full_x + spec.full_width, spec.full_y + spec.full_height};
  f.pixelAspect = spec.get_float_attribute("PixelAspectRatio", 1.0f);
  if (!(f.pixelAspect > 0)) f.pixelAspect = 1.0;
  return f;
}

void placeWindows(RgbaImage& image, const OIIO::ImageSpec& spec) {
  const ImageFrame f = frameOf(spec);
  image.x = f.data.x1;
  image.y = f.data.y1;
  image.display = f.display;
  image.pixelAspect = f.pixelAspect;
}

// The pixels of a w x h picture. One larger than the machine's memory, or
// than the host can have, is refused naming the file, its size and the
// memory it needs; the first before anything is allocated.
RgbaImage pictureFor(int w, int h, const std::string& path) {
  const double gib = 1024.0 * 1024.0 * 1024.0;
  const double bytes = 4.0 * sizeof(float) * static_cast<double>(w) * static_cast<double>(h);
  const double memory = static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGE_SIZE));
  auto refuse = [&](const std::string& than) {
    char needs[160];
    std::snprintf(needs, sizeof needs, "needs %.1f GiB of memory to read (four floats a pixel), more than %s", bytes / gib,
                  than.c_str());
    return Error("cannot read " + path + ": its picture, " + std::to_string(w) + "x" + std::to_string(h) +
                 " pixels, " + needs);
  };
  if (memory > 0 && bytes > memory) {
    char machine[64];
    std::snprintf(machine, sizeof machine, "the machine's %.1f GiB", memory / gib);
    throw refuse(machine);
  }
  try {
    return RgbaImage(w, h);
  } catch (const std::bad_alloc&) {
    throw refuse("the host can have");
  }
}

// Reading a FIFO, a device or a folder would wait for ever or read no end
// of bytes: only regular files (also through a link) are opened.
void requireRegularFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;  // a missing file is the reader's to say
  const char* kind = S_ISDIR(st.st_mode)   ? "a folder"
                     : S_ISFIFO(st.st_mode) ? "a FIFO"
                     : S_ISCHR(st.st_mode)  ? "a character device"
                     : S_ISBLK(st.st_mode)  ? "a block device"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                                            : "not a file";
  struct stat link {};
  const bool linked = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  throw Error("cannot read " + path + ": " + (linked ? "it links to " : "it is ") + kind + ", not a regular file");
}

// Opened so that colour stored straight stays so (OpenImageIO would
// otherwise multiply it by alpha in the file's encoding): FileColour
// converts it first, as it has to.
std::unique_ptr<OIIO::ImageInput> openImage(const std::string& path) {
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  return OIIO::ImageInput::open(path, &config);
}

// What the layer knows about an open file's samples.
FileColour fileColour(const OIIO::ImageInput& in) {
  const OIIO::ImageSpec& spec = in.spec();
  FileColour file;
  file.floatSamples = spec.format.is_floating_point();
  file.straightAlpha = spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0;
  readHeaderColour(spec, in.format_name(), file);
  return file;
}

// The whole file in memory first: the writers do not all notice a failing
// disk, and one (libjpeg's) ends the process on it. Writing the bytes out is
// then replaceFile's, which checks every step.
// The image's rows are handed over top row first through a negative row
// stride, and its pixel stride skips alpha for RGB formats: no reordered copy.
std::vector<unsigned char> encode(const std::string& path, const OutputFormat& format, const OIIO::ImageSpec& spec,
                                  const RgbaImage& image) {
  const std::string failed = "cannot write " + path + ": ";
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(format.oiioName);
  if (!out) throw Error(failed + "OpenImageIO has no " + format.oiioName + " writer: " + oneLine(OIIO::geterror()));
  constexpr OIIO::stride_t kPixelStride = 4 * sizeof(float);
  const OIIO::stride_t rowStride = kPixelStride * image.width;
  std::vector<unsigned char> bytes;
  OIIO::Filesystem::IOVecOutput memory(bytes);
  if (!out->set_ioproxy(&memory) || !out->open(path, spec) ||
      !out->write_image(OIIO::TypeDesc::FLOAT, image.at(0, image.height - 1), kPixelStride, -rowStride) || !out->close()) {
    throw Error(failed + oneLine(out->geterror()));
  }
  return bytes;
}

}  // namespace

struct ImageFile::Open {
  std::unique_ptr<OIIO::ImageInput> input;
};

ImageFile::ImageFile(const std::string& path) : path_(path), open_(std::make_unique<Open>()) {
  requireRegularFile(path);
  open_->input = openImage(path);
  if (!open_->input) throw Error("cannot read " + path + ": " + oneLine(OIIO::geterror()));
}

ImageFile::ImageFile(ImageFile&&) noexcept = default;
ImageFile& ImageFile::operator=(ImageFile&&) noexcept = default;
ImageFile::~ImageFile() = default;

ImageFrame ImageFile::frame() const { return frameOf(open_->input->spec()); }

StoredEncoding ImageFile::storedEncoding() const {
  const FileEncoding e = fileEncoding(fileColour(*open_->input), ImageColour{});
  return {e.encoding, e.why};
}

RgbaImage ImageFile::read(const ImageColour& colour) {
  const std::string failed = "cannot read " + path_ + ": ";
  OIIO::ImageInput& in = *open_->input;
  const OIIO::ImageSpec& spec = in.spec();
  if (spec.deep) throw Error(failed + "deep images are not supported");
  if (spec.width <= 0 || spec.height <= 0 || spec.depth > 1 || spec.nchannels <= 0) {
    throw Error(failed + "it holds no flat 2D image");
  }
  const ChannelMap map = mapChannels(spec, path_);
  const int w = spec.width, h = spec.height, n = spec.nchannels;
  RgbaImage image = pictureFor(w, h, path_);
  readEveryRow(in, path_, [&](int row, const float* src) {
    for (int x = 0; x < w; ++x, src += n) {
      float* p = image.at(x, h - 1 - row);
      for (int c = 0; c < 4; ++c) p[c] = map.source[c] >= 0 ? src[map.source[c]] : (c == 3 ? 1.0f : 0.0f);
    }
  });
  placeWindows(image, spec);
  image.hasAlpha = map.source[3] >= 0;
  const FileColour file = fileColour(in);
  if (const FileEncoding e = fileEncoding(file, colour); !e.encoding) throw Error(failed + e.why + ": say what it holds");
  fileToHost(image, file, colour);
  return image;
}

RgbaImage readImage(const std::string& path, const ImageColour& colour) { return ImageFile(path).read(colour); }

ImageFrame readImageFrame(const std::string& path) { return ImageFile(path).frame(); }

Encoding fileConvention(const std::string& path) {
  const OutputFormat* format = outputFormat(path);
  return format != nullptr && !floatSamples(*format) ? Encoding::SrgbRec709 : Encoding::LinearRec709;
}

Encoding outputConvention(const std::string& path, Encoding input) {
  const OutputFormat* format = outputFormat(path);
  const bool display = isDisplayReferred(input);
  if (format == nullptr || floatSamples(*format)) return display ? Encoding::LinearRec709 : input;
  if (format->forLooking) return display ? input : Encoding::SrgbDisplay;
  return input;
}

bool isWritableImageName(const std::string& path) { return outputFormat(path) != nullptr; }

std::string writableImageExtensions() {
  std::string list;
  for (const OutputFormat& f : kOutputs) list += std::string(list.empty() ? "" : ", ") + f.extension;
  return list;
}

StoredEncoding storedEncoding(const std::string& path) {
  try {
    return ImageFile(path).storedEncoding();
  } catch (const Error&) {
    // The reason is given when the file is read.
    const Encoding byName = fileConvention(path);
    return {byName, isDisplayReferred(byName) ? "by its name: display values" : "by its name: scene-linear"};
  }
}

void writeImage(const std::string& path, const RgbaImage& image, ExrPixels exrPixels, const ImageColour& colour) {
  const OutputFormat* format = outputFormat(path);
  if (format == nullptr) {
    throw Error("cannot write " + path + ": unknown output format \"" + lowerExtension(path) + "\" (known: " +
                writableImageExtensions() + ")");
  }
  if (image.empty()) throw Error("cannot write " + path + ": the image is empty");
  const bool floats = floatSamples(*format);
  const int w = image.width, h = image.height, n = channelsWritten(*format, image);
  RgbaImage coded = image;
  FileColour file;
  file.floatSamples = floats;
  file.straightAlpha = n == 4 && format->straightAlpha;
  hostToFile(coded, file, colour);

  const OIIO::TypeDesc type = floats && exrPixels == ExrPixels::Float ? OIIO::TypeDesc::FLOAT : format->samples;
  OIIO::ImageSpec spec(w, h, n, type);
  spec.channelnames.resize(static_cast<std::size_t>(n));  // R, G, B and A, in that order
  spec.alpha_channel = n == 4 ? 3 : -1;
  // The colour is straight already; the writer is not to divide it again.
  if (file.straightAlpha) spec.attribute("oiio:UnassociatedAlpha", 1);
  if (format->bitsPerSample != 0) spec.attribute("oiio:BitsPerSample", format->bitsPerSample);
  if (format->compression != nullptr) spec.attribute("compression", format->compression);
  if (format->windows) {
    const PixelWindow display = image.displayWindow();
    spec.full_x = display.x1;
    spec.full_y = display.y1;
    spec.full_width = display.width();
    spec.full_height = display.height();
    spec.x = image.x;
    spec.y = mirroredRow(image.y + h - 1, spec);
    spec.attribute("PixelAspectRatio", static_cast<float>(image.pixelAspect));
  }
  // What it holds, so that a reader need not guess.
  nameEncoding(spec, format->oiioName, *fileEncoding(file, colour).encoding);
  const std::vector<unsigned char> encoded = encode(path, *format, spec, coded);
  replaceFile(path, encoded.data(), encoded.size());
}

}  // namespace ofxhost
