#pragma once
// What a GPU of each architecture the bundle ships for allows one block and
// one grid. The values are the same for every architecture from sm_75 to
// sm_120; they are kept per architecture so that a future one that differs has
// a place to say so.
//
// Sources, as published by NVIDIA:
//  - threads, grid dimensions, shared memory per block without opt-in,
//    registers per block and per thread: the common architecture traits of
//    libcu++ (cuda/__device/arch_traits.h, __common_arch_traits), which every
//    architecture from sm_75 on starts from and none of them overrides.
//  - registers are given to warps, rounded up to 256 per warp, and the
//    hardware counts the warps of a block rounded up to the 4 sub-partitions
//    of a multiprocessor: cuda_occupancy.h of the toolkit
//    (cudaOccRegAllocationGranularity, cudaOccSubPartitionsPerMultiprocessor,
//    and the "hardware check" in cudaOccMaxBlocksPerSMRegsLimit).
#include <string>

struct ArchitectureLimits {
  unsigned threadsPerBlock = 1024;
  unsigned long long gridX = 2147483647ull;
  unsigned gridY = 65535;
  unsigned gridZ = 65535;
  unsigned long long sharedPerBlock = 48 * 1024;  // without cudaFuncSetAttribute opt-in
  unsigned registersPerBlock = 64 * 1024;
  unsigned registersPerThread = 255;
  unsigned warpSize = 32;
  unsigned registerAllocationUnit = 256;  // registers, per warp
  unsigned subPartitions = 4;
};

inline ArchitectureLimits limitsFor(const std::string& /*architecture, e.g. "sm_75"*/) {
  return ArchitectureLimits{};
}
