// Sequences in the library: frame patterns, frame ranges, and renderSequence
// with two frames in flight against one at a time.
#include <cuda_standin/control.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

// One row of the Patterns table: the text to parse, a frame, the name expected at that frame, and
// whether the parser should find a frame field at all.
struct PatternCase {
  const char* name;
  std::string text;
  long frame;
  std::string expected;
  bool numbered;
};

// Lets gtest print a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class Patterns : public ::testing::TestWithParam<PatternCase> {};

// Checks both whether a field was found and the name written for the frame; a pattern without a
// field must give back its text unchanged at any frame.
TEST_P(Patterns, NameTheFrame) {
  FramePattern p = FramePattern::parse(GetParam().text);
  EXPECT_EQ(p.numbered(), GetParam().numbered);
  EXPECT_EQ(p.at(GetParam().frame), GetParam().expected);
}

// The width in %04d and #### is a minimum, never a cap: 123456 keeps all six digits. A pattern
// with a field turns %% into one percent sign, while "a%%b.exr", having no field, is returned
// exactly as written. The lambda names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, Patterns,
    ::testing::Values(PatternCase{"ZeroPadded", "shot.%04d.exr", 7, "shot.0007.exr", true},
                      PatternCase{"ZeroPaddedWide", "shot.%04d.exr", 123456, "shot.123456.exr", true},
                      PatternCase{"Plain", "shot.%d.exr", 42, "shot.42.exr", true},
                      PatternCase{"PlainZero", "f%d", 0, "f0", true},
                      PatternCase{"TenDigits", "%010d.png", 5, "0000000005.png", true},
                      PatternCase{"Hashes", "out/shot.####.exr", 12, "out/shot.0012.exr", true},
                      PatternCase{"OneHash", "a#.png", 3, "a3.png", true},
                      PatternCase{"HashesInFolder", "r####/x.exr", 240, "r0240/x.exr", true},
                      PatternCase{"PercentBeforeField", "100%%_%03d.exr", 9, "100%_009.exr", true},
                      PatternCase{"NoField", "still.exr", 9, "still.exr", false},
                      PatternCase{"NoFieldKeepsPercents", "a%%b.exr", 9, "a%%b.exr", false},
                      PatternCase{"Empty", "", 1, "", false}),
    [](const ::testing::TestParamInfo<PatternCase>& p) { return std::string(p.param.name); });

// A text a parser refuses, and what is wrong with it.
struct BadText {
  const char* name;
  std::string text;
};

// Prints the refused text in quotes too, so a failure shows which input the parser accepted.
void PrintTo(const BadText& c, std::ostream* os) { *os << c.name << " \"" << c.text << "\""; }

// Shared by both refusal suites, which reuse BadText.
std::string badTextName(const ::testing::TestParamInfo<BadText>& p) { return p.param.name; }

class BadPatterns : public ::testing::TestWithParam<BadText> {};

// More than one field, a conversion other than d, blank padding, a 0 flag with no width, or an
// unfinished % must throw Error; the text is streamed so the accepted input is named.
TEST_P(BadPatterns, AreRefused) { EXPECT_THROW(FramePattern::parse(GetParam().text), Error) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(Cases, BadPatterns,
                         ::testing::Values(BadText{"TwoFields", "a.%04d.%04d.exr"},
                                           BadText{"HashesAndAField", "a.####.%d.exr"}, BadText{"TwoHashRuns", "#_#"},
                                           BadText{"NotANumberField", "a.%s.exr"},
                                           BadText{"PaddedWithBlanks", "a.%4d.exr"},
                                           BadText{"ZeroWithoutWidth", "a.%0d.exr"}, BadText{"LonePercent", "a.%"},
                                           BadText{"FieldWithoutConversion", "a.%04"}),
                         badTextName);

// One row of the Ranges table: a range text and every frame it should list, in order.
struct RangeCase {
  const char* name;
  std::string text;
  std::vector<long> frames;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name << " \"" << c.text << "\""; }

class Ranges : public ::testing::TestWithParam<RangeCase> {};

// Compares whole lists, so order, repeats and the last frame all count.
TEST_P(Ranges, ListTheirFrames) { EXPECT_EQ(parseFrameRange(GetParam().text).frames(), GetParam().frames); }

// A step stops at the last frame it does not pass: "1-10:4" gives 1, 5 and 9 because 13 is beyond
// 10, while "0-9:3" lands exactly on 9.
INSTANTIATE_TEST_SUITE_P(Cases, Ranges,
                         ::testing::Values(RangeCase{"FirstToLast", "1-4", {1, 2, 3, 4}},
                                           RangeCase{"OneFrame", "7", {7}}, RangeCase{"FirstIsLast", "5-5", {5}},
                                           RangeCase{"StepEndingOnTheLast", "0-9:3", {0, 3, 6, 9}},
                                           RangeCase{"StepEndingBeforeTheLast", "1-10:4", {1, 5, 9}},
                                           RangeCase{"FourDigitFrames", "1001-1003", {1001, 1002, 1003}}),
                         [](const ::testing::TestParamInfo<RangeCase>& p) { return std::string(p.param.name); });

// Reuses BadText, so range refusals print and are named like pattern refusals.
class BadRanges : public ::testing::TestWithParam<BadText> {};

TEST_P(BadRanges, AreRefused) { EXPECT_THROW(parseFrameRange(GetParam().text), Error) << GetParam().text; }

// Refused: empty text, a last frame before the first, a missing number on either side of the dash
// or after the colon, a zero step, letters, anything but a single dash, trailing letters, blanks,
// and a number too large for a frame.
INSTANTIATE_TEST_SUITE_P(Cases, BadRanges,
                         ::testing::Values(BadText{"Empty", ""}, BadText{"Backwards", "4-1"},
                                           BadText{"NoFirstFrame", "-3"}, BadText{"NoLastFrame", "1-"},
                                           BadText{"StepZero", "1-4:0"}, BadText{"NoStep", "1-4:"},
                                           BadText{"Letters", "a-b"}, BadText{"DotsForTheDash", "1..4"},
                                           BadText{"StepFollowedByLetters", "1-4:2x"},
                                           BadText{"BlanksAroundTheDash", "2 - 4"},
                                           BadText{"BeyondTheLargestFrame", "99999999999999999999"}),
                         badTextName);

// The frames a numbered sequence has on disk: from the first file to the
// last, names written as the pattern writes them only.
TEST(FramesOnDisk, SpanTheFilesThereAre) {
  // Scratch gives the test its own folder, holding only the files made here.
  Scratch s;
  // Makes parent folders first so names such as "r0002/x.exr" can be written, and puts one byte in
  // each file.
  auto touch = [&](const std::string& name) {
    std::filesystem::create_directories((s.path() / name).parent_path());
    std::ofstream(s.path() / name) << "x";
  };
  // Decoys beside the real frames: "a.12.exr" has no padding, "a.0020.exr.tmp" an extra suffix,
  // "b.0001.exr" another stem, "r0009/y.exr" another leaf name, and "n.-005.exr" a sign inside the
  // padded width.
  for (const char* name : {"a.0003.exr", "a.0010.exr", "a.0007.exr", "a.12.exr", "a.0020.exr.tmp", "b.0001.exr",
                           "r0002/x.exr", "r0004/x.exr", "r0009/y.exr", "n.-005.exr", "n.0002.exr"}) {
    touch(name);
  }
  // An empty frame folder, so a folder for frame 5 without its file does not stretch r####/x.exr
  // past 4.
  std::filesystem::create_directories(s.path() / "r0005");
  // Each pattern with its expected first and last frame, or nullopt where no file matches or the
  // pattern has no field.
  const struct {
    std::string pattern;
    std::optional<std::pair<long, long>> range;
  } cases[] = {{"a.%04d.exr", std::make_pair(3L, 10L)},
               {"a.####.exr", std::make_pair(3L, 10L)},
               {"a.%d.exr", std::make_pair(12L, 12L)},
               {"r####/x.exr", std::make_pair(2L, 4L)},
               {"n.%04d.exr", std::make_pair(-5L, 2L)},
               {"c.%04d.exr", std::nullopt},
               {"a.0003.exr", std::nullopt}};
  // Worked through: a.%04d.exr matches 0003, 0007 and 0010, giving (3, 10); a.%d.exr matches only
  // a.12.exr, since %d writes 3 without padding; n.%04d.exr reaches down to -5 through
  // "n.-005.exr". Joining to the scratch path keeps other folders out.
  for (const auto& c : cases) {
    EXPECT_EQ(FramePattern::parse((s.path() / c.pattern).string()).framesOnDisk(), c.range) << c.pattern;
  }
}

// Every pixel different, and different in each frame's source.
RgbaImage patterned(int w, int h, double time) {
  // Red carries x plus time/64, green only y, blue a repeating mix of x and y between -0.5 and
  // 1.5, alpha 1; green being free of time lets a test predict a pixel from the gain alone.
  RgbaImage image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float* p = image.at(x, y);
      p[0] = static_cast<float>(x) / w + static_cast<float>(time) / 64.0f;
      p[1] = static_cast<float>(y) / h;
      p[2] = static_cast<float>((x * 7 + y * 3) % 11) / 5.0f - 0.5f;
      p[3] = 1.0f;
    }
  }
  return image;
}

// Members are built in declaration order, and fx must come after bundle because it is created from
// it.
class Sequence : public ::testing::Test {
 protected:
  PluginRecords records;
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  std::unique_ptr<Instance> fx = bundle->plugin(kRender).createInstance(kOfxImageEffectContextFilter);

  // gtest builds the fixture before SetUp, so this clears whatever the members recorded while
  // opening the bundle and creating the instance.
  void SetUp() override { records.reset(); }

  // Sets only the frame times and frames in flight; every other setting keeps its default.
  static SequenceSettings settings(std::vector<double> times, int inFlight) {
    SequenceSettings s;
    s.times = std::move(times);
    s.framesInFlight = inFlight;
    return s;
  }
  // Each frame's Source input is a fresh 37 by 21 patterned image for that time.
  static FrameInputs sourceAt(double time) {
    return {{"Source", std::make_shared<const RgbaImage>(patterned(37, 21, time))}};
  }

  // Renders and keeps every frame handed on.
  std::vector<RenderedFrame> render(const SequenceSettings& s, SequenceResult* result = nullptr,
                                    const FrameReader& read = sourceAt) {
    // The sink copies each frame as it is handed on, so the vector is in delivery order.
    std::vector<RenderedFrame> frames;
    SequenceResult r = renderSequence(*fx, s, read, [&](const RenderedFrame& f) { frames.push_back(f); });
    if (result != nullptr) *result = r;
    return frames;
  }

  // Keeps lines that start with the word and a space: rfind from position 0 is a prefix test, and
  // the space stops "render" from also taking a longer word that begins the same way.
  std::vector<std::string> logLines(const std::string& first) const {
    std::vector<std::string> out;
    for (const std::string& line : records.log()) {
      if (line.rfind(first + " ", 0) == 0) out.push_back(line);
    }
    return out;
  }
};

// Just the text of each message the render collected, in order, so tests can compare them as one
// list.
std::vector<std::string> texts(const RenderResult& r) {
  std::vector<std::string> out;
  for (const Message& m : r.messages) out.push_back(m.text);
  return out;
}

// Cuts from "stream=" up to the next "(", leaving the stream part of a log line to compare between
// frames.
std::string streamOf(const std::string& logLine) {
  std::size_t at = logLine.find("stream=");
  return logLine.substr(at, logLine.find('(', at) - at);
}

TEST_F(Sequence, TwoInFlightRenderExactlyWhatOneAtATimeDoes) {
  // Gain keyed over the frames and read at the host's current time: each
  // frame's pixels depend on the time its own thread renders.
  fx->setValueAtTime("gain", 1, 0.5);
  // Keys of 0.5 at frame 1 and 4.0 at frame 8 make the gain rise 0.5 a frame, so frame 5 reads 0.5
  // + 4 × 0.5 = 2.5, which the check below recomputes.
  fx->setValueAtTime("gain", 8, 4.0);
  fx->setValue("gainAtCurrentTime", true);
  fx->setValue("postFrameMessages", true);
  const std::vector<double> times = {1, 2, 3, 4, 5, 6, 7, 8};

  // The one-at-a-time run is the reference the two-in-flight run must match.
  SequenceResult oneResult;
  std::vector<RenderedFrame> one = render(settings(times, 1), &oneResult);
  ASSERT_TRUE(oneResult.ok()) << oneResult.failure->result.summary();
  EXPECT_EQ(records.probe("render.mostAtOnce"), 1);

  // Every render waits for another one to be running, so two frames really
  // are in the plug-in at once, posting messages in between each other's.
  fx->setValue("waitForAnotherFrame", true);
  // Clears the first run's probes and log, so mostAtOnce reflects only this run.
  records.reset();
  SequenceResult twoResult;
  std::vector<RenderedFrame> two = render(settings(times, 2), &twoResult);
  ASSERT_TRUE(twoResult.ok()) << twoResult.failure->result.summary();
  EXPECT_EQ(records.probe("render.mostAtOnce"), 2);

  ASSERT_EQ(one.size(), times.size());
  ASSERT_EQ(two.size(), times.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    SCOPED_TRACE("frame " + formatDouble(times[i]));
    EXPECT_EQ(one[i].time, times[i]);
    EXPECT_EQ(two[i].time, times[i]) << "handed on in frame order";
    ASSERT_EQ(one[i].result.output.pixels.size(), two[i].result.output.pixels.size());
    // memcmp over bytes() demands bit-for-bit equality, stricter than any float comparison.
    EXPECT_TRUE(std::memcmp(one[i].result.output.pixels.data(), two[i].result.output.pixels.data(),
                            one[i].result.output.bytes()) == 0)
        << "pixel-identical";
    const double gain = 0.5 + (times[i] - 1) * 0.5;
    // Green at (5, 3) is 3/21 in every frame, so the output there must be 3/21 times that frame's
    // own gain, not one read while another thread's time was current.
    EXPECT_FLOAT_EQ(two[i].result.output.at(5, 3)[1], patterned(37, 21, times[i]).at(5, 3)[1] * gain);
    const std::string frame = "frame " + formatDouble(times[i]);
    // Each frame keeps only its own two messages, though the other frame's were posted in between.
    EXPECT_EQ(texts(one[i].result), (std::vector<std::string>{frame + " in", frame + " out"}));
    EXPECT_EQ(texts(two[i].result), (std::vector<std::string>{frame + " in", frame + " out"}));
  }
}

TEST_F(Sequence, FrameNRendersOnContextNModTwoAndTheSequenceIsBegunAndEndedOnce) {
  // Five frames with two in flight, checked through the begin, end and render lines of the log.
  std::vector<RenderedFrame> frames = render(settings({10, 11, 12, 13, 14}, 2));
  ASSERT_EQ(frames.size(), 5u);
  std::vector<std::string> begins = logLines("begin"), ends = logLines("end"), renders = logLines("render");
  ASSERT_EQ(begins.size(), 1u);
  ASSERT_EQ(ends.size(), 1u);
  // Begin and end carry the whole range 10 to 14 with step 1, once, not a range per thread.
  EXPECT_EQ(begins[0].rfind("begin range=(10,14) step=1 ", 0), 0u) << begins[0];
  EXPECT_EQ(ends[0].rfind("end range=(10,14) step=1 ", 0), 0u) << ends[0];
  EXPECT_NE(begins[0].find("sequential=0"), std::string::npos) << "two in flight is not sequential";
  ASSERT_EQ(renders.size(), 5u);
  std::map<int, std::string> streams;  // time -> stream
  for (const std::string& line : renders) {
    // stoi reads the integer right after "render time=" and stops at the first character that is
    // not part of it.
    int time = std::stoi(line.substr(std::strlen("render time=")));
    streams[time] = streamOf(line);
  }
  // A frame rendered twice, or at a wrong time, would leave fewer than five distinct times.
  ASSERT_EQ(streams.size(), 5u) << "each frame rendered once, at its own time";
  // Even times share frame 10's stream and odd times share frame 11's, and the two differ.
  EXPECT_NE(streams[10], streams[11]);
  for (int t : {12, 14}) EXPECT_EQ(streams[t], streams[10]) << t;
  EXPECT_EQ(streams[13], streams[11]);
}

TEST_F(Sequence, OneAtATimeIsSequentialOnOneStream) {
  // With one in flight, every render line must say sequential=1 and all share one stream.
  render(settings({1, 2, 3}, 1));
  std::set<std::string> streams;
  for (const std::string& line : logLines("render")) {
    streams.insert(streamOf(line));
    EXPECT_NE(line.find("sequential=1"), std::string::npos) << line;
  }
  EXPECT_EQ(streams.size(), 1u);
}

TEST_F(Sequence, APluginThatNeedsItsFramesInOrderGetsThemOneAtATime) {
  // The instance's sequential-render property forces one frame at a time though two in flight were
  // asked for.
  fx->props().set(kOfxImageEffectInstancePropSequentialRender, 1);
  render(settings({1, 2, 3, 4}, 2));
  std::set<std::string> streams;
  for (const std::string& line : logLines("render")) streams.insert(streamOf(line));
  EXPECT_EQ(streams.size(), 1u);
  EXPECT_EQ(records.probe("render.mostAtOnce"), 1);
}

// One row: a case name and the value set as the plug-in's render thread safety.
struct SafetyCase {
  const char* name;
  const char* safety;
};

void PrintTo(const SafetyCase& c, std::ostream* os) { *os << c.name; }

class RenderThreadSafety : public ::testing::TestWithParam<SafetyCase> {};

// A plug-in that does not declare fully safe rendering never has two render
// actions at once, though its frames still use two streams: frames 1 and 2
// wait for each other's action to begin, so whichever runs first gives up,
// which neither does when the actions overlap.
TEST_P(RenderThreadSafety, SerialisesTheRenderActionButNotTheStreams) {
  // Builds its own records, bundle and instance, since the safety has to be on the descriptor
  // before the instance is created.
  PluginRecords records;
  auto bundle = Bundle::open(kBundle);
  Plugin& plugin = bundle->plugin(kRender);
  // describe() gives a const descriptor; the cast lets the test change its property in place.
  const_cast<EffectDescriptor&>(plugin.describe())
      .props()
      .set(kOfxImageEffectPluginRenderThreadSafety, std::string(GetParam().safety));
  auto fx = plugin.createInstance(kOfxImageEffectContextFilter);
  fx->setValue("postFrameMessages", true);
  fx->setValue("waitForAnotherFrame", true);
  // Caps each wait at 200 ms, so a render that never sees the other running gives up instead of
  // blocking the test.
  fx->setValue("waitLimitMs", 200);
  records.reset();
  SequenceSettings s;
  s.times = {1, 2};
  std::vector<RenderedFrame> frames;
  renderSequence(*fx, s, [](double t) { return FrameInputs{{"Source", std::make_shared<const RgbaImage>(patterned(8, 4, t))}}; },
                 [&](const RenderedFrame& f) { frames.push_back(f); });
  ASSERT_EQ(frames.size(), 2u);
  // Both frames' messages are pooled, because which of the two gives up depends on which runs
  // first.
  std::vector<std::string> said = texts(frames[0].result), second = texts(frames[1].result);
  said.insert(said.end(), second.begin(), second.end());
  EXPECT_EQ(std::count_if(said.begin(), said.end(),
                          [](const std::string& m) { return m.find(" out alone") != std::string::npos; }),
            1)
      << ::testing::PrintToString(said);
  EXPECT_EQ(records.probe("render.mostAtOnce"), 1);
  std::set<std::string> streams;
  for (const std::string& line : records.log()) {
    if (line.rfind("render ", 0) == 0) streams.insert(streamOf(line));
  }
  // Two streams, even though the render actions never overlapped.
  EXPECT_EQ(streams.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderThreadSafety,
                         ::testing::Values(SafetyCase{"InstanceSafe", kOfxImageEffectRenderInstanceSafe},
                                           SafetyCase{"Unsafe", kOfxImageEffectRenderUnsafe}),
                         [](const ::testing::TestParamInfo<SafetyCase>& p) { return std::string(p.param.name); });

// One row: a case name and the number of frames in flight.
struct StopCase {
  const char* name;
  int inFlight;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopsAtTheFirstFailure : public Sequence, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopsAtTheFirstFailure, FramesBeforeItAreHandedOnNoneAfter) {
  // The instance fails its render at frame 4 of frames 1 to 7.
  fx->setValue("failAtFrame", 4);
  SequenceResult r;
  std::vector<RenderedFrame> frames = render(settings({1, 2, 3, 4, 5, 6, 7}, GetParam().inFlight), &r);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure->time, 4);
  EXPECT_EQ(r.failure->result.summary(), "kOfxStatFailed (failing on purpose at frame 4)");
  EXPECT_EQ(r.failure->result.failedAction, kOfxImageEffectActionRender);
  ASSERT_EQ(frames.size(), 3u);
  // framesDone counts only frames handed on: 1, 2 and 3.
  EXPECT_EQ(r.framesDone, 3u);
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].time, static_cast<double>(i + 1));
  EXPECT_EQ(logLines("end").size(), 1u) << "ended once, after the failure";
  // The end action still runs after a failed render, and its own result is ok.
  EXPECT_TRUE(r.end.ok());
  // What may already be under way when frame 4 fails, with two in flight:
  // the other thread's next frame waiting in its hand-over slot (5) and the
  // one it renders meanwhile (7). The failing thread starts nothing more, and
  // nothing beyond that starts once the failure is known.
  const int lastPossible = GetParam().inFlight == 1 ? 4 : 7;
  // Every render logged, finished or not, must be at or before lastPossible.
  for (const std::string& line : logLines("render")) {
    EXPECT_LE(std::stoi(line.substr(std::strlen("render time="))), lastPossible) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StopsAtTheFirstFailure,
                         ::testing::Values(StopCase{"OneInFlight", 1}, StopCase{"TwoInFlight", 2}),
                         [](const ::testing::TestParamInfo<StopCase>& p) { return std::string(p.param.name); });

cudaStandInCounters counters() {
  // Zero-initialised, then filled by the query, so the copy holds the counters as they stood at
  // the call.
  cudaStandInCounters c{};
  cudaStandInGetCounters(&c);
  return c;
}

// Device bytes allocated and not yet freed, as the counters report them.
unsigned long long deviceBytesHeld() { return counters().deviceBytesOutstanding; }

// On the stand-in, whether `memory` lies in a block cudaHostAlloc gave.
bool pageLocked(const void* memory) {
  void* device = nullptr;
  // Counts the memory as page-locked exactly when the lookup returns cudaSuccess; the device
  // pointer itself is not used.
  const bool locked = cudaHostGetDevicePointer(&device, const_cast<void*>(memory), 0) == cudaSuccess;
  // Clears the error a failed lookup leaves behind, so a later check does not pick it up.
  cudaGetLastError();
  return locked;
}

// One row: name, whether rendering goes through CUDA, whether the input is fetched, and how many
// cudaHostAlloc calls are expected.
struct FrameMemoryCase {
  const char* name;
  bool cuda;
  bool fetched;  // the input read where the plug-in needs it, not handed with the frame
  unsigned long long pageLockedBlocks;
};

void PrintTo(const FrameMemoryCase& c, std::ostream* os) { *os << c.name; }

class FrameMemory : public Sequence, public ::testing::WithParamInterface<FrameMemoryCase> {};

// Through CUDA, each frame's input is read straight into page-locked memory
// and copied to the device from there, whether handed with the frame or
// fetched when the plug-in needs it, and the output is downloaded straight
// into page-locked memory: a block for each, kept from frame to frame, and no
// staging buffer that a second copy of either would go through. On the CPU,
// nothing is page-locked.
TEST_P(FrameMemory, ThroughCudaTheImagesAreThePageLockedMemoryTheCopiesUse) {
  const FrameMemoryCase& c = GetParam();
  fx->setValue("cpuFallback", true);
  SequenceSettings s = settings({1, 2, 3, 4}, 1);
  // Switches the CUDA path for this case; the rest is four frames, one at a time.
  s.args.gpu.cuda = c.cuda;
  int fetches = 0;
  if (c.fetched) {
    // In the fetched cases the clip is fed and inputAt supplies each image on request, checking
    // that with CUDA on it already lives in page-locked memory.
    fx->feed("Source", ClipFeed{1.0, {1, 4}});
    s.args.inputAt = [&](const std::string& clip, double time) {
      std::shared_ptr<const RgbaImage> image = sourceAt(time).at(clip);
      EXPECT_EQ(pageLocked(image->pixels.data()), c.cuda) << "frame " << time;
      ++fetches;
      return image;
    };
  }
  // When fetched, the frame reader hands nothing, so the only input is the one inputAt gives.
  const FrameReader read = c.fetched ? FrameReader([](double) { return FrameInputs{}; }) : FrameReader(sourceAt);
  // Zeroes the counters so only this render's allocations and copies count.
  cudaStandInResetCounters();
  SequenceResult r = renderSequence(*fx, s, read, [&](const RenderedFrame& f) {
    // A handed input is checked here; a fetched one was checked inside inputAt.
    if (!c.fetched) EXPECT_EQ(pageLocked(f.inputs.at("Source")->pixels.data()), c.cuda) << "frame " << f.time;
    EXPECT_EQ(pageLocked(f.result.output.pixels.data()), c.cuda) << "frame " << f.time;
  });
  ASSERT_TRUE(r.ok()) << r.failure->result.summary();
  EXPECT_EQ(fetches, c.fetched ? 4 : 0);
  const cudaStandInCounters after = counters();
  // Two blocks with CUDA, one for input and one for output, reused across all four frames; none on
  // the CPU.
  EXPECT_EQ(after.hostAllocs, c.pageLockedBlocks);
  // Four frames, each copying one 37 by 21 image, the size sourceAt makes, once each way.
  const unsigned long long copied = c.cuda ? 4 * patterned(37, 21, 0).bytes() : 0;
  EXPECT_EQ(after.copyBytes[cudaMemcpyHostToDevice], copied) << "each frame's input, once";
  EXPECT_EQ(after.copyBytes[cudaMemcpyDeviceToHost], copied) << "each frame's output, once";
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameMemory,
                         ::testing::Values(FrameMemoryCase{"Cuda", true, false, 2},
                                           FrameMemoryCase{"CudaFetched", true, true, 2},
                                           FrameMemoryCase{"Cpu", false, false, 0},
                                           FrameMemoryCase{"CpuFetched", false, true, 0}),
                         [](const ::testing::TestParamInfo<FrameMemoryCase>& p) { return std::string(p.param.name); });

// Device memory for three of the four buffers two streams need (Source and
// Output each): one stream runs out, and the frames from its on render one
// at a time on the other. Memory is what ran out, so the idle stream gives
// back what it had: those frames find only the working stream's two.
TEST_F(Sequence, TheStreamLeftIdleWhenMemoryRanShortKeepsNoBuffers) {
  // The size of one Source or Output buffer.
  const std::size_t frameBytes = patterned(37, 21, 0).bytes();
  const unsigned long long held = deviceBytesHeld();
  // Caps device memory at what is already held plus three and a half frames: room for three
  // buffers, half a frame short of the four two streams need.
  cudaStandInSetDeviceMemoryCapacity(held + 3 * frameBytes + frameBytes / 2);
  std::vector<unsigned long long> heldOneAtATime;
  SequenceResult r = renderSequence(*fx, settings({1, 2, 3, 4, 5, 6}, 2), sourceAt, [&](const RenderedFrame& f) {
    // framesInFlight == 1 marks frames rendered after the fallback; the device bytes then held
    // above the baseline are recorded.
    if (f.framesInFlight == 1) heldOneAtATime.push_back(deviceBytesHeld() - held);
  });
  // Done before the ASSERTs, which return early on failure and would skip it.
  cudaStandInSetDeviceMemoryCapacity(0);
  ASSERT_TRUE(r.ok()) << r.failure->result.summary();
  // oneAtATimeFrom being set shows the sequence did fall back.
  ASSERT_TRUE(r.oneAtATimeFrom);
  ASSERT_FALSE(heldOneAtATime.empty());
  // Each such frame finds only the working stream's Source and Output: 2 × frameBytes.
  for (unsigned long long bytes : heldOneAtATime) EXPECT_EQ(bytes, 2 * frameBytes);
}

TEST_F(Sequence, AnUnreadableInputFailsItsFrame) {
  SequenceResult r;
  // Frame 3's reader names a file that does not exist; every other frame gets the usual pattern.
  std::vector<RenderedFrame> frames = render(settings({1, 2, 3, 4}, 2), &r, [](double time) -> FrameInputs {
    if (time == 3) return {{"Source", std::make_shared<const RgbaImage>(readImage("/nonexistent/in.0003.exr"))}};
    return sourceAt(time);
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure->time, 3);
  EXPECT_EQ(statusName(r.failure->result.status), "kOfxStatFailed");
  EXPECT_EQ(r.failure->result.messageText().rfind("cannot read /nonexistent/in.0003.exr", 0), 0u)
      << r.failure->result.messageText();
  // Frames 1 and 2 are handed on before the failure at 3, and the sequence still ends once.
  EXPECT_EQ(frames.size(), 2u);
  EXPECT_EQ(logLines("end").size(), 1u);
}

TEST_F(Sequence, AFailingBeginRendersNothingAndEndsNothing) {
  // With failIn 1 the begin-sequence action fails, as failedAction confirms below.
  fx->setValue("failIn", 1);
  SequenceResult r;
  std::vector<RenderedFrame> frames = render(settings({5, 6}, 2), &r);
  ASSERT_FALSE(r.ok());
  // Reported at the first frame, 5; nothing renders and nothing ends.
  EXPECT_EQ(r.failure->time, 5);
  EXPECT_EQ(r.failure->result.failedAction, kOfxImageEffectActionBeginSequenceRender);
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(logLines("render").empty());
  EXPECT_TRUE(logLines("end").empty());
}

TEST_F(Sequence, AFailingEndIsReportedAtTheLastFrame) {
  // With failIn 3 the end action refuses, after every frame has rendered.
  fx->setValue("failIn", 3);
  SequenceResult r;
  std::vector<RenderedFrame> frames = render(settings({5, 6, 7}, 2), &r);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(frames.size(), 3u);
  // The end belongs to no one frame, so its failure is reported at the last, 7.
  EXPECT_EQ(r.failure->time, 7);
  EXPECT_EQ(r.failure->result.summary(), "kOfxStatFailed (refusing to end)");
}

TEST_F(Sequence, ASinkThatThrowsStopsTheSequenceAndStillEndsIt) {
  int taken = 0;
  // The sink's Error propagates out of renderSequence instead of becoming a failure in a
  // SequenceResult.
  EXPECT_THROW(renderSequence(*fx, settings({1, 2, 3, 4, 5, 6}, 2), sourceAt,
                              [&](const RenderedFrame& f) {
                                ++taken;
                                if (f.time == 2) throw Error("cannot write frame 2");
                              }),
               Error);
  // Frames 1 and 2 reached the sink, and nothing after the throw.
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(logLines("end").size(), 1u);
  // The instance renders normally afterwards.
  std::vector<RenderedFrame> frames = render(settings({1, 2}, 2));
  EXPECT_EQ(frames.size(), 2u);
}

TEST_F(Sequence, ClipsSpanTheSequenceWhileItRendersAndAreDetachedAfter) {
  std::vector<std::vector<double>> ranges;
  // Read in the sink, while the sequence is still rendering.
  renderSequence(*fx, settings({3, 4, 5}, 2), sourceAt, [&](const RenderedFrame&) {
    ranges.push_back(fx->clip("Source").props().getDoubles(kOfxImageEffectPropFrameRange));
  });
  // All three frames see the Source clip's range as the sequence's 3 to 5.
  EXPECT_EQ(ranges, (std::vector<std::vector<double>>(3, {3.0, 5.0})));
  // Once the sequence is over, the clip gives no image, reads as not connected, and Output holds
  // no images.
  EXPECT_EQ(fx->clip("Source").imageAt(4), nullptr);
  EXPECT_EQ(fx->clip("Source").props().getInt(kOfxImageClipPropConnected), 0);
  EXPECT_EQ(fx->clip("Output").outstandingImages(), 0);
}

TEST_F(Sequence, MessagesPostedOutsideARenderAreNotTakenByIt) {
  // A message the host posts on the instance from another thread while a
  // frame renders belongs to no frame.
  fx->setValue("postFrameMessages", true);
  std::vector<RenderedFrame> frames;
  renderSequence(*fx, settings({1, 2, 3}, 2), sourceAt, [&](const RenderedFrame& f) {
    // Posted once per frame from the sink's thread, while other frames may be rendering.
    bundle->host().post("test", Message{kOfxMessageLog, "", "from the taking thread", false}, fx.get());
    frames.push_back(f);
  });
  ASSERT_EQ(frames.size(), 3u);
  for (const RenderedFrame& f : frames) {
    const std::string frame = "frame " + formatDouble(f.time);
    // Each frame's result holds only its own two messages, none of the host's.
    EXPECT_EQ(texts(f.result), (std::vector<std::string>{frame + " in", frame + " out"}));
  }
  std::vector<Message> all = fx->messages();
  // The host's messages stay on the instance, one for each of the three frames.
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Message& m) { return m.text == "from the taking thread"; }),
            3);
}

}  // namespace
}  // namespace ofxhost::test
