/*
 * Compares Smooth with results computed straight from the definition: box means, float sums,
 * Gaussians, and combinations that must leave the output alone. Clamp and ReferenceBox supply the
 * expected values for a border that repeats the edge pixels. Many cases run once into a second
 * image and once in place, the latter last because it overwrites the source. Checks on InUse show
 * that the filter state goes back to the manager.
 */
#include "engine/kit/Smooth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/kit/Filter.h"
#include "engine/kit/tests/ImageFixture.h"
#include "engine/kit/tests/KitTestUtil.h"

namespace {

// Moves an index outside the image to the nearest edge; n must be at least 1, as std::clamp needs
// ordered bounds.
int32_t Clamp(int32_t v, int32_t n) {
  return std::clamp(v, 0, n - 1);
}

// Box mean by definition over the border-replicated image.
TestImage ReferenceBox(TestImage& src, int32_t kw, int32_t kh) {
  const int32_t w = src.hdr.width, h = src.hdr.height, ch = src.hdr.channels;
  TestImage out(w, h, DEPTH_8U, ch);
  const int32_t area = kw * kh;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < ch; ++c) {
        // The column is clamped as a pixel and then multiplied by ch, so the border repeats whole
        // pixels and channels do not mix.
        int32_t s = 0;
        for (int32_t j = 0; j < kh; ++j)
          for (int32_t i = 0; i < kw; ++i)
            s += src.u8(Clamp(y + j - kh / 2, h), Clamp(x + i - kw / 2, w) * ch + c);
        // Adding half the area rounds to nearest: a sum of 1275 over 9 gives 1279 / 9 = 142, not
        // 141.
        out.u8(y, x * ch + c) = static_cast<uint8_t>((s + area / 2) / area);
      }
  return out;
}

TEST(Smooth, BoxMeanOfTwoByTwo) {
  TestManager m(1 << 16);
  TestImage im(2, 2, DEPTH_8U);
  im.u8(0, 0) = 0;
  im.u8(0, 1) = im.u8(1, 0) = im.u8(1, 1) = 255;
  TestImage out(2, 2, DEPTH_8U);
  Smooth(m.mgr, &im.hdr, &out.hdr, SMOOTH_BOX, 3, 3);
  // At the corner the repeated border counts the black pixel 4 times in 9, leaving 5 * 255 / 9 =
  // 142. Beside it black counts twice, 7 * 255 / 9 = 198, and diagonally once, 8 * 255 / 9 = 227.
  EXPECT_EQ(out.u8(0, 0), 142);
  EXPECT_EQ(out.u8(0, 1), 198);
  EXPECT_EQ(out.u8(1, 0), 198);
  EXPECT_EQ(out.u8(1, 1), 227);
  Smooth(m.mgr, &im.hdr, &im.hdr, SMOOTH_BOX, 3, 3);
  EXPECT_TRUE(im.SameRows(out)) << "in place gives the same";
  EXPECT_EQ(m.InUse(), 0u) << "the filter state is freed";
}

TEST(Smooth, BoxMeanMatchesTheDefinition) {
  TestManager m(1 << 20);
  struct {
    int32_t w, h, ch, kw, kh;
  } cases[] = {{23, 17, 3, 9, 9}, {31, 12, 1, 5, 3}, {8, 9, 4, 3, 7},
               {5, 1, 1, 3, 3},   {1, 6, 1, 3, 5},   {9, 9, 1, 1, 1}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.ch << " kernel " << c.kw << "x" << c.kh);
    TestImage src(c.w, c.h, DEPTH_8U, c.ch);
    src.Random(static_cast<uint32_t>(c.w * 31 + c.kw));
    // A single-row image is smoothed along the row only.
    TestImage expect = ReferenceBox(src, c.kw, c.h == 1 ? 1 : c.kh);
    TestImage out(c.w, c.h, DEPTH_8U, c.ch);
    Smooth(m.mgr, &src.hdr, &out.hdr, SMOOTH_BOX, c.kw, c.kh);
    EXPECT_TRUE(out.SameRows(expect));
    Smooth(m.mgr, &src.hdr, &src.hdr, SMOOTH_BOX, c.kw, c.kh);
    EXPECT_TRUE(src.SameRows(expect)) << "in place";
  }
}

TEST(Smooth, FloatSumsMeansAndGaussians) {
  TestManager m(1 << 20);
  const int32_t w = 13, h = 10;
  TestImage src(w, h, DEPTH_32F);
  // Whole numbers from 0 to 10, so a sum of 15 is exact in float and can be compared with
  // EXPECT_EQ.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) src.f32(y, x) = static_cast<float>((x * 7 + y * 3) % 11);
  TestImage sum(w, h, DEPTH_32F), mean(w, h, DEPTH_32F);
  Smooth(m.mgr, &src.hdr, &sum.hdr, SMOOTH_SUM, 3, 5);
  Smooth(m.mgr, &src.hdr, &mean.hdr, SMOOTH_BOX, 3, 5);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      float s = 0;
      for (int32_t j = -2; j <= 2; ++j)
        for (int32_t i = -1; i <= 1; ++i) s += src.f32(Clamp(y + j, h), Clamp(x + i, w));
      ASSERT_EQ(sum.f32(y, x), s) << y << "," << x;
      // The reference multiplies by a rounded 1/15, hence the looser comparison.
      ASSERT_FLOAT_EQ(mean.f32(y, x), s * static_cast<float>(1.0 / 15));
    }

  // Weights that sum to 1 leave a flat image flat, borders included. Size 11 is larger than the
  // height of 10, so the window passes both edges at once.
  for (int32_t n : {3, 5, 9, 11}) {
    TestImage flat(w, h, DEPTH_32F);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) flat.f32(y, x) = 77.5f;
    Smooth(m.mgr, &flat.hdr, &flat.hdr, SMOOTH_GAUSSIAN, n, n);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) ASSERT_NEAR(flat.f32(y, x), 77.5f, 1e-4) << n;
  }

  // 3 x 3 Gaussian of a single bright pixel: the outer product of 1/4, 1/2, 1/4.
  TestImage dot(5, 5, DEPTH_32F);
  dot.f32(2, 2) = 16.0f;
  Smooth(m.mgr, &dot.hdr, &dot.hdr, SMOOTH_GAUSSIAN, 3, 3);
  // 16 * 1/2 * 1/2 = 4 in the centre, 16 * 1/4 * 1/2 = 2 beside it, 16 * 1/4 * 1/4 = 1 diagonally;
  // two pixels away nothing arrives.
  EXPECT_EQ(dot.f32(2, 2), 4.0f);
  EXPECT_EQ(dot.f32(1, 2), 2.0f);
  EXPECT_EQ(dot.f32(1, 1), 1.0f);
  EXPECT_EQ(dot.f32(0, 0), 0.0f);
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(Smooth, CombinationsWithoutARoutineLeaveTheImage) {
  TestManager m(1 << 16);
  TestImage src(6, 5, DEPTH_8U);
  src.Random(3);
  struct {
    int32_t type;
    uint32_t depth;
    int32_t p1, p2;
  } cases[] = {{SMOOTH_GAUSSIAN, DEPTH_8U, 3, 3},
               {SMOOTH_SUM, DEPTH_8U, 3, 3},
               {3, DEPTH_32F, 3, 3},
               {4, DEPTH_8U, 3, 3},
               {SMOOTH_BOX, DEPTH_32S, 3, 3},
               {SMOOTH_BOX, DEPTH_8U, 0, 3},
               {SMOOTH_GAUSSIAN, DEPTH_32F, 4, 3}};
  // Smooth reports no result, so a refusal is seen by b keeping its random content.
  for (auto c : cases) {
    TestImage a(6, 5, c.depth), b(6, 5, c.depth);
    a.Random(9);
    b.Random(10);
    TestImage before = b;
    // A memberwise copy of the header still points at b's pixels; without this line b would be
    // compared with itself.
    before.hdr.data = reinterpret_cast<uint8_t*>(before.buf.data());
    Smooth(m.mgr, &a.hdr, &b.hdr, c.type, c.p1, c.p2);
    EXPECT_TRUE(b.SameRows(before)) << c.type << " " << std::hex << c.depth;
  }
  // Seven columns against the source's six.
  TestImage other(7, 5, DEPTH_8U);
  Smooth(m.mgr, &src.hdr, &other.hdr, SMOOTH_BOX, 3, 3);
  EXPECT_EQ(other.u8(2, 2), 0) << "sizes differ";
}

TEST(FilterState, KernelsAndRefusals) {
  float k[11];
  ASSERT_TRUE(GaussianKernel(3, k));
  EXPECT_EQ(k[0], 0.25f);
  EXPECT_EQ(k[1], 0.5f);
  ASSERT_TRUE(GaussianKernel(7, k));
  EXPECT_EQ(k[3], 0.28125f);
  // An even size has no centre weight and is refused.
  EXPECT_FALSE(GaussianKernel(4, k));
  ASSERT_TRUE(GaussianKernel(9, k));
  // Size 9 reaches 4 to each side, and 4 - 1 = 3 goes into the formula, giving sigma 1.7. One step
  // from the centre the weight falls by exp(-1 / (2 * sigma * sigma)).
  const double sigma = 3 * 0.3 + 0.8;
  EXPECT_EQ(k[4], static_cast<float>(0.3989422804014327 / sigma));
  EXPECT_EQ(k[5], static_cast<float>(0.3989422804014327 / sigma * std::exp(-1 / (2 * sigma * sigma))));
  EXPECT_EQ(k[0], k[8]);
  double sum = 0;
  for (int i = 0; i < 9; ++i) sum += k[i];
  EXPECT_NEAR(sum, 1.0, 1e-6);

  TestManager m(1 << 16);
  // Each row breaks one rule: width, kind, channel count from 1 to 4, kernel width, or an anchor
  // inside the kernel, so 3 is too far for a width of 3.
  struct {
    int32_t width, kind, channels, kw, kh, ax, ay;
  } bad[] = {{0, 9, 1, 3, 3, 1, 1},  {10, 2, 1, 3, 3, 1, 1}, {10, 9, 0, 3, 3, 1, 1}, {10, 9, 5, 3, 3, 1, 1},
             {10, 9, 1, 0, 3, 0, 1}, {10, 9, 1, 3, 3, 3, 1}, {10, 9, 1, 3, 3, 1, -1}};
  for (auto b : bad)
    EXPECT_EQ(
        FilterStateCreate(m.mgr, b.width, b.kind, b.channels, b.kw, b.kh, b.ax, b.ay, nullptr, nullptr, 0),
        nullptr);
  FilterState* st = FilterStateCreate(m.mgr, 10, FILTER_KIND_INT, 1, 3, 3, 1, 1, nullptr, nullptr, 0);
  ASSERT_NE(st, nullptr);
  // The null, null, 0 arguments still give a scale of 1.
  EXPECT_EQ(st->scale, 1.0);
  AlignedFree(&st, m.mgr);
  EXPECT_EQ(m.InUse(), 0u);
}

}  // namespace
