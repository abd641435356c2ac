// The Sorvelane bundle as a host sees it: its record, the effect description,
// the clips and the parameters defined so far, in both contexts.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostFixtures.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxhost/Bundle.h"
#include "ofxhost/Effect.h"
#include "ofxhost/Error.h"
#include "ofxhost/Host.h"
#include "ofxhost/Instance.h"
#include "ofxhost/Param.h"
#include "ofxhost/Plugin.h"

namespace {

using sorvelane_test::PropertyExpectation;
using sorvelane_test::valuesText;

const std::string kBundle = SORVELANE_BUNDLE;

class BundleDescriptionTest : public ::testing::Test {
protected:
  void SetUp() override { bundle_ = ofxhost::Bundle::open(kBundle); }
  ofxhost::Plugin& plugin() { return bundle_->plugin(); }

  std::unique_ptr<ofxhost::Bundle> bundle_;
};

TEST_F(BundleDescriptionTest, HoldsOneImageEffectWithItsIdentity) {
  ASSERT_EQ(bundle_->plugins().size(), 1u);
  const ofxhost::PluginRecord& record = plugin().record();
  EXPECT_EQ(record.api, kOfxImageEffectPluginApi);
  EXPECT_EQ(record.apiVersion, 1);
  EXPECT_EQ(record.identifier, "orvanthe.sorvelane.0.5");
  EXPECT_EQ(record.versionMajor, 0u);
  EXPECT_EQ(record.versionMinor, 5u);
}

TEST(BundleEntryPoints, AnswerTheSameOnEveryCall) {
  void* library = dlopen(SORVELANE_BINARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto count = reinterpret_cast<int (*)()>(dlsym(library, "OfxGetNumberOfPlugins"));
  auto get = reinterpret_cast<OfxPlugin* (*)(int)>(dlsym(library, "OfxGetPlugin"));
  ASSERT_NE(count, nullptr);
  ASSERT_NE(get, nullptr);
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(count(), 1);
    OfxPlugin* record = get(0);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->pluginIdentifier, "orvanthe.sorvelane.0.5");
    EXPECT_EQ(record->pluginVersionMajor, 0u);
    EXPECT_EQ(record->pluginVersionMinor, 5u);
    EXPECT_EQ(get(0), record);
  }
  EXPECT_EQ(get(1), nullptr);
  EXPECT_EQ(get(-1), nullptr);
  dlclose(library);
}

TEST_F(BundleDescriptionTest, DescribeSetsTheEffectPropertiesInOrder) {
  const ofxhost::PropertySet& props = plugin().describe().props();
  const std::vector<std::string> expectedOrder = {
      kOfxPropLabel,
      kOfxPropShortLabel,
      kOfxPropLongLabel,
      kOfxImageEffectPluginPropGrouping,
      kOfxPropPluginDescription,
      kOfxImageEffectPropSupportedContexts,
      kOfxImageEffectPropSupportedPixelDepths,
      kOfxImageEffectPluginPropSingleInstance,
      kOfxImageEffectPluginPropHostFrameThreading,
      kOfxImageEffectPropSupportsMultiResolution,
      kOfxImageEffectPropSupportsTiles,
      kOfxImageEffectPropTemporalClipAccess,
      kOfxImageEffectPluginPropFieldRenderTwiceAlways,
      kOfxImageEffectPropSupportsMultipleClipPARs,
      kOfxImageEffectPropOpenCLRenderSupported,
      kOfxImageEffectPropCudaRenderSupported,
      kOfxImageEffectPropCudaStreamSupported,
      kOfxImageEffectPropNoSpatialAwareness,
  };
  EXPECT_EQ(props.setOrder(), expectedOrder);

  const PropertyExpectation expected[] = {
      {kOfxPropLabel, "Sorvelane 0.5.11 [dev-250411]"},
      {kOfxPropShortLabel, "Sorvelane 0.5.11 [dev-250411]"},
      {kOfxPropLongLabel, "Sorvelane 0.5.11 [dev-250411]"},
      {kOfxImageEffectPluginPropGrouping, "Orvanthe"},
      {kOfxPropPluginDescription, "Sorvelane"},
      {kOfxImageEffectPropSupportedContexts, "OfxImageEffectContextFilter|OfxImageEffectContextGeneral"},
      {kOfxImageEffectPropSupportedPixelDepths, "OfxBitDepthFloat"},
      {kOfxImageEffectPluginPropSingleInstance, "0"},
      {kOfxImageEffectPluginPropHostFrameThreading, "0"},
      {kOfxImageEffectPropSupportsMultiResolution, "0"},
      {kOfxImageEffectPropSupportsTiles, "0"},
      {kOfxImageEffectPropTemporalClipAccess, "0"},
      {kOfxImageEffectPluginPropFieldRenderTwiceAlways, "0"},
      {kOfxImageEffectPropSupportsMultipleClipPARs, "0"},
      {kOfxImageEffectPropOpenCLRenderSupported, "false"},
      {kOfxImageEffectPropCudaRenderSupported, "true"},
      {kOfxImageEffectPropCudaStreamSupported, "true"},
      {kOfxImageEffectPropNoSpatialAwareness, "false"},
  };
  for (const PropertyExpectation& property : expected)
    EXPECT_EQ(valuesText(props, property.name), property.values) << property.name;
  // Metal is not claimed at all.
  EXPECT_TRUE(props.isDefault(kOfxImageEffectPropMetalRenderSupported));
}

// Hosts that know less than OpenFX 1.5: one that has never heard of
// "OfxImageEffectPropNoSpatialAwareness" still gets the whole description; one
// without string choice parameters is told, by a message, what is missing.
TEST(BundleInOlderHosts, AnUnknownNoSpatialAwarenessIsIgnored) {
  ofxhost::HostOptions options;
  options.unknownEffectProperties = {kOfxImageEffectPropNoSpatialAwareness};
  auto bundle = ofxhost::Bundle::open(kBundle, options);
  const ofxhost::PropertySet& props = bundle->plugin().describe().props();
  EXPECT_FALSE(props.has(kOfxImageEffectPropNoSpatialAwareness));
  EXPECT_EQ(valuesText(props, kOfxImageEffectPropCudaStreamSupported), "true") << "describe ran to its end";
  EXPECT_NO_THROW(bundle->plugin().describeInContext(kOfxImageEffectContextFilter));
}

TEST(BundleInOlderHosts, WithoutStringChoicesDescribeFailsNamingTheFeature) {
  std::vector<ofxhost::Message> messages;
  ofxhost::HostOptions options;
  options.onMessage = [&](const std::string&, const ofxhost::Message& m) { messages.push_back(m); };
  auto bundle = ofxhost::Bundle::open(kBundle, options);
  bundle->host().props().set(kOfxParamHostPropSupportsStrChoice, 0);
  try {
    bundle->plugin().describe();
    ADD_FAILURE() << "described";
  } catch (const ofxhost::Error& e) {
    EXPECT_NE(std::string(e.what()).find("kOfxStatErrMissingHostFeature"), std::string::npos) << e.what();
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, kOfxMessageError);
  EXPECT_EQ(messages[0].text,
            "Sorvelane needs string choice parameters (OfxParamHostPropSupportsStrChoice, OpenFX 1.5), which this "
            "host does not offer");
}

TEST_F(BundleDescriptionTest, ClipsAreSourceAndOutputWithTheirComponents) {
  const ofxhost::EffectDescriptor& desc = plugin().describeInContext(kOfxImageEffectContextFilter);
  ASSERT_EQ(desc.clips().size(), 2u);

  const ofxhost::PropertySet& source = desc.clip("Source").props();
  EXPECT_EQ(source.setOrder(),
            (std::vector<std::string>{kOfxImageEffectPropSupportedComponents, kOfxImageEffectPropTemporalClipAccess,
                                      kOfxImageEffectPropSupportsTiles, kOfxImageClipPropIsMask}));
  EXPECT_EQ(valuesText(source, kOfxImageEffectPropSupportedComponents), "OfxImageComponentRGBA");
  EXPECT_EQ(valuesText(source, kOfxImageEffectPropTemporalClipAccess), "0");
  EXPECT_EQ(valuesText(source, kOfxImageEffectPropSupportsTiles), "0");
  EXPECT_EQ(valuesText(source, kOfxImageClipPropIsMask), "0");

  const ofxhost::PropertySet& output = desc.clip("Output").props();
  EXPECT_EQ(output.setOrder(),
            (std::vector<std::string>{kOfxImageEffectPropSupportedComponents, kOfxImageEffectPropSupportsTiles}));
  EXPECT_EQ(valuesText(output, kOfxImageEffectPropSupportedComponents),
            "OfxImageComponentRGBA|OfxImageComponentAlpha");
  EXPECT_EQ(valuesText(output, kOfxImageEffectPropSupportsTiles), "0");
}

TEST_F(BundleDescriptionTest, BundlePathParameterHoldsTheBundleFolderAndOneSeparator) {
  const ofxhost::EffectDescriptor& desc = plugin().describeInContext(kOfxImageEffectContextFilter);
  const std::string bundleFolder = plugin().describe().props().getString(kOfxPluginPropFilePath);
  ASSERT_FALSE(bundleFolder.empty());

  const ofxhost::Param& param = desc.param("settings_bundleAbsPath");
  EXPECT_EQ(param.type(), kOfxParamTypeString);
  const std::string expectedDefault = bundleFolder + "/";
  const PropertyExpectation expected[] = {
      {kOfxPropLabel, ""},
      {kOfxParamPropHint, ""},
      {kOfxParamPropDefault, expectedDefault.c_str()},
      {kOfxParamPropSecret, "1"},
      {kOfxParamPropEnabled, "0"},
      {kOfxParamPropAnimates, "0"},
      {kOfxParamPropStringMode, kOfxParamStringIsSingleLine},
      {kOfxParamPropParent, ""},
  };
  for (const PropertyExpectation& property : expected)
    EXPECT_EQ(valuesText(param.props(), property.name), property.values) << property.name;
}

// Everything describe-in-context defines, as text, for comparing contexts.
std::vector<std::string> definitions(const ofxhost::EffectDescriptor& desc) {
  std::vector<std::string> lines;
  for (const auto& clip : desc.clips())
    for (const std::string& name : clip->props().names())
      lines.push_back("clip " + clip->name() + " " + name + "=" + valuesText(clip->props(), name));
  for (const auto& param : desc.params())
    for (const std::string& name : param->props().names())
      lines.push_back("param " + param->name() + " " + name + "=" + valuesText(param->props(), name));
  return lines;
}

TEST_F(BundleDescriptionTest, FilterAndGeneralContextsDefineTheSame) {
  const std::vector<std::string> filter = definitions(plugin().describeInContext(kOfxImageEffectContextFilter));
  const std::vector<std::string> general = definitions(plugin().describeInContext(kOfxImageEffectContextGeneral));
  ASSERT_FALSE(filter.empty());
  EXPECT_EQ(filter, general);
}

TEST_F(BundleDescriptionTest, InstancesAreCreatedAndDestroyedInBothContexts) {
  for (const char* context : {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}) {
    std::unique_ptr<ofxhost::Instance> first = plugin().createInstance(context);
    std::unique_ptr<ofxhost::Instance> second = plugin().createInstance(context);
    ASSERT_TRUE(first->isAlive()) << context;
    ASSERT_TRUE(second->isAlive()) << context;
    EXPECT_EQ(first->get<std::string>("settings_bundleAbsPath"),
              plugin().describe().props().getString(kOfxPluginPropFilePath) + "/");
    first->destroy();
    EXPECT_FALSE(first->isAlive());
    EXPECT_TRUE(second->isAlive());
  }
}

} // namespace
