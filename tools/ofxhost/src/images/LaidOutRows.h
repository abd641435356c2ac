#pragma once
// An image's rows as a render hands them to a plug-in: the rows of the
// host's pixel packing (bottom row first, one right after the other), laid
// out with spare bytes after each row and in either order as a RowLayout
// asks, and gathered back.
#include <cstddef>

#include "ofxhost/Render.h"

namespace ofxhost {

class LaidOutRows {
 public:
  LaidOutRows(int width, int height, int bytesPerPixel, const RowLayout& layout);

  // The whole buffer the rows take.
  std::size_t bytes() const { return pitch_ * static_cast<std::size_t>(height_); }
  // kOfxImagePropRowBytes: from the start of a row to the start of the row
  // above it; negative when the top row comes first in memory.
  int rowBytes() const;
  // Where the bottom row starts in the buffer: the image's data pointer.
  std::size_t bottomRowOffset() const { return offsetOfRow(0); }
  // The layout is the packing itself: there is nothing to move.
  bool isPacked() const { return pitch_ == packedRow_ && !topRowFirst_; }

  // Packed rows into the layout, and back.
  void spread(const unsigned char* packed, unsigned char* laidOut) const;
  void gather(const unsigned char* laidOut, unsigned char* packed) const;

 private:
  std::size_t offsetOfRow(int y) const;

  std::size_t packedRow_;
  std::size_t pitch_;
  int height_;
  bool topRowFirst_;
};

}  // namespace ofxhost
