#include "app/skinmask/MultiTrack.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

struct Brush : CMultiTrack {
  Brush(int32_t size, int32_t spacing, int32_t mode = kTrackLine) : CMultiTrack(nullptr) {
    SetSizeAndMinimum(size);
    m_spacing = spacing;
    SetTrackMode(mode);
  }
  std::vector<VelBrushDab> Drain() {
    std::vector<VelBrushDab> dabs;
    VelBrushDab d;
    while (PopDab(&d)) dabs.push_back(d);
    return dabs;
  }
  std::vector<int32_t> Xs() {
    std::vector<int32_t> xs;
    for (const auto& d : Drain()) xs.push_back(d.x);
    return xs;
  }
};

VelBrushPoint P(int32_t x, int32_t y, int32_t pressure = 0, int32_t time = 0) {
  return {x, y, pressure, time};
}

TEST(IntSqrtTest, ExactFloor) {
  const uint64_t cases[][2] = {{0, 0},
                               {1, 1},
                               {3, 1},
                               {4, 2},
                               {2560, 50},
                               {65535ull * 65535, 65535},
                               {65535ull * 65535 - 1, 65534},
                               {4294967295ull, 65535},
                               {(1ull << 50) + 5, 1u << 25}};
  for (const auto& c : cases) EXPECT_EQ(IntSqrt(c[0]), c[1]) << c[0];
}

TEST(TrackTest, LineStepsFromTheSpacing) {
  // Size 19, spacing 51/1024: step trunc((51 * 19 + 512) / 1024) = 1.
  Brush b(19, 51);
  b.TrackBegin(0, P(100, 50));
  EXPECT_EQ(b.Track(0)->Step(), 1);
  b.TrackMove(0, P(110, 50));
  const std::vector<int32_t> want = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110};
  EXPECT_EQ(b.Xs(), want);
}

TEST(TrackTest, ShortMovesCarryOver) {
  // Size 8, spacing 256/1024: step 2.
  Brush b(8, 256);
  b.TrackBegin(0, P(0, 0));
  b.TrackMove(0, P(5, 0));
  EXPECT_EQ(b.Xs(), (std::vector<int32_t>{0, 2, 4}));
  EXPECT_EQ(b.Track(0)->LastPoint().x, 4);
  b.TrackMove(0, P(6, 0));
  EXPECT_EQ(b.Xs(), (std::vector<int32_t>{6}));
  // Shorter than a step: nothing, and the last point stays.
  b.TrackMove(0, P(7, 0));
  EXPECT_TRUE(b.Xs().empty());
  EXPECT_EQ(b.Track(0)->LastPoint().x, 6);
  b.TrackMove(0, P(8, 0));
  EXPECT_EQ(b.Xs(), (std::vector<int32_t>{8}));
  // The same x, y and pressure again is not taken; time alone never advances.
  EXPECT_EQ(b.Track(0)->Move(P(8, 0, 0, 99)), 0);
  EXPECT_TRUE(b.Xs().empty());
}

TEST(TrackTest, PointModeDabsEveryPointAndTheEnd) {
  Brush b(8, 256, kTrackPoint);
  b.TrackBegin(0, P(3, 3));
  b.TrackMove(0, P(40, 3));
  b.TrackEnd(0, P(40, 3));
  EXPECT_EQ(b.Xs(), (std::vector<int32_t>{3, 40, 40}));
}

TEST(TrackTest, CurveJoinsShortFirstSegmentThenFollowsSpans) {
  Brush b(19, 51, kTrackCurve);
  b.TrackBegin(0, P(0, 0));
  b.TrackMove(0, P(3, 0));
  EXPECT_EQ(b.Xs(), (std::vector<int32_t>{0, 1, 2, 3}));
  b.TrackMove(0, P(6, 0));
  EXPECT_TRUE(b.Xs().empty());  // three points: nothing yet
  b.TrackMove(0, P(9, 0));
  const auto span = b.Drain();
  ASSERT_FALSE(span.empty());
  for (const auto& d : span) {
    EXPECT_GT(d.x, 3);
    EXPECT_LE(d.x, 6);
    EXPECT_EQ(d.y, 0);
  }
  b.TrackEnd(0, P(9, 0));
  EXPECT_EQ(b.Drain().back().x, 9);  // the end draws straight to the end point
}

TEST(TrackTest, CurveSplitsALongFirstSegmentInThirds) {
  Brush b(19, 51, kTrackCurve);
  b.TrackBegin(0, P(0, 0));
  b.TrackMove(0, P(20, 0));
  const std::vector<int32_t> xs = b.Xs();
  // A straight line to the first third (x 6), then the span between the thirds (6 to 13).
  ASSERT_GE(xs.size(), 10u);
  for (size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(xs[i], static_cast<int32_t>(i));
  EXPECT_GE(xs.back(), 12);
  EXPECT_LT(xs.back(), 13 + 1);
}

TEST(TrackTest, PressureWidthIsSmoothedAndLimited) {
  Brush b(20, 51);
  b.m_widthMode = kWidthPressure;
  b.TrackBegin(0, P(0, 0, 512));
  b.TrackMove(0, P(30, 0, 1024));
  const auto dabs = b.Drain();
  ASSERT_GT(dabs.size(), 5u);
  EXPECT_FLOAT_EQ(dabs[0].width, 10.0f);
  for (size_t i = 1; i < dabs.size(); ++i) {
    const float limit = std::min(dabs[i - 1].width * 0.1f, 0.5f);
    EXPECT_LE(std::fabs(dabs[i].width - dabs[i - 1].width), limit + 1e-5f) << i;
  }
  EXPECT_GT(dabs.back().width, 10.0f);
}

TEST(TrackTest, SpeedWidthStartsAtAnEighth) {
  Brush b(40, 256);
  b.m_widthMode = kWidthSpeed;
  b.TrackBegin(0, P(0, 0, 0, 0));
  b.TrackMove(0, P(40, 0, 0, 20));
  const auto dabs = b.Drain();
  ASSERT_GT(dabs.size(), 2u);
  EXPECT_FLOAT_EQ(dabs[0].width, 5.0f);
  EXPECT_GT(dabs.back().width, dabs[0].width);  // sensitivity 0: heading for the full size
  // The end tails off past the end point, a half pixel narrower each dab.
  b.TrackEnd(0, P(80, 0, 0, 40));
  const auto tail = b.Drain();
  ASSERT_GT(tail.size(), 4u);
  EXPECT_GT(tail.back().x, 80);
  EXPECT_FLOAT_EQ(tail[tail.size() - 2].width - tail.back().width, 0.5f);
  // Ending exactly on the last dab makes no tail.
  b.TrackBegin(0, P(0, 0, 0, 0));
  b.Drain();
  b.TrackEnd(0, P(0, 0, 0, 10));
  EXPECT_TRUE(b.Drain().empty());
}

TEST(TrackTest, SubPixelRemainders) {
  Brush b(19, 51);
  b.m_subPixel = 1;
  b.TrackBegin(0, P(0, 0));
  b.TrackMove(0, P(3, 1));
  const auto dabs = b.Drain();
  ASSERT_GE(dabs.size(), 2u);
  EXPECT_EQ(dabs[1].x, 0);
  EXPECT_EQ(dabs[1].y, 0);
  EXPECT_EQ(dabs[1].subX, 240);
  EXPECT_EQ(dabs[1].subY, 80);
}

TEST(TrackTest, RingHoldsOneLessThanItsSize) {
  Brush b(5, 256);
  VelBrushDab d{};
  for (int32_t i = 0; i < kDabRingSize - 1; ++i) ASSERT_GE(b.PushDab(d), 0) << i;
  EXPECT_EQ(b.PushDab(d), -1);
  EXPECT_EQ(b.QueuedDabs(), kDabRingSize - 1);
  b.EmptyRing();
  EXPECT_EQ(b.PushDab(d), 0);
}

TEST(TrackTest, ExtremePointsStayInRange) {
  // Points anywhere in the int32 range: kept within 2^24 pixels, worked out in 64 bits.
  Brush b(1000, 100000);
  b.TrackBegin(0, P(INT32_MIN, INT32_MIN));
  b.TrackMove(0, P(INT32_MAX, INT32_MAX));
  b.TrackEnd(0, P(INT32_MAX, 0));
  const auto dabs = b.Drain();
  ASSERT_FALSE(dabs.empty());
  for (const auto& d : dabs) {
    EXPECT_GE(d.x, -kPointLimit);
    EXPECT_LE(d.x, kPointLimit);
  }
  // The path ends less than a step short of the bounded end point.
  const VelBrushPoint last = b.Track(0)->LastPoint();
  EXPECT_LE(std::abs(last.y) + (kPointLimit - last.x), 2 * b.Track(0)->Step());
  EXPECT_LE(last.x, kPointLimit);
}

}  // namespace
