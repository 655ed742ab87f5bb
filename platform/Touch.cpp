// Touch-input and gesture-info handles, touch registration, and the message-queue side of native
// windows (their handle and the delivery of input to a touch child).

#include "platform/Touch.h"

#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/NativeWindow.h"

namespace plat {
namespace {

constexpr double kPi = 3.14159265;

struct HandleStore {
  std::mutex mutex;
  uintptr_t next = 0x1000;
  std::unordered_map<uintptr_t, std::vector<TOUCHINPUT>> touches;
  std::unordered_map<uintptr_t, GESTUREINFO> gestures;
};

HandleStore& Store() {
  static HandleStore store;
  return store;
}

constexpr wchar_t kHandleClass[] = L"LumetrixNativeWindowHandle";

// The procedure of a desktop window's queue handle: what is posted to it reaches the window.
LRESULT HandleProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) return 1;
  if (auto* window = static_cast<NativeWindow*>(GetWindowPlatformData(hwnd)))
    return window->Send(message, wParam, lParam);
  return 0;
}

bool GoesToTouchChild(uint32_t message) {
  return (message >= WM_MOUSEMOVE && message <= 0x020D) || message == WM_TOUCH || message == WM_GESTURE ||
         message == WM_TABLET_FLICK || message == WM_TABLET_QUERYSYSTEMGESTURESTATUS || message == WM_PAINT;
}

NativeWindow* DesktopWindowOf(HWND hwnd) {
  return hwnd ? static_cast<NativeWindow*>(GetWindowPlatformData(hwnd)) : nullptr;
}

}  // namespace

uint64_t RotateAngleToArgument(double radians) {
  const double a = (radians + 2.0 * kPi) / (4.0 * kPi) * 65535.0;
  return static_cast<uint64_t>(static_cast<uint16_t>(std::lround(std::fmin(std::fmax(a, 0.0), 65535.0))));
}

double RotateArgumentToAngle(uint64_t argument) {
  return static_cast<double>(argument & 0xFFFF) / 65535.0 * 4.0 * kPi - 2.0 * kPi;
}

HTOUCHINPUT OpenTouchInput(const TOUCHINPUT* records, uint32_t count) {
  HandleStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  const uintptr_t id = s.next++;
  s.touches[id] = records ? std::vector<TOUCHINPUT>(records, records + count) : std::vector<TOUCHINPUT>();
  return reinterpret_cast<HTOUCHINPUT>(id);
}

HGESTUREINFO OpenGestureInfo(const GESTUREINFO& info) {
  HandleStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  const uintptr_t id = s.next++;
  s.gestures[id] = info;
  return reinterpret_cast<HGESTUREINFO>(id);
}

bool GetTouchInputInfo(HTOUCHINPUT handle, uint32_t count, TOUCHINPUT* records, int32_t recordSize) {
  if (!records || recordSize != static_cast<int32_t>(sizeof(TOUCHINPUT))) return false;
  HandleStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.touches.find(reinterpret_cast<uintptr_t>(handle));
  if (it == s.touches.end()) return false;
  const size_t n = std::min<size_t>(count, it->second.size());
  for (size_t i = 0; i < n; ++i) records[i] = it->second[i];
  return true;
}

bool CloseTouchInputHandle(HTOUCHINPUT handle) {
  HandleStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.touches.erase(reinterpret_cast<uintptr_t>(handle)) > 0;
}

bool GetGestureInfo(HGESTUREINFO handle, GESTUREINFO* info) {
  if (!info || info->cbSize != sizeof(GESTUREINFO)) return false;
  HandleStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.gestures.find(reinterpret_cast<uintptr_t>(handle));
  if (it == s.gestures.end()) return false;
  *info = it->second;
  return true;
}

bool CloseGestureInfoHandle(HGESTUREINFO handle) {
  HandleStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.gestures.erase(reinterpret_cast<uintptr_t>(handle)) > 0;
}

size_t GetOpenTouchHandleCount() {
  HandleStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.touches.size() + s.gestures.size();
}

bool RegisterTouchWindow(HWND hwnd, uint32_t /*flags*/) {
  if (NativeWindow* own = DesktopWindowOf(hwnd)) {
    own->SetTouchRegistered(true);
    return true;
  }
  if (NativeWindow* parent = DesktopWindowOf(GetParent(hwnd))) {
    parent->SetInputChild(hwnd);
    return true;
  }
  return false;
}

bool UnregisterTouchWindow(HWND hwnd) {
  if (NativeWindow* own = DesktopWindowOf(hwnd)) {
    own->SetTouchRegistered(false);
    return true;
  }
  if (NativeWindow* parent = DesktopWindowOf(GetParent(hwnd))) {
    HWND expected = hwnd;
    return parent->CompareAndClearInputChild(expected);
  }
  return false;
}

// ---- NativeWindow ----

NativeWindow::~NativeWindow() {
  if (handle_) {
    SetWindowPlatformData(handle_, nullptr);
    DestroyWindow(handle_);
  }
}

HWND NativeWindow::GetHandle() {
  if (!handle_) {
    RegisterClassW(kHandleClass, HandleProc);  // false when already registered
    handle_ = CreateWindowExW(0, kHandleClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (handle_) SetWindowPlatformData(handle_, this);
  }
  return handle_;
}

int64_t NativeWindow::DeliverInput(uint32_t message, uint64_t wParam, int64_t lParam) {
  const HWND child = inputChild_.load();
  if (child && GoesToTouchChild(message)) {
    if (message == WM_PAINT) {
      // The child paints the area it covers: the client area, whose size goes with the message.
      int32_t w = 0, h = 0;
      GetClientSize(&w, &h);
      lParam = MakePointLParam(w, h);
    }
    if (PostMessageW(child, message, wParam, lParam))
      return message == WM_TABLET_QUERYSYSTEMGESTURESTATUS ? kTabletDisablePressAndHoldAndFlicks : 0;
    // The child (or its thread) is gone: the window takes its input itself again.
    HWND expected = child;
    CompareAndClearInputChild(expected);
  }
  return Send(message, wParam, lParam);
}

}  // namespace plat
