// Colour-table effects: white balance from colour temperature, the largest-channel curve, green
// monochrome, sepia and the fire ramp. The quoted tables and pixels, and each kernel against its
// per-pixel rule on the formats the kernel serves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imagefx/ColorAccent.h"
#include "imagefx/ColorTablePixels.h"
#include "imagefx/EffectIds.h"
#include "imagefx/EffectObject.h"
#include "imagefx/EffectRowStage.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/ToneSliders.h"
#include "imagefx/WhiteBalance.h"
#include "imagefx/kernels/KernelDispatch.h"
#include "imagefx/tests/TestImage.h"

namespace {

using imagefx_test::ApplyWhole;
using imagefx_test::CreateOne;
using imagefx_test::TestImage;

// Row-pointer arrays over a test image's planes (chroma rows by chroma row).
struct RowSet {
  std::vector<uint8_t*> rows[3];
  ImageEffectRows set{};
  explicit RowSet(TestImage& image) {
    for (int p = 0; p < 3; ++p) {
      uint8_t* base = image.Plane(p);
      if (base == nullptr) continue;
      const int32_t n =
          p == 0 ? image.Height() : (image.Height() + image.ChromaYFactor() - 1) / image.ChromaYFactor();
      for (int32_t r = 0; r < n; ++r) rows[p].push_back(base + size_t(r) * image.Pitch(p));
      set.plane[p] = rows[p].data();
    }
  }
};

std::vector<uint8_t> OnePixel(uint32_t id, uint32_t format, const std::vector<uint8_t>& bytes,
                              const void* params = nullptr, int32_t size = 0) {
  TestImage src(format, 1, 1), dst(format, 1, 1);
  src.Block(0) = bytes;
  ImageEffect* e = nullptr;
  EXPECT_EQ(CreateOne(format, 1, 1, id, params, size, &e), ImageEffectOk);
  if (e == nullptr) return {};
  EXPECT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  ImageEffectDestroy(e);
  return dst.Block(0);
}

TEST(WhiteBalance, TemperatureToMatrix) {
  WhiteBalanceMatrix m;
  ASSERT_EQ(WhiteBalanceFromTemperature(5000, 10, &m), 0);
  const WhiteBalanceMatrix identity = {{1024, 0, 0, 0, 1024, 0, 0, 0, 1024, 255, 255, 255}};
  EXPECT_TRUE(std::equal(m.m, m.m + 12, identity.m));
  // 5000 K without tint is computed: near the identity, not it.
  ASSERT_EQ(WhiteBalanceFromTemperature(5000, 0, &m), 0);
  EXPECT_FALSE(std::equal(m.m, m.m + 12, identity.m));
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], identity.m[i], 100) << i;
  // The light's white (the caps) becomes white: every row applied to the caps gives about 1024.
  for (auto [kelvin, tint] :
       {std::pair{2850, 0}, std::pair{3800, 21}, std::pair{6500, 10}, std::pair{7500, 0}}) {
    SCOPED_TRACE(kelvin);
    ASSERT_EQ(WhiteBalanceFromTemperature(kelvin, tint, &m), 0);
    for (int i = 0; i < 3; ++i) {
      const int64_t row = (int64_t{m.m[3 * i]} * m.m[9] + int64_t{m.m[3 * i + 1]} * m.m[10] +
                           int64_t{m.m[3 * i + 2]} * m.m[11]) /
                          255;
      EXPECT_NEAR(row, 1024, 16) << i;
    }
    for (int k = 9; k < 12; ++k) EXPECT_TRUE(m.m[k] >= 0 && m.m[k] <= 255) << k;
  }
  // A warm light (2850 K): its white has little blue, which the blue row lifts.
  ASSERT_EQ(WhiteBalanceFromTemperature(2850, 0, &m), 0);
  EXPECT_GT(m.m[0], 2 * 1024);
  EXPECT_LT(m.m[9], m.m[11]);
  // A cool one (7500 K) the other way.
  ASSERT_EQ(WhiteBalanceFromTemperature(7500, 0, &m), 0);
  EXPECT_GT(m.m[8], m.m[0]);
  EXPECT_LT(m.m[11], m.m[9]);
  EXPECT_EQ(WhiteBalanceFromTemperature(0, 0, &m), 2);
}

TEST(WhiteBalance, ChromaticityFollowsThePlanckianLocus) {
  // Robertson's lines against the locus's published points, the table's end rows, and the tint
  // moving the white off the locus.
  struct Case {
    int32_t kelvin;
    double x, y;
  };
  for (const Case c : {Case{5000, 0.3451, 0.3516}, Case{6500, 0.3135, 0.3236}, Case{2850, 0.4479, 0.4075}}) {
    const Chromaticity xy = TemperatureToChromaticity(c.kelvin, 0);
    EXPECT_NEAR(xy.x, c.x, 0.0006) << c.kelvin;
    EXPECT_NEAR(xy.y, c.y, 0.0006) << c.kelvin;
  }
  auto uv = [](Chromaticity xy) {
    const double q = -2 * xy.x + 12 * xy.y + 3;
    return std::pair{4 * xy.x / q, 6 * xy.y / q};
  };
  // r = 10 is the second row exactly; r = 1 lies between the first two rows.
  auto [u10, v10] = uv(TemperatureToChromaticity(100000, 0));
  EXPECT_NEAR(u10, 0.18066, 1e-9);
  EXPECT_NEAR(v10, 0.26589, 1e-9);
  auto [u1, v1] = uv(TemperatureToChromaticity(1000000, 0));
  EXPECT_NEAR(u1, 0.9 * 0.18006 + 0.1 * 0.18066, 1e-9);
  EXPECT_NEAR(v1, 0.9 * 0.26352 + 0.1 * 0.26589, 1e-9);
  // Past 600 mireds the last two rows are extrapolated (w below 0).
  auto [u2, v2] = uv(TemperatureToChromaticity(1000, 0));
  EXPECT_GT(u2, 0.33724);
  EXPECT_GT(v2, 0.36051 - 0.001);
  // A positive tint moves the white towards green-free magenta: the same temperature, another point.
  const Chromaticity plain = TemperatureToChromaticity(5500, 0), tinted = TemperatureToChromaticity(5500, 30);
  EXPECT_GT(std::hypot(plain.x - tinted.x, plain.y - tinted.y), 0.002);
}

TEST(WhiteBalance, InvertRefusesASingularMatrix) {
  const Matrix3 singular = {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}};
  Matrix3 out = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
  EXPECT_FALSE(Invert3x3(singular, out));
  EXPECT_EQ(out[1][1], 7);
  const Matrix3 m = {{2, 0, 1}, {0, 1, 0}, {1, 0, 1}};
  ASSERT_TRUE(Invert3x3(m, out));
  EXPECT_NEAR(out[0][0], 1, 1e-12);
  EXPECT_NEAR(out[0][2], -1, 1e-12);
  EXPECT_NEAR(out[2][2], 2, 1e-12);
}

TEST(WhiteBalance, PresetsAndCaps) {
  const int32_t preset0[3] = {0, 0, 0}, preset9[3] = {9, 0, 0};
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16000777, 4, 4, EffectWhiteBalance, preset0, 12, &e), ImageEffectOk);
  const ImageEffectObject* o = e->slots[0];
  const int32_t identity[12] = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024, 255, 255, 255};
  EXPECT_TRUE(std::equal(o->colorMatrix, o->colorMatrix + 12, identity));
  ASSERT_EQ(o->table.size, 512u);
  // The decode-then-encode pass: black and white are kept, mid-grey comes back within a level.
  EXPECT_EQ(o->table.data[256 + o->table.data[0]], 0);
  EXPECT_EQ(o->table.data[256 + o->table.data[255]], 255);
  EXPECT_NEAR(o->table.data[256 + o->table.data[128]], 128, 1);
  ImageEffectDestroy(e);
  EXPECT_EQ(CreateOne(0x16000777, 4, 4, EffectWhiteBalance, preset9, 12, &e), ImageEffectUnsupported);
  EXPECT_EQ(CreateOne(0x50000811, 4, 4, EffectWhiteBalance, preset0, 12, &e), ImageEffectUnsupported);
  // Preset 1 clamps the temperature to 2000..12000 and the tint to -150..150.
  const int32_t cold[3] = {1, 500, -900}, clamped[3] = {8, 2000, -150};
  ImageEffect* a = nullptr;
  ImageEffect* b = nullptr;
  ASSERT_EQ(CreateOne(0x16000777, 4, 4, EffectWhiteBalance, cold, 12, &a), ImageEffectOk);
  ASSERT_EQ(CreateOne(0x16000777, 4, 4, EffectWhiteBalance, clamped, 12, &b), ImageEffectOk);
  EXPECT_TRUE(std::equal(a->slots[0]->colorMatrix, a->slots[0]->colorMatrix + 12, b->slots[0]->colorMatrix));
  ImageEffectDestroy(a);
  ImageEffectDestroy(b);
}

// A red cap below the decoded red: the blue and green rows read the cap, the red row the value.
TEST(WhiteBalance, RedCapAppliesToTheOtherRows) {
  const int32_t preset0[3] = {0, 0, 0};
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16000777, 1, 1, EffectWhiteBalance, preset0, 12, &e), ImageEffectOk);
  ImageEffectObject* o = e->slots[0];
  // Every output row takes half of red; red's cap is 10 (linear).
  const int32_t m[12] = {512, 0, 512, 0, 512, 512, 0, 0, 1024, 255, 255, 10};
  std::copy(m, m + 12, o->colorMatrix);
  TestImage src(0x16000777, 1, 1), dst(0x16000777, 1, 1);
  src.Block(0) = {0, 0, 255};  // blue, green, red
  ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  const uint8_t* encode = o->table.data + 256;
  EXPECT_EQ(dst.Block(0)[0], encode[5]);    // blue = (0 + 10 * 512) >> 10
  EXPECT_EQ(dst.Block(0)[1], encode[5]);    // green likewise
  EXPECT_EQ(dst.Block(0)[2], encode[255]);  // red uncapped
  // A row past 255 * 1024 gives 255, a negative one 0.
  const int32_t wide[12] = {3000, 0, 0, -3000, 0, 0, 0, 0, 1024, 255, 255, 255};
  std::copy(wide, wide + 12, o->colorMatrix);
  src.Block(0) = {200, 90, 90};
  ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  EXPECT_EQ(dst.Block(0)[0], 255);
  EXPECT_EQ(dst.Block(0)[1], 0);
  ImageEffectDestroy(e);
}

TEST(ColorTables, QuotedPixels) {
  std::vector<uint8_t> identityCurve(264), halfCurve(264);
  for (int32_t m = 0; m < 256; ++m) {
    identityCurve[8 + m] = uint8_t(m);
    halfCurve[8 + m] = uint8_t(m / 2);
  }
  struct Case {
    const char* what;
    uint32_t id, format;
    std::vector<uint8_t> in, out;
    const std::vector<uint8_t>* params;
  };
  const Case cases[] = {
      {"sepia grey 128", EffectSepia, 0x16001777, {128, 128, 128}, {147, 128, 99}, nullptr},
      {"sepia black", EffectSepia, 0x16001777, {0, 0, 0}, {38, 30, 0}, nullptr},
      {"sepia white (blue first)", EffectSepia, 0x16000777, {255, 255, 255}, {203, 225, 233}, nullptr},
      {"sepia lightness of (255, 1, 100)",
       EffectSepia,
       0x37001777,
       {255, 1, 100, 7},
       {147, 128, 99, 0},
       nullptr},
      {"fire white", EffectFireRamp, 0x16001777, {255, 255, 255}, {255, 255, 255}, nullptr},
      {"fire black", EffectFireRamp, 0x16001777, {0, 0, 0}, {0, 0, 0}, nullptr},
      {"fire red", EffectFireRamp, 0x16001777, {255, 0, 0}, {228, 0, 0}, nullptr},
      {"green monochrome black", EffectGreenMonochrome, 0x16000777, {0, 0, 0}, {0, 64, 0}, nullptr},
      {"green monochrome black, 32-bit",
       EffectGreenMonochrome,
       0x37000777,
       {0, 0, 0, 5},
       {0, 64, 0, 0},
       nullptr},
      {"max curve identity", EffectMaxChannelCurve, 0x16000777, {10, 99, 240}, {10, 99, 240}, &identityCurve},
      {"max curve black", EffectMaxChannelCurve, 0x16000777, {0, 0, 0}, {0, 0, 0}, &halfCurve},
      {"max curve grey", EffectMaxChannelCurve, 0x37001777, {77, 77, 77, 1}, {38, 38, 38, 0}, &halfCurve},
      {"max curve colour", EffectMaxChannelCurve, 0x16001777, {200, 100, 51}, {100, 50, 26}, &halfCurve},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OnePixel(c.id, c.format, c.in, c.params ? c.params->data() : nullptr, c.params ? 264 : 0),
              c.out);
  }
}

TEST(ColorTables, SepiaYuvTables) {
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x50000811, 4, 4, EffectSepia, nullptr, 0, &e), ImageEffectOk);
  const ImageEffectObject* o = e->slots[0];
  ASSERT_EQ(o->table.size, 2816u);
  const uint8_t* t = o->table.data;
  auto w = [&](int32_t at, int32_t i) { return t[at + 2 * i] | (t[at + 2 * i + 1] << 8); };
  EXPECT_EQ(w(0, 255), int(std::floor(255 * 60.928)));
  EXPECT_EQ(w(512, 100), int(std::floor(100 * 29.3504)));
  EXPECT_EQ(t[1024], 16);
  EXPECT_EQ(t[1024 + 255], 210);
  for (int i = 1; i < 256; ++i) ASSERT_LE(t[1024 + i] - t[1024 + i - 1], 1) << i;
  const uint8_t* y = t + 1280;
  const uint8_t* u = t + 1536;
  const uint8_t* v = t + 1792;
  EXPECT_EQ(y[0], 0);
  EXPECT_EQ(y[1], 0);
  EXPECT_EQ(y[2], 2);
  EXPECT_EQ(y[31], 45);
  EXPECT_EQ(y[255], 253);
  EXPECT_EQ(u[0], 128);
  EXPECT_EQ(u[31], 102);
  EXPECT_EQ(u[45], 107);
  EXPECT_EQ(u[120], 110);
  EXPECT_EQ(u[232], 117);
  EXPECT_EQ(u[255], 128);
  EXPECT_EQ(v[0], 128);
  EXPECT_EQ(v[30], 138);
  for (int i = 99; i <= 130; ++i) EXPECT_EQ(v[i], 140) << i;
  for (int i = 248; i <= 255; ++i) EXPECT_EQ(v[i], 128) << i;
  EXPECT_EQ(t[2048 + 256 + 77], 77);
  ImageEffectDestroy(e);
  EXPECT_EQ(CreateOne(0x64000000, 4, 4, EffectSepia, nullptr, 0, &e), ImageEffectUnsupported);
}

TEST(ColorTables, GreenMonochromeStaysInItsRanges) {
  for (uint32_t format : {0x16000777u, 0x37001777u, 0x15000454u}) {
    SCOPED_TRACE(format);
    TestImage src(format, 64, 8), dst(format, 64, 8);
    src.Fill(5);
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(format, 64, 8, EffectGreenMonochrome, nullptr, 0, &e), ImageEffectOk);
    EXPECT_EQ(e->slots[0]->table.data[768], 42);
    EXPECT_EQ(e->slots[0]->table.data[768 + 32], 103);
    ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
    ImageEffectDestroy(e);
    if (format == 0x15000454) continue;  // 5:6:5 drops the low bits
    const int32_t n = format == 0x37001777 ? 4 : 3;
    for (size_t i = 0; i < dst.Block(0).size(); i += n) {
      ASSERT_LE(dst.Block(0)[i], 46);
      ASSERT_LE(dst.Block(0)[i + 2], 46);
      ASSERT_GE(dst.Block(0)[i + 1], 64);
      ASSERT_LE(dst.Block(0)[i + 1], 125);
    }
  }
}

// Where a kernel serves a format, it writes what the per-pixel rule computes (bytes 0..2 of 32-bit
// pixels: the kernels leave the fourth byte).
TEST(ColorTables, KernelsEqualThePixelRule) {
  std::vector<uint8_t> curve(264);
  for (int32_t m = 0; m < 256; ++m) curve[8 + m] = uint8_t(255 - m / 3);
  const int32_t warm[3] = {5, 0, 0};
  struct Case {
    uint32_t id;
    const void* params;
    int32_t bytes;
  };
  const Case cases[] = {
      {EffectWhiteBalance, warm, 12}, {EffectMaxChannelCurve, curve.data(), 264}, {EffectSepia, nullptr, 0}};
  const uint32_t formats[] = {0x16000777, 0x16001777, 0x37000777, 0x37001777,
                              0x70000002, 0x70000003, 0x50000811, 0x50000810};
  int32_t served = 0;
  for (const Case& c : cases)
    for (uint32_t format : formats) {
      SCOPED_TRACE(testing::Message() << std::hex << c.id << " on " << format);
      const int32_t w = 23, h = 11;
      ImageEffect* e = nullptr;
      if (CreateOne(format, w, h, c.id, c.params, c.bytes, &e) != ImageEffectOk) continue;
      ImageEffectObject* o = e->slots[0];
      TestImage src(format, w, h), kernel(format, w, h), pixel(format, w, h);
      src.Fill(c.id + format);
      RowSet in(src), outKernel(kernel), outPixel(pixel);
      const ImageEffectRect r{3, 2, w - 1, h};
      if (ImageEffectDispatch(o, &r, &outKernel.set, &in.set, nullptr, nullptr) != ImageEffectOk) {
        // Sepia's 32-bit pixels are the one combination its kernels leave to the pixel rule.
        EXPECT_TRUE(c.id == EffectSepia && (format >> 24) == 0x37);
        ImageEffectDestroy(e);
        continue;
      }
      ++served;
      ASSERT_EQ(EffectPixelPath(o, &r, &outPixel.set, &in.set, nullptr, nullptr), ImageEffectOk);
      for (int b = 0; b < 3; ++b) {
        std::vector<uint8_t> a = kernel.Block(b), p = pixel.Block(b);
        if (b == 0 && (format >> 24) == 0x37)
          for (size_t i = 3; i < a.size(); i += 4) a[i] = p[i] = 0;
        EXPECT_EQ(a, p) << "block " << b;
      }
      ImageEffectDestroy(e);
    }
  EXPECT_EQ(served, 4 + 4 + 6);
}

// The level stretch's per-pixel rule (the row stage's path when no kernel serves a rectangle): red
// and green stretched from 10..200 over the whole range whatever the level word, blue kept; other
// classes copied.
TEST(ColorTables, LevelStretchPixelRule) {
  const int32_t values[][2] = {{0, 0}, {9, 0}, {10, 0}, {105, 127}, {199, 253}, {200, 255}, {201, 255}};
  for (const auto& v : values) EXPECT_EQ(LevelStretchValue(v[0]), v[1]) << v[0];
  for (uint32_t format : {0x16001777u, 0x70000002u}) {
    SCOPED_TRACE(testing::Message() << std::hex << format);
    const int32_t level = 80;
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(format, 4, 2, EffectLevelStretch, &level, 4, &e), ImageEffectOk);
    TestImage src(format, 4, 2), dst(format, 4, 2);
    src.Fill(3);
    if (format == 0x16001777) {
      const uint8_t rgb[4][3] = {{9, 105, 77}, {10, 200, 5}, {201, 199, 250}, {0, 100, 1}};
      for (int x = 0; x < 4; ++x) std::copy(rgb[x], rgb[x] + 3, src.Block(0).begin() + 3 * x);
    }
    RowSet in(src), out(dst);
    const ImageEffectRect r{0, 0, 4, 2};
    ASSERT_EQ(EffectPixelPath(e->slots[0], &r, &out.set, &in.set, nullptr, nullptr), ImageEffectOk);
    if (format == 0x16001777) {
      const std::vector<uint8_t> first(dst.Block(0).begin(), dst.Block(0).begin() + 12);
      EXPECT_EQ(first, (std::vector<uint8_t>{0, 127, 77, 0, 255, 5, 255, 253, 250, 0, 120, 1}));
    } else {
      EXPECT_TRUE(dst.Block(0) == src.Block(0));
    }
    ImageEffectDestroy(e);
  }
}

// The colour accent's parameter block: the colours' address, their count and the tolerance.
struct AccentParams {
  const uint8_t* colours;
  int32_t count, tolerance;
};

std::vector<uint8_t> AccentPixel(const std::vector<uint8_t>& references, int32_t tolerance,
                                 const std::vector<uint8_t>& rgb) {
  const AccentParams p{references.data(), int32_t(references.size() / 3), tolerance};
  return OnePixel(EffectColorAccent, 0x16001777, rgb, &p, 16);
}

TEST(ColorAccent, QuotedColoursAndBands) {
  const std::vector<uint8_t> red = {255, 0, 0}, magenta = {255, 0, 255};
  // No references: colour turns grey ((306 R + 601 G + 117 B) >> 10), grey stays.
  EXPECT_EQ(AccentPixel({}, 0, {255, 0, 0}), (std::vector<uint8_t>{76, 76, 76}));
  EXPECT_EQ(AccentPixel({}, 0, {90, 90, 90}), (std::vector<uint8_t>{90, 90, 90}));
  // A red reference keeps red and (255, 40, 40) (saturation 215 within 255 - 46), not green.
  EXPECT_EQ(AccentPixel(red, 0, {255, 0, 0}), red);
  EXPECT_EQ(AccentPixel(red, 0, {255, 40, 40}), (std::vector<uint8_t>{255, 40, 40}));
  EXPECT_EQ(AccentPixel(red, 0, {0, 200, 0}), (std::vector<uint8_t>{117, 117, 117}));
  // Hues do not wrap: (255, 0, 254) has hue -60, far from magenta's 299.
  EXPECT_EQ(AccentPixel(magenta, 40, {255, 0, 255}), magenta);
  EXPECT_EQ(AccentPixel(magenta, 40, {255, 0, 254}), (std::vector<uint8_t>{105, 105, 105}));
  // Tolerance 40: outer 30, inner 15, F = 68; a hue 19 degrees off fades by (19 - 15) * 68 / 1024.
  const AccentParams p{red.data(), 1, 40};
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16001777, 1, 1, EffectColorAccent, &p, 16, &e), ImageEffectOk);
  const ColorAccentTables t = ColorAccentLayout(e->slots[0]);
  EXPECT_EQ(t.hue[1], 0);
  EXPECT_EQ(t.hueHigh[1], 30);
  EXPECT_EQ(t.hueLow[1], -30);
  EXPECT_EQ(t.innerHigh[1], 15);
  EXPECT_EQ(t.factor, 68);
  EXPECT_EQ(t.satLow[1], 255 - 30 * 255 / 60);
  EXPECT_EQ(t.lookup[0], 1);
  EXPECT_EQ(t.rec[255], 128);
  int32_t h = 0, sat = 0;
  AccentHueSaturation(255, 85, 0, t.rec, &h, &sat);
  ImageEffectDestroy(e);
  ASSERT_EQ(h, 19);  // (85 * 128 * 60) >> 15, in the band between 15 and 30
  const int32_t grey = (306 * 255 + 601 * 85) >> 10, fade = (19 - 15) * 68;
  auto towards = [&](int32_t c) { return uint8_t(std::clamp(c - (((c - grey) * fade) >> 10), 0, 255)); };
  EXPECT_EQ(AccentPixel(red, 40, {255, 85, 0}),
            (std::vector<uint8_t>{towards(255), towards(85), towards(0)}));
  // Tolerance 0 or 1: outer 11, inner 10, F = 1024.
  const AccentParams q{red.data(), 1, 1};
  ASSERT_EQ(CreateOne(0x16001777, 1, 1, EffectColorAccent, &q, 16, &e), ImageEffectOk);
  EXPECT_EQ(ColorAccentLayout(e->slots[0]).factor, 1024);
  EXPECT_EQ(ColorAccentLayout(e->slots[0]).hueHigh[1], 11);
  ImageEffectDestroy(e);
}

TEST(ColorAccent, SemiPlanarAndRefusals) {
  // Class 48: a grey-turned pixel keeps its luma and gets neutral chroma; a kept one keeps both.
  TestImage src(0x70000002, 4, 2), dst(0x70000002, 4, 2);
  std::fill(src.Block(0).begin(), src.Block(0).end(), 120);
  // Cr above 128 (plane 2 first in the pair): a red tint.
  for (size_t i = 0; i < src.Block(1).size(); i += 2) {
    src.Block(1)[i] = 220;
    src.Block(1)[i + 1] = 110;
  }
  for (const std::vector<uint8_t>& refs :
       {std::vector<uint8_t>{0, 0, 255}, std::vector<uint8_t>{255, 0, 0}}) {
    const AccentParams p{refs.data(), 1, 20};
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(0x70000002, 4, 2, EffectColorAccent, &p, 16, &e), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
    EXPECT_EQ(dst.Block(0), src.Block(0));
    const bool kept = refs[0] == 255;
    for (size_t i = 0; i < dst.Block(1).size(); ++i)
      EXPECT_EQ(dst.Block(1)[i], kept ? src.Block(1)[i] : 128) << i;
    ImageEffectDestroy(e);
  }
  ImageEffect* e = nullptr;
  const AccentParams none{nullptr, 2, 0}, negative{nullptr, -1, 0};
  EXPECT_EQ(CreateOne(0x16001777, 2, 2, EffectColorAccent, &none, 16, &e), ImageEffectBadArgument);
  EXPECT_EQ(CreateOne(0x16001777, 2, 2, EffectColorAccent, &negative, 16, &e), ImageEffectBadArgument);
  const AccentParams ok{nullptr, 0, 0};
  EXPECT_EQ(CreateOne(0x37001777, 2, 2, EffectColorAccent, &ok, 16, &e), ImageEffectUnsupported);
  EXPECT_EQ(CreateOne(0x50000811, 2, 2, EffectColorAccent, &ok, 16, &e), ImageEffectUnsupported);
}

TEST(HueSaturation, ShiftsAndFixedVariants) {
  struct Case {
    const char* what;
    int32_t hue, percent;
    std::vector<uint8_t> in, out;
  };
  const Case cases[] = {
      {"no change", 0, 0, {10, 200, 90}, {10, 200, 90}},
      {"grey under any shift", 77, 60, {90, 90, 90}, {90, 90, 90}},
      // +100 percent (s = -65536): 2 v - hi, clamped at 0; -100 (s = 65536): every channel hi.
      {"saturation doubled", 0, 100, {200, 150, 60}, {200, 100, 0}},
      {"saturation removed", 0, -100, {200, 150, 60}, {200, 200, 200}},
      {"red turned 120 degrees", 120, 0, {255, 0, 0}, {1, 255, 0}},
      {"hue clamped to 180", 400, 0, {255, 0, 0}, {0, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t params[2] = {c.hue, c.percent};
    EXPECT_EQ(OnePixel(EffectHueSaturation, 0x16001777, c.in, params, 8), c.out);
  }
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16000777, 2, 2, EffectVivid, nullptr, 0, &e), ImageEffectOk);
  EXPECT_EQ(e->slots[0]->params[0], 0);
  EXPECT_EQ(e->slots[0]->params[1], -32768);
  ImageEffectDestroy(e);
  // The inverted tone mix of white: the negative is black, its tone mix (255, 255, 255) before the
  // last shift; black gives a blue-free bright colour.
  EXPECT_EQ(OnePixel(EffectInvertedToneMix, 0x16001777, {255, 255, 255}),
            (std::vector<uint8_t>{255, 255, 255}));
  const std::vector<uint8_t> mixed = OnePixel(EffectInvertedToneMix, 0x16001777, {0, 0, 0});
  EXPECT_EQ(mixed[0], mixed[1]);
  EXPECT_EQ(CreateOne(0x50000811, 2, 2, EffectHueSaturation, nullptr, 0, &e), ImageEffectBadArgument);
}

std::vector<uint8_t> ExposureTable(int32_t p0) {
  int32_t params[12] = {p0};
  ImageEffect* e = nullptr;
  EXPECT_EQ(CreateOne(0x16000777, 2, 2, EffectLinearExposure, params, 48, &e), ImageEffectOk);
  if (e == nullptr) return {};
  std::vector<uint8_t> t(e->slots[0]->table.data, e->slots[0]->table.data + 256);
  ImageEffectDestroy(e);
  return t;
}

TEST(LinearExposure, TablesAsQuoted) {
  // 1.0: the decode-then-encode pass alone.
  const std::vector<uint8_t> one = ExposureTable(256);
  ASSERT_EQ(one.size(), 256u);
  for (int j = 124; j < 256; ++j) EXPECT_EQ(one[j], j) << j;
  for (int j = 89; j < 124; ++j) EXPECT_LE(std::abs(one[j] - j), 1) << j;
  for (int j = 1; j <= 6; ++j) EXPECT_EQ(one[j], 0) << j;
  for (int j = 7; j <= 17; ++j) EXPECT_EQ(one[j], 13) << j;
  for (int j = 18; j <= 25; ++j) EXPECT_EQ(one[j], 22) << j;
  // Past 2.0 the curve is capped; above 1 it brightens, below 1 the table is a luma gain.
  EXPECT_EQ(ExposureTable(1024), ExposureTable(512));
  const std::vector<uint8_t> bright = ExposureTable(400), dark = ExposureTable(128);
  // (The curve is read only up to index 255 after the remap by b, so the top levels flatten out below
  // white: 1.5625 ends at 237.)
  for (int j = 30; j < 230; ++j) EXPECT_GE(bright[j], one[j]) << j;
  for (int j = 1; j < 256; ++j) EXPECT_GE(bright[j], bright[j - 1]) << j;
  EXPECT_EQ(bright[255], 237);
  EXPECT_LT(dark[200], 255);
  // Below 1.0 a pixel is scaled by its luma's gain / 256.
  const std::vector<uint8_t> px =
      OnePixel(EffectLinearExposure, 0x16001777, {200, 100, 50},
               std::vector<int32_t>{128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}.data(), 48);
  const int32_t w = dark[(9798 * 200 + 19235 * 100 + 3735 * 50) >> 15];
  EXPECT_EQ(px, (std::vector<uint8_t>{uint8_t(200 * w >> 8), uint8_t(100 * w >> 8), uint8_t(50 * w >> 8)}));
}

TEST(ToneSliders, CurvesAndTables) {
  uint8_t table[256];
  ASSERT_EQ(ToneSliderTable(table, 0, 0, 0, 0), 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);
  // Grid column -100: the spline through grid row 3, sampled at i * 100 / 255 and scaled by 2.55;
  // at the knots it is the row's value.
  double curve[101];
  ASSERT_EQ(ToneSliderCurve(curve, 0, -100, 0, 0), 0);
  const double row3[11] = {0, 9, 18, 23, 27, 32, 38, 48, 60, 77, 100};
  for (int k = 0; k <= 10; ++k) EXPECT_NEAR(curve[10 * k], row3[k], 1e-3) << k;
  ASSERT_EQ(ToneSliderTable(table, 0, -100, 0, 0), 0);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[255], 255);
  EXPECT_NEAR(table[51], int(curve[20] * 2.55 + 0.5), 1);  // i = 51 is input 20
  // Column 50, row 50: the average of rows 4, 5, 7 and 8 at the knots.
  ASSERT_EQ(ToneSliderCurve(curve, 0, 50, 50, 0), 0);
  EXPECT_NEAR(curve[30], (30 + 33 + 50 + 53) / 4.0, 1e-3);
  EXPECT_NEAR(curve[70], (70 + 85 + 79 + 97.5) / 4.0, 1e-3);
  // Shadows 100 lifts knots 10..40 to 19, 32, 38, 42; highlights -100 lowers 60..90 to 57, 60, 66, 78
  // (the first curve is the identity, so the chained curve is the second one).
  ASSERT_EQ(ToneSliderCurve(curve, 0, 0, 0, 100), 0);
  const double lifted[5] = {0, 19, 32, 38, 42};
  for (int k = 0; k <= 4; ++k) EXPECT_NEAR(curve[10 * k], lifted[k], 1e-3) << k;
  ASSERT_EQ(ToneSliderCurve(curve, -100, 0, 0, 0), 0);
  const double lowered[4] = {57, 60, 66, 78};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(curve[60 + 10 * k], lowered[k], 1e-3) << k;
  // 250 acts as 100.
  uint8_t a[256], b[256];
  ASSERT_EQ(ToneSliderTable(a, 250, -250, 250, 100), 0);
  ASSERT_EQ(ToneSliderTable(b, 100, -100, 100, 100), 0);
  EXPECT_EQ(std::vector<uint8_t>(a, a + 256), std::vector<uint8_t>(b, b + 256));
  // The sampler and the solver refuse null arrays.
  float x[4], y[4];
  EXPECT_EQ(SampleNaturalSpline(x, y, 4, nullptr, y, 2), 2);
  EXPECT_EQ(SolveTridiagonal(nullptr, 3, x, x, x), 2);
}

TEST(ToneSliders, PixelRuleMovesTheBrightness) {
  // Shadows lifted: a dark pixel's measure rises, every channel by the same amount.
  const int32_t params[4] = {0, 0, 0, 100};
  const std::vector<uint8_t> out = OnePixel(EffectToneSliders, 0x16001777, {40, 30, 20}, params, 16);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_GT(out[0], 40);
  EXPECT_EQ(out[0] - 40, out[1] - 30);
  EXPECT_EQ(out[1] - 30, out[2] - 20);
  // Planes: luma through the table, chroma copied.
  TestImage src(0x50000811, 4, 4), dst(0x50000811, 4, 4);
  src.Fill(3);
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x50000811, 4, 4, EffectToneSliders, params, 16, &e), ImageEffectOk);
  ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  for (size_t i = 0; i < src.Block(0).size(); ++i)
    EXPECT_EQ(dst.Block(0)[i], e->slots[0]->table.data[src.Block(0)[i]]);
  EXPECT_EQ(dst.Block(1), src.Block(1));
  ImageEffectDestroy(e);
}

TEST(PatternPixels, BlueToneDitherAndNoise) {
  EXPECT_EQ(OnePixel(EffectBlueTone, 0x16001777, {128, 128, 128}), (std::vector<uint8_t>{68, 98, 126}));
  // The 32-bit orders go through their kernel, whose luma weights add up to 32769: grey 128 is 128.
  EXPECT_EQ(OnePixel(EffectBlueTone, 0x37000777, {128, 128, 128, 9}), (std::vector<uint8_t>{127, 99, 69, 9}));
  {
    // Planes: luma less 35, chroma 147 and 110.
    TestImage src(0x50000811, 4, 2), dst(0x50000811, 4, 2);
    std::fill(src.Block(0).begin(), src.Block(0).end(), 100);
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(0x50000811, 4, 2, EffectBlueTone, nullptr, 0, &e), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
    ImageEffectDestroy(e);
    for (uint8_t v : dst.Block(0)) EXPECT_EQ(v, 65);
    for (uint8_t v : dst.Block(1)) EXPECT_EQ(v, 147);
    for (uint8_t v : dst.Block(2)) EXPECT_EQ(v, 110);
  }
  for (uint32_t format : {0x70000002u, 0x70000003u}) {
    // Semi-planar: each pair holds Cb 147 and Cr 110 (plane 1 and plane 2), not one value twice.
    TestImage src(format, 6, 4), dst(format, 6, 4);
    src.Fill(8);
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(format, 6, 4, EffectBlueTone, nullptr, 0, &e), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
    ImageEffectDestroy(e);
    for (int32_t row = 0; row < 2; ++row)
      for (int32_t x = 0; x < 6; x += 2) {
        EXPECT_EQ(dst.Plane(1)[row * dst.Pitch(1) + x], 147) << format << " " << x;
        EXPECT_EQ(dst.Plane(2)[row * dst.Pitch(2) + x], 110) << format << " " << x;
      }
  }
  // Ordered dither tables; a flat grey 100 becomes 96 (level) or 116 (v + 16) by the threshold.
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16000777, 4, 4, EffectOrderedDither, nullptr, 0, &e), ImageEffectOk);
  const uint8_t* t = e->slots[0]->table.data;
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[15], 4);
  EXPECT_EQ(t[16 + 40], 80);
  EXPECT_EQ(t[16 + 100], 144);
  EXPECT_EQ(t[16 + 255], 224);
  EXPECT_EQ(t[272 + 100], 4);
  EXPECT_EQ(t[272 + 200], 4);
  TestImage src(0x16000777, 4, 4), dst(0x16000777, 4, 4);
  std::fill(src.Block(0).begin(), src.Block(0).end(), 100);
  ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(dst.Block(0)[size_t(y * 4 + x) * 3], t[y * 4 + x] > 4 ? 144 : 116) << x << "," << y;
  ImageEffectDestroy(e);
  // Noise: amount clamped to 1..32; the state (after the block's ClampTable) moves 3 per pixel.
  for (auto [amount, stored] : {std::pair{0, 1}, std::pair{100, 32}, std::pair{7, 7}}) {
    ASSERT_EQ(CreateOne(0x16000777, 2, 2, EffectNoise, &amount, 4, &e), ImageEffectOk);
    EXPECT_EQ(e->slots[0]->params[0], stored);
    ImageEffectDestroy(e);
  }
  TestImage a(0x16000777, 8, 8), grey(0x16000777, 8, 8);
  std::fill(grey.Block(0).begin(), grey.Block(0).end(), 128);
  const int32_t amount = 32;
  ASSERT_EQ(CreateOne(0x16000777, 8, 8, EffectNoise, &amount, 4, &e), ImageEffectOk);
  uint32_t state = 0, after = 0;
  std::memcpy(&state, e->slots[0]->table.data + 768, sizeof state);
  ASSERT_EQ(ApplyWhole(e, a, grey), ImageEffectOk);
  std::memcpy(&after, e->slots[0]->table.data + 768, sizeof after);
  for (int i = 0; i < 3 * 64; ++i) state = state * 1664525u + 1u;
  EXPECT_EQ(after, state);
  ImageEffectDestroy(e);
  EXPECT_FALSE(a == grey);
  for (uint8_t v : a.Block(0)) EXPECT_NEAR(v, 128, 128);
}

TEST(TextureShade, PatternShiftsBrightness) {
  // A 2 x 1 pattern (200, 28): +72 and -100 from 128, shifted right by the strength.
  const uint8_t pattern[2] = {200, 28};
  int32_t block[14] = {0x64000000, 2, 1, 2};
  const uint8_t* pixels = pattern;
  std::memcpy(block + 6, &pixels, sizeof pixels);
  for (auto [strength, stored] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{5, 2}, std::pair{-1, 2}}) {
    SCOPED_TRACE(strength);
    block[12] = strength;
    TestImage src(0x64000000, 4, 2), dst(0x64000000, 4, 2);
    std::fill(src.Block(0).begin(), src.Block(0).end(), 100);
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(0x64000000, 4, 2, EffectTextureShade, block, 56, &e), ImageEffectOk);
    EXPECT_EQ(e->slots[0]->params[12], stored);
    ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
    ImageEffectDestroy(e);
    for (int32_t x = 0; x < 4; ++x) {
      const int32_t delta = ((x % 2 == 0 ? 200 : 28) - 128) >> stored;
      EXPECT_EQ(dst.Block(0)[size_t(x)], std::clamp(100 + delta, 0, 255)) << x;
    }
  }
  // Packed RGB: every channel moves by the luma's clamped change; grey 250 + 72 stops at white.
  block[12] = 0;
  EXPECT_EQ(OnePixel(EffectTextureShade, 0x16001777, {250, 250, 250}, block, 56),
            (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(OnePixel(EffectTextureShade, 0x16001777, {10, 60, 110}, block, 56),
            (std::vector<uint8_t>{82, 132, 182}));
  // No pattern, a zero side or a short pitch: refused.
  ImageEffect* e = nullptr;
  for (int bad = 0; bad < 3; ++bad) {
    int32_t b[14];
    std::memcpy(b, block, sizeof b);
    if (bad == 0) std::memset(b + 6, 0, 8);
    if (bad == 1) b[2] = 0;
    if (bad == 2) b[3] = 1;
    EXPECT_EQ(CreateOne(0x16001777, 2, 2, EffectTextureShade, b, 56, &e), ImageEffectBadArgument) << bad;
  }
}

}  // namespace
