#pragma once
// Timelines: the base of every animation object and of the groups that run them.
//
// A timeline holds the timing properties (begin time, duration, speed ratio, auto-reverse, repeat
// behaviour, fill behaviour, an easing spline) and the target properties (TargetName, TargetProperty).
// Each frame its storyboard hands it the seconds since the run began, mapped through every enclosing
// group; the timeline turns them into its own local time, keeps track of where it is within the run
// (its phase) and calls its hooks with the resolved target object and property id.
//
// AnimationTimeline connects a timeline to the animation layer of one property of one target object;
// the value animations derive from it and compute the values. TimelineGroup owns an ordered list of
// child timelines and passes its time on to them; ParallelTimeline runs them side by side and, without
// a Duration of its own, takes its duration from them.

#include <cstdint>
#include <string>

#include "foundation/UnknownImp.h"
#include "ui/core/DependencyObject.h"
#include "ui/core/ObjectList.h"

namespace PubQuillon {

class NameScope;
class RepeatBehavior;

inline constexpr TypeId kTypeTimeline = 0x26;

// The timeline's property table (class code 0x26).
inline constexpr PropertyId kPropTargetName = 0x260001;
inline constexpr PropertyId kPropTargetProperty = 0x260002;
inline constexpr PropertyId kPropDuration = 0x260003;
inline constexpr PropertyId kPropBeginTime = 0x260004;
inline constexpr PropertyId kPropAutoReverse = 0x260005;
inline constexpr PropertyId kPropRepeatBehavior = 0x260006;
inline constexpr PropertyId kPropSpeedRatio = 0x260007;
inline constexpr PropertyId kPropFillBehavior = 0x260008;
inline constexpr PropertyId kPropTimeSpline = 0x260009;

// What happens to an animated value when its timeline ends.
enum FillBehavior : uint32_t {
  kFillHoldEnd = 0,  // the animated value stays
  kFillStop = 1,     // the animated value is removed
  kFillApply = 2,    // the animated value becomes the property's local value
};

// Where a timeline is within the current run.
enum TimelinePhase : int32_t {
  kPhaseBefore = 0,
  kPhaseAtBegin = 1,
  kPhaseActive = 2,
  kPhaseAtEnd = 3,
  kPhaseAfter = 4,
};

// How EndRun treats the animated values (the trigger actions' stop modes are the first two).
enum TimelineStopMode : int32_t {
  kFillOnStop = 1,    // apply the fill behaviour
  kRemoveOnStop = 2,  // remove the animated values
  kKeepOnStop = 3,    // leave them in place
};

// The largest double: an unbounded time (a Forever repeat, a duration that never ends).
inline constexpr double kTimeUnbounded = 1.7976931348623157e308;

// A custom mapping of a timeline's local time, for clients of the framework; nothing in the system
// sets one. {0606FD25-BF6D-4BBF-85A2-E531285BC212}
constexpr plat::IID IID_ITimeFunction{
    0x0606FD25, 0xBF6D, 0x4BBF, {0x85, 0xA2, 0xE5, 0x31, 0x28, 0x5B, 0xC2, 0x12}};
class ITimeFunction : public MyApp::IUnknown {
 public:
  virtual double MapTime(double scaledDuration, double localTime) = 0;
};

const PropertyTableRow* GetTimelinePropertyRows(size_t* count);
// "HoldEnd", "Stop" or "Apply" without regard to case; 0 for other text.
int32_t ParseFillBehavior(const wchar_t* text, uint32_t* out);

class Timeline : public DependencyObject {
 public:
  Timeline() = default;
  ~Timeline() override;

  TypeId GetTypeId() const override;
  Object* Clone() override;
  // The name, every property and the time function; a copy starts before its begin.
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;

  // The timeline operations. The six from BeginRun to RemoveFromTarget take the storyboard's target
  // object, resolve this timeline's own target from it and call the matching hook.
  virtual void UnregisterNames(NameScope* scope);
  // Seconds of one iteration; false when the timeline has none.
  virtual bool ResolveDuration(double* out);
  virtual void BeginRun(DependencyObject* target);
  virtual void EndRun(DependencyObject* target, int32_t mode);
  virtual void ApplyTime(DependencyObject* target, double localTime);
  virtual void Rewind(DependencyObject* target);
  virtual void Fill(DependencyObject* target);
  virtual void RemoveFromTarget(DependencyObject* target);
  // The hooks: the resolved object (null when unresolved) and property id (0 when unknown).
  virtual void OnBeginRun(DependencyObject* object, PropertyId id);
  virtual void OnEndRun(DependencyObject* object, PropertyId id, int32_t mode);
  virtual void OnApplyTime(DependencyObject* object, PropertyId id, double localTime);
  virtual void OnFirstApply(DependencyObject* object, PropertyId id);
  virtual void OnRewind(DependencyObject* object, PropertyId id);
  virtual void OnFill(DependencyObject* object, PropertyId id);
  virtual void OnRemoveFromTarget(DependencyObject* object, PropertyId id);

  // Properties.
  void SetTargetName(const char* name);
  void SetTargetProperty(const char* name);
  void SetDuration(double seconds);
  void SetBeginTime(double seconds);
  void SetAutoReverse(bool on);
  void SetSpeedRatio(double ratio);
  void SetFillBehavior(uint32_t fill);
  void SetRepeatBehavior(RepeatBehavior* repeat);  // nothing when it already holds that object
  // A KeySpline easing the local time; nothing when it already holds that object.
  void SetTimeSpline(Object* spline);
  // Whether the property is set here; the value, or an empty name, 0 or HoldEnd.
  bool GetTargetName(std::string* out);
  bool GetTargetProperty(std::string* out);
  bool GetDuration(double* out);
  bool GetFillBehavior(uint32_t* out);
  double GetBeginTime();
  bool GetAutoReverse();
  double GetSpeedRatio();
  RepeatBehavior* GetRepeatBehavior();  // reference added, or null
  Object* GetTimeSpline();              // reference added, or null
  void SetTimeFunction(Object* function);
  Object* GetTimeFunction() const;  // reference added
  // From this timeline up its parent chain, the first object on which the property is set.
  bool GetInheritedTargetName(std::string* out);
  bool GetInheritedTargetProperty(std::string* out);
  uint32_t GetInheritedFillBehavior();

  // Timing. Times are seconds; kTimeUnbounded stands for a time that never comes.
  // BeginTime summed over this timeline and its ancestors.
  double GetTotalBeginTime();
  // All iterations together.
  bool GetActiveDuration(double* out);
  // The total begin plus the active duration.
  bool GetEndTime(double* out);
  // One one-way pass in local time: the duration over the speed ratio.
  bool GetScaledDuration(double* out);
  // Local time (0 to the scaled duration) of a time since the total begin.
  double ToLocalTime(double sinceBegin);
  // The time spline and the time function applied to a local time.
  double ApplyEasing(double localTime);
  // Advances the timeline to `time` of its parent's time frame.
  void Tick(DependencyObject* target, double time);

  int32_t GetPhase() const { return phase_; }
  bool HasBegun() const { return begun_ != 0; }
  // RemoveFromTarget with the target of the nearest storyboard among this timeline and its ancestors.
  void RemoveFromStoryboardTarget();

  static void RegisterProperties();

 protected:
  // The object and property a hook works on, resolved from the storyboard's target.
  struct ResolvedTarget {
    Ref<DependencyObject> object;
    PropertyId id = 0;
  };
  ResolvedTarget ResolveTarget(DependencyObject* target);
  // The phase and begun flag back to the start of a run.
  void ResetRun() {
    phase_ = kPhaseBefore;
    begun_ = 0;
  }
  // The speed ratio, with 0 or less counted as 1.
  double GetEffectiveSpeed();

 private:
  Ref<Object> timeFunction_;
  int32_t phase_ = kPhaseBefore;
  int32_t begun_ = 0;  // the current run has applied a value
};

// A timeline that animates one property of one target object through the property's animation layer.
class AnimationTimeline : public Timeline {
 public:
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  // Resets the run, then acts by the stop mode.
  void OnEndRun(DependencyObject* object, PropertyId id, int32_t mode) override;
  // Puts this animation's value on top of the property's animations.
  void OnFirstApply(DependencyObject* object, PropertyId id) override;
  void OnRewind(DependencyObject* object, PropertyId id) override;
  // Acts by the inherited fill behaviour.
  void OnFill(DependencyObject* object, PropertyId id) override;
  void OnRemoveFromTarget(DependencyObject* object, PropertyId id) override;
};

// A timeline with an ordered list of children (a reference held on each; each child's parent is the
// group) to which it passes its time.
class TimelineGroup : public Timeline {
 public:
  Object* Clone() override;
  // Timeline's copy, then a clone of every child of the source.
  void CopyFrom(Object* source) override;
  // Disposes the children, then Timeline's.
  void Clear() override;
  void ResolveOwnedBindings() override;
  void UnregisterNames(NameScope* scope) override;
  void BeginRun(DependencyObject* target) override;
  void EndRun(DependencyObject* target, int32_t mode) override;
  void ApplyTime(DependencyObject* target, double localTime) override;
  void Rewind(DependencyObject* target) override;
  void Fill(DependencyObject* target) override;
  void RemoveFromTarget(DependencyObject* target) override;
  void OnEndRun(DependencyObject* object, PropertyId id, int32_t mode) override;

  // Nothing for null or a child already in the list.
  void AddChild(Timeline* child);
  int32_t GetChildCount() const { return children_.GetCount(); }
  Timeline* GetChild(int32_t index) const { return children_.GetAt(index); }  // reference added
  // The children's time for the group's local time x.
  double ToChildTime(double x);

 private:
  ObjectList<Timeline> children_;
};

// A group whose children run side by side.
class ParallelTimeline : public TimelineGroup {
 public:
  Object* Clone() override;
  // Its own Duration, else the latest end of its children less its own total begin.
  bool ResolveDuration(double* out) override;
};

}  // namespace PubQuillon
