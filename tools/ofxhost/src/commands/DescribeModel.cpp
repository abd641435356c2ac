#include "DescribeModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ofxhost/ParamValue.h"

namespace ofxhost::describe {

namespace {
PropertyEntry entry(const PropertySet& props, const std::string& name, bool byPlugin) {
  return PropertyEntry{name, props.type(name), props.values(name), byPlugin};
}

std::string stringOr(const PropertySet& p, const char* name) {
  return p.has(name) && p.dimension(name) > 0 ? p.getString(name) : std::string();
}
}  // namespace

std::vector<PropertyEntry> journaled(const PropertySet& props) {
  std::vector<PropertyEntry> out;
  for (const std::string& n : props.setOrder()) out.push_back(entry(props, n, true));
  return out;
}

std::vector<PropertyEntry> everything(const PropertySet& props) {
  std::vector<PropertyEntry> out = journaled(props);
  const auto& order = props.setOrder();
  for (const std::string& n : props.names()) {
    bool seen = false;
    for (const std::string& j : order) seen = seen || j == n;
    if (!seen) out.push_back(entry(props, n, false));
  }
  return out;
}

std::string valuesText(const std::vector<PropValue>& values) {
  if (values.empty()) return "(none)";
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    const PropValue& v = values[i];
    if (auto* n = std::get_if<int>(&v)) out += std::to_string(*n);
    if (auto* d = std::get_if<double>(&v)) out += formatDouble(*d);
    if (auto* s = std::get_if<std::string>(&v)) out += ParamValue(*s).toString();
    if (auto* p = std::get_if<void*>(&v)) out += *p ? "(pointer)" : "null";
  }
  return out;
}

namespace {

// OpenFX's default bounds are the largest doubles of a double parameter and
// INT_MIN and INT_MAX of an integer one; they mean no bound, and are held as
// infinities so that they print so.
std::vector<PropValue> unboundedAsInfinite(std::vector<PropValue> values) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (PropValue& v : values) {
    if (const auto* d = std::get_if<double>(&v); d != nullptr && std::abs(*d) >= std::numeric_limits<double>::max()) {
      v = std::copysign(kInfinity, *d);
    }
    if (const auto* n = std::get_if<int>(&v);
        n != nullptr && (*n == std::numeric_limits<int>::min() || *n == std::numeric_limits<int>::max())) {
      v = *n < 0 ? -kInfinity : kInfinity;
    }
  }
  return values;
}

}  // namespace

std::string rangeText(const std::vector<PropValue>& values) {
  auto none = [](const PropValue& v) {
    const double* d = std::get_if<double>(&v);
    return d != nullptr && std::isinf(*d);
  };
  if (!values.empty() && std::all_of(values.begin(), values.end(), none)) return "unbounded";
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += (i ? ", " : "") + (none(values[i]) ? std::string("unbounded") : valuesText({values[i]}));
  }
  return values.empty() ? valuesText(values) : out;
}

ParamSummary summarize(const Param& param) {
  const PropertySet& p = param.props();
  ParamSummary s;
  s.name = param.name();
  s.type = param.type();
  s.parent = stringOr(p, kOfxParamPropParent);
  s.label = stringOr(p, kOfxPropLabel);
  s.shortLabel = stringOr(p, kOfxPropShortLabel);
  s.longLabel = stringOr(p, kOfxPropLongLabel);
  s.hint = stringOr(p, kOfxParamPropHint);
  if (param.holdsValue() && p.has(kOfxParamPropDefault)) {
    s.hasDefault = true;
    s.defaultValue = param.defaultValue();
  }
  const std::pair<const char*, const char*> ranges[] = {
      {kOfxParamPropMin, "min"},           {kOfxParamPropMax, "max"},
      {kOfxParamPropDisplayMin, "display min"}, {kOfxParamPropDisplayMax, "display max"},
      {kOfxParamPropIncrement, "increment"},    {kOfxParamPropDigits, "digits"}};
  for (auto& r : ranges) {
    if (p.has(r.first)) s.range.emplace_back(r.second, unboundedAsInfinite(p.values(r.first)));
  }
  const std::pair<const char*, const char*> flags[] = {
      {kOfxParamPropAnimates, "animates"},
      {kOfxParamPropEnabled, "enabled"},
      {kOfxParamPropSecret, "secret"},
      {kOfxParamPropEvaluateOnChange, "evaluate-on-change"},
      {kOfxParamPropPersistant, "persistent"},
      {kOfxParamPropCanUndo, "can-undo"},
      {kOfxParamPropPluginMayWrite, "plugin-may-write"},
      {kOfxParamPropGroupOpen, "group-open"},
      {kOfxParamPropStringFilePathExists, "file-path-exists"},
      {kOfxParamPropShowTimeMarker, "show-time-marker"}};
  for (auto& f : flags) {
    if (p.has(f.first)) s.flags.emplace_back(f.second, p.getInt(f.first) != 0);
  }
  s.stringMode = stringOr(p, kOfxParamPropStringMode);
  s.doubleType = stringOr(p, kOfxParamPropDoubleType);
  if (p.has(kOfxParamPropDimensionLabel)) s.dimensionLabels = p.getStrings(kOfxParamPropDimensionLabel);
  if (p.has(kOfxParamPropPageChild)) s.children = p.getStrings(kOfxParamPropPageChild);
  if (p.has(kOfxParamPropChoiceOption)) {
    std::vector<std::string> labels = p.getStrings(kOfxParamPropChoiceOption);
    std::vector<std::string> enums;
    if (p.has(kOfxParamPropChoiceEnum)) enums = p.getStrings(kOfxParamPropChoiceEnum);
    for (std::size_t i = 0; i < std::max(labels.size(), enums.size()); ++i) {
      std::string key = p.has(kOfxParamPropChoiceEnum) ? (i < enums.size() ? enums[i] : "") : std::to_string(i);
      s.choices.push_back(Choice{key, i < labels.size() ? labels[i] : ""});
    }
  }
  s.setOrder = p.setOrder();
  return s;
}

}  // namespace ofxhost::describe
