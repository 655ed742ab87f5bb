#include "engine/skin/Complexion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/skin/SkinContext.h"
#include "engine/skin/SkinLab.h"
#include "engine/skin/SkinMend.h"
#include "engine/skin/tests/SkinTestUtil.h"

namespace {

TEST(ComplexionStrength, LevelsToStrengths) {
  struct {
    int32_t level, c, e;
  } cases[] = {{0, 0, 0},    {1, 1, 0},      {15, 28, 0},     {16, 30, 21}, {30, 57, 23},
               {50, 96, 30}, {100, 192, 60}, {200, 256, 180}, {-50, -96, 0}};
  for (auto c : cases) {
    EXPECT_EQ(KFS_BrightStrength(c.level), c.c) << c.level;
    EXPECT_EQ(KFS_FoundationStrength(c.level), c.e) << c.level;
  }
  EXPECT_EQ(KFS_FoundationYuv(0xABD7EF), (217 << 16) | (102 << 8) | 144);
}

TEST(ToneCurve, QuotedCurves) {
  std::vector<int32_t> t(256);
  const int32_t a[2] = {0, 0}, b[2] = {120, 120}, c[2] = {255, 255};
  ASSERT_EQ(KFS_BuildToneCurve(nullptr, a, b, c, t.data()), 0);
  for (int32_t i = 0; i < 255; ++i) ASSERT_EQ(t[i], i) << i;
  EXPECT_EQ(t[255], 254);
  // The blue-pull curve of skin mend.
  const int32_t m1[2] = {25, 255}, m2[2] = {50, 255};
  ASSERT_EQ(KFS_BuildToneCurve(nullptr, a, m1, m2, t.data()), 0);
  EXPECT_EQ(t[0], 4);
  EXPECT_EQ(t[25], 193);
  EXPECT_EQ(t[40], 246);
  EXPECT_EQ(t[48], 255);
  EXPECT_EQ(t[49], 255);
  EXPECT_EQ(KFS_BuildToneCurve(nullptr, a, m1, m2, nullptr), KFS_ERR_ARGUMENT);
}

TEST(LabTables, QuotedEntriesAndRoundTrip) {
  const KFS_LabTables& t = KFS_GetLabTables();
  EXPECT_EQ(t.f[0], 142);
  EXPECT_EQ(t.f[1], 173);
  EXPECT_EQ(t.f[2], 204);
  EXPECT_EQ(t.f[255], 1024);
  EXPECT_EQ(t.lt[141], 0);
  EXPECT_EQ(t.lt[1024], 255);
  const uint16_t first[20] = {141, 141, 149, 149, 157, 157, 165, 165, 172, 172,
                              172, 180, 180, 188, 188, 196, 196, 204, 204, 204};
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(t.fy[i], first[i]);
  EXPECT_EQ(t.fy[255], 1024);
  EXPECT_EQ(t.yl[0], 0);
  EXPECT_EQ(t.yl[255], 1024);
  EXPECT_EQ(t.fi[-656 - KFS_FI_FIRST], -103);
  EXPECT_EQ(t.fi[0 - KFS_FI_FIRST], -18);
  EXPECT_EQ(t.fi[141 - KFS_FI_FIRST], 0);
  EXPECT_EQ(t.fi[1024 - KFS_FI_FIRST], 1024);
  EXPECT_EQ(t.fi[1679 - KFS_FI_FIRST], 4514);
  // Lightness against the CIE formula, and RGB -> Lab -> RGB close to the start.
  for (int32_t r = 0; r < 256; r += 15)
    for (int32_t g = 0; g < 256; g += 15)
      for (int32_t b = 0; b < 256; b += 15) {
        uint8_t l, a, bb, r2, g2, b2;
        KFS_RgbToLab(r, g, b, &l, &a, &bb);
        const double y = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0;
        const double fy = y > 0.008856 ? std::cbrt(y) : 7.787 * y + 16.0 / 116.0;
        EXPECT_NEAR(l, (116 * fy - 16) * 2.55, 3.0);
        KFS_LabToRgb(l, a, bb, &r2, &g2, &b2);
        EXPECT_NEAR(r2, r, 12) << r << "," << g << "," << b;
        EXPECT_NEAR(g2, g, 8) << r << "," << g << "," << b;
        EXPECT_NEAR(b2, b, 14) << r << "," << g << "," << b;
      }
}

// A context whose mask is installed by hand: 255 everywhere, image of w x h.
struct MaskedScene {
  TestManager mm{1 << 22};
  OwnedImage img;
  KFS_SkinContext* c = nullptr;
  std::vector<uint8_t> mask;
  KFS_Rect face;
  MaskedScene(uint32_t layout, int32_t w, int32_t h, uint8_t maskValue = 255)
      : img(layout, w, h), mask(static_cast<size_t>((w / 2) * (h / 2)), maskValue), face{0, 0, w, h} {
    KFS_Init(mm.mgr, 0, &c);
    KFS_FaceInput faces{&face, nullptr, nullptr, 1, 0};
    KFS_SetInputImage(c, &img.im, &faces);
    KFS_MaskView v{w / 2, h / 2, 0, w / 2, mask.data()};
    KFS_SkinMaskSet(c, &v);
  }
  ~MaskedScene() { KFS_Release(c); }
};

TEST(Complexion, WorkedPairInYuv) {
  // U Y0 V Y1, full mask: brightening 30 and foundation 50 toward the default colour.
  MaskedScene s(KFS_LAYOUT_UYVY, 8, 8);
  s.img.Fill([](int32_t, int32_t) { return (100 << 16) | (128 << 8) | 128; });
  ASSERT_EQ(KFS_SkinComplexion(s.c, &s.img.im, &s.img.im), 0);
  EXPECT_EQ(KFS_ImageGetPixel(&s.img.im, 2, 2), (112 << 16) | (122 << 8) | 131);
}

TEST(Complexion, LevelsOffOrEmptyMaskChangeNothing) {
  TestManager mm(1 << 22);
  Portrait p = MakePortrait(64, 64, 32, 32, 20, 26);
  OwnedImage img(KFS_LAYOUT_YUYV, 64, 64);
  img.Fill([&](int32_t x, int32_t y) { return PortraitColour(p, x, y); });
  std::vector<uint8_t> before(img.im.one.data, img.im.one.data + 128 * 64);
  KFS_SkinContext* c = nullptr;
  ASSERT_EQ(KFS_Init(mm.mgr, 0, &c), 0);
  KFS_FaceInput faces{&p.face, nullptr, nullptr, 1, 0};
  ASSERT_EQ(KFS_SetInputImage(c, &img.im, &faces), 0);
  ASSERT_EQ(KFS_SetSkinComplexionLevel(c, 0, 0), 0);
  ASSERT_EQ(KFS_SkinComplexion(c, &img.im, &img.im), 0);
  EXPECT_EQ(c->mask.pixels, nullptr);  // no mask was built
  // -1 keeps a level; negative levels do nothing.
  ASSERT_EQ(KFS_SetSkinComplexionLevel(c, -1, -50), 0);
  EXPECT_EQ(c->brightLevel, 0);
  ASSERT_EQ(KFS_SkinComplexion(c, &img.im, &img.im), 0);
  EXPECT_EQ(std::memcmp(before.data(), img.im.one.data, before.size()), 0);
  // Two records for the same pixels, or no context.
  KFS_Image other = img.im;
  ASSERT_EQ(KFS_SetSkinComplexionLevel(c, 50, 50), 0);
  EXPECT_EQ(KFS_SkinComplexion(c, &img.im, &other), KFS_ERR_ARGUMENT);
  EXPECT_EQ(KFS_SkinComplexion(nullptr, &img.im, &img.im), KFS_ERR_ARGUMENT);
  other.width = 32;
  EXPECT_EQ(KFS_SkinComplexion(c, &img.im, &other), KFS_ERR_SIZE);
  KFS_Release(c);
  EXPECT_EQ(mm.InUse(), 0u);

  MaskedScene z(KFS_LAYOUT_YUYV, 16, 16, 0);
  z.img.Fill([](int32_t, int32_t) { return kSkinYuv; });
  std::vector<uint8_t> zb(z.img.im.one.data, z.img.im.one.data + 32 * 16);
  ASSERT_EQ(KFS_SkinComplexion(z.c, &z.img.im, &z.img.im), 0);
  EXPECT_EQ(std::memcmp(zb.data(), z.img.im.one.data, zb.size()), 0);
}

// Layouts that keep chroma per row give the same result; so do those with chroma per 2x2 block, whose
// even rows keep their chroma.
TEST(Complexion, PairLayoutsAgree) {
  auto colour = [](int32_t x, int32_t y) {
    return ((60 + 7 * x + 3 * y) << 16) | ((100 + (x / 2) % 5) << 8) | (150 - (y / 2) % 7);
  };
  auto run = [&](uint32_t layout, std::vector<int32_t>* out) {
    MaskedScene s(layout, 16, 12);
    for (size_t i = 0; i < s.mask.size(); ++i) s.mask[i] = static_cast<uint8_t>(i * 37);
    KFS_MaskView v{8, 6, 0, 8, s.mask.data()};
    KFS_SkinMaskSet(s.c, &v);
    s.img.Fill(colour);
    ASSERT_EQ(KFS_SkinComplexion(s.c, &s.img.im, &s.img.im), 0);
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 16; ++x) out->push_back(KFS_ImageGetPixel(&s.img.im, x, y));
  };
  std::vector<int32_t> uyvy, y1vy0u, nv16, i422, nv12, nv21, i420;
  run(KFS_LAYOUT_UYVY, &uyvy);
  run(KFS_LAYOUT_Y1VY0U, &y1vy0u);
  run(KFS_LAYOUT_NV16, &nv16);
  run(KFS_LAYOUT_I422, &i422);
  EXPECT_EQ(uyvy, y1vy0u);
  EXPECT_EQ(uyvy, nv16);
  EXPECT_EQ(uyvy, i422);
  run(KFS_LAYOUT_NV12, &nv12);
  run(KFS_LAYOUT_NV21, &nv21);
  run(KFS_LAYOUT_I420, &i420);
  EXPECT_EQ(nv12, nv21);
  EXPECT_EQ(nv12, i420);
  // Luma is the same in both families.
  for (size_t i = 0; i < uyvy.size(); ++i) ASSERT_EQ(uyvy[i] >> 16, nv12[i] >> 16);
}

TEST(Complexion, LabFoundationPullsTowardTheColour) {
  MaskedScene s(KFS_LAYOUT_YUYV, 16, 16);
  const int32_t grey = (120 << 16) | (128 << 8) | 128;
  s.img.Fill([&](int32_t, int32_t) { return grey; });
  ASSERT_EQ(KFS_SetSkinComplexionLevel(s.c, 0, 100), 0);
  ASSERT_EQ(KFS_SkinComplexion(s.c, &s.img.im, &s.img.im), 0);
  const int32_t c = KFS_ImageGetPixel(&s.img.im, 6, 6);
  // Toward the foundation (U 102, V 144): U drops, V rises; its mean channel above 180 lifts the lightness.
  EXPECT_LT((c >> 8) & 0xFF, 128);
  EXPECT_GT(c & 0xFF, 128);
  EXPECT_GT(c >> 16, 120);
  int32_t f = 0, g = 0, am = 0;
  KFS_FoundationTone(KFS_FoundationYuv(0xABD7EF), &f, &g, &am);
  EXPECT_EQ(f, 208);
  EXPECT_EQ(g, 33);
  EXPECT_EQ(am, 256);
  KFS_FoundationTone(0xFF8080, &f, &g, &am);
  EXPECT_EQ(f, 255);
  EXPECT_EQ(am, 70);
  // A colour with a mean channel of 180 or less leaves the lightness alone.
  MaskedScene d(KFS_LAYOUT_YUYV, 16, 16);
  d.img.Fill([&](int32_t, int32_t) { return grey; });
  KFS_SetSkinComplexionLevel(d.c, 0, 100);
  KFS_SetSkinComplexionColor(d.c, 0x6080A0);
  ASSERT_EQ(KFS_SkinComplexion(d.c, &d.img.im, &d.img.im), 0);
  EXPECT_NEAR(KFS_ImageGetPixel(&d.img.im, 6, 6) >> 16, 120, 4);
}

TEST(Complexion, BrighteningKeepsTheSkinsSaturation) {
  // A ruddy skin brightened at level 50 without foundation: lighter, and as saturated as before (the
  // chroma grows with the luma; kept alone it greyed the skin by about a tenth), in the L*a*b* kernel
  // of Y0 U Y1 V, a pair kernel and the generic one.
  auto saturation = [](int32_t yuv) {
    int32_t rgb = 0;
    KFS_YuvToRgb(yuv, &rgb);
    const int32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const int32_t hi = std::max({r, g, b}), lo = std::min({r, g, b});
    return hi > 0 ? double(hi - lo) / hi : 0.0;
  };
  const int32_t skin = (120 << 16) | (108 << 8) | 162;
  for (uint32_t layout : {KFS_LAYOUT_YUYV, KFS_LAYOUT_UYVY, KFS_LAYOUT_I444}) {
    SCOPED_TRACE(layout);
    MaskedScene s(layout, 16, 16);
    s.img.Fill([&](int32_t, int32_t) { return skin; });
    ASSERT_EQ(KFS_SetSkinComplexionLevel(s.c, 50, 0), 0);
    ASSERT_EQ(KFS_SkinComplexion(s.c, &s.img.im, &s.img.im), 0);
    const int32_t after = KFS_ImageGetPixel(&s.img.im, 6, 6);
    EXPECT_GT(after >> 16, (skin >> 16) + 20);
    EXPECT_NEAR(saturation(after), saturation(skin), 0.02);
  }
}

TEST(Complexion, OddLastColumnIsNotTouched) {
  MaskedScene s(KFS_LAYOUT_I444, 15, 9);
  s.img.Fill([](int32_t, int32_t) { return (100 << 16) | (128 << 8) | 128; });
  ASSERT_EQ(KFS_SkinComplexion(s.c, &s.img.im, &s.img.im), 0);
  EXPECT_EQ(KFS_ImageGetPixel(&s.img.im, 14, 3), (100 << 16) | (128 << 8) | 128);
  EXPECT_EQ(KFS_ImageGetPixel(&s.img.im, 3, 8), (100 << 16) | (128 << 8) | 128);
  // The generic kernel works per pixel with the same arithmetic as the pair kernels on a full mask.
  EXPECT_EQ(KFS_ImageGetPixel(&s.img.im, 4, 4), (112 << 16) | (122 << 8) | 131);
}

TEST(SkinMend, PullsBlueTowardGreen) {
  MaskedScene s(KFS_LAYOUT_YUYV, 16, 8);
  // A bluish skin tone; pixel 5 of each row has luma 0.
  s.img.Fill([](int32_t x, int32_t) {
    return x == 5 ? (0 << 16) | (140 << 8) | 120 : (150 << 16) | (140 << 8) | 120;
  });
  std::vector<uint8_t> before(s.img.im.one.data, s.img.im.one.data + 32 * 8);
  // Fresh from KFS_Init the level is 0: nothing changes.
  ASSERT_EQ(KSM_SkinMend(s.c, &s.img.im, &s.img.im), 0);
  EXPECT_EQ(std::memcmp(before.data(), s.img.im.one.data, before.size()), 0);
  ASSERT_EQ(KSM_SetLevel(s.c, 50), 0);
  ASSERT_EQ(KSM_SetLevel(s.c, -1), 0);
  EXPECT_EQ(s.c->mendLevel, 50);
  ASSERT_EQ(KSM_SkinMend(s.c, &s.img.im, &s.img.im), 0);
  int32_t rgb0 = 0, rgb1 = 0;
  KFS_YuvToRgb((150 << 16) | (140 << 8) | 120, &rgb0);
  KFS_YuvToRgb(KFS_ImageGetPixel(&s.img.im, 2, 2), &rgb1);
  const int32_t gb0 = std::abs(((rgb0 >> 8) & 0xFF) - (rgb0 & 0xFF)),
                gb1 = std::abs(((rgb1 >> 8) & 0xFF) - (rgb1 & 0xFF));
  EXPECT_LT(gb1, gb0);
  EXPECT_GT(KFS_ImageGetPixel(&s.img.im, 2, 2) >> 16, 150);  // brightened
  EXPECT_EQ(s.img.im.one.data[2 * 5], 0);                    // luma 0 stays
  // The pair (4, 5): only the left pixel was processed, so the chroma is the left pixel's.
  EXPECT_NE(KFS_ImageGetPixel(&s.img.im, 4, 0) & 0xFFFF, (140 << 8) | 120);
  // Other layouts: no change, no error.
  MaskedScene n(KFS_LAYOUT_NV12, 16, 8);
  n.img.Fill([](int32_t, int32_t) { return (150 << 16) | (140 << 8) | 120; });
  KSM_SetLevel(n.c, 80);
  ASSERT_EQ(KSM_SkinMend(n.c, &n.img.im, &n.img.im), 0);
  EXPECT_EQ(KFS_ImageGetPixel(&n.img.im, 3, 3), (150 << 16) | (140 << 8) | 120);
}

}  // namespace
