/*
 * Plays a desktop in memory: scripted mouse, key, touch and gesture calls pick a target window and
 * queue a message for it, and PumpEvents later delivers the queue in order. The system and its
 * windows share one State, in which windows enter themselves as raw pointers when made and take
 * themselves out when destroyed, so the State has to outlive them. Size, visibility and scale
 * changes and file drops skip the queue and reach the window's handler at once. The code also
 * holds the process-wide choice of window system and the plain clipboard and monitor answers of
 * the WindowSystem base class.
 */
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/Clock.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "platform/Touch.h"

namespace plat {
namespace {

// Built on the first GetWindowSystem call that finds nothing installed, so a program that installs
// its own system first does not create this one.
HeadlessWindowSystem& DefaultSystem() {
  static HeadlessWindowSystem system;
  return system;
}
// Not owned: nothing here deletes it. Whoever installs a system has to install another, or null,
// before destroying it, or GetWindowSystem would return a dead object.
WindowSystem* g_installed = nullptr;

// The clipboard of the headless system: this process's own.
std::wstring& ProcessClipboard() {
  static std::wstring text;
  return text;
}
bool g_clipboardHolds = false;

}  // namespace

bool WindowSystem::HasClipboardText() const {
  return g_clipboardHolds;
}
std::wstring WindowSystem::GetClipboardText() const {
  return ProcessClipboard();
}
// Text and flag are written together here and nowhere else, so HasClipboardText can answer without
// looking at the text. Setting an empty text thus clears the clipboard.
bool WindowSystem::SetClipboardText(const std::wstring& text) {
  ProcessClipboard() = text;
  g_clipboardHolds = !text.empty();  // as SDL's: an empty text is no clipboard text
  return true;
}

// Picks the monitor containing the point, or else the closest one. Only a strictly smaller
// distance replaces the best so far, so on a tie the earlier monitor in the list wins. An empty
// list gives false and leaves `out` untouched; `out` may be null when only the answer matters.
bool NearestMonitor(const std::vector<MonitorDesc>& monitors, int32_t x, int32_t y, MonitorDesc* out) {
  const MonitorDesc* best = nullptr;
  int64_t bestDistance = 0;
  // The right and bottom edges are exclusive, hence the + 1: with bounds 0 to 1920, x = 1919 is
  // inside (distance 0) and x = 1920 is already 1 away. Without it a point on the shared edge of
  // two monitors would count as inside both.
  for (const MonitorDesc& m : monitors) {
    // Squared distance from the point to the rectangle (0 inside it).
    const int64_t dx = x < m.bounds.left     ? m.bounds.left - x
                       : x >= m.bounds.right ? x - m.bounds.right + 1
                                             : 0;
    const int64_t dy = y < m.bounds.top       ? m.bounds.top - y
                       : y >= m.bounds.bottom ? y - m.bounds.bottom + 1
                                              : 0;
    // Squared in 64 bits: 50000 pixels squared is 2500000000, more than an int32_t holds.
    const int64_t d = dx * dx + dy * dy;
    if (!best || d < bestDistance) {
      best = &m;
      bestDistance = d;
    }
  }
  if (!best) return false;
  if (out) *out = *best;
  return true;
}

// The answer for a system that knows just its screen size: one monitor at the origin whose work
// area is the whole screen, its other fields left at their defaults.
std::vector<MonitorDesc> WindowSystem::GetMonitors() const {
  MonitorDesc one;
  int32_t w = 0, h = 0;
  GetScreenSize(&w, &h);
  one.bounds = one.work = PixelBox{0, 0, w, h};
  return {one};
}

// The centre of the client area decides, so a window lying across two monitors belongs to the one
// that holds its middle.
bool WindowSystem::GetMonitorOfWindow(const NativeWindow* window, MonitorDesc* out) const {
  if (!window) return false;
  int32_t x = 0, y = 0, w = 0, h = 0;
  window->GetClientOrigin(&x, &y);
  window->GetClientSize(&w, &h);
  return GetMonitorNearest(x + w / 2, y + h / 2, out);
}

WindowSystem& GetWindowSystem() {
  return g_installed ? *g_installed : DefaultSystem();
}

void SetWindowSystem(WindowSystem* system) {
  g_installed = system;
}

// Everything the system and its windows share. The window pointers are not owned; the
// HeadlessWindow destructor clears its own from the lists, the queue, and the capture, focus and
// hover fields.
struct HeadlessWindowSystem::State {
  // Set directly by SetKeyState and read by IsKeyDown; KeyDown and KeyUp do not change it.
  // heldKeys below is the separate record that follows delivered messages.
  std::map<uint32_t, bool> keys;  // the scripted modifier state
  // For WM_TOUCH and WM_GESTURE, lParam carries an open handle, so an entry dropped without
  // delivery has to have its handle closed first.
  struct Pending {
    NativeWindow* window;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
  };
  std::vector<NativeWindow*> windows;  // creation order; later ones are on top
  std::deque<Pending> queue;
  NativeWindow* capture = nullptr;
  NativeWindow* focus = nullptr;
  NativeWindow* hover = nullptr;  // the window the mouse was last over
  int32_t screenWidth = 0, screenHeight = 0;
  int32_t cursorX = 0, cursorY = 0;
  uint32_t buttons = 0;  // MK_ flags
  // Stamped when a message is delivered, not when it is queued.
  uint32_t messageTime = 0;
  int32_t nextX = 40, nextY = 40;                  // where CW_USEDEFAULT windows go
  std::map<uint32_t, NativeWindow*> touchWindows;  // the window each touch contact went down in
  std::set<uint32_t> heldKeys;                     // as the dispatched key messages left them
  bool composing = false;
  TextInputPlace place;
  std::vector<MonitorDesc> monitors;     // empty: one monitor of the screen size at 96 dots per inch
  std::map<uint64_t, PixelBox> foreign;  // other programs' windows by id
  // A wait for input: scripted input comes from the UI thread itself, so only Wake (any thread) or the
  // time-out on the current clock ends it.
  std::mutex waitMutex;
  std::condition_variable waitChanged;
  // Stays set until a wait consumes it, so a Wake that comes before the wait is not lost.
  bool woken = false;
};

namespace {

std::vector<MonitorDesc> MonitorsOf(const HeadlessWindowSystem::State& s) {
  if (!s.monitors.empty()) return s.monitors;
  MonitorDesc one;
  one.bounds = one.work = PixelBox{0, 0, s.screenWidth, s.screenHeight};
  return {one};
}

// A window made of a rectangle, a few flags and a copy of the pixels last presented. It works
// directly on the system's State, which has to exist for as long as the window does.
class HeadlessWindow final : public NativeWindow {
 public:
  HeadlessWindow(HeadlessWindowSystem::State* state, const NativeWindowDesc& desc) : state_(state) {
    // x alone decides whether the position is a default one, and width alone whether the size is;
    // y and height are then ignored. The first default window lands at (40, 40), the next at (64,
    // 64).
    x_ = desc.x == CW_USEDEFAULT ? state->nextX : desc.x;
    y_ = desc.x == CW_USEDEFAULT ? state->nextY : desc.y;
    if (desc.x == CW_USEDEFAULT) {
      state->nextX += 24;
      state->nextY += 24;
    }
    width_ = desc.width == CW_USEDEFAULT ? 640 : std::max(0, desc.width);
    height_ = desc.width == CW_USEDEFAULT ? 480 : std::max(0, desc.height);
    title_ = desc.title;
    // The end of the list is the top of the stack, so a new window covers the older ones for
    // WindowAt.
    state->windows.push_back(this);
    // The starting scale is taken over silently; WM_DPICHANGED is only for later changes.
    MonitorDesc m;
    if (MonitorOfCentre(&m)) {
      dpiX_ = m.dpiX;
      dpiY_ = m.dpiY;
    }
  }
  bool MonitorOfCentre(MonitorDesc* out) const {
    return NearestMonitor(MonitorsOf(*state_), x_ + width_ / 2, y_ + height_ / 2, out);
  }
  // WM_DPICHANGED when the window's monitor has other dots per inch than the one it was on.
  void CheckMonitorScale() {
    MonitorDesc m;
    if (!MonitorOfCentre(&m) || (m.dpiX == dpiX_ && m.dpiY == dpiY_)) return;
    // Stored before sending, so a handler that moves or resizes the window, and so comes back
    // here, does not get the same change reported again.
    dpiX_ = m.dpiX;
    dpiY_ = m.dpiY;
    // Horizontal dots per inch go in the low word, vertical in the high word, each rounded: 144 by
    // 144 gives 0x00900090. lParam is 0, so no suggested rectangle comes with the message.
    const auto wx = static_cast<uint64_t>(static_cast<uint16_t>(std::lround(m.dpiX)));
    const auto wy = static_cast<uint64_t>(static_cast<uint16_t>(std::lround(m.dpiY)));
    Send(WM_DPICHANGED, wx | (wy << 16), 0);
  }
  ~HeadlessWindow() override {
    auto& w = state_->windows;
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
    auto& q = state_->queue;
    // Handles have to be closed before remove_if runs, since it overwrites the entries it removes
    // and their handles would be lost.
    for (const auto& p : q) {
      if (p.window != this) continue;
      // Nobody will read the touch or gesture data of a message that is never delivered.
      if (p.message == WM_TOUCH) CloseTouchInputHandle(reinterpret_cast<HTOUCHINPUT>(p.lParam));
      if (p.message == WM_GESTURE) CloseGestureInfoHandle(reinterpret_cast<HGESTUREINFO>(p.lParam));
    }
    q.erase(std::remove_if(q.begin(), q.end(), [this](const auto& p) { return p.window == this; }), q.end());
    for (auto it = state_->touchWindows.begin(); it != state_->touchWindows.end();)
      it = it->second == this ? state_->touchWindows.erase(it) : std::next(it);
    if (state_->capture == this) state_->capture = nullptr;
    if (state_->focus == this) state_->focus = nullptr;
    if (state_->hover == this) state_->hover = nullptr;
  }
  void GetClientSize(int32_t* w, int32_t* h) const override {
    *w = width_;
    *h = height_;
  }
  void GetClientOrigin(int32_t* x, int32_t* y) const override {
    *x = x_;
    *y = y_;
  }
  // A null pointer leaves that value as it is. The minimum size applies only to a side that is
  // given: asking for width 100 with a minimum of 200 gives 200. A pure move sends no WM_SIZE.
  void SetClientPlacement(const int32_t* x, const int32_t* y, const int32_t* w, const int32_t* h) override {
    if (x) x_ = *x;
    if (y) y_ = *y;
    int32_t minW = 0, minH = 0;
    GetMinimumClientSize(&minW, &minH);
    const int32_t nw = w ? std::max({0, *w, minW}) : width_, nh = h ? std::max({0, *h, minH}) : height_;
    const bool resized = nw != width_ || nh != height_;
    // The new size is in place before WM_SIZE goes out, so a handler asking for the client size
    // sees the new one. The scale check comes last because the window's centre depends on both
    // position and size.
    width_ = nw;
    height_ = nh;
    if (resized) Send(WM_SIZE, 0, MakePointLParam(width_, height_));
    CheckMonitorScale();
  }
  void Show(bool visible) override {
    if (visible == visible_) return;
    visible_ = visible;
    Send(WM_SHOWWINDOW, visible ? 1 : 0, 0);
  }
  bool IsVisible() const override { return visible_; }
  // Only PressButton consults this flag; moves, releases, the wheel and keys still reach a
  // disabled window.
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  void SetTitle(const std::wstring& title) override { title_ = title; }
  // `pixels` is the top-left of a buffer for the whole client area, not of the presented
  // rectangle: for left = 3, row 2 is read from byte 2 * stride + 12. Only the rectangle, cut to
  // the client area, is copied; the rest of the stored screen keeps its earlier content.
  bool PresentPixels(const uint8_t* pixels, int32_t stride, int32_t left, int32_t top, int32_t right,
                     int32_t bottom) override {
    if (!pixels) return false;
    HeadlessWindowSystem::Screen& s = screen_;
    // After a size change the old picture is dropped and the store starts from zeros, so parts not
    // presented since then read as transparent black.
    if (s.width != width_ || s.height != height_) {
      s.width = width_;
      s.height = height_;
      s.pixels.assign(static_cast<size_t>(width_) * height_ * 4, 0);
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    // Counts calls, including those whose rectangle is cut down to nothing.
    ++s.presents;
    s.left = left;
    s.top = top;
    s.right = right;
    s.bottom = bottom;
    for (int32_t y = top; y < bottom; ++y)
      std::memcpy(&s.pixels[(static_cast<size_t>(y) * width_ + left) * 4],
                  pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(left) * 4,
                  static_cast<size_t>(std::max(0, right - left)) * 4);
    return true;
  }
  const HeadlessWindowSystem::Screen& GetScreen() const { return screen_; }
  // Only an id currently known through SetForeignWindow is accepted; otherwise the previous owner
  // stays.
  bool SetOwnerWindow(uint64_t owner) override {
    if (!state_->foreign.count(owner)) return false;
    foreignOwner_ = owner;
    return true;
  }
  bool GetForeignWindowBox(uint64_t window, PixelBox* out) const override {
    auto it = state_->foreign.find(window);
    if (it == state_->foreign.end()) return false;
    if (out) *out = it->second;
    return true;
  }
  uint64_t GetForeignOwner() const { return foreignOwner_; }
  // Keeps at most one WM_PAINT waiting per window. PumpEvents takes a message off the queue before
  // delivering it, so invalidating from inside a paint handler does queue another.
  void Invalidate() override {
    for (const auto& p : state_->queue)
      if (p.window == this && p.message == WM_PAINT) return;
    state_->queue.push_back({this, WM_PAINT, 0, 0});
  }
  // Right and bottom are exclusive: a window at x = 40 with width 640 covers 40 to 679. A hidden
  // window is not hit.
  bool Contains(int32_t sx, int32_t sy) const {
    return visible_ && sx >= x_ && sy >= y_ && sx < x_ + width_ && sy < y_ + height_;
  }
  bool IsEnabled() const { return enabled_; }

 private:
  HeadlessWindowSystem::State* state_;
  int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool visible_ = false;
  HeadlessWindowSystem::Screen screen_;
  bool enabled_ = true;
  std::wstring title_;
  double dpiX_ = 96, dpiY_ = 96;  // of the monitor the window was last on
  uint64_t foreignOwner_ = 0;
};

// Searches from the top of the stack down. Disabled windows are found too, so they shield what
// lies beneath them. The cast holds because only HeadlessWindow adds itself to the list.
HeadlessWindow* WindowAt(HeadlessWindowSystem::State& s, int32_t x, int32_t y) {
  for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it) {
    auto* w = static_cast<HeadlessWindow*>(*it);
    if (w->Contains(x, y)) return w;
  }
  return nullptr;
}

// Converted when the message is queued, so a window that moves before delivery still gets the old
// offset. Under capture the result can be negative: screen (50, 30) for a window at (40, 40) is
// (10, -10).
int64_t ClientPoint(NativeWindow* window, int32_t sx, int32_t sy) {
  int32_t ox = 0, oy = 0;
  window->GetClientOrigin(&ox, &oy);
  return MakePointLParam(sx - ox, sy - oy);
}

}  // namespace

HeadlessWindowSystem::HeadlessWindowSystem(int32_t screenWidth, int32_t screenHeight)
    : state_(std::make_unique<State>()) {
  state_->screenWidth = screenWidth;
  state_->screenHeight = screenHeight;
}

HeadlessWindowSystem::~HeadlessWindowSystem() = default;

// The caller owns the window but has to destroy it before this system, because its destructor
// still writes to the State.
std::unique_ptr<NativeWindow> HeadlessWindowSystem::CreateNativeWindow(const NativeWindowDesc& desc) {
  return std::make_unique<HeadlessWindow>(state_.get(), desc);
}

int32_t HeadlessWindowSystem::PumpEvents() {
  int32_t count = 0;
  // Only what was queued before the pump started: messages a handler queues wait for the next pump.
  size_t n = state_->queue.size();
  // The queue can run out before n does: a handler that destroys a window removes that window's
  // waiting messages.
  while (n-- > 0 && !state_->queue.empty()) {
    // Copied and removed before delivery, since the handler may add to or erase from the queue.
    State::Pending p = state_->queue.front();
    state_->queue.pop_front();
    state_->messageTime = GetTickCount();
    // Updated before delivery, so a key-down handler calling IsKeyHeld already finds its own key
    // held.
    if (p.message == WM_KEYDOWN || p.message == WM_SYSKEYDOWN)
      state_->heldKeys.insert(static_cast<uint32_t>(p.wParam));
    else if (p.message == WM_KEYUP || p.message == WM_SYSKEYUP)
      state_->heldKeys.erase(static_cast<uint32_t>(p.wParam));
    p.window->DeliverInput(p.message, p.wParam, p.lParam);
    ++count;
  }
  return count;
}

// Zero only polls, a negative time-out waits until Wake, and a positive one waits for Wake or the
// time-out. The result tells whether messages are queued, so a Wake with an empty queue returns
// false.
bool HeadlessWindowSystem::WaitEvents(int32_t timeoutMs) {
  if (!state_->queue.empty()) return true;
  if (timeoutMs == 0) return false;
  std::unique_lock<std::mutex> lock(state_->waitMutex);
  if (timeoutMs < 0) {
    state_->waitChanged.wait(lock, [&] { return state_->woken; });
  } else if (!state_->woken) {
    CurrentClock().WaitUntil(state_->waitChanged, lock,
                             CurrentClock().NowMs() + static_cast<uint64_t>(timeoutMs));
  }
  state_->woken = false;
  return !state_->queue.empty();
}

void HeadlessWindowSystem::Wake() {
  std::lock_guard<std::mutex> lock(state_->waitMutex);
  // Set under the lock, so a waiter that has just checked the flag cannot miss the notification
  // before it falls asleep.
  state_->woken = true;
  state_->waitChanged.notify_all();
}

void HeadlessWindowSystem::GetCursorPos(int32_t* x, int32_t* y) const {
  *x = state_->cursorX;
  *y = state_->cursorY;
}

// The old holder learns of the loss through the queue, by which time GetCapture already names the
// new one. Capturing again for the same window posts nothing.
void HeadlessWindowSystem::SetCapture(NativeWindow* window) {
  NativeWindow* old = state_->capture;
  state_->capture = window;
  if (old && old != window) Post(old, WM_CAPTURECHANGED, 0, 0);
}

void HeadlessWindowSystem::ReleaseCapture() {
  NativeWindow* old = state_->capture;
  state_->capture = nullptr;
  if (old) Post(old, WM_CAPTURECHANGED, 0, 0);
}

NativeWindow* HeadlessWindowSystem::GetCapture() const {
  return state_->capture;
}

// WM_KILLFOCUS is queued ahead of WM_SETFOCUS, so the old window finishes before the new one
// starts. Both see the new holder from GetFocus unless focus has moved on again.
void HeadlessWindowSystem::SetFocus(NativeWindow* window) {
  if (state_->focus == window) return;
  NativeWindow* old = state_->focus;
  state_->focus = window;
  if (old) Post(old, WM_KILLFOCUS, 0, 0);
  if (window) Post(window, WM_SETFOCUS, 0, 0);
}

NativeWindow* HeadlessWindowSystem::GetFocus() const {
  return state_->focus;
}

uint32_t HeadlessWindowSystem::GetMessageTime() const {
  return state_->messageTime;
}

void HeadlessWindowSystem::GetScreenSize(int32_t* width, int32_t* height) const {
  *width = state_->screenWidth;
  *height = state_->screenHeight;
}

std::vector<MonitorDesc> HeadlessWindowSystem::GetMonitors() const {
  return MonitorsOf(*state_);
}

void HeadlessWindowSystem::SetMonitors(std::vector<MonitorDesc> monitors) {
  state_->monitors = std::move(monitors);
  // Each pointer is looked up in the live list before use, so a window destroyed by an earlier
  // handler is skipped. A window made meanwhile took the new scale in its constructor.
  const std::vector<NativeWindow*> windows = state_->windows;  // a handler may make or end windows
  for (NativeWindow* w : windows)
    if (std::find(state_->windows.begin(), state_->windows.end(), w) != state_->windows.end())
      static_cast<HeadlessWindow*>(w)->CheckMonitorScale();
}

// Unlike ReleaseCapture and SetFocus, this posts no message to the window, and its queued messages
// stay.
void HeadlessWindowSystem::Forget(NativeWindow* window) {
  if (state_->capture == window) state_->capture = nullptr;
  if (state_->focus == window) state_->focus = nullptr;
  if (state_->hover == window) state_->hover = nullptr;
}

void HeadlessWindowSystem::Post(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (window) state_->queue.push_back({window, message, wParam, lParam});
}

// Null for a null window or one of another class. The result points into the window: it changes
// with the next present and dies with the window.
const HeadlessWindowSystem::Screen* HeadlessWindowSystem::GetScreen(const NativeWindow* window) {
  const auto* w = dynamic_cast<const HeadlessWindow*>(window);
  return w ? &w->GetScreen() : nullptr;
}

// A null box removes the window with that id.
void HeadlessWindowSystem::SetForeignWindow(uint64_t id, const PixelBox* box) {
  if (box)
    state_->foreign[id] = *box;
  else
    state_->foreign.erase(id);
}

uint64_t HeadlessWindowSystem::GetForeignOwner(const NativeWindow* window) {
  const auto* w = dynamic_cast<const HeadlessWindow*>(window);
  return w ? w->GetForeignOwner() : 0;
}

size_t HeadlessWindowSystem::GetPendingCount() const {
  return state_->queue.size();
}

void HeadlessWindowSystem::MoveMouse(int32_t x, int32_t y) {
  State& s = *state_;
  s.cursorX = x;
  s.cursorY = y;
  NativeWindow* under = WindowAt(s, x, y);
  // Leave tracking works once: it is stopped as WM_MOUSELEAVE is queued, and the window has to ask
  // again to hear of the next leave.
  if (s.hover && s.hover != under && s.hover->IsTrackingLeave()) {
    s.hover->StopTrackingLeave();
    Post(s.hover, WM_MOUSELEAVE, 0, 0);
  }
  // Hover follows what lies under the cursor even during capture, while the move itself goes to
  // the capturing window.
  s.hover = under;
  NativeWindow* target = s.capture ? s.capture : under;
  if (target) Post(target, WM_MOUSEMOVE, s.buttons, ClientPoint(target, x, y));
}

void HeadlessWindowSystem::PressButton(int button) {
  State& s = *state_;
  // Changed before posting, so a press reports its own button as down, and ReleaseButton likewise
  // reports it as up. Button 0 is the left one, any other value the right. The flags change even
  // when no window gets the message.
  s.buttons |= button == 0 ? MK_LBUTTON : MK_RBUTTON;
  NativeWindow* target = s.capture ? s.capture : WindowAt(s, s.cursorX, s.cursorY);
  if (target && !static_cast<HeadlessWindow*>(target)->IsEnabled()) target = nullptr;
  if (target)
    Post(target, button == 0 ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, s.buttons,
         ClientPoint(target, s.cursorX, s.cursorY));
}

void HeadlessWindowSystem::ReleaseButton(int button) {
  State& s = *state_;
  s.buttons &= ~(button == 0 ? MK_LBUTTON : MK_RBUTTON);
  NativeWindow* target = s.capture ? s.capture : WindowAt(s, s.cursorX, s.cursorY);
  if (target)
    Post(target, button == 0 ? WM_LBUTTONUP : WM_RBUTTONUP, s.buttons,
         ClientPoint(target, s.cursorX, s.cursorY));
}

// Goes to the window under the cursor, ignoring capture.
void HeadlessWindowSystem::Wheel(int32_t notches) {
  State& s = *state_;
  NativeWindow* target = WindowAt(s, s.cursorX, s.cursorY);
  if (!target) return;
  // The signed turn sits in the high word: -1 notch is -120, or 0xFF88, giving 0xFF880000 with no
  // button down. The 16-bit field has room for -273 to 273 notches.
  const uint64_t wParam =
      (static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(notches * 120))) << 16) |
      (s.buttons & 0xFFFF);
  // Wheel positions stay in screen coordinates, unlike those of moves and buttons.
  Post(target, WM_MOUSEWHEEL, wParam, MakePointLParam(s.cursorX, s.cursorY));
}

// Without a focused window the key is dropped. The character follows its key message in the queue,
// and with Alt down no character is posted. The trailing 1 in the key data is the repeat count.
void HeadlessWindowSystem::KeyDown(uint32_t virtualKey, bool alt, wchar_t text) {
  NativeWindow* target = state_->focus;
  if (!target) return;
  Post(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, alt ? kKeyDataAltDown | 1 : 1);
  if (text && !alt) Post(target, WM_CHAR, static_cast<uint64_t>(text), 1);
}

bool HeadlessWindowSystem::IsKeyDown(uint32_t virtualKey) const {
  auto it = state_->keys.find(virtualKey);
  return it != state_->keys.end() && it->second;
}

void HeadlessWindowSystem::SetKeyState(uint32_t virtualKey, bool down) {
  state_->keys[virtualKey] = down;
}

void HeadlessWindowSystem::KeyUp(uint32_t virtualKey) {
  // Bit 31 marks the key as going up.
  if (state_->focus) Post(state_->focus, WM_KEYUP, virtualKey, kKeyDataWasDown | (1LL << 31) | 1);
}

// Only announces that a composition began; the preedit text is not part of the message. A second
// call while composing does nothing.
void HeadlessWindowSystem::Compose(const std::wstring& preedit) {
  if (!state_->focus || state_->composing || preedit.empty()) return;
  state_->composing = true;
  Post(state_->focus, WM_IME_STARTCOMPOSITION, 0, 0);
}

void HeadlessWindowSystem::Commit(const std::wstring& text) {
  if (!state_->focus) return;
  // One message per UTF-16 unit, so U+1F600 arrives as 0xD83D and then 0xDE00. The end of the
  // composition is queued after the text.
  for (char16_t unit : WideToUtf16(text)) Post(state_->focus, WM_IME_CHAR, unit, 1);
  if (state_->composing) Post(state_->focus, WM_IME_ENDCOMPOSITION, 0, 0);
  state_->composing = false;
}

// Lags behind KeyDown and KeyUp until PumpEvents has delivered their messages.
bool HeadlessWindowSystem::IsKeyHeld(uint32_t virtualKey) const {
  return state_->heldKeys.count(virtualKey) != 0;
}

void HeadlessWindowSystem::SetTextInputRect(NativeWindow* window, const PixelBox& area, int32_t x,
                                            int32_t y) {
  state_->place = {window, area, x, y};
}

const HeadlessWindowSystem::TextInputPlace& HeadlessWindowSystem::GetTextInputPlace() const {
  return state_->place;
}

// The whole batch goes to one window, chosen by its first contact: the window that contact went
// down in, even if the finger has since slid off it, or else the one under it.
void HeadlessWindowSystem::Touch(const std::vector<TouchPoint>& batch) {
  State& s = *state_;
  if (batch.empty()) return;
  NativeWindow* target = nullptr;
  auto known = s.touchWindows.find(batch.front().id);
  if (known != s.touchWindows.end()) target = known->second;
  if (!target) target = WindowAt(s, batch.front().x, batch.front().y);
  std::vector<TOUCHINPUT> records;
  const uint32_t now = GetTickCount();
  for (const TouchPoint& p : batch) {
    TOUCHINPUT r;
    // Touch records count in hundredths of a pixel: 12 becomes 1200.
    r.x = p.x * 100;
    r.y = p.y * 100;
    r.dwID = p.id;
    r.dwFlags = p.flags;
    r.dwTime = now;
    records.push_back(r);
    if (p.flags & TOUCHEVENTF_DOWN) s.touchWindows[p.id] = target;
    if (p.flags & TOUCHEVENTF_UP) s.touchWindows.erase(p.id);
  }
  // Tested after the loop so that contacts are tracked even for a window not registered for touch,
  // and before the handle is opened so that none is left without a message to carry it.
  if (!target || !target->IsTouchRegistered()) return;
  const HTOUCHINPUT handle = OpenTouchInput(records.data(), static_cast<uint32_t>(records.size()));
  Post(target, WM_TOUCH, records.size() & 0xFFFF, static_cast<int64_t>(reinterpret_cast<uintptr_t>(handle)));
}

void HeadlessWindowSystem::Gesture(uint32_t gestureId, int32_t screenX, int32_t screenY, uint64_t arguments) {
  NativeWindow* target = WindowAt(*state_, screenX, screenY);
  if (!target) return;
  GESTUREINFO info;
  info.dwID = gestureId;
  info.ptsLocation.x = static_cast<int16_t>(screenX);
  info.ptsLocation.y = static_cast<int16_t>(screenY);
  info.ullArguments = arguments;
  if (gestureId == GID_BEGIN) info.dwFlags = GF_BEGIN;
  if (gestureId == GID_END) info.dwFlags = GF_END;
  // The handle travels in lParam; if the window is destroyed before delivery, its destructor
  // closes it.
  const HGESTUREINFO handle = OpenGestureInfo(info);
  Post(target, WM_GESTURE, gestureId, static_cast<int64_t>(reinterpret_cast<uintptr_t>(handle)));
}

void HeadlessWindowSystem::Flick(int32_t screenX, int32_t screenY, uint32_t flickData) {
  if (NativeWindow* target = WindowAt(*state_, screenX, screenY))
    Post(target, WM_TABLET_FLICK, flickData, MakePointLParam(screenX, screenY));
}

bool HeadlessWindowSystem::Drop(int32_t screenX, int32_t screenY, DropPayload drop) {
  NativeWindow* target = WindowAt(*state_, screenX, screenY);
  if (!target) return false;
  int32_t ox = 0, oy = 0;
  target->GetClientOrigin(&ox, &oy);
  drop.x = screenX - ox;
  drop.y = screenY - oy;
  state_->messageTime = GetTickCount();
  // Sent rather than queued because wParam points at this call's own copy of the payload, which is
  // gone on return; a handler must not keep the pointer. The result says only that a window was
  // there.
  target->Send(WM_DROPFILES, reinterpret_cast<uint64_t>(&drop), 0);
  return true;
}

int64_t HeadlessWindowSystem::QuerySystemGestureStatus(int32_t screenX, int32_t screenY) {
  NativeWindow* target = WindowAt(*state_, screenX, screenY);
  if (!target) return 0;
  state_->messageTime = GetTickCount();
  // Delivered at once because the caller needs the window's answer; 0 also stands for no window at
  // that point.
  return target->DeliverInput(WM_TABLET_QUERYSYSTEMGESTURESTATUS, 0, MakePointLParam(screenX, screenY));
}

}  // namespace plat
