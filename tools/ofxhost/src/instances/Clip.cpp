#include "ofxhost/Clip.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "ofxhost/Effect.h"
#include "ofxhost/Error.h"
#include "ofxhost/PropertySchema.h"

namespace ofxhost {

int bytesPerComponent(const std::string& depth) {
  if (depth == kOfxBitDepthByte) return 1;
  if (depth == kOfxBitDepthShort || depth == kOfxBitDepthHalf) return 2;
  if (depth == kOfxBitDepthFloat) return 4;
  return 0;
}

int componentCount(const std::string& components) {
  if (components == kOfxImageComponentRGBA || components == kOfxImageComponentYUVA) return 4;
  if (components == kOfxImageComponentRGB) return 3;
  if (components == kOfxImageComponentAlpha) return 1;
  return 0;
}

namespace {
std::atomic<unsigned long> nextImageId{1};

// Every image handle given out by clipGetImage, so that clipReleaseImage can
// tell a live one from a stale or foreign one.
struct Fetched {
  explicit Fetched(Clip* c) : clip(c), props("image", schema::image()) {}
  Clip* clip;
  PropertySet props;
  std::shared_ptr<HostImage> image;
};
std::mutex fetchedMutex;
std::unordered_map<OfxPropertySetHandle, std::unique_ptr<Fetched>>& fetched() {
  static auto* images = new std::unordered_map<OfxPropertySetHandle, std::unique_ptr<Fetched>>();
  return *images;
}
}  // namespace

HostImage::HostImage(ImageDesc desc, std::shared_ptr<void> storage) : desc_(std::move(desc)), storage_(std::move(storage)) {
  if (desc_.uniqueIdentifier.empty()) desc_.uniqueIdentifier = "ofxhost-image-" + std::to_string(nextImageId++);
}

std::shared_ptr<HostImage> HostImage::allocate(OfxRectI bounds, const std::string& depth,
                                               const std::string& components) {
  int pixelBytes = bytesPerComponent(depth) * componentCount(components);
  if (pixelBytes == 0 || bounds.x2 < bounds.x1 || bounds.y2 < bounds.y1) {
    throw Error("cannot allocate an image of " + depth + " " + components);
  }
  ImageDesc d;
  d.bounds = bounds;
  d.regionOfDefinition = bounds;
  d.rowBytes = (bounds.x2 - bounds.x1) * pixelBytes;
  d.pixelDepth = depth;
  d.components = components;
  std::size_t size = static_cast<std::size_t>(d.rowBytes) * static_cast<std::size_t>(bounds.y2 - bounds.y1);
  std::shared_ptr<void> storage(std::calloc(size ? size : 1, 1), std::free);
  if (!storage) throw Error("out of memory allocating an image");
  d.data = storage.get();
  return std::shared_ptr<HostImage>(new HostImage(std::move(d), std::move(storage)));
}

std::shared_ptr<HostImage> HostImage::wrap(ImageDesc desc, std::shared_ptr<void> keepAlive) {
  return std::shared_ptr<HostImage>(new HostImage(std::move(desc), std::move(keepAlive)));
}

Clip::Clip(Effect& owner, std::string name, bool instance)
    : HandleTag(HandleKind::Clip),
      owner_(owner),
      name_(std::move(name)),
      instance_(instance),
      props_((instance ? "clip instance " : "clip descriptor ") + name_,
             instance ? schema::clipInstance() : schema::clipDescriptor()) {
  props_.set(kOfxPropName, name_);
  props_.set(kOfxPropLabel, name_);
}

Clip::~Clip() {
  // Images the plug-in never released die with their clip.
  std::lock_guard<std::mutex> lock(fetchedMutex);
  for (auto it = fetched().begin(); it != fetched().end();) {
    it = it->second->clip == this ? fetched().erase(it) : std::next(it);
  }
}

OfxImageClipHandle Clip::handle() { return reinterpret_cast<OfxImageClipHandle>(static_cast<HandleTag*>(this)); }

Clip* Clip::fromHandle(OfxImageClipHandle handle) {
  HandleTag* tag = tagOf(handle, HandleKind::Clip);
  return tag ? static_cast<Clip*>(tag) : nullptr;
}

namespace {
// Clip properties change only when their value does: a plug-in rendering
// another frame may be reading them on another thread.
void update(PropertySet& props, const std::string& name, std::vector<PropValue> values) {
  if (props.values(name) != values) props.setAll(name, std::move(values));
}
}  // namespace

// A fed clip's frames are its input's, whatever is rendered or attached (so
// that a plug-in laying clips out in time sees the same wherever a render
// starts); another's are the frames attached and the sequence rendering,
// together. Left as it was when there are none.
void Clip::updateFrameRange() {
  std::optional<OfxRangeD> range = feedRange_;
  auto include = [&](OfxRangeD r) {
    range = range ? OfxRangeD{std::min(range->min, r.min), std::max(range->max, r.max)} : r;
  };
  if (!feedRange_ && !byTime_.empty()) {
    include(OfxRangeD{byTime_.begin()->first, byTime_.rbegin()->first});
    if (sequenceRange_) include(*sequenceRange_);
  }
  if (!range) return;
  update(props_, kOfxImageEffectPropFrameRange, {range->min, range->max});
  update(props_, kOfxImageEffectPropUnmappedFrameRange, {range->min, range->max});
}

void Clip::updateConnected() {
  update(props_, kOfxImageClipPropConnected, {output_ || feeds_ > 0 || anyTime_ || !byTime_.empty() ? 1 : 0});
}

void Clip::beginFeed(const ClipFeed& feed, const std::string& depth, const std::string& components) {
  if (!instance_) throw Error("only clip instances are fed (" + name_ + ")");
  std::lock_guard<std::mutex> lock(imagesMutex_);
  if (feeds_++ > 0) return;  // the outer feed says what the input is
  feedRange_ = feed.frameRange;
  feedAspect_ = feed.pixelAspect;
  update(props_, kOfxImageClipPropUnmappedPixelDepth, {std::string(kOfxBitDepthFloat)});
  update(props_, kOfxImageClipPropUnmappedComponents, {std::string(kOfxImageComponentRGBA)});
  update(props_, kOfxImageEffectPropPixelDepth, {depth});
  update(props_, kOfxImageEffectPropComponents, {components});
  update(props_, kOfxImageEffectPropPreMultiplication, {std::string(kOfxImagePreMultiplied)});
  update(props_, kOfxImagePropPixelAspectRatio, {feed.pixelAspect});
  updateFrameRange();
  updateConnected();
}

void Clip::endFeed() {
  std::lock_guard<std::mutex> lock(imagesMutex_);
  if (feeds_ == 0 || --feeds_ > 0) return;
  feedRange_.reset();
  updateConnected();
}

std::optional<double> Clip::fedPixelAspect() const {
  std::lock_guard<std::mutex> lock(imagesMutex_);
  return feeds_ > 0 ? std::optional<double>(feedAspect_) : std::nullopt;
}

void Clip::setPixelFormat(const std::string& depth, const std::string& components) {
  std::lock_guard<std::mutex> lock(imagesMutex_);
  update(props_, kOfxImageEffectPropPixelDepth, {depth});
  update(props_, kOfxImageEffectPropComponents, {components});
}

void Clip::connectOutput(const std::string& depth, const std::string& components, double pixelAspect) {
  {
    std::lock_guard<std::mutex> lock(imagesMutex_);
    output_ = true;
    update(props_, kOfxImageClipPropUnmappedPixelDepth, {depth});
    update(props_, kOfxImageClipPropUnmappedComponents, {components});
    updateConnected();
  }
  setOutputFormat(depth, components, kOfxImagePreMultiplied, pixelAspect);
}

void Clip::setOutputFormat(const std::string& depth, const std::string& components,
                           const std::string& premultiplication, double pixelAspect) {
  std::lock_guard<std::mutex> lock(imagesMutex_);
  update(props_, kOfxImageEffectPropPixelDepth, {depth});
  update(props_, kOfxImageEffectPropComponents, {components});
  update(props_, kOfxImageEffectPropPreMultiplication, {premultiplication});
  update(props_, kOfxImagePropPixelAspectRatio, {pixelAspect});
}

void Clip::attachImage(std::shared_ptr<HostImage> image, std::optional<double> time) {
  if (!instance_) throw Error("images attach to clip instances only (" + name_ + ")");
  if (!image) throw Error("null image attached to clip " + name_);
  std::lock_guard<std::mutex> lock(imagesMutex_);
  const ImageDesc& d = image->desc();
  update(props_, kOfxImageClipPropConnected, {1});
  update(props_, kOfxImageEffectPropPixelDepth, {d.pixelDepth});
  update(props_, kOfxImageEffectPropComponents, {d.components});
  if (feeds_ == 0 && !output_) {  // a fed clip's unmapped format is its input's, the output's the host's default
    update(props_, kOfxImageClipPropUnmappedPixelDepth, {d.pixelDepth});
    update(props_, kOfxImageClipPropUnmappedComponents, {d.components});
  }
  update(props_, kOfxImageEffectPropPreMultiplication, {d.premultiplication});
  update(props_, kOfxImagePropPixelAspectRatio, {d.pixelAspectRatio});
  if (time) {
    byTime_[*time] = std::move(image);
    updateFrameRange();
  } else {
    anyTime_ = std::move(image);
  }
}

void Clip::setSequenceRange(std::optional<OfxRangeD> range) {
  std::lock_guard<std::mutex> lock(imagesMutex_);
  sequenceRange_ = range;
  updateFrameRange();
}

void Clip::detachImages() {
  std::lock_guard<std::mutex> lock(imagesMutex_);
  anyTime_.reset();
  byTime_.clear();
  updateConnected();
}

void Clip::detachImage(double time) {
  std::lock_guard<std::mutex> lock(imagesMutex_);
  byTime_.erase(time);
  updateFrameRange();
  updateConnected();
}

std::shared_ptr<HostImage> Clip::imageAt(double time) const {
  std::lock_guard<std::mutex> lock(imagesMutex_);
  auto it = byTime_.find(time);
  return it != byTime_.end() ? it->second : anyTime_;
}

int Clip::outstandingImages() const {
  std::lock_guard<std::mutex> lock(fetchedMutex);
  int n = 0;
  for (auto& f : fetched()) n += f.second->clip == this ? 1 : 0;
  return n;
}

OfxStatus Clip::getImage(double time, const OfxRectD*, OfxPropertySetHandle* out) {
  if (!instance_) return kOfxStatErrBadHandle;
  std::shared_ptr<HostImage> image = imageAt(time);
  if (!image) return kOfxStatFailed;  // nothing at that time: the standard's answer
  // The whole image is returned whatever region was asked for; bounds say what it holds.
  auto f = std::make_unique<Fetched>(this);
  const ImageDesc& d = image->desc();
  PropertySet& p = f->props;
  p.set(kOfxImageEffectPropPixelDepth, d.pixelDepth);
  p.set(kOfxImageEffectPropComponents, d.components);
  p.set(kOfxImageEffectPropPreMultiplication, d.premultiplication);
  p.setAll(kOfxImageEffectPropRenderScale, {d.renderScale.x, d.renderScale.y});
  p.set(kOfxImagePropPixelAspectRatio, d.pixelAspectRatio);
  p.set(kOfxImagePropData, d.data);
  p.setAll(kOfxImagePropBounds, {d.bounds.x1, d.bounds.y1, d.bounds.x2, d.bounds.y2});
  const OfxRectI& r = d.regionOfDefinition;
  p.setAll(kOfxImagePropRegionOfDefinition, {r.x1, r.y1, r.x2, r.y2});
  p.set(kOfxImagePropRowBytes, d.rowBytes);
  p.set(kOfxImagePropField, d.field);
  p.set(kOfxImagePropUniqueIdentifier, d.uniqueIdentifier);
  f->image = std::move(image);
  OfxPropertySetHandle h = p.handle();
  std::lock_guard<std::mutex> lock(fetchedMutex);
  fetched()[h] = std::move(f);
  *out = h;
  return kOfxStatOK;
}

OfxStatus Clip::releaseImage(OfxPropertySetHandle image) {
  if (image == nullptr) return kOfxStatErrBadHandle;
  std::lock_guard<std::mutex> lock(fetchedMutex);
  return fetched().erase(image) ? kOfxStatOK : kOfxStatErrBadHandle;
}

OfxStatus Clip::regionOfDefinition(double time, OfxRectD* bounds) const {
  if (!instance_) return kOfxStatErrBadHandle;
  std::shared_ptr<HostImage> image = imageAt(time);
  if (image) {
    // Image coordinates are pixels at the render scale; the RoD is canonical.
    const ImageDesc& d = image->desc();
    const OfxRectI& r = d.regionOfDefinition;
    double sx = d.pixelAspectRatio / d.renderScale.x, sy = 1.0 / d.renderScale.y;
    *bounds = OfxRectD{r.x1 * sx, r.y1 * sy, r.x2 * sx, r.y2 * sy};
    return kOfxStatOK;
  }
  // An unconnected clip spans the project.
  const PropertySet& fx = owner_.props();
  double ox = fx.getDouble(kOfxImageEffectPropProjectOffset, 0), oy = fx.getDouble(kOfxImageEffectPropProjectOffset, 1);
  *bounds = OfxRectD{ox, oy, ox + fx.getDouble(kOfxImageEffectPropProjectSize, 0),
                     oy + fx.getDouble(kOfxImageEffectPropProjectSize, 1)};
  return kOfxStatOK;
}

}  // namespace ofxhost
