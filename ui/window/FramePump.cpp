// The frame pump: every frame is three messages to the application's message window (tick, passes,
// schedule), and the schedule step arms a one-shot timer only while something asks for frames. With no
// request, no clock and no posted call the pump stops and the UI thread sleeps.

#include <algorithm>
#include <cstdlib>

#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/TouchInput.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {
constexpr uint32_t kMessageFrame = kMessageUser;         // WM_USER
constexpr uint32_t kMessageCloseAll = kMessageUser + 1;  // WM_USER+1
constexpr uint32_t kMessageMouseHook = kMessageUser + 2;
constexpr uint32_t kMessageWakeUp = kMessageUser + 3;
constexpr uint32_t kMessageTimer = 0x0113;  // WM_TIMER
constexpr int32_t kPostedCallFrames = 10;
}  // namespace

void Application::RequestFrame() {
  if (frameState_ == 1) {
    framePending_ = 1;
    return;
  }
  if (framePending_) return;
  framePending_ = 1;
  if (!frameTimer_) ArmFrameTimer(1);
}

void Application::ArmFrameTimer(uint32_t ms) {
  if (host_) frameTimer_ = host_->ArmFrameTimer(ms);
}

void Application::PostFrameMessage() {
  int32_t expected = 0;
  if (timerPosted_.compare_exchange_strong(expected, 1) && host_) host_->PostMessage(kMessageFrame, 0, 0);
}

void Application::RunFramePump() {
  switch (frameState_) {
    case 2:
      FrameTick();
      break;
    case 0:
      FramePasses();
      break;
    default:
      FrameSchedule();
      break;
  }
}

void Application::FrameTick() {
  frameState_ = 0;
  if (host_) host_->PostMessage(kMessageFrame, 0, 0);
  TickClocks();
  DrainImageLoaderCalls();
}

void Application::FramePasses() {
  frameState_ = 1;
  framePending_ = 0;
  // While the device is lost its recovery timer needs frames.
  if (renderThread_.ServiceDevice()) framePending_ = 1;
  renderThread_.UpdateFrameTimer();
  bool again = false, second = false;
  do {
    queues_.RunUpdatePass();
    queues_.RunRenderPass();
    queues_.RunLayerPass();
    if (again && second) {
      again = false;
      queues_.SetMergeCacheSuspended(0);
      mergeCacheRepeat_ = 0;
    } else if (queues_.HasMergeCacheWork()) {
      queues_.RunRenderPass();
      if (again) {
        second = true;
      } else {
        ReleaseWindowDeviceResources();
      }
      again = true;
      queues_.SetMergeCacheSuspended(1);
      mergeCacheRepeat_ = 1;
    } else {
      again = false;
    }
  } while (again);
  renderThread_.IssueFrameQuery();
  if (host_) host_->PostMessage(kMessageFrame, 0, 0);
  if (frameTimer_ && host_) host_->KillFrameTimer(frameTimer_);
  frameTimer_ = 0;
}

void Application::FrameSchedule() {
  frameState_ = 2;
  timerPosted_.exchange(0);
  int32_t countdown = countdown_.load();
  const int32_t read = countdown;
  while (countdown > 0 && !countdown_.compare_exchange_weak(countdown, countdown - 1)) {
  }
  if (read <= 0 && !framePending_ && clocks_.IsEmpty()) return;  // idle
  framePending_ = 0;
  if (frameTimer_) return;
  ArmFrameTimer(renderThread_.GetFrameDelay() == -1 ? static_cast<uint32_t>(renderThread_.GetFramePeriodMs())
                                                    : 1);
}

void Application::ReleaseWindowDeviceResources() {
  std::vector<Ref<Window>> windows(windows_.begin(), windows_.end());
  for (auto& w : windows)
    if (Ref<Element> root = Adopt(w->GetContent())) root->OnDeviceLost();
}

int32_t Application::RegisterClockCallback(const CallbackEntry* entry) {
  if (!clocks_.Add(entry)) return 0;
  if (clocks_.GetCount() == 1) {
    clocksActive_ = 1;
    RequestFrame();
  }
  return 1;
}

int32_t Application::UnregisterClockCallback(const CallbackEntry* entry) {
  if (!clocks_.Remove(entry)) return 0;
  if (clocks_.IsEmpty()) {
    RequestFrame();
    clocksActive_ = 0;
  }
  return 1;
}

void Application::TickClocks() {
  if (!clocksActive_ || !IsRunning()) return;
  auto args = Make<TimerEventArgs>(this);
  clocks_.Walk(nullptr, args.Get(), [this] {
    RequestFrame();
    return false;
  });
}

void Application::PostWakeUp() {
  countdown_.exchange(kPostedCallFrames);
  // One wake-up at a time, whatever the frames are doing: the call must not wait for a frame tick,
  // which comes only as the clock moves on (a test's manual clock may stand still).
  int32_t expected = 0;
  if (wakeUpPosted_.compare_exchange_strong(expected, 1) && host_) host_->PostMessage(kMessageWakeUp, 0, 0);
}

void Application::StartMouseTrackingCheck() {
  // With no mouse move on record the re-check would have nothing to send: no timer for it.
  if (hoverCheckArmed_ || !lastMouseMove_.window) return;
  hoverCheckArmed_ = 1;
  if (host_) host_->SetTimer(kTimerHoverCheck, 30);
}

void Application::CheckMouseTracking() {
  if (!hoverCheckArmed_) return;
  hoverCheckArmed_ = 0;
  Window* w = lastMouseMove_.window;
  // The record is uncounted: only a window the application still holds is asked (a window that went
  // while its mouse moves were still being delivered may have left its address behind).
  if (!w || std::find(windows_.begin(), windows_.end(), w) == windows_.end()) {
    lastMouseMove_ = MouseMoveRecord();
    return;
  }
  if (!w->IsAlive() || !w->GetHwnd()) return;
  if (HasOpenPopups() && !IsWindowTracked(w)) return;
  int32_t sx = 0, sy = 0, ox = 0, oy = 0;
  plat::GetWindowSystem().GetCursorPos(&sx, &sy);
  w->GetHwnd()->GetClientOrigin(&ox, &oy);
  Window::FrameworkWindowProc(w->GetHwnd(), plat::WM_MOUSEMOVE, lastMouseMove_.wParam,
                              plat::MakePointLParam(sx - ox, sy - oy));
}

int64_t Application::HandleMessageWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case kMessageTimer:
      if (wParam == kTimerHoverCheck) {
        if (host_) host_->KillTimer(kTimerHoverCheck);
        CheckMouseTracking();
      } else if (wParam == kTimerPopupSwitch) {
        if (host_) host_->KillTimer(kTimerPopupSwitch);
        ReplacePopups(pendingAnchor_, pendingPopup_, -1);
      } else if (wParam == kTimerHookRelease) {
        if (host_) host_->KillTimer(kTimerHookRelease);
        ReleasePopupHook();
      }
      return 0;
    case kMessageFrame:
      RunFramePump();
      return 0;
    case kMessageCloseAll:
      ReplacePopups(nullptr, nullptr, -1);
      return 0;
    case kMessageMouseHook:
      return OnLowLevelMousePress(static_cast<uint32_t>(wParam), plat::PointX(lParam), plat::PointY(lParam));
    case kMessageWakeUp:
      wakeUpPosted_.exchange(0);
      DrainImageLoaderCalls();
      RequestFrame();
      return 0;
    case kMessageForwardedTouch:
    case kMessageForwardedGesture: {
      // The window's reference and the batch were taken for this message; both end here.
      auto* window = reinterpret_cast<Window*>(static_cast<uintptr_t>(wParam));
      void* batch = reinterpret_cast<void*>(static_cast<uintptr_t>(lParam));
      if (window) {
        if (message == kMessageForwardedTouch)
          window->ProcessForwardedTouch(batch);
        else
          window->ProcessForwardedGesture(batch);
        window->Release();
      }
      std::free(batch);
      return 0;
    }
    case kMessageTouchChildPaint: {
      auto* rect = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(lParam));
      if (!wParam || !rect) return 0;
      if (Window* w = FindWindowByHandle(reinterpret_cast<const void*>(static_cast<uintptr_t>(wParam)))) {
        w->RequestRepaint();
        w->AddDirtyRect(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
      }
      std::free(rect);
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace PubQuillon
