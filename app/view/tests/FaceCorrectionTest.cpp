// The face modes of the edit screen on the headless screen, driven as a user would with the injected
// pointer and the manual clock: "Key points" shows the current face's 24 points over the unedited
// photo, a dragged point is written into the face record and the photo is retouched again with it
// (the newest of quick moves wins), a whole eye follows a drag from inside it, the organ outlines lie
// over the face; "Lock face" puts a rectangle with a check box on the face, and taking the only
// checked face out of the retouch is refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/view/AdjustKeypointsMgr.h"
#include "app/view/AdjustPointCtrl.h"
#include "app/view/FaceRectMgr.h"
#include "app/view/ViewToolBar.h"
#include "app/view/tests/EditScreenFixture.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "ui/controls/Image.h"
#include "ui/window/Application.h"

namespace apptest {
namespace {

using namespace MyApp;

class FaceCorrectionTest : public EditScreenTestBase {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    StartEditScreen("SelectStyle_FIRSTLOAD=0\nAdjustDemo_NeedShow=0\n");
    if (HasFatalFailure()) return;
    // The portrait, retouched with skin smoothing.
    OpenPortrait();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PumpUntil([&] { return Settled(Current()) && !View()->IsWaitShown(); }));
    ASSERT_EQ(Current()->GetFaceDetectStatus(), kFaceStatusStored);
    tagStyleParam block = tagStyleParam::MakeDefault();
    block.enableSkin = 1;
    block.skinCleanEnable = 1;
    block.skinCleanIntensity = 100;
    // The lipstick follows the mouth's points.
    block.enableMakeup = 1;
    block.lipstickEnable = 1;
    block.lipstickIntensity = 100;
    block.lipstickColor = 0x002020C0;
    Current()->SetStyleResource(CAppAutoPtr<CStyleResource>(new CStyleResource(block)).Get());
    Current()->SetResultImageStatus(kImageStatusNone);
    View()->ShowPhoto(Current(), true);
    ASSERT_TRUE(PumpUntil([&] { return ResultReady(); }));
  }

  bool ResultReady() {
    return Current()->GetResultImageStatus() == kImageStatusReady && !View()->IsWaitShown();
  }
  CFaceInfo* Face() {
    CFaceInfoSet* raw = nullptr;
    if (!Current()->GetFaceInfoSet(&raw) || !raw) return nullptr;
    CAppAutoPtr<CFaceInfoSet> set;
    set.Attach(raw);
    return set->FaceAt(set->GetCurrentIndex());
  }
  // The current photo gets a second face where its first one is; its face set.
  // Lock face on: the face correction shows one rectangle on the portrait's face; null when it does not.
  CAdjustKeypointsMgr* LockFace() {
    ClickOn("Chk_LockFace");
    CAdjustKeypointsMgr* adjust = nullptr;
    const bool shown = PumpUntil([&] {
      adjust = View()->GetFaceCorrection();
      return adjust && adjust->IsActive() && adjust->GetFaceRects()->RectCount() == 1;
    });
    return shown ? adjust : nullptr;
  }
  CAppAutoPtr<CFaceInfoSet> AddSecondFace() {
    CFaceInfoSet* raw = nullptr;
    if (!Current()->GetFaceInfoSet(&raw) || !raw) return nullptr;
    CAppAutoPtr<CFaceInfoSet> faces;
    faces.Attach(raw);
    CAppAutoPtr<CFaceInfo> second(new CFaceInfo("second"));
    second->SetFeaturePoints(Face()->GetFeaturePoints());
    faces->AddFace(second.Get());
    return faces;
  }
  FacePoint KeyPoint(int32_t i) { return Face()->GetFeaturePoints()->keyPoints[i]; }
  std::vector<uint8_t> Result() {
    CImageData* raw = nullptr;
    if (!Current()->GetResultImage(&raw) || !raw) return {};
    CAppAutoPtr<CImageData> image;
    image.Attach(raw);
    const auto* bytes = static_cast<const uint8_t*>(image->GetData());
    return {bytes, bytes + image->GetDataSize()};
  }
  // The centre of an element in screen pixels.
  void ScreenCentre(Element* e, int32_t* x, int32_t* y) {
    ASSERT_NE(e, nullptr);
    const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
    const DPOINT centre{tl.x + size.x / 2, tl.y + size.y / 2};
    DPOINT screenPoint{};
    ASSERT_TRUE(manager->GetWindow()->ClientToScreen(&centre, &screenPoint));
    *x = static_cast<int32_t>(std::lround(screenPoint.x));
    *y = static_cast<int32_t>(std::lround(screenPoint.y));
  }
  void ClickOn(const char* name) {
    int32_t x = 0, y = 0;
    ScreenCentre(Find(name), &x, &y);
    ClickAt(x, y);
  }
  // Press at (x, y), move by (dx, dy) in steps, release.
  void Drag(int32_t x, int32_t y, int32_t dx, int32_t dy, int steps = 4) {
    screen.MoveMouse(x, y);
    screen.PumpEvents();
    screen.PressButton(0);
    screen.PumpEvents();
    for (int s = 1; s <= steps; ++s) {
      screen.MoveMouse(x + dx * s / steps, y + dy * s / steps);
      screen.PumpEvents();
    }
    screen.ReleaseButton(0);
    screen.PumpEvents();
  }
  CAdjustPointCtrl* Points() {
    CAdjustKeypointsMgr* adjust = View()->GetFaceCorrection();
    return adjust ? adjust->GetPointCtrl() : nullptr;
  }
  // Key-point mode on, the views zoomed onto the face and the points laid out.
  void ShowKeypoints() {
    ClickOn("Chk_ShowKeypoints");
    // The views zoom onto the face 50 ms later, animated on the test's clock (16 ms a frame).
    const bool shown = PumpUntil([&] {
      clock.Advance(16);
      CAdjustPointCtrl* p = Points();
      return p && p->IsActive() && p->PointElement(23) && p->PointElement(23)->GetVisible() &&
             !View()->GetViewer()->IsZoomBusy() && !View()->GetViewer()->GetFitState();
    });
    CAdjustPointCtrl* p = Points();
    ASSERT_TRUE(shown) << (p != nullptr) << " " << (p && p->IsActive()) << " "
                       << (p && p->PointElement(23) && p->PointElement(23)->GetVisible()) << " "
                       << View()->GetViewer()->IsZoomBusy() << " " << View()->GetViewer()->GetFitState();
    Frames();
  }
  // The photo pixel a point element's centre shows.
  DPOINT PhotoAtPoint(int32_t i) {
    CheckBox* e = Points()->PointElement(i);
    DPOINT p{e->GetActualX() + e->GetActualWidth() / 2, e->GetActualY() + e->GetActualHeight() / 2};
    Points()->GetViewer()->ViewToPhotoPoints(&p, 1);
    return p;
  }

  // The engine finds its model files in the program folder.
  plat::test::ScopedEnv program{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
};

TEST_F(FaceCorrectionTest, APointDraggedGoesIntoTheFaceAndThePhotoIsRetouchedWithIt) {
  ShowKeypoints();
  CAdjustPointCtrl* points = Points();
  EXPECT_TRUE(Find("Chk_ShowKeypoints")->GetVisible());
  EXPECT_TRUE(Find("Btn_RefreshFace")->GetVisible()) << "key-point mode shows the re-detect button";
  EXPECT_EQ(View()->GetViewer()->GetCompareMode(), kCompareBoth) << "the unedited photo beside the result";
  // Every point is drawn where its photo point is shown (one view unit lower).
  const double scale = points->GetViewer()->GetScale();
  for (int32_t i = 0; i < kKeyPointCount; ++i) {
    const DPOINT at = PhotoAtPoint(i);
    EXPECT_NEAR(at.x, KeyPoint(i).x, 1.0 / scale + 0.01) << i;
    EXPECT_NEAR(at.y, KeyPoint(i).y + 1.0 / scale, 1.0 / scale + 0.01) << i;
  }
  const std::vector<uint8_t> before = Result();
  const FacePoint start = KeyPoint(23);
  const FacePoint neighbour = KeyPoint(22);

  // A mouth point (the last, drawn over the others) dragged 12 right and 10 down.
  int32_t x = 0, y = 0;
  ScreenCentre(points->PointElement(23), &x, &y);
  Drag(x, y, 12, 10);
  EXPECT_TRUE(points->Selection().IsSelected(23));
  for (int32_t i = 0; i < kKeyPointCount; ++i)
    EXPECT_EQ(points->PointElement(i)->GetIsChecked(), i >= 18)
        << i << ": the rest of the mouth shows with it";
  // The face record holds the moved point (photo pixels), its neighbours stay.
  const FacePoint moved = KeyPoint(23);
  EXPECT_NEAR(moved.x - start.x, 12 / scale, 1.0);
  EXPECT_NEAR(moved.y - start.y, 10 / scale, 1.0);
  EXPECT_EQ(KeyPoint(22).x, neighbour.x);
  EXPECT_EQ(KeyPoint(22).y, neighbour.y);
  EXPECT_EQ(Current()->IsFaceDataChanged(), 1) << "written to the database when the photo changes";

  // The edit runs again with the moved point: a synchronous edit of the same points gives the same
  // picture, and it differs from the one before the move.
  ASSERT_TRUE(PumpUntil([&] { return ResultReady() && EditsDone(); }));
  const std::vector<uint8_t> after = Result();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(after, before);
  CStyleResource* rawStyle = nullptr;
  ASSERT_TRUE(Current()->GetStyleResource(&rawStyle));
  CAppAutoPtr<CStyleResource> style;
  style.Attach(rawStyle);
  editor->EditCurrentPhoto(kEditKindStyle, style->GetStyleParam(), 1, 1);
  EXPECT_EQ(Result(), after);

  // A second drag right after: only the newest points count once the edits have run.
  ScreenCentre(points->PointElement(23), &x, &y);
  Drag(x, y, -6, -10);
  ScreenCentre(points->PointElement(23), &x, &y);
  Drag(x, y, 0, 6);
  ASSERT_TRUE(PumpUntil([&] { return ResultReady() && EditsDone(); }));
  const std::vector<uint8_t> newest = Result();
  editor->EditCurrentPhoto(kEditKindStyle, style->GetStyleParam(), 1, 1);
  EXPECT_EQ(Result(), newest);
}

TEST_F(FaceCorrectionTest, APointStopsAtThePhotosEdgeAndTheEyeMovesWhole) {
  ShowKeypoints();
  CAdjustPointCtrl* points = Points();
  // A point dragged far beyond the photo's top stops at it.
  int32_t x = 0, y = 0;
  ScreenCentre(points->PointElement(2), &x, &y);
  Drag(x, y, 0, -4000, 8);
  const tagBoundsD bounds = points->DragBounds();
  EXPECT_DOUBLE_EQ(points->PointElement(2)->GetCanvasTop(), bounds.top);
  EXPECT_LE(KeyPoint(2).y, 1);

  // A drag from inside the right eye's area (between its points) moves the four points together.
  FacePoint eye[4];
  for (int32_t i = 0; i < 4; ++i) eye[i] = KeyPoint(12 + i);
  const FacePoint mouth = KeyPoint(18);
  // A place within the eye's area (the union of its points' boxes) that no point covers.
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  for (int32_t i = 12; i < 16; ++i) {
    CheckBox* e = points->PointElement(i);
    left = std::min(left, e->GetActualX());
    top = std::min(top, e->GetActualY());
    right = std::max(right, e->GetActualX() + e->GetActualWidth());
    bottom = std::max(bottom, e->GetActualY() + e->GetActualHeight());
  }
  DPOINT middle{-1, -1};
  for (double py = top + 1; py < bottom - 1 && middle.x < 0; py += 2)
    for (double px = left + 1; px < right - 1 && middle.x < 0; px += 2) {
      bool covered = false;
      for (int32_t i = 0; i < kKeyPointCount; ++i) {
        CheckBox* e = points->PointElement(i);
        covered = covered || (px >= e->GetActualX() - 1 && px < e->GetActualX() + e->GetActualWidth() + 1 &&
                              py >= e->GetActualY() - 1 && py < e->GetActualY() + e->GetActualHeight() + 1);
      }
      if (!covered) middle = {px, py};
    }
  ASSERT_GE(middle.x, 0) << "the eye is shown large enough to be taken between its points";
  DPOINT inside{};
  ASSERT_TRUE(manager->GetWindow()->ClientToScreen(&middle, &inside));
  Drag(static_cast<int32_t>(inside.x), static_cast<int32_t>(inside.y), -10, 6);
  EXPECT_EQ(points->Selection().CurrentGroup(), kGroupRightEye);
  const double scale = points->GetViewer()->GetScale();
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(KeyPoint(12 + i).x - eye[i].x, -10 / scale, 1.0) << i;
    EXPECT_NEAR(KeyPoint(12 + i).y - eye[i].y, 6 / scale, 1.0) << i;
  }
  EXPECT_EQ(KeyPoint(18).x, mouth.x);
  EXPECT_FALSE(View()->GetViewer()->IsZoomBusy());

  // The press on the unedited view gave it the keyboard focus: each Right key moves the current group by
  // 2 units and is written back.
  for (int32_t i = 0; i < 4; ++i) eye[i] = KeyPoint(12 + i);
  ASSERT_EQ(PubQuillon::GetApplication()->GetFocusedElement(), points->GetViewer());
  Key(plat::VK_RIGHT);
  Key(plat::VK_RIGHT);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(KeyPoint(12 + i).x - eye[i].x, 4 / scale, 1.0) << i;
    EXPECT_EQ(KeyPoint(12 + i).y, eye[i].y) << i;
  }
}

TEST_F(FaceCorrectionTest, ArrowKeysNudgeTheFocusedPointAndTabWalksThePoints) {
  ShowKeypoints();
  CAdjustPointCtrl* points = Points();
  PubQuillon::Application* application = PubQuillon::GetApplication();
  // Key-point mode starts on point 0 with the keyboard focus.
  ASSERT_EQ(application->GetFocusedElement(), points->PointElement(0));
  const double scale = points->GetViewer()->GetScale();
  const FacePoint start = KeyPoint(0);
  Key(plat::VK_RIGHT);
  Key(plat::VK_RIGHT);
  Key(plat::VK_UP);
  EXPECT_NEAR(KeyPoint(0).x - start.x, 4 / scale, 1.0);
  EXPECT_NEAR(KeyPoint(0).y - start.y, -2 / scale, 1.0);
  // Shift+Tab on point 0 goes to point 23, Tab there back to 0.
  screen.KeyDown(plat::VK_SHIFT);
  screen.PumpEvents();
  Key(plat::VK_TAB);
  screen.KeyUp(plat::VK_SHIFT);
  screen.PumpEvents();
  EXPECT_EQ(application->GetFocusedElement(), points->PointElement(23));
  EXPECT_TRUE(points->Selection().IsSelected(23));
  Key(plat::VK_TAB);
  EXPECT_EQ(application->GetFocusedElement(), points->PointElement(0));
  EXPECT_TRUE(points->Selection().IsSelected(0));
}

TEST_F(FaceCorrectionTest, TheOrganOutlinesLieOverTheFace) {
  ShowKeypoints();
  CAdjustPointCtrl* points = Points();
  ASSERT_TRUE(points->HasEngine());
  ASSERT_TRUE(points->OverlaysShown());
  ASSERT_EQ(points->BrowOverlays().size(), 2u);
  ASSERT_EQ(points->EyeOverlays().size(), 2u);
  ASSERT_TRUE(points->LipOverlay().image);
  // The images in order: brows, eyes, lips; each shown over the area of its key points.
  const int32_t firstPoint[5] = {2, 5, 8, 12, 18};
  const int32_t endPoint[5] = {5, 8, 12, 16, 24};
  for (int32_t k = 0; k < kOrganImageCount; ++k) {
    auto* image = dynamic_cast<PubQuillon::Image*>(points->OrganImage(k));
    ASSERT_NE(image, nullptr) << k;
    EXPECT_TRUE(image->GetVisible()) << k;
    EXPECT_GT(image->GetActualWidth(), 4) << k;
    double cx = 0, cy = 0;
    for (int32_t i = firstPoint[k]; i < endPoint[k]; ++i) {
      CheckBox* e = points->PointElement(i);
      cx += e->GetActualX() + e->GetActualWidth() / 2;
      cy += e->GetActualY() + e->GetActualHeight() / 2;
    }
    cx /= endPoint[k] - firstPoint[k];
    cy /= endPoint[k] - firstPoint[k];
    const double margin = 12;
    EXPECT_GT(cx, image->GetActualX() - margin) << k;
    EXPECT_LT(cx, image->GetActualX() + image->GetActualWidth() + margin) << k;
    EXPECT_GT(cy, image->GetActualY() - margin) << k;
    EXPECT_LT(cy, image->GetActualY() + image->GetActualHeight() + margin) << k;
  }
  // Unchecking the face hides the points and the outlines at the next refresh.
  Current()->SetFaceChecked(0, 0);
  EXPECT_EQ(points->Refresh(), E_FAIL);
  EXPECT_FALSE(points->OverlaysShown());
  EXPECT_FALSE(points->OrganImage(0)->GetVisible());
  EXPECT_FALSE(points->PointElement(0)->GetVisible());
}

TEST_F(FaceCorrectionTest, TheDemonstrationFollowsItsButtonAndThePickedPoint) {
  ShowKeypoints();
  CAdjustKeypointsMgr* adjust = View()->GetFaceCorrection();
  CAdjustDemoCtrl* demo = adjust->GetDemo();
  ASSERT_NE(demo, nullptr);
  // The setting says the user closed it: the button shows, the demonstration does not.
  EXPECT_TRUE(Find("Btn_Pic")->GetVisible());
  EXPECT_FALSE(Find("Dpl_Pic")->GetVisible());
  IAPPProfile* profile = manager->GetProfile();
  for (int32_t shown : {1, 0}) {
    ClickOn("Btn_Pic");
    Frames();
    EXPECT_EQ(Find("Dpl_Pic")->GetVisible(), shown);
    EXPECT_EQ(profile->GetUserInt("GeneralSetting", "AdjustDemo_NeedShow", -1), shown);
    EXPECT_EQ(dynamic_cast<CheckBox*>(Find("Chk_ShowDemo"))->GetIsChecked(), shown);
  }
  // Its own close button closes it and the tool bar's check follows.
  ClickOn("Btn_Pic");
  Frames();
  int32_t x = 0, y = 0;
  ScreenCentre(FindElementByName(Find("Dpl_Pic"), "Btn_DeleteW"), &x, &y);
  ClickAt(x, y);
  Frames();
  EXPECT_FALSE(Find("Dpl_Pic")->GetVisible());
  EXPECT_EQ(profile->GetUserInt("GeneralSetting", "AdjustDemo_NeedShow", -1), 0);
  EXPECT_EQ(dynamic_cast<CheckBox*>(Find("Chk_ShowDemo"))->GetIsChecked(), 0);
  ClickOn("Btn_Pic");
  ASSERT_TRUE(PumpUntil([&] { return demo->Viewer()->View()->GetScale() > 0; }));
  // A left-eye point blinks alone and the demonstration zooms around the left eyebrow.
  demo->FocusPoint(9);
  EXPECT_EQ(demo->BlinkingPoints(), std::vector<int32_t>{9});
  EXPECT_DOUBLE_EQ(demo->Viewer()->View()->GetScale(), 0.7);
  {
    CImageData* raw = nullptr;
    ASSERT_TRUE(samples->GetDemoImage(&raw));
    CAppAutoPtr<CImageData> portrait;
    portrait.Attach(raw);
    SIZE size{};
    portrait->GetSize(&size);
    const auto& p = samples->GetDemoKeyPoints();
    double ox = 0, oy = 0;
    demo->Viewer()->GetOffset(&ox, &oy);
    EXPECT_DOUBLE_EQ(ox, static_cast<int32_t>(size.cx - p[2].x - p[4].x) * 0.5);
    EXPECT_DOUBLE_EQ(oy, static_cast<int32_t>(size.cy - p[2].y - p[4].y) * 0.5 - 20);
  }
  // The blink timer turns the point's check on and off.
  const auto timer = std::find_if(framework->timers.begin(), framework->timers.end(),
                                  [](const auto& t) { return t.first.id == CAdjustDemoCtrl::kBlinkTimerId; });
  ASSERT_NE(timer, framework->timers.end());
  EXPECT_EQ(timer->second, CAdjustDemoCtrl::kBlinkIntervalMs);
  auto* blinking = dynamic_cast<CheckBox*>(demo->PointElement(9));
  ASSERT_NE(blinking, nullptr);
  const int32_t before = blinking->GetIsChecked();
  int32_t result = 0;
  timer->first.callback(timer->first.context, CAdjustDemoCtrl::kBlinkTimerId, &result);
  EXPECT_NE(blinking->GetIsChecked(), before);
  EXPECT_EQ(dynamic_cast<CheckBox*>(demo->PointElement(10))->GetIsChecked(), 0);
  // A group: the eyebrow blinks nothing; the face sides return to the whole portrait.
  demo->FocusGroup(kGroupLeftEyebrow);
  EXPECT_TRUE(demo->BlinkingPoints().empty());
  demo->FocusPoint(0);
  EXPECT_TRUE(demo->Viewer()->View()->IsFitMode());
}

TEST_F(FaceCorrectionTest, LockFacePutsACheckedRectangleOnTheFaceAndKeepsTheLastFaceIn) {
  CAdjustKeypointsMgr* adjust = LockFace();
  ASSERT_NE(adjust, nullptr);
  EXPECT_EQ(adjust->GetMode(), CAdjustKeypointsMgr::kModeSelectFaces);
  EXPECT_FALSE(adjust->GetPointCtrl()->IsActive());
  EXPECT_TRUE(Find("Dpl_LockTip")->GetVisible()) << "one face: the tip says it is locked";
  CFaceRect* rect = adjust->GetFaceRects()->RectAt(0);
  // Over the result view, around the face.
  const FaceRect face = Face()->GetFeaturePoints()->rect;
  EXPECT_EQ(rect->PhotoRect().left, face.left);
  EXPECT_EQ(rect->PhotoRect().bottom, face.bottom);
  EXPECT_GT(rect->ViewRect().Width(), 20);
  // With one face the layout hides the check box; a face event's refresh shows it.
  EXPECT_FALSE(rect->CheckMark()->GetVisible());
  adjust->RefreshFaceRects();
  Frames();
  ASSERT_TRUE(rect->CheckMark()->GetVisible());
  EXPECT_TRUE(rect->CheckMark()->GetIsChecked());
  // Unchecking the only checked face is refused with a word (the message box over the main window,
  // closed with its OK): the check goes back and the record keeps the face.
  auto boxText = [&] {
    CMyQulWindow* box = FocusedDialog();
    return box ? TextOf(FindElementByName(box->GetContent(), "_TitleStr")) : std::wstring();
  };
  std::wstring said;
  Script({[&] {
    said = boxText();
    Key(plat::VK_RETURN);
  }});
  int32_t x = 0, y = 0;
  ScreenCentre(rect->CheckMark(), &x, &y);
  ClickAt(x, y);
  EXPECT_EQ(said, manager->LoadResString("IDS_UNSELECT_LASTFACE"));
  EXPECT_TRUE(rect->CheckMark()->GetIsChecked());
  EXPECT_EQ(Current()->IsFaceChecked(0), 1);
  EXPECT_EQ(Current()->IsFaceDataChanged(), 0);
  // The face strip only marks a face left out: its box stays hidden and cannot be clicked.
  Element* mark = Find("Chk_itmSel");
  ASSERT_NE(mark, nullptr);
  EXPECT_FALSE(mark->GetVisible());
  EXPECT_FALSE(mark->GetEnable());
  host.onIdle = [this] {
    PumpNotifications();
    return true;
  };
  // Off again: the rectangles and the tip go.
  ClickOn("Chk_LockFace");
  ASSERT_TRUE(PumpUntil([&] { return !adjust->IsActive(); }));
  EXPECT_FALSE(Find("Dpl_LockTip")->GetVisible());
}

// Zoomed in so far that the face lies beyond the view's edge, its rectangle is not drawn over what
// lies around the view (the other view, the panels, the photo bin); back in view it is drawn whole.
TEST_F(FaceCorrectionTest, AFaceRectangleIsDrawnOnlyInsideItsView) {
  CAdjustKeypointsMgr* adjust = LockFace();
  ASSERT_NE(adjust, nullptr);
  CFaceRectMgr* rects = adjust->GetFaceRects();
  CFaceRect* rect = rects->RectAt(0);
  PhotoViewer* viewer = rects->GetViewer();
  ASSERT_NE(viewer, nullptr);
  Element* drawn = rect->GetRootElement();
  // The drawn rectangle in the view's own pixels.
  auto drawnBox = [&] {
    const double x = rects->GetCanvas()->GetActualX() + drawn->GetCanvasLeft();
    const double y = rects->GetCanvas()->GetActualY() + drawn->GetCanvasTop();
    return std::array<double, 4>{x, y, x + drawn->GetWidth(), y + drawn->GetHeight()};
  };
  const tagRectI whole = rect->ViewRect();
  ASSERT_TRUE(drawn->GetVisible());
  EXPECT_EQ(drawnBox(), (std::array<double, 4>{double(whole.left), double(whole.top), double(whole.right),
                                               double(whole.bottom)}));
  const double fit = viewer->GetScale();
  const DPOINT corner{1e6, 1e6};
  for (const double zoom : {4.0, 8.0}) {
    viewer->SetScale(fit * zoom);
    viewer->SetOffset(&corner);  // as far towards a corner as the photo goes
    rect->Reposition();
    const tagRectI at = rect->ViewRect();
    const double left = viewer->GetActualX(), top = viewer->GetActualY();
    const double right = left + viewer->GetActualWidth(), bottom = top + viewer->GetActualHeight();
    const bool partly = at.right > left && at.bottom > top && at.left < right && at.top < bottom;
    EXPECT_EQ(drawn->GetVisible() != 0, partly) << zoom;
    if (!drawn->GetVisible()) continue;
    const auto box = drawnBox();
    EXPECT_GE(box[0], left) << zoom;
    EXPECT_GE(box[1], top) << zoom;
    EXPECT_LE(box[2], right) << zoom;
    EXPECT_LE(box[3], bottom) << zoom;
  }
  // Out of view at the largest zoom: at least one of the two zooms must have moved it out.
  EXPECT_FALSE(drawn->GetVisible());
  viewer->SetScale(fit);
  rect->Reposition();
  EXPECT_TRUE(drawn->GetVisible());
}

// A face the user picked hears of it even when it was current already: the strip forces the
// choice on a click, a grid selection tells only a change unless the grid forces it.
class RecordingFaceObserver : public CFaceChangeObserver {
 public:
  int32_t NotifyFaceChange(int32_t event, CMediaInfo*, int32_t a, int32_t b) override {
    told.push_back({event, a, b});
    return 0;
  }
  std::vector<std::array<int32_t, 3>> told;
};

// The face strip of a photo with two faces: a face left out of the edits is veiled and marked, the
// pointer over an item lights its hover frame, and a click makes the face current, shows it selected
// and reports the pick.
TEST_F(FaceCorrectionTest, TheFaceStripPicksAFaceAndMarksOneLeftOut) {
  CAppAutoPtr<CFaceInfoSet> faces = AddSecondFace();
  ASSERT_NE(faces, nullptr);
  ASSERT_EQ(faces->GetCurrentIndex(), 0);
  Current()->SetFaceChecked(1, 0);
  ASSERT_EQ(View()->GetToolBar()->RebuildFaceStrip(Current()), 2);
  Frames();
  CMyTemplateGridCtrl* strip = View()->GetToolBar()->GetStrip();
  ASSERT_NE(strip, nullptr);
  auto presenter = [&](int32_t i) {
    CGridItemBase* item = strip->GetItem(i);
    return item ? item->GetBoundElement() : nullptr;
  };
  auto shown = [&](int32_t i, const char* name) {
    Element* e = presenter(i) ? FindElementByName(presenter(i), name) : nullptr;
    return e && e->GetVisible();
  };
  ASSERT_NE(presenter(0), nullptr);
  ASSERT_NE(presenter(1), nullptr);
  for (const char* name : {"Pan_Mask", "Chk_itmSel"}) {
    EXPECT_FALSE(shown(0, name)) << name;
    EXPECT_TRUE(shown(1, name)) << name;
  }
  EXPECT_TRUE(shown(0, "Item_Select"));
  EXPECT_FALSE(shown(1, "Item_Select"));
  EXPECT_TRUE(shown(0, "img_display"));

  // Hover: the frame follows the pointer.
  int32_t x = 0, y = 0;
  ScreenCentre(presenter(1), &x, &y);
  screen.MoveMouse(x, y);
  screen.PumpEvents();
  Frames();
  EXPECT_TRUE(shown(1, "Item_Rollover"));
  EXPECT_FALSE(shown(0, "Item_Rollover"));
  int32_t fx = 0, fy = 0;
  ScreenCentre(Find("Btn_FileName"), &fx, &fy);
  screen.MoveMouse(fx, fy);
  screen.PumpEvents();
  Frames();
  EXPECT_FALSE(shown(1, "Item_Rollover"));

  // A click picks the second face.
  framework->usage.clear();
  ClickAt(x, y);
  Frames();
  EXPECT_EQ(faces->GetCurrentIndex(), 1);
  EXPECT_TRUE(shown(1, "Item_Select"));
  EXPECT_FALSE(shown(0, "Item_Select"));
  EXPECT_EQ(
      std::count(framework->usage.begin(), framework->usage.end(), std::pair<int32_t, int32_t>{2401, 1}), 1);
  host.onIdle = [this] {
    PumpNotifications();
    return true;
  };
}

TEST_F(FaceCorrectionTest, AFaceItemTellsItsObserverOfTheFacePicked) {
  CAppAutoPtr<CFaceInfoSet> faces = AddSecondFace();
  ASSERT_NE(faces, nullptr);
  RecordingFaceObserver observer;
  auto first = Make<CFaceBinItem>(framework.Get(), manager.Get(), &observer, Current(), 0, nullptr, nullptr);
  auto other = Make<CFaceBinItem>(framework.Get(), manager.Get(), &observer, Current(), 1, nullptr, nullptr);
  using Told = std::vector<std::array<int32_t, 3>>;
  first->Select(1, 0, 0);
  EXPECT_EQ(observer.told, Told{}) << "selecting the current face unforced tells nothing";
  first->Select(1, 0, 1);
  EXPECT_EQ(observer.told, (Told{{kFaceEventChosen, 0, 0}}));
  other->Select(0, 1, 1);
  EXPECT_EQ(faces->GetCurrentIndex(), 0) << "a deselection picks nothing";
  observer.told.clear();
  framework->usage.clear();
  other->Clicked(nullptr, nullptr, 1);
  other->Clicked(nullptr, nullptr, 1);
  EXPECT_EQ(faces->GetCurrentIndex(), 1);
  EXPECT_EQ(observer.told, (Told{{kFaceEventChosen, 0, 1}, {kFaceEventChosen, 1, 1}}))
      << "a click tells even a face that was current";
  EXPECT_EQ(framework->usage, (std::vector<std::pair<int32_t, int32_t>>{{2401, 1}, {2401, 1}}));
  other->Detach();
  other->Clicked(nullptr, nullptr, 1);
  EXPECT_EQ(observer.told.size(), 2u) << "a detached item tells nobody";
}

// The program closes its main window before its queues: what the window showed lets go of the
// detector and the editor, so a face found while it closes, told only afterwards, asks for no edit of
// the retouched photo (once the queues are gone that edit would land on a dead queue).
TEST_F(FaceCorrectionTest, AFaceFoundWhileTheWindowClosesIsToldAfterItAndAsksForNoEdit) {
  std::atomic<int> edits{0};
  editor->SetFinishedListener([&](CPhotoEditTask*, int32_t) { ++edits; });
  View()->RedetectFaces();  // found at once; the finish waits in the notification centre
  ASSERT_EQ(Current()->GetFaceDetectStatus(), kFaceStatusStored);
  ASSERT_TRUE(View()->IsWaitShown()) << "the finish is not told yet";
  CloseMainWnd();
  EXPECT_EQ(editor->EditNotifyCount(), 0u);
  PumpNotifications();
  for (int i = 0; i < 4000 && !EditsDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(EditsDone());
  EXPECT_EQ(edits.load(), 0);
  editor->SetFinishedListener(nullptr);
}

}  // namespace
}  // namespace apptest
