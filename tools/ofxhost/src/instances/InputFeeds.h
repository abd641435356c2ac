#pragma once
// The inputs of a render fed for as long as it runs, so that every action
// of it (begin-sequence, the clip preferences, is-identity, the regions,
// the render, end-sequence) sees them connected, whether or not the caller
// fed them when it created the instance.
#include <string>
#include <vector>

#include "ofxhost/Instance.h"

namespace ofxhost {

class InputFeeds {
 public:
  // Each input at its pixel aspect ratio, over the sequence's frames (the
  // frame's alone outside a sequence).
  InputFeeds(Instance& fx, const RenderArgs& args, const RenderInputs& inputs);
  ~InputFeeds();
  InputFeeds(const InputFeeds&) = delete;
  InputFeeds& operator=(const InputFeeds&) = delete;

 private:
  Instance& fx_;
  std::vector<std::string> fed_;
};

}  // namespace ofxhost
