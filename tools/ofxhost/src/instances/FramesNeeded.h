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
  // The times each input is read at other than the frame's own, in order.
  std::map<std::string, std::vector<double>> otherTimes;
  std::string refusal;  // empty when the host can fetch them all
};

// Asked only of a plug-in that declares temporal clip access; others read
// each input at the frame's time alone.
FramesNeeded framesNeeded(Instance& fx, const RenderArgs& args, const std::vector<std::string>& inputClips);

}  // namespace ofxhost
