// The manual spot tool on the headless edit screen: the blemish sub-panel opens it, the viewer turns
// clicks on the result into spots of the chosen size at the photo point under the pointer, the edit
// processor fills them (the photo changes there and nowhere else), closing the tool is one undo step
// of the custom panel, and the list is kept in the photo database.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/edit/DeSpotProcessor.h"
#include "app/edit/EditOperation.h"
#include "app/library/PhotoInfo.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/DeSpotSubPanel.h"
#include "app/panels/DeblemishPanel.h"
#include "app/panels/EditScreenSidePanel.h"
#include "app/panels/StyleCopy.h"
#include "app/view/tests/EditScreenFixture.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "ui/controls/Button.h"

namespace apptest {
namespace {

using namespace MyApp;

// The 24-bit pixel at (x, y) of a packed bitmap block, its rows from the top as the viewer draws them.
struct Pixels {
  explicit Pixels(CImageData* image) {
    SIZE s{};
    image->GetSize(&s);
    w = s.cx;
    h = s.cy;
    const auto* block = static_cast<const uint8_t*>(image->GetData());
    bytes.assign(block + 40, block + image->GetDataSize());
    stride = ((24 * w + 31) / 32) * 4;
  }
  const uint8_t* At(int32_t x, int32_t y) const {
    return bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 3;
  }
  int32_t w = 0, h = 0, stride = 0;
  std::vector<uint8_t> bytes;
};

// How many bytes of two pictures differ (every byte of the longer one past the shorter counts).
size_t BytesApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t apart = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) apart += a[i] != b[i];
  return apart;
}

class SpotToolTest : public EditScreenTestBase {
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
      return Settled(p) && p->GetResultImageStatus() == kImageStatusReady && frame->GetSidePanel();
    }));
    panel = dynamic_cast<CEditScreenSidePanel*>(frame->GetSidePanel());
    ASSERT_NE(panel, nullptr);
    photo = CurrentPhoto(photos.Get());
    ASSERT_EQ(photo->GetFaceDetectStatus(), kFaceStatusStored);
  }

  void Click(const char* name) {
    auto* button = dynamic_cast<PubQuillon::Button*>(Find(name));
    ASSERT_NE(button, nullptr) << name;
    button->PerformClick();
    Frames();
  }
  // Opens the custom panel, its clean-up group, the blemish panel and the spot tool.
  CDeSpotSubPanel* OpenTool() {
    Click("Chk_Beautify");
    Click("Chk_CleanupOpen");
    Click("Chk_BLOpen");
    Click("Chk_BLManualOpen");
    return dynamic_cast<CDeSpotSubPanel*>(panel->GetCustomPanel()->GetDeSpotSubPanel());
  }
  // A left click on the screen pixel where the photo point (its pixel's centre) is drawn.
  void ClickPhoto(double x, double y) {
    PubQuillon::PhotoViewer* view = frame->GetViewMgr()->GetViewer()->RightView();
    PubQuillon::DPOINT p{x + 0.5, y + 0.5};
    ASSERT_EQ(view->PhotoToViewPoints(&p, 1), 1);
    const ScreenRect r = manager->GetWindowRect();
    ClickAt(r.left + static_cast<int32_t>(p.x), r.top + static_cast<int32_t>(p.y));
    Frames();
  }
  // Every box draws a one-unit edge in the control colour around a ground that takes the accent
  // while the box is checked.
  void ExpectBoxesShown(const std::vector<const char*>& boxes) {
    for (const char* name : boxes) {
      SCOPED_TRACE(name);
      auto* box = dynamic_cast<PubQuillon::CheckBox*>(Find(name));
      ASSERT_TRUE(box && box->GetChildCount() > 0);
      Element* edge = box->GetChildAt(0);
      Element* ground = FindElementByName(edge, "ground");
      ASSERT_NE(ground, nullptr);
      EXPECT_EQ(edge->GetBkColor(), 0xFF3A3D44u);
      EXPECT_EQ(ground->GetActualWidth(), box->GetActualWidth() - 2);
      EXPECT_EQ(ground->GetActualHeight(), box->GetActualHeight() - 2);
      EXPECT_EQ(ground->GetBkColor(), box->GetIsChecked() ? 0xFF4D8DFFu : 0xFF3A3D44u);
    }
  }
  CAppAutoPtr<CImageData> Result() {
    CImageData* raw = nullptr;
    CAppAutoPtr<CImageData> image;
    if (photo->GetResultImage(&raw) && raw) image.Attach(raw);
    return image;
  }
  // The edits asked for have run and their results are shown.
  void Settle() {
    Frames();
    ASSERT_TRUE(PumpUntil([&] { return EditsDone() && !frame->GetViewMgr()->IsWaitShown(); }));
    Frames();
  }
  // A finished drag of a slider: the thumb released at `value`.
  void DragSlider(const char* name, int value) {
    ReleaseSliderAt(name, value);
    if (!HasFatalFailure()) Settle();
  }
  bool Effects() {
    CAppAutoPtr<CStyleResource> style = PhotoStyleOf(photo);
    return style && tagStyleParam::HasEnabledEffect(style->GetStyleParam());
  }
  // The decoded photo with the photo's spots filled, as the spot processor fills them.
  std::vector<uint8_t> OriginalWithSpots() {
    CImageData* raw = nullptr;
    if (!photo->GetOrgImage(&raw) || !raw) return {};
    CAppAutoPtr<CImageData> source;
    source.Attach(raw);
    CAppAutoPtr<CEditOperation> op(new CEditOperation());
    op->SetSpotParam(photo->GetSpotParam(0));
    CAppAutoPtr<CDeSpotProcessor> despot(new CDeSpotProcessor());
    CImageData* filled = nullptr;
    if (Failed(despot->Process(photo, source.Get(), nullptr, op.Get(), &filled)) || !filled) return {};
    CAppAutoPtr<CImageData> out;
    out.Attach(filled);
    return Pixels(out.Get()).bytes;
  }

  CEditScreenSidePanel* panel = nullptr;  // uncounted: the frame owns it
  CMediaInfo* photo = nullptr;            // uncounted: the photo set holds it
  plat::test::ScopedEnv program{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
};

TEST_F(SpotToolTest, ClicksOfEachSizeRemoveSpotsThereOnlyAndClosingIsOneUndoStepThatARestartKeeps) {
  CDeSpotSubPanel* tool = OpenTool();
  ASSERT_NE(tool, nullptr);
  CNormalCompareViewer* viewer = frame->GetViewMgr()->GetViewer();
  ASSERT_TRUE(tool->IsSpotToolOpen());
  EXPECT_TRUE(frame->IsSpotSubPanelActive());
  EXPECT_EQ(viewer->GetSpotMode(), 1);
  EXPECT_TRUE(Shown("Dpl_ManualSpot"));
  const Pixels before(Result().Get());
  const double scale = viewer->GetScale();
  ASSERT_GT(scale, 0);

  // One spot of each size on the 512 x 600 portrait, each where a neighbouring square of its size fits.
  const struct {
    const char* box;
    int32_t size;
    double x, y;
  } clicks[] = {{"Chk_Spot1", 10, 450, 560},
                {"Chk_Spot2", 20, 60, 60},
                {"Chk_Spot3", 40, 420, 100},
                {"Chk_Spot4", 60, 100, 450},
                {"Chk_Spot5", 80, 256, 250}};
  int32_t n = 0;
  for (const auto& c : clicks) {
    Click(c.box);
    EXPECT_EQ(tool->GetSpotRadius(), c.size) << c.box;
    EXPECT_EQ(viewer->GetSpotSize(), c.size) << c.box;
    for (const auto& other : clicks) {
      auto* box = dynamic_cast<PubQuillon::CheckBox*>(Find(other.box));
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->GetIsChecked() != 0, other.box == c.box) << c.box << " shows " << other.box;
    }
    ClickPhoto(c.x, c.y);
    const tagSpotParam* spots = photo->GetSpotParam(0);
    ASSERT_NE(spots, nullptr) << c.box;
    ASSERT_EQ(spots->count, ++n) << c.box;
    const tagSpot& s = spots->spots[n - 1];
    // The pointer's pixel: within one screen pixel of the aimed photo point.
    EXPECT_LE(std::fabs(s.x - c.x), 1.0 / scale + 1) << c.box;
    EXPECT_LE(std::fabs(s.y - c.y), 1.0 / scale + 1) << c.box;
    EXPECT_EQ(s.radius, static_cast<int32_t>(c.size / scale + 0.5)) << c.box;
    EXPECT_EQ(spots->exists, 1);
    EXPECT_TRUE(tool->CanUndo());
  }
  EXPECT_TRUE(frame->CanSpotUndo());
  auto* blemishBox = dynamic_cast<PubQuillon::CheckBox*>(Find("Chk_BLOnOff"));
  ASSERT_NE(blemishBox, nullptr);
  EXPECT_TRUE(blemishBox->GetIsChecked()) << "a spot switches blemish removal on";

  // The photo is redone from the spot list (the view's wait text stays until the newest list's result
  // is in): changed inside each spot, untouched outside them all.
  ASSERT_TRUE(frame->GetViewMgr()->IsWaitShown());
  ASSERT_TRUE(PumpUntil([&] {
    return photo->GetResultImageStatus() == kImageStatusReady && !frame->GetViewMgr()->IsWaitShown();
  }));
  const Pixels after(Result().Get());
  ASSERT_EQ(after.w, before.w);
  ASSERT_EQ(after.h, before.h);
  const tagSpotParam* spots = photo->GetSpotParam(0);
  std::vector<int64_t> changedInside(static_cast<size_t>(n), 0);
  int64_t changedOutside = 0;
  for (int32_t y = 0; y < after.h; ++y)
    for (int32_t x = 0; x < after.w; ++x) {
      if (std::memcmp(after.At(x, y), before.At(x, y), 3) == 0) continue;
      bool inside = false;
      for (int32_t i = 0; i < n; ++i) {
        const tagSpot& s = spots->spots[i];
        const double reach = s.radius + 4;  // the fill's edge and its feathered band
        if ((x - s.x) * (x - s.x) + (y - s.y) * (y - s.y) <= reach * reach) {
          ++changedInside[static_cast<size_t>(i)];
          inside = true;
        }
      }
      if (!inside) ++changedOutside;
    }
  EXPECT_EQ(changedOutside, 0);
  for (int32_t i = 0; i < n; ++i) EXPECT_GT(changedInside[static_cast<size_t>(i)], 0) << "spot " << i;

  // Done: the tool closes and its five spots are one step of the custom panel's history.
  CCustomPanel* custom = panel->GetCustomPanel();
  const size_t stepsBefore = custom->GetHistory()->EntryCount();
  Click("Btn_SpotOk");
  EXPECT_FALSE(tool->IsSpotToolOpen());
  EXPECT_EQ(viewer->GetSpotMode(), 0);
  EXPECT_FALSE(tool->CanUndo());
  EXPECT_EQ(custom->GetHistory()->EntryCount(), stepsBefore + 1);
  ASSERT_TRUE(frame->CanEditUndo());
  frame->EditUndo();
  const tagSpotParam* undone = photo->GetSpotParam(0);
  EXPECT_TRUE(!undone || undone->count == 0);
  ASSERT_TRUE(frame->CanEditRedo());
  frame->EditRedo();
  ASSERT_NE(photo->GetSpotParam(0), nullptr);
  EXPECT_EQ(photo->GetSpotParam(0)->count, n);

  // A restart: a new record of the same file on the same database gets the five spots back.
  CLibraryServices restarted(plat::Utf8ToWide(tmp / "data/"));
  CAppAutoPtr<CMediaInfo> again(new CMediaInfo(
      photo->GetPath(), photo->GetFileSize(),
      [&] {
        int64_t t = 0;
        photo->GetModifyTime(&t);
        return t;
      }(),
      kSetKindUser, &restarted));
  ASSERT_GE(GetFileInfoFromDB(again.Get(), &restarted), 0);
  ASSERT_NE(again->GetSpotParam(0), nullptr);
  EXPECT_TRUE(*again->GetSpotParam(0) == *photo->GetSpotParam(0));
}

// The spot tool keeps the result it opened on to add spots to. Once the photo is to be shown without
// effects (every effect switched off, the style clicked off in the style panel, undo back to a step
// without effects) that styled picture must not come back: the photo shows its original with the
// spots filled, as the export writes it.
TEST_F(SpotToolTest, ThePhotoWithoutEffectsShowsTheOriginalWithItsSpotsNotTheStyleTheToolOpenedOn) {
  Click("Chk_Beautify");
  DragSlider("Scr_SS", 70);
  ASSERT_TRUE(Effects());
  CDeSpotSubPanel* tool = OpenTool();
  ASSERT_NE(tool, nullptr);
  ClickPhoto(256, 250);
  ClickPhoto(120, 420);
  Settle();
  ASSERT_EQ(photo->GetSpotParam(0)->count, 2);
  Click("Btn_SpotOk");
  Settle();
  const std::vector<uint8_t> expected = OriginalWithSpots();
  ASSERT_FALSE(expected.empty());
  ASSERT_GT(BytesApart(Pixels(Result().Get()).bytes, expected), 0u) << "the style shows";
  // The tool opened again on the styled result and closed: the stored spot image is the styled one.
  auto reopen = [&] {
    Click("Chk_BLManualOpen");
    ASSERT_TRUE(tool->IsSpotToolOpen());
    Click("Btn_SpotOk");
    Settle();
    ASSERT_GT(BytesApart(Pixels(Result().Get()).bytes, expected), 0u) << "the style shows";
  };

  // Every effect off in the custom panel.
  Click("Chk_SSOnOff");
  Settle();
  ASSERT_FALSE(Effects());
  EXPECT_EQ(BytesApart(Pixels(Result().Get()).bytes, expected), 0u) << "every effect off";

  // Undo back to that step, from a style the tool was opened on again.
  Click("Chk_SSOnOff");
  Settle();
  ASSERT_TRUE(Effects());
  reopen();
  if (HasFatalFailure()) return;
  frame->EditUndo();
  Settle();
  ASSERT_TRUE(Effects());
  frame->EditUndo();
  Settle();
  ASSERT_FALSE(Effects());
  EXPECT_EQ(BytesApart(Pixels(Result().Get()).bytes, expected), 0u) << "undo to no effects";

  // The style clicked off: the style panel releases the photo's style and shows it without effects.
  frame->EditRedo();
  Settle();
  ASSERT_TRUE(Effects());
  reopen();
  if (HasFatalFailure()) return;
  photo->ReleaseStyleResource();
  ASSERT_EQ(panel->EditCurrentPhotoSpotsOnly(0), 1);
  Settle();
  EXPECT_EQ(BytesApart(Pixels(Result().Get()).bytes, expected), 0u) << "the style clicked off";
}

// The clean-up group's "Blemishes" button, the group still shut: the group and its blemish panel open,
// and so does the spot tool, the viewer taking clicks as spots; a second click leaves it open.
TEST_F(SpotToolTest, TheGroupsBlemishesButtonOpensTheSpotTool) {
  Click("Chk_Beautify");
  ASSERT_FALSE(Find("Dpl_CleanUp")->GetVisible());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Click("Btn_BlemishR");
    auto* tool = dynamic_cast<CDeSpotSubPanel*>(panel->GetCustomPanel()->GetDeSpotSubPanel());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->IsActive(), 1);
    EXPECT_TRUE(Find("Dpl_CleanUp")->GetVisible());
    EXPECT_TRUE(Find("Dpl_BL")->GetVisible());
    EXPECT_TRUE(Find("Dpl_ManualSpot")->GetVisible());
    EXPECT_TRUE(dynamic_cast<PubQuillon::CheckBox*>(Find("Chk_CleanupOpen"))->GetIsChecked());
    EXPECT_TRUE(dynamic_cast<PubQuillon::CheckBox*>(Find("Chk_BLManualOpen"))->GetIsChecked());
    EXPECT_EQ(frame->GetViewMgr()->GetViewer()->GetSpotMode(), 1);
  }
  Click("Btn_SpotOk");
  EXPECT_EQ(frame->GetViewMgr()->GetViewer()->GetSpotMode(), 0);
}

// The custom panel's "Skin area..." button opens the skin-area dialog over the main window on the
// current photo (Escape closes it); the automatic skin mask it asks for comes from the edit processor.
TEST_F(SpotToolTest, TheSkinAreaButtonOpensTheDialogAndTheAutomaticMaskComesFromTheEditProcessor) {
  Click("Chk_Beautify");
  Click("Chk_CleanupOpen");
  auto* button = dynamic_cast<PubQuillon::Button*>(Find("Btn_AdjustSA"));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->GetEnable());
  Script({[&] { Key(plat::VK_ESCAPE); }});
  button->PerformClick();
  EXPECT_EQ(stepsRun, 1u) << "the dialog's modal loop";
  host.onIdle = [this] {
    PumpNotifications();
    return true;
  };

  photo->SetAutoSkinMaskStatus(kImageStatusNone);
  photo->ReleaseAutoSkinMask();
  ASSERT_EQ(editor->EditCurrentPhoto(kEditKindAutoSkinMask, nullptr, 0, 0), 1);
  ASSERT_TRUE(PumpUntil([&] { return photo->GetAutoSkinMaskStatus() == kImageStatusReady; }));
  CImageData* raw = nullptr;
  ASSERT_TRUE(photo->GetAutoSkinMask(&raw));
  CAppAutoPtr<CImageData> mask;
  mask.Attach(raw);
  SIZE size{};
  mask->GetSize(&size);
  EXPECT_GT(size.cx, 0);
  EXPECT_GT(size.cy, 0);
}

// The frame's ']' and '[' step the size without wrapping; the tool's history takes back its spots one
// by one to the list of the moment it opened, replays them in order, and Reset returns there at once.
TEST_F(SpotToolTest, SizeStepsStopAtTheEndsAndUndoRedoResetWalkTheToolsHistory) {
  CDeSpotSubPanel* tool = OpenTool();
  ASSERT_NE(tool, nullptr);
  CNormalCompareViewer* viewer = frame->GetViewMgr()->GetViewer();
  const struct {
    bool up;
    int32_t size;
  } steps[] = {{true, 20},  {true, 40},  {true, 60},  {true, 80},  {true, 80},
               {false, 60}, {false, 40}, {false, 20}, {false, 10}, {false, 10}};
  for (const auto& step : steps) {
    frame->ChangeSpotSize(step.up);
    EXPECT_EQ(tool->GetSpotRadius(), step.size);
    EXPECT_EQ(viewer->GetSpotSize(), step.size);
    Frames();
    ExpectBoxesShown({"Chk_Spot1", "Chk_Spot2", "Chk_Spot3", "Chk_Spot4", "Chk_Spot5"});
  }
  Click("Chk_RSOpen");
  ExpectBoxesShown({"Chk_RSL", "Chk_RSM", "Chk_RSH", "Chk_BLManualOpen"});
  const tagSpotParam opened = tool->GetSnapshot();
  EXPECT_EQ(opened.count, 0);
  // Each history command shows in its text whether it can be used now (a disabled one is greyed).
  const auto expectCommands = [&](bool revert, bool reset, bool undo, bool redo) {
    const struct {
      const char* name;
      bool on;
    } commands[] = {
        {"Btn_SpotRevert", revert}, {"Btn_SpotReset", reset}, {"Btn_SpotUndo", undo}, {"Btn_SpotRedo", redo}};
    for (const auto& c : commands) {
      Element* button = Find(c.name);
      ASSERT_NE(button, nullptr) << c.name;
      EXPECT_EQ(button->GetEnable() != 0, c.on) << c.name;
      EXPECT_EQ(button->GetForeground(), c.on ? 0xFFE8E8EAu : 0xFF6B6E75u) << c.name;
    }
  };
  expectCommands(false, false, false, false);
  ClickPhoto(100, 100);
  ClickPhoto(200, 300);
  ClickPhoto(400, 500);
  ASSERT_NE(photo->GetSpotParam(0), nullptr);
  const tagSpotParam three = *photo->GetSpotParam(0);
  ASSERT_EQ(three.count, 3);
  for (int32_t left = 2; left >= 0; --left) {
    ASSERT_TRUE(frame->CanSpotUndo());
    frame->SpotUndo();
    ASSERT_NE(photo->GetSpotParam(0), nullptr);
    EXPECT_EQ(photo->GetSpotParam(0)->count, left);
  }
  EXPECT_FALSE(frame->CanSpotUndo());
  frame->SpotUndo();  // nothing left to take back
  EXPECT_EQ(photo->GetSpotParam(0)->count, 0);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(frame->CanSpotRedo());
    frame->SpotRedo();
  }
  EXPECT_TRUE(*photo->GetSpotParam(0) == three);
  expectCommands(true, true, true, false);
  Click("Btn_SpotReset");
  EXPECT_TRUE(*photo->GetSpotParam(0) == opened);
  EXPECT_FALSE(tool->CanUndo());
  EXPECT_FALSE(tool->CanRedo());
}

TEST_F(SpotToolTest, ThePointerLeavingTheViewStraightFromThePhotoTakesTheOutlineAway) {
  ASSERT_NE(OpenTool(), nullptr);
  CViewerSpotTool& spots = frame->GetViewMgr()->GetViewer()->SpotTool();
  PubQuillon::PhotoViewer* view = frame->GetViewMgr()->GetViewer()->RightView();
  const ScreenRect window = manager->GetWindowRect();
  const auto moveTo = [&](PubQuillon::DPOINT p) {
    screen.MoveMouse(window.left + static_cast<int32_t>(p.x), window.top + static_cast<int32_t>(p.y));
    screen.PumpEvents();
    Frames();
  };
  const auto centreOf = [](Element* e) {
    const PubQuillon::DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    return PubQuillon::DPOINT{tl.x + e->GetActualWidth() / 2, tl.y + e->GetActualHeight() / 2};
  };
  // One move from the middle of the face onto a panel's button, and one onto the photo bin below the
  // view: no event of the view comes between (as from a quick hand).
  for (const char* away : {"Btn_SpotUndo", "Dpl_BinRoot"}) {
    SCOPED_TRACE(away);
    Element* target = Find(away);
    ASSERT_NE(target, nullptr);
    PubQuillon::DPOINT onPhoto{256.5, 300.5};
    ASSERT_EQ(view->PhotoToViewPoints(&onPhoto, 1), 1);
    // The pointer on the photo (the view is under it), and the tool hears its rest there.
    ASSERT_TRUE(PumpUntil([&] {
      moveTo(onPhoto);
      return view->IsMouseOver();
    }));
    spots.OnPointerHover(view, onPhoto);
    ASSERT_TRUE(spots.IsCursorShown()) << "the outline follows the pointer over the photo";
    moveTo(centreOf(target));
    EXPECT_FALSE(spots.IsCursorShown()) << "an outline left on the photo";
  }
}

}  // namespace
}  // namespace apptest
