#pragma once
// The From/To/By animations: one property of one target animated between two values, for five value
// kinds (a double, a colour 0xAARRGGBB, a signed 32-bit value, a point, a rectangle or thickness).
//
// At the first application of a run an animation captures its base values (the target's current value
// stands in for a From or To it does not have); at every application it reads From, To and By anew,
// interpolates by local time and puts the value into the target property's animation layer. One class
// template holds the family; a traits record per kind gives its ids, parser and arithmetic.

#include <cstdint>

#include "foundation/UnknownImp.h"
#include "ui/core/MarkupValue.h"
#include "ui/markup/Timeline.h"

namespace PubQuillon {

// A custom interpolation of one value kind, for clients of the framework (nothing in the system sets
// one). Each kind has its own interface id.
template <class V>
class IValueInterpolator : public MyApp::IUnknown {
 public:
  virtual V Interpolate(V from, V to, double duration, double time) = 0;
};

// {845ECAFF-9557-4C3B-9671-1D1EFB9BAB3B}
constexpr plat::IID IID_IDoubleInterpolator{
    0x845ECAFF, 0x9557, 0x4C3B, {0x96, 0x71, 0x1D, 0x1E, 0xFB, 0x9B, 0xAB, 0x3B}};
// {479C389D-3EC6-4AEB-8B79-C304E3A31054}
constexpr plat::IID IID_IColorInterpolator{
    0x479C389D, 0x3EC6, 0x4AEB, {0x8B, 0x79, 0xC3, 0x04, 0xE3, 0xA3, 0x10, 0x54}};
// {585F1179-4FC8-440B-8850-6183690E243D}
constexpr plat::IID IID_ILongInterpolator{
    0x585F1179, 0x4FC8, 0x440B, {0x88, 0x50, 0x61, 0x83, 0x69, 0x0E, 0x24, 0x3D}};
// {FAF319F8-40F9-41A3-9CE5-99A45669EC25}
constexpr plat::IID IID_IDPointInterpolator{
    0xFAF319F8, 0x40F9, 0x41A3, {0x9C, 0xE5, 0x99, 0xA4, 0x56, 0x69, 0xEC, 0x25}};
// {6A71866C-1BA3-4E4A-B218-5BDB0B60EA87}
constexpr plat::IID IID_IDRectInterpolator{
    0x6A71866C, 0x1BA3, 0x4E4A, {0xB2, 0x18, 0x5B, 0xDB, 0x0B, 0x60, 0xEA, 0x87}};

// The kinds. Each gives: the value type and its QulValueKind, the type id and the three property ids,
// the interpolator's id, the markup parser, the By sum and the built-in interpolation.
struct DoubleAnimationKind {
  using Value = double;
  static constexpr int32_t kKind = kKindDouble;
  static constexpr TypeId kTypeId = 0x30;
  static constexpr const plat::IID& kInterpolatorId = IID_IDoubleInterpolator;
  static Value Parse(const char* text);
  static Value Add(Value a, Value b);
  static Value Interpolate(Value from, Value to, double duration, double time);
};

struct ColorAnimationKind {
  using Value = uint32_t;  // 0xAARRGGBB
  static constexpr int32_t kKind = kKindDword;
  static constexpr TypeId kTypeId = 0x31;
  static constexpr const plat::IID& kInterpolatorId = IID_IColorInterpolator;
  static Value Parse(const char* text);
  // Per channel, modulo 256.
  static Value Add(Value a, Value b);
  // Per channel: from + (to - from) x t / D, truncated, low eight bits kept.
  static Value Interpolate(Value from, Value to, double duration, double time);
};

struct LongAnimationKind {
  using Value = int32_t;
  static constexpr int32_t kKind = kKindLong;
  static constexpr TypeId kTypeId = 0x32;
  static constexpr const plat::IID& kInterpolatorId = IID_ILongInterpolator;
  static Value Parse(const char* text);
  // The 32-bit sum (wrapping).
  static Value Add(Value a, Value b);
  // Truncated toward zero; to - from is a 32-bit difference.
  static Value Interpolate(Value from, Value to, double duration, double time);
};

struct DPointAnimationKind {
  using Value = DPOINT;
  static constexpr int32_t kKind = kKindPoint;
  static constexpr TypeId kTypeId = 0x33;
  static constexpr const plat::IID& kInterpolatorId = IID_IDPointInterpolator;
  static Value Parse(const char* text);
  static Value Add(Value a, Value b);
  static Value Interpolate(Value from, Value to, double duration, double time);
};

struct DRectAnimationKind {
  using Value = DRect;
  static constexpr int32_t kKind = kKindRect;
  static constexpr TypeId kTypeId = 0x34;
  static constexpr const plat::IID& kInterpolatorId = IID_IDRectInterpolator;
  static Value Parse(const char* text);
  static Value Add(Value a, Value b);
  static Value Interpolate(Value from, Value to, double duration, double time);
};

template <class Kind>
class FromToByAnimation : public AnimationTimeline {
 public:
  using Value = typename Kind::Value;
  using Interpolator = IValueInterpolator<Value>;
  static constexpr PropertyId kPropFrom = MakePropertyId(Kind::kTypeId, 1);
  static constexpr PropertyId kPropTo = MakePropertyId(Kind::kTypeId, 2);
  static constexpr PropertyId kPropBy = MakePropertyId(Kind::kTypeId, 3);

  // Duration 1 s unless markup or code gives another.
  FromToByAnimation();
  ~FromToByAnimation() override;

  TypeId GetTypeId() const override { return Kind::kTypeId; }
  Object* Clone() override;
  // AnimationTimeline's copy plus the source's interpolator; the base values are not copied.
  void CopyFrom(Object* source) override;
  // Timeline's attributes, then "From", "To" and "By" (a markup extension binds the property).
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  // Captures the run's base values, then moves this animation on top of the property's animations.
  void OnFirstApply(DependencyObject* object, PropertyId id) override;
  // Interpolates at local time t and sets the animated value.
  void OnApplyTime(DependencyObject* object, PropertyId id, double t) override;

  void SetFrom(const Value& value) { SetValue(kPropFrom, Kind::kKind, &value); }
  void SetTo(const Value& value) { SetValue(kPropTo, Kind::kKind, &value); }
  void SetBy(const Value& value) { SetValue(kPropBy, Kind::kKind, &value); }
  // Whether the property is set; its value or the zero value.
  bool GetFrom(Value* out) { return ReadSet(kPropFrom, out); }
  bool GetTo(Value* out) { return ReadSet(kPropTo, out); }
  bool GetBy(Value* out) { return ReadSet(kPropBy, out); }
  void SetInterpolator(Object* interpolator);
  Object* GetInterpolator() const;  // reference added

  // The run's captured values.
  const Value& GetBaseFrom() const { return baseFrom_; }
  const Value& GetBaseTo() const { return baseTo_; }

  // Interpolation through the interpolator when one answers, else the kind's own.
  Value Interpolate(const Value& from, const Value& to, double duration, double time);

  static const PropertyTableRow* GetPropertyRows(size_t* count);
  static void RegisterProperties();

 private:
  bool ReadSet(PropertyId id, Value* out);
  // The target's current value, or the zero value.
  static Value ReadCurrent(DependencyObject* object, PropertyId id);

  Value baseFrom_{};
  Value baseTo_{};
  Ref<Object> interpolator_;
};

extern template class FromToByAnimation<DoubleAnimationKind>;
extern template class FromToByAnimation<ColorAnimationKind>;
extern template class FromToByAnimation<LongAnimationKind>;
extern template class FromToByAnimation<DPointAnimationKind>;
extern template class FromToByAnimation<DRectAnimationKind>;

using DoubleAnimation = FromToByAnimation<DoubleAnimationKind>;
using ColorAnimation = FromToByAnimation<ColorAnimationKind>;
using LongAnimation = FromToByAnimation<LongAnimationKind>;
using DPointAnimation = FromToByAnimation<DPointAnimationKind>;
using DRectAnimation = FromToByAnimation<DRectAnimationKind>;

}  // namespace PubQuillon
