#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/warp/WarpFeature.h"
#include "engine/warp/WarpNose.h"
#include "engine/warp/WarpRadial.h"

TEST(WarpRadial, ProfilesMoveTheSourceAsTheStrengthsSay) {
  int32_t sx, sy;
  // Eye enlargement at level 50: k = 8192; (8192, 0) is sampled from (6272, 0).
  const int32_t k = JuvenaEyeStrength(50);
  EXPECT_EQ(k, 8192);
  JuvenaEyeProfile(k, (8192 * 8192) >> 15, 8192, 0, &sx, &sy);
  EXPECT_EQ(sx, 6272);
  EXPECT_EQ(sy, 0);
  // Slender face at level 100: kY = 26214, kX = 13107.
  const int32_t kY = JuvenaSlenderStrengthY(100), kX = kY >> 1;
  EXPECT_EQ(kY, 26214);
  const struct {
    int32_t nx, ny, sx, sy;
  } cases[] = {{16384, 0, 19332, 0}, {16384, 16384, 19169, 17203}, {16384, -16384, 17530, -17203}};
  for (const auto& c : cases) {
    const int32_t r2 = ((c.nx * c.nx) >> 15) + ((c.ny * c.ny) >> 15);
    JuvenaSlenderProfile(kX, kY, r2, c.nx, c.ny, &sx, &sy);
    EXPECT_EQ(sx, c.sx) << c.nx << "," << c.ny;
    EXPECT_EQ(sy, c.sy) << c.nx << "," << c.ny;
  }
}

TEST(WarpRadial, EyeRectanglesAreCutAtTheirOverlap) {
  JuvenaPoint pts[JUVENA_KEY_POINTS] = {};
  pts[0] = {100, 100};  // F0: outer corner on the image's left
  pts[6] = {160, 100};  // F6
  pts[7] = {150, 100};  // F7 (overlaps the left eye's rectangle)
  pts[1] = {210, 100};  // F1
  JuvenaRect a, b;
  JuvenaEyeRects(pts, &a, &b);
  // 60 pixels apart: d = 61440; 0.8 x d >> 10 = 47 high, 1.2 x d >> 10 = 72 wide.
  EXPECT_EQ(a.top, 77);
  EXPECT_EQ(a.bottom - a.top, 47);
  EXPECT_EQ(a.left, 94);
  EXPECT_EQ(b.right, 216);
  // A's right edge 166 and B's left edge 144 meet at 155.
  EXPECT_EQ(a.right, 155);
  EXPECT_EQ(b.left, 155);
}

TEST(WarpRadial, SharpeningSkipsFlatLumaButNotTheBitwiseOrCase) {
  // 16 x 16 packed 4:2:2, flat 100 except a centre cross with differences 4 (x) and 2 (y).
  const int32_t w = 16, h = 16, pitch = 2 * w;
  std::vector<uint8_t> src(pitch * h, 100), out(pitch * h, 0);
  auto L = [&](int32_t x, int32_t y) -> uint8_t& { return src[y * pitch + 2 * x]; };
  L(8, 8) = 120;
  L(7, 8) = 98;
  L(9, 8) = 102;  // |98 - 102| = 4
  L(8, 7) = 99;
  L(8, 9) = 101;  // |99 - 101| = 2; 4 | 2 = 6: sharpened
  L(8, 5) = 120;
  L(8, 4) = 103;  // differences 0 and 3 around (8, 5): 0 | 3 < 6, left alone
  JuvenaSharpenLuma(src.data(), pitch, out.data(), pitch, w, h);
  const int32_t s = 14 * 120 - 2 * (98 + 102 + 99 + 101) - 6 * 100;
  EXPECT_EQ(out[8 * pitch + 16], 120 + ((s * 146) >> 12));
  EXPECT_EQ(out[8 * pitch + 16], 129);
  EXPECT_EQ(out[5 * pitch + 16], 120);
  // The four border rows and columns are copies; chroma bytes are never written.
  EXPECT_EQ(out[2 * pitch + 16], 100);
  EXPECT_EQ(out[8 * pitch + 17], 0);
}

TEST(WarpFeature, TablesHoldTheirTellingEntries) {
  const struct {
    int32_t d, v;
  } border[] = {{0, 7894647}, {1, 5368196}, {2, 3273090}, {3, 2064375}, {4, 1383174},
                {5, 979178},  {8, 439545},  {16, 120951}, {32, 31134},  {64, 7544},
                {128, 1518},  {192, 392},   {250, 21},    {254, 5},     {255, 0}};
  for (const auto& c : border) EXPECT_EQ(JuvenaBorderTable(c.d), c.v) << c.d;
  EXPECT_EQ(JuvenaWeightTable(0), 0);
  EXPECT_EQ(JuvenaWeightTable(1), 262144);
  EXPECT_EQ(JuvenaWeightTable(12), 21845);
  EXPECT_EQ(JuvenaWeightTable(3), 87381);
}

TEST(WarpFeature, BorderOutweighsFarPairs) {
  const int32_t rect[4] = {0, 0, 1000 << 15, 1000 << 15};
  // 3 pixels inside the left edge, far from the others.
  EXPECT_EQ(JuvenaBorderWeight(3 << 15, 500 << 15, rect), 2052 + 2064375);
  EXPECT_EQ(JuvenaBorderWeight(500 << 15, 500 << 15, rect), 2052);
  // A pair 40 pixels away: e = 32 x 1600 + 128 = 51328, table entry 12.
  EXPECT_EQ(JuvenaPairWeight(51328), 21845);
  EXPECT_EQ(JuvenaPairWeight(128), 1 << 23);  // distance 0
}

TEST(WarpFeature, SinglePointPairMovesTheContent) {
  const JuvenaPointPairQ pair = JuvenaMakePointPair({{510, 500}, {500, 500}, nullptr});
  const int32_t rect[4] = {0, 0, 1000 << 15, 1000 << 15};
  int32_t sx, sy;
  JuvenaFieldAt(500 << 15, 500 << 15, &pair, 1, nullptr, 0, rect, &sx, &sy);
  // At the second point the source lies almost on the first (weight 2^23 against 2052); the
  // reciprocal of W + B ~ 2^23 keeps 7 bits, which costs a tenth of a pixel over 10 pixels.
  EXPECT_NEAR(sx / 32768.0, 510.0, 0.1);
  EXPECT_EQ(sy, 500 << 15);
}

TEST(WarpFeature, LinePairKeepsPositionAlongAndDistanceFromTheSegment) {
  // The segment (400, 500)-(600, 500) moves up by 10 pixels.
  const JuvenaLinePairQ line = JuvenaMakeLinePair({{400, 500}, {600, 500}, {400, 490}, {600, 490}, nullptr});
  const int32_t rect[4] = {0, 0, 1000 << 15, 1000 << 15};
  int32_t sx, sy;
  JuvenaFieldAt(500 << 15, 490 << 15, nullptr, 0, &line, 1, rect, &sx, &sy);
  // A line pair's displacement is counted in whole pixels, rounded down.
  EXPECT_NEAR(sx / 32768.0, 500.0, 1.0);
  EXPECT_NEAR(sy / 32768.0, 500.0, 0.1);
}

TEST(WarpNose, ToneTableAndPolygonFill) {
  uint8_t table[256];
  JuvenaToneTable(40, 0, table);
  EXPECT_EQ(table[0], 40);
  EXPECT_EQ(table[200], 240);
  EXPECT_EQ(table[230], 255);
  JuvenaToneTable(-30, 0, table);
  EXPECT_EQ(table[10], 0);
  EXPECT_EQ(table[100], 70);

  // A square with horizontal top and bottom edges: rows 2..5 and columns 2..5 filled; the bottom
  // row and right column of the bounding box are never set.
  const int32_t W = 10, H = 10;
  std::vector<uint8_t> mask(W * H, 0);
  const JuvenaPoint square[4] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
  int32_t crossings[8];
  JuvenaFillPolygon(mask.data(), W, square, 4, 2, 2, 6, 6, crossings);
  int32_t set = 0;
  for (uint8_t v : mask) set += v == 255;
  EXPECT_EQ(mask[3 * W + 2], 255);
  EXPECT_EQ(mask[3 * W + 6], 0);
  EXPECT_EQ(mask[6 * W + 3], 0);
  EXPECT_EQ(set, 12);  // row 2 has no crossing pair (both edges start there), rows 3..5 four each
}

TEST(WarpNose, BlurSoftensButLeavesNarrowMasksHard) {
  const int32_t W = 12, H = 12;
  std::vector<uint8_t> mask(W * H, 0);
  for (int32_t y = 4; y < 8; ++y)
    for (int32_t x = 4; x < 8; ++x) mask[y * W + x] = 255;
  std::vector<uint8_t> narrow = mask;
  ASSERT_EQ(JuvenaBlurMask(nullptr, mask.data(), W, W, H, 3), 0);
  EXPECT_LT(mask[5 * W + 4], 255);
  EXPECT_GT(mask[5 * W + 3], 0);
  // The sum is kept up to the truncation of each pass.
  int32_t before = 16 * 255, after = 0;
  for (uint8_t v : mask) after += v;
  EXPECT_LE(after, before);
  EXPECT_GT(after, before * 8 / 10);
  // A mask narrower than R is left hard-edged.
  ASSERT_EQ(JuvenaBlurMask(nullptr, narrow.data(), W, W, H, 13), 0);
  EXPECT_EQ(narrow[5 * W + 4], 255);
  EXPECT_EQ(narrow[5 * W + 3], 0);
}
