// The looks shipped in the bundle: offered first in every selector, each
// loading without a message and visibly changing the test image, through
// our host loading the built bundle.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PresetFixture.h"
#include "ofxhost/ColourConversion.h"
#include "ofxhost/Render.h"
#include "ofxhost/RgbaImage.h"

namespace {

using sorvelane_test::PresetTest;

const std::vector<std::string> kBuiltInLooks = {
    "Coarse Grain 16mm", "Coarse Grain 35mm", "Fine Grain 16mm", "Fine Grain 35mm",
    "Night Exterior Halation", "Soft Highlights", "Soft Look",
};

class BuiltInLooksTest : public PresetTest {
protected:
  std::string builtInPath(const std::string& look) const {
    return std::string(SORVELANE_BUNDLE) + "/Contents/Resources/presets/" + look + ".xml";
  }

  // The test image in the working encoding the effect takes with its colour
  // management off, as `ofxhost render` hands it over.
  static ofxhost::RgbaImage testImage() {
    ofxhost::RgbaImage image = ofxhost::makeTestImage({480, 270, false});
    ofxhost::ColourConversion::between(ofxhost::Encoding::LinearRec709, ofxhost::Encoding::AcesCct).apply(image);
    return image;
  }

  // The share of pixels of which some channel moved by more than a step a
  // viewer sees (0.01 in ACEScct, about a seventh of a stop).
  static double visiblyChangedShare(const ofxhost::RgbaImage& before, const ofxhost::RgbaImage& after) {
    size_t changed = 0;
    const size_t pixels = before.pixels.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
      float largest = 0;
      for (size_t c = 0; c < 3; ++c)
        largest = std::max(largest, std::fabs(after.pixels[4 * i + c] - before.pixels[4 * i + c]));
      if (largest > 0.01f) ++changed;
    }
    return static_cast<double>(changed) / static_cast<double>(pixels);
  }
};

TEST_F(BuiltInLooksTest, EverySelectorOffersTheBuiltInLooksAfterCustom) {
  std::vector<std::string> labels = {"-- custom --"};
  std::vector<std::string> enums = {"custom"};
  for (const std::string& look : kBuiltInLooks) {
    labels.push_back("[WQV] " + look);
    enums.push_back(builtInPath(look));
  }
  for (const char* selector : {"preset_global", "grain_preset", "halation_preset", "diffusion_preset",
                               "freqSep_preset"}) {
    EXPECT_EQ(optionLabels(selector), labels) << selector;
    EXPECT_EQ(optionEnums(selector), enums) << selector;
  }
  EXPECT_EQ(instance().get<std::string>("last_preset_global"), "-- none --") << "offered, not loaded";
}

// Each look on a fresh instance: chosen in the look selector, it loads
// without a message, names itself, and changes a good share of the frame
// (grain nearly every pixel, the glows the surroundings of the highlights).
TEST_F(BuiltInLooksTest, EachLookLoadsWithoutAMessageAndVisiblyChangesTheTestImage) {
  const ofxhost::RgbaImage source = testImage();
  for (const std::string& look : kBuiltInLooks) {
    SCOPED_TRACE(look);
    auto fx = plugin().createInstance(kOfxImageEffectContextFilter);
    fx->setValue("preset_global", builtInPath(look));
    EXPECT_EQ(zenity().runs(), 0) << "no message";
    EXPECT_EQ(fx->get<std::string>("last_preset_global"), "[WQV] " + look);

    ofxhost::RenderContext context;
    const ofxhost::RenderResult result = fx->render(context, {}, {{"Source", &source}});
    ASSERT_TRUE(result.ok()) << result.summary();
    // The finest grain moves about 15% of the pixels visibly, the glows
    // and the coarser grain up to half of them.
    EXPECT_GT(visiblyChangedShare(source, result.output), 0.1);
  }
}

} // namespace
