#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/kit/tests/KitTestUtil.h"
#include "engine/makeup/LayerWarp.h"
#include "engine/makeup/PointWarp.h"

namespace {

struct OwnedMask {
  KVX_Mask m{};
  std::vector<uint8_t> px;
  OwnedMask(KVX_Rect r, uint8_t fill) : px(size_t((r.right - r.left + 3) & ~3) * (r.bottom - r.top), fill) {
    m = {px.data(), (r.right - r.left + 3) & ~3, r.left, r.top, r.right, r.bottom};
  }
  uint8_t& at(int32_t x, int32_t y) { return m.data[int64_t{y - m.top} * m.pitch + (x - m.left)]; }
};

uint8_t Pattern(int32_t x, int32_t y) {
  return uint8_t((x * 7 + y * 13) & 0xFF);
}

OwnedMask PatternMask(KVX_Rect r) {
  OwnedMask o(r, 0);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) o.at(x, y) = Pattern(x - r.left, y - r.top);
  return o;
}

const KVX_Rect kImage{0, 0, 400, 300};

TEST(MatrixInvert, OrdersTwoThreeAndN) {
  float m3[9] = {2, 0, 1, 1, 3, 2, 1, 1, 2};
  float inv3[9];
  KFM_MatrixInvert(m3, inv3, 3);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) {
      float s = 0;
      for (int32_t k = 0; k < 3; ++k) s += m3[r * 3 + k] * inv3[k * 3 + c];
      EXPECT_NEAR(s, r == c ? 1.0f : 0.0f, 1e-5f);
    }
  float singular[9] = {1, 2, 3, 2, 4, 6, 1, 1, 1}, out[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  KFM_MatrixInvert(singular, out, 3);
  EXPECT_EQ(out[0], 9.0f) << "a singular matrix leaves the destination";
  float m2[4] = {4, 7, 2, 6};
  KFM_MatrixInvert(m2, m2, 2);
  EXPECT_FLOAT_EQ(m2[0], 0.6f);
  EXPECT_FLOAT_EQ(m2[1], -0.7f);
  EXPECT_FLOAT_EQ(m2[2], -0.2f);
  EXPECT_FLOAT_EQ(m2[3], 0.4f);

  const float m5[25] = {4, 1, 0, 2, 1, 1, 5, 1, 0, 3, 0, 1, 6, 1, 0, 2, 0, 1, 7, 1, 1, 3, 0, 1, 8};
  float inv5[25];
  KFM_MatrixInvert(m5, inv5, 5);
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 0; c < 5; ++c) {
      float s = 0;
      for (int32_t k = 0; k < 5; ++k) s += m5[r * 5 + k] * inv5[k * 5 + c];
      EXPECT_NEAR(s, r == c ? 1.0f : 0.0f, 1e-5f) << r << "," << c;
    }
  // A zero matrix stops at the first pivot: the copy stays as it was.
  float zero[16] = {}, z[16];
  std::memset(z, 0x7F, sizeof(z));
  KFM_MatrixInvert(zero, z, 4);
  for (float v : z) EXPECT_EQ(v, 0.0f);
}

TEST(AffineMap, SolveMapAndRectangles) {
  const KVX_Point src[3] = {{0, 0}, {100, 0}, {0, 100}}, dst[3] = {{-10, 0}, {0, 0}, {-10, 10}};
  float a[6] = {};
  KFM_SolveAffine(src, dst, a);
  EXPECT_NEAR(a[0], 0.1f, 1e-6f);
  EXPECT_NEAR(a[2], -10.0f, 1e-5f);
  EXPECT_NEAR(a[4], 0.1f, 1e-6f);
  // Mapped x of -0.7 truncates to 0 after adding 0.5, -1.6 to -1.
  EXPECT_EQ(KFM_MapPoint({93, 0}, src, dst).x, 0);
  EXPECT_EQ(KFM_MapPoint({84, 0}, src, dst).x, -1);
  const KVX_Rect r = KFM_MapRect({0, 0, 100, 50}, src, dst);
  EXPECT_EQ(r.left, -9) << "-10 + 0.5 truncates toward zero";
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, 5) << "corners right and bottom themselves, not widened";
  // Collinear source anchors: the map is built from the uninverted matrix and stays finite.
  const KVX_Point line[3] = {{0, 0}, {5, 0}, {10, 0}};
  float b[6] = {};
  KFM_SolveAffine(line, dst, b);
  for (float v : b) EXPECT_TRUE(std::isfinite(v));
  EXPECT_FLOAT_EQ(b[0], -10.0f * 0 + 0.0f * 0 + -10.0f * 1) << "from the uninverted matrix";
}

TEST(MaskLayer, IdentityWarpCopiesAndKeepsTheLastRowAndColumn) {
  OwnedMask t = PatternMask({0, 0, 8, 6});
  const KVX_Point anchors[3] = {{0, 0}, {7, 0}, {0, 5}};
  KVX_Mask layer{};
  ASSERT_EQ(KFM_WarpMaskLayer(nullptr, &t.m, anchors, anchors, &layer, KFM_WARP_PLAIN, 200, kImage), KFM_OK);
  EXPECT_EQ(layer.left, 0);
  EXPECT_EQ(layer.right, 8);
  EXPECT_EQ(layer.bottom, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const uint8_t got = layer.data[y * layer.pitch + x];
      EXPECT_EQ(got, x < 7 && y < 5 ? Pattern(x, y) : 200) << x << "," << y;
    }
  KFM_MaskFree(nullptr, &layer);

  // Mode 3 with a template exactly as large as the destination reduces by 1 and then warps.
  OwnedMask d1(KFM_MaskRect(t.m), 200), d3(KFM_MaskRect(t.m), 200);
  ASSERT_EQ(KFM_WarpMaskInto(nullptr, &t.m, anchors, anchors, &d1.m, nullptr, KFM_WARP_PLAIN), KFM_OK);
  ASSERT_EQ(KFM_WarpMaskInto(nullptr, &t.m, anchors, anchors, &d3.m, nullptr, KFM_WARP_REDUCE_FIRST), KFM_OK);
  EXPECT_EQ(d1.px, d3.px);
}

TEST(MaskLayer, LayerRectangleIsCutToTheImage) {
  OwnedMask t = PatternMask({0, 0, 8, 6});
  const KVX_Point anchors[3] = {{0, 0}, {7, 0}, {0, 5}};
  const KVX_Point shifted[3] = {{-3, -2}, {4, -2}, {-3, 3}};
  KVX_Mask layer{};
  ASSERT_EQ(KFM_WarpMaskLayer(nullptr, &t.m, anchors, shifted, &layer, KFM_WARP_PLAIN, 0, kImage), KFM_OK);
  EXPECT_EQ(layer.left, 0);
  EXPECT_EQ(layer.top, 0);
  EXPECT_EQ(layer.right, 5);
  EXPECT_EQ(layer.bottom, 4);
  EXPECT_EQ(layer.data[0], Pattern(3, 2));
  KFM_MaskFree(nullptr, &layer);

  // A small template blown up far beyond the image: the layer stops at the image's edge.
  const KVX_Point huge[3] = {{0, 0}, {112000, 0}, {0, 80000}};
  ASSERT_EQ(KFM_WarpMaskLayer(nullptr, &t.m, anchors, huge, &layer, KFM_WARP_PLAIN, 0, kImage), KFM_OK);
  EXPECT_EQ(layer.right, kImage.right);
  EXPECT_EQ(layer.bottom, kImage.bottom);
  KFM_MaskFree(nullptr, &layer);

  // Entirely off the image: nothing to allocate.
  const KVX_Point off[3] = {{900, 900}, {907, 900}, {900, 905}};
  EXPECT_EQ(KFM_WarpMaskLayer(nullptr, &t.m, anchors, off, &layer, KFM_WARP_PLAIN, 0, kImage),
            KFM_ERR_MEMORY);
  EXPECT_EQ(layer.data, nullptr);
}

// A large template on a small face far from the origin: the 16.16 offsets pass 32 bits.
TEST(MaskLayer, FarFromTheOriginStaysExact) {
  OwnedMask t = PatternMask({0, 0, 64, 64});
  const KVX_Point anchors[3] = {{0, 0}, {64, 0}, {0, 64}};
  const KVX_Point face[3] = {{16000, 16000}, {16016, 16000}, {16000, 16016}};
  KVX_Mask layer{};
  ASSERT_EQ(KFM_WarpMaskLayer(nullptr, &t.m, anchors, face, &layer, KFM_WARP_PLAIN, 1, {0, 0, 16384, 16384}),
            KFM_OK);
  EXPECT_EQ(layer.left, 16000);
  EXPECT_EQ(layer.right, 16016);
  for (int32_t j = 0; j < 15; ++j)
    for (int32_t i = 0; i < 15; ++i)
      EXPECT_EQ(layer.data[j * layer.pitch + i], Pattern(4 * i, 4 * j)) << i << "," << j;
  KFM_MaskFree(nullptr, &layer);
}

TEST(MaskLayer, CombinersAndReduction) {
  OwnedMask t = PatternMask({0, 0, 8, 8});
  const KVX_Point anchors[3] = {{0, 0}, {7, 0}, {0, 7}};
  OwnedMask mx(KFM_MaskRect(t.m), 100), sub(KFM_MaskRect(t.m), 100), fn(KFM_MaskRect(t.m), 100);
  KFM_WarpMaskInto(nullptr, &t.m, anchors, anchors, &mx.m, KFM_OpMax, KFM_WARP_PLAIN);
  KFM_WarpMaskInto(nullptr, &t.m, anchors, anchors, &sub.m, KFM_OpSubSat, KFM_WARP_PLAIN);
  KFM_WarpMaskInto(nullptr, &t.m, anchors, anchors, &fn.m, KFM_OpLess, KFM_WARP_PLAIN);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const int32_t s = Pattern(x, y);
      EXPECT_EQ(mx.at(x, y), s > 100 ? s : 100);
      EXPECT_EQ(sub.at(x, y), s < 100 ? 100 - s : 0);
      EXPECT_EQ(fn.at(x, y), 100 < s ? 1 : 0);
    }

  // Mode 3: a 16 x 16 template onto an 8 x 8 layer is box-reduced by 2 first, then copied.
  OwnedMask big(KVX_Rect{0, 0, 16, 16}, 0);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) big.at(x, y) = uint8_t(x * 16);
  const KVX_Point bigA[3] = {{0, 0}, {16, 0}, {0, 16}}, faceA[3] = {{0, 0}, {8, 0}, {0, 8}};
  OwnedMask out(KVX_Rect{0, 0, 8, 8}, 0);
  TestManager tm(8192);
  ASSERT_EQ(KFM_WarpMaskInto(tm.mgr, &big.m, bigA, faceA, &out.m, nullptr, KFM_WARP_REDUCE_FIRST), KFM_OK);
  EXPECT_EQ(tm.InUse(), 0u);
  for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(out.at(x, 3), (x * 32 + x * 32 + 16) / 2) << x;

  // Mode 4 splats the source forward: a flat source gives a flat inside.
  OwnedMask flat(KVX_Rect{0, 0, 16, 16}, 90), splat(KVX_Rect{0, 0, 8, 8}, 0);
  ASSERT_EQ(KFM_WarpMaskInto(nullptr, &flat.m, bigA, faceA, &splat.m, nullptr, KFM_WARP_SPLAT), KFM_OK);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(splat.at(x, y), 90) << x << "," << y;
}

struct OwnedImage {
  KFM_Image img{};
  OwnedImage(uint32_t f, int32_t w, int32_t h) { EXPECT_EQ(KFM_CreateImage(nullptr, &img, f, w, h), KFM_OK); }
  ~OwnedImage() { KFM_FreeImage(nullptr, &img); }
};

TEST(ImageLayer, ColourAndGeneralPaths) {
  OwnedImage t(KFM_FMT_BGR24, 8, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x)
      KFM_SetPixel(&t.img, x, y, uint32_t(Pattern(x, y)) << 16 | uint32_t(x) << 8 | uint32_t(y));
  const KVX_Point anchors[3] = {{0, 0}, {7, 0}, {0, 5}};
  const KVX_Point moved[3] = {{10, 20}, {17, 20}, {10, 25}};
  KFM_Image layer{};
  KVX_Rect at;
  ASSERT_EQ(KFM_WarpImageLayer(nullptr, &t.img, {0, 0, 8, 6}, anchors, moved, &layer, &at, 255,
                               KFM_WARP_PLAIN, kImage),
            KFM_OK);
  EXPECT_EQ(at.left, 10);
  EXPECT_EQ(at.top, 20);
  EXPECT_EQ(layer.width, 8);
  EXPECT_EQ(layer.format, KFM_FMT_BGR24);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x)
      EXPECT_EQ(KFM_GetPixel(&layer, x, y), x < 7 && y < 5 ? KFM_GetPixel(&t.img, x, y) : 0xFFFFFFu)
          << x << "," << y;
  KFM_FreeImage(nullptr, &layer);

  // Three-byte YUV goes the float way and samples the same pixels.
  OwnedImage yuv(KFM_FMT_YUV_PACKED, 8, 6), out(KFM_FMT_YUV_PACKED, 8, 6);
  KFM_CopyImageRect(&t.img, 0, 0, &t.img, 0, 0, 8, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) KFM_SetPixel(&yuv.img, x, y, KFM_GetPixel(&t.img, x, y));
  KFM_FillImage(&out.img, 7);
  ASSERT_EQ(
      KFM_WarpImageInto(nullptr, &yuv.img, 0, 0, anchors, moved, &out.img, 10, 20, nullptr, KFM_WARP_PLAIN),
      KFM_OK);
  EXPECT_EQ(KFM_GetPixel(&out.img, 3, 2), KFM_GetPixel(&yuv.img, 3, 2));
  EXPECT_EQ(KFM_GetPixel(&out.img, 7, 2), 0x070707u);
  EXPECT_EQ(KFM_WarpImageInto(nullptr, &yuv.img, 0, 0, anchors, moved, &t.img, 10, 20, nullptr, 0),
            KFM_ERR_FORMAT);

  // The reduce-first colour variant: a 16 x 12 picture onto an 8 x 6 layer.
  OwnedImage big(KFM_FMT_BGR24, 16, 12), small(KFM_FMT_BGR24, 8, 6);
  KFM_FillImage(&big.img, 60);
  KFM_FillImage(&small.img, 255);
  const KVX_Point bigA[3] = {{0, 0}, {16, 0}, {0, 12}}, smallA[3] = {{0, 0}, {8, 0}, {0, 6}};
  ASSERT_EQ(KFM_WarpImageInto(nullptr, &big.img, 0, 0, bigA, smallA, &small.img, 0, 0, nullptr,
                              KFM_WARP_REDUCE_FIRST),
            KFM_OK);
  EXPECT_EQ(KFM_GetPixel(&small.img, 3, 3), 0x3C3C3Cu);
}

KFM_Image GreyGradient(std::vector<uint8_t>& px, int32_t w, int32_t h) {
  px.assign(size_t(w) * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = uint8_t(x * 10 + y);
  KFM_Image img{};
  img.format = KFM_FMT_GREY1;
  img.width = w;
  img.height = h;
  img.plane[0] = px.data();
  img.pitch[0] = w;
  return img;
}

TEST(PointWarp, MovingLeastSquaresTranslation) {
  std::vector<uint8_t> px;
  const KFM_Image src = GreyGradient(px, 20, 20);
  const KVX_Point sp[4] = {{2, 2}, {17, 3}, {16, 17}, {-5, 10}};
  KVX_Point dp[4];
  for (int32_t i = 0; i < 4; ++i) dp[i] = {sp[i].x + 10, sp[i].y + 5};
  KFM_Image out{};
  KVX_Point origin;
  ASSERT_EQ(KFM_PointWarp(nullptr, &src, &out, &origin, sp, dp, 4, 250, KFM_PWARP_MLS_AFFINE), KFM_OK);
  // The border lands on (10..29, 5..24) and the outside control point at (5, 15); one pixel of margin.
  // The map is an exact translation only up to rounding, which the truncations can turn by a pixel.
  EXPECT_EQ(origin.x, 4);
  EXPECT_NEAR(origin.y, 4, 1);
  EXPECT_EQ(out.width, 29 - 5 + 2);
  EXPECT_NEAR(out.height, 24 - 5 + 2, 1);
  auto at = [&](int32_t ix, int32_t iy) {
    return out.plane[0][int64_t{iy - origin.y} * out.pitch[0] + (ix - origin.x)];
  };
  for (int32_t y = 7; y < 23; ++y)
    for (int32_t x = 12; x < 28; ++x)
      EXPECT_NEAR(at(x, y), px[size_t(y - 5) * 20 + (x - 10)], 1) << x << "," << y;
  EXPECT_EQ(at(12, 7), px[2 * 20 + 2]) << "a control point takes its source byte";
  EXPECT_EQ(at(27, 8), px[3 * 20 + 17]);
  EXPECT_EQ(at(5, 15), 250) << "a control point outside the source keeps the fill byte";
  EXPECT_EQ(at(10, 12), 250) << "source column 0 is never the top-left sample";
  EXPECT_EQ(at(4, 12), 250) << "margin";
  KFM_FreeImage(nullptr, &out);
}

TEST(PointWarp, ThinPlateTranslation) {
  std::vector<uint8_t> px;
  const KFM_Image src = GreyGradient(px, 20, 20);
  const KVX_Point sp[4] = {{2, 2}, {17, 3}, {16, 17}, {3, 15}};
  KVX_Point dp[4];
  for (int32_t i = 0; i < 4; ++i) dp[i] = {sp[i].x + 10, sp[i].y + 5};
  KFM_Image out{};
  KVX_Point origin;
  ASSERT_EQ(KFM_PointWarp(nullptr, &src, &out, &origin, sp, dp, 4, 250, KFM_PWARP_TPS), KFM_OK);
  EXPECT_EQ(origin.x, 10);
  EXPECT_EQ(origin.y, 5);
  EXPECT_EQ(out.width, 19) << "not widened";
  EXPECT_EQ(out.height, 19);
  for (int32_t j = 2; j < 18; ++j)
    for (int32_t i = 2; i < 18; ++i) {
      const int32_t got = out.plane[0][j * out.pitch[0] + i], want = px[size_t(j) * 20 + i];
      EXPECT_NEAR(got, want, 1) << i << "," << j;  // the spline is solved in float
    }
  EXPECT_EQ(out.plane[0][5 * out.pitch[0]], 250) << "source column 0 is not sampled";
  KFM_FreeImage(nullptr, &out);
}

// Anchors moved unevenly (the spline's radial part carries the bend): each target pixel still
// samples its own anchor, the x and y sums each with its own coefficients.
TEST(PointWarp, ThinPlateBendHitsEveryAnchor) {
  std::vector<uint8_t> px;
  const KFM_Image src = GreyGradient(px, 24, 24);
  const KVX_Point sp[5] = {{3, 3}, {20, 4}, {19, 20}, {4, 19}, {11, 12}};
  const KVX_Point dp[5] = {{5, 4}, {21, 7}, {18, 22}, {2, 20}, {14, 10}};
  KFM_Image out{};
  KVX_Point origin;
  ASSERT_EQ(KFM_PointWarp(nullptr, &src, &out, &origin, sp, dp, 5, 250, KFM_PWARP_TPS), KFM_OK);
  for (int32_t k = 0; k < 5; ++k) {
    const int32_t i = dp[k].x - origin.x, j = dp[k].y - origin.y;
    ASSERT_TRUE(i >= 0 && j >= 0 && i < out.width && j < out.height) << k;
    const int32_t got = out.plane[0][j * out.pitch[0] + i], want = px[size_t(sp[k].y) * 24 + sp[k].x];
    // Solved in float: a sample may land a hair short of its anchor (one step of the gradient's
    // rows, or of its columns at most).
    EXPECT_NEAR(got, want, 10) << "anchor " << k;
    EXPECT_NE(got, 250) << "anchor " << k << " sampled inside the source";
  }
  KFM_FreeImage(nullptr, &out);
}

// The table's values are the kernel's own, bit for bit, at its ends and past them.
TEST(PointWarp, KernelLookupMatchesKernel) {
  std::vector<int32_t> r2s = {-1,    0,      1,      2,      3,       4095,    4096,          4097,     65535,
                              65536, 262143, 262144, 262145, 1 << 20, 1 << 30, (1 << 30) + 1, INT32_MAX};
  for (int32_t r2 = 0; r2 < 270000; r2 += 7) r2s.push_back(r2);
  for (const int32_t r2 : r2s) {
    const float a = KFM_TpsKernel(r2), b = KFM_TpsKernelLookup(r2);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << r2;
  }
}

// The row warp with the inside run worked out first writes what the pixel-by-pixel test writes:
// rows entering and leaving the mask on either side, steps forward, backward, zero and steep,
// starts on a pixel boundary and a hair before it, masks away from the origin and at negative
// positions.
TEST(LayerWarp, RowRunMatchesPlain) {
  uint32_t seed = 4242;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return int64_t(seed >> 8);
  };
  const KVX_Rect rects[] = {{0, 0, 9, 7}, {-20, -5, 13, 30}, {100, 40, 102, 42}, {3, 5, 40, 6}};
  const int64_t steps[] = {0, 1, -1, 65536, -65536, 65535, 65537, 32768, -12345, 200000, -400000};
  for (const KVX_Rect& r : rects) {
    OwnedMask m = PatternMask(r);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    for (const int64_t dx : steps)
      for (const int64_t dy : steps) {
        for (int32_t k = 0; k < 6; ++k) {
          const int64_t x =
              (int64_t{r.left} - 8 + next() % (w + 16)) * 65536 + (k % 3 == 0   ? 0
                                                                   : k % 3 == 1 ? -1
                                                                                : next() % 65536);
          const int64_t y = (int64_t{r.top} - 4 + next() % (h + 8)) * 65536 + (k % 2 ? 0 : next() % 65536);
          std::vector<uint8_t> a(40), b(40);
          for (size_t i = 0; i < a.size(); ++i) a[i] = b[i] = uint8_t(i * 37 + 11);
          KFM_WarpRowCopy(&m.m, a.data(), 37, x, y, dx, dy);
          KFM_WarpRowCopyPlain(&m.m, b.data(), 37, x, y, dx, dy);
          ASSERT_EQ(a, b) << "x " << x << " y " << y << " dx " << dx << " dy " << dy;
        }
      }
  }
}

// The warp's four-at-a-time radial sums equal the one-at-a-time ones bit for bit: rows of every
// length around the block of four, anchors near (inside the kernel's table), far (past it) and
// beyond the distance clamp, negative coordinates, weights of both signs and wide range.
TEST(PointWarp, RadialRowMatchesPlain) {
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  struct Case {
    int32_t n, spread, x0, y;
  };
  const Case cases[] = {{1, 4, 0, 0},
                        {5, 40, -3, 7},
                        {23, 300, 100, 50},
                        {KFM_MAX_WARP_POINTS, 700, -400, -250},
                        {9, 40000, 20000, -30000},
                        {12, 2, 1, 1}};
  for (const Case& c : cases) {
    std::vector<KVX_Point> a(size_t(c.n));
    std::vector<double> wx(size_t(c.n)), wy(size_t(c.n));
    for (int32_t i = 0; i < c.n; ++i) {
      a[size_t(i)] = {c.x0 + int32_t(next() % uint32_t(2 * c.spread + 1)) - c.spread,
                      c.y + int32_t(next() % uint32_t(2 * c.spread + 1)) - c.spread};
      wx[size_t(i)] = (double(next()) - 8388608.0) * std::ldexp(1.0, int32_t(next() % 40) - 40);
      wy[size_t(i)] = (double(next()) - 8388608.0) * std::ldexp(1.0, int32_t(next() % 40) - 40);
    }
    if (c.n > 1) a[1] = {c.x0 + 2, c.y};  // an anchor on the row itself: a zero distance
    for (int32_t count = 0; count <= 11; ++count) {
      std::vector<double> rx(12, -1), ry(12, -1), px(12, -1), py(12, -1);
      KFM_TpsRadialRow(a.data(), c.n, wx.data(), wy.data(), c.x0, c.y, count, rx.data(), ry.data(), false);
      KFM_TpsRadialRow(a.data(), c.n, wx.data(), wy.data(), c.x0, c.y, count, px.data(), py.data(), true);
      EXPECT_EQ(std::memcmp(rx.data(), px.data(), sizeof(double) * 12), 0) << c.n << " anchors, " << count;
      EXPECT_EQ(std::memcmp(ry.data(), py.data(), sizeof(double) * 12), 0) << c.n << " anchors, " << count;
    }
  }
}

TEST(PointWarp, ArgumentsAndKernel) {
  std::vector<uint8_t> px;
  KFM_Image src = GreyGradient(px, 8, 8);
  const KVX_Point pts[4] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}};
  KFM_Image out{};
  KVX_Point origin{};
  EXPECT_EQ(KFM_PointWarp(nullptr, &src, &out, &origin, pts, pts, 4, 0, 4), KFM_OK);
  EXPECT_EQ(KFM_PointWarp(nullptr, &src, &out, &origin, pts, pts, 4, 0, -1), KFM_OK);
  EXPECT_EQ(out.plane[0], nullptr) << "nothing created";
  EXPECT_EQ(KFM_PointWarp(nullptr, &src, &out, &origin, pts, pts, 0, 0, 0), KFM_ERR_POINTS);
  EXPECT_EQ(KFM_PointWarp(nullptr, &src, &out, &origin, pts, pts, KFM_MAX_WARP_POINTS + 1, 0, 3),
            KFM_ERR_POINTS);
  src.format = KFM_FMT_YUYV;
  EXPECT_EQ(KFM_PointWarp(nullptr, &src, &out, &origin, pts, pts, 4, 0, 0), KFM_ERR_FORMAT);
  EXPECT_EQ(KFM_TpsKernel(0), 0.0f);
  EXPECT_EQ(KFM_TpsKernel(1), 0.0f);
  EXPECT_FLOAT_EQ(KFM_TpsKernel(2), 2.0f * 0.693147f);
  // The similarity and rigid maps keep a pure translation too.
  double w[4], ph[8], qh[8], x, y;
  const KVX_Point q[4] = {{11, 3}, {16, 3}, {16, 8}, {11, 8}};
  for (int32_t type : {0, 1, 2}) {
    KFM_MlsMap({3, 4}, pts, q, 4, type, w, ph, qh, &x, &y);
    EXPECT_NEAR(x, 13.0, 1e-6) << type;
    EXPECT_NEAR(y, 6.0, 1e-6) << type;
  }
  TestManager tm(512);
  src.format = KFM_FMT_GREY1;
  EXPECT_EQ(KFM_PointWarp(tm.mgr, &src, &out, &origin, pts, pts, 4, 0, 0), KFM_ERR_MEMORY);
}

}  // namespace
