#pragma once
// `ofxhost render`: options and the run.
#include <optional>
#include <string>
#include <vector>

#include "ofxhost/Host.h"
#include "ofxhost/ImageFiles.h"
#include "ofxhost/RgbaImage.h"
#include "ofxhost/Sequence.h"

namespace ofxhost::cli {

// A command line the host cannot make sense of (exit status 2).
struct UsageError {
  std::string what;
};

struct RenderOptions {
  std::string bundle;
  std::string plugin;   // empty: the bundle's first plug-in
  std::string context;  // empty: Filter when the plug-in has it, else General
  // File names may hold a frame field (%04d, %d, ####), filled in with
  // each frame's number; then --frames is needed.
  std::string input;    // empty: the built-in test image
  std::string exrOut;   // none given: out.exr and out.png (out.%04d.* for --frames)
  std::string pngOut;
  std::string beforeAfter;  // the source left, the result right
  // --frames: a sequence, frame time = frame number, with progress and
  // timings on stderr. Unset: the one frame at --time, silently.
  std::optional<FrameRange> frames;
  int framesInFlight = 2;
  ExrPixels exrPixels = ExrPixels::Half;
  double time = 0;
  double scale = 1;
  TestImageOptions testImage;
  // Parameter edits in command-line order, so a press can undo an earlier set.
  struct Edit {
    bool press = false;
    std::string name;
    std::string value;
  };
  std::vector<Edit> edits;
};

// The arguments after "render".
RenderOptions parseRenderOptions(const std::vector<std::string>& args);

// Renders and writes the outputs; returns the exit status. The first
// failing frame stops the sequence (frames before it are written, none
// after) and prints one line, "ofxhost: render failed at frame T: <status>
// (<messages>)"; other failures throw Error.
int runRender(const RenderOptions& options, HostOptions hostOptions);

}  // namespace ofxhost::cli
