// The figures a frame rendered through CUDA carries: the time the work its
// render action queued took on the stream (events recorded around the
// action) and, on a context's first frame, the device memory the frame left
// allocated; and the "CUDA stream:" line `ofxhost render --frames` prints.
#include <cuda_runtime.h>
#include <cuda_standin/control.h>

#include <regex>

#include "TestSupport.h"
#include "ofxGPURender.h"

namespace ofxhost::test {
namespace {

RgbaImage plain(int w, int h) { return RgbaImage(w, h, 0.25f, 0.5f, 0.75f, 1.0f); }

struct PathCase {
  const char* name;
  std::string plugin;
  bool cuda;
  bool timed;        // the render action timed on the stream
  bool firstFrameMemory;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class FiguresByPath : public ::testing::TestWithParam<PathCase> {};

// The events bracket the plug-in's work only when it queues it on the
// host's stream; device memory is read around any frame through CUDA.
TEST_P(FiguresByPath, EachPathCarriesWhatCanBeMeasuredOnIt) {
  const PathCase& c = GetParam();
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  std::unique_ptr<Instance> fx = bundle->plugin(c.plugin).createInstance(kOfxImageEffectContextFilter);
  if (c.plugin == kRender) fx->setValue("cpuFallback", true);
  const RgbaImage source = plain(40, 20);
  RenderContext context;
  RenderArgs args;
  args.gpu.cuda = c.cuda;
  RenderResult first = fx->render(context, args, {{"Source", &source}});
  ASSERT_TRUE(first.ok()) << first.summary();
  EXPECT_EQ(first.renderActionGpuMilliseconds.has_value(), c.timed);
  EXPECT_EQ(first.firstFrameFreeMemory.has_value(), c.firstFrameMemory);
  RenderResult second = fx->render(context, args, {{"Source", &source}});
  ASSERT_TRUE(second.ok()) << second.summary();
  EXPECT_EQ(second.renderActionGpuMilliseconds.has_value(), c.timed);
  EXPECT_FALSE(second.firstFrameFreeMemory.has_value()) << "only the context's first frame";
}

INSTANTIATE_TEST_SUITE_P(Cases, FiguresByPath,
                         ::testing::Values(PathCase{"CudaOnTheHostsStream", kRender, true, true, true},
                                           PathCase{"CudaOnThePluginsOwnStream", kCudaNoStream, true, false, true},
                                           PathCase{"Cpu", kRender, false, false, false}),
                         [](const ::testing::TestParamInfo<PathCase>& p) { return std::string(p.param.name); });

class Figures : public ::testing::Test {
 protected:
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  std::unique_ptr<Instance> fx = bundle->plugin(kRender).createInstance(kOfxImageEffectContextFilter);
  RgbaImage source = plain(37, 21);
};

// The test plug-in allocates nothing of its own: what its first frame
// leaves is the host's Source and Output buffers, and they stay for the
// frames after it.
TEST_F(Figures, TheFirstFrameLeavesTheStreamsBuffersAllocated) {
  RenderContext context;
  RenderResult r = fx->render(context, {}, {{"Source", &source}});
  ASSERT_TRUE(r.ok()) << r.summary();
  ASSERT_TRUE(r.firstFrameFreeMemory);
  EXPECT_EQ(r.firstFrameFreeMemory->before - r.firstFrameFreeMemory->after, 2 * source.bytes());
}

// Work the plug-in queues on the stream lies between the two events: a
// host function that sleeps 50 ms makes the span at least that.
TEST_F(Figures, TheTimeSpansTheWorkTheActionQueued) {
  fx->setValue("queuedWorkMs", 50);
  RenderContext context;
  RenderResult r = fx->render(context, {}, {{"Source", &source}});
  ASSERT_TRUE(r.ok()) << r.summary();
  ASSERT_TRUE(r.renderActionGpuMilliseconds);
  EXPECT_GE(*r.renderActionGpuMilliseconds, 50.0);
}

// A measurement the runtime refuses leaves its figure out, and the frame
// renders: the events are not the frame's work.
TEST_F(Figures, ARefusedMeasurementLeavesOnlyItsFigureOut) {
  RenderContext context;
  ASSERT_EQ(cudaStandInFailCall("cudaEventRecord", 1, cudaErrorLaunchFailure), cudaSuccess);
  RenderResult r = fx->render(context, {}, {{"Source", &source}});
  cudaStandInClearFailures();
  ASSERT_TRUE(r.ok()) << r.summary();
  EXPECT_FALSE(r.renderActionGpuMilliseconds);
  EXPECT_TRUE(r.firstFrameFreeMemory);
  EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "the refusal is not left for the plug-in to find";
}

// A frame that failed before its render action loaded no kernels and left
// nothing its stream keeps: the next frame is still the stream's first, and
// its figures say what a first frame leaves. One that failed after its
// action ran was the first.
struct FailedFirstCase {
  const char* name;
  const char* call;
  cudaError_t error;
  bool nextIsFirst;
};

void PrintTo(const FailedFirstCase& c, std::ostream* os) { *os << c.name; }

class FailedFirstFrame : public Figures, public ::testing::WithParamInterface<FailedFirstCase> {};

TEST_P(FailedFirstFrame, CountsAsTheFirstOnlyOnceItsActionRan) {
  const FailedFirstCase& c = GetParam();
  RenderContext context;
  ASSERT_EQ(cudaStandInFailCall(c.call, 1, c.error), cudaSuccess);
  RenderResult failed = fx->render(context, {}, {{"Source", &source}});
  cudaStandInClearFailures();
  ASSERT_FALSE(failed.ok());
  RenderResult next = fx->render(context, {}, {{"Source", &source}});
  ASSERT_TRUE(next.ok()) << next.summary();
  ASSERT_EQ(next.firstFrameFreeMemory.has_value(), c.nextIsFirst);
  if (c.nextIsFirst) {
    EXPECT_EQ(next.firstFrameFreeMemory->before - next.firstFrameFreeMemory->after, 2 * source.bytes());
  }
  RenderResult after = fx->render(context, {}, {{"Source", &source}});
  ASSERT_TRUE(after.ok()) << after.summary();
  EXPECT_FALSE(after.firstFrameFreeMemory.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedFirstFrame,
    ::testing::Values(FailedFirstCase{"OutOfMemoryBeforeItsAction", "cudaMalloc", cudaErrorMemoryAllocation, true},
                      FailedFirstCase{"ItsQueuedWorkFailed", "cudaStreamSynchronize", cudaErrorLaunchFailure, false}),
    [](const ::testing::TestParamInfo<FailedFirstCase>& p) { return std::string(p.param.name); });

std::string lastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  const std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

struct LineCase {
  const char* name;
  std::vector<std::string> options;
  bool steadyFrames;   // some frame after a stream's first
  std::string memory;  // what the device memory half says
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class StreamLine : public ::testing::TestWithParam<LineCase> {};

// The frames after each stream's first are timed apart from the first;
// 32x18 float RGBA in and out is 18 KiB a stream, whether the streams' first
// frames overlap or not.
TEST_P(StreamLine, FollowsTheClosingLine) {
  const LineCase& c = GetParam();
  Scratch s;
  std::vector<std::string> args = {"render", kBundle, "--plugin", kRender, "--size", "32x18", "-o", "o.%04d.exr"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  CliRun r = run(s, args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string ms = R"(\d+\.\d ms)";
  const std::string first = c.steadyFrames ? " after each stream's first, which took " + ms : "";
  EXPECT_TRUE(std::regex_match(lastLine(r.err), std::regex("CUDA stream: the render action's work took " + ms +
                                                            " a frame \\(min " + ms + ", max " + ms + "\\)" + first +
                                                            "; timed by events around it; device memory " + c.memory)))
      << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamLine,
    ::testing::Values(LineCase{"OneStream", {"--frames", "1-4", "--frames-in-flight", "1"}, true,
                               R"(18 KiB a stream \(what the first frame on the stream left allocated\))"},
                      LineCase{"TwoStreams", {"--frames", "1-4", "--frames-in-flight", "2"}, true,
                               R"(18 KiB a stream \(what the first frame on each of the 2 streams left allocated\))"},
                      LineCase{"OnlyFirstFrames", {"--frames", "1-2", "--frames-in-flight", "2"}, false,
                               R"(18 KiB a stream \(what the first frame on each of the 2 streams left allocated\))"}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

TEST(StreamLineOff, NoLineWithoutCuda) {
  Scratch s;
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "--size", "32x18", "--frames", "1-2", "--gpu", "none",
                     "--set", "cpuFallback=on", "-o", "o.%04d.exr"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("CUDA stream:"), std::string::npos) << r.err;
  EXPECT_EQ(lastLine(r.err).rfind("rendered 2 frames", 0), 0u) << r.err;
}

}  // namespace
}  // namespace ofxhost::test
