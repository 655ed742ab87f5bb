#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/skin/extract/CropWork.h"

namespace {

constexpr float kPi = 3.1415927f;

float Rad(float deg) {
  return deg * kPi / 180.0f;
}

TEST(DermiskTrig, TablesAndExactAngles) {
  EXPECT_EQ(Dermisk_Sin(kPi / 2), 1.0f);
  EXPECT_EQ(Dermisk_Sin(kPi), 0.0f);
  EXPECT_EQ(Dermisk_Sin(kPi / 6), 511.0f / 1024.0f);  // the table's truncated entry 120
  EXPECT_EQ(Dermisk_SinEntry(120), 511);
  EXPECT_EQ(Dermisk_CosEntry(0), 1024);
  EXPECT_EQ(Dermisk_CosEntry(360), 0);
  EXPECT_EQ(Dermisk_CosEntry(179), 727);
  EXPECT_EQ(Dermisk_CosEntry(180), 724);
  EXPECT_EQ(Dermisk_CosTableSearch(725), 180);  // between 44.75 (727) and 45 degrees (724)
  EXPECT_EQ(Dermisk_CosTableSearch(512), 240);
  EXPECT_FLOAT_EQ(Dermisk_Acos(0.5f), 60.0f * kPi / 180.0f);
  EXPECT_EQ(Dermisk_Acos(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(Dermisk_Acos(-0.5f), 120.0f * kPi / 180.0f);
}

TEST(DermiskTrig, FollowTheLibraryFunctionsWithinTheTableStep) {
  for (float deg = -350.0f; deg < 720.0f; deg += 7.3f) {
    const float t = Rad(deg);
    const double s = std::sin(t), c = std::cos(t);
    // Sine: a truncated 1/1024 entry of the nearest quarter degree.
    EXPECT_NEAR(Dermisk_Sin(t), s, 1.0 / 1024 + 0.25 * kPi / 180) << deg;
    // Cosine: the root of 1 - sine squared, whose error grows as the cosine falls toward 0.
    const double tol = (1.0 / 1024 + 0.25 * kPi / 180) * std::abs(s) / std::max(std::abs(c), 0.02) + 1e-3;
    EXPECT_NEAR(Dermisk_Cos(t), c, tol) << deg;
    EXPECT_NEAR(Dermisk_Cos(t) * Dermisk_Cos(t) + Dermisk_Sin(t) * Dermisk_Sin(t), 1.0, 1e-5) << deg;
  }
  // Inverse cosine: the nearest quarter degree of a value rounded to 1/1024.
  for (float v = -0.99f; v < 1.0f; v += 0.07f)
    EXPECT_NEAR(Dermisk_Acos(v), std::acos(v), 0.25 * kPi / 180 + 0.6 / 1024 / std::sqrt(1.0 - v * v)) << v;
  for (float v = -20.0f; v < 20.0f; v += 0.37f) {
    const double c = 1.0 / std::sqrt(1.0 + v * v);
    EXPECT_NEAR(Dermisk_Atan(v), std::atan(v), 0.25 * kPi / 180 + 0.6 / 1024 / std::sqrt(1.0 - c * c)) << v;
  }
}

TEST(DermiskCrop, RectanglesByRoll) {
  const int32_t face[4] = {200, 100, 300, 220};  // 100 x 120 in 640 x 480
  struct {
    int32_t roll, tolerance;
    int32_t expected[4];
  } cases[] = {
      {0, 15, {175, 28, 325, 340}},   // chin side down: one face height below, 0.6 above
      {90, 15, {140, 70, 400, 250}},  // chin to the right
      {180, 15, {175, 0, 325, 292}},  // upside down: the extension goes up (clamped at 0)
      {270, 15, {100, 70, 360, 250}}, {10, 20, {175, 28, 325, 340}},  // within the tolerance: the axis table
      {30, 20, {177, 60, 369, 340}},  // rotated: a length of 120 / cos 30 along the roll
  };
  for (const auto& c : cases) {
    int32_t crop[4];
    ASSERT_EQ(Dermisk_CropRect(face, c.roll, 640, 480, c.tolerance, crop), DERMISK_OK);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(crop[k], c.expected[k]) << c.roll << " side " << k;
  }
  EXPECT_EQ(Dermisk_CropRect(face, 0, 640, 480, 15, nullptr), -3);
  // A face without height at a rotated roll: no length to divide by.
  const int32_t flat[4] = {200, 100, 300, 100};
  int32_t crop[4];
  EXPECT_EQ(Dermisk_CropRect(flat, 30, 640, 480, 20, crop), DERMISK_OK);
}

TEST(DermiskCrop, WorkScaleAndRotatedSize) {
  const int32_t crop[4] = {0, 0, 300, 300};
  float s = 0;
  ASSERT_EQ(Dermisk_WorkScale(crop, 100, 0, 20000, &s), DERMISK_OK);
  EXPECT_NEAR(s, 2.1213f, 1e-4);
  ASSERT_EQ(Dermisk_WorkScale(crop, 200, 0, 20000, &s), DERMISK_OK);
  EXPECT_NEAR(s, 200.0f / 65.0f, 1e-6);
  const int32_t small[4] = {0, 0, 10, 10};
  ASSERT_EQ(Dermisk_WorkScale(small, 10, 0, 20000, &s), DERMISK_OK);
  EXPECT_EQ(s, 1.0f);
  // A crop turned inside out (of a face rectangle given so) has no area: the face size alone counts.
  const int32_t inverted[4] = {300, 0, 0, 300};
  ASSERT_EQ(Dermisk_WorkScale(inverted, 130, 0, 20000, &s), DERMISK_OK);
  EXPECT_EQ(s, 2.0f);
  int32_t w = 0, h = 0;
  ASSERT_EQ(Dermisk_RotatedSize(101, 51, 90, &w, &h), DERMISK_OK);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(Dermisk_RotatedSize(1, 1, 0, nullptr, &h), DERMISK_ERR_NULL);
}

struct Image {
  Dermisk_Image im{};
  explicit Image(int32_t format, int32_t w, int32_t h) { Dermisk_AllocImage(nullptr, &im, format, w, h); }
  ~Image() { Dermisk_FreeImage(nullptr, &im); }
  uint8_t* row(int32_t p, int32_t y) { return im.plane[p] + static_cast<int64_t>(y) * im.pitch[p]; }
};

TEST(DermiskWorkImage, BgrCropIsTheWindowOfTheScaledImage) {
  Image in(DERMISK_FMT_BGR24, 64, 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      uint8_t* p = in.row(0, y) + 3 * x;
      p[0] = static_cast<uint8_t>(4 * x), p[1] = static_cast<uint8_t>(5 * y), p[2] = 77;
    }
  const int32_t crop[4] = {10, 6, 50, 40};
  Dermisk_Image out{};
  ASSERT_EQ(Dermisk_MakeWorkImage(nullptr, &in.im, 2.0f, crop, &out), DERMISK_OK);
  EXPECT_EQ(out.format, DERMISK_FMT_BGR24);
  EXPECT_EQ(out.width, 20);
  EXPECT_EQ(out.height, 17);
  // Scale 2 samples every second pixel exactly (no fraction): pixel (j, i) is source (10 + 2j, 6 + 2i).
  for (int32_t i = 0; i < out.height; ++i)
    for (int32_t j = 0; j < out.width; ++j) {
      const uint8_t* p = out.plane[0] + i * out.pitch[0] + 3 * j;
      ASSERT_EQ(p[0], 4 * (10 + 2 * j));
      ASSERT_EQ(p[1], 5 * (6 + 2 * i));
      ASSERT_EQ(p[2], 77);
    }
  Dermisk_FreeImage(nullptr, &out);
  EXPECT_EQ(Dermisk_MakeWorkImage(nullptr, &in.im, 0.0f, crop, &out), -3);
  EXPECT_EQ(Dermisk_MakeWorkImage(nullptr, nullptr, 2.0f, crop, &out), DERMISK_ERR_NULL);
}

TEST(DermiskWorkImage, PackedYuvGetsNone) {
  Image in(DERMISK_FMT_YUV24, 16, 16);
  const int32_t crop[4] = {0, 0, 16, 16};
  Dermisk_Image out{};
  ASSERT_EQ(Dermisk_MakeWorkImage(nullptr, &in.im, 1.0f, crop, &out), DERMISK_OK);
  EXPECT_EQ(out.width, 0);
  EXPECT_EQ(out.plane[0], nullptr);
}

TEST(DermiskWorkImage, YuyvPairsTakeTheirOwnLumaAndTheSecondPixelsChroma) {
  Image in(DERMISK_FMT_YUYV, 32, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t k = 0; k < 16; ++k) {
      uint8_t* p = in.row(0, y) + 4 * k;
      p[0] = static_cast<uint8_t>(2 * k), p[2] = static_cast<uint8_t>(2 * k + 1);
      p[1] = static_cast<uint8_t>(100 + k), p[3] = static_cast<uint8_t>(200 + y);
    }
  const int32_t crop[4] = {3, 0, 27, 8};  // starts at the pair holding column 3
  Dermisk_Image out{};
  ASSERT_EQ(Dermisk_MakeWorkImage(nullptr, &in.im, 2.0f, crop, &out), DERMISK_OK);
  ASSERT_EQ(out.width, 12);
  ASSERT_EQ(out.height, 4);
  // sx = 24 / 12 = 2 in 16.16: pair k reads columns 2 + 4k and 2 + 4k + 2. The bottom is clamped to
  // row 7, so sy = 7 / 4 and row i reads source row 1.75 i.
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t k = 0; k < 6; ++k) {
      const uint8_t* p = out.plane[0] + i * out.pitch[0] + 4 * k;
      const int32_t x0 = 2 + 4 * k, x1 = 4 + 4 * k;
      EXPECT_EQ(p[0], x0);
      EXPECT_EQ(p[1], 100 + x1 / 2);
      EXPECT_EQ(p[2], x1);
      EXPECT_EQ(p[3], 200 + (i * 7 * 65536 / 4 >> 16));
    }
  Dermisk_FreeImage(nullptr, &out);
}

// Two-plane images of 2 x 2 blocks of one colour each.
void FillTwoPlane(Image& in, int32_t order) {
  for (int32_t y = 0; y < in.im.height; ++y)
    for (int32_t x = 0; x < in.im.width; ++x) in.row(0, y)[x] = static_cast<uint8_t>(x / 8 * 20 + 10);
  for (int32_t y = 0; y < in.im.height / 2; ++y)
    for (int32_t x = 0; x < in.im.width / 2; ++x) {
      const auto u = static_cast<uint8_t>(60 + y), v = static_cast<uint8_t>(150 + x / 4);
      in.row(1, y)[2 * x] = order == 0 ? u : v;
      in.row(1, y)[2 * x + 1] = order == 0 ? v : u;
    }
}

TEST(DermiskWorkImage, TwoPlaneInputsBecomeYuyvWithTheirChromaOrder) {
  for (int32_t format : {DERMISK_FMT_NV12, DERMISK_FMT_NV21}) {
    Image in(format, 64, 32);
    FillTwoPlane(in, format == DERMISK_FMT_NV12 ? 0 : 1);
    const int32_t crop[4] = {0, 0, 64, 32};
    Dermisk_Image out{};
    ASSERT_EQ(Dermisk_MakeWorkImage(nullptr, &in.im, 2.0f, crop, &out), DERMISK_OK) << format;
    ASSERT_EQ(out.format, DERMISK_FMT_YUYV);
    ASSERT_EQ(out.width, 32);
    ASSERT_EQ(out.height, 16);
    for (int32_t i = 0; i < 16; ++i)
      for (int32_t k = 0; k < 16; ++k) {
        const uint8_t* p = out.plane[0] + i * out.pitch[0] + 4 * k;
        // Luma sample j reads source column (32768 + 2j * 65536) >> 16 = 2j; chroma pair k reads
        // chroma column 2k and row i.
        EXPECT_EQ(p[0], (4 * k) / 8 * 20 + 10) << format;
        EXPECT_EQ(p[1], 60 + (i / 2) * 2) << format;
        EXPECT_EQ(p[3], 150 + (2 * k) / 4) << format;
      }
    Dermisk_FreeImage(nullptr, &out);
  }
}

// The same picture as a two-plane and a one-plane (Y0 U Y1 V) image: luma x + y, so that a work
// sample's luma tells where it was read.
constexpr int32_t kRampSize = 128;

void FillRamp(Image& nv, Image& yuyv) {
  for (int32_t y = 0; y < kRampSize; ++y)
    for (int32_t x = 0; x < kRampSize; ++x) {
      nv.row(0, y)[x] = static_cast<uint8_t>(x + y);
      yuyv.row(0, y)[2 * x] = static_cast<uint8_t>(x + y);
      // U 2 cx, V 2 cy + 1 of the chroma pair (cx, cy) holding the pixel.
      yuyv.row(0, y)[2 * x + 1] = static_cast<uint8_t>(x % 2 == 0 ? x / 2 * 2 : y / 2 * 2 + 1);
    }
  for (int32_t y = 0; y < kRampSize / 2; ++y)
    for (int32_t x = 0; x < kRampSize / 2; ++x) {
      nv.row(1, y)[2 * x] = static_cast<uint8_t>(2 * x);
      nv.row(1, y)[2 * x + 1] = static_cast<uint8_t>(2 * y + 1);
    }
}

// Whether the byte-plane scaler refuses to resample w x h into tw x th.
bool ScalerRefuses(int32_t w, int32_t h, int32_t tw, int32_t th) {
  if (tw <= 0 || th <= 0) return false;
  Dermisk_Plane* in = Dermisk_CreatePlane(nullptr, w, h, 8, 1);
  Dermisk_Plane* out = Dermisk_CreatePlane(nullptr, tw, th, 8, 1);
  const bool refused = Dermisk_ScaleBytePlane(in, out) != DERMISK_OK;
  Dermisk_FreePlane(nullptr, &in);
  Dermisk_FreePlane(nullptr, &out);
  return refused;
}

// Whether the scaler refuses the luma or the chroma planes of a two-plane crop at scale s.
bool PlanesRefused(const int32_t* crop, float s) {
  const int32_t l = crop[0], t = crop[1], r = crop[2], b = crop[3];
  const auto tw = static_cast<int32_t>(static_cast<float>(r - l) / s);
  const auto th = static_cast<int32_t>(static_cast<float>(b - t) / s);
  return ScalerRefuses(r - l, b - t, tw, th) || ScalerRefuses(r / 2 - l / 2, b / 2 - t / 2, tw / 2, th / 2);
}

// Two-plane work image against the one-plane work image of the same crop of the ramp. The one-plane
// crop starts at the pixel pair holding the left edge and truncates its sample positions; the two-plane
// crop starts at the edge itself and rounds them. So a two-plane luma sample lies 0 to 2 columns right
// of and 0 or 1 row below the one-plane one: its luma is 0 to 3 above. Its chroma is resampled at half
// the work size, so one chroma sample serves two work pixels, or three at an odd last row (3 s source
// pixels, 1.5 s chroma pairs), and may lie up to 1.5 s + 1 chroma pairs from the one-plane one:
// 3 s + 2 in U or V.
void ExpectWorkMatchesOnePlane(Image& nv, Image& yuyv, const int32_t* crop, float s) {
  Dermisk_Image a{}, b{};
  ASSERT_EQ(Dermisk_MakeWorkImage(nullptr, &nv.im, s, crop, &a), DERMISK_OK);
  ASSERT_EQ(Dermisk_MakeWorkImage(nullptr, &yuyv.im, s, crop, &b), DERMISK_OK);
  ASSERT_EQ(a.format, DERMISK_FMT_YUYV);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  const float chromaTolerance = 3.0f * s + 2.0f;
  // Y0 U Y1 V holds whole pairs: an odd width leaves its last column to the allocation in both.
  for (int32_t i = 0; i < a.height; ++i)
    for (int32_t j = 0; j < a.width / 2 * 2; ++j) {
      const uint8_t* p = a.plane[0] + i * a.pitch[0] + 2 * j;
      const uint8_t* q = b.plane[0] + i * b.pitch[0] + 2 * j;
      const int32_t d = p[0] - q[0];
      ASSERT_TRUE(d >= 0 && d <= 3) << "luma at " << j << ", " << i << ": " << d;
      ASSERT_LE(std::abs(p[1] - q[1]), chromaTolerance)
          << (j % 2 == 0 ? "U" : "V") << " at " << j << ", " << i;
    }
  Dermisk_FreeImage(nullptr, &a);
  Dermisk_FreeImage(nullptr, &b);
}

TEST(DermiskWorkImage, TwoPlaneCropsOfUnequalIntegerRatiosScaleLikeTheOnePlaneCrop) {
  Image nv(DERMISK_FMT_NV12, kRampSize, kRampSize), yuyv(DERMISK_FMT_YUYV, kRampSize, kRampSize);
  FillRamp(nv, yuyv);
  struct {
    int32_t crop[4];
    float scale;
    bool refused;  // by the integer ratio check of the byte-plane scaler
  } cases[] = {
      {{0, 0, 40, 49}, 1.914f, true},   // luma 40 x 49 into 20 x 25: width ratio 2, height ratio 1
      {{0, 0, 90, 60}, 1.9f, true},     // luma 47 x 31 fine; chroma 45 x 30 into 23 x 15: ratios 1 and 2
      {{1, 1, 126, 40}, 3.5f, true},    // odd edges: chroma window 63 x 20 into 17 x 5
      {{0, 0, 40, 43}, 1.914f, true},   // both planes
      {{0, 0, 127, 127}, 1.0f, false},  // an odd work height, whose last row shares the chroma above
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.crop[0] << " " << c.crop[1] << " " << c.crop[2] << " " << c.crop[3]
                                    << " at " << c.scale);
    EXPECT_EQ(PlanesRefused(c.crop, c.scale), c.refused);
    ExpectWorkMatchesOnePlane(nv, yuyv, c.crop, c.scale);
  }
  // Crops and scales as the frame makes them (inside the image, scale of at least 1), a fixed seed.
  std::mt19937 rng(33);
  int32_t refused = 0;
  for (int32_t n = 0; n < 400; ++n) {
    const auto l = static_cast<int32_t>(rng() % (kRampSize - 2));
    const auto t = static_cast<int32_t>(rng() % (kRampSize - 2));
    const auto r = l + 1 + static_cast<int32_t>(rng() % (kRampSize - 2 - l));
    const auto b = t + 1 + static_cast<int32_t>(rng() % (kRampSize - 2 - t));
    const float s = 1.0f + static_cast<float>(rng() % 3000) / 1000.0f;
    const auto tw = static_cast<int32_t>(static_cast<float>(r - l) / s);
    const auto th = static_cast<int32_t>(static_cast<float>(b - t) / s);
    if (tw < 2 || th < 2) continue;  // no chroma pair or row: reported (below)
    const int32_t crop[4] = {l, t, r, b};
    refused += PlanesRefused(crop, s) ? 1 : 0;
    SCOPED_TRACE(testing::Message() << l << " " << t << " " << r << " " << b << " at " << s);
    ExpectWorkMatchesOnePlane(nv, yuyv, crop, s);
  }
  // The sweep must hold crops that the per-plane ratio check turned away.
  EXPECT_GT(refused, 40);
}

TEST(DermiskWorkImage, TwoPlaneCropsThatCannotBeScaledAreReportedAndOverhangsClamped) {
  Image nv(DERMISK_FMT_NV21, kRampSize, kRampSize), yuyv(DERMISK_FMT_YUYV, kRampSize, kRampSize);
  FillRamp(nv, yuyv);
  Dermisk_Image out{};
  // Inside one pixel pair and scaled up: four work columns and no chroma column to read them from.
  const int32_t pair[4] = {2, 0, 3, 8};
  EXPECT_EQ(Dermisk_MakeWorkImage(nullptr, &nv.im, 0.25f, pair, &out), -3);
  EXPECT_EQ(out.plane[0], nullptr);
  EXPECT_EQ(out.width, 0);
  // Crops that scale to nothing, or to a work image without a chroma row or pair.
  const int32_t thin[][4] = {{10, 10, 12, 60}, {10, 10, 15, 60}, {10, 10, 60, 15}};
  for (const auto& crop : thin) {
    EXPECT_EQ(Dermisk_MakeWorkImage(nullptr, &nv.im, 3.0f, crop, &out), -3) << crop[2] << " " << crop[3];
    EXPECT_EQ(out.plane[0], nullptr);
  }
  // A crop over the image's edge is clamped into it as the one-plane crop is, not cut as black.
  const int32_t over[4] = {-20, 90, 200, 160};
  const int32_t inside[4] = {0, 90, kRampSize, kRampSize};
  Dermisk_Image a{}, b{};
  ASSERT_EQ(Dermisk_MakeWorkImage(nullptr, &nv.im, 2.0f, over, &a), DERMISK_OK);
  ASSERT_EQ(Dermisk_MakeWorkImage(nullptr, &nv.im, 2.0f, inside, &b), DERMISK_OK);
  ASSERT_EQ(a.width, 64);
  ASSERT_EQ(a.height, 19);
  for (int32_t i = 0; i < a.height; ++i)
    EXPECT_EQ(std::memcmp(a.plane[0] + i * a.pitch[0], b.plane[0] + i * b.pitch[0], 2 * 64), 0) << i;
  EXPECT_EQ(a.plane[0][0], 90);  // source (0, 90)
  Dermisk_FreeImage(nullptr, &a);
  Dermisk_FreeImage(nullptr, &b);
}

TEST(DermiskWorkImage, ConvertImageChecks) {
  Image a(DERMISK_FMT_BGR24, 8, 8), b(DERMISK_FMT_YUYV, 8, 6);
  EXPECT_EQ(Dermisk_ConvertImage(&a.im, &b.im), -3);
  EXPECT_EQ(Dermisk_ConvertImage(nullptr, &b.im), DERMISK_ERR_NULL);
  Image c(DERMISK_FMT_YUYV, 8, 8);
  std::memset(a.im.plane[0], 128, static_cast<size_t>(a.im.pitch[0]) * 8);
  ASSERT_EQ(Dermisk_ConvertImage(&a.im, &c.im), DERMISK_OK);
  EXPECT_EQ(c.row(0, 3)[0], 128);  // grey keeps its luma
  EXPECT_EQ(c.row(0, 3)[1], 128);
}

TEST(DermiskMapping, MapRectClampsAndPasteMaxCombines) {
  const int32_t src[4] = {-10, 20, 410, 90};
  int32_t out[4];
  ASSERT_EQ(Dermisk_MapRect(src, out, 100, 50, 0, 10, 4.0f), DERMISK_OK);
  EXPECT_EQ(out[0], 0);    // -2 clamped
  EXPECT_EQ(out[1], 2);    // (20 - 10) / 4
  EXPECT_EQ(out[2], 100);  // 102 clamped to the width
  EXPECT_EQ(out[3], 20);
  EXPECT_EQ(Dermisk_MapRect(src, out, 100, 50, 0, 0, 0.0f), DERMISK_ERR_NULL);

  Dermisk_Plane* face = Dermisk_CreatePlane(nullptr, 10, 10, 8, 1);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) face->rows[y][x] = static_cast<uint8_t>(x < 5 ? 200 : 50);
  Dermisk_Mask mask{};
  ASSERT_EQ(Dermisk_AllocMask(nullptr, &mask, 40, 40), DERMISK_OK);
  std::memset(mask.pixels, 100, static_cast<size_t>(mask.pitch) * 40);
  const int32_t crop[4] = {5, 5, 25, 25};  // twice the plane's size: q = 512
  ASSERT_EQ(Dermisk_PasteFaceMask(face, crop, &mask), DERMISK_OK);
  EXPECT_EQ(mask.pixels[5 * mask.pitch + 5], 200);
  EXPECT_EQ(mask.pixels[24 * mask.pitch + 14], 200);  // column 14 reads plane column 4
  EXPECT_EQ(mask.pixels[24 * mask.pitch + 15], 100);  // 50 loses against 100
  EXPECT_EQ(mask.pixels[4 * mask.pitch + 5], 100);    // outside the crop
  EXPECT_EQ(mask.pixels[25 * mask.pitch + 5], 100);
  // An empty crop pastes nothing instead of dividing by zero.
  const int32_t empty[4] = {5, 5, 5, 25};
  EXPECT_EQ(Dermisk_PasteFaceMask(face, empty, &mask), DERMISK_OK);
  EXPECT_EQ(Dermisk_PasteFaceMask(nullptr, crop, &mask), DERMISK_ERR_NULL);
  Dermisk_FreeMask(nullptr, &mask);
  Dermisk_FreePlane(nullptr, &face);

  int32_t pts[4] = {-5, 3, 70, 90};
  Dermisk_FaceRegion region{-1, -2, 80, 90, 0, 2, pts};
  Dermisk_ClampRegion(&region, 64, 48);
  EXPECT_EQ(region.left, 0);
  EXPECT_EQ(region.right, 63);
  EXPECT_EQ(region.bottom, 47);
  EXPECT_EQ(pts[0], 0);
  EXPECT_EQ(pts[2], 63);
  EXPECT_EQ(pts[3], 47);
}

}  // namespace
