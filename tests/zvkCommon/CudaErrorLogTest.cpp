// checkCuda and its log entries.
#include "CudaErrorLog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "TestSupport.h"
#include "platform/DocumentsFolder.h"

namespace {

using CudaErrorLogTest = zvktest::TempHome;

// ctime's layout, written out independently of ctime.
std::string localTimeText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return text;
}

// The clock checkCuda reads (time() may lag it by a tick at a second's edge).
std::time_t nowSeconds() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

TEST_F(CudaErrorLogTest, EntryLayout) {
  const std::time_t when = 1800000000;  // a fixed instant
  const std::string expected = "CUDA ERROR Sorvelane [" + localTimeText(when) +
                               "]: 2 cudaErrorMemoryAllocation > " +
                               cudaGetErrorString(cudaErrorMemoryAllocation) +
                               "\nIn file CudaHelperStruct_TexSurf on line 95.\n\n";
  EXPECT_EQ(cudaErrorLogEntry(cudaErrorMemoryAllocation, "CudaHelperStruct_TexSurf", 95, when), expected);
  EXPECT_EQ(localTimeText(when).size(), 24u);
}

TEST_F(CudaErrorLogTest, PrintsTheFileWithoutItsFolders) {
  const struct {
    const char* file;
    const char* printed;
  } cases[] = {
      {"C:\\build/sources\\processors\\cuda/x\\CudaKernel", "CudaKernel"},  // '/' then '\'
      {"/home/me/src/CudaKernel", "CudaKernel"},
      {"CudaKernel", "CudaKernel"},
      {"folder/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string entry = cudaErrorLogEntry(cudaErrorInvalidValue, c.file, 7, 0);
    EXPECT_NE(entry.find(std::string("\nIn file ") + c.printed + " on line 7.\n\n"), std::string::npos)
        << entry;
  }
}

TEST_F(CudaErrorLogTest, SuccessTouchesNoFile) {
  makeDocuments();
  checkCuda(cudaSuccess, "CudaKernel", 191);
  EXPECT_FALSE(std::filesystem::exists(logPath()));
}

TEST_F(CudaErrorLogTest, AppendsAfterEntriesOfEarlierRunsInCallOrder) {
  makeDocuments();
  const std::string earlier = "an entry of an earlier run\n\n";
  std::ofstream(logPath()) << earlier;

  const std::time_t before = nowSeconds();
  checkCuda(cudaErrorMemoryAllocation, "a/CudaKernel", 191);
  checkCuda(cudaErrorInvalidValue, "b\\CudaHelperStruct_GaussianFilter", 224);
  const std::time_t after = nowSeconds();

  const std::string log = readLog();
  ASSERT_EQ(log.compare(0, earlier.size(), earlier), 0) << log;
  const std::string added = log.substr(earlier.size());
  // Each entry carries the time of its own check; allow for a second ticking.
  bool matched = false;
  for (std::time_t t1 = before; t1 <= after && !matched; ++t1)
    for (std::time_t t2 = t1; t2 <= after && !matched; ++t2)
      matched = added == cudaErrorLogEntry(cudaErrorMemoryAllocation, "CudaKernel", 191, t1) +
                             cudaErrorLogEntry(cudaErrorInvalidValue, "CudaHelperStruct_GaussianFilter",
                                               224, t2);
  EXPECT_TRUE(matched) << added;
}

// Where the entry goes when the documents folder is not there: a missing
// folder is made; where none can be, the entry is printed on the standard
// error stream. The caller goes on in every case.
TEST_F(CudaErrorLogTest, AnEntryIsNeverLostAndNeverStopsTheCaller) {
  const struct {
    const char* what;
    std::function<void(const std::string& home)> prepare;
    bool inFile;
  } cases[] = {
      {"no documents folder", [](const std::string&) {}, true},
      {"no documents folder nor its parent",
       [](const std::string& home) {
         std::ofstream(home + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/deep/er/Docs\"\n";
       },
       true},
      {"a file where the folder should be", [](const std::string& home) { std::ofstream(home + "/Documents") << "x"; },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* leftover : {"/Documents", "/deep", "/config/user-dirs.dirs"})
      std::filesystem::remove_all(home + leftover);
    c.prepare(home);
    const std::string documents = ZVK::Platform::documentsFolder();

    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(checkCuda(cudaErrorMemoryAllocation, "a/CudaKernel", 191));
    const std::string printed = ::testing::internal::GetCapturedStderr();

    const std::string entryStart = "CUDA ERROR Sorvelane [";
    const std::string entryEnd = "cudaErrorMemoryAllocation > " + std::string(cudaGetErrorString(cudaErrorMemoryAllocation)) +
                                 "\nIn file CudaKernel on line 191.\n\n";
    std::ifstream in(documents + "/sorsor_cudaError.txt");
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string& entry = c.inFile ? logged : printed;
    EXPECT_EQ(entry.compare(0, entryStart.size(), entryStart), 0) << entry;
    EXPECT_NE(entry.find(entryEnd), std::string::npos) << entry;
    EXPECT_EQ(c.inFile ? printed : logged, "");
  }
}

// Without a home folder there is no log path: an entry is printed, and
// success, as always, touches nothing.
TEST_F(CudaErrorLogTest, WithoutAHomeTheEntryIsPrinted) {
  EXPECT_EQ(cudaErrorLogPath(""), "");
  EXPECT_EQ(cudaErrorLogPath(ZVK::Platform::documentsFolderFor("", "")), "");
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(appendCudaErrorLog("", cudaSuccess, "CudaKernel", 191));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(appendCudaErrorLog("", cudaErrorInvalidValue, "CudaKernel", 191));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("cudaErrorInvalidValue"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\nIn file CudaKernel on line 191.\n\n"), std::string::npos) << printed;
}

}  // namespace
