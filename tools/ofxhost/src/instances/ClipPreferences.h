#pragma once
// Each clip's pixel format for a render, as the clip preferences action
// settles it: the host's defaults first (the deepest depth both sides
// support; RGBA, else RGB, else Alpha, as the clip takes them), then what the
// plug-in asks for, checked against what the clip, the plug-in and the host
// support. The output takes the pixel aspect ratio the plug-in asks for; an
// input at another one than it has, another frame rate or fielding than the
// host's is refused: the host neither resamples inputs nor retimes. In the
// contexts whose plug-ins cannot change their clips' pixels (transition,
// retimer, paint) the host's choice stands, whatever the plug-in asks.
#include <map>
#include <string>
#include <vector>

#include "PixelFormat.h"
#include "ofxImageEffect.h"

namespace ofxhost {

class Instance;

struct ClipFormats {
  std::map<std::string, PixelFormat> byClip;  // the inputs given and the output
  double outputPixelAspect = 1.0;
  // Whether the output's colour is multiplied by alpha, as the plug-in says.
  std::string outputPremultiplication = kOfxImagePreMultiplied;
  std::string refusal;  // why the render cannot go on; empty when it can
};

// The format the host gives `clip` while the clip preferences have not
// said otherwise: the deepest depth both the plug-in and the host support,
// and RGBA, else RGB, else Alpha, as the clip takes them; kOfxBitDepthNone
// or kOfxImageComponentNone where there is none.
PixelFormat defaultFormat(Instance& fx, const std::string& clip);

// `inputAspects` holds each input's pixel aspect ratio, `pixelAspect` the
// frame's (the main input's, or the project's). A plug-in that takes one
// pixel aspect ratio only is refused inputs of several. The plug-in may set
// preferences for any of its clips; those for a clip not among the inputs
// are taken and left unused.
ClipFormats clipPreferences(Instance& fx, const std::map<std::string, double>& inputAspects, double pixelAspect);

}  // namespace ofxhost
