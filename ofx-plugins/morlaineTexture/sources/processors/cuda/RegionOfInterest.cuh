#pragma once
// Region-of-interest geometry shared by colour in and colour out: where the
// letterbox / pillarbox bars lie for a target ratio, zoom and offset.
//
// The active frame is the largest frame of ratio R that fits the image,
// centred, both sides divided by the zoom, then moved by the offsets (positive
// offsets towards higher indices) but never past the image edge. Row y is in
// the top bar when y < top and in the bottom bar when H - y < bottom, so the
// last active row is H - bottom: at zero shift the bottom bar is one row
// narrower than the top one (columns likewise).
#include <math.h>

#include <cuda_runtime.h>

#include "processors/cuda/FastMathForms.cuh"

namespace zvkColour {

struct RoiBars {
  bool rows = false;  // top and bottom bars worked out
  int top = 0;
  int bottom = 0;
  bool cols = false;  // left and right bars worked out
  int left = 0;
  int right = 0;
};

// The divisions here decide whole rows and columns (a ratio of 2.4 on a
// 1920 x 1080 frame gives bars of 140 rows, a quotient an ulp high 139), so
// they are correctly rounded, the same on every GPU as on the host.
//
// Bar thickness on one axis: max(0, floor((full - active / zoom) / 2)).
// It is also held to (pixels - 1) / 2. For any positive zoom and ratio that
// limit is never reached, because active / zoom > 0 keeps 2 * bar below the
// image size. A zero, negative or NaN zoom or ratio would otherwise give bars
// as wide as the image or wider (and an undefined float-to-int conversion),
// and colour in would read rows or columns outside the source.
__host__ __device__ inline int roiBarSize(float full, float active, float zoom, int pixels) {
  float bar = fmaxf(0.0f, floorf((full - zvkFast::roundedDivide(active, zoom)) / 2.0f));  // NaN gives 0
  bar = fminf(bar, static_cast<float>((pixels - 1) / 2));
  return static_cast<int>(bar);
}

// floor(offset * full) as an integer, held to [-bar, bar]. Clamping before the
// conversion keeps huge offsets defined; NaN gives 0, as the GPU's conversion
// does.
__host__ __device__ inline int roiShift(float offset, float full, int bar) {
  float shift = floorf(offset * full);
  if (!(shift == shift)) shift = 0.0f;
  const float limit = static_cast<float>(bar);
  return static_cast<int>(fminf(fmaxf(shift, -limit), limit));
}

__host__ __device__ inline RoiBars roiBars(int width, int height, float ratio, float zoom, float offsetWidth,
                                           float offsetHeight) {
  const float wf = static_cast<float>(width);
  const float hf = static_cast<float>(height);
  const float aspect = zvkFast::roundedDivide(wf, hf);
  RoiBars bars;
  bars.rows = !(ratio <= aspect && zoom <= 1.0f && offsetHeight == 0.0f);
  if (bars.rows) {
    const float activeHeight = ratio > aspect ? zvkFast::roundedDivide(wf, ratio) : hf;
    const int bar = roiBarSize(hf, activeHeight, zoom, height);
    const int shift = roiShift(offsetHeight, hf, bar);
    bars.top = bar + shift;
    bars.bottom = bar - shift;
  }
  bars.cols = !(ratio >= aspect && zoom <= 1.0f && offsetWidth == 0.0f);
  if (bars.cols) {
    const float activeWidth = ratio < aspect ? ratio * hf : wf;
    const int bar = roiBarSize(wf, activeWidth, zoom, width);
    const int shift = roiShift(offsetWidth, wf, bar);
    bars.left = bar + shift;
    bars.right = bar - shift;
  }
  return bars;
}

__host__ __device__ inline bool roiInRowBar(const RoiBars& bars, int y, int height) {
  return bars.rows && (y < bars.top || height - y < bars.bottom);
}

__host__ __device__ inline bool roiInColumnBar(const RoiBars& bars, int x, int width) {
  return bars.cols && (x < bars.left || width - x < bars.right);
}

__host__ __device__ inline bool roiInBar(const RoiBars& bars, int x, int y, int width, int height) {
  return roiInRowBar(bars, y, height) || roiInColumnBar(bars, x, width);
}

// The source pixel colour in reads for (x, y): a bar pixel takes the nearest
// edge pixel of the active frame, so blurs near the frame edge never see the
// bars' content. Rows and columns are clamped independently, so a corner
// pixel takes the active frame's corner (not a pixel of its own row, which
// would lie in the top or bottom bar).
__host__ __device__ inline int2 roiSourcePixel(const RoiBars& bars, int x, int y, int width, int height) {
  int sx = x;
  int sy = y;
  if (bars.rows) {
    if (y < bars.top) sy = bars.top;
    else if (height - y < bars.bottom) sy = height - bars.bottom;
  }
  if (bars.cols) {
    if (x < bars.left) sx = bars.left;
    else if (width - x < bars.right) sx = width - bars.right;
  }
  return make_int2(sx, sy);
}

}  // namespace zvkColour
