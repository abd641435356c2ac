#include "ofxsImageEffect.h"
#include "ofxsSuites.h"

namespace OFX {

bool hostSupportsStrChoice() {
  int supported = 0;
  const OfxHost* host = Private::gSuites.host;
  if (host == nullptr) return false;
  const OfxStatus status =
      Private::propertySuite().propGetInt(host->host, kOfxParamHostPropSupportsStrChoice, 0, &supported);
  return status == kOfxStatOK && supported != 0;
}

ImageEffectDescriptor::ImageEffectDescriptor(OfxImageEffectHandle handle) : handle_(handle) {
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(Private::effectSuite().getPropertySet(handle, &props), "getPropertySet");
  props_ = PropertySet(props);
  throwSuiteStatusException(Private::effectSuite().getParamSet(handle, &paramSet_), "getParamSet");
}

ImageEffectDescriptor::~ImageEffectDescriptor() = default;

void ImageEffectDescriptor::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }

void ImageEffectDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                      const std::string& longLabel) {
  props_.propSetString(kOfxPropLabel, label);
  props_.propSetString(kOfxPropShortLabel, shortLabel, 0, false);
  props_.propSetString(kOfxPropLongLabel, longLabel, 0, false);
}

void ImageEffectDescriptor::setPluginGrouping(const std::string& grouping) {
  props_.propSetString(kOfxImageEffectPluginPropGrouping, grouping);
}

void ImageEffectDescriptor::setPluginDescription(const std::string& description) {
  props_.propSetString(kOfxPropPluginDescription, description, 0, false);
}

void ImageEffectDescriptor::addSupportedContext(ContextEnum context) {
  const int count = props_.propGetDimension(kOfxImageEffectPropSupportedContexts);
  props_.propSetString(kOfxImageEffectPropSupportedContexts, mapContextToString(context), count);
}

void ImageEffectDescriptor::addSupportedBitDepth(BitDepthEnum depth) {
  const int count = props_.propGetDimension(kOfxImageEffectPropSupportedPixelDepths);
  props_.propSetString(kOfxImageEffectPropSupportedPixelDepths, mapBitDepthToString(depth), count);
}

namespace {
void setFlag(PropertySet& props, const char* name, bool enabled) { props.propSetInt(name, enabled ? 1 : 0); }
const char* trueFalse(bool enabled) { return enabled ? "true" : "false"; }
} // namespace

void ImageEffectDescriptor::setSingleInstance(bool enabled) {
  setFlag(props_, kOfxImageEffectPluginPropSingleInstance, enabled);
}
void ImageEffectDescriptor::setHostFrameThreading(bool enabled) {
  setFlag(props_, kOfxImageEffectPluginPropHostFrameThreading, enabled);
}
void ImageEffectDescriptor::setSupportsMultiResolution(bool enabled) {
  setFlag(props_, kOfxImageEffectPropSupportsMultiResolution, enabled);
}
void ImageEffectDescriptor::setSupportsTiles(bool enabled) {
  setFlag(props_, kOfxImageEffectPropSupportsTiles, enabled);
}
void ImageEffectDescriptor::setTemporalClipAccess(bool enabled) {
  setFlag(props_, kOfxImageEffectPropTemporalClipAccess, enabled);
}
void ImageEffectDescriptor::setRenderTwiceAlways(bool enabled) {
  setFlag(props_, kOfxImageEffectPluginPropFieldRenderTwiceAlways, enabled);
}
void ImageEffectDescriptor::setSupportsMultipleClipPARs(bool enabled) {
  setFlag(props_, kOfxImageEffectPropSupportsMultipleClipPARs, enabled);
}
void ImageEffectDescriptor::setSupportsMultipleClipDepths(bool enabled) {
  setFlag(props_, kOfxImageEffectPropSupportsMultipleClipDepths, enabled);
}
void ImageEffectDescriptor::setSupportsOpenCLRender(bool enabled) {
  props_.propSetString(kOfxImageEffectPropOpenCLRenderSupported, trueFalse(enabled));
}
void ImageEffectDescriptor::setSupportsCudaRender(bool enabled) {
  props_.propSetString(kOfxImageEffectPropCudaRenderSupported, trueFalse(enabled));
}
void ImageEffectDescriptor::setSupportsCudaStream(bool enabled) {
  props_.propSetString(kOfxImageEffectPropCudaStreamSupported, trueFalse(enabled));
}
void ImageEffectDescriptor::setSupportsMetalRender(bool enabled) {
  props_.propSetString(kOfxImageEffectPropMetalRenderSupported, trueFalse(enabled));
}
// An OpenFX 1.5 property many hosts do not know; their refusal changes nothing.
void ImageEffectDescriptor::setNoSpatialAwareness(bool enabled) {
  props_.propSetString(kOfxImageEffectPropNoSpatialAwareness, trueFalse(enabled), 0, false);
}

std::string ImageEffectDescriptor::getPluginFilePath() const {
  return props_.propGetString(kOfxPluginPropFilePath);
}

ClipDescriptor* ImageEffectDescriptor::defineClip(const std::string& name) {
  auto found = clips_.find(name);
  if (found != clips_.end()) return found->second.get();
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(Private::effectSuite().clipDefine(handle_, name.c_str(), &props),
                            ("clipDefine " + name).c_str());
  auto& slot = clips_[name];
  slot = std::make_unique<ClipDescriptor>(name, props);
  return slot.get();
}

template <class T> T* ImageEffectDescriptor::defineParam(const std::string& name, ParamTypeEnum type) {
  auto found = params_.find(name);
  if (found != params_.end()) {
    if (found->second->getType() != type)
      throw Exception::TypeRequest("parameter " + name + " is already defined as another kind");
    return static_cast<T*>(found->second.get());
  }
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(
      Private::paramSuite().paramDefine(paramSet_, mapParamTypeEnumToString(type), name.c_str(), &props),
      ("paramDefine " + name).c_str());
  auto descriptor = std::make_unique<T>(name, props);
  T* result = descriptor.get();
  params_[name] = std::move(descriptor);
  return result;
}

DoubleParamDescriptor* ImageEffectDescriptor::defineDoubleParam(const std::string& name) {
  return defineParam<DoubleParamDescriptor>(name, eDoubleParam);
}
IntParamDescriptor* ImageEffectDescriptor::defineIntParam(const std::string& name) {
  return defineParam<IntParamDescriptor>(name, eIntParam);
}
BooleanParamDescriptor* ImageEffectDescriptor::defineBooleanParam(const std::string& name) {
  return defineParam<BooleanParamDescriptor>(name, eBooleanParam);
}
ChoiceParamDescriptor* ImageEffectDescriptor::defineChoiceParam(const std::string& name) {
  return defineParam<ChoiceParamDescriptor>(name, eChoiceParam);
}
StrChoiceParamDescriptor* ImageEffectDescriptor::defineStrChoiceParam(const std::string& name) {
  return defineParam<StrChoiceParamDescriptor>(name, eStrChoiceParam);
}
StringParamDescriptor* ImageEffectDescriptor::defineStringParam(const std::string& name) {
  return defineParam<StringParamDescriptor>(name, eStringParam);
}
PushButtonParamDescriptor* ImageEffectDescriptor::definePushButtonParam(const std::string& name) {
  return defineParam<PushButtonParamDescriptor>(name, ePushButtonParam);
}
GroupParamDescriptor* ImageEffectDescriptor::defineGroupParam(const std::string& name) {
  return defineParam<GroupParamDescriptor>(name, eGroupParam);
}

} // namespace OFX
