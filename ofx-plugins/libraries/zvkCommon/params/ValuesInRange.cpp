#include "params/ValuesInRange.h"

#include <algorithm>
#include <cmath>

namespace ZVK {

double clampToRange(double value, double minimum, double maximum, double fallback) {
  if (std::isnan(value)) value = fallback;
  return std::min(std::max(value, minimum), maximum);
}

int clampToRange(int value, int minimum, int maximum) { return std::min(std::max(value, minimum), maximum); }

double valueInRange(const OFX::DoubleParam& param, double time) {
  double minimum = 0.0;
  double maximum = 0.0;
  param.getRange(minimum, maximum);
  const double value = param.getValueAtTime(time);
  return clampToRange(value, minimum, maximum, std::isnan(value) ? param.getDefault() : 0.0);
}

int valueInRange(const OFX::IntParam& param, double time) {
  int minimum = 0;
  int maximum = 0;
  param.getRange(minimum, maximum);
  return clampToRange(param.getValueAtTime(time), minimum, maximum);
}

int valueInRange(const OFX::ChoiceParam& param, double time) {
  return clampToRange(param.getValueAtTime(time), 0, std::max(param.getNOptions() - 1, 0));
}

} // namespace ZVK
