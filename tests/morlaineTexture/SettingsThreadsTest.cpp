// The global settings remember the last choices they acted on; the host's
// interface thread (instance-changed) and its render thread (the settings
// fill of every frame) both read and write that memory. Run under
// ThreadSanitizer (scripts/test --tsan), these tests fail on any unordered
// access to it.
#include <string>
#include <thread>

#include "InstanceFixture.h"
#include "ofxhost/Host.h"
#include "ofxhost/Render.h"
#include "ofxhost/RgbaImage.h"

namespace {

using sorvelane_test::SorvelaneInstanceTest;

class GlobalSettingsThreads : public SorvelaneInstanceTest {};

TEST_F(GlobalSettingsThreads, InterfaceChangesWhileFramesRenderShareTheChoiceMemorySafely) {
  constexpr int kRounds = 200;
  // The host sends no instance-changed back for what a frame's fill writes:
  // it would run on the render thread, where ofxhost does not guard a
  // parameter's properties against a second writer at the same time.
  bundle_->host().options().echoPluginEdits = false;
  const ofxhost::RgbaImage source = ofxhost::makeTestImage({16, 16, false});
  instance().setValue("globalSettings_roiEnabled", true);
  ofxhost::RenderContext context;

  // Frames whose fill writes a newly chosen list value into the custom
  // parameters, on a thread of their own.
  int renderFailures = 0;
  std::thread renders([&] {
    for (int i = 0; i < kRounds; ++i)
      if (!instance().render(context, {}, {{"Source", &source}}).ok()) ++renderFailures;
  });
  // Meanwhile the user goes through the choices the settings remember.
  for (int i = 0; i < kRounds; ++i) {
    instance().setValue("globalSettings_roi", i % 10);
    instance().setValue("globalSettings_resolution", i % 5);
    instance().setValue("globalSettings_cmsEnabled", i % 2 == 0);
    instance().setValue("globalSettings_roiEnabled", i % 3 != 0);
  }
  renders.join();
  EXPECT_EQ(renderFailures, 0);

  // Once both threads are done, a change still updates what it governs.
  instance().setValue("globalSettings_roiEnabled", true);
  instance().setValue("globalSettings_roi", 9);  // "custom"
  EXPECT_TRUE(enabled("globalSettings_roiCustom"));
  instance().setValue("globalSettings_resolution", 4);  // "custom"
  EXPECT_TRUE(enabled("globalSettings_resolutionCustom"));
}

// A host may render a frame between setting a choice and telling the plug-in
// it changed (they come from different threads). The frame's fill turns the
// choice into a value; the change must still update what the choice governs.
TEST_F(GlobalSettingsThreads, AFrameBetweenAChoiceAndItsChangeLeavesTheChangeItsEffect) {
  const ofxhost::RgbaImage source = ofxhost::makeTestImage({16, 16, false});
  ofxhost::RenderContext context;
  instance().setValue("globalSettings_roiEnabled", true);
  instance().setValue("globalSettings_roi", 1);
  // The first frame turns the listed resolution and ratio into values.
  ASSERT_TRUE(instance().render(context, {}, {{"Source", &source}}).ok());
  ASSERT_FALSE(enabled("globalSettings_roiCustom"));

  ASSERT_EQ(instance().param("globalSettings_roi").setValue(9, instance().time()), kOfxStatOK);  // "custom"
  ASSERT_TRUE(instance().render(context, {}, {{"Source", &source}}).ok());
  ASSERT_EQ(instance().notifyParamChanged("globalSettings_roi", kOfxChangeUserEdited, instance().time()), kOfxStatOK);
  EXPECT_TRUE(enabled("globalSettings_roiCustom"));
}

}  // namespace
