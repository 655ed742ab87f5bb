/*
 * Pins the Q15 fixed-point helpers, where 1.0 is 0x8000, to exact values and compares them with
 * floating-point or exact integer references on random inputs. Constant generator seeds make a
 * failure repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/warp/WarpFixed.h"

TEST(WarpFixed, ReciprocalValues) {
  const struct {
    int32_t x, expected;
  } cases[] = {
      {0, 0x7fffffff}, {0x8000, 0x8000}, {-0x8000, -0x8000}, {0x10000, 16384},
      {1, 1 << 30},    {12345, 86978},   {3, 335544320},
  };
  for (const auto& c : cases) EXPECT_EQ(Juvena_Recip(c.x), c.expected) << c.x;
}

TEST(WarpFixed, ReciprocalIsCloseOnceTheSeedHasBits) {
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    // x runs from 16 to 0x7fffffff, so -x cannot overflow. Smaller values are left out because the
    // result is coarse there: 3 gives 335544320, while 2^30 / 3 is 357913941.
    const int32_t x = static_cast<int32_t>(rng() % 0x7ffffff0u) + 16;
    const double exact = 1073741824.0 / x;
    EXPECT_NEAR(Juvena_Recip(x), exact, exact * 2e-3 + 2) << x;
    EXPECT_EQ(Juvena_Recip(-x), -Juvena_Recip(x));
  }
}

TEST(WarpFixed, DivisionAndHypotenuse) {
  EXPECT_EQ(Juvena_Div(5 << 15, 3 << 15), 54610);
  EXPECT_EQ(Juvena_Div(1 << 15, 2 << 15), 16384);
  EXPECT_EQ(Juvena_Hypot(3 << 15, 4 << 15), 163840);
  // The length comes out as twice a rounded-down half: 12363.6 halves to 6181.8, and 2 x 6181 =
  // 12362.
  EXPECT_EQ(Juvena_Hypot(12345, 678), 12362);
  EXPECT_EQ(Juvena_Hypot(100 << 15, 0), 3276800);
  EXPECT_EQ(Juvena_Hypot(-(3 << 15), -(4 << 15)), 163840);
}

TEST(WarpFixed, SquareRootOfAQuarterOfTheValue) {
  EXPECT_EQ(Juvena_Isqrt64(1u << 30, 0), 0x7fffffff);
  std::mt19937_64 rng(11);
  for (int i = 0; i < 3000; ++i) {
    const uint64_t v = rng() >> (2 + rng() % 40);
    const uint64_t quarter = v / 4;
    // The floating-point root is only a first guess; the two loops settle the exact floor.
    uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<long double>(quarter)));
    while (root * root > quarter) --root;
    while ((root + 1) * (root + 1) <= quarter) ++root;
    EXPECT_EQ(static_cast<uint64_t>(Juvena_Isqrt64(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v))),
              root)
        << v;
    const int32_t a = static_cast<int32_t>(rng() >> 34), b = static_cast<int32_t>(rng() >> 34);
    EXPECT_EQ(Juvena_Hypot(a, b) % 2, 0);
  }
}
