/*
 * These tests cover what the extraction carries from one call to the next: the plausibility check
 * of a face mask, the sliding colour model, the histories of masks and face rectangles with their
 * blending weights, and the warp of the previous mask. State lives in a Dermisk_Context that has
 * to be initialised first and reset last, which the Ctx wrapper does. The tests push a few calls
 * into it and compare the stored or blended result with values computed independently. Small
 * helpers build planes and masks of one value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/skin/extract/Tracking.h"

namespace {

// Ties the tracking state to a scope, so the histories are released even when a failed ASSERT
// leaves the test early.
struct Ctx {
  Dermisk_Context c{};
  Ctx() { Dermisk_InitTracking(&c); }
  ~Ctx() { Dermisk_ResetTracking(&c); }
};

Dermisk_Plane* Plane(int32_t w, int32_t h, uint8_t v) {
  Dermisk_Plane* p = Dermisk_CreatePlane(nullptr, w, h, 8, 1);
  for (int32_t y = 0; y < h; ++y) std::memset(p->rows[y], v, static_cast<size_t>(w));
  return p;
}
// The upper bounds are exclusive, so a block of four zeros paints nothing; the cases below use
// that for no second block.
void Fill(Dermisk_Plane* p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t v) {
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) p->rows[y][x] = v;
}

TEST(DermiskTracking, FaceMaskPlausibility) {
  // Face rectangle (10, 10, 30, 30) in a 40 x 40 plane; area 400.
  struct {
    const char* what;
    int32_t roll;
    int32_t fill[4];   // 255 block
    int32_t extra[4];  // second 255 block
    int32_t expected;
  } cases[] = {
      {"skin over the face", 0, {11, 11, 30, 30}, {0, 0, 0, 0}, 1},
      {"too little skin", 0, {11, 11, 17, 17}, {0, 0, 0, 0}, 0},
      {"everything", 0, {0, 0, 40, 40}, {0, 0, 0, 0}, 0},
      {"skin mostly above, upright", 0, {11, 11, 30, 14}, {11, 0, 30, 10}, 0},
      {"the same face upside down: above is the neck side", 180, {11, 11, 30, 14}, {11, 0, 30, 10}, 1},
      {"skin mostly below, upright: the neck", 0, {11, 11, 30, 14}, {11, 31, 30, 40}, 1},
      {"skin mostly below, rolled 90", 90, {11, 11, 30, 14}, {11, 31, 30, 40}, 0},
  };
  for (auto& c : cases) {
    Dermisk_Plane* p = Plane(40, 40, 0);
    Fill(p, c.fill[0], c.fill[1], c.fill[2], c.fill[3], 255);
    Fill(p, c.extra[0], c.extra[1], c.extra[2], c.extra[3], 255);
    Dermisk_FaceRegion region{10, 10, 30, 30, c.roll, 0, nullptr};
    EXPECT_EQ(Dermisk_CheckFaceMask(p, &region), c.expected) << c.what;
    Dermisk_FreePlane(nullptr, &p);
  }
  // Without a plane and a region there is nothing to refuse, so the answer is 1, plausible.
  EXPECT_EQ(Dermisk_CheckFaceMask(nullptr, nullptr), 1);
}

TEST(DermiskTracking, ColourModelSlidesOverTheLastFiveCalls) {
  Ctx ctx;
  Dermisk_Image im;
  ASSERT_EQ(Dermisk_AllocImage(nullptr, &im, DERMISK_FMT_BGR24, 8, 2), DERMISK_OK);
  std::mt19937 rng(4);
  for (int32_t k = 0; k < im.pitch[0] * 2; ++k) im.plane[0][k] = static_cast<uint8_t>(rng());
  std::vector<Dermisk_Plane*> planes;
  for (int call = 0; call < 7; ++call) {
    Dermisk_Plane* p = Plane(8, 2, 0);
    // One pixel per column is drawn at random and the others stay 0, so both the skin key 255 and
    // the background key 0 occur.
    for (int32_t x = 0; x < 8; ++x) p->rows[x & 1][x] = (rng() % 2) ? 255 : 0;
    // This pixel must be left out of both histograms, so a call counts 15 of the 16 pixels.
    p->rows[1][call % 8] = 7;  // neither key
    // The planes are kept until the end because later rounds recompute the histograms of earlier
    // calls.
    planes.push_back(p);
    ASSERT_EQ(Dermisk_AccumulateColourModel(&ctx.c, &im, p, 3), DERMISK_OK);
    EXPECT_EQ(ctx.c.storedCalls[3], std::min(call + 1, 5));

    // Independent sums over the last five calls.
    std::vector<int32_t> skin(4096, 0), background(4096, 0);
    int32_t s = 0, b = 0;
    // Seven calls against a window of five: at call 6 the sum covers calls 2 to 6, so calls 0 and
    // 1 must have been subtracted again.
    for (int k = std::max(0, call - 4); k <= call; ++k) {
      Dermisk_ColourModel m{};
      m.bins = 16;
      ASSERT_EQ(Dermisk_ColourHistograms(nullptr, &im, planes[k], 255, 0, &m), DERMISK_OK);
      for (int32_t i = 0; i < 4096; ++i) {
        skin[i] += m.skin[i];
        background[i] += m.background[i];
      }
      s += m.skinCount;
      b += m.backgroundCount;
      MemFree(nullptr, m.skin);
      MemFree(nullptr, m.background);
    }
    const Dermisk_ColourModel model = Dermisk_FaceColourModel(&ctx.c, 3);
    EXPECT_EQ(model.bins, 16);
    EXPECT_EQ(model.skinCount, s) << call;
    EXPECT_EQ(model.backgroundCount, b) << call;
    ASSERT_NE(model.skin, nullptr);
    // 4096 is 16 x 16 x 16 bins, at 4 bytes each.
    EXPECT_EQ(std::memcmp(model.skin, skin.data(), 4096 * 4), 0) << call;
    EXPECT_EQ(std::memcmp(model.background, background.data(), 4096 * 4), 0) << call;
  }
  // Just the format field is changed to provoke the error; it is put back so that the next call
  // fails for its index of 20 alone.
  im.format = DERMISK_FMT_NV12;
  EXPECT_EQ(Dermisk_AccumulateColourModel(&ctx.c, &im, planes[0], 0), DERMISK_ERR_FORMAT);
  im.format = DERMISK_FMT_BGR24;
  EXPECT_EQ(Dermisk_AccumulateColourModel(&ctx.c, &im, planes[0], 20), DERMISK_ERR_NULL);
  for (Dermisk_Plane*& p : planes) Dermisk_FreePlane(nullptr, &p);
  Dermisk_FreeImage(nullptr, &im);
}

Dermisk_Mask Mask(int32_t w, int32_t h, uint8_t v) {
  Dermisk_Mask m{};
  Dermisk_AllocMask(nullptr, &m, w, h);
  // Fills whole rows with their padding, so tests may compare by pitch.
  std::memset(m.pixels, v, static_cast<size_t>(m.pitch) * h);
  return m;
}

TEST(DermiskTracking, HistoryWeightsAndBlend) {
  // Face (40, 40, 60, 60) at mask scale: D = 20, so a twentieth is 1 and a tenth 2; the blend box is
  // the face grown by its size on every side, (20, 20)-(80, 80).
  const int32_t face[4] = {40, 40, 60, 60};
  {
    Ctx ctx;
    Dermisk_Mask m = Mask(100, 100, 90);
    Dermisk_BlendWithHistory(&ctx.c, &m, face);  // nothing stored: 2 over 2
    for (int32_t k = 0; k < 100 * 100; ++k) ASSERT_EQ(m.pixels[k], 90);
    Dermisk_FreeMask(nullptr, &m);
  }
  // A shift of up to a twentieth of the face size keeps the full weight 2, up to a tenth gives 1,
  // and more gives 0. The direction does not matter, as -2 shows. The case of size 50 checks that
  // a mask stored at half size is brought to the present scale first.
  struct {
    int32_t storedSize, shift, weight;
  } cases[] = {{100, 0, 2}, {100, 1, 2}, {100, 2, 1}, {100, -2, 1}, {100, 3, 0}, {100, -12, 0}, {50, 0, 2}};
  for (auto c : cases) {
    Ctx ctx;
    Dermisk_Mask stored = Mask(c.storedSize, c.storedSize, 200);
    const int32_t k = 100 / c.storedSize;
    // The previous rectangle is given in the stored mask's own scale: for size 50 it is (20, 20,
    // 30, 30).
    const int32_t prev[4] = {(40 + c.shift) / k, 40 / k, (60 + c.shift) / k, 60 / k};
    Dermisk_PushFaceRect(&ctx.c, prev, 0, 1.0f, 1);
    Dermisk_PushMask(&ctx.c, &stored);
    int32_t* w = Dermisk_HistoryWeights(&ctx.c, face, 100);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[0], c.weight) << c.shift;
    // The entry after the stored masks is the new mask's own weight, 2.
    EXPECT_EQ(w[1], 2);
    MemFree(nullptr, w);

    Dermisk_Mask m = Mask(100, 100, 100);
    Dermisk_BlendWithHistory(&ctx.c, &m, face);
    const int32_t total = 2 + c.weight;
    // Weighted mean in fixed point: with weight 1 it is (21845 x 400) >> 16 = 133, with weight 2
    // it is 150, and with weight 0 the new mask's 100 remains.
    const int32_t inside = ((65536 / total) * (2 * 100 + c.weight * 200)) >> 16;
    EXPECT_EQ(m.pixels[50 * m.pitch + 50], inside) << c.shift;
    // Row 20 and column 79 are the first and last inside the box; column 80, tested below, is
    // already outside.
    EXPECT_EQ(m.pixels[20 * m.pitch + 79], inside) << c.shift;
    EXPECT_EQ(m.pixels[10 * m.pitch + 10], 100);  // outside the box
    EXPECT_EQ(m.pixels[50 * m.pitch + 80], 100);
    Dermisk_FreeMask(nullptr, &m);
    Dermisk_FreeMask(nullptr, &stored);
  }
  // A stored mask whose two size ratios differ adds nothing but still counts in the total.
  Ctx ctx;
  Dermisk_Mask odd = Mask(100, 50, 200);
  const int32_t prev[4] = {40, 40, 60, 60};
  Dermisk_PushFaceRect(&ctx.c, prev, 0, 1.0f, 1);
  Dermisk_PushMask(&ctx.c, &odd);
  Dermisk_Mask m = Mask(100, 100, 100);
  Dermisk_BlendWithHistory(&ctx.c, &m, face);
  // The total is 4 but just the new mask's 2 x 100 is summed, so the result is 50.
  EXPECT_EQ(m.pixels[50 * m.pitch + 50], ((65536 / 4) * 200) >> 16);
  Dermisk_FreeMask(nullptr, &m);
  Dermisk_FreeMask(nullptr, &odd);
}

TEST(DermiskTracking, HistoriesSlideAndResetFreesEverything) {
  Ctx ctx;
  for (int32_t call = 0; call < 5; ++call) {
    Dermisk_Mask m = Mask(8, 4, static_cast<uint8_t>(call));
    const int32_t rect[4] = {call, 0, call + 4, 4};
    // Two faces are pushed per call, yet the set count ends at 3, so the rectangles of one call
    // share a set.
    Dermisk_PushFaceRect(&ctx.c, rect, 0, 0.5f, 1);
    Dermisk_PushFaceRect(&ctx.c, rect, 1, 0.5f, 0);
    Dermisk_PushMask(&ctx.c, &m);
    // The mask is freed right after the push, and its pixels are read from the history later, so
    // the history must hold its own copy.
    Dermisk_FreeMask(nullptr, &m);
  }
  EXPECT_EQ(ctx.c.maskCount, 3);
  EXPECT_EQ(ctx.c.rectSets, 3);
  for (int32_t s = 0; s < 3; ++s) {
    ASSERT_NE(ctx.c.maskHistory[s], nullptr);
    EXPECT_EQ(ctx.c.maskHistory[s]->pixels[0], s + 2) << s;  // oldest first: calls 2, 3, 4
    ASSERT_NE(ctx.c.rectHistory[s][0], nullptr);
    // The rectangle is stored multiplied by the scale 0.5 and cut to an integer: the right edge 7
    // of call 3 becomes 3.
    EXPECT_EQ(ctx.c.rectHistory[s][0][2], static_cast<int32_t>((s + 2 + 4) * 0.5f)) << s;
  }
  // The wrapper resets again at the end of the scope, so a reset must also work on an empty
  // context.
  Dermisk_ResetTracking(&ctx.c);
  EXPECT_EQ(ctx.c.maskCount, 0);
  EXPECT_EQ(ctx.c.maskHistory[2], nullptr);
  EXPECT_EQ(ctx.c.rectHistory[1][1], nullptr);
}

TEST(DermiskTracking, WarpPreviousMask) {
  Dermisk_Mask prev = Mask(20, 10, 0);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) prev.pixels[y * prev.pitch + x] = static_cast<uint8_t>(10 * y + x);
  Dermisk_Plane* t = Plane(10, 5, 0);
  const int32_t crop[4] = {4, 2, 14, 7};  // step 1.0, cap 10
  ASSERT_EQ(Dermisk_WarpPrevMask(&prev, crop, t, 0, 0), DERMISK_OK);
  EXPECT_EQ(t->rows[0][0], 10 * 2 + 4);
  EXPECT_EQ(t->rows[4][9], 10 * 6 + 13);
  // The motion is subtracted from the source position: (4 - 3, 2 + 1) reads column 1 of row 3.
  ASSERT_EQ(Dermisk_WarpPrevMask(&prev, crop, t, 3, -1), DERMISK_OK);
  EXPECT_EQ(t->rows[0][0], 10 * 3 + 1);
  ASSERT_EQ(Dermisk_WarpPrevMask(&prev, crop, t, 50, 0),
            DERMISK_OK);  // capped at 10, then clamped to column 0
  // Column 4 + 5 - 10 = -1 lies left of the mask and reads column 0 of row 2.
  EXPECT_EQ(t->rows[0][5], 10 * 2 + 0);
  // Half the size: step 2.0.
  Dermisk_Plane* half = Plane(5, 3, 0);
  ASSERT_EQ(Dermisk_WarpPrevMask(&prev, crop, half, 0, 0), DERMISK_OK);
  // At step 2, row 1 and column 2 move 2 rows and 4 columns from the crop corner, to column 8 of
  // row 4, which holds 48.
  EXPECT_EQ(half->rows[1][2], 10 * (2 + 2) + 4 + 4);
  EXPECT_EQ(Dermisk_WarpPrevMask(nullptr, crop, t, 0, 0), DERMISK_ERR_NULL);
  Dermisk_FreePlane(nullptr, &t);
  Dermisk_FreePlane(nullptr, &half);
  Dermisk_FreeMask(nullptr, &prev);
}

}  // namespace
