/*
 * Checks the blush effect end to end on a flat synthetic photo, so any change in luma comes from
 * the paint. The fixtures supply the photo, a 95-point outline, a cheek template and an engine
 * with its own eye-mask template. A test gives the engine an outline, a model and levels or
 * colours, then calls KFM_Blush on the photo in place and reads the bytes back.
 */
#include "engine/makeup/Blush.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/makeup/EyeMask.h"

namespace {

// rec points into bytes without owning them, so a copied Photo would still have rec aimed at the
// source's pixels.
struct Photo {
  std::vector<uint8_t> bytes;
  KVX_Image rec{};
  Photo(int32_t w, int32_t h) : bytes(static_cast<size_t>(w) * h * 2) {
    for (size_t i = 0; i < bytes.size(); i += 2) bytes[i] = 170, bytes[i + 1] = 128;
    rec.format = 0x23;
    rec.width = w;
    rec.height = h;
    rec.plane[0] = bytes.data();
    rec.pitch[0] = 2 * w;
  }
  // Luma sits in the even bytes: with width 320, pixel (100, 100) is at (100 * 320 + 100) * 2 =
  // 64200.
  uint8_t Luma(int32_t x, int32_t y) const { return bytes[(static_cast<size_t>(y) * rec.width + x) * 2]; }
};

// Cheek points: jaw (3, 15), eye outer corners (39, 57), mouth corners (75, 81); eyes around y 100.
std::vector<KVX_Point> Face95() {
  std::vector<KVX_Point> p(95, KVX_Point{160, 160});
  p[3] = {40, 170}, p[15] = {280, 170};
  p[39] = {70, 100}, p[42] = {100, 90}, p[45] = {130, 100}, p[48] = {100, 108};
  p[51] = {190, 100}, p[54] = {220, 90}, p[57] = {250, 100}, p[60] = {220, 108};
  p[75] = {130, 200}, p[81] = {190, 200};
  return p;
}

// Template planes of 64 x 64 with pitch `pitch`: plane k is a square of value 200 at its own place.
struct CheekTemplate {
  // Holds two planes, so count must not exceed 2; model borrows these buffers and anchors.
  std::vector<uint8_t> planes[2];
  KVX_Point anchors[3] = {{0, 40}, {40, 0}, {63, 63}};
  KVX_EffectModel model{};
  CheekTemplate(int32_t count, int32_t pitch) {
    model.planeCode = 16 + count;
    model.width = 64;
    model.height = 64;
    for (int32_t k = 0; k < count; ++k) {
      planes[k].assign(static_cast<size_t>(pitch) * 64, 0);
      // Plane 0 covers rows 20 to 35 and plane 1 rows 30 to 45, so the two layers overlap in rows
      // 30 to 35.
      for (int32_t y = 20 + 10 * k; y < 36 + 10 * k; ++y)
        for (int32_t x = 16; x < 40; ++x) planes[k][static_cast<size_t>(y * pitch + x)] = 200;
      // Non-zero padding makes a reader that strays past the width show up in the result; at pitch
      // 64 there is none to fill.
      for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 64; x < pitch; ++x) planes[k][static_cast<size_t>(y * pitch + x)] = 99;  // padding
      model.plane[k] = planes[k].data();
      model.pitch[k] = pitch;
    }
    model.points = anchors;
    model.pointCount = 3;
  }
};

struct Engine {
  KFM_Engine* e = nullptr;
  Engine() {
    EXPECT_EQ(KFM_InitialEngine(nullptr, &e), KFM_OK);
    // A plain eye-mask template: a filled ellipse-ish block of 255.
    eyePx.assign(40 * 20, 0);
    for (int32_t y = 4; y < 16; ++y)
      for (int32_t x = 4; x < 36; ++x) eyePx[static_cast<size_t>(y * 40 + x)] = 255;
    e->eyeMaskTemplate = {
        {KFM_FMT_GREY1, 40, 20, {eyePx.data(), nullptr, nullptr, nullptr}, {40, 0, 0, 0}}, eyePts, 4};
  }
  // The destructor body runs before the members are destroyed, so eyePx and eyePts, which the
  // template points to, outlive the engine.
  ~Engine() { KFM_ReleaseEngine(e); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  std::vector<uint8_t> eyePx;
  KVX_Point eyePts[4] = {{0, 10}, {20, 0}, {39, 10}, {20, 19}};
};

TEST(Blush, LevelCurve) {
  // The expected values fit two straight pieces, truncated: level * 64 / 50 up to 50 (49 gives
  // 62.72, so 62), then 64 + (level - 50) * 192 / 50 (51 gives 67.84, so 67).
  const struct {
    int32_t level, blend;
  } cases[] = {{0, 0}, {49, 62}, {50, 64}, {51, 67}, {75, 160}, {100, 256}};
  for (auto c : cases) EXPECT_EQ(KFM_BlushLevel(c.level), c.blend) << c.level;
}

TEST(Blush, LayersCountsAndLevels) {
  const std::vector<KVX_Point> p = Face95();
  {
    // All levels 0: nothing is looked at.
    Engine en;
    Photo photo(320, 240);
    const int32_t zero[4] = {0, 0, 0, 0};
    ASSERT_EQ(KFM_SetBlushMultiIntensity(en.e, zero, 4), KFM_OK);
    EXPECT_EQ(KFM_Blush(en.e, &photo.rec), KFM_OK);
    ASSERT_EQ(KFM_SetBlushIntensity(en.e, 50), KFM_OK);
    // Neither outline nor model is set here, so this also fixes the order of the checks: geometry
    // first, then the model.
    EXPECT_EQ(KFM_Blush(en.e, &photo.rec), KFM_ERR_NO_GEOMETRY);
    ASSERT_EQ(KFM_SetInputLineth(en.e, p.data(), 95), KFM_OK);
    EXPECT_EQ(KFM_Blush(en.e, &photo.rec), KFM_ERR_NO_MODEL);
  }
  // Two planes with a list of one: refused; with two, each layer in its own colour and level.
  Engine en;
  ASSERT_EQ(KFM_SetInputLineth(en.e, p.data(), 95), KFM_OK);
  CheekTemplate t(2, 64);
  ASSERT_EQ(KFM_SetBlushModel(en.e, &t.model), KFM_OK);
  Photo photo(320, 240);
  const int32_t one[1] = {0x0000ff};
  ASSERT_EQ(KFM_SetBlushMultiColor(en.e, one, 1), KFM_OK);
  EXPECT_EQ(KFM_Blush(en.e, &photo.rec), KFM_ERR_LIST_COUNT);
  const int32_t colours[2] = {0x0000ff, 0xff0000}, levels[2] = {100, 0};
  ASSERT_EQ(KFM_SetBlushMultiColor(en.e, colours, 2), KFM_OK);
  ASSERT_EQ(KFM_SetBlushMultiIntensity(en.e, levels, 2), KFM_OK);
  ASSERT_EQ(KFM_Blush(en.e, &photo.rec), KFM_OK);
  int32_t changed = 0;
  for (size_t i = 0; i < photo.bytes.size(); i += 2) changed += photo.bytes[i] != 170;
  EXPECT_GT(changed, 100);
}

TEST(Blush, TemplatePitchAndEyeCut) {
  // The same template at a tight and a wide pitch paints the same cheeks; the eye stays clear.
  const std::vector<KVX_Point> p = Face95();
  std::vector<uint8_t> results[2];
  const int32_t pitches[2] = {64, 77};
  for (int32_t i = 0; i < 2; ++i) {
    Engine en;
    ASSERT_EQ(KFM_SetInputLineth(en.e, p.data(), 95), KFM_OK);
    CheekTemplate t(1, pitches[i]);
    // One big block that reaches over the eye.
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) t.planes[0][static_cast<size_t>(y * pitches[i] + x)] = 255;
    ASSERT_EQ(KFM_SetBlushModel(en.e, &t.model), KFM_OK);
    ASSERT_EQ(KFM_SetBlushIntensity(en.e, 100), KFM_OK);
    Photo photo(320, 240);
    ASSERT_EQ(KFM_Blush(en.e, &photo.rec), KFM_OK);
    KVX_Mask eye{};
    ASSERT_EQ(KFM_GetEyeMask(en.e, &eye, nullptr), KFM_OK);
    // The mask has its own origin, hence the subtraction of left and top. A full 255 here shows
    // that the unchanged luma below lies under the mask.
    EXPECT_EQ(eye.data[int64_t{100 - eye.top} * eye.pitch + (100 - eye.left)], 255);
    EXPECT_EQ(photo.Luma(100, 100), 170) << "under the eye mask the blush is cut out";
    EXPECT_LT(photo.Luma(80, 150), 160) << "the cheek";
    EXPECT_LT(photo.Luma(240, 150), 160) << "the second cheek";
    results[i] = photo.bytes;
  }
  // Compares chroma as well as luma; at pitch 77 each template row ends in 13 bytes of 99 that
  // must leave no trace.
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
