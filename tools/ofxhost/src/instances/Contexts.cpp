#include "Contexts.h"

#include "ofxImageEffect.h"

namespace ofxhost {

namespace {
// The programming guide names the paint context's mask clip; the published
// headers define no macro for it.
constexpr const char* kBrushClipName = "Brush";
}  // namespace

const std::vector<ContextRules>& drivenContexts() {
  // Filter before General, as a tree host would rather not; the contexts a
  // timeline host uses for transitions and retiming after the two that
  // most plug-ins are for.
  static const std::vector<ContextRules> rules = {
      {kOfxImageEffectContextFilter, "Filter", {kOfxImageEffectSimpleSourceClipName}, "", false},
      {kOfxImageEffectContextGeneral, "General", {}, "", false},
      {kOfxImageEffectContextTransition,
       "Transition",
       {kOfxImageEffectTransitionSourceFromClipName, kOfxImageEffectTransitionSourceToClipName},
       kOfxImageEffectTransitionParamName, true},
      {kOfxImageEffectContextGenerator, "Generator", {}, "", false},
      {kOfxImageEffectContextRetimer, "Retimer", {kOfxImageEffectSimpleSourceClipName},
       kOfxImageEffectRetimerParamName, true},
      {kOfxImageEffectContextPaint, "Paint", {kOfxImageEffectSimpleSourceClipName, kBrushClipName}, "",
       true},
  };
  return rules;
}

const ContextRules* contextRules(const std::string& context) {
  for (const ContextRules& r : drivenContexts()) {
    if (r.context == context) return &r;
  }
  return nullptr;
}

std::string contextNamed(const std::string& name) {
  for (const ContextRules& r : drivenContexts()) {
    if (r.context == name || r.shortName == name) return r.context;
  }
  return "";
}

}  // namespace ofxhost
