// `ofxhost render --frames`: numbered files, progress lines, the stop at the
// first failing frame, --before-after, and plug-ins reading other frames
// and clips over sequences.
#include <fstream>
#include <map>
#include <regex>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

// Different in every frame and every pixel.
RgbaImage frameImage(int frame) {
  RgbaImage image(20, 12);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 20; ++x) {
      float* p = image.at(x, y);
      p[0] = static_cast<float>(x) / 32.0f + static_cast<float>(frame) / 100.0f;
      p[1] = static_cast<float>(y) / 16.0f;
      p[2] = static_cast<float>(frame % 7) / 8.0f;
      p[3] = 1.0f;
    }
  }
  return image;
}

void writeFrames(const Scratch& s, const std::string& pattern, std::vector<int> frames) {
  FramePattern p = FramePattern::parse((s.path() / pattern).string());
  for (int f : frames) writeImage(p.at(f), frameImage(f), ExrPixels::Float);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  if (!std::filesystem::exists(folder)) return out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> renderArgs(std::vector<std::string> more) {
  std::vector<std::string> args = {"render", kBundle, "--plugin", kRender, "--exr-pixels", "float"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

struct NumberingCase {
  const char* name;
  std::string input;   // written for frames 1 to 9
  std::string output;  // under out/
  std::string frames;
  std::vector<std::string> files;
};

void PrintTo(const NumberingCase& c, std::ostream* os) { *os << c.name; }

class Numbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(Numbering, EachFrameLandsInItsOwnFile) {
  const NumberingCase& c = GetParam();
  Scratch s;
  writeFrames(s, c.input, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  CliRun r = run(s, renderArgs({"-i", c.input, "-o", "out/" + c.output, "--frames", c.frames, "--set", "gain=2",
                                "--set", "alphaIsTime=on"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(filesIn(s.path() / "out"), c.files) << "the folder is created, and holds the frames asked for only";
  FramePattern out = FramePattern::parse((s.path() / "out" / c.output).string());
  for (long f : parseFrameRange(c.frames).frames()) {
    RgbaImage image = readImage(out.at(f));
    RgbaImage source = frameImage(static_cast<int>(f));
    ASSERT_EQ(image.width, source.width);
    EXPECT_FLOAT_EQ(image.at(3, 2)[0], source.at(3, 2)[0] * 2) << "frame " << f << " rendered from its own input";
    EXPECT_FLOAT_EQ(image.at(3, 2)[3], static_cast<float>(f) / 1000.0f) << "frame " << f << " rendered at time " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Numbering,
    ::testing::Values(
        NumberingCase{"Printf", "in.%04d.exr", "o.%04d.exr", "2-4", {"o.0002.exr", "o.0003.exr", "o.0004.exr"}},
        NumberingCase{"Hashes", "in.####.exr", "o.####.exr", "7-9", {"o.0007.exr", "o.0008.exr", "o.0009.exr"}},
        NumberingCase{"Unpadded", "in.%d.exr", "o_%d.exr", "8-9", {"o_8.exr", "o_9.exr"}},
        NumberingCase{"MixedStyles", "in.%d.exr", "o.##.exr", "1-9:4", {"o.01.exr", "o.05.exr", "o.09.exr"}},
        NumberingCase{"OneFrame", "in.%04d.exr", "o.%04d.exr", "5", {"o.0005.exr"}}),
    [](const ::testing::TestParamInfo<NumberingCase>& p) { return std::string(p.param.name); });

TEST(SequenceCli, TwoInFlightWritesWhatOneAtATimeWrites) {
  Scratch s;
  writeFrames(s, "in.%04d.exr", {1, 2, 3, 4, 5, 6});
  for (const char* n : {"1", "2"}) {
    CliRun r = run(s, renderArgs({"-i", "in.%04d.exr", "-o", std::string("r") + n + "/o.%04d.exr", "--frames", "1-6",
                                  "--frames-in-flight", n, "--set", "alphaIsTime=on", "--set", "bias=7"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  for (int f = 1; f <= 6; ++f) {
    RgbaImage one = readImage((s.path() / FramePattern::parse("r1/o.%04d.exr").at(f)).string());
    RgbaImage two = readImage((s.path() / FramePattern::parse("r2/o.%04d.exr").at(f)).string());
    ASSERT_EQ(one.pixels.size(), two.pixels.size());
    EXPECT_EQ(one.pixels, two.pixels) << "frame " << f;
  }
}

TEST(SequenceCli, WithoutInputEveryFrameIsTheTestImage) {
  Scratch s;
  CliRun r = run(s, renderArgs({"--size", "32x18", "--frames", "1-3", "--set", "alphaIsTime=on"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(filesIn(s.path()), (std::vector<std::string>{"out.0001.exr", "out.0001.png", "out.0002.exr",
                                                          "out.0002.png", "out.0003.exr", "out.0003.png", "stderr",
                                                          "stdout"}));
  TestImageOptions o;
  o.width = 32;
  o.height = 18;
  const RgbaImage test = makeTestImage(o);
  for (int f = 1; f <= 3; ++f) {
    RgbaImage image = readImage((s.path() / FramePattern::parse("out.%04d.exr").at(f)).string());
    EXPECT_EQ(image.at(9, 4)[1], test.at(9, 4)[1]) << f;
    EXPECT_FLOAT_EQ(image.at(9, 4)[3], static_cast<float>(f) / 1000.0f) << f;
  }
}

TEST(SequenceCli, AStillInputFeedsEveryFrame) {
  Scratch s;
  writeImage((s.path() / "still.exr").string(), frameImage(3), ExrPixels::Float);
  CliRun r = run(s, renderArgs({"-i", "still.exr", "-o", "o.%d.exr", "--frames", "1-2"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* f : {"o.1.exr", "o.2.exr"}) {
    EXPECT_EQ(readImage((s.path() / f).string()).pixels, frameImage(3).pixels) << f;
  }
}

TEST(SequenceCli, OffATerminalEachFrameIsALineThenTheTimings) {
  Scratch s;
  CliRun r = run(s, renderArgs({"--size", "32x18", "--frames", "3-6", "-o", "o.%04d.exr"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> got = lines(r.err);
  ASSERT_EQ(got.size(), 6u) << r.err;
  // Frames done, throughput, latency, and the time left while frames remain;
  // then the closing line, and the CUDA stream's figures.
  const std::string rate = R"(\d+\.\d+ frames/s \(\d+\.\d ms a frame\))";
  for (int f = 3; f <= 6; ++f) {
    const std::string left = f < 6 ? R"(, \d+\.\d m?s left)" : "";
    EXPECT_TRUE(std::regex_match(got[f - 3], std::regex("frame " + std::to_string(f) + " done: " +
                                                           std::to_string(f - 2) + "/4 frames, " + rate +
                                                           R"(, latency \d+\.\d ms)" + left)))
        << got[f - 3];
  }
  EXPECT_TRUE(std::regex_match(got[4], std::regex(R"(rendered 4 frames in \d+\.\d m?s: throughput )" + rate +
                                                  R"(; latency \d+\.\d ms a frame \(min \d+\.\d ms, max \d+\.\d ms\), )"
                                                  R"(2 frames in flight)")))
      << got[4];
  EXPECT_EQ(got[5].rfind("CUDA stream: ", 0), 0u) << got[5];
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no bar redrawing off a terminal";
}

// Device memory for one frame's images only (32x18 float RGBA, in and out,
// 18 KiB): the second frame in flight runs out, and that frame and the rest
// render one at a time, as they would have. Said once, and in the summary.
TEST(SequenceCli, FramesInFlightShortOfDeviceMemoryGoOneAtATimeAndSaySo) {
  Scratch s;
  CliRun alone = run(s, renderArgs({"--size", "32x18", "--frames", "1-6", "-o", "alone/o.%04d.exr",
                                    "--frames-in-flight", "1", "--set", "alphaIsTime=on"}));
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  CliRun r = run(s, renderArgs({"--size", "32x18", "--frames", "1-6", "-o", "short/o.%04d.exr", "--set", "alphaIsTime=on"}),
                 {}, "CUDA_STANDIN_DEVICE_MEMORY=30000 ");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> got = lines(r.err);
  std::smatch m;
  std::vector<std::string> notices;
  for (const std::string& line : got) {
    if (line.find("device memory ran short") != std::string::npos) notices.push_back(line);
  }
  ASSERT_EQ(notices.size(), 2u) << r.err;
  // Either of the first two frames may be the one that finds the memory gone.
  ASSERT_TRUE(std::regex_match(notices[0], m, std::regex(R"(ofxhost: warning: device memory ran short with 2 frames in )"
                                                          R"(flight \(frame ([12]): kOfxStatGPUOutOfMemory \(.*)"
                                                          R"(cudaErrorMemoryAllocation.*\)\); frame \1 and the rest )"
                                                          R"(render one at a time)")))
      << notices[0];
  const std::string frame = m[1];
  ASSERT_GE(got.size(), 2u);
  const std::string& summary = got[got.size() - 2];  // before the CUDA stream's figures
  EXPECT_EQ(notices[1], summary) << "the other is the summary";
  EXPECT_TRUE(std::regex_match(summary, std::regex(R"(rendered 6 frames in .*, 2 frames in flight, 1 from frame )" +
                                                   frame + R"( on \(device memory ran short\))")))
      << summary;
  for (int f = 1; f <= 6; ++f) {
    const RgbaImage a = readImage((s.path() / FramePattern::parse("alone/o.%04d.exr").at(f)).string());
    const RgbaImage b = readImage((s.path() / FramePattern::parse("short/o.%04d.exr").at(f)).string());
    EXPECT_EQ(a.pixels, b.pixels) << "frame " << f;
  }
}

// Average reads the frames either side of its own and averages those it
// gets. Frames outside the input's range (0 and 4 of 1-3) it gets no image
// of, as OpenFX lets a host, and it goes on without them.
TEST(SequenceCli, AFrameOutsideTheInputsRangeIsHandedOverAsNoImage) {
  Scratch s;
  writeFrames(s, "in.%04d.exr", {1, 2, 3});
  CliRun r = run(s, {"render", kBundle, "--plugin", kAverage, "-i", "in.%04d.exr", "-o", "o.%04d.exr",
                     "--exr-pixels", "float", "--frames", "1-3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::map<int, std::vector<int>> averaged = {{1, {1, 2}}, {2, {1, 2, 3}}, {3, {2, 3}}};
  for (const auto& [frame, from] : averaged) {
    const RgbaImage out = readImage((s.path() / FramePattern::parse("o.%04d.exr").at(frame)).string());
    float red = 0;
    for (int f : from) red += frameImage(f).at(6, 3)[0] / static_cast<float>(from.size());
    EXPECT_FLOAT_EQ(out.at(6, 3)[3], static_cast<float>(from.size()) / 10) << "frames got at " << frame;
    EXPECT_FLOAT_EQ(out.at(6, 3)[0], red) << frame;
  }
  // An empty range (its last frame before its first) names no frame, as a
  // plug-in says it needs nothing of a clip: Average gets none.
  CliRun empty = run(s, {"render", kBundle, "--plugin", kAverage, "-i", "in.%04d.exr", "-o", "e.%04d.exr",
                         "--frames", "1-3", "--set", "emptyRange=on"});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_EQ(lines(empty.err).back(), "ofxhost: render failed at frame 1: kOfxStatFailed (no image at all)");
}

// A plug-in reading other frames or clips gets each input frame it needs,
// and no image of one its input has no file of; an identity of a clip
// nobody feeds, or of a time outside its files, is transparent black. A
// numbered input's frame range is its files', so every frame is the same
// whatever range is rendered.
struct OtherFramesCase {
  const char* name;
  std::string plugin;
  std::vector<std::string> args;
  std::map<std::string, std::vector<int>> files;  // pattern: frames written
  std::string frames;
  std::map<int, int> madeOf;  // output frame: the input frame it is, -1 transparent black
};

void PrintTo(const OtherFramesCase& c, std::ostream* os) { *os << c.name; }

class OtherFrames : public ::testing::TestWithParam<OtherFramesCase> {};

TEST_P(OtherFrames, AreTheFramesThePlugInNames) {
  const OtherFramesCase& c = GetParam();
  Scratch s;
  for (const auto& [pattern, frames] : c.files) writeFrames(s, pattern, frames);
  std::vector<std::string> args = {"render", kBundle, "--plugin", c.plugin, "-o", "o.%04d.exr", "--exr-pixels",
                                   "float", "--frames", c.frames};
  args.insert(args.end(), c.args.begin(), c.args.end());
  CliRun r = run(s, args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const auto& [frame, from] : c.madeOf) {
    const RgbaImage out = readImage((s.path() / FramePattern::parse("o.%04d.exr").at(frame)).string());
    const RgbaImage want = from < 0 ? RgbaImage(20, 12, 0, 0, 0, 0) : frameImage(from);
    EXPECT_EQ(out.pixels, want.pixels) << "frame " << frame << " is not " << from;
  }
}

const std::map<std::string, std::vector<int>> kFrames0To4 = {{"in.%04d.exr", {0, 1, 2, 3, 4}}};
const std::map<std::string, std::vector<int>> kTwoClips = {{"a.%04d.exr", {10, 11, 12}}, {"b.%04d.exr", {0, 1}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, OtherFrames,
    ::testing::Values(
        // Frame 5 has no file and is not needed; 6 needs 5, which has none.
        OtherFramesCase{"PreviousFrame", kPrevious, {"-i", "in.%04d.exr"}, kFrames0To4, "3-6",
                        {{3, 2}, {4, 3}, {5, 4}, {6, -1}}},
        OtherFramesCase{"PreviousFrameAlone", kPrevious, {"-i", "in.%04d.exr"}, kFrames0To4, "5", {{5, 4}}},
        // A's three frames, then B's two, then nothing; B has no file at
        // most of the frames rendered, and is read only where it is needed.
        OtherFramesCase{"AppendedClips", kAppend, {"-i", "A=a.%04d.exr", "-i", "B=b.%04d.exr"}, kTwoClips, "0-5",
                        {{0, 10}, {1, 11}, {2, 12}, {3, 0}, {4, 1}, {5, -1}}},
        OtherFramesCase{"AppendedClipsPartOfTheRange", kAppend, {"-i", "A=a.%04d.exr", "-i", "B=b.%04d.exr"},
                        kTwoClips, "2-4", {{2, 12}, {3, 0}, {4, 1}}},
        OtherFramesCase{"AppendedClipNobodyFeeds", kAppend, {"-i", "A=a.%04d.exr"}, kTwoClips, "2-3",
                        {{2, 12}, {3, -1}}},
        OtherFramesCase{"IdentityOfAClipNobodyFeeds", kTimeIdentity, {"-i", "in.%04d.exr", "--set", "useOther=on"},
                        kFrames0To4, "1-2", {{1, -1}, {2, -1}}},
        OtherFramesCase{"IdentityBeforeTheFiles", kTimeIdentity, {"-i", "in.%04d.exr", "--set", "shift=-1"},
                        kFrames0To4, "0-1", {{0, -1}, {1, 0}}}),
    [](const ::testing::TestParamInfo<OtherFramesCase>& p) { return std::string(p.param.name); });

// Only the frames the plug-in needs are read: a damaged file at the frame's
// own time does not fail a frame made of the one before, and fails the frame
// made of it.
TEST(SequenceCli, AFrameThePlugInDoesNotNeedIsNotRead) {
  Scratch s;
  writeFrames(s, "in.%04d.exr", {0, 1, 2, 3, 4});
  std::ofstream((s.path() / "in.0003.exr").string(), std::ios::trunc) << "not an image";
  CliRun unneeded = run(s, {"render", kBundle, "--plugin", kPrevious, "-i", "in.%04d.exr", "-o", "o.%04d.exr",
                            "--exr-pixels", "float", "--frames", "2-3"});
  ASSERT_EQ(unneeded.exitCode, 0) << unneeded.err;
  EXPECT_EQ(readImage((s.path() / "o.0002.exr").string()).pixels, frameImage(1).pixels);
  EXPECT_EQ(readImage((s.path() / "o.0003.exr").string()).pixels, frameImage(2).pixels);
  CliRun needed = run(s, {"render", kBundle, "--plugin", kPrevious, "-i", "in.%04d.exr", "-o", "n.%04d.exr",
                          "--frames", "4"});
  EXPECT_EQ(needed.exitCode, 1);
  EXPECT_EQ(lines(needed.err).back().rfind("ofxhost: render failed at frame 4: kOfxStatFailed (cannot read in.0003.exr", 0),
            0u)
      << needed.err;
}

TEST(SequenceCli, MessagesOfEachFrameComeBeforeItsLine) {
  Scratch s;
  CliRun r = run(s, renderArgs({"--size", "32x18", "--frames", "1-3", "-o", "o.%04d.exr", "--set",
                                "postFrameMessages=on", "--set", "waitForAnotherFrame=on"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> got = lines(r.err);
  ASSERT_EQ(got.size(), 11u) << r.err;  // then the closing line and the CUDA stream's
  for (int f = 1; f <= 3; ++f) {
    const std::string frame = "frame " + std::to_string(f);
    const std::string prefix = "ofxhost: " + kRender + ": OfxMessageLog [render]: ";
    EXPECT_EQ(got[3 * (f - 1)], prefix + frame + " in");
    EXPECT_EQ(got[3 * (f - 1) + 1], prefix + frame + " out");
    EXPECT_EQ(got[3 * (f - 1) + 2].rfind(frame + " done: ", 0), 0u) << got[3 * (f - 1) + 2];
  }
}

struct StopCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> written;
  std::string lastLine;  // its start when it ends with "..."
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopsAtTheFirstFailingFrame : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopsAtTheFirstFailingFrame, FramesBeforeItAreWrittenNoneAfter) {
  Scratch s;
  writeFrames(s, "in.%04d.exr", {1, 2, 3, 5, 6, 7, 8});  // no frame 4
  std::vector<std::string> args = renderArgs({"-o", "out/o.%04d.exr", "--frames", "1-8"});
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  CliRun r = run(s, args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(filesIn(s.path() / "out"), GetParam().written);
  std::vector<std::string> got = lines(r.err);
  ASSERT_FALSE(got.empty());
  const std::string& want = GetParam().lastLine;
  if (want.size() > 3 && want.compare(want.size() - 3, 3, "...") == 0) {
    EXPECT_EQ(got.back().rfind(want.substr(0, want.size() - 3), 0), 0u) << got.back();
  } else {
    EXPECT_EQ(got.back(), want);
  }
  // With the first frame, what the input files hold, where the case reads them.
  const std::string inputsSaid =
      "ofxhost: colour: in.0001.exr holds scene-linear Rec.709 (by its header: colorInteropID lin_rec709_scene), "
      "which the effect takes as it is (this host's working space for effects it has no colour settings for)";
  for (std::size_t i = 0; i + 1 < got.size(); ++i) {
    if (i == 0 && got[i] == inputsSaid) continue;
    EXPECT_EQ(got[i].rfind("frame ", 0), 0u) << "only the frames done before it: " << got[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopsAtTheFirstFailingFrame,
    ::testing::Values(
        StopCase{"PluginFails",
                 {"--size", "32x18", "--set", "failAtFrame=4"},
                 {"o.0001.exr", "o.0002.exr", "o.0003.exr"},
                 "ofxhost: render failed at frame 4: kOfxStatFailed (failing on purpose at frame 4)"},
        StopCase{"PluginFailsOneAtATime",
                 {"--size", "32x18", "--set", "failAtFrame=2", "--frames-in-flight", "1"},
                 {"o.0001.exr"},
                 "ofxhost: render failed at frame 2: kOfxStatFailed (failing on purpose at frame 2)"},
        StopCase{"FirstFrameFails",
                 {"--size", "32x18", "--set", "failAtFrame=1", "--set", "failStatus=1002"},
                 {},
                 "ofxhost: render failed at frame 1: kOfxStatGPURenderFailed (failing on purpose at frame 1)"},
        StopCase{"InputFrameMissing",
                 {"-i", "in.%04d.exr"},
                 {"o.0001.exr", "o.0002.exr", "o.0003.exr"},
                 "ofxhost: render failed at frame 4: kOfxStatFailed (cannot read in.0004.exr: ..."},
        StopCase{"EndFails",
                 {"--size", "32x18", "--set", "failIn=end"},
                 {"o.0001.exr", "o.0002.exr", "o.0003.exr", "o.0004.exr", "o.0005.exr", "o.0006.exr", "o.0007.exr",
                  "o.0008.exr"},
                 "ofxhost: render failed at frame 8: kOfxStatFailed (refusing to end)"}),
    [](const ::testing::TestParamInfo<StopCase>& p) { return std::string(p.param.name); });

// A sequence whose frames change size: the crop area fits the first frames
// but not the third, which then gets none of its files.
TEST(SequenceCli, AFrameTheCropAreaDoesNotFitGetsNoneOfItsFiles) {
  Scratch s;
  writeFrames(s, "in.%04d.exr", {1, 2});
  writeImage((s.path() / "in.0003.exr").string(), RgbaImage(8, 6), ExrPixels::Float);
  CliRun r = run(s, renderArgs({"-i", "in.%04d.exr", "-o", "out/o.%04d.exr", "--crop", "out/c.%04d.png",
                                "--crop-area", "10x6+0+0", "--frames", "1-3"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(filesIn(s.path() / "out"),
            (std::vector<std::string>{"c.0001.png", "c.0002.png", "o.0001.exr", "o.0002.exr"}));
  EXPECT_EQ(lines(r.err).back(),
            "ofxhost: render failed at frame 3: --crop-area 10x6+0+0 is not inside the 8x6 picture rendered");
}

TEST(SequenceCli, BeforeAfterIsTheSourceBesideTheResult) {
  Scratch s;
  writeImage((s.path() / "in.png").string(), frameImage(0));
  CliRun r = run(s, renderArgs({"-i", "in.png", "--png", "o.png", "--set", "invert=on", "--before-after", "ba/ba.png"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Compared as the files store them: display code values.
  const ImageColour codes{Encoding::SrgbDisplay, std::nullopt};
  RgbaImage both = readImage((s.path() / "ba/ba.png").string(), codes);
  RgbaImage source = readImage((s.path() / "in.png").string(), codes);
  RgbaImage result = readImage((s.path() / "o.png").string(), codes);
  ASSERT_EQ(both.width, 2 * source.width);
  ASSERT_EQ(both.height, source.height);
  ASSERT_NE(source.pixels, result.pixels) << "the render changed the image";
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // The source went into the scene and back out through the display
        // view: the same picture, to two 8-bit steps (the view's inverse is
        // not exact for colours on the display gamut's edge, as this
        // frame's blue-free ones are).
        ASSERT_NEAR(both.at(x, y)[c] * 255.0f, source.at(x, y)[c] * 255.0f, 2.01f)
            << "left " << x << "," << y;
        ASSERT_EQ(both.at(x + source.width, y)[c], result.at(x, y)[c]) << "right " << x << "," << y;
      }
    }
  }
}

// At a frame the source has no file of, the left is what the plug-in got
// of it: nothing. The right is the frame before, which Previous copies.
TEST(SequenceCli, BeforeAfterWithoutASourceFrameShowsNothingBeside) {
  Scratch s;
  writeFrames(s, "in.%04d.exr", {0, 1, 2});
  CliRun r = run(s, {"render", kBundle, "--plugin", kPrevious, "-i", "in.%04d.exr", "--exr-pixels", "float",
                     "--frames", "2-3", "--before-after", "ba.%04d.exr"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (int frame : {2, 3}) {
    const RgbaImage both = readImage((s.path() / FramePattern::parse("ba.%04d.exr").at(frame)).string());
    const RgbaImage left = frame == 2 ? frameImage(2) : RgbaImage(20, 12, 0, 0, 0, 0), right = frameImage(frame - 1);
    ASSERT_EQ(both.width, 40) << frame;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 20; ++x) {
        for (int c = 0; c < 4; ++c) {
          ASSERT_EQ(both.at(x, y)[c], left.at(x, y)[c]) << "left of " << frame << " at " << x << "," << y;
          ASSERT_EQ(both.at(x + 20, y)[c], right.at(x, y)[c]) << "right of " << frame << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(SequenceCli, BeforeAfterAtARenderScaleShrinksTheSourceToo) {
  Scratch s;
  CliRun r = run(s, renderArgs({"--size", "64x36", "--scale", "0.5", "--png", "o.png", "--before-after", "ba.png"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  RgbaImage both = readImage((s.path() / "ba.png").string());
  EXPECT_EQ(both.width, 64);
  EXPECT_EQ(both.height, 18);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class SequenceUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(SequenceUsage, IsRefusedBeforeRendering) {
  Scratch s;
  CliRun r = run(s, renderArgs(GetParam().args));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "ofxhost: " + GetParam().message + " (see ofxhost --help)\n");
  EXPECT_EQ(filesIn(s.path()), (std::vector<std::string>{"stderr", "stdout"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceUsage,
    ::testing::Values(
        UsageCase{"BadRange",
                  {"--frames", "9-2"},
                  "--frames needs FIRST, FIRST-LAST or FIRST-LAST:STEP, whole numbers of at most 100000000 with "
                  "FIRST <= LAST and STEP >= 1, not \"9-2\""},
        // The message states the limit the range is over.
        UsageCase{"BeyondTheHighestFrame",
                  {"--frames", "1-1000000000", "-o", "o.%d.exr"},
                  "--frames needs FIRST, FIRST-LAST or FIRST-LAST:STEP, whole numbers of at most 100000000 with "
                  "FIRST <= LAST and STEP >= 1, not \"1-1000000000\""},
        // Two outputs naming one file at some frame: only the one written
        // last would be left.
        UsageCase{"OneSequenceTwice",
                  {"--frames", "1-3", "-o", "o.%04d.png", "--before-after", "o.%04d.png"},
                  "-o o.%04d.png and --before-after o.%04d.png name one file at frame 1 (o.0001.png): give each "
                  "output a file of its own"},
        UsageCase{"OneSequenceSpeltTwoWays",
                  {"--frames", "1-3", "-o", "o.%04d.png", "--png", "./o.####.png"},
                  "-o o.%04d.png and --png ./o.####.png name one file at frame 1 (o.0001.png): give each output a file "
                  "of its own"},
        UsageCase{"SequencesMeetingPastTheirPadding",
                  {"--frames", "995-1005", "-o", "o.%d.png", "--crop", "o.%04d.png"},
                  "-o o.%d.png and --crop o.%04d.png name one file at frame 1000 (o.1000.png): give each output a file "
                  "of its own"},
        UsageCase{"SequencesMeetingAtOtherFrames",
                  {"--frames", "0-20", "-o", "x%d.png", "--png", "x1%d.png"},
                  "-o x%d.png and --png x1%d.png name one file, x10.png at frame 10 and x10.png at frame 0: give each "
                  "output a file of its own"},
        UsageCase{"TimeAndFrames",
                  {"--frames", "1-2", "--time", "3"},
                  "--time and --frames do not go together: frame time is the frame number"},
        UsageCase{"FieldWithoutFrames", {"-o", "o.%04d.exr"}, "-o o.%04d.exr has a frame number field: give --frames"},
        UsageCase{"OneFileForSeveralFrames",
                  {"--frames", "1-2", "-o", "o.exr"},
                  "-o o.exr needs a frame number field (%04d, %d or ####) to render several frames"},
        UsageCase{"BeforeAfterForSeveralFrames",
                  {"--frames", "1-2", "-o", "o.%d.exr", "--before-after", "ba.png"},
                  "--before-after ba.png needs a frame number field (%04d, %d or ####) to render several frames"},
        UsageCase{"TwoFields",
                  {"--frames", "1-2", "-o", "o.%04d.####.exr"},
                  "-o: \"o.%04d.####.exr\" has more than one frame field"},
        UsageCase{"ThreeInFlight", {"--frames-in-flight", "3"}, "--frames-in-flight takes 1 or 2, not 3"}),
    [](const ::testing::TestParamInfo<UsageCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ofxhost::test
