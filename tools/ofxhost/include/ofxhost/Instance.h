#pragma once
// An effect instance: parameters with values, clip instances, and the
// instance-changed traffic between host and plug-in.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ofxhost/Effect.h"
#include "ofxhost/ParamValue.h"
#include "ofxhost/Render.h"
#include "ofxhost/RgbaImage.h"

namespace ofxhost {

class Plugin;
class FrameRender;
class RenderPreferences;
struct SettledPreferences;

// One parameter change the host reported to the plug-in.
struct ChangeEvent {
  std::string param;
  std::string reason;  // kOfxChangeUserEdited / kOfxChangePluginEdited
  double time = 0;
  int depth = 0;  // 0 for a host edit, n for the n-th nested echo
  OfxStatus status = kOfxStatOK;  // what kOfxActionInstanceChanged returned
};

class Instance : public Effect {
 public:
  ~Instance() override;  // runs kOfxActionDestroyInstance

  // Runs kOfxActionDestroyInstance once; later calls do nothing.
  void destroy();
  bool isAlive() const { return created_ && !destroyed_; }

  // The time plain gets and sets work at (the host's "current frame"). On a
  // thread running a render action of this instance it is that frame's time,
  // so two frames rendering at once each read their own values.
  double time() const;
  void setTime(double time) { time_ = time; }

  // The project the effect renders in, from the input's picture: its
  // display window as the project size and offset (canonical coordinates,
  // x times the pixel aspect ratio) and its pixel aspect ratio. Spatial
  // double parameters whose defaults are normalised get them in canonical
  // coordinates of this project, as a host gives them. Call it before any
  // edit and before rendering.
  void setProject(const PixelWindow& display, double pixelAspect);

  // The double a transition or retimer context mandates, set as a host
  // drives it over the frames `range` renders: Transition from 0 at the
  // first frame to 1 at the last (0 for a single frame), SourceTime the
  // output's own time (the clip at its own speed). Keys set by the host
  // (for one frame, a value), not edits: no instance-changed is sent.
  // Nothing in other contexts.
  // Throws Error when the plug-in's parameter cannot take the keys.
  void driveContextParam(OfxRangeD range);

  // A value as the plug-in holds it from one a user gives: for the
  // deprecated normalised double types (kOfxParamDoubleTypeNormalisedX, ...)
  // the user works in canonical coordinates, as with the spatial types,
  // and the plug-in reads fractions of the project's size (positions from
  // its offset). Other values are as given. The values below, and set and
  // get, are the plug-in's.
  ParamValue pluginUnits(const std::string& param, ParamValue canonical) const;

  // Values. get<T> takes int, bool, double, std::string, std::vector<int>,
  // std::vector<double>; without a time it reads at time().
  ParamValue value(const std::string& param, std::optional<double> time = std::nullopt) const;
  template <typename T>
  T get(const std::string& param, std::optional<double> time = std::nullopt) const;

  // A user edit: sets the value (a key at time() if the parameter has keys),
  // then sends Begin/InstanceChanged/End with kOfxChangeUserEdited. Throws
  // Error for an invalid value or a failing instance-changed.
  void setValue(const std::string& param, const ParamValue& value);
  void setValueAtTime(const std::string& param, double time, const ParamValue& value);
  PropertySet& paramProps(const std::string& param) const;
  // A user pressing a push button: Begin/InstanceChanged/End with
  // kOfxChangeUserEdited. Throws Error if `button` is not a push button or
  // the plug-in fails the change.
  void press(const std::string& button);

  // Inputs the host feeds, by clip name. A clip fed reads connected, with
  // its input's pixel aspect ratio and frame range and the host's format
  // for it, whether an image is attached or not; the clip preferences'
  // format once they have settled it. Plugin::createInstance feeds the
  // clips it is given before the plug-in creates its instance, for the
  // instance's life; render() and renderFrame() feed their inputs while
  // they run. Throws Error for a clip that is not an input.
  void feed(const std::string& clip, const ClipFeed& feed);
  void endFeed(const std::string& clip);

  // Rendering. render() drives one frame: the clip preferences (a refusal
  // ends it there), begin-sequence, render and end-sequence (the last even
  // when the render failed or was refused with Error). The three steps are also offered alone, so a
  // sequence can share one begin and one end; renderFrame() asks the clip
  // preferences itself unless the render or sequence running settled them
  // for inputs like its own. The Output clip reads connected from the
  // instance's creation on, in the host's default format until the clip
  // preferences settle another. Each
  // uploads nothing but what it needs and returns the plug-in's status and
  // messages rather than throwing; Error is thrown only for a request the
  // host cannot make (unknown clip, bad window or format, no input fed for
  // a clip that is not optional). `inputs` are the images at args.time,
  // each read only where the plug-in needs it (a null one: the clip has no
  // frame then); a clip the instance is fed and `inputs` leaves out is
  // fetched through args.inputAt where needed, at this time too. The
  // frame is the picture of the first image of its main input (Source,
  // else the first input by name) the plug-in reads, at args.time when it
  // reads that; reading none (a generator) it is the project's. Images
  // handed to the plug-in for args.time replace any attached at that time,
  // and are detached afterwards.
  RenderResult render(RenderContext& context, const RenderArgs& args, const RenderInputs& inputs);
  RenderResult beginSequence(RenderContext& context, const RenderArgs& args);
  RenderResult renderFrame(RenderContext& context, const RenderArgs& args, const RenderInputs& inputs);
  RenderResult endSequence(RenderContext& context, const RenderArgs& args);

  // Every change reported to the plug-in, in order, echoes included. Read
  // them while no action runs.
  const std::vector<ChangeEvent>& changes() const { return changes_; }
  void clearChanges();
  // What the host noted about the plug-in's behaviour (suppressed echoes, ...).
  const std::vector<std::string>& notes() const { return notes_; }

  // Sends the three instance-changed actions for one parameter.
  OfxStatus notifyParamChanged(const std::string& param, const std::string& reason, double time);
  // Any action on this instance, with the bookkeeping the echo needs. The
  // actions running are tracked per thread: several renders may run at once.
  OfxStatus callAction(const char* action, PropertySet* inArgs = nullptr, PropertySet* outArgs = nullptr);
  // The actions of this instance running on the calling thread, outermost first.
  std::vector<std::string> runningActions() const;

  void pluginEditedParam(Param& param, double time) override;

 private:
  friend class Plugin;
  friend class FrameRender;  // the steps of renderFrame
  friend class RenderPreferences;
  Instance(Plugin& plugin, const EffectDescriptor& descriptor, const ClipFeeds& feeds);
  void create();
  // The Output clip connected in the host's default format at the
  // project's pixel aspect ratio, until the clip preferences settle theirs.
  void connectOutput();
  OfxStatus callActionAt(const char* action, std::optional<double> time, PropertySet* inArgs, PropertySet* outArgs);
  // Held around the render action as the plug-in's render thread safety
  // asks: nothing for fully safe, this instance's lock for instance safe,
  // the plug-in's for unsafe.
  std::unique_lock<std::mutex> renderActionLock();

  bool created_ = false;
  bool destroyed_ = false;
  std::mutex preferencesMutex_;  // one clip preferences action at a time; guards settled_
  // Those settled before the render or sequence running began, for its
  // frames; none outside one.
  std::shared_ptr<const SettledPreferences> settled_;
  std::atomic<double> time_{0};
  std::string renderSafety_;
  std::mutex renderMutex_;
  mutable std::mutex changesMutex_;
  std::vector<ChangeEvent> changes_;
  std::vector<std::string> notes_;
};

template <> int Instance::get<int>(const std::string&, std::optional<double>) const;
template <> bool Instance::get<bool>(const std::string&, std::optional<double>) const;
template <> double Instance::get<double>(const std::string&, std::optional<double>) const;
template <> std::string Instance::get<std::string>(const std::string&, std::optional<double>) const;
template <> std::vector<int> Instance::get<std::vector<int>>(const std::string&, std::optional<double>) const;
template <> std::vector<double> Instance::get<std::vector<double>>(const std::string&, std::optional<double>) const;

}  // namespace ofxhost
