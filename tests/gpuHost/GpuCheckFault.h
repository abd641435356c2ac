#pragma once
// Which fault gpu-check's own test bundle (SORVELANE_TEST_FAULTS) makes:
// SORVELANE_TEST_FAULT names it, read once, when the first frame is queued.
// Each is one a GPU build could really make, and gpu-check must refuse it:
//   unrendered-block     colour out's block (1, 1) writes nothing, so its
//                        32 x 32 pixels keep what colour in left there
//   gain                 colour out: 1 % more light than the modules made
//   shift                colour out: every pixel takes its left neighbour's value
//   white-point-rsqrt    diffusion's white point takes the reciprocal of
//                        u^2 + v^2 where it takes its reciprocal square root
//   halation-first-frame halation's blurred image kept from the first frame
//                        of each stream and handed to every later frame of it
// Unset (or another name), the bundle renders as shipped.
#include <cstdlib>
#include <cstring>

enum class GpuCheckFault : int { None, UnrenderedBlock, Gain, Shift, WhitePointRsqrt, HalationFirstFrame };

inline GpuCheckFault gpuCheckFault() {
  static const GpuCheckFault fault = [] {
    const char* name = std::getenv("SORVELANE_TEST_FAULT");
    if (name == nullptr) return GpuCheckFault::None;
    const struct {
      const char* name;
      GpuCheckFault fault;
    } names[] = {{"unrendered-block", GpuCheckFault::UnrenderedBlock},
                 {"gain", GpuCheckFault::Gain},
                 {"shift", GpuCheckFault::Shift},
                 {"white-point-rsqrt", GpuCheckFault::WhitePointRsqrt},
                 {"halation-first-frame", GpuCheckFault::HalationFirstFrame}};
    for (const auto& entry : names)
      if (std::strcmp(name, entry.name) == 0) return entry.fault;
    return GpuCheckFault::None;
  }();
  return fault;
}
