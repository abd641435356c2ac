#include "ofxhost/Host.h"

#include <cstring>
#include <map>

#include "Contexts.h"
#include "Suites.h"
#include "ThreadState.h"
#include "ofxGPURender.h"
#include "ofxhost/PropertySchema.h"

namespace ofxhost {

namespace {
constexpr const char* kHostKind = "host";
std::mutex registryMutex;
Host* latestHost = nullptr;
std::map<PropertySet*, Host*>& registry() {
  static auto* hosts = new std::map<PropertySet*, Host*>();
  return *hosts;
}
}  // namespace

Host::Host(HostOptions options) : options_(std::move(options)), props_(kHostKind, schema::host()) {
  props_.set(kOfxPropName, std::string("org.sorvelane.ofxhost"));
  props_.set(kOfxPropLabel, std::string("Sorvelane ofxhost"));
  props_.setAll(kOfxPropVersion, {1, 0, 0});
  props_.set(kOfxPropVersionLabel, std::string("1.0.0"));
  props_.setAll(kOfxImageEffectPropSupportedComponents,
                {std::string(kOfxImageComponentRGBA), std::string(kOfxImageComponentRGB),
                 std::string(kOfxImageComponentAlpha)});
  std::vector<PropValue> contexts;
  for (const ContextRules& c : drivenContexts()) contexts.emplace_back(c.context);
  props_.setAll(kOfxImageEffectPropSupportedContexts, contexts);
  // Frames are held as float; the render converts them to and from
  // whatever depth each clip's preferences settle on.
  props_.setAll(kOfxImageEffectPropSupportedPixelDepths,
                {std::string(kOfxBitDepthByte), std::string(kOfxBitDepthShort), std::string(kOfxBitDepthHalf),
                 std::string(kOfxBitDepthFloat)});
  props_.set(kOfxImageEffectPropSupportsMultipleClipDepths, 1);
  props_.set(kOfxImageEffectPropCudaRenderSupported, std::string("true"));
  props_.set(kOfxImageEffectPropCudaStreamSupported, std::string("true"));
  ofxHost_.host = props_.handle();
  ofxHost_.fetchSuite = &Host::fetchSuite;
  std::lock_guard<std::mutex> lock(registryMutex);
  registry()[&props_] = this;
  latestHost = this;
}

Host::~Host() {
  std::lock_guard<std::mutex> lock(registryMutex);
  registry().erase(&props_);
  if (latestHost == this) latestHost = registry().empty() ? nullptr : registry().begin()->second;
}

Host* Host::latest() {
  std::lock_guard<std::mutex> lock(registryMutex);
  return latestHost;
}

Host* Host::fromProps(OfxPropertySetHandle host) {
  PropertySet* props = PropertySet::fromHandle(host);
  if (props == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(registryMutex);
  auto it = registry().find(props);
  return it == registry().end() ? nullptr : it->second;
}

std::vector<Message> Host::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

bool Host::collectingMessages() { return !threadstate::current().collectors.empty(); }

void Host::post(const std::string& source, Message message, Effect* effect) {
  if (options_.onMessage) options_.onMessage(source, message);
  // The render running on this thread owns the message, whatever else
  // renders at the same time.
  threadstate::collect(message);
  if (effect != nullptr) {
    effect->addMessage(std::move(message));
  } else {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(message));
  }
}

const void* Host::fetchSuite(OfxPropertySetHandle host, const char* name, int version) {
  if (fromProps(host) == nullptr || name == nullptr) return nullptr;
  std::string n = name;
  if (version == 1) {
    if (n == kOfxPropertySuite) return suites::property();
    if (n == kOfxParameterSuite) return suites::parameter();
    if (n == kOfxImageEffectSuite) return suites::imageEffect();
    if (n == kOfxMemorySuite) return suites::memory();
    if (n == kOfxMultiThreadSuite) return suites::multiThread();
    if (n == kOfxMessageSuite) return suites::messageV1();
  }
  if (version == 2 && n == kOfxMessageSuite) return suites::messageV2();
  return nullptr;
}

}  // namespace ofxhost
