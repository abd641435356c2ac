// The render path: CUDA render actions, device images, buffer reuse and failures.
#include <cuda_runtime.h>
#include <cuda_standin/control.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <functional>

#include "TestSupport.h"
#include "ofxGPURender.h"

namespace ofxhost::test {
namespace {

// Every pixel different, every channel different, some outside [0, 1].
RgbaImage patterned(int w, int h) {
  RgbaImage image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float* p = image.at(x, y);
      // The red and green channels are x/w and y/h, so they run from 0 up to just under 1 across
      // the image. Blue is ((7x + 3y) mod 11)/5 − 0.5, which ranges over [−0.5, 1.5]; for example
      // x=3, y=2 gives 27 mod 11 = 5 and so 0.5. Alpha steps through 0.25, 0.5, 0.75 and 1.0 along
      // the diagonals.
      p[0] = static_cast<float>(x) / w;
      p[1] = static_cast<float>(y) / h;
      p[2] = static_cast<float>((x * 7 + y * 3) % 11) / 5.0f - 0.5f;
      p[3] = 0.25f + static_cast<float>((x + y) % 4) / 4.0f;
    }
  }
  return image;
}

cudaStandInCounters counters() {
  cudaStandInCounters c{};
  cudaStandInGetCounters(&c);
  return c;
}

// Formats the pointer with %p so the expected log text spells the stream exactly as the plug-in's
// log lines are compared against it.
std::string pointerText(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

// Members are built in declaration order. fx dereferences bundle, so bundle must stay declared
// above fx or the fixture would call through a null pointer.
class Render : public ::testing::Test {
 protected:
  PluginRecords records;
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  std::unique_ptr<Instance> fx = bundle->plugin(kRender).createInstance(kOfxImageEffectContextFilter);
  RenderContext context;
  RgbaImage source = patterned(37, 21);  // not a multiple of the kernel's 16x16 blocks

  // Clears anything logged or probed while the member initialisers opened the bundle and created
  // the instance, so each test sees only its own renders.
  void SetUp() override { records.reset(); }
  // Drops any call or launch failures the test injected, so one test's failure cannot fire inside
  // a later test.
  void TearDown() override { cudaStandInClearFailures(); }

  // Binds the Source clip to the member image by address. Reassigning source therefore changes
  // what every later render reads.
  RenderResult render(const RenderArgs& args = {}) { return fx->render(context, args, {{"Source", &source}}); }
};

using Expect = std::function<void(const float* in, float* out)>;

// Edits are applied in order through setValue. expect receives the source pixel and rewrites only
// the channels the grade changes in the expected pixel.
struct GradeCase {
  const char* name;
  std::vector<std::pair<std::string, ParamValue>> edits;
  Expect expect;
};

// Lets gtest print a parameter by its name instead of dumping its bytes.
void PrintTo(const GradeCase& c, std::ostream* os) { *os << c.name; }

class Grades : public Render, public ::testing::WithParamInterface<GradeCase> {};

TEST_P(Grades, OutputPixelsAreTheGradedSource) {
  for (const auto& e : GetParam().edits) fx->setValue(e.first, e.second);
  RenderResult r = render();
  ASSERT_TRUE(r.ok()) << r.summary();
  ASSERT_EQ(r.output.width, source.width);
  ASSERT_EQ(r.output.height, source.height);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      float want[4];
      // Seeds the expected pixel with the source pixel so an expectation that touches only some
      // channels (GreenOnly writes only o[1]) leaves the others unchanged.
      std::copy(source.at(x, y), source.at(x, y) + 4, want);
      GetParam().expect(source.at(x, y), want);
      for (int c = 0; c < 4; ++c) {
        // The tolerance is absolute, 1e-6, per channel, and the first mismatch stops the test with
        // its coordinates.
        ASSERT_NEAR(r.output.at(x, y)[c], want[c], 1e-6) << "pixel " << x << "," << y << " channel " << c;
      }
    }
  }
}

// Test names come from each case's name field, so names must be unique and usable as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, Grades,
    ::testing::Values(
        GradeCase{"Defaults", {}, [](const float*, float*) {}},
        GradeCase{"Gain", {{"gain", 2.5}}, [](const float* i, float* o) {
                    // Gain scales only the three colour channels; alpha is expected to pass
                    // through.
                    for (int c = 0; c < 3; ++c) o[c] = i[c] * 2.5f;
                  }},
        GradeCase{"Bias", {{"bias", 25}}, [](const float* i, float* o) {
                    // A bias of 25 is expected to add 0.25 to each colour channel, so a blue of
                    // −0.5 becomes −0.25.
                    for (int c = 0; c < 3; ++c) o[c] = i[c] + 0.25f;
                  }},
        GradeCase{"Invert", {{"invert", true}}, [](const float* i, float* o) {
                    // Inversion is expected as 1 − v, and values outside [0, 1] are kept rather
                    // than clamped; a blue of 1.5 becomes −0.5.
                    for (int c = 0; c < 3; ++c) o[c] = 1.0f - i[c];
                  }},
        GradeCase{"GreenOnly", {{"channels", 2}, {"gain", 3.0}}, [](const float* i, float* o) { o[1] = i[1] * 3.0f; }},
        GradeCase{"WarmLook", {{"look", "warm"}}, [](const float* i, float* o) { o[0] = i[0] + 0.1f; }},
        GradeCase{"AlphaFromText", {{"alpha", "0.75"}}, [](const float*, float* o) { o[3] = 0.75f; }}),
    [](const ::testing::TestParamInfo<GradeCase>& p) { return std::string(p.param.name); });

// Every flag is set away from its default so the log shows each one reaching the begin, render and
// end actions.
TEST_F(Render, ActionsCarryTimeWindowScaleStatusAndTheLiveStream) {
  RenderArgs args;
  args.time = 7;
  args.renderScale = OfxPointD{0.5, 0.5};
  args.hasWindow = true;
  args.window = OfxRectI{2, 1, 9, 5};
  args.sequential = true;
  args.interactive = true;
  args.draft = true;
  args.hasFrameRange = true;
  args.frameRange = OfxRangeD{1, 240};
  RenderResult r = render(args);
  ASSERT_TRUE(r.ok()) << r.summary();
  // "(live)" marks the stream of this test's context. The same text is expected in all three
  // actions.
  const std::string gpu = "cuda=1 opencl=0 metal=0 stream=" + pointerText(context.stream()) + "(live)";
  const std::string status = "scale=(0.5,0.5) sequential=1 interactive=1 draft=1 ";
  // Begin and end carry the frame range and interactivity, while render carries the time, field
  // and window; all three repeat the scale, flags and GPU text.
  EXPECT_EQ(records.log(), (std::vector<std::string>{
                               "begin range=(1,240) step=1 isInteractive=1 " + status + gpu,
                               std::string("render time=7 field=") + kOfxImageFieldNone + " window=(2,1,9,5) " + status + gpu,
                               "end range=(1,240) step=1 isInteractive=1 " + status + gpu,
                           }));
  // 37x21 at half scale is 19x11; only the window is rendered, the rest is
  // the host's NaN poison.
  ASSERT_EQ(r.output.width, 19);
  // Both sizes round up: 37 × 0.5 = 18.5 becomes 19, and 21 × 0.5 = 10.5 becomes 11.
  ASSERT_EQ(r.output.height, 11);
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 19; ++x) {
      // The window's upper bounds are exclusive, so 7 × 4 = 28 pixels are rendered and the
      // remaining 181 stay NaN.
      bool inside = x >= 2 && x < 9 && y >= 1 && y < 5;
      EXPECT_EQ(std::isnan(r.output.at(x, y)[0]), !inside) << x << "," << y;
    }
  }
}

// Each pixel holds x + 4y in all channels, so every half-scale output pixel can be checked against
// the mean of its 2×2 block.
TEST_F(Render, RenderScaleAveragesTheSourceDown) {
  RgbaImage blocks(4, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      float v = static_cast<float>(x + 4 * y);
      std::fill(blocks.at(x, y), blocks.at(x, y) + 4, v);
    }
  }
  RenderArgs args;
  args.renderScale = OfxPointD{0.5, 0.5};
  RenderResult r = fx->render(context, args, {{"Source", &blocks}});
  ASSERT_TRUE(r.ok()) << r.summary();
  ASSERT_EQ(r.output.width, 2);
  ASSERT_EQ(r.output.height, 1);
  // The left block averages 0, 1, 4 and 5 to 2.5; the right averages 2, 3, 6 and 7 to 4.5.
  EXPECT_FLOAT_EQ(r.output.at(0, 0)[0], (0 + 1 + 4 + 5) / 4.0f);
  EXPECT_FLOAT_EQ(r.output.at(1, 0)[0], (2 + 3 + 6 + 7) / 4.0f);
}

// Expected values are the imagesOnDevice probe and the host-to-device, device-to-host and launch
// counts for one render.
struct MemoryCase {
  const char* name;
  bool cuda;
  int imagesOnDevice;
  unsigned long long uploads, downloads, launches;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class Memory : public Render, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(Memory, ImagesAreDeviceMemoryExactlyWhenCudaIsOn) {
  // cpuFallback lets the plug-in render on the CPU when CUDA is off; without it the same render
  // fails with "CUDA is not enabled".
  fx->setValue("cpuFallback", true);
  fx->setValue("gain", 2.0);
  RenderArgs args;
  args.gpu.cuda = GetParam().cuda;
  // Reset after the parameter edits so only this render's copies and launches are counted.
  cudaStandInResetCounters();
  RenderResult r = render(args);
  ASSERT_TRUE(r.ok()) << r.summary();
  EXPECT_EQ(records.probe("render.imagesOnDevice"), GetParam().imagesOnDevice);
  cudaStandInCounters c = counters();
  EXPECT_EQ(c.copies[cudaMemcpyHostToDevice], GetParam().uploads);
  EXPECT_EQ(c.copies[cudaMemcpyDeviceToHost], GetParam().downloads);
  EXPECT_EQ(c.launches, GetParam().launches);
  // Both paths must give the same graded pixel, here source red times the gain of 2.
  EXPECT_FLOAT_EQ(r.output.at(5, 3)[0], source.at(5, 3)[0] * 2.0f);
}

// On CUDA, one upload of Source, one download of Output and one kernel launch; on the CPU, none of
// these.
INSTANTIATE_TEST_SUITE_P(Cases, Memory,
                         ::testing::Values(MemoryCase{"Cuda", true, 1, 1, 1, 1}, MemoryCase{"Cpu", false, 0, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<MemoryCase>& p) { return std::string(p.param.name); });

// A host may hand rows with spare bytes after each, or top row first
// (negative row bytes). A plug-in that follows the row bytes it is given
// renders the picture packed rows give, on the GPU and on the CPU.
TEST_F(Render, ImagesComeInTheRowLayoutAskedForAndGiveThePictureOfPackedRows) {
  fx->setValue("cpuFallback", true);
  fx->setValue("gain", 2.5);
  // One packed row is four 4-byte floats per pixel, so 37 × 16 = 592 bytes. The cases then expect
  // 640, 596, −592, −608 and −624.
  const int packed = source.width * 16;
  const struct {
    const char* name;
    std::map<std::string, RowLayout> layouts;
    bool cuda;
    int sourceRowBytes, outputRowBytes;
  } cases[] = {
      {"source padded", {{"Source", {48, false}}}, true, packed + 48, packed},
      {"output padded", {{"Output", {4, false}}}, true, packed, packed + 4},
      {"source top row first", {{"Source", {0, true}}}, true, -packed, packed},
      {"both padded, top row first", {{"Source", {16, true}}, {"Output", {32, true}}}, true, -packed - 16,
       -packed - 32},
      {"both padded, top row first, on the CPU", {{"Source", {16, true}}, {"Output", {32, true}}}, false,
       -packed - 16, -packed - 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderArgs args;
    args.gpu.cuda = c.cuda;
    // The baseline uses packed rows with the same GPU setting, so the laid-out render must match
    // it byte for byte through memcmp, not within a tolerance.
    const RenderResult plain = render(args);
    ASSERT_TRUE(plain.ok()) << plain.summary();
    args.rowLayouts = c.layouts;
    const RenderResult laidOut = render(args);
    ASSERT_TRUE(laidOut.ok()) << laidOut.summary();
    EXPECT_EQ(records.probe("render.sourceRowBytes"), c.sourceRowBytes);
    EXPECT_EQ(records.probe("render.outputRowBytes"), c.outputRowBytes);
    ASSERT_EQ(laidOut.output.pixels.size(), plain.output.pixels.size());
    EXPECT_EQ(std::memcmp(laidOut.output.pixels.data(), plain.output.pixels.data(),
                          plain.output.pixels.size() * sizeof(float)),
              0);
    // Zero unwritten pixels shows the plug-in filled every output pixel while following the row
    // bytes it was given.
    EXPECT_EQ(laidOut.unwrittenPixels, 0u);
  }
}

// Both mistakes are thrown as Error by the host rather than returned as a render status. Mask is
// not a clip of this effect.
TEST_F(Render, ARowLayoutForNoClipOrWithNegativePaddingIsRefused) {
  RenderArgs unknown;
  unknown.rowLayouts = {{"Mask", {}}};
  EXPECT_THROW(render(unknown), Error);
  RenderArgs negative;
  negative.rowLayouts = {{"Source", {-16, false}}};
  EXPECT_THROW(render(negative), Error);
}

// The first frame allocates one device buffer for Source and one for Output.
TEST_F(Render, SteadyFramesReuseTheDeviceBuffers) {
  cudaStandInResetCounters();
  ASSERT_TRUE(render().ok());
  EXPECT_EQ(counters().deviceAllocs, 2u) << "Source and Output";
  for (double t : {1.0, 2.0}) {
    cudaStandInResetCounters();
    RenderArgs args;
    args.time = t;
    ASSERT_TRUE(render(args).ok());
    // Same size and same context: the kept buffers are used again with no allocation or free.
    EXPECT_EQ(counters().deviceAllocs, 0u) << "frame " << t;
    EXPECT_EQ(counters().deviceFrees, 0u) << "frame " << t;
  }
  // Another size needs new buffers, and the old ones go.
  source = patterned(20, 10);
  // source now stays 20×10 for the rest of this test.
  cudaStandInResetCounters();
  ASSERT_TRUE(render().ok());
  EXPECT_EQ(counters().deviceAllocs, 2u);
  EXPECT_EQ(counters().deviceFrees, 2u);
}

// Uploads and downloads go through page-locked memory (the stand-in counts
// it as host allocations), kept from frame to frame like the device buffers
// and released with the context.
TEST_F(Render, CopiesGoThroughPageLockedBuffersKeptFromFrameToFrame) {
  // Page-locked bytes already held before this test's own context exists; the later checks are
  // relative to this value.
  const unsigned long long held = counters().hostBytesOutstanding;
  {
    // The braces end this context's lifetime before the final check, so its destructor is what
    // must release the page-locked buffers.
    RenderContext own;
    cudaStandInResetCounters();
    ASSERT_TRUE(fx->render(own, {}, {{"Source", &source}}).ok());
    EXPECT_EQ(counters().hostAllocs, 2u) << "the Source's upload and the Output's download";
    // Two buffers, each the size of one image: one for the upload and one for the download.
    EXPECT_EQ(counters().hostBytesOutstanding - held, 2 * source.bytes());
    for (double t : {1.0, 2.0}) {
      cudaStandInResetCounters();
      RenderArgs args;
      args.time = t;
      ASSERT_TRUE(fx->render(own, args, {{"Source", &source}}).ok());
      // The sum is zero only when there were neither allocations nor frees.
      EXPECT_EQ(counters().hostAllocs + counters().hostFrees, 0u) << "frame " << t;
    }
    source = patterned(20, 10);
    cudaStandInResetCounters();
    ASSERT_TRUE(fx->render(own, {}, {{"Source", &source}}).ok());
    EXPECT_EQ(counters().hostAllocs, 2u) << "another size";
    EXPECT_EQ(counters().hostFrees, 2u);
  }
  EXPECT_EQ(counters().hostBytesOutstanding, held) << "released with the context";
}

// A context left idle gives back every buffer it keeps, once its stream is
// done with them, and makes them anew for its next frame.
TEST_F(Render, ReleasedBuffersAreGivenBackAndMadeAnewForTheNextFrame) {
  // Snapshot taken before the context exists, so the equality checks after releaseBuffers mean
  // every buffer it made was returned.
  const cudaStandInCounters before = counters();
  RenderContext own;
  ASSERT_TRUE(fx->render(own, {}, {{"Source", &source}}).ok());
  ASSERT_GT(counters().deviceBytesOutstanding, before.deviceBytesOutstanding);
  ASSERT_GT(counters().hostBytesOutstanding, before.hostBytesOutstanding);
  // Gives back the device and page-locked buffers but keeps the context usable, as the following
  // render shows.
  own.releaseBuffers();
  EXPECT_EQ(counters().deviceBytesOutstanding, before.deviceBytesOutstanding);
  EXPECT_EQ(counters().hostBytesOutstanding, before.hostBytesOutstanding);
  cudaStandInResetCounters();
  ASSERT_TRUE(fx->render(own, {}, {{"Source", &source}}).ok());
  EXPECT_EQ(counters().deviceAllocs, 2u) << "Source and Output";
  EXPECT_EQ(counters().hostAllocs, 2u) << "the Source's upload and the Output's download";
}

// What runs out after the render action (the download's buffer, or the
// work the action queued, found by the wait) is said as such: a frame out
// of device memory can be rendered again with fewer frames in flight.
struct LateFailureCase {
  const char* name;
  const char* call;
  unsigned int nth;
  cudaError_t error;
  const char* status;
};

void PrintTo(const LateFailureCase& c, std::ostream* os) { *os << c.name; }

class LateFailures : public Render, public ::testing::WithParamInterface<LateFailureCase> {};

TEST_P(LateFailures, TheStatusSaysWhatFailed) {
  const LateFailureCase& c = GetParam();
  ASSERT_EQ(cudaStandInFailCall(c.call, c.nth, c.error), cudaSuccess);
  RenderResult r = render();
  EXPECT_EQ(statusName(r.status), c.status);
  EXPECT_EQ(r.failedAction, kOfxImageEffectActionRender);
  // An rfind at position 0 returns 0 only when the message starts with this prefix followed by the
  // CUDA error name.
  EXPECT_EQ(r.messageText().rfind(std::string("the CUDA work of the render failed: ") + cudaGetErrorName(c.error), 0),
            0u)
      << r.messageText();
  // A failed frame returns no output image, so nothing partial reaches the caller.
  EXPECT_TRUE(r.output.empty());
  // The injected failure hits only the nth call, so the following frame goes through with the same
  // context.
  EXPECT_TRUE(render().ok()) << "the next frame renders";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateFailures,
    ::testing::Values(
        // The first page-locked buffer is the upload's, the second the download's.
        LateFailureCase{"DownloadBufferOutOfMemory", "cudaHostAlloc", 2, cudaErrorMemoryAllocation,
                        "kOfxStatGPUOutOfMemory"},
        LateFailureCase{"QueuedWorkOutOfMemory", "cudaStreamSynchronize", 1, cudaErrorMemoryAllocation,
                        "kOfxStatGPUOutOfMemory"},
        LateFailureCase{"QueuedWorkFailed", "cudaStreamSynchronize", 1, cudaErrorLaunchFailure,
                        "kOfxStatGPURenderFailed"}),
    [](const ::testing::TestParamInfo<LateFailureCase>& p) { return std::string(p.param.name); });

// The stream is waited on exactly once, by the host after the render action, and the device is
// never synchronised.
TEST_F(Render, PluginNeverWaitsForTheStream) {
  cudaStandInResetCounters();
  ASSERT_TRUE(render().ok());
  EXPECT_EQ(counters().streamSyncs, 1u) << "only the host's own wait after the render action";
  EXPECT_EQ(counters().deviceSyncs, 0u);
}

// actionsRun lists which of begin, render and end the plug-in reached before the failure came
// back.
struct FailureCase {
  const char* name;
  std::vector<std::pair<std::string, ParamValue>> edits;
  std::function<void(RenderArgs&)> adjust;
  OfxStatus status;
  std::string action;
  std::string messages;
  std::vector<std::string> actionsRun;  // first word of each plug-in log line
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Failures : public Render, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, StatusAndMessagesComeBack) {
  const FailureCase& c = GetParam();
  for (const auto& e : c.edits) fx->setValue(e.first, e.second);
  RenderArgs args;
  // Time 3 is why the expected render message names frame 3.
  args.time = 3;
  // An empty adjust, such as noAdjust, leaves the default arguments apart from the time.
  if (c.adjust) c.adjust(args);
  RenderResult r = render(args);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(statusName(r.status), statusName(c.status));
  EXPECT_EQ(r.failedAction, c.action);
  EXPECT_EQ(r.messageText(), c.messages);
  std::vector<std::string> ran;
  // Keeps the text up to the first space. A line with no space is kept whole, because find returns
  // npos.
  for (const std::string& line : records.log()) ran.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(ran, c.actionsRun);
}

// An empty std::function, which tests false, so the test skips it.
const auto noAdjust = std::function<void(RenderArgs&)>();

// failIn 1, 2 and 3 make begin, render and end fail. A refused begin stops everything after it,
// while a failed render still runs end.
INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        FailureCase{"InRender", {{"failIn", 2}}, noAdjust, kOfxStatFailed, kOfxImageEffectActionRender,
                    "failing on purpose at frame 3", {"begin", "render", "end"}},
        FailureCase{"InBegin", {{"failIn", 1}, {"failStatus", kOfxStatErrValue}}, noAdjust, kOfxStatErrValue,
                    kOfxImageEffectActionBeginSequenceRender, "refusing to begin", {"begin"}},
        FailureCase{"InEnd", {{"failIn", 3}}, noAdjust, kOfxStatFailed, kOfxImageEffectActionEndSequenceRender,
                    "refusing to end", {"begin", "render", "end"}},
        FailureCase{"AlphaOutput", {}, [](RenderArgs& a) { a.outputComponents = kOfxImageComponentAlpha; },
                    kOfxStatErrImageFormat, kOfxImageEffectActionRender,
                    "output must be float RGBA, not OfxBitDepthFloat OfxImageComponentAlpha",
                    {"begin", "render", "end"}},
        FailureCase{"ByteOutput", {}, [](RenderArgs& a) { a.outputDepth = kOfxBitDepthByte; },
                    kOfxStatErrImageFormat, kOfxImageEffectActionRender,
                    "output must be float RGBA, not OfxBitDepthByte OfxImageComponentRGBA", {"begin", "render", "end"}},
        FailureCase{"OpenCLEnabled", {}, [](RenderArgs& a) { a.gpu.openCL = true; }, kOfxStatErrUnsupported,
                    kOfxImageEffectActionRender, "only CUDA is supported, not OpenCL or Metal",
                    {"begin", "render", "end"}},
        FailureCase{"CudaDisabled", {}, [](RenderArgs& a) { a.gpu.cuda = false; }, kOfxStatErrUnsupported,
                    kOfxImageEffectActionRender, "CUDA is not enabled", {"begin", "render", "end"}}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// The summary is the status name, followed by the messages in parentheses when there are any.
// Setting failIn to 0 turns the failure off again.
TEST_F(Render, SummaryIsStatusThenMessages) {
  fx->setValue("failIn", 2);
  RenderArgs args;
  args.time = 12;
  EXPECT_EQ(render(args).summary(), "kOfxStatFailed (failing on purpose at frame 12)");
  fx->setValue("failIn", 0);
  RenderResult ok = render(args);
  EXPECT_EQ(ok.summary(), "kOfxStatOK");
}

// The first cudaMalloc is the Source upload's. The host itself fails, so failedAction is "ofxhost"
// and the plug-in's render action never runs.
TEST_F(Render, OutOfDeviceMemoryFailsBeforeThePluginRenders) {
  ASSERT_EQ(cudaStandInFailCall("cudaMalloc", 1, cudaErrorMemoryAllocation), cudaSuccess);
  RenderResult r = render();
  EXPECT_EQ(statusName(r.status), "kOfxStatGPUOutOfMemory");
  EXPECT_EQ(r.failedAction, "ofxhost");
  EXPECT_EQ(r.messageText().rfind("uploading clip Source failed: cudaErrorMemoryAllocation", 0), 0u)
      << r.messageText();
  // Only begin and end are logged: the sequence that was begun is still ended.
  std::vector<std::string> log = records.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("begin", 0), 0u);
  EXPECT_EQ(log[1].rfind("end", 0), 0u);
  // The failed upload leaves Source unconnected again instead of attached with no image.
  EXPECT_EQ(fx->clip("Source").props().getInt(kOfxImageClipPropConnected), 0) << "detached again";
  // The next frame allocates and renders normally.
  EXPECT_TRUE(render().ok());
}

TEST_F(Render, AFaultInTheQueuedWorkFailsTheRender) {
  // Fails the first kernel launch, which the plug-in queues inside the render action.
  ASSERT_EQ(cudaStandInFailLaunch(1, cudaErrorIllegalAddress), cudaSuccess);
  RenderResult r = render();
  EXPECT_EQ(statusName(r.status), "kOfxStatGPURenderFailed");
  EXPECT_EQ(r.failedAction, kOfxImageEffectActionRender);
  EXPECT_NE(r.messageText().find("cudaErrorIllegalAddress"), std::string::npos) << r.messageText();
  EXPECT_EQ(cudaDeviceReset(), cudaSuccess);  // device faults are sticky until then
}

// After a frame neither clip holds an image, and every image the plug-in fetched has been
// released.
TEST_F(Render, ImagesAreDetachedAfterTheFrame) {
  ASSERT_TRUE(render().ok());
  EXPECT_EQ(fx->clip("Source").imageAt(0), nullptr);
  EXPECT_EQ(fx->clip("Output").imageAt(0), nullptr);
  EXPECT_EQ(fx->clip("Source").outstandingImages(), 0) << "the plug-in released what it fetched";
}

// Refused whether or not the sequence has begun; one begun is ended.
TEST_F(Render, RequestsTheHostCannotMakeThrow) {
  // The sequence actions the plug-in logged since the last look, begun or not.
  auto expectSequence = [&](std::ptrdiff_t begun, const std::string& what) {
    // Counts log lines starting with "begin " or "end ". A begun sequence must appear exactly once
    // in each.
    const std::vector<std::string> log = records.log();
    auto count = [&](const char* action) {
      return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(action, 0) == 0; });
    };
    EXPECT_EQ(count("begin "), begun) << what;
    EXPECT_EQ(count("end "), begun) << what;
    // Cleared so the next check counts only the request made after it.
    records.reset();
  };
  RenderArgs outside;
  outside.hasWindow = true;
  // The window's exclusive right edge of 38 is past the 37-pixel width.
  outside.window = OfxRectI{0, 0, 38, 21};
  EXPECT_THROW(render(outside), Error);
  expectSequence(1, "a window outside the frame");
  RenderArgs scale;
  // A zero x scale would size the output to no width, so the request is refused.
  scale.renderScale = OfxPointD{0, 1};
  EXPECT_THROW(render(scale), Error);
  expectSequence(1, "a render scale of 0");
  // With no clips there is no source to take the output's size from.
  EXPECT_THROW(fx->render(context, {}, {}), Error) << "nothing to size the output by";
  expectSequence(1, "no input the effect cannot do without");
  // Zero begun: the unknown clip is caught before the begin action is sent.
  EXPECT_THROW(fx->render(context, {}, {{"Nope", &source}}), Error);
  expectSequence(0, "an unknown clip, refused before the sequence begins");
}

// A clip the instance is fed, whose frame the caller neither hands over nor
// gives a way to fetch, is not taken for a clip with no frame: the render
// is refused rather than made without it.
TEST_F(Render, AFedClipsFrameNotHandedOverIsRefusedNotLeftOut) {
  // An empty feed marks Source as fed without any frame or way to fetch one.
  fx->feed("Source", ClipFeed{});
  const RenderResult r = fx->render(context, {}, {});
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.messageText().find("reads clip Source at time 0, which this render does not hold"), std::string::npos)
      << r.summary();
  // Stops feeding Source, so the instance no longer expects frames for it.
  fx->endFeed("Source");
}

// Pressing resetGain is expected to bring a changed gain back to 1.0. Pressing a parameter that is
// not a push button throws Error.
TEST_F(Render, PressSendsAUserEditOfTheButton) {
  fx->setValue("gain", 3.0);
  fx->press("resetGain");
  EXPECT_EQ(fx->get<double>("gain"), 1.0);
  EXPECT_THROW(fx->press("gain"), Error) << "not a push button";
}

}  // namespace
}  // namespace ofxhost::test
