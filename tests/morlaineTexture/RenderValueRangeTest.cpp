// Renders with values no parameter range allows, set by the host as a host,
// a saved project or a script may: every frame still renders, exactly as at
// the nearer end of the range.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "InstanceFixture.h"
#include "ofxhost/Render.h"
#include "ofxhost/RgbaImage.h"

namespace {

using sorvelane_test::SorvelaneInstanceTest;

// One module's parameters per test, so the modules run side by side.
class RenderValueRangeTest : public SorvelaneInstanceTest, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {
    SorvelaneInstanceTest::SetUp();
    source_ = ofxhost::makeTestImage({24, 16, false});
    // The module under test alone, so that no other module hides what its
    // values do; the global settings reach into every module.
    const std::string module = GetParam();
    for (const char* texture : {"grain", "halation", "diffusion", "freqSep"})
      if (module == "globalSettings" || module == texture) instance().setValue(std::string(texture) + "_enabled", true);
    for (const char* on : {"globalSettings_roiEnabled", "globalSettings_cmsEnabled"}) instance().setValue(on, true);
    render(); // the first frame turns the listed resolution and ratio into their custom values
  }
  // The frame, or an empty image when the render failed.
  ofxhost::RgbaImage render() {
    const ofxhost::RenderResult result = instance().render(context_, {}, {{"Source", &source_}});
    EXPECT_TRUE(result.ok()) << result.summary();
    return result.ok() ? result.output : ofxhost::RgbaImage{};
  }
  static bool sameBits(const ofxhost::RgbaImage& a, const ofxhost::RgbaImage& b) {
    return a.width == b.width && a.height == b.height && !a.pixels.empty() &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(float)) == 0;
  }

  ofxhost::RgbaImage source_;
  ofxhost::RenderContext context_;
};

// Every double and integer parameter of the module: at each end of its
// range, then far beyond it (the largest float, the largest int).
TEST_P(RenderValueRangeTest, AValueBeyondItsRangeRendersAsTheNearerEnd) {
  const std::string prefix = std::string(GetParam()) + "_";
  std::vector<std::string> names;
  for (const auto& param : instance().params())
    if ((param->type() == kOfxParamTypeDouble || param->type() == kOfxParamTypeInteger) &&
        param->name().compare(0, prefix.size(), prefix) == 0)
      names.push_back(param->name());
  ASSERT_GE(names.size(), 5u);

  for (const std::string& name : names) {
    const bool isDouble = instance().param(name).type() == kOfxParamTypeDouble;
    const ofxhost::PropertySet& props = instance().paramProps(name);
    const ofxhost::ParamValue original = instance().value(name);
    for (int side : {-1, 1}) {
      const char* end = side < 0 ? kOfxParamPropMin : kOfxParamPropMax;
      ofxhost::ParamValue beyond;
      if (isDouble) {
        instance().setValue(name, props.getDouble(end));
        beyond = ofxhost::ParamValue(side * 3e38);
      } else {
        instance().setValue(name, props.getInt(end));
        beyond = ofxhost::ParamValue(side < 0 ? INT_MIN : INT_MAX);
      }
      const ofxhost::RgbaImage atEnd = render();
      instance().setValue(name, beyond);
      EXPECT_TRUE(sameBits(render(), atEnd)) << name << " = " << beyond.toString() << " beyond its " << end;
    }
    instance().setValue(name, original);
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, RenderValueRangeTest,
                         ::testing::Values("globalSettings", "freqSep", "halation", "diffusion", "grain"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

} // namespace
