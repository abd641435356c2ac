#include "FileColour.h"

#include <algorithm>
#include <cstdio>

#include "ofxhost/ColourConversion.h"
#include "ofxhost/Error.h"

namespace ofxhost {

namespace {

std::string unknownChromaticities(const RgbPrimaries& p) {
  char text[200];
  std::snprintf(text, sizeof text,
                "its chromaticities (red %.4f %.4f, green %.4f %.4f, blue %.4f %.4f, white %.4f %.4f) name no gamut "
                "this host knows (Rec.709, ACES AP0, AP1)",
                p.red.x, p.red.y, p.green.x, p.green.y, p.blue.x, p.blue.y, p.white.x, p.white.y);
  return text;
}

}  // namespace

FileEncoding fileEncoding(const FileColour& file, const ImageColour& colour) {
  if (colour.file) return {*colour.file, "as given"};
  if (file.named) return {*file.named, "by its header: " + file.namedWhere};
  if (!file.namesNone.empty()) return {std::nullopt, file.namesNone};
  if (!file.floatSamples) return {Encoding::SrgbRec709, "by its format: display values"};
  if (!file.chromaticities) return {Encoding::LinearRec709, "by its format: scene-linear"};
  if (const std::optional<Encoding> e = linearEncodingWith(*file.chromaticities)) return {*e, "by its chromaticities"};
  return {std::nullopt, unknownChromaticities(*file.chromaticities)};
}

namespace {

Encoding known(const FileColour& file, const ImageColour& colour) {
  const FileEncoding e = fileEncoding(file, colour);
  if (!e.encoding) throw Error(e.why + ": say what it holds");
  return *e.encoding;
}

// Multiplies each pixel's colour by its alpha, or divides it (where alpha
// is above 0: a pixel with none has no colour to recover).
void associate(RgbaImage& image, bool multiply) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    const float alpha = image.pixels[i + 3];
    if (!multiply && !(alpha > 0.0f)) continue;
    for (std::size_t c = 0; c < 3; ++c) image.pixels[i + c] = multiply ? image.pixels[i + c] * alpha : image.pixels[i + c] / alpha;
  }
}

}  // namespace

void fileToHost(RgbaImage& image, const FileColour& file, const ImageColour& colour) {
  ColourConversion::between(known(file, colour), colour.host).apply(image);
  if (file.straightAlpha) associate(image, true);
}

void hostToFile(RgbaImage& image, const FileColour& file, const ImageColour& colour) {
  if (file.straightAlpha) associate(image, false);
  ColourConversion::between(colour.host, known(file, colour)).apply(image);
  if (file.floatSamples) return;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    if (i % 4 != 3) image.pixels[i] = std::clamp(image.pixels[i], 0.0f, 1.0f);
  }
}

}  // namespace ofxhost
