#include "engine/frame/FitCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/frame/Handle.h"
#include "engine/outline/StartShape.h"

namespace {

// A YUYV patch of one colour with the mean face shape placed on it (box 40..200), the eyes' outlines
// filled with their own luma; with `colours`, the rows above the face hold bands of other hues, as a
// photo in colour does (without them the patch is a photo of one tint).
struct Patch {
  static constexpr int32_t kSide = 240;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kSide * kSide * 2);
  KVX_Image image{};
  KVX_OutlinePoints outline{};

  Patch(uint8_t y, uint8_t u, uint8_t v, uint8_t eyeLuma, bool colours = true) {
    for (int32_t i = 0; i < KVX_OUTLINE_POINTS; ++i)
      outline.point[i] = {static_cast<int32_t>(std::lround(40 + 160 * Lineth_MeanShapeX[i])),
                          static_cast<int32_t>(std::lround(40 + 160 * Lineth_MeanShapeY[i] * 0.9))};
    outline.count = KVX_OUTLINE_POINTS;
    for (int32_t row = 0; row < kSide; ++row)
      for (int32_t pair = 0; pair < kSide / 2; ++pair) {
        uint8_t* p = &pixels[static_cast<size_t>(row * kSide * 2 + pair * 4)];
        p[0] = p[2] = InEye(2 * pair, row) ? eyeLuma : y;
        p[1] = u, p[3] = v;
        if (colours && row < 32) {
          static constexpr uint8_t kBands[4][2] = {{200, 110}, {90, 200}, {60, 80}, {150, 40}};
          const uint8_t* band = kBands[pair / 8 % 4];
          p[1] = band[0], p[3] = band[1];
        }
      }
    image.format = KVX_FMT_YUYV;
    image.width = image.height = kSide;
    image.plane[0] = pixels.data();
    image.pitch[0] = kSide * 2;
  }
  bool InEye(int32_t x, int32_t y) const {
    for (int32_t first : {39, 51}) {
      int32_t l = kSide, t = kSide, r = 0, b = 0;
      for (int32_t i = first; i < first + 12; ++i) {
        l = std::min(l, outline.point[i].x), r = std::max(r, outline.point[i].x);
        t = std::min(t, outline.point[i].y), b = std::max(b, outline.point[i].y);
      }
      if (x >= l && x <= r && y >= t && y <= b) return true;
    }
    return false;
  }
};

TEST(FitCheck, OutlinesOnFacesPassAndOnOtherPatchesFail) {
  struct Case {
    const char* what;
    uint8_t y, u, v, eyes;
    bool scramble;
    int32_t score;  // the detector's, -1 unknown
    bool pass;
    const char* reason;
  } cases[] = {
      {"skin with dark eyes", 170, 110, 150, 60, false, -1, true, ""},
      {"grey with dark eyes: no colour to read", 150, 128, 128, 60, false, -1, true, ""},
      {"a blue collar", 90, 170, 110, 60, false, -1, false, "too little skin inside the outline"},
      {"green fur", 120, 100, 100, 60, false, -1, false, "too little skin inside the outline"},
      {"skin whose eyes are bright", 120, 110, 150, 250, false, -1, false, "no dark eyes inside the outline"},
      {"skin with a shape no face has", 170, 110, 150, 60, true, -1, false,
       "the outline's shape is far from a face's"},
      // Grey-brown stone passes the detector's skin-tone test but not the learnt colour model.
      {"stone, no eyes, a weak detection", 150, 100, 140, 150, false, 1, false,
       "a weak detection without skin colour or dark eyes"},
      {"stone, no eyes, a detection the detector is sure of", 150, 100, 140, 150, false, 3, true, ""},
      {"stone, no eyes, the detector's score unknown", 150, 100, 140, 150, false, -1, true, ""},
      {"stone with dark eyes, a weak detection", 170, 100, 140, 60, false, 1, true, ""},
      {"skin, no eyes, a weak detection", 150, 110, 150, 150, false, 0, true, ""},
  };
  for (const Case& c : cases) {
    Patch patch(c.y, c.u, c.v, c.eyes);
    if (c.scramble) {
      // The lips where the brows are and the brows where the lips are.
      for (int32_t i = 0; i < 20; ++i)
        std::swap(patch.outline.point[19 + i].y, patch.outline.point[75 + i].y);
    }
    const KVX_FitMeasures m = KVX_MeasureFit(patch.image, patch.outline, c.score);
    EXPECT_EQ(m.pass, c.pass) << c.what << ": shape " << m.shapeDistance << ", skin " << m.skinShare
                              << ", eyes " << m.eyeDarkness << ", colour " << m.skinColour;
    EXPECT_STREQ(m.reason, c.reason) << c.what;
  }
  // A photo all of one tint (a toned print): the colour says nothing of skin, a weak detection passes.
  Patch toned(150, 100, 140, 150, false);
  const KVX_FitMeasures m = KVX_MeasureFit(toned.image, toned.outline, 1);
  EXPECT_TRUE(m.pass) << "tint " << m.tintSpread << ", colour " << m.skinColour;
  EXPECT_LT(m.tintSpread, kKVX_LeastPhotoTintSpread);
  // An outline without all its points is no fit.
  Patch patch(170, 110, 150, 60);
  patch.outline.count = 16;
  EXPECT_FALSE(KVX_MeasureFit(patch.image, patch.outline).pass);
}

// The handle's check reads the detector's score of a face only while its box is the detected one.
TEST(FitCheck, TheDetectorsScoreHoldsForTheBoxItFound) {
  Patch patch(150, 100, 140, 150);
  KVX_Handle handle{};
  handle.image = patch.image;
  handle.faceCount = handle.detectedCount = 1;
  handle.faceRect[0] = handle.detectedRect[0] = KVX_Rect{40, 40, 200, 200};
  handle.detectedScore[0] = 1;
  const KVX_OutlineRef ref{patch.outline.point, KVX_OUTLINE_POINTS};
  EXPECT_EQ(KVX_CheckFaceFit(&handle, &ref, 0), KVX_ERR_NOT_A_FACE);
  handle.detectedScore[0] = 2;
  EXPECT_EQ(KVX_CheckFaceFit(&handle, &ref, 0), KVX_OK);
  // A box the caller moved is no longer the detector's face.
  handle.detectedScore[0] = 1;
  handle.faceRect[0].left = 41;
  EXPECT_EQ(KVX_CheckFaceFit(&handle, &ref, 0), KVX_OK);
  EXPECT_EQ(KVX_CheckFaceFit(&handle, &ref, 1), KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(KVX_CheckFaceFit(nullptr, &ref, 0), KVX_ERR_BAD_ARGUMENT);
}

// A second, much smaller box inside or beside a face the detector is at least as sure of is a part of
// that face (an eye, an ear) and gets no makeup; a smaller face farther off, a face not so much
// smaller, and one the detector is surer of than of the larger box are faces.
TEST(FitCheck, ASmallBoxOnALargerSurerFaceIsAPartOfIt) {
  Patch patch(170, 110, 150, 60);  // skin with dark eyes: every face here passes on its own
  const KVX_OutlineRef ref{patch.outline.point, KVX_OUTLINE_POINTS};
  struct Case {
    const char* what;
    KVX_Rect small;
    int32_t smallScore, largeScore;
    int expected;
  } cases[] = {
      {"an eye inside the face", {80, 90, 110, 120}, 1, 3, KVX_ERR_NOT_A_FACE},
      {"an ear just beside the face", {205, 100, 245, 140}, 2, 2, KVX_ERR_NOT_A_FACE},
      {"a small face a face's width away", {380, 100, 420, 140}, 1, 3, KVX_OK},
      {"a face half the size beside it", {205, 100, 285, 180}, 1, 3, KVX_OK},
      {"a small face the detector is surer of", {80, 90, 110, 120}, 4, 3, KVX_OK},
  };
  for (const Case& c : cases) {
    KVX_Handle handle{};
    handle.image = patch.image;
    handle.faceCount = handle.detectedCount = 2;
    handle.faceRect[0] = handle.detectedRect[0] = KVX_Rect{40, 40, 200, 200};
    handle.faceRect[1] = handle.detectedRect[1] = c.small;
    handle.detectedScore[0] = c.largeScore;
    handle.detectedScore[1] = c.smallScore;
    EXPECT_EQ(KVX_CheckFaceFit(&handle, &ref, 1), c.expected) << c.what;
    // The larger face is a face whatever lies on it.
    EXPECT_EQ(KVX_CheckFaceFit(&handle, &ref, 0), KVX_OK) << c.what;
    // A larger box the caller moved is no longer the detector's face to compare with.
    handle.faceRect[0].left = 41;
    EXPECT_EQ(KVX_CheckFaceFit(&handle, &ref, 1), KVX_OK) << c.what;
  }
}

// The patch follows the outline: a photo and its outline turned by a quarter turn give the same
// patch, and the patch's luma is the photo's where the outline puts the face.
TEST(FitCheck, TheFitPatchFollowsTheOutline) {
  constexpr int32_t w = 160, h = 120;
  const auto luma = [](int32_t x, int32_t y) { return static_cast<uint8_t>(10 + 9 * x / 10 + y * y / 200); };
  std::vector<uint8_t> plain(w * h * 2), turned(h * w * 2);
  KVX_OutlinePoints outline{}, outlineTurned{};
  outline.count = outlineTurned.count = KVX_OUTLINE_POINTS;
  for (int32_t i = 0; i < KVX_OUTLINE_POINTS; ++i) {
    const int32_t x = static_cast<int32_t>(std::lround(30 + 80 * Lineth_MeanShapeX[i]));
    const int32_t y = static_cast<int32_t>(std::lround(10 + 90 * Lineth_MeanShapeY[i]));
    outline.point[i] = {x, y};
    // A quarter turn clockwise: (x, y) goes to (h - 1 - y, x).
    outlineTurned.point[i] = {h - 1 - y, x};
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      plain[(y * w + x) * 2] = luma(x, y), plain[(y * w + x) * 2 + 1] = 128;
      turned[(x * h + (h - 1 - y)) * 2] = luma(x, y), turned[(x * h + (h - 1 - y)) * 2 + 1] = 128;
    }
  KVX_Image a{}, b{};
  a.format = b.format = KVX_FMT_YUYV;
  a.width = w, a.height = h, a.plane[0] = plain.data(), a.pitch[0] = w * 2;
  b.width = h, b.height = w, b.plane[0] = turned.data(), b.pitch[0] = h * 2;
  uint8_t pa[kKVX_FitPatchSide * kKVX_FitPatchSide], pb[kKVX_FitPatchSide * kKVX_FitPatchSide];
  ASSERT_TRUE(KVX_FitPatch(a, outline, pa));
  ASSERT_TRUE(KVX_FitPatch(b, outlineTurned, pb));
  int32_t most = 0;
  for (int32_t i = 0; i < kKVX_FitPatchSide * kKVX_FitPatchSide; ++i)
    most = std::max(most, std::abs(pa[i] - pb[i]));
  EXPECT_LE(most, 1);
  // The patch's middle column at the centre row is the photo at the outline's centre.
  double cx = 0, cy = 0;
  for (int32_t i = 0; i < KVX_OUTLINE_POINTS; ++i) cx += outline.point[i].x, cy += outline.point[i].y;
  cx /= static_cast<double>(KVX_OUTLINE_POINTS), cy /= static_cast<double>(KVX_OUTLINE_POINTS);
  // Row v's centre lies at v + 0.5, so the outline's centre falls in row 12 of a centre at 12.5.
  const int32_t v = static_cast<int32_t>(kKVX_FitPatchCentreY);
  const int32_t u = kKVX_FitPatchSide / 2;
  EXPECT_NEAR(pa[v * kKVX_FitPatchSide + u],
              luma(static_cast<int32_t>(std::lround(cx)), static_cast<int32_t>(std::lround(cy))), 3);
  // Not read: another format, or an outline that is not whole.
  KVX_Image other = a;
  other.format = KVX_FMT_I420;
  EXPECT_FALSE(KVX_FitPatch(other, outline, pa));
  KVX_OutlinePoints part = outline;
  part.count = 16;
  EXPECT_FALSE(KVX_FitPatch(a, part, pa));
}

}  // namespace
