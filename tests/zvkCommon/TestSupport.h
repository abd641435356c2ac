#pragma once
// Shared pieces of the zvkCommon tests: a private home folder per test, and
// moving image data between the host and a TexSurf.
#include <cuda_runtime.h>
#include <cuda_standin/control.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CudaHelperStruct_TexSurf.h"
#include "TemporaryHome.h"

namespace zvktest {

// HOME and XDG_CONFIG_HOME point into a fresh temporary folder for the
// test's lifetime, so the error log and the user-dirs file are the test's own.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home + "/config");
    cudaStandInClearFailures();
    cudaGetLastError();
  }
  void TearDown() override { cudaStandInClearFailures(); }

  void makeDocuments() { std::filesystem::create_directories(home + "/Documents"); }
  std::string logPath() const { return home + "/Documents/sorsor_cudaError.txt"; }
  std::string readLog() const {
    std::ifstream in(logPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  sorvelane_test::TemporaryHome temporaryHome_{"home"};
  const std::string home = temporaryHome_.string();
};

// Uploads w*h texels of `channels` floats each (rows one after another).
inline void upload(TexSurf& image, const std::vector<float>& data) {
  const size_t rowBytes = static_cast<size_t>(image.width) * image.elementBytes();
  ASSERT_EQ(cudaMemcpy2DToArray(image.array, 0, 0, data.data(), rowBytes, rowBytes, image.height,
                                cudaMemcpyHostToDevice),
            cudaSuccess);
}

inline std::vector<float> download(const TexSurf& image) {
  const size_t rowBytes = static_cast<size_t>(image.width) * image.elementBytes();
  std::vector<float> data(rowBytes / sizeof(float) * image.height);
  EXPECT_EQ(cudaStreamSynchronize(image.stream), cudaSuccess);
  EXPECT_EQ(cudaMemcpy2DFromArray(data.data(), rowBytes, image.array, 0, 0, rowBytes, image.height,
                                  cudaMemcpyDeviceToHost),
            cudaSuccess);
  return data;
}

inline std::vector<float> randomData(size_t count, unsigned seed, float lo = 0.0f, float hi = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> v(count);
  for (float& x : v) x = dist(rng);
  return v;
}

inline cudaStandInCounters counters() {
  cudaStandInCounters c{};
  cudaStandInGetCounters(&c);
  return c;
}

}  // namespace zvktest
