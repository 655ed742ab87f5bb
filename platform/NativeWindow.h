#pragma once
// Native windows, input and the window messages the UI framework handles.
//
// A NativeWindow is one top-level or popup window with a client area in device pixels. The window system
// turns native events (SDL's, or a test's script) into the Windows-numbered messages the framework's
// window procedure expects and dispatches them to the window's procedure: mouse positions are client
// pixels packed as signed 16-bit halves of lParam, wheel positions screen pixels, keys virtual-key codes.
//
// Two window systems exist: the SDL2 one (a real desktop; tests under Xvfb) and a headless one for unit
// tests, with a scripted screen, injected input and the injectable clock (plat::GetTickCount) as the
// message time. Everything here runs on the UI thread.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageQueue.h"

namespace plat {

// Window messages (the Windows numbers the framework's procedures are written against; WM_DESTROY,
// WM_CLOSE, WM_TIMER, WM_USER and WM_QUIT come with the message queue).
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_SHOWWINDOW = 0x0018;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
inline constexpr uint32_t WM_IME_CHAR = 0x0286;
inline constexpr uint32_t WM_MOUSELEAVE = 0x02A3;
// The window is now on a monitor of another scale: the new dots per inch, horizontal in the low word of
// wParam and vertical in the high word (sent, never posted).
inline constexpr uint32_t WM_DPICHANGED = 0x02E0;
// Files and text dropped on the window from the desktop: wParam points to a DropPayload that lives for
// the call (sent, never posted). A desktop drop carries no position before the drop itself.
inline constexpr uint32_t WM_DROPFILES = 0x0233;

// Window styles the framework reads.
inline constexpr uint32_t WS_POPUP = 0x80000000u;
inline constexpr uint32_t WS_CHILD = 0x40000000u;
inline constexpr uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr uint32_t WS_DISABLED = 0x08000000u;
inline constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;
inline constexpr uint32_t WS_EX_ACCEPTFILES = 0x00000010u;
inline constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr uint32_t WS_EX_LAYERED = 0x00080000u;
inline constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000u);

// Virtual-key codes produced by the window systems.
inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_RETURN = 0x0D;
inline constexpr uint32_t VK_SHIFT = 0x10;
inline constexpr uint32_t VK_CONTROL = 0x11;
inline constexpr uint32_t VK_MENU = 0x12;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
inline constexpr uint32_t VK_PRIOR = 0x21;  // Page Up
inline constexpr uint32_t VK_NEXT = 0x22;   // Page Down
inline constexpr uint32_t VK_END = 0x23;
inline constexpr uint32_t VK_HOME = 0x24;
inline constexpr uint32_t VK_LEFT = 0x25;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_RIGHT = 0x27;
inline constexpr uint32_t VK_DOWN = 0x28;
inline constexpr uint32_t VK_INSERT = 0x2D;
inline constexpr uint32_t VK_DELETE = 0x2E;
inline constexpr uint32_t VK_NUMPAD0 = 0x60;  // the numeric pad's digits follow up to 0x69
inline constexpr uint32_t VK_MULTIPLY = 0x6A;
inline constexpr uint32_t VK_ADD = 0x6B;
inline constexpr uint32_t VK_SUBTRACT = 0x6D;
inline constexpr uint32_t VK_DECIMAL = 0x6E;
inline constexpr uint32_t VK_DIVIDE = 0x6F;
inline constexpr uint32_t VK_F1 = 0x70;
inline constexpr uint32_t VK_F10 = 0x79;
// The main keyboard's punctuation keys, by the US layout's key: ";", "=", ",", "-", ".", "/", "`", "[",
// "\\", "]" and the apostrophe.
inline constexpr uint32_t VK_OEM_1 = 0xBA;
inline constexpr uint32_t VK_OEM_PLUS = 0xBB;
inline constexpr uint32_t VK_OEM_COMMA = 0xBC;
inline constexpr uint32_t VK_OEM_MINUS = 0xBD;
inline constexpr uint32_t VK_OEM_PERIOD = 0xBE;
inline constexpr uint32_t VK_OEM_2 = 0xBF;
inline constexpr uint32_t VK_OEM_3 = 0xC0;
inline constexpr uint32_t VK_OEM_4 = 0xDB;
inline constexpr uint32_t VK_OEM_5 = 0xDC;
inline constexpr uint32_t VK_OEM_6 = 0xDD;
inline constexpr uint32_t VK_OEM_7 = 0xDE;
// Key state flags of mouse messages (the low word of wParam).
inline constexpr uint32_t MK_LBUTTON = 0x1;
inline constexpr uint32_t MK_RBUTTON = 0x2;
// Key data bits of key messages (lParam).
inline constexpr int64_t kKeyDataAltDown = 1LL << 29;
inline constexpr int64_t kKeyDataWasDown = 1LL << 30;

constexpr int64_t MakePointLParam(int32_t x, int32_t y) {
  return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(x)))) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(y))) << 16));
}
constexpr int32_t PointX(int64_t lParam) {
  return static_cast<int16_t>(static_cast<uint16_t>(lParam & 0xFFFF));
}
constexpr int32_t PointY(int64_t lParam) {
  return static_cast<int16_t>(static_cast<uint16_t>((lParam >> 16) & 0xFFFF));
}

// What one desktop drop brought: the paths and texts in arrival order (UTF-8, untrusted) and the cursor
// at the drop in client pixels of the window.
struct DropPayload {
  std::vector<std::string> files;
  std::vector<std::string> texts;
  int32_t x = 0, y = 0;
};

// The desktop's cursors the framework asks for (IDC_ARROW, IDC_HAND, IDC_NO, IDC_SIZEWE and the rest of
// the system set), and no cursor at all (the pointer hidden while the program draws its own).
inline constexpr int32_t kSystemCursorArrow = 0;
inline constexpr int32_t kSystemCursorHand = 1;
inline constexpr int32_t kSystemCursorNo = 2;
inline constexpr int32_t kSystemCursorSizeWE = 3;
inline constexpr int32_t kSystemCursorWait = 4;
inline constexpr int32_t kSystemCursorSizeNESW = 5;
inline constexpr int32_t kSystemCursorSizeNWSE = 6;
inline constexpr int32_t kSystemCursorSizeNS = 7;
inline constexpr int32_t kSystemCursorSizeAll = 8;  // the move cursor
inline constexpr int32_t kSystemCursorCross = 9;
inline constexpr int32_t kSystemCursorIBeam = 10;
inline constexpr int32_t kSystemCursorHidden = 11;
inline constexpr int32_t kSystemCursorCount = 12;

class NativeWindow;
// A rectangle of client pixels (left, top, right, bottom).
struct PixelBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PixelBox&) const = default;
};
// One monitor of the desktop: its whole rectangle and its work area in screen pixels, and its dots per
// inch (96 is a scale of 1, 192 a scale of 2).
struct MonitorDesc {
  PixelBox bounds, work;
  double dpiX = 96, dpiY = 96;
};
// The monitor nearest a screen point: the one holding it, else the one closest to it (the first of
// equals); false for an empty list.
bool NearestMonitor(const std::vector<MonitorDesc>& monitors, int32_t x, int32_t y, MonitorDesc* out);
using NativeWindowProc = int64_t (*)(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);

struct NativeWindowDesc {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::wstring title;
  int32_t x = 0, y = 0;           // screen position of the client area (CW_USEDEFAULT: the system's)
  int32_t width = 0, height = 0;  // client size in device pixels (CW_USEDEFAULT: the system's)
  NativeWindow* owner = nullptr;
  bool glDrawable = false;  // shown through the GL ES device's context
};

class NativeWindow {
 public:
  NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  virtual ~NativeWindow();
  virtual void GetClientSize(int32_t* width, int32_t* height) const = 0;
  // Screen position of the client area's top-left corner.
  virtual void GetClientOrigin(int32_t* x, int32_t* y) const = 0;
  // Places the client area at a screen position and gives it a size (either may be left out).
  virtual void SetClientPlacement(const int32_t* x, const int32_t* y, const int32_t* width,
                                  const int32_t* height) = 0;
  virtual void Show(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  // The smallest client size (device pixels; 0 for no limit) the window can be sized to, by the user
  // or by SetClientPlacement.
  virtual void SetMinimumClientSize(int32_t width, int32_t height) {
    minWidth_ = std::max(0, width);
    minHeight_ = std::max(0, height);
  }
  void GetMinimumClientSize(int32_t* width, int32_t* height) const {
    *width = minWidth_;
    *height = minHeight_;
  }
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetTitle(const std::wstring& title) = 0;
  // Asks for a paint of the client area (a WM_PAINT is dispatched later).
  virtual void Invalidate() = 0;
  // Copies premultiplied BGRA pixels (top row first) of the client area's rectangle (left, top, right,
  // bottom) onto the screen; `pixels` is the client area's top-left pixel. False when the window cannot.
  virtual bool PresentPixels(const uint8_t* /*pixels*/, int32_t /*stride*/, int32_t /*left*/, int32_t /*top*/,
                             int32_t /*right*/, int32_t /*bottom*/) {
    return false;
  }
  // The backend's own window (an SDL_Window for the SDL backend), null for headless windows.
  virtual void* GetBackendHandle() const { return nullptr; }
  // The desktop's frame services for windows that draw their own frame. With the hit test on, the
  // desktop asks the window procedure WM_NCHITTEST (0x84, lParam the screen point) where the pointer is,
  // and moves or resizes the window itself for the caption and border codes; a second press on the
  // caption within the double-click time is sent as WM_NCLBUTTONDBLCLK (0xA3). False when the backend
  // has no such service (headless windows: tests send the messages themselves).
  virtual bool EnableHitTest(bool /*on*/) { return false; }
  // Iconifies the window; false when the backend cannot.
  virtual bool Minimize() { return false; }
  // Whether the user may size the window through the desktop (the window manager's sizing and the
  // sizing that the hit test's border codes start); off for a new window, so that popups and fixed
  // dialogs keep their size. A window that draws its own frame turns it on while that frame lets the
  // user size it. False when the backend cannot tell the desktop (headless windows only record it).
  virtual bool SetResizable(bool on) {
    resizable_ = on;
    return false;
  }
  bool IsResizable() const { return resizable_; }
  // Cuts the pixels marked non-zero in `cut` (width x height, row by row, the client area's top-left
  // pixel first) out of the window's shape, so that the desktop shows through there and the pointer
  // passes to what lies below; a null map gives the window its whole rectangle back. False when the
  // backend cannot shape windows (headless windows, a desktop without the X shape extension).
  virtual bool SetShape(const uint8_t* /*cut*/, int32_t /*width*/, int32_t /*height*/) { return false; }
  // Makes the window owned by another program's top-level window (`owner`: its X11 window id): the
  // desktop keeps it above that window and places it over it. False when the backend has no such
  // windows or `owner` names no window; the window is left as it was then.
  virtual bool SetOwnerWindow(uint64_t /*owner*/) { return false; }
  // Another program's top-level window (its X11 id) as a screen rectangle; false when the backend has
  // no such windows or `window` names none.
  virtual bool GetForeignWindowBox(uint64_t /*window*/, PixelBox* /*out*/) const { return false; }
  // The window's own X11 id; 0 when it has none (headless windows, a desktop other than X11).
  virtual uint64_t GetX11WindowId() const { return 0; }

  void SetProc(NativeWindowProc proc) { proc_ = proc; }
  NativeWindowProc GetProc() const { return proc_; }
  void SetUserData(void* data) { user_ = data; }
  void* GetUserData() const { return user_; }
  // Calls the window procedure now (0 without one).
  int64_t Send(uint32_t message, uint64_t wParam, int64_t lParam) {
    return proc_ ? proc_(this, message, wParam, lParam) : 0;
  }
  // Asks for one WM_MOUSELEAVE when the mouse leaves the client area.
  void TrackMouseLeave() { trackLeave_ = true; }
  bool IsTrackingLeave() const { return trackLeave_; }
  void StopTrackingLeave() { trackLeave_ = false; }

  // A message-queue handle for this window, made on first use by the window's (UI) thread: messages
  // posted to it from any thread reach the window procedure from that thread's loop. Touch children
  // are made with it as their parent (platform/Touch.h).
  HWND GetHandle();
  HWND PeekHandle() const { return handle_; }  // null until GetHandle made it
  // Touch registration and the touch child covering the client area (set by plat::RegisterTouchWindow).
  bool IsTouchRegistered() const { return touchRegistered_.load() || inputChild_.load() != nullptr; }
  void SetTouchRegistered(bool on) { touchRegistered_.store(on); }
  HWND GetInputChild() const { return inputChild_.load(); }
  void SetInputChild(HWND child) { inputChild_.store(child); }
  // Forgets the touch child when it is still `child`; true when it was.
  bool CompareAndClearInputChild(HWND& child) { return inputChild_.compare_exchange_strong(child, nullptr); }
  // The window systems deliver input here: pointer, touch, gesture, tablet and paint messages go to the
  // touch child's queue when there is one (the child covers the client area), everything else and
  // every message of a window without a child to the procedure at once.
  int64_t DeliverInput(uint32_t message, uint64_t wParam, int64_t lParam);

 private:
  NativeWindowProc proc_ = nullptr;
  void* user_ = nullptr;
  int32_t minWidth_ = 0, minHeight_ = 0;
  bool resizable_ = false;
  bool trackLeave_ = false;
  HWND handle_ = nullptr;
  std::atomic<bool> touchRegistered_{false};
  std::atomic<HWND> inputChild_{nullptr};
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual const char* GetName() const = 0;
  // Null when the window cannot be made.
  virtual std::unique_ptr<NativeWindow> CreateNativeWindow(const NativeWindowDesc& desc) = 0;
  // Translates pending native events into messages and dispatches them; the number dispatched.
  virtual int32_t PumpEvents() = 0;
  // Blocks until native input arrives or the time-out (milliseconds, -1 for none) passes; true when
  // input is pending.
  virtual bool WaitEvents(int32_t timeoutMs) = 0;
  // Any thread: makes a blocked WaitEvents return soon.
  virtual void Wake() {}
  virtual void GetCursorPos(int32_t* x, int32_t* y) const = 0;
  virtual void SetCapture(NativeWindow* window) = 0;
  virtual void ReleaseCapture() = 0;
  virtual NativeWindow* GetCapture() const = 0;
  virtual void SetFocus(NativeWindow* window) = 0;
  virtual NativeWindow* GetFocus() const = 0;
  // Time stamp of the message being dispatched (milliseconds).
  virtual uint32_t GetMessageTime() const = 0;
  virtual uint32_t GetDoubleClickTime() const { return 500; }
  // Whether a modifier key (VK_CONTROL, VK_MENU, VK_SHIFT) is held now, as GetKeyState's high bit.
  virtual bool IsKeyDown(uint32_t /*virtualKey*/) const { return false; }
  virtual void GetScreenSize(int32_t* width, int32_t* height) const = 0;
  // The desktop's monitors, the primary one first; by default one monitor of the screen size at 96 dots
  // per inch.
  virtual std::vector<MonitorDesc> GetMonitors() const;
  // The monitor nearest a screen point; false when no monitor is known.
  bool GetMonitorNearest(int32_t x, int32_t y, MonitorDesc* out) const {
    return NearestMonitor(GetMonitors(), x, y, out);
  }
  // The monitor a window is on: the one nearest the centre of its client area.
  bool GetMonitorOfWindow(const NativeWindow* window, MonitorDesc* out) const;
  // Forgets a window that is being destroyed (capture, focus, hover).
  virtual void Forget(NativeWindow* window) = 0;
  // Shows one of the desktop's own cursors for the pointer (kSystemCursor...); the last one asked for.
  virtual void SetSystemCursor(int32_t cursor) { cursor_ = cursor; }
  int32_t GetSystemCursor() const { return cursor_; }
  // Puts a mouse-button event for a window into the native event queue, as the desktop would (client
  // pixels; button 0 left, 1 right). False when the system has no native queue.
  virtual bool PushNativeButton(NativeWindow* /*window*/, int /*button*/, bool /*down*/, int32_t /*x*/,
                                int32_t /*y*/) {
    return false;
  }
  // The same for a finger of a touch screen: `phase` 0 down, 1 move, 2 up, at client pixels.
  virtual bool PushNativeFinger(NativeWindow* /*window*/, int64_t /*finger*/, int /*phase*/, double /*x*/,
                                double /*y*/) {
    return false;
  }
  // And for the touch screen's own two-finger recognition: a turn (radians) and a distance change around
  // the fingers' centre (client pixels).
  virtual bool PushNativeMultiGesture(NativeWindow* /*window*/, double /*turn*/, double /*distanceChange*/,
                                      double /*x*/, double /*y*/, int /*fingers*/) {
    return false;
  }
  // Whether a key (VK_CONTROL, VK_SHIFT, VK_MENU) is held as the message being dispatched left it.
  virtual bool IsKeyHeld(uint32_t /*virtualKey*/) const { return false; }
  // The clipboard's text (UTF-8 inside, wide here); an empty text when it holds none.
  virtual bool HasClipboardText() const;
  virtual std::wstring GetClipboardText() const;
  virtual bool SetClipboardText(const std::wstring& text);
  // Where the input method shows its composition: a rectangle of the window's client area and the
  // point inside it where composed text begins (client pixels).
  virtual void SetTextInputRect(NativeWindow* /*window*/, const PixelBox& /*area*/, int32_t /*x*/,
                                int32_t /*y*/) {}
  // And for a desktop drop of files and text on a window (the begin, file, text and complete events).
  virtual bool PushNativeDrop(NativeWindow* /*window*/, const DropPayload& /*drop*/) { return false; }

 private:
  int32_t cursor_ = 0;
};

// The window system in use: the installed one, else the headless one.
WindowSystem& GetWindowSystem();
// Installs a window system (null restores the headless default); the caller keeps it alive.
void SetWindowSystem(WindowSystem* system);

// The headless window system: windows on a scripted screen, input injected by the test. Injected input
// is queued and dispatched by PumpEvents, each message stamped with plat::GetTickCount.
class HeadlessWindowSystem final : public WindowSystem {
 public:
  explicit HeadlessWindowSystem(int32_t screenWidth = 1280, int32_t screenHeight = 1024);
  ~HeadlessWindowSystem() override;
  const char* GetName() const override { return "headless"; }
  std::unique_ptr<NativeWindow> CreateNativeWindow(const NativeWindowDesc& desc) override;
  int32_t PumpEvents() override;
  bool WaitEvents(int32_t timeoutMs) override;
  void Wake() override;
  void GetCursorPos(int32_t* x, int32_t* y) const override;
  void SetCapture(NativeWindow* window) override;
  void ReleaseCapture() override;
  NativeWindow* GetCapture() const override;
  void SetFocus(NativeWindow* window) override;
  NativeWindow* GetFocus() const override;
  uint32_t GetMessageTime() const override;
  uint32_t GetDoubleClickTime() const override { return doubleClickTime_; }
  void SetDoubleClickTime(uint32_t ms) { doubleClickTime_ = ms; }
  bool IsKeyDown(uint32_t virtualKey) const override;
  // The scripted keyboard state that IsKeyDown reports (KeyDown and KeyUp do not change it).
  void SetKeyState(uint32_t virtualKey, bool down);
  void GetScreenSize(int32_t* width, int32_t* height) const override;
  void Forget(NativeWindow* window) override;
  // The scripted monitors (one of the screen size at 96 dots per inch until set). Every window whose
  // monitor's dots per inch changed with the new list, and every window later moved onto a monitor of
  // other dots per inch, gets WM_DPICHANGED at once.
  std::vector<MonitorDesc> GetMonitors() const override;
  void SetMonitors(std::vector<MonitorDesc> monitors);

  // Scripted input (screen pixels). Moves go to the capture window, else the topmost visible window
  // under the point; a move that leaves a tracking window queues its WM_MOUSELEAVE.
  void MoveMouse(int32_t screenX, int32_t screenY);
  void PressButton(int button);  // 0 left, 1 right
  void ReleaseButton(int button);
  void Wheel(int32_t notches);
  // A key to the focus window: WM_KEYDOWN (WM_SYSKEYDOWN with alt) and for printable keys WM_CHAR.
  void KeyDown(uint32_t virtualKey, bool alt = false, wchar_t text = 0);
  void KeyUp(uint32_t virtualKey);
  // Injected input-method composition: Compose queues WM_IME_STARTCOMPOSITION (once per composition)
  // for the focus window; Commit queues one WM_IME_CHAR per UTF-16 unit and WM_IME_ENDCOMPOSITION.
  void Compose(const std::wstring& preedit);
  void Commit(const std::wstring& text);
  bool IsKeyHeld(uint32_t virtualKey) const override;
  void SetTextInputRect(NativeWindow* window, const PixelBox& area, int32_t x, int32_t y) override;
  // The last composition placement asked for, and for which window.
  struct TextInputPlace {
    NativeWindow* window = nullptr;
    PixelBox area;
    int32_t x = 0, y = 0;
  };
  const TextInputPlace& GetTextInputPlace() const;
  // Injected touch: one batch of contacts (screen pixels; flags of platform/Touch.h) for the window the
  // first contact went down in, else the topmost window under it. A window registered for touch gets
  // WM_TOUCH; another gets nothing (its system gestures are injected with Gesture).
  struct TouchPoint {
    uint32_t id = 0;
    uint32_t flags = 0;
    int32_t x = 0, y = 0;
  };
  void Touch(const std::vector<TouchPoint>& batch);
  // A system gesture (WM_GESTURE, GID_ of platform/Touch.h) or a pen flick (WM_TABLET_FLICK) at a screen
  // point, for the window under it.
  void Gesture(uint32_t gestureId, int32_t screenX, int32_t screenY, uint64_t arguments);
  void Flick(int32_t screenX, int32_t screenY, uint32_t flickData);
  // A desktop drop of files and text at a screen point, delivered at once to the window under it (the
  // payload's position is filled in); false when no window is there.
  bool Drop(int32_t screenX, int32_t screenY, DropPayload drop);
  // Asks the window under the point at once whether the system's press-and-hold and flicks are wanted
  // (WM_TABLET_QUERYSYSTEMGESTURESTATUS); 0 when no window is there.
  int64_t QuerySystemGestureStatus(int32_t screenX, int32_t screenY);
  // Any message to a window, queued.
  void Post(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);
  size_t GetPendingCount() const;
  // What was last presented in a window: the scripted screen's copy of its client area (premultiplied
  // BGRA, top row first), the number of presents and the last presented rectangle.
  struct Screen {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    int32_t presents = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
  };
  static const Screen* GetScreen(const NativeWindow* window);
  // Other programs' top-level windows on the scripted screen (the window ids SetOwnerWindow and
  // GetForeignWindowBox take); a null box removes one. A headless window owned by one of them reports
  // its id, 0 when it has no such owner.
  void SetForeignWindow(uint64_t id, const PixelBox* box);
  static uint64_t GetForeignOwner(const NativeWindow* window);

  struct State;

 private:
  std::unique_ptr<State> state_;
  uint32_t doubleClickTime_ = 500;
};

// The SDL2 window system; null when no display can be opened (no DISPLAY, no video driver).
std::unique_ptr<WindowSystem> CreateSdlWindowSystem();

}  // namespace plat
