// The edit screen in a real SDL window (Xvfb and Mesa's llvmpipe in CI) on both rendering devices,
// driven through the X server as a user would with xdotool: a folder with a portrait and a photo
// without a face opened, the portrait shown and retouched, then a click on "Before / after", a wheel
// notch over the photo, the navigator's frame dragged and its fit check box clicked, and a click on the
// second thumbnail of the bin. The screen at the minimum window size, and the photo without a face with
// the side panel covered, match their golden pictures on each device, and so does the second photo's
// name where it rests after dropping in. With LUMETRIX_CONTACT_SHEET set to a folder the
// second thumbnail of the bin; the face strip of two faces, one left out, under the pointer and a click.
// The screen at the minimum window
// size matches its golden picture on each device. With LUMETRIX_CONTACT_SHEET set to a folder the
// screens of the edit view are written there (tools/editscreen-sheet.sh makes the sheet of docs/).
// Skips without a display or without xdotool.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/mainwnd/StartGuidMgr.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/panels/EditScreenSidePanel.h"
#include "app/view/AdjustKeypointsMgr.h"
#include "app/view/AdjustPointCtrl.h"
#include "app/view/Navigator.h"
#include "app/view/ViewToolBar.h"
#include "app/view/tests/EditScreenFixture.h"
#include "platform/Folders.h"
#include "platform/Graphics.h"
#include "platform/Spawn.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/items/TemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/XDrive.h"

namespace apptest {
namespace {

using namespace MyApp;

class EditScreenDisplayTest : public ::testing::Test, public EditScreenDisplayWorld {
 protected:
  void SetUp() override {
    if (const std::string why = StartDisplayWorld(); !why.empty()) GTEST_SKIP() << why;
    CopyPortrait(tmp.path());
    std::filesystem::create_directories(tmp / "shoot/sub");
    // A flat grey photo: nothing for the detector to find.
    MakeGrey(tmp / "shoot/sub/b.jpg");
  }
  void TearDown() override { StopDisplayWorld(); }
  void MakeGrey(const std::string& path) {
    constexpr int32_t w = 640, h = 480;
    const uint64_t stride = CImageData::RowBytes(24, w);
    const size_t size = 40 + static_cast<size_t>(stride) * h;
    void* block = std::malloc(size);
    InitBitmapInfoHeader(block, w, h, 24);
    std::memset(static_cast<uint8_t*>(block) + 40, 120, size - 40);
    CAppAutoPtr<CImageData> image(new CImageData());
    image->Attach(block, static_cast<uint32_t>(size), w, h, 1, 0);
    ASSERT_TRUE(services->GetImageIOTools()->SaveImage(
        image.Get(), SIZE{w, h}, plat::Utf8ToWide(path).c_str(), 90, CodecPixelBgr24, nullptr, nullptr));
  }
  // The main window at the size on the device, with the edit screen over the test's detector and
  // edit processor and the program's side panel, the folder opened and the portrait shown with its
  // retouch, and every photo's thumbnail and faces in the bin.
  bool Open(RenderThread::DeviceFactory factory, int32_t width, int32_t height,
            const std::function<void()>& beforeWindow = {}) {
    if (!StartEditScreen(factory, width, height, "[GeneralSetting]\nSelectStyle_FIRSTLOAD=0\n", beforeWindow))
      return false;
    manager->OpenFiles({plat::Utf8ToWide(tmp / "shoot")}, 0);
    CMediaInfo* portrait = nullptr;
    if (!Until([&] {
          portrait = Current();
          return photos->GetCount() == 2 && Settled(portrait) && View() && !View()->IsWaitShown();
        })) {
      ADD_FAILURE() << photos->GetCount() << " " << (portrait ? portrait->GetOrgImageStatus() : -1) << " "
                    << (portrait ? portrait->GetFaceDetectStatus() : -1);
      return false;
    }
    // The retouch of a style with skin smoothing, as the style panel asks for it.
    tagStyleParam block = tagStyleParam::MakeDefault();
    block.enableSkin = 1;
    block.skinCleanEnable = 1;
    block.skinCleanIntensity = 100;
    portrait->SetStyleResource(CAppAutoPtr<CStyleResource>(new CStyleResource(block)).Get());
    View()->ShowPhoto(portrait, true);
    return Until([&] {
      return portrait->GetResultImageStatus() == kImageStatusReady && !View()->IsWaitShown() && BinSettled();
    });
  }
  // Each photo's faces looked for and its thumbnail in the bin: the no-face mark and the second
  // thumbnail come late, and a shot taken before them differs from run to run.
  bool BinSettled() {
    CMediaBinMgr* bin = frame ? frame->GetPhotoBin() : nullptr;
    if (!bin || bin->ItemCount() != photos->GetCount()) return false;
    for (int32_t i = 0; i < bin->ItemCount(); ++i) {
      CMediaInfo* raw = nullptr;
      if (!photos->GetMediaInfoAt(i, &raw) || !raw) return false;
      CAppAutoPtr<CMediaInfo> photo;
      photo.Attach(raw);
      const int32_t faces = photo->GetFaceDetectStatus();
      if (faces != kFaceStatusStored && faces != kFaceStatusFailed) return false;
      if (!bin->ItemAt(i) || !bin->ItemAt(i)->IsThumbLoaded()) return false;
    }
    return true;
  }
  // The pump of the test's loop, on the real clock: the frames and the zoom animations keep their pace.
  bool Until(const std::function<bool()>& done, int turns = 600) {
    return EditScreenDisplayWorld::Until(done, turns);
  }
  Element* Find(const char* name) { return FindElementByName(manager->GetContent(), name); }
  // The centre of an element on the X screen.
  bool ScreenCentre(Element* e, int32_t* x, int32_t* y) {
    if (!e) return false;
    const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
    const DPOINT centre{tl.x + size.x / 2, tl.y + size.y / 2};
    DPOINT screen{};
    if (!manager->GetWindow()->ClientToScreen(&centre, &screen)) return false;
    *x = static_cast<int32_t>(screen.x);
    *y = static_cast<int32_t>(screen.y);
    return true;
  }
  // xdotool presses the left button at (x, y), moves by (dx, dy) in steps and lets go.
  bool DragBy(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    std::vector<std::string> args{"/usr/bin/xdotool", "mousemove", std::to_string(x),
                                  std::to_string(y),  "mousedown", "1"};
    for (int s = 1; s <= 4; ++s) {
      args.insert(args.end(), {"sleep", "0.05", "mousemove", std::to_string(x + dx * s / 4),
                               std::to_string(y + dy * s / 4)});
    }
    args.insert(args.end(), {"sleep", "0.05", "mouseup", "1"});
    const plat::SpawnResult r = plat::SpawnProgram(args, true, false);
    return r.started && r.exitCode == 0;
  }
  // xdotool moves the pointer there and clicks the button (4: a wheel notch away from the user).
  bool Pointer(int32_t x, int32_t y, int button) {
    const plat::SpawnResult r = plat::SpawnProgram({"/usr/bin/xdotool", "mousemove", std::to_string(x),
                                                    std::to_string(y), "click", std::to_string(button)},
                                                   true, false);
    return r.started && r.exitCode == 0;
  }
  // xdotool presses the left button at one point, moves to the other in steps and lets go there.
  bool Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::vector<std::string> args = {"/usr/bin/xdotool", "mousemove", std::to_string(x0),
                                     std::to_string(y0), "mousedown", "1"};
    for (int i = 1; i <= 4; ++i) {
      args.insert(args.end(), {"mousemove", std::to_string(x0 + (x1 - x0) * i / 4),
                               std::to_string(y0 + (y1 - y0) * i / 4), "sleep", "0.05"});
    }
    args.insert(args.end(), {"mouseup", "1"});
    const plat::SpawnResult r = plat::SpawnProgram(args, true, false);
    return r.started && r.exitCode == 0;
  }
  // The screen once it holds still (the bin glides to its place, thumbnails fade in): two frames 50 ms
  // apart the same, or the last after about 3 s.
  std::vector<uint8_t> Shot(const std::string& name, int32_t* width = nullptr, int32_t* height = nullptr,
                            bool nameGone = true) {
    // The name of a photo just shown rests over the view for a moment: the screen is taken after it.
    if (nameGone) Until([&] { return !Find("Dpl_Ani")->GetVisible(); });
    std::vector<uint8_t> last;
    for (int i = 0; i < 60; ++i) {
      Until([] { return false; }, 4);
      BitmapInfoHeader h;
      manager->GetWindow()->CaptureImage(&h, nullptr);
      std::vector<uint8_t> now(h.biSizeImage);
      if (manager->GetWindow()->CaptureImage(&h, now.data()) && now == last) break;
      last = std::move(now);
    }
    return CaptureForSheet(manager->GetWindow(), name, width, height);
  }

  // The software device's screen matches the golden within 2 per channel; the GL ES device's within the
  // rounding of its blending, text and photo sampling (at most 1 % of the channels more than 24 off).
  static void ExpectGolden(const char* name, const std::vector<uint8_t>& software,
                           const std::vector<uint8_t>& gl, int32_t width, int32_t height) {
    const auto golden = ReadGolden(name, width, height, &software);
    ASSERT_FALSE(golden.empty()) << name;
    EXPECT_LE(MaxChannelDifference(software, golden), 2) << name;
    ASSERT_EQ(gl.size(), golden.size()) << name;
    size_t far = 0;
    for (size_t i = 0; i < golden.size(); ++i)
      if (std::abs(static_cast<int>(gl[i]) - static_cast<int>(golden[i])) > 24) ++far;
    EXPECT_LE(static_cast<double>(far) / static_cast<double>(golden.size()), 0.01) << name;
  }

  // The part of a window's capture an element covers (its laid-out rectangle is in window units).
  static std::vector<uint8_t> Cut(const std::vector<uint8_t>& shot, int32_t width, int32_t height, Element* e,
                                  int32_t* w, int32_t* h) {
    *w = *h = 0;
    if (!e || shot.size() < static_cast<size_t>(width) * height * 4) return {};
    const int32_t left = std::max(0, static_cast<int32_t>(e->GetActualX()));
    const int32_t top = std::max(0, static_cast<int32_t>(e->GetActualY()));
    const int32_t right = std::min(width, static_cast<int32_t>(e->GetActualX() + e->GetActualWidth()));
    const int32_t bottom = std::min(height, static_cast<int32_t>(e->GetActualY() + e->GetActualHeight()));
    if (right <= left || bottom <= top) return {};
    std::vector<uint8_t> part;
    for (int32_t y = top; y < bottom; ++y) {
      const auto row = shot.begin() + (static_cast<ptrdiff_t>(y) * width + left) * 4;
      part.insert(part.end(), row, row + static_cast<ptrdiff_t>(right - left) * 4);
    }
    *w = right - left, *h = bottom - top;
    return part;
  }

  plat::test::ScopedEnv program{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
};

TEST_F(EditScreenDisplayTest, TheEditScreenMatchesItsGoldenAndAnswersClicksAndTheWheelOnBothDevices) {
  struct Run {
    std::vector<uint8_t> fit, noFace, name;
    int32_t w = 0, h = 0, nameW = 0, nameH = 0;
  } runs[2];
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    const std::string device = d ? "gl" : "sw";
    ASSERT_TRUE(Open(factories[d], kMainMinWidth, kMainMinHeight)) << device;
    CNormalCompareViewer* viewer = View()->GetViewer();
    ASSERT_TRUE(Until([&] { return viewer->GetFitState(); })) << device;
    runs[d].fit = Shot(device + "-1-retouched", &runs[d].w, &runs[d].h);

    // "Before / after": both views side by side.
    int32_t x = 0, y = 0;
    ASSERT_TRUE(ScreenCentre(Find("Chk_Compare"), &x, &y));
    ASSERT_TRUE(Pointer(x, y, 1));
    ASSERT_TRUE(Until([&] { return viewer->GetCompareMode() == kCompareBoth; })) << device;
    Shot(device + "-2-before-after");
    ASSERT_TRUE(Pointer(x, y, 1));
    ASSERT_TRUE(Until([&] { return viewer->GetCompareMode() == kCompareRightOnly; })) << device;

    // One wheel notch over the photo zooms in by the zoom steps, animated.
    const double fit = viewer->GetScale();
    ASSERT_TRUE(ScreenCentre(Find("np_Viewer"), &x, &y));
    ASSERT_TRUE(Pointer(x, y, 4));
    ASSERT_TRUE(Until([&] { return !viewer->IsZoomBusy() && viewer->GetScale() > fit * 1.01; })) << device;
    EXPECT_FALSE(viewer->GetFitState());
    // Onto the face, as the face strip's item asks for it.
    tagFaceRect face;
    CFaceInfoSet* rawSet = nullptr;
    ASSERT_TRUE(Current()->GetFaceInfoSet(&rawSet));
    CAppAutoPtr<CFaceInfoSet> faces;
    faces.Attach(rawSet);
    const FaceRect r = faces->FaceAt(0)->GetFeaturePoints()->rect;
    face = tagFaceRect{r.left, r.top, r.right, r.bottom};
    viewer->DoFitToFace(face, true);
    ASSERT_TRUE(Until([&] { return !viewer->IsZoomBusy(); })) << device;
    Shot(device + "-3-zoomed-on-the-face");

    // The navigator: its frame marks the face; dragged to the picture's top left corner the viewer shows
    // the photo's corner, and its fit check box shows 100 % and then the whole photo.
    CPVNavigator* picture = frame->GetNavigator() ? frame->GetNavigator()->GetPicture() : nullptr;
    ASSERT_NE(picture, nullptr);
    ASSERT_LT(picture->Frame().FrameWidth(), picture->Frame().FittedPicture().cx * 0.9) << device;
    ASSERT_TRUE(ScreenCentre(picture->FrameElement(), &x, &y));
    ASSERT_TRUE(Drag(x, y, x - 120, y - 120));
    auto visible = [&] {
      DRect r{0, 0, 0, 0};
      viewer->RightView()->GetFrameRect(&r);
      return r;
    };
    ASSERT_TRUE(Until([&] { return visible().left < 1 && visible().top < 1; }))
        << device << " " << visible().left << " " << visible().top;
    Shot(device + "-4-navigator-dragged");
    // The check box stays ticked through wheel and face zooms: the first click shows 100 %, the second
    // the whole photo.
    ASSERT_TRUE(ScreenCentre(Find("Chck_NavFitin"), &x, &y));
    ASSERT_TRUE(Pointer(x, y, 1));
    ASSERT_TRUE(Until([&] { return !viewer->IsZoomBusy() && viewer->GetScale() == 1.0; })) << device;
    ASSERT_TRUE(Pointer(x, y, 1));
    ASSERT_TRUE(Until([&] { return !viewer->IsZoomBusy() && viewer->GetFitState(); })) << device;

    // The second thumbnail: the photo without a face, with the warning bar instead of the tool bar.
    ASSERT_NE(frame->GetPhotoBin()->ItemAt(1), nullptr);
    TemplateGrid* bin = frame->GetPhotoBin()->GetGridCtrl()->GetGrid();
    ASSERT_TRUE(ScreenCentre(bin->GetPresenter()->GetItemElement(1), &x, &y));
    ASSERT_TRUE(Pointer(x, y, 1));
    ASSERT_TRUE(Until([&] {
      return photos->GetCurrentIndex() == 1 && Settled(Current()) &&
             FindElementByName(manager->GetContent(), "Dpl_Tips")->GetVisible();
    })) << device;
    ASSERT_TRUE(Until([&] { return !View()->IsWaitShown(); }));
    // The photo's name dropped in: once it rests (its fall of a third of a second over), the panel
    // it falls in is taken from the screen.
    Element* name = Find("Txt_NameAni");
    ASSERT_TRUE(Find("Dpl_Ani")->GetVisible()) << device << ": the name went before the photo was shown";
    const auto fallen = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    Until([&] { return std::chrono::steady_clock::now() > fallen; }, 400);
    ASSERT_TRUE(Find("Dpl_Ani")->GetVisible()) << device;
    ASSERT_NEAR(name->GetCanvasTop(), 0.0, 0.01) << device;
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> dropped =
        CaptureForSheet(manager->GetWindow(), device + "-5-name-dropped-in", &w, &h);
    runs[d].name = Cut(dropped, w, h, Find("Pan_TextAni"), &runs[d].nameW, &runs[d].nameH);
    runs[d].noFace = Shot(device + "-5-no-face-warning");
    CloseEditScreen();
  }
  EXPECT_EQ(runs[0].w, kMainMinWidth);
  EXPECT_EQ(runs[0].h, kMainMinHeight);
  ExpectGolden("app/edit-screen.png", runs[0].fit, runs[1].fit, runs[0].w, runs[0].h);
  // The photo without a face: the side panel's cover leaves the navigator in use, its words on a card.
  ExpectGolden("app/edit-screen-no-face.png", runs[0].noFace, runs[1].noFace, runs[0].w, runs[0].h);
  // The second photo's name at rest over its view.
  ExpectGolden("app/edit-screen-name-dropped-in.png", runs[0].name, runs[1].name, runs[0].nameW,
               runs[0].nameH);
}

// "Key points" on both devices: the current face's points and organ outlines over the unedited
// photo, zoomed onto the face; a point dragged with the pointer goes into the face record and the
// result is redone with it; "Lock face" then puts the face's rectangle over the result. The screen
// after the drag matches its golden on each device.
TEST_F(EditScreenDisplayTest, KeyPointsAreDraggedWithThePointerOnBothDevices) {
  struct Run {
    std::vector<uint8_t> shot;
    int32_t w = 0, h = 0;
  } runs[2];
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    const std::string device = d ? "gl" : "sw";
    ASSERT_TRUE(Open(factories[d], kMainMinWidth, kMainMinHeight)) << device;
    CNormalCompareViewer* viewer = View()->GetViewer();
    ASSERT_TRUE(Until([&] { return viewer->GetFitState(); })) << device;
    int32_t x = 0, y = 0;
    ASSERT_TRUE(ScreenCentre(Find("Chk_ShowKeypoints"), &x, &y));
    ASSERT_TRUE(Pointer(x, y, 1));
    CAdjustPointCtrl* points = nullptr;
    ASSERT_TRUE(Until([&] {
      CAdjustKeypointsMgr* adjust = View()->GetFaceCorrection();
      points = adjust ? adjust->GetPointCtrl() : nullptr;
      return points && points->IsActive() && points->PointElement(23) &&
             points->PointElement(23)->GetVisible() && !viewer->GetFitState() && !viewer->IsZoomBusy();
    })) << device;
    Shot(device + "-5-key-points");
    // The last mouth point (drawn over the others) dragged 12 right and 10 down.
    CFaceInfoSet* rawSet = nullptr;
    ASSERT_TRUE(Current()->GetFaceInfoSet(&rawSet));
    CAppAutoPtr<CFaceInfoSet> faces;
    faces.Attach(rawSet);
    const FacePoint start = faces->FaceAt(0)->GetFeaturePoints()->keyPoints[23];
    ASSERT_TRUE(ScreenCentre(points->PointElement(23), &x, &y));
    ASSERT_TRUE(DragBy(x, y, 12, 10));
    const double scale = points->GetViewer()->GetScale();
    ASSERT_TRUE(Until([&] {
      const FacePoint now = faces->FaceAt(0)->GetFeaturePoints()->keyPoints[23];
      return now.x != start.x && EditsDone() && Current()->GetResultImageStatus() == kImageStatusReady;
    })) << device;
    const FacePoint moved = faces->FaceAt(0)->GetFeaturePoints()->keyPoints[23];
    EXPECT_NEAR(moved.x - start.x, 12 / scale, 1.0) << device;
    EXPECT_NEAR(moved.y - start.y, 10 / scale, 1.0) << device;
    EXPECT_TRUE(points->PointElement(23)->GetIsChecked()) << device;
    runs[d].shot = Shot(device + "-6-key-point-dragged", &runs[d].w, &runs[d].h);

    // "Lock face": the face's rectangle over the result.
    ASSERT_TRUE(ScreenCentre(Find("Chk_LockFace"), &x, &y));
    ASSERT_TRUE(Pointer(x, y, 1));
    ASSERT_TRUE(Until([&] {
      CAdjustKeypointsMgr* adjust = View()->GetFaceCorrection();
      return adjust && adjust->IsActive() && adjust->GetMode() == CAdjustKeypointsMgr::kModeSelectFaces &&
             viewer->GetFitState() && !viewer->IsZoomBusy();
    })) << device;
    Shot(device + "-7-lock-face");
    CloseEditScreen();
  }
  ExpectGolden("app/key-points.png", runs[0].shot, runs[1].shot, runs[0].w, runs[0].h);
}

// Ctrl+Z typed into the real window after a key point was dragged: the point goes back into the face
// and the screen shows it where it was, on both devices.
TEST_F(EditScreenDisplayTest, ADraggedKeyPointIsUndoneWithCtrlZOnBothDevices) {
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    const std::string device = d ? "gl" : "sw";
    ASSERT_TRUE(Open(factories[d], kMainMinWidth, kMainMinHeight)) << device;
    CNormalCompareViewer* viewer = View()->GetViewer();
    ASSERT_TRUE(Until([&] { return viewer->GetFitState(); })) << device;
    int32_t x = 0, y = 0;
    ASSERT_TRUE(ScreenCentre(Find("Chk_ShowKeypoints"), &x, &y));
    ASSERT_TRUE(Pointer(x, y, 1));
    CAdjustPointCtrl* points = nullptr;
    ASSERT_TRUE(Until([&] {
      CAdjustKeypointsMgr* adjust = View()->GetFaceCorrection();
      points = adjust ? adjust->GetPointCtrl() : nullptr;
      return points && points->IsActive() && points->PointElement(23) &&
             points->PointElement(23)->GetVisible() && !viewer->GetFitState() && !viewer->IsZoomBusy();
    })) << device;
    CFaceInfoSet* rawSet = nullptr;
    ASSERT_TRUE(Current()->GetFaceInfoSet(&rawSet));
    CAppAutoPtr<CFaceInfoSet> faces;
    faces.Attach(rawSet);
    auto point = [&] { return faces->FaceAt(0)->GetFeaturePoints()->keyPoints[23]; };
    const FacePoint start = point();
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> before = Shot(device + "-8-before-drag", &w, &h);
    ASSERT_TRUE(ScreenCentre(points->PointElement(23), &x, &y));
    ASSERT_TRUE(DragBy(x, y, 24, 20));
    ASSERT_TRUE(Until([&] {
      return point().x != start.x && EditsDone() && Current()->GetResultImageStatus() == kImageStatusReady;
    })) << device;
    // Where the point went, in window pixels: the screen shows it there now.
    Element* moved = points->PointElement(23);
    const DPOINT at = moved->LocalToWindow({moved->GetActualX() + moved->GetActualWidth() / 2,
                                            moved->GetActualY() + moved->GetActualHeight() / 2});
    const std::vector<uint8_t> dragged = Shot(device + "-9-key-point-dragged");

    // The keys go to the window that has the keyboard.
    const std::string xid = std::to_string(manager->GetWindow()->GetHwnd()->GetX11WindowId());
    uiwin::Xdo("windowfocus --sync " + xid);
    uiwin::Xdo("key --window " + xid + " ctrl+z");
    ASSERT_TRUE(Until([&] {
      return point().x == start.x && point().y == start.y && EditsDone() &&
             Current()->GetResultImageStatus() == kImageStatusReady;
    })) << device
        << ": Ctrl+Z took the drag back";
    const std::vector<uint8_t> undone = Shot(device + "-10-key-point-undone");
    // A box around the place the point was dragged to: the point there after the drag, the photo
    // again after Ctrl+Z, as before the drag.
    auto difference = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
      double sum = 0;
      int n = 0;
      for (int32_t yy = static_cast<int32_t>(at.y) - 4; yy <= static_cast<int32_t>(at.y) + 4; ++yy)
        for (int32_t xx = static_cast<int32_t>(at.x) - 4; xx <= static_cast<int32_t>(at.x) + 4; ++xx)
          for (int k = 0; k < 3; ++k) {
            const size_t i =
                (static_cast<size_t>(yy) * static_cast<size_t>(w) + static_cast<size_t>(xx)) * 4 +
                static_cast<size_t>(k);
            sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
            ++n;
          }
      return sum / n;
    };
    ASSERT_EQ(before.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    ASSERT_EQ(dragged.size(), before.size());
    ASSERT_EQ(undone.size(), before.size());
    EXPECT_GT(difference(dragged, before), 20) << device << ": the dragged point shows at its new place";
    EXPECT_LT(difference(undone, before), 4) << device << ": after Ctrl+Z the place shows the photo again";
    CloseEditScreen();
  }
}

// At the desktop's scale of 2 (GDK_SCALE=2, which Xvfb's screen leaves to the desktop) the whole edit
// screen is drawn at twice the pixels: the view tool bar's long file name and the first-run guide's
// sentence at twice their size and whole, on both devices alike (the bar's strip left of the face strip
// and the guide's first callout match their goldens).
TEST_F(EditScreenDisplayTest, AtDisplayScale2TheToolBarsFileNameIsDrawnWholeOnBothDevices) {
  plat::test::ScopedEnv scale{"GDK_SCALE", "2"};
  // The window's minimum size at twice the pixels needs a screen of 2176 x 1380 (Xvfb -screen 0 2600x1700x24).
  const std::vector<plat::MonitorDesc> monitors = plat::GetWindowSystem().GetMonitors();
  if (monitors.empty() || monitors[0].work.right - monitors[0].work.left < 2 * kMainMinWidth ||
      monitors[0].work.bottom - monitors[0].work.top < 2 * kMainMinHeight)
    GTEST_SKIP() << "the screen is smaller than the minimum window at scale 2 (app_view_scale2_display_tests "
                    "runs it on a screen of its own)";
  // A photographer's file name, wider at twice the pixels than one texture block of the software device.
  std::filesystem::rename(tmp / "shoot/a.jpg", tmp / "shoot/a-wedding-portrait-anna-and-ben.jpg");
  std::vector<uint8_t> strips[2], callouts[2];
  int32_t stripWidth = 0, stripHeight = 0, calloutWidth = 0, calloutHeight = 0;
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    const std::string device = d ? "gl" : "sw";
    ASSERT_TRUE(Open(factories[d], kMainMinWidth, kMainMinHeight, [&] {
      app->SetOption(kOptionUnitScale, 0);
    })) << device;
    ASSERT_EQ(app->GetRenderThread().GetScaleX(), 2.0) << device;
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> shot = Shot(device + "-6-scale-2", &w, &h);
    ASSERT_EQ(w, 2 * kMainMinWidth) << device;
    // The bar's row from the window's left edge to the face strip.
    Element* name = Find("Btn_FileName");
    Element* faces = Find("TMG_portrait");
    ASSERT_TRUE(name && faces);
    const int32_t top = static_cast<int32_t>(name->LocalToWindow({name->GetActualX(), name->GetActualY()}).y);
    const int32_t bottom = top + static_cast<int32_t>(name->LocalToWindowSize(0, name->GetActualHeight()).y);
    const int32_t right = static_cast<int32_t>(faces->LocalToWindow({faces->GetActualX(), 0}).x) - 8;
    ASSERT_TRUE(top >= 0 && bottom <= h && right > 0) << device;
    stripWidth = right, stripHeight = bottom - top;
    for (int32_t y = top; y < bottom; ++y)
      strips[d].insert(strips[d].end(), shot.begin() + (static_cast<size_t>(y) * w) * 4,
                       shot.begin() + (static_cast<size_t>(y) * w + right) * 4);
    // The first-run guide's first callout, its wrapped sentence as wide.
    CStartGuidMgr* guide = manager->GetStartGuide();
    ASSERT_NE(guide, nullptr);
    guide->ShowSteps(0, 4);
    const std::vector<uint8_t> guided = Shot(device + "-7-scale-2-guide");
    Element* callout = Find("Grd_Eft");
    ASSERT_NE(callout, nullptr);
    const DPOINT at = callout->LocalToWindow({callout->GetActualX(), callout->GetActualY()});
    const DPOINT size = callout->LocalToWindowSize(callout->GetActualWidth(), callout->GetActualHeight());
    const int32_t cl = static_cast<int32_t>(at.x), ct = static_cast<int32_t>(at.y);
    calloutWidth = static_cast<int32_t>(size.x), calloutHeight = static_cast<int32_t>(size.y);
    ASSERT_TRUE(cl >= 0 && ct >= 0 && cl + calloutWidth <= w && ct + calloutHeight <= h) << device;
    for (int32_t y = ct; y < ct + calloutHeight; ++y)
      callouts[d].insert(callouts[d].end(), guided.begin() + (static_cast<size_t>(y) * w + cl) * 4,
                         guided.begin() + (static_cast<size_t>(y) * w + cl + calloutWidth) * 4);
    guide->HideAll();
    CloseEditScreen();
  }
  const auto golden = ReadGolden("app/edit-toolbar-scale-2.png", stripWidth, stripHeight, &strips[0]);
  ASSERT_FALSE(golden.empty());
  EXPECT_LE(MaxChannelDifference(strips[0], golden), 2);
  ASSERT_EQ(strips[1].size(), golden.size());
  EXPECT_LE(MaxChannelDifference(strips[1], golden), 8);
  const auto guideGolden =
      ReadGolden("app/edit-guide-scale-2.png", calloutWidth, calloutHeight, &callouts[0]);
  ASSERT_FALSE(guideGolden.empty());
  EXPECT_LE(MaxChannelDifference(callouts[0], guideGolden), 2);
  ASSERT_EQ(callouts[1].size(), guideGolden.size());
  EXPECT_LE(MaxChannelDifference(callouts[1], guideGolden), 8);
}

// The face strip of a photo with two faces, the second left out of the retouch, in the real window:
// the left-out face is veiled, the pointer over it lights its hover frame, and a real click makes it
// the current face with the selection frame. The strip looks the same on both devices.
TEST_F(EditScreenDisplayTest, TheFaceStripVeilsAFaceLeftOutAndFollowsThePointerOnBothDevices) {
  std::vector<uint8_t> strips[2];
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    const std::string device = d ? "gl" : "sw";
    ASSERT_TRUE(Open(factories[d], kMainMinWidth, kMainMinHeight)) << device;
    ASSERT_TRUE(Until([&] { return View()->GetViewer()->GetFitState(); })) << device;
    CFaceInfoSet* rawSet = nullptr;
    ASSERT_TRUE(Current()->GetFaceInfoSet(&rawSet));
    CAppAutoPtr<CFaceInfoSet> faces;
    faces.Attach(rawSet);
    CAppAutoPtr<CFaceInfo> second(new CFaceInfo("second"));
    second->SetFeaturePoints(faces->FaceAt(0)->GetFeaturePoints());
    CImageData* thumb = nullptr;  // the same face's picture
    ASSERT_TRUE(Current()->GetFaceThumb(&thumb, 0) && thumb) << device;
    second->SetThumbnail(thumb);
    second->SetThumbStatus(kImageStatusReady);
    thumb->Release();
    faces->AddFace(second.Get());
    Current()->SetFaceChecked(1, 0);
    ASSERT_EQ(View()->GetToolBar()->RebuildFaceStrip(Current()), 2) << device;
    CMyTemplateGridCtrl* strip = View()->GetToolBar()->GetStrip();
    auto part = [&](int32_t i, const char* name) {
      CGridItemBase* item = strip->GetItem(i);
      Element* presenter = item ? item->GetBoundElement() : nullptr;
      return presenter ? FindElementByName(presenter, name) : nullptr;
    };
    ASSERT_TRUE(Until([&] { return part(1, "Pan_Mask") != nullptr; })) << device;
    EXPECT_TRUE(part(1, "Pan_Mask")->GetVisible()) << device;
    EXPECT_FALSE(part(0, "Pan_Mask")->GetVisible()) << device;
    int32_t x = 0, y = 0;
    ASSERT_TRUE(ScreenCentre(strip->GetItem(1)->GetBoundElement(), &x, &y));
    const plat::SpawnResult moved = plat::SpawnProgram(
        {"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y)}, true, false);
    ASSERT_TRUE(moved.started && moved.exitCode == 0);
    EXPECT_TRUE(Until([&] { return part(1, "Item_Rollover")->GetVisible() != 0; })) << device;
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> hovered = Shot(device + "-f-face-strip-hovered", &w, &h);
    // The strip's region: the two items, a few pixels around them.
    Element* grid = Find("TMG_portrait");
    const DPOINT tl = grid->LocalToWindow({grid->GetActualX(), grid->GetActualY()});
    const DPOINT size = grid->LocalToWindowSize(grid->GetActualWidth(), grid->GetActualHeight());
    for (int32_t row = static_cast<int32_t>(tl.y); row < static_cast<int32_t>(tl.y + size.y) && row < h;
         ++row)
      for (int32_t col = static_cast<int32_t>(tl.x); col < static_cast<int32_t>(tl.x + size.x) && col < w;
           ++col)
        for (int c = 0; c < 3; ++c)
          strips[d].push_back(
              hovered[(static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)) * 4 +
                      c]);
    ASSERT_TRUE(Pointer(x, y, 1));
    EXPECT_TRUE(Until([&] { return faces->GetCurrentIndex() == 1 && part(1, "Item_Select")->GetVisible(); }))
        << device;
    EXPECT_FALSE(part(0, "Item_Select")->GetVisible()) << device;
    Shot(device + "-g-face-picked");
    CloseEditScreen();
  }
  ASSERT_FALSE(strips[0].empty());
  ASSERT_EQ(strips[0].size(), strips[1].size());
  double sum = 0;
  for (size_t i = 0; i < strips[0].size(); ++i)
    sum += std::abs(static_cast<int>(strips[0][i]) - strips[1][i]);
  EXPECT_LT(sum / static_cast<double>(strips[0].size()), 3.0);
}

}  // namespace
}  // namespace apptest
