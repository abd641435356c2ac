#include "FrameTolerance.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace gpucheck {

double codeValueBudget(const ModulesOn& m) {
  double budget = kEveryFrameCodeValues;
  if (m.halation) budget += kOpticsCodeValues;
  if (m.diffusion) budget += kOpticsCodeValues;
  if (m.equalizer) budget += kOpticsCodeValues;
  if (m.grain) budget += kGrainCodeValues;
  return budget;
}

bool parseModules(const std::string& text, ModulesOn& m, std::string& why) {
  m = ModulesOn{};
  if (text == "none") return true;
  std::istringstream in(text);
  std::string name;
  while (std::getline(in, name, ',')) {
    if (name == "halation") m.halation = true;
    else if (name == "diffusion") m.diffusion = true;
    else if (name == "equalizer") m.equalizer = true;
    else if (name == "grain") m.grain = true;
    else {
      why = "unknown module " + name + " (halation, diffusion, equalizer, grain or none)";
      return false;
    }
  }
  return true;
}

namespace {

// |difference| / allowance; infinite for a non-finite value the other lacks.
double ratio(float a, float b, double codeValues) {
  if (!std::isfinite(a) || !std::isfinite(b)) {
    const bool same = (std::isnan(a) && std::isnan(b)) || a == b;
    return same ? 0.0 : INFINITY;
  }
  const double allowance =
      codeValues * (kLinearFloorPerCodeValue + kLinearPerCodeValue * std::max(std::fabs(a), std::fabs(b)));
  return std::fabs(static_cast<double>(a) - b) / allowance;
}

}  // namespace

FrameDifference compareFrames(const std::vector<float>& reference, const std::vector<float>& candidate, int width,
                              int height, int channels, double codeValues) {
  FrameDifference d;
  const std::size_t count = static_cast<std::size_t>(width) * height * channels;
  if (reference.size() != count || candidate.size() != count) {
    d.sameShape = false;
    return d;
  }
  d.samples = static_cast<long long>(count);
  d.worstRatio = -1;
  for (std::size_t i = 0; i < count; ++i) {
    const double r = ratio(reference[i], candidate[i], codeValues);
    if (r > 1) ++d.beyond;
    if (std::isfinite(reference[i]) && std::isfinite(candidate[i]))
      d.largestAbsolute = std::max(d.largestAbsolute, std::fabs(static_cast<double>(reference[i]) - candidate[i]));
    if (r > d.worstRatio) {
      d.worstRatio = r;
      const std::size_t pixel = i / channels;
      d.x = static_cast<int>(pixel % width);
      d.y = static_cast<int>(pixel / width);
      d.channel = static_cast<int>(i % channels);
      d.reference = reference[i];
      d.candidate = candidate[i];
    }
  }
  if (d.worstRatio < 0) d.worstRatio = 0;
  return d;
}

}  // namespace gpucheck
