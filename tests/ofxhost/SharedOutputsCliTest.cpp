// `ofxhost render` with two outputs that name one file, or an output that
// names a file an input reads: refused as a usage error before anything
// renders, however the names reach the file and at whichever frame.
#include <functional>
#include <map>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

namespace fs = std::filesystem;

// One row: a case name, a setup run in the work folder before the render, the output options with
// their names, and how the refusal names the two outputs.
struct SharedCase {
  const char* name;
  std::function<void(const fs::path& folder)> prepare;  // the links and folders the names go through
  std::vector<std::string> outputs;                      // options and their names
  std::string both;                                      // the two outputs, as the refusal names them
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

// Every entry below `folder` with what it holds: a file's bytes, a link's
// target, "/" for a folder.
std::map<std::string, std::string> contents(const fs::path& folder) {
  // Names are relative to folder, so snapshots taken before and after compare directly.
  std::map<std::string, std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    // Links are tested first because is_directory follows them: a link to a folder would read as
    // "/" and a link to a file as its bytes. read_symlink gives the target without following it,
    // so dangling links are listed too.
    found[name] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string()
                  : e.is_directory() ? "/"
                                     : slurp(e.path());
  }
  return found;
}

class SharedOutputs : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedOutputs, AreRefusedBeforeAnythingRenders) {
  Scratch s;
  const fs::path work = s.path() / "work";
  fs::create_directories(work);
  // A file present before the render, so a case can link to it, hard-link it or name it as an
  // output, and replacing it would show in the snapshot.
  std::ofstream(work / "kept.png") << "a previous render";
  GetParam().prepare(work);
  // Taken after the setup, so only changes made by the render count.
  const auto before = contents(work);
  // Plug-in and size are fixed; each case adds only its outputs.
  std::vector<std::string> args = {"render", kBundle, "--plugin", kRender, "--size", "32x16"};
  args.insert(args.end(), GetParam().outputs.begin(), GetParam().outputs.end());
  // work is passed to run with the arguments; the cases' relative names are the ones prepare made
  // under it.
  CliRun r = run(s, args, work);
  // A usage error: exit code 2 and one line naming both options as given.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "ofxhost: " + GetParam().both + " name one file: give each output a file of its own (see ofxhost --help)\n");
  EXPECT_EQ(contents(work), before) << "nothing written, nothing replaced";
}

// Setup for cases whose names collide as written, with no links or folders needed.
void nothing(const fs::path&) {}

// Collisions by the same name, by a path through "..", through a link, a chain of links, a hard
// link, a link whose target folder does not exist yet, and a folder reached through a directory
// link; the refusal quotes each name as typed, not as resolved.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedOutputs,
    ::testing::Values(
        SharedCase{"OneName", nothing, {"-o", "same.png", "--before-after", "same.png"},
                   "-o same.png and --before-after same.png"},
        SharedCase{"AnExistingFileTwice", nothing, {"--png", "kept.png", "--crop", "kept.png"},
                   "--png kept.png and --crop kept.png"},
        SharedCase{"OneNameSpeltTwoWays",
                   [](const fs::path& f) { fs::create_directories(f / "sub"); },
                   {"-o", "same.png", "--png", "sub/../same.png"},
                   "-o same.png and --png sub/../same.png"},
        SharedCase{"ALinkToTheOther",
                   [](const fs::path& f) { fs::create_symlink("kept.png", f / "link.png"); },
                   {"-o", "kept.png", "--before-after", "link.png"},
                   "-o kept.png and --before-after link.png"},
        SharedCase{"AChainOfLinks",
                   [](const fs::path& f) {
                     // b.png points at kept.png and a.png at b.png, so a.png reaches kept.png
                     // through two links.
                     fs::create_symlink("kept.png", f / "b.png");
                     fs::create_symlink("b.png", f / "a.png");
                   },
                   {"-o", "a.png", "--png", "kept.png"},
                   "-o a.png and --png kept.png"},
        SharedCase{"HardLinksOfOneFile",
                   [](const fs::path& f) { fs::create_hard_link(f / "kept.png", f / "hard.png"); },
                   {"-o", "kept.png", "--crop", "hard.png"},
                   "-o kept.png and --crop hard.png"},
        SharedCase{"ALinkToAFileNotMadeYet",
                   [](const fs::path& f) { fs::create_symlink("new/later.png", f / "later.png"); },
                   {"-o", "new/later.png", "--png", "later.png"},
                   "-o new/later.png and --png later.png"},
        SharedCase{"AFolderThroughALink",
                   [](const fs::path& f) {
                     // alias is a directory link to real, so alias/out.png and real/out.png are
                     // one file.
                     fs::create_directories(f / "real");
                     fs::create_directory_symlink("real", f / "alias");
                   },
                   {"-o", "real/out.png", "--before-after", "alias/out.png"},
                   "-o real/out.png and --before-after alias/out.png"}),
    [](const ::testing::TestParamInfo<SharedCase>& p) { return std::string(p.param.name); });

// Over a range of frames: the names any two options give at any frames of
// it, or an output's and any file of an input's, found with what is in the
// folders (links, hard links) as much as by name.
struct AcrossFramesCase {
  const char* name;
  std::function<void(const fs::path& folder)> prepare;
  std::vector<std::string> args;  // after the plug-in
  std::string refusal;            // the line, without "ofxhost: " and the pointer to --help
};

void PrintTo(const AcrossFramesCase& c, std::ostream* os) { *os << c.name; }

class SharedAcrossFrames : public ::testing::TestWithParam<AcrossFramesCase> {};

TEST_P(SharedAcrossFrames, AreRefusedBeforeAnythingRenders) {
  Scratch s;
  const fs::path work = s.path() / "work";
  // o is made up front so cases can put their links in it.
  fs::create_directories(work / "o");
  // Input frames 0 to 3 and a still, each holding its own text, so any overwrite would change the
  // snapshot.
  for (const char* frame : {"seq.0000.exr", "seq.0001.exr", "seq.0002.exr", "seq.0003.exr", "still.exr"}) {
    std::ofstream(work / frame) << "the plate's " << frame;
  }
  GetParam().prepare(work);
  const auto before = contents(work);
  // kTwoClips lets cases feed a second clip such as Matte.
  std::vector<std::string> args = {"render", kBundle, "--plugin", kTwoClips};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  CliRun r = run(s, args, work);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "ofxhost: " + GetParam().refusal + " (see ofxhost --help)\n");
  EXPECT_EQ(contents(work), before) << "nothing written, nothing replaced";
}

// The target is taken relative to the link's own folder, so link(f, "o/g.0002.png", "f.0002.png")
// points at o/f.0002.png.
void link(const fs::path& folder, const std::string& name, const std::string& target) {
  fs::create_symlink(target, folder / name);
}

// Ends the refusal when two outputs collide; kReadFile ends it when an output collides with an
// input.
const char* const kOwnFile = ": give each output a file of its own";
const char* const kReadFile = ": an output may not replace a file the render reads; give it a file of its own";

// Where the two names meet at different frames, both frames are given, as g at 3 linking to f at
// 1. An input frame outside the range still counts, as seq.0000.exr against frames 4 to 6, and the
// still is refused when a frame links to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedAcrossFrames,
    ::testing::Values(
        AcrossFramesCase{"ALinkAtTheLastFrame", [](const fs::path& f) { link(f, "o/g.0002.png", "f.0002.png"); },
                         {"-o", "o/f.%04d.png", "--png", "o/g.%04d.png", "--frames", "1-2"},
                         std::string("-o o/f.%04d.png and --png o/g.%04d.png name one file at frame 2 (o/f.0002.png)") +
                             kOwnFile},
        AcrossFramesCase{"ALinkAtTheFirstFrame", [](const fs::path& f) { link(f, "o/g.0001.png", "f.0001.png"); },
                         {"-o", "o/f.%04d.png", "--png", "o/g.%04d.png", "--frames", "1-2"},
                         std::string("-o o/f.%04d.png and --png o/g.%04d.png name one file at frame 1 (o/f.0001.png)") +
                             kOwnFile},
        AcrossFramesCase{"ALinkToAnotherFramesFile", [](const fs::path& f) { link(f, "o/g.0003.png", "f.0001.png"); },
                         {"-o", "o/f.%04d.png", "--crop", "o/g.%04d.png", "--frames", "1-3"},
                         std::string("-o o/f.%04d.png and --crop o/g.%04d.png name one file, o/f.0001.png at frame 1 "
                                     "and o/g.0003.png at frame 3") +
                             kOwnFile},
        AcrossFramesCase{"HardLinksAtOneFrame",
                         [](const fs::path& f) {
                           // A hard link needs an existing file, so frame 2's output is written
                           // first.
                           std::ofstream(f / "o/f.0002.png") << "a previous render";
                           fs::create_hard_link(f / "o/f.0002.png", f / "o/g.0002.png");
                         },
                         {"-o", "o/f.%04d.png", "--png", "o/g.%04d.png", "--frames", "1-3"},
                         std::string("-o o/f.%04d.png and --png o/g.%04d.png name one file at frame 2 (o/f.0002.png)") +
                             kOwnFile},
        AcrossFramesCase{"TwoLinksToAThirdFile",
                         [](const fs::path& f) {
                           // Both links lead to work/elsewhere.png, which is never made, so the
                           // collision is found from the link targets alone.
                           link(f, "o/f.0002.png", "../elsewhere.png");
                           link(f, "o/g.0003.png", "../elsewhere.png");
                         },
                         {"-o", "o/f.%04d.png", "--png", "o/g.%04d.png", "--frames", "1-3"},
                         std::string("-o o/f.%04d.png and --png o/g.%04d.png name one file, o/f.0002.png at frame 2 "
                                     "and o/g.0003.png at frame 3") +
                             kOwnFile},
        AcrossFramesCase{"OneOutputAtTwoFrames", [](const fs::path& f) { link(f, "o/f.0003.png", "f.0001.png"); },
                         {"-o", "o/f.%04d.png", "--frames", "1-3"},
                         "-o o/f.%04d.png names one file at two frames, o/f.0001.png at frame 1 and o/f.0003.png at "
                         "frame 3: give each frame a file of its own"},
        AcrossFramesCase{"AFrameFolderThroughALink",
                         [](const fs::path& f) {
                           // s0002 is a directory link to r0002, so the two patterns meet at frame
                           // 2 only.
                           fs::create_directories(f / "o/r0002");
                           fs::create_directory_symlink("r0002", f / "o/s0002");
                         },
                         {"-o", "o/r%04d/x.png", "--png", "o/s%04d/x.png", "--frames", "1-2"},
                         std::string("-o o/r%04d/x.png and --png o/s%04d/x.png name one file at frame 2 "
                                     "(o/r0002/x.png)") +
                             kOwnFile},
        // Found by listing the folder, not by a look at each frame.
        AcrossFramesCase{"ALinkAtTheLastOfAMillionFrames",
                         [](const fs::path& f) { link(f, "o/g.1000000.png", "f.1000000.png"); },
                         {"-o", "o/f.%d.png", "--png", "o/g.%d.png", "--frames", "1-1000000"},
                         std::string("-o o/f.%d.png and --png o/g.%d.png name one file at frame 1000000 "
                                     "(o/f.1000000.png)") +
                             kOwnFile},
        // A plug-in may read the frame before its own, which an output over
        // the input would have replaced by then.
        AcrossFramesCase{"ASequenceOverItself", nothing,
                         {"-i", "seq.%04d.exr", "-o", "seq.%04d.exr", "--frames", "1-3"},
                         std::string("-o seq.%04d.exr and -i seq.%04d.exr name one file at frame 1 (seq.0001.exr)") +
                             kReadFile},
        AcrossFramesCase{"OneFrameOverItsSequence", nothing,
                         {"-i", "seq.%04d.exr", "-o", "./seq.####.exr", "--frames", "2"},
                         std::string("-o ./seq.####.exr and -i seq.%04d.exr name one file, ./seq.0002.exr at frame 2 "
                                     "and seq.0002.exr") +
                             kReadFile},
        AcrossFramesCase{"AnOutputLinkedToAnotherInputFrame",
                         [](const fs::path& f) { link(f, "o/x.0005.exr", "../seq.0000.exr"); },
                         {"-i", "seq.%04d.exr", "-o", "o/x.%04d.exr", "--frames", "4-6"},
                         std::string("-o o/x.%04d.exr and -i seq.%04d.exr name one file, o/x.0005.exr at frame 5 and "
                                     "seq.0000.exr") +
                             kReadFile},
        AcrossFramesCase{"AnOutputHardLinkedToAStill",
                         [](const fs::path& f) { fs::create_hard_link(f / "still.exr", f / "o/x.0002.exr"); },
                         {"-i", "still.exr", "-o", "o/x.%04d.exr", "--frames", "1-2"},
                         std::string("-o o/x.%04d.exr and -i still.exr name one file, o/x.0002.exr at frame 2 and "
                                     "still.exr") +
                             kReadFile},
        AcrossFramesCase{"AnotherClipsSequence", nothing,
                         {"-i", "still.exr", "-i", "Matte=seq.%04d.exr", "--png", "o/p.%04d.png", "--before-after",
                          "seq.%04d.exr", "--frames", "0-1"},
                         std::string("--before-after seq.%04d.exr and -i Matte=seq.%04d.exr name one file at frame 0 "
                                     "(seq.0000.exr)") +
                             kReadFile},
        AcrossFramesCase{"ASequenceThroughALinkedFolder",
                         [](const fs::path& f) { fs::create_directory_symlink("..", f / "o/up"); },
                         {"-i", "seq.%04d.exr", "-o", "o/up/seq.%04d.exr", "--frames", "1-2"},
                         std::string("-o o/up/seq.%04d.exr and -i seq.%04d.exr name one file, o/up/seq.0001.exr at "
                                     "frame 1 and seq.0001.exr") +
                             kReadFile}),
    [](const ::testing::TestParamInfo<AcrossFramesCase>& p) { return std::string(p.param.name); });

// One frame reads its input whole before it writes anything, so it may
// replace the one file of an input without a frame field, as --help says.
TEST(SharedFiles, OneFrameMayReplaceTheStillItReads) {
  Scratch s;
  // Every channel of every pixel starts at 0.25.
  RgbaImage plate(8, 4);
  for (std::size_t i = 0; i < plate.pixels.size(); ++i) plate.pixels[i] = 0.25f;
  const std::string still = (s.path() / "still.exr").string();
  // Float pixels, so 0.25 and its doubled value are stored exactly.
  writeImage(still, plate, ExrPixels::Float);
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "-i", "still.exr", "-o", "still.exr", "--exr-pixels",
                     "float", "--set", "gain=2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // 0.25 × gain 2 gives 0.5, read back from the very file the render read.
  EXPECT_FLOAT_EQ(readImage(still).at(3, 2)[0], 0.5f) << "the render replaced the file it read";
}

// Names at frames the range does not write (outside it, or between its
// steps) are no collision: the render goes ahead and leaves them alone.
TEST(SharedFiles, LinksAtFramesNotWrittenAreLeftAlone) {
  Scratch s;
  fs::create_directories(s.path() / "o");
  // Links at frames 2 and 4 point at f files the range never writes.
  fs::create_symlink("f.0002.png", s.path() / "o/g.0002.png");
  fs::create_symlink("f.0004.png", s.path() / "o/g.0004.png");
  // "1-3:2" writes frames 1 and 3 only.
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "--size", "32x16", "-o", "o/f.%04d.png", "--png",
                     "o/g.%04d.png", "--frames", "1-3:2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> found = contents(s.path() / "o");
  std::vector<std::string> names;
  // std::map keeps names sorted, so the list compares in a fixed order.
  for (const auto& entry : found) names.push_back(entry.first);
  // Both outputs wrote frames 1 and 3, and the links at 2 and 4 are still beside them.
  EXPECT_EQ(names, (std::vector<std::string>{"f.0001.png", "f.0003.png", "g.0001.png", "g.0002.png", "g.0003.png",
                                             "g.0004.png"}));
  // The links keep their targets and were not replaced by files.
  EXPECT_EQ(found["g.0002.png"], "-> f.0002.png");
  EXPECT_EQ(found["g.0004.png"], "-> f.0004.png");
}

}  // namespace
}  // namespace ofxhost::test
