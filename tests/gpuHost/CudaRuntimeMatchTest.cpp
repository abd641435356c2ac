// Which bundle each host can hand CUDA streams and memory: ofxhost (the CPU
// stand-in) only bundles built for the stand-in, ofxhost-cuda only bundles
// built by nvcc. Built once against each host library.
#include <gtest/gtest.h>

#include "CudaRuntimeMatch.h"
#include "ofxhost/ofxhost.h"

namespace {

#ifdef OFXHOST_REAL_CUDA
constexpr bool kRealCuda = true;
#else
constexpr bool kRealCuda = false;
#endif

struct BundleCase {
  const char* name;
  const char* bundle;
  const char* binary;
  bool gpuCode;           // built by nvcc
  const char* standInHost;  // what ofxhost says of it ("" : it can render it)
  const char* gpuHost;      // what ofxhost-cuda says of it
};

const BundleCase kCases[] = {
    {"StandInBundle", SORVELANE_BUNDLE, SORVELANE_BUNDLE "/Contents/Linux-x86-64/Sorvelane.ofx", false, "",
     "is built for the CPU stand-in of the CUDA runtime, not for a GPU: render it with ofxhost"},
    {"NvccBundle", SORVELANE_NVCC_BUNDLE, SORVELANE_NVCC_BUNDLE "/Contents/Linux-x86-64/Sorvelane.ofx", true,
     "holds GPU code and its own CUDA runtime, which cannot use the CPU stand-in's memory and streams that "
     "ofxhost hands out: render it with ofxhost-cuda on a machine with an NVIDIA GPU",
     ""},
};

void PrintTo(const BundleCase& c, std::ostream* os) { *os << c.name; }

class CudaRuntimeMatch : public ::testing::TestWithParam<BundleCase> {};

TEST_P(CudaRuntimeMatch, EachHostDrivesOnlyTheBundleOfItsRuntime) {
  const BundleCase& c = GetParam();
  EXPECT_EQ(ofxhost::holdsGpuCode(c.binary), c.gpuCode);
  auto bundle = ofxhost::Bundle::open(c.bundle);
  ASSERT_FALSE(bundle->plugins().empty());
  const std::string said = bundle->plugin().cudaRuntimeMismatch();
  const std::string expected = kRealCuda ? c.gpuHost : c.standInHost;
  if (expected.empty()) {
    EXPECT_EQ(said, "");
  } else {
    EXPECT_EQ(said, std::string(c.binary) + " " + expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Bundles, CudaRuntimeMatch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BundleCase>& p) { return std::string(p.param.name); });

TEST(CudaRuntimeMatchElf, AFileThatIsNoElfHoldsNoGpuCode) {
  EXPECT_FALSE(ofxhost::holdsGpuCode(__FILE__));
  EXPECT_FALSE(ofxhost::holdsGpuCode("/nonexistent/Sorvelane.ofx"));
}

}  // namespace
