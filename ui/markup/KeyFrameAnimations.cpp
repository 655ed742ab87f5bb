/*
 * Plays a list of key frames onto one property of a target. When a run first applies, the
 * animation records the property's current value and lets each key frame capture its own fallback.
 * Every tick then picks the key frame passed and the one headed for, and the latter computes and
 * writes the value. Two markers remember what the previous tick did, so values that cannot have
 * changed are not written again; ending the run resets them. The second half supplies the markup
 * table that creates the animations and fills them from child elements.
 */
#include "ui/markup/KeyFrameAnimations.h"

#include <cwchar>
#include <iterator>

#include "foundation/XmlNode.h"
#include "ui/core/MarkupLoader.h"

namespace PubQuillon {

template <class Traits>
KeyFrameAnimation<Traits>::~KeyFrameAnimation() {
  frames_.DisposeAll();
}

template <class Traits>
Object* KeyFrameAnimation<Traits>::Clone() {
  auto* copy = new KeyFrameAnimation<Traits>;
  copy->CopyFrom(this);
  return copy;
}

// A source of another family, null or the animation itself is ignored. Copying from itself would
// never end, because the loop rereads a count that each added clone raises. The captured base
// value and the tick markers are not copied, so a fresh clone starts as one that has not run.
template <class Traits>
void KeyFrameAnimation<Traits>::CopyFrom(Object* source) {
  auto* src = dynamic_cast<KeyFrameAnimation<Traits>*>(source);
  if (!src || src == this) return;
  AnimationTimeline::CopyFrom(source);
  for (int32_t i = 0; i < src->GetKeyFrameCount(); ++i) {
    // Clone hands over a reference, which the Ref drops at the end of the pass; the list keeps its
    // own.
    Ref<Object> copy = Adopt(src->frames_.Peek(i)->Clone());
    AddKeyFrame(dynamic_cast<Frame*>(copy.Get()));
  }
}

template <class Traits>
void KeyFrameAnimation<Traits>::AddKeyFrame(Frame* frame) {
  if (!frame) return;
  // Duplicates are found by identity: two key frames with equal time and value both stay.
  for (int32_t i = 0; i < frames_.GetCount(); ++i)
    if (frames_.Peek(i) == frame) return;
  frames_.Append(frame);
}

// With no Duration and TimeSpan key times of 0.5 and 2, the result is 2 and true. Key times of
// other kinds do not count; if there is nothing else, 0 is written and false returned.
template <class Traits>
bool KeyFrameAnimation<Traits>::ResolveDuration(double* out) {
  double d = 0;
  if (GetDuration(&d)) {
    if (out) *out = d;
    return true;
  }
  d = 0;
  bool seen = false;
  for (int32_t i = 0; i < frames_.GetCount(); ++i) {
    Ref<KeyTime> k = Adopt(frames_.Peek(i)->GetKeyTime());
    if (!k || k->GetKind() != kKeyTimeSpan) continue;
    seen = true;
    if (k->GetValue() > d) d = k->GetValue();
  }
  if (out) *out = d;
  return seen;
}

// One pass over the unsorted list. With key times 1, 1 and 3, time 0.5 gives no key frame passed
// and the first one headed for; time 1 gives the second one passed and the third headed for, since
// a key frame counts as passed at exactly its own time.
template <class Traits>
void KeyFrameAnimation<Traits>::FindKeyFrames(double time, double duration, Frame** before,
                                              Frame** after) const {
  Frame* b = nullptr;
  Frame* a = nullptr;
  double bTime = 0, aTime = 0;
  for (int32_t i = 0; i < frames_.GetCount(); ++i) {
    Frame* f = frames_.Peek(i);
    Ref<KeyTime> k = Adopt(f->GetKeyTime());
    if (!k || k->GetKind() == kKeyTimeNone) continue;
    const double r = k->Resolve(duration);
    if (time >= r) {
      if (!b || r >= bTime) b = f, bTime = r;  // equal times: the later key frame is the one passed
    } else if (!a || r < aTime) {
      a = f, aTime = r;  // equal times: the earlier key frame is the one headed for
    }
  }
  if (before) *before = b;
  if (after) *after = a;
}

// A discrete key frame returns its starting value whatever the time, so repeating it on the next
// tick would write the same value.
template <class Traits>
bool KeyFrameAnimation<Traits>::HoldsWhileHeadingFor(Frame* frame) {
  if constexpr (Traits::kLinearType == 0) {
    return true;  // bool and path frames are all discrete
  } else {
    return dynamic_cast<DiscreteKeyFrame<Traits>*>(frame) != nullptr;
  }
}

namespace {

template <class Frame>
double ResolvedTime(Frame* frame, double duration) {
  Ref<KeyTime> k = Adopt(frame->GetKeyTime());
  return k ? k->Resolve(duration) : 0;
}

}  // namespace

template <class Traits>
void KeyFrameAnimation<Traits>::OnApplyTime(DependencyObject* object, PropertyId id, double time) {
  double d = 0;
  if (!GetScaledDuration(&d)) return;
  Frame* before = nullptr;
  Frame* after = nullptr;
  FindKeyFrames(time, d, &before, &after);
  if (after) {
    const bool again = last_ == Last::kFrame && lastFrame_ == after;
    if (!again || !HoldsWhileHeadingFor(after)) {
      // With key frames of 10 at 1 and 20 at 3, time 2 starts from 10 at 1, and a linear form
      // gives 15. Before the first key frame the start is the base value at time 0.
      const Value from = before ? before->GetEffectiveKeyValue() : base_;
      const double fromTime = before ? ResolvedTime(before, d) : 0;
      after->ApplyKeyFrame(this, object, id, from, fromTime, time, d);
    }
    last_ = Last::kFrame;
    lastFrame_ = after;
    return;
  }
  // At or past every key time: the last key frame's own value, once.
  if (last_ != Last::kPastEnd && before) {
    // Start and end are the same value at the same time, so each form gives the key value: linear
    // and spline return the end when the times are equal, discrete returns the start.
    const double at = ResolvedTime(before, d);
    before->ApplyKeyFrame(this, object, id, before->GetEffectiveKeyValue(), at, at, d);
  }
  last_ = Last::kPastEnd;
  lastFrame_ = nullptr;
}

// The target is read before the base class does its own first-apply work, so the values are those
// from before that step. A failed read leaves the zero value.
template <class Traits>
void KeyFrameAnimation<Traits>::OnFirstApply(DependencyObject* object, PropertyId id) {
  base_ = Value{};
  if (object && !Frame::ReadTargetValue(object, id, &base_)) base_ = Value{};
  for (int32_t i = 0; i < frames_.GetCount(); ++i) frames_.Peek(i)->CaptureBaseValue(object, id);
  AnimationTimeline::OnFirstApply(object, id);
}

template <class Traits>
void KeyFrameAnimation<Traits>::OnEndRun(DependencyObject* object, PropertyId id, int32_t mode) {
  AnimationTimeline::OnEndRun(object, id, mode);
  // Without this reset a second run could find its first discrete key frame, or the past-end
  // state, already marked as applied and write nothing.
  last_ = Last::kNoneYet;
  lastFrame_ = nullptr;
}

// The member bodies live in this .cpp and the header declares these instantiations extern, so a
// new family needs a line here to link.
template class KeyFrameAnimation<DoubleKeyFrameTraits>;
template class KeyFrameAnimation<ColorKeyFrameTraits>;
template class KeyFrameAnimation<LongKeyFrameTraits>;
template class KeyFrameAnimation<DRectKeyFrameTraits>;
template class KeyFrameAnimation<DPointKeyFrameTraits>;
template class KeyFrameAnimation<BoolKeyFrameTraits>;
template class KeyFrameAnimation<UIPathKeyFrameTraits>;

namespace {

template <class Traits>
Timeline* MakeAnimation() {
  return new KeyFrameAnimation<Traits>;
}

// Each direct child named as a key frame of the animation's family: created, its attributes read with
// it as the current node, and added. Key frames of another family build nothing.
template <class Traits>
void BuildKeyFrames(MarkupLoader* loader, Timeline* timeline) {
  auto* animation = dynamic_cast<KeyFrameAnimation<Traits>*>(timeline);
  if (!loader || !animation) return;
  const MyApp::CMBXmlNode node = loader->GetCurrentNode();
  for (MyApp::CMBXmlNode c = node.GetFirstChild(); c.IsValid(); c = c.GetNextSibling()) {
    if (c.GetNodeType() != MyApp::kXmlElement) continue;
    Ref<DependencyObject> made = Adopt(CreateKeyFrameByName(c.GetName().c_str()));
    auto* frame = dynamic_cast<KeyFrame<Traits>*>(made.Get());
    if (!frame) {
      if (made) Object::Dispose(made.Detach());
      continue;
    }
    // Must be in place before LoadFromMarkup, which reads the attributes of the loader's current
    // node; otherwise they would come from the animation's element.
    MarkupNodeScope scope(loader, c);
    frame->LoadFromMarkup(loader);
    animation->AddKeyFrame(frame);
  }
}

// Both functions of a row must use the same traits: the builder casts the timeline to its own
// family and adds nothing when the cast fails.
const TimelineNodeRow kNodes[] = {
    {L"DoubleAnimationUsingKeyFrame", &MakeAnimation<DoubleKeyFrameTraits>,
     &BuildKeyFrames<DoubleKeyFrameTraits>},
    {L"ColorAnimationUsingKeyFrame", &MakeAnimation<ColorKeyFrameTraits>,
     &BuildKeyFrames<ColorKeyFrameTraits>},
    {L"LongAnimationUsingKeyFrame", &MakeAnimation<LongKeyFrameTraits>, &BuildKeyFrames<LongKeyFrameTraits>},
    {L"DRectAnimationUsingKeyFrame", &MakeAnimation<DRectKeyFrameTraits>,
     &BuildKeyFrames<DRectKeyFrameTraits>},
    {L"DPointAnimationUsingKeyFrame", &MakeAnimation<DPointKeyFrameTraits>,
     &BuildKeyFrames<DPointKeyFrameTraits>},
    {L"BoolAnimationUsingKeyFrame", &MakeAnimation<BoolKeyFrameTraits>, &BuildKeyFrames<BoolKeyFrameTraits>},
    {L"UIPathAnimationUsingKeyFrame", &MakeAnimation<UIPathKeyFrameTraits>,
     &BuildKeyFrames<UIPathKeyFrameTraits>},
};

}  // namespace

const TimelineNodeRow* GetKeyFrameAnimationNodes(size_t* count) {
  if (count) *count = std::size(kNodes);
  return kNodes;
}

}  // namespace PubQuillon
