#include "OutputGain.h"

#include <array>
#include <cmath>

#include "ColourReference.h"

namespace gpucheck {

namespace {

constexpr const char* kEncodingNames[8] = {"acescct", "rec709-camera", "logc3",   "logc4",
                                           "log3g10", "slog3",         "vlog",    "bmdfilm5"};

// f'(x) by a central difference; the curves' kinks (a straight toe meeting
// the log) take the mean of the two slopes.
template <class F>
double slope(F f, double x) {
  const double h = 1e-6 * std::max(1.0, std::fabs(x));
  return (f(x + h) - f(x - h)) / (2.0 * h);
}

ref::Mat product(const ref::Mat& a, const ref::Mat& b) {
  ref::Mat m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return m;
}

ref::Mat inverse(const ref::Mat& m) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  return {{(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
           (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
           (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det}};
}

// Linear AP1 to the camera's gamut, as the output transform takes it.
ref::Mat workingToGamut(int choice) {
  return product(ref::xyzToGamut(choice), product(ref::ACESD60_2_D65_CAT, ref::AP1_2_XYZ_MAT));
}

}  // namespace

bool parseOutputEncoding(const std::string& name, int& choice, std::string& why) {
  for (int i = 0; i < 8; ++i) {
    if (name == kEncodingNames[i]) {
      choice = i;
      return true;
    }
  }
  why = "unknown encoding " + name +
        " (acescct, rec709-camera, logc3, logc4, log3g10, slog3, vlog or bmdfilm5)";
  return false;
}

void outputGains(int choice, const float rgb[3], double gain[3]) {
  if (choice < 1 || choice > 7) {
    gain[0] = gain[1] = gain[2] = 1.0;
    return;
  }
  struct Gamut {
    ref::Mat toGamut, fromGamut;
  };
  static const std::array<Gamut, 8> gamuts = [] {
    std::array<Gamut, 8> g{};
    for (std::size_t c = 1; c < 8; ++c) {
      g[c].toGamut = workingToGamut(static_cast<int>(c));
      g[c].fromGamut = inverse(g[c].toGamut);
    }
    return g;
  }();
  const ref::Mat& m = gamuts[static_cast<std::size_t>(choice)].toGamut;
  // Back to the working pixel: the camera's linear light, into AP1, encoded.
  double cameraLinear[3], decodeSlope[3];
  for (int k = 0; k < 3; ++k) cameraLinear[k] = ref::decode(choice, rgb[k]);
  const ref::Vec ap1 = ref::mul(gamuts[static_cast<std::size_t>(choice)].fromGamut,
                                {cameraLinear[0], cameraLinear[1], cameraLinear[2]});
  const double working[3] = {ref::acesCctEncode(ap1.r), ref::acesCctEncode(ap1.g), ref::acesCctEncode(ap1.b)};
  for (int j = 0; j < 3; ++j) decodeSlope[j] = std::fabs(slope(ref::acesCctDecode, working[j]));
  // d output_k / d working_j = encode'(camera linear k) m_kj decode'(working j).
  for (int k = 0; k < 3; ++k) {
    const double encodeSlope = std::fabs(slope([choice](double l) { return ref::encode(choice, l); }, cameraLinear[k]));
    double sum = 0.0;
    for (int j = 0; j < 3; ++j) sum += std::fabs(m[static_cast<std::size_t>(3 * k + j)]) * decodeSlope[j];
    gain[k] = encodeSlope * sum;
  }
}

}  // namespace gpucheck
