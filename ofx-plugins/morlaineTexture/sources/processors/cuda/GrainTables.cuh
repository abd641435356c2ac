#pragma once
// The constant tables of the grain kernels: the Sobel operator and the six
// corners of the RGB cube that the grain's tetrahedral colouring moves.
// Same linkage scheme as GamutTables.cuh (one private copy per translation
// unit, so any source may include this header).
#include <cuda_runtime.h>

#include "processors/cuda/HspColour.cuh"

#define ZVK_GRAIN_TABLE [[maybe_unused]] static __constant__ const

// Row by row from the row above the pixel to the row below, each row from
// left to right: tap k = 3 (dy + 1) + (dx + 1).
ZVK_GRAIN_TABLE float Sobel_Gx[9] = {-1.0f, 0.0f, 1.0f, -2.0f, 0.0f, 2.0f, -1.0f, 0.0f, 1.0f};
ZVK_GRAIN_TABLE float Sobel_Gy[9] = {-1.0f, -2.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 1.0f};

// The corners in the order R, G, B, C, M, Y. Red's base hue is 1, not 0, and
// is not wrapped: a positive red offset lands above 1, in the last sector.
ZVK_GRAIN_TABLE float GrainCorner_BaseHue[6] = {1.0f, 1.0f / 3.0f, 2.0f / 3.0f, 0.5f, 5.0f / 6.0f, 1.0f / 6.0f};
// The squared perceived brightness P^2 of each pure corner colour. Kept
// squared, and each two-channel sum added in the order the HSP inverse adds
// those weights at full saturation, so that the neutral set (offsets 0,
// saturations 1) gives exactly the pure corners and an exact identity.
ZVK_GRAIN_TABLE float GrainCorner_Brightness2[6] = {
    zvkColour::kHspPr,                     // R
    zvkColour::kHspPg,                     // G
    zvkColour::kHspPb,                     // B
    zvkColour::kHspPb + zvkColour::kHspPg,  // C: blue leads, green follows
    zvkColour::kHspPr + zvkColour::kHspPb,  // M: red leads, blue follows
    zvkColour::kHspPg + zvkColour::kHspPr,  // Y: green leads, red follows
};

#undef ZVK_GRAIN_TABLE
