// Neighbourhood effects: the box blur's quoted means, its window sums against a plain n x n sum on
// every layout its kernels serve, and the windows it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/EffectIds.h"
#include "imagefx/EffectObject.h"
#include "imagefx/FocusBlur.h"
#include "imagefx/NeighbourhoodSetups.h"
#include "imagefx/tests/TestImage.h"

namespace {

using imagefx_test::ApplyOneWord;
using imagefx_test::ApplyWhole;
using imagefx_test::CreateOne;
using imagefx_test::TestImage;

TEST(BoxBlur, FlatAreasComeOutAsQuoted) {
  struct Case {
    int32_t n;
    uint8_t value, expected;
  };
  const Case cases[] = {{3, 255, 254}, {5, 255, 255}, {7, 255, 253}, {101, 255, 248}, {1001, 255, 243},
                        {3, 128, 127}, {5, 128, 128}, {7, 0, 0},     {1001, 0, 0}};
  for (uint32_t format : {0x16000777u, 0x16001777u, 0x50000811u, 0x70000002u})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " n " << c.n);
      TestImage src(format, 9, 6), dst(format, 9, 6);
      for (int b = 0; b < 3; ++b) std::fill(src.Block(b).begin(), src.Block(b).end(), c.value);
      ASSERT_EQ(ApplyOneWord(EffectBoxBlur, (c.n - 1) / 2, dst, src), ImageEffectOk);
      for (int b = 0; b < 3; ++b)
        for (uint8_t v : dst.Block(b)) ASSERT_EQ(v, c.expected);
    }
}

// The plain definition: the n x n sum with columns and rows clamped to the image (the margin rows
// repeat the edge rows), then the fixed-point mean.
uint8_t ReferenceMean(const std::vector<uint8_t>& plane, int32_t w, int32_t h, int32_t n, int32_t x,
                      int32_t y, int32_t xShift, int32_t yShift, int32_t pitch, int32_t step) {
  const int32_t d = n >> 1;
  uint32_t sum = 0;
  for (int32_t dy = -d; dy <= d; ++dy)
    for (int32_t dx = -d; dx <= d; ++dx) {
      const int32_t yy = std::clamp(y + dy, 0, h - 1), xx = std::clamp(x + dx, 0, w - 1);
      sum += plane[size_t(yy >> yShift) * pitch + size_t((xx >> xShift) * step)];
    }
  const auto g = static_cast<uint32_t>(static_cast<double>(1024.0f / float(n)) + 0.5);
  return static_cast<uint8_t>(std::min((g * ((g * sum) >> 10)) >> 10, 255u));
}

TEST(BoxBlur, KernelsEqualThePlainWindowSum) {
  // Widths around the vector blocks and past one chunk of steps; windows wider than the image.
  struct Size {
    int32_t w, h, n;
  };
  const Size sizes[] = {{23, 17, 3}, {23, 17, 5}, {23, 17, 9}, {1, 5, 3},
                        {5, 4, 21},  {13, 6, 5},  {41, 5, 7},  {531, 3, 5}};
  for (const Size& size : sizes)
    for (uint32_t format : {0x16000777u, 0x16001777u, 0x50000811u, 0x70000002u}) {
      const int32_t w = size.w, h = size.h, n = size.n;
      SCOPED_TRACE(testing::Message()
                   << std::hex << format << std::dec << " " << w << " x " << h << " n " << n);
      TestImage src(format, w, h), dst(format, w, h);
      src.Fill(n * 31 + format);
      ASSERT_EQ(ApplyOneWord(EffectBoxBlur, (n - 1) / 2, dst, src), ImageEffectOk);
      if (format == 0x16000777u || format == 0x16001777u) {
        for (int32_t c = 0; c < 3; ++c) {
          const std::vector<uint8_t> channel(src.Block(0).begin() + c, src.Block(0).end());
          for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
              ASSERT_EQ(dst.Block(0)[size_t(y) * w * 3 + x * 3 + c],
                        ReferenceMean(channel, w, h, n, x, y, 0, 0, w * 3, 3))
                  << x << "," << y << " channel " << c;
        }
        continue;
      }
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          ASSERT_EQ(dst.Block(0)[size_t(y) * w + x], ReferenceMean(src.Block(0), w, h, n, x, y, 0, 0, w, 1));
      // Each chroma sample holds the blurred chroma of the last pixel of its 2 x 2 block.
      const bool nv = format == 0x70000002u;
      for (int32_t cy = 0; cy < (h + 1) / 2; ++cy)
        for (int32_t cx = 0; cx < (w + 1) / 2; ++cx) {
          const int32_t x = std::min(2 * cx + 1, w - 1), y = std::min(2 * cy + 1, h - 1);
          for (int32_t p = 1; p < 3; ++p) {
            uint8_t got, want;
            if (nv) {
              // The interleaved row: Cr at even bytes, Cb at odd ones.
              const int32_t pitch = (w + 1) & ~1, off = p == 1 ? 1 : 0;
              std::vector<uint8_t> plane(src.Block(1).begin() + off, src.Block(1).end());
              got = dst.Block(1)[size_t(cy) * pitch + 2 * cx + off];
              want = ReferenceMean(plane, w, h, n, x, y, 1, 1, pitch, 2);
            } else {
              const int32_t pitch = (w + 1) / 2;
              got = dst.Block(p)[size_t(cy) * pitch + cx];
              want = ReferenceMean(src.Block(p), w, h, n, x, y, 1, 1, pitch, 1);
            }
            ASSERT_EQ(got, want) << "chroma " << p << " at " << cx << "," << cy;
          }
        }
    }
}

TEST(BoxBlur, FiveSixFiveFieldsAreBlurredAsBytes) {
  // A flat 5:6:5 word keeps its value for a window whose mean is exact (n = 5).
  TestImage src(0x15000454, 7, 5), dst(0x15000454, 7, 5);
  for (size_t i = 0; i < src.Block(0).size(); i += 2) {
    src.Block(0)[i] = 0x5A;
    src.Block(0)[i + 1] = 0xA5;
  }
  ASSERT_EQ(ApplyOneWord(EffectBoxBlur, 2, dst, src), ImageEffectOk);
  EXPECT_EQ(dst.Block(0), src.Block(0));
}

TEST(BoxBlur, WindowsAreSizedAndLimited) {
  struct Case {
    int32_t radius;
    int32_t status;
    int32_t window;
  };
  // Radius 0 (and below) is the smallest window, 3; windows past 4103 would overflow the 32-bit sums.
  for (const Case c : {Case{0, ImageEffectOk, 3}, Case{-5, ImageEffectOk, 3}, Case{1, ImageEffectOk, 3},
                       Case{2051, ImageEffectOk, 4103}, Case{2052, ImageEffectBadArgument, 0},
                       Case{40000, ImageEffectBadArgument, 0}, Case{INT32_MAX, ImageEffectBadArgument, 0}}) {
    SCOPED_TRACE(c.radius);
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(0x16000777, 10, 4, EffectBoxBlur, &c.radius, 4, &e), c.status);
    if (e == nullptr) continue;
    EXPECT_EQ(e->slots[0]->params[0], c.window);
    EXPECT_EQ(e->slots[0]->table.size, 12u * 10 + 768);
    EXPECT_EQ(e->slots[0]->stages[0].rowsAbove, c.window);
    ImageEffectDestroy(e);
  }
}

}  // namespace

namespace {

using imagefx_test::ApplyOneWord;
using imagefx_test::TestImage;

TEST(OilPaint, WindowOfOneFlatAreasAndTies) {
  // n = 1 keeps every pixel; a flat area keeps its colour.
  TestImage src(0x16000777, 13, 9), dst(0x16000777, 13, 9);
  src.Fill(21);
  ASSERT_EQ(ApplyOneWord(EffectOilPaint, 1, dst, src), ImageEffectOk);
  EXPECT_TRUE(dst == src);
  std::fill(src.Block(0).begin(), src.Block(0).end(), 77);
  ASSERT_EQ(ApplyOneWord(EffectOilPaint, 5, dst, src), ImageEffectOk);
  EXPECT_TRUE(dst == src);
  // Two columns, n = 2 (window x - 1 .. x, y - 1 .. y): the right column's window holds two samples
  // of each class, and the tie goes to the sample counted last, the right column's own.
  for (bool blackLeft : {true, false}) {
    TestImage two(0x16001777, 2, 4), out(0x16001777, 2, 4);
    for (size_t i = 0; i < two.Block(0).size(); ++i)
      two.Block(0)[i] = ((i / 3) % 2 == 0) == blackLeft ? 0 : 255;
    ASSERT_EQ(ApplyOneWord(EffectOilPaint, 2, out, two), ImageEffectOk);
    for (int32_t y = 0; y < 4; ++y) {
      EXPECT_EQ(out.Block(0)[size_t(y) * 6], blackLeft ? 0 : 255) << y;
      EXPECT_EQ(out.Block(0)[size_t(y) * 6 + 3], blackLeft ? 255 : 0) << y;
    }
  }
}

// Every output colour is the colour of a pixel inside its window (rows reflected at the edges,
// columns clamped; even windows reach one more row and column up and left).
TEST(OilPaint, ColoursComeFromTheWindow) {
  for (int32_t n : {3, 4, 7}) {
    SCOPED_TRACE(n);
    const int32_t w = 17, h = 12, e = n >> 1;
    TestImage src(0x16000777, w, h), dst(0x16000777, w, h);
    src.Fill(uint32_t(n));
    ASSERT_EQ(ApplyOneWord(EffectOilPaint, n, dst, src), ImageEffectOk);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* got = dst.Block(0).data() + (size_t(y) * w + x) * 3;
        bool found = false;
        for (int32_t j = y - e; j < y - e + n && !found; ++j) {
          int32_t row = j < 0 ? -j : j;
          if (row > h - 1) row = 2 * h - row - 2;
          for (int32_t c = x - e; c < x - e + n && !found; ++c) {
            const uint8_t* p = src.Block(0).data() + (size_t(row) * w + std::clamp(c, 0, w - 1)) * 3;
            found = std::equal(p, p + 3, got);
          }
        }
        ASSERT_TRUE(found) << x << "," << y;
      }
  }
}

TEST(OilPaint, WindowIsClampedAndOnlyPackedRgbIsTaken) {
  ImageEffect* e = nullptr;
  const int32_t big = 80, zero = 0;
  ASSERT_EQ(imagefx_test::CreateOne(0x16000777, 10, 10, EffectOilPaint, &big, 4, &e), ImageEffectOk);
  EXPECT_EQ(e->slots[0]->params[0], 50);
  EXPECT_EQ(e->slots[0]->secondBlockBytes, 101u * (3 * 10 + 8) + 128);
  ImageEffectDestroy(e);
  ASSERT_EQ(imagefx_test::CreateOne(0x16000777, 10, 10, EffectOilPaint, &zero, 4, &e), ImageEffectOk);
  EXPECT_EQ(e->slots[0]->params[0], 1);
  ImageEffectDestroy(e);
  EXPECT_EQ(imagefx_test::CreateOne(0x50000811, 10, 10, EffectOilPaint, &big, 4, &e), ImageEffectUnsupported);
}

}  // namespace

namespace {

using imagefx_test::ApplyInBands;
using imagefx_test::ApplyWhole;
using imagefx_test::CreateOne;
using imagefx_test::TestImage;

// Focus blur parameter words: angle, shape, method, saturation, curve, half width, transition,
// radius, centre x, centre y.
struct Focus {
  int32_t angle = 0, shape = 1, method = 0, saturation = 0, curve = 0, halfWidth = 0, transition = 0,
          radius = 1, cx = -100, cy = -100;
};

int32_t ApplyFocus(const Focus& f, TestImage& dst, TestImage& src, int32_t bandRows = 0) {
  ImageEffect* e = nullptr;
  int32_t status = CreateOne(src.Format(), src.Width(), src.Height(), EffectFocusBlur, &f, 40, &e);
  if (status != ImageEffectOk) return status;
  status = bandRows > 0 ? ApplyInBands(e, dst, src, bandRows) : ApplyWhole(e, dst, src);
  ImageEffectDestroy(e);
  return status;
}

// Grey pixels (R = G = B) pass the colour step unchanged at saturation 0 and curve 0.
void MakeGrey(TestImage& image) {
  std::vector<uint8_t>& b = image.Block(0);
  for (size_t i = 0; i + 2 < b.size(); i += 3) b[i + 1] = b[i + 2] = b[i];
}

const uint32_t kFocusFormats[] = {0x16000777, 0x16001777, 0x50000811, 0x70000002};

TEST(FocusBlur, WeightsAreQuoted) {
  struct Case {
    int32_t g;
    std::vector<uint32_t> weights;
    uint32_t total;
  };
  const Case cases[] = {{0, {1}, 1},
                        {2, {1, 1, 2, 1, 1}, 6},
                        {4, {1, 1, 2, 2, 4, 2, 2, 1, 1}, 16},
                        {16, {}, 136},
                        {100, {}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.g);
    uint32_t total = 0;
    for (int32_t k = -c.g; k <= c.g; ++k) {
      total += FocusBlurWeight(c.g, k);
      if (!c.weights.empty()) {
        EXPECT_EQ(FocusBlurWeight(c.g, k), c.weights[size_t(k + c.g)]) << k;
      }
    }
    if (c.total != 0) {
      EXPECT_EQ(total, c.total);
    }
  }
  EXPECT_EQ(FocusBlurWeight(16, 0), 16u);
  EXPECT_EQ(FocusBlurWeight(100, 0), 1u << 20);
}

TEST(FocusBlur, FlatWhiteThroughTheBoxMeanIsQuoted) {
  // 2^25 / a² rounded mostly rounds down: a window of 255s reads 254 for a = 3, 5, 7, 9, 21.
  const std::pair<int32_t, uint8_t> cases[] = {{1, 255}, {3, 254},  {5, 254},  {7, 254},
                                               {9, 254}, {21, 254}, {51, 255}, {201, 255}};
  for (uint32_t format : kFocusFormats)
    for (const auto& [a, expected] : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " a " << a);
      TestImage src(format, 9, 6), dst(format, 9, 6);
      for (int b = 0; b < 3; ++b) std::fill(src.Block(b).begin(), src.Block(b).end(), 255);
      Focus f;
      f.radius = a / 2;
      ASSERT_EQ(ApplyFocus(f, dst, src), ImageEffectOk);
      for (uint8_t v : dst.Block(0)) ASSERT_EQ(v, expected);
    }
}

// The weighted mean against its plain definition: rows first, then columns, each with edge samples
// repeated and the quotient rounded down (grey pixels, every position blurred).
TEST(FocusBlur, WeightedMeanEqualsTheSeparableDefinition) {
  const int32_t w = 19, h = 14;
  for (int32_t g : {0, 2, 5})
    for (uint32_t format : kFocusFormats) {
      SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " g " << g);
      TestImage src(format, w, h), dst(format, w, h);
      src.Fill(uint32_t(g) * 7 + format);
      const bool packed = format == 0x16000777 || format == 0x16001777;
      if (packed) MakeGrey(src);
      Focus f;
      f.method = 1;
      f.radius = g;
      ASSERT_EQ(ApplyFocus(f, dst, src), ImageEffectOk);
      const int32_t step = packed ? 3 : 1;
      auto at = [&](const std::vector<uint8_t>& b, int32_t x, int32_t y) {
        return uint64_t{b[(size_t(y) * w + x) * step]};
      };
      uint64_t total = 0;
      for (int32_t k = -g; k <= g; ++k) total += FocusBlurWeight(g, k);
      std::vector<uint8_t> rows(size_t(w) * h * step);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          uint64_t s = 0;
          for (int32_t k = -g; k <= g; ++k)
            s += FocusBlurWeight(g, k) * at(src.Block(0), std::clamp(x + k, 0, w - 1), y);
          rows[(size_t(y) * w + x) * step] = uint8_t(s / total);
        }
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          uint64_t s = 0;
          for (int32_t k = -g; k <= g; ++k)
            s += FocusBlurWeight(g, k) * at(rows, x, std::clamp(y + k, 0, h - 1));
          ASSERT_EQ(at(dst.Block(0), x, y), s / total) << x << "," << y;
        }
    }
}

// A band at angle 0 keeps the rows within its half width (here 3) of the centre and blurs the
// rest; at 90 degrees the same holds for columns. Rows next to an edge depend on its rounding and
// are not looked at.
TEST(FocusBlur, BandKeepsItsRowsOrColumns) {
  const int32_t w = 23, h = 21, cx = 11, cy = 10;
  for (int32_t method : {0, 1})
    for (int32_t angle : {0, 90, 180, -270}) {
      SCOPED_TRACE(testing::Message() << "method " << method << " angle " << angle);
      TestImage src(0x16000777, w, h), band(0x16000777, w, h), blur(0x16000777, w, h);
      src.Fill(uint32_t(angle + 400 * method));
      MakeGrey(src);
      Focus f;
      f.method = method;
      f.radius = 2;
      ASSERT_EQ(ApplyFocus(f, blur, src), ImageEffectOk);
      f.shape = 0;
      f.angle = angle;
      f.halfWidth = 3;
      f.cx = cx;
      f.cy = cy;
      ASSERT_EQ(ApplyFocus(f, band, src), ImageEffectOk);
      const bool rows = angle % 180 == 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const int32_t d = std::abs(rows ? y - cy : x - cx);
          const size_t i = (size_t(y) * w + x) * 3;
          if (d <= 2) {
            ASSERT_EQ(band.Block(0)[i], src.Block(0)[i]) << x << "," << y;
          }
          if (d >= 5) {
            ASSERT_EQ(band.Block(0)[i], blur.Block(0)[i]) << x << "," << y;
          }
        }
    }
}

// With radius 0 there is nothing to blur: box, weighted and an all-sharp disc give the same image
// (the source through the colour step); with saturation and curve 0 grey pixels stay as they are,
// and a saturation stretches colours apart.
TEST(FocusBlur, RadiusZeroIsTheColourStepAlone) {
  const int32_t w = 15, h = 11;
  for (uint32_t format : kFocusFormats) {
    SCOPED_TRACE(testing::Message() << std::hex << format);
    TestImage src(format, w, h), box(format, w, h), weighted(format, w, h), sharp(format, w, h);
    src.Fill(format);
    Focus f;
    f.radius = 0;
    f.saturation = 40;
    f.curve = 30;
    ASSERT_EQ(ApplyFocus(f, box, src), ImageEffectOk);
    f.method = 1;
    ASSERT_EQ(ApplyFocus(f, weighted, src), ImageEffectOk);
    f.method = 0;
    f.radius = 3;
    f.halfWidth = 1000;
    f.cx = f.cy = 5;
    ASSERT_EQ(ApplyFocus(f, sharp, src), ImageEffectOk);
    EXPECT_TRUE(box == weighted);
    EXPECT_TRUE(box == sharp);
  }
  TestImage grey(0x16000777, 4, 2), out(0x16000777, 4, 2);
  grey.Fill(5);
  MakeGrey(grey);
  Focus f;
  f.radius = 0;
  ASSERT_EQ(ApplyFocus(f, out, grey), ImageEffectOk);
  EXPECT_TRUE(out == grey);
  // (200, 100, 100) in B, G, R order: 100, 100, 200. Saturation 50 moves red and green apart.
  TestImage reddish(0x16000777, 1, 1), more(0x16000777, 1, 1);
  reddish.Block(0) = {100, 100, 200};
  f.saturation = 50;
  ASSERT_EQ(ApplyFocus(f, more, reddish), ImageEffectOk);
  EXPECT_GT(int(more.Block(0)[2]) - int(more.Block(0)[1]), 100);
}

// In the transition zone every box-mean value lies between the source and the blur, and the
// result does not depend on how the image is cut into bands (both methods, every layout).
TEST(FocusBlur, TransitionMixesAndBandsAgree) {
  const int32_t w = 29, h = 25;
  for (uint32_t format : kFocusFormats)
    for (int32_t method : {0, 1})
      for (int32_t shape : {0, 1}) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << format << std::dec << " method " << method << " shape " << shape);
        TestImage src(format, w, h), whole(format, w, h), blur(format, w, h);
        src.Fill(format + uint32_t(method));
        const bool packed = format == 0x16000777 || format == 0x16001777;
        if (packed) MakeGrey(src);
        Focus f;
        f.method = method;
        f.radius = 2;
        ASSERT_EQ(ApplyFocus(f, blur, src), ImageEffectOk);
        f.shape = shape;
        f.angle = 35;
        f.halfWidth = 4;
        f.transition = 6;
        f.cx = 13;
        f.cy = 11;
        f.saturation = shape * 30;
        ASSERT_EQ(ApplyFocus(f, whole, src), ImageEffectOk);
        // (The weighted method's rows copy the sharp zone before the columns are blurred, so its
        // blur near the zone is not the whole image's.)
        if (f.saturation == 0 && method == 0)
          for (size_t i = 0; i < src.Block(0).size(); ++i) {
            const int lo = std::min(src.Block(0)[i], blur.Block(0)[i]),
                      hi = std::max(src.Block(0)[i], blur.Block(0)[i]);
            ASSERT_GE(whole.Block(0)[i], lo) << i;
            ASSERT_LE(whole.Block(0)[i], hi) << i;
          }
        for (int32_t rows : {1, 7, 64}) {
          SCOPED_TRACE(rows);
          TestImage banded(format, w, h);
          ASSERT_EQ(ApplyFocus(f, banded, src, rows), ImageEffectOk);
          EXPECT_TRUE(banded == whole);
        }
      }
}

TEST(FocusBlur, RefusesWhatItCannotCompute) {
  struct Case {
    const char* name;
    uint32_t format;
    Focus f;
    int32_t status;
  };
  auto with = [](auto set) {
    Focus f;
    set(f);
    return f;
  };
  const Case cases[] = {
      {"shape 2", 0x16000777, with([](Focus& f) { f.shape = 2; }), ImageEffectBadArgument},
      {"method 2", 0x16000777, with([](Focus& f) { f.method = 2; }), ImageEffectBadArgument},
      {"transition -1", 0x16000777, with([](Focus& f) { f.transition = -1; }), ImageEffectBadArgument},
      {"radius -1", 0x16000777, with([](Focus& f) { f.radius = -1; }), ImageEffectBadArgument},
      {"box radius 2051", 0x16000777, with([](Focus& f) { f.radius = 2051; }), ImageEffectOk},
      {"box radius 2052", 0x16000777, with([](Focus& f) { f.radius = 2052; }), ImageEffectBadArgument},
      {"weighted radius 124", 0x16000777, with([](Focus& f) { f.method = 1, f.radius = 124; }),
       ImageEffectOk},
      {"weighted radius 125", 0x16000777, with([](Focus& f) { f.method = 1, f.radius = 125; }),
       ImageEffectBadArgument},
      {"disc past 46340", 0x16000777, with([](Focus& f) { f.halfWidth = 46000, f.transition = 400; }),
       ImageEffectBadArgument},
      {"saturation -1", 0x16000777, with([](Focus& f) { f.saturation = -1; }), ImageEffectUnsupported},
      {"32-bit pixels", 0x37000777, Focus{}, ImageEffectUnsupported},
      {"CbCr pairs", 0x70000003, Focus{}, ImageEffectUnsupported},
      {"band of width 0", 0x50000811, with([](Focus& f) { f.shape = 0, f.halfWidth = 0; }), ImageEffectOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageEffect* e = nullptr;
    EXPECT_EQ(CreateOne(c.format, 12, 9, EffectFocusBlur, &c.f, 40, &e), c.status);
    if (e != nullptr) {
      EXPECT_EQ(e->slots[0]->params[7], 2 * c.f.radius + 1);
      ImageEffectDestroy(e);
    }
  }
}

}  // namespace

namespace {

using imagefx_test::ApplyWhole;
using imagefx_test::CreateOne;
using imagefx_test::TestImage;

// An object as create leaves it before the set-up, for the set-ups whose kernels are not linked in
// every build; freed with its block.
struct BareObject {
  ImageEffectObject o{};
  BareObject(uint32_t format, int32_t w, int32_t h, std::initializer_list<int32_t> words) {
    EXPECT_EQ(DecodeEffectFormat(format, &o), ImageEffectOk);
    o.targetWidth = o.sourceWidth = w;
    o.targetHeight = o.sourceHeight = h;
    o.rgbToYuv = kEffectRgbToYuv;
    int32_t i = 0;
    for (int32_t v : words) o.params[i++] = v;
  }
  ~BareObject() { CodecMemFree(nullptr, o.table.data); }
  const uint8_t* Table() const { return o.table.data; }
};

// Creates `id` with the words on one w x h image of `pixels` (24-bit unless `format` says otherwise),
// applies it and returns the image (empty on a failed status).
std::vector<uint8_t> Apply24(uint32_t id, std::vector<int32_t> words, int32_t w, int32_t h,
                             const std::vector<uint8_t>& pixels, int32_t* status = nullptr,
                             uint32_t format = 0x16000777) {
  TestImage src(format, w, h), dst(format, w, h);
  src.Block(0) = pixels;
  ImageEffect* e = nullptr;
  int32_t st = CreateOne(format, w, h, id, words.data(), int32_t(words.size() * 4), &e);
  if (st == ImageEffectOk) st = ApplyWhole(e, dst, src);
  ImageEffectDestroy(e);
  if (status != nullptr) *status = st;
  return st == ImageEffectOk ? dst.Block(0) : std::vector<uint8_t>{};
}

std::vector<uint8_t> Flat(int32_t w, int32_t h, uint8_t v) {
  return std::vector<uint8_t>(size_t(w) * h * 3, v);
}

TEST(PositionEffects, SetUpsStoreTheQuotedValues) {
  {  // Tile bevel: p0 = 1 is a tile of 2 with marks 2, 0, 2; 100-pixel tiles use shift 24.
    BareObject b(0x16000777, 8, 8, {1});
    ASSERT_EQ(SetupTileBevel(&b.o), ImageEffectOk);
    EXPECT_EQ(b.o.params[0], 2);
    EXPECT_EQ(std::vector<uint8_t>(b.Table(), b.Table() + 3), (std::vector<uint8_t>{2, 0, 2}));
    BareObject c(0x16000777, 8, 8, {100});
    ASSERT_EQ(SetupTileBevel(&c.o), ImageEffectOk);
    EXPECT_EQ(c.o.params[kTileShiftWord], 24);
    EXPECT_EQ(c.o.table.size, 869u);
  }
  for (const auto& [radius, shift] : {std::pair{40, 1}, std::pair{32, 0}, std::pair{0, 0}}) {
    BareObject b(0x16000777, 50, 50, {radius, 80, -5});
    ASSERT_EQ(SetupSpotlight(&b.o), ImageEffectOk);
    EXPECT_EQ(b.o.params[kSpotlightShiftWord], shift) << radius;
    EXPECT_EQ(b.o.params[1], 50);
    EXPECT_EQ(b.o.params[2], 0);
  }
  for (const auto& [offset, stored] : {std::pair{20, 20}, std::pair{-10, 2}, std::pair{INT32_MAX, 20}}) {
    BareObject b(0x16000777, 10, 4, {1, offset});
    ASSERT_EQ(SetupLocalWindow(&b.o), ImageEffectOk);
    EXPECT_EQ(b.o.params[0], 2);
    EXPECT_EQ(b.o.params[1], stored);
    EXPECT_EQ(b.o.table.size, 768u + 40);
  }
  {  // Mosaic s = 8 on a 100-pixel row: 13 words of 0xFF; s = 0 has no blocks.
    BareObject b(0x16000777, 100, 4, {8});
    ASSERT_EQ(SetupBlockCache(&b.o), ImageEffectOk);
    ASSERT_EQ(b.o.table.size, 52u);
    EXPECT_TRUE(std::all_of(b.Table(), b.Table() + 52, [](uint8_t v) { return v == 0xFF; }));
    BareObject z(0x16000777, 100, 4, {0});
    EXPECT_EQ(SetupBlockCache(&z.o), ImageEffectBadArgument);
  }
  {  // Vignette on a square image: the centre entry holds 204 in both halves.
    BareObject b(0x16000777, 40, 40, {});
    ASSERT_EQ(SetupVignette(&b.o), ImageEffectOk);
    uint32_t centre;
    std::memcpy(&centre, b.Table() + 4 * 20, 4);
    EXPECT_EQ(centre & 0xFFFF, 204u);
    EXPECT_EQ(centre >> 16, 204u);
  }
  {  // Diagonal relief: gamma tables trunc(255 (i / 255)^g) after a 3 W work row.
    BareObject b(0x16000777, 10, 4, {300});
    ASSERT_EQ(SetupDiagonalRelief(&b.o), ImageEffectOk);
    EXPECT_EQ(b.o.params[0], 255);
    EXPECT_EQ(b.o.table.size, 30u + 1792);
    EXPECT_EQ(b.Table()[30 + 768 + 128], uint8_t(255 * std::pow(128 / 255.0, 1.49)));
    EXPECT_EQ(b.Table()[30 + 1536 + 255], 255);
    BareObject g(0x64000000, 10, 4, {3});
    EXPECT_EQ(SetupDiagonalRelief(&g.o), ImageEffectUnsupported);
  }
  {  // Radial remap at strength 0: every scale is 1.0 in both modes; a side of 1 is refused.
    for (int32_t mode : {0, 1}) {
      BareObject b(0x16000777, 30, 20, {mode, -5});
      ASSERT_EQ(SetupRadialRemap(&b.o), ImageEffectOk);
      const auto* t = reinterpret_cast<const int32_t*>(b.Table());
      EXPECT_TRUE(std::all_of(t, t + 1024, [](int32_t v) { return v == 16384; })) << mode;
    }
    BareObject one(0x16000777, 1, 20, {0, 50});
    EXPECT_EQ(SetupRadialRemap(&one.o), ImageEffectBadArgument);
  }
}

TEST(PositionEffects, TrianglePatternAndLooks) {
  struct Tri {
    std::initializer_list<int32_t> words;
    int32_t status;
  };
  // angle, radius, mode, centre x, centre y on 40 x 30.
  for (const Tri& t :
       {Tri{{250, 10, 0, 20, 15}, ImageEffectOk}, Tri{{-10, 0, 2, 20, 15}, ImageEffectOk},
        Tri{{0, 10, 0, 40, 15}, ImageEffectBadArgument}, Tri{{0, 25, 0, 20, 15}, ImageEffectBadArgument},
        Tri{{0, 5, 3, 20, 15}, ImageEffectUnsupported}}) {
    BareObject b(0x16000777, 40, 30, t.words);
    EXPECT_EQ(SetupTrianglePattern(&b.o), t.status) << b.o.params[0] << " " << b.o.params[1];
    if (t.status != ImageEffectOk) continue;
    // f = 3r / 2, e = 3f / sqrt(3); modes 0 and 2 on packed RGB take 3 and 9 copies of f e.
    const int32_t r = b.o.params[1], f = 3 * r / 2, e = int32_t(3.0 * f / std::sqrt(3.0));
    EXPECT_EQ(b.o.table.size, uint32_t(f * e * (b.o.params[2] == 2 ? 9 : 3) + 256));
    EXPECT_EQ(b.Table()[255], 255);
    EXPECT_EQ(b.Table()[b.o.params[2] == 2 ? 49 : 19], 0);
  }
  {  // Matte: the table never reaches the spline's end points (27 and 232).
    BareObject m(0x16000777, 8, 8, {0});
    ASSERT_EQ(SetupMatteLook(&m.o), ImageEffectOk);
    EXPECT_GT(m.Table()[768], 27);
    EXPECT_LT(m.Table()[768 + 255], 232);
    EXPECT_TRUE(std::is_sorted(m.Table() + 768, m.Table() + 1024));
  }
  {  // Lifted contrast: black is lifted to dark grey before the contrast step.
    BareObject l(0x16000777, 8, 8, {0});
    ASSERT_EQ(SetupLiftedContrastLook(&l.o), ImageEffectOk);
    EXPECT_GT(l.Table()[768], 0);
    EXPECT_LT(l.Table()[768], 20);
    EXPECT_EQ(l.o.table.size, 1024u);
  }
  {  // Green lift with vignette rows: 0 at the centre, 256 one radius away (rows, then columns).
    BareObject g(0x16000777, 30, 20, {1, 10, 5, 8, 4});
    ASSERT_EQ(SetupGreenLiftLook(&g.o), ImageEffectOk);
    ASSERT_EQ(g.o.table.size, 1536u + 4 * 50);
    const auto* rows = reinterpret_cast<const int32_t*>(g.Table() + 1536);
    EXPECT_EQ(rows[5], 0);
    EXPECT_EQ(rows[9], 256);
    EXPECT_EQ(rows[20 + 10], 0);
    EXPECT_EQ(rows[20 + 18], 256);
    EXPECT_EQ(g.Table()[768 + 255], 255);
    // A centre far outside the image with a radius of 1: the largest entries, no overflow.
    BareObject far(0x16000777, 30, 20, {1, INT32_MAX, INT32_MIN, 1, -1});
    ASSERT_EQ(SetupGreenLiftLook(&far.o), ImageEffectOk);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(far.Table() + 1536)[0], INT32_MAX);
    for (const auto& words : {std::initializer_list<int32_t>{2}, {1, 10, 5, 0, 4}}) {
      BareObject bad(0x16000777, 30, 20, words);
      EXPECT_EQ(SetupGreenLiftLook(&bad.o), ImageEffectBadArgument);
    }
  }
}

TEST(PositionEffects, PixelsAsQuoted) {
  {  // Tile bevel n = 4 over flat 128.
    const std::vector<uint8_t> out = Apply24(EffectTileBevel, {4}, 8, 8, Flat(8, 8, 128));
    ASSERT_FALSE(out.empty());
    auto at = [&](int32_t x, int32_t y) { return out[(size_t(y) * 8 + x) * 3]; };
    EXPECT_EQ(at(2, 1), 128 - 92);
    EXPECT_EQ(at(1, 2), 128 + 92);
    EXPECT_EQ(at(3, 3), 128 + 92);
    EXPECT_EQ(at(6, 5), 128 - 92);
    EXPECT_EQ(at(2, 2), 128);
    for (int32_t i = 0; i < 8; ++i) EXPECT_TRUE(at(i, 0) == 128 && at(0, i) == 128 && at(i, 4) == 128);
  }
  {  // Spotlight: its centre on 200 gives 255, far outside 62.
    const std::vector<uint8_t> out = Apply24(EffectSpotlight, {5, 2, 2}, 30, 5, Flat(30, 5, 200));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[(2 * 30 + 2) * 3], 255);
    EXPECT_EQ(out[(2 * 30 + 29) * 3], 62);
  }
  {  // Radial desaturation, radius 8 about (10, 2): inside half the radius the colour stays, beyond the
     // radius every channel is the largest, in between it fades; grey stays grey everywhere.
    std::vector<uint8_t> in = Flat(30, 5, 0);
    for (size_t i = 0; i < in.size(); i += 3) in[i] = 40, in[i + 1] = 90, in[i + 2] = 200;
    const std::vector<uint8_t> out = Apply24(EffectRadialDesaturate, {8, 10, 2}, 30, 5, in);
    ASSERT_FALSE(out.empty());
    auto at = [&](int32_t x, int32_t c) { return out[(2 * 30 + size_t(x)) * 3 + c]; };
    EXPECT_EQ(at(10, 0), 40);
    EXPECT_EQ(at(13, 1), 90);  // d2 = 9 < 64 / 4
    EXPECT_EQ(at(25, 0), 200);
    EXPECT_EQ(at(25, 1), 200);
    // d2 = 36: K = trunc(87381.33 / 64 * 1024) = 1398101, e = ((K * 36) >> 10) - 21845 = 27306.
    EXPECT_EQ(at(16, 0), (40 * 65536 + 160 * 27306) >> 16);
    EXPECT_EQ(at(16, 1), (90 * 65536 + 110 * 27306) >> 16);
    EXPECT_EQ(at(16, 2), 200);
    const std::vector<uint8_t> grey = Apply24(EffectRadialDesaturate, {8, 10, 2}, 30, 5, Flat(30, 5, 77));
    EXPECT_EQ(grey, Flat(30, 5, 77));
    // Centre beyond the image is clamped to it, a radius below 1 taken as 1.
    EXPECT_FALSE(Apply24(EffectRadialDesaturate, {0, 500, -9}, 30, 5, in).empty());
  }
  {  // Local threshold: every key of 55 or less is dark, brighter flat areas are light.
    std::vector<uint8_t> in = Flat(12, 6, 56);
    for (size_t i = 0; i < 18; ++i) in[i] = 55;
    const std::vector<uint8_t> out = Apply24(EffectAdaptiveThreshold, {2, 0}, 12, 6, in);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3 * 5], 0);
    EXPECT_EQ(out[3 * 6], 255);
  }
  {  // Mosaic n = 2 by the row stage (32-bit pixels, which no cell-average kernel takes) repeats the
     // top-left pixel of each 2 x 2 block.
    TestImage src(0x37001777, 6, 4);
    src.Fill(9);
    const std::vector<uint8_t> out = Apply24(EffectMosaic, {2}, 6, 4, src.Block(0), nullptr, 0x37001777);
    ASSERT_FALSE(out.empty());
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x)
        for (int32_t c = 0; c < 3; ++c)
          ASSERT_EQ(out[(size_t(y) * 6 + x) * 4 + c], src.Block(0)[(size_t(y & ~1) * 6 + (x & ~1)) * 4 + c]);
  }
  {  // Despeckle: an isolated bright pixel takes the field's value; beside a step of 32 pixels are
     // kept, beside a step of 31 averaged.
    std::vector<uint8_t> in = Flat(5, 5, 100);
    for (int c = 0; c < 3; ++c) in[(2 * 5 + 2) * 3 + c] = 250;
    EXPECT_EQ(Apply24(EffectDespeckle, {}, 5, 5, in)[(2 * 5 + 2) * 3], 100);
    for (int32_t step : {31, 32}) {
      std::vector<uint8_t> two = Flat(6, 4, 100);
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 3; x < 6; ++x)
          for (int c = 0; c < 3; ++c) two[(size_t(y) * 6 + x) * 3 + c] = uint8_t(100 + step);
      const std::vector<uint8_t> out = Apply24(EffectDespeckle, {}, 6, 4, two);
      EXPECT_EQ(out[(6 + 2) * 3], step == 32 ? 100 : (5 * 100 + 3 * (100 + step)) >> 3) << step;
    }
  }
  {  // Radial soften keeps the middle (within 68 % of the radius) and blurs the outer ring.
    TestImage src(0x16000777, 41, 3);
    src.Fill(4);
    const std::vector<uint8_t> out = Apply24(EffectRadialSoften, {20, 20, 1}, 41, 3, src.Block(0));
    ASSERT_FALSE(out.empty());
    for (int32_t x = 7; x <= 33; ++x) ASSERT_EQ(out[(41 + x) * 3], src.Block(0)[(41 + x) * 3]) << x;
    uint32_t sum = 0;
    for (int32_t x = 36; x <= 40; ++x) sum += src.Block(0)[(41 + std::min(x, 40)) * 3];
    sum += 4 * src.Block(0)[(41 + 40) * 3];
    EXPECT_EQ(out[(41 + 40) * 3], (sum * 7281) >> 16);
  }
  {  // Radial remap at strength 0 changes nothing; at 100 the middle is magnified.
    TestImage src(0x16000777, 30, 20);
    src.Fill(6);
    EXPECT_EQ(Apply24(EffectRadialRemap, {1, 0}, 30, 20, src.Block(0)), src.Block(0));
    EXPECT_NE(Apply24(EffectRadialRemap, {1, 100}, 30, 20, src.Block(0)), src.Block(0));
  }
  {  // Vignette: the centre of a flat 100 square brightens by (100 (409 - 256)) >> 8, corners darken.
    const std::vector<uint8_t> out = Apply24(EffectVignette, {}, 40, 40, Flat(40, 40, 100));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[(20 * 40 + 20) * 3], 100 + ((100 * (408 - 256)) >> 8));
    EXPECT_LT(out[0], 100);
  }
}

// Both remap modes and the mosaic's odd block sizes are the same image whole and in bands (the
// property test runs one parameter set per effect).
TEST(PositionEffects, MoreParametersInBands) {
  struct Case {
    uint32_t id;
    std::vector<int32_t> words;
  };
  const Case cases[] = {{EffectRadialRemap, {1, 100}}, {EffectRadialRemap, {0, 100}},
                        {EffectMosaic, {5}},           {EffectMosaic, {1}},
                        {EffectTileBevel, {7}},        {EffectSpotlight, {30, 5, 40}}};
  for (uint32_t format : {0x16000777u, 0x37000777u, 0x50000811u, 0x70000002u, 0x64000000u})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << std::hex << c.id << " on " << format << std::dec << " " << c.words[0]);
      const int32_t w = 45, h = 70;
      ImageEffect* e = nullptr;
      const int32_t status = CreateOne(format, w, h, c.id, c.words.data(), int32_t(c.words.size() * 4), &e);
      if (status == ImageEffectUnsupported) continue;
      ASSERT_EQ(status, ImageEffectOk);
      TestImage src(format, w, h), whole(format, w, h), banded(format, w, h);
      src.Fill(c.id + format);
      ASSERT_EQ(ApplyWhole(e, whole, src), ImageEffectOk);
      ASSERT_EQ(imagefx_test::ApplyInBands(e, banded, src, 5), ImageEffectOk);
      EXPECT_TRUE(banded == whole);
      ImageEffectDestroy(e);
    }
}

}  // namespace
