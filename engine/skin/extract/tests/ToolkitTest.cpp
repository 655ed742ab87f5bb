/*
 * These tests pin the exact results of the extraction's basic tools: plane, image and mask memory,
 * integer root and logarithm, box filters, colour histograms and the reduction of an outline to 16
 * points. Expected values are worked out by hand or recomputed by a slow direct method beside the
 * call. Most calls pass a null memory manager; one test uses a small fixed buffer to force
 * allocation failures. Objects are created and freed within the test that uses them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/skin/extract/Toolkit.h"

namespace {

TEST(DermiskToolkit, PlanePitchesAndCopies) {
  // The pitch is the row's byte count rounded up to a multiple of 4: 5 pixels of 8 bits need 5
  // bytes and get 8, while 5 of 32 bits need exactly 20.
  struct {
    int32_t width, bits, pitch;
  } cases[] = {{5, 8, 8}, {5, 32, 20}, {4, 8, 4}, {3, 128, 48}};
  for (auto c : cases) {
    Dermisk_Plane* p = Dermisk_CreatePlane(nullptr, c.width, 3, c.bits, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pitch, c.pitch) << c.width << " " << c.bits;
    EXPECT_EQ(p->size, c.pitch * 3);
    EXPECT_EQ(p->rows[2], p->data + 2 * c.pitch);
    for (int32_t k = 0; k < p->size; ++k) ASSERT_EQ(p->data[k], 0);
    // The free call takes the address of the pointer and clears it, so a stale plane pointer does
    // not remain.
    Dermisk_FreePlane(nullptr, &p);
    EXPECT_EQ(p, nullptr);
  }
  Dermisk_FreePlane(nullptr, nullptr);

  Dermisk_Plane* wide = Dermisk_CreatePlane(nullptr, 3, 2, 32, 1);
  Dermisk_Plane* bytes = Dermisk_CreatePlane(nullptr, 3, 2, 8, 1);
  Dermisk_Plane* other = Dermisk_CreatePlane(nullptr, 2, 2, 8, 1);
  // The value is larger than a byte, which shows how the conversion narrows: it keeps the low
  // byte, 0x34, and does not saturate to 255.
  reinterpret_cast<int32_t*>(wide->rows[1])[2] = 0x1234;
  Dermisk_Int32ToBytePlane(wide, other);  // size mismatch: nothing
  EXPECT_EQ(other->rows[1][1], 0);
  Dermisk_Int32ToBytePlane(wide, bytes);
  EXPECT_EQ(bytes->rows[1][2], 0x34);
  // 200 has its top bit set, so the widening must treat bytes as unsigned; a signed reading would
  // give -56.
  bytes->rows[0][0] = 200;
  Dermisk_ByteToInt32Plane(bytes, wide);
  EXPECT_EQ(reinterpret_cast<int32_t*>(wide->rows[0])[0], 200);
  EXPECT_EQ(reinterpret_cast<int32_t*>(wide->rows[1])[2], 0x34);
  Dermisk_FreePlane(nullptr, &wide);
  Dermisk_FreePlane(nullptr, &bytes);
  Dermisk_FreePlane(nullptr, &other);
}

TEST(DermiskToolkit, ImageAndMaskAllocation) {
  // Rows are padded to multiples of 4 here too: 5 BGR pixels take 15 bytes and get 16, 5 YUYV
  // pixels take 10 and get 12. A second pitch of 0 marks a format with one plane, whose second
  // pointer must be null.
  struct {
    int32_t format, width, height, pitch0, pitch1;
  } cases[] = {
      {DERMISK_FMT_BGR24, 5, 3, 16, 0}, {DERMISK_FMT_YUV24, 4, 2, 12, 0}, {DERMISK_FMT_YUYV, 5, 3, 12, 0},
      {DERMISK_FMT_NV21, 7, 5, 8, 8},   {DERMISK_FMT_NV12, 6, 4, 8, 8},
  };
  for (auto c : cases) {
    Dermisk_Image im;
    ASSERT_EQ(Dermisk_AllocImage(nullptr, &im, c.format, c.width, c.height), DERMISK_OK);
    EXPECT_EQ(im.pitch[0], c.pitch0) << c.format;
    EXPECT_EQ(im.pitch[1], c.pitch1) << c.format;
    EXPECT_NE(im.plane[0], nullptr);
    EXPECT_EQ(im.plane[1] != nullptr, c.pitch1 != 0);
    Dermisk_FreeImage(nullptr, &im);
    EXPECT_EQ(im.plane[0], nullptr);
  }
  Dermisk_Image im;
  EXPECT_EQ(Dermisk_AllocImage(nullptr, &im, 17, 4, 4), DERMISK_ERR_FORMAT);
  EXPECT_EQ(im.format, 17);  // set before the check
  EXPECT_EQ(Dermisk_AllocImage(nullptr, nullptr, 16, 4, 4), DERMISK_ERR_NULL);

  Dermisk_Mask m;
  ASSERT_EQ(Dermisk_AllocMask(nullptr, &m, 5, 2), DERMISK_OK);
  EXPECT_EQ(m.pitch, 8);
  const uint8_t values[5] = {0, 99, 100, 101, 255};
  // Offset 8 is the start of the second row, since a width of 5 has a pitch of 8.
  std::memcpy(m.pixels + 8, values, 5);
  EXPECT_EQ(Dermisk_ThresholdMask(&m, 100), DERMISK_OK);
  // The threshold is strict: 100 itself becomes 0 and 101 becomes 255.
  const uint8_t expected[5] = {0, 0, 0, 255, 255};
  EXPECT_EQ(std::memcmp(m.pixels + 8, expected, 5), 0);
  Dermisk_FreeMask(nullptr, &m);
  EXPECT_EQ(m.pixels, nullptr);
  EXPECT_EQ(Dermisk_AllocMask(nullptr, nullptr, 1, 1), DERMISK_ERR_NULL);
  EXPECT_EQ(Dermisk_ThresholdMask(nullptr, 1), DERMISK_ERR_NULL);

  // Out of memory: -1 and nothing left allocated.
  alignas(16) static uint8_t buffer[2048];
  MemMgr* mgr = MemMgrCreate(buffer, sizeof(buffer));
  // The free byte count is the leak check: it must be the same after each failed call as before
  // it.
  const uint32_t before = mgr->remaining;
  // The first plane needs 40 x 40 = 1600 bytes and fits in the 2048; the second needs 40 x 20 =
  // 800 and does not. The first plane must then be given back.
  EXPECT_EQ(Dermisk_AllocImage(mgr, &im, DERMISK_FMT_NV12, 40, 40),
            DERMISK_ERR_MEMORY);  // second plane fails
  EXPECT_EQ(mgr->remaining, before);
  EXPECT_EQ(Dermisk_CreatePlane(mgr, 100, 100, 8, 1), nullptr);
  EXPECT_EQ(mgr->remaining, before);
}

TEST(DermiskToolkit, RootsAndLogarithm) {
  // The root rounds down, so 15 gives 3 and 17 gives 4. The last two inputs lie near the top of
  // the 32-bit range, where the root is 65535.
  struct {
    uint32_t v;
    int32_t root;
  } roots[] = {{0, 0}, {1, 1}, {15, 3}, {16, 4}, {17, 4}, {4294967295u, 65535}, {65536u * 65535u, 65535}};
  for (auto c : roots) EXPECT_EQ(Dermisk_ISqrt(c.v), c.root) << c.v;
  std::mt19937 rng(7);
  for (int k = 0; k < 2000; ++k) {
    const uint32_t v = static_cast<uint32_t>(rng());
    // 64 bits are needed because (65535 + 1) squared is 2^32, which would wrap to 0 in 32 bits and
    // fail the upper bound.
    const uint64_t r = static_cast<uint64_t>(Dermisk_ISqrt(v));
    ASSERT_TRUE(r * r <= v && (r + 1) * (r + 1) > v) << v;
  }

  // These are compared exactly, so they fix the constants and not just the accuracy. Inputs below
  // 1 give 0, 4096 is twelve times the logarithm of 2, and 3 is split into 2 x 1.5.
  struct {
    int32_t a;
    float log;
  } logs[] = {{-5, 0.0f},
              {1, 0.0f},
              {2, 0.693147f},
              {4096, static_cast<float>(12 * 0.693147)},
              {3, static_cast<float>(0.693147 + 0.405465)}};
  for (auto c : logs) EXPECT_EQ(Dermisk_LogInt(c.a), c.log) << c.a;
  // The tolerance is relative, 0.03 percent of the true logarithm, so it grows with the input.
  for (int32_t a : {5, 1000, 12345, 99999999, 2147483647})
    EXPECT_NEAR(Dermisk_LogInt(a), std::log(static_cast<double>(a)), 3e-4 * std::log(static_cast<double>(a)))
        << a;
}

TEST(DermiskToolkit, BoxMeanAndMeanThreshold) {
  // 4 x 4 with radius 2: no pixel has a full window.
  Dermisk_Plane* p = Dermisk_CreatePlane(nullptr, 4, 4, 8, 1);
  // The largest value is 15 x 13 = 195, so the bytes do not wrap and differ from one another.
  for (int32_t k = 0; k < p->size; ++k) p->data[k] = static_cast<uint8_t>(k * 13);
  std::vector<uint8_t> before(p->data, p->data + p->size);
  EXPECT_EQ(Dermisk_BoxMean(nullptr, p, 2), DERMISK_OK);
  EXPECT_EQ(std::vector<uint8_t>(p->data, p->data + p->size), before);
  Dermisk_FreePlane(nullptr, &p);

  // 5 x 5 of 255 with radius 1: the inner pixels become (7281 x 2295) >> 16 = 254, the border stays.
  p = Dermisk_CreatePlane(nullptr, 5, 5, 8, 1);
  for (int32_t y = 0; y < 5; ++y) std::memset(p->rows[y], 255, 5);
  // The reciprocal 65536 / 9 is cut to 7281, which is why a flat area of 255 comes out one lower.
  EXPECT_EQ(Dermisk_BoxMean(nullptr, p, 1), DERMISK_OK);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x)
      EXPECT_EQ(p->rows[y][x], (x >= 1 && x <= 3 && y >= 1 && y <= 3) ? 254 : 255) << x << "," << y;
  Dermisk_FreePlane(nullptr, &p);

  // Random plane against a direct window sum.
  std::mt19937 rng(3);
  p = Dermisk_CreatePlane(nullptr, 13, 9, 8, 1);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 13; ++x) p->rows[y][x] = static_cast<uint8_t>(rng());
  // The filter works in place, so the reference sum needs a copy of the source taken beforehand.
  std::vector<uint8_t> src(p->data, p->data + p->size);
  ASSERT_EQ(Dermisk_BoxMean(nullptr, p, 2), DERMISK_OK);
  // The loops cover just the pixels that have a full 5 x 5 window; the rest are left unfiltered.
  for (int32_t y = 2; y < 7; ++y)
    for (int32_t x = 2; x < 11; ++x) {
      int32_t s = 0;
      for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx) s += src[static_cast<size_t>((y + dy) * p->pitch + x + dx)];
      // The same fixed-point rounding as the filter: 65536 / 25 is 2621, and a plain division by
      // 25 could differ by one.
      EXPECT_EQ(p->rows[y][x], ((65536 / 25) * s) >> 16) << x << "," << y;
    }
  Dermisk_FreePlane(nullptr, &p);

  // Mean threshold: one isolated 255 in a field of 40 is wiped (mean 63 < low), a 3 x 3 block of 255
  // turns its centre to 255 (mean 254 > high) and keeps the grey where the mean is in between.
  p = Dermisk_CreatePlane(nullptr, 9, 5, 8, 1);
  for (int32_t y = 0; y < 5; ++y) std::memset(p->rows[y], 40, 9);
  p->rows[2][1] = 255;
  for (int32_t y = 1; y <= 3; ++y) std::memset(p->rows[y] + 5, 255, 3);
  EXPECT_EQ(Dermisk_MeanThreshold(nullptr, p, 1, 1, 70, 200), DERMISK_OK);
  EXPECT_EQ(p->rows[2][1], 0);
  EXPECT_EQ(p->rows[2][6], 255);
  // The pixel keeps its own 40, not the mean of 87: the mean decides, but is not stored.
  EXPECT_EQ(p->rows[1][4], 40);  // mean of 40s and two 255s: 87, between the bounds
  EXPECT_EQ(p->rows[0][0], 0);   // a border pixel's mean is its own value, 40 < low
  Dermisk_FreePlane(nullptr, &p);
  EXPECT_EQ(Dermisk_MeanThreshold(nullptr, nullptr, 1, 1, 0, 255), DERMISK_ERR_NULL);
  // A null plane gives a different error code here than in the mean threshold.
  EXPECT_EQ(Dermisk_BoxMean(nullptr, nullptr, 1), DERMISK_ERR_NO_DATA);
}

TEST(DermiskToolkit, ColourHistograms) {
  Dermisk_Image im;
  ASSERT_EQ(Dermisk_AllocImage(nullptr, &im, DERMISK_FMT_BGR24, 3, 1), DERMISK_OK);
  // With 16 bins a channel is divided by 16, so (255, 0, 128) falls into bins 15, 0 and 8, and
  // (10, 20, 30) into 0, 1 and 1. Blue has the highest place in the index.
  const uint8_t bgr[9] = {255, 0, 128, 10, 20, 30, 255, 0, 128};
  std::memcpy(im.plane[0], bgr, 9);
  Dermisk_Plane* keys = Dermisk_CreatePlane(nullptr, 3, 1, 8, 1);
  keys->rows[0][0] = 2;  // skin
  keys->rows[0][1] = 1;  // background
  keys->rows[0][2] = 2;
  Dermisk_ColourModel model{};
  model.bins = 16;
  ASSERT_EQ(Dermisk_ColourHistograms(nullptr, &im, keys, 2, 1, &model), DERMISK_OK);
  EXPECT_EQ(model.skinCount, 2);
  EXPECT_EQ(model.backgroundCount, 1);
  EXPECT_EQ(model.skin[3848], 2);  // 256 x 15 + 16 x 0 + 8
  EXPECT_EQ(model.background[0 * 256 + 1 * 16 + 1], 1);
  // The histogram call allocates both tables, and the caller has to free them.
  MemFree(nullptr, model.skin);
  MemFree(nullptr, model.background);
  Dermisk_FreeImage(nullptr, &im);

  // Y0 U Y1 V pairs: each pixel its own Y with the pair's chroma; an odd last pixel is skipped.
  ASSERT_EQ(Dermisk_AllocImage(nullptr, &im, DERMISK_FMT_YUYV, 3, 1), DERMISK_OK);
  // With 32 bins a channel is divided by 8: Y 16 and 255 give bins 2 and 31, U 64 gives 8 and V
  // 128 gives 16.
  const uint8_t yuyv[6] = {16, 64, 255, 128, 200, 200};
  std::memcpy(im.plane[0], yuyv, 6);
  std::memset(keys->rows[0], 2, 3);
  // Cleared so that the tables and counts of the first run cannot carry over.
  model = Dermisk_ColourModel{};
  model.bins = 32;
  ASSERT_EQ(Dermisk_ColourHistograms(nullptr, &im, keys, 2, 1, &model), DERMISK_OK);
  EXPECT_EQ(model.skinCount, 2);
  EXPECT_EQ(model.skin[1024 * 2 + 32 * 8 + 16], 1);
  EXPECT_EQ(model.skin[1024 * 31 + 32 * 8 + 16], 1);
  MemFree(nullptr, model.skin);
  MemFree(nullptr, model.background);
  Dermisk_FreeImage(nullptr, &im);

  // Two-plane formats leave the model unchanged; bad arguments give -4.
  ASSERT_EQ(Dermisk_AllocImage(nullptr, &im, DERMISK_FMT_NV12, 2, 2), DERMISK_OK);
  model = Dermisk_ColourModel{};
  model.bins = 16;
  EXPECT_EQ(Dermisk_ColourHistograms(nullptr, &im, keys, 2, 1, &model), DERMISK_OK);
  // The call reports success without tables, so a caller must check the pointer before reading the
  // model.
  EXPECT_EQ(model.skin, nullptr);
  Dermisk_FreeImage(nullptr, &im);
  EXPECT_EQ(Dermisk_ColourHistograms(nullptr, nullptr, keys, 2, 1, &model), DERMISK_ERR_NULL);
  ASSERT_EQ(Dermisk_AllocImage(nullptr, &im, DERMISK_FMT_BGR24, 4, 1), DERMISK_OK);
  EXPECT_EQ(Dermisk_ColourHistograms(nullptr, &im, keys, 2, 1, &model), DERMISK_ERR_NULL);  // plane too small
  Dermisk_FreeImage(nullptr, &im);
  Dermisk_FreePlane(nullptr, &keys);
}

TEST(DermiskToolkit, OutlineTo16Points) {
  int32_t outline[190];
  // Coordinates encode the point's number, so an output pair shows which outline point it was
  // taken from.
  for (int32_t k = 0; k < 95; ++k) {
    outline[2 * k] = k * 10;
    outline[2 * k + 1] = 1000 + k;
  }
  outline[2 * 3] = -7;  // clamped to 0
  int32_t out[32];
  ASSERT_EQ(Dermisk_OutlineTo16Points(outline, out, 800, 1050), DERMISK_OK);
  const int32_t picks[15] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9};
  for (int32_t k = 0; k < 15; ++k) {
    // Coordinates are limited to size minus 1: point 81 has x = 810 and becomes 799, and point 51
    // has y = 1051 and becomes 1049.
    const int32_t x = picks[k] == 3 ? 0 : std::min(picks[k] * 10, 799);
    EXPECT_EQ(out[2 * k], x) << k;
    EXPECT_EQ(out[2 * k + 1], std::min(1000 + picks[k], 1049)) << k;
  }
  // The sixteenth point is not picked but is the midpoint of points 66 and 71, here x = 685.
  EXPECT_EQ(out[30], (660 + 710) / 2);
  EXPECT_EQ(out[31], 1049);  // (1066 + 1071) / 2 = 1068, clamped
  EXPECT_EQ(Dermisk_OutlineTo16Points(nullptr, out, 1, 1), DERMISK_ERR_NULL);
  EXPECT_EQ(Dermisk_OutlineKind(16), DERMISK_OUTLINE_16);
  EXPECT_EQ(Dermisk_OutlineKind(95), DERMISK_OUTLINE_95);
  EXPECT_EQ(Dermisk_OutlineKind(4), DERMISK_OUTLINE_NONE);
}

}  // namespace
