#pragma once
// The one place where pixels cross between a file and the host, in both
// directions: a file's samples (already RGBA floats, bottom row first) become
// the host's scene-linear pixels on reading, and the host's pixels become
// the file's samples before writing.
#include <string>

#include "ofxhost/RgbaImage.h"

namespace ofxhost {

// What the file layer knows about a file's samples.
struct FileColour {
  std::string format;         // OpenImageIO's format name: "openexr", "png", ...
  bool floatSamples = false;  // stored as half or float rather than integers
  std::string colorSpace;     // the reader's "oiio:ColorSpace" hint; may be empty
};

// Float samples are taken as scene-linear as they are; integer samples as
// display-referred with the sRGB curve, made linear (alpha as it is).
void fileToHost(RgbaImage& image, const FileColour& file);

// The inverse for what a file of that kind holds: float files get the
// pixels as they are; integer files each colour clamped to [0, 1] under the
// sRGB curve (alpha as it is).
void hostToFile(RgbaImage& image, const FileColour& file);

}  // namespace ofxhost
