#pragma once
// One frame through a plug-in, in the steps a host takes: check the request,
// choose the render path, ask which frames of its inputs it reads (the
// first of its main input's sizes the frame), settle the clip preferences,
// ask whether the plug-in is an identity, ask where the output is defined
// and what of its inputs it reads, feed it those images, call its render
// action and fetch the output back.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ClipPreferences.h"
#include "FrameImages.h"
#include "FramePicture.h"
#include "FramesNeeded.h"
#include "GpuFigures.h"
#include "InputFeeds.h"
#include "LaidOutRows.h"
#include "RenderPath.h"
#include "ThreadState.h"
#include "ofxhost/Clip.h"
#include "ofxhost/Instance.h"

namespace ofxhost {

class FrameRender {
 public:
  // Checks the request: throws Error for one the host cannot make (a render
  // scale out of range, an output format it cannot force, an unknown clip,
  // no input fed that the effect cannot do without); run() throws it for a
  // window outside the frame.
  FrameRender(Instance& fx, RenderContext& ctx, const RenderArgs& args, const RenderInputs& inputs);
  // Waits for any work still queued for the frame, then detaches every
  // image attached for it.
  ~FrameRender();
  FrameRender(const FrameRender&) = delete;
  FrameRender& operator=(const FrameRender&) = delete;

  RenderResult run();

 private:
  // An image the plug-in reads: an input at the frame's time or another.
  std::optional<const RgbaImage*> imageAt(const std::string& clip, double time);

  struct Feed {
    std::string clip;
    double time;
    const RgbaImage* image;
  };

  // The steps; each returns false when the frame ends there, refused or
  // with its output settled without rendering.
  bool choosePath();
  bool askFramesNeeded();
  bool sizeFrame();
  bool settlePreferences();
  bool rendersItself();  // false: an identity, whose image is the output
  bool askRegions();
  bool gatherFeeds();
  bool feedInputs();
  bool prepareOutput();
  bool callRender();
  void fetchBack();
  const unsigned char* download(const LaidOutRows& rows, const PixelFormat& format, RgbaImage& fetched);
  cudaError_t downloadTarget(const LaidOutRows& rows, const PixelFormat& format, RgbaImage& fetched, void** into);
  void sayUnwritten(const unsigned char* pixels, const PixelFormat& format);

  void checkOutputFormat();
  void checkInputs();
  void checkWindow();
  std::string mainInput() const;  // Source, else the first input fed; empty for a generator
  double pixelAspectOf(const std::string& clip);
  // A refusal: the plug-in reads a frame of a fed clip the render cannot get.
  bool refuseUnheld(const std::string& clip, double time);
  void attachUnfilledInputs();
  bool upload(const Feed& feed, const RgbaImage& image, const std::string& buffer, ImageDesc& desc);
  // A host-side failure: reported like a plug-in's, with the host's message.
  void hostFailure(OfxStatus status, const std::string& text);
  // A CUDA call of the host's that failed: "<what> failed: <error>".
  void cudaFailure(cudaError_t e, const std::string& what);
  // Waits for the work queued on the stream, the plug-in's too.
  cudaError_t waitForStream();
  bool refuse(const std::string& text);
  // An input at the output's size, kept until the stream has read it.
  const RgbaImage& atOutputSize(const std::string& key, const RgbaImage* image);
  std::size_t bytesOf(const PixelFormat& format) const;

  Instance& fx_;
  RenderContext& ctx_;
  const RenderArgs& args_;
  const RenderInputs& inputs_;
  Clip& output_;
  std::vector<std::string> inputClips_;  // fed, by name
  Picture picture_;
  int w_ = 0, h_ = 0;
  OfxRectI full_{}, window_{};

  std::optional<InputFeeds> fed_;  // from the request's check to the end
  std::optional<FrameImages> images_;
  threadstate::MessageCapture messages_;
  RenderResult result_;
  RenderPath path_;
  ClipFormats formats_;
  std::map<std::string, RgbaImage> resized_;
  ImageDesc base_;
  // Images attached for this frame, each detached when it is done.
  std::vector<std::pair<std::string, double>> attached_;
  OfxRectI rod_{}, renderWindow_{};
  std::map<std::string, OfxRectI> interest_;
  FramesNeeded needed_;
  std::vector<Feed> feeds_;
  // Work is queued on the stream that may still read or write the frame's
  // memory (its inputs, the host buffers, the output's download).
  bool queued_ = false;
  bool renderCalled_ = false;
  std::optional<GpuFigures> figures_;  // on the CUDA path
  ImageDesc outputDesc_;
  void* outputBuffer_ = nullptr;  // where the output's rows are laid out
  std::size_t outBytes_ = 0;
};

}  // namespace ofxhost
