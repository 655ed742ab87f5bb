/*
 * Fills the integer tables that reduce colour conversion to a few lookups, additions and a shift
 * per pixel. A colour-space code first picks one of four coefficient rows. The YUV to RGB builders
 * put byte clamp tables at the start of the buffer and share one routine for the fixed-point terms
 * behind them; the inline readers in the header add those terms and shift by 20 to get a clamp
 * index. The caller owns each buffer and must supply the full size, since no builder checks it.
 */
#include "codec/convert/ConverterTables.h"

#include <cstring>

namespace codec_tables {
namespace {

constexpr YuvToRgbCoefficients kYuvRgb[4] = {
    {76605, 105048, 53510, 132796, 25788, 14671780, 8924535, 18223517},  // BT.601 limited
    {65536, 91881, 46802, 116130, 22554, 11760828, 8877496, 14864613},   // BT.601 full
    {76605, 117952, 35062, 138982, 14031, 16323497, 5058226, 19015401},  // BT.709 limited
    {65536, 103206, 30677, 121609, 12275, 13210380, 5497894, 15565901},  // BT.709 full
};

constexpr RgbToYuvCoefficients kRgbYuv[4] = {
    {16763, 32910, 6391, 9676, 18999, 28672, 28672, 24012, 4663, 0},
    {19595, 38470, 7471, 11058, 21710, 32768, 32768, 27439, 5329, 0},
    {11921, 40095, 4050, 6573, 22099, 28672, 28672, 26044, 2629, 0},
    {13933, 46871, 4732, 7510, 25258, 32768, 32768, 29766, 3005, 0},
};

int SetIndex(uint32_t cs) {
  switch (NormalizeColourSpace(cs)) {
    case kBt601Full:
      return 1;
    case kBt709Limited:
      return 2;
    case kBt709Full:
      return 3;
    default:
      return 0;
  }
}

uint8_t Clamp8(int32_t v, int32_t hi) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > hi ? hi : v));
}

// Two's-complement 32-bit arithmetic as the tables are defined.
uint32_t U(int32_t v) {
  return static_cast<uint32_t>(v);
}

// Terms carry 20 fraction bits. The upper halves of tu and tv hold blue and red, the lower halves
// the two green parts, so green is read from tu + tv shifted left by 16. The bias keeps indexes
// from going negative: in BT.601 full, Y 255 with V 128 gives red index 512 + 255 = 767, which the
// 24-bit clamp table maps to 255.
void FillYuvTerms(int32_t* ty, int32_t* tu, int32_t* tv, const YuvToRgbCoefficients& k, uint32_t bR,
                  uint32_t sR, uint32_t bG, uint32_t sG, uint32_t bB, uint32_t sB) {
  for (int32_t i = 0; i < 256; ++i) {
    ty[i] = static_cast<int32_t>(16u * U(k.ky) * U(i));
    uint32_t hiU = (16u * (U(k.kub) * U(i) - U(k.ob) + 0x8000u) + ((bB << sB) << 20)) & 0xFFFF0000u;
    // The mask stops a negative green part from running into the blue half. What remains adds less
    // than 1/16 of a level to blue.
    uint32_t loU = U(static_cast<int32_t>(0u - U(k.kug) * U(i)) >> 12) & 0xFFFFu;
    tu[i] = static_cast<int32_t>(hiU | loU);
    uint32_t hiV = (16u * (U(k.kvr) * U(i) - U(k.orr) + 0x8000u) + ((bR << sR) << 20)) & 0xFFFF0000u;
    int32_t g = static_cast<int32_t>(U(k.og) + 0x8000u + (bG << (sG + 16)) - U(k.kvg) * U(i));
    uint32_t loV = U(g >> 12) & 0xFFFFu;
    tv[i] = static_cast<int32_t>(hiV | loV);
  }
}

}  // namespace

uint32_t NormalizeColourSpace(uint32_t cs) {
  switch (cs) {
    case kBt601Full:
    case kBt709Limited:
    case kBt709Full:
      return cs;
    default:
      return kBt601Limited;
  }
}

const YuvToRgbCoefficients& YuvToRgbSet(uint32_t cs) {
  return kYuvRgb[SetIndex(cs)];
}
const RgbToYuvCoefficients& RgbToYuvSet(uint32_t cs) {
  return kRgbYuv[SetIndex(cs)];
}

void BuildYuvToRgb24(uint8_t* table, uint32_t cs) {
  for (int32_t k = 0; k < 1280; ++k) table[k] = Clamp8(k - 512, 255);
  int32_t* words = reinterpret_cast<int32_t*>(table);
  FillYuvTerms(words + kYuvRgb24IndexY, words + kYuvRgb24IndexU, words + kYuvRgb24IndexV, YuvToRgbSet(cs),
               512, 0, 512, 0, 512, 0);
}

void BuildYuvToRgb16(uint8_t* table, uint32_t cs, uint32_t depthR, uint32_t depthG, uint32_t depthB) {
  // Entries 0 to 159 yield 5-bit values and 160 to 479 yield 6-bit ones. A biased sum of 512 + 80
  // shifted right by 3 is 74, and 74 - 64 gives 10.
  for (int32_t k = 0; k < 160; ++k) table[k] = Clamp8(k - 64, 31);
  for (int32_t k = 160; k < 480; ++k) table[k] = Clamp8(k - 288, 63);
  auto bias = [](uint32_t depth) { return depth == 5 ? 64u : 288u; };
  auto shift = [](uint32_t depth) { return depth == 5 ? 3u : 2u; };
  int32_t* words = reinterpret_cast<int32_t*>(table);
  FillYuvTerms(words + kYuvRgb16IndexY, words + kYuvRgb16IndexU, words + kYuvRgb16IndexV, YuvToRgbSet(cs),
               bias(depthR), shift(depthR), bias(depthG), shift(depthG), bias(depthB), shift(depthB));
}

void BuildRgbToYuv(uint8_t* table, uint32_t cs) {
  const RgbToYuvCoefficients& k = RgbToYuvSet(cs);
  int32_t* t = reinterpret_cast<int32_t*>(table);
  const int32_t lumaOffset = IsLimitedRange(cs) ? (16 << 16) : 0;
  for (int32_t i = 0; i < 256; ++i) {
    t[i] = k.yr * i + lumaOffset;
    t[256 + i] = k.yg * i;
    t[512 + i] = k.yb * i;
    t[768 + i] = -k.ur * i;
    t[1024 + i] = -k.ug * i;
    // Blue in U and red in V both read this table, so each sum gets the 128 chroma offset exactly
    // once.
    t[1280 + i] = (128 << 16) + k.kc2 * i;
    t[1536 + i] = -k.vg * i;
    t[1792 + i] = -k.vb * i;
  }
}

void BuildRange(uint8_t* table, uint32_t sourceCs, uint32_t targetCs) {
  const bool srcLimited = IsLimitedRange(sourceCs);
  const bool dstLimited = IsLimitedRange(targetCs);
  if (srcLimited == dstLimited) {
    for (int32_t i = 0; i < 256; ++i) table[i] = table[256 + i] = static_cast<uint8_t>(i);
    return;
  }
  int64_t lumaStart, lumaStep, chromaStart, chromaStep;
  if (!srcLimited) {
    lumaStart = 0x108000;
    lumaStep = 56066;
    chromaStart = 0x108000;
    chromaStep = 57344;
  } else {
    // Values are 16.16 fixed point with half a unit added for rounding. Luma 16 gives exactly
    // 0x8000 and so 0, while 235 passes 0xFFFFFF and is capped at 255.
    lumaStart = -0x12B400 + 0x8000;
    lumaStep = 76608;
    chromaStart = -1198372 + 0x8000;
    chromaStep = 74901;
  }
  auto entry = [](int64_t v) -> uint8_t {
    if (v < 0) return 0;
    if (v > 0xFFFFFF) return 255;
    return static_cast<uint8_t>(v >> 16);
  };
  for (int32_t i = 0; i < 256; ++i) {
    table[i] = entry(lumaStart + lumaStep * i);
    table[256 + i] = entry(chromaStart + chromaStep * i);
  }
}

}  // namespace codec_tables
