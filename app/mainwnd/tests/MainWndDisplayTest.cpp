// The main window and its dialogs in a real SDL window (Xvfb and Mesa's llvmpipe in CI), on both
// rendering devices: the start page with the sample grid at the minimum size matches its golden picture
// on each device, and so does the delete warning. With LUMETRIX_CONTACT_SHEET set to a folder, every
// screen of the main window (start page, edit-screen stand-in, first-run guide, and the dialogs) is written there at the minimum size and at 1920x1080 (tools/mainwnd-sheet.sh makes the
// contact sheet of docs/). Skips without a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/mainwnd/ImportDlg.h"
#include "app/mainwnd/SmallDialogs.h"
#include "app/mainwnd/StartGuidMgr.h"
#include "app/mainwnd/StartPage.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/markup/ElementFactories.h"
#include "ui/window/tests/RenderScene.h"

namespace apptest {
namespace {

using namespace MyApp;

class MainWndDisplayTest : public ::testing::Test, public MainWndWorld {
 protected:
  void SetUp() override {
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    plat::SetWindowSystem(sdl.get());
    InitMarkupFramework();
    StartWorld();
  }
  void TearDown() override {
    Close();
    StopWorld();
    plat::SetWindowSystem(nullptr);
    sdl.reset();
    RenderThread::SetDeviceFactory(nullptr);
  }
  // The main window at `width` x `height` on the device, the sample grid filled.
  bool Open(RenderThread::DeviceFactory factory, int32_t width, int32_t height) {
    app = StartDisplayApp(*this, factory, width, height);
    if (!app) return false;
    MakeManager(app);
    if (manager->CreateMainWnd(SW_SHOWNORMAL, {}) != 1) return false;
    manager->ShowWindow(SW_SHOWNORMAL);
    const bool filled = Until([&] {
      CStartPage* page = manager->GetStartPage();
      return page && page->GetSampleGrid() && page->GetSampleGrid()->GetItemCount() == 2;
    });
    // The thumbnails' own loads.
    for (int i = 0; i < 20; ++i) {
      PumpNotifications();
      DrawFrames(app, 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return filled;
  }
  void Close() {
    CloseManager();
    if (app) Object::Dispose(app);
    app = nullptr;
    RenderThread::SetDeviceFactory(nullptr);
  }
  bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      PumpNotifications();
      DrawFrames(app, 1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // The capture of a window, written to the contact-sheet folder when one is asked for.
  std::vector<uint8_t> Shot(CMyQulWindow* w, const std::string& name, int32_t* width = nullptr,
                            int32_t* height = nullptr) {
    DrawFrames(app, 4);
    return CaptureForSheet(w->GetWindow(), name, width, height);
  }
  // A dialog made without its loop (it shows, draws and is captured, then closes).
  template <class D>
  std::vector<uint8_t> DialogShot(D* dlg, const wchar_t* markup, int32_t w, int32_t h,
                                  const std::string& name, uint32_t style = kDialogStyle) {
    const std::wstring path = plat::Utf8ToWide(std::string(LUMETRIX_UI_DIR) + "/") + markup;
    if (!dlg->Create(kDialogExStyle, style, path.c_str(), nullptr, {0, 0, w, h}, app, manager->GetWindow(),
                     manager->GetSkinResources(), 1))
      return {};
    dlg->ShowWindow(SW_SHOW);
    auto pixels = Shot(dlg, name);
    dlg->Close();
    return pixels;
  }
  // Every screen at one size (the contact sheet's row).
  void AllScreens(const std::string& size) {
    Shot(manager.Get(), size + "-1-start-page");
    auto dlg = Make<CDeleteWaringDlg>(framework.Get(), manager.Get());
    DialogShot(dlg.Get(), L"LX_DeleteWarning.xml", 350, 180, size + "-4-delete-warning");
    auto about = Make<CAboutDlg>(framework.Get(), manager.Get());
    about->SetVersionSource([](uint32_t* hi, uint32_t* lo) {
      *hi = 1u << 16;
      *lo = 0;
      return true;
    });
    DialogShot(about.Get(), L"APP_About.xml", 476, 313, size + "-5-about");
    auto feedback = Make<CLXFeedbackDlg>(framework.Get(), manager.Get());
    DialogShot(feedback.Get(), L"App_FeedBack.xml", 412, 300, size + "-6-feedback", 0x80000000u);
    auto warning = Make<CPhotoWarningDlg>(framework.Get(), manager.Get());
    DialogShot(warning.Get(), L"LX_WaringDlg.xml", 622, 487, size + "-7-photo-warning");
    auto shortcuts = Make<CShortCutDlg>(framework.Get(), manager.Get());
    DialogShot(shortcuts.Get(), L"LX_ShortCut.xml", 660, 510, size + "-8-shortcuts");
    for (auto* d : {static_cast<Object*>(dlg.Detach()), static_cast<Object*>(about.Detach()),
                    static_cast<Object*>(feedback.Detach()), static_cast<Object*>(warning.Detach()),
                    static_cast<Object*>(shortcuts.Detach())})
      Object::Dispose(d);
    // The first-run guide over the start page, then the edit-screen stand-in with a sample.
    if (CStartGuidMgr* guide = manager->GetStartGuide()) {
      guide->ShowSteps(0, 4);
      Shot(manager.Get(), size + "-2-first-run-guide");
      guide->HideAll();
    }
    manager->OpenFiles({plat::Utf8ToWide(std::string(LUMETRIX_DATA) + "/SampleFolder/grace_hopper.jpg")}, 0);
    Until([&] { return manager->IsMainFrameActive() != 0; });
    for (int i = 0; i < 10; ++i) {
      PumpNotifications();
      DrawFrames(app, 2);
    }
    Shot(manager.Get(), size + "-3-photo-open");
  }

  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl;
  Application* app = nullptr;
  std::vector<MyApp::ScreenRect> thumbs;
};

// The largest channel difference outside the rectangles (window pixels) and the mean one inside.
void CompareAround(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t width,
                   const std::vector<MyApp::ScreenRect>& skip, int* outside, double* insideMean) {
  *outside = 0;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    const int32_t x = static_cast<int32_t>((i / 4) % static_cast<size_t>(width)),
                  y = static_cast<int32_t>((i / 4) / static_cast<size_t>(width));
    bool in = false;
    for (const auto& r : skip) in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
    for (int c = 0; c < 4; ++c) {
      const int d = std::abs(static_cast<int>(a[i + c]) - static_cast<int>(b[i + c]));
      if (in) {
        sum += d;
        ++n;
      } else {
        *outside = std::max(*outside, d);
      }
    }
  }
  *insideMean = n ? sum / static_cast<double>(n) : 0;
}

TEST_F(MainWndDisplayTest, StartPageAndDeleteWarningMatchTheirGoldensOnBothDevices) {
  struct Run {
    std::vector<uint8_t> start, warning;
    int32_t w = 0, h = 0, ww = 0, wh = 0;
  } runs[2];
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    ASSERT_TRUE(Open(factories[d], kMainMinWidth, kMainMinHeight));
    runs[d].start = Shot(manager.Get(), d ? "gl-start" : "sw-start", &runs[d].w, &runs[d].h);
    // The sample thumbnails: photos scaled down, which each device filters in its own way.
    thumbs.clear();
    std::function<void(Element*)> walk = [&](Element* e) {
      if (!e) return;
      if (e->GetName() && std::string(e->GetName()) == "img_display") {
        const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
        const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
        thumbs.push_back({static_cast<int32_t>(tl.x), static_cast<int32_t>(tl.y),
                          static_cast<int32_t>(tl.x + size.x) + 1, static_cast<int32_t>(tl.y + size.y) + 1});
      }
      for (int32_t i = 0; i < e->GetChildCount(); ++i) walk(e->GetChildAt(i));
    };
    walk(manager->GetContent());
    auto dlg = Make<CDeleteWaringDlg>(framework.Get(), manager.Get());
    const std::wstring path = plat::Utf8ToWide(std::string(LUMETRIX_UI_DIR) + "/LX_DeleteWarning.xml");
    ASSERT_TRUE(dlg->Create(kDialogExStyle, kDialogStyle, path.c_str(), nullptr, {0, 0, 350, 180}, app,
                            manager->GetWindow(), manager->GetSkinResources(), 1));
    dlg->ShowWindow(SW_SHOW);
    runs[d].warning = Shot(dlg.Get(), d ? "gl-warning" : "sw-warning", &runs[d].ww, &runs[d].wh);
    dlg->Close();
    Object::Dispose(dlg.Detach());
    Close();
  }
  EXPECT_EQ(runs[0].w, kMainMinWidth);
  EXPECT_EQ(runs[0].h, kMainMinHeight);
  const auto start = ReadGolden("app/mainwnd-start.png", runs[0].w, runs[0].h, &runs[0].start);
  const auto warning = ReadGolden("app/mainwnd-delete-warning.png", runs[0].ww, runs[0].wh, &runs[0].warning);
  ASSERT_FALSE(start.empty());
  ASSERT_FALSE(warning.empty());
  EXPECT_LE(MaxChannelDifference(runs[0].start, start), 2);
  EXPECT_LE(MaxChannelDifference(runs[0].warning, warning), 2);
  // The GL ES device: the same picture within the rounding of its blending and text sampling.
  ASSERT_EQ(runs[1].start.size(), start.size());
  ASSERT_EQ(runs[1].warning.size(), warning.size());
  int outside = 0;
  double inside = 0;
  EXPECT_EQ(thumbs.size(), 2u);
  CompareAround(runs[1].start, start, runs[0].w, thumbs, &outside, &inside);
  EXPECT_LE(outside, 8);
  EXPECT_LE(inside, 12.0);
  EXPECT_LE(MaxChannelDifference(runs[1].warning, warning), 8);
}

TEST_F(MainWndDisplayTest, EveryScreenAtTheMinimumSizeAndAt1920x1080) {
  if (!std::getenv("LUMETRIX_CONTACT_SHEET")) GTEST_SKIP() << "LUMETRIX_CONTACT_SHEET names no folder";
  ASSERT_TRUE(Open(&MakeSoftwareDevice, kMainMinWidth, kMainMinHeight));
  AllScreens("min");
  Close();
  ASSERT_TRUE(Open(&MakeSoftwareDevice, 1920, 1080));
  AllScreens("full");
  Close();
}

}  // namespace
}  // namespace apptest
