// The custom panel and its slider sub-panels on the side panel's markup: the effect check boxes,
// presets, slider drags and number boxes write the current photo's own copy of its style and ask for
// one edit and one undo step each; undo and redo step through them; apply to all shares the style.

#include <gtest/gtest.h>

#include "app/edit/EditOperation.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/StyleCopy.h"
#include "app/panels/tests/PanelFixture.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/ScrollBar.h"
#include "ui/items/TemplateGrid.h"

namespace paneltest {
namespace {

using MyApp::CCustomPanel;
using MyApp::CDIYSubPanelBase;
using MyApp::CStyleResource;
using MyApp::PhotoStyleOf;
using PubQuillon::CheckBox;
using PubQuillon::Edit2;
using PubQuillon::ScrollBar;

using Field = int32_t tagStyleParam::*;

// One slider panel: its id, control prefix names, fields and group switch.
struct SliderCase {
  // The id that FindSubPanel takes. The table has no row for 5 and 10, although Create makes
  // panels for them as well.
  int32_t id;
  const char* onOff;
  const char* scroll;
  const char* number;
  const char* low;
  const char* medium;
  const char* high;
  // The effect's fields are held as pointers to members, so that one loop can read any row's field
  // out of the photo's block with Block()->*c.enable.
  Field enable;
  Field intensity;
  // The switch of the group the effect belongs to, enableSkin or enableCleanup. Several rows share
  // one switch.
  Field group;
  const char* groupBox;
};

// The rows run in this order on one and the same photo. Each row ends with its effect switched
// off, but its group switch stays on for the rows after it.
const SliderCase kSliders[] = {
    {0, "Chk_SSOnOff", "Scr_SS", "Edt_SSNum", "Chk_SSL", "Chk_SSM", "Chk_SSH",
     &tagStyleParam::skinCleanEnable, &tagStyleParam::skinCleanIntensity, &tagStyleParam::enableSkin,
     "Chk_SCOnOff"},
    {1, "Chk_RSOnOff", "Scr_RS", "Edt_RSNum", "Chk_RSL", "Chk_RSM", "Chk_RSH",
     &tagStyleParam::antiShineEnable, &tagStyleParam::antiShineIntensity, &tagStyleParam::enableCleanup,
     "Chk_CleanupOnOff"},
    {2, "Chk_SFOnOff", "Scr_SF", "Edt_SFNum", "Chk_SFL", "Chk_SFM", "Chk_SFH",
     &tagStyleParam::slenderFaceEnable, &tagStyleParam::slenderFaceIntensity, &tagStyleParam::enableCleanup,
     "Chk_CleanupOnOff"},
    {3, "Chk_BEOnOff", "Scr_BE", "Edt_BENum", "Chk_BEL", "Chk_BEM", "Chk_BEH",
     &tagStyleParam::eyeBrightenEnable, &tagStyleParam::eyeBrightenIntensity, &tagStyleParam::enableCleanup,
     "Chk_CleanupOnOff"},
    {4, "Chk_EEOnOff", "Scr_EE", "Edt_EENum", "Chk_EEL", "Chk_EEM", "Chk_EEH",
     &tagStyleParam::eyeEnlargerEnable, &tagStyleParam::eyeEnlargerIntensity, &tagStyleParam::enableCleanup,
     "Chk_CleanupOnOff"},
    {6, "Chk_ENOnOff", "Scr_EN", "Edt_ENNum", "Chk_ENL", "Chk_ENM", "Chk_ENH",
     &tagStyleParam::noseHighlightEnable, &tagStyleParam::noseHighlightIntensity,
     &tagStyleParam::enableCleanup, "Chk_CleanupOnOff"},
    {7, "Chk_DSOnOff", "Scr_DS", "Edt_DSNum", "Chk_DSL", "Chk_DSM", "Chk_DSH", &tagStyleParam::smileEnable,
     &tagStyleParam::smileIntensity, &tagStyleParam::enableCleanup, "Chk_CleanupOnOff"},
    {8, "Chk_WTOnOff", "Scr_WT", "Edt_WTNum", "Chk_WTL", "Chk_WTM", "Chk_WTH",
     &tagStyleParam::teethWhitenEnable, &tagStyleParam::teethWhitenIntensity, &tagStyleParam::enableCleanup,
     "Chk_CleanupOnOff"},
    {9, "Chk_BrightenSkinOnOff", "Scr_BS", "Edt_BSNum", "Chk_BSL", "Chk_BSM", "Chk_BSH",
     &tagStyleParam::skinBrightEnable, &tagStyleParam::skinBrightIntensity, &tagStyleParam::enableSkin,
     "Chk_SCOnOff"},
    {13, "Chk_LifeCheektRI", "Scr_IntenLC", "Edt_LCName", "Chk_LCL", "Chk_LCM", "Chk_LCH",
     &tagStyleParam::liftCheekEnable, &tagStyleParam::liftCheekIntensity, &tagStyleParam::enableCleanup,
     "Chk_CleanupOnOff"},
};

// The fixture adds short readers for the controls to the effect panel fixture, so that a test can
// compare what the panel shows with what Block() holds for the current photo.
class CustomPanelTest : public EffectPanelTest {
 protected:
  bool Checked(const char* name) { return CDIYSubPanelBase::IsChecked(Named(name)) != 0; }
  double Value(const char* name) { return Named<ScrollBar>(name)->GetValue(); }
  std::wstring Text(const char* name) {
    wchar_t buffer[32] = {};
    Named<Edit2>(name)->GetText(buffer, 32);
    return buffer;
  }
  // The count grows over a whole test, so the tests note it before an action and compare the
  // difference.
  size_t Steps() { return panel->GetHistory()->EntryCount(); }
  // The number box loses the focus after the user typed `text` into it.
  void TypeNumber(const char* name, const wchar_t* text) {
    // The order matters: the panel reads the box when the kill-focus event arrives, so the text
    // has to be in place and the focus gone before the event is raised. Settle then lets the
    // resulting work finish before anything is checked.
    auto* box = Named<Edit2>(name);
    box->SetText(text);
    box->SetIsFocused(0);
    auto args = PubQuillon::Make<EventArgs>(PubQuillon::kEventKillFocus, box);
    box->RaiseRoutedEvent(args.Get());
    Settle();
  }
  // A photo whose style is a preset of the style list.
  MyApp::CAppAutoPtr<CStyleResource> GivePreset(int index, const tagStyleParam& block) {
    // The returned pointer keeps the preset reachable after the panel has given the photo a copy,
    // so a test can check both that the photo's style is another object and that the preset did
    // not change.
    MyApp::CAppAutoPtr<CStyleResource> preset(new CStyleResource(block));
    preset->SetName(L"Natural");
    edit.Photo(index)->SetStyleResource(preset.Get());
    return preset;
  }
};

// The groups do not start alike: cleanup and makeup are folded while skin is open. The clicks at
// the end therefore unfold the cleanup group but fold the skin group.
TEST_F(CustomPanelTest, CreateLaysOutTheGroupsAndMakesTheSliderPanels) {
  EXPECT_FALSE(Checked("Chk_CleanupOpen"));
  EXPECT_FALSE(Named("Dpl_CleanUp")->GetVisible());
  EXPECT_TRUE(Checked("Chk_SCOpen"));
  EXPECT_TRUE(Named("Dpl_SkinClear")->GetVisible());
  EXPECT_FALSE(Named("Dpl_Makeup")->GetVisible());
  for (int32_t id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13}) EXPECT_NE(panel->FindSubPanel(id), nullptr) << id;
  // Asking for an id that has no panel gives null, so a lookup can be tried with any number.
  EXPECT_EQ(panel->FindSubPanel(21), nullptr);
  // The makeup panels' template strips turn the wheel too.
  EXPECT_EQ(std::count_if(edit.wheel.begin(), edit.wheel.end(),
                          [](Element* e) { return dynamic_cast<PubQuillon::TemplateGrid*>(e) == nullptr; }),
            2)
      << "the content and the root turn the wheel";
  // After Create a standard panel shows 25 with the low preset; bright skin 50 with the medium one.
  EXPECT_EQ(Value("Scr_SS"), 25);
  // The presets stand for 25, 50 and 75. A slider that starts at 25 therefore has its low box
  // checked, and bright skin, which starts at 50, its medium box.
  EXPECT_EQ(Text("Edt_SSNum"), L"25");
  EXPECT_TRUE(Checked("Chk_SSL"));
  EXPECT_EQ(Value("Scr_BS"), 50);
  EXPECT_TRUE(Checked("Chk_BSM"));
  EXPECT_FALSE(Checked("Chk_BSL"));
  // The group open boxes fold their groups.
  ClickCheck("Chk_CleanupOpen");
  EXPECT_TRUE(Named("Dpl_CleanUp")->GetVisible());
  ClickCheck("Chk_SCOpen");
  EXPECT_FALSE(Named("Dpl_SkinClear")->GetVisible());
}

// No photo is added here, so there is no block to write. The click checks the box, and the panel
// has to take the check mark back without asking for an edit.
TEST_F(CustomPanelTest, WithoutAPhotoTheOnOffBoxStaysUnchecked) {
  ClickCheck("Chk_SSOnOff");
  EXPECT_FALSE(Checked("Chk_SSOnOff"));
  EXPECT_TRUE(edit.log.empty());
}

// Every row goes through four changes: on, high preset, drag to 40, off. The first three leave an
// effect on and ask for an edit; the last leaves none on and asks for the spots only. That is why
// both kinds of request are added up.
TEST_F(CustomPanelTest, EverySliderPanelSwitchesItsEffectAndMovesItsLevel) {
  edit.AddPhotos(1);
  for (const SliderCase& c : kSliders) {
    SCOPED_TRACE(c.onOff);
    // Steps and requests pile up from row to row, so each row measures from its own starting
    // counts.
    const size_t steps = Steps();
    const size_t requests = edit.Lines("edit").size() + edit.Lines("spots").size();
    ClickCheck(c.onOff);  // on at the slider's value
    ASSERT_NE(Block(), nullptr);
    EXPECT_EQ(Block()->*c.enable, 1);
    EXPECT_EQ(Block()->*c.group, 1) << "switching on sets the group";
    // The expected level is read from the slider because the rows differ: bright skin starts at
    // 50, the others at 25.
    EXPECT_EQ(Block()->*c.intensity, static_cast<int32_t>(Value(c.scroll)));
    EXPECT_TRUE(Checked(c.groupBox));
    ClickCheck(c.high);
    EXPECT_EQ(Block()->*c.intensity, 75);
    EXPECT_TRUE(Checked(c.high));
    EXPECT_FALSE(Checked(c.low));
    EXPECT_EQ(Text(c.number), L"75");
    DragSlider(c.scroll, 40);
    EXPECT_EQ(Block()->*c.intensity, 40);
    EXPECT_FALSE(Checked(c.high)) << "a drag clears the presets";
    ClickCheck(c.onOff);  // off: the intensity and the group stay
    EXPECT_EQ(Block()->*c.enable, 0);
    EXPECT_EQ(Block()->*c.intensity, 40);
    EXPECT_EQ(Block()->*c.group, 1);
    EXPECT_EQ(Steps(), steps + 4) << "one undo step per change";
    EXPECT_EQ(edit.Lines("edit").size() + edit.Lines("spots").size(), requests + 4) << "and one edit request";
    // The last edit request is the one from the drag, since switching off asked for spots instead.
    // Its block therefore carries 40.
    EXPECT_EQ(edit.edited.back().*c.intensity, 40);
  }
  // The marker was set while effects were on, and switching the last one off does not take it away
  // again.
  EXPECT_EQ(PhotoStyleOf(edit.GetCurrentPhoto())->GetName(), MyApp::kCustomStyleMarker);
  EXPECT_EQ(edit.Lines("wait").front(), "wait 1 IDS_PROCESSING");
}

// Photo 1 is shown first and the photo without a style second, so the values of 25 at the end
// prove that a refresh resets the controls instead of leaving the previous photo's 75.
TEST_F(CustomPanelTest, RefreshShowsTheStoredLevelAndTheGroupSwitch) {
  edit.AddPhotos(2);
  tagStyleParam block = tagStyleParam::MakeDefault();
  block.enableSkin = 1;
  block.skinCleanEnable = 1;
  block.skinCleanIntensity = 75;
  // An effect is on here while enableCleanup keeps its default. This separates the group box,
  // which follows the group's own switch, from the boxes of the effects inside the group.
  block.eyeBrightenEnable = 1;
  block.eyeBrightenIntensity = 33;
  edit.Photo(1)->SetStyleResource(MyApp::CAppAutoPtr<CStyleResource>(new CStyleResource(block)).Get());
  edit.SetCurrent(1);
  panel->RefreshFromPhoto();
  EXPECT_TRUE(Checked("Chk_SSOnOff"));
  EXPECT_TRUE(Checked("Chk_SSH"));
  EXPECT_EQ(Value("Scr_SS"), 75);
  EXPECT_TRUE(Checked("Chk_SCOnOff")) << "the skin box follows EnableSkinClear";
  EXPECT_FALSE(Checked("Chk_CleanupOnOff")) << "its switch is off even though an effect is on";
  EXPECT_TRUE(Checked("Chk_BEOnOff"));
  EXPECT_EQ(Text("Edt_BENum"), L"33");
  // 33 is none of the preset levels, so no preset box may be checked.
  EXPECT_FALSE(Checked("Chk_BEL") || Checked("Chk_BEM") || Checked("Chk_BEH"));
  // A photo without a style: every effect off, the sliders back at 25.
  edit.SetCurrent(0);
  panel->RefreshFromPhoto();
  EXPECT_FALSE(Checked("Chk_SSOnOff"));
  EXPECT_EQ(Value("Scr_SS"), 25);
  EXPECT_TRUE(Checked("Chk_SSL"));
  EXPECT_FALSE(Checked("Chk_SCOnOff"));
  EXPECT_TRUE(edit.log.empty()) << "a refresh never edits";
}

// A drag has two phases. Scroll events that are still under way change only the number and clear
// the presets; the release writes the block, asks for the edit and adds the step.
TEST_F(CustomPanelTest, TrackingOnlyMovesTheNumberAndTheReleaseApplies) {
  edit.AddPhotos(1);
  auto* bar = Named<ScrollBar>("Scr_SS");
  for (int32_t kind : {PubQuillon::kScrollDrag, PubQuillon::kScrollLineDown, PubQuillon::kScrollPageUp}) {
    bar->SetValue(61);
    // The position 61.7 has to appear as 61, which means the fraction is cut off; rounding would
    // show 62.
    auto args = PubQuillon::Make<PubQuillon::ScrollEventArgs>(PubQuillon::kEventScroll, bar, kind, 61.7);
    bar->RaiseRoutedEvent(args.Get());
    EXPECT_EQ(Text("Edt_SSNum"), L"61") << kind;
    EXPECT_FALSE(Checked("Chk_SSL"));
  }
  // The photo had no style before, so a null block shows that the three scroll events did not even
  // create one.
  EXPECT_EQ(Block(), nullptr) << "nothing written while dragging";
  DragSlider("Scr_SS", 61);
  ASSERT_NE(Block(), nullptr);
  EXPECT_EQ(Block()->skinCleanEnable, 1) << "dragging a switched-off effect switches it on";
  EXPECT_EQ(Block()->skinCleanIntensity, 61);
  // One step in all: the release counts, the three tracking events before it do not.
  EXPECT_EQ(Steps(), 1u);
}

// The cases build on each other. "007" is accepted and stores 7, so 7 is what each refused text
// must put back. Empty text, trailing letters, a minus sign and 300 are refused, while 100 is the
// highest value still taken.
TEST_F(CustomPanelTest, TheNumberBoxTakesNumbersInRangeAndRestoresOtherwise) {
  edit.AddPhotos(1);
  struct Typed {
    const wchar_t* text;
    const wchar_t* shown;
    int32_t stored;  // -1: nothing written
    bool invalid;
  };
  const Typed cases[] = {
      {L"007", L"7", 7, false}, {L"300", L"7", 7, true}, {L"", L"7", 7, true},
      {L"12ab", L"7", 7, true}, {L"-1", L"7", 7, true},  {L"100", L"100", 100, false},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.text));
    const size_t invalid = edit.Lines("invalid").size();
    TypeNumber("Edt_SSNum", c.text);
    EXPECT_EQ(Text("Edt_SSNum"), c.shown);
    ASSERT_NE(Block(), nullptr);
    EXPECT_EQ(Block()->skinCleanIntensity, c.stored);
    // A refused text is reported exactly once, along with the allowed range, and an accepted one
    // is not reported.
    EXPECT_EQ(edit.Lines("invalid").size(), invalid + (c.invalid ? 1 : 0));
    if (c.invalid) {
      EXPECT_EQ(edit.Lines("invalid").back(), "invalid 0-100");
    }
  }
  // Of the six texts only "007" and "100" changed the level.
  EXPECT_EQ(Steps(), 2u) << "only the accepted changes are steps";
  // Typing a preset's value clears the presets all the same.
  TypeNumber("Edt_SSNum", L"50");
  // 50 is the medium level, yet the box stays unchecked: typing does not select a preset, whereas
  // a refresh does check the box that matches the stored level.
  EXPECT_FALSE(Checked("Chk_SSM"));
}

// Both panels are put on their medium preset before the steps are counted, so the second round of
// clicks chooses a level that is already stored.
TEST_F(CustomPanelTest, ChoosingTheShownPresetAgainIsAStepOnlyOnLiftCheek) {
  edit.AddPhotos(1);
  ClickCheck("Chk_SSM");
  ClickCheck("Chk_LCM");
  const size_t steps = Steps();
  ClickCheck("Chk_SSM");
  EXPECT_EQ(Steps(), steps) << "soft skin: nothing changed, no step";
  // A click on a checked box would normally uncheck it. The panel has to check it again, or the
  // level would be 50 with no preset shown.
  EXPECT_TRUE(Checked("Chk_SSM")) << "a second click keeps the preset checked";
  ClickCheck("Chk_LCM");
  EXPECT_EQ(Steps(), steps + 1) << "lift cheek re-edits every time";
}

// The slider shows 25 for a stored 0, but the low preset stays unchecked although 25 is its level.
// The block keeps its 0 until the effect is switched off and on, which writes the 25 shown.
TEST_F(CustomPanelTest, LiftCheekShowsAStoredZeroAs25WithoutAPreset) {
  edit.AddPhotos(1);
  tagStyleParam block = tagStyleParam::MakeDefault();
  block.enableCleanup = 1;
  block.liftCheekEnable = 1;
  block.liftCheekIntensity = 0;
  edit.Photo(0)->SetStyleResource(MyApp::CAppAutoPtr<CStyleResource>(new CStyleResource(block)).Get());
  panel->RefreshFromPhoto();
  EXPECT_EQ(Value("Scr_IntenLC"), 25);
  EXPECT_EQ(Text("Edt_LCName"), L"25");
  EXPECT_FALSE(Checked("Chk_LCL") || Checked("Chk_LCM") || Checked("Chk_LCH"));
  ClickCheck("Chk_LifeCheektRI");  // off
  ClickCheck("Chk_LifeCheektRI");  // on again at what the slider shows
  EXPECT_EQ(Block()->liftCheekEnable, 1);
  EXPECT_EQ(Block()->liftCheekIntensity, 25);
}

// Bright skin differs from soft skin, whose slider goes back to 25 for a photo without a style.
// Here the level left by photo 0 also becomes the level stored for photo 1 once the effect is
// switched on there.
TEST_F(CustomPanelTest, BrightSkinKeepsTheSliderOfASwitchedOffPhoto) {
  edit.AddPhotos(2);
  ClickCheck("Chk_BSH");  // photo 0: on at 75
  edit.SetCurrent(1);
  panel->RefreshFromPhoto();
  EXPECT_FALSE(Checked("Chk_BrightenSkinOnOff"));
  EXPECT_EQ(Value("Scr_BS"), 75) << "the previous photo's value stays";
  ClickCheck("Chk_BrightenSkinOnOff");
  EXPECT_EQ(Block()->skinBrightIntensity, 75);
}

// This effect has no level to follow, so each click on the box is a complete change: one step for
// on, one for off, and the group switch set along the way.
TEST_F(CustomPanelTest, DarkCircleRemovalIsOneStepPerClick) {
  edit.AddPhotos(1);
  ClickCheck("Chk_RCOnOff");
  EXPECT_EQ(Block()->depouchEnable, 1);
  EXPECT_EQ(Block()->enableCleanup, 1);
  EXPECT_TRUE(Checked("Chk_CleanupOnOff"));
  ClickCheck("Chk_RCOnOff");
  EXPECT_EQ(Block()->depouchEnable, 0);
  EXPECT_EQ(Steps(), 2u);
}

// The first change to a photo that uses a preset must go to a copy, because other photos may share
// the preset. The copy keeps the name "Natural" until an effect is on again.
TEST_F(CustomPanelTest, EveryEffectOffAsksForTheSpotsOnlyAndKeepsTheName) {
  edit.AddPhotos(1);
  tagStyleParam block = tagStyleParam::MakeDefault();
  block.enableSkin = 1;
  block.skinCleanEnable = 1;
  block.skinCleanIntensity = 50;
  auto preset = GivePreset(0, block);
  // The refresh checks the box from the stored block. Without it the click would switch the effect
  // on instead of off.
  panel->RefreshFromPhoto();
  ClickCheck("Chk_SSOnOff");  // the only effect goes off
  EXPECT_EQ(edit.Lines("spots"), (std::vector<std::string>{"spots sync 0"}));
  EXPECT_TRUE(edit.edited.empty());
  auto style = PhotoStyleOf(edit.GetCurrentPhoto());
  ASSERT_NE(style.Get(), preset.Get()) << "the photo got its own copy";
  EXPECT_EQ(style->GetName(), L"Natural") << "no effect on: the marker is not set";
  EXPECT_EQ(preset->GetStyleParam()->skinCleanEnable, 1) << "the preset itself is untouched";
  ClickCheck("Chk_SSOnOff");
  EXPECT_EQ(PhotoStyleOf(edit.GetCurrentPhoto())->GetName(), MyApp::kCustomStyleMarker);
  EXPECT_EQ(preset->GetName(), L"Natural");
}

// The status changes only after one edit has gone through, so there is a style and an undo step to
// lose. The next change then writes no level: it removes the style and empties the history.
TEST_F(CustomPanelTest, AnUndecodablePhotoLosesItsStyleAndTheHistory) {
  edit.AddPhotos(1);
  ClickCheck("Chk_SSOnOff");
  EXPECT_EQ(panel->CanUndo(), 1);
  edit.GetCurrentPhoto()->SetFaceDetectStatus(MyApp::kFaceStatusFailed);
  ClickCheck("Chk_SSH");
  EXPECT_EQ(Block(), nullptr);
  EXPECT_EQ(panel->CanUndo(), 0);
  EXPECT_EQ(Steps(), 0u);
}

// A group switch changes the block and asks for a render, but it is not a step that undo can
// return to. An effect whose group is off counts as off, hence the spots request although soft
// skin itself was switched on.
TEST_F(CustomPanelTest, GroupSwitchesEditWithoutAnUndoStep) {
  edit.AddPhotos(1);
  ClickCheck("Chk_SSOnOff");
  const size_t steps = Steps();
  ClickCheck("Chk_SCOnOff");  // the skin group off
  EXPECT_EQ(Block()->enableSkin, 0);
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(edit.Lines("spots").size(), 1u) << "the only effect's group is off";
  ClickCheck("Chk_SCOnOff");
  EXPECT_EQ(Block()->enableSkin, 1);
  EXPECT_EQ(Steps(), steps);
}

// The three changes store 25, 75 and 60. Undo goes to 75, then 25; redo returns to 75; two more
// undos pass 25 and reach the state before the first change. No style was loaded into the panel
// here, so that state is the default block.
TEST_F(CustomPanelTest, UndoAndRedoStepThroughEveryChange) {
  edit.AddPhotos(1);
  MyApp::tagSpotParam spots{};
  spots.AddSpot(10, 10, 4);
  edit.GetCurrentPhoto()->SetSpotParam(&spots);
  ClickCheck("Chk_SSOnOff");  // 25
  ClickCheck("Chk_SSH");      // 75
  DragSlider("Scr_SS", 60);   // 60
  ASSERT_EQ(Steps(), 3u);
  EXPECT_EQ(panel->CanRedo(), 0);
  // The log is emptied so that its first line afterwards belongs to the undo and not to the
  // changes above.
  edit.log.clear();
  panel->Undo();
  EXPECT_EQ(Block()->skinCleanIntensity, 75);
  EXPECT_EQ(Value("Scr_SS"), 75) << "the panel shows the restored block";
  EXPECT_TRUE(Checked("Chk_SSH"));
  EXPECT_EQ(edit.log.front(), "edit 1 sync 1 force 0") << "synchronous, no wait text";
  EXPECT_TRUE(edit.Lines("wait").empty());
  EXPECT_TRUE(PhotoStyleOf(edit.GetCurrentPhoto())->GetName().empty()) << "undo leaves the style nameless";
  panel->Undo();
  EXPECT_EQ(Block()->skinCleanIntensity, 25);
  // The panel stands on the first step, but undo is still possible because the state before that
  // step can be reached too.
  EXPECT_EQ(panel->CanUndo(), 1);
  panel->Redo();
  EXPECT_EQ(Block()->skinCleanIntensity, 75);
  panel->Undo();
  panel->Undo();  // before the first change: the history holds no state from then
  EXPECT_EQ(panel->CanUndo(), 0);
  EXPECT_EQ(Block()->skinCleanEnable, 0);
  EXPECT_EQ(Block()->lipstickColor, MyApp::kDefaultLipstickColor) << "the default block";
  EXPECT_EQ(edit.GetCurrentPhoto()->GetSpotParam(0), nullptr) << "the manual spots are gone too";
  // The default block has no effect on, so the undo ends with a spots request, this time a
  // synchronous one.
  EXPECT_EQ(edit.log.back(), "spots sync 1");
  EXPECT_FALSE(Checked("Chk_SSOnOff"));
  panel->Redo();
  EXPECT_EQ(Block()->skinCleanIntensity, 25);
  ASSERT_NE(edit.GetCurrentPhoto()->GetSpotParam(0), nullptr);
  // Each step keeps the spots together with the style, so the redo brings back the one spot that
  // the undo had removed.
  EXPECT_EQ(edit.GetCurrentPhoto()->GetSpotParam(0)->count, 1);
  // A new change drops the redo tail.
  ClickCheck("Chk_SSM");
  EXPECT_EQ(panel->CanRedo(), 0);
  // Loading a style empties the history.
  panel->LoadPhotoStyle(PhotoStyleOf(edit.GetCurrentPhoto()).Get());
  EXPECT_EQ(panel->CanUndo(), 0);
}

// Undo past the first change gives back what the photo had when its style was loaded into the panel
// (a preset and its manual spots), not an empty default style.
TEST_F(CustomPanelTest, UndoBeforeTheFirstChangeGivesBackTheStyleAndSpotsThePhotoHadWhenLoaded) {
  // Loading the style before the first change is what gives undo a state to return to. The levels
  // run 50 as loaded, 75, then 60; two undos lead back to 50.
  edit.AddPhotos(1);
  tagStyleParam block = tagStyleParam::MakeDefault();
  block.enableSkin = 1;
  block.skinCleanEnable = 1;
  block.skinCleanIntensity = 50;
  auto preset = GivePreset(0, block);
  MyApp::tagSpotParam spots{};
  spots.AddSpot(10, 10, 4);
  edit.GetCurrentPhoto()->SetSpotParam(&spots);
  panel->LoadPhotoStyle(preset.Get());
  ClickCheck("Chk_SSH");     // 75
  DragSlider("Scr_SS", 60);  // 60
  // The spots are removed after both changes, so that the spots found at the end can only come
  // from what was kept when the style was loaded.
  edit.GetCurrentPhoto()->SetSpotParam(nullptr);
  ASSERT_EQ(Steps(), 2u);
  panel->Undo();
  EXPECT_EQ(Block()->skinCleanIntensity, 75);
  edit.log.clear();
  panel->Undo();
  EXPECT_EQ(panel->CanUndo(), 0);
  // The pointers are compared, not only the levels: undo hands back the very same object, while
  // the redo further down puts the panel's own copy in place again.
  EXPECT_EQ(PhotoStyleOf(edit.GetCurrentPhoto()).Get(), preset.Get()) << "the preset itself, name and all";
  EXPECT_EQ(preset->GetName(), L"Natural");
  EXPECT_EQ(Block()->skinCleanIntensity, 50);
  ASSERT_NE(edit.GetCurrentPhoto()->GetSpotParam(0), nullptr) << "the manual spots come back";
  EXPECT_EQ(edit.GetCurrentPhoto()->GetSpotParam(0)->count, 1);
  EXPECT_EQ(edit.log.front(), "edit 1 sync 1 force 0") << "rendered at once with the preset";
  EXPECT_TRUE(Checked("Chk_SSOnOff"));
  EXPECT_EQ(Value("Scr_SS"), 50);
  panel->Redo();
  EXPECT_EQ(Block()->skinCleanIntensity, 75);
  EXPECT_NE(PhotoStyleOf(edit.GetCurrentPhoto()).Get(), preset.Get());
}

// The warning appears only when the setting is not 0 and another photo has effects on. Only a
// warning answered with 0 stops the styles from being shared, as in the fourth case.
TEST_F(CustomPanelTest, ApplyToAllSharesOneMarkedCopyAndWarnsOnlyWhenItMust) {
  struct Case {
    int32_t setting;   // "ApplyToAllWarning"; -1 unset (1)
    bool otherEdited;  // another photo has effects on
    int32_t answer;    // the warning's answer
    bool warned;
    bool applied;
  };
  const Case cases[] = {
      {-1, false, 0, false, true}, {1, false, 0, false, true}, {1, true, 1, true, true},
      {1, true, 0, true, false},   {0, true, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " " << c.otherEdited << " " << c.answer);
    // Each case gets its own screen, so that no style, setting or log line of an earlier case can
    // count in a later one.
    FakeEditScreen fresh;
    fresh.AddPhotos(3);
    fresh.warningAnswer = c.answer;
    if (c.setting >= 0) fresh.profile->SetUserInt("GeneralSetting", "ApplyToAllWarning", c.setting);
    // The panel is made without a framework or elements and Create is not called: applying to all
    // needs only the edit screen.
    Ref<CCustomPanel> other = PubQuillon::Make<CCustomPanel>(nullptr, nullptr, nullptr, nullptr, &fresh);
    tagStyleParam* block = nullptr;
    // The photo has no style yet; this call gives it one and hands out its block for writing.
    ASSERT_EQ(other->GetCurrentEditParam(&block, 1), 1);
    block->enableSkin = block->skinCleanEnable = 1;
    if (c.otherEdited) {
      tagStyleParam edited = tagStyleParam::MakeDefault();
      edited.enableCleanup = edited.antiShineEnable = 1;
      fresh.Photo(2)->SetStyleResource(MyApp::CAppAutoPtr<CStyleResource>(new CStyleResource(edited)).Get());
    }
    other->ApplyToAll();
    EXPECT_EQ(fresh.Lines("warning").size(), c.warned ? 1u : 0u);
    auto first = PhotoStyleOf(fresh.Photo(1));
    // Photo 1 never has a style of its own in any case, so a style on it means that the current
    // one was applied.
    EXPECT_EQ(first.Get() != nullptr, c.applied);
    if (c.applied) {
      EXPECT_EQ(first.Get(), PhotoStyleOf(fresh.Photo(2)).Get()) << "one shared object";
      EXPECT_EQ(first.Get(), PhotoStyleOf(fresh.Photo(0)).Get());
      EXPECT_EQ(first->GetName(), MyApp::kCustomStyleMarker);
      EXPECT_EQ(first->GetStyleParam()->skinCleanEnable, 1);
      EXPECT_EQ(fresh.Lines("bin refresh").size(), 1u);
    }
    EXPECT_TRUE(fresh.Lines("edit").empty()) << "apply to all starts no edit";
  }
}

// With no style on the current photo there is nothing to share. The empty log shows that neither a
// warning nor a refresh of the bin was asked for.
TEST_F(CustomPanelTest, ApplyToAllWithoutAStyleChangesNothing) {
  edit.AddPhotos(2);
  panel->ApplyToAll();
  EXPECT_EQ(PhotoStyleOf(edit.Photo(1)).Get(), nullptr);
  EXPECT_TRUE(edit.log.empty());
}

// Two things are followed here: which sub-panel is current while several are unfolded and folded,
// and that the guide is shown for the first activation only.
TEST_F(CustomPanelTest, ExpandingActivatesOnceAndTheFirstActivationShowsTheGuide) {
  edit.AddPhotos(1);
  ClickCheck("Chk_BEOpen");
  EXPECT_EQ(panel->GetCurrentSubPanelId(), 3);
  EXPECT_TRUE(Named("Dpl_BE")->GetVisible());
  // Folding and being current are separate: the second click hides the content of panel 3, but 3
  // stays the current id.
  ClickCheck("Chk_BEOpen");
  EXPECT_FALSE(Named("Dpl_BE")->GetVisible());
  EXPECT_EQ(panel->GetCurrentSubPanelId(), 3) << "collapsing keeps the current id";
  ClickCheck("Chk_SSOpen");
  EXPECT_TRUE(Named("Dpl_SS")->GetVisible());
  EXPECT_FALSE(Named("Dpl_BE")->GetVisible()) << "expanding one does not fold another";
  panel->Activate(1, nullptr, 0);
  panel->Activate(0, nullptr, 0);
  panel->Activate(1, nullptr, 0);
  // The panel is activated twice with a deactivation in between, and still only one guide line is
  // logged.
  EXPECT_EQ(edit.Lines("guide"), (std::vector<std::string>{"guide 3-4"}));
  // The value asked for in case the key is unset is 1, so a 0 proves that the panel stored it.
  EXPECT_EQ(edit.profile->GetUserInt("GeneralSetting", "CleanupPanel_FIRSTLOAD", 1), 0);
  // Written at once, not only when the program ends: a program killed later does not show it again.
  EXPECT_EQ(edit.profile->flushed.count("GeneralSetting/CleanupPanel_FIRSTLOAD"), 1u);
  EXPECT_TRUE(Named("Dpl_Edit")->GetVisible());
}

// The photo has no style, so apply-to-all has nothing to share here, but the click is still
// reported. Each button reports once, under its own number, and the second one also asks for the
// skin area.
TEST_F(CustomPanelTest, TheButtonsReportTheirUsage) {
  edit.AddPhotos(1);
  Named<PubQuillon::Button>("Btn_BAddToAll")->PerformClick();
  Named<PubQuillon::Button>("Btn_AdjustSA")->PerformClick();
  EXPECT_EQ(edit.Lines("usage"), (std::vector<std::string>{"usage 2601 1", "usage 3002 1"}));
  EXPECT_EQ(edit.Lines("skin area").size(), 1u);
}

}  // namespace
}  // namespace paneltest
