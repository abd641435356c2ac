#pragma once
// The transfer curve of every colour-management choice, per channel:
// decode (encoded camera value to camera-linear light) and its inverse,
// encode. Values outside a curve's usual range follow its formulas: negative
// and small values take the linear segment, nothing is clamped.
#include <cuda_runtime.h>

#include "processors/cuda/FastMathForms.cuh"

namespace zvkColour {

// Option indices of the global settings' "i/o colorspace" choice.
enum CmsChoice : int {
  kCmsAcesCct = 0,          // "DaV | ACES Color Managed (ACEScct)": already the working encoding
  kCmsDavinciRcm = 1,       // "DaV | DaVinci RCM (HDR)": BT.709 / BT.709 primaries
  kCmsArriAlf3 = 2,         // LogC3 (EI 800) / ARRI Wide Gamut 3
  kCmsArriAlf4 = 3,         // LogC4 / ARRI Wide Gamut 4
  kCmsRedIpp2 = 4,          // Log3G10 / REDWideGamutRGB
  kCmsSony = 5,             // S-Log3 / S-Gamut3.Cine
  kCmsPanasonic = 6,        // V-Log / V-Gamut
  kCmsBlackmagicGen5 = 7,   // Film Generation 5 / Blackmagic Wide Gamut
};
constexpr int kCmsFirstCamera = kCmsDavinciRcm;
constexpr int kCmsLastCamera = kCmsBlackmagicGen5;

__host__ __device__ inline bool isCameraChoice(int choice) {
  return choice >= kCmsFirstCamera && choice <= kCmsLastCamera;
}

// ---------------------------------------------------------------- BT.709 OETF
__host__ __device__ inline float bt709Decode(float v) {
  if (v >= 0.081f) return zvkFast::pow(zvkFast::divide(v + 0.099f, 1.099f), 1.0f / 0.45f);
  return zvkFast::divide(v, 4.5f);
}
__host__ __device__ inline float bt709Encode(float L) {
  if (L >= 0.018f) return 1.099f * zvkFast::pow(L, 0.45f) - 0.099f;
  return 4.5f * L;
}

// ------------------------------------------------------- ARRI LogC3 (EI 800)
__host__ __device__ inline float logC3Decode(float v) {
  if (v > 0.149658f) {
    const float p = zvkFast::exp10(zvkFast::divide(v - 0.385537f, 0.24719f));
    return zvkFast::divide(p - 0.052272f, 5.555556f);
  }
  return zvkFast::divide(v - 0.092809f, 5.367655f);
}
__host__ __device__ inline float logC3Encode(float L) {
  if (L > 0.010591f) return 0.24719f * zvkFast::log10(5.555556f * L + 0.052272f) + 0.385537f;
  return 5.367655f * L + 0.092809f;
}

// ---------------------------------------------------------------- ARRI LogC4
// Worked out in double from their definitions and rounded once:
//   a = (2^18 - 16) / 117.45, b = (1023 - 95) / 1023, c = 95 / 1023,
//   s = 7 ln2 2^(7 - 14 c / b) / (a b), t = (2^(6 - 14 c / b) - 64) / a.
constexpr float kLogC4A = 2231.8263090676883f;
constexpr float kLogC4B = 0.9071358748778103f;
constexpr float kLogC4C = 0.09286412512218964f;
constexpr float kLogC4S = 0.1135972086105891f;
constexpr float kLogC4T = -0.01805699611991131f;

__host__ __device__ inline float logC4Decode(float v) {
  if (v > 0.0f) {
    const float p = zvkFast::exp2(zvkFast::divide(14.0f * (v - kLogC4C), kLogC4B) + 6.0f);
    return zvkFast::divide(p - 64.0f, kLogC4A);
  }
  return v * kLogC4S + kLogC4T;
}
__host__ __device__ inline float logC4Encode(float L) {
  if (L > kLogC4T) return zvkFast::divide(zvkFast::log2(kLogC4A * L + 64.0f) - 6.0f, 14.0f) * kLogC4B + kLogC4C;
  return zvkFast::divide(L - kLogC4T, kLogC4S);
}

// ------------------------------------------------------------- RED Log3G10
__host__ __device__ inline float log3G10Decode(float v) {
  if (v > 0.0f) return zvkFast::divide(zvkFast::exp10(zvkFast::divide(v, 0.224282f)) - 1.0f, 155.975327f) - 0.01f;
  return zvkFast::divide(v, 15.1927f) - 0.01f;
}
__host__ __device__ inline float log3G10Encode(float L) {
  if (L > -0.01f) return 0.224282f * zvkFast::log10((L + 0.01f) * 155.975327f + 1.0f);
  return (L + 0.01f) * 15.1927f;
}

// --------------------------------------------------------------- Sony S-Log3
constexpr float kSLog3DecodeBreak = static_cast<float>(171.2102946929 / 1023.0);

__host__ __device__ inline float sLog3Decode(float v) {
  if (v >= kSLog3DecodeBreak) return zvkFast::exp10(zvkFast::divide(1023.0f * v - 420.0f, 261.5f)) * 0.19f - 0.01f;
  return zvkFast::divide((1023.0f * v - 95.0f) * 0.01125f, 76.2102946929f);
}
__host__ __device__ inline float sLog3Encode(float L) {
  if (L >= 0.01125f) {
    const float l = zvkFast::log10(zvkFast::divide(L + 0.01f, 0.19f));
    return zvkFast::divide(420.0f + 261.5f * l, 1023.0f);
  }
  return zvkFast::divide(zvkFast::divide(L * 76.2102946929f, 0.01125f) + 95.0f, 1023.0f);
}

// ----------------------------------------------------------- Panasonic V-Log
__host__ __device__ inline float vLogDecode(float v) {
  if (v >= 0.181f) return zvkFast::exp10(zvkFast::divide(v - 0.598206f, 0.241514f)) - 0.00873f;
  return zvkFast::divide(v - 0.125f, 5.6f);
}
__host__ __device__ inline float vLogEncode(float L) {
  if (L >= 0.01f) return 0.241514f * zvkFast::log10(L + 0.00873f) + 0.598206f;
  return 5.6f * L + 0.125f;
}

// ------------------------------------------- Blackmagic Film Generation 5
constexpr float kGen5A = 0.08692876f;
constexpr float kGen5B = 0.005494072f;
constexpr float kGen5C = 0.5300133f;
constexpr float kGen5D = 8.283606f;
constexpr float kGen5E = 0.09246575f;
// The encoded value of the linear break 0.005 on the straight segment.
constexpr float kGen5DecodeBreak = kGen5D * 0.005f + kGen5E;

__host__ __device__ inline float filmGen5Decode(float v) {
  if (v >= kGen5DecodeBreak) return zvkFast::exp(zvkFast::divide(v - kGen5C, kGen5A)) - kGen5B;
  return zvkFast::divide(v - kGen5E, kGen5D);
}
__host__ __device__ inline float filmGen5Encode(float L) {
  if (L >= 0.005f) return kGen5A * zvkFast::log(L + kGen5B) + kGen5C;
  return kGen5D * L + kGen5E;
}

// ------------------------------------------------------ dispatch by choice
// A choice without a camera curve (0, or an index outside the list) leaves
// the value as it is.
__host__ __device__ inline float cameraCurveDecode(int choice, float v) {
  switch (choice) {
    case kCmsDavinciRcm: return bt709Decode(v);
    case kCmsArriAlf3: return logC3Decode(v);
    case kCmsArriAlf4: return logC4Decode(v);
    case kCmsRedIpp2: return log3G10Decode(v);
    case kCmsSony: return sLog3Decode(v);
    case kCmsPanasonic: return vLogDecode(v);
    case kCmsBlackmagicGen5: return filmGen5Decode(v);
    default: return v;
  }
}

__host__ __device__ inline float cameraCurveEncode(int choice, float L) {
  switch (choice) {
    case kCmsDavinciRcm: return bt709Encode(L);
    case kCmsArriAlf3: return logC3Encode(L);
    case kCmsArriAlf4: return logC4Encode(L);
    case kCmsRedIpp2: return log3G10Encode(L);
    case kCmsSony: return sLog3Encode(L);
    case kCmsPanasonic: return vLogEncode(L);
    case kCmsBlackmagicGen5: return filmGen5Encode(L);
    default: return L;
  }
}

__host__ __device__ inline float3 cameraCurveDecode(int choice, float3 v) {
  return make_float3(cameraCurveDecode(choice, v.x), cameraCurveDecode(choice, v.y),
                     cameraCurveDecode(choice, v.z));
}

__host__ __device__ inline float3 cameraCurveEncode(int choice, float3 L) {
  return make_float3(cameraCurveEncode(choice, L.x), cameraCurveEncode(choice, L.y),
                     cameraCurveEncode(choice, L.z));
}

}  // namespace zvkColour
