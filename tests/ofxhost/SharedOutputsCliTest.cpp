// `ofxhost render` with two outputs that name one file: refused as a usage
// error before anything renders, however the names reach the file.
#include <functional>
#include <map>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

namespace fs = std::filesystem;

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
  std::map<std::string, std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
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
  std::ofstream(work / "kept.png") << "a previous render";
  GetParam().prepare(work);
  const auto before = contents(work);
  std::vector<std::string> args = {"render", kBundle, "--plugin", kRender, "--size", "32x16"};
  args.insert(args.end(), GetParam().outputs.begin(), GetParam().outputs.end());
  CliRun r = run(s, args, work);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "ofxhost: " + GetParam().both + " name one file: give each output a file of its own (see ofxhost --help)\n");
  EXPECT_EQ(contents(work), before) << "nothing written, nothing replaced";
}

void nothing(const fs::path&) {}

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
                     fs::create_directories(f / "real");
                     fs::create_directory_symlink("real", f / "alias");
                   },
                   {"-o", "real/out.png", "--before-after", "alias/out.png"},
                   "-o real/out.png and --before-after alias/out.png"}),
    [](const ::testing::TestParamInfo<SharedCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ofxhost::test
