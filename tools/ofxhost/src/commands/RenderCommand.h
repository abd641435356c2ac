#pragma once
// `ofxhost render`: options and the run.
#include <optional>
#include <string>
#include <vector>

#include "Usage.h"
#include "ofxhost/ColourEncoding.h"
#include "ofxhost/Host.h"
#include "ofxhost/ImageFiles.h"
#include "ofxhost/RgbaImage.h"
#include "ofxhost/Sequence.h"

namespace ofxhost::cli {

struct RenderOptions {
  std::string bundle;
  std::string plugin;   // empty: the bundle's first plug-in
  std::string context;  // empty: Filter when the plug-in has it, else General
  // --gpu: false renders every plug-in through its CPU path (one without
  // is refused); true uses CUDA where the plug-in declares it.
  bool cuda = true;
  // File names may hold a frame field (%04d, %d, ####), filled in with
  // each frame's number; then --frames is needed.
  std::string input;    // empty: the built-in test image
  // -i CLIP=FILE for the effect's other input clips, in command-line order;
  // read as -i is, frame field included.
  std::vector<std::pair<std::string, std::string>> clipInputs;
  std::string exrOut;   // none given: out.exr and out.png (out.%04d.* for --frames)
  std::string pngOut;
  std::string beforeAfter;  // the source left, the result right
  std::string crop;         // a 1:1 view of part of the result
  struct Area {
    int x = 0, y = 0, width = 0, height = 0;  // y from the top, as one looks at it
    // Why the area is not all inside a picture of that size; empty when it is.
    std::string outside(int pictureWidth, int pictureHeight) const;
  };
  std::optional<Area> cropArea;  // unset: the middle of the frame
  // What -i holds (unset: its format's convention), what the effect takes
  // (unset: what its colour settings say) and what -o holds (unset: what
  // the input held, scene-linear for a display-referred input).
  std::optional<Encoding> inputEncoding, working, outputEncoding;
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
