#include "FrameTolerance.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "OutputGain.h"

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
double ratio(float a, float b, double allowance) {
  if (!std::isfinite(a) || !std::isfinite(b)) {
    const bool same = (std::isnan(a) && std::isnan(b)) || a == b;
    return same ? 0.0 : INFINITY;
  }
  return std::fabs(static_cast<double>(a) - b) / allowance;
}

// The allowance of each channel of one pixel: the budget through the output
// transform's gain for colour (from the reference pixel, or the candidate's
// where the reference is not finite), the budget itself for alpha.
void pixelAllowances(const float* reference, const float* candidate, int channels, double codeValues,
                     int encodingChoice, double* allowance) {
  for (int c = 0; c < channels; ++c) allowance[c] = codeValues;
  if (channels < 3 || encodingChoice == 0) return;
  const bool finite = std::isfinite(reference[0]) && std::isfinite(reference[1]) && std::isfinite(reference[2]);
  double gain[3];
  outputGains(encodingChoice, finite ? reference : candidate, gain);
  for (int c = 0; c < 3; ++c) allowance[c] = codeValues * gain[c];
}

}  // namespace

FrameDifference compareFrames(const std::vector<float>& reference, const std::vector<float>& candidate, int width,
                              int height, int channels, double codeValues, int encodingChoice) {
  FrameDifference d;
  const std::size_t count = static_cast<std::size_t>(width) * height * channels;
  if (reference.size() != count || candidate.size() != count || channels < 1 || channels > 4) {
    d.sameShape = false;
    return d;
  }
  d.samples = static_cast<long long>(count);
  d.worstRatio = -1;
  double allowance[4];
  for (std::size_t pixel = 0; pixel * channels < count; ++pixel) {
    const std::size_t first = pixel * channels;
    pixelAllowances(&reference[first], &candidate[first], channels, codeValues, encodingChoice, allowance);
    for (int c = 0; c < channels; ++c) {
      const std::size_t i = first + static_cast<std::size_t>(c);
      const double r = ratio(reference[i], candidate[i], allowance[c]);
      if (r > 1) ++d.beyond;
      if (std::isfinite(reference[i]) && std::isfinite(candidate[i]))
        d.largestAbsolute = std::max(d.largestAbsolute, std::fabs(static_cast<double>(reference[i]) - candidate[i]));
      if (r > d.worstRatio) {
        d.worstRatio = r;
        d.x = static_cast<int>(pixel % static_cast<std::size_t>(width));
        d.y = static_cast<int>(pixel / static_cast<std::size_t>(width));
        d.channel = c;
        d.reference = reference[i];
        d.candidate = candidate[i];
      }
    }
  }
  if (d.worstRatio < 0) d.worstRatio = 0;
  return d;
}

}  // namespace gpucheck
