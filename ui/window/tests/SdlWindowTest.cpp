// A real SDL window (under Xvfb in CI): its client area is exactly the requested size and SDL input
// events reach its elements. Skips when no display can be opened.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/Touch.h"
#include "ui/window/tests/UiWindowFixture.h"
#include "ui/window/tests/XDrive.h"

namespace uiwin {
namespace {

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    plat::SetWindowSystem(sdl.get());
    app = CreateApplication();
    ASSERT_NE(app, nullptr);
    app->SetOption(kOptionUnitScale, 1);
  }
  void TearDown() override {
    if (window) Object::Dispose(window.Detach());
    if (app) Object::Dispose(app);
    plat::SetWindowSystem(nullptr);
    sdl.reset();
  }
  // Pumps SDL events and the UI thread's messages (the application's own loop) until `done` or about
  // two seconds of real time pass.
  template <class Done>
  bool PumpUntil(Done done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      sdl->PumpEvents();
      plat::MSG m;
      while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
      plat::Sleep(10);
    }
    return done();
  }

  std::unique_ptr<plat::WindowSystem> sdl;
  Application* app = nullptr;
  Ref<Window> window;
};

TEST_F(SdlWindowTest, ClientAreaIsExactly400By300AndInputReachesElements) {
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix display test", 100, 100, 400, 300, nullptr, &w);
  ASSERT_NE(w, nullptr);
  window = Adopt(w);
  ASSERT_NE(w->GetHwnd(), nullptr);
  std::vector<std::string> log;
  auto root = Own<LogElement>(&log, "root", kTouchAnyContacts);
  w->SetContent(root.Get(), 1);
  PumpUntil([] { return false; });  // let the window manager settle
  int32_t cw = 0, ch = 0;
  w->GetHwnd()->GetClientSize(&cw, &ch);
  EXPECT_EQ(cw, 400);
  EXPECT_EQ(ch, 300);
  int32_t l = 0, t = 0, r = 0, b = 0;
  w->GetClientRect(&l, &t, &r, &b);
  EXPECT_EQ(r - l, 400);
  EXPECT_EQ(b - t, 300);

  // Button events put into SDL's own queue travel through the window system to the element.
  for (int i = 0; i < 10; ++i) app->GetElementUpdateQueues()->RunUpdatePass();
  ASSERT_EQ(root->GetActualWidth(), 400);
  ASSERT_TRUE(sdl->PushNativeButton(w->GetHwnd(), 0, true, 120, 80));
  ASSERT_TRUE(sdl->PushNativeButton(w->GetHwnd(), 0, false, 120, 80));
  EXPECT_TRUE(PumpUntil([&] { return log.size() >= 2; }));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "root:TouchDown");
  EXPECT_EQ(log[1], "root:TouchUp");
  ASSERT_FALSE(root->positions.empty());
  EXPECT_EQ(root->positions[0].x, 120);
  EXPECT_EQ(root->positions[0].y, 80);
  Object::Dispose(root.Detach());
}

// The client sizes of the WM_SIZE messages a window's procedure saw, as "WxH".
std::vector<std::string> g_sizes;
int64_t LogSizes(Window*, uint32_t message, uint64_t, int64_t lParam, int32_t* handled) {
  *handled = 0;
  if (message == plat::WM_SIZE)
    g_sizes.push_back(std::to_string(plat::PointX(lParam)) + "x" + std::to_string(plat::PointY(lParam)));
  return 0;
}

// The size hints the window gives the window manager, as xprop prints them.
std::string SizeHints(const std::string& xid) {
  std::string out;
  if (FILE* p = popen(("xprop -id " + xid + " WM_NORMAL_HINTS 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

// A window the user may size follows a resize through the X server, as a window manager would make it,
// and keeps its minimum size; its size hints tell the window manager that minimum and no maximum of it,
// while a fixed window asks for exactly its size.
TEST_F(SdlWindowTest, AResizableWindowFollowsTheXServersResizeAndKeepsItsMinimum) {
  if (!HaveXdotool()) GTEST_SKIP() << "no xdotool";
  const bool xprop = std::system("command -v xprop >/dev/null 2>&1") == 0;
  for (const bool resizable : {true, false}) {
    SCOPED_TRACE(resizable ? "resizable" : "fixed");
    g_sizes.clear();
    Window* w = nullptr;
    // A top-level window that draws its own frame, as the program's main window and dialogs are.
    const std::string title = resizable ? "Lumetrix resizable window" : "Lumetrix fixed window";
    app->CreateWindow(plat::WS_POPUP, 0, plat::Utf8ToWide(title).c_str(), 100, 100, 400, 300, nullptr, &w);
    ASSERT_NE(w, nullptr);
    window = Adopt(w);
    plat::NativeWindow* n = w->GetHwnd();
    ASSERT_NE(n, nullptr);
    w->SetMessageCallback(&LogSizes);
    std::vector<std::string> log;
    auto root = Own<LogElement>(&log, "root");
    w->SetContent(root.Get(), 1);
    n->SetMinimumClientSize(300, 200);
    EXPECT_TRUE(n->SetResizable(resizable));
    n->Show(true);
    // The window's X window, which SDL names when the window is made.
    const std::string xid = XWindowOf(n, title);
    ASSERT_FALSE(xid.empty()) << "no X window named " << title;
    if (xprop) {
      const std::string hints = SizeHints(xid);
      if (resizable) {
        EXPECT_NE(hints.find("minimum size: 300 by 200"), std::string::npos) << hints;
        EXPECT_EQ(hints.find("maximum size: 400 by 300"), std::string::npos) << hints;
        EXPECT_EQ(hints.find("maximum size: 300 by 200"), std::string::npos) << hints;
      } else {
        EXPECT_NE(hints.find("minimum size: 400 by 300"), std::string::npos) << hints;
        EXPECT_NE(hints.find("maximum size: 400 by 300"), std::string::npos) << hints;
      }
    }
    if (!resizable) {
      Object::Dispose(root.Detach());
      Object::Dispose(window.Detach());
      continue;
    }
    auto sized = [&](int32_t width, int32_t height) {
      const std::string size = std::to_string(width) + "x" + std::to_string(height);
      return PumpUntil([&] {
        app->GetElementUpdateQueues()->RunUpdatePass();
        int32_t cw = 0, ch = 0;
        n->GetClientSize(&cw, &ch);
        return cw == width && ch == height && !g_sizes.empty() && g_sizes.back() == size &&
               root->GetActualWidth() == width && root->GetActualHeight() == height;
      });
    };
    Xdo("windowsize --sync " + xid + " 520 410");
    EXPECT_TRUE(sized(520, 410)) << ::testing::PrintToString(g_sizes);
    // Smaller than the minimum: the window goes back to it, and no smaller size reaches the procedure.
    Xdo("windowsize " + xid + " 120 90");
    EXPECT_TRUE(sized(300, 200)) << ::testing::PrintToString(g_sizes);
    for (const std::string& s : g_sizes) EXPECT_NE(s, "120x90");
    Object::Dispose(root.Detach());
    Object::Dispose(window.Detach());
  }
}

// The window system closed and made again at once, as a program's later windows or a second test in one
// process do: with no other client the X server resets meanwhile and drops the new connection for a
// moment, and each window must still be an X window (only those can be shaped), not one that SDL made
// off screen.
TEST_F(SdlWindowTest, AWindowSystemMadeAgainAtOnceStillShowsItsWindowsOnTheXServer) {
  Object::Dispose(app);
  app = nullptr;
  for (int cycle = 0; cycle < 30; ++cycle) {
    SCOPED_TRACE(cycle);
    plat::SetWindowSystem(nullptr);
    sdl.reset();
    sdl = plat::CreateSdlWindowSystem();
    ASSERT_NE(sdl, nullptr);
    plat::SetWindowSystem(sdl.get());
    plat::NativeWindowDesc desc;
    desc.title = L"Lumetrix window made again";
    desc.width = 200;
    desc.height = 100;
    std::unique_ptr<plat::NativeWindow> n = sdl->CreateNativeWindow(desc);
    ASSERT_NE(n, nullptr);
    n->Show(true);
    EXPECT_TRUE(n->SetShape(nullptr, 0, 0));
  }
}

// The colour the X server has at a window's client point, as "#RRGGBB"; empty when it cannot be read.
std::string ScreenColour(const std::string& xid, int x, int y) {
  const std::string out = ShellOutput("import -window " + xid + " -crop 1x1+" + std::to_string(x) + "+" +
                                      std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
  const size_t hash = out.find(" #");
  return hash == std::string::npos ? std::string() : out.substr(hash + 1, 7);
}

// A frameless window that grows upwards (its top edge moved, its bottom kept, as a popup sliding in)
// shows its last frame from its new top edge until the program draws the next one, not the screen
// behind it above that frame. Nothing is drawn between the placement and the look.
TEST_F(SdlWindowTest, AFramelessWindowGrownUpwardsKeepsItsLastFrameAtItsTop) {
  if (!HaveXdotool() || std::system("command -v import >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs xdotool and ImageMagick";
  plat::NativeWindowDesc desc;
  desc.title = L"Lumetrix growing popup";
  desc.style = plat::WS_POPUP;
  desc.x = 300, desc.y = 400, desc.width = 60, desc.height = 20;
  std::unique_ptr<plat::NativeWindow> n = sdl->CreateNativeWindow(desc);
  ASSERT_NE(n, nullptr);
  n->Show(true);
  const std::string xid = XWindowOf(n.get(), "Lumetrix growing popup");
  ASSERT_FALSE(xid.empty());
  const std::vector<uint32_t> frame(60 * 20, 0xFF3366CCu);
  const auto present = [&] {
    return n->PresentPixels(reinterpret_cast<const uint8_t*>(frame.data()), 60 * 4, 0, 0, 60, 20);
  };
  // The frame is on the screen: a window manager or the map may wipe the first one (even after it
  // showed), and a present made while the window's surface is remade fails, so it is presented again
  // until two looks in a row find it.
  const auto shown = [&] {
    int looks = 0;
    return PumpUntil([&] {
      if (ScreenColour(xid, 5, 10) == "#3366CC") return ++looks >= 2;
      looks = 0;
      present();
      return false;
    });
  };
  const auto placed = [&](int32_t top, int32_t height) {
    const int32_t x = 300, y = top, w = 60, h = height;
    n->SetClientPlacement(&x, &y, &w, &h);
    const std::string want = "Height: " + std::to_string(height);
    std::string geometry;
    for (int i = 0; i < 200 && geometry.find(want) == std::string::npos; ++i) {
      if (i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      geometry = ShellOutput("xwininfo -id " + xid + " 2>/dev/null");
    }
    return geometry.find(want) != std::string::npos;
  };
  // The frame's top and last rows after the window grew by 10 rows upwards. What the server shows is
  // lost if anything else passes over the window meanwhile (nothing redraws it), so a look that misses
  // is made again from the start, up to three times; a build that drops the frame misses every time.
  std::string top, last;
  for (int attempt = 0; attempt < 3 && (top != "#3366CC" || last != "#3366CC"); ++attempt) {
    if (attempt) {
      ASSERT_TRUE(placed(400, 20));
    }
    ASSERT_TRUE(present());
    ASSERT_TRUE(shown());
    ASSERT_TRUE(placed(390, 30));
    top = ScreenColour(xid, 5, 0);    // the new top row: the frame's top row
    last = ScreenColour(xid, 5, 19);  // the frame's last row
  }
  EXPECT_EQ(top, "#3366CC");
  EXPECT_EQ(last, "#3366CC");
}

// Logs touch presses and releases with their contact and client position.
class FingerLog : public LogElement {
 public:
  explicit FingerLog(std::vector<std::string>* log)
      : LogElement(nullptr, "pad", kTouchAnyContacts), out_(log) {}
  void OnTouchDown(EventArgs* a) override { Touch("Down", a); }
  void OnTouchMove(EventArgs* a) override { Touch("Move", a); }
  void OnTouchUp(EventArgs* a) override { Touch("Up", a); }
  void OnSysBeginGesture(EventArgs* a) override { Touch("SysBegin", a); }
  void OnSysEndGesture(EventArgs* a) override { Touch("SysEnd", a); }
  void OnSysZoomGesture(EventArgs* a) override {
    auto* t = static_cast<TwoTouchEventArgs*>(a);
    out_->push_back("SysZoom " + std::to_string(static_cast<int>(t->distance)) + " first " +
                    std::to_string(static_cast<int>(t->firstDistance)));
  }

 private:
  void Touch(const char* what, EventArgs* a) {
    auto* t = static_cast<TouchEventArgs*>(a);
    out_->push_back(std::string(what) + " " + std::to_string(t->GetPointerId()) + "@" +
                    std::to_string(static_cast<int>(t->GetPosition().x)) + "," +
                    std::to_string(static_cast<int>(t->GetPosition().y)));
  }
  std::vector<std::string>* out_;
};

// A wake-up from another thread ends SDL's wait at once, but is not input that the loop would have to
// dispatch.
TEST_F(SdlWindowTest, AWakeUpEndsTheWaitButIsNoInput) {
  sdl->PumpEvents();
  const auto start = std::chrono::steady_clock::now();
  std::thread waker([&] {
    plat::Sleep(50);
    sdl->Wake();
  });
  EXPECT_FALSE(sdl->WaitEvents(5000));
  waker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_FALSE(sdl->WaitEvents(0));
}

TEST_F(SdlWindowTest, SdlFingerEventsReachElementsAsTouchContacts) {
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix touch test", 100, 100, 400, 300, nullptr, &w);
  ASSERT_NE(w, nullptr);
  window = Adopt(w);
  ASSERT_NE(w->GetHwnd(), nullptr);
  EXPECT_TRUE(w->GetHwnd()->IsTouchRegistered());
  std::vector<std::string> log;
  auto pad = Own<FingerLog>(&log);
  w->SetContent(pad.Get(), 1);
  PumpUntil([&] {
    app->GetElementUpdateQueues()->RunUpdatePass();
    return pad->GetActualWidth() == 400;
  });
  ASSERT_EQ(pad->GetActualWidth(), 400);
  // Two fingers: the first one down is the primary contact; each becomes a touch contact of its own,
  // forwarded from WM_TOUCH through the application's message window.
  ASSERT_TRUE(sdl->PushNativeFinger(w->GetHwnd(), 71, 0, 120, 80));
  ASSERT_TRUE(sdl->PushNativeFinger(w->GetHwnd(), 72, 0, 300, 200));
  ASSERT_TRUE(sdl->PushNativeFinger(w->GetHwnd(), 71, 1, 140, 90));
  ASSERT_TRUE(sdl->PushNativeFinger(w->GetHwnd(), 72, 2, 300, 200));
  ASSERT_TRUE(sdl->PushNativeFinger(w->GetHwnd(), 71, 2, 140, 90));
  EXPECT_TRUE(PumpUntil([&] { return log.size() >= 5; }));
  EXPECT_EQ(log, (std::vector<std::string>{"Down 1@120,80", "Down 2@300,200", "Move 1@140,90", "Up 2@300,200",
                                           "Up 1@140,90"}));
  EXPECT_EQ(plat::GetOpenTouchHandleCount(), 0u);
  Object::Dispose(pad.Detach());
}

// A window not registered for touch gets the touch screen's own gesture recognition as system gestures.
TEST_F(SdlWindowTest, SdlMultiGesturesReachAWindowWithoutTouchAsSystemGestures) {
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix gesture test", 100, 100, 400, 300, nullptr, &w);
  ASSERT_NE(w, nullptr);
  window = Adopt(w);
  ASSERT_NE(w->GetHwnd(), nullptr);
  ASSERT_TRUE(plat::UnregisterTouchWindow(w->GetHwnd()->GetHandle()));
  std::vector<std::string> log;
  auto pad = Own<FingerLog>(&log);
  w->SetContent(pad.Get(), 1);
  PumpUntil([&] {
    app->GetElementUpdateQueues()->RunUpdatePass();
    return pad->GetActualWidth() == 400;
  });
  plat::NativeWindow* n = w->GetHwnd();
  ASSERT_TRUE(sdl->PushNativeFinger(n, 81, 0, 100, 150));
  ASSERT_TRUE(sdl->PushNativeFinger(n, 82, 0, 300, 150));
  ASSERT_TRUE(sdl->PushNativeMultiGesture(n, 0, 0, 200, 150, 2));
  ASSERT_TRUE(sdl->PushNativeFinger(n, 82, 1, 320, 150));
  ASSERT_TRUE(sdl->PushNativeMultiGesture(n, 0, 20, 210, 150, 2));
  ASSERT_TRUE(sdl->PushNativeFinger(n, 82, 2, 320, 150));
  ASSERT_TRUE(sdl->PushNativeFinger(n, 81, 2, 100, 150));
  EXPECT_TRUE(PumpUntil([&] { return log.size() >= 3; }));
  // No touch contacts: the fingers' distance went from 200 to 220, which decides a zoom.
  EXPECT_EQ(log,
            (std::vector<std::string>{"SysBegin 0@200,150", "SysZoom 220 first 220", "SysEnd 0@210,150"}));
  EXPECT_EQ(plat::GetOpenTouchHandleCount(), 0u);
  Object::Dispose(pad.Detach());
}

}  // namespace
}  // namespace uiwin
