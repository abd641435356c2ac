#pragma once
// The images a frame's inputs are read from, each read only once the
// plug-in needs it: one the caller handed with the frame (at its time),
// else one fetched through RenderArgs::inputAt, kept for the frame.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ofxhost/Render.h"

namespace ofxhost {

class FrameImages {
 public:
  // `fed`: the input clips the host feeds, whose frames it can tell.
  FrameImages(const RenderArgs& args, const RenderInputs& given, const std::vector<std::string>& fed);

  // Null when the clip has no image then: a clip nobody feeds, a time
  // outside its input's frames. None when the render cannot tell: a fed
  // clip at another time, with nowhere to fetch it from.
  std::optional<const RgbaImage*> at(const std::string& clip, double time);

 private:
  struct Fetched {
    std::string clip;
    double time;
    std::shared_ptr<const RgbaImage> image;
  };
  const RenderArgs& args_;
  const RenderInputs& given_;
  const std::vector<std::string>& fed_;
  std::vector<Fetched> fetched_;
};

}  // namespace ofxhost
