#include "FileColour.h"

#include <algorithm>

#include "ofxhost/ColourConversion.h"

namespace ofxhost {

Encoding fileEncoding(const FileColour& file, const ImageColour& colour) {
  if (colour.file) return *colour.file;
  return file.floatSamples ? Encoding::LinearRec709 : Encoding::SrgbDisplay;
}

void fileToHost(RgbaImage& image, const FileColour& file, const ImageColour& colour) {
  ColourConversion::between(fileEncoding(file, colour), colour.host).apply(image);
}

void hostToFile(RgbaImage& image, const FileColour& file, const ImageColour& colour) {
  ColourConversion::between(colour.host, fileEncoding(file, colour)).apply(image);
  if (file.floatSamples) return;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    if (i % 4 != 3) image.pixels[i] = std::clamp(image.pixels[i], 0.0f, 1.0f);
  }
}

}  // namespace ofxhost
