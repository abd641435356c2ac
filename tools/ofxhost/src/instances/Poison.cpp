#include "Poison.h"

#include <cstring>

#include "ofxhost/Clip.h"

namespace ofxhost {

std::optional<std::size_t> unwrittenPixels(const unsigned char* data, int width, const OfxRectI& window,
                                           const PixelFormat& format) {
  if (format.depth != kOfxBitDepthFloat && format.depth != kOfxBitDepthHalf) return std::nullopt;
  const std::size_t componentBytes = static_cast<std::size_t>(bytesPerComponent(format.depth));
  const std::size_t pixelBytes = static_cast<std::size_t>(format.bytesPerPixel());
  unsigned char poison[4];
  std::memset(poison, kPoisonByte, sizeof poison);
  std::size_t count = 0;
  for (int y = window.y1; y < window.y2; ++y) {
    const unsigned char* p = data + (static_cast<std::size_t>(y) * width + window.x1) * pixelBytes;
    for (int x = window.x1; x < window.x2; ++x, p += pixelBytes) {
      for (std::size_t c = 0; c < pixelBytes; c += componentBytes) {
        if (std::memcmp(p + c, poison, componentBytes) == 0) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

}  // namespace ofxhost
