// Key times (text forms, resolving) and key splines (table precision, sampling accuracy against the
// curve found by bisection, copies).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ui/markup/KeySpline.h"

namespace PubQuillon {
namespace {

// Checks key times and key splines through their public calls, with expected values worked out by
// hand or by an independent solver. Key times go from text to a kind and value, then to seconds
// against a duration. A spline takes its control points first and builds its sample table only in
// SetPrecision, so the tests set a precision before reading samples or comparing Evaluate with the
// curve. Objects are reference counted, and each test drops its own reference when its holder
// leaves scope.
struct Released {
  void operator()(Object* o) const {
    if (o) o->Release();
  }
};
// Takes over the one reference that new, Clone or KeyTimeFromText hands out and adds none, so a
// pointer still owned elsewhere must not be wrapped.
template <class T>
using Held = std::unique_ptr<T, Released>;

struct KeyTimeCase {
  const char* text;
  int32_t kind;
  double value;
};

// Percentages are stored as fractions and are not capped at 1. Two fields mean hours and minutes,
// so 1:30 is 90 minutes, 5400 s, while a lone number is seconds. Text that does not parse still
// gives an object, a span of 0.
TEST(KeyTimeTest, TextFormsGiveTheirKindAndValue) {
  const KeyTimeCase cases[] = {
      {"25%", kKeyTimePercent, 0.25}, {"50%", kKeyTimePercent, 0.5},
      {"150%", kKeyTimePercent, 1.5}, {"2", kKeyTimeSpan, 2},
      {"0:0:2", kKeyTimeSpan, 2},     {"0:0:1.5", kKeyTimeSpan, 1.5},
      {"1:30", kKeyTimeSpan, 5400},   {"1:0:0.25", kKeyTimeSpan, 3600.25},
      {"0.75", kKeyTimeSpan, 0.75},   {"%", kKeyTimeSpan, 0},
      {"Uniform", kKeyTimeSpan, 0},   {"Paced", kKeyTimeSpan, 0},
      {":5", kKeyTimeSpan, 0},        {"-1", kKeyTimeSpan, -1},
  };
  for (const KeyTimeCase& c : cases) {
    Held<KeyTime> k(KeyTimeFromText(c.text));
    ASSERT_TRUE(k) << c.text;
    EXPECT_EQ(k->GetKind(), c.kind) << c.text;
    EXPECT_DOUBLE_EQ(k->GetValue(), c.value) << c.text;
  }
  // Only empty or null text gives no object at all, so callers must check for null.
  EXPECT_EQ(KeyTimeFromText(""), nullptr);
  EXPECT_EQ(KeyTimeFromText(nullptr), nullptr);
}

// A percentage scales with the duration, 0.5 * 3 = 1.5, while a span ignores it: 2 stays 2 against
// 10.
TEST(KeyTimeTest, ResolvesAgainstTheDurationByKind) {
  Held<KeyTime> half(KeyTimeFromText("50%"));
  EXPECT_DOUBLE_EQ(half->Resolve(3), 1.5);
  EXPECT_DOUBLE_EQ(half->Resolve(0), 0);
  Held<KeyTime> span(new KeyTime(2, kKeyTimeSpan));
  EXPECT_DOUBLE_EQ(span->Resolve(10), 2);
  // Unknown kinds become kKeyTimeNone at construction, and their value of 4 no longer counts when
  // resolving.
  for (int32_t kind : {0, 3, -1, 99}) {
    Held<KeyTime> odd(new KeyTime(4, kind));
    EXPECT_EQ(odd->GetKind(), kKeyTimeNone) << kind;
    EXPECT_DOUBLE_EQ(odd->Resolve(10), 0) << kind;
  }
  Held<KeyTime> copy(static_cast<KeyTime*>(half->Clone()));
  EXPECT_EQ(copy->GetKind(), kKeyTimePercent);
  EXPECT_DOUBLE_EQ(copy->GetValue(), 0.5);
  EXPECT_EQ(copy->GetTypeId(), kTypeObject);
}

// The curve's y at x, by bisection on the curve's parameter (x(t) rises for control x within 0..1).
double CurveAt(const DPOINT& p1, const DPOINT& p2, double x) {
  // One Bezier coordinate with the end points fixed at 0 and 1: the first term vanishes and the
  // last is just t cubed.
  auto coord = [](double t, double a, double b) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
  };
  double lo = 0, hi = 1;
  // 200 halvings are far more than a double can resolve, so the solver's own error is negligible
  // beside the tolerances.
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (coord(mid, p1.x, p2.x) < x ? lo : hi) = mid;
  }
  return coord((lo + hi) / 2, p1.y, p2.y);
}

struct SplineCase {
  DPOINT p1, p2;
  int32_t precision;
  double tolerance;  // largest |Evaluate - curve| over x in 0..1
};

TEST(KeySplineTest, EvaluationFollowsTheCurveWithinTheTablePrecision) {
  // Tolerances shrink as samples grow: for the same curve, 60 samples allow 3e-3 and 600 allow
  // 5e-5.
  const SplineCase cases[] = {
      {{0, 0}, {1, 1}, 20, 2.0 / 65535},  // the identity, up to the samples' truncation
      {{0.42, 0}, {0.58, 1}, 60, 3e-3},
      {{0.42, 0}, {0.58, 1}, 600, 5e-5},
      {{0.25, 0.1}, {0.25, 1}, 120, 1e-3},
      {{0, 0.5}, {0.5, 1}, 2000, 5e-4},  // vertical at the start: y grows as the root of x there
      {{0.9, 0.1}, {0.1, 0.9}, 300, 2e-3},
  };
  for (const SplineCase& c : cases) {
    Held<KeySpline> s(new KeySpline(c.p1, c.p2));
    s->SetPrecision(c.precision);
    double worst = 0;
    for (int i = 0; i <= 1000; ++i) {
      const double x = i / 1000.0;
      worst = std::max(worst, std::fabs(s->Evaluate(x) - CurveAt(c.p1, c.p2, x)));
    }
    EXPECT_LE(worst, c.tolerance) << c.p1.x << "," << c.p1.y << "," << c.p2.x << "," << c.p2.y << " @"
                                  << c.precision;
    EXPECT_DOUBLE_EQ(s->Evaluate(0), 0);
    EXPECT_DOUBLE_EQ(s->Evaluate(1), 1);
  }
}

TEST(KeySplineTest, PrecisionIsClampedAndRebuildsOnlyOnChange) {
  Held<KeySpline> s(new KeySpline(DPOINT{0.3, 0}, DPOINT{0.7, 1}));
  EXPECT_EQ(s->GetSampleCount(), 0);
  EXPECT_DOUBLE_EQ(s->Evaluate(0.3), 0.3);  // no precision yet: the identity
  EXPECT_DOUBLE_EQ(s->Evaluate(-2), -2);
  const struct {
    int32_t asked, kept;
  } cases[] = {{5, 20}, {5000, 2000}, {-7, 20}, {20, 20}, {600, 600}, {2000, 2000}, {2001, 2000}};
  for (const auto& c : cases) {
    s->SetPrecision(c.asked);
    EXPECT_EQ(s->GetSampleCount(), c.kept) << c.asked;
  }
  // The loop ended on 2001, kept as 2000, so the next two calls ask for the count already in
  // place.
  const int32_t builds = s->GetBuildCount();
  s->SetPrecision(2000);
  s->SetPrecision(9999);  // clamps to the same count
  EXPECT_EQ(s->GetBuildCount(), builds);
  s->SetPrecision(100);
  EXPECT_EQ(s->GetBuildCount(), builds + 1);
  // Starting from 1 shows that GetSample really writes the zeros.
  uint16_t x = 1, y = 1;
  s->GetSample(0, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // A precision of 100 means 100 intervals, so index 100 is valid and holds the end point.
  s->GetSample(100, &x, &y);
  EXPECT_EQ(x, 0xFFFF);
  EXPECT_EQ(y, 0xFFFF);
}

TEST(KeySplineTest, PrecisionForASegmentLength) {
  EXPECT_EQ(KeySpline::PrecisionFor(0.1), 6);  // clamped to 20 by SetPrecision
  EXPECT_EQ(KeySpline::PrecisionFor(10), 600);
  EXPECT_EQ(KeySpline::PrecisionFor(60), 3600);
  // The length is multiplied by 60 and truncated, not rounded: about 59.9 gives 59.
  EXPECT_EQ(KeySpline::PrecisionFor(1.0 / 60 * 59.9), 59);
  EXPECT_EQ(KeySpline::PrecisionFor(-1), -60);
  // Unbounded or undefined lengths stay inside the int32 range.
  EXPECT_EQ(KeySpline::PrecisionFor(1.7976931348623157e308), kSplineMaxSamples);
  EXPECT_EQ(KeySpline::PrecisionFor(-1.7976931348623157e308), kSplineMinSamples);
  // Converting NaN to an integer is undefined in C++, so it needs a defined result of its own.
  EXPECT_EQ(KeySpline::PrecisionFor(std::nan("")), kSplineMinSamples);
}

TEST(KeySplineTest, ASampleXGivesItsYExactlyAndOutsideExtrapolates) {
  Held<KeySpline> s(new KeySpline(DPOINT{0.5, 0.1}, DPOINT{0.5, 0.9}));
  s->SetPrecision(20);
  for (int32_t i : {1, 7, 10, 19}) {
    uint16_t x = 0, y = 0;
    s->GetSample(i, &x, &y);
    // Exact equality is intended: at a stored x, interpolation must add no rounding error.
    EXPECT_EQ(s->Evaluate(x / 65535.0), y / 65535.0) << i;
  }
  // Beyond the ends the first and last intervals continue.
  uint16_t x1 = 0, y1 = 0, x19 = 0, y19 = 0;
  s->GetSample(1, &x1, &y1);
  s->GetSample(19, &x19, &y19);
  // Sample 0 is (0, 0), so the first interval's slope is y1 / x1 and the 65535 scale cancels out.
  EXPECT_NEAR(s->Evaluate(-0.1), -0.1 * (y1 / double(x1)), 1e-12);
  const double slope = (65535.0 - y19) / (65535.0 - x19);
  EXPECT_NEAR(s->Evaluate(1.1), 1 + 0.1 * slope, 1e-12);
}

TEST(KeySplineTest, CopiesOwnTheirTables) {
  // With one control point given, the second defaults to (1, 1).
  Held<KeySpline> s(new KeySpline(DPOINT{0.2, 0.8}));
  EXPECT_DOUBLE_EQ(s->GetSecond().x, 1);
  EXPECT_DOUBLE_EQ(s->GetSecond().y, 1);
  s->SetPrecision(50);
  Held<KeySpline> copy(static_cast<KeySpline*>(s->Clone()));
  EXPECT_EQ(copy->GetSampleCount(), 50);
  EXPECT_EQ(copy->Evaluate(0.37), s->Evaluate(0.37));
  // Rebuilding the copy's table must leave the source at 50 samples; a shared table would change
  // both.
  copy->SetPrecision(500);
  EXPECT_EQ(s->GetSampleCount(), 50);
  uint16_t a = 0, b = 0;
  s->GetSample(25, &a, &b);
  uint16_t c = 0, d = 0;
  copy->GetSample(250, &c, &d);
  EXPECT_EQ(a, c);  // the same curve point, t = 0.5, from two tables
  EXPECT_EQ(b, d);
  Held<KeySpline> plain(new KeySpline);
  EXPECT_EQ(plain->GetFirst().x, 0);
  plain->CopyFrom(copy.get());
  EXPECT_EQ(plain->GetSampleCount(), 500);
  EXPECT_DOUBLE_EQ(plain->GetFirst().x, 0.2);
}

// Control points outside 0..1 (code may pass them; markup clamps) keep every sample inside 16 bits.
TEST(KeySplineTest, ControlPointsOutsideTheSquareKeepSamplesInRange) {
  // At t = 0.25, sample 10, y is about -0.27, and at t = 0.75 about 1.27, so both limits are
  // reached. x still rises, since both control x are 0.5.
  Held<KeySpline> s(new KeySpline(DPOINT{0.5, -1.5}, DPOINT{0.5, 2.5}));
  s->SetPrecision(40);
  uint16_t prev = 0;
  bool saturatedLow = false, saturatedHigh = false;
  for (int32_t i = 0; i <= 40; ++i) {
    uint16_t x = 0, y = 0;
    s->GetSample(i, &x, &y);
    EXPECT_GE(x, prev);
    prev = x;
    // The end samples are left out because they hold 0 and 0xFFFF without any clamping.
    saturatedLow |= (y == 0 && i > 0 && i < 40);
    saturatedHigh |= (y == 0xFFFF && i > 0 && i < 40);
  }
  EXPECT_TRUE(saturatedLow);
  EXPECT_TRUE(saturatedHigh);
}

}  // namespace
}  // namespace PubQuillon
