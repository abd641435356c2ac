// What a plug-in offers that a command-line host has no screen for.
#include <algorithm>

#include "SchemaSupport.h"
#include "ofxhost/Describe.h"
#include "ofxhost/Param.h"

namespace ofxhost {

namespace {
bool isSet(const PropertySet& props, const char* name) { return props.has(name) && props.getPointer(name) != nullptr; }
}  // namespace

std::vector<std::string> unusedFeatures(Plugin& plugin) {
  std::vector<std::string> lines;
  const PropertySet& props = plugin.describe().props();
  if (isSet(props, kOfxImageEffectPluginPropOverlayInteractV1) || isSet(props, schema::detail::kOverlayInteractV2)) {
    lines.push_back("plug-in " + plugin.identifier() +
                    " has an overlay interact, which ofxhost does not draw; rendering does not need it");
  }
  for (const std::string& context : plugin.hostContexts()) {
    const EffectDescriptor* d = plugin.contextDescriptor(context);
    if (d == nullptr) continue;
    for (const auto& p : d->params()) {
      if (!isSet(p->props(), kOfxParamPropInteractV1)) continue;
      const std::string line = "parameter " + p->name() + " has a custom interact, which ofxhost does not draw";
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
  }
  return lines;
}

std::vector<std::string> droppedContextWarnings(const Plugin& plugin) {
  std::vector<std::string> lines;
  for (const auto& [context, why] : plugin.droppedContexts()) {
    lines.push_back("context " + context + " left out: " + why);
  }
  return lines;
}

}  // namespace ofxhost
