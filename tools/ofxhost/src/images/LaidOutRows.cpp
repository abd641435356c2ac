#include "LaidOutRows.h"

#include <cstring>

namespace ofxhost {

LaidOutRows::LaidOutRows(int width, int height, int bytesPerPixel, const RowLayout& layout)
    : packedRow_(static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel)),
      pitch_(packedRow_ + static_cast<std::size_t>(layout.padding)),
      height_(height),
      topRowFirst_(layout.topRowFirst) {}

int LaidOutRows::rowBytes() const {
  const int pitch = static_cast<int>(pitch_);
  return topRowFirst_ ? -pitch : pitch;
}

std::size_t LaidOutRows::offsetOfRow(int y) const {
  return static_cast<std::size_t>(topRowFirst_ ? height_ - 1 - y : y) * pitch_;
}

void LaidOutRows::spread(const unsigned char* packed, unsigned char* laidOut) const {
  // The spare bytes hold a pattern a plug-in reading them would show.
  std::memset(laidOut, 0x7f, bytes());
  for (int y = 0; y < height_; ++y) {
    std::memcpy(laidOut + offsetOfRow(y), packed + static_cast<std::size_t>(y) * packedRow_, packedRow_);
  }
}

void LaidOutRows::gather(const unsigned char* laidOut, unsigned char* packed) const {
  for (int y = 0; y < height_; ++y) {
    std::memcpy(packed + static_cast<std::size_t>(y) * packedRow_, laidOut + offsetOfRow(y), packedRow_);
  }
}

}  // namespace ofxhost
