#pragma once
// Clip descriptors and instances, and the host-owned images a clip instance
// hands to the plug-in through clipGetImage.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ofxImageEffect.h"
#include "ofxhost/Handle.h"
#include "ofxhost/PropertySet.h"

namespace ofxhost {

class Effect;

// Where an image's pixels are and how to read them. `data` may point to host
// or device memory; the host never touches the pixels itself.
struct ImageDesc {
  void* data = nullptr;
  OfxRectI bounds{0, 0, 0, 0};
  OfxRectI regionOfDefinition{0, 0, 0, 0};
  int rowBytes = 0;
  std::string pixelDepth = kOfxBitDepthFloat;
  std::string components = kOfxImageComponentRGBA;
  std::string premultiplication = kOfxImagePreMultiplied;
  std::string field = kOfxImageFieldNone;
  double pixelAspectRatio = 1.0;
  OfxPointD renderScale{1.0, 1.0};
  std::string uniqueIdentifier;  // filled in by HostImage when left empty
};

// What the host knows of an input it feeds before any image of it arrives:
// the pixel aspect ratio of its pictures and the frames it has (the clip's
// frame range, whatever frames are rendered).
struct ClipFeed {
  double pixelAspect = 1.0;
  OfxRangeD frameRange{0, 0};
};

using ClipFeeds = std::map<std::string, ClipFeed>;

int bytesPerComponent(const std::string& pixelDepth);
int componentCount(const std::string& components);

class HostImage {
 public:
  // Zeroed host memory for `bounds`, tightly packed rows.
  static std::shared_ptr<HostImage> allocate(OfxRectI bounds, const std::string& pixelDepth = kOfxBitDepthFloat,
                                             const std::string& components = kOfxImageComponentRGBA);
  // Pixels owned elsewhere (e.g. device memory); `keepAlive` is held as long
  // as the image is, so its deleter can free them.
  static std::shared_ptr<HostImage> wrap(ImageDesc desc, std::shared_ptr<void> keepAlive = {});

  const ImageDesc& desc() const { return desc_; }
  void* data() const { return desc_.data; }

 private:
  HostImage(ImageDesc desc, std::shared_ptr<void> storage);
  ImageDesc desc_;
  std::shared_ptr<void> storage_;
};

class Clip : private HandleTag {
 public:
  Clip(Effect& owner, std::string name, bool instance);
  ~Clip();
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

  OfxImageClipHandle handle();
  static Clip* fromHandle(OfxImageClipHandle handle);

  const std::string& name() const { return name_; }
  bool isInstance() const { return instance_; }
  Effect& owner() { return owner_; }
  PropertySet& props() { return props_; }
  const PropertySet& props() const { return props_; }

  // The host feeds this input clip: from now on it reads connected, with
  // the feed's pixel aspect ratio and frame range, holding what the host's
  // frames hold (float RGBA, colour multiplied by alpha) in `depth` and
  // `components` (the host's default until the clip preferences settle
  // others), whether an image is attached or not, as a clip wired to its
  // input does in any host. Feeds nest: the clip is fed until each ends.
  void beginFeed(const ClipFeed& feed, const std::string& depth, const std::string& components);
  void endFeed();
  // The pixel aspect ratio of the input fed; none while the clip is not fed.
  std::optional<double> fedPixelAspect() const;
  // The depth and components its images come in, as the clip preferences
  // settle them.
  void setPixelFormat(const std::string& depth, const std::string& components);
  // The Output clip: connected for the instance's life, as an effect's
  // output is wherever it renders, its images in `depth` and `components`,
  // multiplied by alpha, at `pixelAspect` (the host's defaults, also its
  // unmapped format; the clip preferences settle others with
  // setOutputFormat).
  void connectOutput(const std::string& depth, const std::string& components, double pixelAspect);
  // What the clip preferences settle for the Output clip's images.
  void setOutputFormat(const std::string& depth, const std::string& components, const std::string& premultiplication,
                       double pixelAspect);

  // Images the plug-in gets from clipGetImage: one for a given time, or,
  // without a time, one for every time that has no image of its own.
  // Attaching marks the clip connected and sets its depth/components/PAR
  // (and, on a clip not fed, its unmapped depth and components too).
  void attachImage(std::shared_ptr<HostImage> image, std::optional<double> time = std::nullopt);
  void detachImages();
  // Only the image attached for `time`; the clip stays connected while any
  // other image is attached.
  void detachImage(double time);
  std::shared_ptr<HostImage> imageAt(double time) const;
  // While a sequence renders, the frame range of a clip not fed spans all
  // of it (as well as the frames attached), so it holds still while frames
  // come and go on several threads; a fed clip's is its feed's throughout.
  // Unset after the sequence.
  void setSequenceRange(std::optional<OfxRangeD> range);
  // Images fetched by the plug-in and not yet released.
  int outstandingImages() const;

  // The image effect suite's view.
  OfxStatus getImage(double time, const OfxRectD* region, OfxPropertySetHandle* image);
  static OfxStatus releaseImage(OfxPropertySetHandle image);
  OfxStatus regionOfDefinition(double time, OfxRectD* bounds) const;

 private:
  Effect& owner_;
  std::string name_;
  bool instance_;
  PropertySet props_;
  // Frames in flight on several threads attach and detach concurrently.
  mutable std::mutex imagesMutex_;
  std::shared_ptr<HostImage> anyTime_;
  std::map<double, std::shared_ptr<HostImage>> byTime_;
  std::optional<OfxRangeD> sequenceRange_;
  int feeds_ = 0;
  std::optional<OfxRangeD> feedRange_;
  double feedAspect_ = 1.0;
  bool output_ = false;  // connected whatever is attached
  void updateFrameRange();  // with imagesMutex_ held
  void updateConnected();   // with imagesMutex_ held
};

}  // namespace ofxhost
