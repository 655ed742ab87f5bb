#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/skin/extract/InitialRegion.h"

namespace {

struct Plane {
  Dermisk_Plane* p;
  Plane(int32_t w, int32_t h, int32_t bits = 8) : p(Dermisk_CreatePlane(nullptr, w, h, bits, 1)) {}
  ~Plane() { Dermisk_FreePlane(nullptr, &p); }
  int32_t count(uint8_t v) const {
    int32_t n = 0;
    for (int32_t y = 0; y < p->height; ++y)
      for (int32_t x = 0; x < p->width; ++x) n += p->rows[y][x] == v;
    return n;
  }
};

struct Image {
  Dermisk_Image im{};
  Image(int32_t format, int32_t w, int32_t h) { Dermisk_AllocImage(nullptr, &im, format, w, h); }
  ~Image() { Dermisk_FreeImage(nullptr, &im); }
  uint8_t* px(int32_t x, int32_t y) { return im.plane[0] + y * im.pitch[0] + 3 * x; }
};

TEST(DermiskInitialRegion, KeyPointsByRoll) {
  // Face (0, 0)-(60, 100).
  struct {
    int32_t roll, orientation;
    Dermisk_Point a, b, c;
  } cases[] = {
      {45, 0, {10, 45}, {50, 45}, {30, 90}},    {316, 0, {10, 45}, {50, 45}, {30, 90}},
      {46, 90, {27, 16}, {27, 84}, {54, 50}},   {135, 180, {10, 55}, {50, 55}, {30, 10}},
      {224, 180, {10, 55}, {50, 55}, {30, 10}}, {225, 270, {33, 16}, {33, 84}, {6, 50}},
      {315, 270, {33, 16}, {33, 84}, {6, 50}},
  };
  for (const auto& c : cases) {
    Dermisk_FaceRegion face{0, 0, 60, 100, c.roll, 0, nullptr};
    Dermisk_Point a{}, b{}, ch{};
    int32_t o = -1;
    ASSERT_EQ(Dermisk_RectKeyPoints(&face, &a, &b, &ch, &o), DERMISK_OK);
    EXPECT_EQ(o, c.orientation) << c.roll;
    EXPECT_EQ(a.x, c.a.x) << c.roll;
    EXPECT_EQ(a.y, c.a.y) << c.roll;
    EXPECT_EQ(b.x, c.b.x) << c.roll;
    EXPECT_EQ(b.y, c.b.y) << c.roll;
    EXPECT_EQ(ch.x, c.c.x) << c.roll;
    EXPECT_EQ(ch.y, c.c.y) << c.roll;
  }
}

TEST(DermiskInitialRegion, ParabolaBetweenEyeLineAndChin) {
  Plane m(80, 120);
  int32_t box[4];
  ASSERT_EQ(Dermisk_FillParabolaRegion(m.p, 0, {10, 40}, {70, 40}, {40, 100}, box), DERMISK_OK);
  EXPECT_EQ(box[0], 20);  // lo + (hi - lo) / 6
  EXPECT_EQ(box[1], 40);
  EXPECT_EQ(box[2], 60);
  EXPECT_EQ(box[3], 100);
  EXPECT_EQ(m.p->rows[99][40], 255);  // the vertex column reaches the chin row
  EXPECT_EQ(m.p->rows[99][30], 0);    // the arms narrow toward the chin
  EXPECT_EQ(m.p->rows[41][20], 255);  // and are wide at the eye line
  EXPECT_EQ(m.p->rows[39][40], 0);
  // Quarter-turned: the chin to the right.
  ASSERT_EQ(Dermisk_FillParabolaRegion(m.p, 90, {20, 10}, {20, 70}, {70, 40}, box), DERMISK_OK);
  EXPECT_EQ(m.p->rows[40][69], 255);
  EXPECT_EQ(m.p->rows[25][69], 0);
  EXPECT_EQ(m.p->rows[25][21], 255);
  // Degenerate: eye points less than two pixels apart, or A.y = C.y for the quarter turn.
  ASSERT_EQ(Dermisk_FillParabolaRegion(m.p, 0, {40, 40}, {41, 40}, {40, 100}, box), DERMISK_OK);
  EXPECT_EQ(m.count(255), 0);
  EXPECT_EQ(box[2], 0);
  ASSERT_EQ(Dermisk_FillParabolaRegion(m.p, 270, {60, 40}, {60, 80}, {10, 40}, box), DERMISK_OK);
  EXPECT_EQ(m.count(255), 0);
}

TEST(DermiskInitialRegion, NinetyFivePointJawIsPulledTowardItsMirror) {
  std::vector<int32_t> pts(190, 50);
  for (int32_t i = 0; i <= 18; ++i) {
    pts[2 * i] = 10 + 5 * i;                                // x 10 .. 100
    pts[2 * i + 1] = 20 + (i <= 9 ? 6 * i : 6 * (18 - i));  // a V, chin (point 9) lowest
  }
  Dermisk_FaceRegion face{0, 0, 110, 90, 0, 95, pts.data()};
  Plane m(120, 100);
  int32_t box[4];
  // Point 0 at x 0 and point 18 at x 100: a difference of 100 moves each by (100 x 3276) >> 16 = 4.
  pts[0] = 0, pts[36] = 100;
  ASSERT_EQ(Dermisk_FillOutlinePolygon(nullptr, &face, m.p, box), DERMISK_OK);
  EXPECT_EQ(box[0], 4);
  EXPECT_EQ(box[2], 96);
  EXPECT_EQ(box[3], 74);  // the chin stays
  EXPECT_GT(m.count(255), 1000);
  EXPECT_EQ(m.p->rows[60][50], 255);
  EXPECT_EQ(m.p->rows[10][50], 0);
  // Crossed: a difference of -100 moves them by (-100 x 3276) >> 16 = -5.
  pts[0] = 100, pts[36] = 0;
  ASSERT_EQ(Dermisk_FillOutlinePolygon(nullptr, &face, m.p, box), DERMISK_OK);
  EXPECT_EQ(box[0], 5);
  EXPECT_EQ(box[2], 95);
}

// A 16-point form: eye corners 0, 3 (left) and 4, 7 (right), mouth 8-11, face edges 12, 13, chin 14,
// nose 15.
std::vector<int32_t> SixteenPoints(int32_t mouthLeft, int32_t mouthRight) {
  return {20,        40, 25, 38, 30,         38, 35, 40, 55, 40, 60, 38, 65, 38,  70, 40,
          mouthLeft, 80, 45, 78, mouthRight, 80, 45, 84, 5,  50, 85, 50, 45, 100, 45, 62};
}

TEST(DermiskInitialRegion, SixteenPointPolygonAndCoincidingMouthCorners) {
  Plane m(90, 110);
  int32_t box[4];
  for (auto pts : {SixteenPoints(35, 55), SixteenPoints(45, 45), SixteenPoints(45, 46)}) {
    Dermisk_FaceRegion face{5, 30, 85, 100, 0, 16, pts.data()};
    ASSERT_EQ(Dermisk_FillOutlinePolygon(nullptr, &face, m.p, box), DERMISK_OK);
    EXPECT_EQ(box[0], 5);
    EXPECT_EQ(box[2], 85);
    EXPECT_EQ(box[3], 100);
    EXPECT_EQ(m.p->rows[60][45], 255) << pts[16];
    EXPECT_EQ(m.p->rows[20][45], 0);
  }
  Dermisk_FaceRegion none{5, 30, 85, 100, 0, 16, nullptr};
  EXPECT_EQ(Dermisk_FillOutlinePolygon(nullptr, &none, m.p, box), DERMISK_ERR_NULL);
}

TEST(DermiskInitialRegion, StatsAndColourKernels) {
  Image im(DERMISK_FMT_BGR24, 8, 4);
  Plane m(8, 4);
  Dermisk_SkinStats s{};
  ASSERT_EQ(Dermisk_ComputeSkinStats(&im.im, m.p, &s), DERMISK_OK);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(s.mean[k] + s.variance[k], 0);
  // Values 10 and 20 in channel 0 over four skin pixels: mean 15, variance 25.
  for (int32_t x = 0; x < 4; ++x) {
    m.p->rows[0][x] = 255;
    im.px(x, 0)[0] = static_cast<uint8_t>(x < 2 ? 10 : 20);
    im.px(x, 0)[1] = 100;
  }
  ASSERT_EQ(Dermisk_ComputeSkinStats(&im.im, m.p, &s), DERMISK_OK);
  EXPECT_EQ(s.mean[0], 15);
  EXPECT_EQ(s.variance[0], 25);
  EXPECT_EQ(s.mean[1], 100);
  EXPECT_EQ(s.variance[1], 0);
  // Limits are strict: d0^2 = 25 stays only under a limit above 25.
  const int32_t box[4] = {0, 0, 8, 4};
  Dermisk_ColourLimits t{{15, 100, 0}, {26, 1, 1}};
  Dermisk_PruneByColour3(&im.im, box, t, m.p);
  EXPECT_EQ(m.count(255), 4);
  t.limit[0] = 25;
  Dermisk_PruneByColour3(&im.im, box, t, m.p);
  EXPECT_EQ(m.count(255), 0);
  // Growing adds the pixels of the mean colour only where the box reaches.
  t = {{0, 0, 0}, {1, 1, 1}};
  const int32_t half[4] = {4, 0, 8, 4};
  Dermisk_GrowByColour3(&im.im, half, t, m.p);
  EXPECT_EQ(m.count(255), 16);
  EXPECT_EQ(m.p->rows[1][3], 0);
}

TEST(DermiskInitialRegion, YuyvLumaTenSurvivesPruningButIsNeverGrown) {
  Dermisk_Image im{};
  ASSERT_EQ(Dermisk_AllocImage(nullptr, &im, DERMISK_FMT_YUYV, 4, 1), DERMISK_OK);
  uint8_t* p = im.plane[0];
  p[0] = 10, p[1] = 128, p[2] = 10, p[3] = 128, p[4] = 11, p[5] = 128, p[6] = 9, p[7] = 128;
  Plane m(4, 1);
  std::memset(m.p->rows[0], 255, 4);
  const int32_t box[4] = {1, 0, 4, 1};  // the left edge moves down to column 0
  Dermisk_ColourLimits t{{10, 128, 128}, {10, 1, 1}};
  Dermisk_PruneByColourYuyv(&im, box, t, m.p);
  EXPECT_EQ(m.p->rows[0][0], 255);
  EXPECT_EQ(m.p->rows[0][1], 255);
  EXPECT_EQ(m.p->rows[0][2], 255);
  EXPECT_EQ(m.p->rows[0][3], 0);  // luma 9
  std::memset(m.p->rows[0], 0, 4);
  Dermisk_GrowByColourYuyv(&im, box, t, m.p);
  EXPECT_EQ(m.p->rows[0][0], 0);  // luma 10 is not above 10
  EXPECT_EQ(m.p->rows[0][2], 255);
  Dermisk_FreeImage(nullptr, &im);
}

TEST(DermiskInitialRegion, RefinementKeepsTheSkinColourAndGrowsTheChinBand) {
  // Skin-coloured face with a dark blob inside the parabola and skin continuing below the chin.
  Image im(DERMISK_FMT_YUV24, 80, 120);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      uint8_t* q = im.px(x, y);
      const bool skin = x >= 12 && x < 68;
      q[0] = static_cast<uint8_t>(skin ? 150 + (3 * x + y) % 11 : 40);
      q[1] = static_cast<uint8_t>(skin ? 110 + (7 * x + 3 * y) % 9 : 160);
      q[2] = static_cast<uint8_t>(skin ? 150 + (5 * x + 2 * y) % 9 : 100);
    }
  for (int32_t y = 55; y < 62; ++y)
    for (int32_t x = 36; x < 44; ++x) im.px(x, y)[0] = 30;
  Plane m(80, 120);
  Dermisk_FaceRegion face{10, 10, 70, 90, 0, 0, nullptr};
  ASSERT_EQ(Dermisk_InitialRegion(nullptr, &im.im, &face, m.p), DERMISK_OK);
  EXPECT_EQ(m.p->rows[58][40], 0);    // the dark blob is pruned
  EXPECT_EQ(m.p->rows[60][30], 255);  // skin inside the parabola stays
  EXPECT_EQ(m.p->rows[95][40], 255);  // the chin-side band grows into the neck
  EXPECT_EQ(m.p->rows[95][5], 0);     // background never
  EXPECT_EQ(Dermisk_InitialRegion(nullptr, nullptr, &face, m.p), DERMISK_ERR_NULL);
}

}  // namespace
