#include "engine/makeup/BlendKernels.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/makeup/MakeupMath.h"

namespace {

constexpr uint32_t kFast[] = {KFM_FMT_YUYV, KFM_FMT_Y1VY0U,  KFM_FMT_YUV422P,
                              KFM_FMT_NV16, KFM_FMT_YUV420P, KFM_FMT_NV12};

struct Img {
  KFM_Image img{};
  Img(uint32_t f, int32_t w, int32_t h) { EXPECT_EQ(KFM_CreateImage(nullptr, &img, f, w, h), KFM_OK); }
  ~Img() { KFM_FreeImage(nullptr, &img); }
  Img(const Img&) = delete;
  Img& operator=(const Img&) = delete;
  // Pixel (x, y) from fn; chroma of a shared sample comes from its top-left pixel (written last).
  template <class Fn>
  void Fill(Fn fn) {
    for (int32_t y = img.height - 1; y >= 0; --y)
      for (int32_t x = img.width - 1; x >= 0; --x) KFM_SetPixel(&img, x, y, fn(x, y));
  }
  uint32_t At(int32_t x, int32_t y) const { return KFM_GetPixel(&img, x, y); }
  std::vector<uint32_t> All() const {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < img.height; ++y)
      for (int32_t x = 0; x < img.width; ++x) v.push_back(At(x, y));
    return v;
  }
};

struct Mask {
  std::vector<uint8_t> bytes;
  KVX_Mask m{};
  Mask(int32_t l, int32_t t, int32_t r, int32_t b, uint8_t v)
      : bytes(static_cast<size_t>((r - l) * (b - t)), v) {
    m = {bytes.data(), r - l, l, t, r, b};
  }
  uint8_t& At(int32_t x, int32_t y) { return bytes[static_cast<size_t>((y - m.top) * m.pitch + x - m.left)]; }
};

uint32_t Yuv(int32_t y, int32_t u, int32_t v) {
  return static_cast<uint32_t>(y << 16 | u << 8 | v);
}

// A varied picture whose chroma is constant over 2 x 2 blocks, so every layout holds it exactly.
uint32_t Pattern(int32_t x, int32_t y) {
  return Yuv((x * 37 + y * 11) % 256, 60 + (x / 2 * 13 + y / 2 * 7) % 140,
             80 + (x / 2 * 5 + y / 2 * 17) % 120);
}

TEST(BlendKernels, MultiplyWhiteWorkedValues) {
  // The product is taken over 256: white maps 255 to 253, 128 to 127, 1 to 0.
  const struct { int32_t in, out; } cases[] = {{255, 253}, {128, 127}, {1, 0}};
  for (uint32_t f : kFast)
    for (auto c : cases) {
      Img im(f, 8, 4);
      im.Fill([&](int32_t, int32_t) { return Yuv(c.in, 128, 128); });
      Mask mk(0, 0, 8, 4, 255);
      KFM_BlendColorByMask(&im.img, &mk.m, KFM_WHITE, 256, KFM_BLEND_MULTIPLY);
      EXPECT_EQ(im.At(3, 1), Yuv(c.out, 128, 128)) << std::hex << f << " " << c.in;
    }
}

TEST(BlendKernels, LayoutsAgree) {
  // The same picture in every layout takes the same blend: the 4:2:2 layouts agree with each other
  // and the 4:2:0 ones with each other, for every mode; the plain blend, which serves every pixel of
  // the packed layouts, groups them apart from the planar 4:2:2 ones.
  const int32_t modes[] = {KFM_BLEND_MULTIPLY, KFM_BLEND_SCREEN, KFM_BLEND_SOFT, KFM_BLEND_ADD, 0, 3, 6};
  for (int32_t mode : modes) {
    std::vector<uint32_t> refs[3];
    const bool plain = mode < KFM_BLEND_MULTIPLY;
    for (uint32_t f : kFast) {
      Img im(f, 14, 10);
      im.Fill(Pattern);
      Mask mk(1, 1, 13, 9, 0);
      for (int32_t y = 1; y < 9; ++y)
        for (int32_t x = 1; x < 13; ++x) mk.At(x, y) = static_cast<uint8_t>((x * 29 + y * 53) % 256);
      KFM_BlendColorByMask(&im.img, &mk.m, 0x3050d0, 200, mode);
      const bool is420 = f == KFM_FMT_YUV420P || f == KFM_FMT_NV12;
      const bool packed = f == KFM_FMT_YUYV || f == KFM_FMT_Y1VY0U;
      std::vector<uint32_t>& ref = refs[is420 ? 2 : plain && packed ? 1 : 0];
      if (ref.empty())
        ref = im.All();
      else
        EXPECT_EQ(im.All(), ref) << std::hex << f << " mode " << std::dec << mode;
    }
    Img before(KFM_FMT_YUYV, 14, 10);
    before.Fill(Pattern);
    EXPECT_NE(refs[0], before.All()) << "mode " << mode;
  }
}

TEST(BlendKernels, LevelZeroAndEmptyAreasChangeNothing) {
  struct Case {
    int32_t l, t, r, b, level, mode;
  } cases[] = {
      {0, 0, 8, 6, 0, KFM_BLEND_MULTIPLY},      // multiply at level 0 keeps every byte
      {0, 0, 8, 6, 0, KFM_BLEND_PLAIN},         // the plain blend returns at level 0
      {20, 0, 30, 6, 256, KFM_BLEND_MULTIPLY},  // wholly outside the image
      {-9, -9, -1, -1, 256, KFM_BLEND_PLAIN},
      {3, 0, 4, 6, 256, KFM_BLEND_PLAIN},  // one pixel wide after clipping: no full pair
      {7, 0, 12, 6, 256, KFM_BLEND_MULTIPLY},
  };
  for (uint32_t f : kFast)
    for (const Case& c : cases) {
      Img im(f, 8, 6);
      im.Fill(Pattern);
      const std::vector<uint32_t> before = im.All();
      Mask mk(c.l, c.t, c.r, c.b, 255);
      KFM_BlendColorByMask(&im.img, &mk.m, 0x2040ff, c.level, c.mode);
      EXPECT_EQ(im.All(), before) << std::hex << f << std::dec << " rect " << c.l << "," << c.t;
    }
}

TEST(BlendKernels, UnweightedPixelsKeepTheirBytes) {
  // Every pixel whose mask byte is 0 keeps its bytes, also through the RGB round trip of the add,
  // screen and soft kernels and on the per-pixel path.
  const uint32_t formats[] = {KFM_FMT_YUYV, KFM_FMT_Y1VY0U, KFM_FMT_YUV422P, KFM_FMT_NV16, KFM_FMT_YUV444P};
  const int32_t modes[] = {KFM_BLEND_ADD, KFM_BLEND_SCREEN, KFM_BLEND_SOFT, KFM_BLEND_MULTIPLY,
                           KFM_BLEND_DODGE};
  for (uint32_t f : formats)
    for (int32_t mode : modes) {
      Img im(f, 12, 4);
      im.Fill(Pattern);
      const std::vector<uint32_t> before = im.All();
      Mask mk(0, 0, 12, 4, 0);
      for (int32_t y = 0; y < 4; ++y) mk.At(9, y) = 255;  // weight only the second pixel of one pair
      KFM_BlendColorByMask(&im.img, &mk.m, 0x40c0ff, 256, mode);
      const std::vector<uint32_t> after = im.All();
      int32_t changed = 0;
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 12; ++x) {
          const size_t i = static_cast<size_t>(y * 12 + x);
          if (x == 8 || x == 9) {
            changed += after[i] != before[i];
            if (x == 8 && f != KFM_FMT_YUV444P) {
              EXPECT_EQ(after[i] >> 16, before[i] >> 16);  // luma kept
            }
          } else {
            EXPECT_EQ(after[i], before[i]) << std::hex << f << std::dec << " mode " << mode << " at " << x;
          }
        }
      if (mode != KFM_BLEND_DODGE || f == KFM_FMT_YUYV) {
        EXPECT_GT(changed, 0) << std::hex << f << " " << mode;
      }
    }
}

TEST(BlendKernels, OddLeftEdgeOnPackedImage) {
  // The mode kernels start at the next even column; the plain blend changes the odd column too.
  for (int32_t mode : {KFM_BLEND_MULTIPLY, KFM_BLEND_PLAIN}) {
    Img im(KFM_FMT_YUYV, 8, 2);
    im.Fill([](int32_t, int32_t) { return Yuv(100, 128, 128); });
    Mask mk(1, 0, 8, 2, 255);
    KFM_BlendColorByMask(&im.img, &mk.m, 0x000000, 256, mode);
    EXPECT_EQ(im.At(0, 0) >> 16, 100u);
    EXPECT_EQ(im.At(1, 0) >> 16 == 100u, mode == KFM_BLEND_MULTIPLY) << mode;
    EXPECT_LT(im.At(2, 0) >> 16, 100u);
  }
}

TEST(BlendKernels, PlainBlendWorkedValues) {
  // White at level 256 under mask 255: G = 255, Y' = (Y + 65025 + 128) / 256, chroma to 128.
  const struct { int32_t y, out; } cases[] = {{0, 254}, {126, 254}, {127, 255}, {255, 255}};
  for (uint32_t f : {KFM_FMT_YUYV, KFM_FMT_NV12, KFM_FMT_YUV444P})
    for (auto c : cases) {
      Img im(f, 4, 4);
      im.Fill([&](int32_t, int32_t) { return Yuv(c.y, 40, 200); });
      Mask mk(0, 0, 4, 4, 255);
      KFM_BlendColorByMask(&im.img, &mk.m, KFM_WHITE, 256, KFM_BLEND_PLAIN);
      EXPECT_EQ(im.At(1, 1), Yuv(c.out, 128, 128)) << std::hex << f << std::dec << " " << c.y;
    }
}

TEST(BlendKernels, PlainBlendAdaptsLevelToMeanLuma) {
  // Grey 128 has YUV 128, 128, 128; with the mean luma at 128 bit 1 turns level 100 into 150.
  ASSERT_EQ(KFM_BgrToYuv(0x808080), Yuv(128, 128, 128));
  const struct {
    int32_t mode, u;
  } cases[] = {{0, (100 * (256 - 99) + 128 * 99 + 128) / 256},
               {1, (100 * (256 - 149) + 128 * 149 + 128) / 256}};
  for (auto c : cases) {
    Img im(KFM_FMT_YUV422P, 4, 2);  // each chroma sample blended once, by the pair's second pixel
    im.Fill([](int32_t, int32_t) { return Yuv(128, 100, 100); });
    Mask mk(0, 0, 4, 2, 255);
    KFM_BlendColorByMask(&im.img, &mk.m, 0x808080, 100, c.mode);
    EXPECT_EQ(im.At(2, 1), Yuv(128, c.u, c.u)) << c.mode;
  }
  // No pixel above 1 under the mask: bit 1 or 4 leaves the image unchanged.
  Img im(KFM_FMT_YUYV, 4, 2);
  im.Fill([](int32_t, int32_t) { return Yuv(90, 100, 100); });
  Mask mk(0, 0, 4, 2, 1);
  KFM_BlendColorByMask(&im.img, &mk.m, KFM_WHITE, 256, KFM_PLAIN_SHIFT_LUMA);
  EXPECT_EQ(im.At(1, 1), Yuv(90, 100, 100));
}

TEST(BlendKernels, DodgeAndScreenOnGrey) {
  // Grey 128 converts exactly; dodge with a colour byte of 255 under 255 keeps the channel, a colour
  // byte of 128 drives it to white; screen with white at full mask gives white.
  const struct {
    int32_t mode;
    uint32_t colour;
    uint32_t out;
  } cases[] = {{KFM_BLEND_DODGE, KFM_WHITE, Yuv(128, 128, 128)},
               {KFM_BLEND_DODGE, 0x808080, Yuv(255, 128, 128)},
               {KFM_BLEND_SCREEN, KFM_WHITE, Yuv(255, 128, 128)},
               {KFM_BLEND_ADD, 0x808080, Yuv(255, 128, 128)}};
  for (auto c : cases) {
    Img im(KFM_FMT_YUYV, 4, 2);
    im.Fill([](int32_t, int32_t) { return Yuv(128, 128, 128); });
    Mask mk(0, 0, 4, 2, 255);
    KFM_BlendColorByMask(&im.img, &mk.m, c.colour, 256, c.mode);
    EXPECT_EQ(im.At(1, 1), c.out) << c.mode << " " << std::hex << c.colour;
  }
}

TEST(BlendKernels, RgbFormulasWorkedValues) {
  // Grey 128 under mask 255 at level 256 with the colour red 200, green 100, blue 50.
  // Soft colour: A = 116, W0 = 46, w = 46 + (256 x 371 x 128 >> 16) = 231; per channel
  // S = C X / (X - C + 256) and X' = X - (255 w (X - S) >> 16): red 139 -> 138, green 45 -> 54,
  // blue 19 -> 31. Per-pixel multiply: C' = (255 C + 255) / 256 = C, X' = X C / 255: 100, 50, 25.
  const uint32_t colour = 0x3264C8;
  const struct {
    uint32_t format;
    int32_t mode;
    uint32_t rgb;
  } cases[] = {{KFM_FMT_YUYV, KFM_BLEND_SOFT, 0x8A361F},
               {KFM_FMT_NV12, KFM_BLEND_SOFT, 0x8A361F},
               {KFM_FMT_YUV444P, KFM_BLEND_MULTIPLY, 0x643219}};
  for (auto c : cases) {
    Img im(c.format, 4, 2);
    im.Fill([](int32_t, int32_t) { return Yuv(128, 128, 128); });
    Mask mk(0, 0, 4, 2, 255);
    KFM_BlendColorByMask(&im.img, &mk.m, colour, 256, c.mode);
    EXPECT_EQ(im.At(1, 1), KFM_RgbToYuv(c.rgb)) << std::hex << c.format << std::dec << " mode " << c.mode;
  }
}

TEST(BlendKernels, BlushColourTemplate) {
  // A colour template placed partly above and left of the image blends only the overlap; a pair whose
  // first template pixel is near white is skipped even when its second pixel is dark.
  Img im(KFM_FMT_YUYV, 8, 6);
  im.Fill([](int32_t, int32_t) { return Yuv(200, 128, 128); });
  Img t(KFM_FMT_BGR24, 6, 6);
  t.Fill([](int32_t, int32_t) { return 0x000000u; });
  // Template columns 3, 4 map to image columns 0, 1 (x = -3).
  for (int32_t y = 0; y < 6; ++y) {
    KFM_SetPixel(&t.img, 3, y, y < 4 ? 0xFEFEFEu : 0x000000u);
    KFM_SetPixel(&t.img, 4, y, 0x000000u);
  }
  KFM_BlushBlend(&im.img, &t.img, -3, -2, 256, 0, KFM_BLEND_MULTIPLY);
  // Image rows 0, 1 take template rows 2, 3 (near-white first pixel): unchanged. Rows 2, 3: black.
  EXPECT_EQ(im.At(1, 1), Yuv(200, 128, 128));
  EXPECT_EQ(im.At(0, 2) >> 16, 0u);
  EXPECT_EQ(im.At(1, 3) >> 16, 0u);
  EXPECT_EQ(im.At(2, 2), Yuv(200, 128, 128));  // outside the template
  EXPECT_EQ(im.At(0, 4), Yuv(200, 128, 128));
  // Another mode does nothing with a colour template.
  KFM_BlushBlend(&im.img, &t.img, 2, 0, 256, 0, KFM_BLEND_SCREEN);
  EXPECT_EQ(im.At(2, 2), Yuv(200, 128, 128));
}

TEST(BlendKernels, BlushGreyTemplateCapsLevel) {
  std::vector<uint32_t> results[2];
  for (int32_t i = 0; i < 2; ++i) {
    Img im(KFM_FMT_NV12, 8, 8);
    im.Fill(Pattern);
    Img t(KFM_FMT_GREY1, 6, 6);
    t.Fill([](int32_t x, int32_t y) { return static_cast<uint32_t>((x * 40 + y * 9) << 16); });
    KFM_BlushBlend(&im.img, &t.img, 1, 1, i ? 300 : 256, 0x2030f0, KFM_BLEND_MULTIPLY);
    results[i] = im.All();
  }
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
