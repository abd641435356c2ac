// Parameter definition, values, keyframes and string choices.
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

class Params : public ::testing::Test {
 protected:
  PluginRecords records;
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  std::unique_ptr<Instance> fx = bundle->plugin(kBasic).createInstance(kOfxImageEffectContextFilter);
  const OfxParameterSuiteV1* suite = fetch<OfxParameterSuiteV1>(bundle->host(), kOfxParameterSuite, 1);
  OfxParamHandle handle(const std::string& name) { return fx->param(name).handle(); }
};

TEST_F(Params, DefiningTheSameNameTwice) {
  EXPECT_EQ(records.probe("define.amount"), kOfxStatOK);
  EXPECT_EQ(records.probe("define.amount.again"), kOfxStatOK);
  EXPECT_EQ(records.probe("define.amount.sameProps"), 1) << "same type hands back the same descriptor";
  EXPECT_EQ(records.probe("define.amount.asInteger"), kOfxStatErrExists);
  int count = 0;
  for (const auto& p : fx->params()) count += p->name() == "amount";
  EXPECT_EQ(count, 1);
}

TEST_F(Params, InstancesStartFromDescriptorDefaults) {
  EXPECT_DOUBLE_EQ(fx->get<double>("amount"), 0.5);
  EXPECT_EQ(fx->get<int>("count"), 3);
  EXPECT_TRUE(fx->get<bool>("flag"));
  EXPECT_EQ(fx->get<int>("quality"), 1);
  EXPECT_EQ(fx->get<std::string>("look"), "coarse");
  EXPECT_EQ(fx->get<std::string>("note"), "say \"hi\"\\\n\ttab\x01");
  EXPECT_EQ(fx->get<std::vector<double>>("tint"), (std::vector<double>{1.0, 0.5, 0.25, 1.0}));
  EXPECT_EQ(fx->get<std::vector<double>>("offset"), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(fx->get<std::vector<int>>("cells"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(fx->get<std::string>("blob"), "data");
  EXPECT_THROW(fx->get<int>("reset"), Error) << "a push button holds no value";
  EXPECT_THROW(fx->get<int>("amount"), Error) << "a double is not read as an int";
}

TEST_F(Params, SuiteReadsEveryShapeThroughVarargs) {
  double r = 0, g = 0, b = 0, a = 0, x = 0, y = 0;
  int i = 0, j = 0, k = 0;
  char* s = nullptr;
  ASSERT_EQ(suite->paramGetValue(handle("tint"), &r, &g, &b, &a), kOfxStatOK);
  EXPECT_EQ(std::vector<double>({r, g, b, a}), (std::vector<double>{1.0, 0.5, 0.25, 1.0}));
  ASSERT_EQ(suite->paramGetValue(handle("offset"), &x, &y), kOfxStatOK);
  EXPECT_EQ(std::vector<double>({x, y}), (std::vector<double>{1.0, 2.0}));
  ASSERT_EQ(suite->paramGetValue(handle("cells"), &i, &j, &k), kOfxStatOK);
  EXPECT_EQ(std::vector<int>({i, j, k}), (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(suite->paramGetValue(handle("look"), &s), kOfxStatOK);
  EXPECT_STREQ(s, "coarse");
  ASSERT_EQ(suite->paramSetValue(handle("offset"), 3.5, -1.0), kOfxStatOK);
  EXPECT_EQ(fx->get<std::vector<double>>("offset"), (std::vector<double>{3.5, -1.0}));
  ASSERT_EQ(suite->paramSetValue(handle("cells"), 7, 8, 9), kOfxStatOK);
  EXPECT_EQ(fx->get<std::vector<int>>("cells"), (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(suite->paramGetValue(handle("reset"), &i), kOfxStatErrBadHandle);
}

TEST_F(Params, ReturnedStringStaysValidUntilTheNextGetOnThatParam) {
  char* note = nullptr;
  char* look = nullptr;
  ASSERT_EQ(suite->paramGetValue(handle("note"), &note), kOfxStatOK);
  ASSERT_EQ(suite->paramGetValue(handle("look"), &look), kOfxStatOK);
  // A set outside any action: nothing reads the parameter in between.
  ASSERT_EQ(suite->paramSetValue(handle("note"), "changed"), kOfxStatOK);
  EXPECT_STREQ(note, "say \"hi\"\\\n\ttab\x01") << "a set alone does not invalidate it";
  ASSERT_EQ(suite->paramGetValue(handle("note"), &note), kOfxStatOK);
  EXPECT_STREQ(note, "changed");
  EXPECT_STREQ(look, "coarse");
}

struct Sample {
  double time;
  double expected;
};

// Render threads of a fully thread-safe plug-in read string parameters at
// once; each thread's string must stay whole while the other gets its own.
// (A shared buffer shows here as torn strings, and under ThreadSanitizer
// as a data race.)
TEST_F(Params, StringsGotOnSeveralThreadsStayWholeOnEach) {
  const std::string value(200, 'x');  // past any small-string buffer, so a replaced one is freed
  ASSERT_EQ(suite->paramSetValue(handle("note"), value.c_str()), kOfxStatOK);
  std::atomic<int> torn{0};
  auto reader = [&] {
    for (int i = 0; i < 200000; ++i) {
      char* s = nullptr;
      if (suite->paramGetValue(handle("note"), &s) != kOfxStatOK || std::strlen(s) != value.size() ||
          std::memcmp(s, value.data(), value.size()) != 0) {
        ++torn;
      }
    }
  };
  std::thread a(reader), b(reader);
  a.join();
  b.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST_F(Params, DoublesInterpolateLinearlyBetweenKeysAndHoldOutside) {
  fx->setValueAtTime("amount", 0, 0.0);
  fx->setValueAtTime("amount", 10, 1.0);
  fx->setValueAtTime("amount", 20, 0.5);
  const Sample samples[] = {{-5, 0.0}, {0, 0.0}, {2.5, 0.25}, {5, 0.5}, {10, 1.0},
                            {15, 0.75}, {20, 0.5}, {35, 0.5}};
  for (const Sample& s : samples) {
    EXPECT_DOUBLE_EQ(fx->get<double>("amount", s.time), s.expected) << "t=" << s.time;
    double viaSuite = -1;
    ASSERT_EQ(suite->paramGetValueAtTime(handle("amount"), s.time, &viaSuite), kOfxStatOK);
    EXPECT_DOUBLE_EQ(viaSuite, s.expected) << "t=" << s.time;
  }
  EXPECT_EQ(fx->paramProps("amount").getInt(kOfxParamPropIsAnimating), 1);
}

TEST_F(Params, IntsChoicesAndStringChoicesStep) {
  fx->setValueAtTime("count", 0, 2);
  fx->setValueAtTime("count", 10, 8);
  fx->setValueAtTime("look", 0, std::string("fine"));
  fx->setValueAtTime("look", 10, std::string("vintage"));
  const Sample samples[] = {{-1, 2}, {0, 2}, {5, 2}, {9.99, 2}, {10, 8}, {30, 8}};
  for (const Sample& s : samples) {
    EXPECT_EQ(fx->get<int>("count", s.time), static_cast<int>(s.expected)) << "t=" << s.time;
    EXPECT_EQ(fx->get<std::string>("look", s.time), s.time < 10 ? "fine" : "vintage") << "t=" << s.time;
  }
}

TEST_F(Params, KeyQueriesThroughTheSuite) {
  for (double t : {30.0, 10.0, 20.0}) fx->setValueAtTime("amount", t, t / 10);
  unsigned int n = 0;
  ASSERT_EQ(suite->paramGetNumKeys(handle("amount"), &n), kOfxStatOK);
  EXPECT_EQ(n, 3u);
  for (unsigned int i = 0; i < 3; ++i) {
    double t = 0;
    ASSERT_EQ(suite->paramGetKeyTime(handle("amount"), i, &t), kOfxStatOK);
    EXPECT_EQ(t, 10.0 * (i + 1));
  }
  struct IndexCase {
    double time;
    int direction;
    OfxStatus status;
    int index;
  };
  const IndexCase cases[] = {{20, 0, kOfxStatOK, 1},  {15, 0, kOfxStatFailed, -1}, {15, -1, kOfxStatOK, 0},
                             {15, 1, kOfxStatOK, 1},  {20, 1, kOfxStatOK, 2},      {20, -1, kOfxStatOK, 0},
                             {5, -1, kOfxStatFailed, -1}, {30, 1, kOfxStatFailed, -1}};
  for (const IndexCase& c : cases) {
    int index = -1;
    EXPECT_EQ(suite->paramGetKeyIndex(handle("amount"), c.time, c.direction, &index), c.status)
        << c.time << "/" << c.direction;
    if (c.status == kOfxStatOK) {
      EXPECT_EQ(index, c.index) << c.time << "/" << c.direction;
    }
  }
  EXPECT_EQ(suite->paramDeleteKey(handle("amount"), 20), kOfxStatOK);
  EXPECT_EQ(suite->paramDeleteKey(handle("amount"), 20), kOfxStatErrBadIndex);
  EXPECT_DOUBLE_EQ(fx->get<double>("amount", 20), 2.0) << "now between the keys at 10 and 30";
  EXPECT_EQ(suite->paramDeleteAllKeys(handle("amount")), kOfxStatOK);
  ASSERT_EQ(suite->paramGetNumKeys(handle("amount"), &n), kOfxStatOK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(fx->paramProps("amount").getInt(kOfxParamPropIsAnimating), 0);
}

TEST_F(Params, DerivativeAndIntegralOfTheCurve) {
  fx->setValueAtTime("amount", 0, 0.0);
  fx->setValueAtTime("amount", 10, 1.0);
  double d = 0;
  ASSERT_EQ(suite->paramGetDerivative(handle("amount"), 5, &d), kOfxStatOK);
  EXPECT_DOUBLE_EQ(d, 0.1);
  ASSERT_EQ(suite->paramGetDerivative(handle("amount"), 15, &d), kOfxStatOK);
  EXPECT_DOUBLE_EQ(d, 0.0);
  double area = 0;
  ASSERT_EQ(suite->paramGetIntegral(handle("amount"), 0, 20, &area), kOfxStatOK);
  EXPECT_DOUBLE_EQ(area, 5.0 + 10.0);
  int i = 0;
  EXPECT_EQ(suite->paramGetDerivative(handle("count"), 0, &i), kOfxStatErrBadHandle);
}

TEST_F(Params, PlainSetOnAnAnimatedParamKeysTheCurrentTime) {
  fx->setValueAtTime("amount", 0, 0.0);
  fx->setTime(4);
  fx->setValue("amount", 0.9);
  EXPECT_EQ(fx->param("amount").keyTimes(), (std::vector<double>{0, 4}));
  EXPECT_DOUBLE_EQ(fx->get<double>("amount"), 0.9);
  EXPECT_DOUBLE_EQ(fx->get<double>("amount", 2), 0.45);
}

struct BadValue {
  const char* param;
  ParamValue value;
  const char* status;
};

TEST_F(Params, InvalidValuesAreRefused) {
  const BadValue cases[] = {
      {"look", std::string("nope"), "kOfxStatErrValue"},
      {"look", std::string(""), "kOfxStatErrValue"},
      {"quality", 3, "kOfxStatErrValue"},
      {"quality", -1, "kOfxStatErrValue"},
      {"amount", std::string("x"), "kOfxStatErrValue"},
      {"offset", 1.0, "kOfxStatErrValue"},
      {"reset", 1, "kOfxStatErrBadHandle"},
  };
  for (const BadValue& c : cases) {
    try {
      fx->setValue(c.param, c.value);
      ADD_FAILURE() << c.param << " accepted " << c.value.toString();
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.status), std::string::npos) << e.what();
    }
  }
  fx->setValue("look", std::string("vintage"));
  EXPECT_EQ(fx->get<std::string>("look"), "vintage");
  const char* bad = "nope";
  EXPECT_EQ(suite->paramSetValue(handle("look"), bad), kOfxStatErrValue);
  EXPECT_EQ(suite->paramSetValue(handle("quality"), 3), kOfxStatErrValue);
  EXPECT_EQ(fx->get<int>("quality"), 1);
}

TEST_F(Params, KeysAreRefusedWhereTheyCannotBe) {
  struct Case {
    const char* param;
    ParamValue value;
    const char* status;
  };
  const Case cases[] = {
      {"flag", true, "kOfxStatErrValue"},                 // declared not animating
      {"note", std::string("x"), "kOfxStatErrUnsupported"},  // the host animates no strings
      {"blob", std::string("x"), "kOfxStatErrUnsupported"},
  };
  for (const Case& c : cases) {
    try {
      fx->setValueAtTime(c.param, 5, c.value);
      ADD_FAILURE() << c.param << " took a key";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.status), std::string::npos) << e.what();
    }
  }
}

TEST_F(Params, CopyBringsValueAndShiftedKeys) {
  fx->setValueAtTime("amount", 0, 0.2);
  fx->setValueAtTime("amount", 10, 0.4);
  ASSERT_EQ(suite->paramCopy(handle("trigger"), handle("amount"), 5, nullptr), kOfxStatOK);
  EXPECT_EQ(fx->param("trigger").keyTimes(), (std::vector<double>{5, 15}));
  EXPECT_DOUBLE_EQ(fx->get<double>("trigger", 10), 0.3);
  EXPECT_EQ(suite->paramCopy(handle("count"), handle("amount"), 0, nullptr), kOfxStatErrValue);
}

}  // namespace
}  // namespace ofxhost::test
