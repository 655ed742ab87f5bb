#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/makeup/IrisColour.h"
#include "engine/makeup/IrisDetect.h"
#include "engine/makeup/MakeupMath.h"
#include "engine/makeup/tests/DrawnEyes.h"
#include "engine/makeup/tests/ShippedModels.h"

namespace {

using makeuptest::ShippedModels;

// Aligned frame = image pixels.
const KFM_AlignTransform kUpright{0, 65536, 65536, 65536};

// An iris mask of the given rectangle (aligned = image here), every byte value.
struct Mask {
  std::vector<uint8_t> px;
  KFM_IrisMask m{};
  Mask(int32_t left, int32_t top, int32_t w, int32_t h, uint8_t value = 255)
      : px(size_t((w + 3) & ~3) * h, value) {
    m = {0, px.data(), left, top, left + w, top + h};
  }
};

// A planar or packed image, every pixel (Y, U, V).
struct Picture {
  KFM_Image im{};
  Picture(uint32_t format, int32_t w, int32_t h, uint32_t yuv) {
    EXPECT_EQ(KFM_CreateImage(nullptr, &im, format, w, h), KFM_OK);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) KFM_SetPixel(&im, x, y, yuv);
  }
  ~Picture() { KFM_FreeImage(nullptr, &im); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  uint32_t At(int32_t x, int32_t y) const { return KFM_GetPixel(&im, x, y); }
};

TEST(IrisCurve, BuilderWorkedValues) {
  // Two points on the diagonal: slope 1024 everywhere, the identity.
  const KVX_Point line[2] = {{0, 0}, {255, 255}};
  int32_t v[256];
  KFM_CurveFromPoints(v, 2, 256, line);
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(v[i], i);
  // (0, 0), (100, 50), (255, 255): slopes 512, 1024 (over 0..255) and 1354; value 1 adds
  // (512 * 99 + 1024) / 100 = 517, value 100 is the sum of the blended slopes up to the point.
  const KVX_Point bend[3] = {{0, 0}, {100, 50}, {255, 255}};
  KFM_CurveFromPoints(v, 3, 256, bend);
  int64_t sum = 0;
  for (int32_t x = 1; x <= 100; ++x) sum += (512 * (100 - x) + 1024 * x) / 100;
  EXPECT_EQ(v[1], (517 + 512) >> 10);
  EXPECT_EQ(v[100], int32_t((sum + 512) >> 10));
  EXPECT_EQ(v[255], 255);  // kept to a byte
}

TEST(IrisCurve, ControlPointsFromTheHistogram) {
  const struct {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> bins;  // bin, count
    KVX_Point points[8];
  } cases[] = {
      // t 80: n = min(36, 65) = 36, u = 122, e = 122; no dark bins: G = 21; bright bins empty: H = 142,
      // J = 163.
      {"one tone",
       {{80, 100}},
       {{0, 0}, {21, 10}, {100, 55}, {163, 163}, {181, 200}, {200, 220}, {245, 250}, {255, 255}}},
      // t 115: n = 52, e = 175; G = 30, no middle bins (t stays), H = 200, J = 230.
      {"two tones",
       {{30, 50}, {200, 50}},
       {{0, 0}, {30, 15}, {115, 65}, {230, 230}, {215, 217}, {217, 220}, {245, 250}, {255, 255}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t bins[512] = {};
    for (const auto& b : c.bins) bins[b.first] = b.second;
    KVX_Point p[8];
    KFM_IrisCurvePoints(bins, p);
    for (int32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(p[i].x, c.points[i].x) << i;
      EXPECT_EQ(p[i].y, c.points[i].y) << i;
    }
  }
}

TEST(IrisTint, WorkedPixelAndTheRimFade) {
  // A grey model of 0 (full colour) on an iris box of 20 x 20 at (40, 30); level 180. The centre
  // pixel (d2 = 0) takes B = 180 * 255 / 256 = 179; a corner pixel (d2 = R2) half of that.
  const uint32_t colour = 0xFF0000;  // blue in the colour word's bits 16-23
  const uint32_t c = KFM_BgrToYuv(colour);
  const int32_t yc = int32_t(c >> 16), uc = int32_t(c >> 8) & 0xFF, vc = int32_t(c) & 0xFF;
  std::vector<uint8_t> model(16 * 16, 0);
  KFM_Image grey{KFM_FMT_GREY1, 16, 16, {model.data(), nullptr, nullptr, nullptr}, {16, 0, 0, 0}};
  Picture pic(KFM_FMT_YUV444P, 80, 60, 100u << 16 | 128u << 8 | 128u);
  Mask a(30, 20, 20, 20), none(0, 0, 0, 0);
  none.m.mask = nullptr;
  const KFM_IrisMask pair[2] = {a.m, none.m};
  ASSERT_EQ(KFM_TintIrises(nullptr, pair, grey, 1, &pic.im, colour, 180, kUpright), KFM_OK);
  const struct { int32_t x, y, b; } pixels[] = {{40, 30, 179}, {30, 20, (180 * (255 * 200 / 400)) / 256}};
  for (const auto& p : pixels) {
    const int32_t yt = std::min(100 + yc, 255), ut = (256 * uc + 128) >> 8, vt = (256 * vc + 128) >> 8;
    const uint32_t got = pic.At(p.x, p.y);
    EXPECT_EQ(int32_t(got >> 16), ((256 - p.b) * 100 + p.b * yt + 128) >> 8) << p.x;
    EXPECT_EQ(int32_t(got >> 8) & 0xFF, ((256 - p.b) * 128 + p.b * ut + 128) >> 8) << p.x;
    EXPECT_EQ(int32_t(got) & 0xFF, ((256 - p.b) * 128 + p.b * vt + 128) >> 8) << p.x;
  }
  EXPECT_EQ(pic.At(29, 30), 100u << 16 | 0x8080) << "outside the mask";
  EXPECT_EQ(pic.At(50, 30), 100u << 16 | 0x8080);
}

TEST(IrisLens, PupilDarkeningAndPlainColour) {
  // A grey lens (luma 200) on a 20 x 20 iris, level 128 (weight scale 256, k' = 255): the centre is
  // black (quartered), a corner at d2 = R2 keeps the lens luma, and a plain-colour lens is flat.
  std::vector<uint8_t> lens(16 * 16 * 3, 200);
  KFM_Image bgr{KFM_FMT_BGR24, 16, 16, {lens.data(), nullptr, nullptr, nullptr}, {48, 0, 0, 0}};
  const int32_t yl = int32_t(KFM_BgrToYuv(0xC8C8C8) >> 16);
  for (int32_t plain : {0, 1}) {
    Picture pic(KFM_FMT_YUV444P, 80, 60, 100u << 16 | 0x8080);
    Mask a(30, 20, 20, 20), b(0, 0, 0, 0);
    b.m.mask = nullptr;
    const KFM_IrisMask pair[2] = {a.m, b.m};
    ASSERT_EQ(KFM_LensIrises(nullptr, pair, bgr, 3, &pic.im, 128, kUpright, plain), KFM_OK);
    const int32_t centre = plain ? yl : 0, corner = yl;
    EXPECT_EQ(int32_t(pic.At(40, 30) >> 16), (1 * 100 + 255 * centre + 128) >> 8);
    EXPECT_EQ(int32_t(pic.At(30, 20) >> 16), (1 * 100 + 255 * corner + 128) >> 8);
  }
}

TEST(IrisEffects, LevelsFromTheSurround) {
  // On a layout without a surround member the surround is 200: iris colour L = intensity x 228 / 100,
  // at most 180; lens L = (6 x intensity / 8) x 228 / 100 (its kernel doubles it, at most 256).
  std::vector<uint8_t> model(16 * 16);
  std::vector<uint8_t> lens(16 * 16 * 3);
  for (size_t i = 0; i < model.size(); ++i)
    model[i] = uint8_t(i * 5), lens[3 * i] = uint8_t(i), lens[3 * i + 2] = 200;
  const KFM_ModelSlot grey{
      {KFM_FMT_GREY1, 16, 16, {model.data(), nullptr, nullptr, nullptr}, {16, 0, 0, 0}}, nullptr, 0};
  const KFM_ModelSlot bgr{
      {KFM_FMT_BGR24, 16, 16, {lens.data(), nullptr, nullptr, nullptr}, {48, 0, 0, 0}}, nullptr, 0};
  const struct {
    bool lens;
    int32_t intensity, level;
  } cases[] = {{false, 100, 180}, {false, 50, 114}, {false, 1, 2},
               {true, 100, 171},  {true, 40, 68},   {true, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.lens ? "lens " : "iris ") << c.intensity);
    Picture viaEffect(KFM_FMT_YUV444P, 80, 60, 70u << 16 | 0x7090),
        direct(KFM_FMT_YUV444P, 80, 60, 70u << 16 | 0x7090);
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 80; ++x) {
        const uint32_t t = uint32_t((x * 3 + y * 5) % 200) << 16 | 0x7090;
        KFM_SetPixel(&viaEffect.im, x, y, t);
        KFM_SetPixel(&direct.im, x, y, t);
      }
    Mask a(10, 10, 20, 20), b(46, 12, 20, 20);
    const KFM_IrisMask pair[2] = {a.m, b.m};
    if (c.lens) {
      ASSERT_EQ(KFM_ApplyContactLens(nullptr, &viaEffect.im, pair, kUpright, &bgr, c.intensity, 0), KFM_OK);
      ASSERT_EQ(KFM_LensIrises(nullptr, pair, bgr.image, 3, &direct.im, c.level, kUpright, 0), KFM_OK);
    } else {
      ASSERT_EQ(KFM_ApplyIrisColor(nullptr, &viaEffect.im, pair, kUpright, &grey, 0x3060C0, c.intensity),
                KFM_OK);
      ASSERT_EQ(KFM_IrisToneCurve(nullptr, &direct.im, a.m, kUpright), KFM_OK);
      ASSERT_EQ(KFM_IrisToneCurve(nullptr, &direct.im, b.m, kUpright), KFM_OK);
      ASSERT_EQ(KFM_TintIrises(nullptr, pair, grey.image, 1, &direct.im, 0x3060C0, c.level, kUpright),
                KFM_OK);
    }
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 80; ++x) ASSERT_EQ(viaEffect.At(x, y), direct.At(x, y)) << x << "," << y;
  }
}

TEST(IrisTint, ChromaOfAFourTwoZeroPhotoIsBlendedOnce) {
  // The same iris on a 4:2:2 and a 4:2:0 photo: a 4:2:0 chroma sample is the mean of the two 4:2:2
  // samples of its rows (within rounding), not a second blend on top of the first.
  std::vector<uint8_t> model(16 * 16);
  for (size_t i = 0; i < model.size(); ++i) model[i] = uint8_t(i * 7);
  KFM_Image grey{KFM_FMT_GREY1, 16, 16, {model.data(), nullptr, nullptr, nullptr}, {16, 0, 0, 0}};
  for (uint32_t half : {KFM_FMT_YUV420P, KFM_FMT_NV12, KFM_FMT_NV21}) {
    SCOPED_TRACE(half);
    Picture p422(half == KFM_FMT_YUV420P ? KFM_FMT_YUV422P : KFM_FMT_NV16, 80, 60, 90u << 16 | 0x8080);
    Picture p420(half, 80, 60, 90u << 16 | 0x8080);
    Mask a(30, 20, 20, 20), b(0, 0, 0, 0);
    b.m.mask = nullptr;
    const KFM_IrisMask pair[2] = {a.m, b.m};
    ASSERT_EQ(KFM_TintIrises(nullptr, pair, grey, 1, &p422.im, 0x2080F0, 180, kUpright), KFM_OK);
    ASSERT_EQ(KFM_TintIrises(nullptr, pair, grey, 1, &p420.im, 0x2080F0, 180, kUpright), KFM_OK);
    int32_t changed = 0;
    for (int32_t y = 20; y < 40; y += 2)
      for (int32_t x = 30; x < 50; x += 2) {
        const uint32_t q = p420.At(x, y), r0 = p422.At(x, y), r1 = p422.At(x, y + 1);
        EXPECT_EQ(q >> 16, r0 >> 16);
        for (int32_t sh : {0, 8}) {
          const int32_t want = ((int32_t(r0 >> sh) & 0xFF) + (int32_t(r1 >> sh) & 0xFF)) / 2;
          EXPECT_NEAR(int32_t(q >> sh) & 0xFF, want, 1) << x << "," << y;
          changed += (int32_t(q >> sh) & 0xFF) != 128;
        }
      }
    EXPECT_GT(changed, 100);
  }
}

TEST(IrisTint, BoxesAtTheImageEdgeAndOnePixelIrises) {
  std::vector<uint8_t> model(16 * 16, 0), lens(16 * 16 * 3, 90);
  KFM_Image grey{KFM_FMT_GREY1, 16, 16, {model.data(), nullptr, nullptr, nullptr}, {16, 0, 0, 0}};
  KFM_Image bgr{KFM_FMT_BGR24, 16, 16, {lens.data(), nullptr, nullptr, nullptr}, {48, 0, 0, 0}};
  for (uint32_t format : {KFM_FMT_YUYV, KFM_FMT_Y1VY0U, KFM_FMT_NV12, KFM_FMT_YUV444P}) {
    SCOPED_TRACE(format);
    Picture pic(format, 40, 30, 120u << 16 | 0x8080);
    // Irises hanging over the top-left and bottom-right corners: only pixels of the image change.
    Mask a(-8, -6, 20, 16), b(30, 22, 20, 16);
    const KFM_IrisMask pair[2] = {a.m, b.m};
    ASSERT_EQ(KFM_IrisToneCurve(nullptr, &pic.im, a.m, kUpright), KFM_OK);
    ASSERT_EQ(KFM_TintIrises(nullptr, pair, grey, 1, &pic.im, 0xFF, 180, kUpright), KFM_OK);
    ASSERT_EQ(KFM_LensIrises(nullptr, pair, bgr, 3, &pic.im, 100, kUpright, 0), KFM_OK);
    EXPECT_NE(pic.At(1, 1), 120u << 16 | 0x8080);
    EXPECT_NE(pic.At(36, 27), 120u << 16 | 0x8080);
    EXPECT_EQ(pic.At(20, 14), 120u << 16 | 0x8080);
    // A one-pixel iris has no rim (R2 = 0): it is left alone.
    Picture dot(format, 40, 30, 120u << 16 | 0x8080);
    Mask one(20, 14, 1, 1), none(0, 0, 0, 0);
    none.m.mask = nullptr;
    const KFM_IrisMask single[2] = {one.m, none.m};
    EXPECT_EQ(KFM_TintIrises(nullptr, single, grey, 1, &dot.im, 0xFF, 180, kUpright), KFM_OK);
    EXPECT_EQ(KFM_LensIrises(nullptr, single, bgr, 3, &dot.im, 100, kUpright, 0), KFM_OK);
    EXPECT_EQ(dot.At(20, 14), 120u << 16 | 0x8080);
  }
}

// A Y0 U Y1 V photo of two eyes with dark irises, through the engine.
using Face = makeuptest::DrawnEyes;

TEST(IrisEffects, PaintOnlyWhereAnIrisWasFound) {
  for (bool lens : {false, true}) {
    SCOPED_TRACE(lens ? "lens" : "iris colour");
    auto run = [&](Face& f) {
      return lens ? KFM_ContactLen(f.e, &f.rec)
                  : (KFM_SetIrisColor(f.e, 0x20A040), KFM_IrisColor(f.e, &f.rec));
    };
    Face both;
    both.Iris(102, 99, 8);
    both.Iris(218, 99, 8);
    both.Start();
    std::vector<uint8_t> before = both.px;
    ASSERT_EQ(run(both), KFM_OK);
    auto [l, r] = both.Changed(before);
    EXPECT_GT(l, 50);
    EXPECT_GT(r, 50);
    // Eye B bare: only eye A is painted.
    Face one;
    one.Iris(102, 99, 8);
    one.Start();
    before = one.px;
    ASSERT_EQ(run(one), KFM_OK);
    std::tie(l, r) = one.Changed(before);
    EXPECT_GT(l, 50);
    EXPECT_EQ(r, 0);
    // Eye B's fitted lids closed: an iris is found there, but only eye A is painted.
    Face closed;
    closed.Iris(102, 99, 8);
    closed.Iris(218, 99, 8);
    closed.Start();
    KVX_Point* b = closed.e->eyeB;
    b[1] = b[3] = KVX_Point{(b[0].x + b[2].x) / 2, (b[0].y + b[2].y) / 2};
    before = closed.px;
    ASSERT_EQ(run(closed), KFM_OK);
    std::tie(l, r) = closed.Changed(before);
    EXPECT_GT(l, 50);
    EXPECT_EQ(r, 0);
    // No iris anywhere: the detection's error, nothing painted.
    Face bare;
    bare.Start();
    before = bare.px;
    EXPECT_NE(run(bare), KFM_OK);
    EXPECT_EQ(bare.px, before);
  }
}

TEST(IrisEffects, LevelsAndModelChecks) {
  Face f;
  f.Iris(102, 99, 8);
  f.Iris(218, 99, 8);
  f.Start();
  const std::vector<uint8_t> before = f.px;
  EXPECT_EQ(KFM_IrisColor(nullptr, &f.rec), KFM_ERR_ARGUMENT);
  EXPECT_EQ(KFM_ContactLen(f.e, nullptr), KFM_ERR_ARGUMENT);
  KFM_SetIrisIntensity(f.e, 0);
  KFM_SetContactLenIntensity(f.e, 1);  // 6 / 8 of 1 is 0
  EXPECT_EQ(KFM_IrisColor(f.e, &f.rec), KFM_OK);
  EXPECT_EQ(KFM_ContactLen(f.e, &f.rec), KFM_OK);
  EXPECT_EQ(f.px, before);
  KFM_SetIrisIntensity(f.e, 100);
  KFM_SetContactLenIntensity(f.e, 100);
  const KFM_ModelSlot iris = f.e->irisModel, lens = f.e->lensModel;
  f.e->irisModel = {};
  f.e->lensModel = {};
  EXPECT_EQ(KFM_IrisColor(f.e, &f.rec), KFM_ERR_NO_MODEL);
  EXPECT_EQ(KFM_ContactLen(f.e, &f.rec), KFM_ERR_NO_MODEL);
  EXPECT_EQ(f.px, before);
  // Swapped models: the colour lens as the iris model (tone curves, then -1501), the grey iris model
  // as the lens (-1501 at once).
  f.e->irisModel = lens;
  f.e->lensModel = iris;
  EXPECT_EQ(KFM_ContactLen(f.e, &f.rec), KFM_ERR_MODEL_KIND);
  EXPECT_EQ(f.px, before);
  EXPECT_EQ(KFM_IrisColor(f.e, &f.rec), KFM_ERR_MODEL_KIND);
  EXPECT_NE(f.px, before) << "the tone curves come first";
}

}  // namespace
