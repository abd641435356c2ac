// Instance-changed traffic: user edits, and the echo of the plug-in's own edits.
#include "TestSupport.h"

namespace ofxhost::test {
namespace {

std::unique_ptr<Instance> basicInstance(Bundle& bundle) {
  return bundle.plugin(kBasic).createInstance(kOfxImageEffectContextFilter);
}

TEST(InstanceChanged, UserEditIsBracketedAndCarriesTheArguments) {
  PluginRecords records;
  auto bundle = Bundle::open(kBundle);
  auto fx = basicInstance(*bundle);
  records.reset();
  fx->setValue("amount", 0.75);
  EXPECT_EQ(records.log(), (std::vector<std::string>{"begin OfxChangeUserEdited",
                                                     "changed OfxChangeUserEdited amount @0 = 0.75",
                                                     "end OfxChangeUserEdited"}));
  ASSERT_EQ(fx->changes().size(), 1u);
  EXPECT_EQ(fx->changes()[0].param, "amount");
  EXPECT_EQ(fx->changes()[0].reason, kOfxChangeUserEdited);
  EXPECT_EQ(fx->changes()[0].status, kOfxStatOK);
}

TEST(InstanceChanged, EditsReportTheirTime) {
  PluginRecords records;
  auto bundle = Bundle::open(kBundle);
  auto fx = basicInstance(*bundle);
  records.reset();
  fx->setValueAtTime("offset", 12, std::vector<double>{0.5, 1.5});
  fx->setTime(3);
  fx->setValue("cells", std::vector<int>{4, 5, 6});
  auto log = records.log();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[1], "changed OfxChangeUserEdited offset @12 = (0.5,1.5)");
  EXPECT_EQ(log[4], "changed OfxChangeUserEdited cells @3 = (4,5,6)");
}

TEST(InstanceChanged, PluginEditIsEchoedAsPluginEdited) {
  PluginRecords records;
  auto bundle = Bundle::open(kBundle);
  auto fx = basicInstance(*bundle);
  records.reset();
  fx->setValue("trigger", 2.0);
  EXPECT_DOUBLE_EQ(fx->get<double>("follower"), 4.0);
  EXPECT_EQ(records.log(), (std::vector<std::string>{
                               "begin OfxChangeUserEdited",
                               "changed OfxChangeUserEdited trigger @0 = 2",
                               "begin OfxChangePluginEdited",
                               "changed OfxChangePluginEdited follower @0 = 4",
                               "end OfxChangePluginEdited",
                               "end OfxChangeUserEdited",
                           }));
  ASSERT_EQ(fx->changes().size(), 2u);
  EXPECT_EQ(fx->changes()[1].param, "follower");
  EXPECT_EQ(fx->changes()[1].reason, kOfxChangePluginEdited);
  EXPECT_EQ(fx->changes()[1].depth, 1);
}

TEST(InstanceChanged, EchoIsAnOption) {
  PluginRecords records;
  HostOptions options;
  options.echoPluginEdits = false;
  auto bundle = Bundle::open(kBundle, options);
  auto fx = basicInstance(*bundle);
  fx->setValue("trigger", 2.0);
  EXPECT_DOUBLE_EQ(fx->get<double>("follower"), 4.0);
  ASSERT_EQ(fx->changes().size(), 1u);
  EXPECT_EQ(fx->changes()[0].param, "trigger");
}

// pingA and pingB set each other: without a bound this never ends.
class EchoDepth : public ::testing::TestWithParam<int> {};

TEST_P(EchoDepth, MutualEditsStopAtTheBound) {
  PluginRecords records;
  HostOptions options;
  options.maxEchoDepth = GetParam();
  auto bundle = Bundle::open(kBundle, options);
  auto fx = basicInstance(*bundle);
  fx->setValue("pingA", 1);
  int depth = GetParam();
  ASSERT_EQ(fx->changes().size(), static_cast<std::size_t>(1 + depth));
  for (int i = 0; i <= depth; ++i) {
    EXPECT_EQ(fx->changes()[static_cast<std::size_t>(i)].depth, i);
    EXPECT_EQ(fx->changes()[static_cast<std::size_t>(i)].param, i % 2 == 0 ? "pingA" : "pingB");
  }
  // The plug-in's last edit still happened; only its echo was dropped.
  EXPECT_EQ(fx->get<int>(depth % 2 == 0 ? "pingB" : "pingA"), depth + 2);
  ASSERT_EQ(fx->notes().size(), 1u);
  EXPECT_NE(fx->notes()[0].find("dropped at depth " + std::to_string(depth)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Depths, EchoDepth, ::testing::Values(0, 1, 2, 4, 9),
                         [](const ::testing::TestParamInfo<int>& p) { return "depth" + std::to_string(p.param); });

TEST(InstanceChanged, EditsWhileCreatingAreNotEchoed) {
  PluginRecords records;
  auto bundle = Bundle::open(kBundle);
  auto fx = bundle->plugin(kProbe).createInstance(kOfxImageEffectContextGeneral);
  EXPECT_EQ(fx->get<std::string>("p_str"), "b") << "the plug-in did edit it";
  EXPECT_TRUE(fx->changes().empty());
}

TEST(InstanceChanged, RefusedUserEditSendsNothing) {
  PluginRecords records;
  auto bundle = Bundle::open(kBundle);
  auto fx = basicInstance(*bundle);
  records.reset();
  EXPECT_THROW(fx->setValue("quality", 9), Error);
  EXPECT_TRUE(records.log().empty());
  EXPECT_TRUE(fx->changes().empty());
}

}  // namespace
}  // namespace ofxhost::test
