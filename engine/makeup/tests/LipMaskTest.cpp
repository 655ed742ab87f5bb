#include "engine/makeup/LipMask.h"
#include "engine/makeup/tests/ShippedModels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/makeup/BlendKernels.h"
#include "engine/makeup/Lipstick.h"

namespace {

using makeuptest::ShippedModels;

uint8_t At(const KVX_Mask& m, int32_t x, int32_t y) {
  if (x < m.left || y < m.top || x >= m.right || y >= m.bottom) return 0;
  return m.data[int64_t{y - m.top} * m.pitch + (x - m.left)];
}

// Y0 U Y1 V photo of one colour given as YUV.
struct Photo {
  std::vector<uint8_t> bytes;
  KVX_Image rec{};
  Photo(int32_t w, int32_t h, uint8_t y, uint8_t u, uint8_t v) : bytes(static_cast<size_t>(w) * h * 2) {
    for (size_t i = 0; i < bytes.size(); i += 4)
      bytes[i] = y, bytes[i + 1] = u, bytes[i + 2] = y, bytes[i + 3] = v;
    rec.format = 0x23;
    rec.width = w;
    rec.height = h;
    rec.plane[0] = bytes.data();
    rec.pitch[0] = 2 * w;
  }
  // A rectangle [x0, x1) x [y0, y1) of another colour (x0 and x1 even).
  void Paint(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t y, uint8_t u, uint8_t v) {
    for (int32_t r = y0; r < y1; ++r)
      for (int32_t c = x0; c < x1; c += 2) {
        uint8_t* p = &bytes[(static_cast<size_t>(r) * rec.width + c) * 2];
        p[0] = p[2] = y, p[1] = u, p[3] = v;
      }
  }
  uint8_t Luma(int32_t x, int32_t y) const { return bytes[(static_cast<size_t>(y) * rec.width + x) * 2]; }
  KFM_Image Internal() const {
    KFM_Image im;
    KFM_ImportImage(&im, &rec);
    return im;
  }
};

// A 95-point outline with only the mouth placed (others at 0, 0 are never read here).
std::vector<KVX_Point> Mouth(int32_t cx, int32_t cy, int32_t open) {
  std::vector<KVX_Point> p(95, KVX_Point{cx, cy});
  p[75] = {cx - 40, cy}, p[78] = {cx, cy - 14}, p[81] = {cx + 40, cy}, p[84] = {cx, cy + 16};
  p[89] = {cx, cy - open / 2}, p[93] = {cx, cy + open - open / 2};
  return p;
}

struct Face {
  KFM_Engine* e = nullptr;
  std::vector<uint8_t> models = ShippedModels();
  explicit Face(const Photo& photo, bool withModels = true) {
    EXPECT_EQ(KFM_InitialEngine(nullptr, &e), KFM_OK);
    const KFM_Image im = photo.Internal();
    EXPECT_EQ(KFM_SetInputImage(e, &im), KFM_OK);
    if (withModels) {
      EXPECT_EQ(KFM_SetModelData(e, models.data(), static_cast<int32_t>(models.size())), KFM_OK);
    }
  }
  ~Face() { KFM_ReleaseEngine(e); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
};

TEST(LipContour, ClosedFitsOfBothForms) {
  const KVX_Point four[4] = {{10, 50}, {40, 40}, {70, 50}, {40, 62}};
  KFM_PointList c{};
  ASSERT_EQ(KFM_FitLipContour(nullptr, four, 4, &c, KFM_LIP_SCALE), KFM_OK);
  ASSERT_GT(c.count, 4);
  EXPECT_EQ(c.points[0].x, c.points[c.count - 1].x);
  EXPECT_EQ(c.points[0].y, c.points[c.count - 1].y);
  EXPECT_NEAR(c.points[0].x / double{KFM_LIP_SCALE}, 10, 1);
  // Refitting frees the old points first (the leak checker of the sanitizer build sees the rest).
  const KVX_Point seven[7] = {{10, 50}, {25, 42}, {40, 40}, {55, 42}, {70, 50}, {55, 60}, {25, 60}};
  ASSERT_EQ(KFM_FitLipContour(nullptr, seven, 7, &c, KFM_LIP_SCALE), KFM_OK);
  EXPECT_GT(c.count, 7);
  EXPECT_EQ(KFM_FitLipContour(nullptr, seven, 5, &c, KFM_LIP_SCALE), KFM_OK);  // other counts: nothing
  KFM_VectorFree(nullptr, &c);
}

TEST(LipContour, RingBetweenContours) {
  auto square = [](int32_t a, int32_t b) {
    std::vector<KVX_Point> p = {{a, a}, {b, a}, {b, b}, {a, b}};
    for (auto& q : p) q.x *= KFM_LIP_SCALE, q.y *= KFM_LIP_SCALE;
    return p;
  };
  std::vector<KVX_Point> outer = square(10, 40), inner = square(20, 30);
  KFM_PointList o{outer.data(), 4}, in{inner.data(), 4};
  KVX_Mask m{};
  ASSERT_EQ(KFM_BuildLipMaskFromContours(nullptr, &o, &in, KFM_LIP_SCALE, &m), KFM_OK);
  // The bounding box widened by the least margin of 2.
  EXPECT_EQ(m.left, 8);
  EXPECT_EQ(m.top, 8);
  EXPECT_EQ(m.right, 43);
  EXPECT_EQ(m.bottom, 43);
  const struct {
    int32_t x, y, v;
  } cases[] = {{8, 8, 0},   {9, 25, 0},  {10, 25, 255}, {15, 15, 255}, {40, 40, 255},
               {20, 25, 0}, {25, 25, 0}, {31, 25, 255}, {42, 42, 0}};
  for (auto c : cases) EXPECT_EQ(At(m, c.x, c.y), c.v) << c.x << "," << c.y;
  // Without the inner contour the whole inside is lip.
  ASSERT_EQ(KFM_BuildLipMaskFromContours(nullptr, &o, nullptr, KFM_LIP_SCALE, &m), KFM_OK);
  EXPECT_EQ(At(m, 25, 25), 255);
  EXPECT_EQ(At(m, 9, 25), 0);
  KFM_MaskFree(nullptr, &m);
  KFM_PointList empty{};
  EXPECT_EQ(KFM_BuildLipMaskFromContours(nullptr, &empty, nullptr, KFM_LIP_SCALE, &m), KFM_ERR_LIP_FORM);
  EXPECT_EQ(KFM_BuildLipMaskFromContours(nullptr, nullptr, nullptr, KFM_LIP_SCALE, &m), KFM_ERR_ARGUMENT);
}

TEST(LipContour, HalfPlaneClipDirections) {
  // Going right clears above, down clears the right, left clears below, up clears the left.
  const struct {
    KVX_Point p, q;
    KVX_Point kept, cleared;
  } cases[] = {{{0, 5}, {9, 5}, {4, 7}, {4, 2}},
               {{5, 0}, {5, 9}, {2, 4}, {7, 4}},
               {{9, 5}, {0, 5}, {4, 2}, {4, 7}},
               {{5, 9}, {5, 0}, {7, 4}, {2, 4}},
               {{0, 0}, {9, 9}, {1, 8}, {8, 1}}};
  for (const auto& c : cases) {
    std::vector<uint8_t> px(100, 200);
    KVX_Mask k{px.data(), 10, 0, 0, 10, 10};
    KFM_MaskClipHalfPlane(&k, c.p, c.q, nullptr, 0);
    EXPECT_EQ(At(k, c.kept.x, c.kept.y), 200) << c.p.x << "," << c.p.y << " -> " << c.q.x << "," << c.q.y;
    EXPECT_EQ(At(k, c.cleared.x, c.cleared.y), 0) << c.p.x << "," << c.p.y << " -> " << c.q.x << "," << c.q.y;
  }
  // With restore, the disc on the segment comes back.
  std::vector<uint8_t> px(100, 200), r(100, 77);
  KVX_Mask k{px.data(), 10, 0, 0, 10, 10}, rm{r.data(), 10, 0, 0, 10, 10};
  KFM_MaskClipHalfPlane(&k, {0, 5}, {9, 5}, &rm, 1);
  EXPECT_EQ(At(k, 4, 3), 77);
  EXPECT_EQ(At(k, 4, 0), 0);
}

TEST(LipMask, TemplateLaidOntoTheLips) {
  Photo photo(320, 240, 120, 110, 170);
  photo.Paint(130, 116, 190, 124, 30, 128, 140);  // the dark open mouth
  Face f(photo);
  const std::vector<KVX_Point> open = Mouth(160, 120, 12);
  ASSERT_EQ(KFM_SetInputLineth(f.e, open.data(), 95), KFM_OK);
  KVX_Mask m{};
  ASSERT_EQ(KFM_GetLipMask(f.e, &m), KFM_OK);
  ASSERT_NE(m.data, nullptr);
  EXPECT_GE(m.left, 0);
  EXPECT_GT(At(m, 160, 110), 200) << "upper lip";
  EXPECT_GT(At(m, 160, 130), 200) << "lower lip";
  EXPECT_LT(At(m, 160, 120), 40) << "mouth opening";
  EXPECT_EQ(At(m, 160, 90), 0);
  EXPECT_EQ(At(m, 100, 120), 0) << "beyond the corner";
  // Cached: the same pixels, not blurred again.
  const std::vector<uint8_t> first(m.data, m.data + int64_t{m.pitch} * (m.bottom - m.top));
  KVX_Mask again{};
  ASSERT_EQ(KFM_GetLipMask(f.e, &again), KFM_OK);
  EXPECT_EQ(again.data, m.data);
  EXPECT_EQ(std::vector<uint8_t>(again.data, again.data + first.size()), first);
}

TEST(LipMask, FollowsTheMouthThePhotoShows) {
  // Skin around red lips (mouth corners at x 120 and 200, lips from y 106 to 136).
  struct Case {
    const char* what;
    int32_t fittedOpening;  // the inner lip line as fitted: 0 closed
    uint8_t y, u, v;        // what the photo shows between the lips
    bool lipsThere;         // the mask must cover the middle, else leave it out
  } cases[] = {
      {"teeth of a smile fitted closed", 0, 215, 124, 134, false},
      {"dark open mouth fitted closed", 0, 25, 126, 136, false},
      {"closed mouth fitted open", 14, 110, 110, 175, true},
  };
  for (const Case& c : cases) {
    Photo photo(320, 240, 175, 114, 150);
    photo.Paint(128, 108, 192, 134, 110, 110, 175);
    photo.Paint(136, 115, 184, 125, c.y, c.u, c.v);
    Face f(photo);
    const std::vector<KVX_Point> p = Mouth(160, 120, c.fittedOpening);
    ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
    KVX_Mask m{};
    ASSERT_EQ(KFM_GetLipMask(f.e, &m), KFM_OK) << c.what;
    EXPECT_GT(At(m, 160, 110), 150) << c.what << ": upper lip";
    EXPECT_GT(At(m, 160, 130), 150) << c.what << ": lower lip";
    if (c.lipsThere)
      EXPECT_GT(At(m, 160, 120), 150) << c.what << ": no ring";
    else
      EXPECT_LT(At(m, 160, 120), 30) << c.what << ": the opening stays out";
  }
}

TEST(LipMask, MissingTemplateAndNoLips) {
  Photo photo(320, 240, 120, 110, 170);
  Face f(photo, false);
  EXPECT_EQ(KFM_GetLipMask(f.e, nullptr), KFM_ERR_NO_GEOMETRY);
  const std::vector<KVX_Point> p = Mouth(160, 120, 12);
  ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
  KVX_Mask m{};
  EXPECT_EQ(KFM_GetLipMask(f.e, &m), KFM_ERR_NO_MODEL);
  EXPECT_EQ(m.data, nullptr);
  EXPECT_EQ(KFM_GetLipMask(nullptr, &m), KFM_ERR_ARGUMENT);
}

TEST(LipMask, AdaptiveWeightingByRedness) {
  // Left half red, right half grey: the grey half loses its weight; uniform redness loses it all.
  std::vector<uint8_t> px(40 * 20 * 2);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; x += 2) {
      uint8_t* p = &px[(static_cast<size_t>(y) * 40 + x) * 2];
      const bool red = x < 20;
      p[0] = p[2] = red ? 90 : 128, p[1] = red ? 110 : 128, p[3] = red ? 200 : 128;
    }
  KFM_Image im{KFM_FMT_YUYV, 40, 20, {px.data(), nullptr, nullptr, nullptr}, {80, 0, 0, 0}};
  // The mask starts left of and above the image: those pixels are not read and lose their weight.
  std::vector<uint8_t> mb(44 * 24, 200);
  KVX_Mask m{mb.data(), 44, -4, -4, 40, 20};
  ASSERT_EQ(KFM_AdaptLipMask(nullptr, &im, &m), KFM_OK);
  EXPECT_EQ(At(m, -2, 5), 0);
  EXPECT_EQ(At(m, 5, -2), 0);
  EXPECT_GT(At(m, 5, 5), 150);
  EXPECT_EQ(At(m, 30, 5), 0);
  std::vector<uint8_t> ub(10 * 10, 200);
  KVX_Mask u{ub.data(), 10, 2, 2, 12, 12};
  ASSERT_EQ(KFM_AdaptLipMask(nullptr, &im, &u), KFM_OK);
  for (uint8_t v : ub) ASSERT_EQ(v, 0);
}

TEST(LipMask, AdaptiveWeightingOfLargeLips) {
  // Over two million pixels of one redness: the running count times 1024 passes 32 bits, and the
  // uniform lip must still lose all its weight.
  const int32_t w = 1600, h = 1400;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 2);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; x += 2) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 2];
      p[0] = p[2] = 90, p[1] = 110, p[3] = 200;
    }
  KFM_Image im{KFM_FMT_YUYV, w, h, {px.data(), nullptr, nullptr, nullptr}, {2 * w, 0, 0, 0}};
  std::vector<uint8_t> mb(static_cast<size_t>(w) * h, 200);
  KVX_Mask m{mb.data(), w, 0, 0, w, h};
  ASSERT_EQ(KFM_AdaptLipMask(nullptr, &im, &m), KFM_OK);
  EXPECT_EQ(At(m, 100, 100), 0);
  EXPECT_EQ(At(m, 1500, 1300), 0);
}

TEST(LipMask, AdaptiveSwitchAndPhotoRebuild) {
  Photo photo(320, 240, 120, 110, 170);
  Face f(photo);
  const std::vector<KVX_Point> p = Mouth(160, 120, 12);
  ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
  ASSERT_EQ(KFM_GetLipMask(f.e, nullptr), KFM_OK);
  const uint8_t plain = At(f.e->lipMask, 160, 110);
  ASSERT_EQ(KFM_EnableAdaptiveLipMask(f.e, 128), KFM_OK);
  EXPECT_EQ(f.e->lipMask.data, nullptr) << "the switch shapes the mask";
  ASSERT_EQ(KFM_GetLipMask(f.e, nullptr), KFM_OK);
  ASSERT_NE(f.e->lipMask.data, nullptr);
  // Uniform colour under the lips: the adaptive mask is empty.
  EXPECT_GT(plain, 200);
  EXPECT_EQ(At(f.e->lipMask, 160, 110), 0);
  const KFM_Image im = photo.Internal();
  ASSERT_EQ(KFM_SetInputImage(f.e, &im), KFM_OK);
  EXPECT_EQ(f.e->lipMask.data, nullptr) << "a new photo reshapes the adaptive mask";
}

TEST(LipAnchors, SevenPlusSevenForm) {
  const KVX_Point lip[14] = {{10, 50}, {25, 42}, {40, 40}, {55, 42}, {70, 50}, {55, 60}, {25, 60},
                             {15, 50}, {27, 47}, {40, 46}, {53, 47}, {65, 50}, {53, 54}, {27, 54}};
  KFM_PointList outer{}, inner{};
  ASSERT_EQ(KFM_FitLipContour(nullptr, lip, 7, &outer, KFM_LIP_SCALE), KFM_OK);
  ASSERT_EQ(KFM_FitLipContour(nullptr, lip + 7, 7, &inner, KFM_LIP_SCALE), KFM_OK);
  KFM_LipAnchorSet a;
  ASSERT_EQ(KFM_LipAnchors(lip, nullptr, KFM_LIP_7_7, &outer, &inner, &a), KFM_OK);
  EXPECT_EQ(a.p[0].x, 10);
  EXPECT_EQ(a.p[2].x, 70);
  EXPECT_EQ(a.p[4].y, 46);
  EXPECT_GE(a.p[3].y, 58) << "the lowest point of the outer curve";
  EXPECT_GT(a.p[5].y, 50);
  // No inner point equal to I5 or I6: anchor 5 is their midpoint.
  KFM_PointList none{};
  ASSERT_EQ(KFM_LipAnchors(lip, nullptr, KFM_LIP_7_7, &outer, &none, &a), KFM_OK);
  EXPECT_EQ(a.p[5].x, 40);
  EXPECT_EQ(a.p[5].y, 54);
  EXPECT_EQ(KFM_LipAnchors(lip, nullptr, 1, &outer, &inner, &a), KFM_ERR_LIP_FORM);
  KFM_VectorFree(nullptr, &outer);
  KFM_VectorFree(nullptr, &inner);
}

TEST(Lipstick, LevelsAndMissingGlossModel) {
  const std::vector<KVX_Point> p = Mouth(160, 120, 12);
  // All levels 0: nothing changes and no mask is built.
  {
    Photo photo(320, 240, 150, 120, 150);
    Face f(photo);
    ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
    KFM_SetLipStickIntensity(f.e, 0);
    KFM_SetLipGlossIntensity(f.e, 0);
    const std::vector<uint8_t> before = photo.bytes;
    EXPECT_EQ(KFM_LipStick(f.e, &photo.rec), KFM_OK);
    EXPECT_EQ(photo.bytes, before);
    EXPECT_EQ(f.e->lipMask.data, nullptr);
  }
  // The default gloss level with no gloss model: the colour still goes on.
  {
    Photo photo(320, 240, 150, 120, 150);
    Face f(photo);
    f.e->glossModel = KFM_ModelSlot{};
    ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
    ASSERT_EQ(KFM_SetLipStickColor(f.e, 0x3020c0), KFM_OK);
    EXPECT_EQ(KFM_LipStick(f.e, &photo.rec), KFM_OK);
    EXPECT_LT(photo.Luma(160, 110), 140);
    EXPECT_EQ(photo.Luma(160, 90), 150);
  }
}

TEST(Lipstick, MaskPastTheImageEdgeStaysAligned) {
  // Seven-plus-seven lips touching the top-left corner: the contour mask begins at a negative left
  // and top, and the blend must read it where it lies.
  Photo photo(200, 160, 150, 128, 128);
  Face f(photo);
  std::vector<KVX_Point> outline = Mouth(100, 100, 12);
  ASSERT_EQ(KFM_SetInputLineth(f.e, outline.data(), 95), KFM_OK);
  KVX_Point mouth[7] = {{0, 12}, {12, 2}, {30, 0}, {48, 2}, {60, 12}, {48, 26}, {12, 26}};
  KVX_Point inner[7] = {{6, 13}, {18, 10}, {30, 9}, {42, 10}, {54, 13}, {42, 16}, {18, 16}};
  KVX_KeyPointGroup mg{mouth, 7}, ig{inner, 7};
  ASSERT_EQ(KFM_SetLipKeyPts(f.e, &mg, &ig, KFM_LIP_7_7), KFM_OK);
  KFM_SetLipGlossIntensity(f.e, 0);
  KFM_SetLipStickIntensity(f.e, 100);
  ASSERT_EQ(KFM_LipStick(f.e, &photo.rec), KFM_OK);
  const KVX_Mask& m = f.e->lipMask;
  ASSERT_LT(m.left, 0);
  ASSERT_LT(m.top, 0);
  int32_t weighted = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 70; ++x) {
      const int32_t w = At(m, x, y);
      if (w == 0) {
        EXPECT_EQ(photo.Luma(x, y), 150) << x << "," << y;
      }
      if (w >= 128) {
        EXPECT_LT(photo.Luma(x, y), 140) << x << "," << y;
        ++weighted;
      }
    }
  EXPECT_GT(weighted, 100);
}

TEST(LipGloss, TemplateChecksAndZeroLevel) {
  Photo photo(320, 240, 150, 120, 170);
  Face f(photo);
  const std::vector<KVX_Point> p = Mouth(160, 120, 4);
  ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
  ASSERT_EQ(KFM_GetLipMask(f.e, nullptr), KFM_OK);
  KFM_LipAnchorSet a;
  ASSERT_EQ(KFM_LipAnchors(f.e->lipPoints, f.e->lipAnchors, f.e->lipForm, nullptr, nullptr, &a), KFM_OK);
  const KFM_Image im = photo.Internal();
  KVX_Mask g{};
  EXPECT_EQ(KFM_BuildLipGlossMask(nullptr, &im, &a, &f.e->lipMask, 128, nullptr, &g), KFM_ERR_NO_MODEL);
  KFM_ModelSlot bad = f.e->glossModel;
  ASSERT_EQ(bad.pointCount, 6);
  bad.pointCount = 5;
  EXPECT_EQ(KFM_BuildLipGlossMask(nullptr, &im, &a, &f.e->lipMask, 128, &bad, &g), KFM_ERR_POINTS);
  bad.pointCount = 6;
  bad.image.format = KFM_FMT_BGR24;
  EXPECT_EQ(KFM_BuildLipGlossMask(nullptr, &im, &a, &f.e->lipMask, 128, &bad, &g), KFM_ERR_TEMPLATE_FORMAT);
  EXPECT_EQ(g.data, nullptr);
  // Level 0: the table is all 0 and the gloss mask empty.
  ASSERT_EQ(KFM_BuildLipGlossMask(nullptr, &im, &a, &f.e->lipMask, 0, &f.e->glossModel, &g), KFM_OK);
  ASSERT_NE(g.data, nullptr);
  for (int32_t y = g.top; y < g.bottom; ++y)
    for (int32_t x = g.left; x < g.right; ++x) ASSERT_EQ(At(g, x, y), 0) << x << "," << y;
  KFM_MaskFree(nullptr, &g);
}

}  // namespace
