#pragma once
// How far a frame rendered on a GPU (nvcc, --use_fast_math) may be from the
// same frame rendered on the CPU stand-in, and the comparison of two frames.
//
// What differs between the two (the kernels are the same source):
//  - nvcc's approximate intrinsics against the host's libm. The maximum
//    errors the CUDA Programming Guide gives ("Intrinsic Functions" table):
//      __expf(x)   2 + floor(|1.173 x|) ulp      __exp10f(x) 2 + floor(|2.97 x|) ulp
//      __logf(x)   2^-21.41 absolute on [0.5, 2], else 3 ulp
//      __log2f(x)  2^-22 absolute on [0.5, 2], else 2 ulp
//      __log10f(x) 2^-24 absolute on [0.5, 2], else 3 ulp
//      __sinf(x)   2^-21.41 absolute on [-pi, pi]; __cosf(x) 2^-21.19 (larger beyond)
//      __powf(x,y) = exp2f(y * __log2f(x)); exp2f 2 ulp
//      x / y       2 ulp (-prec-div=false), sqrtf approximate (-prec-sqrt=false)
//    The kernels call these through zvkFast:: (FastMathForms.cuh) and the
//    bundle is compiled with --use_fast_math, which maps sinf, cosf, expf,
//    powf, division and sqrtf of the remaining kernel code to them as well.
//  - nvcc contracts a*b+c into one fused multiply-add (0.5 ulp of the product
//    apart from g++'s two roundings; x86-64 without -march has no FMA).
//  - Both flush denormals to zero; texture filtering weights are 9-bit fixed
//    point on both; no kernel sums with atomics, so every sum is in the same
//    order on both.
//
// How that reaches the output, in log-encoded code values (ACEScct or the
// chosen camera log, about 0 to 1.5), the units the modules work in:
//  - every frame (camera decode and encode, gamut matrices): each log or
//    power curve is a few ulp of relative error in its argument, about 5e-7 in
//    code values a conversion; four conversions and the contracted matrix
//    arithmetic, doubled for margin: 4e-6.
//  - halation, diffusion, spatial equalizer: Gaussian weights through __expf
//    at arguments up to about -8 (11 ulp, 1.3e-6 relative, cancelling largely
//    in the normalisation), over up to six pyramid levels and a detail gain of
//    up to 4 in the equalizer: about 3e-5; the fast division in a texture
//    coordinate (2 ulp of a normalised coordinate, below 1/512 texel up to 8K
//    wide) can move a resampling weight by one 1/256 step where it lies on a
//    rounding edge: 1/256 of a neighbour difference of a blurred image, 1e-2
//    at most, adds 4e-5. Budget 1e-4.
//  - grain: Box-Muller, sqrt(-2 __logf(u)) * __cosf(2 pi v). Where u is near 1
//    the 2^-21.41 absolute error of the log is large against the log itself:
//    the normal sample can be off by sqrt(2 * 2^-21.41) = 8.5e-4 (in standard
//    deviations) at the rare pixel whose sample is that close to 0; __cosf
//    adds at most 1e-5. Times a grain amplitude of at most 0.15 code values:
//    1.3e-4; budget 1.5e-4. Larger grain sizes average several samples and
//    come out closer.
// From code values to what the frame holds: every log curve the plug-in
// offers (ACEScct, LogC3, LogC4, Log3G10, S-Log3, V-Log, Film Gen 5) has
// d(linear)/d(code) <= 13 (linear + 0.03), and below ACEScct's knee the
// slope is 1/10.54. So a budget of d code values allows
//      |gpu - standin| <= d * (0.4 + 13 * max(|gpu|, |standin|))
// in every channel of every pixel, colour and alpha. A frame in a display
// encoding (PNG) is not compared: the files to compare are float EXRs.
// The stand-in bundle built with ZVK_FAST_MATH_AT_ERROR_BOUND (every
// zvkFast form moved to its bound, away from zero) stays within a third of
// this with every module on, and within 1/200 with grain alone.
#include <string>
#include <vector>

namespace gpucheck {

struct ModulesOn {
  bool halation = false;
  bool diffusion = false;
  bool equalizer = false;
  bool grain = false;
};

// Code-value budgets of the derivation above.
constexpr double kEveryFrameCodeValues = 4e-6;
constexpr double kOpticsCodeValues = 1e-4;  // halation, diffusion, spatial equalizer each
constexpr double kGrainCodeValues = 1.5e-4;
constexpr double kLinearPerCodeValue = 13.0;
constexpr double kLinearFloorPerCodeValue = 0.4;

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
