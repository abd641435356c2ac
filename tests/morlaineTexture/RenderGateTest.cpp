// The render path's gates: the output-format gate, the processor's choice of
// path, the pass-through copy, and that every module's stage renders.
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "InstanceFixture.h"
#include "ofxGPURender.h"
#include "ofxhost/Render.h"
#include "ofxhost/RgbaImage.h"
#include "ofxhost/Sequence.h"

#include <cuda_standin/control.h>
#include <fstream>
#include <iterator>

namespace {

using sorvelane_test::SorvelaneInstanceTest;

class RenderGateTest : public SorvelaneInstanceTest {
protected:
  void SetUp() override {
    SorvelaneInstanceTest::SetUp();
    source_ = ofxhost::makeTestImage({64, 40, false});
  }
  ofxhost::RenderResult render(const ofxhost::RenderArgs& args) {
    return instance().render(context_, args, {{"Source", &source_}});
  }
  bool sameBits(const ofxhost::RgbaImage& a, const ofxhost::RgbaImage& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(float)) == 0;
  }
  bool allNaN(const ofxhost::RgbaImage& image) {
    for (float v : image.pixels)
      if (!std::isnan(v)) return false;
    return true;
  }

  ofxhost::RgbaImage source_;
  ofxhost::RenderContext context_;
};

TEST_F(RenderGateTest, WithNoTextureModuleTheOutputIsTheSourceBitForBit) {
  const ofxhost::RenderResult result = render({});
  ASSERT_TRUE(result.ok()) << result.summary();
  EXPECT_TRUE(sameBits(result.output, source_));
}

TEST_F(RenderGateTest, BelowFullRenderScaleTheFrameIsCopiedEvenWithModulesOn) {
  instance().setValue("grain_enabled", true);
  instance().setValue("halation_enabled", true);
  for (OfxPointD scale : {OfxPointD{1.0, 0.5}, OfxPointD{0.5, 1.0}}) {
    ofxhost::RenderArgs args;
    args.renderScale = scale;
    const ofxhost::RenderResult result = render(args);
    ASSERT_TRUE(result.ok()) << result.summary();
    EXPECT_TRUE(sameBits(result.output, ofxhost::resize(source_, result.output.width, result.output.height)))
        << scale.x << "," << scale.y;
  }
}

// Every module's stage is built: a frame with any one of them on renders
// (the processor's refusal of a missing stage has nothing left to refuse).
TEST_F(RenderGateTest, EachTextureModuleOnItsOwnRenders) {
  for (const char* module : {"diffusion_enabled", "freqSep_enabled", "halation_enabled", "grain_enabled"}) {
    instance().setValue(module, true);
    const ofxhost::RenderResult result = render({});
    EXPECT_TRUE(result.ok()) << module << ": " << result.summary();
    EXPECT_TRUE(result.messages.empty()) << module << ": " << result.messageText();
    EXPECT_FALSE(allNaN(result.output)) << module;
    instance().setValue(module, false);
  }
}

TEST_F(RenderGateTest, OnlyFloatRgbaOutputIsRendered) {
  const struct {
    const char* depth;
    const char* components;
  } refused[] = {{kOfxBitDepthFloat, kOfxImageComponentAlpha},
                 {kOfxBitDepthByte, kOfxImageComponentRGBA},
                 {kOfxBitDepthHalf, kOfxImageComponentRGBA}};
  for (const auto& format : refused) {
    ofxhost::RenderArgs args;
    args.outputDepth = format.depth;
    args.outputComponents = format.components;
    EXPECT_EQ(render(args).status, kOfxStatErrUnsupported) << format.depth << " " << format.components;
  }
}

// A host may hand rows with spare bytes after each, or top row first
// (negative row bytes). The kernels take rows packed bottom to top, so
// such an image is refused, with a message naming its row bytes, as an
// image of the wrong format; packed rows render again after it.
TEST_F(RenderGateTest, RowsNotPackedBottomToTopAreRefusedNamingTheirRowBytes) {
  instance().setValue("halation_enabled", true);
  const int packed = source_.width * 16; // float RGBA
  const auto said = [&](const std::string& image, int rowBytes) {
    return "Sorvelane: the " + image + " image's row bytes are " + std::to_string(rowBytes) + ", not the " +
           std::to_string(packed) + " its " + std::to_string(source_.width) + " float RGBA pixels take";
  };
  const struct {
    const char* name;
    std::map<std::string, ofxhost::RowLayout> layouts;
    std::string message;
  } cases[] = {
      {"source padded", {{"Source", {64, false}}}, said("source", packed + 64)},
      {"source top row first", {{"Source", {0, true}}}, said("source", -packed)},
      {"output padded", {{"Output", {16, false}}}, said("output", packed + 16)},
      {"output top row first", {{"Output", {0, true}}}, said("output", -packed)},
  };
  for (const auto& c : cases) {
    ofxhost::RenderArgs args;
    args.rowLayouts = c.layouts;
    const ofxhost::RenderResult result = render(args);
    EXPECT_EQ(result.status, kOfxStatErrImageFormat) << c.name << ": " << result.summary();
    EXPECT_EQ(result.messageText().rfind(c.message, 0), 0u) << c.name << ": " << result.messageText();
  }
  const ofxhost::RenderResult packedRows = render({});
  EXPECT_TRUE(packedRows.ok()) << packedRows.summary();
  EXPECT_FALSE(allNaN(packedRows.output));
}

TEST_F(RenderGateTest, TheHostsGpuChoiceDecidesThePath) {
  ofxhost::RenderArgs openCL;
  openCL.gpu.openCL = true; // with CUDA still on: OpenCL wins and is refused
  EXPECT_EQ(render(openCL).status, kOfxStatErrUnsupported);

  ofxhost::RenderArgs cpu;
  cpu.gpu.cuda = false;
  const ofxhost::RenderResult untouched = render(cpu);
  EXPECT_TRUE(untouched.ok()) << untouched.summary();
  EXPECT_TRUE(allNaN(untouched.output));
}

// The stand-in runtime is shared by host and plug-in, as the real one is, so
// a failure injected here happens inside the plug-in's render.
TEST_F(RenderGateTest, AStreamWhoseImagesCannotBeMadeFailsTheRenderAndRecovers) {
  std::filesystem::create_directories(dataHome_ / "Documents"); // where the CUDA error log goes
  instance().setValue("halation_enabled", true);
  ofxhost::RenderContext freshStream; // a stream the plug-in has no record for yet
  // The first array of a record is the working image's copy, which halation reads.
  ASSERT_EQ(cudaStandInFailCall("cudaMallocArray", 1, cudaErrorMemoryAllocation), cudaSuccess);
  const ofxhost::RenderResult failed = instance().render(freshStream, {}, {{"Source", &source_}});
  cudaStandInClearFailures();
  EXPECT_EQ(failed.status, kOfxStatGPUOutOfMemory) << failed.summary();
  EXPECT_NE(failed.messageText().find("could not be created"), std::string::npos) << failed.messageText();
  EXPECT_TRUE(allNaN(failed.output)) << "nothing may be written";
  std::ifstream log(dataHome_ / "Documents" / "sorsor_cudaError.txt");
  const std::string entries((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(entries.find("cudaErrorMemoryAllocation"), std::string::npos) << entries;

  // The next frame on that stream builds the record again and renders.
  const ofxhost::RenderResult recovered = instance().render(freshStream, {}, {{"Source", &source_}});
  ASSERT_TRUE(recovered.ok()) << recovered.summary();
  EXPECT_FALSE(allNaN(recovered.output));
}

// A frame fails for what it needs, and only for that: a failure of an image
// or filter it does not use leaves it rendering; a failed launch or filter
// call of its own fails it, however late in the chain.
TEST_F(RenderGateTest, AFrameFailsOnlyForWhatItNeeds) {
  std::filesystem::create_directories(dataHome_ / "Documents");
  const unsigned int lastLaunch = 0; // stands for the frame's last launch
  const struct {
    const char* name;
    const char* module;     // switched on, or nullptr for a pass-through frame
    const char* failedCall; // on a fresh stream, or a launch of a steady frame
    unsigned int nth;
    cudaError_t error;
    OfxStatus expected;
  } cases[] = {
      {"pass-through without any image", nullptr, "cudaMallocArray", 1, cudaErrorMemoryAllocation, kOfxStatOK},
      // The third array is the diffusion cascade's first image.
      {"grain without the diffusion images", "grain_enabled", "cudaMallocArray", 3, cudaErrorMemoryAllocation,
       kOfxStatOK},
      {"a texture that is refused, not out of memory", "halation_enabled", "cudaCreateTextureObject", 1,
       cudaErrorInvalidValue, kOfxStatGPURenderFailed},
      {"a launch refused inside a filter", "halation_enabled", "cudaLaunchKernel", 4,
       cudaErrorInvalidConfiguration, kOfxStatGPURenderFailed},
      {"the frame's last launch refused", "halation_enabled", "cudaLaunchKernel", lastLaunch,
       cudaErrorInvalidConfiguration, kOfxStatGPURenderFailed},
  };
  for (const auto& c : cases) {
    if (c.module != nullptr) instance().setValue(c.module, true);
    ofxhost::RenderContext stream;
    unsigned int nth = c.nth;
    if (std::string(c.failedCall) == "cudaLaunchKernel") {
      cudaStandInResetCounters();
      ASSERT_TRUE(instance().render(stream, {}, {{"Source", &source_}}).ok()) << c.name;
      cudaStandInCounters counted{};
      cudaStandInGetCounters(&counted);
      if (nth == lastLaunch) nth = static_cast<unsigned int>(counted.launches);
    }
    ASSERT_EQ(cudaStandInFailCall(c.failedCall, nth, c.error), cudaSuccess) << c.name;
    const ofxhost::RenderResult result = instance().render(stream, {}, {{"Source", &source_}});
    cudaStandInClearFailures();
    EXPECT_EQ(result.status, c.expected) << c.name << ": " << result.summary();
    if (c.expected != kOfxStatOK)
      EXPECT_NE(result.messageText().find("Sorvelane"), std::string::npos) << c.name << ": a message says why";
    else
      EXPECT_TRUE(result.messages.empty()) << c.name << ": " << result.messageText();
    if (c.module != nullptr) instance().setValue(c.module, false);
  }
}

// Two frames rendering at once on two streams (the plug-in's stream records
// locked, each frame with its own random numbers) give the pixels of one
// frame at a time.
TEST_F(RenderGateTest, TwoFramesInFlightGiveThePixelsOfOneAtATime) {
  instance().setValue("grain_enabled", true);
  instance().setValue("halation_enabled", true);
  instance().setValue("globalSettings_cmsEnabled", true);
  const auto still = std::make_shared<const ofxhost::RgbaImage>(source_);
  auto renderAll = [&](int framesInFlight) {
    ofxhost::SequenceSettings settings;
    settings.times = {1, 2, 3, 4, 5, 6};
    settings.framesInFlight = framesInFlight;
    std::vector<ofxhost::RgbaImage> frames;
    const ofxhost::SequenceResult result = ofxhost::renderSequence(
        instance(), settings, [&](double) { return ofxhost::FrameInputs{{"Source", still}}; },
        [&](const ofxhost::RenderedFrame& frame) { frames.push_back(frame.result.output); });
    EXPECT_TRUE(result.ok());
    return frames;
  };
  const std::vector<ofxhost::RgbaImage> together = renderAll(2);
  const std::vector<ofxhost::RgbaImage> alone = renderAll(1);
  ASSERT_EQ(together.size(), 6u);
  ASSERT_EQ(alone.size(), 6u);
  for (std::size_t i = 0; i < together.size(); ++i) EXPECT_TRUE(sameBits(together[i], alone[i])) << "frame " << i + 1;
  EXPECT_FALSE(sameBits(together[0], together[1])) << "each frame has its own grain";
}

// Each stream a sequence renders on holds the plug-in's images. Where the
// GPU has room for one stream's only, two frames in flight become one; where
// it has room for none, the first frame fails and says how much it needs.
TEST_F(RenderGateTest, ASequenceRendersWithTheMemoryTheGpuHas) {
  std::filesystem::create_directories(dataHome_ / "Documents");
  instance().setValue("halation_enabled", true);
  const auto still = std::make_shared<const ofxhost::RgbaImage>(source_);
  auto usedNow = [] {
    size_t free = 0, total = 0;
    cudaMemGetInfo(&free, &total);
    return total - free;
  };
  // One stream's images, as one frame on a stream of its own takes them.
  const size_t before = usedNow();
  ofxhost::RenderContext measured;
  ASSERT_TRUE(instance().render(measured, {}, {{"Source", &source_}}).ok());
  const size_t perStream = usedNow() - before;
  ASSERT_GT(perStream, 0u);

  const struct {
    const char* name;
    double streamsThatFit;
    bool renders;
  } cases[] = {{"room for none", 0.5, false}, {"room for one stream", 1.5, true}};
  for (const auto& c : cases) {
    cudaStandInSetDeviceMemoryCapacity(usedNow() + static_cast<size_t>(c.streamsThatFit * perStream));
    ofxhost::SequenceSettings settings;
    settings.times = {1, 2, 3, 4, 5, 6};
    settings.framesInFlight = 2;
    const ofxhost::SequenceResult result = ofxhost::renderSequence(
        instance(), settings, [&](double) { return ofxhost::FrameInputs{{"Source", still}}; },
        [](const ofxhost::RenderedFrame&) {});
    cudaStandInSetDeviceMemoryCapacity(0);
    if (c.renders) {
      EXPECT_TRUE(result.ok()) << c.name << ": " << result.failure->result.summary();
      EXPECT_EQ(result.framesDone, 6u) << c.name;
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.framesDone, 0u) << c.name;
      EXPECT_EQ(result.failure->result.status, kOfxStatGPUOutOfMemory) << c.name;
      EXPECT_NE(result.failure->result.messageText().find("of GPU memory per render stream"),
                std::string::npos)
          << result.failure->result.messageText();
    }
  }
}

} // namespace
