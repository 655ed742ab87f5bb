#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"
#include "engine/skin/tests/SkinTestUtil.h"

namespace {

TEST(SkinColour, SingleColourConversions) {
  struct {
    int32_t rgb, yuv;
  } cases[] = {
      {0xFFFFFF, 0xFF8080},
      {0x000000, 0x008080},
      {0xEFD7AB, (217 << 16) | (102 << 8) | 144},  // the default foundation colour
  };
  for (auto c : cases) {
    int32_t yuv = -1;
    KFS_RgbToYuv(c.rgb, &yuv);
    EXPECT_EQ(yuv, c.yuv) << std::hex << c.rgb;
  }
  int32_t rgb = 0;
  KFS_YuvToRgb(0xFF8080, &rgb);
  EXPECT_EQ(rgb, 0xFFFFFF);
  // Full-range BT.601 reference in double precision within one level for a sweep of colours.
  for (int32_t r = 0; r < 256; r += 17)
    for (int32_t g = 0; g < 256; g += 17)
      for (int32_t b = 0; b < 256; b += 17) {
        int32_t yuv = 0;
        KFS_RgbToYuv((r << 16) | (g << 8) | b, &yuv);
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        const double u = (b - y) * 0.564 + 128, v = (r - y) * 0.713 + 128;
        EXPECT_NEAR((yuv >> 16) & 0xFF, y, 1.0);
        EXPECT_NEAR((yuv >> 8) & 0xFF, std::min(255.0, std::max(0.0, u)), 1.0);
        EXPECT_NEAR(yuv & 0xFF, std::min(255.0, std::max(0.0, v)), 1.0);
      }
}

TEST(SkinImage, FormatCodesBecomeLayouts) {
  const uint32_t expected[16] = {0x10000011, 0x24000013, 0x20000013, 0x51000013, 0x52800013, 0x50000013,
                                 0x30000013, 0x23000013, 0x21000013, 0x35000013, 0x10000013, 11,
                                 0x13,       0x22000013, 0x500013,   0x400013};
  for (uint32_t code = 0; code < 16; ++code) {
    KFS_Image in{}, out{};
    in.format = code;
    in.width = 7;
    KFS_ImageToLayout(&out, &in);
    EXPECT_EQ(out.format, expected[code]) << code;
    EXPECT_EQ(out.width, 7);
  }
  KFS_Image in{}, out{};
  in.format = 99;
  EXPECT_EQ(KFS_ImageToLayout(&out, &in)->format, 99u);
}

// Every layout keeps what is written to it: luma per pixel, chroma per its pair or block.
TEST(SkinImage, PixelAccessRoundTripsInEveryLayout) {
  const uint32_t layouts[] = {KFS_LAYOUT_YUYV, KFS_LAYOUT_UYVY, KFS_LAYOUT_Y1VY0U, KFS_LAYOUT_GROUP8,
                              KFS_LAYOUT_NV12, KFS_LAYOUT_NV21, KFS_LAYOUT_I420,   KFS_LAYOUT_I422,
                              KFS_LAYOUT_NV16, KFS_LAYOUT_I444, KFS_LAYOUT_YUV24};
  for (uint32_t layout : layouts) {
    OwnedImage img(layout, 16, 6);
    ASSERT_NE(KFS_LayoutIsPlanar(layout) ? img.im.pl.plane[0] : img.im.one.data, nullptr);
    // Chroma constant per 2x2 block so that every layout can hold it.
    auto colour = [](int32_t x, int32_t y) {
      return ((x * 13 + y * 7) << 16) | ((x / 2 * 9 + 20) << 8) | (y / 2 * 11 + 30);
    };
    img.Fill(colour);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 16; ++x)
        EXPECT_EQ(KFS_ImageGetPixel(&img.im, x, y), colour(x, y)) << std::hex << layout;
  }
  // Pairs Y0 Y1 U V are read but never written.
  OwnedImage yy(KFS_LAYOUT_YYUV, 4, 1);
  std::memset(yy.im.one.data, 7, 8);
  KFS_ImageSetPixel(&yy.im, 1, 0, 0x123456);
  EXPECT_EQ(KFS_ImageGetPixel(&yy.im, 1, 0), 0x070707);
}

TEST(SkinImage, AllocResolvesPlanesAndCopies) {
  OwnedImage a(KFS_LAYOUT_I420, 10, 6), b(KFS_LAYOUT_I420, 10, 6);
  EXPECT_EQ(a.im.pl.pitch[0], 12);
  EXPECT_EQ(a.im.pl.pitch[1], 8);
  EXPECT_EQ(a.im.pl.plane[1] - a.im.pl.plane[0], 12 * 6);
  EXPECT_EQ(a.im.pl.plane[2] - a.im.pl.plane[1], 8 * 3);
  a.Fill([](int32_t x, int32_t y) { return ((x + 10 * y) << 16) | ((x / 2 + 50) << 8) | (y / 2 + 90); });
  ASSERT_EQ(KFS_ImageCopy(&a.im, &b.im), 0);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x)
      EXPECT_EQ(KFS_ImageGetPixel(&b.im, x, y), KFS_ImageGetPixel(&a.im, x, y));
  OwnedImage c(KFS_LAYOUT_YUYV, 10, 6);
  EXPECT_EQ(KFS_ImageCopy(&a.im, &c.im), KFS_ERR_LAYOUT);
  KFS_Image bad{};
  EXPECT_EQ(KFS_ImageAlloc(nullptr, &bad, 0x7000013u, 4, 4), KFS_ERR_LAYOUT);
  // Offsetting moves the chroma by half.
  KFS_Image v = a.im;
  ASSERT_EQ(KFS_ImageOffset(&v, 4, 2), 0);
  EXPECT_EQ(KFS_ImageGetPixel(&v, 0, 0), KFS_ImageGetPixel(&a.im, 4, 2));
}

// Odd widths and heights: the last column and row share the chroma of their half pair or half block,
// which the image holds like any other, so every pixel reads back what was written, and the copy, the
// pixel-by-pixel subsampling and offsetting keep it.
TEST(SkinImage, OddSizesKeepEveryPixel) {
  const uint32_t layouts[] = {KFS_LAYOUT_YUYV, KFS_LAYOUT_UYVY, KFS_LAYOUT_Y1VY0U, KFS_LAYOUT_GROUP8,
                              KFS_LAYOUT_NV12, KFS_LAYOUT_NV21, KFS_LAYOUT_I420,   KFS_LAYOUT_I422,
                              KFS_LAYOUT_NV16, KFS_LAYOUT_I444};
  const struct { int32_t w, h; } sizes[] = {{1, 1}, {3, 5}, {7, 2}, {9, 9}, {17, 3}, {16, 7}, {10, 4}};
  // Chroma constant per 2 x 2 block (every layout holds it), U and V apart and changing from block to
  // block, so that a sample two blocks or two planes share shows.
  auto colour = [](int32_t x, int32_t y) {
    return (((x * 13 + y * 7 + 1) & 0xFF) << 16) | ((x / 2 * 9 + y / 2 * 5 + 20) << 8) |
           (x / 2 * 3 + y / 2 * 11 + 130);
  };
  for (uint32_t layout : layouts)
    for (auto s : sizes) {
      auto expectAll = [&](const KFS_Image& im, const char* what) {
        for (int32_t y = 0; y < s.h; ++y)
          for (int32_t x = 0; x < s.w; ++x)
            ASSERT_EQ(KFS_ImageGetPixel(&im, x, y), colour(x, y))
                << what << " " << std::hex << layout << std::dec << " " << s.w << "x" << s.h << " at " << x
                << "," << y;
      };
      OwnedImage a(layout, s.w, s.h), copy(layout, s.w, s.h), sampled(layout, s.w, s.h);
      ASSERT_NE(KFS_LayoutIsPlanar(layout) ? a.im.pl.plane[0] : a.im.one.data, nullptr);
      a.Fill(colour);
      expectAll(a.im, "written");
      ASSERT_EQ(KFS_ImageCopy(&a.im, &copy.im), 0);
      expectAll(copy.im, "copied");
      KFS_ImageSubsample(&a.im, &sampled.im, 1, 1);
      expectAll(sampled.im, "subsampled");
      // The view at the last pixel's pair or group (offsets keep paired and grouped chroma whole).
      const int32_t x0 = (s.w - 1) & (layout == KFS_LAYOUT_GROUP8 ? ~7 : ~1), y0 = s.h - 1;
      KFS_Image view = a.im;
      ASSERT_EQ(KFS_ImageOffset(&view, x0, y0), 0);
      EXPECT_EQ(KFS_ImageGetPixel(&view, s.w - 1 - x0, 0), colour(s.w - 1, y0)) << std::hex << layout;
    }
}

// Block means of the subsampling kernels against a direct average of the source pixels.
TEST(SkinImage, SubsampleTakesBlockMeans) {
  std::mt19937 rng(5);
  const uint32_t layouts[] = {KFS_LAYOUT_YUYV, KFS_LAYOUT_UYVY, KFS_LAYOUT_Y1VY0U, KFS_LAYOUT_NV12,
                              KFS_LAYOUT_NV21, KFS_LAYOUT_I420, KFS_LAYOUT_I422,   KFS_LAYOUT_NV16};
  // Steps 2 to 32 as the skin mask takes them, and an output of odd width (its last column is
  // not written by the packed kernels).
  for (uint32_t layout : layouts)
    for (int32_t step : {2, 4, 8, 16, 32}) {
      const int32_t ow = 5, oh = 2, w = ow * step, h = oh * step;
      OwnedImage src(layout, w, h);
      std::vector<int32_t> colours(static_cast<size_t>(w) * h);
      for (auto& c : colours) c = static_cast<int32_t>(rng() & 0xFFFFFF);
      // Extremes in the first block, so that a sum that overflows or drops a sample shows.
      for (int32_t y = 0; y < step; ++y)
        for (int32_t x = 0; x < step; ++x)
          colours[static_cast<size_t>(y) * w + x] = (x + y) % 3 ? 0xFFFFFF : 0;
      src.Fill([&](int32_t x, int32_t y) { return colours[static_cast<size_t>(y) * w + x]; });
      OwnedImage dst(KFS_LAYOUT_YUV24, ow, oh);
      std::memset(dst.im.one.data, 0xA5, static_cast<size_t>(dst.im.one.pitch) * oh);
      KFS_ImageSubsample(&src.im, &dst.im, step, step);
      const bool halfHeight =
          layout == KFS_LAYOUT_NV12 || layout == KFS_LAYOUT_NV21 || layout == KFS_LAYOUT_I420;
      const bool packed =
          layout == KFS_LAYOUT_YUYV || layout == KFS_LAYOUT_UYVY || layout == KFS_LAYOUT_Y1VY0U;
      for (int32_t i = 0; i < oh; ++i)
        for (int32_t j = 0; j < ow; ++j) {
          if (packed && j == ow - 1) {
            EXPECT_EQ(KFS_ImageGetPixel(&dst.im, j, i), 0xA5A5A5) << std::hex << layout << " " << step;
            continue;
          }
          int32_t ys = 0, us = 0, vs = 0;
          for (int32_t y = step * i; y < step * i + step; ++y)
            for (int32_t x = step * j; x < step * j + step; ++x) {
              const int32_t c = KFS_ImageGetPixel(&src.im, x, y);
              ys += c >> 16;
              if (x % 2 == 0 && (!halfHeight || y % 2 == 0)) us += (c >> 8) & 0xFF, vs += c & 0xFF;
            }
          const int32_t f = halfHeight ? 4 : 2, n = step * step;
          EXPECT_EQ(KFS_ImageGetPixel(&dst.im, j, i), ((ys / n) << 16) | ((us * f / n) << 8) | (vs * f / n))
              << std::hex << layout << " step " << step << " at " << j << "," << i;
        }
    }
  // Y0 U Y1 V into the same layout with steps 1 is a copy.
  OwnedImage a(KFS_LAYOUT_YUYV, 8, 2), b(KFS_LAYOUT_YUYV, 8, 2);
  a.Fill([](int32_t x, int32_t y) { return ((x * 20 + y) << 16) | ((x / 2 + 3) << 8) | 77; });
  KFS_ImageSubsample(&a.im, &b.im, 1, 1);
  EXPECT_EQ(std::memcmp(a.im.one.data, b.im.one.data, 16 * 2), 0);
  // With steps 2 and 2 (and 1 and 2) each output pair takes two block luma means and the pair's chroma
  // means.
  for (int32_t sx : {1, 2}) {
    OwnedImage big(KFS_LAYOUT_YUYV, 8 * sx, 4), half(KFS_LAYOUT_YUYV, 8, 2);
    big.Fill([](int32_t x, int32_t y) {
      return ((x * 9 + y * 5) << 16) | ((x / 2 * 7 + y * 3 + 10) << 8) | (200 - x / 2 * 5 - y);
    });
    KFS_ImageSubsample(&big.im, &half.im, sx, 2);
    for (int32_t j = 0; j < 8; ++j) {
      int32_t ys = 0;
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = j * sx; x < j * sx + sx; ++x) ys += KFS_ImageGetPixel(&big.im, x, y) >> 16;
      EXPECT_EQ(KFS_ImageGetPixel(&half.im, j, 0) >> 16, ys / (2 * sx)) << sx << " " << j;
    }
    int32_t us = 0, n = 0;
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2 * sx; x += 2) us += (KFS_ImageGetPixel(&big.im, x, y) >> 8) & 0xFF, ++n;
    EXPECT_EQ((KFS_ImageGetPixel(&half.im, 0, 0) >> 8) & 0xFF, us / n) << sx;
  }
}

// The column sums the block means start from: the vector kernel against the byte-by-byte form over
// widths that end in each part of a vector, the most rows the 16-bit sums hold, saturated and random
// bytes, rows wider than the sums; nothing past the sums is written.
TEST(SkinImage, ColumnSumsMatchPlainForm) {
  std::mt19937 rng(11);
  for (int32_t rows : {1, 2, 33, int32_t{KFS_COLUMN_SUM_MAX_ROWS}})
    for (size_t bytes : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{63}, size_t{64},
                         size_t{65}, size_t{100}, size_t{150}})
      for (bool full : {false, true}) {
        const int64_t pitch = static_cast<int64_t>(bytes) + 13;
        std::vector<uint8_t> src(static_cast<size_t>(pitch) * rows);
        for (auto& b : src) b = full ? 255 : static_cast<uint8_t>(rng());
        std::vector<uint16_t> fast(bytes + 8, 0xBEEF), plain(bytes + 8, 0xBEEF);
        KFS_ColumnSums16(src.data(), pitch, rows, bytes, fast.data(), false);
        KFS_ColumnSums16(src.data(), pitch, rows, bytes, plain.data(), true);
        EXPECT_EQ(fast, plain) << rows << " rows, " << bytes << " bytes";
        if (bytes > 0 && full) {
          EXPECT_EQ(plain[bytes - 1], 255 * rows);
        }
        EXPECT_EQ(plain[bytes], 0xBEEF);
      }
}

// The sampled grid the colour extension reads: the packed pairs' offsets worked out once give what
// the pixel reader gives, at odd and even columns, steps and grid sizes.
TEST(SkinImage, SampleGridMatchesPixelReads) {
  std::mt19937 rng(2);
  for (uint32_t layout : {KFS_LAYOUT_YUYV, KFS_LAYOUT_UYVY, KFS_LAYOUT_NV12})
    for (int32_t step : {1, 2, 3, 4}) {
      OwnedImage src(layout, 14, 10);
      src.Fill([&](int32_t, int32_t) { return static_cast<int32_t>(rng() & 0xFFFFFF); });
      const int32_t w = 14 / step, h = 10 / step;
      std::vector<int32_t> grid(static_cast<size_t>(w) * h + 1, -7);
      KFS_ImageSampleGrid(&src.im, step, w, h, grid.data());
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          EXPECT_EQ(grid[static_cast<size_t>(y) * w + x], KFS_ImageGetPixel(&src.im, x * step, y * step))
              << layout << " step " << step << " at " << x << "," << y;
      EXPECT_EQ(grid.back(), -7);
    }
}

// Blocks taller than the 16-bit sums hold (and the tallest they do) keep exact means.
TEST(SkinImage, SubsampleOfTallBlocks) {
  for (int32_t sy : {int32_t{KFS_COLUMN_SUM_MAX_ROWS}, int32_t{KFS_COLUMN_SUM_MAX_ROWS} + 1}) {
    OwnedImage src(KFS_LAYOUT_YUYV, 8, sy), dst(KFS_LAYOUT_YUV24, 4, 1);
    src.Fill([](int32_t x, int32_t y) { return x < 4 ? 0xFFFFFF : (y % 2 ? 0xFF00FF : 0x10FF00); });
    KFS_ImageSubsample(&src.im, &dst.im, 2, sy);
    EXPECT_EQ(KFS_ImageGetPixel(&dst.im, 0, 0), 0xFFFFFF) << sy;
    const int32_t odd = sy / 2, even = sy - odd;
    const int32_t y = (odd * 0xFF + even * 0x10) / sy, u = odd * 0 + even * 0xFF, v = odd * 0xFF;
    EXPECT_EQ(KFS_ImageGetPixel(&dst.im, 2, 0), (y << 16) | ((u / sy) << 8) | (v / sy)) << sy;
  }
}

struct PlaneFixture {
  int32_t w, h;
  std::vector<uint8_t> px;
  PlaneFixture(int32_t w_, int32_t h_, uint8_t v) : w(w_), h(h_), px(static_cast<size_t>(w_ * h_), v) {}
};

TEST(SkinMaskOps, BoxMeanMatchesDirectMeans) {
  // Constant planes stay constant, also where the full window sum needs more than 16 bits.
  for (int32_t f : {8, 12}) {
    PlaneFixture p(40, 30, 255);
    ASSERT_EQ(KFS_BoxMean(nullptr, p.px.data(), 40, KFS_SAMPLE_U8, p.px.data(), 40, KFS_SAMPLE_U8, 40, 30, f),
              0);
    for (uint8_t v : p.px) EXPECT_EQ(v, 255);
  }
  // A window as wide as the area changes nothing.
  PlaneFixture q(8, 20, 3);
  q.px[5] = 200;
  KFS_BoxMean(nullptr, q.px.data(), 8, KFS_SAMPLE_U8, q.px.data(), 8, KFS_SAMPLE_U8, 8, 20, 8);
  EXPECT_EQ(q.px[5], 200);
  // Random plane against a direct sum with the rounding rules.
  std::mt19937 rng(1);
  PlaneFixture r(23, 17, 0);
  for (auto& v : r.px) v = static_cast<uint8_t>(rng());
  std::vector<uint8_t> out(r.px.size());
  for (int32_t f : {3, 4, 5}) {
    KFS_BoxMean(nullptr, r.px.data(), 23, KFS_SAMPLE_U8, out.data(), 23, KFS_SAMPLE_U8, 23, 17, f);
    for (int32_t y = 0; y < 17; ++y)
      for (int32_t x = 0; x < 23; ++x) {
        int32_t s = 0, a = 0;
        bool clipped = false;
        for (int32_t yy = y - f / 2; yy < y - f / 2 + f; ++yy)
          for (int32_t xx = x - f / 2; xx < x - f / 2 + f; ++xx) {
            if (xx < 0 || yy < 0 || xx >= 23 || yy >= 17) {
              clipped = true;
              continue;
            }
            s += r.px[yy * 23 + xx], ++a;
          }
        const int32_t want = !clipped && (f & (f - 1)) == 0 ? s / (f * f) : (s + a / 2) / a;
        ASSERT_EQ(out[y * 23 + x], want) << f << " " << x << "," << y;
      }
  }
}

TEST(SkinMaskOps, IntegralImageZeroesTheFirstColumn) {
  const uint8_t plane[6] = {1, 2, 3, 4, 5, 250};
  std::vector<int32_t> t(3 * 4, -7), sq(3 * 4, -7);
  KFS_IntegralImage(plane, 3, KFS_SAMPLE_U8, t.data(), sq.data(), 4, 3, 2);
  const int32_t want[12] = {0, 0, 0, 0, 0, 1, 3, 6, 0, 5, 12, 265};
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(t[i], want[i]) << i;
  EXPECT_EQ(sq[11], 1 + 4 + 9 + 16 + 25 + 250 * 250);
  KFS_IntegralImage(plane, 3, KFS_SAMPLE_S8, t.data(), nullptr, 4, 3, 2);
  EXPECT_EQ(t[11], 15 - 6);
}

TEST(SkinMaskOps, AllocBoundsAndExtent) {
  KFS_SkinMask m{};
  ASSERT_EQ(KFS_MaskAlloc(nullptr, &m, 5, 4), 0);
  EXPECT_EQ(m.pitch, 8);
  KFS_MaskFill(&m, 0);
  KFS_MaskUpdateBounds(&m);
  EXPECT_EQ(m.rect.right, 0);
  // A pixel in the last column and row lies inside the exclusive rectangle.
  KFS_MaskRow(&m, 3)[4] = 9;
  KFS_MaskRow(&m, 1)[2] = 9;
  KFS_MaskUpdateBounds(&m);
  EXPECT_EQ(m.rect.left, 2);
  EXPECT_EQ(m.rect.top, 1);
  EXPECT_EQ(m.rect.right, 5);
  EXPECT_EQ(m.rect.bottom, 4);
  m.rect = KFS_Rect{0, 0, 5, 4};
  KFS_Rect e;
  KFS_MaskExtent(&e, &m, 0);
  EXPECT_EQ(e.left, 2);
  EXPECT_EQ(e.top, 1);
  EXPECT_EQ(e.right, 5);
  EXPECT_EQ(e.bottom, 4);
  KFS_MaskFill(&m, 0);
  KFS_MaskExtent(&e, &m, 0);
  EXPECT_EQ(e.left, 5);
  EXPECT_EQ(e.right, 1);
  EXPECT_EQ(e.top, 4);
  EXPECT_EQ(e.bottom, 4);
  KFS_FreeBuffer(nullptr, &m.pixels);
  EXPECT_EQ(m.pixels, nullptr);
}

TEST(SkinMaskOps, KeepFaceRegionsMovesOnlyRegionsReachingTheFace) {
  TestManager mm(1 << 20);
  KFS_SkinMask src{}, dst{};
  ASSERT_EQ(KFS_MaskAlloc(mm.mgr, &src, 40, 40), 0);
  ASSERT_EQ(KFS_MaskAlloc(mm.mgr, &dst, 40, 40), 0);
  KFS_MaskFill(&src, 0);
  // A blob at the face centre and one far away.
  for (int32_t y = 8; y < 14; ++y)
    for (int32_t x = 8; x < 14; ++x) KFS_MaskRow(&src, y)[x] = 200;
  for (int32_t y = 30; y < 36; ++y)
    for (int32_t x = 30; x < 36; ++x) KFS_MaskRow(&src, y)[x] = 200;
  const KFS_Rect face{4, 4, 18, 18};
  ASSERT_EQ(KFS_MaskKeepFaceRegions(mm.mgr, &src, &dst, &face), 0);
  EXPECT_EQ(KFS_MaskRow(&dst, 10)[10], 200);
  EXPECT_EQ(KFS_MaskRow(&dst, 32)[32], 0);
  EXPECT_EQ(dst.rect.left, 8);
  EXPECT_EQ(dst.rect.right, 14);
  // Regions that all lie outside the inner ellipse: nothing kept.
  const KFS_Rect other{20, 0, 34, 14};
  EXPECT_EQ(KFS_MaskKeepFaceRegions(mm.mgr, &src, &dst, &other), KFS_ERR_EMPTY_REGION);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(KFS_MaskRow(&dst, y)[x], 0);
  KFS_FreeBuffer(mm.mgr, &src.pixels);
  KFS_FreeBuffer(mm.mgr, &dst.pixels);
  EXPECT_EQ(mm.InUse(), 0u);
}

TEST(SkinMaskOps, SortByKeyKeepsTheFirstOfEqualKeys) {
  int16_t xy[8] = {0, 0, 1, 1, 2, 2, 3, 3};
  int32_t colours[4] = {10, 11, 12, 13};
  int32_t keys[4] = {5, 2, 5, 2};
  KFS_SkinSeedList s{xy, colours, 4};
  KFS_SortByKey(&s, keys);
  const int32_t want[4] = {11, 13, 12, 10};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(colours[i], want[i]);
  EXPECT_EQ(xy[2], 3);
}

TEST(SkinMaskOps, DilateTakesTheWindowMaximum) {
  KFS_SkinMask m{};
  ASSERT_EQ(KFS_MaskAlloc(nullptr, &m, 8, 8), 0);
  KFS_MaskFill(&m, 0);
  KFS_MaskRow(&m, 3)[3] = 90;
  KFS_MaskDilate(nullptr, &m, &m, 3);
  for (int32_t y = 2; y <= 4; ++y)
    for (int32_t x = 2; x <= 4; ++x) EXPECT_EQ(KFS_MaskRow(&m, y)[x], 90);
  EXPECT_EQ(KFS_MaskRow(&m, 5)[3], 0);
  KFS_FreeBuffer(nullptr, &m.pixels);
}

TEST(SkinMaskOps, InPlaceMorphologyReportsAMissingTemporary) {
  // A pool that holds the mask but not its temporary copy.
  TestManager mm(4096);
  KFS_SkinMask m{};
  ASSERT_EQ(KFS_MaskAlloc(mm.mgr, &m, 52, 52), 0);
  KFS_MaskFill(&m, 0);
  KFS_MaskRow(&m, 10)[10] = 90;
  EXPECT_EQ(KFS_MaskDilate(mm.mgr, &m, &m, 3), KFS_ERR_MEMORY);
  EXPECT_EQ(KFS_MaskErode(mm.mgr, &m, &m, 3), KFS_ERR_MEMORY);
  EXPECT_EQ(KFS_MaskRow(&m, 10)[11], 0);  // untouched
  KFS_FreeBuffer(mm.mgr, &m.pixels);
}

}  // namespace
