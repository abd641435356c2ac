#pragma once
// The OpenFX contexts this host drives, and what each one mandates of a
// plug-in described in it: its input clips and the parameter through which
// the host tells the plug-in where it is (the transition's progress, the
// retimer's source time).
#include <string>
#include <vector>

namespace ofxhost {

struct ContextRules {
  std::string context;                   // "OfxImageEffectContextFilter", ...
  std::string shortName;                 // "Filter", as the command takes it
  std::vector<std::string> inputClips;   // mandated, besides Output
  std::string hostParam;                 // a double the host sets; empty: none
  // The plug-in cannot change its clips' depths, components or pixel
  // aspect: the clip preferences keep the host's.
  bool fixedPixelPreferences = false;
};

// In the host's order of preference: Filter, General, Transition,
// Generator, Retimer, Paint.
const std::vector<ContextRules>& drivenContexts();
// Null for a context this host does not drive.
const ContextRules* contextRules(const std::string& context);
// The full name for a short or full one; empty when neither.
std::string contextNamed(const std::string& name);

}  // namespace ofxhost
