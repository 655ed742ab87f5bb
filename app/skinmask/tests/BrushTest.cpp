/*
 * Paints single dabs on a 12 x 12 layer and compares its bytes with hand-worked values. The
 * fixture builds the blend tables, a layer with alpha 200 and colour bytes 9, and a 3 x 3 tip, and
 * frees the tip and tables afterwards. A painting test sets up its brush first, then calls
 * BeginTarget, then PaintDab, which reports the touched rectangle with right and bottom exclusive.
 */
#include "app/skinmask/Brush2.h"

#include <gtest/gtest.h>

#include "app/skinmask/BlendTables.h"
#include "app/skinmask/Pict.h"

namespace {

class BrushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VelBrushInitTables(nullptr));
    ASSERT_EQ(pict.SetSize(12, 12), 1);
    target = *pict.GetTarget();
    CodecMemSet(target.alpha->plane[0], 200, target.alpha->pitch[0] * 12);
    CodecMemSet(target.color->plane[0], 9, target.color->pitch[0] * 12);
    // A 3 x 3 tip: 255 in the middle, 40 around it.
    tip = BrushAllocImage(nullptr, kBrushAlphaFormat, 3, 3, 3);
    CodecMemSet(tip->plane[0], 40, 9);
    tip->plane[0][4] = 255;
  }
  void TearDown() override {
    BrushFreeImage(nullptr, tip);
    VelBrushReleaseTables();
  }
  uint8_t A(int32_t x, int32_t y) const { return target.alpha->plane[0][y * target.alpha->pitch[0] + x]; }
  // Three bytes a pixel, stored blue, green, red.
  const uint8_t* C(int32_t x, int32_t y) const {
    return target.color->plane[0] + y * target.color->pitch[0] + x * 3;
  }
  // Paints one dab of the caller's tip at (5, 5).
  int32_t Dab(CBrush2& brush, int32_t strength, CodecRect* rect = nullptr) {
    brush.SetCustomTips(&tip, nullptr, 1);
    brush.SetSize(0);  // the custom tip's own size
    brush.BeginTarget(target, nullptr, false);
    VelBrushDab dab{5, 5, 3.0f, 0, static_cast<uint16_t>(strength), 0, 0, 255};
    CodecRect r{};
    return brush.PaintDab(target, dab, rect ? rect : &r);
  }

  CDrtPict pict{nullptr};
  VelBrushTarget target{};
  CodecImage* tip = nullptr;
};

TEST_F(BrushTest, FactoryDefaultsAndKinds) {
  CMaskBrush mask(nullptr);
  CEraseBrushs erase(nullptr);
  CPaintBrushs paint(nullptr);
  EXPECT_EQ(mask.kind(), kBrushKindMask);
  EXPECT_EQ(erase.kind(), kBrushKindErase);
  EXPECT_EQ(paint.kind(), kBrushKindPaint);
  EXPECT_EQ(paint.opacity(), 255);
  paint.SetOpacity(50);
  EXPECT_EQ(paint.opacity(), 128);  // (50 * 255 + 50) / 100
}

TEST_F(BrushTest, MaskRaisesToTheTip) {
  CMaskBrush brush(nullptr);
  CodecRect rect{};
  ASSERT_EQ(Dab(brush, 1024, &rect), 1);
  EXPECT_EQ(rect.left, 4);
  EXPECT_EQ(rect.top, 4);
  EXPECT_EQ(rect.right, 7);
  EXPECT_EQ(rect.bottom, 7);
  // The mask brush keeps the larger of tip and layer: max(200, 255) = 255 in the middle, max(200,
  // 40) = 200 around it.
  EXPECT_EQ(A(5, 5), 255);
  EXPECT_EQ(A(4, 4), 200);
  EXPECT_EQ(A(7, 7), 200);
}

TEST_F(BrushTest, EraseByStrength) {
  struct Case {
    int32_t strength;
    uint8_t centre, edge;
  };
  // 512: the core loses trunc(512 * 255 / 1024) = 127, the edge 20.
  const Case cases[] = {{1024, 0, 160}, {512, 73, 180}, {0, 200, 200}};
  // At full strength the core would reach 200 - 255, which stops at 0, and the edge 200 - 40 =
  // 160. Strength 0 changes neither pixel, yet the dab still counts as painted.
  for (const Case& c : cases) {
    CodecMemSet(target.alpha->plane[0], 200, target.alpha->pitch[0] * 12);
    CEraseBrushs brush(nullptr);
    ASSERT_EQ(Dab(brush, c.strength), 1);
    EXPECT_EQ(A(5, 5), c.centre) << c.strength;
    EXPECT_EQ(A(4, 5), c.edge) << c.strength;
  }
}

TEST_F(BrushTest, PaintOnTransparentTakesTheColourExactly) {
  // With no alpha underneath, the old colour bytes 9 must not mix in, even where the tip adds just
  // 40.
  CodecMemSet(target.alpha->plane[0], 0, target.alpha->pitch[0] * 12);
  tip->plane[0][0] = 0;  // one tip pixel that adds nothing
  CPaintBrushs brush(nullptr);
  brush.SetColor(0x00336699);
  ASSERT_EQ(Dab(brush, 1024), 1);
  EXPECT_EQ(A(5, 5), 255);
  EXPECT_EQ(A(5, 4), 40);
  EXPECT_EQ(C(5, 4)[0], 0x99);
  EXPECT_EQ(C(5, 4)[1], 0x66);
  EXPECT_EQ(C(5, 4)[2], 0x33);
  EXPECT_EQ(A(4, 4), 0);
  // A tip pixel of 0 leaves the colour alone as well as the alpha.
  EXPECT_EQ(C(4, 4)[0], 9);
}

TEST_F(BrushTest, DabOutsideTheLayerPaintsNothing) {
  CMaskBrush brush(nullptr);
  brush.SetCustomTips(&tip, nullptr, 1);
  brush.SetSize(0);
  brush.BeginTarget(target, nullptr, false);
  // Marker values: a dab that misses must leave the caller's rectangle untouched.
  CodecRect rect{1, 2, 3, 4};
  // The 3-pixel tip covers columns -3 to -1 in the first case and rows 12 to 14 in the second,
  // both just off the layer. The last pair sits near the ends of the int32 range.
  for (const auto& at : {std::pair{-2, 5}, std::pair{5, 13}, std::pair{INT32_MIN + 1, INT32_MAX - 1}}) {
    VelBrushDab dab{at.first, at.second, 3.0f, 0, 1024, 0, 0, 255};
    EXPECT_EQ(brush.PaintDab(target, dab, &rect), 0);
  }
  EXPECT_EQ(rect.left, 1);
  // Half inside: clipped to the layer.
  VelBrushDab edge{0, 11, 3.0f, 0, 1024, 0, 0, 255};
  // Centred on (0, 11), the tip spans columns -1 to 1 and rows 10 to 12; column -1 and row 12 are
  // cut off.
  ASSERT_EQ(brush.PaintDab(target, edge, &rect), 1);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 10);
  EXPECT_EQ(rect.right, 2);
  EXPECT_EQ(rect.bottom, 12);
}

TEST_F(BrushTest, SubPixelShiftOnlyWhenOffset) {
  CMaskBrush brush(nullptr);
  brush.SetSize(9);
  brush.SetHardness(80);
  brush.SetParam(kParamSubPixel, 1, 4, 1.0f);
  brush.BeginTarget(target, nullptr, false);
  VelBrushDab dab{5, 5, 9.0f, 0, 1024, 0, 0, 255};
  CodecRect rect{};
  ASSERT_EQ(brush.PaintDab(target, dab, &rect), 1);
  // Without an offset the tip itself is used, not a shifted copy.
  EXPECT_EQ(brush.shiftedTip(), brush.tip());
  dab.subX = 128;
  ASSERT_EQ(brush.PaintDab(target, dab, &rect), 1);
  EXPECT_NE(brush.shiftedTip(), brush.tip());
}

TEST_F(BrushTest, ParametersAreKeptInRange) {
  CPaintBrushs brush(nullptr);
  struct Case {
    int32_t id;
    intptr_t value;
  };
  const Case cases[] = {
      {kParamSize, INT32_MAX},          {kParamSize, -5},           {kParamHardness, 1000},
      {kParamStrength, 5000},           {kParamStrength, -100},     {kParamOpacity, 900},
      {kParamMinWidthRatio, INT32_MAX}, {kParamSpacing, INT32_MIN}, {kParamCustomTip, 12345}};
  // The values land on one brush in order, so the last one for each parameter decides: size ends
  // at 0 from -5, and strength at 0 from -100.
  for (const Case& c : cases) brush.SetParam(c.id, c.value, 4, 1.0f);
  EXPECT_EQ(brush.size(), 0);
  EXPECT_EQ(brush.hardness(), 100);
  EXPECT_EQ(brush.m_strength, 0);
  EXPECT_EQ(brush.opacity(), 255);
  brush.SetParam(kParamSize, INT32_MAX, 4, 1.0f);
  EXPECT_EQ(brush.size(), kMaxBrushSize);
  // The huge ratio set earlier must not lift the minimum above the size.
  EXPECT_LE(brush.minimumWidth(), brush.size());
  // A huge brush paints a tip no larger than the largest diameter allows.
  brush.SetParam(kParamStrength, 100, 4, 1.0f);
  brush.BeginTarget(target, nullptr, false);
  VelBrushDab dab{5, 5, static_cast<float>(kMaxBrushSize), 0, 1024, 0, 0, 255};
  CodecRect rect{};
  ASSERT_EQ(brush.PaintDab(target, dab, &rect), 1);
  EXPECT_LE(brush.tip()->width, 1005);
  EXPECT_EQ(rect.right, 12);
}

}  // namespace
