/*
 * Drives window tests from within their message loops: Script hooks the host's idle callback, and
 * its steps inject input through the scripted screen. CentreOf turns an element's layout position
 * into the screen pixels ClickAt takes.
 */
#include "app/window/tests/WindowFixture.h"

#include "platform/Text.h"
#include "ui/window/Element.h"

namespace apptest {

std::wstring UiFile(const char* name) {
  return plat::Utf8ToWide(std::string(LUMETRIX_UI_DIR) + "/" + name);
}

void AppWindowTest::SetUp() {
  ShutdownFramework();
  InitMarkupFramework();
  UiWindowTest::SetUp();
  owner = NewWindow(800, 600, 200, 150);
  screen.SetFocus(owner->GetHwnd());
}

void AppWindowTest::TearDown() {
  // The callback captures this test, so it is dropped before the base teardown.
  host.onIdle = nullptr;
  ResetDoubleClickState();
  UiWindowTest::TearDown();
}

void AppWindowTest::Frames(int count) {
  for (int i = 0; i < count; ++i) Settle();
}

void AppWindowTest::Script(std::vector<std::function<void()>> steps) {
  steps_ = std::move(steps);
  stepsRun = 0;
  host.onIdle = [this] {
    Frames();
    if (stepsRun >= steps_.size()) return false;
    // The count moves on before the step runs, so a step that opens a nested modal loop re-enters
    // here at the next step.
    steps_[stepsRun++]();
    screen.PumpEvents();
    return true;
  };
}

void AppWindowTest::ClickAt(int32_t sx, int32_t sy) {
  screen.MoveMouse(sx, sy);
  screen.PumpEvents();
  screen.PressButton(0);
  screen.PumpEvents();
  screen.ReleaseButton(0);
  screen.PumpEvents();
}

void AppWindowTest::Key(uint32_t vk) {
  screen.KeyDown(vk);
  screen.PumpEvents();
  screen.KeyUp(vk);
  screen.PumpEvents();
}

void AppWindowTest::CentreOf(MyApp::CMyQulWindow* window, const char* name, int32_t* sx, int32_t* sy) {
  *sx = *sy = -1;
  // An unknown name leaves both outputs at -1.
  Element* e = MyApp::FindElementByName(window->GetContent(), name);
  if (!e) return;
  const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
  const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
  // Window left 100, element at 300, width 32: x = 100 + 300 + 16 = 416.
  const MyApp::ScreenRect r = window->GetWindowRect();
  *sx = r.left + static_cast<int32_t>(tl.x + size.x / 2);
  *sy = r.top + static_cast<int32_t>(tl.y + size.y / 2);
}

}  // namespace apptest
