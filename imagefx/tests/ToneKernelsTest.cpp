// Greyscale and warm-tone kernels: the quoted pixels, the warm tone's kernel against its per-pixel
// rule, and the hue-sector tables of the warm tone's set-up.

#include <gtest/gtest.h>

#include <utility>

#include "imagefx/EffectIds.h"
#include "imagefx/EffectObject.h"
#include "imagefx/tests/TestImage.h"

namespace {

using imagefx_test::ApplyWhole;
using imagefx_test::CreateOne;
using imagefx_test::TestImage;

// One pixel through effect `id` on `format`, as bytes in the format's order.
std::vector<uint8_t> OnePixel(uint32_t id, uint32_t format, const std::vector<uint8_t>& bytes) {
  TestImage src(format, 1, 1), dst(format, 1, 1);
  src.Block(0) = bytes;
  ImageEffect* e = nullptr;
  EXPECT_EQ(CreateOne(format, 1, 1, id, nullptr, 0, &e), ImageEffectOk);
  if (e == nullptr) return {};
  EXPECT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  ImageEffectDestroy(e);
  return dst.Block(0);
}

TEST(ToneKernels, QuotedPixels) {
  struct Case {
    uint32_t id, format;
    std::vector<uint8_t> in, out;
  };
  const Case cases[] = {
      // Pure red in blue-first order, pure blue in red-first order.
      {EffectGreyscale, 0x16000777, {0, 0, 255}, {76, 76, 76}},
      {EffectGreyscale, 0x16001777, {0, 0, 255}, {29, 29, 29}},
      {EffectGreyscale, 0x37000777, {0, 0, 255, 9}, {76, 76, 76, 9}},
      {EffectGreyscale, 0x37001777, {255, 255, 255, 200}, {255, 255, 255, 200}},
      // White and grey: blue, green, red (0x16001777: red, green, blue, the per-pixel path).
      {EffectFadedWarmTone, 0x37000777, {255, 255, 255, 9}, {175, 215, 245, 9}},
      {EffectFadedWarmTone, 0x37001777, {255, 255, 255, 9}, {245, 215, 175, 9}},
      {EffectFadedWarmTone, 0x16000777, {100, 100, 100}, {20, 60, 90}},
      {EffectFadedWarmTone, 0x16001777, {100, 100, 100}, {90, 60, 20}},
      {EffectFadedWarmTone, 0x16000777, {5, 30, 8}, {0, 0, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " on " << c.format);
    EXPECT_EQ(OnePixel(c.id, c.format, c.in), c.out);
  }
}

// The warm-tone kernel serves blue-first 24-bit pixels and the per-pixel rule red-first ones: the
// same colours give the same colours.
TEST(ToneKernels, WarmToneKernelEqualsThePixelRule) {
  const int32_t w = 31, h = 9;
  TestImage bgr(0x16000777, w, h), rgb(0x16001777, w, h), bgrOut(0x16000777, w, h), rgbOut(0x16001777, w, h);
  bgr.Fill(4242);
  for (size_t i = 0; i < bgr.Block(0).size(); i += 3) {
    rgb.Block(0)[i] = bgr.Block(0)[i + 2];
    rgb.Block(0)[i + 1] = bgr.Block(0)[i + 1];
    rgb.Block(0)[i + 2] = bgr.Block(0)[i];
  }
  for (auto [src, dst] : {std::pair{&bgr, &bgrOut}, std::pair{&rgb, &rgbOut}}) {
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(src->Format(), w, h, EffectFadedWarmTone, nullptr, 0, &e), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, *dst, *src), ImageEffectOk);
    ImageEffectDestroy(e);
  }
  for (size_t i = 0; i < bgrOut.Block(0).size(); i += 3) {
    ASSERT_EQ(bgrOut.Block(0)[i], rgbOut.Block(0)[i + 2]) << i;
    ASSERT_EQ(bgrOut.Block(0)[i + 1], rgbOut.Block(0)[i + 1]) << i;
    ASSERT_EQ(bgrOut.Block(0)[i + 2], rgbOut.Block(0)[i]) << i;
  }
}

TEST(ToneKernels, WarmToneSetUpHoldsTheHueSectors) {
  const int32_t ignored[2] = {90, 10};
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16000777, 4, 4, EffectFadedWarmTone, ignored, 8, &e), ImageEffectOk);
  const ImageEffectObject* o = e->slots[0];
  EXPECT_EQ(o->params[0], 0);
  EXPECT_EQ(o->params[1], 45875);
  EXPECT_EQ(o->clampHigh[0] + o->clampHigh[1] + o->clampHigh[2], 3u);
  ASSERT_EQ(o->table.size, 540u);
  auto step = [&](int d) {
    int16_t v;
    std::memcpy(&v, o->table.data + 28 + 2 * d, 2);
    return v;
  };
  EXPECT_EQ(step(0), 0);
  EXPECT_EQ(step(1), 30720);
  EXPECT_EQ(step(255), 120);
  const uint8_t sextant1[4] = {8, 16, 0, 0}, sextant6[4] = {16, 8, 0, 0};
  EXPECT_EQ(std::memcmp(o->table.data + 4, sextant1, 4), 0);
  EXPECT_EQ(std::memcmp(o->table.data + 24, sextant6, 4), 0);
  ImageEffectDestroy(e);
  // Only packed RGB takes the hue rule.
  EXPECT_EQ(CreateOne(0x50000811, 4, 4, EffectFadedWarmTone, nullptr, 0, &e), ImageEffectUnsupported);
}

// The 24-bit rows run 16 pixels at a time: every pixel of rows that are not a multiple of 16 wide,
// in both byte orders, is the formula's.
TEST(ToneKernels, GreyscaleRowsEqualTheFormula) {
  for (uint32_t format : {0x16000777u, 0x16001777u, 0x37000777u})
    for (int32_t w : {1, 16, 37, 70}) {
      SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " width " << w);
      const int32_t n = format >> 24 == 0x37 ? 4 : 3, red = format == 0x16001777 ? 0 : 2;
      TestImage src(format, w, 3), dst(format, w, 3);
      src.Fill(uint32_t(w) * 7 + format);
      ImageEffect* e = nullptr;
      ASSERT_EQ(CreateOne(format, w, 3, EffectGreyscale, nullptr, 0, &e), ImageEffectOk);
      ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
      ImageEffectDestroy(e);
      for (size_t i = 0; i < src.Block(0).size(); i += size_t(n)) {
        const uint8_t* p = src.Block(0).data() + i;
        const auto g = uint8_t((19235u * p[1] + 9798u * p[red] + 3735u * p[2 - red]) >> 15);
        for (int32_t b = 0; b < 3; ++b) ASSERT_EQ(dst.Block(0)[i + size_t(b)], g) << i;
        if (n == 4) {
          ASSERT_EQ(dst.Block(0)[i + 3], p[3]);
        }
      }
    }
}

}  // namespace
