#pragma once
// Key-frame animations: an AnimationTimeline that animates one property of one target through an
// ordered list of key frames of one family instead of From/To/By values. At each local time it finds
// the key frame it has most recently passed and the one it is heading for; the latter computes the
// value from the former's value (or from the property's base value before the first key frame). Without
// a Duration the animation lasts until its latest TimeSpan key time.
//
// The list keeps insertion (document) order and is neither sorted nor indexed: only the tie rules
// depend on the order (on equal key times the later key frame is the one passed, the earlier the one
// headed for).

#include <cstddef>

#include "ui/core/ObjectList.h"
#include "ui/markup/KeyFrames.h"
#include "ui/markup/Timeline.h"
#include "ui/markup/TimelineMarkup.h"

namespace PubQuillon {

template <class Traits>
class KeyFrameAnimation : public AnimationTimeline {
 public:
  using Value = typename Traits::Value;
  using Frame = KeyFrame<Traits>;

  KeyFrameAnimation() = default;
  // Disposes every key frame.
  ~KeyFrameAnimation() override;
  TypeId GetTypeId() const override { return Traits::kAnimationType; }
  Object* Clone() override;
  // The timeline's properties, then a clone of every key frame of the source (after any already held).
  void CopyFrom(Object* source) override;
  // Duration when set, else the largest TimeSpan key time; false when neither exists.
  bool ResolveDuration(double* out) override;
  void OnEndRun(DependencyObject* object, PropertyId id, int32_t mode) override;
  void OnApplyTime(DependencyObject* object, PropertyId id, double localTime) override;
  void OnFirstApply(DependencyObject* object, PropertyId id) override;

  // Nothing for null or a key frame already in the list; the list holds one reference.
  void AddKeyFrame(Frame* frame);
  int32_t GetKeyFrameCount() const { return frames_.GetCount(); }
  Frame* GetKeyFrame(int32_t index) const { return frames_.GetAt(index); }  // reference added
  // The key frame last passed at `time` and the one headed for (either may be null), key times resolved
  // against `duration`; no references added.
  void FindKeyFrames(double time, double duration, Frame** before, Frame** after) const;
  const Value& GetBaseValue() const { return base_; }

 private:
  // Whether a tick heading again for the key frame of the previous tick applies nothing: the value it
  // holds is in the animation layer already.
  static bool HoldsWhileHeadingFor(Frame* frame);

  ObjectList<Frame> frames_;
  Value base_{};  // the property's value when the run first applied a value
  // The key frame headed for at the previous tick, or one of the two markers.
  enum class Last { kNoneYet, kFrame, kPastEnd };
  Last last_ = Last::kNoneYet;
  const Frame* lastFrame_ = nullptr;  // uncounted; only compared
};

using DoubleAnimationUsingKeyFrame = KeyFrameAnimation<DoubleKeyFrameTraits>;
using ColorAnimationUsingKeyFrame = KeyFrameAnimation<ColorKeyFrameTraits>;
using LongAnimationUsingKeyFrame = KeyFrameAnimation<LongKeyFrameTraits>;
using DRectAnimationUsingKeyFrame = KeyFrameAnimation<DRectKeyFrameTraits>;
using DPointAnimationUsingKeyFrame = KeyFrameAnimation<DPointKeyFrameTraits>;
using BoolAnimationUsingKeyFrame = KeyFrameAnimation<BoolKeyFrameTraits>;
using UIPathAnimationUsingKeyFrame = KeyFrameAnimation<UIPathKeyFrameTraits>;

extern template class KeyFrameAnimation<DoubleKeyFrameTraits>;
extern template class KeyFrameAnimation<ColorKeyFrameTraits>;
extern template class KeyFrameAnimation<LongKeyFrameTraits>;
extern template class KeyFrameAnimation<DRectKeyFrameTraits>;
extern template class KeyFrameAnimation<DPointKeyFrameTraits>;
extern template class KeyFrameAnimation<BoolKeyFrameTraits>;
extern template class KeyFrameAnimation<UIPathKeyFrameTraits>;

// The markup nodes of the seven animations ("DoubleAnimationUsingKeyFrame" ...): each builds its key
// frames from its direct children of its own family, in document order; other children are skipped.
const TimelineNodeRow* GetKeyFrameAnimationNodes(size_t* count);

}  // namespace PubQuillon
