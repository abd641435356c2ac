#pragma once
// The frames of its inputs a plug-in with temporal clip access reads to
// render one frame, as its frames-needed action says.
#include <map>
#include <string>
#include <vector>

#include "ofxhost/Render.h"

namespace ofxhost {

class Instance;

// Most frames of one clip the host fetches for a frame; a plug-in asking
// for more is refused rather than have the host read a whole clip.
constexpr std::size_t kMostFramesNeeded = 64;

struct FramesNeeded {
  // The times each input is read at, in order: the frame's own among them
  // only where the plug-in needs it.
  std::map<std::string, std::vector<double>> times;
  std::string refusal;  // empty when the host can fetch them all
};

// An empty range (its last frame before its first) names none of the clip,
// as a plug-in says it needs nothing of it. Asked only of a plug-in that
// declares temporal clip access; others read
// each input at the frame's time alone, as does a plug-in that leaves the
// answer to the host.
FramesNeeded framesNeeded(Instance& fx, const RenderArgs& args, const std::vector<std::string>& inputClips);

}  // namespace ofxhost
