// The host as the OpenFX programming guide has it, seen by plug-ins written
// the way the standard's examples are: CPU rendering in host memory, clip
// preferences with depth and component conversion, identities, a second
// input clip, and string parameters read on every render thread.
#include <cuda_standin/control.h>

#include <cmath>
#include <cstring>

#include "RenderPath.h"
#include "TestSupport.h"
#include "ofxGPURender.h"

namespace ofxhost::test {
namespace {

// Values within [0, 1] (so every depth can hold them), all different.
RgbaImage ramps(int w, int h) {
  RgbaImage image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float* p = image.at(x, y);
      p[0] = static_cast<float>(x) / static_cast<float>(w - 1);
      p[1] = static_cast<float>(y) / static_cast<float>(h - 1);
      p[2] = static_cast<float>((x * 7 + y * 3) % 11) / 10.0f;
      p[3] = 0.25f + static_cast<float>((x + y) % 4) / 4.0f;
    }
  }
  return image;
}

class Conformance : public ::testing::Test {
 protected:
  PluginRecords records;
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  RenderContext context;
  RgbaImage source = ramps(37, 21);

  void SetUp() override { records.reset(); }
  std::unique_ptr<Instance> instance(const std::string& id, const char* context = kOfxImageEffectContextFilter) {
    return bundle->plugin(id).createInstance(context);
  }
};

// A plug-in that declares no GPU render gets host memory, filled before its
// render action runs, whatever the host offers: every pixel comes back,
// nothing is copied to or from the device.
TEST_F(Conformance, ACpuPluginRendersInHostMemoryWhatTheHostOffers) {
  for (bool cudaOffered : {true, false}) {
    std::unique_ptr<Instance> fx = instance(kCpu);
    RenderArgs args;
    args.gpu.cuda = cudaOffered;
    cudaStandInResetCounters();
    RenderResult r = fx->render(context, args, {{"Source", &source}});
    ASSERT_TRUE(r.ok()) << r.summary();
    cudaStandInCounters c{};
    cudaStandInGetCounters(&c);
    EXPECT_EQ(c.copies[cudaMemcpyHostToDevice] + c.copies[cudaMemcpyDeviceToHost], 0u) << cudaOffered;
    for (std::size_t i = 0; i < source.pixels.size(); ++i) {
      const float want = i % 4 == 3 ? source.pixels[i] : source.pixels[i] * 2.0f;
      ASSERT_EQ(r.output.pixels[i], want) << "sample " << i << (cudaOffered ? " with CUDA offered" : "");
    }
  }
}

// A CUDA plug-in without streams gets device images and no stream: the
// upload and the output's fill are done before its render action (its
// kernel runs on a stream that waits for nothing), and its work is done
// before the download, even when it returns with the kernel still queued.
// Two frames in flight, each checked whole.
TEST_F(Conformance, ACudaPluginWithoutStreamsRendersWithNoStreamAndNothingRaced) {
  const RgbaImage frame = ramps(512, 128);  // a few tiles' worth, so a race has room to show
  for (bool leaveQueued : {false, true}) {
    std::unique_ptr<Instance> fx = instance(kCudaNoStream);
    fx->setValue("gain", 0.5);
    fx->setValue("leaveQueued", leaveQueued);
    SequenceSettings s;
    s.times = {0, 1, 2, 3};
    s.framesInFlight = 2;
    cudaStandInResetCounters();
    std::size_t checked = 0;
    SequenceResult result = renderSequence(
        *fx, s, [&](double) { return FrameInputs{{"Source", std::make_shared<const RgbaImage>(frame)}}; },
        [&](const RenderedFrame& f) {
          for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            const float want = i % 4 == 3 ? frame.pixels[i] : frame.pixels[i] * 0.5f;
            ASSERT_EQ(f.result.output.pixels[i], want)
                << "frame " << f.time << " sample " << i << (leaveQueued ? " (left queued)" : "");
          }
          ++checked;
        });
    ASSERT_TRUE(result.ok()) << result.failure->result.summary();
    EXPECT_EQ(checked, 4u);
    cudaStandInCounters c{};
    cudaStandInGetCounters(&c);
    EXPECT_EQ(c.copies[cudaMemcpyHostToDevice], 4u) << "one upload a frame: the images were on the device";
    EXPECT_EQ(c.copies[cudaMemcpyDeviceToHost], 4u);
  }
}

// An 8-bit plug-in gets 8-bit images and its RGB output comes back as float
// RGBA: its values over 255, alpha 1.
TEST_F(Conformance, AByteOnlyPluginGetsBytesAndItsRgbOutputIsConverted) {
  std::unique_ptr<Instance> fx = instance(kByte);
  RenderResult r = fx->render(context, {}, {{"Source", &source}});
  ASSERT_TRUE(r.ok()) << r.summary();
  EXPECT_EQ(records.probe("byte.sourceIsByteRgba"), 1);
  EXPECT_EQ(records.probe("byte.outputIsByteRgb"), 1);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const float want = static_cast<float>(255 - std::lround(source.at(x, y)[c] * 255.0f)) / 255.0f;
        ASSERT_EQ(r.output.at(x, y)[c], want) << x << "," << y << "," << c;
      }
      ASSERT_EQ(r.output.at(x, y)[3], 1.0f) << "an RGB output is opaque";
    }
  }
}

// Is-identity is asked first: an identity is not rendered, its clip is the
// output; otherwise the render runs.
TEST_F(Conformance, AnIdentityIsNotRenderedAndGivesItsClip) {
  std::unique_ptr<Instance> fx = instance(kIdentity);
  RenderResult identity = fx->render(context, {}, {{"Source", &source}});
  ASSERT_TRUE(identity.ok()) << identity.summary();
  EXPECT_EQ(records.probe("identity.rendered"), -1) << "the render action ran";
  EXPECT_EQ(identity.output.pixels, source.pixels);

  fx->setValue("amount", 0.5);
  RenderResult rendered = fx->render(context, {}, {{"Source", &source}});
  ASSERT_TRUE(rendered.ok()) << rendered.summary();
  EXPECT_EQ(records.probe("identity.rendered"), 1);
  EXPECT_EQ(rendered.output.at(3, 2)[0], source.at(3, 2)[0] + 0.5f);
}

TEST_F(Conformance, ASecondInputClipIsFedByName) {
  std::unique_ptr<Instance> fx = instance(kTwoClips, kOfxImageEffectContextGeneral);
  RgbaImage matte(source.width, source.height, 0.5f, 0.0f, 0.0f, 1.0f);
  RenderResult r = fx->render(context, {}, {{"Source", &source}, {"Matte", &matte}});
  ASSERT_TRUE(r.ok()) << r.summary();
  for (std::size_t i = 0; i < source.pixels.size(); ++i) {
    const float want = i % 4 == 3 ? source.pixels[i] : source.pixels[i] * 0.5f;
    ASSERT_EQ(r.output.pixels[i], want) << "sample " << i;
  }
}

// The region of definition bounds what is rendered (transparent black
// outside it); an input whose region of interest is empty is not read.
TEST_F(Conformance, RegionsOfDefinitionAndInterestShapeTheRender) {
  std::unique_ptr<Instance> fx = instance(kTwoClips, kOfxImageEffectContextGeneral);
  RgbaImage matte(source.width, source.height, 0.5f, 0.0f, 0.0f, 1.0f);
  fx->setValue("inset", 2.0);
  RenderResult inset = fx->render(context, {}, {{"Source", &source}, {"Matte", &matte}});
  ASSERT_TRUE(inset.ok()) << inset.summary();
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      const bool inside = x >= 2 && y >= 2 && x < source.width - 2 && y < source.height - 2;
      const float want = inside ? source.at(x, y)[0] * 0.5f : 0.0f;
      ASSERT_EQ(inset.output.at(x, y)[0], want) << x << "," << y;
      ASSERT_EQ(inset.output.at(x, y)[3], inside ? source.at(x, y)[3] : 0.0f) << x << "," << y;
    }
  }
  EXPECT_EQ(records.probe("twoClips.matteFetched"), 1);

  fx->setValue("ignoreMatte", true);
  RenderResult unread = fx->render(context, {}, {{"Source", &source}, {"Matte", &matte}});
  ASSERT_TRUE(unread.ok()) << unread.summary();
  EXPECT_EQ(records.probe("twoClips.matteFetched"), 0) << "a clip with nothing of interest is not handed over";
  EXPECT_EQ(unread.output.at(5, 5)[0], source.at(5, 5)[0]);
}

// Two frames in flight on a fully thread-safe plug-in that reads a string
// parameter in every render: each frame gets the whole string.
TEST_F(Conformance, StringParametersReadOnEveryRenderThreadStayWhole) {
  std::unique_ptr<Instance> fx = instance(kCpu);
  const std::string gain = "0.5" + std::string(60, '0');  // long enough to live on the heap
  fx->setValue("gainText", ParamValue(gain));
  SequenceSettings s;
  for (int t = 0; t < 24; ++t) s.times.push_back(t);
  s.framesInFlight = 2;
  std::size_t checked = 0;
  SequenceResult result = renderSequence(
      *fx, s, [&](double) { return FrameInputs{{"Source", std::make_shared<const RgbaImage>(source)}}; },
      [&](const RenderedFrame& f) {
        for (std::size_t i = 0; i < source.pixels.size(); i += 4) {
          ASSERT_EQ(f.result.output.pixels[i], source.pixels[i] * 0.5f) << "frame " << f.time << " sample " << i;
        }
        ++checked;
      });
  ASSERT_TRUE(result.ok()) << result.failure->result.summary();
  EXPECT_EQ(checked, 24u);
}

// The project is the input's picture; normalised spatial defaults become
// canonical coordinates in it (x counts pixels times the pixel aspect).
TEST_F(Conformance, TheProjectIsTheInputsPictureAndNormalisedDefaultsAreCanonical) {
  std::unique_ptr<Instance> fx = instance(kCpu);
  fx->setProject(PixelWindow{10, 20, 210, 120}, 2.0);
  EXPECT_EQ(fx->props().getDoubles(kOfxImageEffectPropProjectSize), (std::vector<double>{400.0, 100.0}));
  EXPECT_EQ(fx->props().getDoubles(kOfxImageEffectPropProjectOffset), (std::vector<double>{20.0, 20.0}));
  EXPECT_EQ(fx->props().getDoubles(kOfxImageEffectPropProjectExtent), (std::vector<double>{420.0, 120.0}));
  EXPECT_EQ(fx->props().getDouble(kOfxImageEffectPropProjectPixelAspectRatio), 2.0);
  // A position is offset by the project's origin; a size is not.
  EXPECT_EQ(fx->get<std::vector<double>>("centre"), (std::vector<double>{0.5 * 400 + 20, 0.25 * 100 + 20}));
  EXPECT_EQ(fx->get<double>("width"), 0.25 * 400);
  EXPECT_EQ(fx->get<std::string>("gainText"), "2.0") << "other parameters keep their defaults";
  ASSERT_TRUE(fx->render(context, {}, {{"Source", &source}}).ok());
  EXPECT_EQ(records.probe("cpu.projectWidth"), 400) << "as the plug-in reads it";
  EXPECT_EQ(records.probe("cpu.projectHeight"), 100);
  EXPECT_EQ(records.probe("cpu.pixelAspectPercent"), 200);
}

// Which GPU API a render uses, from what the plug-in declares and the host offers.
struct PathCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> declared;
  bool cudaOffered;
  bool cuda, stream;
  std::string refusal;  // its start; empty: none
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class RenderPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(RenderPaths, FollowWhatBothSidesDeclare) {
  PropertySet descriptor("effect descriptor", schema::effectDescriptor());
  for (const auto& d : GetParam().declared) descriptor.set(d.first, std::string(d.second));
  GpuApis offered;
  offered.cuda = GetParam().cudaOffered;
  const RenderPath path = choosePath(descriptor, offered);
  EXPECT_EQ(path.cuda, GetParam().cuda);
  EXPECT_EQ(path.stream, GetParam().stream);
  EXPECT_EQ(path.refusal.rfind(GetParam().refusal, 0), 0u) << path.refusal;
  EXPECT_EQ(path.refusal.empty(), GetParam().refusal.empty()) << path.refusal;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderPaths,
    ::testing::Values(
        PathCase{"NothingDeclared", {}, true, false, false, ""},
        PathCase{"CudaWithoutStreams", {{kOfxImageEffectPropCudaRenderSupported, "true"}}, true, true, false, ""},
        PathCase{"CudaAndStreams",
                 {{kOfxImageEffectPropCudaRenderSupported, "true"}, {kOfxImageEffectPropCudaStreamSupported, "true"}},
                 true, true, true, ""},
        PathCase{"StreamsWithoutCuda", {{kOfxImageEffectPropCudaStreamSupported, "true"}}, true, false, false, ""},
        PathCase{"CudaOff", {{kOfxImageEffectPropCudaRenderSupported, "true"}}, false, false, false, ""},
        PathCase{"CudaNeededButOff", {{kOfxImageEffectPropCudaRenderSupported, "needed"}}, false, false, false,
                 "the plug-in needs CUDA rendering"},
        PathCase{"OpenGLNeeded", {{kOfxImageEffectPropOpenGLRenderSupported, "needed"}}, true, false, false,
                 "the plug-in needs OpenGL rendering, which ofxhost does not offer"},
        PathCase{"OpenGLOptional", {{kOfxImageEffectPropOpenGLRenderSupported, "true"}}, true, false, false, ""},
        // OpenFX 1.5.1: a plug-in may say it has no CPU path.
        PathCase{"NoCpuButCuda",
                 {{kOfxImageEffectPropCudaRenderSupported, "true"}, {kOfxImageEffectPropCPURenderSupported, "false"}},
                 true, true, false, ""},
        PathCase{"NoCpuAndCudaOff",
                 {{kOfxImageEffectPropCudaRenderSupported, "true"}, {kOfxImageEffectPropCPURenderSupported, "false"}},
                 false, false, false,
                 "the plug-in does not render on the CPU (OfxImageEffectPropCPURenderSupported is \"false\") and "
                 "CUDA, which it renders with, is off for this render"},
        PathCase{"NoCpuOpenGLOnly",
                 {{kOfxImageEffectPropOpenGLRenderSupported, "true"}, {kOfxImageEffectPropCPURenderSupported, "false"}},
                 true, false, false,
                 "the plug-in does not render on the CPU (OfxImageEffectPropCPURenderSupported is \"false\") and "
                 "renders with no GPU API ofxhost offers"},
        PathCase{"CpuAndCudaOff",
                 {{kOfxImageEffectPropCudaRenderSupported, "true"}, {kOfxImageEffectPropCPURenderSupported, "true"}},
                 false, false, false, ""}),
    [](const ::testing::TestParamInfo<PathCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ofxhost::test
