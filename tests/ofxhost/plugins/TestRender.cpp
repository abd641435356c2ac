// org.sorvelane.test.Render: a CUDA render plug-in for testing the host's
// render path. It grades the Source into the Output with a kernel queued on
// the host's stream (never waiting for it), logs the arguments of every
// render action, and refuses what a CUDA-only float RGBA plug-in must refuse.
// It declares fully safe rendering, so a host may run two of its render
// actions at once on one instance; it can make them meet to prove it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "FetchedImage.h"
#include "TestPlugin.h"
#include "TestRenderKernel.h"
#include "ofxGPURender.h"

namespace testplugin {
namespace {

OfxStatus describe(const void* handle) {
  const OfxPropertySuiteV1* P = suites.prop;
  OfxPropertySetHandle d = effectProps(handle);
  P->propSetString(d, kOfxPropLabel, 0, "Test Render");
  P->propSetString(d, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  P->propSetString(d, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
  P->propSetString(d, kOfxImageEffectPropCudaRenderSupported, 0, "true");
  P->propSetString(d, kOfxImageEffectPropCudaStreamSupported, 0, "true");
  P->propSetString(d, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
  return kOfxStatOK;
}

OfxPropertySetHandle define(OfxParamSetHandle set, const char* type, const char* name) {
  OfxPropertySetHandle props = nullptr;
  suites.param->paramDefine(set, type, name, &props);
  return props;
}

OfxStatus describeInContext(const void* handle) {
  const OfxPropertySuiteV1* P = suites.prop;
  auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  OfxPropertySetHandle clip = nullptr;
  suites.effect->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, &clip);
  P->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  suites.effect->clipDefine(effect, kOfxImageEffectOutputClipName, &clip);
  P->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);

  OfxParamSetHandle set = nullptr;
  suites.effect->getParamSet(effect, &set);
  OfxPropertySetHandle p = define(set, kOfxParamTypeDouble, "gain");
  P->propSetDouble(p, kOfxParamPropDefault, 0, 1.0);
  P->propSetDouble(p, kOfxParamPropMin, 0, 0.0);
  P->propSetDouble(p, kOfxParamPropMax, 0, 10.0);
  p = define(set, kOfxParamTypeInteger, "bias");  // hundredths added to the graded channels
  P->propSetInt(p, kOfxParamPropDefault, 0, 0);
  p = define(set, kOfxParamTypeBoolean, "invert");
  P->propSetInt(p, kOfxParamPropDefault, 0, 0);
  p = define(set, kOfxParamTypeChoice, "channels");
  const char* options[] = {"RGB", "Red only", "Green only", "Blue only"};
  for (int i = 0; i < 4; ++i) P->propSetString(p, kOfxParamPropChoiceOption, i, options[i]);
  p = define(set, kOfxParamTypeStrChoice, "look");
  const char* enums[] = {"neutral", "warm"};
  const char* labels[] = {"Neutral", "Warm Look"};
  P->propSetStringN(p, kOfxParamPropChoiceEnum, 2, enums);
  P->propSetStringN(p, kOfxParamPropChoiceOption, 2, labels);
  P->propSetString(p, kOfxParamPropDefault, 0, "neutral");
  p = define(set, kOfxParamTypeString, "alpha");  // a number written as text; empty keeps the source's
  P->propSetString(p, kOfxParamPropDefault, 0, "");
  define(set, kOfxParamTypePushButton, "resetGain");
  p = define(set, kOfxParamTypeChoice, "failIn");
  const char* stages[] = {"nothing", "begin", "render", "end"};
  for (int i = 0; i < 4; ++i) P->propSetString(p, kOfxParamPropChoiceOption, i, stages[i]);
  p = define(set, kOfxParamTypeInteger, "failStatus");
  P->propSetInt(p, kOfxParamPropDefault, 0, kOfxStatFailed);
  p = define(set, kOfxParamTypeBoolean, "cpuFallback");  // render on the CPU when CUDA is off
  P->propSetInt(p, kOfxParamPropDefault, 0, 0);
  p = define(set, kOfxParamTypeInteger, "failAtFrame");  // the render at this time fails; -1: none
  P->propSetInt(p, kOfxParamPropDefault, 0, -1);
  P->propSetInt(p, kOfxParamPropMin, 0, -1);
  // Each render posts "frame T in" on entry and "frame T out" on leaving.
  define(set, kOfxParamTypeBoolean, "postFrameMessages");
  // Frames pair up from the sequence's first (first and first + 1, ...); each
  // render waits, between its two messages, until its pair's has begun.
  define(set, kOfxParamTypeBoolean, "waitForAnotherFrame");
  p = define(set, kOfxParamTypeInteger, "waitLimitMs");  // how long it waits before giving up
  P->propSetInt(p, kOfxParamPropDefault, 0, 60000);
  // Gain read with paramGetValue (at the host's current time) instead of at
  // the render's time.
  define(set, kOfxParamTypeBoolean, "gainAtCurrentTime");
  define(set, kOfxParamTypeBoolean, "alphaIsTime");  // alpha = time / 1000
  // Rows at the top of the render window left unwritten, as a plug-in
  // missing part of its work (or, with all of them, its kernels) leaves them.
  p = define(set, kOfxParamTypeInteger, "unwrittenRows");
  P->propSetInt(p, kOfxParamPropMin, 0, 0);
  // Milliseconds the stream spends on work queued before the grade (a host
  // function that sleeps), so that the work the action queued takes at
  // least that long on the stream.
  p = define(set, kOfxParamTypeInteger, "queuedWorkMs");
  P->propSetInt(p, kOfxParamPropMin, 0, 0);
  return kOfxStatOK;
}

int intAt(const void* handle, const char* name, double time) {
  int v = 0;
  suites.param->paramGetValueAtTime(paramOf(handle, name), time, &v);
  return v;
}

// Render actions running now; the most seen at once is recorded as
// "render.mostAtOnce". Frames begun in the sequence, for waitForAnotherFrame.
std::mutex inFlightMutex;
std::condition_variable inFlightChanged;
int inFlight = 0, mostAtOnce = 0;
double sequenceFirst = 0, sequenceLast = 0;
std::set<double> begun;

struct InFlight {
  explicit InFlight(double time) {
    std::lock_guard<std::mutex> lock(inFlightMutex);
    begun.insert(time);
    mostAtOnce = std::max(mostAtOnce, ++inFlight);
    record("render.mostAtOnce", mostAtOnce);
    inFlightChanged.notify_all();
  }
  ~InFlight() {
    std::lock_guard<std::mutex> lock(inFlightMutex);
    --inFlight;
  }
  // Waits for the other frame of the pair `time` is in to begin. A host
  // with two frames in flight starts both without finishing either; one
  // rendering a frame at a time never does, and after `limitMs` this gives
  // up and returns false.
  static bool waitForPair(double time, int limitMs) {
    std::unique_lock<std::mutex> lock(inFlightMutex);
    const long index = static_cast<long>(time - sequenceFirst);
    const double pair = sequenceFirst + static_cast<double>(index % 2 == 0 ? index + 1 : index - 1);
    if (pair > sequenceLast) return true;  // the odd one out at the end
    return inFlightChanged.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return begun.count(pair) > 0; });
  }
};

void post(const void* handle, const char* type, const std::string& text) {
  suites.message->message(const_cast<void*>(handle), type, "render", "%s", text.c_str());
}

OfxStatus fail(const void* handle, OfxStatus status, const std::string& text) {
  suites.message->message(const_cast<void*>(handle), kOfxMessageError, "render", "%s", text.c_str());
  return status;
}

// The GPU arguments every render action carries, as one log fragment.
struct Gpu {
  int cuda = 0, openCL = 0, metal = 0;
  void* stream = nullptr;
  std::string text;
};

Gpu gpuArgs(OfxPropertySetHandle in) {
  const OfxPropertySuiteV1* P = suites.prop;
  Gpu g;
  P->propGetInt(in, kOfxImageEffectPropCudaEnabled, 0, &g.cuda);
  P->propGetInt(in, kOfxImageEffectPropOpenCLEnabled, 0, &g.openCL);
  P->propGetInt(in, kOfxImageEffectPropMetalEnabled, 0, &g.metal);
  P->propGetPointer(in, kOfxImageEffectPropCudaStream, 0, &g.stream);
  char buf[200];
  const char* state = "none";
  if (g.stream != nullptr) {
    cudaError_t e = cudaStreamQuery(static_cast<cudaStream_t>(g.stream));
    state = e == cudaSuccess || e == cudaErrorNotReady ? "live" : "dead";
    cudaGetLastError();
  }
  std::snprintf(buf, sizeof buf, "cuda=%d opencl=%d metal=%d stream=%p(%s)", g.cuda, g.openCL, g.metal, g.stream,
                state);
  g.text = buf;
  return g;
}

std::string statusArgs(OfxPropertySetHandle in) {
  const OfxPropertySuiteV1* P = suites.prop;
  double scale[2] = {0, 0};
  int sequential = -1, interactive = -1, draft = -1;
  P->propGetDoubleN(in, kOfxImageEffectPropRenderScale, 2, scale);
  P->propGetInt(in, kOfxImageEffectPropSequentialRenderStatus, 0, &sequential);
  P->propGetInt(in, kOfxImageEffectPropInteractiveRenderStatus, 0, &interactive);
  P->propGetInt(in, kOfxImageEffectPropRenderQualityDraft, 0, &draft);
  char buf[200];
  std::snprintf(buf, sizeof buf, "scale=(%g,%g) sequential=%d interactive=%d draft=%d", scale[0], scale[1], sequential,
                interactive, draft);
  return buf;
}

OfxStatus sequence(const void* handle, OfxPropertySetHandle in, bool begin) {
  const OfxPropertySuiteV1* P = suites.prop;
  double range[2] = {0, 0}, step = 0;
  int isInteractive = -1;
  P->propGetDoubleN(in, kOfxImageEffectPropFrameRange, 2, range);
  P->propGetDouble(in, kOfxImageEffectPropFrameStep, 0, &step);
  P->propGetInt(in, kOfxPropIsInteractive, 0, &isInteractive);
  char buf[120];
  std::snprintf(buf, sizeof buf, "%s range=(%g,%g) step=%g isInteractive=%d ", begin ? "begin" : "end", range[0],
                range[1], step, isInteractive);
  log(buf + statusArgs(in) + " " + gpuArgs(in).text);
  if (begin) {
    std::lock_guard<std::mutex> lock(inFlightMutex);
    sequenceFirst = range[0];
    sequenceLast = range[1];
    mostAtOnce = 0;
    begun.clear();
  }
  if (intAt(handle, "failIn", range[0]) == (begin ? 1 : 3)) {
    return fail(handle, intAt(handle, "failStatus", range[0]), begin ? "refusing to begin" : "refusing to end");
  }
  return kOfxStatOK;
}

// A copy of a block onto itself changes nothing, but makes the runtime check
// that all of it is device memory (it refuses host memory).
// Work of `ms` milliseconds queued on the stream (none for 0).
void sleepFor(void* ms) { std::this_thread::sleep_for(std::chrono::milliseconds(reinterpret_cast<std::intptr_t>(ms))); }

cudaError_t queueWork(cudaStream_t stream, int ms) {
  if (ms <= 0) return cudaSuccess;
  return cudaLaunchHostFunc(stream, sleepFor, reinterpret_cast<void*>(static_cast<std::intptr_t>(ms)));
}

bool onDevice(const FetchedImage& image, cudaStream_t stream) {
  void* lowest = const_cast<void*>(image.lowest());
  cudaError_t e = cudaMemcpyAsync(lowest, lowest, image.bytes(), cudaMemcpyDeviceToDevice, stream);
  cudaGetLastError();
  return e == cudaSuccess;
}

OfxStatus render(const void* handle, OfxPropertySetHandle in) {
  const OfxPropertySuiteV1* P = suites.prop;
  double time = 0;
  char* field = nullptr;
  int w[4] = {0, 0, 0, 0};
  P->propGetDouble(in, kOfxPropTime, 0, &time);
  P->propGetString(in, kOfxImageEffectPropFieldToRender, 0, &field);
  P->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, w);
  const PixelRect window{w[0], w[1], w[2], w[3]};
  Gpu gpu = gpuArgs(in);
  char buf[200];
  std::snprintf(buf, sizeof buf, "render time=%g field=%s window=(%d,%d,%d,%d) ", time, field, window.x1, window.y1,
                window.x2, window.y2);
  log(buf + statusArgs(in) + " " + gpu.text);

  InFlight running(time);
  const bool messages = intAt(handle, "postFrameMessages", time);
  std::snprintf(buf, sizeof buf, "frame %g", time);
  const std::string frame = buf;
  if (messages) post(handle, kOfxMessageLog, frame + " in");
  const bool met = !intAt(handle, "waitForAnotherFrame", time) || InFlight::waitForPair(time, intAt(handle, "waitLimitMs", time));
  if (messages) post(handle, kOfxMessageLog, frame + (met ? " out" : " out alone"));

  if (intAt(handle, "failIn", time) == 2 || intAt(handle, "failAtFrame", time) == static_cast<int>(time)) {
    std::snprintf(buf, sizeof buf, "failing on purpose at frame %g", time);
    return fail(handle, intAt(handle, "failStatus", time), buf);
  }
  if (gpu.openCL || gpu.metal) return fail(handle, kOfxStatErrUnsupported, "only CUDA is supported, not OpenCL or Metal");
  const bool cpu = !gpu.cuda;
  if (cpu && !intAt(handle, "cpuFallback", time)) return fail(handle, kOfxStatErrUnsupported, "CUDA is not enabled");
  if (!cpu && gpu.stream == nullptr) return fail(handle, kOfxStatErrValue, "CUDA is enabled but there is no stream");

  FetchedImage src(handle, kOfxImageEffectSimpleSourceClipName, time), dst(handle, kOfxImageEffectOutputClipName, time);
  if (src.props == nullptr || dst.props == nullptr) return fail(handle, kOfxStatFailed, "no source or output image");
  for (const FetchedImage* image : {&src, &dst}) {
    if (image->depth != kOfxBitDepthFloat || image->components != kOfxImageComponentRGBA) {
      return fail(handle, kOfxStatErrImageFormat,
                  std::string(image == &src ? "source" : "output") + " must be float RGBA, not " + image->depth +
                      " " + image->components);
    }
  }
  if (window.x1 < dst.bounds.x1 || window.y1 < dst.bounds.y1 || window.x2 > dst.bounds.x2 ||
      window.y2 > dst.bounds.y2) {
    return fail(handle, kOfxStatErrValue, "the render window is outside the output image");
  }

  Grade g;
  double gain = 1;
  if (intAt(handle, "gainAtCurrentTime", time)) {
    suites.param->paramGetValue(paramOf(handle, "gain"), &gain);
  } else {
    suites.param->paramGetValueAtTime(paramOf(handle, "gain"), time, &gain);
  }
  g.gain = static_cast<float>(gain);
  g.bias = static_cast<float>(intAt(handle, "bias", time)) / 100.0f;
  g.invert = intAt(handle, "invert", time);
  int channels = intAt(handle, "channels", time);
  for (int c = 0; c < 3; ++c) g.channel[c] = channels == 0 || channels == c + 1;
  char* look = nullptr;
  suites.param->paramGetValueAtTime(paramOf(handle, "look"), time, &look);
  g.warm = std::string(look) == "warm";
  char* alpha = nullptr;
  suites.param->paramGetValueAtTime(paramOf(handle, "alpha"), time, &alpha);
  g.setAlpha = alpha[0] != '\0';
  g.alpha = static_cast<float>(std::atof(alpha));
  if (intAt(handle, "alphaIsTime", time)) {
    g.setAlpha = 1;
    g.alpha = static_cast<float>(time / 1000.0);
  }

  auto stream = static_cast<cudaStream_t>(gpu.stream);
  record("render.imagesOnDevice", onDevice(src, stream) && onDevice(dst, stream) ? 1 : 0);
  record("render.sourceRowBytes", src.rowBytes);
  record("render.outputRowBytes", dst.rowBytes);
  FloatImage s{static_cast<const float*>(src.data), src.rowBytes, src.bounds};
  PixelRect written = window;
  written.y2 = std::max(window.y1, window.y2 - intAt(handle, "unwrittenRows", time));
  if (written.y2 == written.y1) return kOfxStatOK;
  if (cpu) {
    gradeOnCpu(s, static_cast<float*>(dst.data), dst.rowBytes, dst.bounds, written, g);
    return kOfxStatOK;
  }
  // Queued only: the host waits for the stream once this action returns.
  cudaError_t e = queueWork(stream, intAt(handle, "queuedWorkMs", time));
  if (e == cudaSuccess) e = queueGrade(s, static_cast<float*>(dst.data), dst.rowBytes, dst.bounds, written, g, stream);
  if (e != cudaSuccess) return fail(handle, kOfxStatGPURenderFailed, std::string("launch failed: ") + cudaGetErrorName(e));
  return kOfxStatOK;
}

OfxStatus instanceChanged(const void* handle, OfxPropertySetHandle in) {
  char* name = nullptr;
  suites.prop->propGetString(in, kOfxPropName, 0, &name);
  if (std::string(name) == "resetGain") suites.param->paramSetValue(paramOf(handle, "gain"), 1.0);
  return kOfxStatOK;
}

}  // namespace

OfxStatus renderMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
  std::string a = action;
  if (a == kOfxActionLoad) return load();
  if (a == kOfxActionDescribe) return describe(handle);
  if (a == kOfxImageEffectActionDescribeInContext) return describeInContext(handle);
  if (a == kOfxImageEffectActionBeginSequenceRender) return sequence(handle, in, true);
  if (a == kOfxImageEffectActionEndSequenceRender) return sequence(handle, in, false);
  if (a == kOfxImageEffectActionRender) return render(handle, in);
  if (a == kOfxActionInstanceChanged) return instanceChanged(handle, in);
  return kOfxStatReplyDefault;
}

}  // namespace testplugin
