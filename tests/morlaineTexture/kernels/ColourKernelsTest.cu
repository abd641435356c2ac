// k_initModule, k_outModule and k_linearizationModule launched on small
// images made here: a source buffer, a destination buffer (followed by guard
// pixels) and a float4 CUDA array with its surface object as the working
// image, as the render function passes them.
//
// Tolerances (values in the working or camera encodings are of order 1):
// each kernel is a chain of ~20 single-precision steps (curve, three matrix
// products, gamut compression, log encoding). Float rounding gives a few 1e-7
// on an encoded value; the worst case is a channel that a matrix product
// nearly cancels and that then lands on a steep segment (ACEScct's toe has a
// slope of 10.5), which costs about 10 times more. The bounds leave a margin
// of about ten over the largest errors seen, which also covers the GPU's
// fast-math forms (each about 2 ulp).
#include <gtest/gtest.h>

#include <zvk_launch.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "ColourReference.h"
#include "processors/cuda/ColourKernels.cuh"

namespace {

constexpr double kWorkingTol = 2e-5;    // k_initModule against the double pipeline
constexpr double kRoundTripTol = 5e-5;  // k_outModule(k_initModule(x)) against x
constexpr double kBarTol = 1e-5;        // the bar value: one output path, no compression

const char* const kChoiceNames[8] = {"ACEScct", "BT.709", "LogC3", "LogC4", "Log3G10", "S-Log3", "V-Log", "FilmGen5"};
constexpr int kGuard = 64;  // pixels after the destination image that no kernel may touch
const float4 kSentinel = make_float4(-777.0f, -777.0f, -777.0f, -777.0f);

ZVK::SorvelaneModulesSettings cms(bool enabled, int choice) {
  ZVK::SorvelaneModulesSettings s;
  s.globalSettings.cmsEnabled = enabled;
  s.globalSettings.cmsChoice = choice;
  return s;
}

bool sameBits(float4 a, float4 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string str(float4 p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ", " +
         std::to_string(p.w) + ")";
}

class ColourKernels : public ::testing::Test {
 protected:
  void TearDown() override { release(); }

  void allocate(int w, int h) {
    release();
    width = w;
    height = h;
    ASSERT_EQ(cudaMalloc(&source, sizeof(float4) * w * h), cudaSuccess);
    ASSERT_EQ(cudaMalloc(&destination, sizeof(float4) * (w * h + kGuard)), cudaSuccess);
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
    ASSERT_EQ(cudaMallocArray(&array, &desc, w, h, cudaArraySurfaceLoadStore), cudaSuccess);
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = array;
    ASSERT_EQ(cudaCreateSurfaceObject(&surface, &res), cudaSuccess);
    const std::vector<float4> sentinel(w * h + kGuard, kSentinel);
    ASSERT_EQ(cudaMemcpy(destination, sentinel.data(), sizeof(float4) * sentinel.size(), cudaMemcpyHostToDevice),
              cudaSuccess);
    writeWorking(std::vector<float4>(w * h, kSentinel));
  }

  void release() {
    if (surface) cudaDestroySurfaceObject(surface);
    if (array) cudaFreeArray(array);
    if (source) cudaFree(source);
    if (destination) cudaFree(destination);
    surface = 0;
    array = nullptr;
    source = nullptr;
    destination = nullptr;
  }

  void upload(const std::vector<float4>& pixels) {
    ASSERT_EQ(pixels.size(), size_t(width) * height);
    ASSERT_EQ(cudaMemcpy(source, pixels.data(), sizeof(float4) * pixels.size(), cudaMemcpyHostToDevice), cudaSuccess);
  }

  void writeWorking(const std::vector<float4>& pixels) {
    ASSERT_EQ(cudaMemcpy2DToArray(array, 0, 0, pixels.data(), sizeof(float4) * width, sizeof(float4) * width, height,
                                  cudaMemcpyHostToDevice),
              cudaSuccess);
  }

  std::vector<float4> working() {
    std::vector<float4> out(size_t(width) * height);
    EXPECT_EQ(cudaMemcpy2DFromArray(out.data(), sizeof(float4) * width, array, 0, 0, sizeof(float4) * width, height,
                                    cudaMemcpyDeviceToHost),
              cudaSuccess);
    return out;
  }

  // The destination image; the guard pixels after it must still hold the sentinel.
  std::vector<float4> output() {
    std::vector<float4> out(size_t(width) * height + kGuard);
    EXPECT_EQ(cudaMemcpy(out.data(), destination, sizeof(float4) * out.size(), cudaMemcpyDeviceToHost), cudaSuccess);
    for (int i = 0; i < kGuard; ++i) EXPECT_TRUE(sameBits(out[width * height + i], kSentinel)) << "guard " << i;
    out.resize(size_t(width) * height);
    return out;
  }

  dim3 grid() const { return dim3((width + 31) / 32, (height + 31) / 32, 1); }

  void runInit(const ZVK::SorvelaneModulesSettings& s) {
    ZVK_LAUNCH(k_initModule, grid(), dim3(32, 32, 1), 0, 0)(width, height, source, destination, surface, s);
    finish();
  }
  void runOut(const ZVK::SorvelaneModulesSettings& s) {
    ZVK_LAUNCH(k_outModule, grid(), dim3(32, 32, 1), 0, 0)(width, height, surface, destination, s);
    finish();
  }
  void runLinearization(const ZVK::SorvelaneModulesSettings& s) {
    ZVK_LAUNCH(k_linearizationModule, grid(), dim3(32, 32, 1), 0, 0)(width, height, surface, s);
    finish();
  }
  void finish() {
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
  }

  int width = 0;
  int height = 0;
  float4* source = nullptr;
  float4* destination = nullptr;
  cudaArray_t array = nullptr;
  cudaSurfaceObject_t surface = 0;
};

// An image of assorted values, including ones no camera produces and codes
// beyond half float's range (3.5, 65504), each with its own alpha.
std::vector<float4> assorted(int w, int h) {
  const float special[] = {0.0f, -0.0f, 1.0f, -0.25f, 3.5f, 1e-3f, 65504.0f, 1e-40f /* denormal */,
                           std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  std::vector<float4> px(size_t(w) * h);
  for (int i = 0; i < w * h; ++i) {
    const float a = special[i % 10];
    const float b = 0.01f * float(i % 97) - 0.1f;
    const float c = special[(i * 7 + 3) % 10];
    px[i] = make_float4(a, b, c, 0.001f * float(i) - 0.5f);
  }
  return px;
}

// What colour in makes of an ACEScct code: the code itself while its light
// lies within half float's range, +-65504; beyond it, and for an infinity,
// the working encoding of the brightest light it carries (linear 65504)
// above, of black below and for NaN.
const float kWorkingTop = float(ref::acesCctEncode(65504.0));
const float kWorkingBlack = float(ref::acesCctEncode(0.0));
float enteredWorking(float v) {
  const double light = ref::acesCctLight(v);
  if (light > 65504.0) return kWorkingTop;
  return light >= -65504.0 ? v : kWorkingBlack;
}

// -------------------------------------------------------------- pass-through

struct PassThroughCase {
  const char* what;
  bool enabled;
  int choice;
};

// Pixels within half float's range pass bit for bit; a channel beyond it,
// infinite or NaN enters as the infinity of its sign.
TEST_F(ColourKernels, WithoutAConversionBothEndsPassPixelsThrough) {
  const PassThroughCase cases[] = {{"colour management off", false, 0},
                                   {"off with a camera chosen", false, 4},
                                   {"ACEScct choice", true, 0},
                                   {"choice below the list", true, -1},
                                   {"choice past the list", true, 8}};
  for (const PassThroughCase& c : cases) {
    SCOPED_TRACE(c.what);
    allocate(37, 23);  // not a multiple of the 32 x 32 block
    const std::vector<float4> src = assorted(width, height);
    upload(src);
    runInit(cms(c.enabled, c.choice));
    const std::vector<float4> work = working();
    const std::vector<float4> afterInit = output();
    std::vector<float4> entered(src.size());
    for (size_t i = 0; i < src.size(); ++i) {
      entered[i] = make_float4(enteredWorking(src[i].x), enteredWorking(src[i].y), enteredWorking(src[i].z), src[i].w);
      ASSERT_TRUE(sameBits(work[i], entered[i])) << i << " " << str(work[i]) << " vs " << str(src[i]);
      ASSERT_TRUE(sameBits(afterInit[i], entered[i])) << i;
    }
    runOut(cms(c.enabled, c.choice));
    const std::vector<float4> out = output();
    for (size_t i = 0; i < src.size(); ++i) {
      const float4 want = make_float4(entered[i].x, entered[i].y, entered[i].z, 1.0f);
      ASSERT_TRUE(sameBits(out[i], want)) << i << " " << str(out[i]);
    }
  }
}

// ------------------------------------------------------- camera conversions

// Camera-encoded test colours: a grey ramp, mid grey, and colours from mildly
// to strongly saturated (in the camera's own gamut), plus a few values no
// camera produces (negative, far above white).
std::vector<float4> cameraColours(int choice, int w, int h) {
  std::vector<ref::Vec> linear;
  for (double g : {0.0, 0.002, 0.01, 0.05, 0.18, 0.5, 1.0, 4.0, 16.0}) linear.push_back({g, g, g});
  const ref::Vec tints[] = {{0.3, 0.2, 0.15}, {0.15, 0.2, 0.3}, {0.2, 0.3, 0.18}, {0.9, 0.05, 0.05},
                            {0.02, 0.6, 0.05}, {0.05, 0.1, 0.9},  {1.0, 0.0, 1.0},   {2.0, 1.0, -0.05},
                            {-0.02, 0.3, 0.4}, {6.0, 5.0, 4.5}};
  for (const ref::Vec& t : tints) linear.push_back(t);
  std::vector<float4> px(size_t(w) * h);
  for (int i = 0; i < w * h; ++i) {
    const ref::Vec& l = linear[i % linear.size()];
    const double scale = 1.0 + 0.05 * (i / linear.size());
    px[i] = make_float4(float(ref::encode(choice, l.r * scale)), float(ref::encode(choice, l.g * scale)),
                        float(ref::encode(choice, l.b * scale)), 0.25f + 0.01f * float(i % 50));
  }
  // Encoded values outside the usual range, on purpose.
  px[0] = make_float4(-0.05f, 1.2f, 0.0f, 1.0f);
  return px;
}

TEST_F(ColourKernels, ColourInMatchesTheDoublePipelineForEveryCamera) {
  for (int choice = 1; choice <= 7; ++choice) {
    SCOPED_TRACE(kChoiceNames[choice]);
    allocate(16, 8);
    const std::vector<float4> src = cameraColours(choice, width, height);
    upload(src);
    runInit(cms(true, choice));
    const std::vector<float4> work = working();
    const std::vector<float4> dst = output();
    for (size_t i = 0; i < src.size(); ++i) {
      const ref::Vec want = ref::cameraToWorking(choice, {src[i].x, src[i].y, src[i].z});
      EXPECT_NEAR(work[i].x, want.r, kWorkingTol) << i;
      EXPECT_NEAR(work[i].y, want.g, kWorkingTol) << i;
      EXPECT_NEAR(work[i].z, want.b, kWorkingTol) << i;
      EXPECT_EQ(work[i].w, src[i].w) << "alpha passes unchanged";
      EXPECT_TRUE(sameBits(dst[i], work[i])) << "destination holds the working values";
    }
  }
}

// Through a camera conversion an infinite or NaN channel is read as the
// brightest light or as black where it is decoded, before the matrices mix
// it into the other channels; so is a code so far above the curve that it
// decodes to no finite light.
float enteredLinear(int choice, float code) {
  if (std::isnan(code)) return 0.0f;
  const double linear = ref::decode(choice, code);
  if (linear > 65504.0) return 65504.0f;
  return linear >= -65504.0 ? float(linear) : 0.0f;
}

TEST_F(ColourKernels, ColourInReadsAnInfinityOrNaNAsBrightestLightOrBlackForEveryCamera) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    float4 source;
  } cases[] = {
      {"+inf grey", make_float4(inf, inf, inf, 1)},
      {"a code far above the curve", make_float4(1e30f, 1e30f, 1e30f, 1)},
      {"NaN grey", make_float4(nan, nan, nan, 1)},
      {"-inf grey", make_float4(-inf, -inf, -inf, 1)},
      {"NaN red", make_float4(nan, 0.4f, 0.45f, 1)},
      {"-inf blue", make_float4(0.4f, 0.45f, -inf, 1)},
      {"+inf red", make_float4(inf, 0.4f, 0.45f, 1)},
  };
  for (int choice = 1; choice <= 7; ++choice) {
    SCOPED_TRACE(kChoiceNames[choice]);
    allocate(int(std::size(cases)), 1);
    std::vector<float4> src;
    for (const auto& c : cases) src.push_back(c.source);
    upload(src);
    runInit(cms(true, choice));
    const std::vector<float4> work = working();
    for (size_t i = 0; i < src.size(); ++i) {
      SCOPED_TRACE(cases[i].what);
      const ref::Vec linear = {enteredLinear(choice, src[i].x), enteredLinear(choice, src[i].y),
                               enteredLinear(choice, src[i].z)};
      const ref::Vec want = ref::cameraLinearToWorking(choice, linear);
      EXPECT_NEAR(work[i].x, want.r, kWorkingTol) << str(work[i]);
      EXPECT_NEAR(work[i].y, want.g, kWorkingTol) << str(work[i]);
      EXPECT_NEAR(work[i].z, want.b, kWorkingTol) << str(work[i]);
    }
  }
}

// ------------------------------------------------------ half float's range

constexpr float kInf = std::numeric_limits<float>::infinity();
float above(float v) { return std::nextafter(v, kInf); }
float below(float v) { return std::nextafter(v, -kInf); }
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct RangeCase {
  const char* what;
  float value;
  float entered;
};

// Linear light as a camera curve decodes it: within +-65504 it passes bit for
// bit; beyond, it is the infinity of its sign: 65504 above, black below.
TEST(HalfFloatRange, LinearLightBeyondItIsReadAsTheInfinityOfItsSign) {
  const RangeCase cases[] = {
      {"65504", 65504.0f, 65504.0f},
      {"the float below 65504", below(65504.0f), below(65504.0f)},
      {"the float above 65504", above(65504.0f), 65504.0f},
      {"70000", 70000.0f, 65504.0f},
      {"1e30", 1e30f, 65504.0f},
      {"the largest float", FLT_MAX, 65504.0f},
      {"+inf", kInf, 65504.0f},
      {"-65504", -65504.0f, -65504.0f},
      {"the float below -65504", below(-65504.0f), 0.0f},
      {"-70000", -70000.0f, 0.0f},
      {"-1e30", -1e30f, 0.0f},
      {"the lowest float", -FLT_MAX, 0.0f},
      {"-inf", -kInf, 0.0f},
      {"NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {"-100", -100.0f, -100.0f},
      {"-0.5", -0.5f, -0.5f},
      {"1e4", 1e4f, 1e4f},
      {"-0", -0.0f, -0.0f},
      {"a denormal", 1e-40f, 1e-40f},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const float3 held = zvkColour::heldLinear(make_float3(c.value, 0.25f, c.value));
    EXPECT_TRUE(sameBits(held.x, c.entered)) << held.x;
    EXPECT_TRUE(sameBits(held.z, c.entered)) << held.z;
    EXPECT_EQ(held.y, 0.25f);
  }
}

// The ends of the range in ACEScct are where decoding leaves +-65504: the
// code below the top decodes within it (the top itself to the cap), the
// lowest code within it and the code below it beyond.
TEST(HalfFloatRange, TheACEScctEndsAreWhereDecodingLeavesIt) {
  EXPECT_LT(zvkColour::acesCctDecode(below(zvkColour::kAcesCctTop)), 65504.0f);
  EXPECT_EQ(zvkColour::acesCctDecode(zvkColour::kAcesCctTop), 65504.0f);
  EXPECT_GE(zvkColour::acesCctDecode(zvkColour::kAcesCctLowest), -65504.0f);
  EXPECT_LT(zvkColour::acesCctDecode(below(zvkColour::kAcesCctLowest)), -65504.0f);
}

// ACEScct codes as colour in takes them without a conversion: within the
// range bit for bit, beyond it as the infinity of its sign enters.
TEST_F(ColourKernels, AnACEScctCodeBeyondTheRangeEntersAsTheInfinityOfItsSign) {
  const float top = zvkColour::kAcesCctTop, lowest = zvkColour::kAcesCctLowest, black = zvkColour::kAcesCctBlack;
  const RangeCase cases[] = {
      {"the top code", top, top},
      {"the code below the top", below(top), below(top)},
      {"the code above the top", above(top), top},
      {"1.5", 1.5f, top},
      {"1e30", 1e30f, top},
      {"the largest float", FLT_MAX, top},
      {"+inf", kInf, top},
      {"the lowest code", lowest, lowest},
      {"the code below the lowest", below(lowest), black},
      {"-7e5", -7e5f, black},
      {"-1e30", -1e30f, black},
      {"the lowest float", -FLT_MAX, black},
      {"-inf", -kInf, black},
      {"NaN", std::numeric_limits<float>::quiet_NaN(), black},
      {"the code of -100", float(ref::acesCctEncode(-100.0)), float(ref::acesCctEncode(-100.0))},
      {"the code of -0.5", float(ref::acesCctEncode(-0.5)), float(ref::acesCctEncode(-0.5))},
      {"the code of 1e4", float(ref::acesCctEncode(1e4)), float(ref::acesCctEncode(1e4))},
  };
  allocate(int(std::size(cases)), 1);
  std::vector<float4> src;
  for (const RangeCase& c : cases) src.push_back(make_float4(c.value, 0.4f, c.value, 0.5f));
  upload(src);
  runInit(cms(false, 0));
  const std::vector<float4> work = working();
  for (size_t i = 0; i < src.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_TRUE(sameBits(work[i], make_float4(cases[i].entered, 0.4f, cases[i].entered, 0.5f))) << str(work[i]);
  }
}

// The last code from `inside` towards `outside` that `within` accepts, on a
// curve that rises monotonically.
template <class Within>
float lastCodeWithin(Within within, float inside, float outside) {
  for (float mid = 0.5f * inside + 0.5f * outside; mid != inside && mid != outside;
       mid = 0.5f * inside + 0.5f * outside)
    (within(mid) ? inside : outside) = mid;
  while (within(std::nextafter(inside, outside))) inside = std::nextafter(inside, outside);
  return inside;
}

// Through each camera curve, the codes whose light (as the kernel decodes it)
// lies just beyond +-65504 enter exactly as the infinity of their sign, as do
// codes far beyond; the codes just within keep their light.
TEST_F(ColourKernels, ACameraCodeDecodingBeyondTheRangeEntersAsTheInfinityOfItsSign) {
  for (int choice = 1; choice <= 7; ++choice) {
    SCOPED_TRACE(kChoiceNames[choice]);
    auto light = [choice](float code) { return zvkColour::cameraCurveDecode(choice, code); };
    const float lowest = lastCodeWithin([&](float c) { return light(c) >= -65504.0f; }, 0.0f, -1e30f);
    const float highest = lastCodeWithin([&](float c) { return light(c) <= 65504.0f; }, 0.0f, 1e30f);
    const float codes[] = {-kInf, below(lowest), -1e30f, kInf, above(highest), 1e30f, lowest, highest};
    allocate(int(std::size(codes)), 1);
    std::vector<float4> src;
    for (float c : codes) src.push_back(make_float4(c, c, c, 1.0f));
    upload(src);
    runInit(cms(true, choice));
    const std::vector<float4> work = working();
    for (int i : {1, 2}) EXPECT_TRUE(sameBits(work[i], work[0])) << codes[i] << " enters as " << str(work[i]);
    for (int i : {4, 5}) EXPECT_TRUE(sameBits(work[i], work[3])) << codes[i] << " enters as " << str(work[i]);
    for (int i : {6, 7}) {
      const float l = light(codes[i]);
      const ref::Vec want = ref::cameraLinearToWorking(choice, {l, l, l});
      EXPECT_NEAR(work[i].x, want.r, std::max(kWorkingTol, 1e-5 * std::fabs(want.r))) << "code " << codes[i];
    }
  }
}

TEST_F(ColourKernels, ColourOutMatchesTheDoublePipelineForEveryCamera) {
  for (int choice = 1; choice <= 7; ++choice) {
    SCOPED_TRACE(kChoiceNames[choice]);
    allocate(11, 7);
    std::vector<float4> work(size_t(width) * height);
    for (int i = 0; i < width * height; ++i)  // ACEScct values from below black to bright highlights
      work[i] = make_float4(-0.05f + 0.017f * float(i % 77), 0.4135884f + 0.003f * float(i % 13),
                            0.3f + 0.01f * float(i % 31), 0.125f);
    writeWorking(work);
    runOut(cms(true, choice));
    const std::vector<float4> out = output();
    for (size_t i = 0; i < work.size(); ++i) {
      const ref::Vec want = ref::workingToCamera(choice, {work[i].x, work[i].y, work[i].z});
      const double tol = kWorkingTol * std::max(1.0, std::fabs(want.r) + std::fabs(want.g) + std::fabs(want.b));
      EXPECT_NEAR(out[i].x, want.r, tol) << i;
      EXPECT_NEAR(out[i].y, want.g, tol) << i;
      EXPECT_NEAR(out[i].z, want.b, tol) << i;
      EXPECT_EQ(out[i].w, 1.0f);
    }
  }
}

// The colours used for the round trip lie inside every gamut compression
// threshold, so colour out undoes colour in (the reference confirms that the
// compression indeed leaves each of them alone).
TEST_F(ColourKernels, ColourOutInvertsColourInForEveryChoice) {
  for (int choice = 0; choice <= 7; ++choice) {
    SCOPED_TRACE(kChoiceNames[choice]);
    std::vector<ref::Vec> linear;
    for (double g : {0.001, 0.01, 0.09, 0.18, 0.36, 0.9, 2.5, 10.0}) linear.push_back({g, g, g});
    for (const ref::Vec& t : {ref::Vec{0.3, 0.2, 0.15}, {0.15, 0.2, 0.3}, {0.2, 0.3, 0.18}, {0.5, 0.45, 0.3}})
      linear.push_back(t);
    allocate(int(linear.size()), 3);
    std::vector<float4> src(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double k = 1.0 + 0.5 * y;
        const ref::Vec& l = linear[x];
        src[y * width + x] = choice == 0 ? make_float4(float(ref::acesCctEncode(l.r * k)), float(ref::acesCctEncode(l.g * k)),
                                                       float(ref::acesCctEncode(l.b * k)), 0.5f)
                                         : make_float4(float(ref::encode(choice, l.r * k)), float(ref::encode(choice, l.g * k)),
                                                       float(ref::encode(choice, l.b * k)), 0.5f);
        if (choice != 0) {
          const ref::Vec lin = {ref::decode(choice, src[y * width + x].x), ref::decode(choice, src[y * width + x].y),
                                ref::decode(choice, src[y * width + x].z)};
          const ref::Vec ap1 = ref::mul(ref::AP0_2_AP1_MAT,
                                        ref::mul(ref::XYZ_2_AP0_MAT, ref::mul(ref::D65_2_ACESD60_CAT,
                                                                              ref::mul(ref::gamutToXyz(choice), lin))));
          const ref::Vec d = ref::distances(ap1);
          ASSERT_LT(d.r, ref::THR_CYAN);
          ASSERT_LT(d.g, ref::THR_MAGENTA);
          ASSERT_LT(d.b, ref::THR_YELLOW);
        }
      }
    upload(src);
    runInit(cms(true, choice));
    runOut(cms(true, choice));
    const std::vector<float4> out = output();
    for (size_t i = 0; i < src.size(); ++i) {
      EXPECT_NEAR(out[i].x, src[i].x, kRoundTripTol) << i;
      EXPECT_NEAR(out[i].y, src[i].y, kRoundTripTol) << i;
      EXPECT_NEAR(out[i].z, src[i].z, kRoundTripTol) << i;
      EXPECT_EQ(out[i].w, 1.0f);
    }
  }
}

TEST_F(ColourKernels, MidGreyOfEveryCameraComesBackUnchanged) {
  allocate(7, 1);
  for (int choice = 1; choice <= 7; ++choice) {
    SCOPED_TRACE(kChoiceNames[choice]);
    const float grey = float(ref::encode(choice, 0.18));
    upload(std::vector<float4>(7, make_float4(grey, grey, grey, 0.75f)));
    runInit(cms(true, choice));
    const float4 w = working()[3];
    const ref::Vec want = ref::cameraToWorking(choice, {grey, grey, grey});
    EXPECT_NEAR(w.x, want.r, kWorkingTol);
    EXPECT_NEAR(w.y, want.g, kWorkingTol);
    EXPECT_NEAR(w.z, want.b, kWorkingTol);
    // Grey lands on (nearly) equal AP1 channels: ACEScct mid grey. The
    // Blackmagic gamut's white is D65 rounded differently from the ACES
    // adaptation's, which leaves its blue 1.9e-5 low.
    EXPECT_NEAR(w.x, 0.4135884, 5e-5);
    EXPECT_NEAR(w.y, 0.4135884, 5e-5);
    EXPECT_NEAR(w.z, 0.4135884, 5e-5);
    runOut(cms(true, choice));
    const float4 o = output()[3];
    EXPECT_NEAR(o.x, grey, kRoundTripTol);
    EXPECT_NEAR(o.y, grey, kRoundTripTol);
    EXPECT_NEAR(o.z, grey, kRoundTripTol);
  }
}

// A colour inside AP1 whose distance lies between its threshold and 1 is
// compressed on the way in, and colour out does not expand it again.
TEST_F(ColourKernels, ASaturatedColourIsCompressedAndDoesNotComeBack) {
  allocate(1, 1);
  const int choice = 2;
  // AP1 (0.5, 0.07, 0.4): green distance 0.86, past the magenta threshold 0.803.
  const ref::Vec ap1 = {0.5, 0.07, 0.4};
  const ref::Vec xyz = ref::mul(ref::ACESD60_2_D65_CAT, ref::mul(ref::AP1_2_XYZ_MAT, ap1));
  const ref::Vec cam = ref::mul(ref::xyzToGamut(choice), xyz);
  const float4 src = make_float4(float(ref::encode(choice, cam.r)), float(ref::encode(choice, cam.g)),
                                 float(ref::encode(choice, cam.b)), 1.0f);
  upload({src});
  runInit(cms(true, choice));
  const float4 w = working()[0];
  const ref::Vec lin = {ref::acesCctDecode(w.x), ref::acesCctDecode(w.y), ref::acesCctDecode(w.z)};
  const ref::Vec d = ref::distances(lin);
  EXPECT_GT(d.g, ref::THR_MAGENTA);
  EXPECT_LT(d.g, 0.86 - 1e-3);
  runOut(cms(true, choice));
  const float4 o = output()[0];
  EXPECT_GT(std::fabs(o.y - src.y), 1e-3) << "the compression is not undone";
}

// ---------------------------------------------------------- linearisation

TEST_F(ColourKernels, LinearizationDecodesACEScctInPlaceAndKeepsAlpha) {
  allocate(40, 33);
  std::vector<float4> work(size_t(width) * height);
  for (int i = 0; i < width * height; ++i) {
    const float c = -0.2f + 1.8f * float(i) / float(width * height);  // reaches past the 65504 cap
    work[i] = make_float4(c, 0.155251145f + 1e-7f * float(i % 3), 0.5f, -3.0f + 0.01f * float(i));
  }
  writeWorking(work);
  runLinearization(ZVK::SorvelaneModulesSettings());
  const std::vector<float4> lin = working();
  for (size_t i = 0; i < work.size(); ++i) {
    const double r = ref::acesCctDecode(work[i].x);
    EXPECT_NEAR(lin[i].x, r, 1e-5 * std::fabs(r) + 1e-7) << i;
    EXPECT_NEAR(lin[i].y, ref::acesCctDecode(work[i].y), 1e-7) << i;
    EXPECT_NEAR(lin[i].z, std::pow(2.0, -0.96), 1e-6);
    EXPECT_EQ(lin[i].w, work[i].w);
    EXPECT_LE(lin[i].x, 65504.0f);
  }
  EXPECT_EQ(lin.back().x, 65504.0f);
}

// --------------------------------------------------------- region of interest

struct RoiKernelCase {
  const char* what;
  int W, H;
  float ratio, zoom, offsetWidth, offsetHeight;
};

const RoiKernelCase kRoiKernelCases[] = {
    {"wider ratio: letterbox", 96, 54, 2.39f, 1, 0, 0},
    {"narrower ratio: pillarbox", 96, 54, 1.33f, 1, 0, 0},
    {"ratio of the frame: no bars", 96, 54, 1.7777778f, 1, 0, 0},
    {"zoom 2: bars on all sides", 96, 54, 1.78f, 2, 0, 0},
    {"offsets inside the bars", 96, 54, 1.0f, 1.5f, 0.05f, -0.05f},
    {"offsets past the bars", 96, 54, 2.39f, 1.2f, -0.5f, 0.5f},
    {"portrait frame, square ratio", 40, 70, 1.0f, 1, 0, 0},
    {"odd size", 37, 23, 2.0f, 1.3f, 0.01f, 0.02f},
};

// Every pixel of the working image holds the source pixel it should read:
// itself inside the active frame, the nearest active edge pixel in a bar.
// Pixels carry their position as negated ACEScct codes: the toe holds
// thousands below black within half float's range, which ends above black
// at code 1.468.
TEST_F(ColourKernels, ColourInRepeatsTheActiveFramesEdgesIntoTheBars) {
  for (const RoiKernelCase& c : kRoiKernelCases) {
    SCOPED_TRACE(c.what);
    allocate(c.W, c.H);
    std::vector<float4> src(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) src[y * width + x] = make_float4(-float(x), -float(y), 0.5f, 0.01f * float(x + y));
    upload(src);
    ZVK::SorvelaneModulesSettings s;
    s.globalSettings.roiActive = true;
    s.globalSettings.roiRatio = c.ratio;
    s.globalSettings.roiZoom = c.zoom;
    s.globalSettings.roiOffsetWidth = c.offsetWidth;
    s.globalSettings.roiOffsetHeight = c.offsetHeight;
    runInit(s);
    const std::vector<float4> work = working();
    const ref::Bars b = ref::bars(c.W, c.H, c.ratio, c.zoom, c.offsetWidth, c.offsetHeight);
    int barPixels = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        long sy = y, sx = x;
        if (b.rows && y < b.top) sy = b.top;
        if (b.rows && height - y < b.bottom) sy = height - b.bottom;
        if (b.cols && x < b.left) sx = b.left;
        if (b.cols && width - x < b.right) sx = width - b.right;
        barPixels += ref::inBar(b, x, y, width, height);
        const float4 want = src[sy * width + sx];
        ASSERT_TRUE(sameBits(work[y * width + x], want))
            << x << "," << y << " holds " << str(work[y * width + x]) << ", want " << str(want);
      }
    if (std::string(c.what).find("no bars") == std::string::npos) {
      EXPECT_GT(barPixels, 0);
    } else {
      EXPECT_EQ(barPixels, 0);
    }
  }
}

TEST_F(ColourKernels, RegionOfInterestOffLeavesEveryPixelAlone) {
  allocate(96, 54);
  std::vector<float4> src(size_t(width) * height);
  for (int i = 0; i < width * height; ++i) src[i] = make_float4(-float(i), 1.0f, -2.0f, 0.5f);
  upload(src);
  ZVK::SorvelaneModulesSettings s;
  s.globalSettings.roiActive = false;  // ratio and zoom set, but not in force
  s.globalSettings.roiRatio = 2.39f;
  s.globalSettings.roiZoom = 2.0f;
  s.globalSettings.roiShow = true;
  runInit(s);
  runOut(s);
  const std::vector<float4> work = working();
  const std::vector<float4> out = output();
  for (size_t i = 0; i < src.size(); ++i) {
    ASSERT_TRUE(sameBits(work[i], src[i])) << i;
    ASSERT_TRUE(sameBits(out[i], make_float4(src[i].x, 1.0f, -2.0f, 1.0f))) << i;
  }
}

struct BarCase {
  const char* what;
  bool show;
  bool cmsEnabled;
  int choice;
  double approx;  // the value to three decimals, -1 where not pinned
};

// Bars are painted (v, 0, 0, 1) on top of the converted image; every other
// pixel keeps its converted value.
TEST_F(ColourKernels, ColourOutPaintsTheBars) {
  const BarCase cases[] = {
      {"hidden bars are black", false, true, 2, 0.0},
      {"hidden bars, no colour management", false, false, 0, 0.0},
      {"shown, no colour management", true, false, 3, 0.5},
      {"shown, ACEScct choice", true, true, 0, 0.498},
      {"shown, DaVinci RCM", true, true, 1, 0.716},
      {"shown, ARRI ALF3", true, true, 2, 0.500},
      {"shown, ARRI ALF4", true, true, 3, -1},
      {"shown, RED IPP2", true, true, 4, -1},
      {"shown, Sony", true, true, 5, -1},
      {"shown, Panasonic", true, true, 6, -1},
      {"shown, Blackmagic Gen.5", true, true, 7, -1},
      {"shown, choice past the list", true, true, 8, 0.498},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.what);
    allocate(64, 36);
    std::vector<float4> work(size_t(width) * height, make_float4(0.4135884f, 0.4135884f, 0.4135884f, 0.3f));
    writeWorking(work);
    ZVK::SorvelaneModulesSettings s = cms(c.cmsEnabled, c.choice);
    s.globalSettings.roiActive = true;
    s.globalSettings.roiRatio = 1.78f;
    s.globalSettings.roiZoom = 1.5f;  // bars on all four sides
    s.globalSettings.roiShow = c.show;
    runOut(s);
    const std::vector<float4> out = output();

    double v = 0.0;
    if (c.show) v = !c.cmsEnabled ? 0.5 : ref::barRed(c.choice >= 1 && c.choice <= 7 ? c.choice : 0);
    if (c.approx >= 0) {
      EXPECT_NEAR(v, c.approx, 1e-3) << "the bar value to three decimals";
    }
    const ref::Vec grey = c.cmsEnabled && c.choice >= 1 && c.choice <= 7
                              ? ref::workingToCamera(c.choice, {0.4135884, 0.4135884, 0.4135884})
                              : ref::Vec{0.4135884, 0.4135884, 0.4135884};
    const ref::Bars b = ref::bars(width, height, 1.78, 1.5, 0.0, 0.0);
    int bars = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const float4 o = out[y * width + x];
        EXPECT_EQ(o.w, 1.0f);
        if (ref::inBar(b, x, y, width, height)) {
          ++bars;
          EXPECT_NEAR(o.x, v, kBarTol) << x << "," << y;
          EXPECT_EQ(o.y, 0.0f);
          EXPECT_EQ(o.z, 0.0f);
        } else {
          EXPECT_NEAR(o.x, grey.r, kWorkingTol) << x << "," << y;
          EXPECT_NEAR(o.y, grey.g, kWorkingTol) << x << "," << y;
          EXPECT_NEAR(o.z, grey.b, kWorkingTol) << x << "," << y;
        }
      }
    EXPECT_GT(bars, 0);
  }
}

// The edge rows of a letterbox at its exact bar size: 96 x 54 at 2.39 gives
// a bar of floor((54 - 40.17) / 2) = 6 rows; rows 0..5 and 49..53 are bars.
// Each row holds its number negated, as above.
TEST_F(ColourKernels, LetterboxEdgeRows) {
  allocate(96, 54);
  std::vector<float4> src(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) src[y * width + x] = make_float4(-float(y), 0.0f, 0.0f, 1.0f);
  upload(src);
  ZVK::SorvelaneModulesSettings s;
  s.globalSettings.roiActive = true;
  s.globalSettings.roiRatio = 2.39f;
  runInit(s);
  const std::vector<float4> work = working();
  auto rowRead = [&](int y) { return -work[y * width + 10].x; };
  EXPECT_EQ(rowRead(0), 6.0f);
  EXPECT_EQ(rowRead(5), 6.0f);
  EXPECT_EQ(rowRead(6), 6.0f);
  EXPECT_EQ(rowRead(47), 47.0f);
  EXPECT_EQ(rowRead(48), 48.0f);  // the last active row, H - bottom
  EXPECT_EQ(rowRead(49), 48.0f);
  EXPECT_EQ(rowRead(53), 48.0f);
  runOut(s);  // roiShow off: black bars
  const std::vector<float4> out = output();
  EXPECT_TRUE(sameBits(out[5 * width + 10], make_float4(0, 0, 0, 1)));
  EXPECT_TRUE(sameBits(out[6 * width + 10], make_float4(-6, 0, 0, 1)));
  EXPECT_TRUE(sameBits(out[48 * width + 10], make_float4(-48, 0, 0, 1)));
  EXPECT_TRUE(sameBits(out[49 * width + 10], make_float4(0, 0, 0, 1)));
}

// Alpha: colour in keeps the alpha of the pixel it reads (a bar pixel takes
// its edge pixel's), the linearisation keeps it, colour out writes 1.
TEST_F(ColourKernels, AlphaRules) {
  allocate(48, 27);
  std::vector<float4> src(size_t(width) * height);
  for (int i = 0; i < width * height; ++i) src[i] = make_float4(0.3f, 0.4f, 0.5f, -2.0f + 0.01f * float(i));
  upload(src);
  ZVK::SorvelaneModulesSettings s = cms(true, 5);
  s.globalSettings.roiActive = true;
  s.globalSettings.roiRatio = 2.39f;
  s.globalSettings.roiShow = true;
  runInit(s);
  const ref::Bars b = ref::bars(width, height, 2.39, 1.0, 0.0, 0.0);
  std::vector<float4> work = working();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      long sy = y;
      if (y < b.top) sy = b.top;
      if (height - y < b.bottom) sy = height - b.bottom;
      EXPECT_EQ(work[y * width + x].w, src[sy * width + x].w) << x << "," << y;
    }
  runLinearization(s);
  const std::vector<float4> lin = working();
  for (size_t i = 0; i < lin.size(); ++i) EXPECT_EQ(lin[i].w, work[i].w);
  runOut(s);
  for (const float4& o : output()) EXPECT_EQ(o.w, 1.0f);
}

// Settings that no parameter produces still keep colour in's reads inside
// the source: the sanitiser build would catch a read outside the buffer,
// and each pixel must hold some pixel of the source.
TEST_F(ColourKernels, DegenerateRegionSettingsReadInsideTheSource) {
  allocate(20, 12);
  std::vector<float4> src(size_t(width) * height);
  for (int i = 0; i < width * height; ++i) src[i] = make_float4(float(i), 0.0f, 0.0f, 1.0f);
  upload(src);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float settings[][4] = {{2.0f, -1.0f, 0, 0}, {-3.0f, 1.0f, 0, 0}, {0.0f, 0.0f, 0, 0},
                               {nan, nan, nan, nan}, {2.0f, 1.0f, 1e30f, -1e30f}};
  for (const auto& v : settings) {
    ZVK::SorvelaneModulesSettings s;
    s.globalSettings.roiActive = true;
    s.globalSettings.roiRatio = v[0];
    s.globalSettings.roiZoom = v[1];
    s.globalSettings.roiOffsetWidth = v[2];
    s.globalSettings.roiOffsetHeight = v[3];
    runInit(s);
    for (const float4& w : working()) {
      ASSERT_GE(w.x, 0.0f);
      ASSERT_LT(w.x, float(width * height));
    }
  }
}

}  // namespace
