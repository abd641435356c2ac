// The render path: device buffers, uploads and downloads on the context's
// stream, and the three render actions.
#include "ofxhost/Render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "ofxGPURender.h"
#include "ofxhost/Clip.h"
#include "ofxhost/Error.h"
#include "ofxhost/Host.h"
#include "ofxhost/Instance.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/PropertySchema.h"
#include "ClipPreferences.h"
#include "FramesNeeded.h"
#include "Regions.h"
#include "RenderPath.h"
#include "ThreadState.h"

namespace ofxhost {

std::string RenderResult::messageText() const {
  std::string text;
  for (const Message& m : messages) {
    if (m.text.empty()) continue;
    text += (text.empty() ? "" : "; ") + m.text;
  }
  return text;
}

std::string RenderResult::summary() const {
  std::string text = messageText();
  return statusName(status) + (text.empty() ? "" : " (" + text + ")");
}

RenderContext::RenderContext() {
  cudaError_t e = cudaStreamCreate(&stream_);
  if (e != cudaSuccess) throw Error(std::string("cudaStreamCreate failed: ") + cudaGetErrorName(e));
}

RenderContext::~RenderContext() {
  cudaStreamSynchronize(stream_);
  for (auto& b : device_) cudaFree(b.second.data);
  cudaStreamDestroy(stream_);
}

cudaError_t RenderContext::deviceBuffer(const std::string& clip, std::size_t bytes, void** out) {
  Buffer& b = device_[clip];
  if (b.data != nullptr && b.bytes == bytes) {
    *out = b.data;
    return cudaSuccess;
  }
  if (b.data != nullptr) {
    // cudaFree waits for queued work, so a previous frame still reading it is safe.
    cudaFree(b.data);
    b = Buffer{};
  }
  cudaError_t e = cudaMalloc(&b.data, bytes);
  if (e != cudaSuccess) {
    b = Buffer{};
    return e;
  }
  b.bytes = bytes;
  *out = b.data;
  return cudaSuccess;
}

void* RenderContext::hostBuffer(const std::string& clip, std::size_t bytes) {
  std::vector<unsigned char>& b = host_[clip];
  b.resize(bytes);
  return b.data();
}

namespace {

// Messages are taken from what this thread posts, not from the instance's
// shared list: another frame may be rendering on the same instance.
using MessageCapture = threadstate::MessageCapture;

void setGpuArgs(PropertySet& in, const RenderPath& path, const RenderContext& ctx) {
  in.set(kOfxImageEffectPropCudaEnabled, path.cuda ? 1 : 0);
  in.set(kOfxImageEffectPropCudaStream, path.stream ? static_cast<void*>(ctx.stream()) : nullptr);
  in.set(kOfxImageEffectPropOpenCLEnabled, path.openCL ? 1 : 0);
  in.set(kOfxImageEffectPropMetalEnabled, path.metal ? 1 : 0);
}

void setStatusArgs(PropertySet& in, const RenderArgs& a) {
  in.setAll(kOfxImageEffectPropRenderScale, {a.renderScale.x, a.renderScale.y});
  in.set(kOfxImageEffectPropSequentialRenderStatus, a.sequential ? 1 : 0);
  in.set(kOfxImageEffectPropInteractiveRenderStatus, a.interactive ? 1 : 0);
  in.set(kOfxImageEffectPropRenderQualityDraft, a.draft ? 1 : 0);
}

RenderPath pathFor(Instance& fx, const RenderArgs& a) { return choosePath(fx.plugin().describe().props(), a.gpu); }

RenderResult sequenceAction(Instance& fx, RenderContext& ctx, const RenderArgs& a, const char* action) {
  PropertySet in(std::string(action) + " arguments", schema::actionInArgs(action), Access::ReadOnly);
  double first = a.hasFrameRange ? a.frameRange.min : a.time, last = a.hasFrameRange ? a.frameRange.max : a.time;
  in.setAll(kOfxImageEffectPropFrameRange, {first, last});
  in.set(kOfxImageEffectPropFrameStep, a.frameStep);
  in.set(kOfxPropIsInteractive, a.interactive ? 1 : 0);
  setStatusArgs(in, a);
  setGpuArgs(in, pathFor(fx, a), ctx);
  MessageCapture capture;
  RenderResult r;
  r.status = fx.callAction(action, &in);
  if (!r.ok()) r.failedAction = action;
  r.messages = capture.taken();
  return r;
}

int scaled(int size, double scale) {
  return std::max(1, static_cast<int>(std::ceil(size * scale - 1e-9)));
}

std::string cudaText(cudaError_t e) { return std::string(cudaGetErrorName(e)) + " (" + cudaGetErrorString(e) + ")"; }

struct Identity {
  std::string clip;  // the clip whose image is the output
  double time = 0;   // at this time, the frame's own or another
};

// What the plug-in names as the output when it is an identity at this time
// and window; nothing when it renders.
std::optional<Identity> identityOf(Instance& fx, const RenderArgs& a, const OfxRectI& window) {
  static const Schema inSchema = {
      PropDef{kOfxPropTime, PropType::Double, 1, false, {0.0}},
      PropDef{kOfxImageEffectPropFieldToRender, PropType::String, 1, false, {std::string(kOfxImageFieldNone)}},
      PropDef{kOfxImageEffectPropRenderWindow, PropType::Int, 4, false, {0, 0, 0, 0}},
      PropDef{kOfxImageEffectPropRenderScale, PropType::Double, 2, false, {1.0, 1.0}},
  };
  static const Schema outSchema = {
      PropDef{kOfxPropName, PropType::String, 1, true, {std::string()}},
      PropDef{kOfxPropTime, PropType::Double, 1, true, {0.0}},
  };
  PropertySet in("is-identity arguments", inSchema, Access::ReadOnly), out("is-identity results", outSchema);
  in.set(kOfxPropTime, a.time);
  in.set(kOfxImageEffectPropFieldToRender, a.field);
  in.setAll(kOfxImageEffectPropRenderWindow, {window.x1, window.y1, window.x2, window.y2});
  in.setAll(kOfxImageEffectPropRenderScale, {a.renderScale.x, a.renderScale.y});
  out.set(kOfxPropTime, a.time);
  if (fx.callAction(kOfxImageEffectActionIsIdentity, &in, &out) != kOfxStatOK) return std::nullopt;
  const std::string name = out.getString(kOfxPropName);
  if (name.empty()) return std::nullopt;
  return Identity{name, out.getDouble(kOfxPropTime)};
}

// Nothing is defined outside the region of definition: transparent black.
RgbaImage outsideCleared(RgbaImage image, const OfxRectI& rod) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (x < rod.x1 || x >= rod.x2 || y < rod.y1 || y >= rod.y2) std::fill(image.at(x, y), image.at(x, y) + 4, 0.0f);
    }
  }
  return image;
}

// Where a frame sits: the input's picture, or for a generator the project's.
struct Picture {
  int width = 0, height = 0;
  int x = 0, y = 0;
  PixelWindow display;
  double pixelAspect = 1.0;
};

Picture pictureOf(const RgbaImage& image) {
  return {image.width, image.height, image.x, image.y, image.display, image.pixelAspect};
}

// The project in pixels: its canonical size and offset over its pixel aspect.
Picture projectPicture(const Instance& fx) {
  const PropertySet& p = fx.props();
  const double aspect = p.getDouble(kOfxImageEffectPropProjectPixelAspectRatio);
  Picture picture;
  picture.pixelAspect = aspect > 0 ? aspect : 1.0;
  picture.width = static_cast<int>(std::lround(p.getDouble(kOfxImageEffectPropProjectSize, 0) / picture.pixelAspect));
  picture.height = static_cast<int>(std::lround(p.getDouble(kOfxImageEffectPropProjectSize, 1)));
  picture.x = static_cast<int>(std::lround(p.getDouble(kOfxImageEffectPropProjectOffset, 0) / picture.pixelAspect));
  picture.y = static_cast<int>(std::lround(p.getDouble(kOfxImageEffectPropProjectOffset, 1)));
  picture.display = PixelWindow{picture.x, picture.y, picture.x + picture.width, picture.y + picture.height};
  return picture;
}

// The output sits where the frame's picture does: same windows at full
// scale (so a file written from it keeps them), with the pixel aspect the
// clip preferences gave the output.
RgbaImage placedLike(const Picture& picture, double pixelAspect, RgbaImage output) {
  output.pixelAspect = pixelAspect;
  if (output.width == picture.width && output.height == picture.height) {
    output.x = picture.x;
    output.y = picture.y;
    output.display = picture.display;
  }
  return output;
}

// The host's frames hold colour multiplied by alpha, as OpenFX images do by
// default; a plug-in's straight output is brought to that.
void premultiply(RgbaImage& image) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) image.pixels[i + c] *= image.pixels[i + 3];
  }
}

bool rendersTiles(Instance& fx) { return fx.plugin().describe().props().getInt(kOfxImageEffectPropSupportsTiles) != 0; }

}  // namespace

RenderResult Instance::beginSequence(RenderContext& ctx, const RenderArgs& args) {
  return sequenceAction(*this, ctx, args, kOfxImageEffectActionBeginSequenceRender);
}

RenderResult Instance::endSequence(RenderContext& ctx, const RenderArgs& args) {
  return sequenceAction(*this, ctx, args, kOfxImageEffectActionEndSequenceRender);
}

RenderResult Instance::render(RenderContext& ctx, const RenderArgs& args, const RenderInputs& inputs) {
  RenderResult begin = beginSequence(ctx, args);
  if (!begin.ok()) return begin;
  RenderResult frame = renderFrame(ctx, args, inputs);
  RenderResult end = endSequence(ctx, args);
  frame.messages.insert(frame.messages.begin(), begin.messages.begin(), begin.messages.end());
  frame.messages.insert(frame.messages.end(), end.messages.begin(), end.messages.end());
  if (frame.ok() && !end.ok()) {
    frame.status = end.status;
    frame.failedAction = end.failedAction;
  }
  return frame;
}

RenderResult Instance::renderFrame(RenderContext& ctx, const RenderArgs& args, const RenderInputs& inputs) {
  if (!(args.renderScale.x > 0) || !(args.renderScale.y > 0) || args.renderScale.x > 1 || args.renderScale.y > 1) {
    throw Error("render scale must be in (0, 1], not " + formatDouble(args.renderScale.x) + ", " +
                formatDouble(args.renderScale.y));
  }
  const bool outputForced = !args.outputDepth.empty() || !args.outputComponents.empty();
  const PixelFormat forced{args.outputDepth.empty() ? kOfxBitDepthFloat : args.outputDepth,
                           args.outputComponents.empty() ? kOfxImageComponentRGBA : args.outputComponents};
  if (outputForced && forced.bytesPerPixel() == 0) {
    throw Error("cannot render to " + forced.depth + " " + forced.components);
  }
  Clip& output = clip(kOfxImageEffectOutputClipName);
  const RgbaImage* sizer = nullptr;
  std::vector<std::string> inputClips;
  for (const auto& in : inputs) {
    clip(in.first);  // throws for an unknown clip
    if (in.first == output.name()) throw Error("the Output clip takes no input image");
    if (in.second == nullptr || in.second->empty()) throw Error("empty image for clip " + in.first);
    if (sizer == nullptr || in.first == kOfxImageEffectSimpleSourceClipName) sizer = in.second;
    inputClips.push_back(in.first);
  }
  for (const auto& c : clips()) {
    if (c->name() == output.name() || inputs.count(c->name()) != 0) continue;
    if (c->props().getInt(kOfxImageClipPropOptional) == 0) {
      throw Error("no image for clip " + c->name() + ", which the effect cannot do without");
    }
  }
  // Without inputs (a generator) the frame is the project.
  const Picture picture = sizer != nullptr ? pictureOf(*sizer) : projectPicture(*this);
  if (picture.width <= 0 || picture.height <= 0) throw Error("the project has no size to render");
  const int w = scaled(picture.width, args.renderScale.x), h = scaled(picture.height, args.renderScale.y);
  const OfxRectI full{0, 0, w, h};
  const OfxRectI window = args.hasWindow ? args.window : full;
  if (window.x1 < 0 || window.y1 < 0 || window.x2 > w || window.y2 > h || window.x1 >= window.x2 ||
      window.y1 >= window.y2) {
    throw Error("render window (" + std::to_string(window.x1) + ", " + std::to_string(window.y1) + ", " +
                std::to_string(window.x2) + ", " + std::to_string(window.y2) + ") is not inside the " +
                std::to_string(w) + "x" + std::to_string(h) + " output");
  }

  MessageCapture messages;
  RenderResult result;
  // A host-side failure: reported like a plug-in's, with the host's message.
  auto hostFailure = [&](OfxStatus status, const std::string& text) {
    plugin().host().post("ofxhost", Message{kOfxMessageError, "ofxhost.render", text, false}, this);
    result.status = status;
    result.failedAction = "ofxhost";
  };
  auto refused = [&](const std::string& text) {
    hostFailure(kOfxStatErrUnsupported, text);
    result.messages = messages.taken();
    return result;
  };

  const RenderPath path = pathFor(*this, args);
  if (!path.refusal.empty()) return refused(path.refusal);
  // Every action of a frame runs as the plug-in's render thread safety
  // allows its render action to; the clip preferences one frame at a time
  // in any case, as they settle the formats both frames use.
  ClipFormats formats;
  {
    std::lock_guard<std::mutex> lock(preferencesMutex_);
    std::unique_lock<std::mutex> actionLock = renderActionLock();
    std::map<std::string, double> aspects;
    for (const auto& in : inputs) aspects[in.first] = in.second->pixelAspect;
    formats = clipPreferences(*this, aspects, picture.pixelAspect);
  }
  if (!formats.refusal.empty()) return refused(formats.refusal);
  if (outputForced) formats.byClip[output.name()] = forced;
  const double outputAspect = formats.outputPixelAspect;

  // Inputs at the output's size; they must live until the stream has read them.
  std::map<std::string, RgbaImage> resized;
  auto atOutputSize = [&](const std::string& key, const RgbaImage* image) -> const RgbaImage& {
    if (image->width == w && image->height == h) return *image;
    auto it = resized.find(key);
    if (it == resized.end()) it = resized.emplace(key, resize(*image, w, h)).first;
    return it->second;
  };

  std::optional<Identity> identity;
  {
    std::unique_lock<std::mutex> actionLock = renderActionLock();
    identity = identityOf(*this, args, window);
  }
  if (identity) {
    // The host uses the image the plug-in names instead of rendering, in the
    // output's format: this frame's input, or the clip at another time.
    std::shared_ptr<const RgbaImage> other;
    const RgbaImage* named = nullptr;
    auto source = inputs.find(identity->clip);
    if (identity->time == args.time && source != inputs.end()) {
      named = source->second;
    } else if (findClip(identity->clip) != nullptr && identity->clip != output.name() && args.inputAt) {
      other = args.inputAt(identity->clip, identity->time);
      named = other && !other->empty() ? other.get() : nullptr;
    }
    if (named == nullptr) {
      return refused("the plug-in is an identity of clip " + identity->clip + " at time " +
                     formatDouble(identity->time) + ", which this render does not hold");
    }
    const RgbaImage& image = atOutputSize(identity->clip + "@" + formatDouble(identity->time), named);
    const PixelFormat& format = formats.byClip[output.name()];
    std::vector<unsigned char> packed(static_cast<std::size_t>(w) * h * static_cast<std::size_t>(format.bytesPerPixel()));
    packPixels(image, format, packed.data());
    result.output = placedLike(picture, outputAspect, unpackPixels(packed.data(), w, h, format));
    result.messages = messages.taken();
    return result;
  }

  ImageDesc base;
  base.bounds = base.regionOfDefinition = full;
  base.renderScale = args.renderScale;
  base.field = args.field;

  // Images attached for this frame, each detached when it is done.
  std::vector<std::pair<std::string, double>> attached;
  struct Detach {
    Instance& fx;
    std::vector<std::pair<std::string, double>>& images;
    ~Detach() {
      for (const auto& i : images) fx.clip(i.first).detachImage(i.second);
    }
  } detach{*this, attached};
  // The inputs are connected, without pixels yet, while the plug-in works
  // out its regions from theirs.
  for (const auto& in : inputs) {
    ImageDesc d = base;
    d.pixelAspectRatio = in.second->pixelAspect;
    clip(in.first).attachImage(HostImage::wrap(d), args.time);
    attached.emplace_back(in.first, args.time);
  }

  // Where the output is defined, what of each input rendering it reads,
  // and which other frames of the inputs the plug-in reads.
  OfxRectI rod{}, renderWindow{};
  std::map<std::string, OfxRectI> interest;
  FramesNeeded others;
  {
    std::unique_lock<std::mutex> actionLock = renderActionLock();
    rod = intersection(regionOfDefinition(*this, args, full, outputAspect), full);
    // A plug-in without tiles renders whole frames, whatever part is wanted.
    renderWindow = rendersTiles(*this) ? intersection(window, rod) : rod;
    if (!isEmpty(renderWindow)) {
      interest = regionsOfInterest(*this, args, renderWindow, inputClips, picture.pixelAspect);
      others = framesNeeded(*this, args, inputClips);
    }
  }
  if (isEmpty(renderWindow)) {
    result.output = placedLike(picture, outputAspect, RgbaImage(w, h, 0, 0, 0, 0));
    result.messages = messages.taken();
    return result;
  }
  if (!others.refusal.empty()) return refused(others.refusal);

  // Every image the plug-in reads: each input at this frame's time (unless
  // nothing of it is of interest) and at the other times it asked for.
  struct Feed {
    std::string clip;
    double time;
    const RgbaImage* image;
  };
  std::vector<Feed> feeds;
  std::vector<std::shared_ptr<const RgbaImage>> otherFrames;
  for (const auto& in : inputs) {
    if (isEmpty(intersection(interest.at(in.first), full))) {  // nothing of it is read
      clip(in.first).detachImage(args.time);
      continue;
    }
    feeds.push_back({in.first, args.time, in.second});
    for (double t : others.otherTimes[in.first]) {
      std::shared_ptr<const RgbaImage> frame = args.inputAt ? args.inputAt(in.first, t) : nullptr;
      if (!frame || frame->empty()) {
        return refused("the plug-in reads clip " + in.first + " at time " + formatDouble(t) +
                       ", which this render does not hold");
      }
      otherFrames.push_back(frame);
      feeds.push_back({in.first, t, frame.get()});
    }
  }

  const bool cuda = path.cuda;
  cudaStream_t stream = ctx.stream();

  // Packed inputs, kept until the stream has read them.
  std::vector<std::vector<unsigned char>> packed;
  packed.reserve(feeds.size());
  std::map<std::string, int> fedOf;  // buffers of each clip so far, so each feed has its own
  for (const Feed& feed : feeds) {
    const RgbaImage& image = atOutputSize(feed.clip + "@" + formatDouble(feed.time), feed.image);
    const PixelFormat& format = formats.byClip[feed.clip];
    const std::size_t bytes = static_cast<std::size_t>(w) * h * static_cast<std::size_t>(format.bytesPerPixel());
    const int nth = fedOf[feed.clip]++;
    const std::string buffer = nth == 0 ? feed.clip : feed.clip + "#" + std::to_string(nth);
    ImageDesc d = base;
    d.pixelAspectRatio = feed.image->pixelAspect;
    d.rowBytes = w * format.bytesPerPixel();
    d.pixelDepth = format.depth;
    d.components = format.components;
    if (cuda) {
      const void* from = image.pixels.data();
      if (!(format == PixelFormat{})) {
        packed.emplace_back(bytes);
        packPixels(image, format, packed.back().data());
        from = packed.back().data();
      }
      cudaError_t e = ctx.deviceBuffer(buffer, bytes, &d.data);
      if (e == cudaSuccess) e = cudaMemcpyAsync(d.data, from, bytes, cudaMemcpyHostToDevice, stream);
      if (e != cudaSuccess) {
        hostFailure(e == cudaErrorMemoryAllocation ? kOfxStatGPUOutOfMemory : kOfxStatGPURenderFailed,
                    "uploading clip " + feed.clip + " failed: " + cudaText(e));
        break;
      }
    } else {
      d.data = ctx.hostBuffer(buffer, bytes);
      packPixels(image, format, static_cast<unsigned char*>(d.data));
    }
    clip(feed.clip).attachImage(HostImage::wrap(d), feed.time);
    if (feed.time != args.time) attached.emplace_back(feed.clip, feed.time);
  }

  const PixelFormat& outFormat = formats.byClip[output.name()];
  const std::size_t outBytes = static_cast<std::size_t>(w) * h * static_cast<std::size_t>(outFormat.bytesPerPixel());
  ImageDesc od = base;
  od.pixelAspectRatio = outputAspect;
  od.rowBytes = w * outFormat.bytesPerPixel();
  od.pixelDepth = outFormat.depth;
  od.components = outFormat.components;
  od.premultiplication = formats.outputPremultiplication;
  if (result.ok()) {
    // Poisoned with all-ones bytes (NaN in float), so pixels the plug-in
    // leaves unwritten stand out.
    if (cuda) {
      cudaError_t e = ctx.deviceBuffer(output.name(), outBytes, &od.data);
      if (e == cudaSuccess) e = cudaMemsetAsync(od.data, 0xff, outBytes, stream);
      // Without the stream the plug-in's work is not ordered after ours:
      // everything queued must be done before it starts.
      if (e == cudaSuccess && !path.stream) e = cudaStreamSynchronize(stream);
      if (e != cudaSuccess) {
        hostFailure(e == cudaErrorMemoryAllocation ? kOfxStatGPUOutOfMemory : kOfxStatGPURenderFailed,
                    "preparing the output failed: " + cudaText(e));
      }
    } else {
      od.data = ctx.hostBuffer(output.name(), outBytes);
      std::memset(od.data, 0xff, outBytes);
    }
  }
  if (result.ok()) {
    output.attachImage(HostImage::wrap(od), args.time);
    attached.emplace_back(output.name(), args.time);

    PropertySet in("render arguments", schema::actionInArgs(kOfxImageEffectActionRender), Access::ReadOnly);
    in.set(kOfxPropTime, args.time);
    in.set(kOfxImageEffectPropFieldToRender, args.field);
    in.setAll(kOfxImageEffectPropRenderWindow, {renderWindow.x1, renderWindow.y1, renderWindow.x2, renderWindow.y2});
    setStatusArgs(in, args);
    setGpuArgs(in, path, ctx);
    try {
      // Only the action is serialised (when the plug-in asks for it); the
      // work it queued runs on this context's stream while another frame's
      // action runs.
      std::unique_lock<std::mutex> lock = renderActionLock();
      result.status = callActionAt(kOfxImageEffectActionRender, args.time, &in, nullptr);
    } catch (...) {
      if (cuda) cudaStreamSynchronize(stream);  // nothing queued may outlive the images
      throw;
    }
    if (!result.ok()) result.failedAction = kOfxImageEffectActionRender;
  }

  std::vector<unsigned char> pixels;
  if (cuda) {
    // The plug-in only queued its work; it is done once the stream is (or,
    // without the stream, once the device is).
    cudaError_t e = cudaSuccess;
    if (result.ok()) {
      if (!path.stream) e = cudaDeviceSynchronize();
      pixels.resize(outBytes);
      if (e == cudaSuccess) e = cudaMemcpyAsync(pixels.data(), od.data, outBytes, cudaMemcpyDeviceToHost, stream);
    }
    cudaError_t s = cudaStreamSynchronize(stream);
    if (e == cudaSuccess) e = s;
    if (e != cudaSuccess && result.ok()) {
      hostFailure(kOfxStatGPURenderFailed, "the CUDA work of the render failed: " + cudaText(e));
      result.failedAction = kOfxImageEffectActionRender;
    }
  } else if (result.ok()) {
    const auto* p = static_cast<const unsigned char*>(od.data);
    pixels.assign(p, p + outBytes);
  }
  if (result.ok()) {
    RgbaImage rendered = outsideCleared(unpackPixels(pixels.data(), w, h, outFormat), rod);
    if (formats.outputPremultiplication == kOfxImageUnPreMultiplied) premultiply(rendered);
    result.output = placedLike(picture, outputAspect, std::move(rendered));
  }
  result.messages = messages.taken();
  return result;
}

}  // namespace ofxhost
