/*
 * Pins the lookup tables, integer helpers, trigonometry and colour conversions of the makeup maths
 * to fixed numbers. The tables are checked first, because the expected logarithms, sines and arc
 * cosines further down are built from their entries and steps. Several expected values therefore
 * differ slightly from the exact mathematical result, and a more accurate implementation would
 * fail here.
 */
#include "engine/makeup/MakeupMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr float kPiF = 3.14159265f;

TEST(MakeupMath, TablesFollowTheirRules) {
  // Entry i holds ln(1 + i / 4096) to six decimals: entry 2048 is ln 1.5 = 0.405465. Entry 4096,
  // ln 2, has to exist because exact powers of two read it.
  const double* ln = KFM_LnTable();
  EXPECT_EQ(ln[0], 0.0);
  EXPECT_DOUBLE_EQ(ln[1], 0.000244);
  EXPECT_DOUBLE_EQ(ln[2048], 0.405465);
  EXPECT_DOUBLE_EQ(ln[4096], 0.693147);
  // Index i stands for i / 4 degrees, and the value is scaled by 1024 and cut down: entry 3 is
  // 1024 * sin 0.75 = 13.4, stored as 13.
  const uint16_t* s = KFM_SinTable();
  const struct {
    int32_t i, v;
  } sines[] = {{0, 0}, {1, 4}, {2, 8}, {3, 13}, {4, 17}, {120, 511}, {180, 724}, {358, 1023}, {360, 1024}};
  for (auto e : sines) EXPECT_EQ(s[e.i], e.v) << e.i;
  const uint16_t* c = KFM_CosTable();
  const struct {
    int32_t i, v;
  } cosines[] = {{0, 1024}, {1, 1023}, {2, 1023}, {179, 727}, {180, 724}, {240, 512}, {359, 4}, {360, 0}};
  for (auto e : cosines) EXPECT_EQ(c[e.i], e.v) << e.i;
}

TEST(MakeupMath, IntegerSquareRootAndLogarithm) {
  const struct {
    uint32_t x, r;
  } roots[] = {{0, 0},
               {1, 1},
               {3, 1},
               {4, 2},
               {8, 2},
               {99, 9},
               {100, 10},
               {0xFFFFFFFFu, 65535},
               {65536u * 65535u, 65535}};
  for (auto r : roots) EXPECT_EQ(KFM_ISqrt(r.x), r.r) << r.x;
  for (uint32_t x = 0; x < 70000; x += 7)
    EXPECT_EQ(KFM_ISqrt(x), static_cast<uint32_t>(std::sqrt(double(x))));

  const struct {
    int32_t x;
    float v;
  } logs[] = {{1, 0.0f},      {0, 0.0f},         {-5, 0.0f},        {2, 0.693147f},
              {3, 1.098612f}, {4096, 8.317764f}, {16385, 9.704058f}};
  for (auto l : logs) EXPECT_FLOAT_EQ(KFM_LnInt(l.x), l.v) << l.x;
  // 16385 lies in octave 15, so it is shifted right by 2 to 4096 and its low bits drop out. Table
  // entry 0 plus 14 * ln 2 remains.
  EXPECT_FLOAT_EQ(KFM_LnInt(16385), static_cast<float>(0.0 + 14 * 0.693147));

  // The octave found at once gives the value of the octave counted up one by one, around every power
  // of two (the boundaries) and past the table's end, where x is held at 2^30.
  auto counted = [](int32_t x) {
    if (x <= 1) return 0.0f;
    if (x > (1 << 30)) x = 1 << 30;
    int32_t i = 1;
    while ((int32_t{1} << i) < x) ++i;
    // Scales x into 4096 to 8192, the span of the table. For x = 3, i is 2 and m is 3 << 11 =
    // 6144, so the result is entry 2048 plus one ln 2, 1.098612.
    const int32_t m = i < 13 ? x << (13 - i) : x >> (i - 13);
    return static_cast<float>(KFM_LnTable()[m - 4096] + (i - 1) * KFM_LN2);
  };
  for (int32_t k = 1; k <= 30; ++k)
    for (int32_t d = -2; d <= 2; ++d) {
      const int32_t x = static_cast<int32_t>((int64_t{1} << k) + d);
      EXPECT_EQ(counted(x), KFM_LnInt(x)) << x;
    }
  for (int32_t x : {-1, 0, 1, 5000, 65537, (1 << 30) + 12345, INT32_MAX})
    EXPECT_EQ(counted(x), KFM_LnInt(x)) << x;
}

TEST(MakeupMath, FloatSquareRoot) {
  for (float v : {0.25f, 1.0f, 100.0f, 65536.0f}) EXPECT_EQ(KFM_SqrtF(v), std::sqrt(v)) << v;
  EXPECT_FLOAT_EQ(KFM_SqrtF(2.0f), 1.4142135f);
  // The root of zero is a tiny positive number rather than 0; the cosine of 90 degrees in the next
  // test comes out at the same size.
  EXPECT_GT(KFM_SqrtF(0.0f), 0.0f);
  EXPECT_NEAR(KFM_SqrtF(0.0f), 5.0e-21f, 1.0e-21f);
}

TEST(MakeupMath, SineAndCosine) {
  const struct {
    float angle, sine;
  } sines[] = {{kPiF / 6, 0.4990234f}, {kPiF / 4, 0.7070313f}, {kPiF / 2, 1.0f}, {3 * kPiF / 2, -1.0f},
               {-kPiF / 2, -1.0f},     {4 * kPiF, 0.0f},       {0.0f, 0.0f},     {kPiF, 0.0f}};
  // Sines are table entries over 1024: 30 degrees gives 511 / 1024 = 0.4990234, not 0.5.
  for (auto s : sines) EXPECT_FLOAT_EQ(KFM_SinF(s.angle), s.sine) << s.angle;
  const struct {
    float angle, cosine;
  } cosines[] = {{0.0f, 1.0f}, {kPiF, -1.0f}, {-kPiF, -1.0f}, {3 * kPiF / 4, -0.7071823f}};
  // The values match sqrt(1 - sine * sine) on the table's sine: at 135 degrees, 724 / 1024 leads
  // to 0.7071823 instead of 0.7071068.
  for (auto c : cosines) EXPECT_FLOAT_EQ(KFM_CosF(c.angle), c.cosine) << c.angle;
  EXPECT_NEAR(KFM_CosF(kPiF / 2), 5.0e-21f, 1.0e-21f);
  // The table sine here is 1023 / 1024, which gives the size 0.0441834. The result is positive
  // although the true cosine of 90.5 degrees is negative.
  EXPECT_NEAR(KFM_CosF(90.5f * kPiF / 180.0f), 0.0441834f, 1e-6f) << "sign from the whole degree 90";
  // Comparing the call with itself fixes no value; it needs the call to return and the result not
  // to be NaN.
  EXPECT_EQ(KFM_SinF(1.0e30f), KFM_SinF(1.0e30f)) << "huge angles end";
}

TEST(MakeupMath, InverseCosineAndTangent) {
  EXPECT_EQ(KFM_AcosIndex(1023), 5);
  EXPECT_EQ(KFM_AcosIndex(1024), 0);
  EXPECT_EQ(KFM_AcosIndex(512), 240);
  EXPECT_EQ(KFM_AcosIndex(725), 180);
  // The index for 0 is 359, not 360 where the cosine entry is 0, so the arc cosine of 0 is 359 / 4
  // = 89.75 degrees.
  EXPECT_EQ(KFM_AcosIndex(0), 359);
  const struct {
    float x, deg;
  } acos[] = {{1.0f, 0.0f}, {-1.0f, 180.0f}, {0.0f, 89.75f}, {0.5f, 60.0f}, {0.708f, 45.0f}, {2.0f, 0.0f}};
  for (auto a : acos) EXPECT_FLOAT_EQ(KFM_AcosF(a.x), a.deg * 3.1415927f / 180.0f) << a.x;
  EXPECT_NEAR(KFM_AcosF(0.0f), 1.5664f, 1e-4f);
  EXPECT_EQ(KFM_AtanF(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(KFM_AtanF(1.0f), 45.0f * 3.1415927f / 180.0f);
  EXPECT_FLOAT_EQ(KFM_AtanF(-1.0f), -45.0f * 3.1415927f / 180.0f);
  EXPECT_FLOAT_EQ(KFM_AtanF(1.0e6f), 89.75f * 3.1415927f / 180.0f);
}

// Does not mask its arguments: each must be 0 to 255, or it spills into the neighbouring byte.
uint32_t Pack(int32_t a, int32_t b, int32_t c) {
  return static_cast<uint32_t>(a << 16 | b << 8 | c);
}

TEST(MakeupMath, ColourConversions) {
  const struct {
    int32_t r, g, b, y, u, v;
  } toYuv[] = {{255, 255, 255, 255, 128, 128}, {0, 0, 0, 0, 128, 128},   {128, 128, 128, 128, 128, 128},
               {255, 0, 0, 76, 85, 255},       {0, 255, 0, 150, 44, 21}, {0, 0, 255, 29, 255, 107},
               {200, 100, 50, 124, 86, 182}};
  for (auto c : toYuv) {
    EXPECT_EQ(KFM_RgbToYuv(Pack(c.r, c.g, c.b)), Pack(c.y, c.u, c.v)) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(KFM_BgrToYuv(Pack(c.b, c.g, c.r)), Pack(c.y, c.u, c.v));
  }
  const struct {
    int32_t y, u, v, r, g, b;
  } toRgb[] = {{255, 128, 128, 255, 255, 255},
               {0, 128, 128, 0, 0, 0},
               {76, 85, 255, 254, 0, 0},
               {128, 0, 255, 255, 81, 0},
               {128, 255, 0, 0, 176, 255}};
  // Channels are held to 0..255, as in the fourth case, where red would be about 306 and blue
  // about -98. Pure red does not survive the round trip: 76, 85, 255 comes back as 254.
  for (auto c : toRgb) EXPECT_EQ(KFM_YuvToRgb(Pack(c.y, c.u, c.v)), Pack(c.r, c.g, c.b)) << c.y << "," << c.u;
  // Grey has equal green and red, giving 255. Raising the last argument to 200 makes green about
  // 77 and red about 229, so the ratio falls to about a third.
  EXPECT_EQ(KFM_GreenRedRatio(128, 128, 128), 255);
  EXPECT_EQ(KFM_GreenRedRatio(128, 128, 200), 86);
  EXPECT_EQ(KFM_GreenRedRatio(100, 128, 160), 135);
  EXPECT_EQ(KFM_Luma(255, 255, 255), 255);
  EXPECT_EQ(KFM_Luma(200, 100, 50), 124);
}

}  // namespace
