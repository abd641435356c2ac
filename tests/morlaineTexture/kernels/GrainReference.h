#pragma once
// Double-precision references for the grain kernels, written straight from
// the formulas they implement and independently of the kernel headers (the
// HSP sectors, for one, as H < 1/6 ... with t = 6 (2/6 - H) and so on).
#include <cmath>
#include <cstdint>
#include <cstring>

namespace grainRef {

struct V3 {
  double r, g, b;
};
inline V3 operator+(V3 a, V3 b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline V3 operator-(V3 a, V3 b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline V3 operator*(double s, V3 a) { return {s * a.r, s * a.g, s * a.b}; }

using M3 = double[9];
constexpr double AP1_2_XYZ[9] = {0.6624542, 0.1340042, 0.1561877, 0.2722287, 0.6740817,
                                 0.05368952, -0.00557465, 0.004060734, 1.010339};
constexpr double XYZ_2_AP1[9] = {1.641023, -0.3248033, -0.2364247, -0.6636629, 1.615332,
                                 0.01675635, 0.01172189, -0.008284442, 0.9883949};
constexpr V3 kWhite = {0.9526461, 1.0, 1.008825};
inline V3 mul(const double (&m)[9], V3 v) {
  return {m[0] * v.r + m[1] * v.g + m[2] * v.b, m[3] * v.r + m[4] * v.g + m[5] * v.b,
          m[6] * v.r + m[7] * v.g + m[8] * v.b};
}

// ACEScct with the working encoding's constants.
inline double decode(double c) {
  return c > 0.155251145 ? std::fmin(std::pow(2.0, 17.52 * c - 9.72), 65504.0) : (c - 0.0729055) / 10.5402377;
}
inline double encode(double v) {
  return v > 0.0078125 ? (std::log2(v) + 9.72) / 17.52 : 10.5402377 * v + 0.0729055;
}
inline V3 decode(V3 c) { return {decode(c.r), decode(c.g), decode(c.b)}; }
inline V3 encode(V3 c) { return {encode(c.r), encode(c.g), encode(c.b)}; }

inline double luma(V3 c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }
inline double smoothstep(double u) {
  u = std::fmin(std::fmax(u, 0.0), 1.0);
  return u * u * (3 - 2 * u);
}

// ------------------------------------------------------------------ noise
inline std::uint32_t mixWord(std::uint32_t h) {
  h += h << 10;
  h ^= h >> 6;
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}
// The uniform hashed from the single-precision product of r and one pixel
// counter 4n + 1 over the whole field, without the kernel's bands.
inline float uniformOneCounter(float r, std::uint32_t n) {
  const float s = static_cast<float>(static_cast<std::int32_t>(4 * n + 1));
  const float product = r * s;
  std::uint32_t h;
  std::memcpy(&h, &product, 4);
  h = mixWord(h);
  const std::uint32_t bits = (h & 0x007FFFFFu) | 0x3F800000u;
  float f;
  std::memcpy(&f, &bits, 4);
  return f - 1.0f;
}
inline double gaussian(double a, double b) {
  if (a == 0) a = 0.0001;
  return std::cos(2 * M_PI * b) * std::sqrt(-2 * std::log(a));
}

// ------------------------------------------------------------------ HSP
constexpr double Pr = 0.299, Pg = 0.587, Pb = 0.114;
inline V3 hspToRgb(double H, double S, double P) {
  const double m = 1 - S;
  double R, G, B, t;
  if (H < 1.0 / 6) {
    t = 6 * H;
    if (m > 0) {
      const double part = 1 + t * (1 / m - 1);
      B = P / std::sqrt(Pr / (m * m) + Pg * part * part + Pb), R = B / m, G = B + t * (R - B);
    } else R = std::sqrt(P * P / (Pr + Pg * t * t)), G = R * t, B = 0;
  } else if (H < 2.0 / 6) {
    t = 6 * (2.0 / 6 - H);
    if (m > 0) {
      const double part = 1 + t * (1 / m - 1);
      B = P / std::sqrt(Pg / (m * m) + Pr * part * part + Pb), G = B / m, R = B + t * (G - B);
    } else G = std::sqrt(P * P / (Pg + Pr * t * t)), R = G * t, B = 0;
  } else if (H < 3.0 / 6) {
    t = 6 * (H - 2.0 / 6);
    if (m > 0) {
      const double part = 1 + t * (1 / m - 1);
      R = P / std::sqrt(Pg / (m * m) + Pb * part * part + Pr), G = R / m, B = R + t * (G - R);
    } else G = std::sqrt(P * P / (Pg + Pb * t * t)), B = G * t, R = 0;
  } else if (H < 4.0 / 6) {
    t = 6 * (4.0 / 6 - H);
    if (m > 0) {
      const double part = 1 + t * (1 / m - 1);
      R = P / std::sqrt(Pb / (m * m) + Pg * part * part + Pr), B = R / m, G = R + t * (B - R);
    } else B = std::sqrt(P * P / (Pb + Pg * t * t)), G = B * t, R = 0;
  } else if (H < 5.0 / 6) {
    t = 6 * (H - 4.0 / 6);
    if (m > 0) {
      const double part = 1 + t * (1 / m - 1);
      G = P / std::sqrt(Pb / (m * m) + Pr * part * part + Pg), B = G / m, R = G + t * (B - G);
    } else B = std::sqrt(P * P / (Pb + Pr * t * t)), R = B * t, G = 0;
  } else {
    t = 6 * (1 - H);
    if (m > 0) {
      const double part = 1 + t * (1 / m - 1);
      G = P / std::sqrt(Pr / (m * m) + Pb * part * part + Pg), R = G / m, B = G + t * (R - G);
    } else R = std::sqrt(P * P / (Pr + Pb * t * t)), B = R * t, G = 0;
  }
  return {R, G, B};
}

struct Corners {
  V3 R, G, B, C, M, Y;
};
// hues and sats in the order R, G, B, C, M, Y.
inline Corners corners(const double (&hue)[6], const double (&sat)[6]) {
  const double base[6] = {1, 1.0 / 3, 2.0 / 3, 0.5, 5.0 / 6, 1.0 / 6};
  const double P[6] = {std::sqrt(0.299), std::sqrt(0.587), std::sqrt(0.114),
                       std::sqrt(0.701), std::sqrt(0.413), std::sqrt(0.886)};
  V3 v[6];
  for (int i = 0; i < 6; ++i) v[i] = hspToRgb(base[i] + hue[i], sat[i], P[i]);
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

inline V3 tetra(V3 n, const Corners& v) {
  const double r = n.r, g = n.g, b = n.b;
  const V3 W = {1, 1, 1};
  if (r > g && g > b) return r * v.R + g * (v.Y - v.R) + b * (W - v.Y);
  if (r > g && r > b) return r * v.R + b * (v.M - v.R) + g * (W - v.M);
  if (r > g) return b * v.B + r * (v.M - v.B) + g * (W - v.M);
  if (b > g) return b * v.B + g * (v.C - v.B) + r * (W - v.C);
  if (b > r) return g * v.G + b * (v.C - v.G) + r * (W - v.C);
  return g * v.G + r * (v.Y - v.G) + b * (W - v.Y);
}

// ------------------------------------------------------------------ Lab
inline double labF(double t) { return t > 0.008856 ? std::cbrt(t) : (903.3 * t + 16) / 116; }
inline V3 xyzToLab(V3 xyz) {
  const double fx = labF(xyz.r / kWhite.r), fy = labF(xyz.g / kWhite.g), fz = labF(xyz.b / kWhite.b);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}
inline V3 labToXyz(V3 lab) {
  const double fy = (lab.r + 16) / 116, fx = fy + lab.g / 500, fz = fy - lab.b / 200;
  const auto inv = [](double f) { return f * f * f > 0.008856 ? f * f * f : (116 * f - 16) / 903.3; };
  const double yr = lab.r > 903.3 * 0.008856 ? fy * fy * fy : lab.r / 903.3;
  return {inv(fx) * kWhite.r, yr * kWhite.g, inv(fz) * kWhite.b};
}

// ------------------------------------------------------------------ Exec
struct Look {
  double decorrelation = 0, luma[5] = {0.05, 0.05, 0.05, 0.05, 0.05}, edgeBlend = 0.4, blend = 0.05,
         globalSat = 1, curatedBlend = 1, hue[6] = {0, 0, 0, 0, 0, 0}, sat[6] = {1, 1, 1, 1, 1, 1},
         pivot = 0.055, visuSolid = 0.414;
  bool visu = false;
  int option = 0;
};

inline double zone(double Y, const Look& k) {
  const double x[6] = {0, 0.045, 0.18, 0.72, 2.88, 11.52};
  const double l[6] = {k.luma[0], k.luma[1], k.luma[2], k.luma[3], k.luma[4], 0};
  for (int i = 0; i < 5; ++i)
    if (Y < x[i + 1]) return l[i] + (l[i + 1] - l[i]) * (Y - x[i]) / (x[i + 1] - x[i]);
  return 0;
}
inline double edgeFactor(double e, double blend) {
  return std::fmax(0.0, 1 - blend * std::fmin(std::pow(e, 1 / 0.7), 1.0));
}
inline double gradientCode(int x, int w) {
  const int q1 = 4 * w / 9, q2 = 5 * w / 9;
  double v = x >= q1 ? 0.414 : 0.414 * x / q1;
  if (x > q2) v = 0.414 * x / q2;
  return v;
}
inline V3 solidColourLab(int x, int y, int w, int h, double hue) {
  const double grey = std::pow(2.0, 0.414 * 17.52 - 9.72);
  const double Yg = grey * (AP1_2_XYZ[3] + AP1_2_XYZ[4] + AP1_2_XYZ[5]) / kWhite.g;
  const double L = 116 * labF(Yg) - 16;
  const double r = std::hypot(double(x) / w - 0.5, double(y) / h - 0.5);
  const double C = 22 * (1 - smoothstep((r - 0.2) / 0.3));
  return {L, C * std::cos(2 * M_PI * hue), C * std::sin(2 * M_PI * hue)};
}

struct Pixel {
  double r, g, b, a;
};

inline Pixel exec(Pixel p, double e, V3 L1, V3 L2, int x, int y, int w, int h, const Look& k) {
  V3 c = {p.r, p.g, p.b};
  const bool field = k.visu && k.option >= 0 && k.option <= 2;
  if (field && k.option == 0) c = {decode(k.visuSolid), decode(k.visuSolid), decode(k.visuSolid)};
  if (field && k.option == 1) {
    const double g = decode(gradientCode(x, w));
    c = {g, g, g};
  }
  if (field && k.option == 2) c = mul(XYZ_2_AP1, labToXyz(solidColourLab(x, y, w, h, k.visuSolid)));
  const double Y = luma(c);
  const double z = zone(Y, k);
  const double f = edgeFactor(e, k.edgeBlend);
  if (k.visu && k.option == 3) return {0.484 * f, 0.484 * f, 0.484 * f, p.a};
  const double s = field ? k.blend * z : k.blend * z * f;
  const double d = k.decorrelation;
  const auto mix = [d](V3 L) { return V3{L.r + d * (L.g + L.b), L.g + d * (L.r + L.b), L.b + d * (L.r + L.g)}; };
  const V3 gA = s * mix(L1), gB = s * mix(L2);
  double wgt;
  if (k.pivot > 0) wgt = std::fmin(std::fmax(smoothstep((Y / (2 * k.pivot) - 0.1) / 0.7), 0.0), 1.0);
  else wgt = Y >= 0 ? 1 : 0;
  const V3 n = gB + wgt * (gA - gB);
  const V3 gc = n + k.curatedBlend * (tetra(n, corners(k.hue, k.sat)) - n);
  V3 lab = xyzToLab(mul(AP1_2_XYZ, decode(gc)));
  lab.g *= k.globalSat;
  lab.b *= k.globalSat;
  const V3 go = encode(mul(XYZ_2_AP1, labToXyz(lab)));
  const V3 base = encode(c);
  return {base.r + go.r, base.g + go.g, base.b + go.b, 1.0};
}

}  // namespace grainRef
