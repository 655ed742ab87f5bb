// The skin-area dialog on the headless screen: the tool panel's defaults and saved settings, tool
// and size keys and boxes, the undo buttons following the painting, OK writing the painted mask and
// redoing the photo, and Cancel after a Revert putting the opening mask back.

#include "app/skinmask/SkinSelectDlg.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/edit/StyleResource.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/view/tests/TestImages.h"
#include "platform/CursorTable.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/ScrollBar.h"

namespace apptest {
namespace {

using namespace MyApp;

constexpr int32_t kW = 64, kH = 48;

class SkinSelectDlgTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    UserConfig("[App]\nShowWindMax=0\nWindowR=1200\nWindowB=760\n");
    MakeManager();
    ASSERT_EQ(manager->CreateMainWnd(SW_SHOWNORMAL, {}), 1);
    manager->ShowWindow(SW_SHOWNORMAL);
    Frames();
    NewPhoto(L"/p/skin.jpg", kW, kH);
    dlg = Make<CSkinSelectDlg>(manager.Get());
    dlg->SetClock([this] { return clock += 16; });
  }
  void TearDown() override {
    if (dlg) Object::Dispose(dlg.Detach());
    photo = nullptr;
    MainWndTest::TearDown();
  }
  void Click(const char* name) {
    int32_t x = 0, y = 0;
    CentreOf(dlg.Get(), name, &x, &y);
    ASSERT_GT(x, 0) << name;
    ClickAt(x, y);
  }
  // A key that types a character.
  void Char(uint32_t vk, wchar_t c) {
    screen.KeyDown(vk, false, c);
    screen.PumpEvents();
    screen.KeyUp(vk);
    screen.PumpEvents();
  }
  // Where a working pixel of the photo lies on the screen.
  void ScreenOfPhotoPoint(double x, double y, int32_t* sx, int32_t* sy) {
    PubQuillon::PhotoViewer* view = dlg->GetView()->Viewer()->RightView();
    PubQuillon::DPOINT p{x, y};
    view->PhotoToViewPoints(&p, 1);
    p = view->LocalToWindow(p);
    const ScreenRect r = dlg->GetWindowRect();
    *sx = r.left + static_cast<int32_t>(p.x);
    *sy = r.top + static_cast<int32_t>(p.y);
  }
  Element* In(const char* name) const { return FindElementByName(dlg->GetContent(), name); }
  // Where the centre of a shown outline group lies on the screen (laid-out rectangles are in window
  // units).
  PubQuillon::DPOINT ScreenOfRingCentre(const char* group) {
    Element* ring = In(group);
    const ScreenRect r = dlg->GetWindowRect();
    return {r.left + ring->GetActualX() + ring->GetActualWidth() / 2,
            r.top + ring->GetActualY() + ring->GetActualHeight() / 2};
  }
  bool Checked(const char* name) const {
    auto* box = dynamic_cast<CheckBox*>(In(name));
    return box && box->GetIsChecked();
  }
  bool Enabled(const char* name) const { return In(name) && In(name)->GetEnable(); }
  void Paint(SkinMaskCanvas::Tool tool, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    SkinMaskSession* s = dlg->GetSession();
    s->Canvas().SetBrushRadius(5, 1.0);
    s->StrokeBegin(x0, y0, tool);
    s->StrokeMove(x1, y1);
    s->StrokeEnd(x1, y1);
    dlg->UpdateButtons();
  }
  uint8_t MaskAt(int32_t x, int32_t y) {
    CImageData* raw = nullptr;
    if (!photo->GetSkinMask(&raw)) return 0xEE;
    CAppAutoPtr<CImageData> m;
    m.Attach(raw);
    int32_t pitch = 0;
    const uint8_t* rows = MaskRows(m.Get(), &pitch);
    return rows ? rows[y * pitch + x] : 0xEE;
  }
  int32_t Setting(const char* key) { return framework->profile->GetUserInt("SkinSelectDlg", key, -99); }
  // The program clock moves on in frame ticks and the timers due meanwhile run.
  void Elapse(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 16) {
      UiWindowTest::clock.Advance(16);
      PumpNotifications();
    }
    Frames(1);
  }
  // The working pixel under a screen point (fractions kept).
  PubQuillon::DPOINT PhotoOfScreen(int32_t sx, int32_t sy) {
    PubQuillon::PhotoViewer* view = dlg->GetView()->Viewer()->RightView();
    const PubQuillon::DPOINT screenPoint{static_cast<double>(sx), static_cast<double>(sy)};
    PubQuillon::DPOINT p{};
    view->GetWindow()->ScreenToClient(&screenPoint, &p);
    view->ViewToPhotoPoints(&p, 1);
    return p;
  }
  // The dialog's photo: w x h, no face, both masks ready (the painted one 10 everywhere, the automatic
  // one 200).
  void NewPhoto(const wchar_t* path, int32_t w, int32_t h) {
    photo = CAppAutoPtr<CMediaInfo>(new CMediaInfo(path, 1234, 99, kSetKindUser, services.get()));
    photo->SetFrameInfo(PhotoFrameInfo{w, h, 2, 0, 24});
    CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(photo->GetPath(), 0));
    photo->SetFaceInfoSet(faces.Get());
    photo->SetSkinMask(NewMask(w, h, 10).Get());
    photo->SetSkinMaskStatus(kImageStatusReady);
    photo->SetAutoSkinMask(NewMask(w, h, 200).Get());
    photo->SetAutoSkinMaskStatus(kImageStatusReady);
    photo->SetSkinMaskAuto(0);
  }
  // The same with its pixels: a grey ramp from left to right.
  void LargerPhoto(int32_t w, int32_t h) {
    NewPhoto(L"/p/large.jpg", w, h);
    photo->SetOrgImage(
        MakePackedImage(w, h, [](int32_t x, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = x & 0xFF; }).Get());
    photo->SetOrgImageStatus(kImageStatusReady);
  }

  CAppAutoPtr<CMediaInfo> photo;
  Ref<CSkinSelectDlg> dlg;
  int32_t clock = 0;
};

TEST_F(SkinSelectDlgTest, ToolsSizesAndUndoButtonsFollowTheUser) {
  bool defaults = false, eraserShown = false, undoAfterStroke = false, undone = false;
  Script({[&] {
            defaults = Checked("Chk_Brush") && Checked("Chk_BSize1") && !Checked("Chk_Eraser") &&
                       !Enabled("Btn_Undo") && !Enabled("Btn_Redo") && !Enabled("Btn_Reset") &&
                       Enabled("Btn_Revert");
            Char(0x45, L'e');
          },
          [&] {
            eraserShown = Checked("Chk_Eraser") && !Checked("Chk_Brush") &&
                          In("Dpl_EraserSize")->GetVisible() && !In("Dpl_BrushSize")->GetVisible();
          },
          [&] { Click("Chk_ESize3"); }, [&] { Char(0xDD, L']'); },  // 40 -> 60
          [&] {
            Paint(SkinMaskCanvas::Tool::kEraser, 10, 10, 30, 10);
            undoAfterStroke = Enabled("Btn_Undo") && Enabled("Btn_Reset") && !Enabled("Btn_Redo");
          },
          [&] { Click("Btn_Undo"); },
          [&] {
            undone = !Enabled("Btn_Undo") && Enabled("Btn_Redo") && Enabled("Btn_Reset");
            Click("Chk_Eraser");  // the current tool's box stays checked
          },
          [&] { Key(plat::VK_ESCAPE); }});
  EXPECT_EQ(dlg->ShowModal(manager->GetWindow(), photo.Get()), kDialogCancelled);
  EXPECT_TRUE(defaults);
  EXPECT_TRUE(eraserShown);
  EXPECT_TRUE(undoAfterStroke);
  EXPECT_TRUE(undone);
  EXPECT_EQ(dlg->GetTools().GetEditMode(), kSkinModeEraser);
  // The panel's settings are kept for the next opening.
  EXPECT_EQ(Setting("EraserRadius"), 60);
  EXPECT_EQ(Setting("BrushRadius"), 10);
  EXPECT_EQ(Setting("EditMode"), kSkinModeEraser);
}

// Help and F1 open the program's FAQ page; only the button counts as a use of the help.
TEST_F(SkinSelectDlgTest, HelpAndF1OpenTheFaqPage) {
  size_t afterClick = 0, afterKey = 0;
  Script({[&] { Click("Btn_Help"); }, [&] { afterClick = framework->opened.size(); },
          [&] { Key(plat::VK_F1); },
          [&] {
            afterKey = framework->opened.size();
            Key(plat::VK_ESCAPE);
          }});
  const size_t reportsBefore =
      std::count(framework->usage.begin(), framework->usage.end(), std::pair<int32_t, int32_t>{3502, 1});
  EXPECT_EQ(dlg->ShowModal(manager->GetWindow(), photo.Get()), kDialogCancelled);
  EXPECT_EQ(afterClick, 1u);
  EXPECT_EQ(afterKey, 2u);
  ASSERT_FALSE(framework->opened.empty());
  EXPECT_NE(framework->opened[0].find(L"faq"), std::wstring::npos) << framework->opened[0];
  EXPECT_EQ(
      std::count(framework->usage.begin(), framework->usage.end(), std::pair<int32_t, int32_t>{3502, 1}),
      static_cast<std::ptrdiff_t>(reportsBefore) + 1);
}

// Hover feedback: over a tool box its name shows in the tool row, back to the current tool's when the
// pointer leaves; over a size box, and after [ or ], the outline of that size shows beside the photo's
// right edge (the pointer is away from the photo), and it goes when the pointer leaves the box.
TEST_F(SkinSelectDlgTest, HoveringToolsAndSizesShowsTheirNameAndOutline) {
  std::wstring overEraser, afterLeave;
  bool preview = false, previewSize = false, previewGone = false, stepped = false;
  auto moveTo = [&](const char* name) {
    int32_t x = 0, y = 0;
    CentreOf(dlg.Get(), name, &x, &y);
    screen.MoveMouse(x, y);
    screen.PumpEvents();
  };
  auto penText = [&] { return TextOf(In("Txt_Pen")); };
  Script({[&] { moveTo("Chk_Eraser"); },
          [&] {
            overEraser = penText();
            moveTo("Btn_Revert");
          },
          [&] {
            afterLeave = penText();
            moveTo("Chk_BSize3");
          },
          [&] {
            Frames();
            preview = In("Can_Cursor")->GetVisible() && In("Pan_Brush")->GetVisible();
            previewSize = In("Img_Brush3")->GetVisible() && !In("Img_Brush1")->GetVisible();
            moveTo("Btn_Revert");
          },
          [&] {
            previewGone = !In("Can_Cursor")->GetVisible();
            Char(0xDD, L']');
          },
          [&] {
            stepped = In("Can_Cursor")->GetVisible() && In("Img_Brush2")->GetVisible();
            Key(plat::VK_ESCAPE);
          }});
  EXPECT_EQ(dlg->ShowModal(manager->GetWindow(), photo.Get()), kDialogCancelled);
  EXPECT_EQ(overEraser, manager->LoadResString("IDS_SKIN_ERASER"));
  EXPECT_EQ(afterLeave, manager->LoadResString("IDS_SKIN_BRUSH"));
  EXPECT_TRUE(preview);
  EXPECT_TRUE(previewSize);
  EXPECT_TRUE(previewGone);
  EXPECT_TRUE(stepped) << "] from the first size previews the second";
}

TEST_F(SkinSelectDlgTest, SavedPanModeShowsTheBrushSizes) {
  framework->profile->SetUserInt("SkinSelectDlg", "EditMode", kSkinModePan);
  framework->profile->SetUserInt("SkinSelectDlg", "BrushRadius", 30);
  bool pan = false, noneChecked = true;
  Script({[&] {
            pan = Checked("Chk_Drag") && In("Dpl_BrushSize")->GetVisible();
            for (const char* b : {"Chk_BSize1", "Chk_BSize2", "Chk_BSize3", "Chk_BSize4", "Chk_BSize5"})
              noneChecked = noneChecked && !Checked(b);
            Click("Chk_BSize2");  // a brush size in pan mode chooses the brush
          },
          [&] { Key(plat::VK_ESCAPE); }});
  dlg->ShowModal(manager->GetWindow(), photo.Get());
  EXPECT_TRUE(pan);
  EXPECT_TRUE(noneChecked);
  EXPECT_EQ(Setting("EditMode"), kSkinModeBrush);
  EXPECT_EQ(Setting("BrushRadius"), 20);
}

TEST_F(SkinSelectDlgTest, OkWritesThePaintedMaskAndRedoesThePhoto) {
  tagStyleParam block{};
  block.enableMakeup = 1;
  block.lipstickEnable = 1;
  CAppAutoPtr<CStyleResource> style(new CStyleResource(block));
  photo->SetStyleResource(style.Get());
  int32_t redone = 0;
  dlg->SetRedoEdit([&] { ++redone; });
  Script({[&] { Paint(SkinMaskCanvas::Tool::kMaskBrush, 10, 20, 40, 20); }, [&] { Key(plat::VK_RETURN); }});
  EXPECT_EQ(dlg->ShowModal(manager->GetWindow(), photo.Get()), kDialogConfirmed);
  EXPECT_EQ(redone, 1);
  EXPECT_EQ(MaskAt(25, 20), 200);
  EXPECT_EQ(MaskAt(25, 40), 10);
  EXPECT_EQ(photo->IsSkinMaskAuto(), 0);
}

// The program's dialog goes on without a block it cannot have: it opens without the overlay, stays
// open, and Cancel leaves the photo's mask as it was.
TEST_F(SkinSelectDlgTest, WithoutMemoryForItsBlocksTheDialogStaysOpen) {
  SetSkinMaskAllocationFault([](uint64_t) { return true; });
  bool open = false, overlay = true;
  Script({[&] {
            open = FocusedDialog() == dlg.Get();
            overlay = dlg->GetSession() && dlg->GetSession()->Canvas().HasOverlay();
          },
          [&] { Click("Btn_Cancel"); }});
  const int32_t result = dlg->ShowModal(manager->GetWindow(), photo.Get());
  SetSkinMaskAllocationFault(nullptr);
  EXPECT_EQ(result, kDialogCancelled);
  EXPECT_TRUE(open);
  EXPECT_FALSE(overlay);
  EXPECT_EQ(MaskAt(5, 5), 10);
}

// A drag across the photo paints where the pointer passed: the overlay shows it at once, the undo
// buttons follow, and OK writes it into the photo's mask.
TEST_F(SkinSelectDlgTest, ADragOverThePhotoPaintsTheMask) {
  photo->SetOrgImage(
      MakePackedImage(kW, kH, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 0x90; }).Get());
  photo->SetOrgImageStatus(kImageStatusReady);
  bool shown = false, painted = false, outsideUntouched = false, undoOn = false, outline = false;
  double before = 0, zoomed = 0;
  Script({[&] {
            shown = dlg->GetView() && dlg->GetView()->OverlayImage() != nullptr;
            int32_t cx = 0, cy = 0;
            ScreenOfPhotoPoint(kW / 2, kH / 2, &cx, &cy);
            screen.MoveMouse(cx - 20, cy);
            screen.PumpEvents();
            screen.PressButton(0);
            screen.PumpEvents();
            for (int32_t dx = -15; dx <= 20; dx += 5) {
              screen.MoveMouse(cx + dx, cy);
              screen.PumpEvents();
            }
            Frames();
            // The outline is centred on the pointer.
            const PubQuillon::DPOINT ring = ScreenOfRingCentre("Pan_Brush");
            outline = In("Can_Cursor")->GetVisible() && In("Pan_Brush")->GetVisible() &&
                      In("Img_Brush1")->GetVisible() && std::abs(ring.x - (cx + 20)) < 1.5 &&
                      std::abs(ring.y - cy) < 1.5;
            screen.ReleaseButton(0);
            screen.PumpEvents();
          },
          [&] {
            const SkinMaskCanvas& c = dlg->GetSession()->Canvas();
            painted = c.OverlayAlpha(kW / 2, kH / 2) == kOverlayPainted;
            outsideUntouched = c.OverlayAlpha(kW / 2, 2) == kOverlayNotSkin;
            undoOn = Enabled("Btn_Undo");
            before = dlg->GetView()->Viewer()->GetScale();
            Key(107);  // + zooms one level in
            Elapse(1200);
          },
          [&] {
            zoomed = dlg->GetView()->Viewer()->GetScale();
            Key(plat::VK_RETURN);
          }});
  EXPECT_EQ(dlg->ShowModal(manager->GetWindow(), photo.Get()), kDialogConfirmed);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(outline);
  EXPECT_TRUE(painted);
  EXPECT_TRUE(outsideUntouched);
  EXPECT_TRUE(undoOn);
  EXPECT_GT(zoomed, before);
  EXPECT_EQ(MaskAt(kW / 2, kH / 2), 200);
  EXPECT_EQ(MaskAt(kW / 2, 2), 10);
}

// With the eraser the ring stays on the pointer through a stroke: where the stroke ends is the
// ring's centre on the screen, and the photo pixel under that centre is the one erased last; a quick
// stroke in long moves is erased and shown down to where it was let go, and one let go off the photo
// does not run to its corner. A size box's preview stands at the box's height beside the photo's
// right edge.
TEST_F(SkinSelectDlgTest, TheEraserRingSitsWhereTheStrokeEnds) {
  photo->SetOrgImage(
      MakePackedImage(kW, kH, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 0x90; }).Get());
  photo->SetOrgImageStatus(kImageStatusReady);
  bool eraserShown = false, erasedUnderRing = false, quickShown = false, cornerKept = false;
  int32_t quickEnd = -1;
  PubQuillon::DPOINT end{}, ring{}, underRing{}, preview{}, box{};
  double photoRight = 0;
  Script({[&] { Click("Chk_Eraser"); },
          [&] {
            int32_t cx = 0, cy = 0;
            ScreenOfPhotoPoint(kW / 2, kH / 2, &cx, &cy);
            screen.MoveMouse(cx - 24, cy - 12);
            screen.PumpEvents();
            screen.PressButton(0);
            screen.PumpEvents();
            for (int32_t d = -20; d <= 0; d += 4) {
              screen.MoveMouse(cx + d, cy + d / 2);
              screen.PumpEvents();
            }
            Frames();
            end = {static_cast<double>(cx), static_cast<double>(cy)};
            eraserShown = In("Can_Cursor")->GetVisible() && In("Pan_Eraser")->GetVisible() &&
                          !In("Pan_Brush")->GetVisible();
            ring = ScreenOfRingCentre("Pan_Eraser");
            underRing = PhotoOfScreen(static_cast<int32_t>(ring.x), static_cast<int32_t>(ring.y));
            const int32_t ux = static_cast<int32_t>(underRing.x), uy = static_cast<int32_t>(underRing.y);
            erasedUnderRing = ux >= 0 && uy >= 0 && ux < kW && uy < kH &&
                              dlg->GetSession()->Canvas().OverlayAlpha(ux, uy) == kOverlayErased;
            screen.ReleaseButton(0);
            screen.PumpEvents();
          },
          [&] {
            // A quick stroke down the photo, in long moves: released, its whole path is erased and
            // shown, down to where the pointer let go.
            int32_t cx = 0, cy = 0;
            ScreenOfPhotoPoint(kW / 4, 4, &cx, &cy);
            screen.MoveMouse(cx, cy);
            screen.PumpEvents();
            screen.PressButton(0);
            screen.PumpEvents();
            int32_t ex = 0, ey = 0;
            ScreenOfPhotoPoint(kW / 4, kH - 6, &ex, &ey);
            for (int32_t i = 1; i <= 3; ++i) {
              screen.MoveMouse(cx, cy + (ey - cy) * i / 3);
              screen.PumpEvents();
            }
            screen.ReleaseButton(0);
            screen.PumpEvents();
            const PubQuillon::DPOINT at = PhotoOfScreen(ex, ey);
            const SkinMaskCanvas& c = dlg->GetSession()->Canvas();
            const size_t index = (static_cast<size_t>(at.y) * kW + static_cast<size_t>(at.x)) * 4 + 3;
            quickEnd = c.OverlayAlpha(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
            CImageData* shown = dlg->GetView()->OverlayImage();
            quickShown = shown && static_cast<const uint8_t*>(shown->GetData())[40 + index] == quickEnd;
            // A stroke let go off the photo (below it, on the view's ground), then one more on it:
            // nothing runs to the photo's corner.
            ScreenOfPhotoPoint(kW - 6, kH - 10, &cx, &cy);
            screen.MoveMouse(cx, cy);
            screen.PumpEvents();
            screen.PressButton(0);
            screen.PumpEvents();
            screen.MoveMouse(cx, cy + 60);
            screen.PumpEvents();
            screen.ReleaseButton(0);
            screen.PumpEvents();
            ScreenOfPhotoPoint(kW - 6, 6, &cx, &cy);
            screen.MoveMouse(cx, cy);
            screen.PumpEvents();
            screen.PressButton(0);
            screen.PumpEvents();
            screen.ReleaseButton(0);
            screen.PumpEvents();
            cornerKept = c.OverlayAlpha(1, 1) == kOverlayNotSkin &&
                         c.OverlayAlpha(45, 29) == kOverlayNotSkin;  // on the way to the corner
          },
          [&] {
            int32_t x = 0, y = 0;
            CentreOf(dlg.Get(), "Chk_ESize4", &x, &y);
            screen.MoveMouse(x, y);
            screen.PumpEvents();
            box = {static_cast<double>(x), static_cast<double>(y)};
          },
          [&] {
            Frames();
            preview = ScreenOfRingCentre("Pan_Eraser");
            PubQuillon::PhotoViewer* view = dlg->GetView()->Viewer()->RightView();
            photoRight = dlg->GetWindowRect().left + view->LocalToWindow({view->GetActualWidth(), 0}).x;
            Key(plat::VK_ESCAPE);
          }});
  EXPECT_EQ(dlg->ShowModal(manager->GetWindow(), photo.Get()), kDialogCancelled);
  EXPECT_TRUE(eraserShown);
  EXPECT_NEAR(ring.x, end.x, 1.5);
  EXPECT_NEAR(ring.y, end.y, 1.5) << "the ring is off the pointer by " << ring.y - end.y << " px";
  EXPECT_EQ(static_cast<int32_t>(underRing.x), kW / 2);
  EXPECT_EQ(static_cast<int32_t>(underRing.y), kH / 2);
  EXPECT_TRUE(erasedUnderRing);
  EXPECT_EQ(quickEnd, kOverlayErased) << "the quick stroke's end is not erased";
  EXPECT_TRUE(quickShown) << "the quick stroke's end is not shown as the canvas has it";
  EXPECT_TRUE(cornerKept) << "a stroke let go off the photo ran to its corner";
  EXPECT_NEAR(preview.y, box.y, 1.5);
  EXPECT_NEAR(preview.x, photoRight - kSkinToolRadii[3], 1.5);
}

// A photo painted at a reduced size shows its note over the view; the eraser's ring still sits on the
// pointer where the stroke ends.
TEST_F(SkinSelectDlgTest, WithThePaintedAtAReducedSizeNoteTheRingStaysOnThePointer) {
  LargerPhoto(2400, 1800);
  bool noted = false;
  PubQuillon::DPOINT end{}, ring{};
  Script({[&] { Click("Chk_Eraser"); },
          [&] {
            noted = In("Dpl_Tips")->GetVisible() != 0;
            int32_t cx = 0, cy = 0;
            const SkinMaskCanvas& c = dlg->GetSession()->Canvas();
            ScreenOfPhotoPoint(c.Width() / 2, c.Height() / 2, &cx, &cy);
            screen.MoveMouse(cx - 30, cy - 40);
            screen.PumpEvents();
            screen.PressButton(0);
            screen.PumpEvents();
            for (int32_t i = 1; i <= 4; ++i) {
              screen.MoveMouse(cx - 30 + 30 * i / 4, cy - 40 + 40 * i / 4);
              screen.PumpEvents();
            }
            screen.ReleaseButton(0);
            screen.PumpEvents();
            Frames();
            end = {static_cast<double>(cx), static_cast<double>(cy)};
            ring = ScreenOfRingCentre("Pan_Eraser");
            Key(plat::VK_ESCAPE);
          }});
  EXPECT_EQ(dlg->ShowModal(manager->GetWindow(), photo.Get()), kDialogCancelled);
  EXPECT_TRUE(noted);
  EXPECT_NEAR(ring.x, end.x, 1.5);
  EXPECT_NEAR(ring.y, end.y, 1.5) << "the ring is off the pointer by " << ring.y - end.y << " px";
}

// Space held turns a drag over the photo into panning (nothing is painted, the outline hides); once it
// is released the outline is back at once and the same drag paints. The wheel over the photo zooms one level per notch.
TEST_F(SkinSelectDlgTest, SpaceHeldPansInsteadOfPaintingAndTheWheelZooms) {
  photo->SetOrgImage(
      MakePackedImage(kW, kH, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 0x90; }).Get());
  photo->SetOrgImageStatus(kImageStatusReady);
  bool paintedWhileHeld = true, outlineWhileHeld = true, paintedAfter = false, outlineBack = false;
  double before = 0, wheeled = 0, wheeledBack = 0;
  auto drag = [&] {
    int32_t cx = 0, cy = 0;
    ScreenOfPhotoPoint(kW / 2, kH / 2, &cx, &cy);
    screen.MoveMouse(cx - 10, cy);
    screen.PumpEvents();
    screen.PressButton(0);
    screen.PumpEvents();
    for (int32_t dx = -5; dx <= 10; dx += 5) {
      screen.MoveMouse(cx + dx, cy);
      screen.PumpEvents();
    }
    Frames();
  };
  auto release = [&] {
    screen.ReleaseButton(0);
    screen.PumpEvents();
  };
  Script({[&] {
            screen.KeyDown(plat::VK_SPACE, false, L' ');
            screen.PumpEvents();
          },
          [&] {
            drag();
            outlineWhileHeld = In("Can_Cursor")->GetVisible();
            release();
          },
          [&] {
            paintedWhileHeld = dlg->GetSession()->CanUndo() ||
                               dlg->GetSession()->Canvas().OverlayAlpha(kW / 2, kH / 2) == kOverlayPainted;
            screen.KeyUp(plat::VK_SPACE);
            screen.PumpEvents();
          },
          [&] {
            outlineBack = In("Can_Cursor")->GetVisible();  // at once, before the pointer moves
            drag();
            release();
          },
          [&] {
            paintedAfter = dlg->GetSession()->Canvas().OverlayAlpha(kW / 2, kH / 2) == kOverlayPainted;
            before = dlg->GetView()->Viewer()->GetScale();
            screen.Wheel(1);
            screen.PumpEvents();
            Elapse(1200);
          },
          [&] {
            wheeled = dlg->GetView()->Viewer()->GetScale();
            screen.Wheel(-1);
            screen.PumpEvents();
            Elapse(1200);
          },
          [&] {
            wheeledBack = dlg->GetView()->Viewer()->GetScale();
            Key(plat::VK_ESCAPE);
          }});
  EXPECT_EQ(dlg->ShowModal(manager->GetWindow(), photo.Get()), kDialogCancelled);
  EXPECT_FALSE(paintedWhileHeld);
  EXPECT_FALSE(outlineWhileHeld);
  EXPECT_TRUE(outlineBack);
  EXPECT_TRUE(paintedAfter);
  EXPECT_GT(wheeled, before);
  EXPECT_DOUBLE_EQ(wheeledBack, before);
}

// The wheel, the zoom keys and Ctrl+F move the scale along the easing curve over the frames of the
// program clock; the wheel keeps the photo point under the pointer where it was; Ctrl+F is ignored while a zoom runs, and forgetting the fit scale stops a running zoom.
TEST_F(SkinSelectDlgTest, ZoomsAnimateAndTheWheelZoomsAboutThePointer) {
  LargerPhoto(1600, 1200);
  CEditCompareViewer* viewer = nullptr;
  double fit = 0, atOnce = 0, midway = 0, wheeled = 0, keyed = 0, toggledMid = 0, toggled = 0,
         toggledBack = 0;
  bool busyMid = false, ignoredWhileBusy = false, stoppedByReset = false;
  PubQuillon::DPOINT underBefore{}, underAfter{};
  int32_t px = 0, py = 0;
  Script({[&] {
            viewer = dlg->GetView()->Viewer();
            fit = viewer->GetScale();
            // From 100 %, where the photo overflows the view both ways (a photo smaller than the
            // view stays centred in it).
            viewer->ZoomToActualSizeAnimated(false);
            Frames();
            // A point right of and below the middle of the photo.
            ScreenOfPhotoPoint(1000, 700, &px, &py);
            screen.MoveMouse(px, py);
            screen.PumpEvents();
            underBefore = PhotoOfScreen(px, py);
            screen.Wheel(1);
            screen.PumpEvents();
            atOnce = viewer->GetScale();
            Elapse(200);
            midway = viewer->GetScale();
            busyMid = viewer->IsBusy();
            Elapse(1200);
            wheeled = viewer->GetScale();
            underAfter = PhotoOfScreen(px, py);
          },
          [&] {
            Char(kSkinVkPlus, L'+');
            Elapse(1200);
            keyed = viewer->GetScale();
          },
          [&] {
            viewer->ZoomToFitAnimated(false);
            Frames();
            screen.KeyDown(plat::VK_CONTROL, false, 0);
            Char('F', L'f');
            Elapse(200);
            toggledMid = viewer->GetScale();
            Char('F', L'f');  // while the zoom runs: nothing
            ignoredWhileBusy = viewer->IsAnimating();
            Elapse(1200);
            toggled = viewer->GetScale();
            Char('F', L'f');
            screen.KeyUp(plat::VK_CONTROL);
            screen.PumpEvents();
            Elapse(1200);
            toggledBack = viewer->GetScale();
          },
          [&] {
            screen.Wheel(1);
            screen.PumpEvents();
            Elapse(200);
            viewer->ResetFitScale();
            stoppedByReset = !viewer->IsAnimating();
            Key(plat::VK_ESCAPE);
          }});
  EXPECT_EQ(dlg->ShowModal(manager->GetWindow(), photo.Get()), kDialogCancelled);
  ASSERT_GT(fit, 0);
  ASSERT_LT(fit, 1.0);
  EXPECT_DOUBLE_EQ(atOnce, 1.0);  // nothing jumps
  EXPECT_TRUE(busyMid);
  EXPECT_GT(midway, 1.0);
  EXPECT_LT(midway, wheeled);
  EXPECT_NEAR(underAfter.x, underBefore.x, 1.5);
  EXPECT_NEAR(underAfter.y, underBefore.y, 1.5);
  EXPECT_GT(keyed, wheeled);
  EXPECT_GT(toggledMid, fit);
  EXPECT_LT(toggledMid, 1.0);
  EXPECT_TRUE(ignoredWhileBusy);
  EXPECT_DOUBLE_EQ(toggled, 1.0);
  EXPECT_DOUBLE_EQ(toggledBack, fit);
  EXPECT_TRUE(stoppedByReset);
}

// The navigator over the tools: its bar runs from the scale at which the photo fits to 400 % and
// follows the view when the dialog grows; the box shows the zoom after the wheel; its fit check
// zooms to 100 % along the curve.
TEST_F(SkinSelectDlgTest, TheNavigatorsBarRunsFromFitToTheLargestScale) {
  LargerPhoto(1600, 1200);
  CEditCompareViewer* viewer = nullptr;
  double fit = 0, minimum = 0, maximum = 0, grownFit = 0, grownMinimum = 0, checkMid = 0, checked = 0;
  std::wstring box, wheeledBox, checkedBox;
  auto boxText = [&] {
    wchar_t text[32] = {};
    if (auto* edit = dynamic_cast<PubQuillon::Edit2*>(In("Edt_Zoom"))) edit->GetText(text, 32);
    return std::wstring(text);
  };
  auto bar = [&] { return dynamic_cast<PubQuillon::ScrollBar*>(In("Scr_Zoom")); };
  Script({[&] {
            viewer = dlg->GetView()->Viewer();
            ASSERT_NE(dlg->GetNavigator(), nullptr);
            fit = viewer->GetFitScale();
            minimum = bar()->GetMinimum();
            maximum = bar()->GetMaximum();
            box = boxText();
            Click("Chk_Restore");
          },
          [&] {
            Frames();
            grownFit = viewer->GetFitScale();
            grownMinimum = bar()->GetMinimum();
            int32_t px = 0, py = 0;
            ScreenOfPhotoPoint(800, 600, &px, &py);
            screen.MoveMouse(px, py);
            screen.PumpEvents();
            screen.Wheel(1);
            screen.PumpEvents();
            Elapse(1200);
            wheeledBox = boxText();
            viewer->ZoomToFitAnimated(false);
            Frames();
          },
          [&] {
            Click("Chck_NavFitin");  // checked at fit: unchecking goes to 100 %
            Elapse(200);
            checkMid = viewer->GetScale();
            Elapse(1200);
            checked = viewer->GetScale();
            checkedBox = boxText();
            Key(plat::VK_ESCAPE);
          }});
  EXPECT_EQ(dlg->ShowModal(manager->GetWindow(), photo.Get()), kDialogCancelled);
  ASSERT_GT(fit, 0);
  EXPECT_NEAR(minimum, fit, 1e-9);
  EXPECT_DOUBLE_EQ(maximum, 4.0);
  EXPECT_EQ(box, std::to_wstring(static_cast<int>((fit + 0.005) * 100)) + L"%");
  EXPECT_GT(grownFit, fit);
  EXPECT_NEAR(grownMinimum, grownFit, 1e-9);
  EXPECT_NE(wheeledBox, box);
  EXPECT_GT(checkMid, grownFit);
  EXPECT_LT(checkMid, 1.0);
  EXPECT_DOUBLE_EQ(checked, 1.0);
  EXPECT_EQ(checkedBox, L"100%");
}

// Over the photo the system pointer hides and the brush outline stands for it; Space held turns it
// into the grab hand (and back at once when released); off the photo it is the arrow; in pan mode the
// hand over the photo.
TEST_F(SkinSelectDlgTest, ThePointerHidesUnderTheOutlineAndPansAsAHand) {
  photo->SetOrgImage(
      MakePackedImage(kW, kH, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 0x90; }).Get());
  photo->SetOrgImageStatus(kImageStatusReady);
  const int32_t hidden = plat::kSystemCursorHidden;
  const int32_t hand = plat::CursorForId(plat::kCursorIdPanHand, 0);
  const int32_t arrow = plat::CursorForId(plat::kCursorIdArrow, 0);
  ASSERT_NE(hand, arrow);
  struct Seen {
    int32_t cursor;
    bool outline;
  };
  std::vector<Seen> seen;
  auto look = [&] { seen.push_back({screen.GetSystemCursor(), In("Can_Cursor")->GetVisible() != 0}); };
  auto moveOver = [&](int32_t dx) {
    int32_t cx = 0, cy = 0;
    ScreenOfPhotoPoint(kW / 2, kH / 2, &cx, &cy);
    screen.MoveMouse(cx + dx, cy);
    screen.PumpEvents();
  };
  Script({[&] {
            moveOver(0);
            look();  // 0: brush over the photo
            screen.KeyDown(plat::VK_SPACE, false, L' ');
            screen.PumpEvents();
          },
          [&] {
            look();  // 1: Space pressed
            moveOver(3);
            look();  // 2: moved with Space held
            screen.KeyUp(plat::VK_SPACE);
            screen.PumpEvents();
          },
          [&] {
            look();  // 3: Space released, before any move
            int32_t x = 0, y = 0;
            CentreOf(dlg.Get(), "Txt_Pen", &x, &y);
            screen.MoveMouse(x, y);
            screen.PumpEvents();
          },
          [&] {
            look();  // 4: over the tools
            Char('H', L'h');
            moveOver(0);
            look();  // 5: pan mode over the photo
            Key(plat::VK_ESCAPE);
          }});
  EXPECT_EQ(dlg->ShowModal(manager->GetWindow(), photo.Get()), kDialogCancelled);
  ASSERT_EQ(seen.size(), 6u);
  const Seen expected[] = {{hidden, true}, {hand, false},  {hand, false},
                           {hidden, true}, {arrow, false}, {hand, false}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(seen[i].cursor, expected[i].cursor) << i;
    EXPECT_EQ(seen[i].outline, expected[i].outline) << i;
  }
  EXPECT_EQ(screen.GetSystemCursor(), arrow);  // the dialog gone
}

TEST_F(SkinSelectDlgTest, CancelAfterRevertPutsTheOpeningMaskBack) {
  int32_t requests = 0;
  dlg->SetAutoMaskRequester([&](CMediaInfo*) {
    ++requests;
    return true;
  });
  bool covered = false, stillOpen = false, uncovered = false;
  Script({[&] { Click("Btn_Revert"); },
          [&] {
            covered = In("Dpl_Cover")->GetVisible() && Checked("Chk_wait");
            Key(plat::VK_RETURN);  // under the cover Enter does not confirm
          },
          [&] {
            stillOpen = true;
            // The recomputed automatic mask arrives.
            photo->SetSkinMask(NewMask(kW, kH, 150).Get());
            photo->SetSkinMaskStatus(kImageStatusReady);
            photo->SetAutoSkinMask(NewMask(kW, kH, 150).Get());
            photo->SetAutoSkinMaskStatus(kImageStatusReady);
            dlg->OnAutoMaskFinished(photo.Get());
            uncovered = !In("Dpl_Cover")->GetVisible();
          },
          [&] { Click("Btn_Cancel"); }});
  EXPECT_EQ(dlg->ShowModal(manager->GetWindow(), photo.Get()), kDialogCancelled);
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(covered);
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(uncovered);
  EXPECT_EQ(MaskAt(5, 5), 10);
  EXPECT_EQ(photo->IsSkinMaskAuto(), 0);
}

}  // namespace
}  // namespace apptest
