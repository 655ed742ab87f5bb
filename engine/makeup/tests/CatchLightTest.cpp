#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/makeup/BlendKernels.h"
#include "engine/makeup/CatchLight.h"
#include "engine/makeup/IrisDetect.h"
#include "engine/makeup/tests/DrawnEyes.h"
#include "engine/makeup/tests/ShippedModels.h"

namespace {

using makeuptest::ShippedModels;

const KFM_AlignTransform kUpright{0, 65536, 65536, 65536};

struct Mask {
  std::vector<uint8_t> px;
  KFM_IrisMask m{};
  Mask(int32_t left, int32_t top, int32_t w, int32_t h, uint8_t value = 255)
      : px(size_t((w + 3) & ~3) * h, value) {
    m = {0, px.data(), left, top, left + w, top + h};
  }
};

// A planar 4:4:4 picture of dark iris colour, one luma per pixel.
struct Picture {
  KFM_Image im{};
  Picture(int32_t w, int32_t h, int32_t luma) {
    EXPECT_EQ(KFM_CreateImage(nullptr, &im, KFM_FMT_YUV444P, w, h), KFM_OK);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) Set(x, y, luma);
  }
  ~Picture() { KFM_FreeImage(nullptr, &im); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  void Set(int32_t x, int32_t y, int32_t luma) { KFM_SetPixel(&im, x, y, uint32_t(luma) << 16 | 0x8080); }
  int32_t Luma(int32_t x, int32_t y) const { return KFM_GetLuma(&im, x, y); }
};

TEST(CatchLightSpots, CountInWindow) {
  // A 6 x 4 mask at (10, 20) whose bytes are 81 (counted) except one column of 80 (not counted).
  Mask m(10, 20, 6, 4, 81);
  for (int32_t y = 0; y < 4; ++y) m.px[size_t(y * 8 + 2)] = 80;
  const KVX_Rect r{10, 20, 16, 24};
  const struct {
    int32_t x, y, a, b, count;
  } cases[] = {
      {13, 22, 6, 4, 20}, {13, 22, 1, 1, 1}, {12, 22, 1, 4, 0}, {10, 20, 2, 2, 1}, {40, 40, 3, 3, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(KFM_CountMaskInWindow(m.px.data(), r, c.x, c.y, c.a, c.b), c.count) << c.x << "," << c.y;
}

TEST(CatchLightSpots, Pairing) {
  // Two 32 x 32 irises at (0, 0) and (100, 0): centres (16, 16) and (116, 16), w^2 = 1024.
  Mask a(0, 0, 32, 32), b(100, 0, 32, 32);
  const KFM_IrisMask ir[2] = {a.m, b.m};
  const struct {
    const char* what;
    KVX_Point in[2], out[2];
  } cases[] = {
      {"neither lit: fixed places", {{0, 0}, {0, 0}}, {{12, 16}, {112, 16}}},
      {"one far: the near one's offset", {{12, 10}, {100, 34}}, {{12, 10}, {112, 10}}},
      {"rows apart: the near one's row", {{14, 14}, {112, 10}}, {{14, 14}, {112, 14}}},
      {"columns apart: the near one's column", {{16, 16}, {99, 16}}, {{16, 16}, {116, 16}}},
      {"agreeing: unchanged", {{13, 10}, {113, 10}}, {{13, 10}, {113, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KVX_Point s[2] = {c.in[0], c.in[1]};
    KFM_PairCatchLightSpots(ir, s);
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(s[i].x, c.out[i].x) << i;
      EXPECT_EQ(s[i].y, c.out[i].y) << i;
    }
  }
}

TEST(CatchLightSpots, BrightestLitPointOfTheUpperIris) {
  Picture pic(64, 64, 60);
  Mask m(16, 16, 32, 32);
  pic.Set(30, 26, 200);  // upper iris
  pic.Set(36, 44, 250);  // below the lowest searched row (32 + 32 / 8 = 36)
  KVX_Point s = KFM_FindCatchLightSpot(&pic.im, m.m, kUpright);
  EXPECT_EQ(s.x, 30);
  EXPECT_EQ(s.y, 26);
  m.px[size_t((26 - 16) * 32 + 30 - 16)] = 79;  // off the mask
  s = KFM_FindCatchLightSpot(&pic.im, m.m, kUpright);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
}

TEST(CatchLightRuns, RowAndColumnInterpolation) {
  Picture pic(8, 8, 0);
  for (int32_t x = 0; x < 8; ++x) pic.Set(x, 0, 10 * x);
  pic.Set(3, 0, 250);
  pic.Set(4, 0, 250);
  // Run 3..4, first pixel after it 5: anchors 2 (20) and 6 (60), columns 3..5 interpolated.
  KFM_InterpolateRowRun(&pic.im, 0, 3, 5);
  EXPECT_EQ(pic.Luma(3, 0), 30);
  EXPECT_EQ(pic.Luma(4, 0), 40);
  EXPECT_EQ(pic.Luma(5, 0), 50);
  EXPECT_EQ(pic.Luma(6, 0), 60);
  // Down a column, the mean with the present value rounded up: anchors rows 1 (0) and 5 (100).
  pic.Set(0, 5, 100);
  for (int32_t y = 2; y < 5; ++y) pic.Set(0, y, 201);
  KFM_InterpolateColumnRun(&pic.im, 0, 2, 4);
  EXPECT_EQ(pic.Luma(0, 2), (25 + 201 + 1) >> 1);
  EXPECT_EQ(pic.Luma(0, 3), (50 + 201 + 1) >> 1);
  EXPECT_EQ(pic.Luma(0, 4), (75 + 201 + 1) >> 1);
}

TEST(CatchLightMasks, TurnedAndUprightCopies) {
  std::vector<uint8_t> px(4 * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i + 1);
  const KVX_Mask in{px.data(), 4, 10, 20, 14, 23};
  KVX_Mask out{};
  ASSERT_EQ(KFM_MaskToImage(nullptr, &out, &in, 0, 65536, 0), KFM_OK);
  EXPECT_EQ(out.left, 10);
  EXPECT_EQ(out.bottom, 23);
  EXPECT_EQ(out.data[out.pitch + 2], 7);
  KFM_MaskFree(nullptr, &out);
  // A quarter turn: the turned rectangle is 3 x 4, the upright copy sits in its middle.
  ASSERT_EQ(KFM_MaskToImage(nullptr, &out, &in, 65536, 0, 1), KFM_OK);
  EXPECT_EQ(out.right - out.left, 3);
  EXPECT_EQ(out.bottom - out.top, 4);
  int32_t copied = 0;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 3; ++x) copied += out.data[y * out.pitch + x] != 0;
  EXPECT_EQ(copied, 9) << "the 3-wide overlap of a 4 x 3 copy";
  KFM_MaskFree(nullptr, &out);
}

TEST(CatchLightHighlights, SmallReflectionsArePaintedOutLargeOnesKept) {
  for (int32_t size : {2, 8}) {
    SCOPED_TRACE(size);
    Picture pic(64, 64, 60);
    Mask m(16, 16, 32, 32);
    for (int32_t y = 20; y < 20 + size; ++y)
      for (int32_t x = 24; x < 24 + size; ++x) pic.Set(x, y, 230);
    ASSERT_EQ(KFM_RemoveIrisHighlights(nullptr, &pic.im, {16, 16, 48, 48}, kUpright, m.m), KFM_OK);
    // 4 lit pixels of 1024 are under 1/32 and go; 64 are over and stay.
    if (size == 2)
      EXPECT_LT(pic.Luma(24, 20), 130);
    else
      EXPECT_EQ(pic.Luma(24, 20), 230);
  }
  // A reflection on the iris rectangle's first row: the fill looks at no row above it.
  {
    Picture pic(64, 64, 60);
    Mask m(16, 16, 32, 32);
    pic.Set(30, 16, 230);
    pic.Set(31, 16, 230);
    ASSERT_EQ(KFM_RemoveIrisHighlights(nullptr, &pic.im, {16, 16, 48, 48}, kUpright, m.m), KFM_OK);
    EXPECT_LT(pic.Luma(31, 16), 130);
  }
  // An iris and a light rectangle hanging over the image corner.
  Picture pic(32, 32, 60);
  Mask m(-10, -10, 24, 24);
  pic.Set(3, 3, 230);
  pic.Set(4, 3, 230);
  EXPECT_EQ(KFM_RemoveIrisHighlights(nullptr, &pic.im, {-12, -12, 8, 8}, kUpright, m.m), KFM_OK);
  EXPECT_LT(pic.Luma(4, 3), 130);
}

struct Shape {
  std::vector<uint8_t> px;
  KFM_ModelSlot slot{};
  Shape(int32_t w, int32_t h, uint32_t format = KFM_FMT_GREY1) : px(size_t(w) * h, 0) {
    slot.image = {format, w, h, {px.data(), nullptr, nullptr, nullptr}, {w, 0, 0, 0}};
  }
};

TEST(CatchLightPaint, ShapeChecksAndTheLightsBox) {
  Picture pic(96, 64, 60);
  Mask a(8, 16, 32, 32), b(56, 16, 32, 32);
  const KFM_IrisMask ir[2] = {a.m, b.m};
  Shape empty(0, 0, 0), colour(8, 8, KFM_FMT_BGR24), flat(8, 8), dark(8, 8);
  flat.slot.image.width = 0;
  EXPECT_EQ(KFM_PaintCatchLights(nullptr, &pic.im, ir, kUpright, &empty.slot, 0), KFM_OK) << "level 0";
  EXPECT_EQ(KFM_PaintCatchLights(nullptr, &pic.im, ir, kUpright, &empty.slot, 100), KFM_ERR_NO_MODEL);
  EXPECT_EQ(KFM_PaintCatchLights(nullptr, &pic.im, ir, kUpright, &colour.slot, 100), KFM_ERR_TEMPLATE_FORMAT);
  EXPECT_EQ(KFM_PaintCatchLights(nullptr, &pic.im, ir, kUpright, &flat.slot, 100), KFM_ERR_SHAPE);
  EXPECT_EQ(KFM_PaintCatchLights(nullptr, &pic.im, ir, kUpright, &dark.slot, 100), KFM_ERR_SHAPE)
      << "no light in the shape";
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 96; ++x) ASSERT_EQ(pic.Luma(x, y), 60);
  // A tall light in the corner of its plane: content box (0, 0)..(3, 11), 4 x 12; M = 7 x 32 = 224
  // allows 7 pixels of width, so the light keeps its size and lands once in each iris.
  Shape tall(16, 16);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 4; ++x) tall.px[size_t(y * 16 + x)] = 255;
  ASSERT_EQ(KFM_PaintCatchLights(nullptr, &pic.im, ir, kUpright, &tall.slot, 100), KFM_OK);
  KVX_Rect box[2] = {{96, 64, -1, -1}, {96, 64, -1, -1}};
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 96; ++x)
      if (pic.Luma(x, y) > 60) {
        KVX_Rect& r = box[x < 48 ? 0 : 1];
        r.left = std::min(r.left, x), r.top = std::min(r.top, y), r.right = std::max(r.right, x + 1),
        r.bottom = std::max(r.bottom, y + 1);
      }
  for (const KVX_Rect& r : box) {
    EXPECT_EQ(r.right - r.left, 4);
    EXPECT_EQ(r.bottom - r.top, 12);
  }
  // Neither iris lit: both lights centred at 6/16 of the width and half the height, (20, 32) and
  // (68, 32), where the window already lies wholly on the iris.
  EXPECT_EQ(box[0].left, 18);
  EXPECT_EQ(box[0].top, 26);
  EXPECT_EQ(box[1].left, 66);
  EXPECT_EQ(box[1].top, box[0].top);
  // Level 50 (doubled 100) with the surround of 200 of a layout without a member: paint level 150,
  // the white laid through the light at 384 / 256.
  Picture painted(96, 64, 60), blended(96, 64, 60);
  ASSERT_EQ(KFM_PaintCatchLights(nullptr, &painted.im, ir, kUpright, &tall.slot, 100), KFM_OK);
  std::vector<uint8_t> full(4 * 12, 255);
  const KVX_Mask lightA{full.data(), 4, 18, 26, 22, 38}, lightB{full.data(), 4, 66, 26, 70, 38};
  KFM_BlendColorByMask(&blended.im, &lightA, KFM_WHITE, 384, KFM_BLEND_PLAIN);
  KFM_BlendColorByMask(&blended.im, &lightB, KFM_WHITE, 384, KFM_BLEND_PLAIN);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 96; ++x) ASSERT_EQ(painted.Luma(x, y), blended.Luma(x, y)) << x << "," << y;
  // One iris found, none of it lit: its light goes to the same fixed place, not to the frame's origin.
  Picture one(96, 64, 60);
  Mask none(0, 0, 0, 0);
  none.m.mask = nullptr;
  const KFM_IrisMask single[2] = {a.m, none.m};
  ASSERT_EQ(KFM_PaintCatchLights(nullptr, &one.im, single, kUpright, &tall.slot, 100), KFM_OK);
  int32_t lit = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 96; ++x)
      if (one.Luma(x, y) > 60) {
        ++lit;
        EXPECT_TRUE(x >= 18 && x < 22 && y >= 26 && y < 38) << x << "," << y;
      }
  EXPECT_EQ(lit, 48);
}

// Two eyes on bright sclera (the iris detection tests' face), through the engine.
using Face = makeuptest::DrawnEyes;

TEST(CatchLight, PaintsOnlyTheFoundIrises) {
  Face both;
  both.Iris(102, 99, 8);
  both.Iris(218, 99, 8);
  both.Start();
  std::vector<uint8_t> before = both.px;
  ASSERT_EQ(KFM_CatchLight(both.e, &both.rec), KFM_OK);
  int32_t far = 0;
  auto [l, r] = both.Changed(before, &far);
  EXPECT_GT(l, 0);
  EXPECT_GT(r, 0);
  EXPECT_EQ(far, 0);
  Face one;
  one.Iris(102, 99, 8);
  one.Start();
  before = one.px;
  ASSERT_EQ(KFM_CatchLight(one.e, &one.rec), KFM_OK);
  std::tie(l, r) = one.Changed(before, &far);
  EXPECT_GT(l, 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(far, 0) << "the light of the one iris (not lit) lies on it";
  Face bare;
  bare.Start();
  before = bare.px;
  EXPECT_NE(KFM_CatchLight(bare.e, &bare.rec), KFM_OK);
  EXPECT_EQ(bare.px, before);
  KFM_SetLightIntensity(bare.e, 0);
  EXPECT_EQ(KFM_CatchLight(bare.e, &bare.rec), KFM_OK);
  EXPECT_EQ(KFM_CatchLight(nullptr, &bare.rec), KFM_ERR_ARGUMENT);
}

}  // namespace
