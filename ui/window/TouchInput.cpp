// Touch input: reading WM_TOUCH into touch batches, their forwarding through the application's message
// window, the system gesture and tablet messages of a window, and the touch child windows' procedure.

#include "ui/window/TouchInput.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/Clock.h"
#include "ui/window/Element.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// Process-wide touch state, used on the UI thread only.
int32_t g_primaryContact = -1;
struct SystemGestureSequence {
  bool first = false;
  DPOINT firstPoint{0, 0};
  double firstDistance = 0;
};
SystemGestureSequence g_sequence;

constexpr uint32_t kRecordEvents = plat::TOUCHEVENTF_MOVE | plat::TOUCHEVENTF_DOWN | plat::TOUCHEVENTF_UP;

int32_t MessageTime() {
  return static_cast<int32_t>(plat::GetWindowSystem().GetMessageTime());
}

}  // namespace

void* AllocateTouchBatch(uint32_t count) {
  if (count == 0) return nullptr;
  return std::calloc(1, sizeof(TouchBatchHeader) + static_cast<size_t>(count) * sizeof(plat::TOUCHINPUT));
}

uint32_t TouchBatchCount(const void* batch) {
  return batch ? static_cast<const TouchBatchHeader*>(batch)->count : 0;
}

plat::TOUCHINPUT* TouchBatchRecords(void* batch) {
  return reinterpret_cast<plat::TOUCHINPUT*>(static_cast<uint8_t*>(batch) + sizeof(TouchBatchHeader));
}

const plat::TOUCHINPUT* TouchBatchRecords(const void* batch) {
  return reinterpret_cast<const plat::TOUCHINPUT*>(static_cast<const uint8_t*>(batch) +
                                                   sizeof(TouchBatchHeader));
}

int32_t GetPrimaryTouchContact() {
  return g_primaryContact;
}

void ForgetPrimaryTouchContact(int32_t pointerId) {
  if (pointerId != -1 && pointerId == g_primaryContact) g_primaryContact = -1;
}

void ResetTouchInputState() {
  Window::SetLastTouchTime(0);
  g_primaryContact = -1;
  g_sequence = SystemGestureSequence();
}

void* ReadTouchInput(uint64_t wParam, int64_t lParam) {
  const uint32_t count = static_cast<uint32_t>(wParam & 0xFFFF);
  if (count == 0) return nullptr;
  void* batch = AllocateTouchBatch(count);
  if (!batch) return nullptr;
  plat::TOUCHINPUT* records = TouchBatchRecords(batch);
  if (!plat::GetTouchInputInfo(reinterpret_cast<plat::HTOUCHINPUT>(lParam), count, records,
                               static_cast<int32_t>(sizeof(plat::TOUCHINPUT)))) {
    std::free(batch);
    return nullptr;
  }
  static_cast<TouchBatchHeader*>(batch)->count = count;
  bool events = false, changed = false;
  plat::TOUCHINPUT primary;
  for (uint32_t i = 0; i < count; ++i) {
    plat::TOUCHINPUT& r = records[i];
    r.hSource = nullptr;
    r.dwExtraInfo = 0;
    if (r.dwFlags & kRecordEvents) events = true;
    const int32_t id = static_cast<int32_t>(r.dwID);
    if ((r.dwFlags & plat::TOUCHEVENTF_PRIMARY) && (g_primaryContact == -1 || g_primaryContact != id)) {
      g_primaryContact = id;
      changed = true;
      primary = r;
    }
  }
  if (!events) {
    std::free(batch);
    batch = nullptr;
  }
  if (!changed) return batch;
  if (batch)
    for (uint32_t i = 0; i < count; ++i)
      if ((records[i].dwFlags & plat::TOUCHEVENTF_DOWN) &&
          static_cast<int32_t>(records[i].dwID) < g_primaryContact)
        records[i].dwFlags = 0;
  // Contacts the touch screen no longer reports once another became primary are released.
  std::vector<int32_t> stale;
  if (Application* app = GetApplication())
    for (int32_t i = 0; i < app->GetCaptureCount(); ++i) {
      int32_t id = 0;
      Element* holder = nullptr;
      if (!app->GetCaptureEntry(&holder, &id, i)) continue;
      ReleaseRef(holder);
      if (id != 0 && id != -1 && id != g_primaryContact) stale.push_back(id);
    }
  if (stale.empty()) return batch;
  const uint32_t kept = batch ? count : 0;
  if (stale.size() > std::numeric_limits<uint16_t>::max()) stale.resize(std::numeric_limits<uint16_t>::max());
  void* grown = AllocateTouchBatch(kept + static_cast<uint32_t>(stale.size()));
  if (!grown) return batch;
  static_cast<TouchBatchHeader*>(grown)->count = kept + static_cast<uint32_t>(stale.size());
  plat::TOUCHINPUT* out = TouchBatchRecords(grown);
  if (kept) std::memcpy(out, records, kept * sizeof(plat::TOUCHINPUT));
  for (size_t i = 0; i < stale.size(); ++i) {
    plat::TOUCHINPUT r = primary;
    r.dwID = static_cast<uint32_t>(stale[i]);
    r.dwFlags = plat::TOUCHEVENTF_UP;
    out[kept + i] = r;
  }
  std::free(batch);
  return grown;
}

// ---- Window: forwarded touch, system gestures, tablet messages ----

DPOINT Window::ScreenToClientPixels(double screenX, double screenY) const {
  int32_t ox = 0, oy = 0;
  if (native_) native_->GetClientOrigin(&ox, &oy);
  return {screenX - ox, screenY - oy};
}

void Window::ProcessTouchRecords(const void* batch, int32_t flags, uint32_t moveFlags) {
  Application* app = GetApplication();
  if (!app) return;
  Ref<Window> self(this);
  if (app->IsMouseCaptured(nullptr)) {
    int32_t sx = 0, sy = 0;
    plat::GetWindowSystem().GetCursorPos(&sx, &sy);
    OnPointerUp(-1, ScreenToClientPixels(sx, sy), static_cast<int32_t>(plat::GetTickCount()), 0);
  }
  const uint32_t count = TouchBatchCount(batch);
  const plat::TOUCHINPUT* records = batch ? TouchBatchRecords(batch) : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const plat::TOUCHINPUT& r = records[i];
    const DPOINT p = ScreenToClientPixels(r.x / 100.0, r.y / 100.0);
    const int32_t id = static_cast<int32_t>(r.dwID);
    const int32_t time = static_cast<int32_t>(r.dwTime);
    if (r.dwFlags & plat::TOUCHEVENTF_DOWN) {
      OnPointerDown(id, p, time, flags);
      continue;
    }
    if (r.dwFlags & moveFlags) OnPointerMove(id, p, time, flags);
    if (r.dwFlags & plat::TOUCHEVENTF_UP) OnPointerUp(id, p, time, flags);
  }
  int64_t now = 0;
  Application::GetPerformanceCounter(&now);
  SetLastTouchTime(now);
}

void Window::ProcessForwardedTouch(const void* batch) {
  ProcessTouchRecords(batch, 0, plat::TOUCHEVENTF_MOVE);
}

void Window::ProcessForwardedGesture(const void* batch) {
  ProcessTouchRecords(batch, 1, plat::TOUCHEVENTF_MOVE | kGestureRecordMove);
}

int64_t Window::OnTouchMessage(uint64_t wParam, int64_t lParam) {
  void* batch = ReadTouchInput(wParam, lParam);
  Application* app = GetApplication();
  MessageWindowHost* host = app ? app->GetMessageWindowHost() : nullptr;
  if (host) {
    AddRef();  // the message's reference, released by the message window
    host->PostMessage(kMessageForwardedTouch, reinterpret_cast<uintptr_t>(this),
                      static_cast<int64_t>(reinterpret_cast<uintptr_t>(batch)));
  } else {
    std::free(batch);
  }
  int64_t now = 0;
  Application::GetPerformanceCounter(&now);
  SetLastTouchTime(now);
  // Read or not, the handle is done with (the system's default handling closes an unread one).
  plat::CloseTouchInputHandle(reinterpret_cast<plat::HTOUCHINPUT>(lParam));
  return 0;
}

int64_t Window::OnGesture(uint64_t /*wParam*/, int64_t lParam) {
  const auto handle = reinterpret_cast<plat::HGESTUREINFO>(lParam);
  plat::GESTUREINFO info;
  info.cbSize = sizeof(plat::GESTUREINFO);
  const bool read = plat::GetGestureInfo(handle, &info);
  if (read) {
    Ref<Window> self(this);
    const DPOINT p = ScreenToClientPixels(info.ptsLocation.x, info.ptsLocation.y);
    const int32_t time = MessageTime();
    const double argument = static_cast<double>(info.ullArguments);
    // The sequence's first zoom or rotation records where it started.
    const bool first = g_sequence.first && (info.dwID == plat::GID_ZOOM || info.dwID == plat::GID_ROTATE);
    if (info.dwID == plat::GID_BEGIN) g_sequence.first = true;
    if (first) {
      g_sequence.first = false;
      g_sequence.firstPoint = p;
      if (info.dwID == plat::GID_ZOOM) g_sequence.firstDistance = argument;
    }
    Element* hitRaw = nullptr;
    HitTest(p, &hitRaw);
    Ref<Element> hit = Adopt(hitRaw);
    if (hit) {
      switch (info.dwID) {
        case plat::GID_BEGIN:
        case plat::GID_END:
        case plat::GID_PAN: {
          const EventId id = info.dwID == plat::GID_BEGIN ? kEventSysBeginGesture
                             : info.dwID == plat::GID_END ? kEventSysEndGesture
                                                          : kEventSysPanGesture;
          auto args = Make<TouchEventArgs>(id, hit.Get(), p, 0, time);
          hit->RaiseInputEvent(args.Get());
          break;
        }
        case plat::GID_ZOOM:
        case plat::GID_ROTATE: {
          const bool zoom = info.dwID == plat::GID_ZOOM;
          auto args = Make<TwoTouchEventArgs>(zoom ? kEventSysZoomGesture : kEventSysRotateGesture, hit.Get(),
                                              p, time);
          args->point = p;
          args->firstX = g_sequence.firstPoint.x;
          args->firstY = g_sequence.firstPoint.y;
          if (zoom) {
            args->distance = argument;
            args->firstDistance = g_sequence.firstDistance;
          } else {
            args->angle = (argument / 65535 * 4 - 2) * 180;
          }
          hit->RaiseInputEvent(args.Get());
          break;
        }
        default:
          break;
      }
    }
  }
  plat::CloseGestureInfoHandle(handle);
  return read ? 1 : 0;
}

int64_t Window::OnSysFlick(uint64_t wParam, int64_t lParam, int32_t* handled) {
  if (handled) *handled = 0;
  const DPOINT p = ScreenToClientPixels(plat::PointX(lParam), plat::PointY(lParam));
  Element* hitRaw = nullptr;
  if (!HitTest(p, &hitRaw)) return 0;
  Ref<Element> hit = Adopt(hitRaw);
  Ref<Window> self(this);
  auto args =
      Make<SysFlickEventArgs>(kEventSysFlick, hit.Get(), p, static_cast<uint32_t>(wParam), MessageTime());
  hit->RaiseInputEvent(args.Get());
  if (handled) *handled = args->GetHandled() ? 1 : 0;
  return 0;
}

int64_t Window::OnQuerySysGestureStatus(uint64_t /*wParam*/, int64_t lParam) {
  const DPOINT p = ScreenToClientPixels(plat::PointX(lParam), plat::PointY(lParam));
  Element* hitRaw = nullptr;
  if (!HitTest(p, &hitRaw)) return plat::kTabletDisablePressAndHoldAndFlicks;
  Ref<Element> hit = Adopt(hitRaw);
  Ref<Window> self(this);
  auto args = Make<QuerySysGestureStatusEventArgs>(kEventQuerySysGestureStatus, hit.Get(), p);
  hit->RaiseInputEvent(args.Get());
  return args->GetHandled() ? static_cast<int64_t>(args->GetStatus())
                            : plat::kTabletDisablePressAndHoldAndFlicks;
}

// ---- Touch child windows (second UI-message thread) ----

bool RegisterTouchWindowClass() {
  return plat::RegisterClassW(kTouchWindowClass, TouchWindowProc);
}

plat::LRESULT TouchWindowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (message == plat::WM_NCCREATE) return 1;
  const plat::HWND parent = plat::GetParent(hwnd);
  if (!parent) return plat::DefWindowProcW(hwnd, message, wParam, lParam);
  const bool keys = message >= plat::WM_KEYDOWN && message <= 0x010F;
  const bool mouse = message >= plat::WM_MOUSEMOVE && message <= 0x020D;
  if (keys || mouse || message == plat::WM_KILLFOCUS || message == plat::WM_CAPTURECHANGED ||
      message == plat::WM_IME_CHAR) {
    plat::PostMessageW(parent, message, wParam, lParam);
    return 0;
  }
  switch (message) {
    case plat::WM_GESTURE:
    case plat::WM_TOUCH:
    case plat::WM_TABLET_FLICK:
      plat::PostMessageW(parent, message, wParam, lParam);
      return 0;
    case plat::WM_TABLET_QUERYSYSTEMGESTURESTATUS:
      plat::PostMessageW(parent, message, wParam, lParam);
      return plat::kTabletDisablePressAndHoldAndFlicks;
    case plat::WM_PAINT: {
      // The painted area is the client area the child covers (its size comes with the message).
      auto* rect = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
      if (!rect) return 0;
      rect[0] = 0;
      rect[1] = 0;
      rect[2] = plat::PointX(lParam);
      rect[3] = plat::PointY(lParam);
      const plat::HWND target = GetApplicationMessageHwnd();
      if (!target || !plat::PostMessageW(target, kMessageTouchChildPaint, reinterpret_cast<uintptr_t>(parent),
                                         static_cast<int64_t>(reinterpret_cast<uintptr_t>(rect))))
        std::free(rect);
      return 0;
    }
    case plat::WM_DESTROY:
      plat::UnregisterTouchWindow(hwnd);
      return 0;
    default:
      return plat::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace PubQuillon
