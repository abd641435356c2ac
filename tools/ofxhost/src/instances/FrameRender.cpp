#include "FrameRender.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

#include "ActionArgs.h"
#include "CudaErrorText.h"
#include "Identity.h"
#include "LaidOutRows.h"
#include "PageLockedPixels.h"
#include "Poison.h"
#include "QueuedWork.h"
#include "Regions.h"
#include "SettledPreferences.h"
#include "ofxGPURender.h"
#include "ofxhost/Error.h"
#include "ofxhost/Host.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/PropertySchema.h"

namespace ofxhost {

namespace {

bool rendersTiles(Instance& fx) { return fx.plugin().describe().props().getInt(kOfxImageEffectPropSupportsTiles) != 0; }

void checkRowLayouts(Instance& fx, const RenderArgs& args) {
  for (const auto& layout : args.rowLayouts) {
    fx.clip(layout.first);  // throws for an unknown clip
    if (layout.second.padding < 0) {
      throw Error("the rows of clip " + layout.first + " cannot be padded by " +
                  std::to_string(layout.second.padding) + " bytes");
    }
  }
}

LaidOutRows rowsOf(const RenderArgs& args, const std::string& clip, int w, int h, const PixelFormat& format) {
  const auto layout = args.rowLayouts.find(clip);
  return LaidOutRows(w, h, format.bytesPerPixel(), layout == args.rowLayouts.end() ? RowLayout{} : layout->second);
}

// The image packed in the clip's format into `out`, in the rows' layout.
void layOut(RenderContext& ctx, const RgbaImage& image, const PixelFormat& format, const LaidOutRows& rows,
            void* out) {
  if (rows.isPacked()) return packPixels(image, format, static_cast<unsigned char*>(out));
  auto* packed = static_cast<unsigned char*>(ctx.hostBuffer("packed rows", rows.bytes()));
  packPixels(image, format, packed);
  rows.spread(packed, static_cast<unsigned char*>(out));
}

}  // namespace

FrameRender::FrameRender(Instance& fx, RenderContext& ctx, const RenderArgs& args, const RenderInputs& inputs)
    : fx_(fx), ctx_(ctx), args_(args), inputs_(inputs), output_(fx.clip(kOfxImageEffectOutputClipName)) {
  if (!(args.renderScale.x > 0) || !(args.renderScale.y > 0) || args.renderScale.x > 1 || args.renderScale.y > 1) {
    throw Error("render scale must be in (0, 1], not " + formatDouble(args.renderScale.x) + ", " +
                formatDouble(args.renderScale.y));
  }
  checkOutputFormat();
  checkRowLayouts(fx_, args_);
  checkInputs();
  images_.emplace(args_, inputs_, inputClips_);
}

FrameRender::~FrameRender() {
  if (queued_) finishQueuedWork(ctx_.stream());  // also when an exception ends the frame
  for (const auto& i : attached_) fx_.clip(i.first).detachImage(i.second);
}

void FrameRender::checkOutputFormat() {
  const std::optional<PixelFormat> forced = forcedOutput(args_);
  if (forced && forced->bytesPerPixel() == 0) throw Error("cannot render to " + forced->depth + " " + forced->components);
}

// The images handed with the frame are fed while it renders (a null one: the
// clip has no frame at this time), as are the clips the instance is fed.
void FrameRender::checkInputs() {
  for (const auto& in : inputs_) {
    fx_.clip(in.first);  // throws for an unknown clip
    if (in.first == output_.name()) throw Error("the Output clip takes no input image");
    if (in.second != nullptr && in.second->empty()) throw Error("empty image for clip " + in.first);
  }
  fed_.emplace(fx_, args_, inputs_);
  for (const auto& c : fx_.clips()) {
    if (c->name() == output_.name()) continue;
    if (c->fedPixelAspect()) {
      inputClips_.push_back(c->name());
    } else if (c->props().getInt(kOfxImageClipPropOptional) == 0) {
      throw Error("no image for clip " + c->name() + ", which the effect cannot do without");
    }
  }
  std::sort(inputClips_.begin(), inputClips_.end());
}

std::string FrameRender::mainInput() const {
  const auto source = std::find(inputClips_.begin(), inputClips_.end(), kOfxImageEffectSimpleSourceClipName);
  if (source != inputClips_.end()) return *source;
  return inputClips_.empty() ? std::string() : inputClips_.front();
}

// The pixel aspect ratio of the image handed with the frame, else of the
// input as fed.
double FrameRender::pixelAspectOf(const std::string& clip) {
  const auto given = inputs_.find(clip);
  if (given != inputs_.end() && given->second != nullptr) return given->second->pixelAspect;
  return fx_.clip(clip).fedPixelAspect().value_or(1.0);
}

bool FrameRender::refuseUnheld(const std::string& clip, double time) {
  return refuse("the plug-in reads clip " + clip + " at time " + formatDouble(time) +
                ", which this render does not hold");
}

void FrameRender::checkWindow() {
  window_ = args_.hasWindow ? args_.window : full_;
  const OfxRectI& r = window_;
  if (r.x1 < 0 || r.y1 < 0 || r.x2 > w_ || r.y2 > h_ || r.x1 >= r.x2 || r.y1 >= r.y2) {
    throw Error("render window (" + std::to_string(r.x1) + ", " + std::to_string(r.y1) + ", " + std::to_string(r.x2) +
                ", " + std::to_string(r.y2) + ") is not inside the " + std::to_string(w_) + "x" +
                std::to_string(h_) + " output");
  }
}

RenderResult FrameRender::run() {
  if (choosePath() && askFramesNeeded() && sizeFrame() && settlePreferences() && rendersItself() && askRegions() &&
      gatherFeeds()) {
    if (path_.cuda) figures_.emplace(ctx_, path_.stream);
    if (feedInputs() && prepareOutput()) callRender();
    fetchBack();
  }
  result_.messages = messages_.taken();
  return std::move(result_);
}

void FrameRender::hostFailure(OfxStatus status, const std::string& text) {
  fx_.plugin().host().post("ofxhost", Message{kOfxMessageError, "ofxhost.render", text, false}, &fx_);
  result_.status = status;
  result_.failedAction = "ofxhost";
}

void FrameRender::cudaFailure(cudaError_t e, const std::string& what) {
  hostFailure(e == cudaErrorMemoryAllocation ? kOfxStatGPUOutOfMemory : kOfxStatGPURenderFailed,
              what + " failed: " + cudaErrorText(e));
  // The error stays the thread's last error until read; a plug-in checking
  // cudaGetLastError after its own launches would take it for its own.
  cudaGetLastError();
}

cudaError_t FrameRender::waitForStream() {
  queued_ = false;
  return finishQueuedWork(ctx_.stream());
}

bool FrameRender::refuse(const std::string& text) {
  hostFailure(kOfxStatErrUnsupported, text);
  return false;
}

std::size_t FrameRender::bytesOf(const PixelFormat& format) const {
  return static_cast<std::size_t>(w_) * h_ * static_cast<std::size_t>(format.bytesPerPixel());
}

const RgbaImage& FrameRender::atOutputSize(const std::string& key, const RgbaImage* image) {
  if (image->width == w_ && image->height == h_) return *image;
  auto it = resized_.find(key);
  if (it == resized_.end()) it = resized_.emplace(key, resize(*image, w_, h_)).first;
  return it->second;
}

bool FrameRender::choosePath() {
  path_ = ofxhost::choosePath(fx_.plugin().describe().props(), args_.gpu, fx_.plugin().cudaRuntimeMismatch());
  return path_.refusal.empty() || refuse(path_.refusal);
}

// Which frames of each input it reads: the frame's own, or those a plug-in
// with temporal clip access names.
bool FrameRender::askFramesNeeded() {
  {
    std::unique_lock<std::mutex> actionLock = fx_.renderActionLock();
    needed_ = framesNeeded(fx_, args_, inputClips_);
  }
  return needed_.refusal.empty() || refuse(needed_.refusal);
}

// Through CUDA an input read for the frame's own time goes into the
// context's page-locked memory, which its upload copies straight from; other
// times' (as many as 64 frames of a clip for a temporal read) take the heap.
std::optional<const RgbaImage*> FrameRender::imageAt(const std::string& clip, double time) {
  std::optional<PixelStoreScope> pageLocked;
  if (path_.cuda && time == args_.time) pageLocked.emplace(ctx_.framePixels());
  return images_->at(clip, time);
}

// The frame is the picture of the first image of its main input it is made
// from (at its own time when it reads that), else, reading none (a
// generator, a frame outside the input's), the project.
bool FrameRender::sizeFrame() {
  const RgbaImage* sizer = nullptr;
  const std::string main = mainInput();
  std::vector<double> times = needed_.times[main];
  std::stable_partition(times.begin(), times.end(), [&](double t) { return t == args_.time; });
  for (double t : times) {
    const std::optional<const RgbaImage*> image = imageAt(main, t);
    if (!image) return refuseUnheld(main, t);
    if ((sizer = *image) != nullptr) break;
  }
  picture_ = sizer != nullptr ? pictureOf(*sizer) : projectPicture(fx_);
  if (picture_.width <= 0 || picture_.height <= 0) throw Error("the project has no size to render");
  w_ = scaled(picture_.width, args_.renderScale.x);
  h_ = scaled(picture_.height, args_.renderScale.y);
  full_ = OfxRectI{0, 0, w_, h_};
  checkWindow();
  return true;
}

// The preferences the render settled before it began, when they were asked
// for inputs like this frame's; else asked now, one frame at a time, as
// they set the formats of every frame in flight.
bool FrameRender::settlePreferences() {
  PreferencesAsked asked;
  for (const std::string& clip : inputClips_) asked.inputAspects[clip] = pixelAspectOf(clip);
  asked.pixelAspect = picture_.pixelAspect;
  asked.forcedOutput = forcedOutput(args_);
  formats_ = RenderPreferences::forFrame(fx_, asked)->formats;
  return formats_.refusal.empty() || refuse(formats_.refusal);
}

// The host uses the image the plug-in names instead of rendering, in the
// output's format: an input at this frame's time or another. A clip nobody
// feeds, or a time its input has no frame at, is no image: transparent
// black, as the plug-in's own fetch of it would find nothing.
bool FrameRender::rendersItself() {
  std::optional<Identity> identity;
  {
    std::unique_lock<std::mutex> actionLock = fx_.renderActionLock();
    identity = identityOf(fx_, args_, window_);
  }
  if (!identity) return true;
  const std::string named = "the plug-in is an identity of clip " + identity->clip + " at time " +
                            formatDouble(identity->time);
  if (fx_.findClip(identity->clip) == nullptr || identity->clip == output_.name()) {
    return refuse(named + ", which is not one of its inputs");
  }
  const std::optional<const RgbaImage*> frame = imageAt(identity->clip, identity->time);
  if (!frame) return refuse(named + ", which this render does not hold");
  if (*frame == nullptr) {
    result_.output = placedLike(picture_, formats_.outputPixelAspect, RgbaImage(w_, h_, 0, 0, 0, 0));
    return false;
  }
  const RgbaImage& image = atOutputSize(identity->clip + "@" + formatDouble(identity->time), *frame);
  const PixelFormat& format = formats_.byClip[output_.name()];
  std::vector<unsigned char> packed(bytesOf(format));
  packPixels(image, format, packed.data());
  result_.output = placedLike(picture_, formats_.outputPixelAspect, unpackPixels(packed.data(), w_, h_, format));
  return false;
}

// The inputs are connected, without pixels yet, while the plug-in works out
// its regions from theirs.
void FrameRender::attachUnfilledInputs() {
  base_.bounds = base_.regionOfDefinition = full_;
  base_.renderScale = args_.renderScale;
  base_.field = args_.field;
  for (const std::string& clip : inputClips_) {
    ImageDesc d = base_;
    d.pixelAspectRatio = pixelAspectOf(clip);
    d.pixelDepth = formats_.byClip[clip].depth;
    d.components = formats_.byClip[clip].components;
    fx_.clip(clip).attachImage(HostImage::wrap(d), args_.time);
    attached_.emplace_back(clip, args_.time);
  }
}

// Where the output is defined and what of each input rendering it reads.
bool FrameRender::askRegions() {
  attachUnfilledInputs();
  {
    std::unique_lock<std::mutex> actionLock = fx_.renderActionLock();
    rod_ = intersection(regionOfDefinition(fx_, args_, full_, formats_.outputPixelAspect), full_);
    // A plug-in without tiles renders whole frames, whatever part is wanted.
    renderWindow_ = rendersTiles(fx_) ? intersection(window_, rod_) : rod_;
    if (!isEmpty(renderWindow_)) {
      interest_ = regionsOfInterest(fx_, args_, renderWindow_, inputClips_, picture_.pixelAspect);
    }
  }
  if (isEmpty(renderWindow_)) {
    result_.output = placedLike(picture_, formats_.outputPixelAspect, RgbaImage(w_, h_, 0, 0, 0, 0));
    return false;
  }
  return true;
}

// Every image the plug-in reads: each input at the times it needs (unless
// nothing of it is of interest). A time the clip has no frame at (outside
// its input's frames) gets no image: the plug-in's clipGetImage fails then,
// and it decides, as OpenFX has it. So does the frame's own time when the
// plug-in does not need it.
bool FrameRender::gatherFeeds() {
  for (const std::string& clip : inputClips_) {
    bool atOwnTime = false;
    if (!isEmpty(intersection(interest_.at(clip), full_))) {  // else nothing of it is read
      for (double t : needed_.times[clip]) {
        const std::optional<const RgbaImage*> image = imageAt(clip, t);
        if (!image) return refuseUnheld(clip, t);
        if (*image == nullptr) continue;
        feeds_.push_back({clip, t, *image});
        atOwnTime = atOwnTime || t == args_.time;
      }
    }
    if (!atOwnTime) fx_.clip(clip).detachImage(args_.time);
  }
  return true;
}

// From page-locked memory, so that the copy is queued without the host
// thread waiting for it: the image's own when it was read into it in the
// clip's format and rows, else a staging buffer it is laid out in.
bool FrameRender::upload(const Feed& feed, const RgbaImage& image, const std::string& buffer, ImageDesc& d) {
  const PixelFormat& format = formats_.byClip[feed.clip];
  const LaidOutRows rows = rowsOf(args_, feed.clip, w_, h_, format);
  const void* from = image.pixels.data();
  void* device = nullptr;
  cudaError_t e = cudaSuccess;
  if (!(format == PixelFormat{} && rows.isPacked() && inPageLockedMemory(image))) {
    void* laidOut = nullptr;
    e = ctx_.stagingBuffer("upload " + buffer, rows.bytes(), &laidOut);
    if (e == cudaSuccess) layOut(ctx_, image, format, rows, laidOut);
    from = laidOut;
  }
  if (e == cudaSuccess) e = ctx_.deviceBuffer(buffer, rows.bytes(), &device);
  if (e == cudaSuccess) e = cudaMemcpyAsync(device, from, rows.bytes(), cudaMemcpyHostToDevice, ctx_.stream());
  if (e == cudaSuccess) {
    d.data = static_cast<unsigned char*>(device) + rows.bottomRowOffset();
    queued_ = true;
    return true;
  }
  cudaFailure(e, "uploading clip " + feed.clip);
  return false;
}

// Each image in the clip's format, in device memory for CUDA (each feed of
// a clip in a buffer of its own), in host memory otherwise.
bool FrameRender::feedInputs() {
  std::map<std::string, int> fedOf;  // buffers of each clip so far
  for (const Feed& feed : feeds_) {
    const RgbaImage& image = atOutputSize(feed.clip + "@" + formatDouble(feed.time), feed.image);
    const PixelFormat& format = formats_.byClip[feed.clip];
    const int nth = fedOf[feed.clip]++;
    const std::string buffer = nth == 0 ? feed.clip : feed.clip + "#" + std::to_string(nth);
    const LaidOutRows rows = rowsOf(args_, feed.clip, w_, h_, format);
    ImageDesc d = base_;
    d.pixelAspectRatio = feed.image->pixelAspect;
    d.rowBytes = rows.rowBytes();
    d.pixelDepth = format.depth;
    d.components = format.components;
    if (path_.cuda) {
      if (!upload(feed, image, buffer, d)) return false;
    } else {
      void* laidOut = ctx_.hostBuffer(buffer, rows.bytes());
      layOut(ctx_, image, format, rows, laidOut);
      d.data = static_cast<unsigned char*>(laidOut) + rows.bottomRowOffset();
    }
    fx_.clip(feed.clip).attachImage(HostImage::wrap(d), feed.time);
    if (feed.time != args_.time) attached_.emplace_back(feed.clip, feed.time);
  }
  return true;
}

// The output, poisoned so that pixels the plug-in leaves unwritten stand out.
bool FrameRender::prepareOutput() {
  const PixelFormat& format = formats_.byClip[output_.name()];
  const LaidOutRows rows = rowsOf(args_, output_.name(), w_, h_, format);
  outBytes_ = rows.bytes();
  outputDesc_ = base_;
  outputDesc_.pixelAspectRatio = formats_.outputPixelAspect;
  outputDesc_.rowBytes = rows.rowBytes();
  outputDesc_.pixelDepth = format.depth;
  outputDesc_.components = format.components;
  outputDesc_.premultiplication = formats_.outputPremultiplication;
  if (path_.cuda) {
    cudaError_t e = ctx_.deviceBuffer(output_.name(), outBytes_, &outputBuffer_);
    if (e == cudaSuccess) e = cudaMemsetAsync(outputBuffer_, kPoisonByte, outBytes_, ctx_.stream());
    if (e == cudaSuccess) queued_ = true;
    // Without the stream the plug-in's work is not ordered after ours:
    // everything queued must be done before it starts.
    if (e == cudaSuccess && !path_.stream) e = waitForStream();
    if (e != cudaSuccess) {
      cudaFailure(e, "preparing the output");
      return false;
    }
  } else {
    outputBuffer_ = ctx_.hostBuffer(output_.name(), outBytes_);
    std::memset(outputBuffer_, kPoisonByte, outBytes_);
  }
  outputDesc_.data = static_cast<unsigned char*>(outputBuffer_) + rows.bottomRowOffset();
  output_.attachImage(HostImage::wrap(outputDesc_), args_.time);
  attached_.emplace_back(output_.name(), args_.time);
  return true;
}

bool FrameRender::callRender() {
  PropertySet in("render arguments", schema::actionInArgs(kOfxImageEffectActionRender), Access::ReadOnly);
  in.set(kOfxPropTime, args_.time);
  in.set(kOfxImageEffectPropFieldToRender, args_.field);
  in.setAll(kOfxImageEffectPropRenderWindow, {renderWindow_.x1, renderWindow_.y1, renderWindow_.x2, renderWindow_.y2});
  setStatusArgs(in, args_);
  setGpuArgs(in, path_, ctx_);
  // The plug-in queues work of its own, on the stream when it takes it.
  renderCalled_ = true;
  queued_ = path_.cuda;
  {
    // Only the action is serialised (when the plug-in asks for it); the
    // work it queued runs on this context's stream while another frame's
    // action runs.
    std::unique_lock<std::mutex> lock = fx_.renderActionLock();
    if (figures_) figures_->actionStarts();
    result_.status = fx_.callActionAt(kOfxImageEffectActionRender, args_.time, &in, nullptr);
    if (figures_) figures_->actionReturned();
  }
  if (!result_.ok()) result_.failedAction = kOfxImageEffectActionRender;
  return result_.ok();
}

// The output in host memory, as float RGBA multiplied by alpha, outside
// the region of definition cleared.
void FrameRender::fetchBack() {
  const PixelFormat& format = formats_.byClip[output_.name()];
  const LaidOutRows rows = rowsOf(args_, output_.name(), w_, h_, format);
  RgbaImage fetched;  // the output, when it was downloaded straight into an image
  const unsigned char* pixels = nullptr;
  if (path_.cuda) {
    pixels = download(rows, format, fetched);
  } else if (result_.ok()) {
    pixels = static_cast<const unsigned char*>(outputBuffer_);
  }
  if (!result_.ok()) return;
  if (!rows.isPacked()) {
    auto* packed = static_cast<unsigned char*>(ctx_.hostBuffer("packed rows", bytesOf(format)));
    rows.gather(pixels, packed);
    pixels = packed;
  }
  sayUnwritten(pixels, format);
  if (fetched.empty()) fetched = unpackPixels(pixels, w_, h_, format);
  RgbaImage image = outsideCleared(std::move(fetched), rod_);
  if (formats_.outputPremultiplication == kOfxImageUnPreMultiplied) premultiply(image);
  result_.output = placedLike(picture_, formats_.outputPixelAspect, std::move(image));
}

// The plug-in only queued its work; it is done once the stream is (or,
// without the stream, once the device is). Whatever happened, the frame
// ends only once nothing queued for it runs any more. Returns where the
// output's rows were downloaded to; a failure is said in the result.
const unsigned char* FrameRender::download(const LaidOutRows& rows, const PixelFormat& format, RgbaImage& fetched) {
  void* into = nullptr;
  cudaError_t e = cudaSuccess;
  if (renderCalled_ && !path_.stream) e = cudaDeviceSynchronize();
  if (e == cudaSuccess && result_.ok()) {
    e = downloadTarget(rows, format, fetched, &into);
    if (e == cudaSuccess) e = cudaMemcpyAsync(into, outputBuffer_, outBytes_, cudaMemcpyDeviceToHost, ctx_.stream());
    if (e == cudaSuccess) queued_ = true;
  }
  if (queued_) {
    const cudaError_t waited = waitForStream();
    if (e == cudaSuccess) e = waited;
  }
  // An error of the work the action queued shows only now; the status
  // says which (out of memory or not).
  if (e != cudaSuccess && result_.ok()) {
    cudaFailure(e, "the CUDA work of the render");
    result_.failedAction = kOfxImageEffectActionRender;
  }
  if (result_.ok() && figures_) figures_->report(result_);
  return static_cast<const unsigned char*>(into);
}

// Page-locked memory the output is downloaded into: float RGBA in packed
// rows is the host's own image, so it goes straight into one (`fetched`),
// of the context's frame memory; another format or layout into a staging
// buffer it is unpacked from. The frame memory keeps blocks of this frame's
// sizes only, so that a sequence changing size does not hoard them.
cudaError_t FrameRender::downloadTarget(const LaidOutRows& rows, const PixelFormat& format, RgbaImage& fetched,
                                        void** into) {
  const bool straight = format == PixelFormat{} && rows.isPacked();
  PageLockedPixels& framePixels = *ctx_.framePixels();
  std::set<std::size_t> sizes;
  for (const Feed& feed : feeds_) {
    if (inPageLockedMemory(*feed.image)) sizes.insert(feed.image->bytes());
  }
  if (straight) sizes.insert(outBytes_);
  framePixels.keepOnly(sizes);
  if (!straight) return ctx_.stagingBuffer("download " + output_.name(), outBytes_, into);
  const cudaError_t e = framePixels.reserve(outBytes_);
  if (e != cudaSuccess) return e;
  PixelStoreScope scope(ctx_.framePixels());
  fetched = RgbaImage::unset(w_, h_);  // the download writes every pixel
  *into = fetched.pixels.data();
  return cudaSuccess;
}

// Pixels the plug-in was asked to render and left unwritten stay poisoned
// (NaN) and are said, every time. The frame stands: what the plug-in wrote
// is its result, and a caller may rely on a render that writes nothing
// succeeding. Counted in one pass over the fetched output.
void FrameRender::sayUnwritten(const unsigned char* data, const PixelFormat& format) {
  const std::optional<std::size_t> unwritten = unwrittenPixels(data, w_, renderWindow_, format);
  if (!unwritten || *unwritten == 0) return;
  result_.unwrittenPixels = *unwritten;
  const std::size_t asked = static_cast<std::size_t>(renderWindow_.x2 - renderWindow_.x1) *
                            static_cast<std::size_t>(renderWindow_.y2 - renderWindow_.y1);
  const std::string pixels = std::to_string(asked) + " pixels it was asked to render";
  const std::string text = *unwritten == asked ? "the plug-in wrote none of the " + pixels + "; they are NaN in the output"
                                               : "the plug-in left " + std::to_string(*unwritten) + " of the " +
                                                     pixels + " unwritten; they are NaN in the output";
  fx_.plugin().host().post("ofxhost", Message{kOfxMessageWarning, "ofxhost.render", text, false}, &fx_);
}

}  // namespace ofxhost
