/*
 * Gives parameter values their size, equality and text forms: size counts components, equality
 * compares the kind and all three payloads, and toString renders values for display, with
 * formatDouble supplying each number's text.
 */
#include "ofxhost/ParamValue.h"

#include <charconv>
#include <cmath>

namespace ofxhost {

// A string counts as one component, matching the dimension of 1 that string parameters have.
int ParamValue::size() const {
  switch (kind) {
    case ValueKind::Int: return static_cast<int>(ints.size());
    case ValueKind::Double: return static_cast<int>(doubles.size());
    case ValueKind::String: return 1;
    case ValueKind::None: return 0;
  }
  return 0;
}

bool ParamValue::operator==(const ParamValue& o) const {
  return kind == o.kind && ints == o.ints && doubles == o.doubles && text == o.text;
}

std::string formatDouble(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Fixed notation with the fewest digits that read back as v: frame 10 is
  // "10", not "1e+01". The largest double needs 309 digits and a sign.
  char buf[400];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

namespace {
// Escapes quotes and backslashes with a backslash and newlines as \n, so a"b becomes "a\"b".
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}
}  // namespace

// One component prints bare, several print as a tuple such as "(1, 2.5)", and a value with no
// components prints "-".
std::string ParamValue::toString() const {
  std::vector<std::string> parts;
  if (kind == ValueKind::String) return quoted(text);
  if (kind == ValueKind::Int) {
    for (int v : ints) parts.push_back(std::to_string(v));
  } else if (kind == ValueKind::Double) {
    for (double v : doubles) parts.push_back(formatDouble(v));
  }
  if (parts.empty()) return "-";
  if (parts.size() == 1) return parts[0];
  std::string out = "(";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out + ")";
}

}  // namespace ofxhost
