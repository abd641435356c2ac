#include "PixelFormat.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ofxhost/Clip.h"

namespace ofxhost {

int PixelFormat::bytesPerPixel() const { return bytesPerComponent(depth) * componentCount(components); }

namespace {

// Which of R, G, B, A each packed component is.
std::vector<int> channelsOf(const std::string& components) {
  if (components == kOfxImageComponentAlpha) return {3};
  if (components == kOfxImageComponentRGB) return {0, 1, 2};
  return {0, 1, 2, 3};
}

template <typename T>
T quantised(float v, float scale) {
  const float c = std::isnan(v) ? 0.0f : std::min(1.0f, std::max(0.0f, v));
  return static_cast<T>(std::lround(c * scale));
}

void put(float v, const std::string& depth, unsigned char* p) {
  if (depth == kOfxBitDepthFloat) {
    std::memcpy(p, &v, sizeof v);
  } else if (depth == kOfxBitDepthHalf) {
    const Imath::half h(v);
    std::memcpy(p, &h, sizeof h);
  } else if (depth == kOfxBitDepthShort) {
    const auto s = quantised<unsigned short>(v, 65535.0f);
    std::memcpy(p, &s, sizeof s);
  } else {
    *p = quantised<unsigned char>(v, 255.0f);
  }
}

float get(const unsigned char* p, const std::string& depth) {
  if (depth == kOfxBitDepthFloat) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  if (depth == kOfxBitDepthHalf) {
    Imath::half h;
    std::memcpy(&h, p, sizeof h);
    return static_cast<float>(h);
  }
  if (depth == kOfxBitDepthShort) {
    unsigned short s;
    std::memcpy(&s, p, sizeof s);
    return static_cast<float>(s) / 65535.0f;
  }
  return static_cast<float>(*p) / 255.0f;
}

}  // namespace

void packPixels(const RgbaImage& image, const PixelFormat& format, unsigned char* out) {
  if (format == PixelFormat{}) {
    std::memcpy(out, image.pixels.data(), image.bytes());
    return;
  }
  const std::vector<int> channels = channelsOf(format.components);
  const int bpc = bytesPerComponent(format.depth);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    for (int c : channels) {
      put(image.pixels[i + static_cast<std::size_t>(c)], format.depth, out);
      out += bpc;
    }
  }
}

RgbaImage unpackPixels(const unsigned char* data, int width, int height, const PixelFormat& format) {
  RgbaImage out(width, height, 0, 0, 0, 1);
  out.hasAlpha = format.components != kOfxImageComponentRGB;
  if (format == PixelFormat{}) {
    std::memcpy(out.pixels.data(), data, out.bytes());
    return out;
  }
  const std::vector<int> channels = channelsOf(format.components);
  const int bpc = bytesPerComponent(format.depth);
  for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
    for (int c : channels) {
      out.pixels[i + static_cast<std::size_t>(c)] = get(data, format.depth);
      data += bpc;
    }
  }
  return out;
}

}  // namespace ofxhost
