/*
 * Tracks whether the device is lost, who uses it and who wants to hear of it, and drives the way
 * back. NotifyLost only marks a change; DeliverNotices turns the mark into listener calls and
 * starts or stops the timer. Tick then tries the reset and, on success, marks the change again for
 * the next DeliverNotices.
 */
#include "ui/render/DeviceLost.h"

#include <algorithm>
#include <utility>

#include "platform/Clock.h"
#include "platform/Result.h"

namespace PubQuillon {

namespace {
// The Direct3D device-lost code the recovery tick reports while the device stays lost.
constexpr int32_t kDeviceLostCode = static_cast<int32_t>(0x88760868u);
}  // namespace

DeviceLostManager::DeviceLostManager(std::function<int32_t()> reset) : reset_(std::move(reset)) {}

// Pass a token that holds 0: the count rises whatever the token held, so beginning twice on one
// token leaves a use that its single EndUse does not give back, and that holds up every reset.
int32_t DeviceLostManager::BeginUse(int64_t* token) {
  if (!token) return plat::E_FAIL;
  std::lock_guard<std::recursive_mutex> g(lock_);
  ++useCount_;
  *token = 1;
  return 0;
}

int32_t DeviceLostManager::EndUse(int64_t* token) {
  if (!token) return plat::E_FAIL;
  std::lock_guard<std::recursive_mutex> g(lock_);
  // A token gives its use back once; a second EndUse fails and leaves the count alone.
  if (*token == 0) return plat::E_FAIL;
  *token = 0;
  --useCount_;
  return 0;
}

int32_t DeviceLostManager::GetUseCount() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return useCount_;
}

int32_t DeviceLostManager::NotifyLost() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // A loss reported while already lost posts nothing, so listeners are not called twice for it.
  if (lost_) return 0;
  lost_ = 1;
  stateChangePosted_ = true;
  return 0;
}

int32_t DeviceLostManager::IsLost(int32_t* out) const {
  if (out) *out = lost_;
  return 0;
}

int32_t DeviceLostManager::AddListener(void* context, DeviceLostCallback callback) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The pair identifies a listener: one context may register two different callbacks.
  for (const Listener& l : listeners_)
    if (l.context == context && l.callback == callback) return 0;
  listeners_.push_back({context, callback});
  return 0;
}

int32_t DeviceLostManager::RemoveListener(void* context, DeviceLostCallback callback) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto same = [&](const Listener& l) { return l.context == context && l.callback == callback; };
  auto it = std::find_if(listeners_.begin(), listeners_.end(), same);
  if (it != listeners_.end()) listeners_.erase(it);
  // A call still waiting for a removed listener is never made (its window is gone).
  pendingCalls_.erase(std::remove_if(pendingCalls_.begin(), pendingCalls_.end(), same), pendingCalls_.end());
  return 0;
}

int32_t DeviceLostManager::DeliverNotices() {
  std::vector<Listener> calls;
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (stateChangePosted_) {
      // The state change: the recovery timer runs while lost; every listener gets one call.
      stateChangePosted_ = false;
      timerRunning_ = lost_ != 0;
      // The period counts from this delivery: with the notice at 1000 ms, the first reset is tried
      // at 1200 ms or later.
      lastTry_ = plat::GetTickCount64();
      pendingCalls_.insert(pendingCalls_.end(), listeners_.begin(), listeners_.end());
    }
    // Taking the calls out lets the callbacks run without the lock and change the listener list
    // freely. A loss reported by a callback waits for the next DeliverNotices.
    calls.swap(pendingCalls_);
  }
  int32_t made = 0;
  for (const Listener& l : calls) {
    {
      // Skip a listener removed by an earlier call of this round.
      std::lock_guard<std::recursive_mutex> g(lock_);
      auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& o) {
        return o.context == l.context && o.callback == l.callback;
      });
      if (it == listeners_.end()) continue;
    }
    l.callback(l.context);
    ++made;
  }
  return made;
}

int32_t DeviceLostManager::Tick() {
  // Lost with the timer stopped means the loss has not been delivered yet. No reset is tried then,
  // since the listeners must first hear of it to end their uses.
  if (!timerRunning_) return lost_ ? kDeviceLostCode : 1;
  const uint64_t now = plat::GetTickCount64();
  if (now - lastTry_ < kDeviceLostTimerPeriodMs) return kDeviceLostCode;
  lastTry_ = now;
  return TryRecover();
}

int32_t DeviceLostManager::TryRecover() {
  if (!lost_) return 0;
  std::lock_guard<std::recursive_mutex> g(lock_);
  int32_t result = kDeviceLostCode;
  // The reset runs under the lock, so no BeginUse on another thread can come between the count
  // check and the reset. An outstanding use keeps the lost code until a later try; an empty
  // `reset_` counts as success.
  if (useCount_ == 0) result = reset_ ? reset_() : 0;
  if (result == 0) {
    lost_ = 0;
    stateChangePosted_ = true;
  }
  return result;
}

}  // namespace PubQuillon
