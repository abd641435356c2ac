// An instance whose user folders cannot be made: it renders, and the
// user-preset buttons say why.
#include <filesystem>
#include <string>

#include "PresetFixture.h"
#include "ofxhost/Render.h"
#include "ofxhost/RgbaImage.h"

namespace {

namespace fs = std::filesystem;
using UserFolderProblemTest = sorvelane_test::PresetTest;

// A data home where no folder can be made (here a file stands where a folder
// of its path should be; a read-only or missing home on a render node is
// the same to the plug-in): the instance is created and renders, and the
// user-preset buttons say which folder could not be made and why.
TEST_F(UserFolderProblemTest, AHomeWhereNoFolderCanBeMadeStillRendersAndTheUserPresetButtonsSayWhy) {
  sorvelane_test::writeFile(dataHome_ / "blocker", "a file where a folder should be");
  setenv("XDG_DATA_HOME", (dataHome_ / "blocker" / "share").c_str(), 1);
  auto& fx = instance();

  fx.setValue("grain_enabled", true);
  const ofxhost::RgbaImage source = ofxhost::makeTestImage({64, 40, false});
  ofxhost::RenderContext context;
  const ofxhost::RenderResult result = fx.render(context, {}, {{"Source", &source}});
  ASSERT_TRUE(result.ok()) << result.summary();
  EXPECT_NE(result.output.pixels, source.pixels) << "the grain was laid on";

  const std::string expected = "The user preset folder " +
                               (dataHome_ / "blocker" / "share" / "WQV" / "Sorvelane" / "presets").string() +
                               "/ could not be made: " + (dataHome_ / "blocker" / "share").string() +
                               ": Not a directory.";
  int run = 0;
  for (const char* button : {"preset_open_user_folder", "preset_refresh_user_presets"}) {
    press(button);
    ASSERT_EQ(zenity().runs(), ++run) << button;
    EXPECT_EQ(shown(run).mode, "--error") << button;
    EXPECT_EQ(shown(run).title, "Sorvelane - user presets") << button;
    EXPECT_EQ(shown(run).text, expected) << button;
  }
  EXPECT_EQ(optionLabels("preset_global").front(), "-- custom --");
  EXPECT_TRUE(fs::is_regular_file(dataHome_ / "blocker"));
}

} // namespace
