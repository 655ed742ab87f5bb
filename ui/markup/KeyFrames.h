#pragma once
// Key frames: a value (Value) and the moment it is reached (KeyTime). A key-frame animation picks, on
// every tick, the key frame it is heading for; that key frame computes the value between the previous
// key frame (or the animation's base value) and itself and hands it to the target property's animation
// layer.
//
// One family per animated value kind (double, colour, long, rectangle, point, bool, path), each a base
// class holding the properties and the interpolation protocol, with up to three forms that differ only
// in how they interpolate: Linear (a straight line), Spline (eased by a KeySpline) and Discrete (holds
// the previous value until the key time). Bool and path have only the Discrete form. The families share
// one template over a traits record (value type, ids, arithmetic); the names below are the classes.

#include <cstdint>
#include <string>

#include "platform/Guid.h"
#include "ui/core/DependencyObject.h"
#include "ui/core/MarkupValue.h"
#include "ui/markup/KeySpline.h"

namespace PubQuillon {

class MarkupLoader;

// A custom interpolation a key frame may hold (only copies install one: nothing in the framework does).
// Each family asks for its own interface id.
template <class Value>
class IKeyFrameInterpolator : public MyApp::IUnknown {
 public:
  virtual Value InterpolateValue(const Value& from, double fromTime, const Value& to, double toTime,
                                 double time) = 0;
};

// ---- Families ----
// Per family: the value type and kind, the type ids of its key-frame animation, of the base and of the
// forms (0: no such form), the property ids, the interpolator's interface id and the arithmetic. Linear gives
// from + ((to - from) x elapsed) / span per component, Spline from + (to - from) x eased progress.

struct DoubleKeyFrameTraits {
  using Value = double;
  static constexpr int32_t kKind = kKindDouble;
  static constexpr TypeId kAnimationType = 53;  // its key-frame animation
  static constexpr TypeId kBaseType = 54, kLinearType = 55, kSplineType = 56, kDiscreteType = 57;
  static constexpr PropertyId kValueId = 0x360001, kKeyTimeId = 0x360002, kKeySplineId = 0x380001;
  static const plat::IID kInterpolatorIid;
  static Value Linear(const Value& from, const Value& to, double elapsed, double span);
  static Value Eased(const Value& from, const Value& to, double progress);
};

// Colours 0xAARRGGBB, each straight channel interpolated on its own (A, R, G, B), truncated to 8 bits.
struct ColorKeyFrameTraits {
  using Value = uint32_t;
  static constexpr int32_t kKind = kKindDword;
  static constexpr TypeId kAnimationType = 60;  // its key-frame animation
  static constexpr TypeId kBaseType = 58, kLinearType = 59, kSplineType = 61, kDiscreteType = 90;
  static constexpr PropertyId kValueId = 0x3a0001, kKeyTimeId = 0x3a0002, kKeySplineId = 0x3d0001;
  static const plat::IID kInterpolatorIid;
  static Value Linear(const Value& from, const Value& to, double elapsed, double span);
  static Value Eased(const Value& from, const Value& to, double progress);
};

// The difference is a 32-bit wrapping subtraction; results truncate toward zero (saturating at the
// int32 range).
struct LongKeyFrameTraits {
  using Value = int32_t;
  static constexpr int32_t kKind = kKindLong;
  static constexpr TypeId kAnimationType = 64;  // its key-frame animation
  static constexpr TypeId kBaseType = 62, kLinearType = 63, kSplineType = 65, kDiscreteType = 81;
  static constexpr PropertyId kValueId = 0x3e0001, kKeyTimeId = 0x3e0002, kKeySplineId = 0x410001;
  static const plat::IID kInterpolatorIid;
  static Value Linear(const Value& from, const Value& to, double elapsed, double span);
  static Value Eased(const Value& from, const Value& to, double progress);
};

struct DRectKeyFrameTraits {
  using Value = DRect;
  static constexpr int32_t kKind = kKindRect;
  static constexpr TypeId kAnimationType = 68;  // its key-frame animation
  static constexpr TypeId kBaseType = 66, kLinearType = 67, kSplineType = 69, kDiscreteType = 82;
  static constexpr PropertyId kValueId = 0x420001, kKeyTimeId = 0x420002, kKeySplineId = 0x450001;
  static const plat::IID kInterpolatorIid;
  static Value Linear(const Value& from, const Value& to, double elapsed, double span);
  static Value Eased(const Value& from, const Value& to, double progress);
};

struct DPointKeyFrameTraits {
  using Value = DPOINT;
  static constexpr int32_t kKind = kKindPoint;
  static constexpr TypeId kAnimationType = 72;  // its key-frame animation
  static constexpr TypeId kBaseType = 70, kLinearType = 71, kSplineType = 73, kDiscreteType = 83;
  static constexpr PropertyId kValueId = 0x460001, kKeyTimeId = 0x460002, kKeySplineId = 0x490001;
  static const plat::IID kInterpolatorIid;
  static Value Linear(const Value& from, const Value& to, double elapsed, double span);
  static Value Eased(const Value& from, const Value& to, double progress);
};

// Held as int32 0 or 1.
struct BoolKeyFrameTraits {
  using Value = int32_t;
  static constexpr int32_t kKind = kKindBool;
  static constexpr TypeId kAnimationType = 86;  // its key-frame animation
  static constexpr TypeId kBaseType = 84, kLinearType = 0, kSplineType = 0, kDiscreteType = 85;
  static constexpr PropertyId kValueId = 0x540001, kKeyTimeId = 0x540002, kKeySplineId = 0;
  static const plat::IID kInterpolatorIid;
};

// A file path; the empty string stands for "none". Markup values are joined to the markup file's folder.
struct UIPathKeyFrameTraits {
  using Value = std::wstring;
  static constexpr int32_t kKind = kKindWString;
  static constexpr TypeId kAnimationType = 89;  // its key-frame animation
  static constexpr TypeId kBaseType = 87, kLinearType = 0, kSplineType = 0, kDiscreteType = 88;
  static constexpr PropertyId kValueId = 0x570001, kKeyTimeId = 0x570002, kKeySplineId = 0;
  static const plat::IID kInterpolatorIid;
};

// ---- The base of a family ----

template <class Traits>
class KeyFrame : public DependencyObject {
 public:
  using Value = typename Traits::Value;
  using Interpolator = IKeyFrameInterpolator<Value>;

  KeyFrame() = default;
  ~KeyFrame() override;
  TypeId GetTypeId() const override { return Traits::kBaseType; }
  Object* Clone() override;
  // The properties (Value, KeyTime, KeySpline) and a shared interpolator; not the captured value.
  void CopyFrom(Object* source) override;
  // Drops the interpolator and the captured value with the properties.
  void Clear() override;
  // "KeyTime" (key time text) and "Value" (a markup extension, else the family's parser); no name.
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;

  // The class's rows: "Value" and "KeyTime".
  static const PropertyTableRow* GetPropertyRows(size_t* count);
  static void RegisterProperties();

  int32_t SetKeyValue(const Value& value);
  // Writes Value (the zero value when it cannot be read); true when Value is set.
  bool GetKeyValue(Value* out);
  // Value when set (for paths: set and not empty), else the value captured at the start of the run.
  Value GetEffectiveKeyValue();
  // Stores the key time when it is another object than the current one (the property adds its own
  // reference).
  void SetKeyTime(KeyTime* keyTime);
  KeyTime* GetKeyTime();  // reference added, or null
  void SetInterpolator(MyApp::IUnknown* interpolator);
  MyApp::IUnknown* GetInterpolator() const;  // reference added, or null
  // The custom interpolator when one is held and answers the family's interface, else InterpolateValue.
  Value Interpolate(const Value& from, double fromTime, const Value& to, double toTime, double time);
  const Value& GetCapturedValue() const { return captured_; }
  // The effective value of a target property read as the family's kind (paths: the string, or the
  // registered default); false when it cannot be read.
  static bool ReadTargetValue(DependencyObject* target, PropertyId id, Value* out);

  // Called on every key frame when a run first applies a value: Value when set, else the target
  // property's effective value (the zero value when it cannot be read).
  virtual void CaptureBaseValue(DependencyObject* target, PropertyId id);
  // Computes the value at `time` heading from (fromValue, fromTime) to this key frame and stores it as
  // the animation's value of the target property. Nothing without a key time, target or property id.
  virtual void ApplyKeyFrame(const Object* animation, DependencyObject* target, PropertyId id,
                             const Value& fromValue, double fromTime, double time, double duration);
  // The base class's interpolation: the zero value.
  virtual Value InterpolateValue(const Value& from, double fromTime, const Value& to, double toTime,
                                 double time);

 private:
  Value captured_{};
  Ref<MyApp::IUnknown> interpolator_;
};

// ---- The forms ----

template <class Traits>
class LinearKeyFrame : public KeyFrame<Traits> {
 public:
  using Value = typename Traits::Value;
  TypeId GetTypeId() const override { return Traits::kLinearType; }
  Object* Clone() override;
  // Equal times give `to`.
  Value InterpolateValue(const Value& from, double fromTime, const Value& to, double toTime,
                         double time) override;
};

template <class Traits>
class SplineKeyFrame : public KeyFrame<Traits> {
 public:
  using Value = typename Traits::Value;
  TypeId GetTypeId() const override { return Traits::kSplineType; }
  Object* Clone() override;
  // The base's attributes, then "KeySpline" (x1,y1,x2,y2).
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  // The class's own row: "KeySpline".
  static const PropertyTableRow* GetPropertyRows(size_t* count);
  static void RegisterProperties();

  void SetKeySpline(KeySpline* spline);
  KeySpline* GetKeySpline();  // reference added, or null
  // Equal times give `to`; without a spline the Linear result; otherwise the spline, with one sample
  // per sixtieth of a second of the segment, eases the progress.
  Value InterpolateValue(const Value& from, double fromTime, const Value& to, double toTime,
                         double time) override;
};

template <class Traits>
class DiscreteKeyFrame : public KeyFrame<Traits> {
 public:
  using Value = typename Traits::Value;
  TypeId GetTypeId() const override { return Traits::kDiscreteType; }
  Object* Clone() override;
  // Always `from`: the previous value holds until this key frame's time is reached.
  Value InterpolateValue(const Value& from, double fromTime, const Value& to, double toTime,
                         double time) override;
};

using DoubleKeyFrame = KeyFrame<DoubleKeyFrameTraits>;
using LinearDoubleKeyFrame = LinearKeyFrame<DoubleKeyFrameTraits>;
using SplineDoubleKeyFrame = SplineKeyFrame<DoubleKeyFrameTraits>;
using DiscreteDoubleKeyFrame = DiscreteKeyFrame<DoubleKeyFrameTraits>;
using ColorKeyFrame = KeyFrame<ColorKeyFrameTraits>;
using LinearColorKeyFrame = LinearKeyFrame<ColorKeyFrameTraits>;
using SplineColorKeyFrame = SplineKeyFrame<ColorKeyFrameTraits>;
using DiscreteColorKeyFrame = DiscreteKeyFrame<ColorKeyFrameTraits>;
using LongKeyFrame = KeyFrame<LongKeyFrameTraits>;
using LinearLongKeyFrame = LinearKeyFrame<LongKeyFrameTraits>;
using SplineLongKeyFrame = SplineKeyFrame<LongKeyFrameTraits>;
using DiscreteLongKeyFrame = DiscreteKeyFrame<LongKeyFrameTraits>;
using DRectKeyFrame = KeyFrame<DRectKeyFrameTraits>;
using LinearDRectKeyFrame = LinearKeyFrame<DRectKeyFrameTraits>;
using SplineDRectKeyFrame = SplineKeyFrame<DRectKeyFrameTraits>;
using DiscreteDRectKeyFrame = DiscreteKeyFrame<DRectKeyFrameTraits>;
using DPointKeyFrame = KeyFrame<DPointKeyFrameTraits>;
using LinearDPointKeyFrame = LinearKeyFrame<DPointKeyFrameTraits>;
using SplineDPointKeyFrame = SplineKeyFrame<DPointKeyFrameTraits>;
using DiscreteDPointKeyFrame = DiscreteKeyFrame<DPointKeyFrameTraits>;
using BoolKeyFrame = KeyFrame<BoolKeyFrameTraits>;
using DiscreteBoolKeyFrame = DiscreteKeyFrame<BoolKeyFrameTraits>;
using UIPathKeyFrame = KeyFrame<UIPathKeyFrameTraits>;
using DiscreteUIPathKeyFrame = DiscreteKeyFrame<UIPathKeyFrameTraits>;

// The members are defined once, in KeyFrames.cpp, for the families and forms above.
extern template class KeyFrame<DoubleKeyFrameTraits>;
extern template class LinearKeyFrame<DoubleKeyFrameTraits>;
extern template class SplineKeyFrame<DoubleKeyFrameTraits>;
extern template class DiscreteKeyFrame<DoubleKeyFrameTraits>;
extern template class KeyFrame<ColorKeyFrameTraits>;
extern template class LinearKeyFrame<ColorKeyFrameTraits>;
extern template class SplineKeyFrame<ColorKeyFrameTraits>;
extern template class DiscreteKeyFrame<ColorKeyFrameTraits>;
extern template class KeyFrame<LongKeyFrameTraits>;
extern template class LinearKeyFrame<LongKeyFrameTraits>;
extern template class SplineKeyFrame<LongKeyFrameTraits>;
extern template class DiscreteKeyFrame<LongKeyFrameTraits>;
extern template class KeyFrame<DRectKeyFrameTraits>;
extern template class LinearKeyFrame<DRectKeyFrameTraits>;
extern template class SplineKeyFrame<DRectKeyFrameTraits>;
extern template class DiscreteKeyFrame<DRectKeyFrameTraits>;
extern template class KeyFrame<DPointKeyFrameTraits>;
extern template class LinearKeyFrame<DPointKeyFrameTraits>;
extern template class SplineKeyFrame<DPointKeyFrameTraits>;
extern template class DiscreteKeyFrame<DPointKeyFrameTraits>;
extern template class KeyFrame<BoolKeyFrameTraits>;
extern template class DiscreteKeyFrame<BoolKeyFrameTraits>;
extern template class KeyFrame<UIPathKeyFrameTraits>;
extern template class DiscreteKeyFrame<UIPathKeyFrameTraits>;

// The key-frame object of a markup element name ("LinearDoubleKeyFrame" ... "DiscreteUIPathKeyFrame"),
// new with one reference; null for any other name.
DependencyObject* CreateKeyFrameByName(const wchar_t* name);

}  // namespace PubQuillon
