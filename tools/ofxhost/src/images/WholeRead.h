#pragma once
// Reading a file's picture so that a file cut short or damaged fails
// instead of reading as a picture with black or grey rows: every row (every
// row of tiles) is read on its own and the reader's error state checked
// after each, and a format whose reader does not notice missing bytes (DPX)
// has its length checked against what its header says the picture needs;
// a JPEG is decoded to its end marker first, which OpenImageIO's reader
// never reaches.
#include <OpenImageIO/imageio.h>

#include <functional>
#include <string>

namespace ofxhost {

// OpenImageIO's messages may run over several lines; ours are one.
std::string oneLine(std::string text);

// Hands each row of the file's picture, top row first, as float samples of
// all its channels, to `take(row, samples)`. Throws Error "cannot read PATH:
// <the reader's message>" on the first row that does not arrive whole.
void readEveryRow(OIIO::ImageInput& in, const std::string& path,
                  const std::function<void(int row, const float* samples)>& take);

// The bytes a DPX file's first image element needs at least, from its
// header: where its data starts plus all its samples; 0 when the header
// does not say (run-length encoded, or not a DPX header).
unsigned long long dpxBytesNeeded(const unsigned char* header, std::size_t size);

}  // namespace ofxhost
