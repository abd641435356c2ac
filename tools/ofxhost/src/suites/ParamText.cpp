/*
 * Turns command-line text into a value for a given parameter and clamps values into a parameter's
 * declared range. Parsing dispatches on type first for booleans, choices and string choices, then
 * on value kind, and throws an Error naming the parameter, its type, the text and the reason for
 * anything it cannot accept. clampToRange returns the clamped value and fills a note describing
 * the first component it moved, leaving the note empty when nothing changed.
 */
#include "ofxhost/ParamText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "ofxhost/Error.h"

namespace ofxhost {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips only spaces and tabs; an all-blank string becomes empty.
std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// "1, ,2" yields {"1", "", "2"} and empty input yields one empty part, so a wrong count or empty
// entry fails later when checked or parsed.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    std::size_t comma = s.find(',', at);
    parts.push_back(trim(s.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
    if (comma == std::string::npos) return parts;
    at = comma + 1;
  }
}

// The whole string must parse: trailing text such as "1.5x", overflow, nan and inf are all
// refused.
bool toDouble(const std::string& s, double* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Base 10 only; trailing text and values outside the 32-bit int range are refused rather than
// truncated.
bool toInt(const std::string& s, int* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

ParamValue parseParamValue(const Param& p, const std::string& text) {
  const std::string& type = p.type();
  auto refuse = [&](const std::string& why) {
    return Error("cannot set " + p.name() + " (" + type + ") to \"" + text + "\": " + why);
  };
  // Words are matched after trimming and lowercasing, so " Yes " is true.
  if (type == kOfxParamTypeBoolean) {
    std::string t = lower(trim(text));
    if (t == "true" || t == "1" || t == "on" || t == "yes") return ParamValue(true);
    if (t == "false" || t == "0" || t == "off" || t == "no") return ParamValue(false);
    throw refuse("expected true/false, 1/0, on/off or yes/no");
  }
  // An exact, untrimmed label wins first, then a trimmed index: with options "Low" and "High",
  // both "High" and " 1 " give 1, while "2" is refused with the option list.
  if (type == kOfxParamTypeChoice) {
    std::vector<std::string> options = p.props().getStrings(kOfxParamPropChoiceOption);
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (options[i] == text) return ParamValue(static_cast<int>(i));
    }
    int index = 0;
    if (toInt(trim(text), &index) && index >= 0 && static_cast<std::size_t>(index) < options.size()) {
      return ParamValue(index);
    }
    std::string known;
    for (const auto& o : options) known += (known.empty() ? "" : ", ") + ("\"" + o + "\"");
    throw refuse("not an option or an index below " + std::to_string(options.size()) + " (options: " + known + ")");
  }
  // The enum is what gets stored: text equal to an enum is kept, and text equal to a label maps to
  // the enum at the same position; labels past the enum count are ignored.
  if (type == kOfxParamTypeStrChoice) {
    std::vector<std::string> enums = p.props().getStrings(kOfxParamPropChoiceEnum);
    std::vector<std::string> labels = p.props().getStrings(kOfxParamPropChoiceOption);
    for (const auto& e : enums) {
      if (e == text) return ParamValue(e);
    }
    for (std::size_t i = 0; i < labels.size() && i < enums.size(); ++i) {
      if (labels[i] == text) return ParamValue(enums[i]);
    }
    std::string known;
    for (const auto& e : enums) known += (known.empty() ? "" : ", ") + e;
    throw refuse("not an option's enum or label (enums: " + known + ")");
  }
  switch (p.valueKind()) {
    case ValueKind::String:
      return ParamValue(text);
    // One comma-separated entry per dimension, e.g. "0.5, 2" for a Double2D gives {0.5, 2}; the
    // first entry that fails to parse is named in the error.
    case ValueKind::Double: {
      std::vector<std::string> parts = split(text);
      if (static_cast<int>(parts.size()) != p.dimensions()) {
        throw refuse("expected " + std::to_string(p.dimensions()) + " comma-separated numbers");
      }
      std::vector<double> v(parts.size());
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!toDouble(parts[i], &v[i])) throw refuse("\"" + parts[i] + "\" is not a number");
      }
      return ParamValue(v);
    }
    case ValueKind::Int: {
      std::vector<std::string> parts = split(text);
      if (static_cast<int>(parts.size()) != p.dimensions()) {
        throw refuse("expected " + std::to_string(p.dimensions()) + " comma-separated integers");
      }
      std::vector<int> v(parts.size());
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!toInt(parts[i], &v[i])) throw refuse("\"" + parts[i] + "\" is not an integer");
      }
      return ParamValue(v);
    }
    case ValueKind::None:
      break;
  }
  throw Error("parameter " + p.name() + " (" + type + ") holds no value" +
              (type == kOfxParamTypePushButton ? "; press it with --press" : ""));
}

namespace {

// Clamps each component of `values` to [min, max] of the same dimension and
// names the first one that moved.
template <typename T>
std::vector<T> clamped(const Param& p, std::vector<T> values, const std::vector<T>& min, const std::vector<T>& max,
                       std::string* note) {
  // Only indexes present in all three vectors are clamped, and the note keeps the first component
  // that moved. With min {0,0}, max {1,1} and values {1.5,-2}, the result is {1,0} and the note
  // cites component 1: 1.5 set to 1.
  for (std::size_t i = 0; i < values.size() && i < min.size() && i < max.size(); ++i) {
    const T was = values[i];
    values[i] = std::min(std::max(values[i], min[i]), max[i]);
    if (values[i] == was || !note->empty()) continue;
    auto text = [](T v) {
      if constexpr (std::is_same_v<T, double>) return formatDouble(v);
      else return std::to_string(v);
    };
    *note = p.name() + (values.size() > 1 ? " (component " + std::to_string(i + 1) + ")" : std::string()) + " " +
            text(was) + " is outside its range " + text(min[i]) + " to " + text(max[i]) + ": set to " +
            text(values[i]);
  }
  return values;
}

}  // namespace

// An empty note after the call means nothing was clamped. Both min and max must be present, or the
// value returns unchanged; strings always pass through.
ParamValue clampToRange(const Param& p, const ParamValue& value, std::string* note) {
  note->clear();
  const PropertySet& props = p.props();
  if (!props.has(kOfxParamPropMin) || !props.has(kOfxParamPropMax)) return value;
  // Booleans and choices carry no range: their values are checked elsewhere.
  if (value.kind == ValueKind::Double) {
    return ParamValue(clamped(p, value.doubles, props.getDoubles(kOfxParamPropMin), props.getDoubles(kOfxParamPropMax), note));
  }
  if (value.kind == ValueKind::Int) {
    return ParamValue(clamped(p, value.ints, props.getInts(kOfxParamPropMin), props.getInts(kOfxParamPropMax), note));
  }
  return value;
}

}  // namespace ofxhost
