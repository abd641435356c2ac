#pragma once
// A parameter value as the host sees it: ints (integer, boolean, choice and
// their 2D/3D forms), doubles (double, 2D/3D, RGB, RGBA) or a string (string,
// string choice, custom).
#include <string>
#include <vector>

namespace ofxhost {

enum class ValueKind { None, Int, Double, String };

struct ParamValue {
  ValueKind kind = ValueKind::None;
  std::vector<int> ints;
  std::vector<double> doubles;
  std::string text;

  ParamValue() = default;
  ParamValue(int v) : kind(ValueKind::Int), ints{v} {}
  ParamValue(bool v) : kind(ValueKind::Int), ints{v ? 1 : 0} {}
  ParamValue(double v) : kind(ValueKind::Double), doubles{v} {}
  ParamValue(const char* s) : kind(ValueKind::String), text(s ? s : "") {}
  ParamValue(std::string s) : kind(ValueKind::String), text(std::move(s)) {}
  ParamValue(std::vector<int> v) : kind(ValueKind::Int), ints(std::move(v)) {}
  ParamValue(std::vector<double> v) : kind(ValueKind::Double), doubles(std::move(v)) {}

  // Number of components (1 for strings, 0 for none).
  int size() const;
  bool operator==(const ParamValue& other) const;
  bool operator!=(const ParamValue& other) const { return !(*this == other); }
  // Stable human-readable form: 1, 0.5, (1, 2), "text".
  std::string toString() const;
};

// Shortest plain decimal text (no exponent) that reads back as the same
// double, for stable output a person reads: 10, 52110, 0.0005.
std::string formatDouble(double v);

}  // namespace ofxhost
