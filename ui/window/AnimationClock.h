#pragma once
// The time source of one storyboard run and the repeat value of a timeline.
//
// A clock is ticked once per frame through the application's clock callbacks and reports the seconds
// since its run began to one owner. Its first three ticks after a start report 0, 1/60 s and 2/60 s
// whatever real time passed (the first frames of an animation are often late); from the fourth tick
// elapsed time runs at real speed from the start fixed at the third.

#include <cstdint>

#include "ui/core/Object.h"

namespace PubQuillon {

class EventArgs;
class EventManager;

enum ClockState : int32_t {
  kClockStopped = 0,
  kClockPaused = 1,
  kClockRunning = 2,
};

class Clock : public Object {
 public:
  using TickCallback = void (*)(Object* context, double elapsedSeconds);

  Clock() = default;
  ~Clock() override;

  // Replaces the owner (a reference is held; null allowed) and its tick handler.
  void SetCallback(Object* context, TickCallback callback);
  // From Stopped: a new run at 0. From Paused: elapsed time continues where it paused.
  void Start();
  // Only while Running; ticks are ignored while Paused.
  void Pause();
  void Stop();
  int32_t GetState() const { return state_; }
  int32_t IsRegistered() const { return registered_; }

  void RegisterTick();
  void UnregisterTick();
  // The application's clock callback: `listener` is the clock, `args` the frame's TimerEventArgs.
  static void OnFrameTick(Object* listener, EventManager* sender, EventArgs* args);

 private:
  int32_t state_ = kClockStopped;
  int32_t registered_ = 0;
  int64_t start_ = 0;  // counter value of the run's begin; the elapsed ticks while Paused
  TickCallback callback_ = nullptr;
  Object* context_ = nullptr;
  int32_t firstTicks_ = 0;  // how many of the first three ticks re-anchored the start
};

enum RepeatBehaviorKind : int32_t {
  kRepeatIterationCount = 1,
  kRepeatDuration = 2,
};

class RepeatBehavior : public Object {
 public:
  // The iteration count that means Forever.
  static constexpr double kForever = 1.7976931348623157e308;

  RepeatBehavior(int32_t kind, double value) : kind_(kind), value_(value) {}
  Object* Clone() override;
  void CopyFrom(Object* source) override;

  int32_t GetKind() const { return kind_; }
  double GetValue() const { return value_; }
  bool IsForever() const { return kind_ == kRepeatIterationCount && value_ == kForever; }

  // "Forever", a time span (h:m or h:m:s) or an iteration count; null for null text.
  static RepeatBehavior* Parse(const char* text);

 private:
  int32_t kind_;
  double value_;
};

}  // namespace PubQuillon
