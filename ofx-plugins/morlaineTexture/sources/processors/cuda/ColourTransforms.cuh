#pragma once
// The colour transforms at both ends of the pipeline: from a camera (or
// display) encoding into the working encoding, ACEScct on AP1 primaries, and
// back; the ACES reference gamut compression; the value of shown bars.
//
// Functions that read the constant tables are __device__: under nvcc a host
// function may not read constant memory. In the CPU stand-in build __device__
// is empty, so the tests call these very functions.
#include <cuda_runtime.h>

#include "processors/cuda/AcesCct.cuh"
#include "processors/cuda/CameraLogCurves.cuh"
#include "processors/cuda/FastMathForms.cuh"
#include "processors/cuda/FiniteValues.cuh"
#include "processors/cuda/GamutTables.cuh"
#include "settings/SorvelaneModulesSettings.h"

namespace zvkColour {

// Whether the settings convert at all: colour management on and a camera
// choice. Choice 0 means the host's pixels already are ACEScct; an index
// outside the list has no curve or gamut, so it passes through like 0.
__host__ __device__ inline bool cmsConverts(const ZVK::GlobalSettingsModuleSettings& gs) {
  return gs.cmsEnabled && isCameraChoice(gs.cmsChoice);
}

// Camera gamut (D65) to CIE XYZ; identity for a choice without a gamut.
__device__ inline float3 gamutToXyz(int choice, float3 v) {
  switch (choice) {
    case kCmsDavinciRcm: return mulMat3(sRGB_2_XYZ_MAT, v);
    case kCmsArriAlf3: return mulMat3(ARRIWIDEGAMUT3_2_XYZ_MAT, v);
    case kCmsArriAlf4: return mulMat3(ARRIWIDEGAMUT4_2_XYZ_MAT, v);
    case kCmsRedIpp2: return mulMat3(REDWIDEGAMUT_2_XYZ_MAT, v);
    case kCmsSony: return mulMat3(SGAMUT3CINE_2_XYZ_MAT, v);
    case kCmsPanasonic: return mulMat3(VGAMUT_2_XYZ_MAT, v);
    case kCmsBlackmagicGen5: return mulMat3(BMWIDEGAMUT_2_XYZ_MAT, v);
    default: return v;
  }
}

// CIE XYZ to the camera gamut. A choice without a camera gamut (0) takes AP1,
// the working primaries: only the bar value asks for it.
__device__ inline float3 xyzToGamut(int choice, float3 v) {
  switch (choice) {
    case kCmsDavinciRcm: return mulMat3(XYZ_2_sRGB_MAT, v);
    case kCmsArriAlf3: return mulMat3(XYZ_2_ARRIWIDEGAMUT3_MAT, v);
    case kCmsArriAlf4: return mulMat3(XYZ_2_ARRIWIDEGAMUT4_MAT, v);
    case kCmsRedIpp2: return mulMat3(XYZ_2_REDWIDEGAMUT_MAT, v);
    case kCmsSony: return mulMat3(XYZ_2_SGAMUT3CINE_MAT, v);
    case kCmsPanasonic: return mulMat3(XYZ_2_VGAMUT_MAT, v);
    case kCmsBlackmagicGen5: return mulMat3(XYZ_2_BMWIDEGAMUT_MAT, v);
    default: return mulMat3(XYZ_2_AP1_MAT, v);
  }
}

// The ACES reference compression of one distance from the achromatic axis:
// distances below thr stay; larger ones are pulled in smoothly so that a
// distance of lim lands on 1 (the gamut boundary) and none exceeds thr + scl.
__host__ __device__ inline float compressDistance(float d, float lim, float thr, float pwr) {
  if (d < thr) return d;
  const float invPwr = zvkFast::reciprocal(pwr);
  const float atLimit = zvkFast::pow(zvkFast::divide(1.0f - thr, lim - thr), -pwr);
  const float scl = zvkFast::divide(lim - thr, zvkFast::pow(atLimit - 1.0f, invPwr));
  const float n = zvkFast::divide(d - thr, scl);
  return thr + zvkFast::divide(scl * n, zvkFast::pow(1.0f + zvkFast::pow(n, pwr), invPwr));
}

// ACES Reference Gamut Compression (ACES 1.3), an AP0-to-AP0 step carried out
// on AP1 distances from the achromatic axis (the channels' maximum).
__device__ inline float3 gamutCompressAp0(float3 ap0) {
  const float3 p = mulMat3(AP0_2_AP1_MAT, ap0);
  const float ach = fmaxf(p.x, fmaxf(p.y, p.z));
  const float absAch = fabsf(ach);
  float3 d = make_float3(0.0f, 0.0f, 0.0f);
  if (ach != 0.0f)
    d = make_float3(zvkFast::divide(ach - p.x, absAch), zvkFast::divide(ach - p.y, absAch),
                    zvkFast::divide(ach - p.z, absAch));
  const float3 c = make_float3(compressDistance(d.x, LIM_CYAN, THR_CYAN, PWR),
                               compressDistance(d.y, LIM_MAGENTA, THR_MAGENTA, PWR),
                               compressDistance(d.z, LIM_YELLOW, THR_YELLOW, PWR));
  const float3 compressed = make_float3(ach - c.x * absAch, ach - c.y * absAch, ach - c.z * absAch);
  return mulMat3(AP1_2_AP0_MAT, compressed);
}

// Camera-encoded RGB to working ACEScct/AP1: decode the camera curve, camera
// gamut to XYZ (D65), adapt to the ACES white, to AP0, compress the gamut,
// to AP1, encode ACEScct. A channel that decodes to light beyond half
// float's range (an infinity or NaN in the source, or a code beyond the
// curve's range) becomes the brightest light or black there, before the
// matrices mix it into the other channels (FiniteValues.cuh).
__device__ inline float3 cameraToWorking(int choice, float3 encoded) {
  const float3 linear = heldLinear(cameraCurveDecode(choice, encoded));
  const float3 xyzAces = mulMat3(D65_2_ACESD60_CAT, gamutToXyz(choice, linear));
  const float3 ap0 = gamutCompressAp0(mulMat3(XYZ_2_AP0_MAT, xyzAces));
  return acesCctEncode(mulMat3(AP0_2_AP1_MAT, ap0));
}

// Working ACEScct/AP1 back to the camera encoding: the inverse path without a
// gamut expansion (the compression is not undone).
__device__ inline float3 workingToCamera(int choice, float3 working) {
  const float3 xyzD65 = mulMat3(ACESD60_2_D65_CAT, mulMat3(AP1_2_XYZ_MAT, acesCctDecode(working)));
  return cameraCurveEncode(choice, xyzToGamut(choice, xyzD65));
}

// The red channel that colour out paints into shown bars: 0 for black bars,
// 0.5 without colour management, otherwise the red channel of ACEScct mid
// grey (0.5) taken through the output path, for choice 0 into AP1 and ACEScct
// (about 0.498: the output path's D65 adaptation is not undone there).
__device__ inline float roiBarRed(const ZVK::GlobalSettingsModuleSettings& gs) {
  if (!gs.roiShow) return 0.0f;
  if (!gs.cmsEnabled) return 0.5f;
  const int choice = isCameraChoice(gs.cmsChoice) ? gs.cmsChoice : static_cast<int>(kCmsAcesCct);
  const float grey = acesCctDecode(0.5f);
  const float3 xyzD65 = mulMat3(ACESD60_2_D65_CAT, mulMat3(AP1_2_XYZ_MAT, make_float3(grey, grey, grey)));
  const float red = xyzToGamut(choice, xyzD65).x;
  return choice == kCmsAcesCct ? acesCctEncode(red) : cameraCurveEncode(choice, red);
}

}  // namespace zvkColour
