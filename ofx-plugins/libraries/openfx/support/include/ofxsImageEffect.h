#pragma once
// The image effect: its descriptor (describe time), its instance class that a
// plug-in derives from, and the arguments of the actions it handles.
#include <map>
#include <memory>
#include <string>

#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxsClip.h"
#include "ofxsEnums.h"
#include "ofxsExceptions.h"
#include "ofxsParams.h"
#include "ofxsPropertySet.h"

namespace OFX {

// Whether the host offers string choice parameters (OpenFX 1.5); false on a
// host that does not know kOfxParamHostPropSupportsStrChoice at all.
bool hostSupportsStrChoice();

class ImageEffectDescriptor {
public:
  explicit ImageEffectDescriptor(OfxImageEffectHandle handle);
  ImageEffectDescriptor(const ImageEffectDescriptor&) = delete;
  ImageEffectDescriptor& operator=(const ImageEffectDescriptor&) = delete;
  ~ImageEffectDescriptor();

  OfxImageEffectHandle getHandle() const { return handle_; }
  PropertySet& getPropertySet() { return props_; }

  void setLabel(const std::string& label);
  void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
  void setPluginGrouping(const std::string& grouping);
  void setPluginDescription(const std::string& description); // optional for the host
  void addSupportedContext(ContextEnum context);
  void addSupportedBitDepth(BitDepthEnum depth);
  void setSingleInstance(bool enabled);
  void setHostFrameThreading(bool enabled);
  void setSupportsMultiResolution(bool enabled);
  void setSupportsTiles(bool enabled);
  void setTemporalClipAccess(bool enabled);
  void setRenderTwiceAlways(bool enabled);
  void setSupportsMultipleClipPARs(bool enabled);
  void setSupportsMultipleClipDepths(bool enabled);
  void setSupportsOpenCLRender(bool enabled);
  void setSupportsCudaRender(bool enabled);
  void setSupportsCudaStream(bool enabled);
  void setSupportsMetalRender(bool enabled);
  void setNoSpatialAwareness(bool enabled);

  // The bundle folder the host reports for this plug-in.
  std::string getPluginFilePath() const;

  ClipDescriptor* defineClip(const std::string& name);

  // Defining a name already defined on this descriptor hands back the same
  // descriptor; defining it as another kind throws Exception::TypeRequest.
  DoubleParamDescriptor* defineDoubleParam(const std::string& name);
  IntParamDescriptor* defineIntParam(const std::string& name);
  BooleanParamDescriptor* defineBooleanParam(const std::string& name);
  ChoiceParamDescriptor* defineChoiceParam(const std::string& name);
  StrChoiceParamDescriptor* defineStrChoiceParam(const std::string& name);
  StringParamDescriptor* defineStringParam(const std::string& name);
  PushButtonParamDescriptor* definePushButtonParam(const std::string& name);
  GroupParamDescriptor* defineGroupParam(const std::string& name);

private:
  template <class T> T* defineParam(const std::string& name, ParamTypeEnum type);

  OfxImageEffectHandle handle_;
  PropertySet props_;
  OfxParamSetHandle paramSet_ = nullptr;
  std::map<std::string, std::unique_ptr<ClipDescriptor>> clips_;
  std::map<std::string, std::unique_ptr<ParamDescriptor>> params_;
};

// ----------------------------------------------------------- action arguments

struct RenderArguments {
  double time = 0;
  OfxPointD renderScale{1.0, 1.0};
  OfxRectI renderWindow{0, 0, 0, 0};
  FieldEnum fieldToRender = eFieldNone;
  bool sequentialRenderStatus = false;
  bool interactiveRenderStatus = false;
  bool renderQualityDraft = false;
  bool isEnabledOpenGLRender = false;
  bool isEnabledCudaRender = false;
  bool isEnabledMetalRender = false;
  bool isEnabledOpenCLRender = false;
  void* pCudaStream = nullptr;
  void* pMetalCmdQ = nullptr;
  void* pOpenCLCmdQ = nullptr;
};

struct BeginSequenceRenderArguments {
  OfxRangeD frameRange{0, 0};
  double frameStep = 1;
  bool isInteractive = false;
  OfxPointD renderScale{1.0, 1.0};
  bool sequentialRenderStatus = false;
  bool interactiveRenderStatus = false;
  bool renderQualityDraft = false;
};

struct EndSequenceRenderArguments {
  bool isInteractive = false;
  OfxPointD renderScale{1.0, 1.0};
  bool sequentialRenderStatus = false;
  bool interactiveRenderStatus = false;
  bool renderQualityDraft = false;
};

struct IsIdentityArguments {
  double time = 0;
  OfxPointD renderScale{1.0, 1.0};
  OfxRectI renderWindow{0, 0, 0, 0};
  FieldEnum fieldToRender = eFieldNone;
};

struct RegionOfDefinitionArguments {
  double time = 0;
  OfxPointD renderScale{1.0, 1.0};
};

struct RegionsOfInterestArguments {
  double time = 0;
  OfxPointD renderScale{1.0, 1.0};
  OfxRectD regionOfInterest{0, 0, 0, 0};
};

class RegionOfInterestSetter {
public:
  virtual ~RegionOfInterestSetter() = default;
  virtual void setRegionOfInterest(const Clip& clip, const OfxRectD& region) = 0;
};

struct FramesNeededArguments {
  double time = 0;
};

class FramesNeededSetter {
public:
  virtual ~FramesNeededSetter() = default;
  virtual void setFramesNeeded(const Clip& clip, const OfxRangeD& range) = 0;
};

class ClipPreferencesSetter {
public:
  virtual ~ClipPreferencesSetter() = default;
  virtual void setClipComponents(const Clip& clip, PixelComponentEnum components) = 0;
  virtual void setClipBitDepth(const Clip& clip, BitDepthEnum depth) = 0;
  virtual void setPixelAspectRatio(const Clip& clip, double par) = 0;
  virtual void setOutputFrameVarying(bool varying) = 0;
  virtual void setOutputPremultiplication(PreMultiplicationEnum premult) = 0;
};

struct InstanceChangedArgs {
  InstanceChangeReason reason = InstanceChangeReason::UserEdit;
  double time = 0;
  OfxPointD renderScale{1.0, 1.0};
};

struct InterpolateCustomArgs {
  double time = 0;
  double amount = 0;
  std::string value1, value2;
  double time1 = 0, time2 = 0;
};

// ------------------------------------------------------------------- instance

class ImageEffect {
public:
  explicit ImageEffect(OfxImageEffectHandle handle);
  ImageEffect(const ImageEffect&) = delete;
  ImageEffect& operator=(const ImageEffect&) = delete;

  // Virtual operations, in the order plug-ins of this family rely on.
  virtual ~ImageEffect();
  virtual void purgeCaches() {}
  virtual void syncPrivateData() {}
  virtual void render(const RenderArguments& args) {}
  virtual void beginSequenceRender(const BeginSequenceRenderArguments& args) {}
  virtual void endSequenceRender(const EndSequenceRenderArguments& args) {}
  // Return true and fill identityClip/identityTime to pass a clip through.
  virtual bool isIdentity(const IsIdentityArguments& args, Clip*& identityClip, double& identityTime) { return false; }
  virtual bool getRegionOfDefinition(const RegionOfDefinitionArguments& args, OfxRectD& rod) { return false; }
  virtual void getRegionsOfInterest(const RegionsOfInterestArguments& args, RegionOfInterestSetter& rois) {}
  virtual void getFramesNeeded(const FramesNeededArguments& args, FramesNeededSetter& frames) {}
  virtual void getClipPreferences(ClipPreferencesSetter& clipPreferences) {}
  virtual void beginEdit() {}
  virtual void endEdit() {}
  virtual void beginChanged(InstanceChangeReason reason) {}
  virtual void changedParam(const InstanceChangedArgs& args, const std::string& paramName) {}
  virtual void changedClip(const InstanceChangedArgs& args, const std::string& clipName) {}
  virtual void endChanged(InstanceChangeReason reason) {}
  virtual bool interpolateCustomParam(const InterpolateCustomArgs& args, std::string& value) { return false; }
  virtual bool getTimeDomain(OfxRangeD& range) { return false; }

  OfxImageEffectHandle getHandle() const { return handle_; }
  PropertySet& getPropertySet() { return props_; }
  ContextEnum getContext() const { return context_; }
  bool abort() const;

  // Fetched objects are owned by the effect and live as long as it does.
  Clip* fetchClip(const std::string& name);
  DoubleParam* fetchDoubleParam(const std::string& name);
  IntParam* fetchIntParam(const std::string& name);
  BooleanParam* fetchBooleanParam(const std::string& name);
  ChoiceParam* fetchChoiceParam(const std::string& name);
  StrChoiceParam* fetchStrChoiceParam(const std::string& name);
  StringParam* fetchStringParam(const std::string& name);
  PushButtonParam* fetchPushButtonParam(const std::string& name);
  GroupParam* fetchGroupParam(const std::string& name);
  bool paramExists(const std::string& name) const;
  ParamTypeEnum getParamType(const std::string& name) const;

  // Messages to the user through the host; the text is never a format.
  OfxStatus sendMessage(Message::MessageTypeEnum type, const std::string& id, const std::string& message);
  OfxStatus setPersistentMessage(Message::MessageTypeEnum type, const std::string& id, const std::string& message);
  OfxStatus clearPersistentMessage();

private:
  template <class T> T* fetchParam(const std::string& name, ParamTypeEnum type);

  OfxImageEffectHandle handle_;
  PropertySet props_;
  OfxParamSetHandle paramSet_ = nullptr;
  ContextEnum context_ = eContextNone;
  std::map<std::string, std::unique_ptr<Clip>> clips_;
  std::map<std::string, std::unique_ptr<Param>> params_;
};

} // namespace OFX
