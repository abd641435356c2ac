// CUDA failures inside the helpers: each one reaches the error log with its
// header's name and line, the caller learns of it, and no kernel is launched
// through a handle or pointer that does not exist.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "CudaErrorLog.h"
#include "CudaHelperStruct_GaussianFilter.h"
#include "CudaHelperStruct_LanczosFilter.h"
#include "CudaHelperStruct_TexSurf.h"
#include "TestSupport.h"

namespace {

class HelperFailureTest : public zvktest::TempHome {
 protected:
  void SetUp() override {
    zvktest::TempHome::SetUp();
    makeDocuments();
  }

  // "file on line" of every entry, in the order they were written.
  std::vector<std::string> loggedPlaces() const {
    const std::string log = readLog();
    std::vector<std::string> places;
    const std::regex entry(
        R"(CUDA ERROR Sorvelane \[[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\]: (\d+) (\w+) > [^\n]*\nIn file (\w+) on line (\d+)\.\n\n)");
    size_t consumed = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it) {
      EXPECT_EQ(static_cast<size_t>(it->position()), consumed) << "unexpected text in the log:\n" << log;
      consumed = it->position() + it->length();
      places.push_back((*it)[3].str() + ":" + (*it)[4].str() + " " + (*it)[2].str());
    }
    EXPECT_EQ(consumed, log.size()) << log;
    return places;
  }
};

using Places = std::vector<std::string>;

TEST_F(HelperFailureTest, ATexSurfThatCannotBeCreatedIsWhollyDestroyedAndSaysSo) {
  const struct {
    const char* call;
    const char* logged;
  } cases[] = {
      {"cudaMallocArray", "CudaHelperStruct_TexSurf:95 cudaErrorMemoryAllocation"},
      {"cudaCreateTextureObject", "CudaHelperStruct_TexSurf:111 cudaErrorMemoryAllocation"},
      {"cudaCreateSurfaceObject", "CudaHelperStruct_TexSurf:113 cudaErrorMemoryAllocation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    std::filesystem::remove(logPath());
    ASSERT_EQ(cudaStandInFailCall(c.call, 1, cudaErrorMemoryAllocation), cudaSuccess);
    TexSurf image(16, 8, 0, 4);
    EXPECT_FALSE(image.valid());
    EXPECT_EQ(image.array, nullptr);
    EXPECT_EQ(image.texture, 0u);
    EXPECT_EQ(image.surface, 0u);
    EXPECT_EQ(zvktest::counters().arrayBytesOutstanding, 0u);
    EXPECT_EQ(zvktest::counters().textureObjectsAlive, 0);
    EXPECT_EQ(loggedPlaces(), Places{c.logged});
    // A later create works and makes a usable image.
    EXPECT_TRUE(image.create());
    EXPECT_TRUE(image.valid());
  }
}

TEST_F(HelperFailureTest, FiltersWithAMissingImageLaunchNothing) {
  TexSurf x(64, 64, 0, 4);
  ASSERT_TRUE(x.valid());
  // The eighth-size intermediate is the last of the eight images a filter makes.
  ASSERT_EQ(cudaStandInFailCall("cudaMallocArray", 8, cudaErrorMemoryAllocation), cudaSuccess);
  GaussianFilter gaussian(0, 64, 64, 4, 100.0f);
  EXPECT_FALSE(gaussian.valid());
  ASSERT_EQ(cudaStandInFailCall("cudaCreateSurfaceObject", 2, cudaErrorMemoryAllocation), cudaSuccess);
  LanczosFilter lanczos(0, 64, 64, 4, 2.0f);
  EXPECT_FALSE(lanczos.valid());

  cudaStandInResetCounters();
  EXPECT_FALSE(gaussian.apply(&x));
  EXPECT_FALSE(gaussian.apply(&x, &x));
  EXPECT_FALSE(gaussian.blurInPlace());
  EXPECT_FALSE(lanczos.apply(&x));
  EXPECT_EQ(zvktest::counters().launches, 0u);
  EXPECT_EQ(zvktest::counters().launchesRefused, 0u);
  EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);  // no device fault either
  EXPECT_EQ(loggedPlaces(), (Places{"CudaHelperStruct_TexSurf:95 cudaErrorMemoryAllocation",
                                    "CudaHelperStruct_TexSurf:113 cudaErrorMemoryAllocation"}));

  // A sigma that needs no eighth level works with what exists; re-allocating
  // brings the missing image back.
  EXPECT_TRUE(gaussian.setSigma(3.0f));
  EXPECT_TRUE(gaussian.valid());
  EXPECT_TRUE(gaussian.apply(&x));
  EXPECT_TRUE(lanczos.allocate());
  EXPECT_TRUE(lanczos.apply(&x));
}

TEST_F(HelperFailureTest, WeightsThatCannotBeUploadedStopTheBlur) {
  TexSurf x(32, 32, 0, 1);
  GaussianFilter filter(0, 32, 32, 1, 3.0f);
  ASSERT_TRUE(filter.valid());

  ASSERT_EQ(cudaStandInFailCall("cudaMalloc", 1, cudaErrorMemoryAllocation), cudaSuccess);
  EXPECT_FALSE(filter.setSigma(0.5f));
  EXPECT_FALSE(filter.valid());
  EXPECT_EQ(filter.deviceWeights, nullptr);
  ASSERT_EQ(cudaStandInFailCall("cudaMemcpy", 1, cudaErrorInvalidValue), cudaSuccess);
  EXPECT_FALSE(filter.setSigma(0.6f));
  EXPECT_FALSE(filter.valid());

  cudaStandInResetCounters();
  EXPECT_FALSE(filter.apply(&x));
  EXPECT_EQ(zvktest::counters().launches, 0u);

  EXPECT_TRUE(filter.setSigma(0.7f));  // frees the table that was not filled, makes a new one
  EXPECT_TRUE(filter.apply(&x));
  EXPECT_EQ(loggedPlaces(), (Places{"CudaHelperStruct_GaussianFilter:224 cudaErrorMemoryAllocation",
                                    "CudaHelperStruct_GaussianFilter:225 cudaErrorInvalidValue"}));
}

// A refused launch inside an application surfaces at its last-error check.
TEST_F(HelperFailureTest, LaunchErrorsReachTheLogAtTheApplicationsCheck) {
  TexSurf a(48, 40, 0, 4), b(48, 40, 0, 4);
  GaussianFilter gaussian(0, 48, 40, 4, 30.0f);
  LanczosFilter lanczos(0, 48, 40, 4, 2.0f);
  ASSERT_TRUE(gaussian.valid() && lanczos.valid());
  const struct {
    const char* what;
    bool (*apply)(GaussianFilter&, LanczosFilter&, TexSurf&, TexSurf&);
    const char* logged;
  } cases[] = {
      {"in place", [](GaussianFilter& g, LanczosFilter&, TexSurf& x, TexSurf&) { return g.apply(&x); },
       "CudaHelperStruct_GaussianFilter:255 cudaErrorLaunchOutOfResources"},
      {"into", [](GaussianFilter& g, LanczosFilter&, TexSurf& x, TexSurf& y) { return g.apply(&x, &y); },
       "CudaHelperStruct_GaussianFilter:264 cudaErrorLaunchOutOfResources"},
      {"lanczos", [](GaussianFilter&, LanczosFilter& l, TexSurf& x, TexSurf&) { return l.apply(&x); },
       "CudaHelperStruct_LanczosFilter:121 cudaErrorLaunchOutOfResources"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(logPath());
    ASSERT_EQ(cudaStandInFailCall("cudaLaunchKernel", 2, cudaErrorLaunchOutOfResources), cudaSuccess);
    cudaStandInResetCounters();
    EXPECT_FALSE(c.apply(gaussian, lanczos, a, b));
    EXPECT_EQ(zvktest::counters().launchesRefused, 1u);
    EXPECT_GE(zvktest::counters().launches, 2u);  // the rest of the sequence still ran
    EXPECT_EQ(loggedPlaces(), Places{c.logged});
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);  // the check cleared it
  }
}

TEST_F(HelperFailureTest, TwoErrorsInOneFrameGiveTwoEntriesInCallOrder) {
  TexSurf x(32, 32, 0, 4);
  GaussianFilter blur(0, 32, 32, 4, 5.0f);
  ASSERT_TRUE(blur.valid());
  // A failed image rebuild, then a refused launch in the next blur.
  ASSERT_EQ(cudaStandInFailCall("cudaMallocArray", 1, cudaErrorMemoryAllocation), cudaSuccess);
  TexSurf rebuilt(32, 32, 0, 4);
  ASSERT_EQ(cudaStandInFailCall("cudaLaunchKernel", 1, cudaErrorInvalidConfiguration), cudaSuccess);
  blur.apply(&x);
  EXPECT_EQ(loggedPlaces(), (Places{"CudaHelperStruct_TexSurf:95 cudaErrorMemoryAllocation",
                                    "CudaHelperStruct_GaussianFilter:255 cudaErrorInvalidConfiguration"}));
}

// Without a documents folder, or with none that can be made, a failing
// helper is left failed but whole, and its entry is kept.
TEST_F(HelperFailureTest, AMissingDocumentsFolderLeavesTheHelperFailedAndTheEntryKept) {
  for (bool folderCanBeMade : {true, false}) {
    SCOPED_TRACE(folderCanBeMade ? "folder made" : "entry printed");
    std::filesystem::remove_all(home + "/Documents");
    if (!folderCanBeMade) std::ofstream(home + "/Documents") << "not a folder";
    ASSERT_EQ(cudaStandInFailCall("cudaMallocArray", 1, cudaErrorMemoryAllocation), cudaSuccess);
    std::unique_ptr<TexSurf> image;
    ::testing::internal::CaptureStderr();
    ASSERT_NO_THROW(image = std::make_unique<TexSurf>(8, 8, nullptr, 4));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(image->valid());
    EXPECT_EQ(zvktest::counters().arrayBytesOutstanding, 0u);
    const std::string entry = folderCanBeMade ? readLog() : printed;
    EXPECT_NE(entry.find("cudaErrorMemoryAllocation"), std::string::npos) << entry;
    EXPECT_NE(entry.find("In file CudaHelperStruct_TexSurf on line 95."), std::string::npos) << entry;
    std::filesystem::remove_all(home + "/Documents");
  }
}

}  // namespace
