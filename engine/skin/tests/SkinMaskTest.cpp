#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/skin/SkinContext.h"
#include "engine/skin/SkinMaskDetect.h"
#include "engine/skin/SkinMaskShape.h"
#include "engine/skin/tests/SkinTestUtil.h"

namespace {

// A context over a synthetic portrait in Y0 U Y1 V.
struct PortraitScene {
  TestManager mm{1 << 22};
  Portrait p;
  OwnedImage img;
  KFS_SkinContext* c = nullptr;
  KVX_OutlineRef ref{};
  PortraitScene(int32_t w, int32_t h, KFS_Rect face, uint32_t flags = 0, bool outline = true)
      : p(MakePortrait(w, h, (face.left + face.right) / 2, (face.top + face.bottom) / 2,
                       (face.right - face.left) / 2, (face.bottom - face.top) / 2)),
        img(KFS_LAYOUT_YUYV, w, h) {
    img.Fill([&](int32_t x, int32_t y) { return PortraitColour(p, x, y); });
    KFS_Init(mm.mgr, flags, &c);
    ref = KVX_OutlineRef{p.outline.data(), 95};
    KFS_FaceInput faces{&p.face, nullptr, outline ? &ref : nullptr, 1, 0};
    KFS_SetInputImage(c, &img.im, &faces);
  }
  ~PortraitScene() { KFS_Release(c); }
  uint8_t At(int32_t x, int32_t y) const { return KFS_MaskRow(&c->mask, y / c->scale)[x / c->scale]; }
};

TEST(SkinMaskDetect, WorkScale) {
  struct {
    int32_t w, h, s;
  } cases[] = {{512, 512, 2}, {514, 512, 4}, {100, 100, 2}, {6000, 4000, 32}, {1, 1, 2}};
  for (auto c : cases) EXPECT_EQ(KFS_MaskScale(c.w, c.h), c.s) << c.w << "x" << c.h;
}

TEST(SkinMaskDetect, SearchRectangle) {
  const KFS_Rect f{100, 200, 164, 264};
  const KFS_Rect r = KFS_FaceSearchRect(f, 0);
  EXPECT_EQ(r.left, 92);
  EXPECT_EQ(r.right, 172);
  EXPECT_EQ(r.top, 180);
  EXPECT_EQ(r.bottom, 284);
  const KFS_Rect s = KFS_FaceSearchRect(f, 90);
  EXPECT_EQ(s.left, 80);
  EXPECT_EQ(s.top, 192);
}

TEST(SkinMaskDetect, GrowsTheFaceSkinAndKeepsIt) {
  PortraitScene sc(256, 256, KFS_Rect{78, 58, 178, 198});
  KFS_MaskView out{};
  ASSERT_EQ(KFS_SkinMaskDetect(sc.c, nullptr, nullptr, &out), 0);
  EXPECT_EQ(sc.c->scale, 2);
  EXPECT_EQ(out.width, 128);
  EXPECT_EQ(out.height, 128);
  ASSERT_NE(out.pixels, nullptr);
  EXPECT_GT(sc.At(128, 100), 200);  // cheek / forehead skin
  EXPECT_GT(sc.At(100, 140), 150);
  EXPECT_EQ(sc.At(10, 10), 0);  // background
  EXPECT_EQ(sc.At(250, 128), 0);
  EXPECT_LT(sc.At(106, 111), 100);  // on the first eye
  // Below the mouth the skin fades toward the chin.
  EXPECT_LT(sc.At(128, 190), sc.At(128, 140));
  // The second call returns the same mask untouched, also when given another image.
  std::vector<uint8_t> copy(out.pixels, out.pixels + out.pitch * out.height);
  OwnedImage other(KFS_LAYOUT_YUYV, 256, 256);
  other.Fill([](int32_t, int32_t) { return kBackYuv; });
  KFS_MaskView again{};
  ASSERT_EQ(KFS_SkinMaskDetect(sc.c, nullptr, &other.im, &again), 0);
  EXPECT_EQ(again.pixels, out.pixels);
  EXPECT_EQ(std::memcmp(copy.data(), again.pixels, copy.size()), 0);
}

TEST(SkinMaskDetect, SkinColouredHairAndNeckBeyondTheOutlineStayOut) {
  // Skin-coloured hair above the forehead and a neck below the chin, both joined to the face: with the
  // contour and brows of a 95-point outline they stay out of the mask; with only the four eye and mouth
  // points there is no face region and the colour alone decides.
  auto scene = [](bool fullOutline) {
    auto sc = std::make_unique<PortraitScene>(256, 256, KFS_Rect{78, 58, 178, 198});
    for (int32_t y = 28; y < 64; ++y)
      for (int32_t x = 96; x < 160; ++x) KFS_ImageSetPixel(&sc->img.im, x, y, kSkinYuv);
    for (int32_t y = 190; y < 256; ++y)
      for (int32_t x = 104; x < 152; ++x) KFS_ImageSetPixel(&sc->img.im, x, y, kSkinYuv);
    if (!fullOutline) {
      const KVX_Point four[4] = {sc->p.outline[39], sc->p.outline[57], sc->p.outline[75], sc->p.outline[81]};
      std::copy(four, four + 4, sc->p.outline.begin());
      sc->ref.count = 4;
      KFS_FaceInput faces{&sc->p.face, nullptr, &sc->ref, 1, 0};
      KFS_SetInputImage(sc->c, &sc->img.im, &faces);
    }
    EXPECT_EQ(KFS_SkinMaskDetect(sc->c, nullptr, nullptr, nullptr), 0);
    return sc;
  };
  const auto outlined = scene(true), bare = scene(false);
  for (const auto* sc : {outlined.get(), bare.get()}) {
    EXPECT_GT(sc->At(128, 80), 200);  // forehead
    EXPECT_GT(sc->At(90, 130), 200);  // cheek
  }
  EXPECT_EQ(outlined->At(128, 34), 0);
  EXPECT_GT(bare->At(128, 34), 100);
  EXPECT_EQ(outlined->At(128, 214), 0);
  EXPECT_GT(bare->At(128, 214), 30);
}

TEST(SkinMaskDetect, AGlassesFrameStaysOutOfTheMaskAndASpotIsFilled) {
  // A dark frame rim across the cheeks below the eyes, two pixels high, and a dark spot of six by six
  // on the skin beside it: the blur would half fill both; the rim, skin above and below it but not
  // along it, stays out, while the spot, skin all round, is covered as before.
  PortraitScene sc(256, 256, KFS_Rect{78, 58, 178, 198});
  const int32_t rim = (40 << 16) | (128 << 8) | 128;
  for (int32_t y = 124; y < 126; ++y)
    for (int32_t x = 84; x < 172; ++x) KFS_ImageSetPixel(&sc.img.im, x, y, rim);
  for (int32_t y = 134; y < 140; ++y)
    for (int32_t x = 146; x < 152; ++x) KFS_ImageSetPixel(&sc.img.im, x, y, rim);
  ASSERT_EQ(KFS_SkinMaskDetect(sc.c, nullptr, nullptr, nullptr), 0);
  for (int32_t x : {96, 128, 160}) EXPECT_EQ(sc.At(x, 124), 0) << x;
  EXPECT_GT(sc.At(128, 132), 150);  // the skin below the rim
  EXPECT_GT(sc.At(148, 136), 60);   // the spot
}

TEST(SkinMaskDetect, FacesPastTheImageEdgeAreClipped) {
  // Reaching over the right and bottom edges, and wholly outside: no reads or writes out of bounds.
  const KFS_Rect faces[] = {{180, 150, 300, 300}, {-60, -80, 40, 60}, {400, 400, 500, 520}};
  for (const KFS_Rect& f : faces) {
    PortraitScene sc(256, 256, f);
    const int32_t rc = KFS_SkinMaskDetect(sc.c, nullptr, nullptr, nullptr);
    EXPECT_TRUE(rc == 0 || rc == KFS_ERR_NOTHING) << rc;
  }
}

TEST(SkinMaskDetect, FailedDetectionKeepsNoMask) {
  // A face on background colour only: no skin seed.
  TestManager mm(1 << 22);
  OwnedImage img(KFS_LAYOUT_YUYV, 128, 128);
  img.Fill([](int32_t, int32_t) { return kBackYuv; });
  KFS_SkinContext* c = nullptr;
  ASSERT_EQ(KFS_Init(mm.mgr, 0, &c), 0);
  KFS_Rect face{30, 30, 90, 100};
  KFS_FaceInput faces{&face, nullptr, nullptr, 1, 0};
  ASSERT_EQ(KFS_SetInputImage(c, &img.im, &faces), 0);
  for (int32_t call = 0; call < 2; ++call) {
    KFS_MaskView out{};
    EXPECT_EQ(KFS_SkinMaskDetect(c, nullptr, nullptr, &out), KFS_ERR_NOTHING) << call;
    EXPECT_EQ(out.pixels, nullptr);
    EXPECT_EQ(c->mask.pixels, nullptr);
  }
  KFS_Release(c);
  EXPECT_EQ(mm.InUse(), 0u);
}

TEST(SkinMaskDetect, FacelessWholeImageMaskDependsOnlyOnTheImage) {
  TestManager mm(1 << 22);
  OwnedImage img(KFS_LAYOUT_YUYV, 64, 64);
  img.Fill([](int32_t, int32_t) { return kBackYuv; });
  KFS_SkinContext* c = nullptr;
  ASSERT_EQ(KFS_Init(mm.mgr, KFS_FLAG_WHOLE_IMAGE, &c), 0);
  KFS_FaceInput none{nullptr, nullptr, nullptr, 0, 0};
  for (int32_t round = 0; round < 2; ++round) {
    ASSERT_EQ(KFS_SetInputImage(c, &img.im, &none), 0);
    KFS_MaskView out{};
    ASSERT_EQ(KFS_SkinMaskDetect(c, nullptr, nullptr, &out), 0);
    for (int32_t y = 0; y < out.height; ++y)
      for (int32_t x = 0; x < out.width; ++x) ASSERT_EQ(out.pixels[y * out.pitch + x], 128) << round;
  }
  KFS_Release(c);
  EXPECT_EQ(mm.InUse(), 0u);
}

TEST(SkinMaskDetect, WholeImageExtendsOverTheSkinJoinedToTheFace) {
  // A neck and shoulder joined to the face's skin join the mask; a patch of the same colour that does
  // not touch it (a background, a floor, an animal) stays out, beside the face as below it.
  PortraitScene sc(256, 256, KFS_Rect{20, 40, 100, 150}, KFS_FLAG_WHOLE_IMAGE);
  for (int32_t y = 130; y < 256; ++y)
    for (int32_t x = 45; x < 75; ++x) KFS_ImageSetPixel(&sc.img.im, x, y, kSkinYuv);  // the neck
  for (int32_t y = 200; y < 256; ++y)
    for (int32_t x = 20; x < 130; ++x) KFS_ImageSetPixel(&sc.img.im, x, y, kSkinYuv);  // the shoulders
  for (int32_t y = 180; y < 240; ++y)
    for (int32_t x = 170; x < 240; ++x) KFS_ImageSetPixel(&sc.img.im, x, y, kSkinYuv);  // apart
  for (int32_t y = 40; y < 120; ++y)
    for (int32_t x = 130; x < 160; ++x) KFS_ImageSetPixel(&sc.img.im, x, y, kSkinYuv);  // beside the face
  ASSERT_EQ(KFS_SkinMaskDetect(sc.c, nullptr, nullptr, nullptr), 0);
  EXPECT_GT(sc.At(60, 180), 200);
  EXPECT_GT(sc.At(110, 230), 200);
  EXPECT_EQ(sc.At(205, 210), 0);
  EXPECT_EQ(sc.At(145, 80), 0);
  EXPECT_EQ(sc.At(200, 20), 0);
}

TEST(SkinMaskDetect, WholeImageOfFlatColourKeepsToTheFacesOwnSkin) {
  // A grey photo: colour cannot tell the neck from a wall of the same grey, so neither joins the mask.
  PortraitScene sc(256, 256, KFS_Rect{20, 40, 100, 150}, KFS_FLAG_WHOLE_IMAGE);
  sc.img.Fill([&](int32_t x, int32_t y) {
    const int32_t c =
        y >= 130 && x >= 45 && x < 75 ? static_cast<int32_t>(kSkinYuv) : PortraitColour(sc.p, x, y);
    return (c & 0xFF0000) | 128 << 8 | 128;
  });
  ASSERT_EQ(KFS_SkinMaskDetect(sc.c, nullptr, nullptr, nullptr), 0);
  EXPECT_GT(sc.At(60, 110), 0);
  EXPECT_EQ(sc.At(60, 200), 0);
}

TEST(SkinMaskDetect, KeptHistogramCarriesSkinColourToTheNextImage) {
  // With the keep flag the colour statistics of one image find the skin of the next, face-less one.
  PortraitScene sc(256, 256, KFS_Rect{60, 40, 160, 180}, KFS_FLAG_WHOLE_IMAGE | KFS_FLAG_KEEP_EXTRACTION);
  ASSERT_EQ(KFS_SkinMaskDetect(sc.c, nullptr, nullptr, nullptr), 0);
  ASSERT_NE(sc.c->histogram, nullptr);
  OwnedImage next(KFS_LAYOUT_YUYV, 256, 256);
  next.Fill([](int32_t x, int32_t y) {
    return x > 150 && y > 150 ? static_cast<int32_t>(kSkinYuv) : static_cast<int32_t>(kBackYuv);
  });
  KFS_FaceInput none{nullptr, nullptr, nullptr, 0, 0};
  ASSERT_EQ(KFS_SetInputImage(sc.c, &next.im, &none), 0);
  ASSERT_EQ(KFS_SkinMaskDetect(sc.c, nullptr, nullptr, nullptr), 0);
  EXPECT_GT(sc.At(200, 200), 200);
  EXPECT_EQ(sc.At(40, 40), 0);
}

TEST(SkinSeeds, SelectionKeepsTheBestAndTheBrightSeeds) {
  // Mean 0x808080; keys by V offset: 0, 4, 16, 36, 64, ... (4 dv^2).
  int16_t xy[2 * 10];
  int32_t col[10];
  for (int32_t i = 0; i < 10; ++i) {
    xy[2 * i] = static_cast<int16_t>(i), xy[2 * i + 1] = 0;
    col[i] = (128 << 16) | (128 << 8) | (128 + 4 * i);  // keys 64 i^2
  }
  col[6] = (250 << 16) | (128 << 8) | 160;  // bright, key 4096 + 2 * 0 + 122^2/32 = 4561
  col[7] = (100 << 16) | (128 << 8) | 158;  // dim, far
  KFS_SkinSeedList s{xy, col, 10};
  ASSERT_EQ(KFS_SelectSkinSeeds(nullptr, &s, (128 << 16) | (128 << 8) | 128), 0);
  // n' = 9: keys <= 512 for the seeds 0, 1, 2 (0, 64, 256); then the bright seed from the rest.
  ASSERT_EQ(s.count, 4);
  EXPECT_EQ(xy[0], 0);
  EXPECT_EQ(xy[2], 1);
  EXPECT_EQ(xy[4], 2);
  EXPECT_EQ(xy[6], 6);
}

TEST(SkinSeeds, FeatureSeedsAreDroppedOneAfterAnother) {
  Portrait p = MakePortrait(200, 200, 100, 100, 50, 70);
  // Two seeds in a row on the first eye, one on the mouth, one on the cheek.
  int16_t xy[8] = {70, 81, 72, 82, 100, 138, 80, 120};
  int32_t col[4] = {1, 2, 3, 4};
  KFS_SkinSeedList s{xy, col, 4};
  ASSERT_EQ(KFS_DropFeatureSeeds(nullptr, &s, p.outline.data(), 95), 0);
  ASSERT_EQ(s.count, 1);
  EXPECT_EQ(col[0], 4);
  EXPECT_EQ(KFS_DropFeatureSeeds(nullptr, &s, p.outline.data(), 4), KFS_ERR_OUTLINE_COUNT);
}

TEST(SkinMaskShape, OutlineCompletion) {
  KFS_WorkOutline o{};
  for (int32_t i = 0; i < 16; ++i) o.point[i] = KVX_Point{10 * i, 100 + i};
  o.count = 16;
  KFS_CompleteOutline(&o);
  const int32_t map[15] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9};
  for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(o.point[map[i]].x, 10 * i);
  // 67 and 70: p15 -/+ (p7 - p0) / 8.
  EXPECT_EQ(o.point[67].x, 150 - 70 / 8);
  EXPECT_EQ(o.point[70].y, 115 + 7 / 8);
  KFS_WorkOutline f{};
  f.point[0] = {0, 0}, f.point[1] = {70, 7}, f.point[2] = {10, 50}, f.point[3] = {60, 51};
  f.count = 4;
  KFS_CompleteOutline(&f);
  EXPECT_EQ(f.point[39].x, 0);
  EXPECT_EQ(f.point[57].x, 70);
  EXPECT_EQ(f.point[45].x, 20);
  EXPECT_EQ(f.point[45].y, 2);
  EXPECT_EQ(f.point[51].x, 50);
  EXPECT_EQ(f.point[51].y, 5);
  EXPECT_EQ(f.point[19].x, 0);  // brows stay at (0, 0)
  KFS_WorkOutline g{};
  g.point[0] = {5, 5};
  g.count = 7;
  KFS_CompleteOutline(&g);
  EXPECT_EQ(g.count, 95);
  EXPECT_EQ(g.point[0].x, 0);
}

TEST(SkinMaskShape, SmallRegionsAreDroppedByTheirOwnPixels) {
  KFS_SkinMask m{};
  ASSERT_EQ(KFS_MaskAlloc(nullptr, &m, 30, 30), 0);
  KFS_MaskFill(&m, 0);
  // A U-shaped large region whose box encloses a small region of 15 x 136 = 2040 - 1 ... below:
  for (int32_t y = 2; y < 28; ++y) KFS_MaskRow(&m, y)[2] = KFS_MaskRow(&m, y)[27] = 200;
  for (int32_t x = 2; x < 28; ++x) KFS_MaskRow(&m, 27)[x] = 200;
  // Inside the U: a region summing to 2039 (to be erased) and one summing to 2040 (kept).
  for (int32_t x = 5; x < 20; ++x) KFS_MaskRow(&m, 10)[x] = 136;  // 15 x 136 = 2040
  for (int32_t x = 5; x < 20; ++x) KFS_MaskRow(&m, 20)[x] = 136;
  KFS_MaskRow(&m, 20)[5] = 135;  // 2039
  m.rect = KFS_Rect{0, 0, 30, 30};
  ASSERT_EQ(KFS_MaskDropSmallRegions(nullptr, &m), 0);
  EXPECT_EQ(KFS_MaskRow(&m, 10)[10], 136);
  EXPECT_EQ(KFS_MaskRow(&m, 20)[10], 0);
  EXPECT_EQ(KFS_MaskRow(&m, 27)[10], 200);
  KFS_FreeBuffer(nullptr, &m.pixels);
}

TEST(SkinMaskShape, HistogramSplatSharesTheWeight) {
  std::vector<int32_t> h(1024, 0);
  // Y 96, U 8, V 8 sit on bin centres: all weight in one bin.
  EXPECT_EQ(KFS_HistogramSplat((96 << 16) | (8 << 8) | 8, h.data(), 255), 255);
  EXPECT_EQ(h[1 * 256 + 0 * 16 + 0], 255);
  std::fill(h.begin(), h.end(), 0);
  // Y below 32: only the upper Y bin; Y 224 or more: only the lower one.
  KFS_HistogramSplat((10 << 16) | (8 << 8) | 8, h.data(), 255);
  for (int32_t i = 256; i < 1024; ++i) ASSERT_EQ(h[i], 0);
  std::fill(h.begin(), h.end(), 0);
  KFS_HistogramSplat((240 << 16) | (8 << 8) | 8, h.data(), 255);
  EXPECT_GT(h[3 * 256], 0);
  // A colour between bin centres spreads over eight bins whose shares add up to about the weight.
  std::fill(h.begin(), h.end(), 0);
  KFS_HistogramSplat((120 << 16) | (100 << 8) | 150, h.data(), 200);
  int32_t sum = 0, touched = 0;
  for (int32_t v : h) sum += v, touched += v > 0;
  EXPECT_EQ(touched, 8);
  EXPECT_NEAR(sum, 200, 8);
}

TEST(SkinMaskShape, MouthFadeRunsFromTheMouthToTheRegionEnd) {
  // A region of rows 5-24; the mouth across row 10: the rows below fade linearly to the region's end.
  KFS_SkinMask m{};
  ASSERT_EQ(KFS_MaskAlloc(nullptr, &m, 30, 30), 0);
  KFS_MaskFill(&m, 0);
  for (int32_t y = 5; y < 25; ++y)
    for (int32_t x = 5; x < 25; ++x) KFS_MaskRow(&m, y)[x] = 250;
  ASSERT_EQ(KFS_MaskFadeMouth(nullptr, &m, 2, KVX_Point{16, 20}, KVX_Point{36, 20}), 0);
  EXPECT_EQ(KFS_MaskRow(&m, 9)[12], 250);   // above the mouth
  EXPECT_EQ(KFS_MaskRow(&m, 10)[12], 250);  // v = 256 on the mouth row
  EXPECT_EQ(KFS_MaskRow(&m, 17)[12], 256 - 7 * 256 / 15);
  EXPECT_EQ(KFS_MaskRow(&m, 24)[12], 256 - 14 * 256 / 15);
  // Corners on one mask pixel walk the rows upward (step -1).
  KFS_MaskFill(&m, 0);
  for (int32_t y = 5; y < 25; ++y)
    for (int32_t x = 5; x < 25; ++x) KFS_MaskRow(&m, y)[x] = 250;
  ASSERT_EQ(KFS_MaskFadeMouth(nullptr, &m, 2, KVX_Point{30, 30}, KVX_Point{31, 31}), 0);
  EXPECT_EQ(KFS_MaskRow(&m, 20)[15], 250);
  EXPECT_LT(KFS_MaskRow(&m, 10)[15], 250);
  KFS_FreeBuffer(nullptr, &m.pixels);
}

TEST(SkinMaskShape, CapLineLowersABand) {
  KFS_SkinMask m{};
  ASSERT_EQ(KFS_MaskAlloc(nullptr, &m, 40, 20), 0);
  KFS_MaskFill(&m, 250);
  KFS_MaskCapLine(&m, KVX_Point{10, 20}, KVX_Point{60, 20}, 2, 2, 64);
  for (int32_t x = 6; x <= 30; ++x) {
    for (int32_t y = 8; y <= 12; ++y) EXPECT_EQ(KFS_MaskRow(&m, y)[x], 64) << x << "," << y;
    EXPECT_EQ(KFS_MaskRow(&m, 13)[x], 250);
  }
  KFS_FreeBuffer(nullptr, &m.pixels);
}

}  // namespace
