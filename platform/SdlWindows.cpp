// The SDL2 window system: SDL windows whose client area is the framework window's, and SDL events turned
// into the framework's window messages.

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/NativeWindow.h"
#include "platform/SdlKeys.h"
#include "platform/Text.h"
#include "platform/Touch.h"
#include "platform/WindowRole.h"
#include "platform/WindowShape.h"
#include "platform/X11Desktop.h"

namespace plat {
namespace {

class SdlWindowSystem;

class SdlNativeWindow final : public NativeWindow {
 public:
  SdlNativeWindow(SdlWindowSystem* system, SDL_Window* window) : system_(system), window_(window) {}
  ~SdlNativeWindow() override;
  void GetClientSize(int32_t* w, int32_t* h) const override {
    int iw = 0, ih = 0;
    SDL_GetWindowSize(window_, &iw, &ih);
    *w = iw;
    *h = ih;
  }
  void GetClientOrigin(int32_t* x, int32_t* y) const override {
    int ix = 0, iy = 0;
    SDL_GetWindowPosition(window_, &ix, &iy);
    *x = ix;
    *y = iy;
  }
  void SetClientPlacement(const int32_t* x, const int32_t* y, const int32_t* w, const int32_t* h) override {
    // The window's place is the program's: a full-screen or maximised state the manager gave it (which
    // would keep it at the screen's size) goes first.
    if (role_ == WindowRole::Normal || role_ == WindowRole::Dialog) ClearSdlWindowManagerStates(window_);
    int32_t width = 0, height = 0;
    if (w || h) {
      int32_t cw = 0, ch = 0, mw = 0, mh = 0;
      GetClientSize(&cw, &ch);
      GetMinimumClientSize(&mw, &mh);
      width = std::max({1, w ? *w : cw, mw});
      height = std::max({1, h ? *h : ch, mh});
    }
    if (x || y) {
      int32_t cx = 0, cy = 0;
      GetClientOrigin(&cx, &cy);
      placedX_ = x ? *x : cx;
      placedY_ = y ? *y : cy;
      placed_ = true;
    }
    // A move with a size change is one change on the screen (SDL sends them one after the other, so an
    // edge that should stay put, as the bottom of a window growing upwards, would jump and come back);
    // SDL is then told of both and finds the window where it already is. Only for a window without a
    // frame, whose place is its client area's (SDL allows for a frame's edges when it moves one).
    const bool together = (w || h) && (x || y) && (SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS) &&
                          PlaceSdlWindow(window_, placedX_, placedY_, width, height);
    // The size first: on X11 SDL re-sends the position it last heard of with a size change, and that may
    // still be the one before an earlier move, so the move comes last. Placed together, the position
    // first: SDL's size change then re-sends the new one.
    if (together) SDL_SetWindowPosition(window_, placedX_, placedY_);
    if (w || h) SDL_SetWindowSize(window_, width, height);
    if ((x || y) && !together) SDL_SetWindowPosition(window_, placedX_, placedY_);
  }
  // A popup (no frame, so never dragged by the user) that reports a position other than the one it was
  // given goes back there. On X11 SDL hears of each move late and sends the position it last heard of
  // with later size changes, which can put a popup back where it was before: at its creation point
  // over its owner, or at an earlier placement.
  void HoldPlacement(int32_t x, int32_t y) {
    if (!popup_ || !placed_ || (x == placedX_ && y == placedY_)) return;
    SDL_SetWindowPosition(window_, placedX_, placedY_);
  }
  void SetPopup(bool on) { popup_ = on; }
  void SetRole(WindowRole role) { role_ = role; }
  WindowRole Role() const { return role_; }
  // The window it was made for (compared, never followed: the owner may be gone first).
  void SetOwner(const NativeWindow* owner) { owner_ = owner; }
  void SetKeepsKeyboardAway(bool keeps) { keepsKeyboardAway_ = keeps; }
  const NativeWindow* Owner() const { return owner_; }
  // Without a window manager SDL hands every window it shows the keyboard (nobody else would), and the
  // keyboard goes nowhere once that window is hidden or gone. Showing or hiding a window does not move
  // the keyboard: it goes back to the window the program gave the focus.
  void KeyboardBackToFocus();
  void Show(bool visible) override {
    // A software window's surface is made while the window is still hidden, so that nothing given to
    // the shown window before its first frame waits for it.
    if (visible && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL)) SDL_GetWindowSurface(window_);
    if (visible) {
      // A window that stays on top without a task-bar entry (a notice) comes up beside the user's work:
      // the keyboard stays where it was, in this program or another.
      const X11KeyboardFocus before =
          keepsKeyboardAway_ ? KeyboardFocusWithoutManager(window_) : X11KeyboardFocus{};
      SDL_ShowWindow(window_);
      RestoreKeyboardWithoutManager(window_, before);
    } else {
      SDL_HideWindow(window_);
    }
    KeyboardBackToFocus();
    Send(WM_SHOWWINDOW, visible ? 1 : 0, 0);
  }
  bool IsVisible() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }
  void SetMinimumClientSize(int32_t w, int32_t h) override {
    NativeWindow::SetMinimumClientSize(w, h);
    SDL_SetWindowMinimumSize(window_, std::max(0, w), std::max(0, h));
  }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  void SetTitle(const std::wstring& title) override {
    SDL_SetWindowTitle(window_, WideToUtf8(title).c_str());
  }
  void Invalidate() override {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    e.window.windowID = SDL_GetWindowID(window_);
    SDL_PushEvent(&e);
  }
  SDL_Window* Get() const { return window_; }
  void* GetBackendHandle() const override { return window_; }
  // The dots per inch of the monitor the window was last seen on (0 before the first look).
  double lastDpiX = 0, lastDpiY = 0;
  bool EnableHitTest(bool on) override {
    return SDL_SetWindowHitTest(window_, on ? &SdlNativeWindow::HitTestProc : nullptr, this) == 0;
  }
  bool Minimize() override {
    SDL_MinimizeWindow(window_);
    return true;
  }
  // A resizable SDL window gives the window manager its minimum size and no maximum; a fixed one asks
  // for exactly its present size.
  bool SetResizable(bool on) override {
    NativeWindow::SetResizable(on);
    SDL_SetWindowResizable(window_, on ? SDL_TRUE : SDL_FALSE);
    return true;
  }
  bool PresentPixels(const uint8_t* pixels, int32_t stride, int32_t left, int32_t top, int32_t right,
                     int32_t bottom) override {
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (!screen || !pixels) return false;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, screen->w);
    bottom = std::min(bottom, screen->h);
    if (right <= left || bottom <= top) return true;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0) return false;
    auto* dst = static_cast<uint8_t*>(screen->pixels) + static_cast<size_t>(top) * screen->pitch +
                static_cast<size_t>(left) * screen->format->BytesPerPixel;
    const uint8_t* src = pixels + static_cast<size_t>(top) * stride + static_cast<size_t>(left) * 4;
    const int ok = SDL_ConvertPixels(right - left, bottom - top, SDL_PIXELFORMAT_ARGB8888, src, stride,
                                     screen->format->format, dst, screen->pitch);
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    SDL_Rect r{left, top, right - left, bottom - top};
    return ok == 0 && SDL_UpdateWindowSurfaceRects(window_, &r, 1) == 0;
  }
  bool SetShape(const uint8_t* cut, int32_t width, int32_t height) override {
    return SetSdlWindowShape(window_, cut, width, height);
  }
  bool SetOwnerWindow(uint64_t owner) override { return SetSdlWindowOwner(window_, owner); }
  bool GetForeignWindowBox(uint64_t window, PixelBox* out) const override {
    return out && GetSdlForeignWindowBox(window_, window, &out->left, &out->top, &out->right, &out->bottom);
  }
  uint64_t GetX11WindowId() const override { return GetSdlWindowX11Id(window_); }

 private:
  SdlWindowSystem* system_;
  uint32_t lastCaptionPress_ = 0;  // the last press on the caption (SDL ticks; 0 for none)
  int32_t pressX_ = 0, pressY_ = 0;
  uint32_t doubleClickTime_ = 500;
  // The desktop's question where the pointer is, asked as the left button goes down (SDL asks on the
  // press only): the window procedure answers in WM_NCHITTEST codes, and a caption or border code hands
  // the press to the window manager's move or resize. A press already released by the time it is asked
  // (a short click, read late) is left to the window: a move begun after the release would go on with
  // the button up and swallow the next click. Two caption presses within the double-click time make a
  // double click, which the window handles itself (the manager would only start a second move).
  static SDL_HitTestResult HitTestProc(SDL_Window* /*sdl*/, const SDL_Point* area, void* data) {
    auto* self = static_cast<SdlNativeWindow*>(data);
    int32_t ox = 0, oy = 0;
    self->GetClientOrigin(&ox, &oy);
    const int32_t sx = ox + area->x, sy = oy + area->y;
    const int64_t code = self->Send(0x0084, 0, MakePointLParam(sx, sy));
    int px = 0, py = 0;
    const bool held = (SDL_GetGlobalMouseState(&px, &py) & SDL_BUTTON_LMASK) != 0;
    if (code == 2) {
      const uint32_t now = SDL_GetTicks();
      if (self->lastCaptionPress_ && now - self->lastCaptionPress_ <= self->doubleClickTime_ &&
          std::abs(sx - self->pressX_) <= 4 && std::abs(sy - self->pressY_) <= 4) {
        self->lastCaptionPress_ = 0;
        self->Send(0x00A3, 2, MakePointLParam(sx, sy));
        return SDL_HITTEST_NORMAL;
      }
      self->lastCaptionPress_ = now ? now : 1;
      self->pressX_ = sx;
      self->pressY_ = sy;
    } else {
      self->lastCaptionPress_ = 0;
    }
    if (!held) return SDL_HITTEST_NORMAL;
    switch (code) {
      case 2:
        return SDL_HITTEST_DRAGGABLE;
      case 10:
        return SDL_HITTEST_RESIZE_LEFT;
      case 11:
        return SDL_HITTEST_RESIZE_RIGHT;
      case 12:
        return SDL_HITTEST_RESIZE_TOP;
      case 13:
        return SDL_HITTEST_RESIZE_TOPLEFT;
      case 14:
        return SDL_HITTEST_RESIZE_TOPRIGHT;
      case 15:
        return SDL_HITTEST_RESIZE_BOTTOM;
      case 16:
        return SDL_HITTEST_RESIZE_BOTTOMLEFT;
      case 17:
        return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
      default:
        return SDL_HITTEST_NORMAL;
    }
  }
  SDL_Window* window_;
  bool enabled_ = true;
  bool popup_ = false;              // WS_POPUP: borderless, placed by the program only
  bool keepsKeyboardAway_ = false;  // showing it never moves the keyboard to it
  WindowRole role_ = WindowRole::Normal;
  const NativeWindow* owner_ = nullptr;
  bool placed_ = false;  // a position was given
  int32_t placedX_ = 0, placedY_ = 0;
};

class SdlWindowSystem final : public WindowSystem {
 public:
  SdlWindowSystem() = default;
  ~SdlWindowSystem() override {
    for (SDL_Cursor* c : cursors_)
      if (c) SDL_FreeCursor(c);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool Init() {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // GL ES through EGL (Mesa), also on X11.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    // A software window's pixels go to the X server as they are (shared memory), not through a GL
    // texture: no GL context of SDL's own beside the ones WebKit and the GL device make current, and
    // the X window is never remade at the first present.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only the desktop's own drivers: where none can be reached SDL would go on to its offscreen one,
    // whose windows are made and shown but appear on no screen. (SDL_VIDEODRIVER still overrides this.)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    // SDL would turn SIGTERM and SIGINT into a quit event, which this window system never reads: a
    // program (or a host the plug-in runs in) would then stay on the screen. The signals are the
    // program's own (the main window ends on SIGTERM as on Quit; others end as they normally do).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // An X server resets when its last client leaves and drops the connections that arrive meanwhile (a
    // program started, or its windows made again, just after the last one closed): try again for a while.
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        InstallX11ErrorHandler();
        return true;
      }
      SDL_Delay(20);
    }
    return false;
  }
  const char* GetName() const override { return "sdl"; }

  std::unique_ptr<NativeWindow> CreateNativeWindow(const NativeWindowDesc& desc) override {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.glDrawable) flags |= SDL_WINDOW_OPENGL;
    // A popup draws its own frame, or has none. It is stacked by the desktop as what it is (a menu or a
    // dialog above its owner); only an unowned window that asks for it stays above everything.
    if (desc.style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    if (StaysOnTop(desc)) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (desc.exStyle & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
    const int x = desc.x == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : desc.x;
    const int y = desc.x == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : desc.y;
    const int w = desc.width == CW_USEDEFAULT ? 640 : std::max(1, desc.width);
    const int h = desc.width == CW_USEDEFAULT ? 480 : std::max(1, desc.height);
    SDL_Window* window = SDL_CreateWindow(WideToUtf8(desc.title).c_str(), x, y, w, h, flags);
    if (!window) return nullptr;
    auto* owner = dynamic_cast<SdlNativeWindow*>(desc.owner);
    const WindowRole role = RoleOfWindow(desc);
    SetSdlWindowRole(window, role, owner ? owner->Get() : nullptr);
    auto native = std::make_unique<SdlNativeWindow>(this, window);
    native->SetRole(role);
    native->SetOwner(owner);
    native->SetPopup((desc.style & WS_POPUP) != 0);
    native->SetKeepsKeyboardAway(StaysOnTop(desc) && (desc.exStyle & WS_EX_TOOLWINDOW));
    windows_.push_back(native.get());
    CheckMonitorScale(native.get(), SDL_GetTicks());  // remembers the monitor it starts on
    return native;
  }

  // The newest shown dialog made for `owner`: the one its modal loop runs.
  SdlNativeWindow* ShownDialogOf(const SdlNativeWindow* owner) const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      SdlNativeWindow* v = *it;
      if (v->Owner() == owner && v->Role() == WindowRole::Dialog && v->IsVisible()) return v;
    }
    return nullptr;
  }

  // Where the keys and the focus for a window go: to the window, or, while it is kept disabled by its
  // modal dialog, to that dialog (and on to the dialog's own while that one is disabled in turn); none
  // when a disabled window has no shown dialog. Without a manager the server may leave the keyboard with
  // a window its dialog disabled, whose keys would act behind the dialog (a second question over it).
  SdlNativeWindow* KeyTarget(SdlNativeWindow* w) const {
    for (int depth = 0; w && !w->IsEnabled() && depth < 8; ++depth) w = ShownDialogOf(w);
    return w && w->IsEnabled() ? w : nullptr;
  }

  void Remove(SdlNativeWindow* w) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
    for (auto it = fingers_.begin(); it != fingers_.end();)
      it = it->second.window == w ? fingers_.erase(it) : std::next(it);
    if (gesture_.window == w) gesture_ = GestureSequence();
    if (keyboard_ == w) keyboard_ = nullptr;
    Forget(w);
  }

  int32_t PumpEvents() override {
    int32_t count = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) count += Translate(e);
    return count;
  }

  bool WaitEvents(int32_t timeoutMs) override {
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) {
      if (timeoutMs < 0)
        SDL_WaitEvent(nullptr);
      else
        SDL_WaitEventTimeout(nullptr, timeoutMs);
    }
    // A wake-up only ends the wait: what it announces is in the caller's queue, and it is no input to
    // dispatch. Dropped after the wait, so that one pushed before it still ends the wait.
    SDL_FlushEvent(SDL_USEREVENT);
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
  }
  void Wake() override {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);  // SDL's queue is safe to post to from any thread
  }

  void GetCursorPos(int32_t* x, int32_t* y) const override {
    int ix = 0, iy = 0;
    // Over one of our windows, the position its last motion event brought: SDL refreshes its global
    // state only on some events under X11 (not on every pointer motion), so that one can be stale.
    if (SDL_Window* focus = SDL_GetMouseFocus()) {
      int wx = 0, wy = 0;
      SDL_GetMouseState(&ix, &iy);
      SDL_GetWindowPosition(focus, &wx, &wy);
      *x = wx + ix;
      *y = wy + iy;
      return;
    }
    SDL_GetGlobalMouseState(&ix, &iy);
    *x = ix;
    *y = iy;
  }
  void SetCapture(NativeWindow* window) override {
    capture_ = window;
    SDL_CaptureMouse(window ? SDL_TRUE : SDL_FALSE);
  }
  void ReleaseCapture() override {
    NativeWindow* old = capture_;
    capture_ = nullptr;
    SDL_CaptureMouse(SDL_FALSE);
    if (old) old->Send(WM_CAPTURECHANGED, 0, 0);
  }
  NativeWindow* GetCapture() const override { return capture_; }
  void SetFocus(NativeWindow* window) override {
    // Asked again for the window that has the focus and the keyboard (each pointer press asks, and so
    // does the program's answer to the server's own focus events): nothing to do. Asking the server then
    // would bring focus events again, and the answers to those that come late would ask once more, for
    // ever. A window given the focus before it could take the keyboard (not shown yet) asks again.
    const bool again = window && window == focus_ && window == keyboard_;
    focus_ = window;
    if (!window || again) return;
    auto* native = static_cast<SdlNativeWindow*>(window);
    SDL_RaiseWindow(native->Get());
    // Only a window a manager would give the keyboard takes it from the server: a menu, drop-down or
    // tool tip gets its keys through its owner, which keeps the keyboard when the popup goes.
    if ((native->Role() == WindowRole::Normal || native->Role() == WindowRole::Dialog) &&
        FocusSdlWindowWithoutManager(native->Get()))
      keyboard_ = window;
  }
  NativeWindow* GetFocus() const override { return focus_; }
  bool IsKeyDown(uint32_t virtualKey) const override {
    const SDL_Keymod mods = Modifiers();
    if (virtualKey == VK_CONTROL) return (mods & KMOD_CTRL) != 0;
    if (virtualKey == VK_MENU) return (mods & KMOD_ALT) != 0;
    if (virtualKey == VK_SHIFT) return (mods & KMOD_SHIFT) != 0;
    return false;
  }
  uint32_t GetMessageTime() const override { return messageTime_; }
  void GetScreenSize(int32_t* w, int32_t* h) const override {
    SDL_Rect r{0, 0, 1280, 1024};
    SDL_GetDisplayBounds(0, &r);
    *w = r.w;
    *h = r.h;
  }
  // SDL's displays with their dots per inch. Where SDL reports none, or only the nominal 96 that X
  // servers give whatever the monitor, the desktop's own scale setting (GDK_SCALE) decides.
  std::vector<MonitorDesc> GetMonitors() const override {
    std::vector<MonitorDesc> out;
    const int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
      SDL_Rect r{}, u{};
      if (SDL_GetDisplayBounds(i, &r) != 0) continue;
      if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = r;
      MonitorDesc m;
      m.bounds = PixelBox{r.x, r.y, r.x + r.w, r.y + r.h};
      m.work = PixelBox{u.x, u.y, u.x + u.w, u.y + u.h};
      float ddpi = 0, hdpi = 0, vdpi = 0;
      const bool given = SDL_GetDisplayDPI(i, &ddpi, &hdpi, &vdpi) == 0 && hdpi > 0 && vdpi > 0;
      const bool nominal = !given || (std::fabs(hdpi - 96.0) <= 9.6 && std::fabs(vdpi - 96.0) <= 9.6);
      if (nominal) {
        m.dpiX = m.dpiY = 96.0 * DesktopScale();
      } else {
        m.dpiX = hdpi;
        m.dpiY = vdpi;
      }
      out.push_back(m);
    }
    if (out.empty()) return WindowSystem::GetMonitors();
    return out;
  }
  // GDK_SCALE: the desktop's integer scale of every window (1 when unset or not a number from 1 to 8).
  static double DesktopScale() {
    const char* v = std::getenv("GDK_SCALE");
    if (!v || !*v) return 1.0;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return end && *end == 0 && n >= 1 && n <= 8 ? static_cast<double>(n) : 1.0;
  }
  // WM_DPICHANGED when a window came onto a monitor of other dots per inch.
  int32_t CheckMonitorScale(SdlNativeWindow* w, Uint32 time) {
    MonitorDesc m;
    if (!GetMonitorOfWindow(w, &m)) return 0;
    if (w->lastDpiX == 0) {
      w->lastDpiX = m.dpiX;
      w->lastDpiY = m.dpiY;
      return 0;
    }
    if (m.dpiX == w->lastDpiX && m.dpiY == w->lastDpiY) return 0;
    w->lastDpiX = m.dpiX;
    w->lastDpiY = m.dpiY;
    const auto wx = static_cast<uint64_t>(static_cast<uint16_t>(std::lround(m.dpiX)));
    const auto wy = static_cast<uint64_t>(static_cast<uint16_t>(std::lround(m.dpiY)));
    messageTime_ = time;
    w->Send(WM_DPICHANGED, wx | (wy << 16), 0);
    return 1;
  }
  void Forget(NativeWindow* window) override {
    if (capture_ == window) capture_ = nullptr;
    if (focus_ == window) focus_ = nullptr;
  }
  bool IsKeyHeld(uint32_t virtualKey) const override {
    const SDL_Keymod mod = Modifiers();
    if (virtualKey == VK_CONTROL) return (mod & KMOD_CTRL) != 0;
    if (virtualKey == VK_SHIFT) return (mod & KMOD_SHIFT) != 0;
    if (virtualKey == VK_MENU) return (mod & KMOD_ALT) != 0;
    return false;
  }
  bool HasClipboardText() const override { return SDL_HasClipboardText() == SDL_TRUE; }
  std::wstring GetClipboardText() const override {
    char* text = SDL_GetClipboardText();
    std::wstring out = text ? Utf8ToWide(text) : std::wstring();
    SDL_free(text);
    return out;
  }
  bool SetClipboardText(const std::wstring& text) override {
    return SDL_SetClipboardText(WideToUtf8(text).c_str()) == 0;
  }
  void SetTextInputRect(NativeWindow* window, const PixelBox& area, int32_t x, int32_t y) override {
    // SDL places the candidate window by one rectangle: the composition point, one line of the area.
    if (!window) return;
    SDL_Rect r{x, y, std::max(1, area.right - x), std::max(1, area.bottom - y)};
    SDL_SetTextInputRect(&r);
  }
  bool PushNativeButton(NativeWindow* window, int button, bool down, int32_t x, int32_t y) override {
    if (!window) return false;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(static_cast<SdlNativeWindow*>(window)->Get());
    e.button.button = button == 0 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    e.button.timestamp = SDL_GetTicks();
    return SDL_PushEvent(&e) == 1;
  }
  bool PushNativeFinger(NativeWindow* window, int64_t finger, int phase, double x, double y) override {
    if (!window) return false;
    int32_t cw = 0, ch = 0;
    window->GetClientSize(&cw, &ch);
    if (cw <= 0 || ch <= 0) return false;
    SDL_Event e{};
    e.type = phase == 0 ? SDL_FINGERDOWN : phase == 2 ? SDL_FINGERUP : SDL_FINGERMOTION;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = static_cast<float>(x / cw);
    e.tfinger.y = static_cast<float>(y / ch);
    e.tfinger.pressure = phase == 2 ? 0.0f : 1.0f;
    e.tfinger.windowID = SDL_GetWindowID(static_cast<SdlNativeWindow*>(window)->Get());
    e.tfinger.timestamp = SDL_GetTicks();
    return SDL_PushEvent(&e) == 1;
  }
  bool PushNativeMultiGesture(NativeWindow* window, double turn, double distanceChange, double x, double y,
                              int fingers) override {
    if (!window) return false;
    int32_t cw = 0, ch = 0;
    window->GetClientSize(&cw, &ch);
    if (cw <= 0 || ch <= 0) return false;
    SDL_Event e{};
    e.type = SDL_MULTIGESTURE;
    e.mgesture.touchId = 1;
    e.mgesture.dTheta = static_cast<float>(turn);
    e.mgesture.dDist = static_cast<float>(distanceChange / cw);
    e.mgesture.x = static_cast<float>(x / cw);
    e.mgesture.y = static_cast<float>(y / ch);
    e.mgesture.numFingers = static_cast<Uint16>(fingers);
    e.mgesture.timestamp = SDL_GetTicks();
    return SDL_PushEvent(&e) == 1;
  }

  bool PushNativeDrop(NativeWindow* window, const DropPayload& drop) override {
    auto* w = static_cast<SdlNativeWindow*>(window);
    if (!w) return false;
    const Uint32 id = SDL_GetWindowID(w->Get());
    SDL_Event e{};
    e.drop.windowID = id;
    e.drop.timestamp = SDL_GetTicks();
    e.type = SDL_DROPBEGIN;
    bool ok = SDL_PushEvent(&e) == 1;
    auto push = [&](Uint32 type, const std::string& text) {
      e.type = type;
      e.drop.file = SDL_strdup(text.c_str());  // the receiver frees it, as SDL's own drops
      if (SDL_PushEvent(&e) != 1) {
        SDL_free(e.drop.file);
        ok = false;
      }
    };
    for (const auto& f : drop.files) push(SDL_DROPFILE, f);
    for (const auto& t : drop.texts) push(SDL_DROPTEXT, t);
    e.type = SDL_DROPCOMPLETE;
    e.drop.file = nullptr;
    return SDL_PushEvent(&e) == 1 && ok;
  }

  void SetSystemCursor(int32_t cursor) override {
    if (cursor < 0 || cursor >= kSystemCursorCount) return;
    WindowSystem::SetSystemCursor(cursor);
    // The hidden cursor hides the pointer; any other shows it again.
    SDL_ShowCursor(cursor == kSystemCursorHidden ? SDL_DISABLE : SDL_ENABLE);
    if (cursor == kSystemCursorHidden) return;
    static constexpr SDL_SystemCursor kKinds[kSystemCursorHidden] = {
        SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_HAND,   SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_SIZEWE,    SDL_SYSTEM_CURSOR_WAIT,   SDL_SYSTEM_CURSOR_SIZENESW,
        SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZEALL,
        SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM};
    SDL_Cursor*& c = cursors_[static_cast<size_t>(cursor)];
    if (!c) c = SDL_CreateSystemCursor(kKinds[cursor]);
    if (c) SDL_SetCursor(c);
  }

 private:
  // A drop is collected from its begin event to its complete event, then sent to the window at once;
  // SDL gives no position before the drop, so the cursor at completion is the drop point.
  int32_t TranslateDrop(const SDL_DropEvent& d) {
    std::string text;
    if (d.file) {
      text = d.file;
      SDL_free(d.file);
    }
    switch (d.type) {
      case SDL_DROPBEGIN:
        pendingDrop_ = DropPayload{};
        return 0;
      case SDL_DROPFILE:
        pendingDrop_.files.push_back(std::move(text));
        // Without begin and complete events (older desktops) every file is a drop of its own.
        return dropOpen_ ? 0 : FinishDrop(d.windowID, d.timestamp);
      case SDL_DROPTEXT:
        pendingDrop_.texts.push_back(std::move(text));
        return dropOpen_ ? 0 : FinishDrop(d.windowID, d.timestamp);
      default:
        return FinishDrop(d.windowID, d.timestamp);
    }
  }
  int32_t FinishDrop(Uint32 windowId, Uint32 time) {
    DropPayload drop = std::move(pendingDrop_);
    pendingDrop_ = DropPayload{};
    dropOpen_ = false;
    SdlNativeWindow* w = Find(windowId);
    if (!w || (drop.files.empty() && drop.texts.empty())) return 0;
    int32_t sx = 0, sy = 0, ox = 0, oy = 0;
    GetCursorPos(&sx, &sy);
    w->GetClientOrigin(&ox, &oy);
    drop.x = sx - ox;
    drop.y = sy - oy;
    messageTime_ = time;
    w->Send(WM_DROPFILES, reinterpret_cast<uint64_t>(&drop), 0);
    return 1;
  }

  SdlNativeWindow* Find(Uint32 id) const {
    for (auto* w : windows_)
      if (SDL_GetWindowID(w->Get()) == id) return w;
    return nullptr;
  }
  // The window mouse input goes to: the capture window, else the window under the pointer.
  SdlNativeWindow* MouseTarget(Uint32 id) const {
    if (capture_) return static_cast<SdlNativeWindow*>(capture_);
    return Find(id);
  }
  int64_t ClientPoint(SdlNativeWindow* target, Uint32 fromId, int x, int y) const {
    SdlNativeWindow* from = Find(fromId);
    if (from && from != target) {
      int32_t fx = 0, fy = 0, tx = 0, ty = 0;
      from->GetClientOrigin(&fx, &fy);
      target->GetClientOrigin(&tx, &ty);
      x += fx - tx;
      y += fy - ty;
    }
    return MakePointLParam(x, y);
  }
  int32_t Deliver(NativeWindow* w, uint32_t message, uint64_t wParam, int64_t lParam, Uint32 time) {
    if (!w) return 0;
    messageTime_ = time;
    w->DeliverInput(message, wParam, lParam);
    return 1;
  }

  // Mouse events SDL makes up from touch: a window registered for touch has its fingers already.
  bool FromTouchOnRegistered(Uint32 which, Uint32 windowId) const {
    if (which != SDL_TOUCH_MOUSEID) return false;
    SdlNativeWindow* w = MouseTarget(windowId);
    return w && w->IsTouchRegistered();
  }

  // A finger becomes one touch record for the window it went down in: contact ids count from 1, and the
  // first finger down while no other is down is the primary contact until it lifts. Positions are
  // screen pixels in hundredths, from the window-relative fractions SDL gives.
  int32_t TranslateFinger(const SDL_TouchFingerEvent& f) {
    auto it = fingers_.find(f.fingerId);
    SdlNativeWindow* w = it != fingers_.end() ? it->second.window : nullptr;
    if (!w && f.type == SDL_FINGERDOWN) {
      w = Find(f.windowID);
      if (!w) w = static_cast<SdlNativeWindow*>(focus_);
      if (!w && windows_.size() == 1) w = windows_.front();
    }
    if (!w) return 0;
    int32_t cw = 0, ch = 0, ox = 0, oy = 0;
    w->GetClientSize(&cw, &ch);
    w->GetClientOrigin(&ox, &oy);
    const double sx = ox + static_cast<double>(f.x) * cw, sy = oy + static_cast<double>(f.y) * ch;
    if (it == fingers_.end()) {
      if (f.type != SDL_FINGERDOWN) return 0;  // a finger that went down before the window knew it
      if (fingers_.empty()) primary_ = f.fingerId;
      it = fingers_.emplace(f.fingerId, Finger{nextContact_++, w, sx, sy}).first;
    }
    it->second.x = sx;
    it->second.y = sy;
    TOUCHINPUT r;
    r.x = static_cast<int32_t>(std::lround(sx * 100));
    r.y = static_cast<int32_t>(std::lround(sy * 100));
    r.dwID = it->second.id;
    r.dwFlags = f.type == SDL_FINGERDOWN ? TOUCHEVENTF_DOWN
                : f.type == SDL_FINGERUP ? TOUCHEVENTF_UP
                                         : TOUCHEVENTF_MOVE;
    if (primary_ == f.fingerId) r.dwFlags |= TOUCHEVENTF_PRIMARY;
    r.dwTime = f.timestamp;
    if (f.type == SDL_FINGERUP) {
      fingers_.erase(it);
      if (primary_ == f.fingerId) primary_ = -1;
    }
    int32_t n = 0;
    if (w->IsTouchRegistered()) {
      const HTOUCHINPUT handle = OpenTouchInput(&r, 1);
      n += Deliver(w, WM_TOUCH, 1, static_cast<int64_t>(reinterpret_cast<uintptr_t>(handle)), f.timestamp);
    } else if (gesture_.window == w && f.type == SDL_FINGERUP && CountFingers(w) < 2) {
      n += SendGesture(w, GID_END, gesture_.x, gesture_.y, 0, f.timestamp);
      gesture_ = GestureSequence();
    }
    return n;
  }

  int32_t CountFingers(const SdlNativeWindow* w) const {
    int32_t n = 0;
    for (const auto& [id, finger] : fingers_) n += finger.window == w ? 1 : 0;
    return n;
  }

  int32_t SendGesture(SdlNativeWindow* w, uint32_t id, double sx, double sy, uint64_t arguments,
                      Uint32 time) {
    GESTUREINFO info;
    info.dwID = id;
    info.dwFlags = id == GID_BEGIN ? GF_BEGIN : id == GID_END ? GF_END : 0;
    info.ptsLocation.x = static_cast<int16_t>(std::lround(sx));
    info.ptsLocation.y = static_cast<int16_t>(std::lround(sy));
    info.ullArguments = arguments;
    const HGESTUREINFO handle = OpenGestureInfo(info);
    return Deliver(w, WM_GESTURE, id, static_cast<int64_t>(reinterpret_cast<uintptr_t>(handle)), time);
  }

  // SDL's own two-finger recognition is the system's gesture recognition of windows not registered for
  // touch: a sequence opens with GID_BEGIN, its first clear movement decides rotate (a turn of 0.1
  // radians), zoom (the fingers' distance changed by 10 pixels) or pan (the centre moved 10 pixels), and
  // the last finger but one lifting closes it with GID_END.
  int32_t TranslateMultiGesture(const SDL_MultiGestureEvent& g) {
    SdlNativeWindow* w = nullptr;
    for (const auto& [id, finger] : fingers_) w = w ? w : finger.window;
    if (!w || w->IsTouchRegistered() || CountFingers(w) < 2) return 0;
    int32_t cw = 0, ch = 0, ox = 0, oy = 0;
    w->GetClientSize(&cw, &ch);
    w->GetClientOrigin(&ox, &oy);
    const double cx = ox + static_cast<double>(g.x) * cw, cy = oy + static_cast<double>(g.y) * ch;
    const double distance = FingerDistance(w);
    int32_t n = 0;
    if (gesture_.window != w) {
      gesture_ = GestureSequence();
      gesture_.window = w;
      gesture_.startX = cx;
      gesture_.startY = cy;
      gesture_.startDistance = distance;
      n += SendGesture(w, GID_BEGIN, cx, cy, 0, g.timestamp);
    }
    gesture_.x = cx;
    gesture_.y = cy;
    gesture_.rotation += g.dTheta;
    if (gesture_.kind == 0) {
      if (std::fabs(gesture_.rotation) >= 0.1)
        gesture_.kind = GID_ROTATE;
      else if (std::fabs(distance - gesture_.startDistance) >= 10)
        gesture_.kind = GID_ZOOM;
      else if (std::hypot(cx - gesture_.startX, cy - gesture_.startY) >= 10)
        gesture_.kind = GID_PAN;
    }
    if (gesture_.kind == GID_ROTATE)
      n += SendGesture(w, GID_ROTATE, cx, cy, RotateAngleToArgument(gesture_.rotation), g.timestamp);
    else if (gesture_.kind == GID_ZOOM)
      n += SendGesture(w, GID_ZOOM, cx, cy, static_cast<uint64_t>(std::lround(distance)), g.timestamp);
    else if (gesture_.kind == GID_PAN)
      n += SendGesture(w, GID_PAN, cx, cy, 0, g.timestamp);
    return n;
  }

  // The distance between the window's first two fingers, in pixels.
  double FingerDistance(const SdlNativeWindow* w) const {
    const Finger* a = nullptr;
    for (const auto& [id, finger] : fingers_) {
      if (finger.window != w) continue;
      if (!a) {
        a = &finger;
        continue;
      }
      return std::hypot(finger.x - a->x, finger.y - a->y);
    }
    return 0;
  }

  int32_t Translate(const SDL_Event& e) {
    switch (e.type) {
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        return TranslateFinger(e.tfinger);
      case SDL_MULTIGESTURE:
        return TranslateMultiGesture(e.mgesture);
      case SDL_DROPBEGIN:
        dropOpen_ = true;
        return TranslateDrop(e.drop);
      case SDL_DROPFILE:
      case SDL_DROPTEXT:
      case SDL_DROPCOMPLETE:
        return TranslateDrop(e.drop);
      case SDL_MOUSEMOTION: {
        if (FromTouchOnRegistered(e.motion.which, e.motion.windowID)) return 0;
        SdlNativeWindow* w = MouseTarget(e.motion.windowID);
        if (!w) return 0;
        return Deliver(w, WM_MOUSEMOVE, buttons_, ClientPoint(w, e.motion.windowID, e.motion.x, e.motion.y),
                       e.motion.timestamp);
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (FromTouchOnRegistered(e.button.which, e.button.windowID)) return 0;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        const bool left = e.button.button == SDL_BUTTON_LEFT;
        if (!left && e.button.button != SDL_BUTTON_RIGHT) return 0;
        const uint32_t bit = left ? MK_LBUTTON : MK_RBUTTON;
        buttons_ = down ? (buttons_ | bit) : (buttons_ & ~bit);
        SdlNativeWindow* w = MouseTarget(e.button.windowID);
        if (!w || (down && !w->IsEnabled())) return 0;
        const uint32_t message =
            left ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
        return Deliver(w, message, buttons_, ClientPoint(w, e.button.windowID, e.button.x, e.button.y),
                       e.button.timestamp);
      }
      case SDL_MOUSEWHEEL: {
        SdlNativeWindow* w = Find(e.wheel.windowID);
        if (!w) return 0;
        int32_t sx = 0, sy = 0;
        GetCursorPos(&sx, &sy);
        const int16_t delta = static_cast<int16_t>(e.wheel.y * 120);
        const uint64_t wParam = (static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16) | buttons_;
        return Deliver(w, WM_MOUSEWHEEL, wParam, MakePointLParam(sx, sy), e.wheel.timestamp);
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        keyMods_ = static_cast<SDL_Keymod>(e.key.keysym.mod);
        SdlNativeWindow* w = Find(e.key.windowID);
        if (!w) w = static_cast<SdlNativeWindow*>(focus_);
        w = KeyTarget(w);
        // F10 arrives as a system key, as the Alt key itself does.
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || e.key.keysym.sym == SDLK_F10;
        int64_t data = 1;
        if (alt) data |= kKeyDataAltDown;
        if (e.key.repeat) data |= kKeyDataWasDown;
        uint32_t message =
            e.type == SDL_KEYDOWN ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        if (e.type == SDL_KEYUP) data |= kKeyDataWasDown | (1LL << 31);
        return Deliver(w, message, VirtualKeyOfSdlKey(e.key.keysym.sym), data, e.key.timestamp);
      }
      case SDL_TEXTEDITING: {
        // A composition in progress: its start is announced once; the preedit itself is the input
        // method's to show at the place SetTextInputRect gave.
        SdlNativeWindow* w = Find(e.edit.windowID);
        if (!w || composing_ || e.edit.text[0] == 0) return 0;
        composing_ = true;
        return Deliver(w, WM_IME_STARTCOMPOSITION, 0, 0, e.edit.timestamp);
      }
      case SDL_TEXTINPUT: {
        SdlNativeWindow* w = KeyTarget(Find(e.text.windowID));
        if (!w) return 0;
        // Composed text arrives as input-method characters and ends the composition.
        const bool composed = composing_;
        composing_ = false;
        const uint32_t message = composed ? WM_IME_CHAR : WM_CHAR;
        int32_t n = 0;
        // The character messages carry UTF-16 units.
        for (char16_t unit : Utf8ToUtf16(e.text.text)) n += Deliver(w, message, unit, 1, e.text.timestamp);
        if (composed) n += Deliver(w, WM_IME_ENDCOMPOSITION, 0, 0, e.text.timestamp);
        return n;
      }
      case SDL_WINDOWEVENT: {
        SdlNativeWindow* w = Find(e.window.windowID);
        if (!w) return 0;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // A size below the window's minimum, from a desktop that did not keep to the size hints
            // (no window manager, or one that ignores them), goes back up to the minimum at once.
            int32_t mw = 0, mh = 0;
            w->GetMinimumClientSize(&mw, &mh);
            const int32_t cw = std::max(e.window.data1, mw), ch = std::max(e.window.data2, mh);
            if (cw != e.window.data1 || ch != e.window.data2) SDL_SetWindowSize(w->Get(), cw, ch);
            return Deliver(w, WM_SIZE, 0, MakePointLParam(cw, ch), e.window.timestamp);
          }
          case SDL_WINDOWEVENT_EXPOSED:
            return Deliver(w, WM_PAINT, 0, 0, e.window.timestamp);
          case SDL_WINDOWEVENT_CLOSE:
            return Deliver(w, WM_CLOSE, 0, 0, e.window.timestamp);
          // Without a manager a focus change told after the program moved the keyboard on is old news:
          // answered, it would set the focus back where it no longer is (and the answer to the next
          // one back again).
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (SdlWindowHoldsKeyboardWithoutManager(w->Get()) == 0) return 0;
            focus_ = keyboard_ = w;
            // A window kept disabled by its modal dialog (the manager gave it the focus for a click on
            // it) passes the focus on to that dialog, which holds the keys until it ends.
            if (SdlNativeWindow* dialog = w->IsEnabled() ? nullptr : KeyTarget(w)) {
              SetFocus(dialog);
              return 0;
            }
            return Deliver(w, WM_SETFOCUS, 0, 0, e.window.timestamp);
          case SDL_WINDOWEVENT_FOCUS_LOST:
            if (SdlWindowHoldsKeyboardWithoutManager(w->Get()) == 1) return 0;
            if (keyboard_ == w) keyboard_ = nullptr;  // another window or program took it
            return Deliver(w, WM_KILLFOCUS, 0, 0, e.window.timestamp);
          case SDL_WINDOWEVENT_MOVED:
            w->HoldPlacement(e.window.data1, e.window.data2);
            return CheckMonitorScale(w, e.window.timestamp);
          case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            return CheckMonitorScale(w, e.window.timestamp);
          case SDL_WINDOWEVENT_LEAVE:
            if (!w->IsTrackingLeave()) return 0;
            w->StopTrackingLeave();
            return Deliver(w, WM_MOUSELEAVE, 0, 0, e.window.timestamp);
          default:
            return 0;
        }
      }
      default:
        return 0;
    }
  }

  DropPayload pendingDrop_;
  bool dropOpen_ = false;
  SDL_Cursor* cursors_[kSystemCursorCount] = {};  // made on first use
  struct Finger {
    uint32_t id;
    SdlNativeWindow* window;
    double x, y;  // screen pixels
  };
  struct GestureSequence {
    SdlNativeWindow* window = nullptr;
    uint32_t kind = 0;
    double startX = 0, startY = 0, startDistance = 0;
    double x = 0, y = 0;
    double rotation = 0;  // radians
  };

  std::map<SDL_FingerID, Finger> fingers_;
  SDL_FingerID primary_ = -1;
  uint32_t nextContact_ = 1;
  GestureSequence gesture_;
  std::vector<SdlNativeWindow*> windows_;
  NativeWindow* capture_ = nullptr;
  // The modifiers as of the key event being dispatched: SDL's own state is already past the keys it
  // read in the same batch (a quick Ctrl+Z has Ctrl up again before the Z is dispatched).
  SDL_Keymod keyMods_ = KMOD_NONE;
  SDL_Keymod Modifiers() const { return static_cast<SDL_Keymod>(SDL_GetModState() | keyMods_); }
  NativeWindow* focus_ = nullptr;
  // The window the server last gave the keyboard, as far as this program knows: it asked for it, or
  // the server said so.
  NativeWindow* keyboard_ = nullptr;
  uint32_t buttons_ = 0;
  bool composing_ = false;  // a composition's start has been announced
  uint32_t messageTime_ = 0;
};

SdlNativeWindow::~SdlNativeWindow() {
  system_->Remove(this);
  SDL_DestroyWindow(window_);
  if (auto* focus = static_cast<SdlNativeWindow*>(system_->GetFocus())) focus->KeyboardBackToFocus();
}

void SdlNativeWindow::KeyboardBackToFocus() {
  auto* focus = static_cast<SdlNativeWindow*>(system_->GetFocus());
  if (focus && focus->IsVisible() &&
      (focus->Role() == WindowRole::Normal || focus->Role() == WindowRole::Dialog))
    FocusSdlWindowWithoutManager(focus->Get());
}

}  // namespace

std::unique_ptr<WindowSystem> CreateSdlWindowSystem() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) return nullptr;
  auto system = std::make_unique<SdlWindowSystem>();
  if (!system->Init()) return nullptr;
  return system;
}

}  // namespace plat
