#include "RenderInputs.h"

#include <algorithm>
#include <cmath>

namespace ofxhost::cli {

namespace {

// The effect's input clips other than Source, each fed from its -i CLIP=FILE;
// one the effect cannot do without and nothing feeds, or one it has not, is
// a usage error naming it.
std::vector<ClipInput> otherInputs(const Effect& fx, const std::vector<std::pair<std::string, std::string>>& given) {
  std::vector<ClipInput> inputs;
  for (const auto& g : given) {
    if (fx.findClip(g.first) == nullptr || g.first == kOfxImageEffectOutputClipName) {
      throw UsageError{"plug-in " + fx.plugin().identifier() + " has no input clip " + g.first + " in " + fx.context()};
    }
    inputs.push_back({g.first, FramePattern::parse(g.second), nullptr});
  }
  for (const auto& c : fx.clips()) {
    const std::string& name = c->name();
    if (name == kOfxImageEffectOutputClipName || name == kOfxImageEffectSimpleSourceClipName) continue;
    const bool fed = std::any_of(given.begin(), given.end(), [&](const auto& g) { return g.first == name; });
    if (!fed && c->props().getInt(kOfxImageClipPropOptional) == 0) {
      throw UsageError{"clip " + name + " needs an input: give -i " + name + "=FILE"};
    }
  }
  return inputs;
}

// The built-in scene, encoded as the input says it is, then as the effect
// takes it.
RgbaImage testImage(const RenderOptions& o, Encoding holds, Encoding effect) {
  TestImageOptions linear = o.testImage;
  linear.logC3 = false;
  RgbaImage image = makeTestImage(linear);
  ColourConversion::between(Encoding::LinearRec709, holds).apply(image);
  ColourConversion::between(holds, effect).apply(image);
  return image;
}

// The image of `input` at `time`: its still, or its file for that frame.
std::shared_ptr<const RgbaImage> frameOf(const ClipInput& input, double time, const InputColour& colour) {
  if (input.still) return input.still;
  const std::string file = input.file.at(static_cast<long>(std::floor(time)));
  return std::make_shared<const RgbaImage>(colour.read(input.clip, file, time));
}

}  // namespace

RenderInputs::RenderInputs(const RenderOptions& o, const Effect& fx, double firstTime) {
  // The plain -i (or the test image) feeds Source; an effect without one
  // (a transition, a generator) takes only named inputs.
  hasSource_ = fx.findClip(kOfxImageEffectSimpleSourceClipName) != nullptr;
  if (!hasSource_ && !o.input.empty()) {
    throw UsageError{"plug-in " + fx.plugin().identifier() + " has no Source clip in " + fx.context() +
                     ": name the clip, -i CLIP=FILE"};
  }
  inputs_ = otherInputs(fx, o.clipInputs);
  // The file the project and what the inputs hold are taken from: -i, else
  // the first named input; none, the test image (or, without inputs, the
  // project --size makes).
  primary_ = hasSource_ || o.clipInputs.empty() ? o.input : o.clipInputs.front().second;
  // Opened once: its picture, what it holds and, for a still, its pixels.
  if (!primary_.empty()) primaryFile_.emplace(FramePattern::parse(primary_).at(static_cast<long>(firstTime)));
  firstTime_ = firstTime;
}

ClipFeeds RenderInputs::clipFeeds(const std::vector<double>& times) const {
  const OfxRangeD frames{*std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end())};
  auto aspectOf = [&](const std::string& file) {
    if (file.empty()) return 1.0;  // the test image
    if (primaryFile_ && file == primaryFile_->path()) return primaryFile_->frame().pixelAspect;
    return readImageFrame(file).pixelAspect;
  };
  const long first = static_cast<long>(frames.min);
  ClipFeeds feeds;
  if (hasSource_) feeds[kOfxImageEffectSimpleSourceClipName] = ClipFeed{aspectOf(primaryFile_ ? primaryFile_->path() : ""), frames};
  for (const ClipInput& input : inputs_) feeds[input.clip] = ClipFeed{aspectOf(input.file.at(first)), frames};
  return feeds;
}

void RenderInputs::feed(const RenderOptions& o, const ColourRoute& colour) {
  // A still (the test image or one file) is read once and feeds every frame;
  // a numbered input is read frame by frame on the render threads.
  if (hasSource_) {
    ClipInput source{kOfxImageEffectSimpleSourceClipName, FramePattern::parse(o.input), nullptr};
    if (o.input.empty()) {
      source.still = std::make_shared<const RgbaImage>(testImage(o, colour.inputEncoding(), colour.effectEncoding()));
    }
    inputs_.insert(inputs_.begin(), std::move(source));
  }
  for (ClipInput& input : inputs_) {
    // Listed once, here: render threads then only read what was found.
    if (input.file.numbered()) input.onDisk = input.file.framesOnDisk();
    if (input.still || input.file.numbered()) continue;
    const std::string file = input.file.at(0);
    const InputColour& reading = colour.inputs();
    input.still = std::make_shared<const RgbaImage>(primaryFile_ && file == primaryFile_->path()
                                                        ? reading.read(input.clip, *primaryFile_, firstTime_)
                                                        : reading.read(input.clip, file, firstTime_));
  }
  primaryFile_.reset();
}

FrameInputs RenderInputs::at(double time, const InputColour& colour) const {
  FrameInputs frame;
  for (const ClipInput& input : inputs_) frame[input.clip] = frameOf(input, time, colour);
  return frame;
}

std::shared_ptr<const RgbaImage> RenderInputs::clipAt(const std::string& clip, double time,
                                                      const InputColour& colour) const {
  for (const ClipInput& input : inputs_) {
    if (input.clip != clip) continue;
    const auto frame = static_cast<long>(std::floor(time));
    const bool outside = input.file.numbered() && !input.still &&
                         (!input.onDisk || frame < input.onDisk->first || frame > input.onDisk->second);
    return outside ? nullptr : frameOf(input, time, colour);
  }
  return nullptr;
}

}  // namespace ofxhost::cli
