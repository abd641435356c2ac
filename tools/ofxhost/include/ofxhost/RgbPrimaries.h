#pragma once
// RGB spaces given by their primaries and white point (CIE 1931 xy), and the
// matrix that takes their linear RGB to CIE XYZ (the derivation of SMPTE RP
// 177): for camera gamuts that the colour library does not carry.
#include <array>

namespace ofxhost {

struct Chromaticity {
  double x, y;
};

struct RgbPrimaries {
  Chromaticity red, green, blue, white;
};

// Row-major 3x3, out = M * (r, g, b).
using Matrix3 = std::array<double, 9>;

// Linear RGB to XYZ with Y = 1 for the white point.
Matrix3 rgbToXyz(const RgbPrimaries& primaries);

// ARRI Wide Gamut 4 (ARRI LogC4 specification).
extern const RgbPrimaries kArriWideGamut4;
// Blackmagic Wide Gamut (Blackmagic Generation 5 colour science).
extern const RgbPrimaries kBlackmagicWideGamut;

}  // namespace ofxhost
