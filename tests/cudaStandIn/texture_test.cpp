// Texture sampling (against the hardware's fixed-point filtering formula) and
// surface access with boundary modes.
#include <cmath>
#include <cstring>
#include <utility>

#include "test_support.h"

namespace {

constexpr int kW = 5;
constexpr int kH = 4;

float texelValue(int x, int y) { return static_cast<float>(x * 10 + y * 100 + 1) * 0.37f; }

// Owns a kW x kH float array filled with texelValue, and a texture on it.
class Texture {
 public:
  Texture(cudaTextureFilterMode filter, cudaTextureAddressMode mode, bool normalized,
          float border = 0.0f) {
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float>();
    EXPECT_CUDA(cudaMallocArray(&array_, &desc, kW, kH));
    std::vector<float> img(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) img[y * kW + x] = texelValue(x, y);
    EXPECT_CUDA(cudaMemcpy2DToArray(array_, 0, 0, img.data(), kW * sizeof(float), kW * sizeof(float),
                                    kH, cudaMemcpyHostToDevice));
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = array_;
    cudaTextureDesc td{};
    td.addressMode[0] = td.addressMode[1] = mode;
    td.filterMode = filter;
    td.readMode = cudaReadModeElementType;
    td.normalizedCoords = normalized;
    for (float& b : td.borderColor) b = border;
    EXPECT_CUDA(cudaCreateTextureObject(&tex_, &res, &td, nullptr));
  }
  ~Texture() {
    cudaDestroyTextureObject(tex_);
    cudaFreeArray(array_);
  }
  cudaTextureObject_t get() const { return tex_; }

 private:
  cudaArray_t array_ = nullptr;
  cudaTextureObject_t tex_ = 0;
};

// Reference texel addressing. Wrap and mirror fall back to clamp without
// normalised coordinates, as on the hardware.
bool refTexel(int i, int j, cudaTextureAddressMode mode, bool normalized, double border,
              double* v) {
  auto axis = [&](int& k, int n) {
    cudaTextureAddressMode m = mode;
    if (!normalized && (m == cudaAddressModeWrap || m == cudaAddressModeMirror)) m = cudaAddressModeClamp;
    switch (m) {
      case cudaAddressModeWrap:
        k = ((k % n) + n) % n;
        return true;
      case cudaAddressModeMirror: {
        int r = ((k % (2 * n)) + 2 * n) % (2 * n);
        k = r < n ? r : 2 * n - 1 - r;
        return true;
      }
      case cudaAddressModeBorder:
        return k >= 0 && k < n;
      default:
        k = std::min(std::max(k, 0), n - 1);
        return true;
    }
  };
  const bool in = axis(i, kW) & axis(j, kH);
  *v = in ? static_cast<double>(texelValue(i, j)) : border;
  return in;
}

// The documented filtering: tex(x,y) = (1-a)(1-b)T[i,j] + a(1-b)T[i+1,j] +
// (1-a)bT[i,j+1] + abT[i+1,j+1] with xB = x - 0.5, i = floor(xB), a = frac(xB)
// held in 9-bit fixed point with 8 fractional bits.
double reference(float xIn, float yIn, cudaTextureFilterMode filter, cudaTextureAddressMode mode,
                 bool normalized, double border, bool quantize = true) {
  float xf = xIn, yf = yIn;
  if (normalized) {
    xf = xIn * static_cast<float>(kW);
    yf = yIn * static_cast<float>(kH);
  }
  double v00, v10, v01, v11;
  if (filter == cudaFilterModePoint) {
    refTexel(static_cast<int>(std::floor(xf)), static_cast<int>(std::floor(yf)), mode, normalized,
             border, &v00);
    return v00;
  }
  const double xb = static_cast<double>(xf) - 0.5, yb = static_cast<double>(yf) - 0.5;
  const int i = static_cast<int>(std::floor(xb)), j = static_cast<int>(std::floor(yb));
  double a = xb - std::floor(xb), b = yb - std::floor(yb);
  if (quantize) {
    a = std::nearbyint(a * 256.0) / 256.0;
    b = std::nearbyint(b * 256.0) / 256.0;
  }
  refTexel(i, j, mode, normalized, border, &v00);
  refTexel(i + 1, j, mode, normalized, border, &v10);
  refTexel(i, j + 1, mode, normalized, border, &v01);
  refTexel(i + 1, j + 1, mode, normalized, border, &v11);
  return (1 - a) * (1 - b) * v00 + a * (1 - b) * v10 + (1 - a) * b * v01 + a * b * v11;
}

__global__ void sample(cudaTextureObject_t tex, const float2* coords, float* out, int n) {
  const int k = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  if (k < n) out[k] = tex2D<float>(tex, coords[k].x, coords[k].y);
}

// Texel-space coordinates, mostly off-centre and including outside the image.
const std::vector<float2> kCoords = {
    {1.3f, 2.71f},  {0.1f, 0.2f},   {4.9f, 3.95f}, {-0.7f, 1.2f},  {5.6f, -0.4f},
    {2.5f, 1.5f},   {3.123f, 0.61f}, {0.52f, 3.49f}, {7.3f, 5.9f},  {-3.2f, -1.7f},
    {2.0f, 2.0f},   {4.55f, 0.05f},  {1.999f, 1.001f}, {11.8f, 2.2f}, {2.2f, -6.3f},
};

// Float textures filtered linearly and clamped are fetched inline in the
// kernel; every other kind through the library. Inside the image clamp and
// border address the same texels, so the two paths must give the same bits.
TEST_F(CudaTest, InlineAndLibraryFetchesGiveTheSameBits) {
  std::vector<float2> coords;
  for (float y = 0.5f; y < kH - 0.5f; y += 0.0371f)
    for (float x = 0.5f; x < kW - 0.5f; x += 0.0137f) coords.push_back(make_float2(x, y));
  const int n = static_cast<int>(coords.size());
  for (bool normalized : {false, true}) {
    std::vector<float2> at = coords;
    if (normalized)
      for (float2& c : at) c = make_float2(c.x / kW, c.y / kH);
    DeviceBuffer<float2> where(at);
    std::vector<std::vector<float>> results;
    for (cudaTextureAddressMode mode : {cudaAddressModeClamp, cudaAddressModeBorder}) {
      Texture tex(cudaFilterModeLinear, mode, normalized);
      DeviceBuffer<float> out(n);
      ZVK_LAUNCH(sample, (n + 255) / 256, 256, 0, 0)(tex.get(), where.get(), out.get(), n);
      ASSERT_CUDA(cudaDeviceSynchronize());
      results.push_back(out.download());
    }
    for (int k = 0; k < n; ++k)
      ASSERT_EQ(__float_as_uint(results[0][k]), __float_as_uint(results[1][k]))
          << "at " << coords[k].x << ", " << coords[k].y << (normalized ? " (normalised)" : "");
  }
}

struct SampleCase {
  const char* name;
  cudaTextureFilterMode filter;
  cudaTextureAddressMode mode;
  bool normalized;
};

class TextureSampling : public CudaTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(TextureSampling, MatchesTheHardwareFormula) {
  const SampleCase c = GetParam();
  const float border = -5.0f;
  Texture tex(c.filter, c.mode, c.normalized, border);
  std::vector<float2> coords = kCoords;
  if (c.normalized)
    for (float2& p : coords) p = make_float2(p.x / kW, p.y / kH);
  const int n = static_cast<int>(coords.size());
  DeviceBuffer<float2> dc(coords);
  DeviceBuffer<float> out(n);
  ZVK_LAUNCH(sample, 1, n, 0, 0)(tex.get(), dc.get(), out.get(), n);
  ASSERT_CUDA(cudaDeviceSynchronize());
  const auto got = out.download();
  int quantisationVisible = 0;
  for (int k = 0; k < n; ++k) {
    const double expect = reference(coords[k].x, coords[k].y, c.filter, c.mode, c.normalized, border);
    EXPECT_NEAR(got[k], expect, 2e-5 * (1.0 + std::fabs(expect)))
        << "at (" << coords[k].x << ", " << coords[k].y << ")";
    const double exact =
        reference(coords[k].x, coords[k].y, c.filter, c.mode, c.normalized, border, false);
    if (std::fabs(exact - expect) > 1e-3) ++quantisationVisible;
  }
  // The coordinate set is chosen so the 8-bit weights make a visible difference.
  if (c.filter == cudaFilterModeLinear) {
    EXPECT_GT(quantisationVisible, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TextureSampling,
    ::testing::Values(SampleCase{"point_clamp", cudaFilterModePoint, cudaAddressModeClamp, false},
                      SampleCase{"point_border", cudaFilterModePoint, cudaAddressModeBorder, false},
                      SampleCase{"point_wrap_norm", cudaFilterModePoint, cudaAddressModeWrap, true},
                      SampleCase{"linear_clamp", cudaFilterModeLinear, cudaAddressModeClamp, false},
                      SampleCase{"linear_border", cudaFilterModeLinear, cudaAddressModeBorder, false},
                      SampleCase{"linear_clamp_norm", cudaFilterModeLinear, cudaAddressModeClamp, true},
                      SampleCase{"linear_wrap_norm", cudaFilterModeLinear, cudaAddressModeWrap, true},
                      SampleCase{"linear_mirror_norm", cudaFilterModeLinear, cudaAddressModeMirror, true},
                      SampleCase{"linear_wrap_unnorm_clamps", cudaFilterModeLinear,
                                 cudaAddressModeWrap, false}),
    [](const ::testing::TestParamInfo<SampleCase>& i) { return std::string(i.param.name); });

__global__ void sampleRgba(cudaTextureObject_t tex, float x, float y, float4* out) {
  out[0] = tex2D<float4>(tex, x, y);
}

TEST_F(CudaTest, Float4TexturesFilterEveryChannel) {
  const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
  cudaArray_t arr = nullptr;
  ASSERT_CUDA(cudaMallocArray(&arr, &desc, 2, 2));
  const float4 texels[4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}};
  ASSERT_CUDA(cudaMemcpy2DToArray(arr, 0, 0, texels, 2 * sizeof(float4), 2 * sizeof(float4), 2,
                                  cudaMemcpyHostToDevice));
  cudaResourceDesc res{};
  res.resType = cudaResourceTypeArray;
  res.res.array.array = arr;
  cudaTextureDesc td{};
  td.addressMode[0] = td.addressMode[1] = cudaAddressModeClamp;
  td.filterMode = cudaFilterModeLinear;
  cudaTextureObject_t tex = 0;
  ASSERT_CUDA(cudaCreateTextureObject(&tex, &res, &td, nullptr));
  DeviceBuffer<float4> out(1);
  // x = 0.5 + 0.3 -> a = round(0.3 * 256) / 256 = 77/256; y = 0.5 + 0.6 -> b = 154/256.
  ZVK_LAUNCH(sampleRgba, 1, 1, 0, 0)(tex, 0.8f, 1.1f, out.get());
  ASSERT_CUDA(cudaDeviceSynchronize());
  const float4 v = out.download()[0];
  const double a = 77.0 / 256.0, b = 154.0 / 256.0;
  const float got[4] = {v.x, v.y, v.z, v.w};
  for (int c = 0; c < 4; ++c) {
    const double expect = (1 - a) * (1 - b) * (0 + c) + a * (1 - b) * (4 + c) +
                          (1 - a) * b * (8 + c) + a * b * (12 + c);
    EXPECT_NEAR(got[c], expect, 1e-5) << "channel " << c;
  }
  ASSERT_CUDA(cudaDestroyTextureObject(tex));
  ASSERT_CUDA(cudaFreeArray(arr));
}

TEST_F(CudaTest, IntegerTexturesRefuseLinearElementReads) {
  const cudaChannelFormatDesc desc = cudaCreateChannelDesc<uchar4>();
  cudaArray_t arr = nullptr;
  ASSERT_CUDA(cudaMallocArray(&arr, &desc, 2, 2));
  cudaResourceDesc res{};
  res.resType = cudaResourceTypeArray;
  res.res.array.array = arr;
  cudaTextureDesc td{};
  td.filterMode = cudaFilterModeLinear;
  td.readMode = cudaReadModeElementType;
  cudaTextureObject_t tex = 0;
  EXPECT_EQ(cudaCreateTextureObject(&tex, &res, &td, nullptr), cudaErrorInvalidValue);
  td.readMode = cudaReadModeNormalizedFloat;
  EXPECT_CUDA(cudaCreateTextureObject(&tex, &res, &td, nullptr));
  EXPECT_CUDA(cudaDestroyTextureObject(tex));
  cudaGetLastError();
  ASSERT_CUDA(cudaFreeArray(arr));
}

// ---- surfaces -------------------------------------------------------------------

constexpr int kSW = 4;
constexpr int kSH = 3;

class Surface {
 public:
  explicit Surface(unsigned int flags = cudaArraySurfaceLoadStore) {
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
    EXPECT_CUDA(cudaMallocArray(&array_, &desc, kSW, kSH, flags));
    std::vector<float4> init(kSW * kSH, make_float4(-1, -1, -1, -1));
    EXPECT_CUDA(cudaMemcpy2DToArray(array_, 0, 0, init.data(), kSW * sizeof(float4),
                                    kSW * sizeof(float4), kSH, cudaMemcpyHostToDevice));
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = array_;
    created_ = cudaCreateSurfaceObject(&surf_, &res);
  }
  ~Surface() {
    cudaDestroySurfaceObject(surf_);
    cudaFreeArray(array_);
  }
  cudaError_t created() const { return created_; }
  cudaSurfaceObject_t get() const { return surf_; }
  std::vector<float4> contents() const {
    std::vector<float4> v(kSW * kSH);
    EXPECT_CUDA(cudaMemcpy2DFromArray(v.data(), kSW * sizeof(float4), array_, 0, 0,
                                      kSW * sizeof(float4), kSH, cudaMemcpyDeviceToHost));
    return v;
  }

 private:
  cudaArray_t array_ = nullptr;
  cudaSurfaceObject_t surf_ = 0;
  cudaError_t created_ = cudaErrorUnknown;
};

__global__ void writeSurface(cudaSurfaceObject_t s, int xBytes, int y, int mode, float value) {
  surf2Dwrite(make_float4(value, value, value, value), s, xBytes, y,
              static_cast<cudaSurfaceBoundaryMode>(mode));
}

__global__ void readSurface(cudaSurfaceObject_t s, int xBytes, int y, int mode, float4* out) {
  out[0] = surf2Dread<float4>(s, xBytes, y, static_cast<cudaSurfaceBoundaryMode>(mode));
}

__global__ void fillSurface(cudaSurfaceObject_t s) {
  const int x = static_cast<int>(threadIdx.x), y = static_cast<int>(blockIdx.x);
  surf2Dwrite(make_float4(x, y, x + y, 1.0f), s, x * static_cast<int>(sizeof(float4)), y);
}

TEST_F(CudaTest, SurfaceWritesAreByteAddressed) {
  Surface surf;
  ASSERT_CUDA(surf.created());
  ZVK_LAUNCH(fillSurface, kSH, kSW, 0, 0)(surf.get());
  ASSERT_CUDA(cudaDeviceSynchronize());
  const auto v = surf.contents();
  for (int y = 0; y < kSH; ++y)
    for (int x = 0; x < kSW; ++x) {
      const float4 e = v[y * kSW + x];
      EXPECT_EQ(e.x, x);
      EXPECT_EQ(e.y, y);
      EXPECT_EQ(e.z, x + y);
    }
}

__global__ void sampleIntoSurface(cudaTextureObject_t t, cudaSurfaceObject_t s) {
  const int x = static_cast<int>(threadIdx.x), y = static_cast<int>(blockIdx.x);
  const float v = tex2D<float>(t, x + 0.5f, y + 0.5f);
  surf2Dwrite(make_float4(v, v, v, v), s, x * static_cast<int>(sizeof(float4)), y);
}

// What a launch moves is counted from the images its kernel touches, each
// once whole however many threads, blocks and OS threads touch it, whichever
// fetch path serves it.
TEST_F(CudaTest, LaunchesCountTheImagesTheirKernelsTouchOnceEach) {
  Surface surf;
  ASSERT_CUDA(surf.created());
  const size_t textureBytes = kW * kH * sizeof(float), surfaceBytes = kSW * kSH * sizeof(float4);
  for (cudaTextureFilterMode filter : {cudaFilterModeLinear, cudaFilterModePoint}) {
    Texture tex(filter, cudaAddressModeClamp, false);
    cudaStandInResetCounters();
    ZVK_LAUNCH(sampleIntoSurface, kSH, kSW, 0, 0)(tex.get(), surf.get());
    DeviceBuffer<float4> out(1);
    ZVK_LAUNCH(readSurface, 1, 1, 0, 0)(surf.get(), 0, 0, cudaBoundaryModeTrap, out.get());
    ASSERT_CUDA(cudaDeviceSynchronize());
    cudaStandInCounters c{};
    ASSERT_CUDA(cudaStandInGetCounters(&c));
    EXPECT_EQ(c.kernelBytesRead, textureBytes + surfaceBytes) << "filter " << filter;
    EXPECT_EQ(c.kernelBytesWritten, surfaceBytes) << "filter " << filter;
  }
}

struct BoundaryCase {
  const char* name;
  cudaSurfaceBoundaryMode mode;
  int xBytes, y;
  bool write;
  cudaError_t syncResult;
  int changedIndex;  // element that must hold the written value, -1 for none
};

class SurfaceBoundary : public CudaTest, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(SurfaceBoundary, OutOfRangeAccessFollowsTheMode) {
  const BoundaryCase c = GetParam();
  Surface surf;
  ASSERT_CUDA(surf.created());
  DeviceBuffer<float4> out(1);
  ASSERT_CUDA(cudaMemset(out.get(), 0x7F, sizeof(float4)));
  if (c.write) {
    ZVK_LAUNCH(writeSurface, 1, 1, 0, 0)(surf.get(), c.xBytes, c.y, c.mode, 9.0f);
  } else {
    ZVK_LAUNCH(readSurface, 1, 1, 0, 0)(surf.get(), c.xBytes, c.y, c.mode, out.get());
  }
  EXPECT_EQ(cudaDeviceSynchronize(), c.syncResult);
  ASSERT_CUDA(cudaDeviceReset());
  const auto v = surf.contents();
  for (int k = 0; k < kSW * kSH; ++k)
    EXPECT_EQ(v[k].x, k == c.changedIndex ? 9.0f : -1.0f) << "element " << k;
  if (!c.write && c.syncResult == cudaSuccess) {
    const float4 r = out.download()[0];
    EXPECT_EQ(r.x, c.mode == cudaBoundaryModeZero ? 0.0f : -1.0f);
  }
}

constexpr int kRow = kSW * static_cast<int>(sizeof(float4));

INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceBoundary,
    ::testing::Values(
        BoundaryCase{"trap_write_right", cudaBoundaryModeTrap, kRow, 0, true, cudaErrorIllegalAddress, -1},
        BoundaryCase{"trap_write_left", cudaBoundaryModeTrap, -16, 1, true, cudaErrorIllegalAddress, -1},
        BoundaryCase{"trap_write_partial", cudaBoundaryModeTrap, kRow - 8, 1, true,
                     cudaErrorIllegalAddress, -1},
        BoundaryCase{"trap_read_below", cudaBoundaryModeTrap, 0, kSH, false, cudaErrorIllegalAddress, -1},
        BoundaryCase{"trap_inside", cudaBoundaryModeTrap, 16, 2, true, cudaSuccess, 2 * kSW + 1},
        BoundaryCase{"clamp_write_right", cudaBoundaryModeClamp, kRow + 48, 1, true, cudaSuccess,
                     1 * kSW + kSW - 1},
        BoundaryCase{"clamp_write_above", cudaBoundaryModeClamp, 16, -4, true, cudaSuccess, 1},
        BoundaryCase{"clamp_read", cudaBoundaryModeClamp, -64, 9, false, cudaSuccess, -1},
        BoundaryCase{"zero_write", cudaBoundaryModeZero, kRow, 0, true, cudaSuccess, -1},
        BoundaryCase{"zero_read", cudaBoundaryModeZero, 0, -1, false, cudaSuccess, -1}),
    [](const ::testing::TestParamInfo<BoundaryCase>& i) { return std::string(i.param.name); });

TEST_F(CudaTest, SurfacesNeedLoadStoreArrays) {
  Surface plain(cudaArrayDefault);
  EXPECT_EQ(plain.created(), cudaErrorInvalidValue);
  cudaGetLastError();
}

// ---- image sizes a GPU refuses ------------------------------------------------------

struct ArraySizeCase {
  const char* name;
  size_t width, height;
  unsigned int flags;
  bool allowed;
};

class ArraySize : public CudaTest, public ::testing::WithParamInterface<ArraySizeCase> {};

TEST_P(ArraySize, FollowsTheDeviceLimits) {
  const ArraySizeCase& c = GetParam();
  const cudaChannelFormatDesc desc = cudaCreateChannelDesc<unsigned char>();
  cudaArray_t array = nullptr;
  EXPECT_EQ(cudaMallocArray(&array, &desc, c.width, c.height, c.flags),
            c.allowed ? cudaSuccess : cudaErrorInvalidValue);
  EXPECT_EQ(array != nullptr, c.allowed);
  cudaFreeArray(array);
  cudaGetLastError();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ArraySize,
    ::testing::Values(ArraySizeCase{"widest_2d", 131072, 1, cudaArrayDefault, true},
                      ArraySizeCase{"too_wide_2d", 131073, 1, cudaArrayDefault, false},
                      ArraySizeCase{"tallest_2d", 1, 65536, cudaArraySurfaceLoadStore, true},
                      ArraySizeCase{"too_tall_2d", 1, 65537, cudaArraySurfaceLoadStore, false},
                      ArraySizeCase{"widest_gather", 32768, 1, cudaArrayTextureGather, true},
                      ArraySizeCase{"too_wide_gather", 32769, 1, cudaArrayTextureGather, false},
                      ArraySizeCase{"widest_1d", 131072, 0, cudaArrayDefault, true},
                      ArraySizeCase{"too_wide_1d", 131073, 0, cudaArrayDefault, false},
                      ArraySizeCase{"widest_1d_surface", 32768, 0, cudaArraySurfaceLoadStore, true},
                      ArraySizeCase{"too_wide_1d_surface", 32769, 0, cudaArraySurfaceLoadStore, false}),
    [](const ::testing::TestParamInfo<ArraySizeCase>& i) { return std::string(i.param.name); });

// A texture on pitched memory may be as wide as one on an array, but less tall.
TEST_F(CudaTest, PitchedTexturesFollowTheDeviceLimits) {
  constexpr size_t kTallest = 65000;
  DeviceBuffer<unsigned char> column(kTallest + 1);
  cudaResourceDesc res{};
  res.resType = cudaResourceTypePitch2D;
  res.res.pitch2D.devPtr = column.get();
  res.res.pitch2D.desc = cudaCreateChannelDesc<unsigned char>();
  res.res.pitch2D.width = 1;
  res.res.pitch2D.pitchInBytes = 1;
  cudaTextureDesc td{};
  td.readMode = cudaReadModeElementType;
  for (const auto& [height, allowed] : {std::pair<size_t, bool>{kTallest, true}, {kTallest + 1, false}}) {
    res.res.pitch2D.height = height;
    cudaTextureObject_t tex = 0;
    EXPECT_EQ(cudaCreateTextureObject(&tex, &res, &td, nullptr), allowed ? cudaSuccess : cudaErrorInvalidValue)
        << height << " rows";
    if (tex != 0) cudaDestroyTextureObject(tex);
    cudaGetLastError();
  }
}

// ---- handles that are not (or no longer) objects ---------------------------------

__global__ void useTexture(cudaTextureObject_t t, float* out) { out[0] = tex2D<float>(t, 0.5f, 0.5f); }
__global__ void useSurface(cudaSurfaceObject_t s) { surf2Dwrite(1.0f, s, 0, 0); }

enum class Handle { DestroyedTexture, ZeroTexture, DestroyedSurface, ZeroSurface, TextureAsSurface };

class BadHandle : public CudaTest, public ::testing::WithParamInterface<Handle> {};

TEST_P(BadHandle, UseIsAKernelFault) {
  Texture tex(cudaFilterModePoint, cudaAddressModeClamp, false);
  Surface surf;
  ASSERT_CUDA(surf.created());
  // A second pair, destroyed, whose handles must stay invalid even though
  // their slots may be reused by the objects above.
  cudaTextureObject_t deadTex;
  cudaSurfaceObject_t deadSurf;
  {
    Texture t2(cudaFilterModePoint, cudaAddressModeClamp, false);
    Surface s2;
    deadTex = t2.get();
    deadSurf = s2.get();
  }
  Texture reuse(cudaFilterModePoint, cudaAddressModeClamp, false);
  DeviceBuffer<float> out(1);
  switch (GetParam()) {
    case Handle::DestroyedTexture:
      ZVK_LAUNCH(useTexture, 1, 1, 0, 0)(deadTex, out.get());
      break;
    case Handle::ZeroTexture:
      ZVK_LAUNCH(useTexture, 1, 1, 0, 0)(0ull, out.get());
      break;
    case Handle::DestroyedSurface:
      ZVK_LAUNCH(useSurface, 1, 1, 0, 0)(deadSurf);
      break;
    case Handle::ZeroSurface:
      ZVK_LAUNCH(useSurface, 1, 1, 0, 0)(0ull);
      break;
    case Handle::TextureAsSurface:
      ZVK_LAUNCH(useSurface, 1, 1, 0, 0)(tex.get());
      break;
  }
  EXPECT_EQ(cudaDeviceSynchronize(), cudaErrorIllegalAddress);
  ASSERT_CUDA(cudaDeviceReset());
  // Working handles still work after the reset.
  ZVK_LAUNCH(useTexture, 1, 1, 0, 0)(tex.get(), out.get());
  EXPECT_CUDA(cudaDeviceSynchronize());
  EXPECT_FLOAT_EQ(out.download()[0], texelValue(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BadHandle,
                         ::testing::Values(Handle::DestroyedTexture, Handle::ZeroTexture,
                                           Handle::DestroyedSurface, Handle::ZeroSurface,
                                           Handle::TextureAsSurface),
                         [](const ::testing::TestParamInfo<Handle>& i) {
                           switch (i.param) {
                             case Handle::DestroyedTexture: return std::string("DestroyedTexture");
                             case Handle::ZeroTexture: return std::string("ZeroTexture");
                             case Handle::DestroyedSurface: return std::string("DestroyedSurface");
                             case Handle::ZeroSurface: return std::string("ZeroSurface");
                             case Handle::TextureAsSurface: return std::string("TextureAsSurface");
                           }
                           return std::string("Unknown");
                         });

TEST_F(CudaTest, ObjectCountersFollowCreateAndDestroy) {
  cudaStandInCounters before{}, during{}, after{};
  ASSERT_CUDA(cudaStandInGetCounters(&before));
  {
    Texture t(cudaFilterModeLinear, cudaAddressModeClamp, false);
    Surface s;
    ASSERT_CUDA(cudaStandInGetCounters(&during));
  }
  ASSERT_CUDA(cudaStandInGetCounters(&after));
  EXPECT_EQ(during.textureObjectsAlive - before.textureObjectsAlive, 1);
  EXPECT_EQ(during.surfaceObjectsAlive - before.surfaceObjectsAlive, 1);
  EXPECT_EQ(after.textureObjectsAlive, before.textureObjectsAlive);
  EXPECT_EQ(after.surfaceObjectsAlive, before.surfaceObjectsAlive);
  EXPECT_EQ(cudaDestroyTextureObject(12345ull << 32 | 7), cudaErrorInvalidValue);
  cudaGetLastError();
}

}  // namespace
