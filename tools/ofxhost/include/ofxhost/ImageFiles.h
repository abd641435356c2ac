#pragma once
// Image files through OpenImageIO: any format it reads comes in as an
// RgbaImage; the output format follows the file's extension.
//
// Reading takes the R, G, B and A channels (a Y-only file reads as grey, a
// missing alpha as 1), the data and display windows and the pixel aspect
// ratio. What the samples hold is the file's colour encoding: the one the
// caller names, else the one its header names (as this host writes it, a
// colour interop ID), else the format's convention: float samples (EXR,
// float TIFF) scene-linear in the gamut an EXR's chromaticities name
// (Rec.709, ACES AP0 or AP1; Rec.709 without them), integer samples (PNG,
// JPEG, 8/16-bit TIFF, DPX) display values, sRGB-encoded Rec.709. A DPX
// whose header gives linear light in no gamut named is scene-linear Rec.709,
// as an EXR without chromaticities is; one giving a log transfer (printing
// density, logarithmic), or linear light in a gamut other than Rec.709, is
// refused unless the caller names what it holds. They are converted into
// the encoding the caller holds its pixels in, colour multiplied by alpha
// (associated, as OpenFX images are); a file storing it straight (PNG, TIFF
// marked so) is converted first and then multiplied.
//
// Writing: every file names the encoding it holds in its header
// (src/images/HeaderColour.h). .exr is RGBA, half or float, associated alpha, with the
// data and display windows, the pixel aspect ratio and, for a scene-linear
// encoding, its chromaticities. .png (8-bit) and .tif/.tiff (16-bit) are RGBA with
// straight alpha (the colour divided by alpha, then encoded) when the
// picture has alpha, RGB when it is an RGB picture;
// .jpg/.jpeg (8-bit) and .dpx (10-bit) are RGB, the colour as it shows over
// black. Colours in integer files are clamped to [0, 1] after the conversion
// into the file's encoding. Any other extension is refused. Every file is
// written to a temporary file beside the target (beside the file a symbolic
// link leads to, for a link) and renamed over it only once written and
// closed, so a failed write leaves the target as it was.
#include <memory>
#include <optional>
#include <string>

#include "ofxhost/ColourEncoding.h"
#include "ofxhost/RgbaImage.h"

namespace ofxhost {

enum class ExrPixels { Half, Float };

// The encodings pixels cross between: the caller's pixels are in `host`; the
// file holds `file`, or what its format holds by convention when unset.
struct ImageColour {
  Encoding host = Encoding::LinearRec709;
  std::optional<Encoding> file;
};

// Where a file's picture is, without its pixels: its data and display
// windows (y up, as RgbaImage has them) and pixel aspect ratio.
struct ImageFrame {
  PixelWindow data, display;
  double pixelAspect = 1.0;
};

// What a file holds, and why: as its header names it, else by its format's
// convention, by its samples (and an OpenEXR file's chromaticities) when
// the file can be opened, else by its name. None, and why, for a file whose
// header says what no encoding here is (a DPX's printing density transfer,
// chromaticities of a gamut this host does not know): it cannot be read
// without saying what it holds.
struct StoredEncoding {
  std::optional<Encoding> encoding;
  std::string why;  // "by its header: colorInteropID lin_ap1_scene", "by its chromaticities", ...; else why none
};

// A file opened once for all that is asked of it: where its picture is,
// what it holds and its pixels. Each throws Error, one line naming the
// file, on any failure.
class ImageFile {
 public:
  explicit ImageFile(const std::string& path);
  ImageFile(ImageFile&&) noexcept;
  ImageFile& operator=(ImageFile&&) noexcept;
  ~ImageFile();

  const std::string& path() const { return path_; }
  ImageFrame frame() const;
  StoredEncoding storedEncoding() const;
  RgbaImage read(const ImageColour& colour = {});

 private:
  struct Open;
  std::string path_;
  std::unique_ptr<Open> open_;
};

// Each opens the file for the one thing.
RgbaImage readImage(const std::string& path, const ImageColour& colour = {});
ImageFrame readImageFrame(const std::string& path);
StoredEncoding storedEncoding(const std::string& path);

// Throws Error, one line naming the file, on any failure; the target is
// then as it was before.
void writeImage(const std::string& path, const RgbaImage& image, ExrPixels exrPixels = ExrPixels::Half,
                const ImageColour& colour = {});

// What a file holds by its name's convention: OpenEXR (and any name not
// listed) scene-linear with Rec.709 primaries, the format's default when no
// chromaticities are stored; the integer formats (PNG, JPEG, TIFF, DPX)
// display values, sRGB-encoded Rec.709.
Encoding fileConvention(const std::string& path);
// What a written file holds when nobody says: the input's encoding, except
// that an EXR holds a display-referred input as scene-linear Rec.709 and an
// 8-bit PNG or JPEG, for looking at, a scene-referred one through the sRGB
// display view.
Encoding outputConvention(const std::string& path, Encoding input);

// Whether writeImage knows the extension of `path` (case-insensitive).
bool isWritableImageName(const std::string& path);
// ".exr, .png, ..." for messages.
std::string writableImageExtensions();

}  // namespace ofxhost
