// The application's message host over the platform's per-thread message queue: the message-only
// window, its window timers, the one-shot frame timer on the multimedia timer thread, and the native
// window system's events fed into the queue as a message source.

#include "ui/window/PlatformHost.h"

#include <algorithm>
#include <cstdint>

#include "platform/MessageQueue.h"
#include "platform/MultimediaTimer.h"
#include "platform/NativeWindow.h"
#include "ui/window/Application.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// Posted to the message window when the window system has native events: the loop dispatches them.
constexpr uint32_t kMessagePumpNative = plat::WM_APP + 1;

plat::LRESULT MessageWindowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                plat::LPARAM lParam) {
  if (message == kMessagePumpNative) {
    if (auto* host =
            reinterpret_cast<PlatformMessageHost*>(plat::GetWindowLongPtrW(hwnd, plat::GWLP_USERDATA)))
      host->CountNativePump();
    plat::GetWindowSystem().PumpEvents();
    return 0;
  }
  if (message == plat::WM_NCCREATE) return 1;
  if (message == plat::WM_CREATE) return 0;
  if (Application* app = GetApplication()) return app->HandleMessageWindowMessage(message, wParam, lParam);
  return plat::DefWindowProcW(hwnd, message, wParam, lParam);
}

// The timer thread: the application's frame message may be posted from any thread.
void FrameTimerExpired(uint32_t /*id*/, uint32_t /*message*/, plat::DWORD_PTR /*user*/, plat::DWORD_PTR,
                       plat::DWORD_PTR) {
  if (Application* app = GetApplication()) app->PostFrameMessage();
}

}  // namespace

PlatformMessageHost::PlatformMessageHost() {
  // A window of the framework's class whose procedure is then replaced with the message window's.
  const FrameworkWindowClassInfo& framework = GetFrameworkWindowClass();
  RegisterFrameworkWindowClass(framework.instance, framework.icon);
  window_ = plat::CreateWindowExW(0, kFrameworkWindowClass, L"", plat::WS_CHILD, 0, 0, 0, 0,
                                  plat::HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (window_) {
    plat::SetWindowLongPtrW(window_, plat::GWLP_WNDPROC,
                            reinterpret_cast<plat::LONG_PTR>(&MessageWindowProc));
    plat::SetWindowLongPtrW(window_, plat::GWLP_USERDATA, reinterpret_cast<plat::LONG_PTR>(this));
  }
  plat::SetMessageSource(this);
}

PlatformMessageHost::~PlatformMessageHost() {
  plat::SetMessageSource(nullptr);
  if (window_) plat::DestroyWindow(window_);
}

bool PlatformMessageHost::GetMessage(LoopMessage* out) {
  plat::MSG msg;
  const int32_t r = plat::GetMessageW(&msg, nullptr, 0, 0);
  *out = {msg.hwnd, msg.message, msg.wParam, msg.lParam};
  if (r == 0) out->message = kMessageQuit;
  return r > 0;
}

bool PlatformMessageHost::PeekMessage(LoopMessage* out) {
  plat::MSG msg;
  if (!plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) return false;
  *out = {msg.hwnd, msg.message, msg.wParam, msg.lParam};
  return true;
}

void PlatformMessageHost::DispatchMessage(const LoopMessage& message) {
  plat::MSG msg;
  msg.hwnd = static_cast<plat::HWND>(message.target);
  msg.message = message.message;
  msg.wParam = message.wParam;
  msg.lParam = message.lParam;
  plat::DispatchMessageW(&msg);
}

void PlatformMessageHost::PostQuitMessage(int32_t code) {
  plat::PostQuitMessage(code);
}

void PlatformMessageHost::PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  plat::PostMessageW(window_, message, wParam, lParam);
}

bool PlatformMessageHost::RemoveQueuedMessage(uint32_t message) {
  plat::MSG msg;
  return plat::PeekMessageW(&msg, window_, message, message, plat::PM_REMOVE);
}

bool PlatformMessageHost::HasQueuedMessage(uint32_t message) {
  plat::MSG msg;
  return plat::PeekMessageW(&msg, window_, message, message, plat::PM_NOREMOVE);
}

bool PlatformMessageHost::TakeQueuedMessage(uint32_t message, LoopMessage* out) {
  plat::MSG msg;
  if (!plat::PeekMessageW(&msg, window_, message, message, plat::PM_REMOVE)) return false;
  *out = {msg.hwnd, msg.message, msg.wParam, msg.lParam};
  return true;
}

void PlatformMessageHost::SetTimer(uint32_t id, uint32_t ms) {
  plat::SetTimer(window_, id, ms, nullptr);
}

void PlatformMessageHost::KillTimer(uint32_t id) {
  plat::KillTimer(window_, id);
}

uint32_t PlatformMessageHost::ArmFrameTimer(uint32_t ms) {
  return plat::timeSetEvent(ms < 1 ? 1 : ms, 1, FrameTimerExpired, 0,
                            plat::TIME_ONESHOT | plat::TIME_KILL_SYNCHRONOUS);
}

void PlatformMessageHost::KillFrameTimer(uint32_t id) {
  if (id) plat::timeKillEvent(id);
}

void PlatformMessageHost::Pump(uint32_t waitMs) {
  // Native events waiting become one message that dispatches them from the loop, not from inside the
  // queue's retrieval (a window procedure may run a nested loop).
  const int32_t timeout =
      waitMs == plat::INFINITE ? -1 : static_cast<int32_t>(std::min<uint32_t>(waitMs, INT32_MAX));
  if (plat::GetWindowSystem().WaitEvents(timeout)) plat::PostMessageW(window_, kMessagePumpNative, 0, 0);
}

void PlatformMessageHost::Wake() {
  plat::GetWindowSystem().Wake();
}

std::unique_ptr<MessageWindowHost> CreatePlatformMessageHost() {
  return std::make_unique<PlatformMessageHost>();
}

}  // namespace PubQuillon
