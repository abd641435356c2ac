// Opening bundles, reading plug-in records, load/unload and failures.
#include <fstream>
#include <functional>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

TEST(Bundle, ListsEveryRecordOfTheBinary) {
  auto bundle = Bundle::open(kBundle);
  ASSERT_EQ(bundle->plugins().size(), 27u);
  struct Expected {
    std::string id, api, version;
    int apiVersion;
    bool supported;
  };
  const Expected expected[] = {
      {kBasic, "OfxImageEffectPluginAPI", "1.2", 1, true},
      {kProbe, "OfxImageEffectPluginAPI", "3.0", 1, true},
      {kFailing, "OfxImageEffectPluginAPI", "0.1", 1, true},
      {kOtherApi, "OfxSomeOtherAPI", "1.0", 2, false},
      {kRender, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kCpu, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kByte, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kIdentity, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kTwoClips, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kCudaNoStream, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kTransition, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kGenerator, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kRetimer, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kTimeIdentity, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kPaint, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kInputs, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kGpuOnly, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kCudaAndCpu, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kMerge, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kVersioned, "OfxImageEffectPluginAPI", "2.1", 1, true},
      {kVersioned, "OfxImageEffectPluginAPI", "10.0", 1, true},
      {kVersioned, "OfxImageEffectPluginAPI", "2.10", 1, true},
      {kVersioned, "OfxImageEffectPluginAPI", "1.4", 1, true},
      {kAverage, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kPreferences, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kPrevious, "OfxImageEffectPluginAPI", "1.0", 1, true},
      {kAppend, "OfxImageEffectPluginAPI", "1.0", 1, true},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Plugin& p = *bundle->plugins()[i];
    EXPECT_EQ(p.identifier(), expected[i].id);
    EXPECT_EQ(p.record().api, expected[i].api);
    EXPECT_EQ(p.record().apiVersion, expected[i].apiVersion);
    EXPECT_EQ(p.record().version(), expected[i].version);
    EXPECT_EQ(p.isSupported(), expected[i].supported);
  }
  EXPECT_EQ(bundle->binaryPath(), std::string(OFXHOST_TEST_BINARY));
}

TEST(Bundle, PicksPluginByIdentifierOrTheFirst) {
  auto bundle = Bundle::open(kBundle);
  EXPECT_EQ(bundle->plugin().identifier(), kBasic);
  EXPECT_EQ(bundle->plugin(kProbe).identifier(), kProbe);
  EXPECT_THROW(bundle->plugin("org.nobody.Nothing"), Error);
}

// Records of one identifier in versions 2.1, 10.0, 2.10 and 1.4.
TEST(Bundle, PicksTheHighestVersionOfAnIdentifierOrTheOneAskedFor) {
  auto bundle = Bundle::open(kBundle);
  const struct {
    std::string asked, version;
  } cases[] = {{kVersioned, "10.0"},
               {kVersioned + ":2", "2.10"},
               {kVersioned + ":2.1", "2.1"},
               {kVersioned + ":2.10", "2.10"},
               {kVersioned + ":1", "1.4"},
               {kVersioned + ":10.0", "10.0"}};
  for (const auto& c : cases) EXPECT_EQ(bundle->plugin(c.asked).record().version(), c.version) << c.asked;
  const struct {
    std::string asked, error;
  } refused[] = {
      {kVersioned + ":3", "ofxhost: no version 3 of plug-in " + kVersioned + " in " + bundle->binaryPath() +
                              " (it has 1.4, 2.1, 2.10, 10.0)"},
      {kVersioned + ":2.5", "ofxhost: no version 2.5 of plug-in " + kVersioned + " in " + bundle->binaryPath() +
                                " (it has 1.4, 2.1, 2.10, 10.0)"},
      {kVersioned + ":two", "ofxhost: a plug-in is named ID, ID:MAJOR or ID:MAJOR.MINOR, not " + kVersioned + ":two"},
      {"org.nobody.Nothing:1", "ofxhost: no plug-in org.nobody.Nothing in " + bundle->binaryPath()},
  };
  for (const auto& c : refused) {
    try {
      bundle->plugin(c.asked);
      ADD_FAILURE() << c.asked << " picked a plug-in";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

// A compositing plug-in declaring Filter without a Source clip: Filter is
// left out, with why, and the contexts it describes in stay usable.
TEST(Bundle, LeavesOutAContextThePluginCannotBeDescribedIn) {
  auto bundle = Bundle::open(kBundle);
  Plugin& merge = bundle->plugin(kMerge);
  EXPECT_EQ(merge.describableContexts(), std::vector<std::string>{kOfxImageEffectContextGeneral});
  const std::string why = "plug-in " + kMerge + " defines no Source clip in " + kOfxImageEffectContextFilter;
  ASSERT_EQ(merge.droppedContexts().size(), 1u);
  EXPECT_EQ(merge.droppedContexts()[0], std::make_pair(std::string(kOfxImageEffectContextFilter), why));
  try {
    merge.describeInContext(kOfxImageEffectContextFilter);
    ADD_FAILURE() << "described in Filter";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "ofxhost: " + why);
  }
  EXPECT_EQ(merge.droppedContexts().size(), 1u) << "not asked again";
  EXPECT_NO_THROW(describeFully(merge));
  EXPECT_NE(merge.createInstance(kOfxImageEffectContextGeneral), nullptr);
}

TEST(Bundle, AcceptsTheBinaryItself) {
  auto bundle = Bundle::open(OFXHOST_TEST_BINARY);
  EXPECT_EQ(bundle->plugins().size(), Bundle::open(kBundle)->plugins().size());
}

TEST(Bundle, LoadsOnceAndUnloadsAtTeardown) {
  PluginRecords records;
  {
    auto bundle = Bundle::open(kBundle);
    EXPECT_TRUE(records.log().empty()) << "nothing runs before the plug-in is used";
    bundle->plugin(kBasic).describe();
    bundle->plugin(kBasic).describe();
    bundle->plugin(kBasic).describeInContext(kOfxImageEffectContextFilter);
    EXPECT_TRUE(bundle->plugin(kBasic).isLoaded());
    EXPECT_EQ(records.log(), std::vector<std::string>{"Basic load"});
  }
  EXPECT_EQ(records.log(), (std::vector<std::string>{"Basic load", "Basic unload"}));
}

TEST(Bundle, TeardownDestroysLiveInstancesBeforeUnload) {
  PluginRecords records;
  std::unique_ptr<Instance> instance;
  {
    auto bundle = Bundle::open(kBundle);
    instance = bundle->plugin(kBasic).createInstance(kOfxImageEffectContextFilter);
  }
  EXPECT_FALSE(instance->isAlive());
  EXPECT_EQ(records.log(), (std::vector<std::string>{"Basic load", "Basic create", "Basic destroy", "Basic unload"}));
}

TEST(Bundle, FailingActionNamesTheActionAndStatus) {
  auto bundle = Bundle::open(kBundle);
  try {
    bundle->plugin(kFailing).describe();
    FAIL() << "describe should have failed";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "ofxhost: OfxActionDescribe failed: kOfxStatErrValue");
  }
}

TEST(Bundle, RefusesAnotherPluginApi) {
  auto bundle = Bundle::open(kBundle);
  try {
    bundle->plugin(kOtherApi).load();
    FAIL() << "load should have been refused";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("OfxSomeOtherAPI"), std::string::npos) << e.what();
  }
}

TEST(Bundle, DescribesOnlyContextsThePluginDeclares) {
  auto bundle = Bundle::open(kBundle);
  EXPECT_EQ(bundle->plugin(kBasic).hostContexts(),
            (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
  EXPECT_EQ(bundle->plugin(kProbe).hostContexts(), std::vector<std::string>{kOfxImageEffectContextGeneral});
  EXPECT_THROW(bundle->plugin(kProbe).describeInContext(kOfxImageEffectContextFilter), Error);
  EXPECT_THROW(bundle->plugin(kBasic).describeInContext(kOfxImageEffectContextGenerator), Error);
}

// Each broken bundle gives one line that says what is wrong.
struct BadBundle {
  const char* name;
  std::function<std::string(const std::filesystem::path& scratch)> make;  // returns the path to open
  const char* expected;
};

void PrintTo(const BadBundle& c, std::ostream* os) { *os << c.name; }

class BadBundles : public ::testing::TestWithParam<BadBundle> {};

TEST_P(BadBundles, FailWithOneLine) {
  Scratch scratch;
  std::string path = GetParam().make(scratch.path());
  try {
    Bundle::open(path);
    FAIL() << "opening " << path << " should fail";
  } catch (const Error& e) {
    std::string what = e.what();
    EXPECT_EQ(what.rfind("ofxhost: ", 0), 0u) << what;
    EXPECT_NE(what.find(GetParam().expected), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
}

std::string emptyBundle(const std::filesystem::path& dir) {
  auto bundle = dir / "Empty.ofx.bundle";
  std::filesystem::create_directories(bundle / "Contents" / "Linux-x86-64");
  return bundle.string();
}

std::string garbageBundle(const std::filesystem::path& dir) {
  auto bundle = dir / "Garbage.ofx.bundle";
  std::filesystem::create_directories(bundle / "Contents" / "Linux-x86-64");
  std::ofstream(bundle / "Contents" / "Linux-x86-64" / "Garbage.ofx") << "not a library\n";
  return bundle.string();
}

std::string plainFolder(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "Plain");
  return (dir / "Plain").string();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadBundles,
    ::testing::Values(
        BadBundle{"Missing", [](const std::filesystem::path& d) { return (d / "Nope.ofx.bundle").string(); },
                  "no such bundle"},
        BadBundle{"NotABundleFolder", plainFolder, "not a plug-in bundle"},
        BadBundle{"NoBinary", emptyBundle, "no binary in bundle"},
        BadBundle{"NotALibrary", garbageBundle, "cannot load"},
        BadBundle{"NoEntryPoints", [](const std::filesystem::path&) { return std::string(OFXHOST_NOENTRY_BUNDLE); },
                  "is not an OpenFX plug-in"}),
    [](const ::testing::TestParamInfo<BadBundle>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ofxhost::test
