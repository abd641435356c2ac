#include "ActionArgs.h"

#include "ofxGPURender.h"

namespace ofxhost {

void setGpuArgs(PropertySet& in, const RenderPath& path, const RenderContext& ctx) {
  in.set(kOfxImageEffectPropCudaEnabled, path.cuda ? 1 : 0);
  in.set(kOfxImageEffectPropCudaStream, path.stream ? static_cast<void*>(ctx.stream()) : nullptr);
  in.set(kOfxImageEffectPropOpenCLEnabled, path.openCL ? 1 : 0);
  in.set(kOfxImageEffectPropMetalEnabled, path.metal ? 1 : 0);
}

void setStatusArgs(PropertySet& in, const RenderArgs& a) {
  in.setAll(kOfxImageEffectPropRenderScale, {a.renderScale.x, a.renderScale.y});
  in.set(kOfxImageEffectPropSequentialRenderStatus, a.sequential ? 1 : 0);
  in.set(kOfxImageEffectPropInteractiveRenderStatus, a.interactive ? 1 : 0);
  in.set(kOfxImageEffectPropRenderQualityDraft, a.draft ? 1 : 0);
}

}  // namespace ofxhost
