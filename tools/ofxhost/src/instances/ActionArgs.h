#pragma once
// The arguments every render action carries: the GPU API it renders with
// and the render's status (scale, sequential, interactive, draft).
#include "RenderPath.h"
#include "ofxhost/PropertySet.h"
#include "ofxhost/Render.h"

namespace ofxhost {

void setGpuArgs(PropertySet& in, const RenderPath& path, const RenderContext& ctx);
void setStatusArgs(PropertySet& in, const RenderArgs& args);

}  // namespace ofxhost
