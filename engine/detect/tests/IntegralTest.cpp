/*
 * GoogleTest checks of integral images (32-bit, and 16-bit wrapping) and of the two operations
 * that read them, block averaging and area resizing. Sources are constant or seeded random
 * pictures. Expected values come from plain loops over the pixels, from the 32-bit integral, or
 * from a pixel-by-pixel restatement of the resize rule. An integral has one row and one column
 * more than its source, with zeros in row 0 and column 0, so element (r, c) sums the r rows and c
 * columns before it. Sums may wrap; differences of wrapped corners remain right as long as the
 * true block sum fits the element type.
 */
#include "engine/detect/Integral.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// An image header over its own zero-filled rows.
struct Owned {
  // Takes width before height, while at() takes row before column.
  Owned(int32_t w, int32_t h, uint32_t depth, int32_t extraRows = 0) {
    hdr = ImageHeader{IMAGE_TAG, w, h, depth, 1, ImageStep(depth, w, 1), nullptr};
    // The buffer counts 8-byte words, so the byte size is divided by 8, and the extra word covers
    // the remainder that the division drops. The zero fill matters: tests rely on untouched
    // elements reading 0.
    buf.assign(static_cast<size_t>(hdr.step) * static_cast<size_t>(h + extraRows) / 8 + 1, 0);
    // Points into the vector's heap block. Moving an Owned hands that block over and keeps the
    // pointer valid, but a copy's header would still point at the original's pixels.
    hdr.data = reinterpret_cast<uint8_t*>(buf.data());
  }
  template <typename T>
  T& at(int32_t r, int32_t c) {
    // The step counts bytes, so the row offset is added before the cast to T. Widening to 64 bits
    // first keeps the product from overflowing.
    return reinterpret_cast<T*>(hdr.data + static_cast<int64_t>(hdr.step) * r)[c];
  }
  ImageHeader hdr;
  std::vector<uint64_t> buf;
};

// A given seed yields the same picture on each run, so a failure can be reproduced.
Owned RandomGrey(int32_t w, int32_t h, uint32_t seed) {
  Owned im(w, h, DEPTH_8U);
  std::mt19937 rng(seed);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) im.at<uint8_t>(r, c) = static_cast<uint8_t>(rng());
  return im;
}

Owned Constant(int32_t w, int32_t h, uint8_t v) {
  Owned im(w, h, DEPTH_8U);
  for (int32_t r = 0; r < h; ++r) std::memset(&im.at<uint8_t>(r, 0), v, static_cast<size_t>(w));
  return im;
}

TEST(IntegralImage, SinglePixel) {
  Owned src = Constant(1, 1, 255);
  Owned I(2, 2, DEPTH_32S), Q(2, 2, DEPTH_32S);
  IntegralImage(&src.hdr, &I.hdr, &Q.hdr);
  EXPECT_EQ(I.at<int32_t>(0, 0), 0);
  EXPECT_EQ(I.at<int32_t>(0, 1), 0);
  EXPECT_EQ(I.at<int32_t>(1, 0), 0);
  EXPECT_EQ(I.at<int32_t>(1, 1), 255);
  EXPECT_EQ(Q.at<int32_t>(1, 1), 65025);
  EXPECT_EQ(Q.at<int32_t>(0, 1) | Q.at<int32_t>(1, 0), 0);
}

TEST(IntegralImage, MatchesDirectSumsForImagesAndMatrices) {
  const int32_t w = 13, h = 7;
  Owned src = RandomGrey(w, h, 7);
  Owned I(w + 1, h + 1, DEPTH_32S), Q(w + 1, h + 1, DEPTH_32S);
  IntegralImage(&src.hdr, &I.hdr, &Q.hdr);

  // The same through matrix headers, without squares.
  std::vector<int32_t> flat(static_cast<size_t>((w + 1) * (h + 1)), -1);
  MatrixHeader ms, mi;
  ASSERT_NE(ImageToMatrix(&src.hdr, &ms, nullptr), nullptr);
  // The backing store starts at -1, so a zero row or column that the call failed to write would
  // show up. The check below indexes it as r * (w + 1) + c, which holds only for rows without
  // padding.
  ASSERT_NE(MatrixInitHeader(&mi, h + 1, w + 1, TypeCode(CODE_32S, 1), flat.data(), 0), nullptr);
  IntegralImage(&ms, &mi, nullptr);

  for (int32_t r = 0; r <= h; ++r)
    for (int32_t c = 0; c <= w; ++c) {
      // Brute-force sums over the r x c pixels above and to the left. For r = 0 or c = 0 the loops
      // don't run, so the border is expected to be 0.
      uint32_t s = 0, q = 0;
      for (int32_t i = 0; i < r; ++i)
        for (int32_t j = 0; j < c; ++j) {
          s += src.at<uint8_t>(i, j);
          q += src.at<uint8_t>(i, j) * src.at<uint8_t>(i, j);
        }
      ASSERT_EQ(static_cast<uint32_t>(I.at<int32_t>(r, c)), s) << r << "," << c;
      ASSERT_EQ(static_cast<uint32_t>(Q.at<int32_t>(r, c)), q) << r << "," << c;
      ASSERT_EQ(static_cast<uint32_t>(flat[static_cast<size_t>(r * (w + 1) + c)]), s);
    }
}

// Rows a whole number of eight columns wide and not, and squares that wrap past 2^32 (a bright
// 300 x 230 image): every element is the recurrence's, modulo 2^32.
TEST(IntegralImage, WideRowsAndWrappingSquaresFollowTheRecurrence) {
  struct Case {
    int32_t w, h;
    bool bright;
  };
  for (const Case k : {Case{8, 3, false}, Case{29, 5, false}, Case{64, 2, false}, Case{300, 230, true}}) {
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
    Owned src = k.bright ? Constant(k.w, k.h, 255) : RandomGrey(k.w, k.h, 19);
    Owned I(k.w + 1, k.h + 1, DEPTH_32S), Q(k.w + 1, k.h + 1, DEPTH_32S);
    IntegralImage(&src.hdr, &I.hdr, &Q.hdr);
    std::vector<uint32_t> s(static_cast<size_t>((k.w + 1) * (k.h + 1)), 0), q(s.size(), 0);
    auto at = [&](int32_t r, int32_t c) { return static_cast<size_t>(r * (k.w + 1) + c); };
    for (int32_t r = 1; r <= k.h; ++r)
      for (int32_t c = 1; c <= k.w; ++c) {
        const uint32_t v = src.at<uint8_t>(r - 1, c - 1);
        // Above plus left counts the above-left rectangle twice, hence the subtraction. Unsigned
        // arithmetic makes this valid modulo 2^32 even when an intermediate value wraps.
        s[at(r, c)] = s[at(r - 1, c)] + s[at(r, c - 1)] - s[at(r - 1, c - 1)] + v;
        q[at(r, c)] = q[at(r - 1, c)] + q[at(r, c - 1)] - q[at(r - 1, c - 1)] + v * v;
      }
    for (int32_t r = 0; r <= k.h; ++r)
      for (int32_t c = 0; c <= k.w; ++c) {
        ASSERT_EQ(static_cast<uint32_t>(I.at<int32_t>(r, c)), s[at(r, c)]) << r << "," << c;
        ASSERT_EQ(static_cast<uint32_t>(Q.at<int32_t>(r, c)), q[at(r, c)]) << r << "," << c;
      }
    if (k.bright) {
      // Proves that this case really wraps. The true total is 65025 * 300 * 230 = 4486725000,
      // which leaves 191757704 modulo 2^32, below the 331627500 that just 17 rows would give.
      EXPECT_LT(static_cast<uint32_t>(Q.at<int32_t>(k.h, k.w)), 65025u * k.w * 17);
    }
  }
}

TEST(IntegralImage, RefusesWrongSizesAndTypes) {
  // A 6 x 4 source needs 7 x 5 outputs, and each case departs from that in one respect.
  Owned src = RandomGrey(6, 4, 3);
  struct Case {
    const char* name;
    int32_t w, h;
    uint32_t depth;
    bool withSquares;
    uint32_t squaresDepth;
  } cases[] = {
      {"one column too narrow", 6, 5, DEPTH_32S, false, 0},
      {"one row too short", 7, 4, DEPTH_32S, false, 0},
      {"float sums", 7, 5, DEPTH_32F, false, 0},
      {"8-bit sums", 7, 5, DEPTH_8U, false, 0},
      {"float squares", 7, 5, DEPTH_32S, true, DEPTH_32F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A squaresDepth of 0 stands for DEPTH_32S. Q reaches the call only when withSquares is set.
    Owned I(c.w, c.h, c.depth), Q(7, 5, c.squaresDepth ? c.squaresDepth : DEPTH_32S);
    // A refusal must come before the first write, so the whole sums buffer is filled with a
    // pattern and must still hold it afterwards, even when only the squares are at fault.
    std::memset(I.buf.data(), 0x5A, I.buf.size() * 8);
    IntegralImage(&src.hdr, &I.hdr, c.withSquares ? &Q.hdr : nullptr);
    for (uint64_t v : I.buf) ASSERT_EQ(v, 0x5A5A5A5A5A5A5A5Aull);
  }
  Owned I(7, 5, DEPTH_32S);
  Owned badSrc(6, 4, DEPTH_16S);
  IntegralImage(&badSrc.hdr, &I.hdr, nullptr);
  IntegralImage(nullptr, &I.hdr, nullptr);
  EXPECT_EQ(I.at<int32_t>(4, 6), 0);
}

// The detector's layout: rows of 1024 elements and two working rows after the last one.
struct Integral16 {
  // The h + 3 rows are the h + 1 of the integral plus the two working rows. The width doesn't
  // influence the allocation, so w + 1 must not exceed 1024.
  Integral16(int32_t w, int32_t h) : I(1024, h + 3, DEPTH_SIGN | 16), Q(1024, h + 3, DEPTH_32S) { (void)w; }
  Owned I, Q;
};

TEST(IntegralImages16, WrapsButBlockSumsStayExact) {
  const int32_t n = 300;
  Owned src = Constant(n, n, 255);
  Integral16 in(n, n);
  // The last argument packs the size into one 64-bit value, width in the low half and height in
  // the high half.
  IntegralImages16(src.hdr.data, src.hdr.step, reinterpret_cast<uint16_t*>(in.I.hdr.data), in.I.hdr.step,
                   reinterpret_cast<uint32_t*>(in.Q.hdr.data), in.Q.hdr.step,
                   static_cast<uint64_t>(n) | static_cast<uint64_t>(n) << 32);
  // The true sum is 22950000, which is 350 * 65536 + 12400, so 12400 is stored.
  EXPECT_EQ(in.I.at<uint16_t>(n, n), (300u * 300u * 255u) % 65536u);
  EXPECT_EQ(in.Q.at<uint32_t>(n, n), static_cast<uint32_t>(300ull * 300ull * 65025ull));
  for (int32_t y : {0, 17, 150, n - 16})
    for (int32_t x : {0, 99, n - 16}) {
      // The operands promote to int and their difference can be negative or too large; the cast
      // back to uint16_t reduces it modulo 65536. A 16 x 16 block of 255 sums to 65280, just below
      // 65536, so the reduced value is the exact sum. A larger block of this brightness would not
      // survive.
      uint16_t s = static_cast<uint16_t>(in.I.at<uint16_t>(y + 16, x + 16) - in.I.at<uint16_t>(y + 16, x) -
                                         in.I.at<uint16_t>(y, x + 16) + in.I.at<uint16_t>(y, x));
      EXPECT_EQ(s, 65280) << y << "," << x;
    }
}

TEST(IntegralImages16, AgreesWithTheThirtyTwoBitIntegral) {
  for (auto [w, h] : {std::pair{37, 21}, std::pair{4, 1}, std::pair{64, 64}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    Owned src = RandomGrey(w, h, static_cast<uint32_t>(w * h));
    Owned I(w + 1, h + 1, DEPTH_32S), Q(w + 1, h + 1, DEPTH_32S);
    IntegralImage(&src.hdr, &I.hdr, &Q.hdr);
    // The second pass hands over a null squares pointer and checks that the sums don't depend on
    // it. Each pass gets fresh buffers, so nothing carries over from the first.
    for (bool squares : {true, false}) {
      Integral16 in(w, h);
      IntegralImages16(src.hdr.data, src.hdr.step, reinterpret_cast<uint16_t*>(in.I.hdr.data), in.I.hdr.step,
                       squares ? reinterpret_cast<uint32_t*>(in.Q.hdr.data) : nullptr, in.Q.hdr.step,
                       static_cast<uint64_t>(w) | static_cast<uint64_t>(h) << 32);
      for (int32_t r = 0; r <= h; ++r)
        for (int32_t c = 0; c <= w; ++c) {
          // Wrapping at 16 bits must equal the low half of the 32-bit element.
          ASSERT_EQ(in.I.at<uint16_t>(r, c), static_cast<uint16_t>(I.at<int32_t>(r, c)));
          if (squares) {
            ASSERT_EQ(in.Q.at<int32_t>(r, c), Q.at<int32_t>(r, c));
          }
        }
    }
  }
}

TEST(BoxAverage, FloorOfBlockMeansThroughTheWrappedIntegral) {
  const int32_t n = 300;
  // A checkerboard of 0 and 1 has a mean of exactly one half in blocks of even side, so it tells
  // flooring (0) from rounding (1).
  Owned alt(n, n, DEPTH_8U);
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c) alt.at<uint8_t>(r, c) = static_cast<uint8_t>((r + c) & 1);
  Owned bright = Constant(n, n, 255);
  Owned noise = RandomGrey(n, n, 99);

  for (Owned* src : {&alt, &bright, &noise}) {
    Integral16 in(n, n);
    IntegralImages16(src->hdr.data, src->hdr.step, reinterpret_cast<uint16_t*>(in.I.hdr.data), in.I.hdr.step,
                     nullptr, 0, static_cast<uint64_t>(n) | static_cast<uint64_t>(n) << 32);
    for (int32_t k = 1; k <= 3; ++k) {
      const int32_t b = 1 << k;
      Owned dst(n, n, DEPTH_8U);
      // The range starts at column 3, row 2, and its size is chosen so that the last block ends on
      // the image edge. With k = 3, b is 8 and the 290 columns run from 3 to 292, whose block
      // covers 292 to 299. Results land at the block's top-left position in dst, not at an origin
      // shifted by the offsets.
      BoxAverage(&dst.hdr, &in.I.hdr, n - b + 1 - 3, n - b + 1 - 2, k, 3, 2);
      for (int32_t y = 2; y <= n - b; y += 7)
        for (int32_t x = 3; x <= n - b; x += 5) {
          uint32_t s = 0;
          for (int32_t i = 0; i < b; ++i)
            for (int32_t j = 0; j < b; ++j) s += src->at<uint8_t>(y + i, x + j);
          // Block sums reach at most 64 * 255 = 16320, so they come through the 16-bit wrap
          // intact.
          ASSERT_EQ(dst.at<uint8_t>(y, x), s / static_cast<uint32_t>(b * b)) << k << " " << y << "," << x;
        }
      EXPECT_EQ(dst.at<uint8_t>(0, 0), 0) << "outside the range stays";
      if (src == &bright) {
        EXPECT_EQ(dst.at<uint8_t>(100, 100), 255);
      }
      if (src == &alt && k == 3) {
        EXPECT_EQ(dst.at<uint8_t>(100, 100), 0);
      }
    }
  }
}

// Runs one whole resize on construction: the integral must be built first because AreaResize reads
// it. The scratch is sized by the larger output side, and its -7 fill lets a test see whether it
// was touched.
struct Resized {
  Resized(const Owned& src, int32_t dw, int32_t dh)
      : dst(dw, dh, DEPTH_8U), I(src.hdr.width + 1, src.hdr.height + 1, DEPTH_32S) {
    IntegralImage(&src.hdr, &I.hdr, nullptr);
    scratch.assign(static_cast<size_t>(2 * (std::max(dw, dh) + 1)), -7);
    AreaResize(scratch.data(), &src.hdr, &dst.hdr, &I.hdr, src.hdr.width, src.hdr.height, dw, dh);
  }
  Owned dst, I;
  std::vector<int32_t> scratch;
};

TEST(AreaResize, EqualWidthsCopy) {
  Owned src = RandomGrey(12, 5, 1);
  Resized r(src, 12, 5);
  // Compares whole steps, so any row padding takes part; it is zero in both buffers.
  EXPECT_EQ(std::memcmp(r.dst.hdr.data, src.hdr.data, static_cast<size_t>(src.hdr.step) * 5), 0);
  EXPECT_EQ(r.scratch[0], -7) << "nothing else happens";
}

TEST(AreaResize, HalvingIsTheFloorOfTwoByTwoMeans) {
  const int32_t w = 40, h = 26;
  Owned src = RandomGrey(w, h, 5);
  Resized r(src, w / 2, h / 2);
  for (int32_t y = 0; y < h / 2; ++y)
    for (int32_t x = 0; x < w / 2; ++x) {
      uint32_t s = src.at<uint8_t>(2 * y, 2 * x) + src.at<uint8_t>(2 * y, 2 * x + 1) +
                   src.at<uint8_t>(2 * y + 1, 2 * x) + src.at<uint8_t>(2 * y + 1, 2 * x + 1);
      ASSERT_EQ(r.dst.at<uint8_t>(y, x), s / 4) << y << "," << x;
    }
}

TEST(AreaResize, FractionalFactorsAverageTheCoveredArea) {
  // A constant image stays (almost) constant at any factor; the last row and column are read only
  // inside the integral.
  for (auto [w, h, dw, dh] :
       {std::array{30, 20, 20, 13}, std::array{100, 75, 37, 27}, std::array{9, 9, 4, 4}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h << " -> " << dw << "x" << dh);
    for (uint8_t v : {uint8_t{0}, uint8_t{100}, uint8_t{255}}) {
      Owned src = Constant(w, h, v);
      Resized r(src, dw, dh);
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) {
          int32_t got = r.dst.at<uint8_t>(y, x);
          ASSERT_LE(got, v);
          // Fractions are cut to 1/128 and the shifts round down, so a result may fall a little
          // short of v but must not exceed it.
          ASSERT_GE(got, v - 2) << y << "," << x;
        }
    }
  }
  // Large factors: the spans of a 300-pixel window exceed 32 bits before they are shifted.
  Owned bright = Constant(300, 300, 255);
  // By the rule in AreaPixel, the corner 22950000 times 128 is 2937600000, beyond a signed 32-bit
  // value. The area factor 65536 / 90000 rounds to 1, which puts the result above 2^24, so 255
  // comes from the clamp.
  Resized one(bright, 1, 1);
  EXPECT_EQ(one.dst.at<uint8_t>(0, 0), 255);
  Resized few(bright, 3, 3);
  EXPECT_EQ(few.dst.at<uint8_t>(2, 2), 255);

  // 3 -> 2 on one row pair: output 0 covers column 0 and half of column 1.
  Owned src(3, 3, DEPTH_8U);
  for (int32_t r = 0; r < 3; ++r) {
    src.at<uint8_t>(r, 0) = 0;
    src.at<uint8_t>(r, 1) = 200;
    src.at<uint8_t>(r, 2) = 100;
  }
  Resized r(src, 2, 2);
  // The three rows are equal, so only column weights matter: half of 200 over a width of 1.5 is
  // about 66.7, and for output 1 half of 200 plus 100 gives about 133.3.
  EXPECT_NEAR(r.dst.at<uint8_t>(0, 0), (0 + 100) / 1.5, 1.0);
  EXPECT_NEAR(r.dst.at<uint8_t>(0, 1), (100 + 100) / 1.5, 1.0);
}

// The resize sums each row boundary once for the output rows on both sides of it; every output
// pixel must still be the one the rule gives pixel by pixel: four weighted row spans of the
// integral, each from two column spans, at the scale and rounding of the resize.
uint8_t AreaPixel(Owned& I, int32_t sw, int32_t dw, int32_t i, int32_t j) {
  const float scale = static_cast<float>(sw) / static_cast<float>(dw);
  const int64_t e = static_cast<int32_t>(65536.0f / (scale * scale) + 0.5f);
  auto pos = [&](int32_t k) { return static_cast<int32_t>(static_cast<float>(k) * scale); };
  // Fraction of a boundary in 1/128 steps, truncated: at scale 1.2, boundary 1 lies at column 1
  // with fraction 25 (from 25.6).
  auto frac = [&](int32_t k) {
    const float v = static_cast<float>(k) * scale;
    return static_cast<int32_t>((v - static_cast<float>(static_cast<int32_t>(v))) * 128.0f);
  };
  auto at = [&](int32_t r, int32_t c) -> int64_t { return I.at<int32_t>(r, c); };
  // Weighted sum of all rows above r across the output pixel's columns. A partly covered column
  // adds its share at the right edge and loses it at the left.
  auto span = [&](int32_t r) {
    const int32_t x0 = pos(j), x1 = pos(j + 1), f0 = frac(j), f1 = frac(j + 1);
    int64_t v = 128 * (at(r, x1) - at(r, x0));
    // The test for zero is needed, not just a shortcut: when the right edge falls exactly on the
    // image's end, x1 + 1 lies outside the integral.
    if (f1) v += f1 * (at(r, x1 + 1) - at(r, x1));
    if (f0) v -= f0 * (at(r, x0 + 1) - at(r, x0));
    return v >> 3;
  };
  const int32_t y0 = pos(i), y1 = pos(i + 1), fy0 = frac(i), fy1 = frac(i + 1);
  // Interpolates between neighbouring integral rows at the lower boundary and subtracts the same
  // at the upper one, leaving the covered area's sum. The weights of 128 in both directions add 14
  // bits, removed by the shifts of 3 and 11.
  int64_t a = (128 - fy1) * span(y1) - (128 - fy0) * span(y0);
  if (fy1) a += fy1 * span(y1 + 1);
  if (fy0) a -= fy0 * span(y0 + 1);
  const int64_t v = e * (a >> 11);
  // The value carries 16 fraction bits, so 1 << 24 stands for 256; anything from there up
  // saturates.
  return v < 0 ? 0 : v >= (1 << 24) ? 255 : static_cast<uint8_t>(v >> 16);
}

TEST(AreaResize, EveryPixelFollowsThePixelByPixelRule) {
  // The detector's own steps (720 x 480 by 1.2 and by 1.2^2), odd factors, a single row and
  // column, and outputs wider than the rows kept on the stack (1024); each output height within
  // what the source rows cover at the widths' scale.
  for (auto [w, h, dw, dh] : {std::array{720, 480, 600, 400}, std::array{720, 480, 500, 333},
                              std::array{97, 61, 41, 25}, std::array{50, 17, 3, 1}, std::array{9, 40, 1, 4},
                              std::array{2100, 5, 1050, 2}, std::array{1300, 4, 1030, 3}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h << " -> " << dw << "x" << dh);
    Owned src = RandomGrey(w, h, static_cast<uint32_t>(w + dh));
    Resized r(src, dw, dh);
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x)
        ASSERT_EQ(r.dst.at<uint8_t>(y, x), AreaPixel(r.I, w, dw, y, x)) << y << "," << x;
  }
}

TEST(AreaResize, TallImagesRepeatTheLastRowInsteadOfReadingPastTheIntegral) {
  // Rows step at the widths' scale: 480 x 720 by 1.44 and 540 x 720 by 3 put the last output row
  // up to three source rows below the image. It must come out as if the last row were repeated,
  // which is what resizing the same image with repeated rows appended gives.
  for (auto [w, h, dw, dh] : {std::array{480, 720, 333, 500}, std::array{540, 720, 180, 241}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h << " -> " << dw << "x" << dh);
    Owned src = RandomGrey(w, h, static_cast<uint32_t>(dw));
    // Keeping the width keeps the scale, so both resizes sample the same positions. At 480 to 333,
    // row boundary 500 lies near 720.7, and at 540 to 180, boundary 241 lies at 723; 16 added rows
    // cover both.
    Owned longer(w, h + 16, DEPTH_8U);
    for (int32_t y = 0; y < h + 16; ++y)
      for (int32_t x = 0; x < w; ++x) longer.at<uint8_t>(y, x) = src.at<uint8_t>(std::min(y, h - 1), x);
    Resized r(src, dw, dh), ref(longer, dw, dh);
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x)
        ASSERT_EQ(r.dst.at<uint8_t>(y, x), ref.dst.at<uint8_t>(y, x)) << y << "," << x;
  }
}

}  // namespace
