// A wait for the stream that fails must not end a frame while work queued
// for it still reads or writes the frame's memory: the host waits for the
// device, then fails the frame with the error. Seen through the real
// plug-in with every module on (a long queue of kernels before the output's
// download) and through the test plug-ins at each place the host waits.
#include <cuda_runtime.h>
#include <cuda_standin/control.h>

#include <cmath>
#include <cstdlib>

#include "TestSupport.h"
#include "ofxGPURender.h"

namespace ofxhost::test {
namespace {

struct WaitCase {
  const char* name;
  std::string plugin;
  std::vector<std::pair<std::string, ParamValue>> edits;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class FailedWait : public ::testing::TestWithParam<WaitCase> {
 protected:
  void SetUp() override {
    // What the real plug-in writes for its user lands in the test's folder.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) setenv(name, scratch.path().c_str(), 1);
  }
  void TearDown() override { cudaStandInClearFailures(); }
  Scratch scratch;
};

TEST_P(FailedWait, FailsTheFrameOnceTheQueuedWorkIsDone) {
  const WaitCase& c = GetParam();
  std::unique_ptr<Bundle> bundle = Bundle::open(c.plugin.empty() ? std::string(SORVELANE_BUNDLE) : kBundle);
  Plugin& plugin = c.plugin.empty() ? bundle->plugin() : bundle->plugin(c.plugin);
  std::unique_ptr<Instance> fx = plugin.createInstance(kOfxImageEffectContextFilter);
  for (const auto& e : c.edits) fx->setValue(e.first, e.second);
  // Large enough that the output's download lands in memory of its own,
  // which is handed back to the system when freed.
  const RgbaImage source = makeTestImage({640, 360, false});
  RenderContext context;
  ASSERT_EQ(cudaStandInFailCall("cudaStreamSynchronize", 1, cudaErrorLaunchFailure), cudaSuccess);
  RenderResult failed = fx->render(context, {}, {{"Source", &source}});
  EXPECT_EQ(statusName(failed.status), "kOfxStatGPURenderFailed");
  EXPECT_NE(failed.messageText().find("cudaErrorLaunchFailure"), std::string::npos) << failed.summary();
  EXPECT_TRUE(failed.output.empty());
  // Nothing of the failed frame is still running: the next one, on the
  // same stream and buffers, renders whole.
  RenderResult next = fx->render(context, {}, {{"Source", &source}});
  ASSERT_TRUE(next.ok()) << next.summary();
  for (std::size_t i = 0; i < next.output.pixels.size(); ++i) {
    ASSERT_TRUE(std::isfinite(next.output.pixels[i])) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedWait,
    ::testing::Values(WaitCase{"EveryModuleOfTheProduct",
                               "",
                               {{"diffusion_enabled", true},
                                {"freqSep_enabled", true},
                                {"halation_enabled", true},
                                {"grain_enabled", true}}},
                      // The wait after the render action, before the download.
                      WaitCase{"AfterTheRenderAction", kRender, {}},
                      // The wait before the render action of a plug-in without streams.
                      WaitCase{"BeforeARenderWithoutTheStream", kCudaNoStream, {{"leaveQueued", true}}}),
    [](const ::testing::TestParamInfo<WaitCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ofxhost::test
