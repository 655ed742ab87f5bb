#pragma once
// The UI thread's event service: events posted from any thread are delivered, one per private message
// of the centre's hidden window, on the UI thread's message loop; one shared 10 ms window timer serves
// any number of interval callbacks; the hand-over messages of a second start reach the framework's
// IAppHandle through the same window.

#include <cstdint>
#include <vector>

#include "app/framework/Interfaces.h"
#include "foundation/AppEventServBase.h"
#include "platform/InstanceChannel.h"
#include "platform/MessageQueue.h"

namespace MyApp {

// Class name of the hidden window; a second start finds the running instance by it.
inline constexpr const wchar_t* kNotifyWindowClass = L"60998BB1-63DD-44fc-A1E4-E0CB19D999ED";

// Private messages of the hidden window.
constexpr plat::UINT WM_NOTIFY_IGNORED = 0x8481;
constexpr plat::UINT WM_NOTIFY_DELIVER_EVENT = 0x8482;
constexpr plat::UINT WM_NOTIFY_START_TIMER = 0x8483;
constexpr plat::UINT WM_APP_HANDLE_CMDLINE = 0x8484;
constexpr plat::UINT WM_APP_ACTIVATE_MAINWINDOW = 0x8485;
constexpr plat::UINT WM_APP_CLOSE_MAINWINDOW = 0x8486;

// The window timer that drives the interval callbacks, and its period.
constexpr plat::UINT_PTR kNotifyTimerId = 410;
constexpr uint32_t kNotifyTimerPeriodMs = 10;

class CMainThreadNotificationCenter final : public CAppEventServBase {
 public:
  // `mainThreadId` is the UI thread's; `app` is held without a reference (null in tests).
  CMainThreadNotificationCenter(uint32_t mainThreadId, IAppHandle* app);

  void CreateNotifyWindow(void* instance);
  void DestroyNotifyWindow();
  plat::HWND NotifyWindow() const { return m_window; }
  // Lets a second start of the program reach the hidden window (over the instance channel).
  bool StartHandOverListener();

  // 0 always; the event is delivered later on the UI thread.
  HRESULT PostEvent(int32_t id, uint32_t wparam, uint32_t lparam, CAppEventParam* param) override;
  // On the UI thread: delivered now, with the dispatch result; elsewhere E_NOTIMPL.
  HRESULT SendEvent(int32_t id, uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  // E_FAIL for null, 1 when the same callback is registered, else 0.
  HRESULT AddTimerCallback(const TimerCallbackInfo* info, uint32_t intervalMs);
  // 1 for null, 0 otherwise (also when it was not registered).
  HRESULT RemoveTimerCallback(const TimerCallbackInfo* info);
  void StartTimer();
  void StopTimer();
  bool TimerRunning() const { return m_timerRunning; }
  size_t TimerCallbackCount() const { return m_timers.size(); }

 private:
  ~CMainThreadNotificationCenter() override;
  static plat::LRESULT NotifyWindowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                        plat::LPARAM lParam);
  void OnTimer();
  bool IsRegistered(const TimerCallbackInfo& info) const;

  struct TimerCallbackEntry {
    TimerCallbackInfo info;
    uint32_t intervalMs = 0;
    uint64_t lastMs = 0;  // when it last fired or was registered (on plat::CurrentClock)
  };

  IAppHandle* m_app;  // no reference: the framework owns the centre
  const uint32_t m_mainThreadId;
  plat::HWND m_window = nullptr;
  void* m_instance = nullptr;
  std::vector<TimerCallbackEntry> m_timers;
  bool m_timerRunning = false;
  plat::InstanceListener m_listener;
};

}  // namespace MyApp
