#include "engine/skin/pyramid/Pyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/skin/tests/SkinTestUtil.h"

namespace {

struct SetGuard {
  KFS_PyramidSet set{};
  ~SetGuard() { KFS_PyramidSetFree(nullptr, &set); }
};

uint8_t& El(const KFS_Plane& p, int32_t c, int32_t r) {
  return p.data[static_cast<int64_t>(r) * p.pitch + c];
}

TEST(PyramidSet, LevelSizesAndMarginsOfTheWorkedExample) {
  SetGuard g;
  KFS_Margins gm, bm;
  const KFS_Size win{101, 60};
  ASSERT_EQ(0, KFS_PyramidSetCreate(nullptr, &g.set, KFS_LAYOUT_YUYV, 400, 300, &win, KFS_MarginsSet(&gm, 16),
                                    KFS_MarginsSet(&bm, 8), 3, 0, 1));
  ASSERT_EQ(1, g.set.planeCount);  // chromaLevels 0: luma only whatever the layout
  const KFS_Pyramid& p = g.set.pyramids[0];
  ASSERT_EQ(3, p.levelCount);
  struct {
    int32_t w, h, m;
  } want[] = {{101, 60, 16}, {51, 30, 8}, {26, 15, 8}};
  for (int32_t j = 0; j < 3; ++j) {
    const KFS_Plane& l = p.gauss[j];
    EXPECT_EQ(want[j].w + 2 * want[j].m, l.width) << j;
    EXPECT_EQ(want[j].h + 2 * want[j].m, l.height) << j;
    EXPECT_EQ(want[j].m, l.marginLeft) << j;
    EXPECT_EQ(want[j].m, l.marginBottom) << j;
    EXPECT_EQ(KFS_PLANE_U8, l.format);
  }
  EXPECT_EQ(136, p.gauss[0].pitch);
  // In-place bands: same pitch, same window start.
  for (int32_t j = 0; j < 2; ++j) {
    const KFS_Plane& gl = p.gauss[j];
    const KFS_Plane& bl = p.band[j];
    EXPECT_EQ(KFS_PLANE_S8, bl.format);
    EXPECT_EQ(gl.pitch, bl.pitch);
    EXPECT_EQ(gl.data + gl.marginTop * gl.pitch + gl.marginLeft,
              bl.data + bl.marginTop * bl.pitch + bl.marginLeft);
  }
}

TEST(PyramidSet, ChromaWindowsTruncateWhileLevelsRoundUp) {
  SetGuard g;
  KFS_Margins gm;
  const KFS_Size win{101, 61};
  ASSERT_EQ(0, KFS_PyramidSetCreate(nullptr, &g.set, KFS_LAYOUT_YUYV, 400, 300, &win, KFS_MarginsSet(&gm, 9),
                                    nullptr, 2, 2, 1));
  ASSERT_EQ(3, g.set.planeCount);
  const KFS_Plane& c0 = g.set.pyramids[1].gauss[0];
  EXPECT_EQ(200, c0.fullWidth);
  EXPECT_EQ(300, c0.fullHeight);
  EXPECT_EQ(4, c0.marginLeft);
  EXPECT_EQ(9, c0.marginTop);
  EXPECT_EQ(50 + 8, c0.width);
  EXPECT_EQ(61 + 18, c0.height);
  const KFS_Plane& c1 = g.set.pyramids[1].gauss[1];
  EXPECT_EQ(25 + 2 + 2, c1.width);  // (50 + 1) >> 1 with margins 4 / 2 and (4 + 1) / 2
  // 4:2:0: both directions halved.
  SetGuard h;
  ASSERT_EQ(
      0, KFS_PyramidSetCreate(nullptr, &h.set, KFS_LAYOUT_NV12, 400, 300, &win, nullptr, nullptr, 1, 1, 1));
  EXPECT_EQ(50, h.set.pyramids[2].gauss[0].width);
  EXPECT_EQ(30, h.set.pyramids[2].gauss[0].height);
}

TEST(PyramidSet, ResetKeepsBuffersAndPlaceWindowTrimsTheRightEdge) {
  SetGuard g;
  KFS_Margins gm, bm;
  const KFS_Size win{64, 32};
  ASSERT_EQ(0, KFS_PyramidSetCreate(nullptr, &g.set, KFS_LAYOUT_YUV24, 100, 80, &win, KFS_MarginsSet(&gm, 8),
                                    KFS_MarginsSet(&bm, 8), 3, 3, 1));
  uint8_t* before = g.set.pyramids[0].gauss[0].data;
  ASSERT_EQ(0, KFS_PyramidSetReset(nullptr, &g.set, KFS_LAYOUT_YUV24, 100, 80, &win, &gm, &bm, 2, 2, 1));
  EXPECT_EQ(before, g.set.pyramids[0].gauss[0].data);
  EXPECT_EQ(2, g.set.pyramids[0].levelCount);
  // A larger level count than the set was made with is refused, not overrun.
  EXPECT_NE(0, KFS_PyramidSetReset(nullptr, &g.set, KFS_LAYOUT_YUV24, 100, 80, &win, &gm, &bm, 4, 2, 1));
  ASSERT_EQ(0, KFS_PyramidSetReset(nullptr, &g.set, KFS_LAYOUT_YUV24, 100, 80, &win, &gm, &bm, 3, 3, 1));
  KFS_PyramidSetPlaceWindow(&g.set, 50, 10, 64, 32, 100, 80);
  const KFS_Pyramid& p = g.set.pyramids[0];
  EXPECT_EQ(50, p.gauss[0].originX);
  EXPECT_EQ(8 + 8 + 64 - 14, p.gauss[0].width);  // 14 columns past the edge
  EXPECT_EQ(25, p.gauss[1].originX);
  EXPECT_EQ(p.gauss[1].marginLeft + p.gauss[1].marginRight + 32 - 7, p.gauss[1].width);
  EXPECT_EQ(8 + 8 + 32, p.gauss[0].height);  // rows fit: untrimmed
}

TEST(MirrorBorder, ReflectsWithoutRepeatingTheEdge) {
  // Buffer 8 x 5, rectangle columns 2..5, rows 1..3.
  std::vector<uint8_t> b(8 * 5, 0);
  for (int32_t y = 1; y < 4; ++y)
    for (int32_t x = 2; x < 6; ++x) b[y * 8 + x] = static_cast<uint8_t>(10 * y + x);
  const KFS_Margins r{2, 1, 6, 4};
  KFS_MirrorBorder(b.data(), 8, 5, 8, KFS_PLANE_U8, &r);
  const uint8_t row1[8] = {14, 13, 12, 13, 14, 15, 14, 13};
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(row1[x], b[8 + x]) << x;
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(b[2 * 8 + x], b[0 * 8 + x]) << x;  // row 0 from row 2
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(b[2 * 8 + x], b[4 * 8 + x]) << x;  // row 4 from row 2
  // A rectangle that fills the buffer changes nothing; 16-bit formats are passed over.
  std::vector<uint8_t> c = b;
  const KFS_Margins all{0, 0, 8, 5};
  KFS_MirrorBorder(c.data(), 8, 5, 8, KFS_PLANE_U8, &all);
  EXPECT_EQ(b, c);
  KFS_MirrorBorder(c.data(), 8, 5, 8, KFS_PLANE_U16, &r);
  EXPECT_EQ(b, c);
}

TEST(MirrorBorder, SmallRectanglesFoldInsteadOfReadingOutside) {
  // Two valid columns at the left of a wide buffer: every filled column stays a copy of one of them.
  std::vector<uint8_t> b(12 * 3, 0xEE);
  b[0] = 7, b[1] = 9, b[12] = 7, b[13] = 9, b[24] = 7, b[25] = 9;
  const KFS_Margins r{0, 0, 2, 3};
  KFS_MirrorBorder(b.data(), 12, 3, 12, KFS_PLANE_U8, &r);
  EXPECT_EQ(7, b[2]);  // 2 * x1 - x0 = 4: columns 2 and 3 are filled
  EXPECT_EQ(9, b[3]);
  EXPECT_EQ(0xEE, b[4]);
  // A one-element rectangle in the middle of a 5 x 5 buffer: the left fill needs column 2 * x0 - c, which
  // lies past the rectangle; it folds back onto the one element.
  std::vector<uint8_t> s(25, 1);
  s[12] = 200;
  const KFS_Margins one{2, 2, 3, 3};
  KFS_MirrorBorder(s.data(), 5, 5, 5, KFS_PLANE_U8, &one);
  EXPECT_EQ(200, s[10]);
  EXPECT_EQ(200, s[11]);
}

TEST(Reduce, EdgeRulesOfTheBinomialFilter) {
  // 5 x 4 source.
  const uint8_t src[4][5] = {{10, 20, 30, 40, 50}, {60, 70, 80, 90, 100}, {1, 2, 3, 4, 5}, {9, 9, 9, 9, 9}};
  uint8_t dst[2][3] = {};
  KFS_Reduce2x(&dst[0][0], 3, 0, 0, 3, 2, &src[0][0], 5, 5, 4);
  EXPECT_EQ((10 + 20 + 60 + 70 + 2) >> 2, dst[0][0]);                    // top-left corner: 2 x 2 box
  EXPECT_EQ((20 + 2 * 30 + 40 + 70 + 2 * 80 + 90 + 4) >> 3, dst[0][1]);  // top row, interior column
  // Last column of an odd-width source: the 2-column rule (column 4 and its left neighbour).
  EXPECT_EQ((40 + 50 + 90 + 100 + 2) >> 2, dst[0][2]);
  // Interior row, full 3 x 3 window.
  const int32_t full = 70 + 2 * 80 + 90 + 2 * (2 + 2 * 3 + 4) + 9 + 2 * 9 + 9;
  EXPECT_EQ((full + 8) >> 4, dst[1][1]);
}

// A luma set over an image of width x height, window (x, y, w, h), imported.
struct LumaPyramid {
  SetGuard g;
  OwnedImage im;
  LumaPyramid(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h, int32_t levels,
              const std::function<int32_t(int32_t, int32_t)>& luma)
      : im(KFS_LAYOUT_I444, width, height) {
    im.Fill([&](int32_t px, int32_t py) { return (luma(px, py) << 16) | 0x8080; });
    KFS_Margins gm, bm;
    const KFS_Size win{w, h};
    KFS_PyramidSetCreate(nullptr, &g.set, KFS_LAYOUT_I444, width, height, &win,
                         KFS_MarginsSet(&gm, 8 << (levels - 1)), KFS_MarginsSet(&bm, 8), levels, 0, 1);
    KFS_PyramidSetPlaceWindow(&g.set, x, y, w, h, width, height);
    KFS_PyramidSetTransfer(&g.set, &im.im, 1);
  }
  KFS_Pyramid& P() { return g.set.pyramids[0]; }
};

TEST(PyramidDecompose, CollapseGivesTheWindowBackIncludingItsLastRow) {
  struct Case {
    int32_t W, H, x, y, w, h, levels;
  } cases[] = {{96, 80, 0, 0, 96, 80, 3},
               {120, 90, 16, 8, 64, 50, 4},
               {100, 70, 40, 20, 60, 50, 3},
               {64, 64, 0, 0, 64, 64, 1}};
  for (const Case& c : cases) {
    auto luma = [](int32_t x, int32_t y) { return 60 + (x * 7 + y * 3) % 90 + ((x / 5 + y / 7) % 2) * 20; };
    LumaPyramid lp(c.W, c.H, c.x, c.y, c.w, c.h, c.levels, luma);
    KFS_Pyramid& p = lp.P();
    ASSERT_EQ(0, KFS_PyramidDecompose(nullptr, &p));
    ASSERT_EQ(0, KFS_PyramidCollapse(nullptr, &p));
    KFS_PyramidSetTransfer(&lp.g.set, &lp.im.im, 0);
    const KFS_Plane& l0 = p.gauss[0];
    for (int32_t yy = 0; yy < c.h; ++yy)
      for (int32_t xx = 0; xx < c.w; ++xx)
        ASSERT_EQ(luma(c.x + xx, c.y + yy), El(l0, l0.marginLeft + xx, l0.marginTop + yy))
            << c.W << "x" << c.H << " at " << xx << "," << yy;
  }
  // At the far edge of the coarse buffer the last row of a region has no lower coarse neighbour: the
  // expand kernels leave it as it was (like the last column), never a copy of the row above.
  const uint8_t coarse[2][2] = {{100, 120}, {140, 160}};
  uint8_t fine[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  KFS_ExpandAdd2x(&fine[0][0], 4, 0, 0, 4, 4, &coarse[0][0], 2, 2, 2);
  EXPECT_EQ((std::vector<uint8_t>{13, 14, 15, 16}), std::vector<uint8_t>(fine[3], fine[3] + 4));
  EXPECT_EQ(12, fine[2][3]);                   // last column kept too
  EXPECT_EQ(5 + (100 + 140) / 2, fine[1][0]);  // a row with its lower neighbour is rebuilt
  EXPECT_EQ(11 + 160, fine[2][2]);             // even position: the coarse sample itself
}

TEST(PyramidDecompose, BandsSaturateAndExpandAddRebuildsTheLevel) {
  // A single bright column over dark: the band saturates at 127 and the collapse loses the rest.
  LumaPyramid lp(64, 64, 0, 0, 64, 64, 2, [](int32_t x, int32_t) { return x == 20 ? 255 : 0; });
  KFS_Pyramid& p = lp.P();
  KFS_PyramidDecompose(nullptr, &p);
  const KFS_Plane& b0 = p.band[0];
  // The coarse level at column 10 is (255 * 2 + 2) >> 2 = 128 (the 1-2-1 weight hits column 20 as centre).
  EXPECT_EQ(127, static_cast<int8_t>(El(b0, b0.marginLeft + 20, b0.marginTop + 30)));
  EXPECT_EQ(-64, static_cast<int8_t>(El(b0, b0.marginLeft + 19, b0.marginTop + 30)));  // 0 - (128 + 0) / 2
  // The effects' collapse loop through KFS_PyramidExpandAdd gives the same result as KFS_PyramidCollapse.
  LumaPyramid lq(64, 64, 0, 0, 64, 64, 2, [](int32_t x, int32_t) { return x == 20 ? 255 : 0; });
  KFS_PyramidDecompose(nullptr, &lq.P());
  KFS_PyramidCollapse(nullptr, &p);
  KFS_PyramidExpandAdd(nullptr, &lq.P().gauss[0], &lq.P().band[0], &lq.P().gauss[1]);
  const KFS_Plane& a = p.gauss[0];
  const KFS_Plane& b = lq.P().gauss[0];
  EXPECT_EQ(128 + 127, El(a, a.marginLeft + 20, a.marginTop + 30));
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x)
      ASSERT_EQ(El(a, a.marginLeft + x, a.marginTop + y), El(b, b.marginLeft + x, b.marginTop + y));
}

TEST(PyramidKernels, WideRowsFollowTheSampleRules) {
  // Rows long enough for the sixteen-pair steps, regions starting on odd and even columns and rows,
  // saturating values: every sample as the rules give it one by one (prediction: even positions the
  // coarse sample, odd ones the floor mean of the neighbours, odd rows first the floor mean of the
  // row below; the last odd column and row at the coarse edge kept; reduce: the 1-2-1 filter).
  constexpr int32_t kCw = 45, kCh = 13, kFw = 2 * kCw, kFh = 2 * kCh;
  auto value = [](int32_t x, int32_t y, int32_t salt) {
    uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y + salt) * 40503u;
    h ^= h >> 15;
    return static_cast<uint8_t>(h % 5 == 0 ? (h & 1 ? 255 : 0) : h);
  };
  std::vector<uint8_t> coarse(kCw * kCh);
  for (int32_t y = 0; y < kCh; ++y)
    for (int32_t x = 0; x < kCw; ++x) coarse[y * kCw + x] = value(x, y, 7);
  auto c = [&](int32_t x, int32_t y) { return static_cast<int32_t>(coarse[y * kCw + x]); };
  auto predict = [&](int32_t x, int32_t y) {
    const int32_t i = x >> 1, j = y >> 1;
    auto col = [&](int32_t k) { return (y & 1) ? (c(k, j) + c(k, j + 1)) >> 1 : c(k, j); };
    return (x & 1) ? (col(i) + col(i + 1)) >> 1 : col(i);
  };
  for (const int32_t x0 : {0, 1, 3}) {
    for (const int32_t y0 : {0, 1}) {
      for (const int32_t x1 : {kFw, kFw - 3}) {
        std::vector<uint8_t> fine(kFw * kFh), added, taken;
        for (int32_t y = 0; y < kFh; ++y)
          for (int32_t x = 0; x < kFw; ++x) fine[y * kFw + x] = value(x, y, 1);
        added = taken = fine;
        KFS_ExpandAdd2x(added.data(), kFw, x0, y0, x1, kFh, coarse.data(), kCw, kCw, kCh);
        KFS_ExpandSubtract2x(taken.data(), kFw, x0, y0, x1, kFh, coarse.data(), kCw, kCw, kCh);
        const int32_t xe = x1 == kFw ? x1 - 1 : x1, ye = kFh - 1;
        for (int32_t y = 0; y < kFh; ++y)
          for (int32_t x = 0; x < kFw; ++x) {
            const int32_t f = fine[y * kFw + x];
            int32_t add = f, sub = f;
            if (x >= x0 && x < xe && y >= y0 && y < ye) {
              add = std::clamp(static_cast<int8_t>(f) + predict(x, y), 0, 255);
              sub = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(f - predict(x, y), -128, 127)));
            }
            ASSERT_EQ(add, added[y * kFw + x])
                << x << "," << y << " from " << x0 << "," << y0 << " to " << x1;
            ASSERT_EQ(sub, taken[y * kFw + x])
                << x << "," << y << " from " << x0 << "," << y0 << " to " << x1;
          }
      }
    }
  }
  // Reduce over odd- and even-sized sources and column ranges that start inside the row and end in
  // part vectors: 1-2-1 inside; at an edge the centre weighs as its one neighbour does (1-1), the
  // total a power of two; the columns outside the range untouched.
  const int32_t ranges[][2] = {{0, kCw}, {5, kCw - 3}, {1, 10}, {kCw - 9, kCw}};
  for (const int32_t sw : {2 * kCw - 1, 2 * kCw})
    for (const auto& range : ranges) {
      const int32_t sh = 2 * kCh - 1;
      std::vector<uint8_t> src(sw * sh), out(kCw * kCh, 0x5A);
      for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x) src[y * sw + x] = value(x, y, 3);
      KFS_Reduce2x(out.data(), kCw, range[0], 0, range[1], kCh, src.data(), sw, sw, sh);
      auto weights = [](int32_t centre, int32_t size, int32_t w[3]) {
        const bool before = centre - 1 >= 0, after = centre + 1 < size;
        w[0] = before, w[2] = after, w[1] = before && after ? 2 : 1;
      };
      for (int32_t y = 0; y < kCh; ++y)
        for (int32_t x = 0; x < kCw; ++x) {
          if (x < range[0] || x >= range[1]) {
            ASSERT_EQ(0x5A, out[y * kCw + x]) << x << "," << y << " outside " << range[0] << ".." << range[1];
            continue;
          }
          int32_t wx[3], wy[3], sum = 0, total = 0;
          weights(2 * x, sw, wx);
          weights(2 * y, sh, wy);
          for (int32_t j = 0; j < 3; ++j)
            for (int32_t i = 0; i < 3; ++i) {
              if (!wx[i] || !wy[j]) continue;
              sum += wx[i] * wy[j] * src[(2 * y + j - 1) * sw + 2 * x + i - 1], total += wx[i] * wy[j];
            }
          ASSERT_EQ((sum + total / 2) / total, out[y * kCw + x])
              << x << "," << y << " of width " << sw << " in " << range[0] << ".." << range[1];
        }
    }
}

TEST(PyramidTransfer, ImportMirrorsTheLeftEdgeAndExportStopsAtTheWindow) {
  LumaPyramid lp(40, 20, 0, 0, 24, 20, 1, [](int32_t x, int32_t y) { return x * 5 + y; });
  const KFS_Plane& l = lp.P().gauss[0];
  ASSERT_EQ(8, l.marginLeft);
  for (int32_t k = 1; k <= 8; ++k) EXPECT_EQ(k * 5, El(l, 8 - k, 8)) << k;  // reflect-101: columns 1, 2, ...
  EXPECT_EQ(24 * 5, El(l, 8 + 24, 8));                                      // right margin: real image data
  // Export writes the window only.
  for (int32_t y = 0; y < l.height; ++y)
    for (int32_t x = 0; x < l.width; ++x) El(l, x, y) = 3;
  KFS_PyramidSetTransfer(&lp.g.set, &lp.im.im, 0);
  EXPECT_EQ(3, KFS_ImageGetPixel(&lp.im.im, 23, 5) >> 16);
  EXPECT_EQ(24 * 5 + 5, KFS_ImageGetPixel(&lp.im.im, 24, 5) >> 16);
}

// Every layout: import then export with a change of every plane sample, read back pixel by pixel.
TEST(PyramidTransfer, AllPlanesOfEveryLayout) {
  const uint32_t layouts[] = {KFS_LAYOUT_YUYV,  KFS_LAYOUT_UYVY, KFS_LAYOUT_Y1VY0U, KFS_LAYOUT_GROUP8,
                              KFS_LAYOUT_YUV24, KFS_LAYOUT_NV12, KFS_LAYOUT_NV21,   KFS_LAYOUT_NV16,
                              KFS_LAYOUT_I420,  KFS_LAYOUT_I422, KFS_LAYOUT_I444};
  for (uint32_t layout : layouts) {
    OwnedImage im(layout, 32, 16);
    auto colour = [](int32_t x, int32_t y) {
      return ((50 + x * 3 + y) << 16) | ((100 + x / 2) << 8) | (140 + y / 2);
    };
    im.Fill(colour);
    SetGuard g;
    ASSERT_EQ(0, KFS_PyramidSetCreate(nullptr, &g.set, layout, 32, 16, nullptr, nullptr, nullptr, 1, 1, 1));
    ASSERT_EQ(3, g.set.planeCount);
    KFS_PyramidSetTransfer(&g.set, &im.im, 1);
    for (int32_t p = 0; p < 3; ++p) {
      KFS_Plane& l = g.set.pyramids[p].gauss[0];
      for (int32_t y = 0; y < l.height; ++y)
        for (int32_t x = 0; x < l.width; ++x) El(l, x, y) = static_cast<uint8_t>(El(l, x, y) + 1 + p);
    }
    KFS_PyramidSetTransfer(&g.set, &im.im, 0);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        const int32_t want = colour(x, y) + (1 << 16) + (2 << 8) + 3;
        // Shared chroma takes the last pixel written; compare luma exactly and chroma against that pixel.
        const int32_t got = KFS_ImageGetPixel(&im.im, x, y);
        ASSERT_EQ(want >> 16, got >> 16) << std::hex << layout << " " << x << "," << y;
        const int32_t cx = (layout == KFS_LAYOUT_YUV24 || layout == KFS_LAYOUT_I444) ? x : (x | 1);
        const int32_t cy =
            (layout == KFS_LAYOUT_NV12 || layout == KFS_LAYOUT_NV21 || layout == KFS_LAYOUT_I420) ? (y | 1)
                                                                                                  : y;
        // Plane 1 of a V U image holds V (storage order).
        const int32_t shift = layout == KFS_LAYOUT_NV21 ? (3 << 8) + 2 : (2 << 8) + 3;
        ASSERT_EQ((colour(cx, cy) + shift) & 0xFFFF, got & 0xFFFF)
            << std::hex << layout << " " << x << "," << y;
      }
  }
}

TEST(PyramidTransfer, LumaOnlyAndTheColourShiftOfRgb) {
  // Luma-only set over a three-channel image: chroma bytes are untouched.
  OwnedImage yuv(KFS_LAYOUT_YUYV, 16, 4);
  yuv.Fill([](int32_t x, int32_t) { return (100 + x) << 16 | 0x4060; });
  SetGuard g;
  KFS_PyramidSetCreate(nullptr, &g.set, KFS_LAYOUT_YUYV, 16, 4, nullptr, nullptr, nullptr, 1, 0, 1);
  KFS_PyramidSetTransfer(&g.set, &yuv.im, 1);
  KFS_Plane& l = g.set.pyramids[0].gauss[0];
  EXPECT_EQ(105, El(l, 5, 2));
  El(l, 5, 2) = 7;
  KFS_PyramidSetTransfer(&g.set, &yuv.im, 0);
  EXPECT_EQ((7 << 16) | 0x4060, KFS_ImageGetPixel(&yuv.im, 5, 2));
  // B G R: a luma change of +20 on (250, 100, 30) gives (255, 120, 50); a pixel whose luma is kept is
  // not rewritten.
  std::vector<uint8_t> bgr = {30, 100, 250, 1, 2, 3};
  KFS_Image im{};
  im.width = 2, im.height = 1, im.format = KFS_LAYOUT_BGR24, im.one.pitch = 6, im.one.data = bgr.data();
  SetGuard h;
  KFS_PyramidSetCreate(nullptr, &h.set, KFS_LAYOUT_BGR24, 2, 1, nullptr, nullptr, nullptr, 1, 0, 1);
  KFS_PyramidSetTransfer(&h.set, &im, 1);
  KFS_Plane& m = h.set.pyramids[0].gauss[0];
  const int32_t y0 = (9798 * 250 + 19235 * 100 + 3736 * 30 + 16384) >> 15;
  ASSERT_EQ(y0, El(m, 0, 0));
  El(m, 0, 0) = static_cast<uint8_t>(y0 + 20);
  KFS_PyramidSetTransfer(&h.set, &im, 0);
  EXPECT_EQ((std::vector<uint8_t>{50, 120, 255, 1, 2, 3}), bgr);
}

}  // namespace

// The 4:2:2 pairs' planes moved sixteen samples at a time: windows that start at odd columns and rows
// that end in part vectors, every sample read in and written back in its place, the samples around
// the window (and the other planes' bytes) untouched.
TEST(PyramidTransfer, PairLayoutsInWindowsAtOddColumns) {
  const uint32_t layouts[] = {KFS_LAYOUT_YUYV, KFS_LAYOUT_UYVY, KFS_LAYOUT_Y1VY0U};
  struct Window {
    int32_t x, y, w, h;
  } windows[] = {{0, 0, 86, 12}, {13, 3, 45, 7}, {1, 1, 85, 9}, {35, 0, 17, 12}};
  constexpr int32_t kW = 86, kH = 12;
  auto colour = [](int32_t x, int32_t y) {
    return ((20 + (x * 7 + y * 13) % 200) << 16) | ((30 + (x / 2 * 5 + y) % 190) << 8) |
           (60 + (x / 2 + y * 3) % 170);
  };
  for (uint32_t layout : layouts)
    for (const Window& w : windows) {
      OwnedImage im(layout, kW, kH);
      im.Fill(colour);
      SetGuard g;
      KFS_Margins gm, bm;
      const KFS_Size win{w.w, w.h};
      ASSERT_EQ(0, KFS_PyramidSetCreate(nullptr, &g.set, layout, kW, kH, &win, KFS_MarginsSet(&gm, 8),
                                        KFS_MarginsSet(&bm, 8), 1, 1, 1));
      KFS_PyramidSetPlaceWindow(&g.set, w.x, w.y, w.w, w.h, kW, kH);
      KFS_PyramidSetTransfer(&g.set, &im.im, 1);
      int32_t x0[3], x1[3], y0[3], y1[3];
      for (int32_t p = 0; p < 3; ++p) {
        KFS_Plane& l = g.set.pyramids[p].gauss[0];
        const int32_t shift = 16 - 8 * p, scale = p == 0 ? 1 : 2;
        x0[p] = std::max(0, l.originX), y0[p] = std::max(0, l.originY);
        x1[p] = std::min(l.fullWidth, l.originX + l.width - l.marginLeft - l.marginRight);
        y1[p] = std::min(l.fullHeight, l.originY + l.height - l.marginTop - l.marginBottom);
        ASSERT_LT(x0[p], x1[p]);
        for (int32_t y = y0[p]; y < y1[p]; ++y)
          for (int32_t x = x0[p]; x < x1[p]; ++x)
            ASSERT_EQ((colour(x * scale, y) >> shift) & 0xFF,
                      El(l, l.marginLeft + x - l.originX, l.marginTop + y - l.originY))
                << std::hex << layout << std::dec << " plane " << p << " at " << x << "," << y;
        for (int32_t y = 0; y < l.height; ++y)
          for (int32_t x = 0; x < l.width; ++x) El(l, x, y) = static_cast<uint8_t>(El(l, x, y) + 1 + p);
      }
      KFS_PyramidSetTransfer(&g.set, &im.im, 0);
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          const int32_t got = KFS_ImageGetPixel(&im.im, x, y);
          for (int32_t p = 0; p < 3; ++p) {
            const int32_t shift = 16 - 8 * p, s = p == 0 ? x : x / 2;
            const bool inside = s >= x0[p] && s < x1[p] && y >= y0[p] && y < y1[p];
            ASSERT_EQ(((colour(x, y) >> shift) & 0xFF) + (inside ? 1 + p : 0), (got >> shift) & 0xFF)
                << std::hex << layout << std::dec << " plane " << p << " at " << x << "," << y << " window "
                << w.x << "," << w.y;
          }
        }
    }
}
