// Undo and redo on the headless edit screen with the program's side panel, as a user reaches them:
// Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) in the main window, the Edit menu's Undo and Redo, and the
// panel's or manager's own commands. Each road takes back a slider move and a key-point drag, and the
// photo's edit parameters are checked after each step; the menu items are enabled exactly when there
// is a step to take. (The style panel's picks need the style list, which this world has not: they
// are undone on the side panel's own test world.)

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "app/edit/StyleResource.h"
#include "app/mainwnd/AppMenus.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/EditScreenSidePanel.h"
#include "app/panels/StyleCopy.h"
#include "app/view/AdjustKeypointsMgr.h"
#include "app/view/AdjustPointCtrl.h"
#include "app/view/tests/EditScreenFixture.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "ui/controls/Button.h"
#include "ui/controls/ScrollBar.h"
#include "ui/core/EventArgs.h"

namespace apptest {
namespace {

using namespace MyApp;

// How the user asks for undo and redo.
enum class Road { Keys, KeysCtrlY, Menu, Panel };

const char* RoadName(Road r) {
  switch (r) {
    case Road::Keys:
      return "Ctrl+Z / Ctrl+Shift+Z";
    case Road::KeysCtrlY:
      return "Ctrl+Z / Ctrl+Y";
    case Road::Menu:
      return "Edit > Undo / Redo";
    case Road::Panel:
      return "the panel";
  }
  return "";
}

class EditScreenUndoTest : public EditScreenTestBase {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    StartEditScreen("SelectStyle_FIRSTLOAD=0\nDeletePicDlg=0\nCleanupPanel_FIRSTLOAD=0\n",
                    EditScreenSidePanelFactory());
    if (HasFatalFailure()) return;
    OpenPortrait();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PumpUntil([&] {
      CMediaInfo* p = CurrentPhoto(photos.Get());
      return Settled(p) && p->GetResultImageStatus() == kImageStatusReady && frame->GetSidePanel() &&
             EditsDone();
    }));
    panel = dynamic_cast<CEditScreenSidePanel*>(frame->GetSidePanel());
    ASSERT_NE(panel, nullptr);
    photo = CurrentPhoto(photos.Get());
    ASSERT_EQ(photo->GetFaceDetectStatus(), kFaceStatusStored);
    ASSERT_GT(photo->GetFaceCount(), 0);
  }

  void Click(const char* name) {
    auto* button = dynamic_cast<PubQuillon::Button*>(Find(name));
    ASSERT_NE(button, nullptr) << name;
    button->PerformClick();
    Settle();
  }
  // The edits asked for have run and their results are shown.
  void Settle() {
    Frames();
    ASSERT_TRUE(PumpUntil([&] { return EditsDone(); }));
    Frames();
  }
  // A finished drag of a slider: the thumb released at `value`.
  void DragSlider(const char* name, int value) {
    ReleaseSliderAt(name, value);
    if (!HasFatalFailure()) Settle();
  }
  int32_t Key(uint32_t vk, bool ctrl, bool shift) {
    screen.SetKeyState(plat::VK_CONTROL, ctrl);
    screen.SetKeyState(plat::VK_SHIFT, shift);
    plat::MSG m;
    m.message = plat::WM_KEYDOWN;
    m.wParam = vk;
    const int32_t consumed = manager->OnPreviewMessage(m);
    screen.SetKeyState(plat::VK_CONTROL, false);
    screen.SetKeyState(plat::VK_SHIFT, false);
    return consumed;
  }
  // The Edit menu's item as the bar shows it once opened: its enabling.
  int32_t MenuEnabled(const char* name) {
    manager->UpdateMenuStates();
    CAppMenu* menu = manager->GetAppMenu(AppMenu::Edit);
    Element* item = menu ? menu->GetItem(name) : nullptr;
    return item ? item->GetEnable() : -1;
  }
  void MenuCommand(const char* name) {
    CAppMenu* menu = manager->GetAppMenu(AppMenu::Edit);
    Element* item = menu ? menu->GetItem(name) : nullptr;
    ASSERT_NE(item, nullptr) << name;
    ASSERT_EQ(MenuEnabled(name), 1) << name << " is greyed";
    auto args = PubQuillon::Make<EventArgs>(PubQuillon::kEventMenuCommand, item);
    item->RaiseEvent(args.Get());
  }
  void Step(Road road, bool back) {
    switch (road) {
      case Road::Keys:
        EXPECT_EQ(Key('Z', true, !back), 1);
        break;
      case Road::KeysCtrlY:
        EXPECT_EQ(back ? Key('Z', true, false) : Key('Y', true, false), 1);
        break;
      case Road::Menu:
        MenuCommand(back ? "Itm_Undo" : "Itm_Redo");
        break;
      case Road::Panel:
        ASSERT_TRUE(panelStep) << "no panel command for this edit";
        panelStep(back);
        break;
    }
    Settle();
  }
  void Undo(Road road) { Step(road, true); }
  void Redo(Road road) { Step(road, false); }

  const tagStyleParam* Block() {
    CAppAutoPtr<CStyleResource> style = PhotoStyleOf(photo);
    return style ? style->GetStyleParam() : nullptr;
  }
  std::wstring StyleName() {
    CAppAutoPtr<CStyleResource> style = PhotoStyleOf(photo);
    return style ? style->GetName() : L"(none)";
  }
  int32_t SoftSkin() {
    const tagStyleParam* b = Block();
    return b && b->skinCleanEnable ? b->skinCleanIntensity : -1;
  }

  // The centre of an element in screen pixels.
  void ScreenCentre(Element* e, int32_t* x, int32_t* y) {
    ASSERT_NE(e, nullptr);
    const PubQuillon::DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    const PubQuillon::DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
    const PubQuillon::DPOINT centre{tl.x + size.x / 2, tl.y + size.y / 2};
    PubQuillon::DPOINT at{};
    ASSERT_TRUE(manager->GetWindow()->ClientToScreen(&centre, &at));
    *x = static_cast<int32_t>(std::lround(at.x));
    *y = static_cast<int32_t>(std::lround(at.y));
  }
  // Press at (x, y), move by (dx, dy) in steps, release.
  void Drag(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    screen.MoveMouse(x, y);
    screen.PumpEvents();
    screen.PressButton(0);
    screen.PumpEvents();
    for (int s = 1; s <= 4; ++s) {
      screen.MoveMouse(x + dx * s / 4, y + dy * s / 4);
      screen.PumpEvents();
    }
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Settle();
  }
  CAdjustKeypointsMgr* KeyPoints() { return frame->GetViewMgr()->GetFaceCorrection(); }
  CAdjustPointCtrl* Points() { return KeyPoints() ? KeyPoints()->GetPointCtrl() : nullptr; }
  // Key-point mode on, the views zoomed onto the face and the points laid out.
  void ShowKeypoints() {
    frame->ToggleKeypoints();
    ASSERT_TRUE(PumpUntil([&] {
      clock.Advance(16);
      CAdjustPointCtrl* p = Points();
      return p && p->IsActive() && p->PointElement(23) && p->PointElement(23)->GetVisible() &&
             !frame->GetViewMgr()->GetViewer()->IsZoomBusy();
    }));
    Frames();
  }
  FacePoint KeyPoint(int32_t i) {
    CFaceInfoSet* raw = nullptr;
    if (!photo->GetFaceInfoSet(&raw) || !raw) return {};
    CAppAutoPtr<CFaceInfoSet> set;
    set.Attach(raw);
    return set->FaceAt(set->GetCurrentIndex())->GetFeaturePoints()->keyPoints[i];
  }

  CEditScreenSidePanel* panel = nullptr;  // uncounted: the frame owns it
  CMediaInfo* photo = nullptr;            // uncounted: the photo set holds it
  // The panel's own undo (true) or redo of the edit under test.
  std::function<void(bool)> panelStep;
  plat::test::ScopedEnv program{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
};

TEST_F(EditScreenUndoTest, ASliderMoveIsUndoneAndRedoneByTheKeysTheMenuAndThePanel) {
  panelStep = [this](bool back) {
    if (back)
      panel->GetCustomPanel()->Undo();
    else
      panel->GetCustomPanel()->Redo();
  };
  for (Road road : {Road::Keys, Road::KeysCtrlY, Road::Menu, Road::Panel}) {
    SCOPED_TRACE(RoadName(road));
    Click("Chk_Beautify");
    ASSERT_EQ(frame->CurrentSidePanel(), kCustomPanelId);
    const int32_t before = SoftSkin();
    DragSlider("Scr_SS", 40);
    const int32_t first = SoftSkin();
    ASSERT_EQ(first, 40);
    DragSlider("Scr_SS", 70);
    ASSERT_EQ(SoftSkin(), 70);
    EXPECT_EQ(MenuEnabled("Itm_Undo"), 1);
    EXPECT_EQ(MenuEnabled("Itm_Redo"), 0);

    Undo(road);
    EXPECT_EQ(SoftSkin(), 40);
    EXPECT_EQ(dynamic_cast<PubQuillon::ScrollBar*>(Find("Scr_SS"))->GetValue(), 40) << "the slider follows";
    EXPECT_EQ(MenuEnabled("Itm_Redo"), 1);
    Redo(road);
    EXPECT_EQ(SoftSkin(), 70);
    EXPECT_EQ(MenuEnabled("Itm_Redo"), 0);
    // Back past the first move: the photo as it was before it, not a default style.
    Undo(road);
    Undo(road);
    EXPECT_EQ(SoftSkin(), before) << "the photo as it was before the first move";
    EXPECT_EQ(MenuEnabled("Itm_Undo"), 0);
    EXPECT_EQ(MenuEnabled("Itm_Redo"), 1);
    EXPECT_EQ(photo->GetResultImageStatus(), kImageStatusReady);
    // The style panel for the next road.
    Click("Chk_Style");
  }
}

TEST_F(EditScreenUndoTest, AKeyPointDragIsUndoneAndRedoneByTheKeysTheMenuAndTheManager) {
  panelStep = [this](bool back) {
    if (back)
      KeyPoints()->Undo();
    else
      KeyPoints()->Redo();
  };
  ShowKeypoints();
  ASSERT_NE(Points(), nullptr);
  for (Road road : {Road::Keys, Road::KeysCtrlY, Road::Menu, Road::Panel}) {
    SCOPED_TRACE(RoadName(road));
    const FacePoint start = KeyPoint(23);
    int32_t x = 0, y = 0;
    ScreenCentre(Points()->PointElement(23), &x, &y);
    Drag(x, y, 12, 10);
    const FacePoint moved = KeyPoint(23);
    ASSERT_TRUE(moved.x != start.x || moved.y != start.y) << "the drag moved the point";
    EXPECT_EQ(MenuEnabled("Itm_Undo"), 1);
    EXPECT_EQ(MenuEnabled("Itm_Redo"), 0);

    Undo(road);
    EXPECT_EQ(KeyPoint(23).x, start.x);
    EXPECT_EQ(KeyPoint(23).y, start.y);
    int32_t bx = 0, by = 0;
    ScreenCentre(Points()->PointElement(23), &bx, &by);
    EXPECT_NEAR(bx, x, 1) << "the point is shown where it was";
    EXPECT_NEAR(by, y, 1);
    EXPECT_EQ(MenuEnabled("Itm_Undo"), 0);
    EXPECT_EQ(MenuEnabled("Itm_Redo"), 1);
    Redo(road);
    EXPECT_EQ(KeyPoint(23).x, moved.x);
    EXPECT_EQ(KeyPoint(23).y, moved.y);
    Undo(road);
    EXPECT_EQ(photo->GetResultImageStatus(), kImageStatusReady);
  }
}

}  // namespace
}  // namespace apptest
