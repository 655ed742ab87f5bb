/*
 * Holds what a single key frame knows and does: its value, key time and optional spline, and the
 * arithmetic that leads from the previous value to its own. The traits supply the arithmetic per
 * value type, and the linear, spline and discrete forms override InterpolateValue to choose how it
 * is used. For each applied tick, ApplyKeyFrame resolves the key time, picks the value to reach,
 * interpolates through a custom interpolator or the form, and puts the result into the target's
 * animation layer. CaptureBaseValue has to run before that, because a key frame without a Value
 * heads for what was captured then. Markup creates key frames by element name and fills them from
 * attributes.
 */
#include "ui/markup/KeyFrames.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <iterator>

#include "platform/Text.h"
#include "ui/core/MarkupLoader.h"

namespace PubQuillon {

// Interface ids of the families' interpolators.
const plat::IID DoubleKeyFrameTraits::kInterpolatorIid{
    0x81904EF3, 0x3969, 0x4C73, {0xA7, 0x61, 0xB4, 0xD5, 0x73, 0x68, 0x62, 0xE9}};
const plat::IID ColorKeyFrameTraits::kInterpolatorIid{
    0x84449DAB, 0x4CD3, 0x46F8, {0xB5, 0x85, 0x24, 0x3E, 0x55, 0xEA, 0x25, 0xC4}};
const plat::IID LongKeyFrameTraits::kInterpolatorIid{
    0x7E7620B5, 0xE4C7, 0x4B8B, {0xB6, 0xFE, 0x0F, 0x34, 0x25, 0x1A, 0x40, 0xD1}};
const plat::IID DRectKeyFrameTraits::kInterpolatorIid{
    0x8CC5BC10, 0xA5D2, 0x4A04, {0x91, 0x56, 0x0C, 0x85, 0x28, 0x01, 0xD2, 0xD8}};
const plat::IID DPointKeyFrameTraits::kInterpolatorIid{
    0x46E19F66, 0x4A77, 0x4D57, {0x81, 0x18, 0x1C, 0x53, 0xD9, 0xBD, 0xEC, 0x9A}};
const plat::IID BoolKeyFrameTraits::kInterpolatorIid{
    0xA4B67544, 0x24AA, 0x4017, {0x9A, 0x08, 0x8B, 0xD3, 0xDA, 0xF9, 0xBC, 0xDB}};
const plat::IID UIPathKeyFrameTraits::kInterpolatorIid{
    0xDAF89895, 0x702F, 0x45A0, {0xB7, 0x02, 0x67, 0xFB, 0x9E, 0x6D, 0x9D, 0x1E}};

namespace {

// Truncation toward zero into int32, saturating where the double lies outside the range (a NaN
// gives 0).
int32_t TruncateToInt32(double v) {
  // Only NaN differs from itself. The three tests come before the cast because converting a double
  // that does not fit into int32 is undefined in C++. Inside the range 2.9 gives 2 and -2.9 gives
  // -2.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// From 10 to 20 with 1 elapsed of a span of 4 gives 12.5. The span must not be zero; the callers
// return early when both times are equal. Elapsed time is not clamped, so a time outside the span
// extrapolates.
double LinearOf(double from, double to, double elapsed, double span) {
  return from + ((to - from) * elapsed) / span;
}

// Here e is the finished progress: 0 gives from, 1 gives to, and values outside that range
// overshoot.
double EasedOf(double from, double to, double e) {
  return from + (to - from) * e;
}

// One 8-bit channel: the computed value truncated toward zero, keeping its low 8 bits.
uint32_t ChannelOf(double v) {
  // A channel that leaves 0 to 255 wraps instead of saturating: 300 becomes 44 and -1 becomes 255.
  // This can only happen when the progress lies outside 0 to 1.
  return static_cast<uint32_t>(TruncateToInt32(v)) & 0xFFu;
}

// Alpha, red, green and blue are computed apart, so no channel carries into its neighbour. Halfway
// from 0xFF000000 to 0xFFFFFFFF each colour channel is 127.5, cut to 127, which gives 0xFF7F7F7F.
template <class Channel>
uint32_t PerChannel(uint32_t from, uint32_t to, Channel channel) {
  uint32_t out = 0;
  for (int shift : {24, 16, 8, 0}) {
    const double f = (from >> shift) & 0xFFu, t = (to >> shift) & 0xFFu;
    out |= ChannelOf(channel(f, t)) << shift;
  }
  return out;
}

// The difference of two longs as the 32-bit wrapping subtraction, as a double.
double LongDifference(int32_t from, int32_t to) {
  // The subtraction is done unsigned because signed overflow is undefined. Differences that fit
  // into 32 bits come out exact; larger ones wrap and change sign.
  return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from)));
}

}  // namespace

double DoubleKeyFrameTraits::Linear(const double& from, const double& to, double elapsed, double span) {
  return LinearOf(from, to, elapsed, span);
}
double DoubleKeyFrameTraits::Eased(const double& from, const double& to, double e) {
  return EasedOf(from, to, e);
}

uint32_t ColorKeyFrameTraits::Linear(const uint32_t& from, const uint32_t& to, double elapsed, double span) {
  return PerChannel(from, to, [&](double f, double t) { return f + (t - f) * elapsed / span; });
}
uint32_t ColorKeyFrameTraits::Eased(const uint32_t& from, const uint32_t& to, double e) {
  return PerChannel(from, to, [&](double f, double t) { return f + (t - f) * e; });
}

int32_t LongKeyFrameTraits::Linear(const int32_t& from, const int32_t& to, double elapsed, double span) {
  // The sum is formed in double and only then truncated, so it cannot overflow as an integer.
  // Halfway from 10 to 13 is 11.5 and gives 11; halfway from -3 to 0 is -1.5 and gives -1.
  return TruncateToInt32(from + LongDifference(from, to) * elapsed / span);
}
int32_t LongKeyFrameTraits::Eased(const int32_t& from, const int32_t& to, double e) {
  return TruncateToInt32(from + LongDifference(from, to) * e);
}

DRect DRectKeyFrameTraits::Linear(const DRect& from, const DRect& to, double elapsed, double span) {
  return {LinearOf(from.left, to.left, elapsed, span), LinearOf(from.top, to.top, elapsed, span),
          LinearOf(from.right, to.right, elapsed, span), LinearOf(from.bottom, to.bottom, elapsed, span)};
}
DRect DRectKeyFrameTraits::Eased(const DRect& from, const DRect& to, double e) {
  return {EasedOf(from.left, to.left, e), EasedOf(from.top, to.top, e), EasedOf(from.right, to.right, e),
          EasedOf(from.bottom, to.bottom, e)};
}

DPOINT DPointKeyFrameTraits::Linear(const DPOINT& from, const DPOINT& to, double elapsed, double span) {
  return {LinearOf(from.x, to.x, elapsed, span), LinearOf(from.y, to.y, elapsed, span)};
}
DPOINT DPointKeyFrameTraits::Eased(const DPOINT& from, const DPOINT& to, double e) {
  return {EasedOf(from.x, to.x, e), EasedOf(from.y, to.y, e)};
}

namespace {

// ---- Values in and out of the property system, by value type ----

bool ReadProperty(DependencyObject* o, PropertyId id, int32_t kind, double* out) {
  // The overloads let the templates read every family with one call. GetValue writes through an
  // untyped pointer, so the kind passed must match the type of out; the bool family keeps its
  // value in an int32_t and uses that overload.
  return o->GetValue(id, kind, out) != 0;
}
bool ReadProperty(DependencyObject* o, PropertyId id, int32_t kind, int32_t* out) {
  return o->GetValue(id, kind, out) != 0;
}
bool ReadProperty(DependencyObject* o, PropertyId id, int32_t kind, uint32_t* out) {
  return o->GetValue(id, kind, out) != 0;
}
bool ReadProperty(DependencyObject* o, PropertyId id, int32_t kind, DRect* out) {
  return o->GetValue(id, kind, out) != 0;
}
bool ReadProperty(DependencyObject* o, PropertyId id, int32_t kind, DPOINT* out) {
  return o->GetValue(id, kind, out) != 0;
}
// The effective string (the registered default when nothing is set); empty when there is none.
bool ReadProperty(DependencyObject* o, PropertyId id, int32_t /*kind*/, std::wstring* out) {
  // A std::wstring is no raw payload, so the string is read through its QulValue. The characters
  // are copied into out while v still holds the value.
  Ref<QulValue> v = Adopt(o->GetQulValue(id));
  const wchar_t* s = nullptr;
  if (!v || !v->GetWString(&s) || !s) return false;
  *out = s;
  return true;
}

// Gives the untyped pointer that SetValue and AddAnimation take. It points into the caller's
// variables, so the value and the text pointer must both outlive that call.
template <class Value>
const void* PayloadOf(const Value& v, const wchar_t** /*text*/) {
  return &v;
}
// For a string the payload is the address of a pointer to the characters, not the characters
// themselves, hence the extra variable owned by the caller.
const void* PayloadOf(const std::wstring& v, const wchar_t** text) {
  *text = v.c_str();
  return text;
}

// ---- Markup values ----

template <class Traits>
typename Traits::Value ParseMarkupText(const char* text);
// One specialization per family whose Value is parsed from narrow text. The path family has none,
// because LoadFromMarkup takes another branch for it at compile time.
template <>
double ParseMarkupText<DoubleKeyFrameTraits>(const char* text) {
  return ParseDouble(text);
}
template <>
uint32_t ParseMarkupText<ColorKeyFrameTraits>(const char* text) {
  return ParseDword(text);
}
template <>
int32_t ParseMarkupText<LongKeyFrameTraits>(const char* text) {
  return ParseLong(text);
}
template <>
DRect ParseMarkupText<DRectKeyFrameTraits>(const char* text) {
  // Starts at zero so that whatever the parser does not write stays defined.
  DRect r{0, 0, 0, 0};
  ParseDRect(text, &r);
  return r;
}
template <>
DPOINT ParseMarkupText<DPointKeyFrameTraits>(const char* text) {
  DPOINT p{0, 0};
  ParseDPoint(text, &p);
  return p;
}
template <>
int32_t ParseMarkupText<BoolKeyFrameTraits>(const char* text) {
  return ParseBool(text);
}

// The markup file's folder joined with a relative path (an absolute path stays as it is); false when the
// folder cannot be had.
bool JoinToMarkupFolder(MarkupLoader* loader, const std::wstring& text, std::wstring* out) {
  // The whole folder, however long: a cut copy would join the path to another folder.
  const std::wstring& folder = loader->GetBaseFolderText();
  if (folder.empty()) return false;
  // Normalizing is purely textual and does not touch the disk: folder "skin/ui" with
  // "../img/a.png" becomes "skin/img/a.png".
  const std::filesystem::path joined =
      std::filesystem::path(plat::WideToUtf8(folder)) / plat::WideToUtf8(text);
  const std::wstring result = plat::Utf8ToWide(joined.lexically_normal().string());
  if (result.empty()) return false;
  *out = result;
  return true;
}

// Row tables, one per family, with the Value default.
const double kZeroDouble = 0;
const uint32_t kZeroDword = 0;
const int32_t kZeroLong = 0;
const DRect kZeroRect{0, 0, 0, 0};
const DPOINT kZeroPoint{0, 0};
const wchar_t* const kEmptyPath = L"";

// The default must have the payload type of the row's kind; bool shares the 32-bit zero with long.
// A kind with no line here gets a null default.
template <class Traits>
constexpr const void* DefaultOf() {
  if constexpr (Traits::kKind == kKindDouble) return &kZeroDouble;
  if constexpr (Traits::kKind == kKindDword) return &kZeroDword;
  if constexpr (Traits::kKind == kKindLong || Traits::kKind == kKindBool) return &kZeroLong;
  if constexpr (Traits::kKind == kKindRect) return &kZeroRect;
  if constexpr (Traits::kKind == kKindPoint) return &kZeroPoint;
  if constexpr (Traits::kKind == kKindWString) return &kEmptyPath;
  return nullptr;
}

// Each family gets its own copy of the table with its own property ids, since the rows are
// templates over the traits.
template <class Traits>
const PropertyTableRow kBaseRows[] = {
    {"Value", Traits::kValueId, Traits::kKind, DefaultOf<Traits>(), 0},
    {"KeyTime", Traits::kKeyTimeId, kKindObject, nullptr, 0},
};
// Only what the spline form adds; Value and KeyTime stay in the base rows.
template <class Traits>
const PropertyTableRow kSplineRows[] = {
    {"KeySpline", Traits::kKeySplineId, kKindObject, nullptr, 0},
};

// Reads an object property of the given class (reference added), or null.
template <class T>
T* ReadObject(DependencyObject* o, PropertyId id) {
  // GetValue hands out a counted reference. On success it passes to the caller, which is why
  // callers wrap the result in Adopt; an object of the wrong class is released here, or it would
  // leak.
  Object* held = nullptr;
  if (!o->GetValue(id, kKindObject, &held) || !held) return nullptr;
  if (auto* t = dynamic_cast<T*>(held)) return t;
  held->Release();
  return nullptr;
}

}  // namespace

// ---- KeyFrame ----

template <class Traits>
KeyFrame<Traits>::~KeyFrame() = default;

// Every form overrides this to create its own class. Without the override a linear key frame would
// be cloned as a plain KeyFrame, whose InterpolateValue just returns the zero value.
template <class Traits>
Object* KeyFrame<Traits>::Clone() {
  auto* copy = new KeyFrame<Traits>;
  copy->CopyFrom(this);
  return copy;
}

// Accepts any form of the same family. The captured value is not copied, so a clone needs its own
// CaptureBaseValue before a run.
template <class Traits>
void KeyFrame<Traits>::CopyFrom(Object* source) {
  auto* src = dynamic_cast<KeyFrame<Traits>*>(source);
  if (!src || src == this) return;
  DependencyObject::CopyFrom(source);
  // The interpolator is shared, not cloned. A source without one leaves the interpolator this key
  // frame already has.
  if (src->interpolator_) SetInterpolator(src->interpolator_.Get());
}

template <class Traits>
bool KeyFrame<Traits>::ReadTargetValue(DependencyObject* target, PropertyId id, Value* out) {
  return target && out && ReadProperty(target, id, Traits::kKind, out);
}

template <class Traits>
void KeyFrame<Traits>::Clear() {
  interpolator_ = nullptr;
  captured_ = Value{};
  DependencyObject::Clear();
}

template <class Traits>
const PropertyTableRow* KeyFrame<Traits>::GetPropertyRows(size_t* count) {
  if (count) *count = std::size(kBaseRows<Traits>);
  return kBaseRows<Traits>;
}

template <class Traits>
void KeyFrame<Traits>::RegisterProperties() {
  RegisterPropertyTable(kBaseRows<Traits>, std::size(kBaseRows<Traits>));
}

template <class Traits>
int32_t KeyFrame<Traits>::LoadFromMarkup(MarkupLoader* loader) {
  if (!loader) return 1;  // a key frame reads no name: only its key time and value
  std::string time;
  // A missing or empty attribute leaves the key time unset, and the animation then passes over
  // this key frame when it looks for the ones around a time.
  if (loader->GetAttributeA(time, L"KeyTime") && !time.empty()) {
    Ref<KeyTime> k = Adopt(KeyTimeFromText(time.c_str()));
    SetKeyTime(k.Get());
  }
  if constexpr (Traits::kKind == kKindWString) {
    std::wstring text;
    // The markup extension gets the first try. Only when it does not take the text is the text a
    // literal path, joined to the markup's folder; if that join fails, Value stays unset.
    if (loader->GetAttribute(text, L"Value") && !text.empty() &&
        !ApplyMarkupExtensionTextW(loader, Traits::kValueId, text.c_str())) {
      std::wstring path;
      if (JoinToMarkupFolder(loader, text, &path)) SetKeyValue(path);
    }
  } else {
    std::string text;
    // Same order as for paths: text taken by a markup extension must not be parsed as a literal as
    // well, or the literal would be set over it.
    if (loader->GetAttributeA(text, L"Value") && !text.empty() &&
        !ApplyMarkupExtensionText(loader, Traits::kValueId, text.c_str()))
      SetKeyValue(ParseMarkupText<Traits>(text.c_str()));
  }
  return 1;
}

template <class Traits>
PropertyId KeyFrame<Traits>::GetPropertyId(const char* name) {
  const PropertyTableRow* row =
      name ? FindPropertyRow(kBaseRows<Traits>, std::size(kBaseRows<Traits>), name) : nullptr;
  return row ? row->id : DependencyObject::GetPropertyId(name);
}

// Unlike LoadFromMarkup, this has no loader, so a path is converted as written and not joined to
// the markup's folder.
template <class Traits>
int32_t KeyFrame<Traits>::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (!name || !text || !out) return 0;
  if (std::strcmp(name, "Value") != 0) return 0;  // KeyTime, and names of no row, produce nothing
  *out = QulValue::FromText(Traits::kKind, text);
  return *out ? 1 : 0;
}

template <class Traits>
int32_t KeyFrame<Traits>::SetKeyValue(const Value& value) {
  // Lives in this scope because, for strings, its address is the payload that SetValue reads.
  const wchar_t* text = nullptr;
  return SetValue(Traits::kValueId, Traits::kKind, PayloadOf(value, &text));
}

// The two results answer different questions: out receives the effective value, which may be the
// registered default, while the return tells whether Value was set. An unset double gives 0 and
// false.
template <class Traits>
bool KeyFrame<Traits>::GetKeyValue(Value* out) {
  if (out) {
    *out = Value{};
    if (!ReadProperty(this, Traits::kValueId, Traits::kKind, out)) *out = Value{};
  }
  return IsValueSet(Traits::kValueId) != 0;
}

// A Value that is set is read anew on each call, so a change during a run takes effect at the next
// applied tick. Otherwise the value captured at the start of the run stands in.
template <class Traits>
typename KeyFrame<Traits>::Value KeyFrame<Traits>::GetEffectiveKeyValue() {
  Value v{};
  if (GetKeyValue(&v)) {
    if constexpr (Traits::kKind == kKindWString) {
      if (!v.empty()) return v;
    } else {
      return v;
    }
  }
  return captured_;
}

template <class Traits>
void KeyFrame<Traits>::SetKeyTime(KeyTime* keyTime) {
  // GetKeyTime adds a reference, so it is adopted here. Setting the very object already held does
  // nothing; an equal but separate KeyTime is still stored.
  Ref<KeyTime> current = Adopt(GetKeyTime());
  if (current.Get() == keyTime) return;
  SetValue(Traits::kKeyTimeId, kKindObject, keyTime);
}

template <class Traits>
KeyTime* KeyFrame<Traits>::GetKeyTime() {
  return ReadObject<KeyTime>(this, Traits::kKeyTimeId);
}

template <class Traits>
void KeyFrame<Traits>::SetInterpolator(MyApp::IUnknown* interpolator) {
  interpolator_ = interpolator;
}

// The caller owns the added reference and has to release it; null when no interpolator is set.
template <class Traits>
MyApp::IUnknown* KeyFrame<Traits>::GetInterpolator() const {
  MyApp::IUnknown* i = interpolator_.Get();
  if (i) i->AddRef();
  return i;
}

// The custom interpolator is asked for this family's interface. One that does not answer it, for
// instance because it was written for another value type, is passed over and the form's own
// calculation is used.
template <class Traits>
typename KeyFrame<Traits>::Value KeyFrame<Traits>::Interpolate(const Value& from, double fromTime,
                                                               const Value& to, double toTime, double time) {
  if (interpolator_) {
    void* found = nullptr;
    if (plat::Succeeded(interpolator_->QueryInterface(Traits::kInterpolatorIid, &found)) && found) {
      // The cast from void* is valid only because the pointer was obtained for exactly this
      // interface id; the id and the Interpolator type have to stay in step.
      auto* custom = static_cast<Interpolator*>(found);
      Value v = custom->InterpolateValue(from, fromTime, to, toTime, time);
      // Released only after the result is held in v, since this may be the last reference to the
      // interface.
      custom->Release();
      return v;
    }
  }
  return InterpolateValue(from, fromTime, to, toTime, time);
}

// Runs at the start of a run. A key frame without a Value captures the target's current one: on a
// property standing at 40 it animates towards 40. With neither a Value nor a target the captured
// value is zero.
template <class Traits>
void KeyFrame<Traits>::CaptureBaseValue(DependencyObject* target, PropertyId id) {
  captured_ = Value{};
  if (IsValueSet(Traits::kValueId)) {
    if (!ReadProperty(this, Traits::kValueId, Traits::kKind, &captured_)) captured_ = Value{};
    return;
  }
  if (target && !ReadProperty(target, id, Traits::kKind, &captured_)) captured_ = Value{};
}

template <class Traits>
void KeyFrame<Traits>::ApplyKeyFrame(const Object* animation, DependencyObject* target, PropertyId id,
                                     const Value& fromValue, double fromTime, double time, double duration) {
  Ref<KeyTime> k = Adopt(GetKeyTime());
  // Without a key time, a target or a property id nothing is written, and the target keeps what it
  // had.
  if (!k || !target || !id) return;
  // Only the end time is resolved here; the caller passes fromTime already resolved against the
  // same duration.
  const double toTime = k->Resolve(duration);
  const Value toValue = GetEffectiveKeyValue();
  const Value v = Interpolate(fromValue, fromTime, toValue, toTime, time);
  const wchar_t* text = nullptr;
  // The source given is the animation, not this key frame, so all key frames of one animation
  // write under the same source.
  target->AddAnimation(animation, id, Traits::kKind, PayloadOf(v, &text));
}

template <class Traits>
typename KeyFrame<Traits>::Value KeyFrame<Traits>::InterpolateValue(const Value&, double, const Value&,
                                                                    double, double) {
  return Value{};
}

// ---- Forms ----

template <class Traits>
Object* LinearKeyFrame<Traits>::Clone() {
  auto* copy = new LinearKeyFrame<Traits>;
  copy->CopyFrom(this);
  return copy;
}

template <class Traits>
typename LinearKeyFrame<Traits>::Value LinearKeyFrame<Traits>::InterpolateValue(const Value& from,
                                                                                double fromTime,
                                                                                const Value& to,
                                                                                double toTime, double time) {
  // Equal times would divide by zero below. The animation also relies on this at the end of a run,
  // where it passes the last key time as both times to get the key value itself.
  if (fromTime == toTime) return to;
  // From 100 at 1 to 200 at 3, time 1.5 has 0.5 elapsed of a span of 2 and gives 125.
  return Traits::Linear(from, to, time - fromTime, toTime - fromTime);
}

template <class Traits>
Object* SplineKeyFrame<Traits>::Clone() {
  auto* copy = new SplineKeyFrame<Traits>;
  copy->CopyFrom(this);
  return copy;
}

template <class Traits>
const PropertyTableRow* SplineKeyFrame<Traits>::GetPropertyRows(size_t* count) {
  if (count) *count = std::size(kSplineRows<Traits>);
  return kSplineRows<Traits>;
}

// Registers the added row alone; the family's base rows need KeyFrame's own RegisterProperties.
template <class Traits>
void SplineKeyFrame<Traits>::RegisterProperties() {
  RegisterPropertyTable(kSplineRows<Traits>, std::size(kSplineRows<Traits>));
}

template <class Traits>
int32_t SplineKeyFrame<Traits>::LoadFromMarkup(MarkupLoader* loader) {
  KeyFrame<Traits>::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string text;
  if (loader->GetAttributeA(text, L"KeySpline") && !text.empty()) {
    // Both points have starting values, so whatever ParseKeySpline does not write keeps them.
    // Without the attribute no spline is set at all, and the key frame interpolates linearly.
    DPOINT first{0, 0}, second{1, 1};
    ParseKeySpline(text.c_str(), &first, &second);
    Ref<KeySpline> spline = Make<KeySpline>(first, second);
    SetKeySpline(spline.Get());
  }
  return 1;
}

template <class Traits>
PropertyId SplineKeyFrame<Traits>::GetPropertyId(const char* name) {
  if (name && std::strcmp(name, "KeySpline") == 0) return Traits::kKeySplineId;
  return KeyFrame<Traits>::GetPropertyId(name);
}

template <class Traits>
int32_t SplineKeyFrame<Traits>::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (!name || !text || !out) return 0;
  if (std::strcmp(name, "KeySpline") == 0) return 0;
  return KeyFrame<Traits>::ParseValue(name, text, out);
}

template <class Traits>
void SplineKeyFrame<Traits>::SetKeySpline(KeySpline* spline) {
  Ref<KeySpline> current = Adopt(GetKeySpline());
  if (current.Get() == spline) return;
  // SetValue comes from a base that depends on Traits, so the compiler finds it only through this.
  this->SetValue(Traits::kKeySplineId, kKindObject, spline);
}

template <class Traits>
KeySpline* SplineKeyFrame<Traits>::GetKeySpline() {
  return ReadObject<KeySpline>(this, Traits::kKeySplineId);
}

template <class Traits>
typename SplineKeyFrame<Traits>::Value SplineKeyFrame<Traits>::InterpolateValue(const Value& from,
                                                                                double fromTime,
                                                                                const Value& to,
                                                                                double toTime, double time) {
  if (fromTime == toTime) return to;
  const double span = toTime - fromTime, elapsed = time - fromTime;
  Ref<KeySpline> spline = Adopt(GetKeySpline());
  if (!spline) return Traits::Linear(from, to, elapsed, span);
  // The precision depends on the span between the two key times, so it is set before each
  // evaluation. This changes the spline object itself, also for anyone else who holds it.
  spline->SetPrecision(KeySpline::PrecisionFor(span));
  // The spline maps the elapsed fraction to progress. Between key times 1 and 3, time 2 evaluates
  // at 0.5; if that yields 0.8, a move from 0 to 10 stands at 8.
  return Traits::Eased(from, to, spline->Evaluate(elapsed / span));
}

template <class Traits>
Object* DiscreteKeyFrame<Traits>::Clone() {
  auto* copy = new DiscreteKeyFrame<Traits>;
  copy->CopyFrom(this);
  return copy;
}

// The value being headed for is ignored: it appears only once this key frame has been passed. With
// base 0 and discrete key frames of 5 at 1 and 9 at 2, the property shows 0 until 1, then 5 until
// 2, then 9. KeyFrameAnimation skips repeated ticks because this result does not depend on the
// time.
template <class Traits>
typename DiscreteKeyFrame<Traits>::Value DiscreteKeyFrame<Traits>::InterpolateValue(const Value& from, double,
                                                                                    const Value&, double,
                                                                                    double) {
  return from;
}

template class KeyFrame<DoubleKeyFrameTraits>;
template class LinearKeyFrame<DoubleKeyFrameTraits>;
template class SplineKeyFrame<DoubleKeyFrameTraits>;
template class DiscreteKeyFrame<DoubleKeyFrameTraits>;
template class KeyFrame<ColorKeyFrameTraits>;
template class LinearKeyFrame<ColorKeyFrameTraits>;
template class SplineKeyFrame<ColorKeyFrameTraits>;
template class DiscreteKeyFrame<ColorKeyFrameTraits>;
template class KeyFrame<LongKeyFrameTraits>;
template class LinearKeyFrame<LongKeyFrameTraits>;
template class SplineKeyFrame<LongKeyFrameTraits>;
template class DiscreteKeyFrame<LongKeyFrameTraits>;
template class KeyFrame<DRectKeyFrameTraits>;
template class LinearKeyFrame<DRectKeyFrameTraits>;
template class SplineKeyFrame<DRectKeyFrameTraits>;
template class DiscreteKeyFrame<DRectKeyFrameTraits>;
template class KeyFrame<DPointKeyFrameTraits>;
template class LinearKeyFrame<DPointKeyFrameTraits>;
template class SplineKeyFrame<DPointKeyFrameTraits>;
template class DiscreteKeyFrame<DPointKeyFrameTraits>;
// Bool and path have only the discrete form, as no Linear or Eased arithmetic is defined for them
// here.
template class KeyFrame<BoolKeyFrameTraits>;
template class DiscreteKeyFrame<BoolKeyFrameTraits>;
template class KeyFrame<UIPathKeyFrameTraits>;
template class DiscreteKeyFrame<UIPathKeyFrameTraits>;

namespace {

struct KeyFrameName {
  const wchar_t* name;
  DependencyObject* (*make)();
};

// Gives every class the same plain function signature for the table. The new object's first
// reference belongs to the caller.
template <class T>
DependencyObject* MakeKeyFrame() {
  return new T;
}

// A form can be written in markup only if it has a row here; the names are the element names.
const KeyFrameName kKeyFrameNames[] = {
    {L"LinearDoubleKeyFrame", &MakeKeyFrame<LinearDoubleKeyFrame>},
    {L"SplineDoubleKeyFrame", &MakeKeyFrame<SplineDoubleKeyFrame>},
    {L"DiscreteDoubleKeyFrame", &MakeKeyFrame<DiscreteDoubleKeyFrame>},
    {L"LinearColorKeyFrame", &MakeKeyFrame<LinearColorKeyFrame>},
    {L"SplineColorKeyFrame", &MakeKeyFrame<SplineColorKeyFrame>},
    {L"DiscreteColorKeyFrame", &MakeKeyFrame<DiscreteColorKeyFrame>},
    {L"LinearLongKeyFrame", &MakeKeyFrame<LinearLongKeyFrame>},
    {L"SplineLongKeyFrame", &MakeKeyFrame<SplineLongKeyFrame>},
    {L"DiscreteLongKeyFrame", &MakeKeyFrame<DiscreteLongKeyFrame>},
    {L"LinearDRectKeyFrame", &MakeKeyFrame<LinearDRectKeyFrame>},
    {L"SplineDRectKeyFrame", &MakeKeyFrame<SplineDRectKeyFrame>},
    {L"DiscreteDRectKeyFrame", &MakeKeyFrame<DiscreteDRectKeyFrame>},
    {L"LinearDPointKeyFrame", &MakeKeyFrame<LinearDPointKeyFrame>},
    {L"SplineDPointKeyFrame", &MakeKeyFrame<SplineDPointKeyFrame>},
    {L"DiscreteDPointKeyFrame", &MakeKeyFrame<DiscreteDPointKeyFrame>},
    {L"DiscreteBoolKeyFrame", &MakeKeyFrame<DiscreteBoolKeyFrame>},
    {L"DiscreteUIPathKeyFrame", &MakeKeyFrame<DiscreteUIPathKeyFrame>},
};

}  // namespace

DependencyObject* CreateKeyFrameByName(const wchar_t* name) {
  if (!name) return nullptr;
  // The comparison is exact and case-sensitive. An unknown element name gives null, which the
  // markup builder takes as a child to skip.
  for (const KeyFrameName& k : kKeyFrameNames)
    if (std::wcscmp(k.name, name) == 0) return k.make();
  return nullptr;
}

}  // namespace PubQuillon
