#pragma once
// The is-identity action: whether the plug-in, at this time and window,
// names a clip's image (at some time) as its output instead of rendering.
#include <optional>
#include <string>

#include "ofxCore.h"
#include "ofxhost/Render.h"

namespace ofxhost {

class Instance;

struct Identity {
  std::string clip;  // the clip whose image is the output
  double time = 0;   // at this time, the frame's own or another
};

// Nothing when the plug-in renders.
std::optional<Identity> identityOf(Instance& fx, const RenderArgs& args, const OfxRectI& window);

}  // namespace ofxhost
