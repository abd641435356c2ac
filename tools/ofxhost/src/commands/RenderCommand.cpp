// `ofxhost render`: the instance set up as the command line says, the
// sequence rendered, and what happened said.
#include "RenderCommand.h"

#include <algorithm>
#include <iostream>

#include "ColourRoute.h"
#include "Contexts.h"
#include "EffectEncoding.h"
#include "FramePicture.h"
#include "NearestNames.h"
#include "RenderInputs.h"
#include "RenderOutputs.h"
#include "ofxhost/ofxhost.h"

namespace ofxhost::cli {

namespace {

// The context --context names (a usage error when the plug-in does not
// declare it), else the first this host drives that the plug-in can be
// described in (those it cannot be are left out, with a warning each).
std::string contextName(const std::string& given, Plugin& plugin) {
  if (given.empty()) {
    for (const std::string& context : plugin.hostContexts()) {
      try {
        plugin.describeInContext(context);
        return context;
      } catch (const Error&) {
        std::cerr << "ofxhost: warning: " << droppedContextWarnings(plugin).back() << std::endl;
      }
    }
    describeFully(plugin);  // says why no context describes, if some were tried
    throw Error("plug-in " + plugin.identifier() + " has no context this host drives");
  }
  const std::vector<std::string> usable = plugin.hostContexts();
  if (std::find(usable.begin(), usable.end(), given) == usable.end()) {
    std::string names;
    for (const std::string& c : usable) names += (names.empty() ? "" : ", ") + contextRules(c)->shortName;
    throw UsageError{"--context: plug-in " + plugin.identifier() + " cannot be used in context " + given +
                     (names.empty() ? "" : " (it can be used in " + names + ")")};
  }
  return given;
}

// Messages a render collects into its result are printed with that result,
// in frame order; only the others are printed as they come.
void printUncollected(const std::string& source, const Message& m) {
  if (!Host::collectingMessages()) printMessage(source, m);
}

// The frames --frames names, else the one at --time.
std::vector<double> renderTimes(const RenderOptions& o) {
  if (!o.frames) return {o.time};
  std::vector<double> times;
  for (long f : o.frames->frames()) times.push_back(static_cast<double>(f));
  return times;
}

// The project is the primary input's picture, as a host makes a timeline of
// a clip; without one, the size --size gives.
void setProject(Instance& fx, const RenderInputs& inputs, const RenderOptions& o) {
  if (const ImageFile* file = inputs.primaryFile()) {
    const ImageFrame frame = file->frame();
    fx.setProject(frame.display, frame.pixelAspect);
  } else {
    fx.setProject(PixelWindow{0, 0, o.testImage.width, o.testImage.height}, 1.0);
  }
}

// The area --crop-area gives lies in the picture rendered (the primary
// input's pixels, else the project, at the render scale), or nothing is.
void checkCropArea(const RenderOptions& o, const RenderInputs& inputs) {
  if (!o.cropArea) return;
  int width = o.testImage.width, height = o.testImage.height;
  if (const ImageFile* file = inputs.primaryFile()) {
    width = file->frame().data.width();
    height = file->frame().data.height();
  }
  const std::string outside = o.cropArea->outside(scaled(width, o.scale), scaled(height, o.scale));
  if (!outside.empty()) throw UsageError{outside + (o.scale < 1 ? " (at --scale " + formatDouble(o.scale) + ")" : "")};
}

// A --set or --press naming no parameter of the effect is a usage error
// that suggests the nearest names the option takes, as is a --press of a
// parameter that is not a button.
void requireParam(const Instance& fx, const RenderOptions::Edit& e) {
  const std::string option = e.press ? "--press" : "--set";
  std::vector<std::string> names;
  for (const auto& p : fx.params()) {
    if (p->name() == e.name) {
      if (!e.press || p->type() == kOfxParamTypePushButton) return;
      throw UsageError{option + " " + e.name + ": parameter " + e.name + " (" + p->type() + ") is not a push button"};
    }
    if (e.press ? p->type() == kOfxParamTypePushButton : p->holdsValue()) names.push_back(p->name());
  }
  std::string nearest;
  for (const std::string& n : nearestNames(e.name, names)) nearest += (nearest.empty() ? "" : ", ") + n;
  throw UsageError{option + " " + e.name + ": plug-in " + fx.plugin().identifier() + " has no parameter " + e.name +
                   (nearest.empty() ? "" : " (nearest: " + nearest + ")")};
}

// The value --set gives, as the parameter takes it; one it cannot take is
// a usage error.
ParamValue typedValue(const Instance& fx, const RenderOptions::Edit& e) {
  try {
    return parseParamValue(fx.param(e.name), e.value);
  } catch (const Error& error) {
    throw UsageError{"--set " + e.name + ": " + withoutLead(error.what())};
  }
}

// The --set and --press edits, in order, as a user makes them. The host
// drives a transition's progress and a retimer's source time over the
// frames, unless --set holds it still.
void applyEdits(Instance& fx, const RenderOptions& o, const std::vector<double>& times) {
  bool hostParamSet = false;
  const ContextRules* rules = contextRules(fx.context());
  for (const RenderOptions::Edit& e : o.edits) {
    requireParam(fx, e);
    if (e.press) {
      fx.press(e.name);
      continue;
    }
    // Out-of-range numbers are brought into range, as a host's field does.
    std::string note;
    const ParamValue typed =
        clampToRange(fx.param(e.name), fx.pluginUnits(e.name, typedValue(fx, e)), &note);
    if (!note.empty()) std::cerr << "ofxhost: warning: " << note << std::endl;
    fx.setValue(e.name, typed);
    hostParamSet = hostParamSet || (rules != nullptr && e.name == rules->hostParam);
  }
  if (!hostParamSet) fx.driveContextParam(OfxRangeD{times.front(), times.back()});
}

// What the test image is made in: LogC3 with --logc3, else scene-linear.
EncodingChoice testImageEncoding(const RenderOptions& o) {
  return o.testImage.logC3 ? EncodingChoice{Encoding::LogC3, "--logc3"} : EncodingChoice{Encoding::LinearRec709, "as made"};
}

// Frames reach the effect in the encoding it takes, whatever the files
// hold, as with a host's colour management.
ColourRoute routeColour(const RenderOptions& o, Instance& fx, const RenderInputs& inputs, double firstTime) {
  ColourRoute colour(inputs.primaryFile(), testImageEncoding(o), o.inputEncoding,
                     o.working ? EffectEncoding{*o.working, "as given"} : effectEncoding(fx, firstTime));
  colour.addOutput(o.exrOut, o.outputEncoding);
  colour.addOutput(o.pngOut, std::nullopt);
  colour.addOutput(o.beforeAfter, o.outputEncoding);
  colour.addOutput(o.crop, std::nullopt);
  return colour;
}

SequenceSettings sequenceSettings(const RenderOptions& o, const std::vector<double>& times, InputAt inputAt) {
  SequenceSettings settings;
  settings.times = times;
  settings.frameStep = o.frames ? static_cast<double>(o.frames->step) : 1.0;
  settings.args.renderScale = OfxPointD{o.scale, o.scale};
  settings.args.gpu.cuda = o.cuda;
  settings.framesInFlight = o.framesInFlight;
  settings.args.inputAt = std::move(inputAt);
  return settings;
}

// Says how the sequence ended; the exit status.
int report(const SequenceResult& result, const std::string& pluginId, const FrameWriter& writer, double seconds,
           bool sequence) {
  if (result.begin.ok()) {
    for (const Message& m : result.begin.messages) printMessage(pluginId, m);
  }
  if (result.failure) {
    RenderResult r = result.failure->result;
    if (r.failedAction != kOfxImageEffectActionEndSequenceRender && r.failedAction != kOfxImageEffectActionBeginSequenceRender) {
      r.messages.insert(r.messages.end(), result.end.messages.begin(), result.end.messages.end());
    }
    std::cerr << Error("render failed at frame " + formatDouble(result.failure->time) + ": " + r.summary()).what()
              << std::endl;
    return 1;
  }
  for (const Message& m : result.end.messages) printMessage(pluginId, m);
  if (sequence) {
    const FramesInFlight inFlight{static_cast<int>(result.framesInFlight), result.oneAtATimeFrom};
    std::cerr << writer.summary(result.framesDone, seconds, inFlight) << std::endl;
    if (const std::string figures = writer.streamFigures(); !figures.empty()) std::cerr << figures << std::endl;
  }
  return 0;
}

}  // namespace

int runRender(const RenderOptions& o, HostOptions hostOptions) {
  hostOptions.onMessage = printUncollected;
  auto bundle = Bundle::open(o.bundle, hostOptions);
  Plugin& plugin = pluginAsked(*bundle, o.plugin);
  const std::string context = contextName(o.context, plugin);
  const std::vector<double> times = renderTimes(o);
  // The inputs are known before the instance is created, so that its clips
  // read connected from its first action on, as they do in any host.
  RenderInputs inputs(o, plugin.describeInContext(context), times.front());
  std::unique_ptr<Instance> fx = plugin.createInstance(context, inputs.clipFeeds(times));
  fx->setTime(times.front());

  setProject(*fx, inputs, o);
  checkCropArea(o, inputs);
  applyEdits(*fx, o, times);
  const ColourRoute colour = routeColour(o, *fx, inputs, times.front());
  inputs.feed(o, colour);

  FrameWriter writer(o, colour, plugin.identifier(), inputs.shownClip());
  const InputColour& inputColour = colour.inputs();
  // Each input frame is read where the plug-in needs it: at the frame's
  // time or another, for an identity or a plug-in reading several frames.
  InputAt inputAt = [&](const std::string& clip, double time) { return inputs.clipAt(clip, time, inputColour); };
  // Only what --before-after shows is read with the frame whatever the
  // plug-in needs; it is then the frame's own input too.
  const std::string shown = o.beforeAfter.empty() ? "" : inputs.shownClip();
  FrameReader read = [&](double time) {
    return shown.empty() ? FrameInputs{} : FrameInputs{{shown, inputAt(shown, time)}};
  };
  SequenceResult result;
  try {
    result = renderSequence(*fx, sequenceSettings(o, times, inputAt), read,
                            [&](const RenderedFrame& f) { writer.take(f); });
  } catch (...) {
    writer.finish();
    throw;
  }
  const double seconds = writer.seconds();
  writer.finish();
  return report(result, plugin.identifier(), writer, seconds, o.frames.has_value());
}

}  // namespace ofxhost::cli
