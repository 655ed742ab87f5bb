/*
 * Checks brush tips, square 8-bit images built from a size and a hardness, then cached, shifted,
 * resized, roughened with noise and eroded. GetBrushTip rounds its arguments to a key and goes
 * through a shared cache. ShiftTip and ResizeTip return new images, while AddTipNoise and ErodeTip
 * change theirs in place.
 */
#include "app/skinmask/BrushTip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/skinmask/BlendTables.h"
#include "app/skinmask/BrushImage.h"

namespace {

// Owns the image and frees it at the end of the scope. Keep one Tip per image and do not copy it,
// or the image would be freed twice.
struct Tip {
  CodecImage* image;
  explicit Tip(CodecImage* i) : image(i) {}
  ~Tip() { BrushFreeImage(nullptr, image); }
  int32_t At(int32_t x, int32_t y) const { return image->plane[0][y * image->pitch[0] + x]; }
};

TEST(BrushTipTest, SidesAndCoreOfQuotedTips) {
  struct Case {
    float size;
    int32_t hardness;
    int32_t side;
    int32_t corner;
  };
  // 19 at 100: D = 19 grows to 21.53 by the minimum edge, N = 22 made odd. 0.2 at 0: D = 1 grows to
  // 3.53, N = 3. 2000 at 50: D clamped to 1000; 1000 + 0.99999988 rounds to 1001 in float, as
  // 328 + 0.99999988 does to 329 for 200 at 0.
  const Case cases[] = {
      {19.0f, 100, 21, 0}, {0.2f, 0, 3, 5}, {2000.0f, 50, 1001, 0}, {200.0f, 0, 329, 0}, {1.0f, 100, 3, 5}};
  for (const Case& c : cases) {
    Tip tip(MakeBrushTip(nullptr, c.size, c.hardness));
    ASSERT_NE(tip.image, nullptr);
    EXPECT_EQ(tip.image->width, c.side) << c.size;
    EXPECT_EQ(tip.image->height, c.side) << c.size;
    // There is no row padding, which is what lets other tests read width x height bytes in one
    // run.
    EXPECT_EQ(tip.image->pitch[0], c.side) << c.size;
    EXPECT_EQ(tip.image->format, kBrushAlphaFormat);
    EXPECT_EQ(tip.At(c.side / 2, c.side / 2), 255) << c.size;
    EXPECT_EQ(tip.At(0, 0), c.corner) << c.size;
  }
}

TEST(BrushTipTest, HardTipIsFullWithinItsCore) {
  Tip tip(MakeBrushTip(nullptr, 19.0f, 100));
  for (int32_t y = 0; y < 21; ++y)
    for (int32_t x = 0; x < 21; ++x) {
      const int32_t d2 = (x - 10) * (x - 10) + (y - 10) * (y - 10);
      // Radius 9 around the middle pixel (10, 10), just inside the 9.5 of size 19.
      if (d2 <= 81) {
        ASSERT_EQ(tip.At(x, y), 255) << x << "," << y;
      }
    }
}

TEST(BrushTipTest, TinyTipFollowsTheGaussian) {
  // sigma 0.5: k = -2, so a pixel at distance d from the centre holds trunc(exp(-2 d^2) * 255 + 0.5).
  Tip tip(MakeBrushTip(nullptr, 0.2f, 0));
  EXPECT_EQ(tip.At(1, 1), 255);
  // Distance 1: exp(-2) x 255 = 34.51, plus 0.5 truncates to 35. The corner has d^2 = 2, so
  // exp(-4) x 255 + 0.5 = 5.17 gives 5.
  EXPECT_EQ(tip.At(0, 1), static_cast<int32_t>(std::exp(-2.0f) * 255.0f + 0.5f));
  EXPECT_EQ(tip.At(0, 1), 35);
  EXPECT_EQ(tip.At(0, 0), 5);
}

class TipCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(VelBrushInitTables(nullptr)), TipCacheClear(); }
  void TearDown() override { VelBrushReleaseTables(); }
};

TEST_F(TipCacheTest, KeysRoundSizeAndHardness) {
  struct Case {
    float size;
    int32_t hardness;
    int32_t sizeKey, hardnessKey;
  };
  // The size key is twice the size, rounded: 10.2 gives 20.4, so 20, and 10.4 gives 20.8, so 21.
  // Hardness drops to a multiple of 5: 47 to 45, 4 to 0.
  const Case cases[] = {{10.2f, 47, 20, 45}, {10.4f, 45, 21, 45}, {7.0f, 100, 14, 100}, {3.0f, 4, 6, 0}};
  for (const Case& c : cases) {
    Tip tip(GetBrushTip(nullptr, c.size, c.hardness));
    EXPECT_TRUE(TipCacheHas(c.sizeKey, c.hardnessKey)) << c.size;
    // The tip is made at half the size key.
    Tip direct(MakeBrushTip(nullptr, static_cast<float>(c.sizeKey) * 0.5f, c.hardnessKey));
    // Equal sizes are asserted first because the comparison reads that many bytes from both.
    ASSERT_EQ(tip.image->width, direct.image->width);
    EXPECT_EQ(0,
              std::memcmp(tip.image->plane[0], direct.image->plane[0], tip.image->width * tip.image->height));
  }
}

TEST_F(TipCacheTest, KeepsFiftyMostRecentlyUsed) {
  for (int32_t i = 0; i < 51; ++i) {
    Tip tip(GetBrushTip(nullptr, static_cast<float>(i + 1), 50));
    // Without this second use, size 1 would go when the 51st tip arrives; now size 2, key 4, goes
    // instead.
    if (i == 1) Tip again(GetBrushTip(nullptr, 1.0f, 50));  // size 1 used again: the second now oldest
  }
  EXPECT_EQ(TipCacheCount(), kTipCacheCapacity);
  EXPECT_TRUE(TipCacheHas(2, 50));
  EXPECT_FALSE(TipCacheHas(4, 50));
  EXPECT_TRUE(TipCacheHas(102, 50));
}

TEST(BrushTipTest, ShiftMovesTheTipBySubPixels) {
  CodecImage* square = BrushAllocImage(nullptr, kBrushAlphaFormat, 4, 4, 4);
  CodecMemSet(square->plane[0], 0, 16);
  square->plane[0][1 * 4 + 1] = 200;
  square->plane[0][3 * 4 + 3] = 99;  // the last row and column never contribute
  Tip still(ShiftTip(nullptr, square, 0, 0));
  EXPECT_EQ(still.At(1, 1), 200);
  EXPECT_EQ(still.At(3, 3), 0);
  // Shifts are in 1/256 pixel: 128 splits 200 evenly between two columns, while 64 leaves three
  // quarters, 150, in place and moves 50 down.
  Tip right(ShiftTip(nullptr, square, 128, 0));
  EXPECT_EQ(right.At(1, 1), 100);
  EXPECT_EQ(right.At(2, 1), 100);
  Tip down(ShiftTip(nullptr, square, 0, 64));
  EXPECT_EQ(down.At(1, 1), 150);  // (200*256 * 192 >> 8) >> 8
  EXPECT_EQ(down.At(1, 2), 50);
  BrushFreeImage(nullptr, square);
}

TEST(BrushTipTest, ResizeSizesAndCorners) {
  Tip tip(MakeBrushTip(nullptr, 19.0f, 100));  // 21 x 21
  Tip half(ResizeTip(nullptr, tip.image, 10, 21));
  // The new side is rounded up: 209 / 21 + 1 = 10. For width 0, -1 / 21 truncates to 0, which
  // gives 1.
  EXPECT_EQ(half.image->width, (10 * 21 - 1) / 21 + 1);
  EXPECT_EQ(half.image->pitch[0], half.image->width);
  EXPECT_EQ(half.At(0, 0), tip.At(0, 0));
  Tip none(ResizeTip(nullptr, tip.image, 0, 21));  // a zero width still gives a pixel
  EXPECT_EQ(none.image->width, 1);
}

TEST(BrushTipTest, NoiseAndErosionStayInTheTip) {
  Tip tip(MakeBrushTip(nullptr, 30.0f, 50));
  BrushSeedRand(7);
  AddTipNoise(tip.image, 100);
  EXPECT_EQ(tip.At(0, 0), 0);  // min(v, 255 - v) = 0 keeps the ends
  EXPECT_EQ(tip.At(tip.image->width / 2, tip.image->width / 2), 255);
  // Amount 100 erodes every pixel whose draw is above 0, fully at depth 0.
  Tip before(BrushCopyImage(nullptr, tip.image));
  // Erosion works in place, so the copy has to be taken after the noise and before this call.
  ErodeTip(tip.image, 30, 100, 0, 0);
  int32_t kept = 0, lit = 0;
  for (int32_t i = 0; i < tip.image->width * tip.image->height; ++i) {
    const uint8_t now = tip.image->plane[0][i], was = before.image->plane[0][i];
    ASSERT_TRUE(now == 0 || now == was);
    lit += was != 0;
    kept += now != 0;
  }
  EXPECT_LT(kept * 100, lit);
}

}  // namespace
