// Set-ups of the colour-table effects: white balance (sRGB decode and encode tables beside the
// object's colour-temperature matrix), the largest-channel curve, sepia by lightness, the fire ramp
// and the green monochrome wave.

#include <algorithm>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/WhiteBalance.h"

namespace {

// A zeroed private block of `bytes` bytes stored as the object's table; null without memory.
uint8_t* NewBlock(ImageEffectObject* o, int32_t bytes) {
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, bytes));
  if (block == nullptr) return nullptr;
  CodecMemSet(block, 0, bytes);
  // Reached only once the allocation has succeeded, so on failure the object's table stays as it
  // was.
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return block;
}

uint8_t Clamp255(int32_t v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Linear interpolation through (input, value) anchors, rounded to the nearest level.
struct Anchor {
  int32_t at, value;
};
// Anchors must rise strictly in their input, since span is a divisor, and must run from 0 to 255
// to fill a whole table. A shared anchor is written by both neighbouring segments with the same
// value.
template <size_t n>
void Interpolate(const Anchor (&anchors)[n], uint8_t* out) {
  for (size_t k = 0; k + 1 < n; ++k) {
    const Anchor a = anchors[k], b = anchors[k + 1];
    const int32_t span = b.at - a.at, rise = b.value - a.value;
    for (int32_t i = a.at; i <= b.at; ++i) {
      const int32_t step = rise * (i - a.at);
      // Integer division truncates toward zero, so falling segments are rounded on the positive
      // side and negated. From {0, 128} to {31, 102}, i = 1 gives step -26 and -((52 + 31) / 62) =
      // -1, hence 127.
      const int32_t rounded = step >= 0 ? (2 * step + span) / (2 * span) : -((-2 * step + span) / (2 * span));
      out[i] = static_cast<uint8_t>(a.value + rounded);
    }
  }
}

// The YUV toning tables of sepia: the luma, plane-1 and plane-2 values of the toned colour by its
// lightness, through the values they take at these inputs.
constexpr Anchor kSepiaY[] = {{0, 0}, {1, 0}, {2, 2}, {31, 45}, {255, 253}};
constexpr Anchor kSepiaU[] = {{0, 128}, {31, 102}, {45, 107}, {120, 110}, {232, 117}, {255, 128}};
constexpr Anchor kSepiaV[] = {{0, 128}, {30, 138}, {99, 140}, {130, 140}, {248, 128}, {255, 128}};

}  // namespace

// Turns an sRGB level into a linear level, both 0..255, rounding by the added 0.5. Level 128
// becomes 55; level 10 lies on the straight part and becomes 1.
void FillSrgbDecodeTable(uint8_t* out) {
  for (int32_t i = 0; i < 256; ++i) {
    const double x = i * 0.00392156862745098;
    const double lin = x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    out[i] = static_cast<uint8_t>(std::clamp(lin * 255 + 0.5, 0.0, 255.0));
  }
}

// The reverse direction, on rounded 8-bit levels, so dark levels do not survive a round trip: 10
// decodes to 1, and 1 encodes to 13.
void FillSrgbEncodeTable(uint8_t* out) {
  for (int32_t i = 0; i < 256; ++i) {
    const double x = i * 0.00392156862745098;
    const double enc = x <= 0.00304 ? 12.92 * x : 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
    out[i] = static_cast<uint8_t>(enc * 255 + 0.5);
  }
}

// The first parameter picks a fixed temperature and tint, except that 1 and 8 take both from the
// next two parameters, within limits. An unknown choice returns before the object is touched. The
// block holds the decode table in bytes 0..255 and the encode table in 256..511.
int32_t SetupWhiteBalance(ImageEffectObject* o) {
  int32_t temperature = 0, tint = 0;
  switch (o->params[0]) {
    case 0:
      temperature = 5000, tint = 10;
      break;
    case 1:
    case 8:
      temperature = std::clamp(o->params[1], 2000, 12000);
      tint = std::clamp(o->params[2], -150, 150);
      break;
    case 2:
      temperature = 5500, tint = 10;
      break;
    case 3:
      temperature = 6500, tint = 10;
      break;
    case 4:
      temperature = 7500, tint = 10;
      break;
    case 5:
      temperature = 2850, tint = 0;
      break;
    case 6:
      temperature = 3800, tint = 21;
      break;
    case 7:
      temperature = 5500, tint = 0;
      break;
    default:
      return ImageEffectUnsupported;
  }
  WhiteBalanceMatrix m;
  WhiteBalanceFromTemperature(temperature, tint, &m);
  std::copy(m.m, m.m + 12, o->colorMatrix);
  uint8_t* block = NewBlock(o, 512);
  if (block == nullptr) return ImageEffectNoMemory;
  FillSrgbDecodeTable(block);
  FillSrgbEncodeTable(block + 256);
  return ImageEffectOk;
}

int32_t SetupLinearExposure(ImageEffectObject* o) {
  float b = static_cast<float>(o->params[0]) * 0.00390625f;  // 256 is 1.0
  uint8_t* block = NewBlock(o, 256);
  if (block == nullptr) return ImageEffectNoMemory;
  auto* work = static_cast<uint8_t*>(CodecMemAlloc(nullptr, 768));
  if (work == nullptr) return ImageEffectNoMemory;  // the block is freed with the object
  uint8_t* decode = work;
  uint8_t* encode = work + 256;
  uint8_t* p = work + 512;
  FillSrgbDecodeTable(decode);
  FillSrgbEncodeTable(encode);
  if (b < 1) {
    // A gain by luma: c + d + e = 1.
    const double c = (1 - b) * 1.7777777777777777, d = b - 0.5 * c, e = 1 - c - d;
    // Level 0 is set apart because the loop below divides by j.
    p[0] = 0;
    // An entry is the ratio of new to old level scaled to 255, not a level. With b = 0.5, j = 10
    // gives t = 5 and 5 * 255 / 10 = 127.
    for (int32_t j = 1; j < 64; ++j) {
      const auto t = static_cast<int32_t>(static_cast<double>(static_cast<float>(j) * b) + 0.5);
      p[j] = static_cast<uint8_t>(std::min(t * 255 / j, 255));
    }
    // The quadratic meets the line b * x at x = 1/4 with equal value and slope, and reaches 1 at x
    // = 1, so the brightest level keeps the full ratio 255. With b = 0.5, k = 128 gives t = 78 and
    // 78 * 255 / 128 = 155.
    for (int32_t k = 64; k < 256; ++k) {
      const double x = k / 255.0;
      const auto t = static_cast<int32_t>(((x * c + d) * x + e) * 255 + 0.5);
      p[k] = static_cast<uint8_t>(std::clamp(t * 255 / k, 0, 255));
    }
  } else {
    // A tone curve, b at most 2.
    b = std::min(b, 2.0f);
    const double big = static_cast<double>(b * 255.0f) + 0.5;
    // These coefficients give b / 4 with slope b at x = 1/4, and 1 at x = 1. The curve therefore
    // joins the identity part below j0 without a visible step and flattens above it.
    const double f = (17 * double{b} - 8) / 9, g = (1 - double{b}) / 9, h = 1 - f - g;
    const auto j0 = static_cast<int32_t>(big * 0.25);
    for (int32_t k = 0; k < 256; ++k) {
      if (k < j0) {
        p[k] = static_cast<uint8_t>(k);
        continue;
      }
      const double x = k / big;
      const double l = std::min(x * (x * h + f) + g, 1.0);
      p[k] = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(l * 255 + 0.5), 0, 255));
    }
    const int32_t n = std::min(static_cast<int32_t>(511.0f / b), 256);
    // The table is resampled in place. Since b is at least 1, the index read is never below k, so
    // going upward reads only entries not yet replaced. With b = 2, entry 100 takes old entry 200,
    // which is 191.
    for (int32_t k = 0; k < n; ++k)
      p[k] = p[static_cast<int32_t>(std::min(static_cast<float>(k) * b + 0.5f, 255.0f))];
    for (int32_t k = n; k < 256; ++k) p[k] = 255;
  }
  // The curve works on linear levels, hence decode first and encode last. Even at b = 1, where p
  // changes nothing, level 10 ends as 13 because of the 8-bit steps between.
  for (int32_t j = 0; j < 256; ++j) block[j] = encode[p[decode[j]]];
  CodecMemFree(nullptr, work);
  return ImageEffectOk;
}

// Builds a 256 by 256 table: row m is the largest channel, column v the channel to change, and the
// entry is v scaled by curve[m] / m and limited to 255.
int32_t SetupMaxChannelCurve(ImageEffectObject* o) {
  // The curve is the 256 bytes after the block's first 8.
  const auto* curve = reinterpret_cast<const uint8_t*>(o->params) + 8;
  auto* gains = static_cast<uint32_t*>(CodecMemAlloc(nullptr, 1024));
  if (gains == nullptr) return ImageEffectNoMemory;
  // Gains are 16.16 fixed point. A curve value of 150 at m = 100 gives 98304, which is 1.5, and v
  // = 40 then becomes 60.
  for (uint32_t m = 5; m < 256; ++m) gains[m] = (uint32_t{curve[m]} * 65536u) / m;
  // Rows 0 to 4 borrow the gain of 5, which avoids dividing by zero and must follow the loop that
  // computes it.
  for (int32_t m = 0; m < 5; ++m) gains[m] = gains[5];
  uint8_t* block = NewBlock(o, 65536);
  if (block != nullptr) {
    for (int32_t m = 0; m < 256; ++m) {
      // Starting at one half makes the shift round to nearest. The largest gain, 255 * 65536 / 5,
      // added 256 times still fits 32 bits.
      uint32_t acc = 0x8000;
      for (int32_t v = 0; v < 256; ++v, acc += gains[m])
        block[256 * m + v] = static_cast<uint8_t>(std::min(acc >> 16, 255u));
    }
  }
  CodecMemFree(nullptr, gains);
  return block != nullptr ? ImageEffectOk : ImageEffectNoMemory;
}

int32_t SetupSepia(ImageEffectObject* o) {
  if (o->formatClass == EffectClassPackedRgb) {
    uint8_t* t = NewBlock(o, 1536);
    if (t == nullptr) return ImageEffectNoMemory;
    for (int32_t i = 0; i < 256; ++i) {
      // The result runs from 30 at i = 0 to 225 at i = 255, so the divisor in the third table
      // stays positive.
      const auto a = static_cast<int32_t>(static_cast<float>(10200 + 255 * i) / 335.0f + 0.5f);
      const double x = a;
      // The first table adds a bump that peaks at 20 for a = 127, while the third subtracts up to
      // about 30. The darkest input gives 38, 30 and 0, the brightest 233, 225 and 203.
      t[i] = Clamp255(static_cast<int32_t>((1 - (x - 127) * (x - 127) / 16129) * 20 + x));
      t[256 + i] = static_cast<uint8_t>(a);
      t[512 + i] = Clamp255(static_cast<int32_t>(x - (1.075 - 1 / ((255 - a) * 0.0625 + 1)) * 30));
    }
    return ImageEffectOk;
  }
  uint8_t* t = NewBlock(o, 2816);
  if (t == nullptr) return ImageEffectNoMemory;
  for (int32_t i = 0; i < 256; ++i) {
    const auto w1 = static_cast<uint16_t>(std::floor(i * 60.928));
    const auto w2 = static_cast<uint16_t>(std::floor(i * 29.3504));
    // The first 1024 bytes are two tables of 16-bit entries, copied bytewise into the byte block.
    // The largest product is about 15536, so it fits.
    CodecMemCopy(t + 2 * i, &w1, 2);
    CodecMemCopy(t + 512 + 2 * i, &w2, 2);
    t[1024 + i] = static_cast<uint8_t>(16 + (194 * i + 127) / 255);  // 16 .. 210 in steps of 0 or 1
  }
  Interpolate(kSepiaY, t + 1280);
  Interpolate(kSepiaU, t + 1536);
  Interpolate(kSepiaV, t + 1792);
  FillClampTable(t + 2048);
  return ImageEffectOk;
}

int32_t SetupFireRamp(ImageEffectObject* o) {
  uint8_t* t = NewBlock(o, 1536);
  if (t == nullptr) return ImageEffectNoMemory;
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t v = 3 * i - 255;
    // The three ramps rise one after another, each starting as the one before reaches 255: i = 100
    // gives 255, 45 and 0.
    t[i] = static_cast<uint8_t>(std::min(3 * i, 255));
    t[256 + i] = Clamp255(v);
    t[512 + i] = Clamp255(v - 255);
    // The weights 76, 150 and 29 add up to 255, so one entry from each table sums to at most 255.
    t[768 + i] = static_cast<uint8_t>((76 * i + 127) / 255);
    t[1024 + i] = static_cast<uint8_t>((150 * i + 127) / 255);
    t[1280 + i] = static_cast<uint8_t>((29 * i + 127) / 255);
  }
  return ImageEffectOk;
}

// The wave follows the 768-byte clamp table. It starts at its low of 42, nears 104 at i = 32 and
// repeats every 64 entries, four times in all.
int32_t SetupGreenMonochrome(ImageEffectObject* o) {
  uint8_t* t = NewBlock(o, 1024);
  if (t == nullptr) return ImageEffectNoMemory;
  FillClampTable(t);
  for (int32_t i = 0; i < 256; ++i)
    t[768 + i] = static_cast<uint8_t>(static_cast<int32_t>(std::sin(i * 0.0981746875 - 1.570795) * 31 + 73));
  return ImageEffectOk;
}

// Lays out a 4 by 4 matrix holding each of 0..15 once, then 256 base levels, then 256 remainders.
// Input 100 gets level 96 + 48 = 144 and remainder 4; input 200 gets 192 + 16 = 208 and (8 + 1) >>
// 1 = 4.
int32_t SetupOrderedDither(ImageEffectObject* o) {
  uint8_t* t = NewBlock(o, 528);
  if (t == nullptr) return ImageEffectNoMemory;
  constexpr uint8_t kMatrix[16] = {1, 15, 2, 12, 9, 5, 10, 6, 3, 13, 0, 14, 11, 7, 8, 4};
  std::copy(kMatrix, kMatrix + 16, t);
  for (int32_t i = 0; i < 256; ++i) {
    int32_t level;
    if (i <= 48)
      level = (i & 0xF8) * 2;
    else if (i <= 63)
      level = (i & 0xF0) * 2;
    else if (i <= 143)
      level = (i & 0xF0) + 48;
    else if (i <= 159)
      level = (i & 0xE0) + 48;
    else if (i <= 191)
      level = (i & 0xE0) + 32;
    else if (i <= 223)
      level = (i & 0xE0) + 16;
    else
      level = i & 0xE0;
    t[16 + i] = static_cast<uint8_t>(level);
    t[272 + i] = static_cast<uint8_t>(i <= 47 ? (i & 7) * 2 : (i <= 128 ? i & 15 : ((i & 31) + 1) >> 1));
  }
  return ImageEffectOk;
}

int32_t SetupTextureShade(ImageEffectObject* o) {
  // The pattern (width, height, first pitch, first plane at byte 24) is read in place while the
  // effect runs: a missing pattern, a side of 0 or below, or a pitch shorter than a row is refused.
  const TexturePattern p = TexturePatternOf(o);
  if (p.pixels == nullptr || p.width <= 0 || p.height <= 0 || p.pitch < p.width)
    return ImageEffectBadArgument;
  // A value outside 0..2 is not refused but replaced by 2 in the object itself.
  if (o->params[12] < 0 || o->params[12] > 2) o->params[12] = 2;
  return SetupClampOnly(o);
}

TexturePattern TexturePatternOf(const ImageEffectObject* o) {
  TexturePattern p{nullptr, o->params[1], o->params[2], o->params[3]};
  // The address starts at word 6, byte 24, and is copied bytewise because the parameter words need
  // not be aligned for a pointer.
  CodecMemCopy(&p.pixels, o->params + 6, sizeof(p.pixels));
  return p;
}
