/*
 * Turns the time handed down by a storyboard or an enclosing group into values on target objects.
 * Property values live in the base class's slots under the ids of one table, and whether a slot is
 * set counts as much as its value, because unset target names, target properties and fill
 * behaviours are looked up along the parent chain. Tick picks the next phase and calls ApplyTime,
 * Rewind or Fill; these resolve the target and call a hook, and a group then passes the operation
 * on to its children, so one tick walks down the tree. The phase and the begun flag last for one
 * run and must be reset by EndRun, or the next run would miss its first-apply step.
 */
#include "ui/markup/Timeline.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "foundation/StringUtils.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/NameScope.h"
#include "ui/core/Triggers.h"
#include "ui/markup/KeySpline.h"
#include "ui/markup/Storyboard.h"
#include "ui/window/AnimationClock.h"

namespace PubQuillon {

// The stop modes travel as plain integers and are never translated, so the enum values on both
// sides have to agree.
static_assert(kFillOnStop == kStopByAction, "a StopStoryboard action stops with the fill behaviour");
static_assert(kRemoveOnStop == kStopByDetach, "dropped event triggers remove the animated values");
// GetActiveDuration recognises Forever by comparing the repeat value with kTimeUnbounded for
// equality, so both must be the same double.
static_assert(kTimeUnbounded == RepeatBehavior::kForever, "Forever is the unbounded time");

namespace {

// The table rows keep the addresses of these defaults, so they need static storage and a type that
// matches the row's kind; the bool default is a 32-bit integer for that reason.
const char* const kEmptyText = "";
const double kZero = 0;
const double kOne = 1;
const int32_t kFalse = 0;
const uint32_t kHoldEnd = kFillHoldEnd;

// The rows whose text the generic parser does not convert carry the parse flag.
const PropertyTableRow kTimelineRows[] = {
    {"TargetName", kPropTargetName, kKindString, &kEmptyText, 0},
    {"TargetProperty", kPropTargetProperty, kKindString, &kEmptyText, 0},
    {"Duration", kPropDuration, kKindDouble, &kZero, 0},
    {"BeginTime", kPropBeginTime, kKindDouble, &kZero, 0},
    {"AutoReverse", kPropAutoReverse, kKindBool, &kFalse, 0},
    {"RepeatBehavior", kPropRepeatBehavior, kKindObject, nullptr, 1},
    {"SpeedRatio", kPropSpeedRatio, kKindDouble, &kOne, 0},
    {"FillBehavior", kPropFillBehavior, kKindDword, &kHoldEnd, 1},
    {"TimeSpline", kPropTimeSpline, kKindObject, nullptr, 1},
};

// Whether something but the registered default gives the property's value; creates no slot.
bool IsSetOn(const DependencyObject* object, PropertyId id) {
  const DependencyProperty* slot = object ? object->FindPropertySlot(id) : nullptr;
  return slot && slot->IsValueSet();
}

// The narrow text of a kind-6 property (empty when it holds no string).
std::string ReadText(DependencyObject* object, PropertyId id) {
  // The text is copied into the returned string while the value is still held.
  Ref<QulValue> value = Adopt(object->GetQulValue(id));
  const char* text = nullptr;
  if (value && value->GetString(&text) && text) return text;
  return {};
}

// Duration and BeginTime: a time span (h:m or h:m:s), else seconds.
double ParseSeconds(const std::string& text) {
  return IsTimeText(text.c_str()) ? ParseTimeSpan(text.c_str()) : ParseDouble(text.c_str());
}

// The time spline of a "TimeSpline" attribute (x1,y1,x2,y2).
Object* MakeTimeSpline(const char* text) {
  // Control points (0,0) and (1,1) describe a straight line, which is no easing. The new spline's
  // reference goes to the caller, who adopts it.
  DPOINT first{0, 0}, second{1, 1};
  ParseKeySpline(text, &first, &second);
  return new KeySpline(first, second);
}

// The local time r eased over the scaled duration D, with one table sample per sixtieth of a second.
double EaseBySpline(Object* object, double scaled, double r) {
  auto* spline = dynamic_cast<KeySpline*>(object);
  if (!spline) return r;
  const double samples = scaled * 60;
  // Converting a double beyond the int32_t range is undefined, so long or unbounded durations are
  // capped first. A scaled duration of 2 seconds asks for 120 samples.
  spline->SetPrecision(samples >= 2147483647.0 ? std::numeric_limits<int32_t>::max()
                                               : static_cast<int32_t>(samples));
  // The spline works on fractions from 0 to 1. With scaled 2 and r 0.5 it is evaluated at 0.25,
  // and a result of 0.1 gives the local time 0.2. The caller guarantees that scaled is above 0.
  return scaled * spline->Evaluate(r / scaled);
}

// Each group operation walks counted copies: a child's hook may run handlers that change the list.
template <class Fn>
void ForEachChild(const ObjectList<Timeline>& children, Fn fn) {
  // The references keep a child alive to the end of the walk even if a handler removes it from the
  // list; a child added meanwhile is first reached by the next walk.
  std::vector<Ref<Timeline>> list;
  list.reserve(static_cast<size_t>(children.GetCount()));
  for (int32_t i = 0; i < children.GetCount(); ++i) list.emplace_back(children.Peek(i));
  for (auto& child : list) fn(child.Get());
}

// From this object up its parent chain, the first object on which the property is set.
DependencyObject* FirstSetUp(DependencyObject* from, PropertyId id) {
  for (DependencyObject* o = from; o; o = o->GetParent())
    if (IsSetOn(o, id)) return o;
  return nullptr;
}

}  // namespace

const PropertyTableRow* GetTimelinePropertyRows(size_t* count) {
  if (count) *count = std::size(kTimelineRows);
  return kTimelineRows;
}

// On a result of 0 the output is left untouched, so callers must test the result before using it.
int32_t ParseFillBehavior(const wchar_t* text, uint32_t* out) {
  if (!text || !out) return 0;
  static const struct {
    const wchar_t* name;
    uint32_t value;
  } kNames[] = {{L"HoldEnd", kFillHoldEnd}, {L"Stop", kFillStop}, {L"Apply", kFillApply}};
  for (const auto& n : kNames) {
    if (MyApp::CompareNoCase(n.name, text) != 0) continue;
    *out = n.value;
    return 1;
  }
  return 0;
}

// Timeline.

Timeline::~Timeline() = default;

TypeId Timeline::GetTypeId() const {
  return kTypeTimeline;
}

// The new object's reference belongs to the caller. A group copies its children through this
// virtual call, so a subclass without its own override would be copied as its base class.
Object* Timeline::Clone() {
  auto* copy = new Timeline;
  copy->CopyFrom(this);
  return copy;
}

void Timeline::CopyFrom(Object* source) {
  auto* src = dynamic_cast<Timeline*>(source);
  if (!src || src == this) return;
  DependencyObject::CopyFrom(source);
  // The time function is shared with the source, not cloned, and a source without one leaves the
  // present one in place. Phase and begun flag are not copied.
  if (src->timeFunction_) timeFunction_ = src->timeFunction_.Get();
}

void Timeline::Clear() {
  timeFunction_ = nullptr;
  DependencyObject::Clear();
}

void Timeline::RegisterProperties() {
  RegisterPropertyTable(kTimelineRows, std::size(kTimelineRows));
}

PropertyId Timeline::GetPropertyId(const char* name) {
  if (!name) return 0;
  if (const PropertyTableRow* row = FindPropertyRow(kTimelineRows, std::size(kTimelineRows), name))
    return row->id;
  return DependencyObject::GetPropertyId(name);
}

int32_t Timeline::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (!name || !text || !out) return 0;
  const PropertyTableRow* row = FindPropertyRow(kTimelineRows, std::size(kTimelineRows), name);
  if (!row) return DependencyObject::ParseValue(name, text, out);
  // Rows without the parse flag are converted by their kind alone. Of the flagged rows only
  // FillBehavior is handled below; RepeatBehavior and TimeSpline return 0 here and get their text
  // through LoadFromMarkup.
  if (!row->parseFlag) {
    *out = QulValue::FromText(row->kind, text);
    return *out ? 1 : 0;
  }
  uint32_t fill = kFillHoldEnd;
  if (row->id != kPropFillBehavior || !ParseFillBehavior(text, &fill)) return 0;
  *out = QulValue::MakeDword(fill);
  return *out ? 1 : 0;
}

int32_t Timeline::LoadFromMarkup(MarkupLoader* loader) {
  DependencyObject::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string a;
  // An absent or empty attribute leaves its property unset, which keeps the lookup along the
  // parent chain working. The shared buffer is cleared first so that the previous attribute's text
  // cannot pass the test for non-empty text.
  auto narrow = [&](const wchar_t* attribute) {
    a.clear();
    return loader->GetAttributeA(a, attribute) && !a.empty();
  };
  if (narrow(L"TargetName")) SetTargetName(a.c_str());
  if (narrow(L"TargetProperty")) SetTargetProperty(a.c_str());
  if (narrow(L"Duration")) SetDuration(ParseSeconds(a));
  if (narrow(L"BeginTime")) SetBeginTime(ParseSeconds(a));
  if (narrow(L"AutoReverse")) SetAutoReverse(ParseBool(a.c_str()) != 0);
  if (narrow(L"RepeatBehavior")) {
    Ref<RepeatBehavior> repeat = Adopt(RepeatBehavior::Parse(a.c_str()));
    SetRepeatBehavior(repeat.Get());
  }
  if (narrow(L"SpeedRatio")) SetSpeedRatio(ParseDouble(a.c_str()));
  std::wstring w;
  uint32_t fill = kFillHoldEnd;
  // Unknown text sets nothing, so the timeline goes on using the fill behaviour of its ancestors.
  if (loader->GetAttribute(w, L"FillBehavior") && !w.empty() && ParseFillBehavior(w.c_str(), &fill))
    SetFillBehavior(fill);
  if (narrow(L"TimeSpline")) {
    Ref<Object> spline = Adopt(MakeTimeSpline(a.c_str()));
    SetTimeSpline(spline.Get());
  }
  return 1;
}

// Properties.

void Timeline::SetTargetName(const char* name) {
  SetValue(kPropTargetName, kKindString, &name);
}

void Timeline::SetTargetProperty(const char* name) {
  SetValue(kPropTargetProperty, kKindString, &name);
}

void Timeline::SetDuration(double seconds) {
  SetValue(kPropDuration, kKindDouble, &seconds);
}

void Timeline::SetBeginTime(double seconds) {
  SetValue(kPropBeginTime, kKindDouble, &seconds);
}

void Timeline::SetAutoReverse(bool on) {
  // The bool kind is read and written as a 32-bit integer, as GetAutoReverse does, so the address
  // of a C++ bool would have the wrong width.
  const int32_t value = on ? 1 : 0;
  SetValue(kPropAutoReverse, kKindBool, &value);
}

void Timeline::SetSpeedRatio(double ratio) {
  SetValue(kPropSpeedRatio, kKindDouble, &ratio);
}

void Timeline::SetFillBehavior(uint32_t fill) {
  SetValue(kPropFillBehavior, kKindDword, &fill);
}

void Timeline::SetRepeatBehavior(RepeatBehavior* repeat) {
  // The cast makes sure the pointer is stored as an Object pointer, the form in which
  // GetRepeatBehavior reads it back.
  SetValue(kPropRepeatBehavior, kKindObject, static_cast<Object*>(repeat));
}

void Timeline::SetTimeSpline(Object* spline) {
  SetValue(kPropTimeSpline, kKindObject, spline);
}

bool Timeline::GetTargetName(std::string* out) {
  const bool set = IsValueSet(kPropTargetName) != 0;
  if (out) *out = set ? ReadText(this, kPropTargetName) : std::string();
  return set;
}

bool Timeline::GetTargetProperty(std::string* out) {
  const bool set = IsValueSet(kPropTargetProperty) != 0;
  if (out) *out = set ? ReadText(this, kPropTargetProperty) : std::string();
  return set;
}

// The result says whether a duration is set, not whether it could be read: an unreadable one
// counts as 0 with a true result. ParallelTimeline turns to its children only when this returns
// false.
bool Timeline::GetDuration(double* out) {
  double d = 0;
  const bool set = IsValueSet(kPropDuration) != 0;
  if (set && !GetValue(kPropDuration, kKindDouble, &d)) d = 0;
  if (out) *out = d;
  return set;
}

bool Timeline::GetFillBehavior(uint32_t* out) {
  uint32_t fill = kFillHoldEnd;
  const bool set = IsValueSet(kPropFillBehavior) != 0;
  if (set && !GetValue(kPropFillBehavior, kKindDword, &fill)) fill = kFillHoldEnd;
  if (out) *out = fill;
  return set;
}

double Timeline::GetBeginTime() {
  double t = 0;
  return GetValue(kPropBeginTime, kKindDouble, &t) ? t : 0;
}

bool Timeline::GetAutoReverse() {
  int32_t on = 0;
  return GetValue(kPropAutoReverse, kKindBool, &on) && on != 0;
}

double Timeline::GetSpeedRatio() {
  double ratio = 1.0;
  return GetValue(kPropSpeedRatio, kKindDouble, &ratio) ? ratio : 1.0;
}

RepeatBehavior* Timeline::GetRepeatBehavior() {
  Object* object = nullptr;
  if (!GetValue(kPropRepeatBehavior, kKindObject, &object) || !object) return nullptr;
  if (auto* repeat = dynamic_cast<RepeatBehavior*>(object)) return repeat;
  // GetValue handed over a reference, and an object of another class is not passed on, so the
  // reference has to be given up here.
  object->Release();
  return nullptr;
}

Object* Timeline::GetTimeSpline() {
  Object* object = nullptr;
  return GetValue(kPropTimeSpline, kKindObject, &object) ? object : nullptr;
}

void Timeline::SetTimeFunction(Object* function) {
  timeFunction_ = function;
}

Object* Timeline::GetTimeFunction() const {
  return AddRefed(timeFunction_.Get());
}

bool Timeline::GetInheritedTargetName(std::string* out) {
  DependencyObject* o = FirstSetUp(this, kPropTargetName);
  if (out) *out = o ? ReadText(o, kPropTargetName) : std::string();
  return o != nullptr;
}

bool Timeline::GetInheritedTargetProperty(std::string* out) {
  DependencyObject* o = FirstSetUp(this, kPropTargetProperty);
  if (out) *out = o ? ReadText(o, kPropTargetProperty) : std::string();
  return o != nullptr;
}

// A fill behaviour set on a storyboard or group thus holds for every descendant that has none set
// nearer to it. HoldEnd results when none is set on the whole chain.
uint32_t Timeline::GetInheritedFillBehavior() {
  uint32_t fill = kFillHoldEnd;
  DependencyObject* o = FirstSetUp(this, kPropFillBehavior);
  return o && o->GetValue(kPropFillBehavior, kKindDword, &fill) ? fill : kFillHoldEnd;
}

// Timing.

double Timeline::GetEffectiveSpeed() {
  const double speed = GetSpeedRatio();
  // The ratio is used as a divisor, so 0 must not get through. The comparison also turns a NaN
  // into 1.
  return speed > 0 ? speed : 1.0;
}

// The parent chain can lead past the storyboard to objects that are not timelines; those add
// nothing. Begin times are summed as they stand, without the ancestors' speed ratios.
double Timeline::GetTotalBeginTime() {
  double total = 0;
  for (DependencyObject* o = this; o; o = o->GetParent())
    if (auto* t = dynamic_cast<Timeline*>(o)) total += t->GetBeginTime();
  return total;
}

bool Timeline::ResolveDuration(double* out) {
  return GetDuration(out);
}

// The result is duration times 2 if reversing, over the speed, times the iteration count. A
// duration of 2 with auto-reverse, speed 4 and 3 iterations gives 2 * 2 / 4 * 3 = 3 seconds. A
// repeat given as a time replaces all of this and is not scaled by the speed.
bool Timeline::GetActiveDuration(double* out) {
  double active = 0;
  double factor = 1;
  if (out) *out = 0;
  if (Ref<RepeatBehavior> repeat = Adopt(GetRepeatBehavior())) {
    if (repeat->GetKind() == kRepeatDuration) {
      if (out) *out = repeat->GetValue();
      return true;
    }
    if (repeat->GetKind() == kRepeatIterationCount) {
      // An unbounded count is returned before the duration is asked for, so a Forever timeline has
      // an active duration even without a Duration. Multiplying by it could overflow to infinity,
      // which the later equality tests would not recognise.
      if (repeat->GetValue() == kTimeUnbounded) {
        if (out) *out = kTimeUnbounded;
        return true;
      }
      factor = repeat->GetValue();
    }
  }
  double d = 0;
  if (!ResolveDuration(&d)) return false;
  if (d == kTimeUnbounded) {
    active = kTimeUnbounded;
  } else {
    const double rev = GetAutoReverse() ? 2 : 1;
    active = d * rev / GetEffectiveSpeed() * factor;
  }
  if (out) *out = active;
  return true;
}

bool Timeline::GetEndTime(double* out) {
  if (out) *out = 0;
  double active = 0;
  if (!GetActiveDuration(&active)) return false;
  if (out) *out = active == kTimeUnbounded ? kTimeUnbounded : GetTotalBeginTime() + active;
  return true;
}

bool Timeline::GetScaledDuration(double* out) {
  double d = 0;
  if (!ResolveDuration(&d)) return false;
  if (out) *out = d == kTimeUnbounded ? kTimeUnbounded : d / GetEffectiveSpeed();
  return true;
}

double Timeline::ToLocalTime(double x) {
  double d = 0;
  // Tick gets here without a duration only when the repeat is a time span or Forever; the timeline
  // then stays at local time 0.
  if (!ResolveDuration(&d)) return 0;
  if (d == kTimeUnbounded) return x;
  const bool reverse = GetAutoReverse();
  const double rev = reverse ? 2 : 1;
  const double speed = GetEffectiveSpeed();
  const double period = (rev == 1 && speed == 1.0) ? d : d * rev / speed;
  // The time wraps only once it is past the first period by more than a millionth of a second, so
  // a single pass ends on its last value instead of jumping back to 0.
  double r = (x - period > 1e-6) ? std::fmod(x, period) : x;
  // The second half of a period runs backwards. With duration 2 and speed 1 the period is 4: x = 3
  // gives 2 - (3 - 2) = 1, and x = 5 first wraps to 1, which is on the forward half.
  if (reverse && r > period / 2) r = period / 2 - (r - period / 2);
  const double one = d / speed;
  // Rounding can leave the time just short of the end of the pass; it is snapped so that the exact
  // final value is applied.
  if (one - r < 1e-6) r = one;
  return r;
}

double Timeline::ApplyEasing(double r) {
  double scaled = 0;
  if (Ref<Object> spline = Adopt(GetTimeSpline())) {
    if (GetScaledDuration(&scaled) && scaled > 0)
      r = EaseBySpline(spline.Get(), scaled, r);
    else
      scaled = 0;
  }
  // The time function comes second and receives the time already eased by the spline. An object
  // without the interface leaves that time unchanged.
  if (!timeFunction_) return r;
  ITimeFunction* function = nullptr;
  if (timeFunction_->QueryInterface(IID_ITimeFunction, reinterpret_cast<void**>(&function)) != MyApp::S_OK ||
      !function)
    return r;
  // A scaled of 0 means that no spline was applied, so the duration has not been found yet.
  if (scaled == 0 && !GetScaledDuration(&scaled)) scaled = 0;
  if (scaled > 0) r = function->MapTime(scaled, r);
  function->Release();
  return r;
}

void Timeline::Tick(DependencyObject* target, double t) {
  const double b = GetTotalBeginTime();
  double e = 0;
  // A timeline without an end time, or one that ends no later than it begins, does nothing, and
  // its phase stays as it was. For a group this means that its children are not ticked either.
  if (!GetEndTime(&e) || e <= b) return;
  const int32_t prev = phase_;
  bool apply = false, rewind = false, fill = false;
  int32_t next = prev;
  // Time can run backwards when an enclosing group reverses or repeats. A timeline that was past
  // its begin first shows its start value and is then rewound; one last seen exactly at the begin
  // has already applied that value.
  if (t < b) {
    rewind = prev != kPhaseBefore;
    if (prev != kPhaseBefore && prev != kPhaseAtBegin) {
      apply = true;
      t = b;
    }
    next = kPhaseBefore;
  } else if (t == b) {
    apply = true;
    next = kPhaseAtBegin;
  } else if (t < e) {
    apply = true;
    next = kPhaseActive;
  } else if (t == e) {
    apply = true;
    next = kPhaseAtEnd;
  } else {
    // Frames rarely hit the end exactly, so the end value is applied here unless the last frame
    // did so. With begin 1 and end 3, a step from 0.5 to 4 applies time 3 and then fills, although
    // no frame fell inside the run. Later frames do nothing.
    fill = prev != kPhaseAfter;
    if (prev != kPhaseAfter && prev != kPhaseAtEnd) {
      apply = true;
      t = e;
    }
    next = kPhaseAfter;
  }
  if (apply) {
    // Runs once per run, before the first value is applied; a rewind does not clear the flag, only
    // ResetRun does.
    if (!begun_) {
      ResolvedTarget r = ResolveTarget(target);
      OnFirstApply(r.object.Get(), r.id);
      begun_ = 1;
    }
    ApplyTime(target, ApplyEasing(ToLocalTime(t - b)));
  }
  // Both must follow ApplyTime: in a group it ticks the children, and the group's Rewind and Fill
  // then choose among them by the phases just reached.
  if (rewind) Rewind(target);
  if (fill) Fill(target);
  phase_ = next;
}

Timeline::ResolvedTarget Timeline::ResolveTarget(DependencyObject* target) {
  ResolvedTarget r;
  std::string name;
  if (GetInheritedTargetName(&name) && !name.empty()) {
    // The timeline's own lookup goes first, then the target's. A name that neither finds leaves
    // the object null; there is no fallback to the target itself, so the animation hooks skip
    // their work.
    r.object = Adopt(FindName(name.c_str()));
    if (!r.object && target) r.object = Adopt(target->FindName(name.c_str()));
  } else {
    r.object = target;
  }
  std::string property;
  if (r.object && GetInheritedTargetProperty(&property) && !property.empty())
    r.id = r.object->GetPropertyId(property.c_str());
  return r;
}

// The operations: resolve, then the hook.

void Timeline::UnregisterNames(NameScope* scope) {
  if (scope) scope->Unregister(GetName(), this);
}

// Each operation resolves the target anew and holds it only for the call, so a change of names
// during a run takes effect at the next operation.
void Timeline::BeginRun(DependencyObject* target) {
  ResolvedTarget r = ResolveTarget(target);
  OnBeginRun(r.object.Get(), r.id);
}

void Timeline::EndRun(DependencyObject* target, int32_t mode) {
  ResolvedTarget r = ResolveTarget(target);
  OnEndRun(r.object.Get(), r.id, mode);
}

void Timeline::ApplyTime(DependencyObject* target, double localTime) {
  ResolvedTarget r = ResolveTarget(target);
  OnApplyTime(r.object.Get(), r.id, localTime);
}

void Timeline::Rewind(DependencyObject* target) {
  ResolvedTarget r = ResolveTarget(target);
  OnRewind(r.object.Get(), r.id);
}

void Timeline::Fill(DependencyObject* target) {
  ResolvedTarget r = ResolveTarget(target);
  OnFill(r.object.Get(), r.id);
}

void Timeline::RemoveFromTarget(DependencyObject* target) {
  ResolvedTarget r = ResolveTarget(target);
  OnRemoveFromTarget(r.object.Get(), r.id);
}

void Timeline::OnBeginRun(DependencyObject*, PropertyId) {}

// Overrides that do not call this one have to call ResetRun themselves, as the animation and the
// group do.
void Timeline::OnEndRun(DependencyObject*, PropertyId, int32_t) {
  ResetRun();
}

void Timeline::OnApplyTime(DependencyObject*, PropertyId, double) {}
void Timeline::OnFirstApply(DependencyObject*, PropertyId) {}
void Timeline::OnRewind(DependencyObject*, PropertyId) {}
void Timeline::OnFill(DependencyObject*, PropertyId) {}
void Timeline::OnRemoveFromTarget(DependencyObject*, PropertyId) {}

void Timeline::RemoveFromStoryboardTarget() {
  for (DependencyObject* o = this; o; o = o->GetParent()) {
    if (auto* storyboard = dynamic_cast<Storyboard*>(o)) {
      // The target is null if the storyboard has none; names can then be found only through the
      // timeline itself.
      Ref<DependencyObject> target = Adopt(storyboard->GetTarget());
      RemoveFromTarget(target.Get());
      return;
    }
  }
}

// AnimationTimeline.

Object* AnimationTimeline::Clone() {
  auto* copy = new AnimationTimeline;
  copy->CopyFrom(this);
  return copy;
}

void AnimationTimeline::CopyFrom(Object* source) {
  Timeline::CopyFrom(source);
}

void AnimationTimeline::OnEndRun(DependencyObject* object, PropertyId id, int32_t mode) {
  // The reset comes before the target test, so a timeline whose target cannot be resolved still
  // starts its next run afresh. Of the modes, kKeepOnStop matches neither branch and leaves the
  // value in place.
  ResetRun();
  if (!object || !id) return;
  if (mode == kRemoveOnStop)
    object->RemoveAnimation(this, id);
  else if (mode == kFillOnStop)
    OnFill(object, id);
}

void AnimationTimeline::OnFirstApply(DependencyObject* object, PropertyId id) {
  if (object && id) object->MoveAnimationLast(this, id);
}

void AnimationTimeline::OnRewind(DependencyObject* object, PropertyId id) {
  if (object && id) object->RemoveAnimation(this, id);
}

void AnimationTimeline::OnFill(DependencyObject* object, PropertyId id) {
  if (!object || !id) return;
  switch (GetInheritedFillBehavior()) {
    case kFillStop:
      object->RemoveAnimation(this, id);
      break;
    case kFillApply:
      // The order matters: the animated value has to be made the local value while the animation
      // is still there.
      object->ApplyAnimatedValue(this, id);
      object->RemoveAnimation(this, id);
      break;
    default:  // HoldEnd and unknown values: the last animated value stays
      break;
  }
}

void AnimationTimeline::OnRemoveFromTarget(DependencyObject* object, PropertyId id) {
  if (object && id) object->RemoveAnimation(this, id);
}

// TimelineGroup.

Object* TimelineGroup::Clone() {
  auto* copy = new TimelineGroup;
  copy->CopyFrom(this);
  return copy;
}

void TimelineGroup::CopyFrom(Object* source) {
  auto* src = dynamic_cast<TimelineGroup*>(source);
  // Copying a group onto itself would append to the list being walked and never end. The clones
  // are added after any children this group already has.
  if (!src || src == this) return;
  Timeline::CopyFrom(source);
  for (int32_t i = 0; i < src->GetChildCount(); ++i) {
    Ref<Timeline> child = Adopt(src->GetChild(i));
    Ref<Object> copy = Adopt(child->Clone());
    AddChild(dynamic_cast<Timeline*>(copy.Get()));
  }
}

void TimelineGroup::Clear() {
  children_.DisposeAll();
  Timeline::Clear();
}

void TimelineGroup::ResolveOwnedBindings() {
  for (int32_t i = 0; i < children_.GetCount(); ++i)
    if (Ref<Timeline> child = Adopt(children_.GetAt(i))) child->ResolveBindings();
}

void TimelineGroup::UnregisterNames(NameScope* scope) {
  if (!scope) return;
  Timeline::UnregisterNames(scope);
  for (int32_t i = 0; i < children_.GetCount(); ++i)
    if (Ref<Timeline> child = Adopt(children_.GetAt(i))) child->UnregisterNames(scope);
}

void TimelineGroup::AddChild(Timeline* child) {
  if (!child) return;
  for (int32_t i = 0; i < children_.GetCount(); ++i)
    if (children_.Peek(i) == child) return;
  // The parent link carries the summed begin times and the inherited target and fill settings, so
  // a child has to have it before it can be ticked.
  child->SetParent(this);
  children_.Append(child);
}

// Children compare this time with begin times that include the group's own total, so that total is
// added back. With total begin 2, speed 2 and local time 3 the children get 2 + 3 * 2 = 8; a child
// with BeginTime 1 begins at 3 and is 5 seconds in.
double TimelineGroup::ToChildTime(double x) {
  return GetTotalBeginTime() + x * GetEffectiveSpeed();
}

void TimelineGroup::BeginRun(DependencyObject* target) {
  Timeline::BeginRun(target);
  ForEachChild(children_, [&](Timeline* c) { c->BeginRun(target); });
}

void TimelineGroup::EndRun(DependencyObject* target, int32_t mode) {
  Timeline::EndRun(target, mode);
  ForEachChild(children_, [&](Timeline* c) { c->EndRun(target, mode); });
}

// The group's own hook runs before the children are ticked. When the group repeats or reverses,
// childTime drops, and a child whose begin now lies ahead rewinds itself in Tick.
void TimelineGroup::ApplyTime(DependencyObject* target, double localTime) {
  Timeline::ApplyTime(target, localTime);
  const double childTime = ToChildTime(localTime);
  ForEachChild(children_, [&](Timeline* c) { c->Tick(target, childTime); });
}

void TimelineGroup::Rewind(DependencyObject* target) {
  Timeline::Rewind(target);
  ForEachChild(children_, [&](Timeline* c) {
    // Children back before their begin were already rewound by their own Tick; this catches those
    // still standing at or after it.
    if (c->GetPhase() != kPhaseBefore) c->Rewind(target);
  });
}

void TimelineGroup::Fill(DependencyObject* target) {
  Timeline::Fill(target);
  ForEachChild(children_, [&](Timeline* c) {
    // A child that ended before the group has filled already. One that ends exactly with the group
    // is only at its end, and one cut short is still active, so both are filled here.
    if (c->GetPhase() != kPhaseAfter) c->Fill(target);
  });
}

void TimelineGroup::RemoveFromTarget(DependencyObject* target) {
  Timeline::RemoveFromTarget(target);
  ForEachChild(children_, [&](Timeline* c) { c->RemoveFromTarget(target); });
}

// A group animates no property itself, so the mode matters only to the children, to whom EndRun
// passes it.
void TimelineGroup::OnEndRun(DependencyObject*, PropertyId, int32_t) {
  ResetRun();
}

// ParallelTimeline.

Object* ParallelTimeline::Clone() {
  auto* copy = new ParallelTimeline;
  copy->CopyFrom(this);
  return copy;
}

// Children without an end time are skipped; if none has one, the result is false and the group
// does not run unless its repeat behaviour supplies an active duration.
bool ParallelTimeline::ResolveDuration(double* out) {
  if (GetDuration(out)) return true;
  double d = 0;
  bool any = false;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Ref<Timeline> child = Adopt(GetChild(i));
    double e = 0;
    if (!child || !child->GetEndTime(&e)) continue;
    any = true;
    if (e > d) d = e;
  }
  // The children's end times include this group's total begin. With total begin 2 and children
  // ending at 5 and 8 the duration is 8 - 2 = 6. An unbounded child makes the group unbounded, and
  // that marker must stay exact.
  if (any && d != kTimeUnbounded) d -= GetTotalBeginTime();
  if (out) *out = d;
  return any;
}

}  // namespace PubQuillon
