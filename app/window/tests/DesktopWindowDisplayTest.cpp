// The window base on a desktop with a window manager (openbox, started by the test on a server of its
// own, with a panel along the bottom of the screen): maximised, the main window fills the work area and
// the panel stays in sight; its caption dragged with the mouse moves it, and a double click on it
// maximises and restores it; each seen on the screen. Skips without Xvfb, openbox or xdotool.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/framework/ShellHelpers.h"
#include "app/window/MyQulDlg.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "platform/tests/DesktopSession.h"
#include "ui/markup/ElementFactories.h"
#include "ui/window/Application.h"
#include "ui/window/Window.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/XDrive.h"

namespace apptest {
namespace {

using namespace uiwin;
using namespace MyApp;
using plattest::XBox;

constexpr long kBody = 0x1F2024, kTitle = 0x2A6CC1, kPanel = 0x303030;

const char* const kFrameMarkup = R"(<DockPanel id="root" BkColor="#FF1F2024">
  <DockPanel id="Dpl_Title" DockPanel.Dock="Top" Height="32" BkColor="#FF2A6CC1">
    <CheckBox id="Chk_Restore" DockPanel.Dock="Right" Width="32" Height="32"/>
  </DockPanel>
  <DockPanel id="Dpl_Body" BkColor="#FF1F2024"/>
</DockPanel>)";

class DesktopWindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool";
  }
  // The desktop under the manager, with a panel of 40 pixels along the bottom (or none), and the
  // application.
  void Open(plattest::WindowManager manager, bool panel = true) {
    std::string why;
    if (!session.Start(manager, 1024, 768, &why)) GTEST_SKIP() << why;
    if (panel) ASSERT_TRUE(session.ReservePanel(1, 40));
    sdl = plat::CreateSdlWindowSystem();
    ASSERT_NE(sdl, nullptr);
    plat::SetWindowSystem(sdl.get());
    InitMarkupFramework();
    RenderThread::SetDeviceFactory(&MakeSoftwareDevice);
    app = CreateApplication();
    ASSERT_NE(app, nullptr);
    app->SetOption(kOptionUnitScale, 1);
  }
  void TearDown() override {
    if (main) main->CloseMainWindow(1);
    main = nullptr;
    if (app) Object::Dispose(app);
    app = nullptr;
    RenderThread::SetDeviceFactory(nullptr);
    plat::SetWindowSystem(nullptr);
    sdl.reset();
    session.Stop();
    std::remove((testing::TempDir() + "desktop-frame.xml").c_str());
  }
  bool Pumped(const std::function<bool()>& done, int ms = 4000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      sdl->PumpEvents();
      plat::MSG m;
      while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
      app->TickClocks();
      DrawFrames(app, 1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  // The main window's rectangle as the X server has it.
  XBox Box() {
    XBox b;
    plattest::XWindowBox(main->GetNative()->GetX11WindowId(), &b);
    return b;
  }
  // The screen, written to the contact-sheet folder when one is asked for (LUMETRIX_CONTACT_SHEET).
  void Snap(const std::string& name) {
    const char* folder = std::getenv("LUMETRIX_CONTACT_SHEET");
    if (!folder || !*folder) return;
    int w = 0, h = 0;
    const auto pixels = plattest::XScreenShot(&w, &h);
    plattest::WritePng(std::string(folder) + "/" + name + ".png", pixels, w, h);
  }
  // xdotool run beside the loop (the window answers the desktop's hit test while it runs).
  void XdoAside(const std::string& args) {
    const std::string command = "xdotool " + args + " >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // The main window of the frame markup at (100, 100), 400x300, shown and seen.
  void OpenMain() {
    const std::string path = testing::TempDir() + "desktop-frame.xml";
    std::ofstream(path) << kFrameMarkup;
    main = Adopt(new CMyQulMainWindow());
    ASSERT_EQ(main->CreateMainWindow(app, SW_SHOW, plat::Utf8ToWide(path).c_str(), L"Lumetrix desktop frame",
                                     {100, 100, 500, 400}, nullptr, 1),
              1);
    ASSERT_EQ(main->BindCaptionButton("Dpl_Title", kCaptionArea), 1);
    ASSERT_EQ(main->BindCaptionButton("Chk_Restore", kCaptionMaxRestore), 1);
    main->ShowWindow(SW_SHOW);
    ASSERT_TRUE(Pumped([&] {
      const XBox b = Box();
      return b.width == 400 && plattest::XScreenPixel(b.x + 200, b.y + 150) == kBody;
    })) << Box().x
        << "," << Box().y << " " << Box().width << "x" << Box().height;
  }

  plattest::DesktopSession session;
  std::unique_ptr<plat::WindowSystem> sdl;
  Application* app = nullptr;
  Ref<CMyQulMainWindow> main;
};

TEST_F(DesktopWindowDisplayTest, MaximisedFillsTheWorkAreaAndTheCaptionMovesAndMaximises) {
  Open(plattest::WindowManager::Openbox);
  if (HasFatalFailure() || IsSkipped()) return;
  OpenMain();
  if (HasFatalFailure()) return;
  plattest::XBox work;
  ASSERT_TRUE(plattest::XWorkArea(&work));
  EXPECT_EQ(work.height, 728);

  // Maximised: the work area, and the panel below it still on the screen.
  main->ShowWindow(SW_SHOWMAXIMIZED);
  EXPECT_TRUE(Pumped([&] {
    const XBox b = Box();
    return b.x == work.x && b.y == work.y && b.width == work.width && b.height == work.height;
  })) << Box().x
      << "," << Box().y << " " << Box().width << "x" << Box().height;
  EXPECT_TRUE(Pumped([&] { return plattest::XScreenPixel(500, 700) == kBody; }))
      << std::hex << plattest::XScreenPixel(500, 700);
  Snap("1-maximised");
  EXPECT_EQ(plattest::XScreenPixel(500, 750), kPanel);
  main->ShowWindow(SW_RESTORE);
  ASSERT_TRUE(Pumped([&] { return Box().width == 400 && Box().height == 300; }));

  // A drag of the caption moves the window with the pointer.
  const XBox before = Box();
  const int gx = before.x + 150, gy = before.y + 16;
  XdoAside("mousemove " + std::to_string(gx) + " " + std::to_string(gy) +
           " sleep 0.2 mousedown 1 sleep 0.2 " + "mousemove " + std::to_string(gx + 40) + " " +
           std::to_string(gy + 30) + " sleep 0.1 mousemove " + std::to_string(gx + 120) + " " +
           std::to_string(gy + 90) + " sleep 0.2 mouseup 1");
  EXPECT_TRUE(Pumped([&] {
    const XBox b = Box();
    return b.x == before.x + 120 && b.y == before.y + 90;
  })) << "from "
      << before.x << "," << before.y << " to " << Box().x << "," << Box().y;
  EXPECT_TRUE(Pumped([&] {
    const XBox b = Box();
    return plattest::XScreenPixel(b.x + 150, b.y + 16) == kTitle &&
           plattest::XScreenPixel(b.x + 200, b.y + 150) == kBody;
  }));
  Pumped([] { return false; }, 300);  // the button is up again

  // A double click on the caption maximises; another restores.
  const XBox moved = Box();
  const std::string at = std::to_string(moved.x + 150) + " " + std::to_string(moved.y + 16);
  XdoAside("mousemove " + at + " sleep 0.2 click --repeat 2 --delay 120 1");
  EXPECT_TRUE(Pumped([&] { return main->IsMaximized() == 1 && Box().height == work.height; }))
      << Box().width << "x" << Box().height;
  Pumped([] { return false; }, 600);
  XdoAside("mousemove 300 16 sleep 0.2 click --repeat 2 --delay 120 1");
  EXPECT_TRUE(Pumped([&] { return main->IsMaximized() == 0 && Box().width == 400 && Box().height == 300; }))
      << Box().width << "x" << Box().height;
  EXPECT_TRUE(Pumped([&] {
    const XBox b = Box();
    return plattest::XScreenPixel(b.x + 200, b.y + 150) == kBody;
  }));
}

// The file chooser (zenity) that the window asks for comes up transient for it, above it, and is seen.
TEST_F(DesktopWindowDisplayTest, TheFileChooserIsTransientForTheWindowThatAskedForIt) {
  if (std::system("command -v zenity >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zenity";
  Open(plattest::WindowManager::Openbox);
  if (HasFatalFailure() || IsSkipped()) return;
  OpenMain();
  if (HasFatalFailure()) return;
  main->ShowWindow(SW_SHOWMAXIMIZED);
  const uint64_t mainId = main->GetNative()->GetX11WindowId();
  ASSERT_TRUE(Pumped([&] { return sdl->GetFocus() == main->GetNative(); }));
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("GDK_BACKEND", "x11", 1);
  std::thread chooser([] {
    std::vector<std::wstring> files;
    MyApp::ShowOpenFileDialog({{L"Photos", L"*.jpg"}}, L"/tmp", nullptr, files);
  });
  std::string zid;
  const bool shown = Pumped(
      [&] {
        zid = ShellOutput("xdotool search --onlyvisible --class zenity 2>/dev/null | head -1");
        return !zid.empty();
      },
      15000);
  if (shown) {
    const uint64_t id = std::stoull(zid);
    // The chooser's window is made transient for ours as it appears: a moment after it is mapped.
    EXPECT_TRUE(Pumped([&] { return plattest::XTransientFor(id) == mainId; })) << ShellOutput(
        "for w in $(xdotool search --onlyvisible --class zenity); do xprop -id $w WM_TRANSIENT_FOR WM_NAME "
        "_NET_WM_WINDOW_TYPE; xwininfo -id $w | grep -E 'Width|Height|Map'; done");
    EXPECT_TRUE(Pumped([&] { return plattest::XStackedAbove(id, mainId); }));
    XBox box;
    EXPECT_TRUE(plattest::XWindowBox(id, &box));
    EXPECT_TRUE(Pumped(
        [&] { return plattest::XScreenPixel(box.x + box.width / 2, box.y + box.height / 2) != kBody; }));
    Snap("3-chooser-over-maximised");
    Xdo("key --window " + zid + " Escape");
  }
  EXPECT_TRUE(shown) << "zenity never showed";
  if (!Pumped([&] { return ShellOutput("xdotool search --onlyvisible --class zenity 2>/dev/null").empty(); },
              5000))
    Xdo("windowkill " + zid);
  chooser.join();
}

// Under metacity too (on a screen without panels, where a maximised window covers the whole screen and
// metacity takes it for a full-screen one), maximised fills the work area, and restored the window is
// whole on the screen again: its body where it was, the desktop around it.
TEST_F(DesktopWindowDisplayTest, UnderMetacityMaximiseAndRestoreShowTheWholeWindow) {
  Open(plattest::WindowManager::Metacity, false);
  if (HasFatalFailure() || IsSkipped()) return;
  OpenMain();
  if (HasFatalFailure()) return;
  plattest::XBox work;
  ASSERT_TRUE(plattest::XWorkArea(&work));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    main->ShowWindow(SW_SHOWMAXIMIZED);
    EXPECT_TRUE(Pumped([&] {
      const XBox b = Box();
      return b.width == work.width && b.height == work.height &&
             plattest::XScreenPixel(work.x + work.width / 2, work.y + work.height - 20) == kBody;
    })) << Box().width
        << "x" << Box().height;
    if (round == 0) Snap("4-metacity-maximised");
    main->ShowWindow(SW_RESTORE);
    EXPECT_TRUE(Pumped([&] {
      const XBox b = Box();
      return b.width == 400 && b.height == 300 && plattest::XScreenPixel(b.x + 200, b.y + 150) == kBody &&
             plattest::XScreenPixel(b.x + 200, b.y + 16) == kTitle &&
             plattest::XScreenPixel(b.x + 600 < 1024 ? b.x + 600 : b.x - 100, b.y + 150) != kBody;
    })) << Box().x
        << "," << Box().y << " " << Box().width << "x" << Box().height;
    if (round == 0) Snap("5-metacity-restored");
  }
  // A window that opened as large as the screen: restored to a smaller rectangle, it is that rectangle
  // on the screen, not the full window with a cut-down picture.
  main->CloseMainWindow(1);
  main = nullptr;
  const std::string path = testing::TempDir() + "desktop-frame.xml";
  main = Adopt(new CMyQulMainWindow());
  ASSERT_EQ(main->CreateMainWindow(app, SW_SHOW, plat::Utf8ToWide(path).c_str(), L"Lumetrix desktop frame",
                                   {0, 0, work.width, work.height}, nullptr, 1),
            1);
  ASSERT_EQ(main->BindCaptionButton("Dpl_Title", kCaptionArea), 1);
  main->ShowWindow(SW_SHOWMAXIMIZED);
  ASSERT_TRUE(Pumped([&] { return Box().width == work.width && Box().height == work.height; }));
  Pumped([] { return false; }, 500);  // the manager's own state arrives
  main->SetRestoredRect({100, 100, 500, 400});
  main->ShowWindow(SW_RESTORE);
  EXPECT_TRUE(Pumped([&] {
    const XBox b = Box();
    return b.x == 100 && b.y == 100 && b.width == 400 && b.height == 300 &&
           plattest::XScreenPixel(300, 250) == kBody && plattest::XScreenPixel(700, 250) != kBody;
  })) << Box().x
      << "," << Box().y << " " << Box().width << "x" << Box().height;
  Snap("6-metacity-restored-from-full");
}

}  // namespace
}  // namespace apptest
