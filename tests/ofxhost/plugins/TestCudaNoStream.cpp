// org.sorvelane.test.CudaNoStream: a CUDA plug-in written without streams.
// It declares CUDA render but not CUDA streams, so a host hands it images in
// device memory and no stream. It grades Source into Output with the test
// kernel on a stream of its own that does not wait for other streams (a
// non-blocking one): it reads the host's upload and writes over the host's
// fill correctly only if the host finished both before the render action.
// As the guide asks of a plug-in given no stream, its work is done when the
// action returns, unless "leaveQueued" is on: then it returns with the kernel
// still queued, and only a host that waits for the device gets the frame.
#include <string>

#include "FetchedImage.h"
#include "TestPlugin.h"
#include "TestRenderKernel.h"
#include "ofxGPURender.h"

namespace testplugin {
namespace {

// Made at load, gone at unload: one for all instances, as work queued on it
// from several render threads stays in order.
cudaStream_t ownStream = nullptr;

OfxStatus fail(const void* handle, OfxStatus status, const std::string& text) {
  suites.message->message(const_cast<void*>(handle), kOfxMessageError, "cudaNoStream", "%s", text.c_str());
  return status;
}

OfxStatus describe(const void* handle) {
  OfxPropertySetHandle d = effectProps(handle);
  suites.prop->propSetString(d, kOfxPropLabel, 0, "Test CUDA Without Streams");
  suites.prop->propSetString(d, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  suites.prop->propSetString(d, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
  suites.prop->propSetString(d, kOfxImageEffectPropCudaRenderSupported, 0, "true");
  suites.prop->propSetString(d, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
  return kOfxStatOK;
}

OfxStatus describeInContext(const void* handle) {
  auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  OfxPropertySetHandle props = nullptr;
  for (const char* clip : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
    suites.effect->clipDefine(effect, clip, &props);
    suites.prop->propSetString(props, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  }
  OfxParamSetHandle set = nullptr;
  suites.effect->getParamSet(effect, &set);
  suites.param->paramDefine(set, kOfxParamTypeDouble, "gain", &props);
  suites.prop->propSetDouble(props, kOfxParamPropDefault, 0, 1.0);
  suites.param->paramDefine(set, kOfxParamTypeBoolean, "leaveQueued", &props);
  return kOfxStatOK;
}

OfxStatus render(const void* handle, OfxPropertySetHandle in) {
  double time = 0;
  int window[4] = {0, 0, 0, 0}, cuda = 0;
  void* stream = nullptr;
  suites.prop->propGetDouble(in, kOfxPropTime, 0, &time);
  suites.prop->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, window);
  suites.prop->propGetInt(in, kOfxImageEffectPropCudaEnabled, 0, &cuda);
  suites.prop->propGetPointer(in, kOfxImageEffectPropCudaStream, 0, &stream);
  if (!cuda) return fail(handle, kOfxStatErrUnsupported, "CUDA is not enabled");
  if (stream != nullptr) return fail(handle, kOfxStatErrValue, "a stream was given to a plug-in that declares none");

  FetchedImage src(handle, kOfxImageEffectSimpleSourceClipName, time), dst(handle, kOfxImageEffectOutputClipName, time);
  if (src.props == nullptr || dst.props == nullptr) return fail(handle, kOfxStatFailed, "no source or output image");
  Grade g;
  double gain = 1;
  int leaveQueued = 0;
  suites.param->paramGetValueAtTime(paramOf(handle, "gain"), time, &gain);
  suites.param->paramGetValueAtTime(paramOf(handle, "leaveQueued"), time, &leaveQueued);
  g.gain = static_cast<float>(gain);
  const FloatImage s{static_cast<const float*>(src.data), src.rowBytes, src.bounds};
  cudaError_t e = queueGrade(s, static_cast<float*>(dst.data), dst.rowBytes, dst.bounds,
                             PixelRect{window[0], window[1], window[2], window[3]}, g, ownStream);
  if (e == cudaSuccess && !leaveQueued) e = cudaStreamSynchronize(ownStream);
  if (e != cudaSuccess) return fail(handle, kOfxStatGPURenderFailed, std::string("CUDA failed: ") + cudaGetErrorName(e));
  return kOfxStatOK;
}

}  // namespace

OfxStatus cudaNoStreamMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
  const std::string a = action;
  if (a == kOfxActionLoad) {
    const OfxStatus loaded = load();
    if (loaded != kOfxStatOK) return loaded;
    return cudaStreamCreateWithFlags(&ownStream, cudaStreamNonBlocking) == cudaSuccess ? kOfxStatOK : kOfxStatFailed;
  }
  if (a == kOfxActionUnload) {
    cudaStreamDestroy(ownStream);
    ownStream = nullptr;
    return kOfxStatOK;
  }
  if (a == kOfxActionDescribe) return describe(handle);
  if (a == kOfxImageEffectActionDescribeInContext) return describeInContext(handle);
  if (a == kOfxImageEffectActionRender) return render(handle, in);
  if (a == kOfxActionCreateInstance || a == kOfxActionDestroyInstance) return kOfxStatOK;
  return kOfxStatReplyDefault;
}

}  // namespace testplugin
