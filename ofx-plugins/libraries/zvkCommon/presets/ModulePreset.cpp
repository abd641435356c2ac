#include "presets/ModulePreset.h"

#include <algorithm>

#include "logger/Logger.h"
#include "ofxsLog.h"
#include "params/ValuesInRange.h"
#include "presets/PresetValues.h"

namespace ZVK {

namespace {
bool isBool(const OFX::Param* param) { return param->getType() == OFX::eBooleanParam; }
bool isInt(const OFX::Param* param) {
  return param->getType() == OFX::eIntParam || param->getType() == OFX::eChoiceParam;
}

// The text a member starts with: its parameter's default.
std::string defaultText(OFX::Param* param) {
  OFX::PropertySet& props = param->getPropertySet();
  switch (param->getType()) {
  case OFX::eDoubleParam: return formatPresetDouble(props.propGetDouble(kOfxParamPropDefault));
  case OFX::eStringParam:
  case OFX::eStrChoiceParam: return props.propGetString(kOfxParamPropDefault);
  case OFX::eIntParam:
  case OFX::eChoiceParam: return std::to_string(props.propGetInt(kOfxParamPropDefault));
  case OFX::eBooleanParam: return props.propGetInt(kOfxParamPropDefault) != 0 ? "true" : "false";
  default: return "0.0";
  }
}

// A double read from a file, as written into its parameter: inside the
// parameter's range. The comparison is made in float, as the file's value
// was read as one, so a value exported at an end of the range reads back
// as inside it.
double doubleInRange(const OFX::DoubleParam& param, float value, bool& clamped) {
  double minimum = 0.0;
  double maximum = 0.0;
  param.getRange(minimum, maximum);
  clamped = value < static_cast<float>(minimum) || value > static_cast<float>(maximum);
  return clamped ? clampToRange(static_cast<double>(value), minimum, maximum, minimum) : static_cast<double>(value);
}

int intInRange(const OFX::IntParam& param, int value, bool& clamped) {
  int minimum = 0;
  int maximum = 0;
  param.getRange(minimum, maximum);
  const int inRange = clampToRange(value, minimum, maximum);
  clamped = inRange != value;
  return inRange;
}

void closeSection() {
  OFX::Log::outdent();
  logMessage("____");
  logMessage(" ");
}
} // namespace

ModulePreset::ModulePreset(const std::string& name) { setClassName(name); }

ModulePreset::~ModulePreset() = default;

void ModulePreset::registerParams(ParamRegistry registry) {
  for (const auto& entry : registry) {
    const std::string& name = entry.first;
    if (!entry.second.inPreset) {
      logMessage("skipping param " + name);
      continue;
    }
    logMessage("handling param " + name);
    const OFX::Param* param = entry.second.param;
    if (isBool(param)) {
      logMessage("as a bool");
      boolValues[name];
    } else if (isInt(param)) {
      logMessage("as a int");
      intValues[name];
    } else {
      logMessage("as a string");
      stringValues[name];
    }
  }
  for (auto& value : stringValues) {
    const std::string text = defaultText(registry.at(value.first).param);
    logMessage("registering " + value.first + " with defaultValue: " + text);
    registerMember(value.first, &value.second, text);
  }
  for (auto& value : intValues) registerMember(value.first, &value.second, defaultText(registry.at(value.first).param));
  for (auto& value : boolValues)
    registerMember(value.first, &value.second, defaultText(registry.at(value.first).param));
}

void ModulePreset::loadValuesFromParameters(ParamRegistry registry, double time) {
  logSection("loadValuesFromParameters for module " + className);
  for (const auto& entry : registry) {
    if (!entry.second.inPreset) continue;
    const std::string& name = entry.first;
    OFX::Param* param = entry.second.param;
    switch (param->getType()) {
    case OFX::eDoubleParam:
      stringValues[name].setText(formatPresetDouble(static_cast<OFX::DoubleParam*>(param)->getValueAtTime(time)));
      break;
    case OFX::eStringParam:
      stringValues[name].setText(static_cast<OFX::StringParam*>(param)->getValueAtTime(time));
      break;
    case OFX::eStrChoiceParam:
      stringValues[name].setText(static_cast<OFX::StrChoiceParam*>(param)->getValueAtTime(time));
      break;
    case OFX::eIntParam: intValues[name].setInt(static_cast<OFX::IntParam*>(param)->getValueAtTime(time)); break;
    case OFX::eChoiceParam:
      intValues[name].setInt(static_cast<OFX::ChoiceParam*>(param)->getValueAtTime(time));
      break;
    case OFX::eBooleanParam:
      boolValues[name].text = static_cast<OFX::BooleanParam*>(param)->getValueAtTime(time) ? "true" : "false";
      break;
    default: break;
    }
  }
  closeSection();
}

void ModulePreset::updateModuleParamsValues(ParamRegistry registry) {
  logSection(className + " updateModuleParamsValues");
  for (const auto& entry : registry) {
    const std::string& name = entry.first;
    if (!entry.second.inPreset || name.find("_preset") != std::string::npos) continue;
    OFX::Param* param = entry.second.param;
    switch (param->getType()) {
    case OFX::eStringParam: {
      const std::string& text = stringValues[name].text;
      static_cast<OFX::StringParam*>(param)->setValue(text);
      logMessage(name + " recast as string, value read: " + text);
      break;
    }
    case OFX::eIntParam: {
      bool clamped = false;
      auto* intParam = static_cast<OFX::IntParam*>(param);
      const int value = intInRange(*intParam, intValues[name].getInt(), clamped);
      intParam->setValue(value);
      logInt(value, name + " recast as int, value read");
      break;
    }
    case OFX::eDoubleParam: {
      const std::string& text = stringValues[name].text;
      logMessage("trying to recast as double");
      bool clamped = false;
      auto* doubleParam = static_cast<OFX::DoubleParam*>(param);
      doubleParam->setValue(doubleInRange(*doubleParam, text.empty() ? 0.0f : presetStof(text), clamped));
      logMessage(name + " recast as double, value read: " + text);
      break;
    }
    case OFX::eBooleanParam: {
      const bool value = boolValues[name].getBool();
      static_cast<OFX::BooleanParam*>(param)->setValue(value);
      logInt(value ? 1 : 0, name + " recast as bool, value read");
      break;
    }
    case OFX::eChoiceParam: {
      const int value = intValues[name].getInt();
      static_cast<OFX::ChoiceParam*>(param)->setValue(value);
      logInt(value, name + " recast as int/choice, value read");
      break;
    }
    case OFX::eStrChoiceParam: {
      const std::string& text = stringValues[name].text;
      static_cast<OFX::StrChoiceParam*>(param)->setValue(text);
      logMessage(name + " recast as strchoice, value read: " + text);
      break;
    }
    default: break;
    }
  }
  closeSection();
}

std::string ModulePreset::findInvalidValue(const ParamRegistry& registry) const {
  for (const auto& entry : registry) {
    const std::string& name = entry.first;
    if (!entry.second.inPreset || name.find("_preset") != std::string::npos) continue;
    const OFX::Param* param = entry.second.param;
    if (param->getType() == OFX::eDoubleParam) {
      auto found = stringValues.find(name);
      float value = 0.0f;
      if (found != stringValues.end() && !parsePresetDouble(found->second.text, value)) return name;
    } else if (param->getType() == OFX::eChoiceParam) {
      auto found = intValues.find(name);
      if (found == intValues.end()) continue;
      const int index = found->second.getInt();
      if (index < 0 || index >= static_cast<const OFX::ChoiceParam*>(param)->getNOptions()) return name;
    }
  }
  return std::string();
}

std::vector<std::string> ModulePreset::findOutOfRangeValues(const ParamRegistry& registry) const {
  std::vector<std::string> names;
  for (const auto& entry : registry) {
    const std::string& name = entry.first;
    if (!entry.second.inPreset || name.find("_preset") != std::string::npos) continue;
    bool clamped = false;
    if (entry.second.param->getType() == OFX::eDoubleParam) {
      auto found = stringValues.find(name);
      float value = 0.0f;
      if (found != stringValues.end() && parsePresetDouble(found->second.text, value))
        doubleInRange(*static_cast<const OFX::DoubleParam*>(entry.second.param), value, clamped);
    } else if (entry.second.param->getType() == OFX::eIntParam) {
      auto found = intValues.find(name);
      if (found != intValues.end())
        intInRange(*static_cast<const OFX::IntParam*>(entry.second.param), found->second.getInt(), clamped);
    }
    if (clamped) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace ZVK
