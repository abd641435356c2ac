/*
 * Describes where a frame sits and shapes the rendered output to it. The frame's placement comes
 * from an input image or from the project properties, and its pixel size comes from scaling those
 * dimensions. The output takes the picture's windows only when its size matches. Pixels outside
 * the region of definition are zeroed, and straight colour is multiplied by alpha.
 */
#include "FramePicture.h"

#include <algorithm>
#include <cmath>

#include "ofxImageEffect.h"
#include "ofxhost/Instance.h"

namespace ofxhost {

Picture pictureOf(const RgbaImage& image) {
  return {image.width, image.height, image.x, image.y, image.display, image.pixelAspect};
}

Picture projectPicture(const Instance& fx) {
  const PropertySet& p = fx.props();
  const double aspect = p.getDouble(kOfxImageEffectPropProjectPixelAspectRatio);
  Picture picture;
  picture.pixelAspect = aspect > 0 ? aspect : 1.0;
  // Only the horizontal extent is divided by the pixel aspect: a project 1920 wide at aspect 2.0
  // gives 960 pixels, while height and y offset stay as given.
  picture.width = static_cast<int>(std::lround(p.getDouble(kOfxImageEffectPropProjectSize, 0) / picture.pixelAspect));
  picture.height = static_cast<int>(std::lround(p.getDouble(kOfxImageEffectPropProjectSize, 1)));
  picture.x = static_cast<int>(std::lround(p.getDouble(kOfxImageEffectPropProjectOffset, 0) / picture.pixelAspect));
  picture.y = static_cast<int>(std::lround(p.getDouble(kOfxImageEffectPropProjectOffset, 1)));
  picture.display = PixelWindow{picture.x, picture.y, picture.x + picture.width, picture.y + picture.height};
  return picture;
}

// The 1e-9 keeps a product that floating point puts a hair above a whole number from rounding up:
// 1920 at 0.5 gives 960, not 961.
int scaled(int size, double scale) { return std::max(1, static_cast<int>(std::ceil(size * scale - 1e-9))); }

RgbaImage placedLike(const Picture& picture, double pixelAspect, RgbaImage output) {
  output.pixelAspect = pixelAspect;
  // Only a full-scale output matches the picture's size; a scaled one keeps the windows it already
  // has.
  if (output.width == picture.width && output.height == picture.height) {
    output.x = picture.x;
    output.y = picture.y;
    output.display = picture.display;
  }
  return output;
}

RgbaImage outsideCleared(RgbaImage image, const OfxRectI& rod) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (x < rod.x1 || x >= rod.x2 || y < rod.y1 || y >= rod.y2) std::fill(image.at(x, y), image.at(x, y) + 4, 0.0f);
    }
  }
  return image;
}

void premultiply(RgbaImage& image) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    // Pixels are interleaved RGBA, so index i+3 is the alpha of the pixel whose colour starts at
    // i.
    for (int c = 0; c < 3; ++c) image.pixels[i + c] *= image.pixels[i + 3];
  }
}

}  // namespace ofxhost
