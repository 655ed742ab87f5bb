/*
 * Runs the base viewer's wheel delays, its animation frames and one timer of a derived viewer on
 * thread timers. An armed slot has its timer id in m_timers and an entry in a map shared by the
 * viewers, through which the static callback finds the viewer and slot to serve. Arm and Disarm
 * keep the two records in step. The animated zooms end a running animation, try to start a new one
 * and otherwise jump to their target.
 */
#include "app/view/TimedCompareViewer.h"

#include <map>

#include "platform/Clock.h"
#include "platform/NativeWindow.h"
#include "ui/window/Window.h"

namespace MyApp {

namespace {

// The animation's frame tick.
constexpr int32_t kFrameTickMs = 16;

// Thread timers carry no context: the live timers know their viewer and slot.
struct TimerOwner {
  // Not counted: the destructor disarms every slot, so no entry outlives its viewer.
  CTimedCompareViewer* viewer;
  int32_t slot;
};
std::map<uintptr_t, TimerOwner>& LiveTimers() {
  static std::map<uintptr_t, TimerOwner> timers;
  return timers;
}

}  // namespace

CTimedCompareViewer::~CTimedCompareViewer() {
  DisarmAll();
}

void CTimedCompareViewer::SetCompareMode(int32_t mode) {
  StopZoomAnimation();
  CComparePhotoViewer::SetCompareMode(mode);
}

void CTimedCompareViewer::ResetFitScale() {
  StopZoomAnimation();
  CComparePhotoViewer::ResetFitScale();
}

void CTimedCompareViewer::ZoomToActualSizeAnimated(bool animated) {
  StopZoomAnimation();
  // When ZoomStepTo starts no step, no frame would ever reach the target, so the scale is set
  // directly.
  if (!animated || !ZoomStepTo(false, true)) SetScale(1.0);
  UpdateZoomControls();
}

void CTimedCompareViewer::ZoomToFitAnimated(bool animated) {
  StopZoomAnimation();
  if (!animated || !ZoomStepTo(true, false)) ZoomToFit();
  UpdateZoomControls();
}

bool CTimedCompareViewer::GetPointerPosition(int32_t* x, int32_t* y) const {
  PubQuillon::PhotoViewer* view = RightView() ? RightView() : LeftView();
  PubQuillon::Window* window = view ? view->GetWindow() : nullptr;
  if (!window) return false;
  int32_t sx = 0;
  int32_t sy = 0;
  plat::GetWindowSystem().GetCursorPos(&sx, &sy);
  const PubQuillon::DPOINT screen{static_cast<double>(sx), static_cast<double>(sy)};
  PubQuillon::DPOINT client{};
  // The outputs are written only after this succeeds; on false the caller's values stay as they
  // were.
  if (!window->ScreenToClient(&screen, &client)) return false;
  *x = static_cast<int32_t>(client.x);
  *y = static_cast<int32_t>(client.y);
  return true;
}

void CTimedCompareViewer::Arm(int32_t slot, int32_t ms) {
  Disarm(slot);
  const uintptr_t id =
      plat::SetTimer(nullptr, 0, static_cast<plat::UINT>(ms), &CTimedCompareViewer::TimerProc);
  // On failure the slot stays 0, which reads as not armed, so a later call can try again.
  if (!id) return;
  m_timers[slot] = id;
  LiveTimers()[id] = TimerOwner{this, slot};
}

void CTimedCompareViewer::Disarm(int32_t slot) {
  if (!m_timers[slot]) return;
  plat::KillTimer(nullptr, m_timers[slot]);
  LiveTimers().erase(m_timers[slot]);
  m_timers[slot] = 0;
}

void CTimedCompareViewer::DisarmAll() {
  for (int32_t slot = 0; slot < kSlotCount; ++slot) Disarm(slot);
}

void CTimedCompareViewer::TimerProc(plat::HWND, plat::UINT, plat::UINT_PTR id, uint32_t) {
  auto it = LiveTimers().find(id);
  // A tick that arrives after its timer was disarmed finds no entry and is dropped.
  if (it == LiveTimers().end()) return;
  it->second.viewer->OnTimer(it->second.slot);
}

void CTimedCompareViewer::OnTimer(int32_t slot) {
  switch (slot) {
    case kZoomTimer:
      OnZoomTimer();
      break;
    case kContinueTimer:
      OnContinueTimer();
      break;
    case kSlotFrame:
      // Now counts milliseconds and Frequency is 1000, so a difference of 250 ticks is a quarter
      // of a second.
      OnAnimationTick(Now(), Frequency());
      UpdateZoomControls();
      break;
    case kSlotOwn:
      OnOwnTimer();
      break;
    default:
      break;
  }
}

void CTimedCompareViewer::ArmTimer(int32_t which, int32_t milliseconds) {
  if (which == kZoomTimer || which == kContinueTimer) Arm(which, milliseconds);
}

void CTimedCompareViewer::RemoveTimer(int32_t which) {
  if (which == kZoomTimer || which == kContinueTimer) Disarm(which);
}

void CTimedCompareViewer::RegisterFrameTick(bool on) {
  if (on) {
    // A running tick is kept, since arming it again would restart its 16 ms interval.
    if (!m_timers[kSlotFrame]) Arm(kSlotFrame, kFrameTickMs);
  } else {
    Disarm(kSlotFrame);
  }
}

int64_t CTimedCompareViewer::Now() const {
  return static_cast<int64_t>(plat::CurrentClock().NowMs());
}

}  // namespace MyApp
