#pragma once
// The one place where pixels cross between a file and the host, in both
// directions: a file's samples (already RGBA floats, bottom row first) are
// converted from the file's colour encoding into the host's on reading, and
// the host's pixels into the file's before writing.
#include <optional>
#include <string>

#include "ofxhost/ImageFiles.h"
#include "ofxhost/RgbaImage.h"

namespace ofxhost {

// What the file layer knows about a file's samples.
struct FileColour {
  bool floatSamples = false;  // stored as half or float rather than integers
  std::optional<RgbPrimaries> chromaticities;  // an OpenEXR file's primaries and white, when it says
  // Colour stored apart from alpha (straight, unassociated), as PNG always
  // and TIFF may have it; the host holds it multiplied by alpha (associated,
  // premultiplied), as OpenFX images are.
  bool straightAlpha = false;
  // The encoding its header names, and where it names it
  // ("colorInteropID ocio:arrilogc3_awg3_scene").
  std::optional<Encoding> named;
  std::string namedWhere;
  // What its header says that names no encoding here (a DPX's printing
  // density transfer), so that it cannot be read without being told.
  std::string namesNone;
};

// What the file holds: as the caller says; else as its header names it;
// else integer samples display values (sRGB-encoded Rec.709), float samples
// scene-linear in the gamut their chromaticities name (Rec.709, OpenEXR's
// default, without them). None, and why, for a header that says what no
// encoding here is (a DPX's printing density transfer, chromaticities of a
// gamut this host does not know).
struct FileEncoding {
  std::optional<Encoding> encoding;
  std::string why;  // "as given", "by its header: ...", "by its format: display values", ...; else why none
};
FileEncoding fileEncoding(const FileColour& file, const ImageColour& colour);

// From the file's encoding into the host's (alpha as it is); the file's
// encoding must be known. Straight colour is converted first and then
// multiplied by alpha, since a colour conversion applies to the colour a
// pixel has, not to its share of it.
void fileToHost(RgbaImage& image, const FileColour& file, const ImageColour& colour);

// From the host's encoding into the file's, the colour divided by alpha
// first for a file that stores it straight (where alpha is above 0); integer
// files then each colour clamped to [0, 1] (alpha as it is).
void hostToFile(RgbaImage& image, const FileColour& file, const ImageColour& colour);

}  // namespace ofxhost
