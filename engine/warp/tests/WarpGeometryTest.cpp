#include <gtest/gtest.h>

#include "engine/warp/WarpGeometry.h"
#include "engine/warp/tests/WarpTestUtil.h"

namespace {

void SetPoint(std::vector<int32_t>& p, int32_t i, int32_t x, int32_t y) {
  p[2 * i] = x;
  p[2 * i + 1] = y;
}

}  // namespace

TEST(WarpGeometry, KeyAndFeaturePointsOfAnUprightFace) {
  const std::vector<int32_t> outline = FaceOutline(200, 150, 100);
  JuvenaFaceGeometry g;
  ASSERT_EQ(JuvenaFaceGeometryFrom(outline.data(), 400, 400, &g), JUVENA_OK);
  const auto P = [&](int32_t i) { return JuvenaPoint{outline[2 * i], outline[2 * i + 1]}; };
  // The eye corners and mouth corners are taken as they are.
  EXPECT_EQ(g.key[0].x, P(39).x);
  EXPECT_EQ(g.key[7].x, P(57).x);
  EXPECT_EQ(g.key[8].y, P(75).y);
  // K3 lies 3/10 of the way from K0 to K7; K4 3/10 back from K7.
  EXPECT_EQ(g.key[3].x, P(39).x + (P(57).x - P(39).x) * 3 / 10);
  EXPECT_EQ(g.key[4].x, P(57).x + (P(39).x - P(57).x) * 3 / 10);
  // The points above the eyes are offset by a tenth of their reference point's x.
  EXPECT_EQ(g.key[1].x, g.key[0].x - g.key[0].x / 10);
  EXPECT_EQ(g.key[6].x, g.key[7].x + g.key[7].x / 10);
  EXPECT_EQ(g.feature[14].x, P(67).x);
  EXPECT_EQ(g.feature[17].y, P(15).y);
  EXPECT_EQ(g.feature[12].x, P(45).x + (P(51).x - P(45).x) / 4);
  EXPECT_TRUE(g.scanValid[0] && g.scanValid[1] && g.scanValid[2]);
  // The face box holds the eyes and the mouth, on even coordinates.
  EXPECT_LT(g.box.left, P(39).x);
  EXPECT_GT(g.box.right, P(57).x);
  EXPECT_LT(g.box.top, P(39).y);
  EXPECT_GT(g.box.bottom, P(75).y);
  EXPECT_EQ(g.box.left % 2, 0);
  EXPECT_EQ(g.box.bottom % 2, 0);
}

TEST(WarpGeometry, EyeCornersOnOneVerticalAreMovedApart) {
  std::vector<int32_t> outline = FaceOutline(200, 150, 100);
  SetPoint(outline, 57, outline[2 * 39] + 2, 150);
  JuvenaFaceGeometry g;
  ASSERT_EQ(JuvenaFaceGeometryFrom(outline.data(), 400, 400, &g), JUVENA_OK);
  EXPECT_EQ(g.key[7].x, outline[2 * 39] + 6);
}

TEST(WarpGeometry, FaceBoxIsClampedToTheImage) {
  // A face near the right edge of a 101-pixel-wide image.
  const std::vector<int32_t> outline = FaceOutline(80, 40, 40);
  JuvenaFaceGeometry g;
  ASSERT_EQ(JuvenaFaceGeometryFrom(outline.data(), 101, 200, &g), JUVENA_OK);
  EXPECT_EQ(g.box.right, 100);
  for (const JuvenaPoint& k : g.key) {
    EXPECT_GE(k.x, 0);
    EXPECT_LE(k.x, 100);
  }
}

TEST(WarpGeometry, DegenerateOutlineIsRefused) {
  std::vector<int32_t> outline(2 * JUVENA_OUTLINE_POINTS, 50);
  JuvenaFaceGeometry g;
  EXPECT_EQ(JuvenaFaceGeometryFrom(outline.data(), 200, 200, &g), JUVENA_BAD_ARGUMENT);
  // Coinciding mouth corners alone leave the other scans valid.
  outline = FaceOutline(200, 150, 100);
  SetPoint(outline, 81, outline[2 * 75], outline[2 * 75 + 1]);
  EXPECT_EQ(JuvenaFaceGeometryFrom(outline.data(), 400, 400, &g), JUVENA_OK);
  EXPECT_FALSE(g.scanValid[0] && g.scanValid[1] && g.scanValid[2]);
}

TEST(WarpGeometry, RadialRegionGrowsWithTheLevel) {
  const JuvenaRect box{100, 100, 300, 340};
  const JuvenaRect at50 = JuvenaRadialRegion(box, JUVENA_EYE_ENLARGE, 50, 1000, 1000);
  const JuvenaRect at100 = JuvenaRadialRegion(box, JUVENA_EYE_ENLARGE, 100, 1000, 1000);
  // Level 50 widens by 1/8 of the width on each side, raises by 1/8 and lowers by 1/6 of the height.
  EXPECT_EQ(at50.left, 74);
  EXPECT_EQ(at50.top, 70);
  EXPECT_EQ((at50.right - at50.left) % 4, 0);
  EXPECT_EQ(at100.left, 50);
  EXPECT_EQ(at100.top, 40);
  EXPECT_GT(at100.right - at100.left, at50.right - at50.left);
  // The slender face's region is shifted down by a tenth of its height.
  const JuvenaRect slender = JuvenaRadialRegion(box, JUVENA_SLENDER_FACE, 50, 1000, 1000);
  EXPECT_EQ(slender.top, 100);  // 70 + (6554 x 310 + 0x8000) / 65536 = 101, rounded down to even
  // Near the edge the region stays inside the image.
  const JuvenaRect edge = JuvenaRadialRegion({0, 0, 60, 60}, JUVENA_SLENDER_FACE, 100, 64, 64);
  EXPECT_GE(edge.left, 0);
  EXPECT_LE(edge.right, 64);
  EXPECT_LE(edge.bottom, 64);
}
