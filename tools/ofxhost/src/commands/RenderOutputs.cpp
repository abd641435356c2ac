#include "RenderOutputs.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>

namespace ofxhost::cli {

namespace {

void ensureFolder(const std::string& file) {
  std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) throw Error("cannot create folder " + parent.string() + ": " + ec.message());
}

// The source (at the output's size) left, the result right.
RgbaImage beforeAfter(const RgbaImage& source, const RgbaImage& result) {
  // The source as it is when it has the output's size: no copy of it.
  std::optional<RgbaImage> resized;
  if (source.width != result.width || source.height != result.height)
    resized = resize(source, result.width, result.height);
  const RgbaImage& left = resized ? *resized : source;
  RgbaImage both(2 * result.width, result.height);
  both.hasAlpha = result.hasAlpha;
  for (int y = 0; y < result.height; ++y) {
    std::copy(left.at(0, y), left.at(0, y) + 4 * result.width, both.at(0, y));
    std::copy(result.at(0, y), result.at(0, y) + 4 * result.width, both.at(result.width, y));
  }
  return both;
}

// The part of `image` an area names, top-down coordinates turned into the
// bottom-up rows. The default area is clipped to the image; one given must
// lie inside it (a frame of a sequence smaller than the first fails).
RgbaImage crop(const RgbaImage& image, std::optional<RenderOptions::Area> wanted) {
  if (wanted) {
    if (const std::string outside = wanted->outside(image.width, image.height); !outside.empty()) throw Error(outside);
  }
  RenderOptions::Area a = wanted.value_or(RenderOptions::Area{std::max(0, image.width / 2 - 320),
                                                              std::max(0, image.height / 2 - 180), 640, 360});
  const int x0 = std::min(a.x, image.width - 1), top = std::min(a.y, image.height - 1);
  const int w = std::min(a.width, image.width - x0), h = std::min(a.height, image.height - top);
  RgbaImage out(w, h);
  out.hasAlpha = image.hasAlpha;
  for (int row = 0; row < h; ++row) {
    const float* from = image.at(x0, image.height - 1 - (top + row));
    std::copy(from, from + 4 * static_cast<std::size_t>(w), out.at(0, h - 1 - row));
  }
  return out;
}

}  // namespace

void printMessage(const std::string& source, const Message& m) {
  std::cerr << onOneLine("ofxhost: " + source + ": " + m.type + (m.id.empty() ? "" : " [" + m.id + "]") + ": " + m.text)
            << std::endl;
}

FrameWriter::FrameWriter(const RenderOptions& o, const ColourRoute& colour, std::string pluginId,
                         std::string shownClip)
    : o_(o),
      colour_(colour),
      pluginId_(std::move(pluginId)),
      shownClip_(std::move(shownClip)),
      exrOut_(FramePattern::parse(o.exrOut)),
      pngOut_(FramePattern::parse(o.pngOut)),
      comparison_(FramePattern::parse(o.beforeAfter)),
      cropOut_(FramePattern::parse(o.crop)),
      progress_(o.frames.has_value(), o.frames ? o.frames->count() : 1) {
  if (shownClip_.empty() && !o.beforeAfter.empty()) {
    throw UsageError{"--before-after needs an input; the effect takes none"};
  }
}

double FrameWriter::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void FrameWriter::take(const RenderedFrame& f) {
  // Said with the frames written, each once: a render that fails before
  // it writes nothing, and says only why.
  const bool last = f.index + 1 == (o_.frames ? o_.frames->count() : 1);
  const std::vector<std::string> colourLines = colour_.saidWith(f.time, f.index == 0, last);
  if (!f.result.messages.empty() || f.outOfMemoryInFlight || !colourLines.empty()) progress_.interrupt(false);
  for (const std::string& line : colourLines) std::cerr << "ofxhost: " << line << std::endl;
  if (f.outOfMemoryInFlight) {
    std::cerr << "ofxhost: " << oneAtATimeNotice(f.time, o_.framesInFlight, f.outOfMemoryInFlight->summary())
              << std::endl;
  }
  for (const Message& m : f.result.messages) printMessage(pluginId_, m);
  try {
    writeFiles(f);
  } catch (const Error& e) {
    throw Error("render failed at frame " + formatDouble(f.time) + ": " + withoutLead(e.what()));
  }
  fastest_ = f.index == 0 ? f.milliseconds : std::min(fastest_, f.milliseconds);
  slowest_ = std::max(slowest_, f.milliseconds);
  sum_ += f.milliseconds;
  streams_.take(f.result);
  progress_.frameDone(f.time, f.index + 1, seconds(), f.milliseconds, f.framesInFlight);
}

// The source beside the result: an input with no frame at this time shows as
// what the plug-in got, nothing (transparent black).
std::shared_ptr<const RgbaImage> FrameWriter::shownSource(const RenderedFrame& f) const {
  const std::shared_ptr<const RgbaImage>& shown = f.inputs.at(shownClip_);
  if (shown) return shown;
  return std::make_shared<const RgbaImage>(f.result.output.width, f.result.output.height, 0, 0, 0, 0);
}

void FrameWriter::writeFiles(const RenderedFrame& f) {
  // Every picture is made (and the crop area checked against this frame's
  // size) before the first file is written: a frame that cannot have all
  // its files gets none.
  std::optional<RgbaImage> comparison, cropped;
  if (!o_.beforeAfter.empty()) comparison = beforeAfter(*shownSource(f), f.result.output);
  if (!o_.crop.empty()) cropped = crop(f.result.output, o_.cropArea);
  const long number = static_cast<long>(f.time);
  write(o_.exrOut, exrOut_, number, f.result.output);
  write(o_.pngOut, pngOut_, number, f.result.output);
  if (comparison) write(o_.beforeAfter, comparison_, number, *comparison);
  if (cropped) write(o_.crop, cropOut_, number, *cropped);
}

void FrameWriter::write(const std::string& option, const FramePattern& pattern, long number, const RgbaImage& image) {
  if (option.empty()) return;
  const std::string file = pattern.at(number);
  ensureFolder(file);
  writeImage(file, image, o_.exrPixels, colour_.output(option));
}

std::string FrameWriter::summary(std::size_t frames, double seconds, const FramesInFlight& inFlight) const {
  return summaryLine(frames, seconds, sum_ / static_cast<double>(frames), fastest_, slowest_, inFlight);
}

}  // namespace ofxhost::cli
