// Runs each OpenFX action for a factory: unpacks the arguments, calls the
// factory or the effect instance, and turns exceptions into the action's
// status (the rules every plug-in of this family relies on):
//   Exception::Suite / Exception::Property  -> the status they carry
//   Exception::HostInadequate               -> kOfxStatErrMissingHostFeature,
//                                              its text posted as an error message
//   std::bad_alloc                          -> kOfxStatErrMemory
//   any other exception                     -> kOfxStatFailed
#include <cstring>
#include <new>

#include "ofxsActionArgs.h"
#include "ofxsImageEffect.h"
#include "ofxsLog.h"
#include "ofxsPluginFactory.h"
#include "ofxsRegistry.h"
#include "ofxsSuites.h"

namespace OFX {
namespace Private {

namespace {

bool is(const char* action, const char* name) { return std::strcmp(action, name) == 0; }

PropertySet effectProperties(OfxImageEffectHandle handle) {
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(effectSuite().getPropertySet(handle, &props), "getPropertySet");
  return PropertySet(props);
}

ImageEffect* instanceOf(OfxImageEffectHandle handle) {
  auto* effect = static_cast<ImageEffect*>(effectProperties(handle).propGetPointer(kOfxPropInstanceData));
  if (effect == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no effect instance on this handle");
  return effect;
}

OfxStatus loadFactory(PluginFactory& factory, int index) {
  PluginRegistry& registry = pluginRegistry();
  bool anyLoaded = false;
  for (int count : registry.loadCounts) anyLoaded = anyLoaded || count > 0;
  if (!anyLoaded) fetchSuites();
  factory.load();
  ++registry.loadCounts[static_cast<size_t>(index)];
  return kOfxStatOK;
}

OfxStatus unloadFactory(PluginFactory& factory, int index) {
  PluginRegistry& registry = pluginRegistry();
  factory.unload();
  int& count = registry.loadCounts[static_cast<size_t>(index)];
  if (count > 0) --count;
  bool anyLoaded = false;
  for (int loads : registry.loadCounts) anyLoaded = anyLoaded || loads > 0;
  if (!anyLoaded) releaseSuites();
  return kOfxStatOK;
}

OfxStatus createInstance(PluginFactory& factory, OfxImageEffectHandle handle) {
  PropertySet props = effectProperties(handle);
  const ContextEnum context = mapContextStringToEnum(props.propGetString(kOfxImageEffectPropContext));
  ImageEffect* effect = factory.createInstance(handle, context);
  try {
    props.propSetPointer(kOfxPropInstanceData, effect);
  } catch (...) {
    delete effect;
    throw;
  }
  return kOfxStatOK;
}

OfxStatus destroyInstance(OfxImageEffectHandle handle) {
  ImageEffect* effect = instanceOf(handle);
  effectProperties(handle).propSetPointer(kOfxPropInstanceData, nullptr, 0, false);
  delete effect;
  return kOfxStatOK;
}

OfxStatus instanceChanged(ImageEffect& effect, const PropertySet& in) {
  const InstanceChangedArgs args = readInstanceChangedArgs(in);
  const std::string type = in.propGetString(kOfxPropType);
  const std::string name = in.propGetString(kOfxPropName);
  if (type == kOfxTypeParameter) effect.changedParam(args, name);
  else if (type == kOfxTypeClip) effect.changedClip(args, name);
  return kOfxStatOK;
}

OfxStatus isIdentity(ImageEffect& effect, const PropertySet& in, PropertySet out) {
  Clip* clip = nullptr;
  double time = in.propGetDouble(kOfxPropTime);
  if (!effect.isIdentity(readIsIdentityArguments(in), clip, time) || clip == nullptr) return kOfxStatReplyDefault;
  out.propSetString(kOfxPropName, clip->name());
  out.propSetDouble(kOfxPropTime, time);
  return kOfxStatOK;
}

OfxStatus regionOfDefinition(ImageEffect& effect, const PropertySet& in, PropertySet out) {
  OfxRectD rod{0, 0, 0, 0};
  if (!effect.getRegionOfDefinition(readRegionOfDefinitionArguments(in), rod)) return kOfxStatReplyDefault;
  out.propSetDoubleN(kOfxImageEffectPropRegionOfDefinition, {rod.x1, rod.y1, rod.x2, rod.y2});
  return kOfxStatOK;
}

OfxStatus timeDomain(ImageEffect& effect, PropertySet out) {
  OfxRangeD range{0, 0};
  if (!effect.getTimeDomain(range)) return kOfxStatReplyDefault;
  out.propSetDoubleN(kOfxImageEffectPropFrameRange, {range.min, range.max});
  return kOfxStatOK;
}

OfxStatus instanceAction(const char* action, OfxImageEffectHandle handle, PropertySet in, PropertySet out) {
  if (is(action, kOfxActionDestroyInstance)) return destroyInstance(handle);
  ImageEffect& effect = *instanceOf(handle);
  if (is(action, kOfxImageEffectActionRender)) {
    effect.render(readRenderArguments(in));
    return kOfxStatOK;
  }
  if (is(action, kOfxActionInstanceChanged)) return instanceChanged(effect, in);
  if (is(action, kOfxActionBeginInstanceChanged)) {
    effect.beginChanged(readChangeReason(in));
    return kOfxStatOK;
  }
  if (is(action, kOfxActionEndInstanceChanged)) {
    effect.endChanged(readChangeReason(in));
    return kOfxStatOK;
  }
  if (is(action, kOfxImageEffectActionBeginSequenceRender)) {
    effect.beginSequenceRender(readBeginSequenceArguments(in));
    return kOfxStatOK;
  }
  if (is(action, kOfxImageEffectActionEndSequenceRender)) {
    effect.endSequenceRender(readEndSequenceArguments(in));
    return kOfxStatOK;
  }
  if (is(action, kOfxImageEffectActionIsIdentity)) return isIdentity(effect, in, out);
  if (is(action, kOfxImageEffectActionGetRegionOfDefinition)) return regionOfDefinition(effect, in, out);
  if (is(action, kOfxImageEffectActionGetRegionsOfInterest)) {
    RoISetter setter(out);
    effect.getRegionsOfInterest(readRegionsOfInterestArguments(in), setter);
    return setter.wroteAny() ? kOfxStatOK : kOfxStatReplyDefault;
  }
  if (is(action, kOfxImageEffectActionGetFramesNeeded)) {
    FramesSetter setter(out);
    effect.getFramesNeeded(FramesNeededArguments{in.propGetDouble(kOfxPropTime)}, setter);
    return setter.wroteAny() ? kOfxStatOK : kOfxStatReplyDefault;
  }
  if (is(action, kOfxImageEffectActionGetClipPreferences)) {
    ClipPrefsSetter setter(out);
    effect.getClipPreferences(setter);
    return setter.wroteAny() ? kOfxStatOK : kOfxStatReplyDefault;
  }
  if (is(action, kOfxImageEffectActionGetTimeDomain)) return timeDomain(effect, out);
  if (is(action, kOfxActionPurgeCaches)) {
    effect.purgeCaches();
    return kOfxStatOK;
  }
  if (is(action, kOfxActionSyncPrivateData)) {
    effect.syncPrivateData();
    return kOfxStatOK;
  }
  if (is(action, kOfxActionBeginInstanceEdit)) {
    effect.beginEdit();
    return kOfxStatOK;
  }
  if (is(action, kOfxActionEndInstanceEdit)) {
    effect.endEdit();
    return kOfxStatOK;
  }
  return kOfxStatReplyDefault;
}

OfxStatus dispatch(const char* action, const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs,
                   const std::string& uid) {
  int index = -1;
  PluginFactory* factory = findFactory(uid, &index);
  if (factory == nullptr) return kOfxStatErrUnknown;
  auto effectHandle = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));

  if (is(action, kOfxActionLoad)) return loadFactory(*factory, index);
  if (is(action, kOfxActionUnload)) return unloadFactory(*factory, index);
  if (effectHandle == nullptr) return kOfxStatErrBadHandle;
  if (is(action, kOfxActionDescribe)) {
    ImageEffectDescriptor desc(effectHandle);
    factory->describe(desc);
    return kOfxStatOK;
  }
  if (is(action, kOfxImageEffectActionDescribeInContext)) {
    const PropertySet in(inArgs);
    const ContextEnum context = mapContextStringToEnum(in.propGetString(kOfxImageEffectPropContext));
    ImageEffectDescriptor desc(effectHandle);
    factory->describeInContext(desc, context);
    return kOfxStatOK;
  }
  if (is(action, kOfxActionCreateInstance)) return createInstance(*factory, effectHandle);
  return instanceAction(action, effectHandle, PropertySet(inArgs), PropertySet(outArgs));
}

// Keeps the log level balanced on every way out of an action.
struct ActionIndent {
  ActionIndent() { Log::indent(); }
  ~ActionIndent() { Log::outdent(); }
};

} // namespace

OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const std::string& uid) {
  if (action == nullptr) return kOfxStatErrBadHandle;
  try {
    ActionIndent indent;
    return dispatch(action, handle, inArgs, outArgs, uid);
  } catch (const Exception::Suite& error) {
    return error.status();
  } catch (const Exception::Property& error) {
    return error.status();
  } catch (const Exception::HostInadequate& error) {
    // The status alone would not say what is missing.
    if (gSuites.message != nullptr) {
      gSuites.message->message(const_cast<void*>(handle), kOfxMessageError, "", "%s", error.what());
    }
    return kOfxStatErrMissingHostFeature;
  } catch (const std::bad_alloc&) {
    return kOfxStatErrMemory;
  } catch (...) {
    return kOfxStatFailed;
  }
}

} // namespace Private
} // namespace OFX
