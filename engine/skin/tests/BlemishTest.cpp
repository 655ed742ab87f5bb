#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/skin/BlemishDetect.h"
#include "engine/skin/BlemishRemove.h"
#include "engine/skin/SkinContext.h"
#include "engine/skin/tests/SkinTestUtil.h"

namespace {

TEST(BlemishTables, ShapeTemplatesAndCodes) {
  EXPECT_EQ(KDB_ShapeFactor(5, 5), 65503);
  EXPECT_EQ(KDB_ShapeFactor(10, 5), 38708);
  EXPECT_EQ(KDB_ShapeFactor(1, 40), 0);
  uint8_t t[21 * 21];
  ASSERT_TRUE(KDB_SpotTemplate(11, t));
  EXPECT_EQ(t[5 * 11 + 5], 0);
  EXPECT_EQ(t[5 * 11 + 4], 11);
  EXPECT_EQ(t[0], 30);
  ASSERT_TRUE(KDB_SpotTemplate(21, t));
  EXPECT_EQ(t[10 * 21 + 6], 38);
  EXPECT_FALSE(KDB_SpotTemplate(9, t));
  struct {
    uint32_t layout, code;
  } codes[] = {{KFS_LAYOUT_I444, 14},          {KFS_LAYOUT_YUYV, 6},  {KFS_LAYOUT_UYVY, 7},
               {KFS_LAYOUT_Y1VY0U, 13},        {KFS_LAYOUT_I422, 9},  {KFS_LAYOUT_NV16, 11},
               {KFS_LAYOUT_I420, 10},          {KFS_LAYOUT_NV12, 12}, {KFS_LAYOUT_NV21, 15},
               {KFS_LAYOUT_YUV24, 0xFFFFFFFFu}};
  for (auto c : codes) EXPECT_EQ(KDB_ToPatchwellFormat(c.layout), c.code);
}

TEST(BlemishGeometry, CloneSourcesStartOnAWholePairInsideTheView) {
  struct Case {
    int32_t start, length, size, want;
  } cases[] = {
      {8, 4, 64, 8},    // inside: as given
      {60, 8, 64, 54},  // past the far edge: kept a pixel clear of it (55), then on a pair (54)
      {60, 8, 67, 58},  // an odd view: 58 is clear and even already
      {-4, 8, 64, 0},   // before the near edge
      {4, 80, 64, 0},   // longer than the view
  };
  for (const Case& c : cases) {
    const int32_t got = KDB_CloneSourceStart(c.start, c.length, c.size);
    EXPECT_EQ(got, c.want) << c.start << " " << c.length << " " << c.size;
    EXPECT_EQ(got % 2, 0);
  }
}

TEST(BlemishGeometry, BoxOrientationAndEllipse) {
  const KFS_Rect b = KDB_GrowFaceBox(KFS_Rect{100, 100, 300, 300}, 1000, 1000, 2);
  EXPECT_EQ(b.left, 80);
  EXPECT_EQ(b.top, 80);
  EXPECT_EQ(b.right, 320);
  EXPECT_EQ(b.bottom, 320);
  const KFS_Rect edge = KDB_GrowFaceBox(KFS_Rect{0, 0, 200, 200}, 210, 205, 2);
  EXPECT_EQ(edge.right, 210);
  EXPECT_EQ(edge.bottom, 205);
  KDB_FaceFeatures f{};
  f.f[0] = {10, 50}, f.f[1] = {30, 50}, f.f[2] = {60, 50}, f.f[3] = {80, 50};
  EXPECT_EQ(KDB_FaceOrientation(f), KDB_UPRIGHT);
  std::swap(f.f[0], f.f[2]), std::swap(f.f[1], f.f[3]);
  EXPECT_EQ(KDB_FaceOrientation(f), KDB_UPSIDE_DOWN);
  f.f[0] = {50, 10}, f.f[1] = {50, 30}, f.f[2] = {50, 60}, f.f[3] = {50, 80};
  EXPECT_EQ(KDB_FaceOrientation(f), KDB_TURNED_A);
  std::swap(f.f[0], f.f[2]), std::swap(f.f[1], f.f[3]);
  EXPECT_EQ(KDB_FaceOrientation(f), KDB_TURNED_B);
  // An ellipse of one point (no length to divide by) marks its centre only.
  std::vector<uint8_t> plane(20 * 20, 255);
  KDB_FillEllipse(plane.data(), 20, 20, 20, {7, 7}, {7, 7}, {7, 7}, {7, 7}, 0);
  EXPECT_EQ(plane[7 * 20 + 7], 0);
  EXPECT_EQ(std::count(plane.begin(), plane.end(), 0), 1);
  // A circle: the disc of its radius.
  KDB_FillEllipse(plane.data(), 20, 20, 20, {4, 10}, {10, 4}, {16, 10}, {10, 16}, 0);
  EXPECT_EQ(plane[10 * 20 + 10], 0);
  EXPECT_EQ(plane[10 * 20 + 4], 0);
  EXPECT_EQ(plane[4 * 20 + 4], 255);
}

TEST(BlemishGrow, RegionsAreCutAtTheCapacity) {
  std::vector<uint8_t> p(10 * 10, 7);
  std::vector<KVX_Point> pts(200);
  KDB_Box box;
  const int32_t n = KDB_GrowRegion(p.data(), 10, 10, 10, pts.data(), 16, 7, 9, &box, 0, 0);
  EXPECT_LE(n, 16);
  EXPECT_GT(n, 4);
  EXPECT_EQ(std::count(p.begin(), p.end(), 9), n);
  EXPECT_GT(std::count(p.begin(), p.end(), 7), 0);  // left for a later seed
  std::vector<uint8_t> q(10 * 10, 7);
  EXPECT_EQ(KDB_GrowRegion(q.data(), 10, 10, 10, pts.data(), 200, 7, 9, &box, 3, 3), 100);
  EXPECT_EQ(box.minX, 0);
  EXPECT_EQ(box.maxY, 9);
}

// A work region with one dark spot on flat skin, at a dark and at a bright skin tone (the window sums of
// the bright one pass 2^31 in the spot match unless it is formed in 64 bits).
// The row form of the derivatives equals the pixel-by-pixel one in every output and in the sums:
// sizes with no inner pixel, a single inner row or column, odd widths, pitches past the width,
// random luma and the extremes (0 / 255 stripes, the largest magnitudes).
TEST(BlemishDetect, SobelRowsMatchPlain) {
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
  };
  struct Case {
    int32_t w, h, pattern;  // 0 random, 1 vertical stripes, 2 checkerboard
  };
  const Case cases[] = {{1, 1, 0},  {2, 5, 0},   {3, 3, 1},   {5, 2, 0},  {3, 9, 2},
                        {17, 4, 0}, {33, 21, 1}, {64, 30, 2}, {61, 47, 0}};
  for (const Case& c : cases) {
    const int32_t lp = c.w + 5, gp = c.w + 3;
    std::vector<uint8_t> luma(size_t(lp) * c.h);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < lp; ++x)
        luma[size_t(y) * lp + x] = c.pattern == 0   ? uint8_t(next())
                                   : c.pattern == 1 ? uint8_t(x % 2 ? 255 : 0)
                                                    : uint8_t((x + y) % 2 ? 255 : 0);
    const size_t n = size_t(c.w) * c.h;
    std::vector<int16_t> gx(n, 99), gy(n, 99), px(n, 77), py(n, 77);
    std::vector<uint16_t> grad(size_t(gp) * c.h, 5), pg(size_t(gp) * c.h, 5);
    int64_t sum = -1, psum = -2;
    int32_t top = -1, ptop = -2;
    KDB_Sobel(luma.data(), lp, c.w, c.h, gx.data(), gy.data(), grad.data(), gp, &sum, &top, false);
    KDB_Sobel(luma.data(), lp, c.w, c.h, px.data(), py.data(), pg.data(), gp, &psum, &ptop, true);
    EXPECT_EQ(gx, px) << c.w << " x " << c.h;
    EXPECT_EQ(gy, py) << c.w << " x " << c.h;
    EXPECT_EQ(grad, pg) << c.w << " x " << c.h;
    EXPECT_EQ(sum, psum) << c.w << " x " << c.h;
    EXPECT_EQ(top, ptop) << c.w << " x " << c.h;
  }
}

TEST(BlemishDetect, FindsASpotOnFlatSkin) {
  for (int32_t skin : {120, 225}) {
    const int32_t w = 80, h = 80, p = Align4(w);
    std::vector<uint8_t> luma(p * h, static_cast<uint8_t>(skin)), mask(p * h, 255), map(p * h, 0);
    std::vector<uint16_t> grad(p * h);
    for (int32_t y = 39; y <= 41; ++y)
      for (int32_t x = 39; x <= 41; ++x) luma[y * p + x] = static_cast<uint8_t>(skin - 60);
    KDB_DetectParams prm{50, KDB_UPRIGHT, nullptr};
    ASSERT_EQ(
        KDB_DetectBlemishes(nullptr, luma.data(), p, mask.data(), p, map.data(), grad.data(), p, w, h, &prm),
        0);
    EXPECT_EQ(map[40 * p + 40], KDB_BLEMISH) << skin;
    EXPECT_EQ(map[10 * p + 10], KDB_CLEAN);
    EXPECT_EQ(std::count(map.begin(), map.end(), KDB_BLEMISH),
              std::count(map.begin() + 30 * p, map.begin() + 51 * p, KDB_BLEMISH));
    // Flat skin: no blemish at all, only 0 and 255.
    std::vector<uint8_t> flat(p * h, static_cast<uint8_t>(skin));
    ASSERT_EQ(
        KDB_DetectBlemishes(nullptr, flat.data(), p, mask.data(), p, map.data(), grad.data(), p, w, h, &prm),
        0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) ASSERT_TRUE(map[y * p + x] == 0 || map[y * p + x] == 255);
  }
}

// A synthetic face of 240 pixels with dark spots on its cheeks and forehead.
struct SpotScene {
  TestManager mm{1 << 24};
  Portrait p;
  OwnedImage img;
  KFS_SkinContext* c = nullptr;
  KVX_OutlineRef ref{};
  static constexpr int32_t kSpots[4][2] = {{150, 230}, {250, 235}, {200, 130}, {165, 280}};
  explicit SpotScene(uint32_t layout) : p(MakePortrait(400, 420, 200, 210, 120, 160)), img(layout, 400, 420) {
    img.Fill([&](int32_t x, int32_t y) {
      for (auto& s : kSpots) {
        const int32_t dx = x - s[0], dy = y - s[1];
        if (dx * dx + dy * dy <= 9) return (110 << 16) | (112 << 8) | 160;
      }
      return PortraitColour(p, x, y);
    });
    KFS_Init(mm.mgr, 0, &c);
    ref = KVX_OutlineRef{p.outline.data(), 95};
    KFS_FaceInput faces{&p.face, nullptr, &ref, 1, 0};
    KFS_SetInputImage(c, &img.im, &faces);
  }
  ~SpotScene() { KFS_Release(c); }
};

TEST(Deblemish, CoversSpotsWithSkin) {
  for (uint32_t layout : {KFS_LAYOUT_YUYV, KFS_LAYOUT_I420}) {
    SpotScene s(layout);
    ASSERT_EQ(KDB_Deblemish(s.c, &s.img.im, &s.img.im, nullptr, 0), 0);
    int32_t fixed = 0;
    for (auto& sp : SpotScene::kSpots) fixed += (KFS_ImageGetPixel(&s.img.im, sp[0], sp[1]) >> 16) > 150;
    EXPECT_GE(fixed, 3) << std::hex << layout;
    // Skin away from the spots keeps its colour.
    EXPECT_NEAR(KFS_ImageGetPixel(&s.img.im, 200, 180) >> 16, kSkinYuv >> 16, 2);
  }
}

TEST(Deblemish, ChecksAndSkippedFaces) {
  SpotScene s(KFS_LAYOUT_YUYV);
  KFS_Image other = s.img.im;
  other.width = 100;
  EXPECT_EQ(KDB_Deblemish(nullptr, &s.img.im, &s.img.im, nullptr, 0), KFS_ERR_LAYOUT);
  EXPECT_EQ(KDB_Deblemish(s.c, &s.img.im, nullptr, nullptr, 0), KFS_ERR_NULL_TARGET);
  EXPECT_EQ(KDB_Deblemish(s.c, &s.img.im, &other, nullptr, 0), KFS_ERR_SIZE);
  KVX_Point four[4] = {{150, 160}, {250, 160}, {160, 290}, {240, 290}};
  KVX_OutlineRef r4{four, 4};
  KFS_FaceInput f4{&s.p.face, nullptr, &r4, 1, 0};
  KFS_SetInputImage(s.c, &s.img.im, &f4);
  EXPECT_EQ(KDB_Deblemish(s.c, &s.img.im, &s.img.im, nullptr, 0), KFS_ERR_OUTLINE_COUNT);
  KFS_FaceInput none{&s.p.face, nullptr, nullptr, 1, 0};
  KFS_SetInputImage(s.c, &s.img.im, &none);
  EXPECT_EQ(KDB_Deblemish(s.c, &s.img.im, &s.img.im, nullptr, 0), KFS_ERR_NO_OUTLINES);
  // A face of 150 x 150 pixels or less is left alone.
  KFS_Rect small{120, 120, 270, 270};
  KFS_FaceInput fs{&small, nullptr, &s.ref, 1, 0};
  KFS_SetInputImage(s.c, &s.img.im, &fs);
  std::vector<uint8_t> before(s.img.im.one.data, s.img.im.one.data + 800 * 420);
  ASSERT_EQ(KDB_Deblemish(s.c, &s.img.im, &s.img.im, nullptr, 0), 0);
  EXPECT_EQ(std::memcmp(before.data(), s.img.im.one.data, before.size()), 0);
}

}  // namespace
