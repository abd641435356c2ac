#pragma once
// The clip preferences a render settles and its frames use. As in a host
// whose inputs are wired before it renders, they are asked before a render
// or sequence begins, from the inputs fed (once every input the effect
// cannot do without is fed; the action is never called before), and hold
// for its frames; a frame whose inputs differ from those, or one rendered
// outside such a render, asks them itself. Asking hands the clips what they
// settle: each input its depth and components, the Output clip its format,
// premultiplication and pixel aspect ratio.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClipPreferences.h"
#include "PixelFormat.h"
#include "ofxhost/Render.h"

namespace ofxhost {

class Instance;

// What the preferences are asked with.
struct PreferencesAsked {
  std::map<std::string, double> inputAspects;  // each input's pixel aspect ratio
  double pixelAspect = 1.0;                    // the frame's
  std::optional<PixelFormat> forcedOutput;     // the output's, whatever the plug-in asks
  bool operator==(const PreferencesAsked& o) const {
    return inputAspects == o.inputAspects && pixelAspect == o.pixelAspect && forcedOutput == o.forcedOutput;
  }
};

struct SettledPreferences {
  PreferencesAsked asked;
  ClipFormats formats;  // with the forced output format in place of the plug-in's
};

// The output format a render forces (RenderArgs::outputDepth and
// outputComponents); none when the clip preferences decide.
std::optional<PixelFormat> forcedOutput(const RenderArgs& args);

// Settles the preferences before a render or sequence begins and keeps them
// for its frames until it ends.
class RenderPreferences {
 public:
  RenderPreferences(Instance& fx, const RenderArgs& args);
  ~RenderPreferences();
  RenderPreferences(const RenderPreferences&) = delete;
  RenderPreferences& operator=(const RenderPreferences&) = delete;

  // Why the render cannot go on, reported as a frame's refusal is; none
  // when it can, or when they were not asked here.
  const std::optional<RenderResult>& refusal() const { return refusal_; }
  // What was posted while they were asked (the plug-in's messages).
  const std::vector<Message>& messages() const { return messages_; }

  // A frame's preferences: those its render settled when asked alike, else
  // asked now. One clip preferences action at a time on an instance.
  static std::shared_ptr<const SettledPreferences> forFrame(Instance& fx, const PreferencesAsked& asked);

 private:
  static std::shared_ptr<const SettledPreferences> ask(Instance& fx, const PreferencesAsked& asked);

  Instance& fx_;
  std::shared_ptr<const SettledPreferences> settled_;
  std::optional<RenderResult> refusal_;
  std::vector<Message> messages_;
};

}  // namespace ofxhost
