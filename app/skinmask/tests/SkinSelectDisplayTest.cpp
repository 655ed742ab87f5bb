// The skin-area dialog in a real SDL window (Xvfb and Mesa's llvmpipe in CI) on both rendering
// devices: the photo with its skin area shown as the blue overlay, before and after the user (xdotool)
// drags the mask brush and, after E, the eraser across it; the strokes change the picture only around
// their paths, the eraser's ring rests where its stroke ended, the dialog after the strokes (its
// navigator and the ring included) matches its golden, and the two devices agree. With
// LUMETRIX_CONTACT_SHEET set to a folder the captures are written there (tools/skinselect-sheet.sh
// makes the contact sheet of docs/). Skips without a display.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/mainwnd/tests/DisplayGolden.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/skinmask/SkinSelectDlg.h"
#include "app/view/tests/TestImages.h"
#include "platform/Graphics.h"
#include "ui/markup/ElementFactories.h"
#include "ui/window/tests/RenderScene.h"

namespace apptest {
namespace {

using namespace MyApp;

constexpr int32_t kW = 640, kH = 480;
constexpr const char* kXdotool = "/usr/bin/xdotool";

// Runs xdotool with the arguments and waits for it; true when it ended well.
bool Xdotool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string tool = kXdotool;
  argv.push_back(tool.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, kXdotool, nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SkinSelectDisplayTest : public ::testing::Test, public MainWndWorld {
 protected:
  void SetUp() override {
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    plat::SetWindowSystem(sdl.get());
    InitMarkupFramework();
    StartWorld();
  }
  void TearDown() override {
    if (sdl) {
      CloseManager();
      if (app) Object::Dispose(app);
      app = nullptr;
      StopWorld();
      plat::SetWindowSystem(nullptr);
    }
    sdl.reset();
    RenderThread::SetDeviceFactory(nullptr);
  }
  bool Open(RenderThread::DeviceFactory factory) {
    RenderThread::SetDeviceFactory(factory);
    app = CreateApplication();
    if (!app) return false;
    app->SetOption(kOptionUnitScale, 1);
    UserConfig("[App]\nShowWindMax=0\nWindowL=0\nWindowT=0\nWindowR=1200\nWindowB=760\n");
    MakeManager(app);
    if (manager->CreateMainWnd(SW_SHOWNORMAL, {}) != 1) return false;
    manager->ShowWindow(SW_SHOWNORMAL);
    DrawFrames(app, 2);
    return true;
  }
  // A warm gradient with a lighter oval: the oval is skin in the mask, the rest is not.
  CAppAutoPtr<CMediaInfo> Photo() {
    CAppAutoPtr<CMediaInfo> p(new CMediaInfo(L"/p/display.jpg", 1234, 99, kSetKindUser, services.get()));
    p->SetFrameInfo(PhotoFrameInfo{kW, kH, 2, 0, 24});
    auto inOval = [](int32_t x, int32_t y) {
      const double dx = (x - kW / 2) / 150.0, dy = (y - kH / 2) / 190.0;
      return dx * dx + dy * dy < 1;
    };
    p->SetOrgImage(MakePackedImage(kW, kH, [&](int32_t x, int32_t y, uint8_t* px) {
                     const bool oval = inOval(x, y);
                     px[0] = static_cast<uint8_t>(oval ? 150 : 60 + y / 8);  // blue
                     px[1] = static_cast<uint8_t>(oval ? 175 : 70 + x / 12);
                     px[2] = static_cast<uint8_t>(oval ? 225 : 90 + x / 10);
                   }).Get());
    p->SetOrgImageStatus(kImageStatusReady);
    CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(p->GetPath(), 0));
    p->SetFaceInfoSet(faces.Get());
    CAppAutoPtr<CImageData> mask = NewMask(kW, kH, 10);
    int32_t pitch = 0;
    uint8_t* rows = MaskRows(mask.Get(), &pitch);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (inOval(x, y)) rows[y * pitch + x] = 200;
    p->SetSkinMask(mask.Get());
    p->SetSkinMaskStatus(kImageStatusReady);
    p->SetAutoSkinMask(mask.Get());
    p->SetAutoSkinMaskStatus(kImageStatusReady);
    p->SetSkinMaskAuto(0);
    return p;
  }
  std::vector<uint8_t> Shot(CMyQulWindow* w, const std::string& name, int32_t* width) {
    DrawFrames(app, 4);
    BitmapInfoHeader h;
    w->GetWindow()->CaptureImage(&h, nullptr);
    std::vector<uint8_t> pixels(h.biSizeImage);
    if (!w->GetWindow()->CaptureImage(&h, pixels.data())) pixels.clear();
    *width = h.biWidth;
    if (const char* folder = std::getenv("LUMETRIX_CONTACT_SHEET"); folder && !pixels.empty()) {
      std::filesystem::create_directories(folder);
      plat::WritePng(std::string(folder) + "/" + name + ".png", h.biWidth, h.biHeight, pixels.data(),
                     h.biWidth * 4);
    }
    return pixels;
  }

  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl;
  Application* app = nullptr;
};

TEST_F(SkinSelectDisplayTest, AStrokeShowsOnTheOverlayOnBothDevices) {
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  const char* names[2] = {"software", "gles"};
  std::vector<uint8_t> after[2];
  int32_t width = 0, height = 0;
  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(names[d]);
    ASSERT_TRUE(Open(factories[d]));
    CAppAutoPtr<CMediaInfo> photo = Photo();
    auto dlg = Make<CSkinSelectDlg>(manager.Get());
    ASSERT_EQ(dlg->CreateOn(manager->GetWindow(), photo.Get()), 1);
    dlg->ShowWindow(SW_SHOW);
    const std::vector<uint8_t> before = Shot(dlg.Get(), std::string(names[d]) + "-1-opened", &width);
    // The user drags the mask brush across the photo below the oval, then presses E and drags the
    // eraser through the oval (xdotool on the X server; the window's events are then pumped).
    SkinMaskSession* s = dlg->GetSession();
    ASSERT_TRUE(s && dlg->GetView());
    const ScreenRect win = dlg->GetWindowRect();
    auto screenOf = [&](double x, double y) {
      PhotoViewer* view = dlg->GetView()->Viewer()->RightView();
      DPOINT p{x, y};
      view->PhotoToViewPoints(&p, 1);
      p = view->LocalToWindow(p);
      return std::vector<std::string>{std::to_string(win.left + static_cast<int32_t>(p.x)),
                                      std::to_string(win.top + static_cast<int32_t>(p.y))};
    };
    // A drag as a user makes it: the press, and the moves once the dialog has taken the press. Under a
    // window manager the press also starts the manager's click-to-focus exchange with the window, and
    // moves sent at once with it, before the window has been through that, are not all seen by it:
    // the stroke's path, and so the picture, would depend on how fast the manager was.
    auto drag = [&](double x0, double y0, double x1, double y1) {
      std::vector<std::string> args = {"mousemove"};
      for (const std::string& c : screenOf(x0, y0)) args.push_back(c);
      args.insert(args.end(), {"mousedown", "1"});
      if (!Xdotool(args)) return false;
      for (int i = 0; i < 400 && !s->StrokeActive(); ++i) {
        PumpNotifications();
        sdl->PumpEvents();
        DrawFrames(app, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (!s->StrokeActive()) return false;
      // The manager's answer to the press (the focus it offers) is in before the first move.
      for (int i = 0; i < 10; ++i) {
        sdl->PumpEvents();
        DrawFrames(app, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      args.clear();
      for (int i = 1; i <= 12; ++i) {
        args.push_back("mousemove");
        for (const std::string& c : screenOf(x0 + (x1 - x0) * i / 12, y0 + (y1 - y0) * i / 12))
          args.push_back(c);
      }
      args.insert(args.end(), {"mouseup", "1"});
      return Xdotool(args);
    };
    auto pump = [&] {
      for (int i = 0; i < 15; ++i) {
        PumpNotifications();
        DrawFrames(app, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
    if (!std::filesystem::exists(kXdotool)) GTEST_SKIP() << "no xdotool";
    ASSERT_TRUE(drag(80, 440, 560, 392));
    pump();
    ASSERT_TRUE(Xdotool({"key", "e"}));
    pump();
    EXPECT_EQ(dlg->GetTools().GetEditMode(), kSkinModeEraser);
    ASSERT_TRUE(drag(220, 200, 420, 200));
    pump();
    EXPECT_EQ(s->Canvas().OverlayAlpha(120, 436), kOverlayPainted);
    EXPECT_EQ(s->Canvas().OverlayAlpha(320, 200), kOverlayErased);
    // The eraser's ring rests where its stroke ended, under the pointer.
    const std::vector<std::string> end = screenOf(420, 200);
    Element* ring = FindElementByName(dlg->GetContent(), "Pan_Eraser");
    ASSERT_TRUE(ring && ring->GetVisible());
    EXPECT_NEAR(win.left + ring->GetActualX() + ring->GetActualWidth() / 2, std::stod(end[0]), 1.5);
    EXPECT_NEAR(win.top + ring->GetActualY() + ring->GetActualHeight() / 2, std::stod(end[1]), 1.5);
    after[d] = Shot(dlg.Get(), std::string(names[d]) + "-2-after-strokes", &width);
    height = static_cast<int32_t>(after[d].size() / 4 / std::max(width, 1));
    ASSERT_EQ(before.size(), after[d].size());
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); i += 4)
      if (std::abs(before[i] - after[d][i]) + std::abs(before[i + 1] - after[d][i + 1]) > 24) ++changed;
    EXPECT_GT(changed, 2000u);                  // the two bands show
    EXPECT_LT(changed, before.size() / 4 / 4);  // and little else changed
    dlg->Close();
    Object::Dispose(dlg.Detach());
    photo = nullptr;
    CloseManager();
    Object::Dispose(app);
    app = nullptr;
    RenderThread::SetDeviceFactory(nullptr);
  }
  // The dialog after the strokes, its navigator and the eraser's ring included, matches its golden.
  ExpectDevicesMatchGolden("app/skinselect-after-strokes.png", width, height, after[0], after[1]);
  // The two devices draw the same dialog.
  ASSERT_EQ(after[0].size(), after[1].size());
  double sum = 0;
  for (size_t i = 0; i < after[0].size(); ++i) sum += std::abs(after[0][i] - after[1][i]);
  EXPECT_LT(sum / static_cast<double>(after[0].size()), 4.0);
}

}  // namespace
}  // namespace apptest
