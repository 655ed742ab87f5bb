/*
 * Resolves key times to positions on a timeline and eases progress along a cubic curve that runs
 * from (0,0) to (1,1) through two control points. Constructing a spline stores only the control
 * points; SetPrecision then samples the curve into a table, and Evaluate searches that table for x
 * and returns the matching y. Until a table exists, Evaluate hands x back unchanged. PrecisionFor
 * turns a segment's length into the sample count to pass to SetPrecision.
 */
#include "ui/markup/KeySpline.h"

#include <algorithm>
#include <cstring>

namespace PubQuillon {

// ---- KeyTime ----

KeyTime::KeyTime(double value, int32_t kind)
    : value_(value), kind_(kind == kKeyTimeSpan || kind == kKeyTimePercent ? kind : kKeyTimeNone) {}

Object* KeyTime::Clone() {
  auto* copy = new KeyTime(value_, kind_);
  copy->CopyFrom(this);
  return copy;
}

// A null source, a source of another type or the object itself leaves this key time unchanged.
void KeyTime::CopyFrom(Object* source) {
  auto* src = dynamic_cast<KeyTime*>(source);
  if (!src || src == this) return;
  Object::CopyFrom(source);
  kind_ = src->kind_;
  value_ = src->value_;
}

// A percent key time is a fraction of the duration: 0.25 with a duration of 8 gives 2. A span
// ignores the duration.
double KeyTime::Resolve(double duration) const {
  switch (kind_) {
    case kKeyTimeSpan:
      return value_;
    case kKeyTimePercent:
      return value_ * duration;
    default:
      return 0;
  }
}

// Null or empty text gives null. Text that is neither a percentage nor a time is read as a plain
// number and kept as a span.
KeyTime* KeyTimeFromText(const char* text) {
  if (!text || !*text) return nullptr;
  if (IsPercentText(text)) return new KeyTime(ParsePercent(text), kKeyTimePercent);
  if (IsTimeText(text)) return new KeyTime(ParseTimeSpan(text), kKeyTimeSpan);
  return new KeyTime(ParseDouble(text), kKeyTimeSpan);
}

// ---- KeySpline ----

KeySpline::KeySpline() : KeySpline(DPOINT{0, 0}, DPOINT{1, 1}) {}

KeySpline::KeySpline(const DPOINT& first) : KeySpline(first, DPOINT{1, 1}) {}

KeySpline::KeySpline(const DPOINT& first, const DPOINT& second) : first_(first), second_(second) {}

KeySpline::~KeySpline() = default;

Object* KeySpline::Clone() {
  auto* copy = new KeySpline(first_, second_);
  copy->CopyFrom(this);
  return copy;
}

void KeySpline::CopyFrom(Object* source) {
  auto* src = dynamic_cast<KeySpline*>(source);
  if (!src || src == this) return;
  Object::CopyFrom(source);
  first_ = src->first_;
  second_ = src->second_;
  count_ = src->count_;
  // Dropped first, so a source without a table leaves this spline without one too.
  table_.reset();
  if (src->table_ && count_ > 0) {
    const auto entries = static_cast<size_t>(count_) + 1;
    table_ = std::make_unique<Sample[]>(entries);
    std::memcpy(table_.get(), src->table_.get(), entries * sizeof(Sample));
  }
}

// Truncates without clamping to the sample limits, which SetPrecision does: 0.51 seconds at 60
// samples per second gives 30.
int32_t KeySpline::PrecisionFor(double seconds) {
  const double samples = seconds * kSplineSamplesPerSecond;
  // Far outside the clamped range (or not a number) the truncation would not fit an int32.
  if (!(samples > -1e9)) return kSplineMinSamples;
  if (samples > 1e9) return kSplineMaxSamples;
  return static_cast<int32_t>(samples);
}

void KeySpline::SetPrecision(int32_t count) {
  if (count > kSplineMaxSamples)
    count = kSplineMaxSamples;
  else if (count < kSplineMinSamples)
    count = kSplineMinSamples;
  // An unchanged count keeps the existing table, so repeated calls don't resample the curve.
  if (count == count_) return;
  count_ = count;
  BuildTable();
}

namespace {

// One coordinate of B(t) from the four weights, summed in the curve's order; control values outside
// 0..1 could leave the 16-bit range, so the scaled sample is held inside it.
uint16_t SampleOf(double b0, double b1, double b2, double b3, double p1, double p2) {
  const double v = ((b0 * 0.0 + b1 * p1) + b2 * p2) + b3 * 1.0;
  const double scaled = v * kSplineSampleScale;
  // Written as a negation so that NaN also gives 0.
  if (!(scaled > 0)) return 0;
  if (scaled >= kSplineSampleScale) return 0xFFFF;
  return static_cast<uint16_t>(static_cast<int32_t>(scaled));
}

}  // namespace

void KeySpline::BuildTable() {
  table_.reset();
  if (count_ <= 0) return;
  // One entry more than the count, because both ends, t = 0 and t = 1, are stored.
  table_ = std::make_unique<Sample[]>(static_cast<size_t>(count_) + 1);
  ++builds_;
  for (int32_t i = 0; i <= count_; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(count_);
    const double u = 1.0 - t;
    const double a = u * u * u, b = u * u, c = t * t, d = t * t * t;
    const double b0 = a, b1 = (3.0 * b) * t, b2 = (3.0 * c) * u, b3 = d;
    // With control points (0,0) and (1,1), t = 0.25 gives 0.140625 + 0.015625 = 0.15625 for both x
    // and y, a straight line.
    table_[i] = {SampleOf(b0, b1, b2, b3, first_.x, second_.x),
                 SampleOf(b0, b1, b2, b3, first_.y, second_.y)};
  }
}

void KeySpline::GetSample(int32_t i, uint16_t* x, uint16_t* y) const {
  const bool inside = table_ && i >= 0 && i <= count_;
  if (x) *x = inside ? table_[i].x : 0;
  if (y) *y = inside ? table_[i].y : 0;
}

// Where the curve is steep in x, neighbouring samples truncate to the same x; of such a run the first
// sample lies nearest the curve point with exactly that x (at x = 0 it is the curve's start).
int32_t KeySpline::FirstOfRun(int32_t i) const {
  while (i > 0 && table_[i - 1].x == table_[i].x) --i;
  return i;
}

// The bisection needs x to rise along the table. With four intervals and x between samples 2 and
// 3, lo becomes 2, then hi becomes 3, and the loop stops on neighbours.
double KeySpline::Evaluate(double x) const {
  if (!table_) return x;
  int32_t lo = 0, hi = count_;
  do {
    const int32_t mid = (lo + hi) / 2;
    const double xm = table_[mid].x / kSplineSampleScale;
    if (x > xm)
      lo = mid;
    else if (x == xm)
      return table_[FirstOfRun(mid)].y / kSplineSampleScale;
    else
      hi = mid;
  } while (hi - lo >= 2);
  const double xl = table_[lo].x / kSplineSampleScale, yl = table_[lo].y / kSplineSampleScale;
  const double xh = table_[hi].x / kSplineSampleScale, yh = table_[hi].y / kSplineSampleScale;
  if (x == xl) return yl;
  if (x == xh) return yh;
  // Guards the division below against a zero width.
  if (xl == xh) return yl;
  // Between (0.25, 0.1) and (0.5, 0.5), x = 0.375 lies halfway and gives 0.3.
  return yl + (x - xl) / (xh - xl) * (yh - yl);
}

}  // namespace PubQuillon
