#include "engine/kit/Erode.h"

#include <gtest/gtest.h>

#include "engine/kit/Storage.h"
#include "engine/kit/tests/ImageFixture.h"
#include "engine/kit/tests/KitTestUtil.h"

namespace {

TEST(StructElem, CreateChecks) {
  TestManager m(1 << 16);
  StructElem* e = StructElemCreate(m.mgr, 1, 3, 0, 1, ELEMENT_RECT, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->values, reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(e) + 32));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(e->values[i], -1);
  AlignedFree(&e, m.mgr);
  EXPECT_EQ(m.InUse(), 0u);
  struct {
    int32_t cols, rows, ax, ay, shape;
  } bad[] = {{0, 3, 0, 1, 0}, {1, 0, 0, 0, 0},  {1, 3, 1, 1, 0},
             {1, 3, 0, 3, 0}, {3, 3, -1, 1, 0}, {3, 3, 1, 1, 2}};
  for (auto b : bad)
    EXPECT_EQ(StructElemCreate(m.mgr, b.cols, b.rows, b.ax, b.ay, b.shape, nullptr), nullptr);
}

TEST(Erode, VerticalElementSpreadsDarkPixelsUpAndDown) {
  TestManager m(1 << 16);
  StructElem* e = StructElemCreate(m.mgr, 1, 3, 0, 1, ELEMENT_RECT, nullptr);
  TestImage im(5, 6, DEPTH_8U);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 5; ++x) im.u8(y, x) = 200;
  im.u8(3, 2) = 10;
  im.u8(0, 4) = 50;
  Erode(m.mgr, &im.hdr, &im.hdr, e, 1);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      int32_t expect = 200;
      if (x == 2 && y >= 2 && y <= 4) expect = 10;
      if (x == 4 && y <= 1) expect = 50;
      ASSERT_EQ(im.u8(y, x), expect) << y << "," << x;
    }

  // A single row, a 1 x 1 element and zero iterations change nothing.
  TestImage row(6, 1, DEPTH_8U);
  row.Random(5);
  TestImage rowCopy = row;
  rowCopy.hdr.data = reinterpret_cast<uint8_t*>(rowCopy.buf.data());
  Erode(m.mgr, &row.hdr, &row.hdr, e, 1);
  EXPECT_TRUE(row.SameRows(rowCopy));
  StructElem* one = StructElemCreate(m.mgr, 1, 1, 0, 0, ELEMENT_RECT, nullptr);
  TestImage rnd(7, 7, DEPTH_8U), out(7, 7, DEPTH_8U);
  rnd.Random(6);
  Erode(m.mgr, &rnd.hdr, &out.hdr, one, 1);
  EXPECT_TRUE(out.SameRows(rnd));
  TestImage untouched(7, 7, DEPTH_8U);
  Erode(m.mgr, &rnd.hdr, &untouched.hdr, e, 0);
  EXPECT_EQ(untouched.u8(3, 3), 0);
  AlignedFree(&e, m.mgr);
  AlignedFree(&one, m.mgr);
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(Erode, DefaultElementAndIterations) {
  TestManager m(1 << 16);
  TestImage im(9, 9, DEPTH_8U), out(9, 9, DEPTH_8U);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 9; ++x) im.u8(y, x) = 255;
  im.u8(4, 4) = 0;
  Erode(m.mgr, &im.hdr, &out.hdr, nullptr, 2);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 9; ++x)
      ASSERT_EQ(out.u8(y, x), std::abs(y - 4) <= 2 && std::abs(x - 4) <= 2 ? 0 : 255) << y << "," << x;
  EXPECT_EQ(im.u8(3, 3), 255) << "the source is only read";

  TestImage f(9, 9, DEPTH_32F);
  f.f32(0, 0) = 5.0f;
  Erode(m.mgr, &f.hdr, &f.hdr, nullptr, 1);
  EXPECT_EQ(f.f32(0, 0), 5.0f);
}

}  // namespace
