#pragma once
// The region-of-definition and regions-of-interest actions for one render,
// in the output's pixel coordinates (canonical x is pixels times the pixel
// aspect ratio, both axes divided by the render scale).
#include <map>
#include <string>
#include <vector>

#include "ofxCore.h"
#include "ofxhost/Render.h"

namespace ofxhost {

class Instance;

// Where the output is defined; the plug-in's answer, or by default `frame`
// (the Source's). Pixels outside it are transparent black.
OfxRectI regionOfDefinition(Instance& fx, const RenderArgs& args, const OfxRectI& frame, double pixelAspect);

// What the plug-in reads of each input clip to render `window`; by default
// the window itself. An input whose region is empty is not read at all.
std::map<std::string, OfxRectI> regionsOfInterest(Instance& fx, const RenderArgs& args, const OfxRectI& window,
                                                  const std::vector<std::string>& inputClips, double pixelAspect);

OfxRectI intersection(const OfxRectI& a, const OfxRectI& b);
bool isEmpty(const OfxRectI& r);

}  // namespace ofxhost
