#include "RenderInputs.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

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

// A single file is one picture, the same at every time: it is handed over
// at any time asked, and its clip's frame range is one frame, the same
// whatever is rendered.
constexpr OfxRangeD kStillFrames{0, 0};

// The frames a clip has: a numbered file's from the first to the last on
// disk (none on disk: the frames rendered, whose files then fail to read).
OfxRangeD framesOf(const ClipInput& input, OfxRangeD rendered) {
  if (!input.file.numbered()) return kStillFrames;
  return input.onDisk ? OfxRangeD{static_cast<double>(input.onDisk->first), static_cast<double>(input.onDisk->second)}
                      : rendered;
}

// The file a clip's picture is first taken from: its file at `frame`, or,
// when a numbered file has none there, the first of its sequence on disk.
std::string firstFile(const ClipInput& input, long frame) {
  const std::string file = input.file.at(frame);
  if (!input.file.numbered() || !input.onDisk || std::filesystem::exists(file)) return file;
  return input.file.at(input.onDisk->first);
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
  const bool hasSource = fx.findClip(kOfxImageEffectSimpleSourceClipName) != nullptr;
  if (!hasSource && !o.input.empty()) {
    throw UsageError{"plug-in " + fx.plugin().identifier() + " has no Source clip in " + fx.context() +
                     ": name the clip, -i CLIP=FILE"};
  }
  inputs_ = otherInputs(fx, o.clipInputs);
  if (hasSource) inputs_.insert(inputs_.begin(), {kOfxImageEffectSimpleSourceClipName, FramePattern::parse(o.input), nullptr});
  // Listed once, here: render threads then only read what was found.
  for (ClipInput& input : inputs_) {
    if (input.file.numbered()) input.onDisk = input.file.framesOnDisk();
  }
  // The file the project and what the inputs hold are taken from: -i, else
  // the first named input; none, the test image (or, without inputs, the
  // project --size makes).
  const std::string& primary = hasSource || o.clipInputs.empty() ? o.input : o.clipInputs.front().second;
  // Opened once: its picture, what it holds and, for a still, its pixels.
  if (!primary.empty()) primaryFile_.emplace(firstFile(inputs_.front(), static_cast<long>(firstTime)));
  firstTime_ = firstTime;
}

ClipFeeds RenderInputs::clipFeeds(const std::vector<double>& times) const {
  const OfxRangeD rendered{*std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end())};
  auto aspectOf = [&](const std::string& file) {
    if (file.empty()) return 1.0;  // the test image
    if (primaryFile_ && file == primaryFile_->path()) return primaryFile_->frame().pixelAspect;
    return readImageFrame(file).pixelAspect;
  };
  ClipFeeds feeds;
  for (const ClipInput& input : inputs_) {
    feeds[input.clip] = ClipFeed{aspectOf(firstFile(input, static_cast<long>(rendered.min))), framesOf(input, rendered)};
  }
  return feeds;
}

void RenderInputs::feed(const RenderOptions& o, const ColourRoute& colour) {
  // A still (the test image or one file) is read once and feeds every frame;
  // a numbered input is read frame by frame on the render threads, where
  // the plug-in needs it.
  for (ClipInput& input : inputs_) {
    if (input.clip == kOfxImageEffectSimpleSourceClipName && o.input.empty()) {
      input.still = std::make_shared<const RgbaImage>(testImage(o, colour.inputEncoding(), colour.effectEncoding()));
    }
    if (input.still || input.file.numbered()) continue;
    const std::string file = input.file.at(0);
    const InputColour& reading = colour.inputs();
    input.still = std::make_shared<const RgbaImage>(primaryFile_ && file == primaryFile_->path()
                                                        ? reading.read(input.clip, *primaryFile_, firstTime_)
                                                        : reading.read(input.clip, file, firstTime_));
  }
  primaryFile_.reset();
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
