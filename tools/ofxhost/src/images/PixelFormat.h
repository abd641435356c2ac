#pragma once
// A clip's pixel format (component type and components) and the packing of
// the host's float RGBA frames into it and back.
#include <string>
#include <vector>

#include "ofxImageEffect.h"
#include "ofxhost/RgbaImage.h"

namespace ofxhost {

struct PixelFormat {
  std::string depth = kOfxBitDepthFloat;
  std::string components = kOfxImageComponentRGBA;
  int bytesPerPixel() const;
  bool operator==(const PixelFormat& o) const { return depth == o.depth && components == o.components; }
};

// Tightly packed rows, bottom row first. Integer depths take each value
// clamped to [0, 1] and rounded; RGB drops alpha, Alpha keeps only it.
void packPixels(const RgbaImage& image, const PixelFormat& format, unsigned char* out);

// The inverse: RGB gets alpha 1, Alpha gets colour 0.
RgbaImage unpackPixels(const unsigned char* data, int width, int height, const PixelFormat& format);

}  // namespace ofxhost
