#pragma once
// The one place where pixels cross between a file and the host, in both
// directions: a file's samples (already RGBA floats, bottom row first) are
// converted from the file's colour encoding into the host's on reading, and
// the host's pixels into the file's before writing.
#include <string>

#include "ofxhost/ImageFiles.h"
#include "ofxhost/RgbaImage.h"

namespace ofxhost {

// What the file layer knows about a file's samples.
struct FileColour {
  std::string format;         // OpenImageIO's format name: "openexr", "png", ...
  bool floatSamples = false;  // stored as half or float rather than integers
  std::string colorSpace;     // the reader's "oiio:ColorSpace" hint; may be empty
};

// What the file holds: as the caller says, else float samples scene-linear
// Rec.709 and integer samples the sRGB display view.
Encoding fileEncoding(const FileColour& file, const ImageColour& colour);

// From the file's encoding into the host's (alpha as it is).
void fileToHost(RgbaImage& image, const FileColour& file, const ImageColour& colour);

// From the host's encoding into the file's; integer files then each colour
// clamped to [0, 1] (alpha as it is).
void hostToFile(RgbaImage& image, const FileColour& file, const ImageColour& colour);

}  // namespace ofxhost
