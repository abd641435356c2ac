#pragma once
// Where an `ofxhost render` puts each rendered frame: the files asked for,
// in the encoding the colour route gives each, and the frame's timing.
#include <chrono>
#include <memory>
#include <string>

#include "ColourRoute.h"
#include "Progress.h"
#include "RenderCommand.h"
#include "StreamFigures.h"
#include "ofxhost/ofxhost.h"

namespace ofxhost::cli {

// Prints a plug-in's (or the host's) message on one line of stderr.
void printMessage(const std::string& source, const Message& m);

class FrameWriter {
 public:
  FrameWriter(const RenderOptions& o, const ColourRoute& colour, std::string pluginId, std::string shownClip);

  // Takes one frame, in frame order: says its messages (and, with the
  // first, the colour route), writes its files and counts its time.
  void take(const RenderedFrame& f);
  // Before the render's own lines: the progress bar is left standing.
  void finish() { progress_.interrupt(true); }

  // Since the writer was made, just before the render.
  double seconds() const;
  // The closing line of a sequence that took `seconds`.
  std::string summary(std::size_t frames, double seconds, const FramesInFlight& inFlight) const;
  // The line after it: the CUDA streams' figures; empty without them.
  std::string streamFigures() const { return streams_.line(); }

 private:
  std::shared_ptr<const RgbaImage> shownSource(const RenderedFrame& f) const;
  void writeFiles(const RenderedFrame& f);
  void write(const std::string& option, const FramePattern& pattern, long number, const RgbaImage& image);

  const RenderOptions& o_;
  const ColourRoute& colour_;
  const std::string pluginId_, shownClip_;
  const FramePattern exrOut_, pngOut_, comparison_, cropOut_;
  Progress progress_;
  double fastest_ = 0, slowest_ = 0, sum_ = 0;
  StreamFigures streams_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace ofxhost::cli
