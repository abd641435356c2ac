#include "ofxhost/RgbPrimaries.h"

namespace ofxhost {

namespace {

double determinant(const Matrix3& m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Solves m * s = v by Cramer's rule: three unknowns, a well-conditioned
// matrix of primaries.
std::array<double, 3> solve(const Matrix3& m, const std::array<double, 3>& v) {
  const double d = determinant(m);
  std::array<double, 3> s{};
  for (int column = 0; column < 3; ++column) {
    Matrix3 replaced = m;
    for (int row = 0; row < 3; ++row) replaced[static_cast<std::size_t>(row * 3 + column)] = v[static_cast<std::size_t>(row)];
    s[static_cast<std::size_t>(column)] = determinant(replaced) / d;
  }
  return s;
}

}  // namespace

Matrix3 rgbToXyz(const RgbPrimaries& p) {
  // Columns: the XYZ of each primary at Y = 1, then scaled so that
  // RGB (1, 1, 1) lands on the white point at Y = 1.
  const Chromaticity c[3] = {p.red, p.green, p.blue};
  Matrix3 primaries{};
  for (int i = 0; i < 3; ++i) {
    const auto col = static_cast<std::size_t>(i);
    primaries[col] = c[i].x / c[i].y;
    primaries[3 + col] = 1.0;
    primaries[6 + col] = (1.0 - c[i].x - c[i].y) / c[i].y;
  }
  const std::array<double, 3> white = {p.white.x / p.white.y, 1.0, (1.0 - p.white.x - p.white.y) / p.white.y};
  const std::array<double, 3> scale = solve(primaries, white);
  Matrix3 m = primaries;
  for (std::size_t i = 0; i < 9; ++i) m[i] *= scale[i % 3];
  return m;
}

const RgbPrimaries kRec709Primaries = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}};
const RgbPrimaries kAcesAp0 = {{0.7347, 0.2653}, {0.0, 1.0}, {0.0001, -0.0770}, {0.32168, 0.33767}};
const RgbPrimaries kAcesAp1 = {{0.713, 0.293}, {0.165, 0.830}, {0.128, 0.044}, {0.32168, 0.33767}};
const RgbPrimaries kArriWideGamut4 = {{0.7347, 0.2653}, {0.1424, 0.8576}, {0.0991, -0.0308}, {0.3127, 0.3290}};
const RgbPrimaries kBlackmagicWideGamut = {
    {0.7177215, 0.3171181}, {0.2280410, 0.8615690}, {0.1005841, -0.0820452}, {0.3127170, 0.3290312}};

}  // namespace ofxhost
