#include "FileColour.h"

namespace ofxhost {

namespace {

template <typename Curve>
void applyToColour(RgbaImage& image, Curve curve) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) image.pixels[i + c] = curve(image.pixels[i + c]);
  }
}

}  // namespace

void fileToHost(RgbaImage& image, const FileColour& file) {
  if (!file.floatSamples) applyToColour(image, displayToLinear);
}

void hostToFile(RgbaImage& image, const FileColour& file) {
  if (!file.floatSamples) applyToColour(image, linearToDisplay);
}

}  // namespace ofxhost
