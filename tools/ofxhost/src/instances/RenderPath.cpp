#include "RenderPath.h"

#include "ofxGPURender.h"

namespace ofxhost {

namespace {

std::string declared(const PropertySet& props, const char* name) {
  return props.has(name) ? props.getString(name) : "false";
}

bool supports(const std::string& value) { return value == "true" || value == "needed"; }

// OpenFX 1.5.1 lets a plug-in say it has no CPU path; one that says nothing has one.
bool rendersOnCpu(const PropertySet& props) {
  return !props.has(kOfxImageEffectPropCPURenderSupported) ||
         props.getString(kOfxImageEffectPropCPURenderSupported) != "false";
}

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
  } else if (!path.cuda && !path.openCL && !path.metal && !rendersOnCpu(plugin)) {
    path.refusal = std::string("the plug-in does not render on the CPU (") + kOfxImageEffectPropCPURenderSupported +
                   " is \"false\") and " +
                   (supports(cuda) ? "CUDA, which it renders with, is off for this render"
                                   : "renders with no GPU API ofxhost offers");
  }
  return path;
}

}  // namespace ofxhost
