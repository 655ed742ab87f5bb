#include "engine/outline/Shrink.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint8_t Pattern(int32_t x, int32_t y) {
  return static_cast<uint8_t>((x * 31 + y * 17 + x * y) % 256);
}

std::vector<uint8_t> Image(int32_t w, int32_t h) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) v[static_cast<size_t>(y) * w + x] = Pattern(x, y);
  return v;
}

TEST(Shrink, WholeFactorsAverageTheirBlocks) {
  const std::vector<uint8_t> src = Image(200, 200);
  std::vector<uint8_t> dst(40 * 40);
  ASSERT_EQ(
      Lineth_ShrinkImage(nullptr, 200, 200, 200, 40, 40, 40, src.data(), dst.data(), 1, LINETH_SHRINK_8BIT),
      0);
  for (int32_t r = 0; r < 40; ++r)
    for (int32_t c = 0; c < 40; ++c) {
      int32_t sum = 0;
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) sum += Pattern(5 * c + x, 5 * r + y);
      ASSERT_EQ(dst[static_cast<size_t>(r) * 40 + c], sum / 25) << c << "," << r;
    }
}

TEST(Shrink, AreaAverageOfTheElevenTenthsShrink) {
  // 200 -> 181: sx = sy = 1131, area 1249. Pixel (0, 0) collects P00 * 1024 + P10 * 107 + P01 * 107 +
  // (P11 * 107 * 107) >> 10.
  std::vector<uint8_t> src(200 * 200, 100);
  src[1] = 50;     // P(1, 0)
  src[200] = 20;   // P(0, 1)
  src[201] = 250;  // P(1, 1)
  std::vector<uint8_t> dst(181 * 181, 0);
  ASSERT_EQ(Lineth_ShrinkImage(nullptr, 200, 200, 200, 181, 181, 181, src.data(), dst.data(), 1,
                               LINETH_SHRINK_8BIT),
            0);
  EXPECT_EQ(dst[0], (100 * 1024 + 50 * 107 + 20 * 107 + ((250 * 107 * 107) >> 10)) / 1249);
  // A flat image of 100 stays at 100 where whole pixels fall into a destination pixel, and the
  // truncated partial products never lift it above.
  std::vector<uint8_t> flat(200 * 200, 100);
  ASSERT_EQ(Lineth_ShrinkImage(nullptr, 200, 200, 200, 181, 181, 181, flat.data(), dst.data(), 1,
                               LINETH_SHRINK_8BIT),
            0);
  EXPECT_EQ(dst[0], 100);
  for (uint8_t v : dst) ASSERT_TRUE(v == 99 || v == 100) << static_cast<int>(v);
  // The last row and column are written.
  std::vector<uint8_t> marked(181 * 181, 7);
  ASSERT_EQ(Lineth_ShrinkImage(nullptr, 200, 200, 200, 181, 181, 181, flat.data(), marked.data(), 1,
                               LINETH_SHRINK_8BIT),
            0);
  EXPECT_GE(marked[181 * 181 - 1], 99);
  EXPECT_GE(marked[180], 99);
}

TEST(Shrink, EqualSizesCopyRowsAndRefusalsWriteNothing) {
  const std::vector<uint8_t> src = Image(30, 20);
  std::vector<uint8_t> dst(40 * 20, 0xAB);
  ASSERT_EQ(
      Lineth_ShrinkImage(nullptr, 30, 20, 30, 30, 20, 40, src.data(), dst.data(), 1, LINETH_SHRINK_8BIT), 0);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x)
      ASSERT_EQ(dst[static_cast<size_t>(y) * 40 + x], x < 30 ? Pattern(x, y) : 0xAB) << x << "," << y;
  std::vector<uint8_t> untouched(100, 0xCD);
  EXPECT_EQ(
      Lineth_ShrinkImage(nullptr, 30, 20, 30, 0, 10, 10, src.data(), untouched.data(), 1, LINETH_SHRINK_8BIT),
      -1);
  EXPECT_EQ(
      Lineth_ShrinkImage(nullptr, 30, 20, 30, 10, 0, 10, src.data(), untouched.data(), 1, LINETH_SHRINK_8BIT),
      -1);
  EXPECT_EQ(
      Lineth_ShrinkImage(nullptr, 30, 20, 30, 10, 10, 10, nullptr, untouched.data(), 1, LINETH_SHRINK_8BIT),
      -1);
  EXPECT_EQ(Lineth_ShrinkImage(nullptr, 30, 20, 30, 31, 10, 31, src.data(), untouched.data(), 1,
                               LINETH_SHRINK_8BIT),
            -1);
  for (uint8_t v : untouched) ASSERT_EQ(v, 0xCD);
  // No memory for the accumulators.
  std::vector<uint8_t> arena(256);
  MemMgr* mgr = MemMgrCreate(arena.data(), static_cast<int32_t>(arena.size()));
  std::vector<uint8_t> big = Image(200, 200), out(181 * 181);
  EXPECT_EQ(
      Lineth_ShrinkImage(mgr, 200, 200, 200, 181, 181, 181, big.data(), out.data(), 1, LINETH_SHRINK_8BIT),
      -1);
}

}  // namespace
