#include "ui/markup/FromToByAnimation.h"

#include <cmath>
#include <limits>
#include <string>

#include "ui/core/MarkupLoader.h"

namespace PubQuillon {
namespace {

// A double truncated toward zero into the signed 32-bit range (saturating; NaN gives 0).
int32_t TruncateToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

uint32_t Channel(uint32_t colour, int shift) {
  return (colour >> shift) & 0xFFu;
}

}  // namespace

// The kinds.

double DoubleAnimationKind::Parse(const char* text) {
  return ParseDouble(text);
}

double DoubleAnimationKind::Add(double a, double b) {
  return a + b;
}

double DoubleAnimationKind::Interpolate(double from, double to, double duration, double time) {
  return from + (to - from) / duration * time;
}

uint32_t ColorAnimationKind::Parse(const char* text) {
  return ParseDword(text);
}

uint32_t ColorAnimationKind::Add(uint32_t a, uint32_t b) {
  uint32_t sum = 0;
  for (int shift = 0; shift < 32; shift += 8)
    sum |= ((Channel(a, shift) + Channel(b, shift)) & 0xFFu) << shift;
  return sum;
}

uint32_t ColorAnimationKind::Interpolate(uint32_t from, uint32_t to, double duration, double time) {
  const double f = (1.0 / duration) * time;
  uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = Channel(from, shift);
    const double b = Channel(to, shift);
    const auto c = static_cast<uint32_t>(TruncateToInt32(a + (b - a) * f));
    value |= (c & 0xFFu) << shift;
  }
  return value;
}

int32_t LongAnimationKind::Parse(const char* text) {
  return ParseLong(text);
}

int32_t LongAnimationKind::Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t LongAnimationKind::Interpolate(int32_t from, int32_t to, double duration, double time) {
  const auto difference = static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
  return TruncateToInt32(from + difference / duration * time);
}

DPOINT DPointAnimationKind::Parse(const char* text) {
  DPOINT p{0, 0};
  ParseDPoint(text, &p);
  return p;
}

DPOINT DPointAnimationKind::Add(DPOINT a, DPOINT b) {
  return {a.x + b.x, a.y + b.y};
}

DPOINT DPointAnimationKind::Interpolate(DPOINT from, DPOINT to, double duration, double time) {
  const double f = (1.0 / duration) * time;
  return {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
}

DRect DRectAnimationKind::Parse(const char* text) {
  DRect r{0, 0, 0, 0};
  ParseDRect(text, &r);
  return r;
}

DRect DRectAnimationKind::Add(DRect a, DRect b) {
  return {a.left + b.left, a.top + b.top, a.right + b.right, a.bottom + b.bottom};
}

DRect DRectAnimationKind::Interpolate(DRect from, DRect to, double duration, double time) {
  const double f = (1.0 / duration) * time;
  return {from.left + (to.left - from.left) * f, from.top + (to.top - from.top) * f,
          from.right + (to.right - from.right) * f, from.bottom + (to.bottom - from.bottom) * f};
}

// The family.

template <class Kind>
const PropertyTableRow* FromToByAnimation<Kind>::GetPropertyRows(size_t* count) {
  static const Value kZeroValue{};
  static const PropertyTableRow kRows[] = {
      {"From", kPropFrom, Kind::kKind, &kZeroValue, 0},
      {"To", kPropTo, Kind::kKind, &kZeroValue, 0},
      {"By", kPropBy, Kind::kKind, &kZeroValue, 0},
  };
  if (count) *count = std::size(kRows);
  return kRows;
}

template <class Kind>
void FromToByAnimation<Kind>::RegisterProperties() {
  size_t count = 0;
  const PropertyTableRow* rows = GetPropertyRows(&count);
  RegisterPropertyTable(rows, count);
}

template <class Kind>
FromToByAnimation<Kind>::FromToByAnimation() {
  SetDuration(1.0);
}

template <class Kind>
FromToByAnimation<Kind>::~FromToByAnimation() = default;

template <class Kind>
Object* FromToByAnimation<Kind>::Clone() {
  auto* copy = new FromToByAnimation<Kind>;
  copy->CopyFrom(this);
  return copy;
}

template <class Kind>
void FromToByAnimation<Kind>::CopyFrom(Object* source) {
  auto* src = dynamic_cast<FromToByAnimation<Kind>*>(source);
  if (!src || src == this) return;
  AnimationTimeline::CopyFrom(source);
  if (src->interpolator_) interpolator_ = src->interpolator_.Get();
}

template <class Kind>
int32_t FromToByAnimation<Kind>::LoadFromMarkup(MarkupLoader* loader) {
  Timeline::LoadFromMarkup(loader);
  if (!loader) return 1;
  const struct {
    const wchar_t* attribute;
    PropertyId id;
  } kAttributes[] = {{L"From", kPropFrom}, {L"To", kPropTo}, {L"By", kPropBy}};
  for (const auto& a : kAttributes) {
    std::string text;
    if (!loader->GetAttributeA(text, a.attribute) || text.empty()) continue;
    if (ApplyMarkupExtensionText(loader, a.id, text.c_str())) continue;
    const Value value = Kind::Parse(text.c_str());
    SetValue(a.id, Kind::kKind, &value);
  }
  return 1;
}

template <class Kind>
PropertyId FromToByAnimation<Kind>::GetPropertyId(const char* name) {
  if (!name) return 0;
  size_t count = 0;
  const PropertyTableRow* rows = GetPropertyRows(&count);
  if (const PropertyTableRow* row = FindPropertyRow(rows, count, name)) return row->id;
  return Timeline::GetPropertyId(name);
}

template <class Kind>
int32_t FromToByAnimation<Kind>::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (!name || !text || !out) return 0;
  size_t count = 0;
  const PropertyTableRow* rows = GetPropertyRows(&count);
  const PropertyTableRow* row = FindPropertyRow(rows, count, name);
  if (!row) return Timeline::ParseValue(name, text, out);
  *out = QulValue::FromText(row->kind, text);
  return *out ? 1 : 0;
}

template <class Kind>
bool FromToByAnimation<Kind>::ReadSet(PropertyId id, Value* out) {
  Value value{};
  const bool set = IsValueSet(id) != 0;
  if (set && !GetValue(id, Kind::kKind, &value)) value = Value{};
  if (out) *out = value;
  return set;
}

template <class Kind>
typename Kind::Value FromToByAnimation<Kind>::ReadCurrent(DependencyObject* object, PropertyId id) {
  Value value{};
  if (object && !object->GetValue(id, Kind::kKind, &value)) value = Value{};
  return value;
}

template <class Kind>
void FromToByAnimation<Kind>::SetInterpolator(Object* interpolator) {
  interpolator_ = interpolator;
}

template <class Kind>
Object* FromToByAnimation<Kind>::GetInterpolator() const {
  return AddRefed(interpolator_.Get());
}

template <class Kind>
typename Kind::Value FromToByAnimation<Kind>::Interpolate(const Value& from, const Value& to, double duration,
                                                          double time) {
  Interpolator* custom = nullptr;
  if (interpolator_ &&
      interpolator_->QueryInterface(Kind::kInterpolatorId, reinterpret_cast<void**>(&custom)) ==
          MyApp::S_OK &&
      custom) {
    const Value value = custom->Interpolate(from, to, duration, time);
    custom->Release();
    return value;
  }
  return Kind::Interpolate(from, to, duration, time);
}

template <class Kind>
void FromToByAnimation<Kind>::OnFirstApply(DependencyObject* object, PropertyId id) {
  Value from{}, to{}, by{};
  if (GetFrom(&from))
    baseFrom_ = from;
  else
    baseFrom_ = ReadCurrent(object, id);
  if (GetTo(&to))
    baseTo_ = to;
  else if (GetBy(&by))
    baseTo_ = Kind::Add(baseFrom_, by);
  else
    baseTo_ = ReadCurrent(object, id);
  AnimationTimeline::OnFirstApply(object, id);
}

template <class Kind>
void FromToByAnimation<Kind>::OnApplyTime(DependencyObject* object, PropertyId id, double t) {
  double duration = 0;
  if (!object || !id || !GetScaledDuration(&duration)) return;
  Value from{}, to{}, by{};
  if (!GetFrom(&from)) from = baseFrom_;
  if (!GetTo(&to)) to = GetBy(&by) ? Kind::Add(from, by) : baseTo_;
  const Value value = Interpolate(from, to, duration, t);
  object->AddAnimation(this, id, Kind::kKind, &value);
}

template class FromToByAnimation<DoubleAnimationKind>;
template class FromToByAnimation<ColorAnimationKind>;
template class FromToByAnimation<LongAnimationKind>;
template class FromToByAnimation<DPointAnimationKind>;
template class FromToByAnimation<DRectAnimationKind>;

}  // namespace PubQuillon
