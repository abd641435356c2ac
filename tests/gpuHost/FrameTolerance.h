#pragma once
// How far a frame rendered on a GPU (nvcc, --use_fast_math) may be from the
// same frame rendered on the CPU stand-in, and the comparison of two frames.
// docs/gpu-tolerance.md has the whole derivation; in short:
//
// Both frames are what the plug-in wrote (gpu-check has ofxhost write its
// encoding as it is), compared sample by sample in ACEScct code values, the
// units the modules work in; a camera's encoding through the plug-in's
// output transform (OutputGain.h). The kernels are the same source on both
// sides; what differs is the GPU's reduced-precision forms against the
// host's correctly rounded ones, each within the bound NVIDIA's CUDA
// Programming Guide gives it (FastMathForms.cuh): the fast intrinsics, x / y
// (2 ulp), 1 / x (1), sqrtf (1), 1 / sqrtf (2), and a*b+c fused (the
// product's rounding, 0.5 ulp of it). Each is a relative error of a few
// 1e-7 in one value; through the modules' sums, normalisations and gains
// they stay below:
//  - every frame (colour in and out, the camera curves and gamut matrices):
//    about 5e-7 a conversion, four conversions, doubled: 4e-6;
//  - halation, diffusion, spatial equalizer each: blur weights through the
//    fast exp2, divisions and reciprocals, six pyramid levels, the
//    equalizer's band differences times gains up to 4: about 2e-5;
//    budget 1e-4 (a tenth of a 10-bit code);
//  - grain: Box-Muller, sqrt(-2 __logf(u)) __cosf(2 pi v); where u is within
//    a few ulps of 1 the log's 2^-21.41 absolute error is large against the
//    log, and the normal sample can be off by sqrt(2 * 2^-21.41) = 8.5e-4
//    standard deviations at that rare pixel; times a grain amplitude of at
//    most 0.15 code values, 1.3e-4: budget 1.5e-4.
// Texture fetches differ in nothing: every kernel reads texel centres in
// texel coordinates, where the unit's 8-bit filter weight is 0 whether it
// rounds or truncates. Where a division picks a texel or a row (the Lanczos
// source position below scale 1, the region-of-interest bars) it is
// correctly rounded on both. Every other branch is continuous at its
// threshold. Denormals are flushed on both; no kernel sums with atomics.

#include <string>
#include <vector>

namespace gpucheck {

struct ModulesOn {
  bool halation = false;
  bool diffusion = false;
  bool equalizer = false;
  bool grain = false;
};

// ACEScct code-value budgets of the derivation above.
constexpr double kEveryFrameCodeValues = 4e-6;
constexpr double kOpticsCodeValues = 1e-4;  // halation, diffusion, spatial equalizer each
constexpr double kGrainCodeValues = 1.5e-4;

// The budget, in code values, of a frame with those modules on.
double codeValueBudget(const ModulesOn& modules);

// Reads "halation,diffusion,equalizer,grain" (any of them, or "none").
// Returns false and leaves `why` for an unknown name.
bool parseModules(const std::string& text, ModulesOn& modules, std::string& why);

struct FrameDifference {
  bool sameShape = true;
  long long samples = 0;
  // The sample furthest beyond (or closest to) its allowance.
  int x = 0, y = 0, channel = 0;
  float reference = 0, candidate = 0;
  double worstRatio = 0;  // |difference| / allowance at that sample; > 1 fails
  double largestAbsolute = 0;
  long long beyond = 0;   // samples over their allowance
};

// Compares two frames of width x height x channels floats (1 to 4), sample
// by sample, as the plug-in wrote them in the encoding of colour-management
// choice encodingChoice (0: ACEScct, its working values; OutputGain.h). A
// colour sample is allowed d times the output transform's gain at its
// pixel, which is 1 for ACEScct; alpha d. A NaN or infinity in either counts
// as beyond unless both hold the same.
FrameDifference compareFrames(const std::vector<float>& reference, const std::vector<float>& candidate, int width,
                              int height, int channels, double codeValues, int encodingChoice = 0);

}  // namespace gpucheck
