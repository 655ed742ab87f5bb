/*
 * Checks nearest-neighbour resizing, inclusive cropping, binary thresholding and the integer
 * square root. Expected values come from small hand-made tables or from the source pixels, and the
 * square root is also tested against its definition on pseudo-random input. The resize test ends
 * by asking the manager whether temporary memory was given back.
 */
#include "engine/kit/Resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/kit/tests/ImageFixture.h"
#include "engine/kit/tests/KitTestUtil.h"

namespace {

// Going from 5 to 3, the scaled positions 0, 1.67 and 3.33 give 0, 2 and 3, so they are not just
// cut off. Ties go down: 2 to 4 turns 0.5 and 1.5 into 0 and 1. From 1 to 4, 0.75 still gives 0,
// inside the source.
TEST(Resize, NearestNeighbourMap) {
  struct {
    int32_t src, dst;
    std::vector<int32_t> cols;
  } cases[] = {
      {4, 2, {0, 2}}, {2, 4, {0, 0, 1, 1}}, {1, 4, {0, 0, 0, 0}}, {3, 3, {0, 1, 2}}, {5, 3, {0, 2, 3}}};
  for (const auto& c : cases)
    for (int32_t i = 0; i < c.dst; ++i)
      EXPECT_EQ(NearestIndex(i, c.src, c.dst), c.cols[static_cast<size_t>(i)]) << c.src << "->" << c.dst;

  TestManager m(1 << 16);
  TestImage src(4, 4, DEPTH_8U, 3);
  // y * 16 + x with x below 12 gives each byte its own value, so a wrong row, column or channel
  // shows.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 12; ++x) src.u8(y, x) = static_cast<uint8_t>(y * 16 + x);
  TestImage small(2, 2, DEPTH_8U, 3);
  Resize(m.mgr, &src.hdr, &small.hdr, RESIZE_NEAREST);
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(small.u8(0, 0 + k), src.u8(0, 0 + k));
    EXPECT_EQ(small.u8(0, 3 + k), src.u8(0, 6 + k));
    EXPECT_EQ(small.u8(1, 3 + k), src.u8(2, 6 + k));
  }
  TestImage big(8, 8, DEPTH_8U, 3);
  Resize(m.mgr, &small.hdr, &big.hdr, RESIZE_NEAREST);
  EXPECT_EQ(big.u8(7, 21), small.u8(1, 3));
  TestImage same(4, 4, DEPTH_8U, 3);
  Resize(m.mgr, &src.hdr, &same.hdr, RESIZE_NEAREST);
  EXPECT_TRUE(same.SameRows(src));

  TestImage f(3, 2, DEPTH_32F), f2(6, 1, DEPTH_32F);
  f.f32(0, 2) = 1.5f;
  Resize(m.mgr, &f.hdr, &f2.hdr, RESIZE_NEAREST);
  EXPECT_EQ(f2.f32(0, 5), 1.5f);
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(ImageCrop, CopiesTheInclusiveRectangle) {
  TestManager m(1 << 16);
  FlatStorage* flat = FlatStorageCreate(4096, m.mgr, true);
  TestImage src(7, 5, DEPTH_8U);
  src.Random(4);
  // Left, top, right, bottom with both ends included: 5 - 2 + 1 = 4 columns and 3 rows.
  const int32_t rect[4] = {2, 1, 5, 3};
  ImageHeader* c = ImageCrop(&src.hdr, rect, flat);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->width, 4);
  EXPECT_EQ(c->height, 3);
  EXPECT_EQ(c->step, 4);
  // Header and pixels form one allocation, the pixels 32 bytes in.
  EXPECT_EQ(c->data, reinterpret_cast<uint8_t*>(c) + 32);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(c->data[y * 4 + x], src.u8(1 + y, 2 + x));
  // Column 7 is one past the last of a 7-wide image; the crop is refused, not clipped.
  const int32_t outside[4] = {2, 1, 7, 3};
  EXPECT_EQ(ImageCrop(&src.hdr, outside, flat), nullptr);
}

TEST(ThresholdBinary, Levels) {
  TestImage src(256, 1, DEPTH_8U), dst(256, 1, DEPTH_8U);
  for (int32_t x = 0; x < 256; ++x) src.u8(0, x) = static_cast<uint8_t>(x);
  // The comparison is strict, so -1 turns all pixels on and 255 none.
  for (int32_t level : {-1, 0, 100, 254, 255}) {
    ThresholdBinary(&src.hdr, &dst.hdr, level, 255);
    for (int32_t x = 0; x < 256; ++x) ASSERT_EQ(dst.u8(0, x), x > level ? 255 : 0) << level << " " << x;
  }
}

// 0xFFFE0001 is 65535 squared; one less must drop to 65534.
TEST(ISqrt32, FloorOfTheRoot) {
  struct {
    uint32_t v, root;
  } cases[] = {{0, 0},
               {1, 1},
               {3, 1},
               {4, 2},
               {15, 3},
               {16, 4},
               {0xFFFFFFFFu, 65535},
               {65536u * 65535u, 65535},
               {0xFFFE0001u, 65535},
               {0xFFFE0000u, 65534}};
  for (auto c : cases) EXPECT_EQ(ISqrt32(c.v), c.root) << c.v;
  std::mt19937 rng(1);
  for (int i = 0; i < 10000; ++i) {
    uint32_t v = rng();
    // Held in 64 bits because (65535 + 1) squared is 2^32, which would wrap to 0 in 32.
    uint64_t r = ISqrt32(v);
    ASSERT_LE(r * r, v);
    ASSERT_GT((r + 1) * (r + 1), v);
  }
}

}  // namespace
