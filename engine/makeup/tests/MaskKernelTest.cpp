/*
 * Checks the mask kernels on small planes whose results can be worked out by hand: blur, dilate,
 * feather, flood fill, hole filling, hull outline and line drawing. A Plane owns the pixels and
 * lends them to the kernels as a raw pointer with a pitch, or as a KFM_Buffer. Results are
 * compared as numbers or as text pictures. Tests with a small TestManager force allocation
 * failures and pin the error code and what the plane holds afterwards, which differs from kernel
 * to kernel.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/kit/tests/KitTestUtil.h"
#include "engine/makeup/MaskFilter.h"

namespace {

// Rows are padded to a multiple of 4 bytes, so a width of 6 has a pitch of 8, and a kernel that
// mixes up width and pitch gives a wrong picture. Copying a Plane copies its pixels.
struct Plane {
  int32_t w, h, pitch;
  std::vector<uint8_t> px;
  Plane(int32_t width, int32_t height, uint8_t fill = 0)
      : w(width), h(height), pitch((width + 3) & ~3), px(size_t(pitch) * height, fill) {}
  uint8_t& at(int32_t x, int32_t y) { return px[size_t(y) * pitch + x]; }
  // The buffer points into px, so the Plane must outlive it, and a copy of the Plane needs a
  // buffer of its own.
  KFM_Buffer buf() { return {px.data(), pitch, w, h}; }
  // Rows as text, '#' for value, '.' for 0, for readable comparisons.
  std::string Rows(uint8_t value) {
    std::string s;
    for (int32_t y = 0; y < h; ++y) {
      // '?' marks a pixel that is neither 0 nor the expected value, so a wrong level shows up as
      // well as a wrong position.
      for (int32_t x = 0; x < w; ++x) s += at(x, y) == value ? '#' : (at(x, y) == 0 ? '.' : '?');
      s += '\n';
    }
    return s;
  }
};

TEST(MaskBlur, WorkedExamples) {
  const struct {
    int32_t e, size;
    int32_t x, y, want;
  } full[] = {{3, 8, 4, 4, 254}, {3, 8, 0, 0, 113}, {4, 8, 4, 4, 255}, {4, 8, 0, 0, 63},
              {4, 8, 7, 7, 143}, {2, 8, 0, 0, 63},  {5, 8, 0, 0, 91},  {16, 16, 8, 8, 255}};
  // The planes are filled with 255 and pixels outside count as 0, so a corner shows how much of
  // the window is inside. For e = 4 the window runs from -2 to +1: at (0, 0) it holds 2 x 2 of 16
  // pixels, 63, and at (7, 7) it holds 3 x 3, 143. The fraction is cut, and e = 3 loses a little
  // even in the middle, 254.
  for (auto c : full) {
    Plane p(c.size, c.size, 255);
    ASSERT_EQ(KFM_BlurMask(nullptr, p.px.data(), p.pitch, KFM_SAMPLE_U8, p.px.data(), p.pitch, KFM_SAMPLE_U8,
                           uint32_t(p.w), uint32_t(p.h), uint32_t(c.e)),
              KFM_OK);
    EXPECT_EQ(p.at(c.x, c.y), c.want) << "e " << c.e << " at " << c.x << "," << c.y;
  }
  // A single pixel: even windows reach one pixel further up and left.
  Plane one(10, 10);
  one.at(4, 4) = 255;
  Plane two = one;
  KFM_BlurMask(nullptr, one.px.data(), one.pitch, 16, one.px.data(), one.pitch, 16, 10, 10, 2);
  // One pixel of 255 spread over a 2 x 2 window leaves 255 / 4 = 63 in the four pixels whose
  // windows contain it.
  EXPECT_EQ(one.Rows(63),
            "..........\n..........\n..........\n..........\n....##....\n....##....\n"
            "..........\n..........\n..........\n..........\n");
  KFM_BlurMask(nullptr, two.px.data(), two.pitch, 16, two.px.data(), two.pitch, 16, 10, 10, 3);
  EXPECT_EQ(two.Rows(28),
            "..........\n..........\n..........\n...###....\n...###....\n...###....\n"
            "..........\n..........\n..........\n..........\n");
}

TEST(MaskBlur, NoOpsAndFailures) {
  Plane p(6, 4);
  for (size_t i = 0; i < p.px.size(); ++i) p.px[i] = uint8_t(i * 7);
  const auto before = p.px;
  Plane out(6, 4, 9);
  EXPECT_EQ(KFM_BlurMask(nullptr, p.px.data(), p.pitch, 16, out.px.data(), out.pitch, 16, 6, 4, 1), KFM_OK);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(out.at(x, y), p.at(x, y)) << "e = 1 copies";
  // A window of 7 is larger than the 6 x 4 plane. This call, the window of 0 and the unequal
  // sample formats below report success and leave the pixels alone, so a caller cannot tell from
  // the status that nothing was blurred.
  EXPECT_EQ(KFM_BlurMask(nullptr, p.px.data(), p.pitch, 16, p.px.data(), p.pitch, 16, 6, 4, 7), KFM_OK);
  EXPECT_EQ(KFM_BlurMask(nullptr, p.px.data(), p.pitch, 16, p.px.data(), p.pitch, 16, 6, 4, 0), KFM_OK);
  EXPECT_EQ(KFM_BlurMask(nullptr, p.px.data(), p.pitch, 16, p.px.data(), p.pitch, 272, 6, 4, 3), KFM_OK);
  EXPECT_EQ(p.px, before);
  // The blur needs working memory beyond these 512 bytes. It must get it before the first write,
  // because source and destination are the same plane here.
  TestManager tm(512);
  EXPECT_EQ(KFM_BlurMask(tm.mgr, p.px.data(), p.pitch, 16, p.px.data(), p.pitch, 16, 6, 4, 3),
            KFM_ERR_MEMORY);
  EXPECT_EQ(p.px, before);
  EXPECT_EQ(tm.InUse(), 0u);
}

TEST(MaskDilate, GrowsSquaresCutAtEdges) {
  Plane p(7, 6);
  p.at(1, 1) = 200;
  p.at(5, 4) = 90;
  Plane same = p;
  EXPECT_EQ(KFM_DilateMask(nullptr, same.px.data(), same.pitch, 7, 6, 0), KFM_OK);
  EXPECT_EQ(same.px, p.px);
  EXPECT_EQ(KFM_DilateMask(nullptr, p.px.data(), p.pitch, 7, 6, 2), KFM_OK);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const bool nearA = x <= 3 && y <= 3, nearB = x >= 3 && y >= 2;
      // Where the two squares overlap, at x = 3 and y = 2 or 3, the larger value wins, so 200 is
      // tested first.
      const int32_t want = nearA ? 200 : (nearB ? 90 : 0);
      EXPECT_EQ(p.at(x, y), want) << x << "," << y;
    }
  Plane src(4, 4), dst(4, 4);
  src.at(0, 0) = 255;
  KFM_Buffer s = src.buf(), d = dst.buf();
  EXPECT_EQ(KFM_CopyDilateMask(nullptr, &s, &d, 1), KFM_OK);
  EXPECT_EQ(dst.Rows(255), "##..\n##..\n....\n....\n");
}

TEST(MaskFeather, RowAndColumnFallOff) {
  const uint8_t line[7] = {0, 100, 100, 100, 100, 0, 0};
  // Five equal rows: the column pass lowers only the first two, so row 3 shows the row pass alone.
  Plane row(7, 5);
  for (int32_t y = 0; y < 5; ++y) std::memcpy(&row.at(0, y), line, 7);
  // The value drops by 10 a step over 2 pixels from an edge: 100 becomes 80 at the edge and 90
  // next to it. Both ends of the run are lowered in a row.
  ASSERT_EQ(KFM_FeatherMask(nullptr, row.px.data(), row.pitch, 7, 5, 10, 2), KFM_OK);
  const uint8_t wantRow[7] = {0, 80, 90, 90, 80, 0, 0};
  EXPECT_EQ(std::memcmp(&row.at(0, 3), wantRow, 7), 0);
  // The row pass alone would leave 90 here. The result is 100 - 20 and not 90 - 20, so the
  // reductions of the two passes do not add up. The top of the plane counts as an edge for the
  // column.
  EXPECT_EQ(row.at(2, 0), 80) << "the column's leading edge";

  Plane six(6, 5);
  for (int32_t y = 0; y < 5; ++y) std::memcpy(&six.at(0, y), line, 6);
  KFM_FeatherMask(nullptr, six.px.data(), six.pitch, 6, 5, 10, 2);
  // The run ends at the zero in the last pixel, which is not looked at, so the falling edge goes
  // unnoticed and the last two values stay 100.
  const uint8_t wantSix[6] = {0, 80, 90, 100, 100, 0};
  EXPECT_EQ(std::memcmp(&six.at(0, 3), wantSix, 6), 0) << "the last pixel of a row is never examined";

  // A plane one pixel wide leaves the row pass nothing to examine, so this shows the column pass
  // alone. It is not symmetric: the leading edge becomes 80, 90 but the trailing edge only 90.
  Plane col(1, 7);
  for (int32_t y = 0; y < 7; ++y) col.at(0, y) = line[y];
  KFM_FeatherMask(nullptr, col.px.data(), col.pitch, 1, 7, 10, 2);
  const uint8_t wantCol[7] = {0, 80, 90, 100, 90, 0, 0};
  for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(col.at(0, y), wantCol[y]) << y;

  TestManager tm(256);
  Plane big(64, 64, 5);
  // The failure is reported before the first pixel changes: it would be an edge and would drop
  // below 5.
  EXPECT_EQ(KFM_FeatherMask(tm.mgr, big.px.data(), big.pitch, 64, 64, 10, 2), KFM_ERR_MEMORY);
  EXPECT_EQ(big.at(0, 0), 5);
}

TEST(FloodFill, SpansAndCounts) {
  // An L of 1s on 0: the fill reaches all of it from a seed in the upright.
  Plane src(6, 5), dst(6, 5);
  for (int32_t y = 0; y < 5; ++y) src.at(1, y) = 1;
  for (int32_t x = 1; x < 6; ++x) src.at(x, 4) = 1;
  KFM_Buffer s = src.buf(), d = dst.buf();
  // A value no call is expected to give, so the check below proves that the status was written.
  int32_t status = -7;
  // The L has 9 pixels, 5 upright and 4 more along the bottom. The returned count is 8 because the
  // seed is painted but not counted. A null match callback compares for equality with the 1, and a
  // null value callback writes the 200.
  EXPECT_EQ(KFM_FloodFill(nullptr, &s, &d, 1, 1, nullptr, 1, nullptr, 200, &status), 8);
  EXPECT_EQ(status, KFM_OK);
  EXPECT_EQ(dst.Rows(200), ".#....\n.#....\n.#....\n.#....\n.#####\n");
  // The destination also records what has been visited: a seed already painted there ends the fill
  // at once, so a destination must be cleared before it is used again.
  EXPECT_EQ(KFM_FloodFill(nullptr, &s, &d, 1, 1, nullptr, 1, nullptr, 200), 0) << "already filled";
  EXPECT_EQ(KFM_FloodFill(nullptr, &s, &d, 0, 0, nullptr, 1, nullptr, 200), 0) << "seed does not match";
  EXPECT_EQ(KFM_FloodFill(nullptr, &s, &d, 6, 0, nullptr, 1, nullptr, 200), 0) << "seed outside";

  // A one-pixel-high line with nothing above or below: only the seed is painted, and not counted.
  Plane line(8, 3), out(8, 3);
  for (int32_t x = 0; x < 8; ++x) line.at(x, 1) = 1;
  KFM_Buffer ls = line.buf(), lo = out.buf();
  EXPECT_EQ(KFM_FloodFill(nullptr, &ls, &lo, 3, 1, nullptr, 1, nullptr, 9), 0);
  EXPECT_EQ(out.Rows(9), "........\n...#....\n........\n");

  // Match and value callbacks: pixels below 50 are copied (identity); 45 is reached through the
  // row above, past the seed's own row.
  Plane grad(4, 2), copy(4, 2);
  const uint8_t vals[8] = {10, 20, 60, 30, 40, 45, 70, 5};
  for (int32_t i = 0; i < 8; ++i) grad.at(i % 4, i / 4) = vals[i];
  KFM_Buffer gs = grad.buf(), gc = copy.buf();
  // The three counted pixels are 10, 20 and 45; the seed, 40, is left out of the count. 30 and 5
  // are below 50 too but cannot be reached.
  EXPECT_EQ(KFM_FloodFill(nullptr, &gs, &gc, 0, 1, KFM_OpLess, 50, KFM_OpIdentity, 0), 3);
  EXPECT_EQ(copy.at(0, 0), 10);
  EXPECT_EQ(copy.at(1, 0), 20);
  EXPECT_EQ(copy.at(1, 1), 45) << "reached through the row above";
  EXPECT_EQ(copy.at(3, 0), 0) << "cut off by 60 and 70";
}

// A comb whose teeth outnumber the span stack: the fill says it is incomplete.
TEST(FloodFill, FullSpanStackIsReported) {
  Plane src(40, 2), dst(40, 2);
  for (int32_t x = 0; x < 40; ++x) {
    src.at(x, 0) = 1;
    src.at(x, 1) = x % 2 == 0 ? 1 : 0;
  }
  KFM_Buffer s = src.buf(), d = dst.buf();
  int32_t status = KFM_OK;
  const int32_t count = KFM_FloodFill(nullptr, &s, &d, 0, 1, nullptr, 1, nullptr, 255, &status);
  EXPECT_EQ(status, KFM_ERR_MEMORY);
  // The comb has 40 + 20 matching pixels, so a complete fill would count 59 without the seed. A
  // smaller count and the error status go together, and the pixels painted so far stay in the
  // destination.
  EXPECT_LT(count, 40 + 19);
  TestManager tm(64);
  Plane d2(40, 2);
  KFM_Buffer dd = d2.buf();
  // When the span stack itself cannot be allocated, the seed has already been painted and the
  // count is 0.
  EXPECT_EQ(KFM_FloodFill(tm.mgr, &s, &dd, 0, 1, nullptr, 1, nullptr, 255, &status), 0);
  EXPECT_EQ(status, KFM_ERR_MEMORY);
  EXPECT_EQ(d2.at(0, 1), 255) << "only the seed";
  EXPECT_EQ(d2.at(1, 0), 0);
}

TEST(FloodFill, FourNeighboursInsideAConstraint) {
  Plane src(5, 4), dst(5, 4), lim(5, 4);
  const char* rows[4] = {"AAAaA", "aAaAA", "AAAAa", "aaaAA"};  // 'A' dark (40), 'a' light (120)
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      src.at(x, y) = rows[y][x] == 'A' ? 40 : 120;
      // The constraint shuts out the last column. Its dark pixel at (4, 1) touches the filled (3,
      // 1) and would be painted without it.
      lim.at(x, y) = x < 4 ? 1 : 0;
    }
  KFM_Buffer s = src.buf(), d = dst.buf(), c = lim.buf();
  int32_t status = -7;
  // This fill counts its seed: 10 is the number of marks in the picture below, where KFM_FloodFill
  // would return one less.
  EXPECT_EQ(KFM_FloodFill4(nullptr, &s, &d, &c, 0, 0, KFM_OpLess, 85, KFM_OpIdentity, 0, &status), 10);
  EXPECT_EQ(status, KFM_OK);
  EXPECT_EQ(dst.Rows(40), "###..\n.#.#.\n####.\n...#.\n");
  TestManager tm(64);
  Plane d2(5, 4);
  KFM_Buffer dd = d2.buf();
  // The constraint may be null. Unlike KFM_FloodFill, a failed allocation leaves even the seed
  // unpainted.
  EXPECT_EQ(KFM_FloodFill4(tm.mgr, &s, &dd, nullptr, 0, 0, KFM_OpLess, 85, nullptr, 1, &status), 0);
  EXPECT_EQ(status, KFM_ERR_MEMORY);
  EXPECT_EQ(d2.at(0, 0), 0);
}

TEST(RegionKernels, ReplaceHullAndHoles) {
  Plane p(5, 3);
  for (size_t i = 0; i < p.px.size(); ++i) p.px[i] = uint8_t(i);
  KFM_Buffer b = p.buf();
  // The padding bytes 13 to 15 are also above 10 but lie outside the width of 5, so they are
  // neither counted nor changed.
  EXPECT_EQ(KFM_ReplaceMatching(&b, KFM_OpGreater, 10, nullptr, 0), 7) << "11, 12 and 16 to 20 (pitch 8)";
  EXPECT_EQ(p.at(4, 2), 0);

  // A ring of 255 on 0: the holes inside rise to 255, the outside stays.
  Plane ring(7, 7);
  for (int32_t i = 1; i <= 5; ++i) ring.at(i, 1) = ring.at(i, 5) = ring.at(1, i) = ring.at(5, i) = 255;
  // Pixels below 255 that cannot be reached from outside the ring are raised. With the ring cut
  // open, the inside would count as outside.
  ASSERT_EQ(KFM_FillHoles(nullptr, ring.px.data(), ring.pitch, 7, 7, KFM_OpLess, 255, 255), KFM_OK);
  EXPECT_EQ(ring.Rows(255), ".......\n.#####.\n.#####.\n.#####.\n.#####.\n.#####.\n.......\n");
  TestManager tm(64);
  EXPECT_EQ(KFM_FillHoles(tm.mgr, ring.px.data(), ring.pitch, 7, 7, KFM_OpLess, 255, 255), KFM_ERR_MEMORY);

  // Four points of a diamond: the hull outline joins them, the hole filling closes it.
  Plane d(9, 9);
  d.at(4, 0) = d.at(0, 4) = d.at(8, 4) = d.at(4, 8) = 255;
  KFM_Buffer db = d.buf();
  // Pixels above 0 are the points of the hull; a plane without such pixels, as at the end of this
  // test, stays empty.
  KFM_DrawHullOutline(&db, KFM_OpGreater, 0, nullptr, 255);
  EXPECT_EQ(d.Rows(255),
            "....#....\n...#.#...\n..#...#..\n.#.....#.\n#.......#\n.#.....#.\n..#...#..\n"
            "...#.#...\n....#....\n");
  KFM_FillHoles(nullptr, d.px.data(), d.pitch, 9, 9, KFM_OpLess, 255, 255);
  EXPECT_EQ(d.at(4, 4), 255);
  // The outline touches itself only at corners. The corner staying 0 while the middle is filled
  // shows that the outside does not leak through those diagonal steps.
  EXPECT_EQ(d.at(1, 1), 0);
  Plane none(4, 4);
  KFM_Buffer nb = none.buf();
  KFM_DrawHullOutline(&nb, KFM_OpGreater, 0, nullptr, 255);
  EXPECT_EQ(none.Rows(255), "....\n....\n....\n....\n");
}

TEST(MaskLines, StepScaledAndCallbackLines) {
  Plane a(6, 4);
  KFM_DrawStepLine(a.px.data(), a.pitch, 6, 4, {0, 0}, {4, 2}, 1);
  // Half steps round up: at x = 1 the exact y is 0.5 and pixel row 1 is painted, at x = 3 it is
  // 1.5 and row 2 is painted.
  EXPECT_EQ(a.Rows(1), "#.....\n.##...\n...##.\n......\n");
  Plane b(2, 4);
  KFM_DrawMaskLine(b.px.data(), b.pitch, 2, 4, {0, 0}, {0, 3}, 1, 0);
  EXPECT_EQ(b.Rows(1), "#.\n#.\n#.\n#.\n");
  Plane c(4, 4);
  // Coordinates are divided by 16 and rounded, 8 / 16 = 0.5 going up to 1. A line of zero length
  // still paints its one pixel.
  KFM_DrawScaledLine(c.px.data(), c.pitch, 4, 4, {8, 8}, {8, 8}, 16, 1);
  EXPECT_EQ(c.Rows(1), "....\n.#..\n....\n....\n");
  Plane e(6, 4);
  KFM_DrawScaledLine(e.px.data(), e.pitch, 6, 4, {0, 0}, {80, 48}, 16, 1);  // (0, 0) to (5, 3)
  EXPECT_EQ(e.Rows(1), "#.....\n.##...\n...##.\n.....#\n");
  Plane f(4, 4);
  // Here a line of zero length paints nothing, unlike the scaled line above. The call gets no
  // plane size and so cannot clip: the caller must keep both ends inside.
  KFM_DrawLineFn(f.px.data(), f.pitch, 1, 1, 1, 1, nullptr, 1);
  EXPECT_EQ(f.Rows(1), "....\n....\n....\n....\n");
  KFM_DrawLineFn(f.px.data(), f.pitch, 0, 3, 3, 0, nullptr, 1);
  EXPECT_EQ(f.Rows(1), "...#\n..#.\n.#..\n#...\n");
  // Nothing is compared afterwards. The plane has no padding, so a pixel painted at (4, 4) would
  // lie past the end of the vector, where a memory checker can see it.
  KFM_DrawStepLine(f.px.data(), f.pitch, 4, 4, {0, 0}, {9, 9}, 1);  // runs off the plane: clipped
}

}  // namespace
