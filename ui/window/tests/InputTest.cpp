// Scripted input on an element tree in a 400x300 headless window, checked against the log of routed
// events.

#include <algorithm>
#include <functional>

#include "ui/window/GestureTracker.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

class InputTest : public UiWindowTest {
 protected:
  void SetUp() override {
    UiWindowTest::SetUp();
    window = NewWindow();
    root = Make<LogPanel>(&log, "root");
    a = Make<LogElement>(&log, "a", kTouchDoubleClick);
    b = Make<LogElement>(&log, "b", kTouchDoubleClick);
    PlaceAt(a.Get(), 20, 20, 100, 100);
    PlaceAt(b.Get(), 200, 20, 100, 100);
    b->SetFocusable(1);
    root->InsertChild(-1, a.Get());
    root->InsertChild(-1, b.Get());
    window->SetContent(root.Get(), 1);
    Settle();
  }
  void TearDown() override {
    a = nullptr;
    b = nullptr;
    root = nullptr;
    UiWindowTest::TearDown();
  }
  // The log without the events the test does not look at.
  std::vector<std::string> Only(std::initializer_list<const char*> kinds) const {
    std::vector<std::string> out;
    for (const auto& entry : log)
      for (const char* k : kinds)
        if (entry.size() > std::strlen(k) &&
            entry.compare(entry.size() - std::strlen(k), std::string::npos, k) == 0 &&
            entry[entry.size() - std::strlen(k) - 1] == ':')
          out.push_back(entry);
    return out;
  }

  Window* window = nullptr;
  std::vector<std::string> log;
  Ref<LogPanel> root;
  Ref<LogElement> a, b;
};

TEST_F(InputTest, WindowClientAreaIsTheRequestedSizeAndTheTreeIsLaidOutInIt) {
  int32_t l = 0, t = 0, r = 0, btm = 0;
  window->GetClientRect(&l, &t, &r, &btm);
  EXPECT_EQ(r - l, 400);
  EXPECT_EQ(btm - t, 300);
  EXPECT_EQ(root->GetActualWidth(), 400);
  EXPECT_EQ(root->GetActualHeight(), 300);
  EXPECT_EQ(b->GetActualX(), 200);
  EXPECT_EQ(b->GetActualY(), 20);
}

TEST_F(InputTest, APressBeforeTheFirstFrameFindsTheContentLaidOut) {
  // New content, given to the window and pressed before any frame ran its layout (a stalled start).
  std::vector<std::string> fresh;
  auto panel = Make<LogPanel>(&fresh, "panel");
  auto c = Make<LogElement>(&fresh, "c", kTouchDoubleClick);
  PlaceAt(c.Get(), 60, 40, 80, 60);
  panel->InsertChild(-1, c.Get());
  window->SetContent(panel.Get(), 0);
  window->OnPointerDown(-1, DPOINT{90, 70}, 0, 0);
  window->OnPointerUp(-1, DPOINT{90, 70}, 0, 0);
  EXPECT_NE(std::find(fresh.begin(), fresh.end(), "c:TouchDown"), fresh.end());
  EXPECT_EQ(c->GetActualX(), 60);
  window->SetContent(root.Get(), 0);
  c = nullptr;
  Object::Dispose(panel.Detach());
}

TEST_F(InputTest, ScriptedInputRoutesTheExpectedEvents) {
  MoveTo(50, 50);   // over a
  MoveTo(250, 50);  // from a to b
  Click(250, 50);   // press and release on b
  clock.Advance(100);
  Click(250.5, 50);  // a second press within the double-click time: a double click, no TouchDown
  screen.KeyDown('A');
  screen.PumpEvents();
  screen.KeyDown(plat::VK_F1, /*alt=*/true);
  screen.PumpEvents();

  const std::vector<std::string> expected = {
      "a:MouseEnter",    "root:MouseEnter",    "a:MouseLeave",   "root:MouseLeave", "b:MouseEnter",
      "root:MouseEnter", "b:TouchDown",        "root:TouchDown", "b:TouchUp",       "root:TouchUp",
      "b:DoubleClicked", "root:DoubleClicked", "b:KeyDown",      "b:SysKeyDown",    "root:KeyDown",
      "root:SysKeyDown", "b:SysKeyDown",       "root:SysKeyDown"};
  EXPECT_EQ(
      Only({"MouseEnter", "MouseLeave", "TouchDown", "TouchUp", "DoubleClicked", "KeyDown", "SysKeyDown"}),
      expected);
  EXPECT_EQ(app->GetFocusedElement(), b.Get());
  EXPECT_EQ(app->GetMouseOverElement(), b.Get());
  EXPECT_EQ(app->GetCaptureCount(), 0);
}

TEST_F(InputTest, PositionsAreClientPixelsAtAnyDisplayScale) {
  app->SetOption(kOptionUnitScale, 0);
  app->GetRenderThread().SetScale(1.5, 1.5);
  window->UpdateLayout();
  root->InvalidateRenderTree();
  Settle();
  // b's layout rectangle (200, 20, 100, 100) is (300, 30, 150, 150) in pixels.
  Click(320, 60);
  ASSERT_FALSE(b->positions.empty());
  EXPECT_EQ(b->positions.front().x, 320);
  EXPECT_EQ(b->positions.front().y, 60);
  EXPECT_EQ(Only({"TouchDown"}).front(), "b:TouchDown");
}

TEST_F(InputTest, MousePressedOnOneElementPinsTheHoverUntilTheNextMove) {
  MoveTo(50, 50);
  screen.PressButton(0);
  screen.PumpEvents();
  MoveTo(250, 50);  // dragged over b: b does not become the hover element while the button is down
  EXPECT_EQ(app->GetMouseOverElement(), nullptr);
  screen.ReleaseButton(0);
  screen.PumpEvents();
  EXPECT_EQ(app->GetMouseOverElement(), nullptr);  // nor at the release itself
  MoveTo(251, 50);
  EXPECT_EQ(app->GetMouseOverElement(), b.Get());
}

TEST_F(InputTest, CapturedMoveAtAnUnchangedPositionRaisesNoTouchMove) {
  MoveTo(50, 50);
  screen.PressButton(0);
  screen.PumpEvents();
  MoveTo(60, 50);
  MoveTo(60, 50);
  screen.ReleaseButton(0);
  screen.PumpEvents();
  EXPECT_EQ(Only({"TouchMove"}), (std::vector<std::string>{"a:TouchMove", "root:TouchMove"}));
}

TEST_F(InputTest, PressOnAnElementThatDoesNotAnswerReachesOnlyThePreEventFilters) {
  auto quiet = Own<LogElement>(&log, "quiet", 0);
  PlaceAt(quiet.Get(), 20, 150, 50, 50);
  root->InsertChild(-1, quiet.Get());
  Settle();
  static int filtered = 0;
  filtered = 0;
  CallbackEntry filter{quiet.Get(), [](Object*, EventManager*, EventArgs* args) {
                         auto* pre = static_cast<PreEventsArgs*>(args);
                         if (pre->GetEventArgs()->GetEventId() == kEventTouchDown) ++filtered;
                       }};
  app->AddPreEventFilter(&filter);
  Click(30, 160);
  EXPECT_EQ(filtered, 1);
  EXPECT_TRUE(Only({"TouchDown"}).empty());
  app->RemovePreEventFilter(&filter);
}

TEST_F(InputTest, DoubleClickNeedsTheSameElementCloseInTimeAndPlace) {
  struct Case {
    const char* what;
    double secondX;
    uint64_t advanceMs;
    bool doubleClick;
  };
  const Case cases[] = {
      {"1 px apart, 100 ms", 251, 100, true},
      {"2 px apart (the mouse's tolerance)", 252, 100, false},
      {"after the double-click time", 250, 600, false},
      {"on another element", 50, 100, false},
  };
  for (const Case& c : cases) {
    log.clear();
    ResetDoubleClickState();
    clock.Advance(1000);
    Click(250, 50);
    clock.Advance(c.advanceMs);
    Click(c.secondX, 50);
    EXPECT_EQ(!Only({"DoubleClicked"}).empty(), c.doubleClick) << c.what;
  }
}

TEST_F(InputTest, AnElementWithoutTheDoubleClickBitGetsTwoPresses) {
  auto plain = Own<LogElement>(&log, "plain", kTouchAnyContacts);
  PlaceAt(plain.Get(), 20, 150, 50, 50);
  root->InsertChild(-1, plain.Get());
  Settle();
  Click(30, 160);
  Click(30, 160);
  EXPECT_EQ(Only({"TouchDown"}), (std::vector<std::string>{"plain:TouchDown", "root:TouchDown",
                                                           "plain:TouchDown", "root:TouchDown"}));
}

TEST_F(InputTest, TouchDownOnANonFocusableChildFocusesTheFocusableAncestor) {
  root->SetFocusable(1);
  Click(50, 50);  // a is not focusable
  EXPECT_EQ(app->GetFocusedElement(), root.Get());
  EXPECT_TRUE(root->IsFocused());
}

TEST_F(InputTest, CaptureLostReleasesPressedPointersAtTheirLastPoint) {
  MoveTo(50, 50);
  screen.PressButton(0);
  screen.PumpEvents();
  MoveTo(70, 60);
  window->OnCaptureLost();
  EXPECT_EQ(app->GetCaptureCount(), 0);
  ASSERT_EQ(Only({"TouchUp"}).front(), "a:TouchUp");
  EXPECT_EQ(a->positions.back().x, 70);
  EXPECT_EQ(a->positions.back().y, 60);
}

// A press whose release never comes back to the window (the window was hidden under the button, or
// a modal dialog disabled it: the desktop gives the release to another window) ends there, as a
// release would: the element that held it lets go, and the next click anywhere is taken.
TEST_F(InputTest, APressLeftOpenWhenItsWindowIsHiddenOrDisabledEndsThere) {
  struct Case {
    const char* what;
    std::function<void()> cut;      // between the press and the lost release
    std::function<void()> restore;  // after it
  };
  Window* dialog = nullptr;
  Ref<LogPanel> dialogPanel;
  Ref<LogElement> button;
  const Case cases[] = {
      {"hidden and shown again", [&] { window->Show(0); }, [&] { window->Show(1); }},
      {"disabled for a modal dialog and enabled again", [&] { window->EnableWindow(0); },
       [&] { window->EnableWindow(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    MoveTo(50, 50);
    screen.PressButton(0);
    screen.PumpEvents();
    MoveTo(60, 55);  // a drag on a (a pan of the photo, say)
    ASSERT_EQ(app->GetCaptureElement(-1), a.Get());
    c.cut();
    EXPECT_EQ(app->GetCaptureCount(), 0) << "the press ended with its window";
    EXPECT_EQ(app->GetPressedOnElement(-1), nullptr);
    EXPECT_EQ(screen.GetCapture(), nullptr) << "the pointer is free for the other windows";
    EXPECT_EQ(Only({"TouchUp"}), (std::vector<std::string>{"a:TouchUp", "root:TouchUp"}));
    // While the window is off, a dialog over it takes its clicks.
    if (!dialog) {
      dialog = NewWindow(200, 100, 600, 500);
      dialogPanel = Make<LogPanel>(&log, "dialog");
      button = Make<LogElement>(&log, "ok", kTouchDoubleClick);
      PlaceAt(button.Get(), 0, 0, 200, 100);
      dialogPanel->InsertChild(-1, button.Get());
      dialog->SetContent(dialogPanel.Get(), 1);
      Settle();
    }
    dialog->Show(1);
    log.clear();
    screen.MoveMouse(650, 550);
    screen.PumpEvents();
    screen.PressButton(0);
    screen.PumpEvents();
    screen.ReleaseButton(0);  // the lost release of the first press has no window to go to any more
    screen.PumpEvents();
    EXPECT_EQ(Only({"TouchDown"}), (std::vector<std::string>{"ok:TouchDown", "dialog:TouchDown"}));
    dialog->Show(0);
    c.restore();
    Settle();
    log.clear();
    MoveTo(250, 50);
    EXPECT_TRUE(Only({"TouchMove"}).empty()) << "no drag goes on without the button";
    Click(250, 50);
    EXPECT_EQ(Only({"TouchDown", "TouchUp"}),
              (std::vector<std::string>{"b:TouchDown", "root:TouchDown", "b:TouchUp", "root:TouchUp"}));
    EXPECT_EQ(app->GetCaptureCount(), 0);
  }
  dialog->SetContent(nullptr, 0);
  button = nullptr;
  Object::Dispose(dialogPanel.Detach());
}

TEST_F(InputTest, ADestroyedElementLeavesNoTrackerOrStateBehind) {
  MoveTo(50, 50);
  screen.PressButton(0);
  screen.PumpEvents();
  ASSERT_NE(a->GetGestureTracker(), nullptr);
  ASSERT_EQ(app->GetCaptureElement(-1), a.Get());
  root->RemoveChild(a.Get());
  Object::Dispose(a.Detach());
  EXPECT_EQ(app->GetCaptureElement(-1), nullptr);
  EXPECT_EQ(app->GetPressedOnElement(-1), nullptr);
  EXPECT_EQ(app->GetMouseOverElement(), nullptr);
  screen.ReleaseButton(0);  // the release finds nothing to route to
  screen.PumpEvents();
  EXPECT_TRUE(Only({"TouchUp"}).empty());
}

TEST_F(InputTest, WheelGoesToTheElementUnderTheCursor) {
  MoveTo(250, 50);
  screen.Wheel(1);
  screen.PumpEvents();
  EXPECT_EQ(Only({"MouseWheel"}).front(), "b:MouseWheel");
  EXPECT_EQ(b->positions.back().x, 250);
}

TEST_F(InputTest, KeysGoOnlyToAnEnabledFocusedElement) {
  Click(250, 50);
  ASSERT_EQ(app->GetFocusedElement(), b.Get());
  b->SetEnable(0);
  Settle();
  screen.KeyDown('A');
  screen.PumpEvents();
  EXPECT_TRUE(Only({"KeyDown"}).empty());
}

}  // namespace
}  // namespace uiwin
