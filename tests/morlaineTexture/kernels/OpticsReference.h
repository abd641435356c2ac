#pragma once
// Double-precision references for the diffusion, spatial equalizer and
// halation kernels, written straight from the formulas they implement (exact
// functions where the kernels use fast forms), independently of the kernels'
// code.
#include <algorithm>
#include <array>
#include <cmath>

namespace opticsRef {

struct V3 {
  double r, g, b;
};
using M3 = std::array<double, 9>;

inline V3 mul(const M3& m, V3 v) {
  return {m[0] * v.r + m[1] * v.g + m[2] * v.b, m[3] * v.r + m[4] * v.g + m[5] * v.b,
          m[6] * v.r + m[7] * v.g + m[8] * v.b};
}

// The constant tables as published (single-precision values, widened).
const M3 kAp1ToXyz = {0.6624542, 0.1340042, 0.1561877, 0.2722287, 0.6740817, 0.05368952, -0.00557465, 0.004060734, 1.010339};
const M3 kXyzToAp1 = {1.641023, -0.3248033, -0.2364247, -0.6636629, 1.615332, 0.01675635, 0.01172189, -0.008284442, 0.9883949};
const M3 kXyzToLms = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
const M3 kLmsToXyz = {0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603, 0.04929123, -0.008528665, 0.04004282, 0.9684867};
const M3 kAcesToD65Cie = {0.9871187, -0.006186493, 0.01582786, -0.007725579, 1.002015, 0.005298075, 0.003034568, -0.005023948, 1.080796};
const M3 kD65CieToAces = {1.013144, 0.006180658, -0.01486741, 0.00782623, 0.9980124, -0.005006881, -0.00280824, 0.004621786, 0.9252626};
const V3 kAcesWhiteXyz = {0.9526461, 1.0, 1.008825};
constexpr double kD65Mired = 153.846161;

// ACEScct with the toe offset a module states.
inline double cctEncode(double v, double toe) { return v > 0.0078125 ? (std::log2(v) + 9.72) / 17.52 : 10.5402377 * v + toe; }
inline double cctDecode(double c, double toe) {
  return c > 0.155251145 ? std::min(std::pow(2.0, 17.52 * c - 9.72), 65504.0) : (c - toe) / 10.5402377;
}

// ---------------------------------------------------------------- diffusion
inline double levelWeight(int i, double blendSpread) { return 0.142 / std::pow(6.0 - blendSpread, i); }

inline void targetWhite(double temperature, double tint, double& wx, double& wy) {
  const double T = 1e6 / (kD65Mired + temperature);
  const double Tc = 1.00055635 * T;
  const double q = 1000.0 / Tc;
  const double xD = Tc > 7000.0 ? -2.0064 * q * q * q + 1.9018 * q * q + 0.24748 * q + 0.23704
                                : -4.6070 * q * q * q + 2.9678 * q * q + 0.09911 * q + 0.244063;
  const double yD = -3.0 * xD * xD + 2.87 * xD - 0.275;
  const double u = (0.860117757 + 1.54118254e-4 * T + 1.28641212e-7 * T * T) / (1 + 8.42420235e-4 * T + 7.08145163e-7 * T * T);
  const double v = (0.317398726 + 4.22806245e-5 * T + 4.20481691e-8 * T * T) / (1 - 2.89741816e-5 * T + 1.61456053e-7 * T * T);
  const double n = 1.0 / std::sqrt(u * u + v * v);
  const double u2 = u - v * n * tint * 0.05, v2 = v + u * n * tint * 0.05;
  auto x = [](double uu, double vv) { return 3 * uu / (2 * uu - 8 * vv + 4); };
  auto y = [](double uu, double vv) { return 2 * vv / (2 * uu - 8 * vv + 4); };
  wx = xD + (x(u2, v2) - x(u, v));
  wy = yD + (y(u2, v2) - y(u, v));
}

inline V3 whiteShift(V3 xyz, double temperature, double tint) {
  if (temperature == 0.0 && tint == 0.0) return xyz;
  double wx, wy;
  targetWhite(temperature, tint, wx, wy);
  const V3 lmsW = mul(kXyzToLms, {wx / wy, 1.0, (1 - wx - wy) / wy});
  const V3 lmsD = mul(kXyzToLms, {0.950155735, 1.0, 1.08820093});
  V3 v = mul(kXyzToLms, mul(kAcesToD65Cie, xyz));
  v = {v.r * lmsD.r / lmsW.r, v.g * lmsD.g / lmsW.g, v.b * lmsD.b / lmsW.b};
  return mul(kD65CieToAces, mul(kLmsToXyz, v));
}

inline V3 chromaScale(V3 xyz, double chroma) {
  const double eps = 0.008856, kappa = 903.3;
  auto f = [&](double t) { return t > eps ? std::cbrt(t) : (kappa * t + 16) / 116; };
  const double fx = f(xyz.r / kAcesWhiteXyz.r), fy = f(xyz.g / kAcesWhiteXyz.g), fz = f(xyz.b / kAcesWhiteXyz.b);
  const double L = 116 * fy - 16, a = 500 * (fx - fy) * chroma, b = 200 * (fy - fz) * chroma;
  const double fy2 = (L + 16) / 116, fx2 = fy2 + a / 500, fz2 = fy2 - b / 200;
  auto inv = [&](double ff) { return ff * ff * ff > eps ? ff * ff * ff : (116 * ff - 16) / kappa; };
  const double yr = L > kappa * eps ? fy2 * fy2 * fy2 : L / kappa;
  return {inv(fx2) * kAcesWhiteXyz.r, yr * kAcesWhiteXyz.g, inv(fz2) * kAcesWhiteXyz.b};
}

inline V3 mergeColor(V3 A, V3 B, double mix, double chroma, double temperature, double tint) {
  const V3 s = mul(kXyzToAp1, chromaScale(whiteShift(mul(kAp1ToXyz, B), temperature, tint), chroma));
  auto m = [&](double a, double b) { return b + mix * (std::max(a, b) - b); };
  return {m(A.r, s.r), m(A.g, s.g), m(A.b, s.b)};
}

inline V3 finalMerge(V3 A, V3 B, double k) {
  auto m = [&](double a, double b) { return cctEncode(b + k * (std::max(a, b) - b), 0.0729055); };
  return {m(A.r, B.r), m(A.g, B.g), m(A.b, B.b)};
}

// --------------------------------------------------------- spatial equalizer
struct Gains {
  double g[7];  // g[1]..g[6] = zoneGain1..zoneGain6
};

// Level L carries zone 7 - L; the middle zones (2, 3, 4) also bend their band.
inline void levelFactors(int level, const Gains& gains, double& f, double& e) {
  if (level < 1 || level > 6) {
    f = 1;
    e = 1;
    return;
  }
  const int zone = 7 - level;
  const double g = gains.g[zone];
  f = g / 2 + 1;
  e = (zone >= 2 && zone <= 4) ? 1 / (g / 10 + 1) : 1;
}

inline double spow(double v, double e) { return v == 0 ? 0 : (v > 0 ? std::pow(v, e) : -std::pow(-v, e)); }

inline V3 bandGain(V3 band, double f, double e, double t) {
  const double P = band.r / 2 - band.g / 4 - band.b / 4;
  const double Q = std::sqrt(3.0) / 4 * (band.g - band.b);
  const double m = std::hypot(P, Q);
  const double h = (P == 0 && Q == 0) ? 0 : std::atan2(Q, P);
  const double M = (band.r + band.g + band.b) / 3;
  const double Y = spow(f * M, e);
  const double Pc = m * std::cos(h), Qc = m * std::sin(h);
  const V3 luma = {Y + 1.333 * Pc, Y - 0.666 * Pc + 1.154 * Qc, Y - 0.666 * Pc - 1.154 * Qc};
  const V3 chan = {spow(f * band.r, e), spow(f * band.g, e), spow(f * band.b, e)};
  return {chan.r + t * (luma.r - chan.r), chan.g + t * (luma.g - chan.g), chan.b + t * (luma.b - chan.b)};
}

inline double midtoneWeight(V3 ref, double n) {
  const double d = 0.2126 * ref.r + 0.7152 * ref.g + 0.0722 * ref.b - 0.414;
  return std::exp(-n * d * d);
}

// ------------------------------------------------------------------ halation
// HSP to RGB, written per hue sixth from the model's definition: the largest
// channel over the smallest is 1/m, the middle one interpolates by t.
inline V3 tint(double sat, double hue, double bright) {
  const double Pr = 0.299, Pg = 0.587, Pb = 0.114;
  double h = hue / 2 + 1.0 / 12;
  if (h < 0) h += 1;
  const double m = 1 - sat, P = bright;
  // For each sixth: which channel is largest (hi), middle (mid), smallest (lo),
  // and t, the middle channel's position between lo and hi.
  int hi, mid, lo;
  double t;
  if (h < 1.0 / 6) { hi = 0; mid = 1; lo = 2; t = 6 * h; }
  else if (h < 2.0 / 6) { hi = 1; mid = 0; lo = 2; t = 6 * (2.0 / 6 - h); }
  else if (h < 3.0 / 6) { hi = 1; mid = 2; lo = 0; t = 6 * (h - 2.0 / 6); }
  else if (h < 4.0 / 6) { hi = 2; mid = 1; lo = 0; t = 6 * (4.0 / 6 - h); }
  else if (h < 5.0 / 6) { hi = 2; mid = 0; lo = 1; t = 6 * (h - 4.0 / 6); }
  else { hi = 0; mid = 2; lo = 1; t = 6 * (1 - h); }
  const double w[3] = {Pr, Pg, Pb};
  double c[3];
  if (m > 0) {
    // Brightness P = sqrt(sum w c^2) with c_hi = c_lo / m and
    // c_mid = c_lo + t (c_hi - c_lo) = c_lo (1 + t (1/m - 1)).
    const double q = 1 + t * (1 / m - 1);
    c[lo] = P / std::sqrt(w[hi] / (m * m) + w[mid] * q * q + w[lo]);
    c[hi] = c[lo] / m;
    c[mid] = c[lo] + t * (c[hi] - c[lo]);
  } else {
    c[lo] = 0;
    c[hi] = std::sqrt(P * P / (w[hi] + w[mid] * t * t));
    c[mid] = t * c[hi];
  }
  return {c[0], c[1], c[2]};
}

struct HalationSettings {
  double blend, separation;
  bool showSelection;
};

inline double halationChannel(double S, double B, double T, const HalationSettings& s) {
  const double toe = 0.0729055342;
  const double H = s.blend * T * (B - S);
  double c = cctEncode(H, toe);
  const double k = 0.7522f - 0.7f;  // as the single-precision difference
  if (c > 0.7) c = 0.7 + k * std::tanh((c - 0.7) / k);
  const double L = cctDecode(c, toe);
  const double G = s.separation * std::exp(L - 1) - s.separation * std::exp(-1.0);
  return cctEncode(s.showSelection ? G : S + G, toe);
}

}  // namespace opticsRef
