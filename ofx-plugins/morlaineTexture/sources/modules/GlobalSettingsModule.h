#pragma once
// The settings that frame the four texture modules: colour management (from
// and to which camera encoding the pipeline converts), the resolution factor
// that keeps a look's scale across project resolutions, and the region of
// interest that keeps letterbox or pillarbox bars out of the texture effects.
// No enabled switch, no presets, no reset button.
#include <atomic>
#include <string>
#include <vector>

#include "framework/Module.h"
#include "ofxsImageEffect.h"
#include "settings/SorvelaneModulesSettings.h"

namespace ZVK {

extern const std::string globalSettingsModuleId;
// Factor of each "globalSettings_resolution" option below "custom".
extern const std::vector<float> resolutionFactorList;
// Ratio of each "globalSettings_roi" option between "none" and "custom"
// (option index minus one).
extern const std::vector<float> aspectRatioList;

class GlobalSettingsModule : public Module {
public:
  static void defineParams(OFX::ImageEffectDescriptor& desc);

  GlobalSettingsModule(BasePlugin* plugin, OFX::BooleanParam* cmsEnabled, OFX::ChoiceParam* cmsChoices,
                       OFX::ChoiceParam* resolution, OFX::DoubleParam* resolutionCustom,
                       OFX::BooleanParam* roiEnabled, OFX::ChoiceParam* roi, OFX::DoubleParam* roiCustom,
                       OFX::DoubleParam* roiZoom, OFX::DoubleParam* roiOffsetWidth,
                       OFX::DoubleParam* roiOffsetHeight, OFX::BooleanParam* roiShow);
  ~GlobalSettingsModule() override = default;

  bool reservedQuery() override { return false; }
  // Whether the region of interest is in force: switched on with a ratio chosen.
  bool isEnabledAtTime(double time) override;
  void updateDependentParams() override;

  // Render thread. Also writes a newly chosen list value into the matching
  // custom parameter, so that "custom" starts from it.
  GlobalSettingsModuleSettings getSettings(double time);

  OFX::BooleanParam* cmsEnabledParam;
  OFX::ChoiceParam* cmsChoicesParam;
  OFX::ChoiceParam* resolutionParam;
  OFX::DoubleParam* resolutionCustomParam;
  OFX::BooleanParam* roiEnabledParam;
  OFX::ChoiceParam* roiParam;
  OFX::DoubleParam* roiCustomParam;
  OFX::BooleanParam* roiShowParam;
  OFX::DoubleParam* roiZoomParam;
  OFX::DoubleParam* roiOffsetWidthParam;
  OFX::DoubleParam* roiOffsetHeightParam;

private:
  // The choices last acted on, -1 until then. The host's interface thread
  // (instance-changed) and its render threads (getSettings, and the
  // instance-changed a host sends back for what getSettings writes) use
  // them at once. Each is a value of its own, read and written whole, and
  // a stale one costs at most a repeated, identical update, so relaxed
  // atomics suffice: plain loads and stores, no lock, no fence on a frame.
  // What the interface last applied to the enabled states:
  std::atomic<int> lastRoiEnabled{-1};
  std::atomic<int> lastRoiChoiceShown{-1};
  std::atomic<int> lastResolutionIsCustom{-1};
  std::atomic<int> lastCmsEnabled{-1};
  // What the frames last turned into a value. Kept apart from the above: a
  // frame rendered between a choice and its instance-changed must not make
  // that change look already applied.
  std::atomic<int> lastRoiChoice{-1};
  std::atomic<int> lastResolutionChoice{-1};
};

} // namespace ZVK
