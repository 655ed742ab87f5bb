#include "engine/makeup/EyeShadow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/makeup/EyeMask.h"

namespace {

struct Photo {
  std::vector<uint8_t> bytes;
  KVX_Image rec{};
  Photo(int32_t w, int32_t h) : bytes(static_cast<size_t>(w) * h * 2) {
    for (size_t i = 0; i < bytes.size(); i += 2) bytes[i] = 150, bytes[i + 1] = 128;
    rec.format = 0x23;
    rec.width = w;
    rec.height = h;
    rec.plane[0] = bytes.data();
    rec.pitch[0] = 2 * w;
  }
  uint8_t Luma(int32_t x, int32_t y) const { return bytes[(static_cast<size_t>(y) * rec.width + x) * 2]; }
  int32_t Changed(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) n += Luma(x, y) != 150;
    return n;
  }
};

std::vector<KVX_Point> Eyes() {
  std::vector<KVX_Point> p(95, KVX_Point{160, 160});
  p[39] = {70, 100}, p[42] = {100, 90}, p[45] = {130, 100}, p[48] = {100, 108};
  p[51] = {190, 100}, p[54] = {220, 90}, p[57] = {250, 100}, p[60] = {220, 108};
  return p;
}

// An engine with a plain eye-mask template and no default models.
struct Engine {
  KFM_Engine* e = nullptr;
  std::vector<uint8_t> eyePx = std::vector<uint8_t>(40 * 20, 0);
  KVX_Point eyePts[4] = {{0, 10}, {20, 0}, {39, 10}, {20, 19}};
  Engine() {
    EXPECT_EQ(KFM_InitialEngine(nullptr, &e), KFM_OK);
    for (int32_t y = 6; y < 14; ++y)
      for (int32_t x = 8; x < 32; ++x) eyePx[static_cast<size_t>(y * 40 + x)] = 255;
    e->eyeMaskTemplate = {
        {KFM_FMT_GREY1, 40, 20, {eyePx.data(), nullptr, nullptr, nullptr}, {40, 0, 0, 0}}, eyePts, 4};
    const std::vector<KVX_Point> p = Eyes();
    EXPECT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
    const int32_t zero[4] = {0, 0, 0, 0};
    KFM_SetEyeShadowMultiIntensity(e, zero, 4);
    KFM_SetEyeSparkleMultiIntensity(e, zero, 4);
    KFM_SetEyeGlitterIntensity(e, 0);
  }
  ~Engine() { KFM_ReleaseEngine(e); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

// A lid template of n planes, 40 x 24 at the given pitch; plane k covers columns 10k .. 10k + 9 of
// the upper half.
struct LidPlanes {
  std::vector<uint8_t> px[3];
  KVX_Point anchors[4] = {{0, 16}, {20, 0}, {39, 16}, {20, 23}};
  KVX_EffectModel model{};
  LidPlanes(int32_t n, int32_t pitch, uint8_t value = 255) {
    model.planeCode = 16 + n;
    model.width = 40;
    model.height = 24;
    for (int32_t k = 0; k < n; ++k) {
      px[k].assign(static_cast<size_t>(pitch) * 24, 0);
      for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 10 * k; x < 10 * k + 10; ++x) px[k][static_cast<size_t>(y * pitch + x)] = value;
      for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 40; x < pitch; ++x) px[k][static_cast<size_t>(y * pitch + x)] = 201;
      model.plane[k] = px[k].data();
      model.pitch[k] = pitch;
    }
    model.points = anchors;
    model.pointCount = 4;
  }
};

TEST(EyeShadow, LayersPaintedByTheirLevels) {
  // Three planes with levels 60, 0, 40: the first and third layers are painted, the second not.
  Engine en;
  LidPlanes t(3, 40);
  ASSERT_EQ(KFM_SetEyeShadowModel(en.e, &t.model), KFM_OK);
  const int32_t levels[3] = {60, 0, 40}, colours[3] = {0x202080, 0x208020, 0x802020};
  ASSERT_EQ(KFM_SetEyeShadowMultiIntensity(en.e, levels, 3), KFM_OK);
  ASSERT_EQ(KFM_SetEyeShadowMultiColor(en.e, colours, 3), KFM_OK);
  Photo photo(320, 200);
  ASSERT_EQ(KFM_EyeShadow(en.e, &photo.rec), KFM_OK);
  // First eye: template columns 0..39 map onto x 70..130 (10 columns to 15 pixels), the upper half
  // above the corners.
  EXPECT_GT(photo.Changed(72, 80, 83, 98), 20) << "layer 0";
  EXPECT_EQ(photo.Changed(88, 70, 97, 98), 0) << "layer 1 at level 0";
  EXPECT_GT(photo.Changed(103, 80, 113, 98), 20) << "layer 2";
  EXPECT_EQ(photo.Changed(0, 110, 320, 200), 0) << "nothing below the lower lids";
}

TEST(EyeShadow, TemplatePitchAndTwoAnchorCompletion) {
  std::vector<uint8_t> results[3];
  const int32_t pitches[2] = {40, 52};
  for (int32_t i = 0; i < 3; ++i) {
    Engine en;
    LidPlanes t(1, pitches[i == 1]);
    // The third run gives only the corners: the apex and lower lid come from the eye-mask template.
    if (i == 2) {
      static KVX_Point corners[2] = {{0, 16}, {39, 16}};
      t.model.points = corners;
      t.model.pointCount = 2;
    }
    ASSERT_EQ(KFM_SetEyeShadowModel(en.e, &t.model), KFM_OK);
    ASSERT_EQ(KFM_SetEyeShadowIntensity(en.e, 100), KFM_OK);
    Photo photo(320, 200);
    ASSERT_EQ(KFM_EyeShadow(en.e, &photo.rec), KFM_OK);
    EXPECT_GT(photo.Changed(70, 70, 130, 100), 50);
    EXPECT_GT(photo.Changed(190, 70, 250, 100), 50);
    results[i] = photo.bytes;
  }
  EXPECT_EQ(results[0], results[1]) << "same template, other pitch";
  EXPECT_EQ(results[0], results[2]) << "the completed anchors differ only in the unused apex";
}

TEST(EyeShadow, SparkleSaturatesAndGlitterFromCaller) {
  // Two full layers and a black sparkle texture: each layer's weight is 255 x 179 >> 8 = 178, two of
  // them pass a byte and must saturate rather than wrap to a faint value.
  Engine en;
  LidPlanes t(2, 40);
  for (int32_t k = 0; k < 2; ++k)
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 40; ++x) t.px[k][static_cast<size_t>(y * 40 + x)] = 255;
  ASSERT_EQ(KFM_SetEyeShadowModel(en.e, &t.model), KFM_OK);
  std::vector<uint8_t> black(16 * 16, 0);
  KVX_EffectModel sparkle{};
  sparkle.planeCode = 17;
  sparkle.width = 16;
  sparkle.height = 16;
  sparkle.plane[0] = black.data();
  sparkle.pitch[0] = 16;
  ASSERT_EQ(KFM_SetEyeSparkleModel(en.e, &sparkle), KFM_OK);
  KVX_Mask k{};
  const int32_t lv[4] = {179, 179, 0, 0};
  ASSERT_EQ(KFM_BuildSparkleMask(nullptr, &en.e->shadowModel, black.data(), 16, 16, lv, &k), KFM_OK);
  EXPECT_EQ(k.data[5 * k.pitch + 5], 255);
  KFM_MaskFree(nullptr, &k);
  const int32_t levels[4] = {100, 100, 0, 0};
  ASSERT_EQ(KFM_SetEyeSparkleMultiIntensity(en.e, levels, 2), KFM_OK);
  Photo photo(320, 200);
  ASSERT_EQ(KFM_EyeShadow(en.e, &photo.rec), KFM_OK);
  EXPECT_GT(photo.Luma(100, 80), 240) << "the sparkle whitens the lid";

  // A caller's glitter texture is used: only glitter at level 100, white flecks on the lids.
  Engine en2;
  std::vector<uint8_t> flecks(32 * 16, 0);
  for (int32_t y = 2; y < 14; ++y)
    for (int32_t x = 4; x < 28; ++x) flecks[static_cast<size_t>(y * 32 + x)] = 255;
  KVX_Point ends[2] = {{0, 15}, {31, 15}};
  KVX_EffectModel glitter{};
  glitter.planeCode = 17;
  glitter.width = 32;
  glitter.height = 16;
  glitter.plane[0] = flecks.data();
  glitter.pitch[0] = 32;
  glitter.points = ends;
  glitter.pointCount = 2;
  ASSERT_EQ(KFM_SetEyeGlitterModel(en2.e, &glitter), KFM_OK);
  ASSERT_EQ(KFM_SetEyeGlitterIntensity(en2.e, 100), KFM_OK);
  Photo p2(320, 200);
  ASSERT_EQ(KFM_EyeShadow(en2.e, &p2.rec), KFM_OK);
  EXPECT_GT(p2.Changed(70, 60, 130, 100), 100);
  EXPECT_GT(p2.Changed(190, 60, 250, 100), 100);
  EXPECT_EQ(KFM_SetEyeGlitterModel(nullptr, &glitter), KFM_ERR_ARGUMENT);
}

TEST(EyeShadow, LevelsAndMissingParts) {
  Engine en;
  Photo photo(320, 200);
  EXPECT_EQ(KFM_EyeShadow(en.e, &photo.rec), KFM_OK) << "all levels 0";
  // Only sparkle levels and no sparkle texture: nothing painted.
  const int32_t levels[1] = {100};
  ASSERT_EQ(KFM_SetEyeSparkleMultiIntensity(en.e, levels, 1), KFM_OK);
  EXPECT_EQ(KFM_EyeShadow(en.e, &photo.rec), KFM_OK);
  EXPECT_EQ(photo.Changed(0, 0, 320, 200), 0);
  // The first shadow level with no template.
  ASSERT_EQ(KFM_SetEyeShadowIntensity(en.e, 100), KFM_OK);
  EXPECT_EQ(KFM_EyeShadow(en.e, &photo.rec), KFM_ERR_NO_MODEL);
  EXPECT_EQ(KFM_EyeShadow(en.e, nullptr), KFM_ERR_ARGUMENT);
  const KVX_Point apex = KFM_Apex({0, 0}, {10, 0});
  EXPECT_EQ(apex.x, 5);
  EXPECT_EQ(apex.y, -5);
}

// One layer over the template's whole upper half: the shadow runs from the corner line up to the apex.
void FillUpperHalf(LidPlanes& t) {
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 40; ++x) t.px[0][static_cast<size_t>(y * 40 + x)] = 255;
}

// The template's shadow at full level on the photo.
int32_t FullShadow(Engine& en, LidPlanes& t, Photo& photo) {
  int32_t rc = KFM_SetEyeShadowModel(en.e, &t.model);
  if (rc == KFM_OK) rc = KFM_SetEyeShadowIntensity(en.e, 100);
  return rc == KFM_OK ? KFM_EyeShadow(en.e, &photo.rec) : rc;
}

TEST(EyeShadow, AnEyeWithoutAnIrisKeepsItsLidOpeningClear) {
  LidPlanes t(1, 40);
  FillUpperHalf(t);
  for (int32_t missing : {0, 1}) {
    Engine en;
    ASSERT_EQ(KFM_SetIrisMissing(en.e, 0, missing), KFM_OK);
    Photo photo(320, 200);
    ASSERT_EQ(FullShadow(en, t, photo), KFM_OK);
    // How far the shadow moved the pixels of rows [y0, y1) over the middle of each eye.
    auto moved = [&photo](int32_t x0, int32_t y0, int32_t y1) {
      int32_t sum = 0;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x0 + 30; ++x) sum += std::abs(photo.Luma(x, y) - 150);
      return sum;
    };
    const int32_t nearA = moved(85, 88, 100), nearB = moved(205, 88, 100);
    const int32_t highA = moved(85, 74, 80), highB = moved(205, 74, 80);
    ASSERT_GT(nearA, 0);
    ASSERT_GT(highA, 0);
    EXPECT_EQ(highB, highA) << "the lid above keeps its shadow";
    if (missing)
      EXPECT_LT(nearB * 3, nearA) << "the band over the opening is let off";
    else
      EXPECT_EQ(nearB, nearA);
  }
}

TEST(EyeShadow, StaysInsideTheFace) {
  // The face's edge straight down at x = 240, inside the second eye's outer corner (250, 100), as the
  // far side of a face turned three-quarters; the first side far out.
  LidPlanes t(1, 40);
  FillUpperHalf(t);
  std::vector<KVX_Point> p = Eyes();
  for (int32_t i = 0; i < 19; ++i) {
    const int32_t y = 40 + 8 * i;
    p[static_cast<size_t>(i)] = i < 9    ? KVX_Point{20, y}
                                : i == 9 ? KVX_Point{140, 200}
                                         : KVX_Point{240, 200 - 16 * (i - 10)};
  }
  Engine en;
  ASSERT_EQ(KFM_SetInputLineth(en.e, p.data(), 95), KFM_OK);
  Photo photo(320, 200);
  ASSERT_EQ(FullShadow(en, t, photo), KFM_OK);
  EXPECT_GT(photo.Changed(70, 70, 130, 100), 50);
  EXPECT_GT(photo.Changed(190, 70, 240, 100), 50);
  EXPECT_EQ(photo.Changed(241, 0, 320, 200), 0);
}

}  // namespace
