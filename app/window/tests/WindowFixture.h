#pragma once
// The headless bench of the application's window tests: the UI framework with every markup class on
// the headless window system (scripted 1280x1024 screen, manual clock, the test's own message host),
// the program folder's markup under data/UI, an owner window, and a modal-loop driver: each time the
// loop waits for a message, the next step of the test's script runs (inject a key, click a button).

#include <functional>
#include <string>
#include <vector>

#include "app/window/MyQulDlg.h"
#include "ui/markup/ElementFactories.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace apptest {

using namespace uiwin;

// The markup file's full path under data/UI.
std::wstring UiFile(const char* name);

class AppWindowTest : public UiWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs the steps one per idle wait of the loops (layout settles before each); returns false to the
  // loop when they are used up, so a loop that never ends fails instead of hanging.
  void Script(std::vector<std::function<void()>> steps);
  // Layout passes until nothing is queued (integrate notifications included).
  void Frames(int count = 3);
  // Injected input on screen pixels.
  void ClickAt(int32_t sx, int32_t sy);
  void Key(uint32_t vk);
  // The centre of an element of a window in screen pixels.
  static void CentreOf(MyApp::CMyQulWindow* window, const char* name, int32_t* sx, int32_t* sy);

  Window* owner = nullptr;
  size_t stepsRun = 0;

 private:
  std::vector<std::function<void()>> steps_;
};

}  // namespace apptest
