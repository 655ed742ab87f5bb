#pragma once
// The edit screen's test worlds, set up once for every test program that works on it: the headless
// bench (the main window's world on the headless screen with the edit screen installed, optionally
// with the program's side panel, and the shipped portrait opened from a folder of the test's own)
// and the same world in a real window on a drawing device, driven on the real clock.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/edit/KarvexEngine.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/panels/EditScreenSidePanel.h"
#include "app/view/ViewMgr.h"
#include "app/view/tests/EditScreenParts.h"
#include "platform/Text.h"
#include "ui/controls/ScrollBar.h"
#include "ui/core/EventArgs.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/XDrive.h"

namespace apptest {

// A copy of the shipped portrait as "shoot/a.jpg" in `folder`; the folder "shoot" is returned.
inline std::filesystem::path CopyPortrait(const std::filesystem::path& folder) {
  const std::filesystem::path shoot = folder / "shoot";
  std::filesystem::create_directories(shoot);
  std::filesystem::copy_file(std::string(LUMETRIX_DATA) + "/samples/grace_hopper.jpg", shoot / "a.jpg");
  return shoot;
}

// The headless edit screen: the main window at 1200 x 760 made and shown with the edit screen over
// the test's face detector and edit processor, the idle loop pumping the notifications.
class EditScreenTestBase : public MainWndTest, protected EditScreenParts {
 protected:
  // The first-run keys of "[GeneralSetting]" come in `generalKeys` ("Key=0\n" lines); with
  // `sidePanel` the frame makes the program's side panel. Check HasFatalFailure after it.
  void StartEditScreen(const std::string& generalKeys, MyApp::SidePanelFactory sidePanel = {}) {
    // The edit processor's Exit frees the engine's model data of the process; each test loads it.
    MyApp::CKarvexEngine::LoadEngineData(LUMETRIX_PROGRAM_BIN);
    UserConfig("[App]\nShowWindMax=0\nWindowL=0\nWindowR=1200\nWindowT=0\nWindowB=760\n[GeneralSetting]\n" +
               generalKeys);
    MakeManager();
    InstallEditScreen(*this, std::move(sidePanel));
    ASSERT_EQ(manager->CreateMainWnd(MyApp::SW_SHOWNORMAL, {}), 1);
    manager->ShowWindow(MyApp::SW_SHOWNORMAL);
    Frames();
    ASSERT_NE(frame, nullptr);
    host.onIdle = [this] {
      PumpNotifications();
      return true;
    };
  }
  // Opens the folder with the portrait copied into it; the test waits for what it needs.
  void OpenPortrait() {
    ASSERT_EQ(manager->OpenFiles({plat::Utf8ToWide(CopyPortrait(tmp.path()).string())}, 0), MyApp::S_OK);
  }

  void TearDown() override {
    host.onIdle = nullptr;
    // In the program's order: the main window closes first, so the edit screen no longer observes the
    // detector or the editor when the last notifications come (a face found late would otherwise ask
    // for an edit on a queue that is gone); then the workers finish before the sets and the engine go.
    CloseMainWnd();
    queues.Close();
    PumpNotifications();
    ExitEditScreen();
    CloseManager();
    ReleaseEditScreen();
    MainWndTest::TearDown();
  }

  MyApp::CMediaInfo* Current() { return CurrentPhoto(photos.Get()); }
  MyApp::CViewMgr* View() { return frame->GetViewMgr(); }
  // A finished drag of a slider: the thumb released at `value` (the test waits for the edit it asks).
  void ReleaseSliderAt(const char* name, int value) {
    auto* bar = dynamic_cast<PubQuillon::ScrollBar*>(Find(name));
    ASSERT_NE(bar, nullptr) << name;
    bar->SetValue(value);
    auto args = PubQuillon::Make<PubQuillon::ScrollEventArgs>(PubQuillon::kEventScroll, bar,
                                                              PubQuillon::kScrollDragEnd, double(value));
    bar->RaiseRoutedEvent(args.Get());
  }
};

// The edit screen in a real window: the main window on a device at a size, the edit screen with the
// program's side panel, and the test's loop on the real clock.
class EditScreenDisplayWorld : public MainWndWorld, protected EditScreenParts {
 protected:
  // The application on the device with `config` as the user configuration, the main window made,
  // shown and drawn, the edit screen in it; false when a step failed. `beforeWindow` runs once the
  // manager is there, before its window is made.
  bool StartEditScreen(PubQuillon::RenderThread::DeviceFactory factory, int32_t width, int32_t height,
                       const std::string& config, const std::function<void()>& beforeWindow = {}) {
    app = StartDisplayApp(*this, factory, width, height, config);
    if (!app) return false;
    MakeManager(app);
    InstallEditScreen(*this, MyApp::EditScreenSidePanelFactory());
    if (beforeWindow) beforeWindow();
    if (manager->CreateMainWnd(MyApp::SW_SHOWNORMAL, {}) != 1 || !frame) return false;
    manager->ShowWindow(MyApp::SW_SHOWNORMAL);
    uiwin::DrawFrames(app, 4);
    return true;
  }
  // The window system on the display, the markup framework and the world with the engine's files;
  // empty when it is made, else why a display test cannot run here (to skip with).
  std::string StartDisplayWorld() {
    if (!uiwin::HaveXdotool()) return "no xdotool";
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) return "no display (DISPLAY unset or no X server)";
    plat::SetWindowSystem(sdl.get());
    InitMarkupFramework();
    StartWorld();
    MyApp::CKarvexEngine::LoadEngineData(LUMETRIX_PROGRAM_BIN);
    return {};
  }
  void StopDisplayWorld() {
    CloseEditScreen();
    StopWorld();
    plat::SetWindowSystem(nullptr);
    sdl.reset();
  }
  // The edit screen and the main window gone, the application with them (the queues stay open for
  // the next device: they close once, with the world).
  void CloseEditScreen() {
    ExitEditScreen();
    PumpNotifications();
    CloseManager();
    ReleaseEditScreen();
    if (app) PubQuillon::Object::Dispose(app);
    app = nullptr;
    PubQuillon::RenderThread::SetDeviceFactory(nullptr);
  }
  // The test's loop on the real clock, until `done` or `turns` turns of about 5 ms; with `tickClocks`
  // each turn also ticks the application's clocks.
  bool Until(const std::function<bool()>& done, int turns, bool tickClocks = false) {
    for (int i = 0; i < turns; ++i) {
      PumpNotifications();
      sdl->PumpEvents();
      uiwin::RunDueThreadTimers();
      if (tickClocks) app->TickClocks();
      uiwin::DrawFrames(app, 1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  MyApp::CMediaInfo* Current() { return CurrentPhoto(photos.Get()); }
  MyApp::CViewMgr* View() { return frame ? frame->GetViewMgr() : nullptr; }

  std::unique_ptr<plat::WindowSystem> sdl;
  PubQuillon::Application* app = nullptr;
};

}  // namespace apptest
