#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec/convert/RowConverter.h"

namespace {

struct Rc {
  CodecRowConverter* rc = nullptr;
  explicit Rc(uint32_t src, uint32_t dst) {
    EXPECT_EQ(CodecRowConverterCreate(src << 16 | dst, &rc), CodecOk);
  }
  ~Rc() { CodecRowConverterDestroy(rc); }
  std::vector<uint8_t> Run(const std::vector<uint8_t>& src, int32_t count, size_t dstBytes,
                           uint8_t fill = 0xEE) {
    std::vector<uint8_t> dst(dstBytes, fill);
    CodecRowConverterConvert(src.data(), dst.data(), count, rc);
    return dst;
  }
};

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST(RowConverter, CreationFollowsThePairTable) {
  CodecRowConverter* rc = reinterpret_cast<CodecRowConverter*>(1);
  for (uint32_t key :
       {2u << 16 | 2, 36u << 16 | 36, 5u << 16 | 34, 3u << 16 | 2, 17u << 16 | 2, 15u << 16 | 2}) {
    EXPECT_EQ(CodecRowConverterCreate(key, &rc), CodecUnsupported) << std::hex << key;
    EXPECT_EQ(rc, nullptr);
  }
  Rc copy(29, 29);
  EXPECT_EQ(copy.Run({1, 2, 3, 4}, 3, 4), (Bytes{1, 2, 3, 0xEE}));
  EXPECT_EQ(copy.rc->sourceBits, 8);
  EXPECT_EQ(copy.rc->targetBits, 8);
  // No second pass for 5-6-5 sources.
  Rc r565(5, 1);
  EXPECT_EQ(CodecRowConverterUseSecondPass(r565.rc), CodecUnsupported);
  EXPECT_EQ(CodecRowConverterUseSecondPass(nullptr), CodecBadArgument);
}

TEST(RowConverter, EveryPairWritesExactlyItsPixels) {
  const uint32_t sources[] = {1, 2, 5, 6, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37};
  const uint32_t targets[] = {1, 2, 5, 6, 18, 29, 34, 35, 36, 37};
  std::vector<uint8_t> palette(1024);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<uint8_t> src(64);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 5);
  const uint8_t mask[2] = {0x5A, 0xFF};
  int pairs = 0;
  for (uint32_t s : sources)
    for (uint32_t d : targets) {
      CodecRowConverter* rc = nullptr;
      if (CodecRowConverterCreate(s << 16 | d, &rc) != CodecOk) continue;
      ++pairs;
      ASSERT_EQ(CodecRowConverterSetPalettes(rc, palette.data(), nullptr), CodecOk);
      const int bytes = rc->targetBits ? rc->targetBits / 8 : 1;
      for (int mode = 0; mode < 3; ++mode) {
        if (mode == 1 && CodecRowConverterUseSecondPass(rc) != CodecOk) continue;
        if (mode == 2) CodecRowConverterSetMaskMode(rc, 1);
        std::vector<uint8_t> dst(9 * bytes + 8, 0xEE);
        if (mode == 2)
          CodecRowConverterConvertMasked(src.data(), mask, dst.data(), 9, rc);
        else
          CodecRowConverterConvert(src.data(), dst.data(), 9, rc);
        for (size_t i = 9 * bytes; i < dst.size(); ++i)
          ASSERT_EQ(dst[i], 0xEE) << s << "->" << d << " mode " << mode;
      }
      CodecRowConverterDestroy(rc);
    }
  EXPECT_GT(pairs, 100);
}

TEST(RowConverter, SourcesUnpack) {
  // 1-bit palette without a palette: 0xA0 over 3 pixels is white, black, white.
  EXPECT_EQ(Rc(22, 2).Run({0xA0}, 3, 9), (Bytes{255, 255, 255, 0, 0, 0, 255, 255, 255}));
  // 2-bit grey levels, 4-bit grey is the nibble shifted (240, not 255).
  EXPECT_EQ(Rc(27, 1).Run({0x1B}, 4, 12), (Bytes{0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));
  EXPECT_EQ(Rc(28, 1).Run({0xF0}, 2, 6), (Bytes{240, 240, 240, 0, 0, 0}));
  // 16-bit fields widen by shifting.
  EXPECT_EQ(Rc(5, 1).Run({0xFF, 0xFF}, 1, 3), (Bytes{248, 252, 248}));
  EXPECT_EQ(Rc(32, 5).Run({0xFF, 0x7F}, 1, 2), (Bytes{0xDF, 0xFF}));  // 0x7FFF -> 0xFFDF
  EXPECT_EQ(Rc(33, 5).Run({0x0F, 0x00}, 1, 2), (Bytes{0x00, 0xF0}));  // red 15 -> 30 in bits 11-15
  EXPECT_EQ(Rc(5, 6).Run({0x00, 0xF8}, 1, 2), (Bytes{0x1F, 0x00}));   // red high -> red low
  // Grey into 5-6-5.
  EXPECT_EQ(Rc(27, 5).Run({0x1B}, 4, 8), (Bytes{0, 0, 0xAA, 0x52, 0x55, 0xAD, 0xFF, 0xFF}));
  EXPECT_EQ(Rc(28, 5).Run({0x50}, 1, 2), (Bytes{0x8A, 0x52}));  // nibble 5 * 0x1082
  // Grey and alpha: the alpha byte only reaches 32-bit targets when alpha is in use.
  Rc ga(30, 37);
  EXPECT_EQ(ga.Run({90, 10}, 1, 4), (Bytes{90, 90, 90, 255}));
  CodecRowConverterSetPaletteAlpha(ga.rc, 1);
  EXPECT_EQ(ga.Run({90, 10}, 1, 4), (Bytes{90, 90, 90, 10}));
}

TEST(RowConverter, LumaTargets) {
  EXPECT_EQ(Rc(1, 29).Run({255, 255, 255}, 1, 1), (Bytes{255}));
  EXPECT_EQ(Rc(1, 29).Run({255, 0, 0}, 1, 1), (Bytes{75}));
  EXPECT_EQ(Rc(2, 18).Run({255, 0, 0}, 1, 1), (Bytes{29}));
  // 4-bit palette, odd count: the last pixel is the high nibble of the last byte.
  Rc pal(24, 18);
  std::vector<uint8_t> p(64, 0);
  p[4 * 2 + 2] = 255;  // entry 2: red
  p[4 * 7 + 1] = 255;  // entry 7: green
  ASSERT_EQ(CodecRowConverterSetPalettes(pal.rc, p.data(), nullptr), CodecOk);
  EXPECT_EQ(pal.Run({0x27, 0x2F}, 3, 4), (Bytes{76, 150, 76, 0xEE}));
}

TEST(RowConverter, CompositingOntoWhite) {
  const std::vector<uint8_t> px{0, 0, 0, 64};
  Rc rc(37, 2);
  EXPECT_EQ(rc.Run(px, 1, 3), (Bytes{0, 0, 0}));  // alpha not in use
  CodecRowConverterSetPaletteAlpha(rc.rc, 1);
  EXPECT_EQ(rc.Run(px, 1, 3), (Bytes{191, 191, 191}));
  CodecRowConverterSetOpaqueAlpha(rc.rc, 0);
  EXPECT_EQ(rc.Run(px, 1, 3), (Bytes{63, 63, 63}));
  EXPECT_EQ(rc.Run({10, 20, 30, 0}, 1, 3), (Bytes{10, 20, 30}));
  EXPECT_EQ(rc.Run({10, 20, 30, 255}, 1, 3), (Bytes{255, 255, 255}));
  // Alpha-first bytes (128, 0, 0, 0) with alpha not in use: black.
  Rc af(34, 1);
  CodecRowConverterSetOpaqueAlpha(af.rc, 0);
  EXPECT_EQ(af.Run({128, 0, 0, 0}, 1, 3), (Bytes{0, 0, 0}));
  EXPECT_EQ(af.Run({7, 1, 2, 3}, 1, 3), (Bytes{3, 2, 1}));
  EXPECT_EQ(Rc(34, 37).Run({7, 1, 2, 3}, 1, 4), (Bytes{1, 2, 3, 7}));
  EXPECT_EQ(Rc(36, 37).Run({1, 2, 3, 4}, 1, 4), (Bytes{3, 2, 1, 4}));
  EXPECT_EQ(Rc(2, 34).Run({1, 2, 3}, 1, 4), (Bytes{255, 1, 2, 3}));
}

TEST(RowConverter, PalettePreparation) {
  std::vector<uint8_t> pal(64);
  for (int i = 0; i < 16; ++i) {
    pal[4 * i] = static_cast<uint8_t>(10 * i);
    pal[4 * i + 1] = static_cast<uint8_t>(10 * i + 1);
    pal[4 * i + 2] = static_cast<uint8_t>(10 * i + 2);
    pal[4 * i + 3] = 99;
  }
  auto prepared = [&](bool keep, bool replacement) {
    Rc rc(24, 37);
    CodecRowConverterSetIndexTransparency(rc.rc, 1);
    CodecRowConverterSetTransparentIndex(rc.rc, 3);
    CodecRowConverterSetKeepTransparency(rc.rc, keep);
    if (replacement) CodecRowConverterSetReplacementColor(rc.rc, 0x00112233);
    EXPECT_EQ(CodecRowConverterSetPalettes(rc.rc, pal.data(), nullptr), CodecOk);
    return std::vector<uint8_t>(rc.rc->sourcePalette, rc.rc->sourcePalette + 64);
  };
  auto off = prepared(false, false);
  EXPECT_EQ(Bytes(off.begin() + 12, off.begin() + 16), (Bytes{255, 255, 255, 255}));
  EXPECT_EQ(Bytes(off.begin() + 8, off.begin() + 12), (Bytes{20, 21, 22, 255}));
  auto on = prepared(true, false);
  EXPECT_EQ(Bytes(on.begin() + 12, on.begin() + 16), (Bytes{30, 31, 32, 0}));
  EXPECT_EQ(Bytes(on.begin() + 4, on.begin() + 8), (Bytes{10, 11, 12, 255}));
  auto rep = prepared(false, true);
  EXPECT_EQ(Bytes(rep.begin() + 12, rep.begin() + 16), (Bytes{0x33, 0x22, 0x11, 0xFF}));

  // Palette alpha without keep transparency composites onto white.
  Rc pa(25, 2);
  CodecRowConverterSetPaletteAlpha(pa.rc, 1);
  std::vector<uint8_t> p8(1024, 0);
  p8[3] = 128;
  ASSERT_EQ(CodecRowConverterSetPalettes(pa.rc, p8.data(), nullptr), CodecOk);
  EXPECT_EQ(Bytes(pa.rc->sourcePalette, pa.rc->sourcePalette + 4), (Bytes{127, 127, 127, 255}));
  EXPECT_EQ(pa.Run({0}, 1, 3), (Bytes{127, 127, 127}));
  // Without a palette source nothing changes; a target palette is kept only for small targets.
  EXPECT_EQ(CodecRowConverterSetPalettes(pa.rc, nullptr, p8.data()), CodecOk);
  EXPECT_EQ(pa.rc->targetPalette, nullptr);
  EXPECT_EQ(CodecRowConverterSetPalettes(nullptr, p8.data(), nullptr), CodecBadArgument);
}

TEST(RowConverter, OutputAlpha) {
  Rc rc(25, 37);
  CodecRowConverterSetOutputAlpha(rc.rc, 1, 0);
  EXPECT_EQ(CodecRowConverterOutputAlpha(rc.rc, 200), 0);
  CodecRowConverterSetPaletteAlpha(rc.rc, 1);
  EXPECT_EQ(CodecRowConverterOutputAlpha(rc.rc, 200), 55);
  CodecRowConverterSetOutputAlpha(rc.rc, 0, 0);
  EXPECT_EQ(CodecRowConverterOutputAlpha(rc.rc, 200), 200);
  CodecRowConverterSetPaletteAlpha(rc.rc, 0);
  EXPECT_EQ(CodecRowConverterOutputAlpha(rc.rc, 200), 255);
  // Setters ignore a null record.
  CodecRowConverterSetOutputAlpha(nullptr, 1, 1);
  CodecRowConverterSetMaskMode(nullptr, 1);
}

TEST(RowConverter, SecondPassAndMaskedModes) {
  std::vector<uint8_t> pal(1024);
  for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<uint8_t>(i + 3);
  // Second pass: a row of index 0 leaves the target untouched; other indices are written.
  Rc sp(25, 2);
  ASSERT_EQ(CodecRowConverterSetPalettes(sp.rc, pal.data(), nullptr), CodecOk);
  ASSERT_EQ(CodecRowConverterUseSecondPass(sp.rc), CodecOk);
  EXPECT_EQ(sp.Run({0, 0, 0}, 3, 9), Bytes(9, 0xEE));
  EXPECT_EQ(sp.Run({0, 1}, 2, 6), (Bytes{0xEE, 0xEE, 0xEE, 7, 8, 9}));
  // Second pass of palette into 32-bit without alpha in use leaves the alpha byte.
  Rc sp32(25, 37);
  ASSERT_EQ(CodecRowConverterSetPalettes(sp32.rc, pal.data(), nullptr), CodecOk);
  ASSERT_EQ(CodecRowConverterUseSecondPass(sp32.rc), CodecOk);
  EXPECT_EQ(sp32.Run({1}, 1, 4), (Bytes{7, 8, 9, 0xEE}));
  // 24-bit black pixels are skipped; grey and alpha with grey 0 writes only its alpha.
  Rc s24(2, 37);
  ASSERT_EQ(CodecRowConverterUseSecondPass(s24.rc), CodecOk);
  EXPECT_EQ(s24.Run({0, 0, 0, 1, 2, 3}, 2, 8), (Bytes{0xEE, 0xEE, 0xEE, 0xEE, 1, 2, 3, 255}));
  Rc sga(30, 37);
  CodecRowConverterSetPaletteAlpha(sga.rc, 1);
  ASSERT_EQ(CodecRowConverterUseSecondPass(sga.rc), CodecOk);
  EXPECT_EQ(sga.Run({0, 50, 0, 0}, 2, 8), (Bytes{0xEE, 0xEE, 0xEE, 50, 0xEE, 0xEE, 0xEE, 0xEE}));
  // 32-bit to 24-bit: black skipped only when alpha is in use.
  Rc s32(37, 2);
  ASSERT_EQ(CodecRowConverterUseSecondPass(s32.rc), CodecOk);
  EXPECT_EQ(s32.Run({0, 0, 0, 9}, 1, 3), (Bytes{0, 0, 0}));
  CodecRowConverterSetPaletteAlpha(s32.rc, 1);
  EXPECT_EQ(s32.Run({0, 0, 0, 9}, 1, 3), (Bytes{0xEE, 0xEE, 0xEE}));

  // Masked: mask byte 0x80 makes pixel 0 transparent and pixels 1 to 7 opaque.
  Rc m(25, 37);
  ASSERT_EQ(CodecRowConverterSetPalettes(m.rc, pal.data(), nullptr), CodecOk);
  CodecRowConverterSetMaskMode(m.rc, 1);
  ASSERT_NE(m.rc->maskedRoutine, nullptr);
  std::vector<uint8_t> src(8, 1), dst(32, 0xEE);
  const uint8_t mask[1] = {0x80};
  CodecRowConverterConvertMasked(src.data(), mask, dst.data(), 8, m.rc);
  EXPECT_EQ(dst[3], 0);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(dst[4 * i + 3], 255) << i;
  EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 3), (Bytes{7, 8, 9}));
  // Pairs without a masked routine keep it unset.
  Rc nm(26, 37);
  CodecRowConverterSetMaskMode(nm.rc, 1);
  EXPECT_EQ(nm.rc->maskedRoutine, nullptr);
}
