#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/makeup/EyeLineLash.h"
#include "engine/makeup/EyeMask.h"
#include "engine/makeup/tests/ShippedModels.h"

namespace {

using makeuptest::ShippedModels;

uint8_t At(const KVX_Mask& m, int32_t x, int32_t y) {
  if (x < m.left || y < m.top || x >= m.right || y >= m.bottom) return 0;
  return m.data[int64_t{y - m.top} * m.pitch + (x - m.left)];
}

struct Photo {
  std::vector<uint8_t> bytes;
  KVX_Image rec{};
  Photo(int32_t w, int32_t h) : bytes(static_cast<size_t>(w) * h * 2) {
    for (size_t i = 0; i < bytes.size(); i += 2) bytes[i] = 160, bytes[i + 1] = 128;
    rec.format = 0x23;
    rec.width = w;
    rec.height = h;
    rec.plane[0] = bytes.data();
    rec.pitch[0] = 2 * w;
  }
  uint8_t Luma(int32_t x, int32_t y) const { return bytes[(static_cast<size_t>(y) * rec.width + x) * 2]; }
};

// A 95-point outline with two eyes of half width 30 around (100, 100) and (220, 100), mirror images of
// each other about x = 160, and brows above them.
std::vector<KVX_Point> Eyes(int32_t dy = 0) {
  std::vector<KVX_Point> p(95, KVX_Point{160, 160});
  p[39] = {70, 100}, p[42] = {100, 90}, p[45] = {130, 100}, p[48] = {100, 108};
  p[51] = {190, 100 + dy}, p[54] = {220, 90 + dy}, p[57] = {250, 100 + dy}, p[60] = {220, 108 + dy};
  p[19] = {65, 75}, p[21] = {90, 68}, p[26] = {90, 70}, p[24] = {130, 74};
  p[29] = {190, 74}, p[32] = {230, 68}, p[37] = {230, 70}, p[34] = {255, 75};
  return p;
}

struct Face {
  KFM_Engine* e = nullptr;
  std::vector<uint8_t> models = ShippedModels();
  explicit Face(bool withModels = true) {
    EXPECT_EQ(KFM_InitialEngine(nullptr, &e), KFM_OK);
    if (withModels) {
      EXPECT_EQ(KFM_SetModelData(e, models.data(), static_cast<int32_t>(models.size())), KFM_OK);
    }
  }
  ~Face() { KFM_ReleaseEngine(e); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
};

TEST(EyeMask, BuiltOnceAndRebuiltPerEye) {
  Face f;
  KVX_Mask a{}, b{};
  EXPECT_EQ(KFM_GetEyeMask(f.e, &a, &b), KFM_ERR_NO_GEOMETRY);
  const std::vector<KVX_Point> p = Eyes();
  ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
  ASSERT_EQ(KFM_GetEyeMask(f.e, &a, &b), KFM_OK);
  ASSERT_NE(a.data, nullptr);
  ASSERT_NE(b.data, nullptr);
  EXPECT_GT(At(a, 100, 99), 200) << "the eye's middle";
  EXPECT_EQ(At(a, 100, 70), 0);
  // Mirror-image eyes of a template drawn for the first eye give masks of about the same size.
  EXPECT_NEAR(a.right - a.left, b.right - b.left, 2);
  KVX_Mask a2{}, b2{};
  ASSERT_EQ(KFM_GetEyeMask(f.e, &a2, &b2), KFM_OK);
  EXPECT_EQ(a2.data, a.data);
  EXPECT_EQ(b2.data, b.data);
  // Moving only the second eye rebuilds only the second mask.
  const std::vector<KVX_Point> moved = Eyes(6);
  ASSERT_EQ(KFM_SetInputLineth(f.e, moved.data(), 95), KFM_OK);
  ASSERT_EQ(KFM_GetEyeMask(f.e, &a2, &b2), KFM_OK);
  EXPECT_EQ(a2.data, a.data);
  EXPECT_EQ(b2.top, b.top + 6);
  // A 16-point outline takes the eye geometry away.
  std::vector<KVX_Point> key(16, KVX_Point{100, 100});
  ASSERT_EQ(KFM_SetInputLineth(f.e, key.data(), 16), KFM_OK);
  EXPECT_EQ(KFM_GetEyeMask(f.e, nullptr, nullptr), KFM_ERR_NO_GEOMETRY);
  KFM_PointList brow{};
  EXPECT_EQ(KFM_GetBrowCurve(f.e, &brow, nullptr), KFM_ERR_NO_GEOMETRY);
}

TEST(EyeMask, SymmetricTemplateGivesMirrorMasks) {
  // A template symmetric about its centre column, with symmetric points: mirror-image eyes get
  // mirror-image masks (up to the one-pixel offset of an even blur box).
  std::vector<uint8_t> px(41 * 21);
  for (int32_t y = 0; y < 21; ++y)
    for (int32_t x = 0; x < 41; ++x)
      px[static_cast<size_t>(y * 41 + x)] = static_cast<uint8_t>((20 - std::abs(x - 20)) * 12);
  KVX_Point tp[4] = {{0, 10}, {20, 0}, {40, 10}, {20, 20}};
  KFM_ModelSlot slot{{KFM_FMT_GREY1, 41, 21, {px.data(), nullptr, nullptr, nullptr}, {41, 0, 0, 0}}, tp, 4};
  const KVX_Point first[4] = {{40, 50}, {70, 38}, {100, 52}, {70, 62}};
  const KVX_Point second[4] = {{140, 52}, {170, 38}, {200, 50}, {170, 62}};  // mirrored about x = 120
  KVX_Mask a{}, b{};
  ASSERT_EQ(KFM_BuildEyeMask(nullptr, first, &a, &slot), KFM_OK);
  ASSERT_EQ(KFM_BuildMirroredEyeMask(nullptr, second, &b, &slot), KFM_OK);
  int32_t compared = 0;
  for (int32_t y = 42; y < 58; ++y)  // inside the lids, off the template's border rows
    for (int32_t x = 30; x < 110; ++x) {
      int32_t best = 255;
      for (int32_t d = -1; d <= 1; ++d) best = std::min(best, std::abs(At(a, x, y) - At(b, 240 - x + d, y)));
      EXPECT_LE(best, 2) << x << "," << y;
      compared += At(a, x, y) > 0;
    }
  EXPECT_GT(compared, 400);
  KFM_MaskFree(nullptr, &a);
  KFM_MaskFree(nullptr, &b);
  // Template checks, in order.
  KVX_Mask none{};
  EXPECT_EQ(KFM_BuildEyeMask(nullptr, first, &none, nullptr), KFM_ERR_NO_EYE_TEMPLATE);
  slot.pointCount = 3;
  EXPECT_EQ(KFM_BuildEyeMask(nullptr, first, &none, &slot), KFM_ERR_POINTS);
  slot.pointCount = 4;
  slot.image.format = KFM_FMT_BGR24;
  EXPECT_EQ(KFM_BuildEyeMask(nullptr, first, &none, &slot), KFM_ERR_TEMPLATE_FORMAT);
  EXPECT_EQ(none.data, nullptr);
}

TEST(EyeMask, MultiColourLayerWorkedValues) {
  const struct {
    uint8_t w;
    uint32_t colour;
    uint8_t out[3];
  } cases[] = {{0, 0x102030, {255, 255, 255}}, {255, 0x102030, {17, 33, 49}}};
  for (const auto& c : cases) {
    std::vector<uint8_t> plane(8 * 2, c.w), rgb(8 * 2 * 3, 0);
    KFM_Image t{KFM_FMT_GREY1, 8, 2, {plane.data(), nullptr, nullptr, nullptr}, {8, 0, 0, 0}};
    KFM_Image out{KFM_FMT_BGR24, 8, 2, {rgb.data(), nullptr, nullptr, nullptr}, {24, 0, 0, 0}};
    ASSERT_EQ(KFM_BuildMultiColorLayer(&t, &c.colour, &out), KFM_OK);
    EXPECT_EQ(rgb[27], c.out[0]);
    EXPECT_EQ(rgb[28], c.out[1]);
    EXPECT_EQ(rgb[29], c.out[2]);
  }
  KFM_Image bad{KFM_FMT_YUV420P, 8, 2, {}, {}};
  uint32_t colour = 0;
  EXPECT_EQ(KFM_BuildMultiColorLayer(&bad, &colour, &bad), KFM_ERR_FORMAT);
}

TEST(BrowCurve, FittedOnRequest) {
  Face f;
  const std::vector<KVX_Point> p = Eyes();
  ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
  EXPECT_EQ(KFM_GetBrowCurve(f.e, nullptr, nullptr), KFM_OK);
  KFM_PointList a{}, b{};
  ASSERT_EQ(KFM_GetBrowCurve(f.e, &a, &b), KFM_OK);
  ASSERT_GT(a.count, 2);
  EXPECT_EQ(a.points[0].x, 65);
  EXPECT_EQ(a.points[a.count - 1].x, 130);
  EXPECT_EQ(b.points[0].x, 190);
  KFM_PointList c{};
  EXPECT_EQ(KFM_FitBrowCurve(nullptr, p.data(), 4, &c), KFM_ERR_POINTS);
}

// A lid template 40 x 12 with a dark band on rows 4 to 7, anchors at the corners and the band's top.
struct LidTemplate {
  std::vector<uint8_t> px;
  KVX_Point anchors[3] = {{0, 8}, {20, 4}, {39, 8}};
  KFM_ModelSlot slot{};
  explicit LidTemplate(int32_t pitch) : px(static_cast<size_t>(pitch) * 12, 255) {
    for (int32_t y = 4; y < 8; ++y)
      for (int32_t x = 2; x < 38; ++x) px[static_cast<size_t>(y * pitch + x)] = 40;
    // Bytes past the width hold what a caller's padding may hold.
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 40; x < pitch; ++x) px[static_cast<size_t>(y * pitch + x)] = 7;
    slot = {{KFM_FMT_GREY1, 40, 12, {px.data(), nullptr, nullptr, nullptr}, {pitch, 0, 0, 0}}, anchors, 3};
  }
};

TEST(EyeLineLash, TemplatesAddressedWithTheirOwnPitch) {
  // The same template at a tight and at a wide row pitch draws the same line and the same lashes.
  const std::vector<KVX_Point> p = Eyes();
  for (bool lash : {false, true}) {
    std::vector<uint8_t> results[2];
    const int32_t pitches[2] = {40, 53};
    for (int32_t i = 0; i < 2; ++i) {
      LidTemplate t(pitches[i]);
      Photo photo(320, 200);
      Face f(false);
      ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
      KVX_EffectModel model{};
      model.planeCode = 17;
      model.width = 40;
      model.height = 12;
      model.plane[0] = t.px.data();
      model.pitch[0] = pitches[i];
      model.points = t.anchors;
      model.pointCount = 3;
      if (lash) {
        ASSERT_EQ(KFM_SetUpperEyeLashModel(f.e, &model), KFM_OK);
        ASSERT_EQ(KFM_SetEyeLashIntensity(f.e, 100), KFM_OK);
        ASSERT_EQ(KFM_EyeLash(f.e, &photo.rec), KFM_OK);
      } else {
        ASSERT_EQ(KFM_SetUpperEyeLineModel(f.e, &model), KFM_OK);
        ASSERT_EQ(KFM_SetEyeLineIntensity(f.e, 100), KFM_OK);
        ASSERT_EQ(KFM_EyeLine(f.e, &photo.rec), KFM_OK);
      }
      // The band lands on the upper lid of both eyes, the lower lid stays.
      EXPECT_LT(photo.Luma(100, 93), 100) << lash;
      EXPECT_LT(photo.Luma(220, 93), 100) << lash;
      EXPECT_EQ(photo.Luma(100, 108), 160) << lash;
      results[i] = photo.bytes;
    }
    EXPECT_EQ(results[0], results[1]) << lash;
  }
}

// The lashes (lash) or the line at full level with the context's own templates.
int32_t LidEffect(KFM_Engine* e, Photo& photo, bool lash) {
  if (lash) {
    const int32_t rc = KFM_SetEyeLashIntensity(e, 100);
    return rc != KFM_OK ? rc : KFM_EyeLash(e, &photo.rec);
  }
  const int32_t rc = KFM_SetEyeLineIntensity(e, 100);
  return rc != KFM_OK ? rc : KFM_EyeLine(e, &photo.rec);
}

TEST(EyeLineLash, AClosedEyeGetsNoLineAndNoLashes) {
  // The second eye closed: its lids meet (gap 2 of 60, under 0.12 of the width); the open first eye
  // is drawn as always.
  std::vector<KVX_Point> p = Eyes();
  p[54] = {220, 99}, p[60] = {220, 101};
  const KVX_Point open[4] = {p[39], p[42], p[45], p[48]};
  EXPECT_FALSE(KFM_EyeClosed(open));
  const KVX_Point closed[4] = {p[51], p[54], p[57], p[60]};
  EXPECT_TRUE(KFM_EyeClosed(closed));
  // Downcast: the upper lid low over the eye, a gap of 6 of 60.
  const KVX_Point down[4] = {{190, 100}, {220, 100}, {250, 100}, {220, 106}};
  EXPECT_TRUE(KFM_EyeClosed(down));
  for (bool lash : {false, true}) {
    Photo photo(320, 200);
    Face f;
    ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
    ASSERT_EQ(LidEffect(f.e, photo, lash), KFM_OK);
    int32_t first = 0, second = 0;
    for (int32_t y = 70; y < 120; ++y)
      for (int32_t x = 60; x < 140; ++x) {
        first += photo.Luma(x, y) < 150;
        second += photo.Luma(x + 120, y) < 150;
      }
    EXPECT_GT(first, 20) << lash;
    EXPECT_EQ(second, 0) << lash;
  }
}

TEST(EyeLineLash, LevelOutlineAndLowerTemplate) {
  Photo photo(320, 200);
  Face f;
  // Level 0 is checked before the outline; a level without an outline is refused.
  ASSERT_EQ(KFM_SetEyeLineIntensity(f.e, 0), KFM_OK);
  EXPECT_EQ(KFM_EyeLine(f.e, &photo.rec), KFM_OK);
  ASSERT_EQ(KFM_SetEyeLashIntensity(f.e, 0), KFM_OK);
  EXPECT_EQ(KFM_EyeLash(f.e, &photo.rec), KFM_OK);
  ASSERT_EQ(KFM_SetEyeLineIntensity(f.e, 50), KFM_OK);
  ASSERT_EQ(KFM_SetEyeLashIntensity(f.e, 50), KFM_OK);
  EXPECT_EQ(KFM_EyeLine(f.e, &photo.rec), KFM_ERR_NO_GEOMETRY);
  EXPECT_EQ(KFM_EyeLash(f.e, &photo.rec), KFM_ERR_NO_GEOMETRY);
  EXPECT_EQ(KFM_EyeLine(nullptr, &photo.rec), KFM_ERR_ARGUMENT);
  // The lower lid switched on without its template: the upper one is drawn, then -1506.
  const std::vector<KVX_Point> p = Eyes();
  ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
  for (bool lash : {false, true}) {
    Photo ph(320, 200);
    if (lash) {
      f.e->lowerLashModel = KFM_ModelSlot{};
      KFM_EnableLowerEyeLash(f.e, 1);
      EXPECT_EQ(KFM_EyeLash(f.e, &ph.rec), KFM_ERR_NO_MODEL);
    } else {
      f.e->lowerLineModel = KFM_ModelSlot{};
      KFM_EnableLowerEyeLine(f.e, 1);
      EXPECT_EQ(KFM_EyeLine(f.e, &ph.rec), KFM_ERR_NO_MODEL);
    }
    int32_t darkened = 0;
    for (int32_t y = 80; y < 100; ++y) darkened += ph.Luma(100, y) < 160;
    EXPECT_GT(darkened, 0) << lash;
  }
  // Template checks: anchor count and format.
  LidTemplate t(40);
  KFM_Image im;
  KFM_ImportImage(&im, &photo.rec);
  t.slot.pointCount = 4;
  EXPECT_EQ(KFM_DrawUpperEyeLine(nullptr, &im, f.e->eyeA, f.e->eyeB, &t.slot, 0, 50), KFM_ERR_POINTS);
  t.slot.pointCount = 3;
  t.slot.image.format = KFM_FMT_BGR24;
  EXPECT_EQ(KFM_DrawUpperEyeLash(nullptr, &im, f.e->eyeA, f.e->eyeB, &t.slot, 0, 50),
            KFM_ERR_TEMPLATE_FORMAT);
}

// Eyes() with a face edge: the first side straight down x = 40, the second down x = 252, just past the
// second eye's outer corner (250, 100), as the far side of a face turned three-quarters.
std::vector<KVX_Point> TurnedFace() {
  std::vector<KVX_Point> p = Eyes();
  const KVX_Point edge[19] = {{40, 80},   {40, 100},  {40, 120},  {45, 140},  {60, 160},
                              {80, 175},  {105, 185}, {130, 190}, {150, 193}, {160, 195},
                              {170, 193}, {185, 190}, {205, 185}, {225, 175}, {240, 160},
                              {250, 140}, {252, 120}, {252, 100}, {252, 80}};
  std::copy(edge, edge + 19, p.begin());
  return p;
}

// Pixels darkened by the effect in columns [x0, x1) of rows 60..130.
int32_t Darkened(const Photo& photo, int32_t x0, int32_t x1) {
  int32_t n = 0;
  for (int32_t y = 60; y < 130; ++y)
    for (int32_t x = x0; x < x1; ++x) n += photo.Luma(x, y) < 155;
  return n;
}

TEST(EyeLineLash, LineAndLashesStayInsideTheFace) {
  const std::vector<KVX_Point> p = TurnedFace();
  EXPECT_TRUE(KFM_EyesInsideFace(p.data()));
  // Without a face edge (every edge point in one place) the outline holds no eye and clips nothing.
  EXPECT_FALSE(KFM_EyesInsideFace(Eyes().data()));
  for (bool lash : {false, true}) {
    Photo photo(320, 200);
    Face f;
    ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
    ASSERT_EQ(LidEffect(f.e, photo, lash), KFM_OK);
    // Both eyes get their lid effect; the background past the edge keeps its own colour.
    EXPECT_GT(Darkened(photo, 60, 140), 20) << lash;
    EXPECT_GT(Darkened(photo, 180, 252), 20) << lash;
    EXPECT_EQ(Darkened(photo, 253, 320), 0) << lash;
  }
}

TEST(EyeLineLash, AnEyeWithoutAnIrisGetsNoLineAndNoLashes) {
  // A downcast lid (a gap of 8 of 60, open by the lid test) whose iris the search did not find.
  std::vector<KVX_Point> p = TurnedFace();
  p[54] = {220, 97}, p[60] = {220, 105};
  const KVX_Point second[4] = {p[51], p[54], p[57], p[60]};
  ASSERT_FALSE(KFM_EyeClosed(second));
  for (bool lash : {false, true}) {
    Photo photo(320, 200);
    Face f;
    ASSERT_EQ(KFM_SetInputLineth(f.e, p.data(), 95), KFM_OK);
    ASSERT_EQ(KFM_SetIrisMissing(f.e, 0, 1), KFM_OK);
    ASSERT_EQ(LidEffect(f.e, photo, lash), KFM_OK);
    EXPECT_GT(Darkened(photo, 60, 140), 20) << lash;
    EXPECT_EQ(Darkened(photo, 160, 320), 0) << lash;
  }
  EXPECT_EQ(KFM_SetIrisMissing(nullptr, 0, 0), KFM_ERR_ARGUMENT);
}

}  // namespace
