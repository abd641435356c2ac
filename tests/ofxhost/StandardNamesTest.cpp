// The host publishes the standard's property names and values as the
// published headers spell them. The strings are written out here, not taken
// from our headers, so a plug-in built on the standard's own headers finds
// what it asks for.
#include "TestSupport.h"

namespace ofxhost::test {
namespace {

struct Published {
  const char* set;   // "host", "instance" or "param"
  const char* name;  // as the published headers define it
  PropType type;
  int dimension;
  std::vector<PropValue> value;  // the host's value or default
};

void PrintTo(const Published& p, std::ostream* os) { *os << p.name; }

class StandardNames : public ::testing::TestWithParam<Published> {};

TEST_P(StandardNames, AreThoseOfThePublishedHeaders) {
  auto bundle = Bundle::open(kBundle);
  std::unique_ptr<Instance> fx = bundle->plugin(kBasic).createInstance(kOfxImageEffectContextFilter);
  const Published& p = GetParam();
  const std::string set = p.set;
  const PropertySet& props = set == "host" ? bundle->host().props() : set == "instance" ? fx->props()
                                                                                         : fx->param("amount").props();
  ASSERT_TRUE(props.has(p.name)) << p.name;
  EXPECT_EQ(props.type(p.name), p.type);
  EXPECT_EQ(props.dimension(p.name), p.dimension);
  EXPECT_EQ(props.values(p.name), p.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandardNames,
    ::testing::Values(
        Published{"host", "OfxImageEffectPropMultipleClipDepths", PropType::Int, 1, {1}},
        Published{"host", "OfxImageEffectHostPropNativeOrigin", PropType::String, 1,
                  {std::string("kOfxImageEffectHostPropNativeOriginBottomLeft")}},
        Published{"instance", "OfxImageEffectPropPixelAspectRatio", PropType::Double, 1, {1.0}},
        // OpenFX 1.5.1: this host renders on the CPU too.
        Published{"host", "OfxImageEffectPropCPURenderSupported", PropType::String, 1, {std::string("true")}},
        Published{"param", "OfxParamPropInteractMinimumSize", PropType::Double, 2, {10.0, 10.0}}),
    [](const ::testing::TestParamInfo<Published>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ofxhost::test
