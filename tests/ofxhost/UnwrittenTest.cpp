// Pixels a plug-in was asked to render and left unwritten stay NaN in the
// output, and the host says how many, every time, also when it wrote none
// of them (a CUDA plug-in built without its kernels).
#include <cmath>
#include <cstring>

#include "Poison.h"
#include "TestSupport.h"

namespace ofxhost::test {
namespace {

struct UnwrittenCase {
  const char* name;
  bool cuda;
  int rows;              // left unwritten at the top of the window
  bool windowed;         // the window (2,1,9,5) of the 37x21 frame, else all of it
  std::size_t expected;  // pixels counted
  std::string message;
};

void PrintTo(const UnwrittenCase& c, std::ostream* os) { *os << c.name; }

class Unwritten : public ::testing::TestWithParam<UnwrittenCase> {};

TEST_P(Unwritten, AreCountedAndSaid) {
  const UnwrittenCase& c = GetParam();
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  std::unique_ptr<Instance> fx = bundle->plugin(kRender).createInstance(kOfxImageEffectContextFilter);
  fx->setValue("cpuFallback", true);
  fx->setValue("unwrittenRows", c.rows);
  const RgbaImage source(37, 21, 0.25f, 0.5f, 0.75f, 1.0f);
  RenderContext context;
  RenderArgs args;
  args.gpu.cuda = c.cuda;
  args.hasWindow = c.windowed;
  args.window = OfxRectI{2, 1, 9, 5};
  RenderResult r = fx->render(context, args, {{"Source", &source}});
  ASSERT_TRUE(r.ok()) << r.summary();
  EXPECT_EQ(r.messageText(), c.message);
  EXPECT_EQ(r.unwrittenPixels, c.expected);
  const OfxRectI asked = c.windowed ? args.window : OfxRectI{0, 0, source.width, source.height};
  std::size_t nan = 0;
  for (int y = asked.y1; y < asked.y2; ++y) {
    for (int x = asked.x1; x < asked.x2; ++x) nan += std::isnan(r.output.at(x, y)[0]) ? 1 : 0;
  }
  EXPECT_EQ(nan, c.expected) << "the poison stays where nothing was written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unwritten,
    ::testing::Values(
        UnwrittenCase{"AllWritten", true, 0, false, 0, ""},
        UnwrittenCase{"TopRowsOnTheDevice", true, 5, false, 185,
                      "the plug-in left 185 of the 777 pixels it was asked to render unwritten; they are NaN in the "
                      "output"},
        UnwrittenCase{"TopRowsInHostMemory", false, 5, false, 185,
                      "the plug-in left 185 of the 777 pixels it was asked to render unwritten; they are NaN in the "
                      "output"},
        UnwrittenCase{"InTheWindowOnly", true, 2, true, 14,
                      "the plug-in left 14 of the 28 pixels it was asked to render unwritten; they are NaN in the "
                      "output"},
        UnwrittenCase{"NoneWritten", true, 21, false, 777,
                      "the plug-in wrote none of the 777 pixels it was asked to render; they are NaN in the output"}),
    [](const ::testing::TestParamInfo<UnwrittenCase>& p) { return std::string(p.param.name); });

// The count itself, for each depth: a pixel counts when any of its
// components still holds the poison; integer depths are not counted.
TEST(UnwrittenCount, ByDepthOverTheWindowOnly) {
  struct Case {
    const char* depth;
    bool counted;
  };
  for (const Case& c : {Case{kOfxBitDepthFloat, true}, Case{kOfxBitDepthHalf, true}, Case{kOfxBitDepthByte, false},
                        Case{kOfxBitDepthShort, false}}) {
    const PixelFormat format{c.depth, kOfxImageComponentRGBA};
    const std::size_t pixel = static_cast<std::size_t>(format.bytesPerPixel()), component = pixel / 4;
    std::vector<unsigned char> image(4 * 3 * pixel, kPoisonByte);  // 4x3
    auto write = [&](int x, int y, std::size_t components) {
      std::memset(image.data() + (static_cast<std::size_t>(y) * 4 + x) * pixel, 0, components * component);
    };
    // Row 1: (1,1) written whole, (2,1) all but its alpha; row 2: (1,2) and
    // (2,2) whole. Nothing else is written.
    write(1, 1, 4);
    write(2, 1, 3);
    write(1, 2, 4);
    write(2, 2, 4);
    auto expected = [&](std::size_t n) { return c.counted ? std::optional<std::size_t>(n) : std::nullopt; };
    EXPECT_EQ(unwrittenPixels(image.data(), 4, OfxRectI{1, 1, 3, 3}, format), expected(1)) << c.depth;
    EXPECT_EQ(unwrittenPixels(image.data(), 4, OfxRectI{0, 1, 3, 2}, format), expected(2)) << c.depth;
    EXPECT_EQ(unwrittenPixels(image.data(), 4, OfxRectI{1, 2, 3, 3}, format), expected(0)) << c.depth;
  }
}

// The command says it on stderr, for every frame; the frames are written.
TEST(UnwrittenCli, TheCommandSaysHowManyEveryFrame) {
  Scratch s;
  const std::vector<std::string> base = {"render", kBundle, "--plugin", kRender, "--size", "32x18",
                                         "-o", "out.%04d.exr", "--frames", "1-2"};
  std::vector<std::string> partly = base;
  partly.insert(partly.end(), {"--set", "unwrittenRows=4"});
  CliRun r = run(s, partly);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string said = "the plug-in left 128 of the 576 pixels it was asked to render unwritten";
  const std::size_t first = r.err.find(said);
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(r.err.find(said, first + 1), std::string::npos) << "said for each frame:\n" << r.err;
  EXPECT_TRUE(std::filesystem::exists(s.path() / "out.0002.exr"));

  std::vector<std::string> none = base;
  none.insert(none.end(), {"-o", "none.%04d.exr", "--set", "unwrittenRows=18"});
  none.erase(none.begin() + 6, none.begin() + 8);  // the first -o
  r = run(s, none);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("the plug-in wrote none of the 576 pixels it was asked to render; they are NaN in the output"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(std::filesystem::exists(s.path() / "none.0001.exr"));
}

}  // namespace
}  // namespace ofxhost::test
