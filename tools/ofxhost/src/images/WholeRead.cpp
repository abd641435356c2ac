#include "WholeRead.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "JpegScanCheck.h"
#include "ofxhost/Error.h"

namespace ofxhost {

namespace {

std::string readerMessage(OIIO::ImageInput& in, int row) {
  const std::string text = in.geterror();
  return text.empty() ? "row " + std::to_string(row) + " of its picture cannot be read" : oneLine(text);
}

// A DPX file shorter than its header says its picture is.
void checkDpxLength(const std::string& path) {
  std::vector<unsigned char> header(1024);
  std::ifstream file(path, std::ios::binary);
  file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  const unsigned long long needed = dpxBytesNeeded(header.data(), static_cast<std::size_t>(file.gcount()));
  std::error_code ec;
  const unsigned long long holds = std::filesystem::file_size(path, ec);
  if (!ec && needed > holds) {
    throw Error("cannot read " + path + ": the file is cut short: it holds " + std::to_string(holds) +
                " bytes, its picture needs " + std::to_string(needed));
  }
}

}  // namespace

std::string oneLine(std::string text) {
  text = onOneLine(std::move(text));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? "OpenImageIO gave no reason" : text;
}

void readEveryRow(OIIO::ImageInput& in, const std::string& path,
                  const std::function<void(int row, const float* samples)>& take) {
  const OIIO::ImageSpec spec = in.spec();
  const std::string format = in.format_name();
  if (format == "dpx") checkDpxLength(path);
  if (format == "jpeg") checkJpegScan(path);
  // Rows in bands: one row of a scanline file (the readers check each row
  // they decode on their own, not always a band of them), one row of tiles
  // of a tiled one.
  const int band = spec.tile_width > 0 ? std::max(spec.tile_height, 1) : 1;
  const std::size_t rowSamples = static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(spec.nchannels);
  std::vector<float> samples(rowSamples * static_cast<std::size_t>(band));
  for (int top = 0; top < spec.height; top += band) {
    const int rows = std::min(band, spec.height - top);
    const int y0 = spec.y + top, y1 = y0 + rows;
    const bool read = spec.tile_width > 0
                          ? in.read_tiles(0, 0, spec.x, spec.x + spec.width, y0, y1, spec.z, spec.z + 1, 0,
                                          spec.nchannels, OIIO::TypeDesc::FLOAT, samples.data())
                          : in.read_scanlines(0, 0, y0, y1, spec.z, 0, spec.nchannels, OIIO::TypeDesc::FLOAT,
                                              samples.data());
    if (!read || in.has_error()) throw Error("cannot read " + path + ": " + readerMessage(in, top));
    for (int r = 0; r < rows; ++r) take(top + r, &samples[rowSamples * static_cast<std::size_t>(r)]);
  }
}

}  // namespace ofxhost
