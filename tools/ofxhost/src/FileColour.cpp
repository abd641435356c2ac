#include "FileColour.h"

#include <algorithm>

#include "ofxhost/ColourConversion.h"
#include "ofxhost/Error.h"

namespace ofxhost {

std::optional<Encoding> fileEncoding(const FileColour& file, const ImageColour& colour) {
  if (colour.file) return *colour.file;
  if (!file.floatSamples) return Encoding::SrgbDisplay;
  if (!file.chromaticities) return Encoding::LinearRec709;
  return linearEncodingWith(*file.chromaticities);
}

std::string fileEncodingWhy(const FileColour& file, const ImageColour& colour) {
  if (colour.file) return "as given";
  if (!file.floatSamples) return "by its format: an image to look at";
  if (!file.chromaticities) return "by its format: scene-linear";
  return "by its chromaticities";
}

namespace {

Encoding known(const FileColour& file, const ImageColour& colour) {
  const std::optional<Encoding> e = fileEncoding(file, colour);
  if (!e) throw Error("the file's chromaticities name no gamut this host knows");
  return *e;
}

}  // namespace

void fileToHost(RgbaImage& image, const FileColour& file, const ImageColour& colour) {
  ColourConversion::between(known(file, colour), colour.host).apply(image);
}

void hostToFile(RgbaImage& image, const FileColour& file, const ImageColour& colour) {
  ColourConversion::between(colour.host, known(file, colour)).apply(image);
  if (file.floatSamples) return;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    if (i % 4 != 3) image.pixels[i] = std::clamp(image.pixels[i], 0.0f, 1.0f);
  }
}

}  // namespace ofxhost
