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

// ITU-R BT.709 (and sRGB), D65.
extern const RgbPrimaries kRec709Primaries;
// ACES AP0 (ACES2065-1) and AP1 (ACEScg, ACEScct), ACES white.
extern const RgbPrimaries kAcesAp0;
extern const RgbPrimaries kAcesAp1;
// ARRI Wide Gamut 4 (ARRI LogC4 specification).
extern const RgbPrimaries kArriWideGamut4;
// Blackmagic Wide Gamut (Blackmagic Generation 5 colour science).
extern const RgbPrimaries kBlackmagicWideGamut;

}  // namespace ofxhost
