// Neighbourhood effects: the box blur's quoted means, its window sums against a plain n x n sum on
// every layout its kernels serve, and the windows it refuses.

#include <gtest/gtest.h>

#include <algorithm>

#include "imagefx/EffectIds.h"
#include "imagefx/EffectObject.h"
#include "imagefx/FocusBlur.h"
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
  const int32_t w = 23, h = 17;
  for (int32_t n : {3, 5, 9})
    for (uint32_t format : {0x16000777u, 0x16001777u, 0x50000811u, 0x70000002u}) {
      SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " n " << n);
      TestImage src(format, w, h), dst(format, w, h);
      src.Fill(n * 31 + format);
      ASSERT_EQ(ApplyOneWord(EffectBoxBlur, (n - 1) / 2, dst, src), ImageEffectOk);
      if (format == 0x16000777u || format == 0x16001777u) {
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < 3; ++c)
              ASSERT_EQ(dst.Block(0)[size_t(y) * w * 3 + x * 3 + c],
                        ReferenceMean(std::vector<uint8_t>(src.Block(0).begin() + c, src.Block(0).end()), w,
                                      h, n, x, y, 0, 0, w * 3, 3))
                  << x << "," << y << " channel " << c;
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
      if (!c.weights.empty()) EXPECT_EQ(FocusBlurWeight(c.g, k), c.weights[size_t(k + c.g)]) << k;
    }
    if (c.total != 0) EXPECT_EQ(total, c.total);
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
          if (d <= 2) ASSERT_EQ(band.Block(0)[i], src.Block(0)[i]) << x << "," << y;
          if (d >= 5) ASSERT_EQ(band.Block(0)[i], blur.Block(0)[i]) << x << "," << y;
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
