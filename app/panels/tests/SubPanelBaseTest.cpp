// The sub-panel base and the custom panel without their markup: nothing is bound and nothing breaks.

#include <gtest/gtest.h>

#include "app/panels/CustomPanel.h"
#include "app/panels/DIYSubPanelBase.h"

namespace MyApp {
namespace {

TEST(SubPanelPresets, LevelsAndIntensitiesMatch) {
  EXPECT_EQ(PresetIntensity(kPresetLow), 25);
  EXPECT_EQ(PresetIntensity(kPresetMedium), 50);
  EXPECT_EQ(PresetIntensity(kPresetHigh), 75);
  EXPECT_EQ(PresetIntensity(kPresetCustom), -1);
  EXPECT_EQ(PresetLevelOf(25), kPresetLow);
  EXPECT_EQ(PresetLevelOf(50), kPresetMedium);
  EXPECT_EQ(PresetLevelOf(75), kPresetHigh);
  EXPECT_EQ(PresetLevelOf(0), kPresetCustom);
  EXPECT_EQ(PresetLevelOf(26), kPresetCustom);
}

TEST(CustomPanelWithoutMarkup, CreateRefusesAMissingRoot) {
  Ref<CCustomPanel> panel = PubQuillon::Make<CCustomPanel>(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(panel->Create(), 0);
  tagStyleParam* block = nullptr;
  EXPECT_EQ(panel->GetCurrentEditParam(&block, 1), 0) << "no photo: no block";
  EXPECT_EQ(panel->ChangeCurrentFaceEditParam(1, 0, 0), 0);
  EXPECT_EQ(panel->CanUndo(), 0);
  panel->Destroy();
}

}  // namespace
}  // namespace MyApp
