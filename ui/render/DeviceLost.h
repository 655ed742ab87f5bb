#pragma once
// The device-lost manager of a hardware device. States: usable and lost. NotifyLost (any thread) moves
// to lost and schedules a state-change notice; the notices are delivered on the UI thread by
// DeliverNotices, which calls every listener once. While lost, every tick of the recovery timer (200 ms
// on the plat clock) tries a reset, but only once no use token is outstanding; a successful reset moves
// back to usable and schedules the notice again. Listeners therefore hear of a loss exactly once and of
// the restore exactly once, and each releases its device resources (EndUse) on the first and takes a
// new token and rebuilds on the second.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "ui/render/Device.h"

namespace PubQuillon {

inline constexpr uint32_t kDeviceLostTimerId = 120;
inline constexpr uint32_t kDeviceLostTimerPeriodMs = 200;

class DeviceLostManager final : public IDeviceLost {
 public:
  // `reset` makes the device usable again: 0 on success.
  explicit DeviceLostManager(std::function<int32_t()> reset);

  int32_t BeginUse(int64_t* token) override;
  int32_t EndUse(int64_t* token) override;
  int32_t NotifyLost() override;
  int32_t IsLost(int32_t* out) const override;
  int32_t AddListener(void* context, DeviceLostCallback callback) override;
  int32_t RemoveListener(void* context, DeviceLostCallback callback) override;

  // Runs the notices scheduled since the last call (the manager window's state-change message and the
  // listeners' call messages); returns how many listener calls were made.
  int32_t DeliverNotices();
  // The recovery timer: while lost and at least the period since the last try has passed on the plat
  // clock, tries a reset. Returns 0 after a reset, the device-lost code while lost, 1 when usable.
  int32_t Tick();
  bool IsTimerRunning() const { return timerRunning_; }
  int32_t GetUseCount() const;

 private:
  int32_t TryRecover();

  struct Listener {
    void* context;
    DeviceLostCallback callback;
  };
  mutable std::recursive_mutex lock_;
  std::function<int32_t()> reset_;
  int32_t useCount_ = 0;
  int32_t lost_ = 0;
  bool stateChangePosted_ = false;
  bool timerRunning_ = false;
  uint64_t lastTry_ = 0;
  std::vector<Listener> listeners_;
  std::vector<Listener> pendingCalls_;
};

}  // namespace PubQuillon
