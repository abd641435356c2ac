// LanczosFilter and the image-arithmetic kernels of the render function.
#include "CudaHelperStruct_LanczosFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "HelperTestKernels.h"
#include "TestSupport.h"

namespace {

using LanczosTest = zvktest::TempHome;
using ArithmeticTest = zvktest::TempHome;

double sincRef(double u) { return u == 0.0 ? 1.0 : std::sin(M_PI * u) / (M_PI * u); }
double windowRef(double d) { return (d > -3.0 && d < 3.0) ? sincRef(d) * sincRef(d / 3.0) : 0.0; }

// The resampling written out in double precision, for one output pixel.
double lanczosRef(const std::vector<float>& in, int w, int h, double scale, int x, int y, int channel) {
  const double f = std::min(1.0, scale);
  const int n = 3 * static_cast<int>(f);
  const double sx = (x + 0.5) / scale - 0.5, sy = (y + 0.5) / scale - 0.5;
  const double x0 = std::floor(sx), y0 = std::floor(sy);
  double acc = 0.0, total = 0.0;
  for (int j = -n; j <= n; ++j)
    for (int i = -n; i <= n; ++i) {
      const double weight = windowRef(f * (i - (sx - x0))) * windowRef(f * (j - (sy - y0)));
      const int xx = std::clamp(static_cast<int>(x0) + i, 0, w - 1);
      const int yy = std::clamp(static_cast<int>(y0) + j, 0, h - 1);
      acc += weight * in[(yy * w + xx) * 4 + channel];
      total += weight;
    }
  return acc / total;
}

TEST_F(LanczosTest, ResamplesByTheScale) {
  const int w = 37, h = 29;
  const std::vector<float> data = zvktest::randomData(w * h * 4, 21);
  for (float scale : {1.0f, 2.0f, 0.5f}) {
    SCOPED_TRACE(scale);
    TexSurf image(w, h, 0, 4);
    zvktest::upload(image, data);
    LanczosFilter filter(0, w, h, 4, 1.0f);
    ASSERT_TRUE(filter.valid());
    filter.scale = scale;
    ASSERT_TRUE(filter.apply(&image));
    const std::vector<float> out = zvktest::download(image);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          const float got = out[(y * w + x) * 4 + c];
          if (scale == 1.0f) {
            // Every tap but the centre sits where the sinc vanishes.
            ASSERT_NEAR(got, data[(y * w + x) * 4 + c], 1e-5f) << x << "," << y;
          } else if (scale == 0.5f) {
            // One tap: the input texel (2x, 2y), clamped to the image.
            const int xx = std::min(2 * x, w - 1), yy = std::min(2 * y, h - 1);
            ASSERT_NEAR(got, data[(yy * w + xx) * 4 + c], 1e-6f) << x << "," << y;
          } else {
            // 49 single-precision taps of weights below 1 on values in [0, 1]:
            // rounding stays well below 1e-5.
            ASSERT_NEAR(got, lanczosRef(data, w, h, scale, x, y, c), 1e-5) << x << "," << y;
          }
        }
  }
}

TEST_F(LanczosTest, ScaleTwoCentresOutputPixelsBetweenInputTexels) {
  // Output pixel (x, y) is centred on ((x + 0.5) / 2 - 0.5, ...): on a ramp
  // along x the result is that position's ramp value, up to the ripple of a
  // Lanczos-3 window on a linear function (about 0.02 at quarter-pixel
  // offsets); centring half an output pixel off would be 0.25 away.
  const int w = 40, h = 8;
  std::vector<float> ramp(w * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) ramp[(y * w + x) * 4 + c] = static_cast<float>(x);
  TexSurf image(w, h, 0, 4);
  zvktest::upload(image, ramp);
  LanczosFilter filter(0, w, h, 4, 2.0f);
  ASSERT_TRUE(filter.apply(&image));
  const std::vector<float> out = zvktest::download(image);
  for (int x = 8; x < 24; ++x) EXPECT_NEAR(out[(3 * w + x) * 4], (x + 0.5) / 2.0 - 0.5, 0.05) << x;
}

// Where an output pixel's source position is a whole number, a GPU and the
// stand-in could land a few ulps either side of it, with floors a texel
// apart. From scale 1 on, the window vanishes at whole distances, so either
// texel choice gives the same value; below 1 a single texel is taken and the
// choice decides the value, which is why the position is computed in
// correctly rounded steps on both (lanczos::sourcePosition). The scale nudged
// up by a few ulps moves the whole positions just below themselves.
struct WholePositionCase {
  const char* name;
  float scale;
  bool choiceMatters;
};

void PrintTo(const WholePositionCase& c, std::ostream* os) { *os << c.name; }

class LanczosWholePosition : public zvktest::TempHome, public ::testing::WithParamInterface<WholePositionCase> {};

std::vector<float> lanczosAt(const std::vector<float>& data, int w, int h, float scale) {
  TexSurf image(w, h, 0, 4);
  zvktest::upload(image, data);
  LanczosFilter filter(0, w, h, 4, scale);
  EXPECT_TRUE(filter.apply(&image));
  return zvktest::download(image);
}

TEST_P(LanczosWholePosition, TheTexelChoiceAtAWholePosition) {
  const WholePositionCase& c = GetParam();
  const int w = 48, h = 12;
  const std::vector<float> data = zvktest::randomData(w * h * 4, 7);
  const float nudged = c.scale * (1.0f + 0x1p-22f);
  const std::vector<float> at = lanczosAt(data, w, h, c.scale), below = lanczosAt(data, w, h, nudged);
  int flipped = 0;
  double largest = 0.0;
  for (int x = 0; x < w; ++x) {
    if (lanczos::floorToInt(lanczos::sourcePosition(x, c.scale)) ==
        lanczos::floorToInt(lanczos::sourcePosition(x, nudged)))
      continue;
    ++flipped;
    for (int y = 0; y < h; ++y)
      for (int ch = 0; ch < 3; ++ch) {
        const std::size_t i = static_cast<std::size_t>((y * w + x) * 4 + ch);
        largest = std::max(largest, std::fabs(static_cast<double>(at[i]) - below[i]));
      }
  }
  ASSERT_GT(flipped, 0) << "no whole source position at this scale";
  if (c.choiceMatters) {
    EXPECT_GT(largest, 0.1);  // a neighbouring texel of random data in [0, 1]
  } else {
    EXPECT_LT(largest, 1e-4);  // the interpolant moved by well under 1e-4 pixels
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, LanczosWholePosition,
                         ::testing::Values(WholePositionCase{"ScaleOneEveryPixel", 1.0f, false},
                                           WholePositionCase{"ScaleThreeEveryThirdPixel", 3.0f, false},
                                           WholePositionCase{"GrainScaleZeroPointSix", 0.6f, true}),
                         [](const ::testing::TestParamInfo<WholePositionCase>& p) { return std::string(p.param.name); });

// The source position is (x + 0.5) * (1 / scale) - 0.5 in single precision:
// the reciprocal rounded, then the product, then the difference. At scale
// 0.6 the reciprocal rounds to 1.66666663 and column 4 lands on 7 exactly,
// where a division, (x + 0.5) / 0.6 - 0.5 = 6.99999952, takes texel 6; at
// 0.84 column 10 lands on 12. The texels below were worked out by hand
// from those rounded steps. Below scale 1 the filter's output at the column
// is that texel of the input, which a ramp of column numbers shows (a
// division instead fails the cases at 0.6, columns 4, 7 and 16).
struct SourceTexelCase {
  const char* name;
  float scale;
  int column;
  int texel;
};

void PrintTo(const SourceTexelCase& c, std::ostream* os) { *os << c.name; }

class LanczosSourceTexel : public zvktest::TempHome, public ::testing::WithParamInterface<SourceTexelCase> {};

TEST_P(LanczosSourceTexel, IsTheFloorOfTheRoundedSteps) {
  const SourceTexelCase& c = GetParam();
  EXPECT_EQ(lanczos::floorToInt(lanczos::sourcePosition(c.column, c.scale)), c.texel);
  if (c.scale >= 1.0f) return;  // magnified: the window spreads over the texels around it
  const int w = 96, h = 2;
  std::vector<float> columns(w * h * 4);
  for (int i = 0; i < w * h * 4; ++i) columns[i] = static_cast<float>((i / 4) % w);
  const std::vector<float> out = lanczosAt(columns, w, h, c.scale);
  // weight * value / weight may round off the value by an ulp; texels are 1 apart
  EXPECT_NEAR(out[(w + c.column) * 4], c.texel, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, LanczosSourceTexel,
    ::testing::Values(SourceTexelCase{"Half_Column3_Texel6", 0.5f, 3, 6},
                      SourceTexelCase{"ZeroPointSix_Column1_Texel2", 0.6f, 1, 2},
                      SourceTexelCase{"ZeroPointSix_Column4_Texel7", 0.6f, 4, 7},
                      SourceTexelCase{"ZeroPointSix_Column7_Texel12", 0.6f, 7, 12},
                      SourceTexelCase{"ZeroPointSix_Column16_Texel27", 0.6f, 16, 27},
                      SourceTexelCase{"ZeroPointEightFour_Column10_Texel12", 0.84f, 10, 12},
                      SourceTexelCase{"ZeroPointEightFour_Column52_Texel62", 0.84f, 52, 62},
                      SourceTexelCase{"OnePointTwo_Column5_Texel4", 1.2f, 5, 4},
                      SourceTexelCase{"OnePointTwo_Column7_Texel5", 1.2f, 7, 5},
                      SourceTexelCase{"Two_Column5_Texel2", 2.0f, 5, 2}),
    [](const ::testing::TestParamInfo<SourceTexelCase>& p) { return std::string(p.param.name); });

TEST_F(ArithmeticTest, AddMulAndSubOnSurfaces) {
  const int w = 35, h = 18;
  const std::vector<float> a = zvktest::randomData(w * h * 4, 1, -2.0f, 2.0f);
  const std::vector<float> b = zvktest::randomData(w * h * 4, 2, -2.0f, 2.0f);
  TexSurf A(w, h, 0, 4), B(w, h, 0, 4), out(w, h, 0, 4);
  zvktest::upload(A, a);
  zvktest::upload(B, b);

  const struct {
    float ka, kb;
  } addMulCases[] = {{10.0f, 0.0f}, {0.142f, 1.0f - 0.142f}, {-1.0f, 2.5f}};
  for (const auto& k : addMulCases) {
    SCOPED_TRACE(::testing::Message() << k.ka << " " << k.kb);
    runAddMul(w, h, k.ka, k.kb, A, B, out);
    const std::vector<float> got = zvktest::download(out);
    for (size_t p = 0; p < static_cast<size_t>(w * h); ++p) {
      for (int c = 0; c < 3; ++c) {
        const double expected = double(a[p * 4 + c]) * k.ka + double(b[p * 4 + c]) * k.kb;
        ASSERT_NEAR(got[p * 4 + c], expected, 1e-5) << p;
      }
      ASSERT_EQ(got[p * 4 + 3], 1.0f) << p;
    }
  }

  runSub(w, h, A, B, out);
  const std::vector<float> diff = zvktest::download(out);
  for (size_t p = 0; p < static_cast<size_t>(w * h); ++p) {
    for (int c = 0; c < 3; ++c) ASSERT_EQ(diff[p * 4 + c], a[p * 4 + c] - b[p * 4 + c]) << p;
    ASSERT_EQ(diff[p * 4 + 3], 1.0f) << p;
  }
}

TEST_F(ArithmeticTest, BuffToBuffCopiesEveryBit) {
  const int w = 33, h = 17;
  std::vector<float> src = zvktest::randomData(w * h * 4, 4, -1e30f, 1e30f);
  src[5] = std::nanf("");
  float4* dSrc = nullptr;
  float4* dDst = nullptr;
  ASSERT_EQ(cudaMalloc(&dSrc, src.size() * sizeof(float)), cudaSuccess);
  ASSERT_EQ(cudaMalloc(&dDst, src.size() * sizeof(float)), cudaSuccess);
  ASSERT_EQ(cudaMemcpy(dSrc, src.data(), src.size() * sizeof(float), cudaMemcpyHostToDevice), cudaSuccess);
  runBuffToBuff(w, h, dSrc, dDst);
  std::vector<float> dst(src.size());
  ASSERT_EQ(cudaMemcpy(dst.data(), dDst, dst.size() * sizeof(float), cudaMemcpyDeviceToHost), cudaSuccess);
  EXPECT_EQ(std::memcmp(dst.data(), src.data(), src.size() * sizeof(float)), 0);
  cudaFree(dSrc);
  cudaFree(dDst);
}

}  // namespace
