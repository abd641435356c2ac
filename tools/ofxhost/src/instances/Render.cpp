// Rendering a frame, and the sequence actions around it.
#include "ofxhost/Render.h"

#include "ActionArgs.h"
#include "FrameRender.h"
#include "InputFeeds.h"
#include "RenderPath.h"
#include "SettledPreferences.h"
#include "ThreadState.h"
#include "ofxhost/Error.h"
#include "ofxhost/Instance.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/PropertySchema.h"

namespace ofxhost {

std::string RenderResult::messageText() const {
  std::string text;
  for (const Message& m : messages) {
    if (m.text.empty()) continue;
    text += (text.empty() ? "" : "; ") + m.text;
  }
  return text;
}

std::string RenderResult::summary() const {
  std::string text = messageText();
  return statusName(status) + (text.empty() ? "" : " (" + text + ")");
}

namespace {

RenderResult sequenceAction(Instance& fx, RenderContext& ctx, const RenderArgs& a, const char* action) {
  PropertySet in(std::string(action) + " arguments", schema::actionInArgs(action), Access::ReadOnly);
  double first = a.hasFrameRange ? a.frameRange.min : a.time, last = a.hasFrameRange ? a.frameRange.max : a.time;
  in.setAll(kOfxImageEffectPropFrameRange, {first, last});
  in.set(kOfxImageEffectPropFrameStep, a.frameStep);
  in.set(kOfxPropIsInteractive, a.interactive ? 1 : 0);
  setStatusArgs(in, a);
  setGpuArgs(in, choosePath(fx.plugin().describe().props(), a.gpu, fx.plugin().cudaRuntimeMismatch()), ctx);
  // Messages are taken from what this thread posts, not from the instance's
  // shared list: another frame may be rendering on the same instance.
  threadstate::MessageCapture capture;
  RenderResult r;
  r.status = fx.callAction(action, &in);
  if (!r.ok()) r.failedAction = action;
  r.messages = capture.taken();
  return r;
}

}  // namespace

RenderResult Instance::beginSequence(RenderContext& ctx, const RenderArgs& args) {
  return sequenceAction(*this, ctx, args, kOfxImageEffectActionBeginSequenceRender);
}

RenderResult Instance::endSequence(RenderContext& ctx, const RenderArgs& args) {
  return sequenceAction(*this, ctx, args, kOfxImageEffectActionEndSequenceRender);
}

RenderResult Instance::render(RenderContext& ctx, const RenderArgs& args, const RenderInputs& inputs) {
  InputFeeds fed(*this, args, inputs);
  RenderPreferences preferences(*this, args);
  if (preferences.refusal()) return *preferences.refusal();  // not begun, so not ended either
  RenderResult begin = beginSequence(ctx, args);
  begin.messages.insert(begin.messages.begin(), preferences.messages().begin(), preferences.messages().end());
  if (!begin.ok()) return begin;
  RenderResult frame;
  try {
    frame = renderFrame(ctx, args, inputs);
  } catch (...) {  // a request refused: the sequence begun is ended all the same
    endSequence(ctx, args);
    throw;
  }
  RenderResult end = endSequence(ctx, args);
  frame.messages.insert(frame.messages.begin(), begin.messages.begin(), begin.messages.end());
  frame.messages.insert(frame.messages.end(), end.messages.begin(), end.messages.end());
  if (frame.ok() && !end.ok()) {
    frame.status = end.status;
    frame.failedAction = end.failedAction;
  }
  return frame;
}

RenderResult Instance::renderFrame(RenderContext& ctx, const RenderArgs& args, const RenderInputs& inputs) {
  return FrameRender(*this, ctx, args, inputs).run();
}

}  // namespace ofxhost
