/*
 * Steers input by one filter slot that holds a plain function pointer. The hook object has no
 * state of its own: it counts as installed while the slot holds FilterMessage, which Start puts
 * there and Clear takes out. FilterMessage then decides about each message from the application's
 * current popups.
 */
#include "ui/input/state/TrackerHook.h"

#include "platform/NativeWindow.h"
#include "ui/window/Application.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

constexpr uint32_t kMouseFirst = 0x200, kMouseLast = 0x20D;
constexpr uint32_t kKeyFirst = 0x100, kKeyLast = 0x108;

}  // namespace

QulTrackerHook::~QulTrackerHook() = default;

void QulTrackerHook::Start() {
  if (GetPopupMessageFilter() != &QulTrackerHook::FilterMessage)
    SetPopupMessageFilter(&QulTrackerHook::FilterMessage);
}

void QulTrackerHook::Clear() {
  // A different filter set in the meantime stays in place.
  if (GetPopupMessageFilter() == &QulTrackerHook::FilterMessage) SetPopupMessageFilter(nullptr);
  Object::Clear();
}

int32_t QulTrackerHook::IsInstalled() {
  return GetPopupMessageFilter() == &QulTrackerHook::FilterMessage ? 1 : 0;
}

int32_t QulTrackerHook::FilterMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  Application* app = GetApplication();
  if (!app || !window || !app->HasOpenPopups()) return 0;
  if (message >= kMouseFirst && message <= kMouseLast) {
    int32_t ox = 0, oy = 0;
    if (plat::NativeWindow* native = window->GetHwnd()) native->GetClientOrigin(&ox, &oy);
    // Client point (5, 7) in a window with origin (100, 50) is tested as (105, 57).
    const double x = plat::PointX(lParam) + ox, y = plat::PointY(lParam) + oy;
    if (app->HitTestPopups(x, y, nullptr) || app->IsOverOwnerMenuItem(x, y)) return 0;
    return message == plat::WM_LBUTTONDOWN || message == plat::WM_RBUTTONDOWN ? 0 : 1;
  }
  if (message >= kKeyFirst && message <= kKeyLast) {
    Window* top = app->GetTopPopupWindow();
    // A key already addressed to the newest popup takes its normal way.
    if (!top || top == window || !top->GetHwnd()) return 0;
    // The key may close this popup, so a reference keeps the window object alive during the call.
    Ref<Window> hold(top);
    plat::WindowSystem& system = plat::GetWindowSystem();
    if (system.GetFocus() != top->GetHwnd()) system.SetFocus(top->GetHwnd());
    Window::FrameworkWindowProc(top->GetHwnd(), message, wParam, lParam);
    return 1;
  }
  return 0;
}

Object* CreateTrackerHook() {
  auto* hook = new QulTrackerHook;
  hook->Start();
  return hook;
}

}  // namespace PubQuillon
