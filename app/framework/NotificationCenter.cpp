/*
 * Turns work from other threads, timers and a second start into calls on the thread that runs the
 * hidden window's message loop. PostEvent queues a record and posts a wake-up message, and
 * NotifyWindowProc then pumps the queue; SendEvent skips the queue and dispatches at once.
 * Interval callbacks share one window timer, whose tick OnTimer checks against each entry's own
 * interval. The window must exist before the timer or the hand-over listener can start, and
 * DestroyNotifyWindow takes them down in the reverse order.
 */
#include "app/framework/NotificationCenter.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace MyApp {

CMainThreadNotificationCenter::CMainThreadNotificationCenter(uint32_t mainThreadId, IAppHandle* app)
    : m_app(app), m_mainThreadId(mainThreadId) {}

CMainThreadNotificationCenter::~CMainThreadNotificationCenter() {
  DestroyNotifyWindow();
}

void CMainThreadNotificationCenter::CreateNotifyWindow(void* instance) {
  if (m_window) return;
  m_instance = instance;
  plat::RegisterClassW(kNotifyWindowClass, &NotifyWindowProc);  // already registered is fine
  m_window = plat::CreateWindowExW(0, kNotifyWindowClass, nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, instance,
                                   nullptr);
  if (m_window) {
    // The window finds its object through this slot. Messages that arrive while CreateWindowExW is
    // still running find it null, which is why NotifyWindowProc tests `self` each time.
    plat::SetWindowLongPtrW(m_window, plat::GWLP_USERDATA,
                            static_cast<plat::LONG_PTR>(reinterpret_cast<uintptr_t>(this)));
  }
}

bool CMainThreadNotificationCenter::StartHandOverListener() {
  if (!m_window) return false;
  return m_listener.Start(plat::WideToUtf8(kNotifyWindowClass), m_window,
                          {WM_APP_HANDLE_CMDLINE, WM_APP_ACTIVATE_MAINWINDOW, WM_APP_CLOSE_MAINWINDOW});
}

void CMainThreadNotificationCenter::DestroyNotifyWindow() {
  // The order matters: the listener goes first because it posts to m_window, and the timer next
  // because KillTimer needs the handle. The slot is cleared before DestroyWindow, so messages sent
  // during destruction no longer reach this object. The class can be unregistered only once its
  // window is gone.
  m_listener.Stop();
  if (!m_window) return;
  StopTimer();
  plat::SetWindowLongPtrW(m_window, plat::GWLP_USERDATA, 0);
  plat::DestroyWindow(m_window);
  m_window = nullptr;
  plat::UnregisterClassW(kNotifyWindowClass);
}

HRESULT CMainThreadNotificationCenter::PostEvent(int32_t id, uint32_t wparam, uint32_t lparam,
                                                 CAppEventParam* param) {
  AppEventRecord record;
  record.id = id;
  record.wparam = wparam;
  record.lparam = lparam;
  record.param = param;
  // Queued before the message is posted; the other way round, the UI thread could pump an empty
  // queue and leave this event waiting for a later message.
  EnqueueEvent(record, false);
  plat::PostMessageW(m_window, WM_NOTIFY_DELIVER_EVENT, 0, 0);
  return S_OK;
}

HRESULT CMainThreadNotificationCenter::SendEvent(int32_t id, uint32_t wparam, uint32_t lparam,
                                                 CAppEventParam* param) {
  // Handlers run inside this call, so another thread is turned away rather than running them off
  // the UI thread.
  if (plat::CurrentThreadId() != m_mainThreadId) return plat::E_NOTIMPL;
  return DispatchEvent(id, wparam, lparam, param);
}

bool CMainThreadNotificationCenter::IsRegistered(const TimerCallbackInfo& info) const {
  return std::any_of(m_timers.begin(), m_timers.end(), [&](const auto& e) { return e.info == info; });
}

HRESULT CMainThreadNotificationCenter::AddTimerCallback(const TimerCallbackInfo* info, uint32_t intervalMs) {
  if (!info) return E_FAIL;
  // A second registration keeps the first interval and takes no further reference, so each entry
  // owns exactly one reference to its context.
  if (IsRegistered(*info)) return S_FALSE;
  if (info->context) info->context->AddRef();
  m_timers.push_back({*info, intervalMs, plat::GetTickCount64()});
  // Only the first entry starts the shared timer. Without a window StartTimer does nothing, and
  // the entry waits in the list until StartTimer is called again, directly or by
  // WM_NOTIFY_START_TIMER.
  if (m_timers.size() == 1 && !m_timerRunning) StartTimer();
  return S_OK;
}

HRESULT CMainThreadNotificationCenter::RemoveTimerCallback(const TimerCallbackInfo* info) {
  if (!info) return S_FALSE;
  auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const auto& e) { return e.info == *info; });
  if (it == m_timers.end()) return S_OK;
  // Saved because erase destroys the entry. Release comes after the erase, as it may destroy the
  // context, and the list must not hold it by then.
  IUnknown* context = it->info.context;
  m_timers.erase(it);
  if (context) context->Release();
  if (m_timers.empty()) StopTimer();
  return S_OK;
}

void CMainThreadNotificationCenter::StartTimer() {
  if (m_timerRunning || !m_window) return;
  plat::SetTimer(m_window, kNotifyTimerId, kNotifyTimerPeriodMs, nullptr);
  m_timerRunning = true;
}

// Not a pause: stopping a running timer also drops every registered callback, so callers must
// register again afterwards.
void CMainThreadNotificationCenter::StopTimer() {
  if (!m_timerRunning) return;
  plat::KillTimer(m_window, kNotifyTimerId);
  m_timerRunning = false;
  std::vector<TimerCallbackEntry> rest;
  // The list is emptied before any Release, so a context that removes its own callback while being
  // destroyed finds nothing left and cannot disturb this loop.
  rest.swap(m_timers);
  for (auto& e : rest) {
    if (e.info.context) e.info.context->Release();
  }
}

void CMainThreadNotificationCenter::OnTimer() {
  // Due callbacks are collected first and called afterwards, because a callback may add or remove
  // entries and so invalidate the iterators of m_timers.
  std::vector<TimerCallbackInfo> due;
  for (auto& e : m_timers) {
    const uint64_t now = plat::GetTickCount64();
    if (now - e.lastMs >= e.intervalMs) {
      due.push_back(e.info);
      // Counted from the actual firing, not from the planned time. With an interval of 25 ms and
      // ticks at exactly 10, 20 and 30, it fires at 30 and is next due at 55, so it fires at the
      // 60 tick.
      e.lastMs = now;
    }
  }
  for (const auto& info : due) {
    // A callback that an earlier one of this tick removed is not called: its context may be gone.
    if (!IsRegistered(info) || !info.callback) continue;
    int32_t result = 0;
    info.callback(info.context, info.id, &result);
  }
}

plat::LRESULT CMainThreadNotificationCenter::NotifyWindowProc(plat::HWND hwnd, plat::UINT message,
                                                              plat::WPARAM wParam, plat::LPARAM lParam) {
  auto* self = reinterpret_cast<CMainThreadNotificationCenter*>(
      static_cast<uintptr_t>(plat::GetWindowLongPtrW(hwnd, plat::GWLP_USERDATA)));
  switch (message) {
    case plat::WM_TIMER:
      if (self) self->OnTimer();
      return 0;
    case WM_NOTIFY_IGNORED:
      return 0;
    case WM_NOTIFY_DELIVER_EVENT:
      if (self) self->PumpEvents();
      return 0;
    case WM_NOTIFY_START_TIMER:
      if (self) self->StartTimer();
      return 0;
    case WM_APP_HANDLE_CMDLINE:
      if (self && self->m_app) self->m_app->HandleCmdLine();
      return 0;
    case WM_APP_ACTIVATE_MAINWINDOW:
      if (self && self->m_app) self->m_app->ActivateMainWindow();
      return 0;
    case WM_APP_CLOSE_MAINWINDOW:
      if (self && self->m_app) self->m_app->CloseMainWindow();
      return 0;
    default:
      return plat::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace MyApp
