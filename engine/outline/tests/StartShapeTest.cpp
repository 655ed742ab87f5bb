#include "engine/outline/StartShape.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Key points of an upright face in the box (100, 50, 200, 200).
struct Keys {
  int32_t k[16][2] = {{140, 120}, {125, 100}, {180, 98},  {180, 121}, {220, 121}, {222, 98},
                      {276, 101}, {260, 120}, {165, 205}, {200, 195}, {235, 205}, {200, 215},
                      {110, 170}, {290, 170}, {200, 262}, {200, 170}};
};

Lineth_StartShapeRecord Build(const Lineth_FaceBox& box, const Keys& keys) {
  Lineth_StartShapeRecord r;
  memset(&r, 0, sizeof(r));
  Lineth_BuildStartShape(&r, &box, keys.k);
  return r;
}

TEST(StartShape, MeanShapeInTheBox) {
  int32_t p[95][2];
  const Lineth_FaceBox box{100, 50, 200, 200};
  Lineth_PlaceMeanShape(&box, p, Lineth_MeanShapeX, Lineth_MeanShapeY);
  EXPECT_EQ(p[9][0], 202);
  EXPECT_EQ(p[9][1], 257);
  EXPECT_EQ(p[4][0], static_cast<int32_t>(200.0f * 0.13779f + 100.0f));
  EXPECT_EQ(p[14][1], static_cast<int32_t>(200.0f * 0.756215f + 50.0f));
}

TEST(StartShape, KeyPointsAreCopiedAndTheLowerLipShifted) {
  Keys keys;
  keys.k[9][1] = 100;
  keys.k[11][1] = 130;
  const Lineth_StartShapeRecord r = Build({100, 50, 200, 200}, keys);
  const int32_t copies[][2] = {{19, 1}, {24, 2}, {29, 5}, {34, 6}, {39, 0}, {45, 3},
                               {51, 4}, {57, 7}, {75, 8}, {78, 9}, {81, 10}};
  for (const auto& c : copies) {
    EXPECT_EQ(r.points[c[0]][0], keys.k[c[1]][0]) << c[0];
    EXPECT_EQ(r.points[c[0]][1], keys.k[c[1]][1]) << c[0];
  }
  EXPECT_EQ(r.points[84][0], keys.k[11][0]);
  EXPECT_EQ(r.points[84][1], 140);
}

TEST(StartShape, ContourAnchorsNeedPlausibleKeys) {
  const Lineth_FaceBox box{100, 50, 200, 200};
  int32_t mean[95][2];
  Lineth_PlaceMeanShape(&box, mean, Lineth_MeanShapeX, Lineth_MeanShapeY);
  // Chin: K14.y - K11.y must exceed 0.6 of the way from K11 to the box bottom (250): K11.y = 215 gives
  // 0.6 * 35 = 21, so 236 fails and 237 passes.
  struct Case {
    int32_t key, coord, value;
    int32_t point;
    bool taken;
  } cases[] = {
      {14, 1, 236, 9, false},
      {14, 1, 237, 9, true},
      // Left edge: |K0.x - K12.x| < 1.2 (K3.x - K0.x) = 48.
      {12, 0, 92, 4, false},
      {12, 0, 93, 4, true},
      {12, 0, 188, 4, false},
      // Right edge: |K13.x - K7.x| < 1.2 (K7.x - K4.x) = 48.
      {13, 0, 308, 14, false},
      {13, 0, 307, 14, true},
  };
  for (const Case& c : cases) {
    Keys keys;
    keys.k[c.key][c.coord] = c.value;
    const Lineth_StartShapeRecord r = Build(box, keys);
    if (c.taken) {
      EXPECT_EQ(r.points[c.point][0], keys.k[c.key][0]) << c.key << " " << c.value;
      EXPECT_EQ(r.points[c.point][1], keys.k[c.key][1]) << c.key << " " << c.value;
    } else {
      EXPECT_EQ(r.points[c.point][0], mean[c.point][0]) << c.key << " " << c.value;
      EXPECT_EQ(r.points[c.point][1], mean[c.point][1]) << c.key << " " << c.value;
    }
  }
}

TEST(StartShape, UpperContourOvershootIsCutToAFifth) {
  // P4.x = B.x = 100 and P9.x = 163: point 0 has u = 100 - ((63 * 164) >> 10) = 90 = B.x - 10 and lands
  // at 0.8 * 100 + 0.2 * 90 = 98.
  Keys keys;
  keys.k[12][0] = 100;
  keys.k[0][0] = 120;
  keys.k[3][0] = 180;
  keys.k[14][0] = 163;
  const Lineth_StartShapeRecord r = Build({100, 50, 200, 200}, keys);
  ASSERT_EQ(r.points[4][0], 100);
  ASSERT_EQ(r.points[9][0], 163);
  EXPECT_EQ(r.points[0][0], 98);
}

TEST(StartShape, FeaturesAreLaidOutBetweenTheirKeys) {
  const Keys keys;
  const Lineth_StartShapeRecord r = Build({100, 50, 200, 200}, keys);
  auto x = [&](int32_t i) { return r.points[i][0]; };
  auto y = [&](int32_t i) { return r.points[i][1]; };
  // Brow from (125, 100) to (180, 98): a = 55, b = -2, c = (55 * 154) >> 10 = 8.
  EXPECT_EQ(x(20), 125 + (55 >> 2));
  EXPECT_EQ(y(20), 100 + (-2 >> 2) - 8);
  EXPECT_EQ(y(28), 100 + (-2 >> 2) + 8);
  // Eye from (140, 120) to (180, 121): a = 40, q = 10; the upper lid middle 42 and the lower 48.
  EXPECT_EQ(x(42), 160);
  EXPECT_EQ(y(42), 120 + (1 >> 1) - 10);
  EXPECT_EQ(y(48), 120 + (1 >> 1) + 10);
  EXPECT_EQ(x(40), (x(41) + 140) / 2);
  // Inner lip corners an eighth of the mouth width inside the outer ones.
  EXPECT_EQ(x(87), 165 + (70 >> 3));
  EXPECT_EQ(x(91), 235 - (70 >> 3));
  // Nose: s = 40 between the inner eye corners; the nostrils half of it to either side of the key.
  EXPECT_EQ(x(70), 220);
  EXPECT_EQ(x(67), 180);
  EXPECT_EQ(x(63), 190);
  EXPECT_EQ(y(64), static_cast<int32_t>(121 + (170 - 121) * 0.3));
  // Every point lies near the box.
  for (int32_t i = 0; i < 95; ++i) {
    EXPECT_GT(x(i), 80) << i;
    EXPECT_LT(x(i), 320) << i;
    EXPECT_GT(y(i), 60) << i;
    EXPECT_LT(y(i), 280) << i;
  }
}

}  // namespace
