// The program's native windows on a desktop with a window manager (openbox, started by the test on a
// server of its own) and without one: popups are transient for their owner with the window type of
// their kind and stacked above it, seen on the screen over a window that fills it; no window of ours is
// held above another program's; and an X error of ours (a message to a window already gone) is logged
// while the program goes on. Skips without Xvfb or openbox.

// GoogleTest before the X headers, whose macros (None, Bool) would break its own.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "platform/X11Desktop.h"
#include "platform/tests/DesktopSession.h"

namespace plattest {
namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class DesktopWmDisplayTest : public ::testing::Test {
 protected:
  void Open(WindowManager manager) {
    std::string why;
    if (!session.Start(manager, 1024, 768, &why)) GTEST_SKIP() << why;
    sdl = plat::CreateSdlWindowSystem();
    ASSERT_NE(sdl, nullptr);
    plat::SetWindowSystem(sdl.get());
  }
  void TearDown() override {
    windows.clear();
    plat::SetWindowSystem(nullptr);
    sdl.reset();
    session.Stop();
  }
  bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      sdl->PumpEvents();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  // A window of one colour, shown, and the colour on the screen at its centre.
  plat::NativeWindow* Make(const wchar_t* title, uint32_t style, uint32_t exStyle, plat::NativeWindow* owner,
                           int x, int y, int w, int h, uint32_t colour) {
    plat::NativeWindowDesc desc;
    desc.title = title;
    desc.style = style;
    desc.exStyle = exStyle;
    desc.owner = owner;
    desc.x = x, desc.y = y, desc.width = w, desc.height = h;
    auto made = sdl->CreateNativeWindow(desc);
    if (!made) return nullptr;
    made->Show(true);
    colours.push_back(colour);
    windows.push_back(std::move(made));
    return windows.back().get();
  }
  // Presents the window's colour until the screen shows it at the point (a manager may wipe a window's
  // first frames as it maps it).
  bool Seen(plat::NativeWindow* w, int sx, int sy) {
    size_t i = 0;
    while (i < windows.size() && windows[i].get() != w) ++i;
    const uint32_t colour = colours[i];
    return PumpUntil([&] {
      int32_t cw = 0, ch = 0;
      w->GetClientSize(&cw, &ch);
      std::vector<uint32_t> frame(static_cast<size_t>(cw) * static_cast<size_t>(ch), 0xFF000000u | colour);
      w->PresentPixels(reinterpret_cast<const uint8_t*>(frame.data()), cw * 4, 0, 0, cw, ch);
      return XScreenPixel(sx, sy) == static_cast<long>(colour);
    });
  }
  // The main window filling the screen and a dialog of its own over it, both seen.
  void MakeMainWithDialog(plat::NativeWindow** main, plat::NativeWindow** dialog) {
    *main = Make(L"Lumetrix main", plat::WS_POPUP, 0, nullptr, 0, 0, 1024, 768, 0x802020);
    ASSERT_NE(*main, nullptr);
    ASSERT_TRUE(Seen(*main, 500, 400));
    *dialog = Make(L"Lumetrix dialog", plat::WS_POPUP | 0x02000000u, plat::WS_EX_LAYERED, *main, 300, 250,
                   300, 150, 0x6020A0);
    ASSERT_NE(*dialog, nullptr);
    ASSERT_TRUE(Seen(*dialog, 450, 325));
  }
  bool Listed(uint64_t xid) {
    return PumpUntil([&] {
      const auto order = XStacking();
      return std::find(order.begin(), order.end(), xid) != order.end();
    });
  }

  // Another program's window on its connection, mapped and given the keyboard (as a GTK window takes
  // it); 0 when the server did not give it.
  Window OtherProgramsWindowWithKeyboard(Display* other, int x, int y) {
    const Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), x, y, 400, 300, 0, 0, 0);
    XMapWindow(other, w);
    XSync(other, False);
    const bool has = PumpUntil([&] {
      XSetInputFocus(other, w, RevertToParent, CurrentTime);
      XSync(other, False);
      return KeyboardOf(other) == w;
    });
    return has ? w : 0;
  }
  static Window KeyboardOf(Display* other) {
    Window held = 0;
    int revert = 0;
    XGetInputFocus(other, &held, &revert);
    return held;
  }

  DesktopSession session;
  std::unique_ptr<plat::WindowSystem> sdl;
  std::vector<std::unique_ptr<plat::NativeWindow>> windows;
  std::vector<uint32_t> colours;
};

constexpr uint32_t kMenuExStyle = 0x80088;  // layered, tool window, topmost: as the framework's popups ask

TEST_F(DesktopWmDisplayTest, PopupsStandAboveTheirOwnerAsTheirKindAndNothingOfOursAboveOtherPrograms) {
  Open(WindowManager::Openbox);
  // The main window draws its own frame (a popup without owner) and fills the screen, as maximised.
  plat::NativeWindow* main = Make(L"Lumetrix main", plat::WS_POPUP, 0, nullptr, 0, 0, 1024, 768, 0x802020);
  ASSERT_NE(main, nullptr);
  const uint64_t mainId = main->GetX11WindowId();
  ASSERT_TRUE(Listed(mainId));
  ASSERT_TRUE(Seen(main, 500, 400));
  EXPECT_FALSE(Contains(XAtomList(mainId, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"));

  struct Kind {
    const wchar_t* title;
    uint32_t style, exStyle;
    const char* type;
    uint32_t colour;
  } kinds[] = {
      {L"", plat::WS_POPUP, kMenuExStyle, "_NET_WM_WINDOW_TYPE_POPUP_MENU", 0x20A040},
      {L"QulComboDDList", plat::WS_POPUP, kMenuExStyle, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", 0x2040C0},
      {L"ToolTips", plat::WS_POPUP | plat::WS_DISABLED, kMenuExStyle, "_NET_WM_WINDOW_TYPE_TOOLTIP",
       0xC0C020},
      {L"Lumetrix dialog", plat::WS_POPUP | 0x02000000u, plat::WS_EX_LAYERED, "_NET_WM_WINDOW_TYPE_DIALOG",
       0x6020A0},
  };
  int x = 40;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.type);
    plat::NativeWindow* popup = Make(k.title, k.style, k.exStyle, main, x, 100, 160, 120, k.colour);
    ASSERT_NE(popup, nullptr);
    const uint64_t id = popup->GetX11WindowId();
    EXPECT_EQ(XTransientFor(id), mainId);
    EXPECT_EQ(XAtomList(id, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{k.type});
    EXPECT_FALSE(Contains(XAtomList(id, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"));
    // Over the window that fills the screen, the popup is what the user sees.
    EXPECT_TRUE(Seen(popup, x + 80, 160));
    if (Listed(id)) {
      EXPECT_TRUE(XStackedAbove(id, mainId));
    }
    x += 200;
  }
  for (size_t i = 1; i < windows.size(); ++i) windows[i]->Show(false);

  // Another program's window (a file chooser) opened over ours comes up above it and is seen.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XSetWindowAttributes a;
  a.background_pixel = 0x30C0C0;
  const Window chooser = XCreateWindow(other, DefaultRootWindow(other), 300, 250, 400, 300, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWBackPixel, &a);
  XStoreName(other, chooser, "another program");
  XMapWindow(other, chooser);
  XSync(other, False);
  EXPECT_TRUE(PumpUntil([&] { return XStackedAbove(chooser, mainId); }));
  XBox box;
  ASSERT_TRUE(XWindowBox(chooser, &box));
  EXPECT_TRUE(
      PumpUntil([&] { return XScreenPixel(box.x + box.width / 2, box.y + box.height / 2) == 0x30C0C0; }));
  XCloseDisplay(other);
}

// An unowned window that asks to stay on top (the notice popup) still does.
TEST_F(DesktopWmDisplayTest, OnlyAnUnownedTopmostWindowStaysOnTop) {
  Open(WindowManager::Openbox);
  plat::NativeWindow* notice =
      Make(L"Lumetrix notice", plat::WS_POPUP, plat::WS_EX_TOPMOST | plat::WS_EX_TOOLWINDOW, nullptr, 10, 10,
           200, 100, 0x40A0A0);
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(Listed(notice->GetX11WindowId()));
  EXPECT_TRUE(PumpUntil(
      [&] { return Contains(XAtomList(notice->GetX11WindowId(), "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"); }));
}

// Without a manager nobody hands the keyboard back when another program's window that had it (a file
// chooser) goes away: the window the program gives the focus to takes it from the server itself, unless
// it is a popup.
TEST_F(DesktopWmDisplayTest, WithoutAManagerTheWindowGivenTheFocusTakesTheKeyboard) {
  Open(WindowManager::Bare);
  plat::NativeWindow* main = Make(L"Lumetrix main", plat::WS_POPUP, 0, nullptr, 0, 0, 1024, 768, 0x802020);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Seen(main, 500, 400));
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const auto focusIs = [&](Window want) { return KeyboardOf(other) == want; };
  // The chooser takes the keyboard and closes (as a GTK window does it, the focus going back to the root).
  const Window chooser = OtherProgramsWindowWithKeyboard(other, 300, 250);
  ASSERT_NE(chooser, 0u);
  XDestroyWindow(other, chooser);
  XSync(other, False);
  EXPECT_FALSE(focusIs(static_cast<Window>(main->GetX11WindowId())));
  sdl->SetFocus(nullptr);  // as the program does once the other program's window went
  sdl->SetFocus(main);
  EXPECT_TRUE(PumpUntil([&] { return focusIs(static_cast<Window>(main->GetX11WindowId())); }));
  // A menu clicked gets its keys through its owner: the keyboard stays with the main window, and is
  // not lost when the menu goes.
  plat::NativeWindow* menu = Make(L"", plat::WS_POPUP, kMenuExStyle, main, 40, 100, 160, 120, 0x20A040);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(Seen(menu, 120, 160));
  sdl->SetFocus(menu);
  menu->Show(false);
  XSync(other, False);
  EXPECT_TRUE(focusIs(static_cast<Window>(main->GetX11WindowId())));
  XCloseDisplay(other);
}

// Without a manager SDL gives every window it shows the keyboard: the notice popup, which slides in
// while the user types in another program's window, leaves the keyboard there (and where the keyboard
// follows the pointer, it still does); a window of ours shown as the main window still takes it.
TEST_F(DesktopWmDisplayTest, WithoutAManagerTheNoticeShownLeavesTheKeyboardWhereItWas) {
  Open(WindowManager::Bare);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const auto focus = [&] { return KeyboardOf(other); };
  const Window editor = OtherProgramsWindowWithKeyboard(other, 100, 100);
  ASSERT_NE(editor, 0u);
  const auto noticeStays = [&](Window before) {
    plat::NativeWindow* notice =
        Make(L"Lumetrix notice", plat::WS_POPUP, plat::WS_EX_TOPMOST | plat::WS_EX_TOOLWINDOW, nullptr, 760,
             590, 260, 170, 0x2A2C31);
    EXPECT_NE(notice, nullptr);
    if (!notice) return;
    EXPECT_TRUE(Seen(notice, 890, 670));
    XSync(other, False);
    EXPECT_EQ(focus(), before);
  };
  {
    SCOPED_TRACE("another program's window");
    noticeStays(editor);
  }
  windows.back()->Show(false);
  XSetInputFocus(other, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(other, False);
  {
    SCOPED_TRACE("the keyboard follows the pointer");
    noticeStays(PointerRoot);
  }
  plat::NativeWindow* main = Make(L"Lumetrix main", plat::WS_POPUP, 0, nullptr, 0, 0, 600, 400, 0x802020);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Seen(main, 300, 200));
  EXPECT_EQ(focus(), static_cast<Window>(main->GetX11WindowId()));
  XCloseDisplay(other);
}

// A window kept disabled by its modal dialog that the manager gives the focus (a click on it, a click
// on its task-bar entry) hands it on to the dialog, so that the dialog's keys (Escape, Enter) still
// reach it.
TEST_F(DesktopWmDisplayTest, AWindowDisabledByItsDialogHandsTheFocusToIt) {
  Open(WindowManager::Openbox);
  plat::NativeWindow *main = nullptr, *dialog = nullptr;
  MakeMainWithDialog(&main, &dialog);
  if (HasFatalFailure()) return;
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const auto focusIs = [&](plat::NativeWindow* w) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(other, &focus, &revert);
    return focus == static_cast<Window>(w->GetX11WindowId());
  };
  // The manager activates a window as a task bar asks it to (source 2), and the program hears of it.
  const auto activate = [&](plat::NativeWindow* w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(w->GetX11WindowId());
    e.xclient.message_type = XInternAtom(other, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    XSendEvent(other, DefaultRootWindow(other), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(other, False);
    PumpUntil([] { return false; }, 400);
  };
  sdl->SetFocus(dialog);
  ASSERT_TRUE(PumpUntil([&] { return focusIs(dialog); }));
  main->SetEnabled(false);  // as the dialog's modal loop does
  activate(main);
  EXPECT_TRUE(focusIs(dialog));
  EXPECT_EQ(sdl->GetFocus(), dialog);
  // Enabled again (the dialog ended), the window keeps the focus it is given.
  dialog->Show(false);
  main->SetEnabled(true);
  activate(main);
  EXPECT_TRUE(focusIs(main));
  EXPECT_EQ(sdl->GetFocus(), main);
  XCloseDisplay(other);
}

// The key messages the test's windows were given: window, message, key.
struct KeySeen {
  plat::NativeWindow* window;
  uint32_t message;
  uint64_t key;
};
std::vector<KeySeen> g_keys;
int64_t RecordKeys(plat::NativeWindow* window, uint32_t message, uint64_t wParam, int64_t /*lParam*/) {
  if (message == plat::WM_KEYDOWN || message == plat::WM_CHAR) g_keys.push_back({window, message, wParam});
  return 0;
}

// SDL's number of one of our windows, for an event of its own.
Uint32 SdlIdOf(plat::NativeWindow* w) {
  for (Uint32 id = 1; id < 256; ++id) {
    SDL_Window* window = SDL_GetWindowFromID(id);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        static_cast<uint64_t>(info.info.x11.window) == w->GetX11WindowId())
      return id;
  }
  return 0;
}

// Without a manager the server may leave the keyboard with a window that its modal dialog keeps
// disabled: its keys are the dialog's (the main window's shortcuts would act behind the dialog, a second
// question opening over the first), and none reach a disabled window without a dialog.
TEST_F(DesktopWmDisplayTest, KeysForAWindowDisabledByItsDialogGoToTheDialog) {
  Open(WindowManager::Bare);
  plat::NativeWindow *main = nullptr, *dialog = nullptr;
  MakeMainWithDialog(&main, &dialog);
  if (HasFatalFailure()) return;
  main->SetProc(&RecordKeys);
  dialog->SetProc(&RecordKeys);
  const Uint32 mainId = SdlIdOf(main);
  ASSERT_NE(mainId, 0u);
  auto type = [&](SDL_Keycode key, const char* text) {
    g_keys.clear();
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.windowID = mainId;
    down.key.state = SDL_PRESSED;
    down.key.keysym.sym = key;
    SDL_PushEvent(&down);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.windowID = mainId;
    SDL_strlcpy(typed.text.text, text, sizeof typed.text.text);
    SDL_PushEvent(&typed);
    PumpUntil([] { return g_keys.size() >= 2; }, 1000);
  };
  // Enabled, the main window takes its keys.
  type(SDLK_DELETE, "x");
  ASSERT_EQ(g_keys.size(), 2u);
  EXPECT_EQ(g_keys[0].window, main);
  EXPECT_EQ(g_keys[0].key, plat::VK_DELETE);
  EXPECT_EQ(g_keys[1].window, main);
  // Disabled by the dialog's modal loop: the dialog takes them.
  main->SetEnabled(false);
  type(SDLK_DELETE, "x");
  ASSERT_EQ(g_keys.size(), 2u);
  EXPECT_EQ(g_keys[0].window, dialog);
  EXPECT_EQ(g_keys[0].message, plat::WM_KEYDOWN);
  EXPECT_EQ(g_keys[1].window, dialog);
  EXPECT_EQ(g_keys[1].message, plat::WM_CHAR);
  // Disabled with no dialog shown: nobody.
  dialog->Show(false);
  type(SDLK_DELETE, "x");
  EXPECT_TRUE(g_keys.empty());
  main->SetProc(nullptr);
  dialog->SetProc(nullptr);
}

// Without a manager (and with one) a request of ours that names a window already gone is an X error
// the program logs and lives through; Xlib's default would end the process.
TEST_F(DesktopWmDisplayTest, AnXErrorOfOursIsLoggedNotFatal) {
  for (WindowManager manager : {WindowManager::Bare, WindowManager::Openbox}) {
    SCOPED_TRACE(manager == WindowManager::Bare ? "no manager" : "openbox");
    TearDown();
    Open(manager);
    if (HasFatalFailure() || IsSkipped()) return;
    plat::NativeWindow* box =
        Make(L"Lumetrix message box", plat::WS_POPUP, 0, nullptr, 100, 100, 300, 120, 0x808080);
    ASSERT_NE(box, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(box->GetBackendHandle()), &info));
    Display* display = info.info.x11.display;
    // A window of our connection, destroyed, then sent an event: BadWindow on X_SendEvent.
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    const uint64_t before = plat::X11ErrorCount();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = gone;
    e.xclient.format = 32;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    XSendEvent(display, gone, False, NoEventMask, &e);
    XSync(display, False);
    EXPECT_EQ(plat::X11ErrorCount(), before + 1);
    EXPECT_NE(plat::LastX11Error().find("BadWindow"), std::string::npos) << plat::LastX11Error();
    // And the windows go on working.
    box->Show(false);
    box->Show(true);
    EXPECT_TRUE(Seen(box, 250, 160));
  }
}

}  // namespace
}  // namespace plattest
