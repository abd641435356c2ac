#pragma once
// Double-precision references for the colour kernels, written straight from
// the formulas and tables they implement, independently of the kernel
// headers (no shared code, so a slip on one side shows as a difference).
#include <algorithm>
#include <array>
#include <cmath>

namespace ref {

using Mat = std::array<double, 9>;  // row-major, out = M * v
struct Vec {
  double r, g, b;
};

inline Vec mul(const Mat& m, Vec v) {
  return {m[0] * v.r + m[1] * v.g + m[2] * v.b, m[3] * v.r + m[4] * v.g + m[5] * v.b,
          m[6] * v.r + m[7] * v.g + m[8] * v.b};
}

// ------------------------------------------------------------ constant tables
constexpr Mat sRGB_2_XYZ_MAT = {{0.4123908, 0.3575843, 0.1804808, 0.212639, 0.7151687, 0.07219232, 0.01933082, 0.1191948, 0.9505321}};
constexpr Mat XYZ_2_sRGB_MAT = {{3.24097, -1.537383, -0.4986108, -0.9692436, 1.875968, 0.04155506, 0.05563008, -0.203977, 1.056972}};
constexpr Mat ARRIWIDEGAMUT3_2_XYZ_MAT = {{0.6380076, 0.2147039, 0.09774445, 0.2919538, 0.823841, -0.1157948, 0.002798279, -0.06703424, 1.153294}};
constexpr Mat XYZ_2_ARRIWIDEGAMUT3_MAT = {{1.789066, -0.4825339, -0.2000758, -0.6398486, 1.3964, 0.1944323, -0.04153154, 0.08233538, 0.8788685}};
constexpr Mat ARRIWIDEGAMUT4_2_XYZ_MAT = {{0.7048583, 0.1297603, 0.1158373, 0.2545242, 0.7814777, -0.03600191, 0, 0, 1.089058}};
constexpr Mat XYZ_2_ARRIWIDEGAMUT4_MAT = {{1.509215, -0.2505974, -0.1688115, -0.4915454, 1.361246, 0.09728294, 0, 0, 0.9182249}};
constexpr Mat REDWIDEGAMUT_2_XYZ_MAT = {{0.7352753, 0.06860941, 0.1465713, 0.2866941, 0.8429791, -0.1296732, -0.07968086, -0.3473432, 1.516082}};
constexpr Mat XYZ_2_REDWIDEGAMUT_MAT = {{1.412807, -0.1775232, -0.1517707, -0.4862033, 1.290696, 0.1574006, -0.03713901, 0.286376, 0.6876798}};
constexpr Mat SGAMUT3CINE_2_XYZ_MAT = {{0.5990839, 0.2489255, 0.1024465, 0.2150758, 0.8850685, -0.1001443, -0.03206585, -0.02765839, 1.148782}};
constexpr Mat XYZ_2_SGAMUT3CINE_MAT = {{1.846779, -0.5259861, -0.2105452, -0.4441532, 1.259443, 0.1494, 0.04085542, 0.01564089, 0.8682073}};
constexpr Mat VGAMUT_2_XYZ_MAT = {{0.6796445, 0.1522114, 0.1186, 0.2606856, 0.7748945, -0.03558001, -0.009310198, -0.004612467, 1.10298}};
constexpr Mat XYZ_2_VGAMUT_MAT = {{1.589012, -0.3132045, -0.1809649, -0.5340529, 1.396011, 0.1024577, 0.01117945, 0.003194128, 0.9055353}};
constexpr Mat BMWIDEGAMUT_2_XYZ_MAT = {{0.6065304, 0.2204081, 0.123479, 0.2679894, 0.8327309, -0.1007203, -0.02944217, -0.08661061, 1.204861}};
constexpr Mat XYZ_2_BMWIDEGAMUT_MAT = {{1.866382, -0.5183973, -0.2346098, -0.6003425, 1.378149, 0.1767318, 0.002451994, 0.08639967, 0.8369427}};
constexpr Mat D65_2_ACESD60_CAT = {{1.013035, 0.006105258, -0.01497094, 0.00769823, 0.9981633, -0.005032038, -0.002841317, 0.004685157, 0.9245061}};
constexpr Mat ACESD60_2_D65_CAT = {{0.987224, -0.006113228, 0.01595329, -0.007598372, 1.001861, 0.005330036, 0.003072577, -0.005095962, 1.081681}};
constexpr Mat XYZ_2_AP0_MAT = {{1.049811, 0, -9.748454e-05, -0.495903, 1.373313, 0.09824003, 0, 0, 0.991252}};
constexpr Mat AP0_2_AP1_MAT = {{1.451439, -0.2365108, -0.2149286, -0.07655378, 1.17623, -0.09967592, 0.008316148, -0.00603245, 0.9977163}};
constexpr Mat AP1_2_AP0_MAT = {{0.6954522, 0.1406787, 0.1638691, 0.04479456, 0.8596711, 0.09553432, -0.005525882, 0.00402521, 1.001501}};
constexpr Mat AP1_2_XYZ_MAT = {{0.6624542, 0.1340042, 0.1561877, 0.2722287, 0.6740817, 0.05368952, -0.00557465, 0.004060734, 1.010339}};
constexpr Mat XYZ_2_AP1_MAT = {{1.641023, -0.3248033, -0.2364247, -0.6636629, 1.615332, 0.01675635, 0.01172189, -0.008284442, 0.9883949}};
constexpr Mat ID_MAT = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
constexpr Mat XYZ_2_LMS_MAT = {{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296}};
constexpr Mat LMS_2_XYZ_MAT = {{0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603, 0.04929123, -0.008528665, 0.04004282, 0.9684867}};
constexpr Mat ACESD60_2_D65CIE_CAT = {{0.9871187, -0.006186493, 0.01582786, -0.007725579, 1.002015, 0.005298075, 0.003034568, -0.005023948, 1.080796}};
constexpr Mat D65CIE_2_ACESD60_CAT = {{1.013144, 0.006180658, -0.01486741, 0.00782623, 0.9980124, -0.005006881, -0.00280824, 0.004621786, 0.9252626}};
constexpr double ACESD60_XYZ[3] = {0.9526461, 1, 1.008825};
constexpr double D65_MD = 153.846161;
constexpr double LIM_CYAN = 1.147;
constexpr double LIM_MAGENTA = 1.264;
constexpr double LIM_YELLOW = 1.312;
constexpr double THR_CYAN = 0.815;
constexpr double THR_MAGENTA = 0.803;
constexpr double THR_YELLOW = 0.880;
constexpr double PWR = 1.2;

// --------------------------------------------------------------------- ACEScct
inline double acesCctEncode(double L) {
  return L > 0.0078125 ? (std::log2(L) + 9.72) / 17.52 : 10.5402377 * L + 0.0729055;
}
// The light a code stands for, without the decoder's cap.
inline double acesCctLight(double c) {
  return c > 0.155251145 ? std::pow(2.0, 17.52 * c - 9.72) : (c - 0.0729055) / 10.5402377;
}
inline double acesCctDecode(double c) { return std::min(acesCctLight(c), 65504.0); }

// ---------------------------------------------------------------- log curves
namespace logc4 {
const double a = (std::pow(2.0, 18.0) - 16.0) / 117.45;
const double b = (1023.0 - 95.0) / 1023.0;
const double c = 95.0 / 1023.0;
const double s = 7.0 * std::log(2.0) * std::pow(2.0, 7.0 - 14.0 * c / b) / (a * b);
const double t = (std::pow(2.0, 6.0 - 14.0 * c / b) - 64.0) / a;
}  // namespace logc4

namespace gen5 {
constexpr double A = 0.08692876, B = 0.005494072, C = 0.5300133, D = 8.283606, E = 0.09246575;
}

// Camera curve of a choice (1..7); other choices have none.
inline double decode(int choice, double v) {
  switch (choice) {
    case 1: return v >= 0.081 ? std::pow((v + 0.099) / 1.099, 1.0 / 0.45) : v / 4.5;
    case 2: return v > 0.149658 ? (std::pow(10.0, (v - 0.385537) / 0.24719) - 0.052272) / 5.555556
                                : (v - 0.092809) / 5.367655;
    case 3: return v > 0.0 ? (std::pow(2.0, 14.0 * (v - logc4::c) / logc4::b + 6.0) - 64.0) / logc4::a
                           : v * logc4::s + logc4::t;
    case 4: return v > 0.0 ? (std::pow(10.0, v / 0.224282) - 1.0) / 155.975327 - 0.01 : v / 15.1927 - 0.01;
    case 5: return v >= 171.2102946929 / 1023.0 ? std::pow(10.0, (1023.0 * v - 420.0) / 261.5) * 0.19 - 0.01
                                                : (1023.0 * v - 95.0) * 0.01125 / 76.2102946929;
    case 6: return v >= 0.181 ? std::pow(10.0, (v - 0.598206) / 0.241514) - 0.00873 : (v - 0.125) / 5.6;
    case 7: return v >= gen5::D * 0.005 + gen5::E ? std::exp((v - gen5::C) / gen5::A) - gen5::B
                                                   : (v - gen5::E) / gen5::D;
    default: return v;
  }
}

inline double encode(int choice, double L) {
  switch (choice) {
    case 1: return L >= 0.018 ? 1.099 * std::pow(L, 0.45) - 0.099 : 4.5 * L;
    case 2: return L > 0.010591 ? 0.24719 * std::log10(5.555556 * L + 0.052272) + 0.385537 : 5.367655 * L + 0.092809;
    case 3: return L > logc4::t ? (std::log2(logc4::a * L + 64.0) - 6.0) / 14.0 * logc4::b + logc4::c
                                : (L - logc4::t) / logc4::s;
    case 4: return L > -0.01 ? 0.224282 * std::log10((L + 0.01) * 155.975327 + 1.0) : (L + 0.01) * 15.1927;
    case 5: return L >= 0.01125 ? (420.0 + 261.5 * std::log10((L + 0.01) / 0.19)) / 1023.0
                                : (L * 76.2102946929 / 0.01125 + 95.0) / 1023.0;
    case 6: return L >= 0.01 ? 0.241514 * std::log10(L + 0.00873) + 0.598206 : 5.6 * L + 0.125;
    case 7: return L >= 0.005 ? gen5::A * std::log(L + gen5::B) + gen5::C : gen5::D * L + gen5::E;
    default: return L;
  }
}

inline const Mat& gamutToXyz(int choice) {
  static const Mat* const m[8] = {&ID_MAT, &sRGB_2_XYZ_MAT, &ARRIWIDEGAMUT3_2_XYZ_MAT, &ARRIWIDEGAMUT4_2_XYZ_MAT,
                                  &REDWIDEGAMUT_2_XYZ_MAT, &SGAMUT3CINE_2_XYZ_MAT, &VGAMUT_2_XYZ_MAT,
                                  &BMWIDEGAMUT_2_XYZ_MAT};
  return *m[choice];
}
// Choice 0 here means AP1 (the bar value's case).
inline const Mat& xyzToGamut(int choice) {
  static const Mat* const m[8] = {&XYZ_2_AP1_MAT, &XYZ_2_sRGB_MAT, &XYZ_2_ARRIWIDEGAMUT3_MAT,
                                  &XYZ_2_ARRIWIDEGAMUT4_MAT, &XYZ_2_REDWIDEGAMUT_MAT, &XYZ_2_SGAMUT3CINE_MAT,
                                  &XYZ_2_VGAMUT_MAT, &XYZ_2_BMWIDEGAMUT_MAT};
  return *m[choice];
}

// ------------------------------------------------------- gamut compression
inline double compress(double d, double lim, double thr, double pwr) {
  if (d < thr) return d;
  const double scl = (lim - thr) / std::pow(std::pow((1.0 - thr) / (lim - thr), -pwr) - 1.0, 1.0 / pwr);
  const double n = (d - thr) / scl;
  return thr + scl * n / std::pow(1.0 + std::pow(n, pwr), 1.0 / pwr);
}

// AP1 distances from the achromatic axis (0 for all when ach = 0).
inline Vec distances(Vec p) {
  const double ach = std::max({p.r, p.g, p.b});
  if (ach == 0.0) return {0.0, 0.0, 0.0};
  return {(ach - p.r) / std::fabs(ach), (ach - p.g) / std::fabs(ach), (ach - p.b) / std::fabs(ach)};
}

inline Vec gamutCompressAp0(Vec ap0) {
  const Vec p = mul(AP0_2_AP1_MAT, ap0);
  const double ach = std::max({p.r, p.g, p.b});
  const Vec d = distances(p);
  const Vec c = {compress(d.r, LIM_CYAN, THR_CYAN, PWR), compress(d.g, LIM_MAGENTA, THR_MAGENTA, PWR),
                 compress(d.b, LIM_YELLOW, THR_YELLOW, PWR)};
  const double a = std::fabs(ach);
  return mul(AP1_2_AP0_MAT, {ach - c.r * a, ach - c.g * a, ach - c.b * a});
}

// --------------------------------------------------------- whole transforms
inline Vec cameraLinearToWorking(int choice, Vec lin) {
  const Vec ap0 = mul(XYZ_2_AP0_MAT, mul(D65_2_ACESD60_CAT, mul(gamutToXyz(choice), lin)));
  const Vec ap1 = mul(AP0_2_AP1_MAT, gamutCompressAp0(ap0));
  return {acesCctEncode(ap1.r), acesCctEncode(ap1.g), acesCctEncode(ap1.b)};
}

inline Vec cameraToWorking(int choice, Vec v) {
  return cameraLinearToWorking(choice, {decode(choice, v.r), decode(choice, v.g), decode(choice, v.b)});
}

inline Vec workingToCamera(int choice, Vec c) {
  const Vec lin = {acesCctDecode(c.r), acesCctDecode(c.g), acesCctDecode(c.b)};
  const Vec o = mul(xyzToGamut(choice), mul(ACESD60_2_D65_CAT, mul(AP1_2_XYZ_MAT, lin)));
  return {encode(choice, o.r), encode(choice, o.g), encode(choice, o.b)};
}

// Red channel of a shown bar with colour management on (choice 0..7).
inline double barRed(int choice) {
  const double g = std::min(std::pow(2.0, -0.96), 65504.0);
  // first row of G' * ACESD60_2_D65_CAT * AP1_2_XYZ_MAT
  const Mat& gp = xyzToGamut(choice);
  double rowSum = 0.0;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l) rowSum += gp[0 * 3 + k] * ACESD60_2_D65_CAT[k * 3 + l] * AP1_2_XYZ_MAT[l * 3 + j];
  const double lin = g * rowSum;
  return choice == 0 ? acesCctEncode(lin) : encode(choice, lin);
}

// ------------------------------------------------------ region of interest
struct Bars {
  bool rows = false;
  long top = 0, bottom = 0;
  bool cols = false;
  long left = 0, right = 0;
};

inline long clampShift(double offset, double full, long bar) {
  long shift = static_cast<long>(std::floor(offset * full));
  if (std::labs(shift) > bar) shift = shift < 0 ? -bar : bar;
  return shift;
}

// For ordinary settings (positive ratio and zoom, finite offsets).
inline Bars bars(int W, int H, double R, double Z, double oW, double oH) {
  const double Wf = W, Hf = H, A = Wf / Hf;
  Bars b;
  if (!(R <= A && Z <= 1.0 && oH == 0.0)) {
    b.rows = true;
    const double a = R > A ? Wf / R : Hf;
    const long bar = std::max(0L, static_cast<long>(std::floor((Hf - a / Z) / 2.0)));
    const long shift = clampShift(oH, Hf, bar);
    b.top = bar + shift;
    b.bottom = bar - shift;
  }
  if (!(R >= A && Z <= 1.0 && oW == 0.0)) {
    b.cols = true;
    const double bw = R < A ? R * Hf : Wf;
    const long bar = std::max(0L, static_cast<long>(std::floor((Wf - bw / Z) / 2.0)));
    const long shift = clampShift(oW, Wf, bar);
    b.left = bar + shift;
    b.right = bar - shift;
  }
  return b;
}

inline bool inBar(const Bars& b, int x, int y, int W, int H) {
  return (b.rows && (y < b.top || H - y < b.bottom)) || (b.cols && (x < b.left || W - x < b.right));
}

}  // namespace ref
