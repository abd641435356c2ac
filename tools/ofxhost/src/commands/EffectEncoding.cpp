#include "EffectEncoding.h"

#include <utility>
#include <vector>

#include "ofxhost/Error.h"

namespace ofxhost::cli {

namespace {

constexpr const char* kCmsEnabled = "globalSettings_cmsEnabled";
constexpr const char* kCmsChoice = "globalSettings_cmsChoices";

// The options of the colour-management choice and what each decodes; the
// first is the effect's own working encoding, taken as it is.
const std::vector<std::pair<std::string, Encoding>>& cmsOptions() {
  static const std::vector<std::pair<std::string, Encoding>> options = {
      {"DaV | ACES Color Managed (ACEScct)", Encoding::AcesCct},
      {"DaV | DaVinci RCM (HDR)", Encoding::Rec709Camera},
      {"ARRI ALF3", Encoding::LogC3},
      {"ARRI ALF4", Encoding::LogC4},
      {"RED IPP2", Encoding::Log3G10},
      {"Sony", Encoding::SLog3},
      {"Panasonic", Encoding::VLog},
      {"Blackmagic Gen.5", Encoding::BmdFilm5},
  };
  return options;
}

}  // namespace

EffectEncoding effectEncoding(const Instance& fx, double time) {
  if (!fx.hasParam(kCmsEnabled) || !fx.hasParam(kCmsChoice)) {
    return {Encoding::LinearRec709, "this host's working space for effects it has no colour settings for"};
  }
  if (!fx.get<bool>(kCmsEnabled, time)) return {Encoding::AcesCct, "the effect's colour management is off"};
  const int index = fx.get<int>(kCmsChoice, time);
  const std::vector<std::string> labels = fx.paramProps(kCmsChoice).getStrings(kOfxParamPropChoiceOption);
  const std::string label = index >= 0 && static_cast<std::size_t>(index) < labels.size() ? labels[static_cast<std::size_t>(index)] : "";
  for (const auto& option : cmsOptions()) {
    if (option.first == label) return {option.second, "the effect's colour management is set to \"" + label + "\""};
  }
  throw Error("the effect's colour-management choice \"" + label + "\" is not one this host can encode for");
}

}  // namespace ofxhost::cli
