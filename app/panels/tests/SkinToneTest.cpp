// The skin-tone sub-panel on the side panel's markup with the real colour selector: a photo without
// the effect shows the default tone, a picked colour switches the effect on at the slider's level, a
// slider release stores the tone shown, and a bad number in the selector brings up the range message.

#include <gtest/gtest.h>

#include "app/panels/ColorSelector.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/SkinToneSubPanel.h"
#include "app/panels/StyleCopy.h"
#include "app/panels/tests/PanelFixture.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/ScrollBar.h"

namespace paneltest {
namespace {

using MyApp::CSkinToneSubPanel;
using MyApp::CStyleResource;
using MyApp::kDefaultSkinToneColor;
using MyApp::PhotoStyleOf;

class SkinToneTest : public EffectPanelTest {
 protected:
  void SetUp() override {
    EffectPanelTest::SetUp();
    tone = dynamic_cast<CSkinToneSubPanel*>(panel->FindSubPanel(MyApp::kSubSkinTone));
    ASSERT_NE(tone, nullptr);
    ASSERT_NE(tone->GetColorSelector(), nullptr);
  }
  void GiveTone(int index, int32_t color, int32_t intensity) {
    tagStyleParam block = tagStyleParam::MakeDefault();
    block.enableSkin = 1;
    block.skinToneEnable = 1;
    block.skinToneIntensity = intensity;
    block.skinToneColor = color;
    edit.Photo(index)->SetStyleResource(MyApp::CAppAutoPtr<CStyleResource>(new CStyleResource(block)).Get());
  }
  double Value() { return Named<PubQuillon::ScrollBar>("Scr_ST")->GetValue(); }

  CSkinToneSubPanel* tone = nullptr;  // the panel holds it
};

TEST_F(SkinToneTest, RefreshShowsTheStoredToneOrTheDefaultAndNeverEdits) {
  EXPECT_EQ(Value(), 50) << "after Create the slider shows the medium level";
  EXPECT_TRUE(tone->GetColorSelector()->IsAttached());
  edit.AddPhotos(2);
  GiveTone(1, 0x00406080, 70);
  edit.SetCurrent(1);
  panel->RefreshFromPhoto();
  EXPECT_TRUE(CSkinToneSubPanel::IsChecked(Named("Chk_ChangeSTOnOff")));
  EXPECT_EQ(Value(), 70);
  EXPECT_EQ(tone->GetColorSelector()->GetColor(), 0x00406080);
  edit.SetCurrent(0);
  panel->RefreshFromPhoto();
  EXPECT_FALSE(CSkinToneSubPanel::IsChecked(Named("Chk_ChangeSTOnOff")));
  EXPECT_EQ(tone->GetColorSelector()->GetColor(), kDefaultSkinToneColor);
  EXPECT_EQ(tone->GetCurrentColor(), kDefaultSkinToneColor);
  EXPECT_EQ(Value(), 70) << "an off photo keeps the slider where it was";
  EXPECT_TRUE(edit.Lines("edit").empty());
}

TEST_F(SkinToneTest, APickedColourSwitchesTheEffectOnAtTheSliderLevel) {
  edit.AddPhotos(1);
  panel->RefreshFromPhoto();
  MyApp::CColorSelector* selector = tone->GetColorSelector();
  const auto& field = selector->GetFieldModel();
  selector->PickAt(field.GetWidth() + 80, -40);  // the corner of the purest colour
  const int32_t picked = selector->GetColor();
  ASSERT_NE(picked, kDefaultSkinToneColor);
  ASSERT_NE(Block(), nullptr);
  EXPECT_EQ(Block()->skinToneEnable, 1);
  EXPECT_EQ(Block()->enableSkin, 1);
  EXPECT_EQ(Block()->skinToneIntensity, 50);
  EXPECT_EQ(Block()->skinToneColor, picked);
  EXPECT_TRUE(CSkinToneSubPanel::IsChecked(Named("Chk_ChangeSTOnOff")));
  ASSERT_EQ(edit.Lines("edit").size(), 1u);
  // The same colour again is no change; a slider release keeps the picked colour.
  selector->PickAt(field.GetWidth() + 80, -40);
  EXPECT_EQ(edit.Lines("edit").size(), 1u);
  DragSlider("Scr_ST", 30);
  EXPECT_EQ(Block()->skinToneIntensity, 30);
  EXPECT_EQ(Block()->skinToneColor, picked);
  EXPECT_EQ(edit.Lines("edit").size(), 2u);
}

TEST_F(SkinToneTest, ASliderReleaseOnAnOffPhotoStoresTheDefaultTone) {
  edit.AddPhotos(1);
  panel->RefreshFromPhoto();
  DragSlider("Scr_ST", 64);
  ASSERT_NE(Block(), nullptr);
  EXPECT_EQ(Block()->skinToneEnable, 1);
  EXPECT_EQ(Block()->skinToneIntensity, 64);
  EXPECT_EQ(Block()->skinToneColor, kDefaultSkinToneColor);
}

TEST_F(SkinToneTest, AComponentOutOfRangeShowsTheRangeMessage) {
  edit.AddPhotos(1);
  edit.strings["IDS_INVALIDNUM"] = L"Enter %d to %d.";
  auto* red = dynamic_cast<PubQuillon::Edit2*>(tone->GetColorSelector()->GetControl(MyApp::kSelRed));
  ASSERT_NE(red, nullptr);
  red->SetText(L"300");
  red->SetIsFocused(0);
  auto args = PubQuillon::Make<EventArgs>(PubQuillon::kEventKillFocus, red);
  red->RaiseRoutedEvent(args.Get());
  Settle();
  EXPECT_EQ(edit.Lines("message"), std::vector<std::string>{"message Enter 0 to 255. buttons 1 icon 0"});
  EXPECT_TRUE(edit.Lines("edit").empty());
}

}  // namespace
}  // namespace paneltest
