/*
 * Checks iris detection from the frame maths up to the engine calls, using hand-made boxes, masks
 * and a drawn photo. The first two tests call the geometry and plausibility helpers directly. The
 * others go through the engine owned by Face: discs are drawn into its pixels first, then Start
 * hands over the image and the outline. Detection leaves circles and masks in the engine, and the
 * tests follow when that state is kept, made again, replaced by the caller's circles or dropped.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/makeup/IrisDetect.h"
#include "engine/makeup/IrisSearch.h"
#include "engine/makeup/tests/ShippedModels.h"

namespace {

using makeuptest::ShippedModels;

TEST(IrisFrame, TurnsAlongTheEyeLineAndBoundsTheSearchBox) {
  const struct {
    KVX_Rect a, b;
  } cases[] = {
      {{70, 90, 130, 108}, {190, 90, 250, 108}},     // level eyes
      {{190, 90, 250, 108}, {70, 90, 130, 108}},     // eye B left of eye A: about half a turn
      {{100, 50, 140, 70}, {100, 300, 140, 320}},    // same column, A above B: a quarter turn
      {{0, 0, 1600, 400}, {3000, 0, 4600, 400}},     // large eyes: scaled down
      {{100, 100, 160, 130}, {260, 180, 320, 210}},  // tilted
  };
  for (const auto& c : cases) {
    KFM_AlignTransform f{};
    KFM_BuildAlignFrame(c.a, c.b, &f);
    const KVX_Point ca = {(c.a.left + c.a.right) / 2, (c.a.top + c.a.bottom) / 2};
    const KVX_Point cb = {(c.b.left + c.b.right) / 2, (c.b.top + c.b.bottom) / 2};
    const KVX_Point pa = KFM_ToAligned(ca.x, ca.y, f), pb = KFM_ToAligned(cb.x, cb.y, f);
    // Whatever the tilt, the frame must put eye B to the right of eye A and on the same row, give
    // or take one row of rounding. In the second case the midpoints are (220, 99) and (100, 99),
    // so the frame has to turn about half way round.
    EXPECT_GT(pb.x, pa.x) << c.a.left;
    EXPECT_LE(std::abs(pb.y - pa.y), 1) << c.a.left;
    KVX_Rect sa, sb;
    KFM_EyeSearchBoxes(pa, pb, &sa, &sb);
    // The 2 x width term allows two rows beyond 8192 pixels. Widening the first factor keeps the
    // product in 64 bits.
    EXPECT_LE(int64_t{sa.right - sa.left} * (sa.bottom - sa.top), 8192 + 2 * (sa.right - sa.left))
        << c.a.left;
    EXPECT_LE(f.toAligned, 65536);
    const KVX_Point back = KFM_ToImage(pa.x, pa.y, f);
    // One aligned pixel spans 65536 / toAligned image pixels, so the round trip gets coarser as
    // the eyes are scaled down: 3 pixels are allowed at full scale, 5 at toAligned 32768.
    EXPECT_LE(std::abs(back.x - ca.x) + std::abs(back.y - ca.y), 2 * 65536 / f.toAligned + 1) << c.a.left;
  }
  KFM_AlignTransform level{};
  KFM_BuildAlignFrame(cases[0].a, cases[0].b, &level);
  EXPECT_EQ(level.toAligned, 65536);
  EXPECT_EQ(level.toImage, 65536);
  EXPECT_EQ(level.sine, 0);
}

TEST(IrisPlausibility, CoverageAndSkin) {
  std::vector<uint8_t> bytes(4 * 3, 255);
  // Right and bottom are exclusive: 13 - 10 gives three columns, padded to a pitch of four, hence
  // the 4 x 3 bytes.
  KFM_IrisMask m = {0, bytes.data(), 10, 10, 13, 13};  // 3 x 3, pitch 4: D = 9 x 255 = 2295
  // r^2 x 1024 < 6 D = 13770: radius 3 (9216) passes, radius 4 (16384) does not.
  EXPECT_TRUE(KFM_IrisCovered(m, 3));
  EXPECT_FALSE(KFM_IrisCovered(m, 4));
  // Skin-coloured pixels under the mask reject it; grey ones and non-YUV layouts do not.
  std::vector<uint8_t> yuyv(size_t(40) * 2 * 40);
  // Each four bytes are two pixels of luma 150 sharing one U of 110 and one V of 150, a tint
  // towards red.
  for (size_t i = 0; i < yuyv.size(); i += 4)
    yuyv[i] = yuyv[i + 2] = 150, yuyv[i + 1] = 110, yuyv[i + 3] = 150;
  KFM_Image img{};
  img.format = KFM_FMT_YUYV;
  img.width = img.height = 40;
  img.plane[0] = yuyv.data();
  img.pitch[0] = 80;
  const KFM_AlignTransform id = {0, 65536, 65536, 65536};
  EXPECT_TRUE(KFM_IrisLooksLikeSkin(&img, m, id));
  // Only the chroma goes back to neutral while luma stays 150, so the verdict turns on colour
  // alone.
  for (size_t i = 0; i < yuyv.size(); i += 4) yuyv[i + 1] = yuyv[i + 3] = 128;
  EXPECT_FALSE(KFM_IrisLooksLikeSkin(&img, m, id));
  img.format = KFM_FMT_BGR24;
  EXPECT_FALSE(KFM_IrisLooksLikeSkin(&img, m, id));
}

// A Y0 U Y1 V photo of two eyes (the outline of the eye-effect tests) on bright sclera.
struct Face {
  // Iris writes here after the constructor has imported the image, so img has to keep viewing this
  // buffer for the discs to be seen.
  std::vector<uint8_t> px;
  KFM_Image img{};
  KFM_Engine* e = nullptr;
  std::vector<uint8_t> models = ShippedModels();
  Face() : px(size_t(320) * 200 * 2) {
    for (size_t i = 0; i < px.size(); i += 2) px[i] = 225, px[i + 1] = 128;
    KVX_Image rec{};
    rec.format = 0x23;
    rec.width = 320;
    rec.height = 200;
    rec.plane[0] = px.data();
    rec.pitch[0] = 640;
    KFM_ImportImage(&img, &rec);
    EXPECT_EQ(KFM_InitialEngine(nullptr, &e), KFM_OK);
    EXPECT_EQ(KFM_SetModelData(e, models.data(), int32_t(models.size())), KFM_OK);
  }
  // A destructor body runs before the members are destroyed, so the engine is released while px
  // and models still exist.
  ~Face() { KFM_ReleaseEngine(e); }
  // Changes luma bytes only, which leaves the disc dark grey. Pixel (102, 99) is byte (99 x 320 +
  // 102) x 2 = 63564.
  void Iris(int32_t cx, int32_t cy, int32_t r) {
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) px[(size_t(y) * 320 + x) * 2] = 50;
  }
  // Points without a role here stay at (160, 160). The first row below bounds eye A to x 70..130,
  // y 90..108 and the second bounds eye B to x 190..250, the level boxes of the frame test. A
  // failed ASSERT in this helper leaves Start only; the calling test runs on.
  void Start() {
    std::vector<KVX_Point> p(95, KVX_Point{160, 160});
    p[39] = {70, 100}, p[42] = {100, 90}, p[45] = {130, 100}, p[48] = {100, 108};
    p[51] = {190, 100}, p[54] = {220, 90}, p[57] = {250, 100}, p[60] = {220, 108};
    p[19] = {65, 75}, p[21] = {90, 68}, p[26] = {90, 70}, p[24] = {130, 74};
    p[29] = {190, 74}, p[32] = {230, 68}, p[37] = {230, 70}, p[34] = {255, 75};
    ASSERT_EQ(KFM_SetInputImage(e, &img), KFM_OK);
    ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  }
};

TEST(IrisDetect, FindsBothIrisesAndHandsOutTheirMasks) {
  Face f;
  f.Iris(102, 99, 8);
  f.Iris(218, 99, 8);
  f.Start();
  KFM_IrisCircle a{}, b{};
  ASSERT_EQ(KFM_IrisDetect(f.e, &a, &b), KFM_OK);
  EXPECT_LE(std::abs(a.x - 102) + std::abs(a.y - 99), 2);
  EXPECT_LE(std::abs(b.x - 218) + std::abs(b.y - 99), 2);
  EXPECT_NEAR(a.radius, 8, 2);
  EXPECT_NEAR(b.radius, 8, 2);
  KFM_IrisMask ma{}, mb{};
  ASSERT_EQ(KFM_GetIrisMask(f.e, &ma, &mb), KFM_OK);
  ASSERT_NE(ma.mask, nullptr);
  ASSERT_NE(mb.mask, nullptr);
  // A second detection keeps what it has.
  KFM_IrisCircle a2{}, b2{};
  // a2 and b2 start zeroed, so matching values show that the call fills its outputs from the kept
  // result as well.
  EXPECT_EQ(KFM_IrisDetect(f.e, &a2, &b2), KFM_OK);
  EXPECT_EQ(a2.x, a.x);
  EXPECT_EQ(b2.radius, b.radius);
  // The caller's circles: the same keep the masks, a moved one drops them, a radius 0 drops the circles.
  ASSERT_EQ(KFM_SetInputIrisCircle(f.e, &a, &b), KFM_OK);
  EXPECT_NE(f.e->irisMasks, nullptr);
  KFM_IrisCircle moved = a;
  moved.x += 1;
  ASSERT_EQ(KFM_SetInputIrisCircle(f.e, &moved, &b), KFM_OK);
  EXPECT_EQ(f.e->irisMasks, nullptr);
  // irisMasks was just seen to be null, so this call has to make masks again on demand.
  ASSERT_EQ(KFM_GetIrisMask(f.e, &ma, &mb), KFM_OK);
  EXPECT_NE(ma.mask, nullptr);
  const KFM_IrisCircle zero = {0, 0, 0};
  // One zero radius is enough: b is still a valid circle, yet the circles of both eyes go.
  ASSERT_EQ(KFM_SetInputIrisCircle(f.e, &zero, &b), KFM_OK);
  EXPECT_EQ(f.e->irisCircles, nullptr);
  EXPECT_EQ(f.e->irisFromCaller, 0u);
}

TEST(IrisDetect, AnEyeWithoutAnIrisGetsNoCircleAndNoMask) {
  Face f;
  f.Iris(102, 99, 8);  // eye B is bare sclera
  f.Start();
  KFM_IrisCircle a{}, b{};
  // The error code does not mean empty outputs: eye A's circle is still reported, and a radius of
  // 0 marks the eye that failed.
  EXPECT_NE(KFM_IrisDetect(f.e, &a, &b), KFM_OK);
  EXPECT_GT(a.radius, 0);
  EXPECT_EQ(b.radius, 0);
  KFM_IrisMask ma{}, mb{};
  EXPECT_EQ(KFM_GetIrisMask(f.e, &ma, &mb), KFM_OK);
  EXPECT_NE(ma.mask, nullptr);
  EXPECT_EQ(mb.mask, nullptr);

  // The caller's circles on the eye without a region: no mask there either, and no crash.
  const KFM_IrisCircle guessB = {220, 99, 8};
  ASSERT_EQ(KFM_SetInputIrisCircle(f.e, &a, &guessB), KFM_OK);
  // Cleared so that the pointer from the previous call cannot satisfy the check on eye A.
  ma = mb = {};
  EXPECT_EQ(KFM_GetIrisMask(f.e, &ma, &mb), KFM_OK);
  EXPECT_NE(ma.mask, nullptr);
  EXPECT_EQ(mb.mask, nullptr);

  Face bare;
  bare.Start();
  // a still holds eye A's circle from the first face, so a radius of 0 afterwards shows that a
  // failed search clears its outputs.
  EXPECT_NE(KFM_IrisDetect(bare.e, &a, &b), KFM_OK);
  EXPECT_EQ(a.radius, 0);
  EXPECT_EQ(b.radius, 0);
  EXPECT_NE(KFM_GetIrisMask(bare.e, nullptr, nullptr), KFM_OK);
}

TEST(IrisDetect, Refusals) {
  EXPECT_EQ(KFM_IrisDetect(nullptr, nullptr, nullptr), KFM_ERR_ARGUMENT);
  EXPECT_EQ(KFM_SetInputIrisCircle(nullptr, nullptr, nullptr), KFM_ERR_ARGUMENT);
  EXPECT_EQ(KFM_GetIrisMask(nullptr, nullptr, nullptr), KFM_ERR_ARGUMENT);
  Face f;
  KFM_IrisCircle a = {1, 2, 3}, b = {4, 5, 6};
  // Start was not called, so this fails before the search and, unlike a search that finds nothing,
  // leaves the caller's circles alone.
  EXPECT_EQ(KFM_IrisDetect(f.e, &a, &b), KFM_ERR_EMPTY_EYE_BOX);  // no outline yet
  EXPECT_EQ(a.radius, 3);                                         // untouched
}

}  // namespace
