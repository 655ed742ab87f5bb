// The skin-tone sub-panel on the side panel's markup with the real colour selector: a photo without
// the effect shows the default tone, a picked colour switches the effect on at the slider's level, a
// slider release stores the tone shown, and a bad number in the selector brings up the range message.

#include <gtest/gtest.h>

#include "app/edit/EditOperation.h"
#include "app/panels/ColorSelector.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/SkinToneSubPanel.h"
#include "app/panels/StyleCopy.h"
#include "app/panels/tests/PanelFixture.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/ScrollBar.h"
#include "ui/core/EventArgs.h"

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

// A colour dragged over the field or along the hue strip (both with the pointer) is followed by the
// photo at every step, and undone and redone as one step, as a slider's drag is; a colour picked
// otherwise is a step of its own.
TEST_F(SkinToneTest, AColourDragIsOneUndoStep) {
  edit.AddPhotos(1);
  panel->Activate(1, nullptr, 0);  // shown, as the side panel does with its Custom tab
  tone->Expand();
  Settle();
  MyApp::CColorSelector* selector = tone->GetColorSelector();
  const auto& field = selector->GetFieldModel();
  auto steps = [&] { return panel->GetHistory()->EntryCount(); };
  auto color = [&] { return Block() ? Block()->skinToneColor : -1; };
  selector->PickAt(field.GetWidth() / 2, field.GetHeight() / 2);  // a pick of its own first
  const int32_t picked = color();
  ASSERT_EQ(steps(), 1u);

  // Pressed on an element of the selector at (fx, fy) of its size, moved in steps to (tx, ty), released.
  auto drag = [&](Element* e, double fx, double fy, double tx, double ty) {
    ASSERT_NE(e, nullptr);
    const PubQuillon::DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    const PubQuillon::DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
    ASSERT_GT(size.x, 0);
    ASSERT_GT(size.y, 0);
    auto at = [&](double x, double y) {
      screen.MoveMouse(static_cast<int32_t>(900 + tl.x + size.x * x),
                       static_cast<int32_t>(tl.y + size.y * y));
      screen.PumpEvents();
    };
    at(fx, fy);
    screen.PressButton(0);
    screen.PumpEvents();
    for (int i = 1; i <= 5; ++i) at(fx + (tx - fx) * i / 5, fy + (ty - fy) * i / 5);
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Settle();
  };
  const size_t editsBefore = edit.Lines("edit").size();
  drag(selector->GetControl(MyApp::kSelField), 0.1, 0.1, 0.85, 0.6);
  const int32_t dragged = color();
  ASSERT_NE(dragged, picked);
  EXPECT_GE(edit.Lines("edit").size(), editsBefore + 5) << "the photo follows the drag";
  EXPECT_EQ(steps(), 2u) << "the drag is one step";

  // The hue strip: a press on it moves the thumb there, and the thumb is dragged on from there.
  Element* strip = selector->GetControl(MyApp::kSelHueStrip);
  const double hueBefore = selector->GetHuePosition();
  drag(strip, 0.5, 0.3, 0.5, 0.7);
  const int32_t hued = color();
  EXPECT_NE(selector->GetHuePosition(), hueBefore) << "the strip takes the pointer";
  ASSERT_NE(hued, dragged);
  EXPECT_EQ(steps(), 3u);
  // A step of the strip's arrows is a pick of its own.
  auto args = PubQuillon::Make<PubQuillon::ScrollEventArgs>(PubQuillon::kEventScroll, strip,
                                                            PubQuillon::kScrollLineDown, 61.0);
  strip->RaiseRoutedEvent(args.Get());
  EXPECT_EQ(steps(), 4u);

  panel->Undo();
  EXPECT_EQ(color(), hued);
  panel->Undo();
  EXPECT_EQ(color(), dragged) << "the hue drag is undone at once";
  panel->Undo();
  EXPECT_EQ(color(), picked) << "the field drag is undone at once";
  panel->Redo();
  EXPECT_EQ(color(), dragged);
  panel->Redo();
  EXPECT_EQ(color(), hued);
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
