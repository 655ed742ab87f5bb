// Pencil sketch: the quoted tones, flat areas, the kernels against a plain window sum, the formats
// and radii it takes; and the one-array window sums (plane samples, luma, channel arrays) against
// plain sums.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "imagefx/EffectIds.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/kernels/WindowSums.h"
#include "imagefx/tests/TestImage.h"

namespace {

using imagefx_test::ApplyOneWord;
using imagefx_test::CreateOne;
using imagefx_test::TestImage;

TEST(PencilSketch, QuotedTones) {
  ImageEffect* e = nullptr;
  const int32_t radius = 2;
  ASSERT_EQ(CreateOne(0x16000777, 10, 4, EffectPencilSketch, &radius, 4, &e), ImageEffectOk);
  const ImageEffectObject* o = e->slots[0];
  // The radius word 2 is stored as a window width, 2 * 2 + 1 = 5. The window-sum test further down
  // writes the same field by hand, and there it sets the width n, not a radius.
  EXPECT_EQ(o->params[0], 5);
  EXPECT_EQ(o->table.size, 4u * 10 + 3840);
  const PencilSketchTables t = PencilSketchLayout(o);
  // 261120 is 255 * 1024, so gains are fixed-point values scaled by 1024: mean 255 gives 261120 /
  // 255 = 1024. Entry 0 repeats entry 1, which gives a mean of zero a finite gain.
  EXPECT_EQ(t.gains[0], 261120u);
  EXPECT_EQ(t.gains[1], 261120u);
  EXPECT_EQ(t.gains[255], 1024u);
  EXPECT_EQ(t.wideClamp[0], 0);
  EXPECT_EQ(t.wideClamp[256 + 1535], 255);
  struct Case {
    uint32_t p, mean;
    uint8_t tone;
  };
  // For a non-zero sample the tones fit 255 * p / mean, cut down to a whole number and capped at
  // 255: 50 in 100 is 127.5, so 127; 10 in 128 is 19.9, so 19; 200 in 100 would be 510, so 255. A
  // zero sample does not simply give 0: in a mean of 2 it still gives 127, and it falls to 0 by a
  // mean of 255.
  const Case cases[] = {{0, 1, 254},   {0, 2, 127}, {0, 3, 84},     {0, 10, 25},
                        {0, 100, 2},   {0, 255, 0}, {50, 100, 127}, {100, 200, 127},
                        {10, 128, 19}, {0, 0, 254}, {200, 100, 255}};
  for (const Case& c : cases) EXPECT_EQ(PencilSketchTone(t, c.p, c.mean), c.tone) << c.p << " in " << c.mean;
  ImageEffectDestroy(e);
}

TEST(PencilSketch, FlatAreas) {
  struct Case {
    int32_t radius, value, tone;
  };
  // A flat area is not always pure 255. The radius 2 tones fit a whole-number gain: for 50, 261120
  // / 50 is cut to 5222, and 5222 * 50 / 1024 is 254.98, so 254; 128 divides evenly and reaches
  // 255. The radius matters too, since 50 gives 255 at radius 1, so these expectations cannot be
  // merged into one value.
  const Case cases[] = {{1, 1, 255},   {1, 50, 255},  {1, 77, 255},  {1, 255, 255}, {2, 50, 254},
                        {2, 100, 254}, {2, 200, 254}, {2, 128, 255}, {2, 255, 255}, {2, 0, 254}};
  for (uint32_t format : {0x16000777u, 0x16001777u, 0x70000002u, 0x50000811u})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << std::hex << format << std::dec << " radius " << c.radius << " value " << c.value);
      TestImage src(format, 9, 7), dst(format, 9, 7);
      // Chroma gets the test value as well, so for values other than 128 the neutral check below
      // proves that the effect writes chroma and does not copy it. Formats without a second or
      // third block have empty vectors here, and the loops pass over them.
      for (auto* b : {&src.Block(0), &src.Block(1), &src.Block(2)}) std::fill(b->begin(), b->end(), c.value);
      ASSERT_EQ(ApplyOneWord(EffectPencilSketch, c.radius, dst, src), ImageEffectOk);
      for (uint8_t v : dst.Block(0)) ASSERT_EQ(v, c.tone);
      // The chroma planes are filled neutral.
      for (int b = 1; b < 3; ++b)
        for (uint8_t v : dst.Block(b)) ASSERT_EQ(v, 128);
    }
}

// Brightness of sample (x, y) as the kernels sum it, edges repeated.
int32_t Brightness(const TestImage& image, int32_t x, int32_t y) {
  // Clamping the coordinates is what repeats the edges: column -2 reads column 0. Callers may
  // therefore pass positions any distance outside the picture.
  x = std::clamp(x, 0, image.Width() - 1);
  y = std::clamp(y, 0, image.Height() - 1);
  if (image.Format() == 0x16000777 || image.Format() == 0x16001777) {
    const uint8_t* p = image.Block(0).data() + (size_t(y) * image.Width() + x) * 3;
    const int32_t red = image.Format() == 0x16001777 ? 0 : 2;
    // The weights 77 + 150 + 29 add up to 256 and 128 rounds to nearest, so a grey pixel keeps its
    // exact value, while pure red 255 gives (19635 + 128) >> 8 = 77. Red is byte 0 in 0x16001777
    // and byte 2 in 0x16000777; green is in the middle in both.
    return (77 * p[red] + 150 * p[1] + 29 * p[2 - red] + 128) >> 8;
  }
  return image.Block(0)[size_t(y) * image.Width() + x];
}

// Compares the picture with window sums built independently. Mean and tone still come from the
// library's helpers, so a failure here points to the sums, the edges or the banding, while the
// tone values themselves are pinned by the quoted cases above.
TEST(PencilSketch, KernelsEqualThePlainWindowSum) {
  // Widths around the vector blocks and past one chunk of steps; windows wider than the image.
  struct Size {
    int32_t w, h, radius;
  };
  const Size sizes[] = {{19, 13, 1}, {19, 13, 3}, {2, 6, 4}, {530, 3, 2}, {600, 3, 50}};
  for (uint32_t format : {0x16000777u, 0x16001777u, 0x70000002u, 0x50000811u})
    for (const Size& size : sizes) {
      const int32_t w = size.w, h = size.h, radius = size.radius, d = radius, n = 2 * radius + 1;
      SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " " << w << " radius " << radius);
      TestImage src(format, w, h), dst(format, w, h);
      src.FillGradient();
      // Dark dots on the gradient, so that the sketch draws something.
      for (size_t i = 0; i < src.Block(0).size(); i += 17) src.Block(0)[i] = 3;
      ImageEffect* e = nullptr;
      ASSERT_EQ(CreateOne(format, w, h, EffectPencilSketch, &radius, 4, &e), ImageEffectOk);
      const PencilSketchTables t = PencilSketchLayout(e->slots[0]);
      // Bands of 5 rows split the 13-row pictures into 5, 5 and 3, so windows reach across band
      // borders and the effect object must carry its state from call to call. The helper also
      // fails if the produced rows leave a gap or stop short of the last row.
      ASSERT_EQ(imagefx_test::ApplyInBands(e, dst, src, 5), ImageEffectOk);
      const uint32_t g = WindowReciprocal(n);
      const int32_t bytes = format == 0x16000777 || format == 0x16001777 ? 3 : 1;
      // The n x n sums from an integral table of the brightness over the picture grown by d on
      // each side (edges repeated): nothing shared with the kernels' running sums.
      const int32_t ew = w + 2 * d, eh = h + 2 * d;
      // One extra row and column of zeros stand before the data, so the recurrence and the corner
      // lookups need no special case at the top or left. The largest case, 700 x 103 samples of at
      // most 255, sums to about 18.4 million and fits in 32 bits.
      std::vector<uint32_t> integral(size_t(ew + 1) * size_t(eh + 1), 0);
      auto at = [&](int32_t xx, int32_t yy) -> uint32_t& {
        return integral[size_t(yy) * size_t(ew + 1) + size_t(xx)];
      };
      for (int32_t yy = 0; yy < eh; ++yy)
        for (int32_t xx = 0; xx < ew; ++xx)
          at(xx + 1, yy + 1) =
              uint32_t(Brightness(src, xx - d, yy - d)) + at(xx, yy + 1) + at(xx + 1, yy) - at(xx, yy);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          // Pixel x sits at column x + d of the grown picture, so its window covers grown columns
          // x to x + n - 1 and the corners are simply x and x + n. With n = 3 and x = 0 that is
          // grown columns 0 to 2, which are image columns -1, 0 and 1.
          const uint32_t sum = at(x + n, y + n) - at(x, y + n) - at(x + n, y) + at(x, y);
          // The cap keeps the mean within 0 to 255, the range of gain entries that the quoted
          // tones cover.
          const uint32_t mean = std::min(WindowMean(g, sum), 255u);
          const uint8_t tone = PencilSketchTone(t, uint32_t(Brightness(src, x, y)), mean);
          // A 24-bit pixel must carry the same tone in its three bytes, so the sketch comes out
          // grey.
          for (int32_t b = 0; b < bytes; ++b)
            ASSERT_EQ(dst.Block(0)[(size_t(y) * w + x) * bytes + b], tone) << x << "," << y;
        }
      ImageEffectDestroy(e);
    }
}

TEST(PencilSketch, FormatsAndRadii) {
  ImageEffect* e = nullptr;
  const int32_t one = 1, negative = -1, wide = 500;
  // Support goes by exact code, not by family: 0x70000003 is refused here although 0x70000002 is
  // drawn in the tests above.
  for (uint32_t format : {0x37000777u, 0x37001777u, 0x15000454u, 0x64000000u, 0x70000003u})
    EXPECT_EQ(CreateOne(format, 8, 8, EffectPencilSketch, &one, 4, &e), ImageEffectUnsupported) << format;
  EXPECT_EQ(CreateOne(0x16000777, 8, 8, EffectPencilSketch, &negative, 4, &e), ImageEffectBadArgument);
  ASSERT_EQ(CreateOne(0x16000777, 8, 8, EffectPencilSketch, &wide, 4, &e), ImageEffectOk);
  // A negative radius is an error, but one that is too large is reduced: 500 ends as width 201,
  // which is 2 * 100 + 1.
  EXPECT_EQ(e->slots[0]->params[0], 201);
  ImageEffectDestroy(e);
}

// Row pointers of every image row plus d repeated rows on each side, indexed from -d.
struct MarginRows {
  std::vector<uint8_t*> rows;
  ImageEffectRows set{};
  MarginRows(TestImage& image, int32_t d) {
    // The loop runs from -d to height + d inclusive, one row more below the picture than above it.
    // Rows outside the picture are pointers to the first or last image row, not copies.
    for (int32_t y = -d; y < image.Height() + d + 1; ++y)
      rows.push_back(image.Plane(0) + size_t(std::clamp(y, 0, image.Height() - 1)) * image.Pitch(0));
    // This points into the vector's own storage, so the rows must not grow afterwards, and a copy
    // of the struct would still refer to the original's table. Moving the start by d is what makes
    // index -d valid.
    set.plane[0] = rows.data() + d;
  }
};

// Each one-array layout, filled for a rectangle that starts at column 3 and advanced row by row, holds
// the plain window sums of its columns (by absolute column).
TEST(WindowSums, OneArrayLayoutsEqualPlainSums) {
  struct Case {
    uint32_t format;
    int32_t channels;
    void (*fill)(const ImageEffectObject*, const ImageEffectRect*, uint32_t*, const ImageEffectRows*);
    int32_t (*advance)(const ImageEffectObject*, const ImageEffectRect*, uint32_t*, const ImageEffectRows*,
                       int32_t);
  };
  const Case cases[] = {
      {0x64000000, 1, FillWindowSums8, AdvanceWindowSums8},
      {0x16001777, 1, FillLumaWindowSums, AdvanceLumaWindowSums24},
      {0x16000777, 1, FillLumaWindowSums, AdvanceLumaWindowSums},
      {0x37001777, 1, FillLumaWindowSums, AdvanceLumaWindowSums},
      {0x37000777, 3, FillChannelWindowSums, AdvanceChannelWindowSums},
      {0x16001777, 3, FillChannelWindowSums, AdvanceChannelWindowSums},
  };
  for (const Case& c : cases)
    for (int32_t n : {1, 5, 9}) {
      SCOPED_TRACE(testing::Message()
                   << std::hex << c.format << std::dec << " channels " << c.channels << " n " << n);
      const int32_t w = 12, h = 9, d = n >> 1;
      TestImage src(c.format, w, h);
      src.Fill(uint32_t(n) + c.format);
      ImageEffectObject o{};
      ASSERT_EQ(DecodeEffectFormat(c.format, &o), ImageEffectOk);
      o.sourceWidth = o.targetWidth = w;
      o.sourceHeight = o.targetHeight = h;
      // The object is built by hand instead of through ImageEffectCreate, so the fields the
      // kernels need have to be set here. This one is the full window width, and d = n >> 1 is the
      // reach on each side.
      o.params[0] = n;
      MarginRows rows(src, d);
      const ImageEffectRect r{3, 0, w, h};
      // Sums are stored channel after channel, w entries apart, and indexed by image column, not
      // by offset within the rectangle: channel 1 of column 3 is at 12 + 3 = 15. Room for three
      // channels serves the single-channel cases too.
      std::vector<uint32_t> sums(size_t(3 * w), 0);
      c.fill(&o, &r, sums.data(), &rows.set);
      const int32_t bytes = o.sampleBytes[0];
      auto value = [&](int32_t x, int32_t y, int32_t ch) -> uint32_t {
        // Columns are clamped to the image, not to the rectangle. With n = 9 the window of column
        // 3 spans -1 to 7, so the real pixels in columns 0 to 2 count although the rectangle
        // starts to the right of them.
        const uint8_t* p = rows.set.plane[0][std::clamp(y, -d, h + d)] + std::clamp(x, 0, w - 1) * bytes;
        // Channels are compared in byte order, so red and blue need no swap here, and the fourth
        // byte of a 32-bit pixel is left out.
        if (c.channels == 3) return p[ch];
        if (bytes == 1) return p[0];
        const int32_t red = (c.format & 0x1000) != 0 ? 0 : 2;
        return (77u * p[red] + 150u * p[1] + 29u * p[2 - red] + 128u) >> 8;
      };
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = r.left; x < r.right; ++x)
          for (int32_t ch = 0; ch < c.channels; ++ch) {
            uint32_t plain = 0;
            for (int32_t dy = -d; dy <= d; ++dy)
              for (int32_t dx = -d; dx <= d; ++dx) plain += value(x + dx, y + dy, ch);
            ASSERT_EQ(sums[size_t(ch * w + x)], plain) << x << "," << y << " channel " << ch;
          }
        if (y + 1 < h) {
          // Passing y moves the sums from row y to row y + 1, so the check above must come first.
          // There is no step after the last row.
          ASSERT_EQ(c.advance(&o, &r, sums.data(), &rows.set, y), ImageEffectOk);
        }
      }
    }
}

// A w x h picture of one colour (bytes per pixel in the format's order; planes: luma v, chroma 128)
// with column `edge` on and to the right of it in `right`.
void FillColumns(TestImage& image, int32_t edge, const std::vector<uint8_t>& left,
                 const std::vector<uint8_t>& right) {
  const int32_t w = image.Width(), n = int32_t(left.size());
  if (image.Format() >> 28 == 1 || image.Format() >> 28 == 3) {
    // The vector length is the number of bytes per pixel, so both colours must have the same
    // length. Dividing by n and taking the remainder by w finds the column because rows have no
    // padding.
    for (size_t i = 0; i < image.Block(0).size(); ++i) {
      const int32_t x = int32_t(i / n) % w;
      image.Block(0)[i] = (x >= edge ? right : left)[i % n];
    }
    return;
  }
  for (size_t i = 0; i < image.Block(0).size(); ++i)
    image.Block(0)[i] = int32_t(i) % w >= edge ? right[0] : left[0];
  for (int b = 1; b < 3; ++b) std::fill(image.Block(b).begin(), image.Block(b).end(), 128);
}

std::vector<uint8_t> Row(const TestImage& image, int32_t y) {
  // Block size over height is the row length, which holds because the test images are stored
  // without padding.
  const size_t bytes = image.Block(0).size() / size_t(image.Height());
  return {image.Block(0).begin() + long(y * bytes), image.Block(0).begin() + long((y + 1) * bytes)};
}

TEST(Relief, EmbossAndEdgeSketchOnEdgesAndFlats) {
  struct Case {
    const char* what;
    uint32_t id, format;
    int32_t p0, p1;
    std::vector<uint8_t> left, right;
    std::vector<uint8_t> row;  // the first row of 6 pixels, bytes in the format's order
  };
  // The fourth bytes differ, 7 and 9, so the expected rows show that emboss keeps the fourth byte
  // of the pixel itself, even beside the edge where the neighbour has the other value.
  const std::vector<uint8_t> black4 = {0, 0, 0, 7}, white4 = {255, 255, 255, 9};
  // The expected rows fit 128 plus the pixel minus its right-hand neighbour, clamped to a byte.
  // Black before white gives 128 - 255, so 0; white before black gives 128 + 255, so 255. The
  // change shows in column 2, just left of the edge at column 3, and the last column stays at 128.
  const Case cases[] = {
      {"emboss flat grey relief",
       EffectEmboss,
       0x37001777,
       1,
       1,
       {90, 30, 200, 5},
       {90, 30, 200, 5},
       {128, 128, 128, 5, 128, 128, 128, 5, 128, 128, 128, 5,
        128, 128, 128, 5, 128, 128, 128, 5, 128, 128, 128, 5}},
      {"emboss black to white", EffectEmboss, 0x37000777, 1, 1, black4, white4, {128, 128, 128, 7,   128, 128,
                                                                                 128, 7,   0,   0,   0,   7,
                                                                                 128, 128, 128, 9,   128, 128,
                                                                                 128, 9,   128, 128, 128, 9}},
      {"emboss white to black", EffectEmboss, 0x37001777, 1, 1, white4, black4, {128, 128, 128, 9,   128, 128,
                                                                                 128, 9,   255, 255, 255, 9,
                                                                                 128, 128, 128, 7,   128, 128,
                                                                                 128, 7,   128, 128, 128, 7}},
      {"emboss colour relief of flat grey",
       EffectEmboss,
       0x37000777,
       3,
       0,
       {60, 60, 60, 1},
       {60, 60, 60, 1},
       {128, 128, 128, 1, 128, 128, 128, 1, 128, 128, 128, 1,
        128, 128, 128, 1, 128, 128, 128, 1, 128, 128, 128, 1}},
      {"emboss plane", EffectEmboss, 0x50000811, 1, 0, {0}, {255}, {128, 128, 0, 128, 128, 128}},
      {"emboss 24-bit (the pixel rule)",
       EffectEmboss,
       0x16000777,
       1,
       1,
       {0, 0, 0},
       {255, 255, 255},
       {128, 128, 128, 128, 128, 128, 0, 0, 0, 128, 128, 128, 128, 128, 128, 128, 128, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage src(c.format, 6, 5), dst(c.format, 6, 5);
    FillColumns(src, 3, c.left, c.right);
    ImageEffect* e = nullptr;
    const int32_t params[2] = {c.p0, c.p1};
    ASSERT_EQ(CreateOne(c.format, 6, 5, c.id, params, 8, &e), ImageEffectOk);
    ASSERT_EQ(imagefx_test::ApplyWhole(e, dst, src), ImageEffectOk);
    EXPECT_EQ(Row(dst, 0), c.row);
    ImageEffectDestroy(e);
  }
  // Edge sketch of a one-pixel black line on white, sketch flag set: T[255] beside it, T[0] on it.
  for (uint32_t format : {0x37000777u, 0x50000811u, 0x70000002u, 0x16000777u}) {
    SCOPED_TRACE(format);
    TestImage src(format, 7, 4), dst(format, 7, 4);
    const bool packed = format >> 28 != 5 && format >> 28 != 7;
    const size_t n = packed ? format >> 24 == 0x37 ? 4 : 3 : 1;
    std::fill(src.Block(0).begin(), src.Block(0).end(), 255);
    for (int b = 1; b < 3; ++b) std::fill(src.Block(b).begin(), src.Block(b).end(), 128);
    for (int32_t y = 0; y < 4; ++y)
      for (size_t k = 0; k < std::min<size_t>(n, 3); ++k) src.Block(0)[(size_t(y) * 7 + 3) * n + k] = 0;
    const int32_t params[2] = {0, 1};
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(format, 7, 4, EffectEdgeSketch, params, 8, &e), ImageEffectOk);
    const uint8_t* t = e->slots[0]->table.data;
    // In packed formats the table inverts, so T[255] is 0 and T[0] is 255: dark marks on white.
    // Plane formats do not have their table values checked, which is why the expectations below
    // read them from the table.
    if (packed) {
      for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], 255 - i) << i;
    }
    ASSERT_EQ(imagefx_test::ApplyWhole(e, dst, src), ImageEffectOk);
    for (int32_t x = 0; x < 7; ++x) {
      // The line is at column 3. Its two neighbours get the full-difference tone, while the line
      // itself, with white on both sides, gets the same tone as a flat area.
      const uint8_t expect = x == 2 || x == 4 ? t[255] : t[0];
      EXPECT_EQ(dst.Block(0)[(size_t(2) * 7 + x) * n], expect) << x;
    }
    ImageEffectDestroy(e);
  }
}

TEST(Relief, LineDrawing) {
  // Planes: flat 235; a white pixel next to black 0, the black pixel 235. 24-bit grey keeps grey.
  for (uint32_t format : {0x50000811u, 0x70000002u, 0x16000777u, 0x64000000u}) {
    SCOPED_TRACE(format);
    const bool packed = format >> 28 == 1;
    const size_t n = packed ? 3 : 1;
    TestImage src(format, 6, 4), dst(format, 6, 4);
    std::fill(src.Block(0).begin(), src.Block(0).end(), 255);
    for (int b = 1; b < 3; ++b) std::fill(src.Block(b).begin(), src.Block(b).end(), 128);
    for (int32_t y = 0; y < 4; ++y)
      for (size_t k = 0; k < n; ++k) src.Block(0)[(size_t(y) * 6 + 0) * n + k] = 0;
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(format, 6, 4, EffectLineDrawing, nullptr, 0, &e), ImageEffectOk);
    ASSERT_EQ(imagefx_test::ApplyWhole(e, dst, src), ImageEffectOk);
    // The black column is column 0, yet the dark result belongs in column 1, on the white pixel
    // beside it. The black pixel itself comes out as 235 like the flat part.
    const uint8_t expect[6] = {235, 0, 235, 235, 235, 235};
    for (int32_t x = 0; x < 6; ++x)
      for (size_t k = 0; k < n; ++k)
        EXPECT_NEAR(dst.Block(0)[(size_t(1) * 6 + x) * n + k], expect[x], 1) << x;
    ImageEffectDestroy(e);
  }
}

TEST(Hatching, TonesLinesAndGrey) {
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16000777, 60, 33, EffectHatching, nullptr, 0, &e), ImageEffectOk);
  const ImageEffectObject* o = e->slots[0];
  // Three 256-entry tables lie one after the other. The first fits a contrast stretch from 35..220
  // to 0..255: 128 gives 93 * 255 / 185 = 128.2, so 128.
  const uint8_t* t = o->table.data;
  EXPECT_EQ(t[35], 0);
  EXPECT_EQ(t[128], 128);
  EXPECT_EQ(t[220], 255);
  EXPECT_EQ(t[256 + 77], 49);
  EXPECT_EQ(t[256 + 78], 49);
  EXPECT_EQ(t[512 + 170], 50);
  // This entry accounts for the hatched grey checked below: 128 - 6 = 122.
  EXPECT_EQ(t[512 + 128], 6);
  const HatchLines lines = HatchLineBlock(o);
  // The count matches 60 / 3 + 33 / 3, one line for each three columns plus one for each three
  // rows.
  ASSERT_EQ(lines.count, 20 + 11);
  for (int32_t k = 0; k < lines.count; ++k) {
    ASSERT_LT(lines.phase[k], 3);
    ASSERT_GE(lines.length[k], 10);
    ASSERT_LE(lines.length[k], 29);
    ASSERT_EQ(lines.counter[k], 0);
  }
  // Grey 128: hatched pixels become 122, the others stay 128; black and white show no lines.
  for (uint8_t grey : {128, 0, 255}) {
    // The same effect object draws the three greys in turn, so the checks rest on values and
    // counts and not on where the lines fall.
    TestImage src(0x16000777, 60, 33), dst(0x16000777, 60, 33);
    std::fill(src.Block(0).begin(), src.Block(0).end(), grey);
    ASSERT_EQ(imagefx_test::ApplyWhole(e, dst, src), ImageEffectOk);
    size_t hatched = 0;
    for (uint8_t v : dst.Block(0)) {
      ASSERT_TRUE(v == grey || (grey == 128 && v == 122)) << int(v);
      hatched += v != grey;
    }
    if (grey == 128) {
      // The picture has 60 * 33 * 3 = 5940 bytes, so more than 990 of them must be hatched.
      // Without this, a kernel that drew nothing would pass the value check.
      EXPECT_GT(hatched, dst.Block(0).size() / 6);
    }
  }
  ImageEffectDestroy(e);
}

// The counters run in raster order, so fresh objects give the same picture whole and in bands, on
// every format the kernel or the pixel rule serves; the same seed gives the same lines every time.
TEST(Hatching, FreshObjectsAgreeInBands) {
  for (uint32_t format : {0x16000777u, 0x15000454u, 0x37000777u, 0x50000811u, 0x70000003u}) {
    SCOPED_TRACE(format);
    // 40 x 61: groups near the bottom-right corner reach past the line block.
    const int32_t w = 40, h = 61;
    TestImage src(format, w, h), whole(format, w, h), banded(format, w, h);
    src.FillGradient();
    ImageEffect* a = nullptr;
    ImageEffect* b = nullptr;
    ASSERT_EQ(CreateOne(format, w, h, EffectHatching, nullptr, 0, &a), ImageEffectOk);
    // A second object is needed because drawing advances the line counters held in the first;
    // reusing it would start the banded picture from different counters.
    ASSERT_EQ(CreateOne(format, w, h, EffectHatching, nullptr, 0, &b), ImageEffectOk);
    ASSERT_EQ(imagefx_test::ApplyWhole(a, whole, src), ImageEffectOk);
    // Seven rows is neither a multiple of 3 nor even, so bands start in the middle of three-row
    // groups and of chroma row pairs.
    ASSERT_EQ(imagefx_test::ApplyInBands(b, banded, src, 7), ImageEffectOk);
    EXPECT_TRUE(whole == banded);
    ImageEffectDestroy(a);
    ImageEffectDestroy(b);
  }
}

}  // namespace
