#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

#include "engine/skin/SkinContext.h"
#include "engine/skin/SkinSoften.h"
#include "engine/skin/SoftenKeep.h"
#include "engine/skin/tests/SkinTestUtil.h"

namespace {

TEST(SoftenParams, LevelsAndSelectors) {
  struct Case {
    int32_t level, e, g, b;
  } cases[] = {
      {25, 128, 256, 263}, {50, 256, 256, 271}, {75, 256, 576, 279}, {100, 256, 1024, 286}, {0, 0, 256, 256}};
  for (const Case& c : cases) {
    KSS_LevelParams p{};
    KSS_FillLevelParams(&p, 5, c.level, 0x103);
    EXPECT_EQ(c.e * 50 / 100, p.lumaAmount[0]) << c.level;
    EXPECT_EQ(c.e * 70 / 100, p.lumaAmount[1]) << c.level;
    EXPECT_EQ(c.e * 80 / 100, p.chromaAmount[1]) << c.level;
    EXPECT_EQ(c.e, p.lumaAmount[4]) << c.level;
    EXPECT_EQ(c.g, p.lumaGain[3]) << c.level;
    EXPECT_EQ(c.b, p.lumaBand[4]) << c.level;
    EXPECT_EQ(256, p.chromaBand[0]) << c.level;
  }
  struct Sel {
    int32_t mode, levels;
    uint32_t luma, chroma;
  } sels[] = {{0x103, 5, 0x10101014u, 0x10101014u}, {2, 6, 0x10101414u, 0x10101414u},
              {1, 4, 0x14141400u, 0x14141400u},     {0, 4, 0x14141900u, 0x14140000u},
              {0, 3, 0x14141900u, 0x14141400u},     {0x103, 2, 0x10101014u, 0x10101010u}};
  for (const Sel& s : sels) {
    KSS_LevelParams p{};
    KSS_FillLevelParams(&p, s.levels, 50, s.mode);
    EXPECT_EQ(s.luma, p.lumaSelectors) << s.mode << " " << s.levels;
    EXPECT_EQ(s.chroma, p.chromaSelectors) << s.mode << " " << s.levels;
  }
}

TEST(SoftenParams, BrightnessWeightsAndThePlaneScale) {
  const int32_t y[] = {0, 63, 64, 79, 80, 95, 96, 143, 144, 255};
  const int32_t w[] = {1, 4, 5, 8, 9, 16, 17, 64, 64, 64};
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(w[i], KSS_BrightnessWeight(y[i])) << y[i];
  uint8_t s[4] = {0x80, 0x7F, 0xFF, 0x10};  // -128, 127, -1, 16
  EXPECT_EQ(0, KFS_PlaneScale(s, 4, KFS_PLANE_S8, s, 4, KFS_PLANE_S8, 4, 1, 271));
  EXPECT_EQ(-128, static_cast<int8_t>(s[0]));
  EXPECT_EQ(127, static_cast<int8_t>(s[1]));
  EXPECT_EQ(-1, static_cast<int8_t>(s[2]));  // (271 * -1 + 128) >> 8
  EXPECT_EQ(17, s[3]);
  // Rows of every sample value (sixteen at a time and the part vector after them), into another plane
  // and in place, against the per-sample rule; gains that clamp both ways and one past 16 bits.
  for (const int32_t format : {KFS_PLANE_U8, KFS_PLANE_S8})
    for (const int32_t gain : {271, 40, -300, 1000, 70000}) {
      constexpr int32_t kW = 263, kH = 3;
      std::vector<uint8_t> in(kW * kH), out(kW * kH, 0);
      for (int32_t i = 0; i < kW * kH; ++i) in[i] = static_cast<uint8_t>(i * 7);
      ASSERT_EQ(0, KFS_PlaneScale(in.data(), kW, format, out.data(), kW, format, kW - 2, kH, gain));
      std::vector<uint8_t> same = in;
      ASSERT_EQ(0, KFS_PlaneScale(same.data(), kW, format, same.data(), kW, format, kW - 2, kH, gain));
      for (int32_t i = 0; i < kW * kH; ++i) {
        int32_t want = 0;
        if (i % kW >= kW - 2)
          want = 0;
        else if (format == KFS_PLANE_U8)
          want = std::clamp((gain * in[i] + 128) >> 8, 0, 255);
        else
          want = static_cast<uint8_t>(std::clamp((gain * static_cast<int8_t>(in[i]) + 128) >> 8, -128, 127));
        ASSERT_EQ(want, out[i]) << format << " gain " << gain << " at " << i;
        ASSERT_EQ(i % kW >= kW - 2 ? in[i] : want, same[i]) << format << " gain " << gain << " at " << i;
      }
    }
  EXPECT_EQ(-701, KFS_PlaneScale(s, 4, KFS_PLANE_S8, s, 4, KFS_PLANE_U8, 4, 1, 300));
  EXPECT_EQ(-701, KFS_PlaneScale(s, 4, KFS_PLANE_U16, s, 4, KFS_PLANE_U16, 2, 1, 300));
}

TEST(SoftenParams, WeightMapFromMaskAndBrightness) {
  // Coarse luma plane 12 x 12 with margins 8, bright except one dark column; band mask 6 x 4.
  std::vector<uint8_t> luma(28 * 28, 200);
  for (int32_t r = 0; r < 28; ++r) luma[r * 28 + 8 + 4] = 40;
  KFS_Plane c{};
  c.data = luma.data(), c.format = KFS_PLANE_U8, c.width = c.height = c.pitch = 28;
  c.marginLeft = c.marginTop = c.marginRight = c.marginBottom = 8;
  std::vector<uint8_t> mask(16 * 16, 0);
  for (int32_t yy = 4; yy < 8; ++yy)
    for (int32_t xx = 2; xx < 8; ++xx) mask[yy * 16 + xx] = 254;
  KFS_SkinMask m{mask.data(), 16, 16, 16, {2, 4, 8, 8}};
  std::vector<uint8_t> map(16 * 12, 0);
  KFS_SmoothWeights w{map.data(), 14, 12, 16, 4, 4, 4, 4, 1, 1};
  for (int32_t gain : {256, 1024}) {
    KSS_BuildWeights(&c, 2, &m, gain, &w);
    EXPECT_EQ(gain == 256 ? 63 : 254, map[(4 + 1) * 16 + 4 + 0]);  // mask (2, 5): bright
    EXPECT_EQ((gain * 3 * 254) >> 16, map[(4 + 1) * 16 + 4 + 2]);  // mask (4, 5): luma column 4 is dark
    EXPECT_EQ(0, map[(4 - 1) * 16 + 4]);                           // above the band: mask 0
  }
}

TEST(SoftenComponents, FloodFindsEachRegionAndClearsItsMarks) {
  TestManager mm(1 << 20);
  KFS_SkinMask m{};
  ASSERT_EQ(0, KFS_MaskAlloc(mm.mgr, &m, 40, 30));
  KFS_MaskFill(&m, 0);
  for (int32_t y = 2; y < 10; ++y)
    for (int32_t x = 3; x < 12; ++x) KFS_MaskRow(&m, y)[x] = 200;
  for (int32_t y = 15; y < 28; ++y) KFS_MaskRow(&m, y)[30] = 100;  // a thin vertical line
  KFS_MaskUpdateBounds(&m);
  KFS_SkinMask comp{};
  ASSERT_EQ(0, KFS_MaskAlloc(mm.mgr, &comp, 41, 31));
  comp.width = 40, comp.height = 30;
  int32_t start = m.rect.top, sum = 0;
  ASSERT_EQ(72, KFS_MaskNextComponent(mm.mgr, &m, &comp, &start, &sum));
  EXPECT_EQ(72 * 200, sum);
  EXPECT_EQ(3, comp.rect.left);
  EXPECT_EQ(12, comp.rect.right);
  EXPECT_EQ(0, KFS_MaskRow(&comp, 20)[30]);
  ASSERT_EQ(13, KFS_MaskNextComponent(mm.mgr, &m, &comp, &start, &sum));
  EXPECT_EQ(30, comp.rect.left);
  EXPECT_EQ(15, comp.rect.top);
  EXPECT_EQ(31, comp.rect.right);
  EXPECT_EQ(28, comp.rect.bottom);
  EXPECT_EQ(0, KFS_MaskRow(&comp, 5)[5]);
  EXPECT_EQ(0, KFS_MaskNextComponent(mm.mgr, &m, &comp, &start, &sum));
  EXPECT_EQ(201, KFS_MaskRow(&m, 5)[5]);  // marked
  KFS_MaskClearMarks(&m);
  EXPECT_EQ(200, KFS_MaskRow(&m, 5)[5]);
  KFS_FreeBuffer(mm.mgr, &comp.pixels);
  KFS_FreeBuffer(mm.mgr, &m.pixels);
  EXPECT_EQ(0u, mm.InUse());
}

TEST(SoftenComponents, BandsSplitATallComponentIntoConsecutiveRows) {
  std::vector<uint8_t> px(64 * 64, 0);
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 10; x < 50; ++x) px[y * 64 + x] = (y == 20) ? 0 : 254;  // row 20 empty
  KFS_SkinMask c{px.data(), 64, 64, 64, {10, 0, 50, 60}};
  KSS_LevelParams p{};
  KSS_FillLevelParams(&p, 6, 50, 0x103);
  p.chromaLevels = 6;
  // At 32 image pixels per mask pixel a band holds only a few rows of this component.
  KFS_Rect band{10, 0, 50, 0};
  int32_t next = 0, bands = 0;
  while (KSS_NextBand(&c, &band, &p, 32, 32, KFS_LAYOUT_I444)) {
    EXPECT_EQ(next == 20 ? 21 : next, band.top == 20 ? 21 : band.top);
    EXPECT_GT(band.bottom, band.top);
    EXPECT_LE(KSS_EstimateBandMemory((band.right - band.left) * 32, (band.bottom - band.top) * 32, 6, 6, 32,
                                     32, p.lumaSelectors, p.chromaSelectors, KFS_LAYOUT_I444) +
                  KSS_BAND_SLACK,
              KSS_BAND_BUDGET);
    next = band.bottom, band.top = band.bottom, ++bands;
  }
  EXPECT_EQ(60, next);
  EXPECT_GT(bands, 1);
  // A first row too large for the budget still forms a band of one row.
  KFS_Rect one{10, 0, 50, 0};
  ASSERT_EQ(1, KSS_NextBand(&c, &one, &p, 400, 400, KFS_LAYOUT_I444));
  EXPECT_EQ(1, one.bottom - one.top);
}

// A synthetic portrait whose skin carries fine noise.
struct SoftScene {
  TestManager mm{1 << 25};
  Portrait p;
  OwnedImage img;
  KFS_SkinContext* c = nullptr;
  KVX_OutlineRef ref{};
  static int32_t Grain(int32_t x, int32_t y) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
    return static_cast<int32_t>(h % 13) - 6;
  }
  // k: the face's size as a multiple of 80 x 110 half sizes; featureGrain: the eyes and the lips carry
  // the grain too.
  explicit SoftScene(uint32_t layout, int32_t w = 320, int32_t h = 320, int32_t k = 1,
                     bool featureGrain = false)
      : p(MakePortrait(w, h, w / 2, h / 2, 80 * k, 110 * k)), img(layout, w, h), k(k) {
    img.Fill([&](int32_t x, int32_t y) {
      const int32_t col = PortraitColour(p, x, y);
      if (col != kSkinYuv && !(featureGrain && col != kBackYuv)) return col;
      return (((col >> 16) + Grain(x, y)) << 16) | (col & 0xFFFF);
    });
    KFS_Init(mm.mgr, KFS_FLAG_WHOLE_IMAGE, &c);
    ref = KVX_OutlineRef{p.outline.data(), 95};
    KFS_FaceInput faces{&p.face, nullptr, &ref, 1, 0};
    KFS_SetInputImage(c, &img.im, &faces);
  }
  ~SoftScene() { KFS_Release(c); }
  int32_t k;
  // Mean absolute deviation of the skin luma from 170 over a patch of the cheek.
  int32_t CheekGrain() const {
    int32_t s = 0;
    for (int32_t y = p.height / 2 - 10 * k; y < p.height / 2 + 20 * k; ++y)
      for (int32_t x = p.width / 2 - 50 * k; x < p.width / 2 - 20 * k; ++x)
        s += std::abs((KFS_ImageGetPixel(&img.im, x, y) >> 16) - 170);
    return s;
  }
};

TEST(SkinSoften, SmoothsTheSkinInEveryLayout) {
  for (uint32_t layout : {KFS_LAYOUT_YUYV, KFS_LAYOUT_NV12, KFS_LAYOUT_I444}) {
    SoftScene s(layout);
    const int32_t before = s.CheekGrain();
    const int32_t corner = KFS_ImageGetPixel(&s.img.im, 5, 5);
    ASSERT_EQ(0, KSS_SkinSoften(s.c, &s.img.im, &s.img.im)) << std::hex << layout;
    // The grain falls, but not under the share the default level keeps of the finest texture.
    EXPECT_LT(s.CheekGrain(), before) << std::hex << layout;
    EXPECT_GT(s.CheekGrain() * 1000, before * (KSS_FineKeep(50) - 150)) << std::hex << layout;
    EXPECT_EQ(corner, KFS_ImageGetPixel(&s.img.im, 5, 5));  // far outside the skin's rectangle
    // The dark eye keeps its edge against the skin.
    EXPECT_LT(KFS_ImageGetPixel(&s.img.im, 160 - 36, 160 - 27) >> 16, 80) << std::hex << layout;
    for (int32_t y = 0; y < s.c->mask.height; ++y)
      for (int32_t x = 0; x < s.c->mask.width; ++x) ASSERT_EQ(0, KFS_MaskRow(&s.c->mask, y)[x] & 1);
    EXPECT_GT(s.mm.InUse(), 0u);  // the context's own blocks
  }
}

TEST(SkinSoften, ModeZeroKeepsChromaAndLevelsOfZeroOrBelowDoNothing) {
  {
    SoftScene s(KFS_LAYOUT_I444);
    // Chroma grain on the skin: mode 0 must leave every chroma sample as it was.
    for (int32_t y = 0; y < 320; ++y)
      for (int32_t x = 0; x < 320; ++x)
        s.img.im.pl.plane[1][y * s.img.im.pl.pitch[1] + x] =
            static_cast<uint8_t>(110 + SoftScene::Grain(y, x));
    std::vector<uint8_t> u(s.img.im.pl.plane[1], s.img.im.pl.plane[1] + s.img.im.pl.pitch[1] * 320);
    KSS_SetMode(s.c, 0);
    ASSERT_EQ(0, KSS_SkinSoften(s.c, &s.img.im, &s.img.im));
    EXPECT_EQ(0, std::memcmp(u.data(), s.img.im.pl.plane[1], u.size()));
  }
  for (int32_t level : {0, -20}) {
    SoftScene s(KFS_LAYOUT_YUYV);
    std::vector<uint8_t> before(s.img.im.one.data, s.img.im.one.data + 640 * 320);
    EXPECT_EQ(50, KSS_SetLevel(s.c, level));
    ASSERT_EQ(0, KSS_SkinSoften(s.c, &s.img.im, &s.img.im));
    EXPECT_EQ(0, std::memcmp(before.data(), s.img.im.one.data, before.size())) << level;
  }
}

TEST(SkinSoften, KeepsTheFeaturesFramesAndTheFinestTextureWhateverTheSize) {
  // The same face at two sizes, grain on the skin, the eyes and the lips, and a dark frame's rim two
  // face-hundredths thick across the cheek below the first eye. A strong level.
  double kept[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t k = i == 0 ? 1 : 3;
    SoftScene s(KFS_LAYOUT_YUYV, 320 * k, 320 * k, k, true);
    const int32_t c = 160 * k, rimY = c - 10 * k, rimH = std::max(2, 2 * k);
    for (int32_t y = rimY; y < rimY + rimH; ++y)
      for (int32_t x = c - 55 * k; x < c - 15 * k; ++x) KFS_ImageSetPixel(&s.img.im, x, y, kDarkYuv);
    const std::vector<uint8_t> before(s.img.im.one.data, s.img.im.one.data + int64_t{640} * k * 320 * k);
    const int32_t grain = s.CheekGrain();
    KSS_SetLevel(s.c, 75);
    ASSERT_EQ(0, KSS_SkinSoften(s.c, &s.img.im, &s.img.im)) << k;
    kept[i] = double(s.CheekGrain()) / grain;
    // Nothing moves inside the eyes and the mouth (the eye ellipses at (+-0.45, -0.25), the mouth at
    // (0, 0.5) of the face's half sizes), nor on the rim.
    int32_t moved = 0;
    auto count = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
          const int64_t at = (int64_t{y} * 320 * k + x) * 2;
          moved += std::abs(s.img.im.one.data[at] - before[static_cast<size_t>(at)]) > 2;
        }
    };
    count(c - 44 * k, c - 30 * k, c - 28 * k, c - 25 * k);  // first eye
    count(c + 28 * k, c - 30 * k, c + 44 * k, c - 25 * k);  // second eye
    EXPECT_EQ(moved, 0) << "eyes " << k;
    count(c - 20 * k, c + 52 * k, c + 20 * k, c + 58 * k);  // lips
    EXPECT_EQ(moved, 0) << "lips " << k;
    // The rim stays as dark as it was, within a few levels.
    int32_t lifted = 0;
    for (int32_t y = rimY; y < rimY + rimH; ++y)
      for (int32_t x = c - 50 * k; x < c - 20 * k; ++x)
        lifted += (KFS_ImageGetPixel(&s.img.im, x, y) >> 16) > 40 + 8;
    EXPECT_EQ(lifted, 0) << "rim " << k;
    EXPECT_GT(s.CheekGrain(), 0);
  }
  // The skin keeps at least the level's share of its grain, at either size alike.
  EXPECT_GT(kept[0] * 1000, KSS_FineKeep(75) - 60);
  EXPECT_GT(kept[1] * 1000, KSS_FineKeep(75) - 60);
  EXPECT_LT(kept[0], 1.0);
  EXPECT_NEAR(kept[0], kept[1], 0.05);
}

TEST(SkinSoften, EntryChecks) {
  SoftScene s(KFS_LAYOUT_YUYV);
  OwnedImage other(KFS_LAYOUT_YUYV, 318, 320), nv(KFS_LAYOUT_NV12, 320, 320);
  EXPECT_EQ(-2, KSS_SkinSoften(nullptr, &s.img.im, &s.img.im));
  EXPECT_EQ(-2, KSS_SetMode(nullptr, 3));
  EXPECT_EQ(-102, KSS_SkinSoften(s.c, &s.img.im, &other.im));
  EXPECT_EQ(-101, KSS_SkinSoften(s.c, &s.img.im, &nv.im));
  EXPECT_EQ(0x103, KSS_SetMode(s.c, 2));
  // No faces outside whole-image mode: the mask's code is passed on.
  KFS_SkinContext* face = nullptr;
  ASSERT_EQ(0, KFS_Init(s.mm.mgr, 0, &face));
  KFS_FaceInput none{nullptr, nullptr, nullptr, 0, 0};
  KFS_SetInputImage(face, &s.img.im, &none);
  EXPECT_EQ(-905, KSS_SkinSoften(face, &s.img.im, &s.img.im));
  KFS_Release(face);
}

TEST(SkinSoften, OddImageSizesKeepTheirLastColumnAndRow) {
  SoftScene s(KFS_LAYOUT_I444, 321, 321);
  const int32_t lastCol = KFS_ImageGetPixel(&s.img.im, 320, 160),
                lastRow = KFS_ImageGetPixel(&s.img.im, 160, 320);
  ASSERT_EQ(0, KSS_SkinSoften(s.c, &s.img.im, &s.img.im));
  EXPECT_EQ(lastCol, KFS_ImageGetPixel(&s.img.im, 320, 160));
  EXPECT_EQ(lastRow, KFS_ImageGetPixel(&s.img.im, 160, 320));
}

}  // namespace
