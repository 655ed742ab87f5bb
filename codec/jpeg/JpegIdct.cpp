// Dequantisation multipliers and the four inverse DCTs (8 x 8, 4 x 4, 2 x 2 and 1 x 1 outputs).
// All arithmetic wraps at 32 bits (corrupt coefficients may overflow); shifts are arithmetic. The
// butterflies' inner shifts truncate (their error is a fraction of an output level), but each
// final descale to samples adds half of its divisor: without it every sample comes out half a level
// too dark on average.
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>

#include "codec/jpeg/JpegSimd.h"
#endif

#include "codec/jpeg/JpegInternal.h"

namespace jpeg {

namespace {

using u32 = uint32_t;

// The second pass works in samples scaled by 2048: the level shift 128 plus the half that rounds
// the final >> 11.
constexpr u32 kLevelShiftRound = (128u << 11) + (1u << 10);
// The DC-only forms descale the product DC x multiplier in one step: by >> 17 at 1/1, 1/2 and 1/4
// (the >> 6 of dequantisation and the >> 11 of the second pass) and by >> 9 at 1/8.
constexpr u32 kDcRound17 = 1u << 16;
constexpr u32 kDcRound9 = 1u << 8;

inline u32 Sh(u32 x, int n) {
  return u32(int32_t(x) >> n);
}
inline u32 Mul8(u32 x, int32_t c) {
  return Sh(x * u32(c), 8);
}
inline u32 Deq(int16_t c, int32_t m) {
  // The coefficient is sign-extended before the unsigned product, so negative values come out
  // right modulo 2^32. The result keeps 11 fraction bits, which the second pass removes.
  return Sh(u32(int32_t(c)) * u32(m), 6);
}
inline uint8_t Clamp(u32 v) {
  int32_t s = int32_t(v);
  return uint8_t(s < 0 ? 0 : (s > 255 ? 255 : s));
}

// One 8-point AAN inverse butterfly.
inline void Butterfly(u32 x0, u32 x1, u32 x2, u32 x3, u32 x4, u32 x5, u32 x6, u32 x7, u32* o) {
  // The even inputs give e0 to e3 and the odd ones t4 to t7; each mirrored pair of outputs is
  // their sum and difference. x0 enters each output with weight one, which is why the second pass
  // can add the level shift and rounding to x0 alone.
  u32 t10 = x0 + x4, t11 = x0 - x4;
  u32 t13 = x2 + x6;
  u32 t12 = Mul8(x2 - x6, 362) - t13;
  u32 e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
  u32 z13 = x5 + x3, z10 = x5 - x3, z11 = x1 + x7, z12 = x1 - x7;
  u32 t7 = z11 + z13;
  u32 tb = Mul8(z11 - z13, 362);
  u32 z5 = Mul8(z10 + z12, 473);
  u32 ta = Mul8(z12, 277) - z5;
  u32 tc = Mul8(z10, -669) + z5;
  u32 t6 = tc - t7;
  u32 t5 = tb - t6;
  u32 t4 = ta + t5;
  o[0] = e0 + t7;
  o[7] = e0 - t7;
  o[1] = e1 + t6;
  o[6] = e1 - t6;
  o[2] = e2 + t5;
  o[5] = e2 - t5;
  o[4] = e3 + t4;
  o[3] = e3 - t4;
}

// With rowDouble the same samples also go to the line below, so callers advance by two strides per
// row. A step above 1 leaves the bytes in between untouched.
inline void WriteRow(uint8_t* out, int32_t step, int32_t stride, int32_t rowDouble, const uint8_t* v, int n) {
  if (step == 1) {
    std::memcpy(out, v, size_t(n));
    if (rowDouble) std::memcpy(out + stride, v, size_t(n));
  } else {
    for (int i = 0; i < n; ++i) out[i * step] = v[i];
    if (rowDouble)
      for (int i = 0; i < n; ++i) out[stride + i * step] = v[i];
  }
}

void FillValue(uint8_t* out, int32_t step, int32_t stride, int32_t rowDouble, int n, uint8_t value) {
  uint8_t row[8];
  std::memset(row, value, 8);
  int32_t rs = rowDouble ? stride * 2 : stride;
  for (int y = 0; y < n; ++y) WriteRow(out + y * rs, step, stride, rowDouble, row, n);
}

// last must be no lower than the zigzag position of the last nonzero coefficient: it selects the
// shorter forms, which neither read nor clear what lies beyond them. The coefficients used are set
// to zero, so that the block can take the next decode.
void Idct8(uint8_t* out, int16_t* block, int32_t step, int32_t stride, const int32_t* mult, int32_t rowDouble,
           int32_t last) {
  int32_t rs = rowDouble ? stride * 2 : stride;
  if (last <= 0) {
    // A product of 65536 rounds up to one level and gives 129, while 65535 gives 128. One shift by
    // 17 equals the shifts by 6 and 11 in turn, since both round down, so the sample matches the
    // full path as long as nothing wraps.
    uint8_t v = Clamp(Sh(u32(int32_t(block[0])) * u32(mult[0]) + kDcRound17, 17) + 128);
    block[0] = 0;
    FillValue(out, step, stride, rowDouble, 8, v);
    return;
  }
  if (last <= 2) {
    // Only (0,0), (0,1) and (1,0) can be nonzero.
    u32 col[2][8];
    for (int c = 0; c < 2; ++c) {
      u32 f = Deq(block[c], mult[c]);
      u32 g = Deq(block[8 + c], mult[8 + c]);
      u32* o = col[c];
      o[0] = f + g;
      // These factors are Butterfly reduced to x0 and x1, in 256ths: t6 = 473 - 256 = 217, t5 =
      // 362 - 217 = 145 and t4 = 277 - 473 + 145 = -51.
      o[1] = f + Mul8(g, 217);
      o[2] = f + Mul8(g, 145);
      o[3] = f - Mul8(g, -51);
      o[4] = f + Mul8(g, -51);
      o[5] = f - Mul8(g, 145);
      o[6] = f - Mul8(g, 217);
      o[7] = f - g;
    }
    block[0] = block[1] = block[8] = block[9] = 0;
    for (int y = 0; y < 8; ++y) {
      u32 f = col[0][y] + kLevelShiftRound, g = col[1][y];
      uint8_t v[8];
      v[0] = Clamp(Sh(f + g, 11));
      v[1] = Clamp(Sh(f + Mul8(g, 217), 11));
      v[2] = Clamp(Sh(f + Mul8(g, 145), 11));
      v[3] = Clamp(Sh(f - Mul8(g, -51), 11));
      v[4] = Clamp(Sh(f + Mul8(g, -51), 11));
      v[5] = Clamp(Sh(f - Mul8(g, 145), 11));
      v[6] = Clamp(Sh(f - Mul8(g, 217), 11));
      v[7] = Clamp(Sh(f - g, 11));
      WriteRow(out + y * rs, step, stride, rowDouble, v, 8);
    }
    return;
  }
  u32 ws[64];
  // Zigzag positions 0 to 9 lie where row + column is at most 3, so columns 4 to 7 hold no
  // coefficients and their part of ws is simply zeroed below.
  int cols = last <= 9 ? 4 : 8;
  for (int c = 0; c < cols; ++c) {
    const int16_t* b = block + c;
    const int32_t* m = mult + c;
    // With only x0 nonzero, Butterfly returns x0 in each output, so copying it down the column is
    // exact.
    if (b[8] == 0 && b[16] == 0 && b[24] == 0 && b[32] == 0 && b[40] == 0 && b[48] == 0 && b[56] == 0) {
      u32 dc = Deq(b[0], m[0]);
      for (int r = 0; r < 8; ++r) ws[r * 8 + c] = dc;
      continue;
    }
    u32 o[8];
    Butterfly(Deq(b[0], m[0]), Deq(b[8], m[8]), Deq(b[16], m[16]), Deq(b[24], m[24]), Deq(b[32], m[32]),
              Deq(b[40], m[40]), Deq(b[48], m[48]), Deq(b[56], m[56]), o);
    for (int r = 0; r < 8; ++r) ws[r * 8 + c] = o[r];
  }
  for (int c = cols; c < 8; ++c)
    for (int r = 0; r < 8; ++r) ws[r * 8 + c] = 0;
  std::memset(block, 0, 64 * sizeof(int16_t));
  for (int y = 0; y < 8; ++y) {
    const u32* w = ws + y * 8;
    u32 o[8];
    Butterfly(w[0] + kLevelShiftRound, w[1], w[2], w[3], w[4], w[5], w[6], w[7], o);
    uint8_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = Clamp(Sh(o[i], 11));
    WriteRow(out + y * rs, step, stride, rowDouble, v, 8);
  }
}

#if defined(__x86_64__)
// The same 8 x 8 transform on eight lanes at once: identical wrapping arithmetic and shifts.

AVX2_FN inline __m256i VMul8(__m256i x, int32_t c) {
  return _mm256_srai_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(c)), 8);
}

AVX2_FN inline void VButterfly(__m256i* x) {
  __m256i t10 = _mm256_add_epi32(x[0], x[4]), t11 = _mm256_sub_epi32(x[0], x[4]);
  __m256i t13 = _mm256_add_epi32(x[2], x[6]);
  __m256i t12 = _mm256_sub_epi32(VMul8(_mm256_sub_epi32(x[2], x[6]), 362), t13);
  __m256i e0 = _mm256_add_epi32(t10, t13), e3 = _mm256_sub_epi32(t10, t13);
  __m256i e1 = _mm256_add_epi32(t11, t12), e2 = _mm256_sub_epi32(t11, t12);
  __m256i z13 = _mm256_add_epi32(x[5], x[3]), z10 = _mm256_sub_epi32(x[5], x[3]);
  __m256i z11 = _mm256_add_epi32(x[1], x[7]), z12 = _mm256_sub_epi32(x[1], x[7]);
  __m256i t7 = _mm256_add_epi32(z11, z13);
  __m256i tb = VMul8(_mm256_sub_epi32(z11, z13), 362);
  __m256i z5 = VMul8(_mm256_add_epi32(z10, z12), 473);
  __m256i ta = _mm256_sub_epi32(VMul8(z12, 277), z5);
  __m256i tc = _mm256_add_epi32(VMul8(z10, -669), z5);
  __m256i t6 = _mm256_sub_epi32(tc, t7);
  __m256i t5 = _mm256_sub_epi32(tb, t6);
  __m256i t4 = _mm256_add_epi32(ta, t5);
  x[0] = _mm256_add_epi32(e0, t7);
  x[7] = _mm256_sub_epi32(e0, t7);
  x[1] = _mm256_add_epi32(e1, t6);
  x[6] = _mm256_sub_epi32(e1, t6);
  x[2] = _mm256_add_epi32(e2, t5);
  x[5] = _mm256_sub_epi32(e2, t5);
  x[4] = _mm256_add_epi32(e3, t4);
  x[3] = _mm256_sub_epi32(e3, t4);
}

using jpeg::simd::VTranspose;

AVX2_FN void Idct8Avx2(uint8_t* out, int16_t* block, int32_t step, int32_t stride, const int32_t* mult,
                       int32_t rowDouble, int32_t last) {
  // The vector path writes eight adjacent bytes per row, so it can serve only step 1 without row
  // doubling. The sparse cases go to the short forms of Idct8.
  if (last <= 2 || step != 1 || rowDouble) {
    Idct8(out, block, step, stride, mult, rowDouble, last);
    return;
  }
  __m256i v[8];
  for (int r = 0; r < 8; ++r) {
    __m256i c = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + r * 8)));
    __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mult + r * 8));
    v[r] = _mm256_srai_epi32(_mm256_mullo_epi32(c, m), 6);
  }
  std::memset(block, 0, 64 * sizeof(int16_t));
  VButterfly(v);  // columns: v[r] holds row r of the first pass
  VTranspose(v);  // v[c] holds column c
  // After the transpose v[0] holds x0 of all eight rows, so one addition gives each row its level
  // shift and rounding.
  v[0] = _mm256_add_epi32(v[0], _mm256_set1_epi32(int32_t(kLevelShiftRound)));
  VButterfly(v);  // v[k] holds output column k of every row
  for (int k = 0; k < 8; ++k) v[k] = _mm256_srai_epi32(v[k], 11);
  VTranspose(v);  // v[y] holds output row y
  for (int y = 0; y < 8; y += 2) {
    // The pack works within each 128-bit half and leaves the quarters as y low, y + 1 low, y high,
    // y + 1 high; 0xD8 swaps the middle two, so that each half holds one row. Saturating to 16
    // bits and then to unsigned 8 bits gives the same result as Clamp.
    __m256i p = _mm256_permute4x64_epi64(_mm256_packs_epi32(v[y], v[y + 1]), 0xD8);
    __m256i b = _mm256_packus_epi16(p, p);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + y * stride), _mm256_castsi256_si128(b));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (y + 1) * stride), _mm256_extracti128_si256(b, 1));
  }
}

IdctFn PickIdct8() {
  return __builtin_cpu_supports("avx2") ? Idct8Avx2 : Idct8;
}
#else
IdctFn PickIdct8() {
  return Idct8;
}
#endif

inline void Four(u32 x0, u32 x1, u32 x2, u32 x3, u32* o) {
  u32 s = x0 + x2, d = x0 - x2;
  // The odd part of the 4-point transform. With x3 = 0 only the factor 106 is left, which is the
  // form the short path of Idct4 uses.
  u32 q = Mul8(x1, 106) - Mul8(x3, 618);
  o[0] = s + x1 + x3;
  o[1] = d + q;
  o[2] = d - q;
  o[3] = s - x1 - x3;
}

void Idct4(uint8_t* out, int16_t* block, int32_t step, int32_t stride, const int32_t* mult, int32_t rowDouble,
           int32_t last) {
  int32_t rs = rowDouble ? stride * 2 : stride;
  if (last <= 0) {
    uint8_t v = Clamp(Sh(u32(int32_t(block[0])) * u32(mult[0]) + kDcRound17, 17) + 128);
    block[0] = 0;
    FillValue(out, step, stride, rowDouble, 4, v);
    return;
  }
  if (last <= 2) {
    u32 col[2][4];
    for (int c = 0; c < 2; ++c) {
      u32 f = Deq(block[c], mult[c]);
      u32 g = Deq(block[8 + c], mult[8 + c]);
      col[c][0] = f + g;
      col[c][1] = f + Mul8(g, 106);
      col[c][2] = f - Mul8(g, 106);
      col[c][3] = f - g;
    }
    block[0] = block[1] = block[8] = block[9] = 0;
    for (int y = 0; y < 4; ++y) {
      u32 f = col[0][y] + kLevelShiftRound, g = col[1][y];
      uint8_t v[4] = {Clamp(Sh(f + g, 11)), Clamp(Sh(f + Mul8(g, 106), 11)), Clamp(Sh(f - Mul8(g, 106), 11)),
                      Clamp(Sh(f - g, 11))};
      WriteRow(out + y * rs, step, stride, rowDouble, v, 4);
    }
    return;
  }
  u32 ws[16];
  for (int c = 0; c < 4; ++c) {
    u32 o[4];
    Four(Deq(block[c], mult[c]), Deq(block[8 + c], mult[8 + c]), Deq(block[16 + c], mult[16 + c]),
         Deq(block[24 + c], mult[24 + c]), o);
    for (int r = 0; r < 4; ++r) ws[r * 4 + c] = o[r];
    block[c] = block[8 + c] = block[16 + c] = block[24 + c] = 0;
  }
  for (int y = 0; y < 4; ++y) {
    u32 o[4];
    Four(ws[y * 4] + kLevelShiftRound, ws[y * 4 + 1], ws[y * 4 + 2], ws[y * 4 + 3], o);
    uint8_t v[4] = {Clamp(Sh(o[0], 11)), Clamp(Sh(o[1], 11)), Clamp(Sh(o[2], 11)), Clamp(Sh(o[3], 11))};
    WriteRow(out + y * rs, step, stride, rowDouble, v, 4);
  }
}

void Idct2(uint8_t* out, int16_t* block, int32_t step, int32_t stride, const int32_t* mult, int32_t rowDouble,
           int32_t last) {
  int32_t rs = rowDouble ? stride * 2 : stride;
  if (last <= 0) {
    uint8_t v = Clamp(Sh(u32(int32_t(block[0])) * u32(mult[0]) + kDcRound17, 17) + 128);
    block[0] = 0;
    FillValue(out, step, stride, rowDouble, 2, v);
    return;
  }
  // Both passes are folded into sums: m changes sign in the bottom row, o in the right column and
  // l in each of them, so l is positive again at the bottom right.
  u32 t = Deq(block[0], mult[0]) + kLevelShiftRound;
  u32 m = Deq(block[8], mult[8]);
  u32 o = Deq(block[1], mult[1]);
  u32 l = Deq(block[9], mult[9]);
  block[0] = block[1] = block[8] = block[9] = 0;
  uint8_t top[2] = {Clamp(Sh(t + m + o + l, 11)), Clamp(Sh(t + m - o - l, 11))};
  uint8_t bottom[2] = {Clamp(Sh(t - m + o - l, 11)), Clamp(Sh(t - m - o + l, 11))};
  WriteRow(out, step, stride, rowDouble, top, 2);
  WriteRow(out + rs, step, stride, rowDouble, bottom, 2);
}

void Idct1(uint8_t* out, int16_t* block, int32_t /*step*/, int32_t stride, const int32_t* mult,
           int32_t rowDouble, int32_t /*last*/) {
  // One output level is a product of 512 here, so 256 is the first to round up to 129. Only
  // block[0] is read, so last does not matter, and a single column needs no step.
  uint8_t v = Clamp(Sh(u32(int32_t(block[0])) * u32(mult[0]) + kDcRound9, 9) + 128);
  block[0] = 0;
  out[0] = v;
  if (rowDouble) out[stride] = v;
}

}  // namespace

// Indexed by shift, with an output of 8 >> shift samples a side. On x86-64 the first entry comes
// from a call at program start, so static initialisers in other files must not depend on it.
const IdctFn kIdct[4] = {PickIdct8(), Idct4, Idct2, Idct1};
const IdctFn kIdct8Plain = Idct8;

void RebuildMultipliers(int32_t* mult, const int16_t* quant, int32_t shift) {
  const int16_t* f = IdctFactors(shift);
  // The cast to uint16_t keeps quantiser values of 32768 and more positive. The product still
  // fits: 32767 x 65535 = 2147385345 is below 2^31.
  for (int k = 0; k < 64; ++k) mult[k] = int32_t(f[k]) * int32_t(uint16_t(quant[k]));
}

void GreyFill(uint8_t* out, int32_t step, int32_t stride, int32_t shift, int32_t rowDouble) {
  // 128 is also what an all-zero block decodes to. With shift 2 a 2 x 2 area is filled.
  FillValue(out, step, stride, rowDouble, 8 >> shift, 128);
}

void PutBlockClipped(uint8_t* out, int16_t* block, int32_t step, int32_t stride, const int32_t* mult,
                     int32_t shift, int32_t last, int32_t visCols, int32_t visRows, bool grey,
                     int32_t rowDouble) {
  uint8_t tmp[64];
  // The whole block goes to tmp and only its visible part is copied, so nothing is written past
  // the image edge. visCols and visRows must not exceed 8 >> shift, because tmp holds no samples
  // beyond that.
  kIdct[shift](tmp, block, 1, 8, mult, 0, last);
  // The transform has run even for a grey block, since it also clears the coefficients it reads;
  // its samples are then replaced.
  if (grey) std::memset(tmp, 128, sizeof tmp);
  int32_t rs = rowDouble ? stride * 2 : stride;
  for (int y = 0; y < visRows; ++y) WriteRow(out + y * rs, step, stride, rowDouble, tmp + y * 8, visCols);
}

}  // namespace jpeg
