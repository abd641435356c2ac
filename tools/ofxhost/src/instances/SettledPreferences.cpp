#include "SettledPreferences.h"

#include <mutex>

#include "FramePicture.h"
#include "ThreadState.h"
#include "ofxhost/Host.h"
#include "ofxhost/Instance.h"
#include "ofxhost/Plugin.h"

namespace ofxhost {

namespace {

// What the inputs fed ask the preferences with; none while an input the
// effect cannot do without is not fed, or the forced output format is one
// the frame will refuse.
std::optional<PreferencesAsked> askedFromFeeds(Instance& fx, const RenderArgs& args) {
  PreferencesAsked asked;
  asked.forcedOutput = forcedOutput(args);
  if (asked.forcedOutput && asked.forcedOutput->bytesPerPixel() == 0) return std::nullopt;
  for (const auto& clip : fx.clips()) {
    if (clip->name() == kOfxImageEffectOutputClipName) continue;
    const std::optional<double> aspect = clip->fedPixelAspect();
    if (aspect) {
      asked.inputAspects[clip->name()] = *aspect;
    } else if (clip->props().getInt(kOfxImageClipPropOptional) == 0) {
      return std::nullopt;
    }
  }
  // The frame is its main input's picture (Source, else the first), a
  // generator's the project, as FrameRender takes it.
  const auto source = asked.inputAspects.find(kOfxImageEffectSimpleSourceClipName);
  asked.pixelAspect = source != asked.inputAspects.end() ? source->second
                      : !asked.inputAspects.empty()      ? asked.inputAspects.begin()->second
                                                         : projectPicture(fx).pixelAspect;
  return asked;
}

}  // namespace

std::optional<PixelFormat> forcedOutput(const RenderArgs& args) {
  if (args.outputDepth.empty() && args.outputComponents.empty()) return std::nullopt;
  return PixelFormat{args.outputDepth.empty() ? kOfxBitDepthFloat : args.outputDepth,
                     args.outputComponents.empty() ? kOfxImageComponentRGBA : args.outputComponents};
}

// Asks the plug-in under its render action's lock (the caller holds the
// instance's preferences lock) and hands the clips what it settles.
std::shared_ptr<const SettledPreferences> RenderPreferences::ask(Instance& fx, const PreferencesAsked& asked) {
  auto settled = std::make_shared<SettledPreferences>();
  settled->asked = asked;
  ClipFormats& formats = settled->formats;
  {
    std::unique_lock<std::mutex> actionLock = fx.renderActionLock();
    formats = clipPreferences(fx, asked.inputAspects, asked.pixelAspect);
  }
  if (!formats.refusal.empty()) return settled;
  if (asked.forcedOutput) formats.byClip[kOfxImageEffectOutputClipName] = *asked.forcedOutput;
  for (const auto& input : asked.inputAspects) {
    const PixelFormat& format = formats.byClip.at(input.first);
    fx.clip(input.first).setPixelFormat(format.depth, format.components);
  }
  const PixelFormat& output = formats.byClip.at(kOfxImageEffectOutputClipName);
  fx.clip(kOfxImageEffectOutputClipName)
      .setOutputFormat(output.depth, output.components, formats.outputPremultiplication, formats.outputPixelAspect);
  return settled;
}

RenderPreferences::RenderPreferences(Instance& fx, const RenderArgs& args) : fx_(fx) {
  const std::optional<PreferencesAsked> asked = askedFromFeeds(fx, args);
  if (!asked) return;  // the frames ask, once their inputs are there
  threadstate::MessageCapture capture;
  {
    std::lock_guard<std::mutex> lock(fx.preferencesMutex_);
    settled_ = ask(fx, *asked);
    if (settled_->formats.refusal.empty()) fx.settled_ = settled_;
  }
  const std::string& refusal = settled_->formats.refusal;
  if (!refusal.empty()) {
    fx.plugin().host().post("ofxhost", Message{kOfxMessageError, "ofxhost.render", refusal, false}, &fx);
    RenderResult r;
    r.status = kOfxStatErrUnsupported;
    r.failedAction = "ofxhost";
    refusal_ = std::move(r);
  }
  messages_ = capture.taken();
  if (refusal_) refusal_->messages = messages_;
}

RenderPreferences::~RenderPreferences() {
  std::lock_guard<std::mutex> lock(fx_.preferencesMutex_);
  // Another render of the instance may have settled its own since.
  if (settled_ && fx_.settled_ == settled_) fx_.settled_.reset();
}

std::shared_ptr<const SettledPreferences> RenderPreferences::forFrame(Instance& fx, const PreferencesAsked& asked) {
  std::lock_guard<std::mutex> lock(fx.preferencesMutex_);
  if (fx.settled_ && fx.settled_->asked == asked) return fx.settled_;
  return ask(fx, asked);
}

}  // namespace ofxhost
