#pragma once
// The kernels at both ends of every frame's chain and the ACEScct
// linearisation:
//   k_initModule           source image -> working surface (and destination)
//   k_outModule            working surface -> destination image
//   k_linearizationModule  working encoding -> linear light, in place
// One thread per pixel; threads outside the image do nothing.
//
// The kernels have external linkage (like every kernel of the frame), so
// exactly one translation unit of a binary includes this header: the kernel
// source file in the plug-in, the kernel test fixture in its test program.
// The helpers and constant tables it pulls in may be included anywhere (see
// GamutTables.cuh for the constant-memory scheme).
#include <cstddef>

#include <cuda_runtime.h>

#include "processors/cuda/AcesCct.cuh"
#include "processors/cuda/ColourTransforms.cuh"
#include "processors/cuda/FiniteValues.cuh"
#include "processors/cuda/RegionOfInterest.cuh"
#include "settings/SorvelaneModulesSettings.h"

// The source colour as the chain takes it: in the working encoding, and
// only light within half float's range, so that a value beyond it (an
// infinity, a NaN, a finite value past +-65504 or a code decoding there)
// stays in its own pixel, read as the infinity of its sign (FiniteValues.cuh).
__device__ inline float3 workingFromSource(float4 read, const ZVK::GlobalSettingsModuleSettings& gs) {
  const float3 rgb = make_float3(read.x, read.y, read.z);
  if (zvkColour::cmsConverts(gs)) return zvkColour::finiteAcesCct(zvkColour::cameraToWorking(gs.cmsChoice, rgb));
  return zvkColour::heldAcesCct(rgb);
}

// Colour in. Reads the source pixel (a bar pixel reads the nearest edge pixel
// of the active frame when the region of interest is in force), takes it
// into the chain and writes it, alpha unchanged, to the working surface and
// to the destination (which keeps it only until colour out overwrites it).
__global__ void k_initModule(int width, int height, const float4* source, float4* destination,
                             cudaSurfaceObject_t workSurface, ZVK::SorvelaneModulesSettings settings) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= width || y >= height) return;
  const ZVK::GlobalSettingsModuleSettings& gs = settings.globalSettings;

  int2 from = make_int2(x, y);
  if (gs.roiActive) {
    const zvkColour::RoiBars bars =
        zvkColour::roiBars(width, height, gs.roiRatio, gs.roiZoom, gs.roiOffsetWidth, gs.roiOffsetHeight);
    from = zvkColour::roiSourcePixel(bars, x, y, width, height);
  }
  const float4 read = source[static_cast<size_t>(from.y) * width + from.x];

  const float3 rgb = workingFromSource(read, gs);
  const float4 pixel = make_float4(rgb.x, rgb.y, rgb.z, read.w);
  surf2Dwrite(pixel, workSurface, x * static_cast<int>(sizeof(float4)), y);
  destination[static_cast<size_t>(y) * width + x] = pixel;
}

// Colour out of one pixel: the working value converted back into the host's
// encoding, alpha 1, or in a region-of-interest bar the bar value
// (v, 0, 0, 1).
__device__ inline float4 colourOut(float3 working, int x, int y, int width, int height,
                                   const ZVK::GlobalSettingsModuleSettings& gs) {
  float3 rgb = working;
  if (zvkColour::cmsConverts(gs)) rgb = zvkColour::workingToCamera(gs.cmsChoice, rgb);
  if (gs.roiActive) {
    const zvkColour::RoiBars bars =
        zvkColour::roiBars(width, height, gs.roiRatio, gs.roiZoom, gs.roiOffsetWidth, gs.roiOffsetHeight);
    if (zvkColour::roiInBar(bars, x, y, width, height)) return make_float4(zvkColour::roiBarRed(gs), 0.0f, 0.0f, 1.0f);
  }
  return make_float4(rgb.x, rgb.y, rgb.z, 1.0f);
}

// Colour out. Converts the working surface back into the host's encoding
// and paints the bars; a bar pixel is written once, with its final value.
__global__ void k_outModule(int width, int height, cudaSurfaceObject_t workSurface, float4* destination,
                            ZVK::SorvelaneModulesSettings settings) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= width || y >= height) return;
  const float4 working = surf2Dread<float4>(workSurface, x * static_cast<int>(sizeof(float4)), y);
  destination[static_cast<size_t>(y) * width + x] =
      colourOut(make_float3(working.x, working.y, working.z), x, y, width, height, settings.globalSettings);
}

// ACEScct to linear AP1, in place, alpha unchanged. The settings are not
// read; the record is passed like to every module kernel.
__global__ void k_linearizationModule(int width, int height, cudaSurfaceObject_t workSurface,
                                      ZVK::SorvelaneModulesSettings settings) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= width || y >= height) return;
  const int xBytes = x * static_cast<int>(sizeof(float4));
  const float4 c = surf2Dread<float4>(workSurface, xBytes, y);
  const float3 linear = zvkColour::acesCctDecode(make_float3(c.x, c.y, c.z));
  surf2Dwrite(make_float4(linear.x, linear.y, linear.z, c.w), workSurface, xBytes, y);
}
