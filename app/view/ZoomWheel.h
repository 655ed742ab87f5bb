#pragma once
// The viewer's wheel and zoom-button handling: notches that come close together are gathered by an
// 80 ms timer into one larger step, notches in the running direction re-aim a running animation after
// 50 ms, and the frame clock moves the scale (and, for a face zoom, the offset) along the easing curve.
// The compare viewer derives from this and supplies the scale, the offset, the timers and the clock;
// the tests supply them from a fake.

#include <cstdint>

#include "app/view/ZoomSteps.h"

namespace MyApp {

// The wheel timers, by number.
constexpr int32_t kZoomTimer = 0;
constexpr int32_t kContinueTimer = 1;
constexpr int32_t kZoomTimerMs = 80;
constexpr int32_t kContinueTimerMs = 50;

// Which views an offset goes to.
constexpr int32_t kActiveViewRight = 0;
constexpr int32_t kActiveViewLeft = 1;
constexpr int32_t kActiveViewBoth = 2;

struct tagViewRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

class CZoomWheelController {
 public:
  virtual ~CZoomWheelController() = default;

  // One wheel notch or one zoom-button press.
  virtual void OnWheelZoom(bool zoomIn, bool aboutPointer);
  // A step to fit or to 100 %, started at once.
  bool ZoomStepTo(bool toFit, bool toActual);
  // A face zoom: scale and offset together.
  bool ZoomToRect(double targetScale, tagZoomOffset targetOffset);
  // The timers' and the frame clock's callbacks.
  void OnZoomTimer();
  void OnContinueTimer();
  void OnAnimationTick(int64_t now, int64_t frequency);

  void StartZoomAnimation();
  void StopZoomAnimation();
  void CancelWheelTimer(int32_t which);

  // Busy while the zoom timer is armed or an animation runs.
  bool IsZoomBusy() const { return m_zoomTimerArmed || m_animating; }
  bool IsAnimating() const { return m_animating; }
  bool IsFaceAnimating() const { return m_faceAnimating; }
  int32_t PendingNotches() const { return m_pendingNotches; }
  int32_t ContinueNotches() const { return m_continueNotches; }
  const tagZoomAnimation& Animation() const { return m_anim; }

 protected:
  // The viewer's scale and offset.
  virtual double GetScale() const = 0;
  virtual void SetScale(double scale) = 0;
  virtual double GetFitScale() const = 0;
  virtual bool CanZoomIn() const = 0;
  virtual bool CanZoomOut() const = 0;
  virtual bool IsScaleInRange(double scale) const = 0;
  virtual void ZoomToFit() = 0;
  virtual tagZoomOffset GetOffset() const = 0;
  virtual void SetOffset(tagZoomOffset offset) = 0;
  // The offset of the active views (mode 0 right, 1 left, 2 both) and of the follower viewer.
  virtual void SetViewsOffset(tagZoomOffset offset) = 0;
  virtual void SetViewsPosInteger(bool on) = 0;
  virtual void UpdateZoomControls() = 0;
  // The pointer in the main window's client coordinates, and a view's photo rectangle (1 left, 2 right);
  // false when there is none.
  virtual bool GetPointerPosition(int32_t* x, int32_t* y) const = 0;
  virtual bool GetPhotoViewerRect(int32_t view, tagViewRect* rect) const = 0;
  // The notification centre's timers and the application's frame clock.
  virtual void ArmTimer(int32_t which, int32_t milliseconds) = 0;
  virtual void RemoveTimer(int32_t which) = 0;
  virtual void RegisterFrameTick(bool on) = 0;
  // The performance counter and its frequency.
  virtual int64_t Now() const = 0;
  virtual int64_t Frequency() const = 0;

 private:
  void ArmZoomTimer(bool aboutPointer, int32_t direction);
  void ApplyAboutPointer(double fromScale, double toScale);

  tagZoomAnimation m_anim;
  // Wheel state: the gathered direction (+1 in, -1 out) and notches, the continuation notches, the
  // armed timers and the pointer rule for the next step.
  int32_t m_pendingDirection = 0;
  int32_t m_pendingNotches = 0;
  int32_t m_continueNotches = 0;
  bool m_zoomTimerArmed = false;
  bool m_continueTimerArmed = false;
  bool m_nextAboutPointer = true;
  bool m_animating = false;
  bool m_faceAnimating = false;
};

}  // namespace MyApp
