#include "FrameImages.h"

#include <algorithm>

namespace ofxhost {

FrameImages::FrameImages(const RenderArgs& args, const RenderInputs& given, const std::vector<std::string>& fed)
    : args_(args), given_(given), fed_(fed) {}

std::optional<const RgbaImage*> FrameImages::at(const std::string& clip, double time) {
  if (time == args_.time) {
    const auto given = given_.find(clip);
    if (given != given_.end()) return given->second;
  }
  for (const Fetched& f : fetched_) {
    if (f.clip == clip && f.time == time) return f.image.get();
  }
  const bool fed = std::find(fed_.begin(), fed_.end(), clip) != fed_.end();
  // Without a way to fetch, a fed clip's frame the caller did not hand over
  // cannot be told; a clip nobody feeds has none.
  if (!args_.inputAt) {
    if (fed) return std::nullopt;
    return nullptr;
  }
  std::shared_ptr<const RgbaImage> image = args_.inputAt(clip, time);
  if (image && image->empty()) image.reset();
  fetched_.push_back({clip, time, image});  // none kept too: asked once
  return image.get();
}

}  // namespace ofxhost
