#pragma once
// Storyboards and storyboard templates.
//
// A Storyboard is the root of a timeline tree. It is begun on a target object (usually an element) and
// runs its children under a fresh Clock until its end time is reached or it is stopped; it raises one
// event when a run starts and one when it stops. Within a run TargetName is looked up from the
// storyboard, with the target as the fallback; without a TargetName the target itself is animated.
//
// A StoryboardTemplate is how a keyed storyboard lives among resources: it keeps one template
// storyboard and gives every target object its own clone, bound to that target's name scope, so one
// resource can animate many elements independently.

#include <cstdint>
#include <map>

#include "ui/core/ShortName.h"
#include "ui/core/TriggerActions.h"
#include "ui/markup/Timeline.h"
#include "ui/window/AnimationClock.h"

namespace PubQuillon {

inline constexpr TypeId kTypeStoryboard = 0x72;

// Raised on the storyboard (plain EventArgs, the storyboard the sender).
inline constexpr EventId kEventStoryboardStarted = 0x720000;
inline constexpr EventId kEventStoryboardStopped = 0x720001;

// What Begin does while a run is going on.
enum StoryboardBeginMode : int32_t {
  kBeginReplay = 0,         // end the run, keeping the animated values, and start anew
  kBeginStopAndReplay = 1,  // end the run with its fill behaviour and start anew
  kBeginDontReplay = 2,     // nothing
};

// The completion countdown while the run is still timing; 0..2 count the frames after the end.
inline constexpr int32_t kCountdownTiming = -1;

class Storyboard : public ParallelTimeline, public StoryboardControl {
 public:
  Storyboard() = default;
  ~Storyboard() override;

  TypeId GetTypeId() const override;
  // ParallelTimeline's copy plus the begin mode; a clone has no clock and no target.
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  // Stops and drops the clock, drops the target, then disposes the children.
  void Clear() override;
  // Timeline's attributes, then "BeginMode".
  int32_t LoadFromMarkup(MarkupLoader* loader) override;

  // Starts, restarts or resumes a run.
  void Begin(DependencyObject* target) override;
  // Ends the current run with a TimelineStopMode.
  void Stop(int32_t mode) override;
  void Pause();
  void Resume();
  // On the third frame after this the run ends with the fill behaviour; until then nothing is ticked.
  void RequestStop();
  // The clock's ClockState, Stopped without a clock.
  int32_t GetClockState() const;
  // The clock callback: the seconds since the run began.
  void OnClockTick(double elapsed);

  int32_t GetBeginMode() const { return beginMode_; }
  void SetBeginMode(int32_t mode) { beginMode_ = mode; }
  int32_t GetCompletionCountdown() const { return countdown_; }
  DependencyObject* GetTarget() const { return AddRefed(target_.Get()); }  // reference added

 private:
  static void ClockCallback(Object* context, double elapsed);
  void RaiseStoryboardEvent(EventId id);

  Ref<Clock> clock_;  // the current run's clock; null when no run exists
  int32_t beginMode_ = kBeginReplay;
  int32_t countdown_ = kCountdownTiming;
  Ref<DependencyObject> target_;  // the object the current or last run was begun on
};

class StoryboardTemplate : public DependencyObject {
 public:
  StoryboardTemplate();
  ~StoryboardTemplate() override;
  // Disposes every clone (without stopping it) and the template storyboard.
  void Clear() override;
  // Only "Key" (31 characters kept); not "id".
  int32_t LoadFromMarkup(MarkupLoader* loader) override;

  const char* GetKey() const { return key_.c_str(); }
  void SetKey(const char* key) { key_.Assign(key); }
  void SetStoryboard(Storyboard* storyboard);
  Storyboard* GetTemplateStoryboard() const { return AddRefed(storyboard_.Get()); }  // reference added

  // The target's clone, made on first use, with a reference added; null without a template storyboard.
  Storyboard* GetStoryboard(DependencyObject* target);
  void Begin(DependencyObject* target);
  // Asks the target's clone to stop three frames from now; never makes a clone.
  void Stop(DependencyObject* target);
  void Pause(DependencyObject* target);
  void Resume(DependencyObject* target);
  // Removes the animated values of all the clone's animations.
  void RemoveAnimations(DependencyObject* target);
  // Forgets the target's clone: its names leave the target's scope and the clone is disposed.
  void ReleaseTarget(DependencyObject* target);
  size_t GetCloneCount() const { return clones_.size(); }

 private:
  class TargetWatcher;
  struct Clone {
    Ref<Storyboard> storyboard;
    Ref<NameScope> scope;  // the scope the clone's names were registered in
  };
  Storyboard* FindClone(DependencyObject* target) const;  // no reference added
  Storyboard* CloneFor(DependencyObject* target);         // no reference added
  void ReleaseClones();

  ShortName key_;
  // One clone per target; keys are identities and hold no reference (each clone holds its target as
  // its parent until it is released).
  std::map<DependencyObject*, Clone> clones_;
  Ref<Storyboard> storyboard_;
  // Listens for each target's clearing and releases its clone; points back here uncounted.
  Ref<TargetWatcher> watcher_;
};

}  // namespace PubQuillon
