#pragma once
// Each clip's pixel format for a render, as the clip preferences action
// settles it: the host's defaults first (the deepest depth both sides
// support; RGBA, else RGB, else Alpha, as the clip takes them), then what the
// plug-in asks for, checked against what the clip, the plug-in and the host
// support.
#include <map>
#include <string>
#include <vector>

#include "PixelFormat.h"

namespace ofxhost {

class Instance;

struct ClipFormats {
  std::map<std::string, PixelFormat> byClip;  // the inputs given and the output
  std::string refusal;                        // why the render cannot go on; empty when it can
};

ClipFormats clipPreferences(Instance& fx, const std::vector<std::string>& inputClips);

}  // namespace ofxhost
