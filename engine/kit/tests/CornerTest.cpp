#include "engine/kit/Corner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/kit/tests/ImageFixture.h"
#include "engine/kit/tests/KitTestUtil.h"

namespace {

TestImage Response(MemMgr* mgr, TestImage& src) {
  TestImage out(src.hdr.width, src.hdr.height, DEPTH_32F);
  for (int32_t y = 0; y < src.hdr.height; ++y)
    for (int32_t x = 0; x < src.hdr.width; ++x) out.f32(y, x) = -1.0f;
  CornerMinEigen(mgr, &src.hdr, &out.hdr, 3, 3);
  return out;
}

TEST(CornerMinEigen, FlatAreasAndStraightEdgesGiveNothing) {
  TestManager m(1 << 18);
  TestImage flat(12, 9, DEPTH_8U), edge(12, 9, DEPTH_8U), row(10, 1, DEPTH_8U);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      flat.u8(y, x) = 90;
      edge.u8(y, x) = x >= 5 ? 255 : 0;
    }
  for (int32_t x = 0; x < 10; ++x) row.u8(0, x) = static_cast<uint8_t>(x * x);
  for (TestImage* im : {&flat, &edge, &row}) {
    TestImage r = Response(m.mgr, *im);
    for (int32_t y = 0; y < im->hdr.height; ++y)
      for (int32_t x = 0; x < im->hdr.width; ++x) ASSERT_EQ(r.f32(y, x), 0.0f) << y << "," << x;
  }
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(CornerMinEigen, BrightPixelAndCorner) {
  TestManager m(1 << 18);
  TestImage dot(9, 9, DEPTH_8U);
  dot.u8(4, 4) = 255;
  TestImage r = Response(m.mgr, dot);
  EXPECT_GT(r.f32(4, 4), 0.0f);
  EXPECT_GT(r.f32(3, 3), 0.0f);
  EXPECT_FLOAT_EQ(r.f32(3, 4), r.f32(5, 4));
  EXPECT_FLOAT_EQ(r.f32(4, 3), r.f32(4, 5));
  EXPECT_FLOAT_EQ(r.f32(3, 4), r.f32(4, 3));
  EXPECT_EQ(r.f32(0, 0), 0.0f);

  // A corner: 0 left and above (2, 2), 255 from there on. At (2, 2) the window sees
  // Dx = 0, 255, 765 / Dy likewise over its columns, which gives exactly these sums.
  TestImage corner(6, 6, DEPTH_8U);
  for (int32_t y = 2; y < 6; ++y)
    for (int32_t x = 2; x < 6; ++x) corner.u8(y, x) = 255;
  TestImage c = Response(m.mgr, corner);
  // Direct sums at (2, 2).
  auto px = [&](int32_t x, int32_t y) { return corner.u8(std::clamp(y, 0, 5), std::clamp(x, 0, 5)); };
  auto dxAt = [&](int32_t x, int32_t y) {
    int32_t v = 0;
    for (int32_t j = -1; j <= 1; ++j) v += (j == 0 ? 2 : 1) * (px(x + 1, y + j) - px(x - 1, y + j));
    return v;
  };
  auto dyAt = [&](int32_t x, int32_t y) {
    int32_t v = 0;
    for (int32_t i = -1; i <= 1; ++i) v += (i == 0 ? 2 : 1) * (px(x + i, y + 1) - px(x + i, y - 1));
    return v;
  };
  float a = 0, b = 0, cc = 0;
  for (int32_t j = -1; j <= 1; ++j)
    for (int32_t i = -1; i <= 1; ++i) {
      const float dx = static_cast<float>(dxAt(2 + i, 2 + j)), dy = static_cast<float>(dyAt(2 + i, 2 + j));
      a += dx * dx;
      b += dx * dy;
      cc += dy * dy;
    }
  const float ah = a * 0.5f, ch = cc * 0.5f;
  const double root = std::sqrt(static_cast<double>(b) * b + static_cast<double>(ah - ch) * (ah - ch));
  const float expect = static_cast<float>((ah + ch) - root) * (1.0f / (16.0f * 255.0f * 9.0f));
  EXPECT_GT(expect, 0.0f);
  EXPECT_EQ(c.f32(2, 2), expect);
}

TEST(CornerMinEigen, OtherInputsLeaveTheDestination) {
  TestManager m(1 << 16);
  TestImage f(5, 5, DEPTH_32F), out(5, 5, DEPTH_32F);
  out.f32(1, 1) = 3.0f;
  CornerMinEigen(m.mgr, &f.hdr, &out.hdr, 3, 3);
  TestImage g(5, 5, DEPTH_8U);
  CornerMinEigen(m.mgr, &g.hdr, &out.hdr, 3, 5);
  TestImage small(4, 5, DEPTH_32F);
  CornerMinEigen(m.mgr, &g.hdr, &small.hdr, 3, 3);
  EXPECT_EQ(out.f32(1, 1), 3.0f);
  int32_t taps[3];
  EXPECT_EQ(DerivKernel3(0, taps), 5);
  EXPECT_EQ(taps[1], 2);
  EXPECT_EQ(DerivKernel3(1, taps), 10);
  EXPECT_EQ(taps[0], -1);
  EXPECT_EQ(DerivKernel3(2, taps), 13);
  EXPECT_EQ(taps[1], -2);
  EXPECT_EQ(DerivKernel3(3, taps), -1);
}

}  // namespace
