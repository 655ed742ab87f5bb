/*
 * Checks tooth whitening from its arithmetic up to the finished effect. The early tests feed
 * hand-built masks, pixels and points straight to single helpers (angle codes, cosine table
 * search, ratio, threshold, region fill, clustering) and compare them with numbers worked out
 * beforehand. The later ones build a synthetic portrait, register it with a skin context and run
 * the whole effect in place on one image. There the order matters: the context is created, then
 * given image and face data, and only then asked to whiten. Colours travel as one integer, Y in
 * bits 16 and up, U in bits 8 to 15, V in the low byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/skin/SkinContext.h"
#include "engine/skin/TeethMask.h"
#include "engine/skin/TeethWhiten.h"
#include "engine/skin/tests/SkinTestUtil.h"

namespace {

// Roll codes split the circle into 30-degree sectors centred on multiples of 30, with the lower
// edge included: 14 still belongs to the sector of 0, while 15 opens the one of 30. Angles wrap,
// so -5 and 345 both land in the first sector.
TEST(TeethGeometry, RollCodesAndMouthAngles) {
  const int32_t want[12] = {1, 5, 6, 2, 7, 8, 4, 9, 10, 3, 11, 12};
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(KTW_RollCode(30 * i), want[i]) << 30 * i;
  EXPECT_EQ(KTW_RollCode(-5), 1);
  EXPECT_EQ(KTW_RollCode(345), 1);
  EXPECT_EQ(KTW_RollCode(14), 1);
  EXPECT_EQ(KTW_RollCode(15), 5);
  // Angles run counter-clockwise as seen on screen although y grows downwards: going from (0,0)
  // down to (0,50) gives 270, not 90.
  struct {
    KVX_Point p, q;
    int32_t angle;
  } cases[] = {{{0, 0}, {100, 0}, 0},    {{100, 0}, {0, 0}, 180},   {{0, 0}, {0, 50}, 270},
               {{0, 50}, {0, 0}, 90},    {{0, 0}, {100, 100}, 315}, {{0, 100}, {100, 0}, 45},
               {{100, 0}, {0, 100}, 225}};
  for (auto c : cases) {
    const KVX_Point two[2] = {c.p, c.q};
    EXPECT_EQ(KTW_MouthAngle(two, 2), c.angle) << c.q.x << "," << c.q.y;
    // With four points the corners are entries 0 and 2. The other two are set to the origin to
    // show that they do not affect the angle.
    const KVX_Point four[4] = {c.p, {0, 0}, c.q, {0, 0}};
    EXPECT_EQ(KTW_MouthAngle(four, 4), c.angle);
  }
  // Quarter-degree cosine table; near 0 degrees neighbouring entries agree, and the first one wins.
  EXPECT_FLOAT_EQ(KFS_AtanTable(0.1f) * 180.0f / 3.1415927f, 5.25f);
  // The tolerance of 0.3 degrees leaves room for one table step of 0.25.
  EXPECT_NEAR(KFS_AtanTable(2.0f) * 180.0f / 3.1415927f, 63.43f, 0.3f);
  EXPECT_NEAR(KFS_AtanTable(-1.0f) * 180.0f / 3.1415927f, -45.0f, 0.3f);
  EXPECT_EQ(KFS_CosIndexSearch(1024), 0);
  // A cosine of 0 would be 90 degrees, but the search ends at entry 359, which is 359 / 4 = 89.75
  // degrees.
  EXPECT_EQ(KFS_CosIndexSearch(0), 359);
  struct {
    uint32_t layout;
    int32_t x, aligned;
  } align[] = {{KFS_LAYOUT_YUYV, 3, 4},    {KFS_LAYOUT_YUV24, 5, 8}, {KFS_LAYOUT_NV12, 5, 8},
               {KFS_LAYOUT_GROUP8, 9, 16}, {KFS_LAYOUT_UYVY, -3, 0}, {KFS_LAYOUT_I444, 4, 4}};
  // Columns round up to the layout's group, towards positive infinity, so -3 becomes 0, and a
  // column already on a boundary stays: 4 remains 4 in I444.
  for (auto a : align) EXPECT_EQ(KFS_AlignColumn(a.layout, a.x), a.aligned);
}

TEST(TeethWhiten, WorkedSamples) {
  // Level 50 (strength 180), mask 255 everywhere, one pixel per case in I444.
  struct {
    int32_t yuv, want;
  } cases[] = {
      {(150 << 16) | (90 << 8) | 140, (192 << 16) | (130 << 8) | 120},   // full luma factor, gain 53 -> 40
      {(150 << 16) | (131 << 8) | 140, (150 << 16) | (131 << 8) | 140},  // U above 130: untouched
      {(150 << 16) | (129 << 8) | 140, (151 << 16) | (127 << 8) | 141},  // small negative chroma gain
      {(150 << 16) | (110 << 8) | 180, (178 << 16) | (116 << 8) | 177},  // V above 170: a quarter
      {(100 << 16) | (110 << 8) | 160, (128 << 16) | (116 << 8) | 157},  // V - Y >= 48: a quarter
      {(100 << 16) | (110 << 8) | 180, (128 << 16) | (111 << 8) | 180},  // both: a sixteenth
  };
  for (auto c : cases) {
    OwnedImage img(KFS_LAYOUT_I444, 8, 8);
    // A uniform image makes the expected value independent of which pixel is sampled.
    img.Fill([&](int32_t, int32_t) { return c.yuv; });
    KFS_SkinMask t{};
    ASSERT_EQ(KFS_MaskAlloc(nullptr, &t, 4, 4), 0);
    KFS_MaskFill(&t, 255);
    // The rectangle ties the 4x4 mask to the top left of the 8x8 image; the sampled pixel (2,2)
    // lies inside it.
    t.rect = KFS_Rect{0, 0, 4, 4};
    ASSERT_EQ(KTW_WhitenDispatch(&img.im, &t, 50), 0);
    EXPECT_EQ(KFS_ImageGetPixel(&img.im, 2, 2), c.want) << std::hex << c.yuv;
    KFS_FreeBuffer(nullptr, &t.pixels);
  }
}

TEST(TeethMask, RatioThresholdAndEnclosure) {
  uint8_t px[6] = {128, 128, 128, 76, 85, 255};  // grey, then pure red
  uint8_t out[2];
  // Two pixels of three bytes each, in Y, U, V order. Grey has equal green and red and gives the
  // full 255; the red pixel has no green and gives 0.
  KTW_GreenRedRatio(px, 6, out, 2, 2, 1);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 0);
  // A ring of values above 64 encloses its inside, which alone is marked.
  KFS_SkinMask m{};
  ASSERT_EQ(KFS_MaskAlloc(nullptr, &m, 20, 20), 0);
  KFS_MaskFill(&m, 0);
  for (int32_t i = 4; i < 16; ++i) {
    KFS_MaskRow(&m, 4)[i] = KFS_MaskRow(&m, 15)[i] = 200;
    KFS_MaskRow(&m, i)[4] = KFS_MaskRow(&m, i)[15] = 200;
  }
  // The mask is rewritten in place: the ring itself drops from 200 to 0, as the check at row 4
  // shows, and the outside stays 0.
  KTW_FillEnclosed(&m);
  EXPECT_EQ(KFS_MaskRow(&m, 10)[10], 255);
  EXPECT_EQ(KFS_MaskRow(&m, 4)[10], 0);
  EXPECT_EQ(KFS_MaskRow(&m, 1)[1], 0);
  KFS_FreeBuffer(nullptr, &m.pixels);
  uint8_t th[4] = {10, 64, 65, 200}, res[4];
  const int32_t modes[6][4] = {{0, 0, 255, 255}, {255, 255, 0, 0},   {0, 0, 65, 200},
                               {10, 64, 0, 0},   {10, 64, 255, 255}, {255, 255, 65, 200}};
  for (int32_t mode = 0; mode < 6; ++mode) {
    // The limit itself counts as low: 64 goes with 10, and 65 is the first high value. The six
    // modes differ in which side is kept and which becomes 0 or 255; mode 2, for example, clears
    // 10 and 64 but keeps 65 and 200.
    KFS_Threshold(th, 4, res, 4, 4, 1, 64, mode);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(res[i], modes[mode][i]) << mode;
  }
}

// Fills that take a single pixel (every neighbour far from it in the ratio plane) must not leave their
// visit mark behind: a later fill through that pixel would be blocked.
TEST(TeethMask, FillsClearTheirMarks) {
  KFS_SkinMask g{}, s{}, w{};
  ASSERT_EQ(KFS_MaskAlloc(nullptr, &g, 12, 10), 0);
  ASSERT_EQ(KFS_MaskAlloc(nullptr, &s, 12, 10), 0);
  ASSERT_EQ(KFS_MaskAlloc(nullptr, &w, 12, 10), 0);
  // A checkerboard of 40 and 200 puts a step of 160 between direct neighbours, so a fill has no
  // similar pixel beside its seed to spread to.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 12; ++x) KFS_MaskRow(&g, y)[x] = static_cast<uint8_t>((x + y) % 2 ? 40 : 200);
  KFS_MaskFill(&s, 255);
  s.rect = KFS_Rect{0, 0, 12, 10};
  w.rect = KFS_Rect{0, 0, 12, 10};
  ASSERT_EQ(KTW_GrowLipSkin(nullptr, &g, &s, &w), 0);
  int32_t grown = 0;
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      // Bit 0 of the work mask is the visit mark, so a finished mask may hold only even values.
      EXPECT_EQ(KFS_MaskRow(&w, y)[x] & 1, 0) << x << "," << y;
      grown += KFS_MaskRow(&w, y)[x] != 0;
    }
  // Every seed of the border rows and of the inner rows' ends was grown.
  EXPECT_GE(grown, 2 * 12 + 2 * 8);
  KFS_FreeBuffer(nullptr, &g.pixels);
  KFS_FreeBuffer(nullptr, &s.pixels);
  KFS_FreeBuffer(nullptr, &w.pixels);
}

TEST(TeethMask, KMeansSplitsSeparatedGroups) {
  std::vector<int32_t> f;
  // Each sample is three integers. The first two stay within 0 to 5 in both groups, so the third,
  // 100 against 40000, decides the split.
  for (int32_t i = 0; i < 30; ++i) f.insert(f.end(), {i % 5, i / 5, 100});
  for (int32_t i = 0; i < 20; ++i) f.insert(f.end(), {i % 5, i / 5, 40000});
  std::vector<uint8_t> labels(50);
  int32_t counts[3] = {};
  ASSERT_EQ(KTW_KMeans(nullptr, f.data(), 50, 2, labels.data(), 10, 2, counts), 0);
  // Cluster numbers are arbitrary, so labels are compared with each other and never with a fixed
  // value.
  for (int32_t i = 1; i < 30; ++i) EXPECT_EQ(labels[i], labels[0]);
  for (int32_t i = 31; i < 50; ++i) EXPECT_EQ(labels[i], labels[30]);
  EXPECT_NE(labels[0], labels[30]);
  EXPECT_EQ(counts[labels[0]] + counts[labels[30]], 50);
}

// A face with an open mouth: lips around a row of light, slightly yellow teeth.
struct MouthScene {
  TestManager mm{1 << 23};
  Portrait p;
  OwnedImage img;
  KFS_SkinContext* c = nullptr;
  // Kept as a member because a test later changes its count and registers it again.
  KVX_OutlineRef ref{};
  static constexpr int32_t kTeeth = (190 << 16) | (118 << 8) | 134;
  MouthScene(KFS_Rect face, uint32_t layout)
      : p(MakePortrait(320, 320, 160, 160, 80, 110)), img(layout, 320, 320) {
    // The smaller tooth ellipse is tested first, or the lips around it would cover it. Both are
    // centred on (160,215), and whatever lies outside them is flattened to plain background or
    // skin. The casts give the returns one common type, which the lambda's deduced return type
    // requires.
    img.Fill([&](int32_t x, int32_t y) {
      const double mx = (x - 160) / 30.0, my = (y - 215) / 13.0;
      if (mx * mx + my * my <= 1.0) return static_cast<int32_t>(kTeeth);
      const double lx = (x - 160) / 40.0, ly = (y - 215) / 22.0;
      if (lx * lx + ly * ly <= 1.0) return static_cast<int32_t>(kLipYuv);
      return static_cast<int32_t>(PortraitColour(p, x, y) == kBackYuv ? kBackYuv : kSkinYuv);
    });
    // These four points are the extremes of the lip ellipse: 160 - 40 and 160 + 40 for the
    // corners, 215 - 22 and 215 + 22 for top and bottom.
    p.outline[75] = {120, 215}, p.outline[78] = {160, 193}, p.outline[81] = {200, 215},
    p.outline[84] = {160, 237};
    p.face = face;
    KFS_Init(mm.mgr, 0, &c);
    ref = KVX_OutlineRef{p.outline.data(), 95};
    KFS_FaceInput faces{&p.face, nullptr, &ref, 1, 0};
    KFS_SetInputImage(c, &img.im, &faces);
  }
  // The destructor body runs before the members are destroyed, so the context is released while
  // the memory manager it was created with still exists.
  ~MouthScene() { KFS_Release(c); }
};

TEST(TeethWhitening, WhitensTheTeethAndLeavesTheSkin) {
  for (uint32_t layout : {KFS_LAYOUT_YUYV, KFS_LAYOUT_NV12}) {
    MouthScene s(KFS_Rect{80, 50, 240, 270}, layout);
    const int32_t skinBefore = KFS_ImageGetPixel(&s.img.im, 110, 150);
    ASSERT_EQ(KTW_Teeth_Whitening(s.c, &s.img.im, &s.img.im), 0);
    const int32_t tooth = KFS_ImageGetPixel(&s.img.im, 160, 216);
    EXPECT_GT(tooth >> 16, 190) << std::hex << layout;          // lighter
    EXPECT_GT((tooth >> 8) & 0xFF, 118) << std::hex << layout;  // less yellow
    EXPECT_EQ(KFS_ImageGetPixel(&s.img.im, 110, 150), skinBefore);
    // Just below the mouth: the lips end at y = 237, so 240 is skin and has to keep its exact
    // colour.
    EXPECT_EQ(KFS_ImageGetPixel(&s.img.im, 160, 240), kSkinYuv);
  }
}

TEST(TeethWhitening, ChecksAndLevels) {
  MouthScene s(KFS_Rect{80, 50, 240, 270}, KFS_LAYOUT_YUYV);
  // YUYV takes two bytes per pixel, so 320 pixels make rows of 640 bytes.
  std::vector<uint8_t> before(s.img.im.one.data, s.img.im.one.data + 640 * 320);
  ASSERT_EQ(KTW_SetLevel(s.c, 0), 0);
  ASSERT_EQ(KTW_Teeth_Whitening(s.c, &s.img.im, &s.img.im), 0);
  EXPECT_EQ(s.c->mask.pixels, nullptr);  // no mask for a level of 0
  EXPECT_EQ(std::memcmp(before.data(), s.img.im.one.data, before.size()), 0);
  EXPECT_EQ(KTW_SetLevel(nullptr, 5), KFS_ERR_ARGUMENT);
  EXPECT_EQ(KTW_Teeth_Whitening(nullptr, &s.img.im, &s.img.im), KFS_ERR_ARGUMENT);
  KTW_SetLevel(s.c, 50);
  // An outline kind the effect does not know.
  s.ref.count = 5;
  KFS_FaceInput faces{&s.p.face, nullptr, &s.ref, 1, 0};
  KFS_SetInputImage(s.c, &s.img.im, &faces);
  EXPECT_EQ(KTW_Teeth_Whitening(s.c, &s.img.im, &s.img.im), KFS_ERR_OUTLINE_COUNT);
  KFS_FaceInput bare{&s.p.face, nullptr, nullptr, 1, 0};
  KFS_SetInputImage(s.c, &s.img.im, &bare);
  EXPECT_EQ(KTW_Teeth_Whitening(s.c, &s.img.im, &s.img.im), KFS_ERR_NO_OUTLINES);
}

TEST(TeethWhitening, FacePastTheImageEdgeIsCut) {
  // The first rectangle runs past the right and bottom of the 320x320 image, the second starts
  // left of and above it.
  for (KFS_Rect f : {KFS_Rect{200, 150, 400, 420}, KFS_Rect{-90, -40, 120, 200}}) {
    MouthScene s(f, KFS_LAYOUT_I420);
    const int32_t rc = KTW_Teeth_Whitening(s.c, &s.img.im, &s.img.im);
    // A cut face may leave too little mouth to work on, so that error is accepted as well as
    // success; the pixels are not compared.
    EXPECT_TRUE(rc == 0 || rc == KFS_ERR_SMALL_MOUTH) << rc;
  }
}

}  // namespace
