#include "InputFeeds.h"

namespace ofxhost {

InputFeeds::InputFeeds(Instance& fx, const RenderArgs& args, const RenderInputs& inputs) : fx_(fx) {
  const OfxRangeD frames = args.hasFrameRange ? args.frameRange : OfxRangeD{args.time, args.time};
  try {
    for (const auto& in : inputs) {
      fx.feed(in.first, ClipFeed{in.second != nullptr ? in.second->pixelAspect : 1.0, frames});
      fed_.push_back(in.first);
    }
  } catch (...) {
    for (const std::string& clip : fed_) fx_.endFeed(clip);
    throw;
  }
}

InputFeeds::~InputFeeds() {
  for (const std::string& clip : fed_) fx_.endFeed(clip);
}

}  // namespace ofxhost
