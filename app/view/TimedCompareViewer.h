#pragma once
// A compare viewer whose wheel timers and animation frames run on the UI thread's window timers and
// whose animation clock is the program clock (milliseconds; the tests' manual clock moves it). It adds
// the animated zoom to 100 % and to fit; a derived viewer may use further timer slots of its own.

#include <cstdint>

#include "app/view/ComparePhotoViewer.h"
#include "platform/MessageQueue.h"

namespace MyApp {

class CTimedCompareViewer : public CComparePhotoViewer {
 public:
  CTimedCompareViewer() = default;
  ~CTimedCompareViewer() override;

  // Stop a running zoom first.
  void SetCompareMode(int32_t mode) override;
  void ResetFitScale() override;
  // To 100 % or to fit along the easing curve; at once when not animated or when no step starts.
  virtual void ZoomToActualSizeAnimated(bool animated);
  virtual void ZoomToFitAnimated(bool animated);
  // Busy while a wheel step gathers or a zoom animates (the dialog's Ctrl+F waits for it).
  bool IsBusy() const { return IsZoomBusy(); }

 protected:
  bool GetPointerPosition(int32_t* x, int32_t* y) const override;
  void ArmTimer(int32_t which, int32_t milliseconds) override;
  void RemoveTimer(int32_t which) override;
  void RegisterFrameTick(bool on) override;
  int64_t Now() const override;
  int64_t Frequency() const override { return 1000; }

  // Slots: the wheel's two, the frame tick, and one for the derived viewer (OnOwnTimer).
  static constexpr int32_t kSlotCount = 4;
  static constexpr int32_t kSlotFrame = 2;
  static constexpr int32_t kSlotOwn = 3;
  void Arm(int32_t slot, int32_t ms);
  void Disarm(int32_t slot);
  void DisarmAll();
  virtual void OnOwnTimer() {}

 private:
  static void TimerProc(plat::HWND hwnd, plat::UINT message, plat::UINT_PTR id, uint32_t tick);
  void OnTimer(int32_t slot);
  uintptr_t m_timers[kSlotCount] = {};
};

}  // namespace MyApp
