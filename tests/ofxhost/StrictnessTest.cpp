// What the Probe plug-in got back from the host for deliberate misuse, and
// for the correct uses next to it, through the real suites.
#include "TestSupport.h"

namespace ofxhost::test {
namespace {

struct Probe {
  const char* name;
  int expected;
};

void PrintTo(const Probe& c, std::ostream* os) { *os << c.name; }

class Strictness : public ::testing::TestWithParam<Probe> {
 protected:
  // Runs every action the probes live in: describe, describe-in-context,
  // create-instance and instance-changed.
  static void SetUpTestSuite() {
    records = new PluginRecords();
    bundle = Bundle::open(kBundle).release();
    instance = bundle->plugin(kProbe).createInstance(kOfxImageEffectContextGeneral).release();
    instance->setValue("p_double", 0.25);
  }
  static void TearDownTestSuite() {
    delete instance;
    delete bundle;
    delete records;
  }
  static PluginRecords* records;
  static Bundle* bundle;
  static Instance* instance;
};
PluginRecords* Strictness::records = nullptr;
Bundle* Strictness::bundle = nullptr;
Instance* Strictness::instance = nullptr;

TEST_P(Strictness, HostAnswers) {
  EXPECT_EQ(records->probe(GetParam().name), GetParam().expected)
      << GetParam().name << ": got " << statusName(records->probe(GetParam().name)) << ", expected "
      << statusName(GetParam().expected);
}

const Probe kProbes[] = {
    // Effect descriptor during describe.
    {"describe.unknownProperty.set", kOfxStatErrUnknown},
    {"describe.unknownProperty.get", kOfxStatErrUnknown},
    {"describe.unknownProperty.reset", kOfxStatErrUnknown},
    {"describe.wrongType.setIntOnString", kOfxStatErrValue},
    {"describe.wrongType.getDoubleOnInt", kOfxStatErrValue},
    {"describe.wrongType.setPointerOnString", kOfxStatErrValue},
    {"describe.wrongType.getStringOnPointer", kOfxStatErrValue},
    {"describe.readOnly.type", kOfxStatErrValue},
    {"describe.readOnly.filePath", kOfxStatErrValue},
    {"describe.readOnly.reset", kOfxStatErrValue},
    {"describe.fixed.setBeyond", kOfxStatErrBadIndex},
    {"describe.fixed.getBeyond", kOfxStatErrBadIndex},
    {"describe.getNegative", kOfxStatErrBadIndex},
    {"describe.variable.append", kOfxStatOK},
    {"describe.variable.skip", kOfxStatErrBadIndex},
    {"describe.variable.dimension", 1},
    {"describe.getN.tooMany", kOfxStatErrBadIndex},
    {"describe.setN.tooMany", kOfxStatErrBadIndex},
    {"describe.nullHandle.set", kOfxStatErrBadHandle},
    {"describe.nullHandle.get", kOfxStatErrBadHandle},
    {"describe.nullHandle.dimension", kOfxStatErrBadHandle},
    {"describe.reset", kOfxStatOK},
    {"describe.reset.value", 1},
    {"describe.default.threadSafetyIsInstanceSafe", 1},
    {"describe.clipDefine", kOfxStatErrBadHandle},
    {"describe.paramDefine", kOfxStatErrBadHandle},
    // The host property set and fetchSuite.
    {"host.readOnly", kOfxStatErrValue},
    {"host.cudaRenderIsTrue", 1},
    {"host.apiVersion.dimension", 2},
    {"host.maxParameters", -1},
    {"host.unknownSuite", 1},
    {"host.unknownVersion", 1},
    {"host.messageV1", 1},
    {"host.badHostHandle", 1},
    // Describe in context: in-args, clips and parameter descriptors.
    {"context.inArgs.set", kOfxStatErrValue},
    {"context.inArgs.unknown", kOfxStatErrUnknown},
    {"context.clipDefine", kOfxStatOK},
    {"context.clipDefine.again", kOfxStatErrExists},
    {"context.clipGetHandle", kOfxStatErrBadHandle},
    {"context.clip.readOnlyName", kOfxStatErrValue},
    {"context.clip.imageProperty", kOfxStatErrUnknown},
    {"context.define.unknownType", kOfxStatErrUnknown},
    {"context.define.nullName", kOfxStatErrValue},
    {"context.define.double", kOfxStatOK},
    {"context.param.wrongType", kOfxStatErrValue},
    {"context.param.defaultBeyond", kOfxStatErrBadIndex},
    {"context.param.notOnThisType", kOfxStatErrUnknown},
    {"context.param.readOnlyType", kOfxStatErrValue},
    {"context.param.readOnlyIsAnimating", kOfxStatErrValue},
    {"context.param.getHandle", kOfxStatOK},
    {"context.param.getValueOnDescriptor", kOfxStatErrBadHandle},
    {"context.param.setValueOnDescriptor", kOfxStatErrBadHandle},
    {"context.param.getHandle.unknown", kOfxStatErrUnknown},
    {"context.choice.enumNotOnChoice", kOfxStatErrUnknown},
    {"context.rgb.defaultDimension", 3},
    {"context.rgb.setFourth", kOfxStatErrBadIndex},
    // The instance during create-instance.
    {"create.readOnly.context", kOfxStatErrValue},
    {"create.instanceData", kOfxStatOK},
    {"create.descriptorOnlyProperty", kOfxStatErrUnknown},
    {"create.clipDefine", kOfxStatErrBadHandle},
    {"create.clipGetHandle.unknown", kOfxStatErrUnknown},
    {"create.clipGetHandle", kOfxStatOK},
    {"create.clip.readOnly", kOfxStatErrValue},
    {"create.clipGetImage.nothingAttached", kOfxStatFailed},
    {"create.clipReleaseImage.bogus", kOfxStatErrBadHandle},
    {"create.param.hint", kOfxStatOK},
    {"create.param.enabled", kOfxStatOK},
    {"create.param.default", kOfxStatOK},  // instances may change their default
    {"create.param.animates", kOfxStatErrValue},
    {"create.setValueAtTime.double", kOfxStatOK},
    {"create.numKeys", 1},
    {"create.keyTime.beyond", kOfxStatErrBadIndex},
    {"create.deleteKey.absent", kOfxStatErrBadIndex},
    {"create.choice.addOption", kOfxStatOK},
    {"create.setValue.choiceInRange", kOfxStatOK},
    {"create.setValue.choiceOutOfRange", kOfxStatErrValue},
    {"create.setValue.choiceNegative", kOfxStatErrValue},
    {"create.setValue.strChoiceUnknown", kOfxStatErrValue},
    {"create.setValue.strChoiceKnown", kOfxStatOK},
    {"create.setValue.nullString", kOfxStatErrValue},
    {"create.getValue.strChoiceIsB", 1},
    {"create.getValue.choiceWithoutOptions", kOfxStatOK},
    {"create.getValue.choiceWithoutOptions.value", 0},
    {"create.editEnd.unbalanced", kOfxStatErrBadHandle},
    {"create.editEnd.none", kOfxStatFailed},
    {"create.editBegin", kOfxStatOK},
    {"create.editBegin.nested", kOfxStatFailed},
    {"create.editEnd", kOfxStatOK},
    {"create.message", kOfxStatOK},
    {"create.message.badType", kOfxStatErrValue},
    {"create.message.question", kOfxStatReplyDefault},
    {"create.message.badHandle", kOfxStatErrBadHandle},
    {"create.persistent", kOfxStatOK},
    {"create.persistent.question", kOfxStatErrValue},
    // Instance-changed in-args.
    {"changed.inArgs.set", kOfxStatErrValue},
    {"changed.inArgs.renderScale.dimension", 2},
    {"changed.inArgs.timeAsInt", kOfxStatErrValue},
};

INSTANTIATE_TEST_SUITE_P(Probes, Strictness, ::testing::ValuesIn(kProbes),
                         [](const ::testing::TestParamInfo<Probe>& param) { return caseName(param.param.name); });

// What the plug-in changed on the instance's parameters stuck.
TEST(StrictnessEffects, InstanceParamPropertyWritesStick) {
  PluginRecords records;
  auto bundle = Bundle::open(kBundle);
  auto instance = bundle->plugin(kProbe).createInstance(kOfxImageEffectContextGeneral);
  EXPECT_EQ(instance->paramProps("p_double").getString(kOfxParamPropHint), "changed at runtime");
  EXPECT_EQ(instance->paramProps("p_double").getInt(kOfxParamPropEnabled), 0);
  EXPECT_EQ(instance->paramProps("p_choice").getStrings(kOfxParamPropChoiceOption),
            (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(instance->get<int>("p_choice"), 2);
  EXPECT_EQ(instance->get<std::string>("p_str"), "b");
  // The descriptor is untouched by instance edits.
  EXPECT_EQ(bundle->plugin(kProbe).describeInContext(kOfxImageEffectContextGeneral).param("p_double").props().getString(
                kOfxParamPropHint),
            "");
  // Rejected writes are kept for diagnosis.
  bool sawAnimates = false;
  for (const Rejection& r : instance->paramProps("p_double").rejections()) {
    sawAnimates = sawAnimates || (r.property == kOfxParamPropAnimates && r.status == kOfxStatErrValue);
  }
  EXPECT_TRUE(sawAnimates);
}

}  // namespace
}  // namespace ofxhost::test
