#pragma once
// Image files through OpenImageIO: any format it reads comes in as an
// RgbaImage; the output format follows the file's extension.
//
// Reading takes the R, G, B and A channels (a Y-only file reads as grey, a
// missing alpha as 1), the data and display windows and the pixel aspect
// ratio. Files with float samples (EXR, float TIFF) are taken as they are;
// files with integer samples (PNG, JPEG, 8/16-bit TIFF, DPX) are taken as
// display-referred with the sRGB curve and made linear.
//
// Writing: .exr is scene-linear RGBA, half or float, with the data and display
// windows and the pixel aspect ratio; .png, .jpg/.jpeg (8-bit), .tif/.tiff
// (16-bit) and .dpx (10-bit) are display-referred RGB for looking at, each
// colour clamped to [0, 1] under the sRGB curve, alpha left out. Any other
// extension is refused. Every file is written to a temporary file beside the
// target and renamed over it only once written and closed, so a failed write
// leaves the target as it was.
#include <string>

#include "ofxhost/RgbaImage.h"

namespace ofxhost {

enum class ExrPixels { Half, Float };

// Throws Error, one line naming the file, on any failure.
RgbaImage readImage(const std::string& path);

// Throws Error, one line naming the file, on any failure; the target is
// then as it was before.
void writeImage(const std::string& path, const RgbaImage& image, ExrPixels exrPixels = ExrPixels::Half);

// Whether writeImage knows the extension of `path` (case-insensitive).
bool isWritableImageName(const std::string& path);
// ".exr, .png, ..." for messages.
std::string writableImageExtensions();

}  // namespace ofxhost
