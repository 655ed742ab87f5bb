#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/skin/EyeBrighten.h"
#include "engine/skin/EyeMask.h"
#include "engine/skin/SkinContext.h"
#include "engine/skin/tests/SkinTestUtil.h"

namespace {

TEST(EyeTools, EdgeWeightTables) {
  struct {
    const uint8_t* t;
    int32_t i, v;
  } cases[] = {{KEB_EdgeWeightSoft, 0, 255},  {KEB_EdgeWeightSoft, 128, 63}, {KEB_EdgeWeightSoft, 239, 1},
               {KEB_EdgeWeightSoft, 243, 1},  {KEB_EdgeWeightSoft, 244, 0},  {KEB_EdgeWeightSoft, 255, 0},
               {KEB_EdgeWeightSharp, 64, 45}, {KEB_EdgeWeightSharp, 159, 1}, {KEB_EdgeWeightSharp, 164, 1},
               {KEB_EdgeWeightSharp, 165, 0}, {KEB_EdgeWeightSharp, 15, 177}};
  for (const auto& c : cases) EXPECT_EQ(c.v, c.t[c.i]) << c.i;
}

TEST(EyeTools, BoostRaisesOnlyMaskedSamplesAboveTheirSurroundings) {
  // A row of 60 with one bright sample: it is raised where the mask is set, left where it is 0.
  std::vector<uint8_t> row(32, 60);
  row[10] = 120, row[20] = 120;
  std::vector<uint8_t> mask(32, 0);
  for (int32_t i = 0; i < 16; ++i) mask[i] = 255;
  KEB_DetailBoostUnsigned(row.data(), 32, 32, 1, 12, mask.data(), 32, 32, 1);
  EXPECT_GT(row[10], 120);
  EXPECT_EQ(120, row[20]);
  for (int32_t i = 16; i < 32; ++i)
    if (i != 20) {
      EXPECT_EQ(60, row[i]) << i;
    }
  // Signed bands: samples at or below the smoothed average never change.
  std::vector<uint8_t> band(32, static_cast<uint8_t>(-10));
  band[8] = 40, band[12] = static_cast<uint8_t>(-60);
  std::vector<uint8_t> full(32, 255);
  KEB_DetailBoostSigned(band.data(), 32, 32, 1, 12, full.data(), 32, 32, 1);
  EXPECT_GT(static_cast<int8_t>(band[8]), 40);
  EXPECT_EQ(-60, static_cast<int8_t>(band[12]));
}

TEST(EyeTools, OpenBackgroundAndFlood) {
  // 12 x 9 score map: skin everywhere except a hole at (5..6, 4), a notch open to the left only and a
  // corner area open to the left and the top.
  TestManager mm(1 << 16);
  KFS_SkinMask m{};
  ASSERT_EQ(0, KFS_MaskAlloc(mm.mgr, &m, 12, 9));
  KFS_MaskFill(&m, 150);
  KFS_MaskRow(&m, 4)[5] = 0, KFS_MaskRow(&m, 4)[6] = 0;
  for (int32_t x = 0; x < 4; ++x) KFS_MaskRow(&m, 6)[x] = 0;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) KFS_MaskRow(&m, y)[x] = 0;
  ASSERT_EQ(0, KEB_MarkOpenBackground(mm.mgr, &m));
  EXPECT_EQ(0, KFS_MaskRow(&m, 4)[5]);    // enclosed: stays a hole
  EXPECT_EQ(0, KFS_MaskRow(&m, 6)[1]);    // seen from three sides: a hole too
  EXPECT_EQ(255, KFS_MaskRow(&m, 1)[1]);  // open to two sides: background
  EXPECT_EQ(150, KFS_MaskRow(&m, 7)[6]);
  // Flood of the 255 samples 4-connected to the seed, with the rounded centroid.
  uint8_t px[3][4] = {{255, 255, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 255}};
  int16_t queue[24];
  int32_t cx = -1, cy = -1;
  EXPECT_EQ(3, KEB_FloodRegion(&px[0][0], 4, 4, 3, 0, 0, queue, 12, &cx, &cy));
  EXPECT_EQ(1, cx);  // (0 + 1 + 1 + 1) / 3
  EXPECT_EQ(0, cy);  // (0 + 0 + 1 + 1) / 3
  EXPECT_EQ(128, px[1][1]);
  EXPECT_EQ(255, px[0][3]);
  KFS_FreeBuffer(mm.mgr, &m.pixels);
}

// A portrait with eyes that have a white and a dark iris.
struct EyeScene {
  TestManager mm{1 << 25};
  Portrait p;
  OwnedImage img;
  KFS_SkinContext* c = nullptr;
  KVX_OutlineRef ref{};
  int32_t scale;
  EyeScene(uint32_t layout, int32_t k)
      : p(MakePortrait(320 * k, 320 * k, 160 * k, 160 * k, 80 * k, 110 * k)),
        img(layout, 320 * k, 320 * k),
        scale(k) {
    img.Fill([&](int32_t x, int32_t y) {
      const int32_t col = PortraitColour(p, x, y);
      if (col != kDarkYuv) return col;
      const int32_t ex = x < 160 * k ? 124 * k : 196 * k, ey = 132 * k;
      const int32_t dx = x - ex, dy = y - ey;
      if (dx * dx + dy * dy <= 36 * k * k) return (30 << 16) | 0x8080;  // iris
      return (190 + (x % 3) * 4) << 16 | 0x8080;                        // white with fine texture
    });
    KFS_Init(mm.mgr, 0, &c);
    ref = KVX_OutlineRef{p.outline.data(), 95};
    KFS_FaceInput faces{&p.face, nullptr, &ref, 1, 0};
    KFS_SetInputImage(c, &img.im, &faces);
  }
  ~EyeScene() { KFS_Release(c); }
};

TEST(EyeBrightening, BrightensTheWhitesOnlyInsideTheEyeBoxes) {
  for (int32_t k : {1, 2}) {  // work scale 1 (no smoothing) and 2 (level 1 smoothed)
    for (uint32_t layout : {KFS_LAYOUT_YUYV, KFS_LAYOUT_NV12}) {
      EyeScene s(layout, k);
      OwnedImage before(layout, s.img.im.width, s.img.im.height);
      KFS_ImageCopy(&s.img.im, &before.im);
      ASSERT_EQ(0, KEB_Eye_Brightening(s.c, &s.img.im, &s.img.im)) << k << std::hex << layout;
      int64_t raised = 0, outside = 0, chroma = 0;
      for (int32_t y = 0; y < s.img.im.height; ++y)
        for (int32_t x = 0; x < s.img.im.width; ++x) {
          const int32_t a = KFS_ImageGetPixel(&before.im, x, y), b = KFS_ImageGetPixel(&s.img.im, x, y);
          chroma += (a & 0xFFFF) != (b & 0xFFFF);
          const bool inBand = y > 100 * k && y < 165 * k && x > 80 * k && x < 240 * k;
          if (!inBand) outside += a != b;
          if ((a >> 16) >= 190 && (b >> 16) > (a >> 16)) ++raised;
        }
      EXPECT_GT(raised, 20 * k * k) << k << std::hex << layout;
      EXPECT_EQ(0, outside) << k << std::hex << layout;
      EXPECT_EQ(0, chroma) << k << std::hex << layout;
    }
  }
}

TEST(EyeBrightening, SkipsAndChecks) {
  {
    EyeScene s(KFS_LAYOUT_YUYV, 1);
    std::vector<uint8_t> before(s.img.im.one.data, s.img.im.one.data + 640 * 320);
    KEB_SetLevel(s.c, 0);
    EXPECT_EQ(0, KEB_Eye_Brightening(s.c, &s.img.im, &s.img.im));
    KEB_SetLevel(s.c, 50);
    s.ref.count = 4;  // an outline without eye points
    KFS_FaceInput faces{&s.p.face, nullptr, &s.ref, 1, 0};
    KFS_SetInputImage(s.c, &s.img.im, &faces);
    EXPECT_EQ(0, KEB_Eye_Brightening(s.c, &s.img.im, &s.img.im));
    EXPECT_EQ(0, std::memcmp(before.data(), s.img.im.one.data, before.size()));
    EXPECT_EQ(-2, KEB_Eye_Brightening(nullptr, &s.img.im, &s.img.im));
    EXPECT_EQ(-2, KEB_SetLevel(nullptr, 1));
  }
  {
    // A face box reaching past the image on the left and the bottom is cut to the image.
    EyeScene s(KFS_LAYOUT_YUYV, 1);
    s.p.face = {-40, 50, 260, 400};
    KFS_FaceInput faces{&s.p.face, nullptr, &s.ref, 1, 0};
    KFS_SetInputImage(s.c, &s.img.im, &faces);
    EXPECT_EQ(0, KEB_Eye_Brightening(s.c, &s.img.im, &s.img.im));
  }
  {
    // An eye centre outside its face rectangle.
    EyeScene s(KFS_LAYOUT_YUYV, 1);
    s.p.face = {150, 150, 300, 300};
    KFS_FaceInput faces{&s.p.face, nullptr, &s.ref, 1, 0};
    KFS_SetInputImage(s.c, &s.img.im, &faces);
    EXPECT_EQ(-3, KEB_Eye_Brightening(s.c, &s.img.im, &s.img.im));
  }
}

}  // namespace
