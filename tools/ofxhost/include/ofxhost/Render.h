#pragma once
// Rendering frames through a plug-in as a GPU host does: images live in CUDA
// device memory, the render actions carry a CUDA stream, and the host waits
// for the stream only after the plug-in has returned.
#include <cuda_runtime.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxhost/Effect.h"
#include "ofxhost/RgbaImage.h"

namespace ofxhost {

// Which GPU APIs the host offers a render. CUDA is used only when the
// plug-in declares it (with the host's stream only when it declares streams
// too), else the images are in host memory (a CPU render). OpenCL and Metal
// are not rendered by this host; turned on, the render actions say they are
// on whatever the plug-in declared, so a test can see a plug-in refuse them.
struct GpuApis {
  bool cuda = true;
  bool openCL = false;
  bool metal = false;
};

// How the rows of an image handed to a plug-in lie in memory. OpenFX
// leaves it to the host: kOfxImagePropRowBytes, the distance from a row to
// the one above it, may be more than the row's pixels take, and negative
// where the top row comes first. The default is packed rows, bottom first.
struct RowLayout {
  int padding = 0;           // spare bytes after each row's pixels, 0 or more
  bool topRowFirst = false;  // negative row bytes
};

// An input clip's image at a time (another than the frame's, or the
// frame's own for a clip fed but not handed with it); null when the clip
// has none then (a clip nobody feeds, a frame outside its input's frames),
// so the plug-in asking for it gets no image, and an identity of it is
// transparent black.
using InputAt = std::function<std::shared_ptr<const RgbaImage>(const std::string& clip, double time)>;

struct RenderArgs {
  double time = 0;
  // Canonical-to-pixel scale; inputs are resized to it and the output is
  // ceil(width * x) by ceil(height * y).
  OfxPointD renderScale{1.0, 1.0};
  // Pixels to render, in the output's pixel coordinates; unset: all of it.
  bool hasWindow = false;
  OfxRectI window{0, 0, 0, 0};
  std::string field = kOfxImageFieldNone;
  bool sequential = false;
  bool interactive = false;
  bool draft = false;
  GpuApis gpu;
  // The output clip's format, forced whatever the clip preferences say, so
  // a test can see a plug-in refuse it; empty: the clip preferences decide.
  std::string outputDepth;
  std::string outputComponents;
  // Where the inputs not handed with the frame come from, each read once
  // the plug-in needs it: the frame an identity names, the frames a
  // plug-in with temporal clip access asks for. Unset: the frame's own
  // inputs are all there is, and a render needing another frame of a clip
  // fed is refused.
  InputAt inputAt;
  // The layout of the rows handed over, by clip name (inputs and Output);
  // a clip not named gets packed rows. So a test can see whether a
  // plug-in honours the row bytes a host may give, or refuses them.
  std::map<std::string, RowLayout> rowLayouts;
  // Begin/end sequence arguments; unset, the sequence is the frame alone.
  bool hasFrameRange = false;
  OfxRangeD frameRange{0, 0};
  double frameStep = 1;
};

// Images fed to the plug-in, by clip name ("Source", ...), at full size, at
// the frame's time; null for a clip fed that has no frame then. None at all
// (a generator): the output is the project's size.
using RenderInputs = std::map<std::string, const RgbaImage*>;

struct RenderResult {
  OfxStatus status = kOfxStatOK;
  // The action that failed (empty on success, "ofxhost" when the host itself
  // failed before or after the plug-in's action, e.g. on a CUDA error).
  std::string failedAction;
  // Messages posted while the render ran, the plug-in's and the host's own.
  std::vector<Message> messages;
  // The output clip's pixels, downloaded from the device, converted to float
  // RGBA from the format it was rendered in; pixels outside the render
  // window, or left unwritten, are NaN in float and half (all ones in
  // integer depths), unless the plug-in renders whole frames only (no
  // tiles), which it is then given. A plug-in that is an identity gives the
  // clip it names, at the time it names, unrendered. Its pixel aspect is the
  // one the clip preferences settle on for the output.
  RgbaImage output;
  // Pixels of the render window the plug-in left unwritten (one component
  // or more), counted in float and half outputs, where the poison cannot be
  // a written value; each such render carries a warning saying how many.
  std::size_t unwrittenPixels = 0;
  // The GPU time of the work the plug-in queued in its render action, in
  // milliseconds: between two CUDA events the host records on its stream,
  // just before the action and just after it returns. Set when the frame
  // rendered through CUDA on the host's stream; with several frames in
  // flight the span includes the other streams' work the GPU ran meanwhile.
  std::optional<double> renderActionGpuMilliseconds;
  // On the first frame a context renders through CUDA: the device's free
  // memory (cudaMemGetInfo) before the frame and once its work was done.
  // Their difference is what the frame left allocated: the host's buffers
  // of the stream and what the plug-in keeps for it.
  struct FreeDeviceMemory {
    std::size_t before = 0;
    std::size_t after = 0;
  };
  std::optional<FreeDeviceMemory> firstFrameFreeMemory;

  bool ok() const { return status == kOfxStatOK || status == kOfxStatReplyDefault; }
  // The messages' texts, joined by "; ".
  std::string messageText() const;
  // "kOfxStatFailed (text of the messages)"; the status name alone without messages.
  std::string summary() const;
};

class PageLockedPixels;

// The stream and the buffers one frame in flight uses. Buffers are kept per
// clip and reused while the size stays the same, so a steady sequence
// allocates nothing after its first frame. Two contexts may render two frames
// of the same instance on two streams.
class RenderContext {
 public:
  // Creates a stream with cudaStreamCreate; throws Error when that fails.
  RenderContext();
  // Waits for the stream, frees the buffers and events and destroys the
  // stream.
  ~RenderContext();
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  cudaStream_t stream() const { return stream_; }

  // Device memory of at least `bytes` for `clip`, reused when the size is
  // unchanged. Returns a CUDA error rather than throwing, so the render can
  // report it like a plug-in failure.
  cudaError_t deviceBuffer(const std::string& clip, std::size_t bytes, void** out);
  // Page-locked host memory (cudaHostAlloc) of `bytes` that copies to and
  // from the device named `name` go through when the image is not in the
  // frame memory below already, or not in the format and rows the plug-in
  // takes: a copy from or to page-locked memory is queued
  // without the host thread waiting for it, so frames on two streams
  // overlap. Reused while the size is unchanged; one of another size is
  // made once the stream's work is done. Returns a CUDA error as above.
  cudaError_t stagingBuffer(const std::string& name, std::size_t bytes, void** out);
  // Host memory standing in for device memory when CUDA is off.
  void* hostBuffer(const std::string& clip, std::size_t bytes);
  // Page-locked memory for the pixels of this context's frames, kept from
  // frame to frame: the inputs read into it and the output downloaded into
  // it need no staging copy. Made the first time it is asked for.
  const std::shared_ptr<PageLockedPixels>& framePixels();
  // Two events the render action is timed with on the stream, made the
  // first time they are asked for.
  cudaError_t timingEvents(cudaEvent_t* start, cudaEvent_t* end);
  // Whether no frame has called its render action through CUDA on this
  // context yet: a frame that failed before it did (out of memory for its
  // buffers, say) loaded no kernels, so the next one is still the first.
  bool firstCudaFrame() const { return !renderedThroughCuda_; }
  // Said just before a frame's render action is called through CUDA.
  void cudaFrameRendering() { renderedThroughCuda_ = true; }
  // Waits for the stream, then frees every buffer kept from frame to frame
  // (device, page-locked and host memory); the next frame makes them anew.
  // For a context left idle when device memory ran short.
  void releaseBuffers();

 private:
  struct Buffer {
    void* data = nullptr;
    std::size_t bytes = 0;
  };
  cudaStream_t stream_ = nullptr;
  std::map<std::string, Buffer> device_;
  std::map<std::string, Buffer> staging_;
  std::map<std::string, std::vector<unsigned char>> host_;
  std::shared_ptr<PageLockedPixels> framePixels_;
  cudaEvent_t start_ = nullptr, end_ = nullptr;
  bool renderedThroughCuda_ = false;
};

}  // namespace ofxhost
