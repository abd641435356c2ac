// A DPX file's length as its header sets it out. OpenImageIO's DPX reader
// reads a file cut short without a word, so the host checks it.
#include <cstdint>

#include "WholeRead.h"

namespace ofxhost {

namespace {

// The header's fields, in the byte order its magic number gives.
class DpxHeader {
 public:
  DpxHeader(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  bool valid() const {
    return size_ >= kElementEnd && (magic(0) == 0x53445058u || magic(0) == 0x58504453u);  // "SDPX", "XPDS"
  }
  std::uint32_t u32(std::size_t at) const {
    const std::uint32_t v = magic(at);
    return bigEndian() ? v : (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
  }
  std::uint16_t u16(std::size_t at) const {
    const std::uint16_t v = static_cast<std::uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
    return bigEndian() ? v : static_cast<std::uint16_t>(v >> 8 | v << 8);
  }
  unsigned char u8(std::size_t at) const { return bytes_[at]; }

  static constexpr std::size_t kElementEnd = 780 + 72;  // the image header's first element

 private:
  std::uint32_t magic(std::size_t at) const {
    return static_cast<std::uint32_t>(bytes_[at]) << 24 | static_cast<std::uint32_t>(bytes_[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes_[at + 2]) << 8 | bytes_[at + 3];
  }
  bool bigEndian() const { return magic(0) == 0x53445058u; }

  const unsigned char* bytes_;
  std::size_t size_;
};

// Channels in an element, by its descriptor.
unsigned channelsOf(unsigned descriptor) {
  switch (descriptor) {
    case 50: return 3;                       // RGB
    case 51: case 52: return 4;              // RGBA, ABGR
    case 100: return 2;                      // CbYCrY 4:2:2, two samples a pixel
    case 101: return 3;                      // CbYaCrYa
    case 102: return 3;                      // CbYCr 4:4:4
    case 103: return 4;                      // CbYCrA
    default:
      if (descriptor >= 150 && descriptor <= 156) return descriptor - 148;  // user-defined 2 to 8
      return 1;                              // one component: R, G, B, A, Y, ...
  }
}

// The fewest bytes that hold `samples`: packed bit after bit, or (filled)
// 10-bit samples three to a 32-bit word and 12-bit ones one to 16 bits.
// Rows may be padded further; a bound that leaves that out never refuses a
// whole file.
unsigned long long dataBytes(unsigned long long samples, unsigned bits, unsigned packing) {
  if (packing != 0 && bits == 10) return (samples + 2) / 3 * 4;
  if (packing != 0 && bits == 12) return samples * 2;
  return (samples * bits + 7) / 8;
}

}  // namespace

unsigned long long dpxBytesNeeded(const unsigned char* header, std::size_t size) {
  const DpxHeader h(header, size);
  if (!h.valid()) return 0;
  const unsigned long long width = h.u32(772), height = h.u32(776);
  const std::size_t element = 780;
  const unsigned descriptor = h.u8(element + 20), bits = h.u8(element + 23);
  const unsigned packing = h.u16(element + 24), encoding = h.u16(element + 26);
  std::uint32_t offset = h.u32(element + 28);
  if (offset == 0 || offset == 0xffffffffu) offset = h.u32(4);
  std::uint32_t padding = h.u32(element + 32);
  if (padding == 0xffffffffu) padding = 0;
  if (encoding != 0 || bits == 0 || width == 0 || height == 0 || width > 1u << 20 || height > 1u << 20) return 0;
  return offset + dataBytes(width * height * channelsOf(descriptor), bits, packing) + (height - 1) * padding;
}

}  // namespace ofxhost
