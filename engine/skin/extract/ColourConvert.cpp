/*
 * Converts 8-bit images between B G R and the other colour layouts. Forward and Inverse hold the
 * colour arithmetic for one pixel, the helpers after them know where each layout keeps its bytes,
 * and the public converters bind a helper to one layout. KFS_ImageConvert picks a converter by the
 * pair of formats and copies when both are equal. The converters check neither pointers nor sizes,
 * and those with shared chroma handle whole pairs, blocks or groups only.
 */
#include "engine/skin/extract/ColourConvert.h"

#include "engine/skin/SkinImage.h"

namespace {

// BT.601 full range, 15 fractional bits.
constexpr int32_t kLumaG = 19235, kLumaR = 9798, kLumaB = 3736;
// Scale blue minus luma and red minus luma to the chroma range: 18492 / 32768 is about 0.564 and
// 23372 / 32768 about 0.713.
constexpr int32_t kGainU = 18492, kGainV = 23372;
// The way back: 45941 / 32768 is about 1.402 and 58065 / 32768 about 1.772. Green takes a share of
// both chroma values.
constexpr int32_t kRFromV = 45941, kGFromU = 11277, kGFromV = 23401, kBFromU = 58065;
// Half of 2^15, added before a shift by 15 to round to the nearest level.
constexpr int32_t kHalf = 16384;

// Needed before narrowing to a byte, where 256 would otherwise turn into 0.
int32_t Clamp(int32_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Forward colour of one B G R pixel: Y, the unclamped chroma terms and the clamped chroma.
struct Yuv {
  // tu and tv keep 15 fractional bits and lack the offset of 128, so the terms of several pixels
  // can be added and rounded just once.
  int32_t y, tu, tv, u, v;
};
// Pure blue (255, 0, 0) gives s = 952680 and with it Y = 29, U = 255, V = 107.
Yuv Forward(const uint8_t* bgr) {
  const int32_t b = bgr[0], g = bgr[1], r = bgr[2];
  const int32_t s = kLumaG * g + kLumaR * r + kLumaB * b;
  Yuv o;
  o.y = (s + kHalf) >> 15;
  // Luma with 7 fractional bits, to match 128 * b. With fewer bits the products below stay in
  // range: 32640 * 23372 is about 763 million, under 2^31.
  const int32_t l = s >> 8;
  o.tu = ((128 * b - l) * kGainU) >> 7;
  o.tv = ((128 * r - l) * kGainV) >> 7;
  o.u = Clamp(((o.tu + kHalf) >> 15) + 128);
  o.v = Clamp(((o.tv + kHalf) >> 15) + 128);
  return o;
}

// Each channel is rounded and clamped separately, so a round trip is not exact: Y = 29, U = 255, V
// = 107 comes back as (254, 0, 0), not (255, 0, 0).
void Inverse(int32_t y, int32_t u, int32_t v, uint8_t* bgr) {
  u -= 128;
  v -= 128;
  bgr[2] = static_cast<uint8_t>(Clamp((32768 * y + kRFromV * v + kHalf) >> 15));
  bgr[1] = static_cast<uint8_t>(Clamp((32768 * y - kGFromU * u - kGFromV * v + kHalf) >> 15));
  bgr[0] = static_cast<uint8_t>(Clamp((32768 * y + kBFromU * u + kHalf) >> 15));
}

// Averages chroma that is already rounded, with halves going up: 100 and 101 give 101.
uint8_t PairMean(int32_t c0, int32_t c1) {
  return static_cast<uint8_t>((c0 + c1 + 1) >> 1);
}
// Adds the unrounded terms and rounds once; the sixteenth bit of the shift halves the sum. Terms
// worth 0.5 and 0.4 levels give 128 here, while PairMean of the rounded 129 and 128 gives 129.
uint8_t PairSum(int32_t t0, int32_t t1) {
  return static_cast<uint8_t>(Clamp(((t0 + t1 + 32768) >> 16) + 128));
}

// Byte positions of the two lumas and the chroma in a packed 4-byte pair.
struct PairOrder {
  int32_t y0, u, y1, v;
};
// The values follow the field order y0, u, y1, v, not the order in memory. kY1vy0u therefore means
// Y1 at byte 0, V at 1, Y0 at 2 and U at 3.
constexpr PairOrder kYuyv{0, 1, 2, 3}, kUyvy{1, 0, 3, 2}, kYyuv{0, 2, 1, 3}, kY1vy0u{2, 3, 0, 1};

// The product is 64-bit so that large images do not wrap. y must not be negative, since it is
// converted to unsigned.
const uint8_t* Row(const uint8_t* p, uint32_t pitch, int32_t y) {
  return p + static_cast<uint64_t>(pitch) * static_cast<uint32_t>(y);
}
uint8_t* Row(uint8_t* p, uint32_t pitch, int32_t y) {
  return p + static_cast<uint64_t>(pitch) * static_cast<uint32_t>(y);
}

// With an odd width the last column is not written; the same holds for the other helpers that
// halve w.
void BgrToPairs(const uint8_t* src, uint32_t sp, uint8_t* dst, uint32_t dp, int32_t w, int32_t h,
                PairOrder o) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = Row(src, sp, y);
    uint8_t* d = Row(dst, dp, y);
    for (int32_t p = 0; p < (w >> 1); ++p, s += 6, d += 4) {
      // Both pixels are read before the pair is stored, and 4 bytes are written for 6 read. Output
      // that starts at the same address with a pitch no larger than the input's does not overtake
      // it.
      const Yuv a = Forward(s), b = Forward(s + 3);
      d[o.y0] = static_cast<uint8_t>(a.y);
      d[o.y1] = static_cast<uint8_t>(b.y);
      d[o.u] = PairMean(a.u, b.u);
      d[o.v] = PairMean(a.v, b.v);
    }
  }
}

// Walks backwards so that a B G R image over the same memory with a pitch at least as large comes out
// right.
void PairsToBgr(const uint8_t* src, uint32_t sp, uint8_t* dst, uint32_t dp, int32_t w, int32_t h,
                PairOrder o) {
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint8_t* s = Row(src, sp, y);
    uint8_t* d = Row(dst, dp, y);
    // Six bytes are written for four read. Pair 1 fills bytes 6..11 and so covers the source of
    // pair 2 at 8..11, which going backwards has already been used.
    for (int32_t p = (w >> 1) - 1; p >= 0; --p) {
      const uint8_t* q = s + 4 * p;
      // The whole pair is loaded first because pair 0 writes bytes 0..5 over its own source at
      // 0..3.
      const int32_t y0 = q[o.y0], y1 = q[o.y1], u = q[o.u], v = q[o.v];
      Inverse(y1, u, v, d + 6 * p + 3);
      Inverse(y0, u, v, d + 6 * p);
    }
  }
}

// Half-width chroma, full height: planar (uPlane, vPlane with their own pitches) or interleaved
// (vPlane = uPlane + 1, step 2).
void BgrToHalfWidth(const uint8_t* src, uint32_t sp, uint8_t* yp, uint32_t ypitch, uint8_t* up,
                    uint32_t upitch, uint8_t* vp, uint32_t vpitch, int32_t step, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = Row(src, sp, y);
    uint8_t* dy = Row(yp, ypitch, y);
    uint8_t* du = Row(up, upitch, y);
    uint8_t* dv = Row(vp, vpitch, y);
    for (int32_t p = 0; p < (w >> 1); ++p, s += 6) {
      const Yuv a = Forward(s), b = Forward(s + 3);
      dy[2 * p] = static_cast<uint8_t>(a.y);
      dy[2 * p + 1] = static_cast<uint8_t>(b.y);
      // With step 2 and dv one byte after du, U lands on even and V on odd bytes of one plane;
      // with step 1 each fills its own plane.
      du[step * p] = PairMean(a.u, b.u);
      dv[step * p] = PairMean(a.v, b.v);
    }
  }
}

void HalfWidthToBgr(const uint8_t* yp, uint32_t ypitch, const uint8_t* up, uint32_t upitch, const uint8_t* vp,
                    uint32_t vpitch, int32_t step, uint8_t* dst, uint32_t dp, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* sy = Row(yp, ypitch, y);
    const uint8_t* su = Row(up, upitch, y);
    const uint8_t* sv = Row(vp, vpitch, y);
    uint8_t* d = Row(dst, dp, y);
    // One chroma sample serves both pixels of a pair unchanged, without blending in the next pair.
    for (int32_t p = 0; p < (w >> 1); ++p, d += 6) {
      const int32_t u = su[step * p], v = sv[step * p];
      Inverse(sy[2 * p], u, v, d);
      Inverse(sy[2 * p + 1], u, v, d + 3);
    }
  }
}

// Selects both storage and rounding. Mean uses two chroma planes and averages rounded values; the
// Sum kinds use one interleaved plane, in the byte order they name, and round the summed terms
// once.
enum class BlockChroma { Mean, SumUv, SumVu };

void BgrToBlocks(const uint8_t* src, uint32_t sp, uint8_t* const* dst, const uint32_t* dpitch,
                 BlockChroma kind, int32_t w, int32_t h) {
  // Works on blocks of 2 x 2 pixels, so an odd last row or column is not written.
  for (int32_t by = 0; by < (h >> 1); ++by) {
    const uint8_t* s0 = Row(src, sp, 2 * by);
    const uint8_t* s1 = Row(src, sp, 2 * by + 1);
    uint8_t* y0 = Row(dst[0], dpitch[0], 2 * by);
    uint8_t* y1 = Row(dst[0], dpitch[0], 2 * by + 1);
    uint8_t* c1 = Row(dst[1], dpitch[1], by);
    // The third plane is touched for Mean only, so layouts with two planes may leave it null.
    uint8_t* c2 = kind == BlockChroma::Mean ? Row(dst[2], dpitch[2], by) : nullptr;
    for (int32_t bx = 0; bx < (w >> 1); ++bx) {
      const Yuv a = Forward(s0 + 6 * bx), b = Forward(s0 + 6 * bx + 3);
      const Yuv c = Forward(s1 + 6 * bx), d = Forward(s1 + 6 * bx + 3);
      y0[2 * bx] = static_cast<uint8_t>(a.y);
      y0[2 * bx + 1] = static_cast<uint8_t>(b.y);
      y1[2 * bx] = static_cast<uint8_t>(c.y);
      y1[2 * bx + 1] = static_cast<uint8_t>(d.y);
      if (kind == BlockChroma::Mean) {
        // Adding 2 before the shift rounds halves up.
        c1[bx] = static_cast<uint8_t>((a.u + b.u + c.u + d.u + 2) >> 2);
        c2[bx] = static_cast<uint8_t>((a.v + b.v + c.v + d.v + 2) >> 2);
      } else {
        // The shift by 17 removes the 15 fractional bits and divides by four; 65536 is half of
        // that step.
        const auto u = static_cast<uint8_t>(Clamp(((a.tu + b.tu + c.tu + d.tu + 65536) >> 17) + 128));
        const auto v = static_cast<uint8_t>(Clamp(((a.tv + b.tv + c.tv + d.tv + 65536) >> 17) + 128));
        c1[2 * bx] = kind == BlockChroma::SumUv ? u : v;
        c1[2 * bx + 1] = kind == BlockChroma::SumUv ? v : u;
      }
    }
  }
}

void BlocksToBgr(const uint8_t* const* src, const uint32_t* spitch, BlockChroma kind, uint8_t* dst,
                 uint32_t dp, int32_t w, int32_t h) {
  for (int32_t by = 0; by < (h >> 1); ++by) {
    const uint8_t* c1 = Row(src[1], spitch[1], by);
    const uint8_t* c2 = kind == BlockChroma::Mean ? Row(src[2], spitch[2], by) : nullptr;
    for (int32_t bx = 0; bx < (w >> 1); ++bx) {
      int32_t u, v;
      if (kind == BlockChroma::Mean) {
        u = c1[bx];
        v = c2[bx];
      } else {
        // In an interleaved plane the kind decides which byte of the two is U.
        u = c1[2 * bx + (kind == BlockChroma::SumUv ? 0 : 1)];
        v = c1[2 * bx + (kind == BlockChroma::SumUv ? 1 : 0)];
      }
      // Both rows of the block reuse the same chroma, so one sample colours four pixels.
      for (int32_t r = 0; r < 2; ++r) {
        const uint8_t* sy = Row(src[0], spitch[0], 2 * by + r);
        uint8_t* d = Row(dst, dp, 2 * by + r);
        Inverse(sy[2 * bx], u, v, d + 6 * bx);
        Inverse(sy[2 * bx + 1], u, v, d + 6 * bx + 3);
      }
    }
  }
}

void SwapRedBlue(const uint8_t* src, uint32_t sp, uint8_t* dst, uint32_t dp, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = Row(src, sp, y);
    uint8_t* d = Row(dst, dp, y);
    for (int32_t x = 0; x < w; ++x, s += 3, d += 3) {
      // The outer bytes are saved first, which makes the swap work when source and destination are
      // the same memory.
      const uint8_t c0 = s[0], c2 = s[2];
      d[0] = c2;
      d[1] = s[1];
      d[2] = c0;
    }
  }
}

// b, r: byte positions of blue and red in the 3-byte source.
void ToRgb565(const uint8_t* src, uint32_t sp, uint8_t* dst, uint32_t dp, int32_t w, int32_t h, int32_t b,
              int32_t r) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = Row(src, sp, y);
    uint8_t* d = Row(dst, dp, y);
    for (int32_t x = 0; x < w; ++x, s += 3, d += 2) {
      // Keeps the top 5, 6 and 5 bits, with red highest. Red 255, green 128, blue 8 become 63488 +
      // 1024 + 1 = 0xFC01.
      const uint32_t v = ((s[r] >> 3u) << 11) | ((s[1] >> 2u) << 5) | (s[b] >> 3u);
      // Stored byte by byte, low byte first, so the result does not depend on the machine's byte
      // order.
      d[0] = static_cast<uint8_t>(v & 0xFF);
      d[1] = static_cast<uint8_t>(v >> 8);
    }
  }
}

// A packed image has plane 0 only. The others report pitch 0 here and a null pointer in PlaneOf,
// so the arrays in KFS_ImageConvert can be filled the same way for each layout.
uint32_t PitchOf(const KFS_Image& im, int32_t k) {
  return static_cast<uint32_t>(KFS_LayoutIsPlanar(im.format) ? im.pl.pitch[k] : (k == 0 ? im.one.pitch : 0));
}
uint8_t* PlaneOf(const KFS_Image& im, int32_t k) {
  return KFS_LayoutIsPlanar(im.format) ? im.pl.plane[k] : (k == 0 ? im.one.data : nullptr);
}

}  // namespace

// The converter macros supply the signature; the bodies use its pitches in bytes and its size in
// pixels. Here each pixel keeps its own chroma, so odd widths work.
KFS_CONVERTER_1_1(KFS_Bgr24ToYuv24) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = Row(src, srcPitch, y);
    uint8_t* d = Row(dst, dstPitch, y);
    for (int32_t x = 0; x < width; ++x, s += 3, d += 3) {
      const Yuv c = Forward(s);
      d[0] = static_cast<uint8_t>(c.y);
      d[1] = static_cast<uint8_t>(c.u);
      d[2] = static_cast<uint8_t>(c.v);
    }
  }
  return 0;
}

KFS_CONVERTER_1_P(KFS_Bgr24ToI444) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = Row(src, srcPitch, y);
    uint8_t* dy = Row(dst[0], dstPitch[0], y);
    uint8_t* du = Row(dst[1], dstPitch[1], y);
    uint8_t* dv = Row(dst[2], dstPitch[2], y);
    for (int32_t x = 0; x < width; ++x, s += 3) {
      const Yuv c = Forward(s);
      dy[x] = static_cast<uint8_t>(c.y);
      du[x] = static_cast<uint8_t>(c.u);
      dv[x] = static_cast<uint8_t>(c.v);
    }
  }
  return 0;
}

KFS_CONVERTER_1_1(KFS_Bgr24ToGrey) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = Row(src, srcPitch, y);
    uint8_t* d = Row(dst, dstPitch, y);
    // Takes luma from Forward as well, so grey matches the Y of the other layouts exactly.
    for (int32_t x = 0; x < width; ++x, s += 3) d[x] = static_cast<uint8_t>(Forward(s).y);
  }
  return 0;
}

KFS_CONVERTER_1_1(KFS_Bgr24ToYuyv) {
  BgrToPairs(src, srcPitch, dst, dstPitch, width, height, kYuyv);
  return 0;
}
KFS_CONVERTER_1_1(KFS_Bgr24ToUyvy) {
  BgrToPairs(src, srcPitch, dst, dstPitch, width, height, kUyvy);
  return 0;
}
KFS_CONVERTER_1_1(KFS_Bgr24ToYyuv) {
  BgrToPairs(src, srcPitch, dst, dstPitch, width, height, kYyuv);
  return 0;
}
KFS_CONVERTER_1_1(KFS_Bgr24ToY1VY0U) {
  BgrToPairs(src, srcPitch, dst, dstPitch, width, height, kY1vy0u);
  return 0;
}

KFS_CONVERTER_1_P(KFS_Bgr24ToI422) {
  BgrToHalfWidth(src, srcPitch, dst[0], dstPitch[0], dst[1], dstPitch[1], dst[2], dstPitch[2], 1, width,
                 height);
  return 0;
}
KFS_CONVERTER_1_P(KFS_Bgr24ToNv16) {
  // V starts one byte after U in the same plane and with the same pitch, so dst[2] is not used.
  BgrToHalfWidth(src, srcPitch, dst[0], dstPitch[0], dst[1], dstPitch[1], dst[1] + 1, dstPitch[1], 2, width,
                 height);
  return 0;
}

KFS_CONVERTER_1_1(KFS_Bgr24ToY8U4V4) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = Row(src, srcPitch, y);
    uint8_t* d = Row(dst, dstPitch, y);
    // Eight pixels become 16 bytes: eight Y, four U, four V. Pixels beyond the last full group are
    // not written, so a width of 20 converts only 16 columns.
    for (int32_t g = 0; g < (width >> 3); ++g, s += 24, d += 16) {
      Yuv c[8];
      // The eight results are kept because the chroma bytes are built from neighbouring pairs
      // afterwards.
      for (int32_t k = 0; k < 8; ++k) {
        c[k] = Forward(s + 3 * k);
        d[k] = static_cast<uint8_t>(c[k].y);
      }
      for (int32_t p = 0; p < 4; ++p) {
        // Rounds once per pair through PairSum, unlike the packed pair layouts, so the chroma can
        // differ from theirs by a level.
        d[8 + p] = PairSum(c[2 * p].tu, c[2 * p + 1].tu);
        d[12 + p] = PairSum(c[2 * p].tv, c[2 * p + 1].tv);
      }
    }
  }
  return 0;
}

KFS_CONVERTER_1_P(KFS_Bgr24ToI420) {
  BgrToBlocks(src, srcPitch, dst, dstPitch, BlockChroma::Mean, width, height);
  return 0;
}
// Chroma is summed before rounding, so it may differ by a level from what KFS_Bgr24ToI420 stores
// for the same picture.
KFS_CONVERTER_1_P(KFS_Bgr24ToNv12) {
  BgrToBlocks(src, srcPitch, dst, dstPitch, BlockChroma::SumUv, width, height);
  return 0;
}
KFS_CONVERTER_1_P(KFS_Bgr24ToNv21) {
  BgrToBlocks(src, srcPitch, dst, dstPitch, BlockChroma::SumVu, width, height);
  return 0;
}

KFS_CONVERTER_1_1(KFS_Bgr24ToRgb24) {
  SwapRedBlue(src, srcPitch, dst, dstPitch, width, height);
  return 0;
}
// Swapping the outer bytes is its own inverse, so both directions share one helper.
KFS_CONVERTER_1_1(KFS_Rgb24ToBgr24) {
  SwapRedBlue(src, srcPitch, dst, dstPitch, width, height);
  return 0;
}
KFS_CONVERTER_1_1(KFS_Bgr24ToRgb565) {
  ToRgb565(src, srcPitch, dst, dstPitch, width, height, 0, 2);
  return 0;
}
// Blue is at byte 2 and red at byte 0 here, the reverse of the B G R case.
KFS_CONVERTER_1_1(KFS_Rgb24ToRgb565) {
  ToRgb565(src, srcPitch, dst, dstPitch, width, height, 2, 0);
  return 0;
}

KFS_CONVERTER_1_1(KFS_Rgb565ToBgr24) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = Row(src, srcPitch, y);
    uint8_t* d = Row(dst, dstPitch, y);
    for (int32_t x = 0; x < width; ++x, s += 2, d += 3) {
      const uint32_t v = s[0] | (static_cast<uint32_t>(s[1]) << 8);
      // The missing low bits become zero and are not filled from the high ones, so white returns
      // as 248, 252, 248.
      d[0] = static_cast<uint8_t>((v & 0x1F) << 3);
      d[1] = static_cast<uint8_t>(((v >> 5) & 0x3F) << 2);
      d[2] = static_cast<uint8_t>(((v >> 11) & 0x1F) << 3);
    }
  }
  return 0;
}

KFS_CONVERTER_1_1(KFS_Yuv24ToBgr24) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = Row(src, srcPitch, y);
    uint8_t* d = Row(dst, dstPitch, y);
    // Inverse receives its inputs by value before it writes, so a pixel may be converted in place.
    for (int32_t x = 0; x < width; ++x, s += 3, d += 3) Inverse(s[0], s[1], s[2], d);
  }
  return 0;
}

KFS_CONVERTER_P_1(KFS_I444ToBgr24) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* sy = Row(src[0], srcPitch[0], y);
    const uint8_t* su = Row(src[1], srcPitch[1], y);
    const uint8_t* sv = Row(src[2], srcPitch[2], y);
    uint8_t* d = Row(dst, dstPitch, y);
    for (int32_t x = 0; x < width; ++x, d += 3) Inverse(sy[x], su[x], sv[x], d);
  }
  return 0;
}

// Packed pairs grow from two to three bytes a pixel; PairsToBgr runs backwards to allow for shared
// memory.
KFS_CONVERTER_1_1(KFS_YuyvToBgr24) {
  PairsToBgr(src, srcPitch, dst, dstPitch, width, height, kYuyv);
  return 0;
}
KFS_CONVERTER_1_1(KFS_UyvyToBgr24) {
  PairsToBgr(src, srcPitch, dst, dstPitch, width, height, kUyvy);
  return 0;
}
KFS_CONVERTER_1_1(KFS_YyuvToBgr24) {
  PairsToBgr(src, srcPitch, dst, dstPitch, width, height, kYyuv);
  return 0;
}
KFS_CONVERTER_1_1(KFS_Y1VY0UToBgr24) {
  PairsToBgr(src, srcPitch, dst, dstPitch, width, height, kY1vy0u);
  return 0;
}

KFS_CONVERTER_1_1(KFS_Y8U4V4ToBgr24) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = Row(src, srcPitch, y);
    uint8_t* d = Row(dst, dstPitch, y);
    // k / 2 gives two pixels one chroma sample: pixels 0 and 1 use U at byte 8, pixels 6 and 7 use
    // U at byte 11. V follows four bytes later.
    for (int32_t g = 0; g < (width >> 3); ++g, s += 16, d += 24)
      for (int32_t k = 0; k < 8; ++k) Inverse(s[k], s[8 + k / 2], s[12 + k / 2], d + 3 * k);
  }
  return 0;
}

KFS_CONVERTER_P_1(KFS_I422ToBgr24) {
  HalfWidthToBgr(src[0], srcPitch[0], src[1], srcPitch[1], src[2], srcPitch[2], 1, dst, dstPitch, width,
                 height);
  return 0;
}
KFS_CONVERTER_P_1(KFS_Nv16ToBgr24) {
  // As in KFS_Bgr24ToNv16, V is read one byte after U in plane 1, and src[2] is not used.
  HalfWidthToBgr(src[0], srcPitch[0], src[1], srcPitch[1], src[1] + 1, srcPitch[1], 2, dst, dstPitch, width,
                 height);
  return 0;
}
KFS_CONVERTER_P_1(KFS_I420ToBgr24) {
  BlocksToBgr(src, srcPitch, BlockChroma::Mean, dst, dstPitch, width, height);
  return 0;
}
KFS_CONVERTER_P_1(KFS_Nv12ToBgr24) {
  BlocksToBgr(src, srcPitch, BlockChroma::SumUv, dst, dstPitch, width, height);
  return 0;
}
KFS_CONVERTER_P_1(KFS_Nv21ToBgr24) {
  BlocksToBgr(src, srcPitch, BlockChroma::SumVu, dst, dstPitch, width, height);
  return 0;
}

// Returns KFS_ERR_LAYOUT for a null record or a pair of formats that has no converter. The size
// comes from the source alone, so the destination must have room for it.
int32_t KFS_ImageConvert(const KFS_Image* source, KFS_Image* destination) {
  if (source == nullptr || destination == nullptr) return KFS_ERR_LAYOUT;
  // Planes are resolved on copies, which leaves the caller's records as they were.
  KFS_Image s = *source, d = *destination;
  KFS_ImageResolvePlanes(&s);
  KFS_ImageResolvePlanes(&d);
  // Handled before the table, which lists no pair of equal formats.
  if (s.format == d.format) {
    KFS_ImageCopy(source, destination);
    return 0;
  }
  const int32_t w = s.width, h = s.height;
  const uint8_t* sp[3] = {PlaneOf(s, 0), PlaneOf(s, 1), PlaneOf(s, 2)};
  const uint32_t spitch[3] = {PitchOf(s, 0), PitchOf(s, 1), PitchOf(s, 2)};
  uint8_t* dp[3] = {PlaneOf(d, 0), PlaneOf(d, 1), PlaneOf(d, 2)};
  const uint32_t dpitch[3] = {PitchOf(d, 0), PitchOf(d, 1), PitchOf(d, 2)};

  using OneOne = int32_t (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t, int32_t, int32_t);
  using OnePlanar = int32_t (*)(const uint8_t*, uint32_t, uint8_t* const*, const uint32_t*, int32_t, int32_t);
  using PlanarOne = int32_t (*)(const uint8_t* const*, const uint32_t*, uint8_t*, uint32_t, int32_t, int32_t);
  // Exactly one of the three function pointers is set in each row. The dispatch below tests the
  // first two and takes the third for granted, so a new row must set the pointer that fits its
  // plane layout.
  struct Entry {
    uint32_t from, to;
    OneOne oneOne;
    OnePlanar onePlanar;
    PlanarOne planarOne;
  };
  // Apart from RGB24 to RGB565, each row has B G R on one side. NV12 to I420, for example, is not
  // listed and takes two calls through BGR24. Y8 appears only as a destination.
  static const Entry kTable[] = {
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_YUV24, KFS_Bgr24ToYuv24, nullptr, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_I444, nullptr, KFS_Bgr24ToI444, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_Y8, KFS_Bgr24ToGrey, nullptr, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_YUYV, KFS_Bgr24ToYuyv, nullptr, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_UYVY, KFS_Bgr24ToUyvy, nullptr, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_YYUV, KFS_Bgr24ToYyuv, nullptr, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_Y1VY0U, KFS_Bgr24ToY1VY0U, nullptr, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_I422, nullptr, KFS_Bgr24ToI422, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_NV16, nullptr, KFS_Bgr24ToNv16, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_GROUP8, KFS_Bgr24ToY8U4V4, nullptr, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_I420, nullptr, KFS_Bgr24ToI420, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_NV12, nullptr, KFS_Bgr24ToNv12, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_NV21, nullptr, KFS_Bgr24ToNv21, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_RGB24, KFS_Bgr24ToRgb24, nullptr, nullptr},
      {KFS_LAYOUT_BGR24, KFS_LAYOUT_RGB565, KFS_Bgr24ToRgb565, nullptr, nullptr},
      {KFS_LAYOUT_RGB24, KFS_LAYOUT_BGR24, KFS_Rgb24ToBgr24, nullptr, nullptr},
      {KFS_LAYOUT_RGB24, KFS_LAYOUT_RGB565, KFS_Rgb24ToRgb565, nullptr, nullptr},
      {KFS_LAYOUT_RGB565, KFS_LAYOUT_BGR24, KFS_Rgb565ToBgr24, nullptr, nullptr},
      {KFS_LAYOUT_YUV24, KFS_LAYOUT_BGR24, KFS_Yuv24ToBgr24, nullptr, nullptr},
      {KFS_LAYOUT_I444, KFS_LAYOUT_BGR24, nullptr, nullptr, KFS_I444ToBgr24},
      {KFS_LAYOUT_YUYV, KFS_LAYOUT_BGR24, KFS_YuyvToBgr24, nullptr, nullptr},
      {KFS_LAYOUT_UYVY, KFS_LAYOUT_BGR24, KFS_UyvyToBgr24, nullptr, nullptr},
      {KFS_LAYOUT_YYUV, KFS_LAYOUT_BGR24, KFS_YyuvToBgr24, nullptr, nullptr},
      {KFS_LAYOUT_Y1VY0U, KFS_LAYOUT_BGR24, KFS_Y1VY0UToBgr24, nullptr, nullptr},
      {KFS_LAYOUT_GROUP8, KFS_LAYOUT_BGR24, KFS_Y8U4V4ToBgr24, nullptr, nullptr},
      {KFS_LAYOUT_I422, KFS_LAYOUT_BGR24, nullptr, nullptr, KFS_I422ToBgr24},
      {KFS_LAYOUT_NV16, KFS_LAYOUT_BGR24, nullptr, nullptr, KFS_Nv16ToBgr24},
      {KFS_LAYOUT_I420, KFS_LAYOUT_BGR24, nullptr, nullptr, KFS_I420ToBgr24},
      {KFS_LAYOUT_NV12, KFS_LAYOUT_BGR24, nullptr, nullptr, KFS_Nv12ToBgr24},
      {KFS_LAYOUT_NV21, KFS_LAYOUT_BGR24, nullptr, nullptr, KFS_Nv21ToBgr24},
  };
  // The first matching row decides. The converter's own result is dropped, which loses nothing as
  // the converters listed return 0.
  for (const Entry& e : kTable) {
    if (e.from != s.format || e.to != d.format) continue;
    if (e.oneOne != nullptr)
      e.oneOne(sp[0], spitch[0], dp[0], dpitch[0], w, h);
    else if (e.onePlanar != nullptr)
      e.onePlanar(sp[0], spitch[0], dp, dpitch, w, h);
    else
      e.planarOne(sp, spitch, dp[0], dpitch[0], w, h);
    return 0;
  }
  return KFS_ERR_LAYOUT;
}
