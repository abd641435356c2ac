// Two CUDA plug-ins that say, as OpenFX 1.5.1 lets them, whether they have a
// CPU path: org.sorvelane.test.GpuOnly declares it has none (as the official
// OpenGL example does); org.sorvelane.test.CudaAndCpu declares it has one and
// renders on the CPU whenever CUDA is off. Both are the Render plug-in
// otherwise. CudaAndCpu also writes, in describe and in every render, a
// property no host has, as plug-ins written for another host do.
#include "TestPlugin.h"
#include "ofxGPURender.h"

namespace testplugin {
namespace {

constexpr const char* kNoSuchProperty = "OfxImageEffectPropNoHostHasThis";

OfxStatus declareCpu(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out,
                     const char* cpu) {
  const OfxStatus status = renderMain(action, handle, in, out);
  if (std::string(action) == kOfxActionDescribe) {
    suites.prop->propSetString(effectProps(handle), kOfxImageEffectPropCPURenderSupported, 0, cpu);
  }
  return status;
}

}  // namespace

OfxStatus gpuOnlyMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  return declareCpu(action, handle, in, out, "false");
}

OfxStatus cudaAndCpuMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  const std::string a = action;
  if (a == kOfxActionDescribe || a == kOfxImageEffectActionRender) {
    suites.prop->propSetString(effectProps(handle), kNoSuchProperty, 0, "yes");
  }
  const OfxStatus status = declareCpu(action, handle, in, out, "true");
  if (a == kOfxImageEffectActionDescribeInContext) {
    // The Render plug-in's CPU path, on by default here.
    OfxParamSetHandle set = nullptr;
    suites.effect->getParamSet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &set);
    OfxParamHandle param = nullptr;
    OfxPropertySetHandle fallback = nullptr;
    suites.param->paramGetHandle(set, "cpuFallback", &param, &fallback);
    suites.prop->propSetInt(fallback, kOfxParamPropDefault, 0, 1);
  }
  return status;
}

}  // namespace testplugin
