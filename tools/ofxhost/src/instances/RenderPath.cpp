#include "RenderPath.h"

#include "ofxGPURender.h"

namespace ofxhost {

namespace {

std::string declared(const PropertySet& props, const char* name) {
  return props.has(name) ? props.getString(name) : "false";
}

bool supports(const std::string& value) { return value == "true" || value == "needed"; }

}  // namespace

RenderPath choosePath(const PropertySet& plugin, const GpuApis& offered, const std::string& cudaMismatch) {
  RenderPath path;
  const std::string cuda = declared(plugin, kOfxImageEffectPropCudaRenderSupported);
  path.cuda = offered.cuda && supports(cuda);
  path.stream = path.cuda && supports(declared(plugin, kOfxImageEffectPropCudaStreamSupported));
  path.openCL = offered.openCL;
  path.metal = offered.metal;
  if (path.cuda && !cudaMismatch.empty()) {
    path.cuda = path.stream = false;
    path.refusal = cudaMismatch;
  } else if (declared(plugin, kOfxImageEffectPropOpenGLRenderSupported) == "needed") {
    path.refusal = "the plug-in needs OpenGL rendering, which ofxhost does not offer";
  } else if (cuda == "needed" && !path.cuda) {
    path.refusal = "the plug-in needs CUDA rendering, which is off for this render";
  } else if (declared(plugin, kOfxImageEffectPropOpenCLRenderSupported) == "needed" && !path.openCL) {
    path.refusal = "the plug-in needs OpenCL rendering, which ofxhost does not offer";
  } else if (declared(plugin, kOfxImageEffectPropMetalRenderSupported) == "needed" && !path.metal) {
    path.refusal = "the plug-in needs Metal rendering, which ofxhost does not offer";
  }
  return path;
}

}  // namespace ofxhost
