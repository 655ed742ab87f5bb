/*
 * Turns wheel notches and direct zoom requests into one running animation and applies its frames
 * to the viewer through the virtual methods. An idle notch arms the zoom timer, whose callback
 * aims and starts the run; during a run, notches in its direction arm the continue timer, and an
 * opposite one stops the run and gathers afresh. Each tick sets the scale and offset, and the last
 * one puts the targets in place and stops. The record and the wheel counters are shared by all
 * these paths, so values must be read before the call that clears them.
 */
#include "app/view/ZoomWheel.h"

#include <cmath>

namespace MyApp {

// Counts the notch that armed it. Call it after any CancelWheelTimer, which would wipe the
// direction, count and pointer rule set here.
void CZoomWheelController::ArmZoomTimer(bool aboutPointer, int32_t direction) {
  ArmTimer(kZoomTimer, kZoomTimerMs);
  m_zoomTimerArmed = true;
  m_nextAboutPointer = aboutPointer;
  m_pendingNotches = 1;
  m_pendingDirection = direction;
}

void CZoomWheelController::OnWheelZoom(bool zoomIn, bool aboutPointer) {
  // Notches during a face zoom are dropped, not saved for later.
  if (m_faceAnimating) return;
  const int32_t direction = zoomIn ? 1 : -1;
  if (m_animating) {
    if (zoomIn == m_anim.zoomIn) {
      if (m_continueTimerArmed) {
        // The timer is not armed again, so the wait runs from the first notch of the group.
        ++m_continueNotches;
      } else {
        ArmTimer(kContinueTimer, kContinueTimerMs);
        m_continueTimerArmed = true;
        m_nextAboutPointer = aboutPointer;
        m_continueNotches = 1;
      }
    } else {
      CancelWheelTimer(kZoomTimer);
      CancelWheelTimer(kContinueTimer);
      // The scale stays where the run had brought it, and the new step is aimed from there.
      StopZoomAnimation();
      ArmZoomTimer(aboutPointer, direction);
    }
    return;
  }
  // With no notches gathered the direction is 0, so the first notch takes the else branch and arms
  // the timer there.
  if (direction == m_pendingDirection) {
    if (m_zoomTimerArmed) {
      ++m_pendingNotches;
    } else {
      ArmZoomTimer(aboutPointer, direction);
    }
  } else {
    CancelWheelTimer(kZoomTimer);
    CancelWheelTimer(kContinueTimer);
    ArmZoomTimer(aboutPointer, direction);
  }
  UpdateZoomControls();
}

bool CZoomWheelController::ZoomStepTo(bool toFit, bool toActual) {
  const double current = GetScale();
  const bool zoomIn = toActual ? current < 1.0 : GetFitScale() > current;
  if (!ZoomStepBegin(&m_anim, 0, zoomIn, GetFitScale(), current, false, toFit, toActual, Now())) return false;
  StartZoomAnimation();
  return true;
}

bool CZoomWheelController::ZoomToRect(double targetScale, tagZoomOffset targetOffset) {
  const double current = GetScale();
  if (!ZoomToRectBegin(&m_anim, targetScale > current, GetFitScale(), current, targetScale, GetOffset(),
                       targetOffset, Now())) {
    return false;
  }
  StartZoomAnimation();
  // Blocks wheel notches until StopZoomAnimation clears it.
  m_faceAnimating = true;
  return true;
}

void CZoomWheelController::OnZoomTimer() {
  const bool zoomIn = m_pendingDirection == 1;
  // Three gathered notches make four levels, for example from 0.50 to 0.87 when fit is not close
  // to that.
  const int32_t steps = ZoomStepsFromNotches(m_pendingNotches);
  const double current = GetScale();
  m_anim.Reset();
  const bool possible = zoomIn ? CanZoomIn() : CanZoomOut();
  if (possible && ZoomStepBegin(&m_anim, steps, zoomIn, GetFitScale(), current, m_nextAboutPointer, false,
                                false, Now())) {
    StartZoomAnimation();
  }
  // Comes last because it clears the values read above, and runs even if no animation started, so
  // that IsZoomBusy does not stay true.
  CancelWheelTimer(kZoomTimer);
}

void CZoomWheelController::OnContinueTimer() {
  if (m_animating && (m_anim.zoomIn ? CanZoomIn() : CanZoomOut())) {
    const int32_t steps = ZoomStepsFromNotches(m_continueNotches);
    const double s = static_cast<double>(Now() - m_anim.startTime) / static_cast<double>(Frequency());
    double slope = 0;
    // Must read the old curve before ZoomStepContinue rebuilds it and restarts the clock. At 0.2 s
    // into the run x is 0.5.
    m_anim.easing.EasingValueAt(s / kZoomDurationSeconds * kEasingCurveEndX, nullptr, &slope);
    ZoomStepContinue(&m_anim, steps, slope, GetFitScale(), GetScale(), Now());
  }
  CancelWheelTimer(kContinueTimer);
}

void CZoomWheelController::ApplyAboutPointer(double fromScale, double toScale) {
  int32_t px = 0;
  int32_t py = 0;
  if (!GetPointerPosition(&px, &py) || fromScale == 0 || toScale == 0) return;
  tagViewRect rect;
  // The right view is tried first, and the test stops at the first hit, so rect is the one holding
  // the pointer. Outside both photos the offset stays.
  if (!(GetPhotoViewerRect(2, &rect) && rect.Contains(px, py)) &&
      !(GetPhotoViewerRect(1, &rect) && rect.Contains(px, py))) {
    return;
  }
  const int32_t cx = (rect.left + rect.right) / 2;
  const int32_t cy = (rect.top + rect.bottom) / 2;
  SetOffset(ZoomOffsetAboutPointer(GetOffset(), px, py, cx, cy, fromScale, toScale));
}

void CZoomWheelController::OnAnimationTick(int64_t now, int64_t frequency) {
  if (!m_animating || frequency <= 0) return;
  const double s = static_cast<double>(now - m_anim.startTime) / static_cast<double>(frequency);
  // Taken before SetScale, because the pointer correction needs the scale the last frame left.
  const double e = GetScale();
  const tagZoomFrame frame = ZoomFrameAt(m_anim, s, e, GetOffset());
  if (m_anim.scaleAnimates) SetScale(frame.scale);
  if (frame.setOffset) SetViewsOffset(frame.offset);
  if (m_anim.aboutPointer) ApplyAboutPointer(e, frame.scale);
  if (frame.done) {
    if (m_anim.scaleAnimates) {
      // A run that ends at fit goes through ZoomToFit instead of setting the number.
      if (m_anim.targetIsFit) {
        ZoomToFit();
      } else if (IsScaleInRange(m_anim.targetScale)) {
        SetScale(m_anim.targetScale);
      }
    }
    if (m_anim.offsetAnimates) SetOffset(m_anim.targetOffset);
    // Has to follow the lines above, since it resets the targets they use.
    StopZoomAnimation();
  }
  UpdateZoomControls();
}

void CZoomWheelController::StartZoomAnimation() {
  RegisterFrameTick(true);
  m_animating = true;
  SetViewsPosInteger(false);
}

// Also drops notches still waiting on either timer, and leaves scale and offset as they are.
void CZoomWheelController::StopZoomAnimation() {
  RegisterFrameTick(false);
  CancelWheelTimer(kZoomTimer);
  CancelWheelTimer(kContinueTimer);
  m_anim.Reset();
  m_animating = false;
  m_faceAnimating = false;
  SetViewsPosInteger(true);
  UpdateZoomControls();
}

void CZoomWheelController::CancelWheelTimer(int32_t which) {
  RemoveTimer(which);
  if (which == kZoomTimer) {
    m_zoomTimerArmed = false;
    m_pendingNotches = 0;
    m_pendingDirection = 0;
  } else {
    m_continueTimerArmed = false;
    m_continueNotches = 0;
  }
  // Both timers share this rule, so cancelling either one puts it back to zooming about the
  // pointer.
  m_nextAboutPointer = true;
}

}  // namespace MyApp
