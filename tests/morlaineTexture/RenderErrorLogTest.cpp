// A frame whose CUDA calls fail ends the same whether or not the user has a
// documents folder for the error log: the log never decides a render.
#include <cuda_standin/control.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "InstanceFixture.h"
#include "ofxhost/Render.h"
#include "ofxhost/RgbaImage.h"

namespace {

using sorvelane_test::SorvelaneInstanceTest;
namespace fs = std::filesystem;

class RenderErrorLogTest : public SorvelaneInstanceTest {
protected:
  // A diffusion frame on a stream the plug-in has no record for yet, whose
  // third image allocation (the first of the diffusion cascade) fails. A
  // pass-through frame would not ask for the record's images at all.
  ofxhost::RenderResult renderWithAFailedAllocation() {
    instance().setValue("diffusion_enabled", true);
    ofxhost::RenderContext freshStream;
    EXPECT_EQ(cudaStandInFailCall("cudaMallocArray", 3, cudaErrorMemoryAllocation), cudaSuccess);
    const ofxhost::RenderResult result = instance().render(freshStream, {}, {{"Source", &source_}});
    cudaStandInClearFailures();
    return result;
  }
  fs::path documents() const { return dataHome_ / "Documents"; }
  std::string logText() const {
    std::ifstream in(documents() / "sorsor_cudaError.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  ofxhost::RgbaImage source_ = ofxhost::makeTestImage({16, 16, false});
};

TEST_F(RenderErrorLogTest, AMissingDocumentsFolderDoesNotDecideTheRender) {
  fs::create_directories(documents());
  const ofxhost::RenderResult withFolder = renderWithAFailedAllocation();
  ASSERT_NE(logText().find("cudaErrorMemoryAllocation"), std::string::npos);

  const struct {
    const char* what;
    bool folderCanBeMade;
  } cases[] = {{"no documents folder: it is made", true}, {"a file in its place: the entry is printed", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(documents());
    if (!c.folderCanBeMade) std::ofstream(documents()) << "not a folder";
    ::testing::internal::CaptureStderr();
    const ofxhost::RenderResult result = renderWithAFailedAllocation();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.status, withFolder.status) << result.summary();
    EXPECT_NE(result.status, kOfxStatFailed) << result.summary();
    const std::string entry = c.folderCanBeMade ? logText() : printed;
    EXPECT_NE(entry.find("cudaErrorMemoryAllocation"), std::string::npos) << entry;
  }
}

} // namespace
