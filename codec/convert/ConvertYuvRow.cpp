#include "codec/convert/ConvertYuvRow.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The AVX2 form where the processor has it, else null (and no reference to it off x86).
#if defined(__x86_64__)
#define YUVROW_IF_AVX2(impl) (__builtin_cpu_supports("avx2") ? (impl) : nullptr)
#else
#define YUVROW_IF_AVX2(impl) nullptr
#endif

namespace codec_yuvrow {

namespace {

inline void Store3(uint8_t* p, uint8_t a, uint8_t b, uint8_t c) {
  p[0] = a;
  p[1] = b;
  p[2] = c;
}

// The index sums of one pixel: the colour table's raw sums and its clamp table.
inline void One(uint8_t* o, const codec_tables::YuvRgbView& t, uint32_t tuu, uint32_t tvv, uint32_t guv,
                uint8_t yv, bool rgbOrder) {
  const uint32_t yy = static_cast<uint32_t>(t.ty[yv]);
  const uint8_t r = t.clamp[static_cast<int32_t>(tvv + yy) >> 20];
  const uint8_t g = t.clamp[static_cast<int32_t>(guv + yy) >> 20];
  const uint8_t b = t.clamp[static_cast<int32_t>(tuu + yy) >> 20];
  if (rgbOrder)
    Store3(o, r, g, b);
  else
    Store3(o, b, g, r);
}

// The part of a row (or row pair) from pixel x on, `bytes` a target pixel: the vector forms'
// leftover for the plain ones.
template <class Row>
Row RowFrom(const Row& row, int32_t x, std::ptrdiff_t bytes) {
  Row rest = row;
  rest.dst = row.dst + x * bytes;
  if (row.y2 != nullptr) {
    rest.dst2 = row.dst2 + x * bytes;
    rest.y2 = row.y2 + x;
  }
  rest.y += x;
  rest.u += (row.halved != 0 ? x / 2 : x) * row.chromaStep;
  rest.v += (row.halved != 0 ? x / 2 : x) * row.chromaStep;
  rest.count -= x;
  return rest;
}

// Pixel i's chroma terms of a 5-6-5 row: its own, or through the table from its bytes.
inline void TermsOf(const Words565Row& row, int32_t i, const codec_tables::YuvRgbView& t, uint32_t* tu,
                    uint32_t* tv) {
  *tu = static_cast<uint32_t>(row.tu != nullptr ? row.tu[i] : t.tu[row.u[i]]);
  *tv = static_cast<uint32_t>(row.tv != nullptr ? row.tv[i] : t.tv[row.v[i]]);
}

// One pixel's 5-6-5 word through the 16-bit table: red and blue from its 5-bit clamp area, green
// from its 6-bit one (index 160 on).
inline uint16_t One565(const codec_tables::YuvRgbView& t, uint32_t tuu, uint32_t tvv, uint8_t yv,
                       uint32_t shiftR, uint32_t shiftB) {
  const uint32_t yy = static_cast<uint32_t>(t.ty[yv]);
  const uint32_t r = t.clamp[(static_cast<int32_t>(tvv + yy) >> 20) >> 3];
  const uint32_t g = t.clamp[(static_cast<int32_t>(((tuu + tvv) << 16) + yy) >> 20) >> 2];
  const uint32_t b = t.clamp[(static_cast<int32_t>(tuu + yy) >> 20) >> 3];
  return static_cast<uint16_t>(r << shiftR | g << 5 | b << shiftB);
}

// The same with the dither errors carried (red, green, blue) from pixel to pixel.
inline uint16_t One565Dither(const codec_tables::YuvRgbView& t, uint32_t tuu, uint32_t tvv, uint8_t yv,
                             uint32_t shiftR, uint32_t shiftB, int32_t carry[3]) {
  const uint32_t yy = static_cast<uint32_t>(t.ty[yv]);
  const int32_t r = (static_cast<int32_t>(tvv + yy) >> 20) + carry[0];
  const int32_t g = (static_cast<int32_t>(((tuu + tvv) << 16) + yy) >> 20) + carry[1];
  const int32_t b = (static_cast<int32_t>(tuu + yy) >> 20) + carry[2];
  carry[0] = r & 7;
  carry[1] = g & 3;
  carry[2] = b & 7;
  return static_cast<uint16_t>(static_cast<uint32_t>(t.clamp[r >> 3]) << shiftR |
                               static_cast<uint32_t>(t.clamp[g >> 2]) << 5 |
                               static_cast<uint32_t>(t.clamp[b >> 3]) << shiftB);
}

#if defined(__x86_64__)
#define YUVROW_AVX2 __attribute__((target("avx2")))

// The clamp table maps index k to k - 512 held to 0..255 (every index an 8-bit pixel can reach
// lies in 0..1279), so lanes take (sum >> 20) - 512 and a saturating pack.
YUVROW_AVX2 inline __m256i Index(__m256i sum) {
  return _mm256_sub_epi32(_mm256_srai_epi32(sum, 20), _mm256_set1_epi32(512));
}

YUVROW_AVX2 inline __m256i Load8(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

YUVROW_AVX2 inline __m256i Gather(const int32_t* table, __m256i index) {
  return _mm256_i32gather_epi32(table, index, 4);
}

// A chroma table of the 24-bit colour table as arithmetic: entry i is
// ((hiMul * i + hiAdd) & 0xFFFF0000) | (((loMul * i + loAdd) >> 12) & 0xFFFF) in 32-bit wrapping
// sums with an arithmetic shift, as the table is built.
struct ChromaTerm {
  uint32_t hiMul, hiAdd, loMul, loAdd;
};
struct LinearChroma {
  ChromaTerm u, v;
};

// `greenBias`: the green index's offset (512 in the 24-bit table, 1152 in the 16-bit one, whose
// red and blue offsets are the 24-bit table's).
LinearChroma ChromaOf(const codec_tables::YuvToRgbCoefficients& k, uint32_t greenBias) {
  const uint32_t bias = 512u << 20;  // the clamp table's 512 at the index's 20-bit shift
  auto w = [](int32_t v) { return static_cast<uint32_t>(v); };
  return LinearChroma{{16u * w(k.kub), 16u * (0x8000u - w(k.ob)) + bias, 0u - w(k.kug), 0u},
                      {16u * w(k.kvr), 16u * (0x8000u - w(k.orr)) + bias, 0u - w(k.kvg),
                       w(k.og) + 0x8000u + (greenBias << 16)}};
}

YUVROW_AVX2 inline __m256i ChromaLanes(__m256i i, const ChromaTerm& c) {
  const __m256i hi = _mm256_and_si256(
      _mm256_add_epi32(_mm256_mullo_epi32(i, _mm256_set1_epi32(static_cast<int32_t>(c.hiMul))),
                       _mm256_set1_epi32(static_cast<int32_t>(c.hiAdd))),
      _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u)));
  const __m256i lo = _mm256_and_si256(
      _mm256_srai_epi32(
          _mm256_add_epi32(_mm256_mullo_epi32(i, _mm256_set1_epi32(static_cast<int32_t>(c.loMul))),
                           _mm256_set1_epi32(static_cast<int32_t>(c.loAdd))),
          12),
      _mm256_set1_epi32(0xFFFF));
  return _mm256_or_si256(hi, lo);
}

// True when the terms give every entry of the table.
YUVROW_AVX2 bool Gives(const ChromaTerm& c, const int32_t* table) {
  __m256i diff = _mm256_setzero_si256();
  for (int32_t i = 0; i < 256; i += 8) {
    const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i have = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + i));
    diff = _mm256_or_si256(diff, _mm256_xor_si256(have, ChromaLanes(index, c)));
  }
  return _mm256_testz_si256(diff, diff) != 0;
}

// The colour space whose chroma tables the view holds, as arithmetic; false when the tables are
// none of the four (the gathers then read them).
YUVROW_AVX2 bool MatchLinear(const codec_tables::YuvRgbView& t, LinearChroma* out, uint32_t greenBias = 512) {
  for (uint32_t cs : {codec_tables::kBt601Limited, codec_tables::kBt601Full, codec_tables::kBt709Limited,
                      codec_tables::kBt709Full}) {
    const LinearChroma l = ChromaOf(codec_tables::YuvToRgbSet(cs), greenBias);
    if (Gives(l.u, t.tu) && Gives(l.v, t.tv)) {
      *out = l;
      return true;
    }
  }
  return false;
}

template <bool kLinear>
YUVROW_AVX2 inline __m256i ChromaOfIndex(__m256i index, const int32_t* table, const ChromaTerm& c) {
  if constexpr (kLinear)
    return ChromaLanes(index, c);
  else
    return Gather(table, index);
}

template <bool kLinear>
YUVROW_AVX2 inline __m256i Chroma(const uint8_t* p, const int32_t* table, const ChromaTerm& c) {
  return ChromaOfIndex<kLinear>(Load8(p), table, c);
}

// Eight pixels as 32-bit lanes (first channel in the low byte, then the second and third) to 24
// bytes at d, with 8 bytes more written after them (the next pixels' place).
YUVROW_AVX2 inline void Store8(uint8_t* d, __m256i px) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                        6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i packed =
      _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(px, pack), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), packed);
}

// The clamp table's value at index (sum >> 20): k - 512 held to 0..255.
YUVROW_AVX2 inline __m256i Clamped(__m256i sum) {
  return _mm256_min_epi32(_mm256_max_epi32(Index(sum), _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// 16 pixels from their luma lanes and chroma terms, 48 bytes at d and 8 bytes of scratch after them.
YUVROW_AVX2 inline void Form16(uint8_t* d, const __m256i yy[2], const __m256i tu[2], const __m256i tv[2],
                               bool rgbOrder) {
  for (int k = 0; k < 2; ++k) {
    const __m256i guv = _mm256_slli_epi32(_mm256_add_epi32(tu[k], tv[k]), 16);
    const __m256i r = Clamped(_mm256_add_epi32(tv[k], yy[k]));
    const __m256i g = Clamped(_mm256_add_epi32(guv, yy[k]));
    const __m256i b = Clamped(_mm256_add_epi32(tu[k], yy[k]));
    const __m256i first = rgbOrder ? r : b, third = rgbOrder ? b : r;
    Store8(d + 24 * k,
           _mm256_or_si256(_mm256_or_si256(first, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(third, 16)));
  }
}

// Eight chroma terms, each serving two pixels, spread to the 16 pixels' lanes.
YUVROW_AVX2 inline void Spread(__m256i c8, __m256i out[2]) {
  out[0] = _mm256_permutevar8x32_epi32(c8, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
  out[1] = _mm256_permutevar8x32_epi32(c8, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
}

// Sixteen pixels in 16-bit lanes (pixels 0-7 in the low 128-bit half, 8-15 in the high one). Every
// 32-bit sum of the colour table is taken as its two 16-bit halves: the index (sum >> 20) is the
// high half plus the carry out of the low halves, shifted by four. The luma terms are a multiple of
// an even entry 1, so their low halves are even: the carry of low + luma low is that of
// avg(low - 1 held at 0, luma low) >> 15, one rounding average.
struct Chroma16 {
  __m256i uLow1, vLow1;  // low halves less one, held at 0
  __m256i uHigh, vHigh;  // high halves less the clamp table's 512 << 4
  __m256i gHigh;         // the green term's high half (low halves of U and V), less 512 << 4
};

struct Luma16 {
  __m256i kLow, kHigh;         // halves of the luma table's entry 1
  __m256i first[2], third[2];  // byte gathers of B or R (first and third channel) per output half
  __m256i second[2];
};

YUVROW_AVX2 inline __m256i Mask(const int8_t (&m)[16]) {
  const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
  return _mm256_broadcastsi128_si256(h);
}

// The byte gathers that put eight pixels' channels (first channel bytes 0-7 and second 8-15 of one
// register, third bytes 0-7 of another) in B, G, R order: output bytes 0-15, then 16-23.
YUVROW_AVX2 Luma16 MakeLuma16(uint32_t k) {
  Luma16 l;
  l.kLow = _mm256_set1_epi16(static_cast<int16_t>(k & 0xFFFF));
  l.kHigh = _mm256_set1_epi16(static_cast<int16_t>(k >> 16));
  for (int part = 0; part < 2; ++part) {
    int8_t a[16], c[16];
    for (int o = 0; o < 16; ++o) {
      const int at = 16 * part + o, i = at / 3, ch = at % 3;
      a[o] = static_cast<int8_t>(at >= 24 ? -1 : (ch == 0 ? i : (ch == 1 ? 8 + i : -1)));
      c[o] = static_cast<int8_t>(at >= 24 || ch != 2 ? -1 : i);
    }
    l.first[part] = Mask(a);
    l.third[part] = Mask(c);
  }
  return l;
}

// Chroma terms of eight samples (32-bit lanes, the table's entries) as the 16-bit lanes of 16
// pixels: each sample spread to two pixels (halved) or, with a second eight, one each.
// `unbiased`: the terms come without the clamp table's 512 << 20 already.
YUVROW_AVX2 inline Chroma16 MakeChroma16(__m256i tu, __m256i tv, int16_t greenBias = 512 << 4,
                                         bool unbiased = false) {
  if (!unbiased) {
    const __m256i bias = _mm256_set1_epi32(static_cast<int32_t>(512u << 20));
    tu = _mm256_sub_epi32(tu, bias);
    tv = _mm256_sub_epi32(tv, bias);
  }
  const __m256i lows = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5,
                                        4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
  const __m256i highs = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3,
                                         6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
  const __m256i ul = _mm256_shuffle_epi8(tu, lows), vl = _mm256_shuffle_epi8(tv, lows);
  const __m256i one = _mm256_set1_epi16(1);
  return Chroma16{_mm256_subs_epu16(ul, one), _mm256_subs_epu16(vl, one), _mm256_shuffle_epi8(tu, highs),
                  _mm256_shuffle_epi8(tv, highs),
                  _mm256_sub_epi16(_mm256_add_epi16(ul, vl), _mm256_set1_epi16(greenBias))};
}

// The low (or high, less the clamp table's 512 << 20) halves of sixteen 32-bit terms, in order.
YUVROW_AVX2 inline __m256i Lows16(__m256i a, __m256i b) {
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(_mm256_and_si256(a, low), _mm256_and_si256(b, low)),
                                  0xD8);
}
YUVROW_AVX2 inline __m256i Highs16(__m256i a, __m256i b) {
  const __m256i bias = _mm256_set1_epi32(static_cast<int32_t>(512u << 20));
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(_mm256_srli_epi32(_mm256_sub_epi32(a, bias), 16),
                                                      _mm256_srli_epi32(_mm256_sub_epi32(b, bias), 16)),
                                  0xD8);
}

// Sixteen samples' terms (two registers of eight) one per pixel.
YUVROW_AVX2 inline Chroma16 MakeChroma16Full(__m256i ua, __m256i ub, __m256i va, __m256i vb,
                                             int16_t greenBias = 512 << 4) {
  const __m256i ul = Lows16(ua, ub), vl = Lows16(va, vb);
  const __m256i one = _mm256_set1_epi16(1);
  return Chroma16{_mm256_subs_epu16(ul, one), _mm256_subs_epu16(vl, one), Highs16(ua, ub), Highs16(va, vb),
                  _mm256_sub_epi16(_mm256_add_epi16(ul, vl), _mm256_set1_epi16(greenBias))};
}

// Halved chroma read in place: planar rows, or the interleaved pairs of a two-plane image (u and
// v addressing the U and V byte of the first pair).
struct HalvedChroma {
  const uint8_t* u;
  const uint8_t* v;
  const uint8_t* pairs;
  int32_t step;
  __m128i uBytes, vBytes;
};

// The byte picks of the even and the odd bytes of eight pairs (the low eight bytes of a register).
alignas(16) constexpr int8_t kPairBytes[2][16] = {
    {0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 3, 5, 7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1}};

YUVROW_AVX2 inline HalvedChroma MakeHalved(const uint8_t* u, const uint8_t* v, int32_t step) {
  const int uAt = u < v ? 0 : 1;
  return {u,
          v,
          u < v ? u : v,
          step,
          _mm_load_si128(reinterpret_cast<const __m128i*>(kPairBytes[uAt])),
          _mm_load_si128(reinterpret_cast<const __m128i*>(kPairBytes[1 - uAt]))};
}

// The chroma lanes of 16 pixels from column x (a pair's first) on; `l` as Unbiased gives it.
// `kStep`: the chroma step when the caller knows it (1 or 2), else 0 (h.step).
template <bool kLinear, int kStep = 0>
YUVROW_AVX2 inline Chroma16 HalvedAt(const HalvedChroma& h, int32_t x, const codec_tables::YuvRgbView& t,
                                     const LinearChroma& l, int16_t greenBias) {
  // The arithmetic terms leave out the clamp table's bias (see Unbiased), the table's hold it.
  if (kStep == 2 || (kStep == 0 && h.step == 2)) {
    const __m128i pr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h.pairs + x));
    return MakeChroma16(
        ChromaOfIndex<kLinear>(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(pr, h.uBytes)), t.tu, l.u),
        ChromaOfIndex<kLinear>(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(pr, h.vBytes)), t.tv, l.v), greenBias,
        kLinear);
  }
  return MakeChroma16(Chroma<kLinear>(h.u + x / 2, t.tu, l.u), Chroma<kLinear>(h.v + x / 2, t.tv, l.v),
                      greenBias, kLinear);
}

// The arithmetic terms less the clamp table's 512 << 20 (a multiple of 1 << 16, so it passes the
// high half's mask unchanged): what MakeChroma16 would take off each lane.
LinearChroma Unbiased(LinearChroma l) {
  l.u.hiAdd -= 512u << 20;
  l.v.hiAdd -= 512u << 20;
  return l;
}

// One channel's clamped value (before the byte pack) from its high half and the carry of its low one.
YUVROW_AVX2 inline __m256i Channel16(__m256i high, __m256i low1, __m256i yh, __m256i yl) {
  const __m256i carry = _mm256_srli_epi16(_mm256_avg_epu16(low1, yl), 15);
  return _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(high, yh), carry), 4);
}

template <bool kRgb>
YUVROW_AVX2 inline void Pixels16(uint8_t* d, const uint8_t* y, const Chroma16& c, const Luma16& k) {
  const __m256i y16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
  const __m256i yl = _mm256_mullo_epi16(y16, k.kLow);
  const __m256i yh = _mm256_add_epi16(_mm256_mullo_epi16(y16, k.kHigh), _mm256_mulhi_epu16(y16, k.kLow));
  const __m256i r = Channel16(c.vHigh, c.vLow1, yh, yl);
  const __m256i b = Channel16(c.uHigh, c.uLow1, yh, yl);
  const __m256i g = _mm256_srai_epi16(_mm256_add_epi16(c.gHigh, yh), 4);
  // Bytes held to 0..255 by the packs: first channel and green in one register, the third in another.
  const __m256i fg = _mm256_packus_epi16(kRgb ? r : b, g);
  const __m256i th = _mm256_packus_epi16(kRgb ? b : r, kRgb ? b : r);
  const __m256i a = _mm256_or_si256(_mm256_shuffle_epi8(fg, k.first[0]), _mm256_shuffle_epi8(th, k.third[0]));
  const __m256i e = _mm256_or_si256(_mm256_shuffle_epi8(fg, k.first[1]), _mm256_shuffle_epi8(th, k.third[1]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(a));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(e));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_extracti128_si256(a, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(e, 1));
}

// Sixteen pixels a step, of one row or two sharing their chroma; the chroma terms by arithmetic
// (kLinear) or gathers, once for both rows. A row of 16 pixels or more ends with a step over its
// last 16 (their first starting a pair), which writes some pixels again with the same bytes.
template <bool kLinear, bool kRgb>
YUVROW_AVX2 int32_t YuvRowAvx2Run(const YuvRow& row, const codec_tables::YuvRgbView& t,
                                  const LinearChroma& l) {
  const Luma16 k = MakeLuma16(static_cast<uint32_t>(t.ty[1]));
  // Interleaved chroma: eight pairs a step from the pair's first byte, U and V picked apart.
  const HalvedChroma halved = MakeHalved(row.u, row.v, row.chromaStep);
  const LinearChroma lh = Unbiased(l);
  // The row's fields held here: the stores below could alias them as far as the compiler knows.
  uint8_t* const dst = row.dst;
  uint8_t* const dst2 = row.dst2;
  const uint8_t* const y1 = row.y;
  const uint8_t* const y2 = row.y2;
  const uint8_t* const u = row.u;
  const uint8_t* const v = row.v;
  const int32_t count = row.count;
  const bool halvedRow = row.chromaStep == 2 || row.halved != 0;
  if (count < 16) return 0;
  const int32_t last = halvedRow ? (count - 16) & ~1 : count - 16;
  int32_t x = 0;
  for (;;) {
    const int32_t at = x + 16 <= count ? x : last;
    Chroma16 c;
    if (halvedRow) {
      c = HalvedAt<kLinear>(halved, at, t, lh, int16_t{512 << 4});
    } else {
      c = MakeChroma16Full(Chroma<kLinear>(u + at, t.tu, l.u), Chroma<kLinear>(u + at + 8, t.tu, l.u),
                           Chroma<kLinear>(v + at, t.tv, l.v), Chroma<kLinear>(v + at + 8, t.tv, l.v));
    }
    Pixels16<kRgb>(dst + static_cast<std::ptrdiff_t>(at) * 3, y1 + at, c, k);
    if (y2 != nullptr) Pixels16<kRgb>(dst2 + static_cast<std::ptrdiff_t>(at) * 3, y2 + at, c, k);
    x = at + 16;
    if (x >= last + 16) break;
  }
  return x;
}

// The 16-bit table's green offset at the lanes' scale (see the 5-6-5 words below).
constexpr int16_t kGreen565 = 1152 << 4;

// Each pixel's chroma as the 16-bit lanes Pixels16 takes, 80 for every whole 16 pixels.
template <bool kLinear>
YUVROW_AVX2 void ChromaLanesRun(const uint8_t* u, const uint8_t* v, int32_t count,
                                const codec_tables::YuvRgbView& t, const LinearChroma& l, int16_t* lanes,
                                int16_t greenBias = 512 << 4) {
  for (int32_t x = 0; x + 16 <= count; x += 16, lanes += 80) {
    const Chroma16 c =
        MakeChroma16Full(Chroma<kLinear>(u + x, t.tu, l.u), Chroma<kLinear>(u + x + 8, t.tu, l.u),
                         Chroma<kLinear>(v + x, t.tv, l.v), Chroma<kLinear>(v + x + 8, t.tv, l.v), greenBias);
    const __m256i parts[5] = {c.uLow1, c.vLow1, c.uHigh, c.vHigh, c.gHigh};
    for (int k = 0; k < 5; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 16 * k), parts[k]);
  }
}

YUVROW_AVX2 void ChromaLanesAvx2Impl(const uint8_t* u, const uint8_t* v, int32_t count,
                                     const codec_tables::YuvRgbView& t, int16_t* lanes) {
  if ((t.ty[1] & 1) != 0) return;
  LinearChroma l{};
  if (count >= 64 && MatchLinear(t, &l))
    ChromaLanesRun<true>(u, v, count, t, l, lanes);
  else
    ChromaLanesRun<false>(u, v, count, t, l, lanes);
}

YUVROW_AVX2 void ChromaLanes565CheckedImpl(const uint8_t* u, const uint8_t* v, int32_t count,
                                           const codec_tables::YuvRgbView& t, const Table565& checked,
                                           int16_t* lanes) {
  LinearChroma l{};
  static_assert(sizeof(l) == sizeof(checked.chroma));
  std::memcpy(&l, checked.chroma, sizeof(l));
  if (checked.linear)
    ChromaLanesRun<true>(u, v, count, t, l, lanes, kGreen565);
  else
    ChromaLanesRun<false>(u, v, count, t, l, lanes, kGreen565);
}

YUVROW_AVX2 void ChromaLanes565Avx2Impl(const uint8_t* u, const uint8_t* v, int32_t count,
                                        const codec_tables::YuvRgbView& t, int16_t* lanes) {
  LinearChroma l{};
  if (count >= 64 && MatchLinear(t, &l, 1152))
    ChromaLanesRun<true>(u, v, count, t, l, lanes, kGreen565);
  else
    ChromaLanesRun<false>(u, v, count, t, l, lanes, kGreen565);
}

// The whole 16-pixel steps of a row through its laid-out chroma lanes, the row's fields held here.
template <bool kRgb>
YUVROW_AVX2 int32_t LanesRun(const YuvRow& row, const int16_t* lanes, const codec_tables::YuvRgbView& t) {
  const Luma16 k = MakeLuma16(static_cast<uint32_t>(t.ty[1]));
  uint8_t* const dst = row.dst;
  const uint8_t* const y = row.y;
  const int32_t count = row.count;
  int32_t x = 0;
  for (; x + 16 <= count; x += 16, lanes += 80) {
    const __m256i* at = reinterpret_cast<const __m256i*>(lanes);
    const Chroma16 c{_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1), _mm256_loadu_si256(at + 2),
                     _mm256_loadu_si256(at + 3), _mm256_loadu_si256(at + 4)};
    Pixels16<kRgb>(dst + static_cast<std::ptrdiff_t>(x) * 3, y + x, c, k);
  }
  return x;
}

YUVROW_AVX2 void LanesRowAvx2Impl(const YuvRow& row, const int16_t* lanes,
                                  const codec_tables::YuvRgbView& t) {
  int32_t x = 0;
  if ((t.ty[1] & 1) == 0) x = row.rgbOrder ? LanesRun<true>(row, lanes, t) : LanesRun<false>(row, lanes, t);
  if (x < row.count) {
    YuvRow rest = row;
    rest.dst += static_cast<std::ptrdiff_t>(x) * 3;
    rest.y += x;
    rest.u += x;
    rest.v += x;
    rest.count -= x;
    YuvRowPlain(rest, t);
  }
}

// Packed Y0 U Y1 V straight from the source row: 16 pixels from 32 bytes, taken apart by shuffles.
template <bool kLinear>
YUVROW_AVX2 int32_t YuyvRowAvx2Run(const YuyvRow& row, const codec_tables::YuvRgbView& t,
                                   const LinearChroma& l) {
  int32_t x = 0;
  uint8_t* d = row.dst;
  const __m256i yStep = _mm256_set1_epi32(t.ty[1]);
  const __m128i lumaBytes = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i uBytes = _mm_setr_epi8(1, 5, 9, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i vBytes = _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  for (; x + 19 <= row.count; x += 16, d += 48) {
    const uint8_t* s = row.src + static_cast<std::ptrdiff_t>(x) * 2;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m256i u =
        _mm256_cvtepu8_epi32(_mm_unpacklo_epi32(_mm_shuffle_epi8(a, uBytes), _mm_shuffle_epi8(b, uBytes)));
    const __m256i v =
        _mm256_cvtepu8_epi32(_mm_unpacklo_epi32(_mm_shuffle_epi8(a, vBytes), _mm_shuffle_epi8(b, vBytes)));
    __m256i tu[2], tv[2];
    if constexpr (kLinear) {
      Spread(ChromaLanes(u, l.u), tu);
      Spread(ChromaLanes(v, l.v), tv);
    } else {
      Spread(Gather(t.tu, u), tu);
      Spread(Gather(t.tv, v), tv);
    }
    const __m256i yy[2] = {_mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(a, lumaBytes)), yStep),
                           _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(b, lumaBytes)), yStep)};
    Form16(d, yy, tu, tv, row.rgbOrder);
  }
  return x;
}

YUVROW_AVX2 void YuyvRowAvx2Impl(const YuyvRow& row, const codec_tables::YuvRgbView& t) {
  LinearChroma l{};
  const int32_t x = row.count >= 64 && MatchLinear(t, &l) ? YuyvRowAvx2Run<true>(row, t, l)
                                                          : YuyvRowAvx2Run<false>(row, t, l);
  if (x < row.count) {
    YuyvRow rest = row;
    rest.dst = row.dst + static_cast<std::ptrdiff_t>(x) * 3;
    rest.src += static_cast<std::ptrdiff_t>(x) * 2;
    rest.count -= x;
    YuyvRowPlain(rest, t);
  }
}

YUVROW_AVX2 void YuvRowAvx2Impl(const YuvRow& row, const codec_tables::YuvRgbView& t) {
  // The chroma terms by arithmetic where the tables are one of the four colour spaces' (checked
  // entry by entry, so the bytes stay the tables'), else by gathers. The 16-bit lanes need an even
  // luma entry 1 (the table's is sixteen times a coefficient); the plain form serves any other.
  LinearChroma l{};
  int32_t x = 0;
  if ((t.ty[1] & 1) == 0) {
    const bool linear = row.count >= 64 && MatchLinear(t, &l);
    if (row.rgbOrder)
      x = linear ? YuvRowAvx2Run<true, true>(row, t, l) : YuvRowAvx2Run<false, true>(row, t, l);
    else
      x = linear ? YuvRowAvx2Run<true, false>(row, t, l) : YuvRowAvx2Run<false, false>(row, t, l);
  }
  if (x < row.count) YuvRowPlain(RowFrom(row, x, 3), t);
}

// ---- 5-6-5 words ----
// The 16-bit table's entries are built as the 24-bit one's with the green index's offset 1152
// instead of 512 (red and blue keep 512), so the same 16-bit lanes, with that green offset, give
// each channel's index less its offset, v; the clamp areas' codes are then
// v >> 3 (red, blue) and v >> 2 (green) held to the field. Lanes with a v outside -512..767 (an
// index outside the clamp areas) are formed one by one through the table.

// The 16-bit table's clamp areas as the 16-bit group codes them: 5-bit k - 64, 6-bit k - 288.
struct StandardArea {
  uint8_t code[480];
  StandardArea() {
    for (int32_t k = 0; k < 480; ++k) {
      const int32_t v = k < 160 ? k - 64 : k - 288, hi = k < 160 ? 31 : 63;
      code[k] = static_cast<uint8_t>(v < 0 ? 0 : (v > hi ? hi : v));
    }
  }
};
const StandardArea kStandardArea;

// The lanes' premises: standard clamp areas, and a luma table that is entry 1 times the sample
// with entry 1 even.
bool Lanes565Apply(const codec_tables::YuvRgbView& t) {
  if (std::memcmp(t.clamp, kStandardArea.code, sizeof(kStandardArea.code)) != 0 || (t.ty[1] & 1) != 0)
    return false;
  uint32_t off = 0;
  for (uint32_t i = 0; i < 256; ++i)
    off |= static_cast<uint32_t>(t.ty[i]) ^ (static_cast<uint32_t>(t.ty[1]) * i);
  return off == 0;
}

// The luma entry's halves alone (the 5-6-5 words need no byte gathers).
YUVROW_AVX2 inline Luma16 MakeLuma565(uint32_t k) {
  Luma16 l{};
  l.kLow = _mm256_set1_epi16(static_cast<int16_t>(k & 0xFFFF));
  l.kHigh = _mm256_set1_epi16(static_cast<int16_t>(k >> 16));
  return l;
}

YUVROW_AVX2 inline __m256i Held(__m256i v, int shift, int16_t hi) {
  return _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(v, shift), _mm256_setzero_si256()),
                          _mm256_set1_epi16(hi));
}

// The words' fields placed: red and blue by the row's shifts (kOrder 0), or red at 11 and blue at 0
// (1), or blue at 11 and red at 0 (2); green at 5.
template <int kOrder>
YUVROW_AVX2 inline __m256i Placed(__m256i r, __m256i g, __m256i b, __m128i shiftR, __m128i shiftB) {
  if (kOrder == 1)
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r, 11), _mm256_slli_epi16(g, 5)), b);
  if (kOrder == 2)
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(b, 11), _mm256_slli_epi16(g, 5)), r);
  return _mm256_or_si256(_mm256_or_si256(_mm256_sll_epi16(r, shiftR), _mm256_slli_epi16(g, 5)),
                         _mm256_sll_epi16(b, shiftB));
}

// Which Placed form a row's shifts take.
inline int OrderOf(uint32_t shiftR, uint32_t shiftB) {
  if (shiftR == 11 && shiftB == 0) return 1;
  return shiftR == 0 && shiftB == 11 ? 2 : 0;
}

// Sixteen words at d; false (nothing written) when a lane leaves the arithmetic range.
template <int kOrder = 0>
YUVROW_AVX2 inline bool Words16(uint8_t* d, const uint8_t* y, const Chroma16& c, const Luma16& k,
                                __m128i shiftR, __m128i shiftB) {
  const __m256i y16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
  const __m256i yl = _mm256_mullo_epi16(y16, k.kLow);
  const __m256i yh = _mm256_add_epi16(_mm256_mullo_epi16(y16, k.kHigh), _mm256_mulhi_epu16(y16, k.kLow));
  const __m256i r = Channel16(c.vHigh, c.vLow1, yh, yl);
  const __m256i b = Channel16(c.uHigh, c.uLow1, yh, yl);
  const __m256i g = _mm256_srai_epi16(_mm256_add_epi16(c.gHigh, yh), 4);
  const __m256i most = _mm256_max_epi16(_mm256_max_epi16(r, g), b);
  const __m256i least = _mm256_min_epi16(_mm256_min_epi16(r, g), b);
  const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi16(most, _mm256_set1_epi16(767)),
                                      _mm256_cmpgt_epi16(_mm256_set1_epi16(-512), least));
  if (!_mm256_testz_si256(out, out)) return false;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                      Placed<kOrder>(Held(r, 3, 31), Held(g, 2, 63), Held(b, 3, 31), shiftR, shiftB));
  return true;
}

template <bool kLinear>
YUVROW_AVX2 int32_t Yuv565RowAvx2Run(const Yuv565Row& row, const codec_tables::YuvRgbView& t,
                                     const LinearChroma& l) {
  const Luma16 k = MakeLuma565(static_cast<uint32_t>(t.ty[1]));
  const __m128i shiftR = _mm_cvtsi32_si128(static_cast<int>(row.shiftR));
  const __m128i shiftB = _mm_cvtsi32_si128(static_cast<int>(row.shiftB));
  const HalvedChroma halved = MakeHalved(row.u, row.v, row.chromaStep);
  const LinearChroma lh = Unbiased(l);
  // A lane group out of range: its pixels through the table.
  auto slow = [&](uint8_t* d, const uint8_t* y, int32_t x) {
    for (int32_t i = x; i < x + 16; ++i) {
      const int32_t cx = (row.halved != 0 ? i >> 1 : i) * row.chromaStep;
      const uint16_t w = One565(t, static_cast<uint32_t>(t.tu[row.u[cx]]),
                                static_cast<uint32_t>(t.tv[row.v[cx]]), y[i], row.shiftR, row.shiftB);
      std::memcpy(d + 2 * static_cast<std::ptrdiff_t>(i - x), &w, 2);
    }
  };
  int32_t x = 0;
  for (; x + 16 <= row.count; x += 16) {
    Chroma16 c;
    if (row.chromaStep == 2 || row.halved != 0) {
      c = HalvedAt<kLinear>(halved, x, t, lh, kGreen565);
    } else {
      c = MakeChroma16Full(Chroma<kLinear>(row.u + x, t.tu, l.u), Chroma<kLinear>(row.u + x + 8, t.tu, l.u),
                           Chroma<kLinear>(row.v + x, t.tv, l.v), Chroma<kLinear>(row.v + x + 8, t.tv, l.v),
                           kGreen565);
    }
    uint8_t* d = row.dst + static_cast<std::ptrdiff_t>(x) * 2;
    if (!Words16(d, row.y + x, c, k, shiftR, shiftB)) slow(d, row.y, x);
    if (row.y2 != nullptr) {
      uint8_t* d2 = row.dst2 + static_cast<std::ptrdiff_t>(x) * 2;
      if (!Words16(d2, row.y2 + x, c, k, shiftR, shiftB)) slow(d2, row.y2, x);
    }
  }
  return x;
}

YUVROW_AVX2 inline __m256i Load32(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

YUVROW_AVX2 void Terms565Avx2Impl(const int32_t* tu, const int32_t* tv, int32_t count, int16_t* lanes) {
  for (int32_t x = 0; x + 16 <= count; x += 16, lanes += 80) {
    const Chroma16 c =
        MakeChroma16Full(Load32(tu + x), Load32(tu + x + 8), Load32(tv + x), Load32(tv + x + 8), kGreen565);
    const __m256i parts[5] = {c.uLow1, c.vLow1, c.uHigh, c.vHigh, c.gHigh};
    for (int k = 0; k < 5; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 16 * k), parts[k]);
  }
}

template <int kOrder>
YUVROW_AVX2 int32_t Words565DitherRun(const Words565Row& row, const codec_tables::YuvRgbView& t);

// Sixteen pixels from x of a row (its y and dst given) through the table, dithered where `carry`
// is set: the vector forms' lane groups out of range. Out of line, so that the vector loops keep
// their registers.
__attribute__((noinline)) void Slow565(const Words565Row& row, const codec_tables::YuvRgbView& t,
                                       uint8_t* dst, const uint8_t* y, int32_t x, int32_t* carry) {
  for (int32_t i = x; i < x + 16; ++i) {
    uint32_t tuu, tvv;
    TermsOf(row, i, t, &tuu, &tvv);
    const uint16_t w = carry != nullptr ? One565Dither(t, tuu, tvv, y[i], row.shiftR, row.shiftB, carry)
                                        : One565(t, tuu, tvv, y[i], row.shiftR, row.shiftB);
    std::memcpy(dst + 2 * static_cast<std::ptrdiff_t>(i), &w, 2);
  }
}

// The whole 16-pixel steps of an undithered row (every row of the call) through its lanes, the
// row's fields held here.
template <int kOrder>
YUVROW_AVX2 int32_t Words565Run(const Words565Row& row, const codec_tables::YuvRgbView& t) {
  const Luma16 k = MakeLuma565(static_cast<uint32_t>(t.ty[1]));
  const __m128i shiftR = _mm_cvtsi32_si128(static_cast<int>(row.shiftR));
  const __m128i shiftB = _mm_cvtsi32_si128(static_cast<int>(row.shiftB));
  const int32_t count = row.count & ~15;
  uint8_t* dst = row.dst;
  const uint8_t* y = row.y;
  for (int32_t r = 0; r < row.rows; ++r, dst += row.dstNext, y += row.yNext) {
    const int16_t* lanes = row.lanes;
    for (int32_t x = 0; x < count; x += 16, lanes += 80) {
      const Chroma16 c{Load32(lanes), Load32(lanes + 16), Load32(lanes + 32), Load32(lanes + 48),
                       Load32(lanes + 64)};
      uint8_t* d = dst + 2 * static_cast<std::ptrdiff_t>(x);
      if (!Words16<kOrder>(d, y + x, c, k, shiftR, shiftB)) Slow565(row, t, dst, y, x, nullptr);
    }
  }
  return count;
}

YUVROW_AVX2 int32_t Words565RunOf(const Words565Row& row, const codec_tables::YuvRgbView& t) {
  switch (OrderOf(row.shiftR, row.shiftB)) {
    case 1:
      return row.carry != nullptr ? Words565DitherRun<1>(row, t) : Words565Run<1>(row, t);
    case 2:
      return row.carry != nullptr ? Words565DitherRun<2>(row, t) : Words565Run<2>(row, t);
    default:
      return row.carry != nullptr ? Words565DitherRun<0>(row, t) : Words565Run<0>(row, t);
  }
}

// Row r of a call, from pixel x on.
Words565Row RowOf(const Words565Row& row, int32_t r, int32_t x) {
  Words565Row rest = row;
  rest.rows = 1;
  rest.dst += r * row.dstNext + 2 * static_cast<std::ptrdiff_t>(x);
  rest.y += r * row.yNext + x;
  if (row.tu != nullptr) {
    rest.tu += x;
    rest.tv += x;
  } else {
    rest.u += x;
    rest.v += x;
  }
  rest.count -= x;
  return rest;
}

YUVROW_AVX2 void Words565Avx2Impl(const Words565Row& row, const codec_tables::YuvRgbView& t) {
  const bool apply = row.checked != nullptr ? row.checked->lanes : Lanes565Apply(t);
  if (!apply) return Words565Plain(row, t);
  if (row.carry != nullptr) {
    // Each row's pixels in turn, the carry running on.
    for (int32_t r = 0; r < row.rows; ++r) {
      const Words565Row one = RowOf(row, r, 0);
      const int32_t x = Words565RunOf(one, t);
      if (x < row.count) Words565Plain(RowOf(one, 0, x), t);
    }
    return;
  }
  const int32_t x = Words565RunOf(row, t);
  if (x < row.count)
    for (int32_t r = 0; r < row.rows; ++r) Words565Plain(RowOf(row, r, x), t);
}

YUVROW_AVX2 void Yuv565RowAvx2Impl(const Yuv565Row& row, const codec_tables::YuvRgbView& t) {
  LinearChroma l{};
  int32_t x = 0;
  if (row.count >= 16 && Lanes565Apply(t))
    x = row.count >= 64 && MatchLinear(t, &l, 1152) ? Yuv565RowAvx2Run<true>(row, t, l)
                                                    : Yuv565RowAvx2Run<false>(row, t, l);
  if (x < row.count) Yuv565RowPlain(RowFrom(row, x, 2), t);
}

// ---- dithered 2 x 2 blocks ----

struct Values16 {
  __m256i r, g, b;  // each channel's index less its offset, 16 pixels
};

YUVROW_AVX2 inline Values16 ValuesOf(const uint8_t* y, const Chroma16& c, const Luma16& k) {
  const __m256i y16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
  const __m256i yl = _mm256_mullo_epi16(y16, k.kLow);
  const __m256i yh = _mm256_add_epi16(_mm256_mullo_epi16(y16, k.kHigh), _mm256_mulhi_epu16(y16, k.kLow));
  return {Channel16(c.vHigh, c.vLow1, yh, yl), _mm256_srai_epi16(_mm256_add_epi16(c.gHigh, yh), 4),
          Channel16(c.uHigh, c.uLow1, yh, yl)};
}

// Inclusive sums of the eight 16-bit lanes of each 128-bit half.
YUVROW_AVX2 inline __m256i HalfSums(__m256i v) {
  v = _mm256_add_epi16(v, _mm256_slli_si256(v, 2));
  v = _mm256_add_epi16(v, _mm256_slli_si256(v, 4));
  return _mm256_add_epi16(v, _mm256_slli_si256(v, 8));
}

// The three channels' carries in one 16-bit lane, every lane alike: red in bits 0-2, green in
// bits 7-8 and blue in bits 13-15. The sums below add values modulo each field's step in the same
// lane: red's up to 127 and green's up to 63 stay below the next field, and blue's overflow leaves
// the lane at the top.
constexpr int16_t kPackedMask = static_cast<int16_t>(0xE187);

YUVROW_AVX2 inline __m256i PackedCarryIn(const int32_t* carry) {
  return _mm256_set1_epi16(static_cast<int16_t>(carry[0] | carry[1] << 7 | carry[2] << 13));
}
YUVROW_AVX2 inline void PackedCarryOut(__m256i c, int32_t* carry) {
  const int v = _mm256_extract_epi16(c, 0);
  carry[0] = v & 7;
  carry[1] = (v >> 7) & 3;
  carry[2] = (v >> 13) & 7;
}

// The dithered loops' constants, made opaque to the compiler once a run: otherwise it builds them
// again inside the loop (three instructions each) when it runs short of registers.
struct DitherConsts {
  __m256i c7, c3, c180, c31, c63, zero, mask, last, hi, lo;
};
// (`kOpaque` false: plain constants, where the loop has registers to spare.)
template <bool kOpaque = true>
YUVROW_AVX2 inline DitherConsts MakeDitherConsts() {
  DitherConsts k{_mm256_set1_epi16(7),           _mm256_set1_epi16(3),      _mm256_set1_epi16(0x0180),
                 _mm256_set1_epi16(31),          _mm256_set1_epi16(63),     _mm256_setzero_si256(),
                 _mm256_set1_epi16(kPackedMask), _mm256_set1_epi16(0x0F0E), _mm256_set1_epi16(760),
                 _mm256_set1_epi16(-512)};
  if (!kOpaque) return k;
  asm(""
      : "+x"(k.c7), "+x"(k.c3), "+x"(k.c180), "+x"(k.c31), "+x"(k.c63), "+x"(k.zero), "+x"(k.mask),
        "+x"(k.last), "+x"(k.hi), "+x"(k.lo));
  return k;
}

YUVROW_AVX2 inline __m256i HeldK(__m256i v, int shift, __m256i hi, const DitherConsts& k) {
  return _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(v, shift), k.zero), hi);
}

// Sixteen pixels' values as the carries see them: red modulo 8, green modulo 4 and blue modulo 8 in
// their fields.
YUVROW_AVX2 inline __m256i PackDither(__m256i r, __m256i g, __m256i b, const DitherConsts& k) {
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(r, k.c7), _mm256_and_si256(_mm256_slli_epi16(g, 7), k.c180)),
      _mm256_slli_epi16(b, 13));
}

// The values with the carries into them (packed, as the fields' sums) added, as the fields' codes.
YUVROW_AVX2 inline void AddCarries(__m256i into, __m256i* r, __m256i* g, __m256i* b, const DitherConsts& k) {
  *r = HeldK(_mm256_add_epi16(*r, _mm256_and_si256(into, k.c7)), 3, k.c31, k);
  *g = HeldK(_mm256_add_epi16(*g, _mm256_and_si256(_mm256_srli_epi16(into, 7), k.c3)), 2, k.c63, k);
  *b = HeldK(_mm256_add_epi16(*b, _mm256_srli_epi16(into, 13)), 3, k.c31, k);
}

// The packed carries into each pixel of eight blocks in carry order (PackDither's values of a:
// blocks 0, 1 | 4, 5, and c: 2, 3 | 6, 7, each block's pixels top-left, top-right, bottom-left,
// bottom-right). The carry into a pixel is the carry into the first plus every earlier pixel's
// value, modulo the field's step, summed for the three channels at once; moves the packed `carry`
// (every lane alike) past the blocks.
YUVROW_AVX2 inline void BlockCarries(__m256i a, __m256i c, __m256i* carry, __m256i* intoA, __m256i* intoC,
                                     const DitherConsts& k) {
  const __m256i pa = HalfSums(a), pc = HalfSums(c);
  // Each half's totals of a and c, reduced to their fields' steps so that the sums stay in range.
  const __m256i ta = _mm256_and_si256(_mm256_shuffle_epi8(pa, k.last), k.mask);
  const __m256i tc = _mm256_and_si256(_mm256_shuffle_epi8(pc, k.last), k.mask);
  const __m256i both = _mm256_add_epi16(ta, tc);
  const __m256i before = _mm256_add_epi16(_mm256_permute2x128_si256(both, both, 0x08), *carry);
  *intoA = _mm256_add_epi16(_mm256_sub_epi16(pa, a), before);
  *intoC = _mm256_add_epi16(_mm256_sub_epi16(pc, c), _mm256_add_epi16(before, ta));
  *carry = _mm256_and_si256(
      _mm256_add_epi16(*carry, _mm256_add_epi16(both, _mm256_permute2x128_si256(both, both, 0x01))), k.mask);
}

// The values with the carries into them added, not yet reduced to the fields' codes.
YUVROW_AVX2 inline void AddCarriesRaw(__m256i into, __m256i* r, __m256i* g, __m256i* b,
                                      const DitherConsts& k) {
  *r = _mm256_add_epi16(*r, _mm256_and_si256(into, k.c7));
  *g = _mm256_add_epi16(*g, _mm256_and_si256(_mm256_srli_epi16(into, 7), k.c3));
  *b = _mm256_add_epi16(*b, _mm256_srli_epi16(into, 13));
}

// The same blocks' values (each channel's a and c) with their carries added.
YUVROW_AVX2 inline void DitherSums3(__m256i* ra, __m256i* rc, __m256i* ga, __m256i* gc, __m256i* ba,
                                    __m256i* bc, __m256i* carry, const DitherConsts& k) {
  __m256i intoA, intoC;
  BlockCarries(PackDither(*ra, *ga, *ba, k), PackDither(*rc, *gc, *bc, k), carry, &intoA, &intoC, k);
  AddCarriesRaw(intoA, ra, ga, ba, k);
  AddCarriesRaw(intoC, rc, gc, bc, k);
}

// The byte masks of RedHighWords, made once a run and opaque to the compiler (which otherwise
// builds them again for every pair of rows).
struct WordBytes {
  __m256i f8, x07, e0, x1f;
};
YUVROW_AVX2 inline WordBytes MakeWordBytes() {
  WordBytes k{_mm256_set1_epi8(static_cast<char>(0xF8)), _mm256_set1_epi8(0x07),
              _mm256_set1_epi8(static_cast<char>(0xE0)), _mm256_set1_epi8(0x1F)};
  asm("" : "+x"(k.f8), "+x"(k.x07), "+x"(k.e0), "+x"(k.x1f));
  return k;
}

// Red-high 5-6-5 words of two registers of channel sums (a and c, each channel's index less its
// offset plus the carry): the byte packs hold each sum to 0..255, whose top five (six) bits are
// the code the clamp area gives for the sum >> 3 (>> 2); the words of a in *wa, of c in *wc.
YUVROW_AVX2 inline void RedHighWords(__m256i ra, __m256i rc, __m256i ga, __m256i gc, __m256i ba, __m256i bc,
                                     const WordBytes& k, __m256i* wa, __m256i* wc) {
  const __m256i r = _mm256_packus_epi16(ra, rc), g = _mm256_packus_epi16(ga, gc),
                b = _mm256_packus_epi16(ba, bc);
  // The words' high bytes (red's five bits, green's top three) and low bytes (green's next three,
  // blue's five).
  const __m256i high =
      _mm256_or_si256(_mm256_and_si256(r, k.f8), _mm256_and_si256(_mm256_srli_epi16(g, 5), k.x07));
  const __m256i low = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(g, 3), k.e0),
                                      _mm256_and_si256(_mm256_srli_epi16(b, 3), k.x1f));
  *wa = _mm256_unpacklo_epi8(low, high);
  *wc = _mm256_unpackhi_epi8(low, high);
}

YUVROW_AVX2 inline __m256i Fields(__m256i r, __m256i g, __m256i b, __m128i shiftR, __m128i shiftB) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_sll_epi16(r, shiftR), _mm256_slli_epi16(g, 5)),
                         _mm256_sll_epi16(b, shiftB));
}

YUVROW_AVX2 inline bool InRange565(const Values16& v) {
  const __m256i most = _mm256_max_epi16(_mm256_max_epi16(v.r, v.g), v.b);
  const __m256i least = _mm256_min_epi16(_mm256_min_epi16(v.r, v.g), v.b);
  const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi16(most, _mm256_set1_epi16(767)),
                                      _mm256_cmpgt_epi16(_mm256_set1_epi16(-512), least));
  return _mm256_testz_si256(out, out) != 0;
}

YUVROW_AVX2 inline bool InDitherRange(const Values16& v) {
  const __m256i most = _mm256_max_epi16(_mm256_max_epi16(v.r, v.g), v.b);
  const __m256i least = _mm256_min_epi16(_mm256_min_epi16(v.r, v.g), v.b);
  const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi16(most, _mm256_set1_epi16(760)),
                                      _mm256_cmpgt_epi16(_mm256_set1_epi16(-512), least));
  return _mm256_testz_si256(out, out) != 0;
}

// InDitherRange of two rows at once.
YUVROW_AVX2 inline bool InDitherRange2(const Values16& a, const Values16& b, const DitherConsts& k) {
  const __m256i most = _mm256_max_epi16(_mm256_max_epi16(_mm256_max_epi16(a.r, a.g), a.b),
                                        _mm256_max_epi16(_mm256_max_epi16(b.r, b.g), b.b));
  const __m256i least = _mm256_min_epi16(_mm256_min_epi16(_mm256_min_epi16(a.r, a.g), a.b),
                                         _mm256_min_epi16(_mm256_min_epi16(b.r, b.g), b.b));
  const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi16(most, k.hi), _mm256_cmpgt_epi16(k.lo, least));
  return _mm256_testz_si256(out, out) != 0;
}

// Chroma interleaved in pairs (kPairs: chroma step 2) or planar, known at compile time; the row's
// fields held here, as the stores could alias them.
template <bool kLinear, bool kPairs>
YUVROW_AVX2 int32_t Dither565BlocksRun(const Yuv565BlockRows& row, const codec_tables::YuvRgbView& t,
                                       const LinearChroma& l) {
  const Luma16 k = MakeLuma565(static_cast<uint32_t>(t.ty[1]));
  const __m128i shiftR = _mm_cvtsi32_si128(static_cast<int>(row.shiftR));
  const __m128i shiftB = _mm_cvtsi32_si128(static_cast<int>(row.shiftB));
  constexpr int kStep = kPairs ? 2 : 1;
  const HalvedChroma halved = MakeHalved(row.u, row.v, kStep);
  const LinearChroma lh = Unbiased(l);
  int32_t* const carry = row.carry;
  uint8_t* const dst0 = row.dst0;
  uint8_t* const dst1 = row.dst1;
  const uint8_t* const y0 = row.y0;
  const uint8_t* const y1 = row.y1;
  const int32_t count = row.count;
  const DitherConsts dk = MakeDitherConsts();
  __m256i cc = PackedCarryIn(carry);
  int32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const Chroma16 c = HalvedAt<kLinear, kStep>(halved, x, t, lh, kGreen565);
    Values16 top = ValuesOf(y0 + x, c, k), bottom = ValuesOf(y1 + x, c, k);
    if (!InDitherRange2(top, bottom, dk)) {
      // Through the table block by block, the carries taken out of the lanes and back.
      PackedCarryOut(cc, carry);
      for (int32_t i = x; i < x + 16; i += 2) {
        const std::ptrdiff_t cx = static_cast<std::ptrdiff_t>(i / 2) * kStep;
        const uint32_t tuu = static_cast<uint32_t>(t.tu[row.u[cx]]),
                       tvv = static_cast<uint32_t>(t.tv[row.v[cx]]);
        const uint16_t w[4] = {One565Dither(t, tuu, tvv, y0[i], row.shiftR, row.shiftB, carry),
                               One565Dither(t, tuu, tvv, y0[i + 1], row.shiftR, row.shiftB, carry),
                               One565Dither(t, tuu, tvv, y1[i], row.shiftR, row.shiftB, carry),
                               One565Dither(t, tuu, tvv, y1[i + 1], row.shiftR, row.shiftB, carry)};
        std::memcpy(dst0 + 2 * static_cast<std::ptrdiff_t>(i), w, 4);
        std::memcpy(dst1 + 2 * static_cast<std::ptrdiff_t>(i), w + 2, 4);
      }
      cc = PackedCarryIn(carry);
      continue;
    }
    // The carries' values packed a row at a time, then the pixel pairs of the two rows interleaved:
    // the blocks in carry order (each half's 32-bit units t0 b0 t1 b1 in a, t2 b2 t3 b3 in c).
    const __m256i pt = PackDither(top.r, top.g, top.b, dk), pb = PackDither(bottom.r, bottom.g, bottom.b, dk);
    __m256i intoA, intoC;
    BlockCarries(_mm256_unpacklo_epi32(pt, pb), _mm256_unpackhi_epi32(pt, pb), &cc, &intoA, &intoC, dk);
    // Back to rows: t0 t1 | b0 b1 in a, t2 t3 | b2 b3 in c.
    const __m256i ia = _mm256_shuffle_epi32(intoA, 0xD8), ic = _mm256_shuffle_epi32(intoC, 0xD8);
    AddCarries(_mm256_unpacklo_epi64(ia, ic), &top.r, &top.g, &top.b, dk);
    AddCarries(_mm256_unpackhi_epi64(ia, ic), &bottom.r, &bottom.g, &bottom.b, dk);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst0 + 2 * static_cast<std::ptrdiff_t>(x)),
                        Fields(top.r, top.g, top.b, shiftR, shiftB));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst1 + 2 * static_cast<std::ptrdiff_t>(x)),
                        Fields(bottom.r, bottom.g, bottom.b, shiftR, shiftB));
  }
  PackedCarryOut(cc, carry);
  return x;
}

// A row's pixels in order: the carry into a pixel is the carry into the first plus every earlier
// pixel's value, modulo the field's step, for the three channels at once in packed lanes; gives
// the codes and moves the packed `carry` past them.
YUVROW_AVX2 inline void DitherRow3(__m256i* r, __m256i* g, __m256i* b, __m256i* carry,
                                   const DitherConsts& k) {
  const __m256i v = PackDither(*r, *g, *b, k);
  const __m256i p = HalfSums(v);
  const __m256i total = _mm256_shuffle_epi8(p, k.last);
  const __m256i into = _mm256_add_epi16(
      _mm256_sub_epi16(p, v), _mm256_add_epi16(_mm256_permute2x128_si256(total, total, 0x08), *carry));
  *carry = _mm256_and_si256(
      _mm256_add_epi16(*carry, _mm256_add_epi16(total, _mm256_permute2x128_si256(total, total, 0x01))),
      k.mask);
  AddCarries(into, r, g, b, k);
}

// The row's fields held here (the stores could alias them).
template <int kOrder>
YUVROW_AVX2 int32_t Words565DitherRun(const Words565Row& row, const codec_tables::YuvRgbView& t) {
  const Luma16 k = MakeLuma565(static_cast<uint32_t>(t.ty[1]));
  const __m128i shiftR = _mm_cvtsi32_si128(static_cast<int>(row.shiftR));
  const __m128i shiftB = _mm_cvtsi32_si128(static_cast<int>(row.shiftB));
  int32_t* const carry = row.carry;
  uint8_t* const dst = row.dst;
  const uint8_t* const y = row.y;
  const int32_t count = row.count & ~15;
  const DitherConsts dk = MakeDitherConsts();
  __m256i cc = PackedCarryIn(carry);
  const int16_t* lanes = row.lanes;
  for (int32_t x = 0; x < count; x += 16, lanes += 80) {
    const Chroma16 c{Load32(lanes), Load32(lanes + 16), Load32(lanes + 32), Load32(lanes + 48),
                     Load32(lanes + 64)};
    const Values16 v = ValuesOf(y + x, c, k);
    uint8_t* d = dst + 2 * static_cast<std::ptrdiff_t>(x);
    if (!InDitherRange(v)) {
      PackedCarryOut(cc, carry);
      Slow565(row, t, dst, y, x, carry);
      cc = PackedCarryIn(carry);
      continue;
    }
    __m256i r = v.r, g = v.g, b = v.b;
    DitherRow3(&r, &g, &b, &cc, dk);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), Placed<kOrder>(r, g, b, shiftR, shiftB));
  }
  PackedCarryOut(cc, carry);
  return count;
}

// Pairs of a quarter-turned target: 16 columns of two rows as 32-bit words (upper row low), from
// the pair layout of unpacking (columns 0-3 | 8-11 in lo, 4-7 | 12-15 in hi).
YUVROW_AVX2 inline void StorePairs(uint32_t* out, __m256i lo, __m256i hi) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
}

// Four pairs' words (rows of `count` words from `pairs`, count a multiple of 8) out turned: column
// i's four words, row 0's first, as 16 bytes at at + i * column.
YUVROW_AVX2 inline void TurnFourPairs(const uint32_t* pairs, int32_t count, uint8_t* at,
                                      std::ptrdiff_t column) {
  const std::ptrdiff_t n = count;
  for (std::ptrdiff_t j = 0; j < n; j += 8, at += 8 * column) {
    const __m256i a0 = Load32(pairs + j), a1 = Load32(pairs + n + j), a2 = Load32(pairs + 2 * n + j),
                  a3 = Load32(pairs + 3 * n + j);
    const __m256i b0 = _mm256_unpacklo_epi32(a0, a1), b1 = _mm256_unpackhi_epi32(a0, a1);
    const __m256i b2 = _mm256_unpacklo_epi32(a2, a3), b3 = _mm256_unpackhi_epi32(a2, a3);
    // Columns m and m + 4 in the two halves of col[m].
    const __m256i col[4] = {_mm256_unpacklo_epi64(b0, b2), _mm256_unpackhi_epi64(b0, b2),
                            _mm256_unpacklo_epi64(b1, b3), _mm256_unpackhi_epi64(b1, b3)};
    for (int m = 0; m < 4; ++m) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + m * column), _mm256_castsi256_si128(col[m]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + (m + 4) * column),
                       _mm256_extracti128_si256(col[m], 1));
    }
  }
}

// Dithered (kDither) or not, and the chroma step (kPairs), fixed per run; the row's fields held here.
template <bool kLinear, bool kDither, bool kPairs>
YUVROW_AVX2 int32_t TurnedPairsRun(const Yuv565BlockRows& row, uint32_t* out,
                                   const codec_tables::YuvRgbView& t, const LinearChroma& l) {
  const Luma16 k = MakeLuma565(static_cast<uint32_t>(t.ty[1]));
  const __m128i shiftR = _mm_cvtsi32_si128(static_cast<int>(row.shiftR));
  const __m128i shiftB = _mm_cvtsi32_si128(static_cast<int>(row.shiftB));
  constexpr int kStep = kPairs ? 2 : 1;
  const LinearChroma lh = Unbiased(l);
  int32_t* const carry = row.carry;
  constexpr bool dither = kDither;
  const DitherConsts dk = MakeDitherConsts<kDither>();
  const WordBytes wordBytes = kDither ? MakeWordBytes() : WordBytes{};
  const int32_t count = row.count;
  const int32_t rowPairs = row.rowPairs;
  const std::ptrdiff_t lumaNext = row.lumaNext, chromaNext = row.chromaNext;
  uint8_t* turned = row.turned;
  const std::ptrdiff_t turnedColumn = row.turnedColumn;
  // Turned, the four pairs' rows of words one after the other in `out`.
  const std::ptrdiff_t outNext = turned != nullptr ? count : row.outNext;
  uint32_t* const out0 = out;
  __m256i cc = _mm256_setzero_si256();
  if (dither) cc = PackedCarryIn(carry);
  int32_t x = 0;
  const uint8_t* y0 = row.y0;
  const uint8_t* y1 = row.y1;
  HalvedChroma halved = MakeHalved(row.u, row.v, kStep);
  // Pair after pair, the carries running on from each pair's last block into the next's first.
  for (int32_t pair = 0; pair < rowPairs; ++pair) {
    const uint8_t* const cu = halved.u;
    const uint8_t* const cv = halved.v;
    for (x = 0; x + 16 <= count; x += 16) {
      const Chroma16 c = HalvedAt<kLinear, kStep>(halved, x, t, lh, kGreen565);
      const Values16 top = ValuesOf(y0 + x, c, k), bottom = ValuesOf(y1 + x, c, k);
      if constexpr (!dither) {
        if (InRange565(top) && InRange565(bottom)) {
          const __m256i wt =
              Fields(Held(top.r, 3, 31), Held(top.g, 2, 63), Held(top.b, 3, 31), shiftR, shiftB);
          const __m256i wb =
              Fields(Held(bottom.r, 3, 31), Held(bottom.g, 2, 63), Held(bottom.b, 3, 31), shiftR, shiftB);
          StorePairs(out + x, _mm256_unpacklo_epi16(wt, wb), _mm256_unpackhi_epi16(wt, wb));
          continue;
        }
      } else if (InDitherRange2(top, bottom, dk)) {
        // Each block's pixels in carry order: top-right, bottom-right, top-left, bottom-left.
        __m256i ra = _mm256_shuffle_epi32(_mm256_unpacklo_epi16(top.r, bottom.r), 0xB1),
                rc = _mm256_shuffle_epi32(_mm256_unpackhi_epi16(top.r, bottom.r), 0xB1);
        __m256i ga = _mm256_shuffle_epi32(_mm256_unpacklo_epi16(top.g, bottom.g), 0xB1),
                gc = _mm256_shuffle_epi32(_mm256_unpackhi_epi16(top.g, bottom.g), 0xB1);
        __m256i ba = _mm256_shuffle_epi32(_mm256_unpacklo_epi16(top.b, bottom.b), 0xB1),
                bc = _mm256_shuffle_epi32(_mm256_unpackhi_epi16(top.b, bottom.b), 0xB1);
        DitherSums3(&ra, &rc, &ga, &gc, &ba, &bc, &cc, dk);
        __m256i wa, wc;
        RedHighWords(ra, rc, ga, gc, ba, bc, wordBytes, &wa, &wc);
        StorePairs(out + x, _mm256_shuffle_epi32(wa, 0xB1), _mm256_shuffle_epi32(wc, 0xB1));
        continue;
      }
      // Through the table block by block.
      if (dither) {
        PackedCarryOut(cc, carry);
      }
      for (int32_t i = x; i < x + 16; i += 2) {
        const std::ptrdiff_t cx = static_cast<std::ptrdiff_t>(i / 2) * row.chromaStep;
        const uint32_t tuu = static_cast<uint32_t>(t.tu[cu[cx]]), tvv = static_cast<uint32_t>(t.tv[cv[cx]]);
        uint32_t w[4];  // top-left, top-right, bottom-left, bottom-right
        if (dither) {
          w[1] = One565Dither(t, tuu, tvv, y0[i + 1], row.shiftR, row.shiftB, carry);
          w[3] = One565Dither(t, tuu, tvv, y1[i + 1], row.shiftR, row.shiftB, carry);
          w[0] = One565Dither(t, tuu, tvv, y0[i], row.shiftR, row.shiftB, carry);
          w[2] = One565Dither(t, tuu, tvv, y1[i], row.shiftR, row.shiftB, carry);
        } else {
          for (int j = 0; j < 4; ++j)
            w[j] = One565(t, tuu, tvv, (j < 2 ? y0 : y1)[i + (j & 1)], row.shiftR, row.shiftB);
        }
        out[i] = w[0] | w[2] << 16;
        out[i + 1] = w[1] | w[3] << 16;
      }
      if (dither) {
        cc = PackedCarryIn(carry);
      }
    }
    y0 += lumaNext;
    y1 += lumaNext;
    halved.u += chromaNext;
    halved.v += chromaNext;
    halved.pairs += chromaNext;
    if (turned != nullptr && (pair & 3) == 3) {
      TurnFourPairs(out0, count, turned, turnedColumn);
      turned += 16;
      out = out0;
    } else {
      out += outNext;
    }
  }
  if (dither) {
    PackedCarryOut(cc, carry);
  }
  return x;
}

YUVROW_AVX2 Table565 Check565Avx2(const codec_tables::YuvRgbView& t) {
  Table565 c;
  c.lanes = Lanes565Apply(t);
  LinearChroma l{};
  c.linear = c.lanes && MatchLinear(t, &l, 1152);
  static_assert(sizeof(l) == sizeof(c.chroma));
  std::memcpy(c.chroma, &l, sizeof(l));
  return c;
}

// The table's checks, from the rows' or made now (the linear terms only for rows long enough to
// repay the match).
YUVROW_AVX2 inline Table565 ChecksOf(const Yuv565BlockRows& row, const codec_tables::YuvRgbView& t) {
  if (row.checked != nullptr) return *row.checked;
  Table565 c;
  c.lanes = Lanes565Apply(t);
  if (c.lanes && row.count >= 64) {
    LinearChroma l{};
    c.linear = MatchLinear(t, &l, 1152);
    std::memcpy(c.chroma, &l, sizeof(l));
  }
  return c;
}

YUVROW_AVX2 int32_t TurnedPairsAvx2Impl(const Yuv565BlockRows& row, uint32_t* out,
                                        const codec_tables::YuvRgbView& t) {
  if (row.count < 16) return 0;
  if (row.turned != nullptr && (row.count % 16 != 0 || row.rowPairs % 4 != 0)) return 0;
  // Dithered, the words are formed red-high.
  if (row.carry != nullptr && (row.shiftR != 11 || row.shiftB != 0)) return 0;
  const Table565 c = ChecksOf(row, t);
  if (!c.lanes) return 0;
  LinearChroma l;
  std::memcpy(&l, c.chroma, sizeof(l));
  const bool pairs = row.chromaStep == 2;
  if (row.carry != nullptr) {
    if (pairs)
      return c.linear ? TurnedPairsRun<true, true, true>(row, out, t, l)
                      : TurnedPairsRun<false, true, true>(row, out, t, l);
    return c.linear ? TurnedPairsRun<true, true, false>(row, out, t, l)
                    : TurnedPairsRun<false, true, false>(row, out, t, l);
  }
  if (pairs)
    return c.linear ? TurnedPairsRun<true, false, true>(row, out, t, l)
                    : TurnedPairsRun<false, false, true>(row, out, t, l);
  return c.linear ? TurnedPairsRun<true, false, false>(row, out, t, l)
                  : TurnedPairsRun<false, false, false>(row, out, t, l);
}

YUVROW_AVX2 int32_t Dither565BlocksAvx2Impl(const Yuv565BlockRows& row, const codec_tables::YuvRgbView& t) {
  if (row.count < 16) return 0;
  const Table565 c = ChecksOf(row, t);
  if (!c.lanes) return 0;
  LinearChroma l;
  std::memcpy(&l, c.chroma, sizeof(l));
  if (row.chromaStep == 2)
    return c.linear ? Dither565BlocksRun<true, true>(row, t, l) : Dither565BlocksRun<false, true>(row, t, l);
  return c.linear ? Dither565BlocksRun<true, false>(row, t, l) : Dither565BlocksRun<false, false>(row, t, l);
}

// The RGB to YUV tables are linear (entry i = factor x i + offset), so lanes multiply: the same
// integer sums as the three table entries.
struct Linear {
  int32_t f, c;
};
inline Linear LinearOf(const int32_t* t) {
  return Linear{t[1] - t[0], t[0]};
}

// A table coefficient f (|f| < 98304) as a signed 16-bit multiplier m and a count k of 65536s:
// f = m + 65536 k, so a 16-bit multiply-add gives the product once k times the sample is added to
// the sum's high half.
struct Split16 {
  int32_t m, k;
};
inline bool SplitOf(int32_t f, Split16* out) {
  const int32_t k = f >= 32768 ? 1 : (f < -32768 ? -1 : 0);
  const int32_t m = f - 65536 * k;
  if (m < -32768 || m > 32767) return false;
  *out = {m, k};
  return true;
}

// One output channel: its constant and its three coefficients (R, G, B).
struct Sum16 {
  int32_t c;
  Split16 r, g, b;
};

// Pixel lanes: bg holds B in the low and G in the high 16 bits, r0 holds R in the low 16 bits.
struct Lanes {
  __m256i bg, r0;
};

YUVROW_AVX2 inline __m256i Pair16(int32_t lo, int32_t hi) {
  return _mm256_set1_epi32(
      static_cast<int32_t>(static_cast<uint32_t>(lo & 0xFFFF) | static_cast<uint32_t>(hi & 0xFFFF) << 16));
}

// The channel's low byte after the table path's >> 16, one per 32-bit lane.
// kOver false: for a channel none of whose coefficients reaches 32768 either way.
template <bool kOver = true>
YUVROW_AVX2 inline __m256i Channel8(const Lanes& l, const Sum16& s, __m256i bgMul, __m256i rMul) {
  __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(l.bg, bgMul), _mm256_madd_epi16(l.r0, rMul));
  sum = _mm256_add_epi32(sum, _mm256_set1_epi32(s.c));
  __m256i high = _mm256_srai_epi32(sum, 16);
  // The coefficients' 65536s: their sum of products is added after the shift, which is exact.
  if (kOver)
    high = _mm256_add_epi32(high, _mm256_add_epi32(_mm256_madd_epi16(l.bg, Pair16(s.b.k, s.g.k)),
                                                   _mm256_madd_epi16(l.r0, Pair16(s.r.k, 0))));
  return _mm256_and_si256(high, _mm256_set1_epi32(0xFF));
}

inline bool HasOver(const Sum16& s) {
  return s.b.k != 0 || s.g.k != 0 || s.r.k != 0;
}

struct YuyvConstants {
  __m256i bgShuffle, rShuffle, yBg, yR, uBg, uR, vBg, vR;
  Sum16 y, u, v;
};

YUVROW_AVX2 inline Lanes LoadLanes(const YuyvConstants& k, const uint8_t* s) {
  const __m256i px =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
  Lanes l;
  l.bg = _mm256_shuffle_epi8(px, k.bgShuffle);
  l.r0 = _mm256_shuffle_epi8(px, k.rShuffle);
  return l;
}

// The chroma of the pairs of sixteen pixels (two eights a and b), from each pair's second pixel:
// those pixels of both eights go through the sums in one register, a's moved down to the even
// lanes, b's kept in the odd ones. Out: for each eight, every pair's U in its first pixel's lane
// and V in its second's.
YUVROW_AVX2 inline void PairChroma(const Lanes& a, const Lanes& b, const YuyvConstants& k, __m256i* ca,
                                   __m256i* cb) {
  Lanes second;
  second.bg = _mm256_blend_epi32(_mm256_srli_epi64(a.bg, 32), b.bg, 0xAA);
  second.r0 = _mm256_blend_epi32(_mm256_srli_epi64(a.r0, 32), b.r0, 0xAA);
  const __m256i uu = Channel8(second, k.u, k.uBg, k.uR);
  const __m256i vv = Channel8(second, k.v, k.vBg, k.vR);
  *ca = _mm256_blend_epi32(uu, _mm256_slli_epi64(vv, 32), 0xAA);
  *cb = _mm256_blend_epi32(_mm256_srli_epi64(uu, 32), vv, 0xAA);
}

// Sixteen pixels from four loads of four whole pixels each (12 of their 16 bytes) to Y | C << 8
// per pixel lane, C being the pair's U at the first pixel and its V at the second, two registers
// of eight.
YUVROW_AVX2 inline void Sixteen(const YuyvConstants& k, const uint8_t* s, __m256i out[2]) {
  const Lanes a = LoadLanes(k, s), b = LoadLanes(k, s + 24);
  __m256i ca, cb;
  PairChroma(a, b, k, &ca, &cb);
  out[0] = _mm256_or_si256(Channel8(a, k.y, k.yBg, k.yR), _mm256_slli_epi32(ca, 8));
  out[1] = _mm256_or_si256(Channel8(b, k.y, k.yBg, k.yR), _mm256_slli_epi32(cb, 8));
}

// The multipliers of the three channels for pixels whose R, G and B lie at bytes at[0], at[1],
// at[2]; false when a table is not one 16-bit multiply-add can give.
YUVROW_AVX2 bool MakeConstants(const codec_tables::RgbYuvView& t, const int32_t at[3], YuyvConstants* k) {
  const Linear yr = LinearOf(t.t), yg = LinearOf(t.t + 256), yb = LinearOf(t.t + 512);
  const Linear ur = LinearOf(t.t + 768), ug = LinearOf(t.t + 1024), kc = LinearOf(t.t + 1280);
  const Linear vg = LinearOf(t.t + 1536), vb = LinearOf(t.t + 1792);
  Sum16 y{yr.c + yg.c + yb.c, {}, {}, {}}, u{kc.c + ur.c + ug.c, {}, {}, {}},
      v{vb.c + kc.c + vg.c, {}, {}, {}};
  if (!SplitOf(yr.f, &y.r) || !SplitOf(yg.f, &y.g) || !SplitOf(yb.f, &y.b) || !SplitOf(ur.f, &u.r) ||
      !SplitOf(ug.f, &u.g) || !SplitOf(kc.f, &u.b) || !SplitOf(kc.f, &v.r) || !SplitOf(vg.f, &v.g) ||
      !SplitOf(vb.f, &v.b))
    return false;
  // Four pixels a 128-bit lane: B and G as 16-bit halves of one word, R alone in another.
  alignas(32) int8_t bgMask[32], rMask[32];
  for (int lane = 0; lane < 2; ++lane)
    for (int j = 0; j < 4; ++j) {
      int8_t* bg = bgMask + 16 * lane + 4 * j;
      int8_t* r = rMask + 16 * lane + 4 * j;
      bg[0] = static_cast<int8_t>(3 * j + at[2]);
      bg[2] = static_cast<int8_t>(3 * j + at[1]);
      r[0] = static_cast<int8_t>(3 * j + at[0]);
      bg[1] = bg[3] = r[1] = r[2] = r[3] = -1;
    }
  *k = YuyvConstants{_mm256_load_si256(reinterpret_cast<const __m256i*>(bgMask)),
                     _mm256_load_si256(reinterpret_cast<const __m256i*>(rMask)),
                     Pair16(y.b.m, y.g.m),
                     Pair16(y.r.m, 0),
                     Pair16(u.b.m, u.g.m),
                     Pair16(u.r.m, 0),
                     Pair16(v.b.m, v.g.m),
                     Pair16(v.r.m, 0),
                     y,
                     u,
                     v};
  return true;
}

YUVROW_AVX2 void RgbYuyvAvx2Impl(const RgbYuyvRow& row, const codec_tables::RgbYuvView& t) {
  int32_t x = 0;
  YuyvConstants k;
  if (MakeConstants(t, row.at, &k)) {
    // The last load of a step reads 4 bytes past its 16 pixels: the row's last pixels go plain.
    for (; x + 18 <= row.count; x += 16) {
      const uint8_t* s = row.src + static_cast<std::ptrdiff_t>(x) * 3;
      __m256i w[2];
      Sixteen(k, s, w);
      const __m256i words = _mm256_packus_epi32(w[0], w[1]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.dst + static_cast<std::ptrdiff_t>(x) * 2),
                          _mm256_permute4x64_epi64(words, _MM_SHUFFLE(3, 1, 2, 0)));
    }
  }
  if (x < row.count) {
    RgbYuyvRow rest = row;
    rest.src += static_cast<std::ptrdiff_t>(x) * 3;
    rest.dst += static_cast<std::ptrdiff_t>(x) * 2;
    rest.count -= x;
    RgbYuyvPlain(rest, t);
  }
}

// Sixteen 32-bit lanes (two registers of eight, values 0..255) as 16 bytes in pixel order.
YUVROW_AVX2 inline __m128i Bytes16(__m256i a, __m256i b) {
  const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
  return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

// Sixteen pixels of one row: their 16 luma bytes, and the 8 U and 8 V bytes of pixels 1, 3, ...,
// 15 (each pair's second), interleaved, then taken apart by `apart`.
YUVROW_AVX2 inline void Sixteen422(const YuyvConstants& k, __m128i apart, const uint8_t* s, uint8_t* y,
                                   uint8_t* u, uint8_t* v) {
  const Lanes px[2] = {LoadLanes(k, s), LoadLanes(k, s + 24)};
  _mm_storeu_si128(reinterpret_cast<__m128i*>(y),
                   Bytes16(Channel8(px[0], k.y, k.yBg, k.yR), Channel8(px[1], k.y, k.yBg, k.yR)));
  __m256i ca, cb;
  PairChroma(px[0], px[1], k, &ca, &cb);
  const __m128i uv = _mm_shuffle_epi8(Bytes16(ca, cb), apart);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(u), uv);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm_srli_si128(uv, 8));
}

YUVROW_AVX2 void Bgr420Avx2Impl(const Bgr420Rows& rows, const codec_tables::RgbYuvView& t) {
  int32_t x = 0;
  YuyvConstants k;
  const int32_t bgr[3] = {2, 1, 0};
  if (MakeConstants(t, bgr, &k)) {
    const __m128i apart = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    // The last load of a step reads 4 bytes past its 16 pixels: the rows' last pixels go plain.
    for (; x + 18 <= rows.count; x += 16) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(x) * 3;
      const Lanes top[2] = {LoadLanes(k, rows.s0 + at), LoadLanes(k, rows.s0 + at + 24)};
      _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.y0 + x),
                       Bytes16(Channel8(top[0], k.y, k.yBg, k.yR), Channel8(top[1], k.y, k.yBg, k.yR)));
      // The bottom row's luma and the chroma of its pixels 1, 3, ..., 15.
      Sixteen422(k, apart, rows.s1 + at, rows.y1 + x, rows.u + x / 2, rows.v + x / 2);
    }
  }
  if (x < rows.count) {
    Bgr420Rows rest = rows;
    rest.s0 += size_t(x) * 3;
    rest.s1 += size_t(x) * 3;
    rest.y0 += x;
    rest.y1 += x;
    rest.u += x / 2;
    rest.v += x / 2;
    rest.count -= x;
    Bgr420Plain(rest, t);
  }
}

YUVROW_AVX2 void Bgr422Avx2Impl(const Bgr422Row& row, const codec_tables::RgbYuvView& t) {
  int32_t x = 0;
  YuyvConstants k;
  const int32_t bgr[3] = {2, 1, 0};
  if (MakeConstants(t, bgr, &k)) {
    const __m128i apart = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    // The last load of a step reads 4 bytes past its 16 pixels: the row's last pixels go plain.
    for (; x + 18 <= row.count; x += 16) {
      Sixteen422(k, apart, row.src + static_cast<std::ptrdiff_t>(x) * 3, row.y + x, row.u + x / 2,
                 row.v + x / 2);
    }
  }
  if (x < row.count) {
    Bgr422Row rest = row;
    rest.src += static_cast<std::ptrdiff_t>(x) * 3;
    rest.y += x;
    rest.u += x / 2;
    rest.v += x / 2;
    rest.count -= x;
    Bgr422Plain(rest, t);
  }
}

// The whole steps of sixteen pixels; how many pixels they did. kChroma false: U and V have no
// coefficient over 16 bits (the usual tables).
template <bool kChroma>
YUVROW_AVX2 int32_t Bgr444Steps(const Bgr444Row& row, const YuyvConstants& k) {
  int32_t x = 0;
  // The last load of a step reads 4 bytes past its 16 pixels: the row's last pixels go plain.
  for (; x + 18 <= row.count; x += 16) {
    const uint8_t* s = row.src + static_cast<std::ptrdiff_t>(x) * 3;
    const Lanes a = LoadLanes(k, s), b = LoadLanes(k, s + 24);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.y + x),
                     Bytes16(Channel8(a, k.y, k.yBg, k.yR), Channel8(b, k.y, k.yBg, k.yR)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.u + x),
                     Bytes16(Channel8<kChroma>(a, k.u, k.uBg, k.uR), Channel8<kChroma>(b, k.u, k.uBg, k.uR)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.v + x),
                     Bytes16(Channel8<kChroma>(a, k.v, k.vBg, k.vR), Channel8<kChroma>(b, k.v, k.vBg, k.vR)));
  }
  return x;
}

YUVROW_AVX2 void Bgr444Avx2Impl(const Bgr444Row& row, const codec_tables::RgbYuvView& t) {
  int32_t x = 0;
  YuyvConstants k;
  const int32_t bgr[3] = {2, 1, 0};
  if (MakeConstants(t, bgr, &k))
    x = HasOver(k.u) || HasOver(k.v) ? Bgr444Steps<true>(row, k) : Bgr444Steps<false>(row, k);
  if (x < row.count) {
    Bgr444Row rest = row;
    rest.src += static_cast<std::ptrdiff_t>(x) * 3;
    rest.y += x;
    rest.u += x;
    rest.v += x;
    rest.count -= x;
    Bgr444Plain(rest, t);
  }
}

Bgr444Fn PickBgr444() {
  Bgr444Fn simd = Bgr444Avx2();
  return simd != nullptr ? simd : Bgr444Plain;
}
YuvRowFn Pick() {
  YuvRowFn simd = YuvRowAvx2();
  return simd != nullptr ? simd : YuvRowPlain;
}
Yuv565Fn PickYuv565() {
  Yuv565Fn simd = Yuv565RowAvx2();
  return simd != nullptr ? simd : Yuv565RowPlain;
}
YuyvRowFn PickYuyv() {
  YuyvRowFn simd = YuyvRowAvx2();
  return simd != nullptr ? simd : YuyvRowPlain;
}
Bgr420Fn PickBgr420() {
  Bgr420Fn simd = Bgr420Avx2();
  return simd != nullptr ? simd : Bgr420Plain;
}
Bgr422Fn PickBgr422() {
  Bgr422Fn simd = Bgr422Avx2();
  return simd != nullptr ? simd : Bgr422Plain;
}
RgbYuyvFn PickRgbYuyv() {
  RgbYuyvFn simd = RgbYuyvAvx2();
  return simd != nullptr ? simd : RgbYuyvPlain;
}
#else
Bgr444Fn PickBgr444() {
  return Bgr444Plain;
}
YuvRowFn Pick() {
  return YuvRowPlain;
}
Yuv565Fn PickYuv565() {
  return Yuv565RowPlain;
}
YuyvRowFn PickYuyv() {
  return YuyvRowPlain;
}
Bgr420Fn PickBgr420() {
  return Bgr420Plain;
}
Bgr422Fn PickBgr422() {
  return Bgr422Plain;
}
RgbYuyvFn PickRgbYuyv() {
  return RgbYuyvPlain;
}
#endif

}  // namespace

void YuvRowPlain(const YuvRow& row, const codec_tables::YuvRgbView& t) {
  uint8_t* d = row.dst;
  for (int32_t x = 0; x < row.count; ++x, d += 3) {
    const int32_t cx = row.halved != 0 ? x >> 1 : x;
    const uint32_t tuu = static_cast<uint32_t>(t.tu[row.u[cx * row.chromaStep]]);
    const uint32_t tvv = static_cast<uint32_t>(t.tv[row.v[cx * row.chromaStep]]);
    One(d, t, tuu, tvv, (tuu + tvv) << 16, row.y[x], row.rgbOrder);
    if (row.y2 != nullptr)
      One(row.dst2 + 3 * static_cast<std::ptrdiff_t>(x), t, tuu, tvv, (tuu + tvv) << 16, row.y2[x],
          row.rgbOrder);
  }
}

void Yuv565RowPlain(const Yuv565Row& row, const codec_tables::YuvRgbView& t) {
  for (int32_t x = 0; x < row.count; ++x) {
    const int32_t cx = (row.halved != 0 ? x >> 1 : x) * row.chromaStep;
    const uint32_t tuu = static_cast<uint32_t>(t.tu[row.u[cx]]), tvv = static_cast<uint32_t>(t.tv[row.v[cx]]);
    const uint16_t w = One565(t, tuu, tvv, row.y[x], row.shiftR, row.shiftB);
    std::memcpy(row.dst + 2 * static_cast<std::ptrdiff_t>(x), &w, 2);
    if (row.y2 != nullptr) {
      const uint16_t w2 = One565(t, tuu, tvv, row.y2[x], row.shiftR, row.shiftB);
      std::memcpy(row.dst2 + 2 * static_cast<std::ptrdiff_t>(x), &w2, 2);
    }
  }
}

void Terms565Plain(const int32_t*, const int32_t*, int32_t, int16_t*) {}

void ChromaLanes565Plain(const uint8_t*, const uint8_t*, int32_t, const codec_tables::YuvRgbView&, int16_t*) {
}

ChromaLanesFn ChromaLanes565Avx2() {
  return YUVROW_IF_AVX2(ChromaLanes565Avx2Impl);
}

const ChromaLanesFn kChromaLanes565 =
    ChromaLanes565Avx2() != nullptr ? ChromaLanes565Avx2() : ChromaLanes565Plain;

void ChromaLanes565CheckedPlain(const uint8_t*, const uint8_t*, int32_t, const codec_tables::YuvRgbView&,
                                const Table565&, int16_t*) {}

const CheckedLanesFn kChromaLanes565Checked = [] {
  const CheckedLanesFn f = YUVROW_IF_AVX2(ChromaLanes565CheckedImpl);
  return f != nullptr ? f : ChromaLanes565CheckedPlain;
}();

void Words565Plain(const Words565Row& row, const codec_tables::YuvRgbView& t) {
  for (int32_t r = 0; r < row.rows; ++r) {
    const uint8_t* y = row.y + r * row.yNext;
    uint8_t* dst = row.dst + r * row.dstNext;
    for (int32_t x = 0; x < row.count; ++x) {
      uint32_t tuu, tvv;
      TermsOf(row, x, t, &tuu, &tvv);
      const uint16_t w = row.carry != nullptr
                             ? One565Dither(t, tuu, tvv, y[x], row.shiftR, row.shiftB, row.carry)
                             : One565(t, tuu, tvv, y[x], row.shiftR, row.shiftB);
      std::memcpy(dst + 2 * static_cast<std::ptrdiff_t>(x), &w, 2);
    }
  }
}

void ChromaLanesPlain(const uint8_t*, const uint8_t*, int32_t, const codec_tables::YuvRgbView&, int16_t*) {}

void LanesRowPlain(const YuvRow& row, const int16_t*, const codec_tables::YuvRgbView& t) {
  YuvRowPlain(row, t);
}

ChromaLanesFn ChromaLanesAvx2() {
  return YUVROW_IF_AVX2(ChromaLanesAvx2Impl);
}

LanesRowFn LanesRowAvx2() {
  return YUVROW_IF_AVX2(LanesRowAvx2Impl);
}

const ChromaLanesFn kChromaLanes = ChromaLanesAvx2() != nullptr ? ChromaLanesAvx2() : ChromaLanesPlain;
const LanesRowFn kLanesRow = LanesRowAvx2() != nullptr ? LanesRowAvx2() : LanesRowPlain;

Table565 Check565(const codec_tables::YuvRgbView& t) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return Check565Avx2(t);
#endif
  (void)t;
  return Table565{};
}

TurnedPairsFn TurnedPairsAvx2() {
  return YUVROW_IF_AVX2(TurnedPairsAvx2Impl);
}

Dither565Fn Dither565BlocksAvx2() {
  return YUVROW_IF_AVX2(Dither565BlocksAvx2Impl);
}

Terms565Fn Terms565Avx2() {
  return YUVROW_IF_AVX2(Terms565Avx2Impl);
}

Words565Fn Words565Avx2() {
  return YUVROW_IF_AVX2(Words565Avx2Impl);
}

const Terms565Fn kTerms565 = Terms565Avx2() != nullptr ? Terms565Avx2() : Terms565Plain;
const Words565Fn kWords565 = Words565Avx2() != nullptr ? Words565Avx2() : Words565Plain;

Yuv565Fn Yuv565RowAvx2() {
  return YUVROW_IF_AVX2(Yuv565RowAvx2Impl);
}

const Yuv565Fn kYuv565Row = PickYuv565();

void YuyvRowPlain(const YuyvRow& row, const codec_tables::YuvRgbView& t) {
  uint8_t* d = row.dst;
  for (int32_t x = 0; x < row.count; ++x, d += 3) {
    const uint8_t* pair = row.src + static_cast<std::ptrdiff_t>(x / 2) * 4;
    const uint32_t tuu = static_cast<uint32_t>(t.tu[pair[1]]);
    const uint32_t tvv = static_cast<uint32_t>(t.tv[pair[3]]);
    One(d, t, tuu, tvv, (tuu + tvv) << 16, row.src[static_cast<std::ptrdiff_t>(x) * 2], row.rgbOrder);
  }
}

YuyvRowFn YuyvRowAvx2() {
  return YUVROW_IF_AVX2(YuyvRowAvx2Impl);
}

const YuyvRowFn kYuyvRow = PickYuyv();

YuvRowFn YuvRowAvx2() {
  return YUVROW_IF_AVX2(YuvRowAvx2Impl);
}

const YuvRowFn kYuvRow = Pick();

void Bgr420Plain(const Bgr420Rows& rows, const codec_tables::RgbYuvView& t) {
  for (int32_t x = 0; x < rows.count; x += 4) {
    for (int i = 0; i < 4; ++i) {
      const uint8_t* a = rows.s0 + (x + i) * 3;
      const uint8_t* c = rows.s1 + (x + i) * 3;
      rows.y0[x + i] = codec_tables::RgbToY(t, a[2], a[1], a[0]);
      rows.y1[x + i] = codec_tables::RgbToY(t, c[2], c[1], c[0]);
    }
    for (int i = 0; i < 2; ++i) {
      const uint8_t* br = rows.s1 + (x + 1 + 2 * i) * 3;
      rows.u[x / 2 + i] = codec_tables::RgbToU(t, br[2], br[1], br[0]);
      rows.v[x / 2 + i] = codec_tables::RgbToV(t, br[2], br[1], br[0]);
    }
  }
}

Bgr420Fn Bgr420Avx2() {
  return YUVROW_IF_AVX2(Bgr420Avx2Impl);
}

const Bgr420Fn kBgr420 = PickBgr420();

void Bgr422Plain(const Bgr422Row& row, const codec_tables::RgbYuvView& t) {
  for (int32_t x = 0; x < row.count; x += 2) {
    const uint8_t* a = row.src + static_cast<std::ptrdiff_t>(x) * 3;
    row.y[x] = codec_tables::RgbToY(t, a[2], a[1], a[0]);
    row.y[x + 1] = codec_tables::RgbToY(t, a[5], a[4], a[3]);
    row.u[x / 2] = codec_tables::RgbToU(t, a[5], a[4], a[3]);
    row.v[x / 2] = codec_tables::RgbToV(t, a[5], a[4], a[3]);
  }
}

Bgr422Fn Bgr422Avx2() {
  return YUVROW_IF_AVX2(Bgr422Avx2Impl);
}

const Bgr422Fn kBgr422 = PickBgr422();

void Bgr444Plain(const Bgr444Row& row, const codec_tables::RgbYuvView& t) {
  for (int32_t x = 0; x < row.count; ++x) {
    const uint8_t* p = row.src + static_cast<std::ptrdiff_t>(x) * 3;
    row.y[x] = codec_tables::RgbToY(t, p[2], p[1], p[0]);
    row.u[x] = codec_tables::RgbToU(t, p[2], p[1], p[0]);
    row.v[x] = codec_tables::RgbToV(t, p[2], p[1], p[0]);
  }
}

Bgr444Fn Bgr444Avx2() {
  return YUVROW_IF_AVX2(Bgr444Avx2Impl);
}

const Bgr444Fn kBgr444 = PickBgr444();

void RgbYuyvPlain(const RgbYuyvRow& row, const codec_tables::RgbYuvView& t) {
  const uint8_t* s = row.src;
  uint8_t* d = row.dst;
  for (int32_t x = 0; x + 1 < row.count; x += 2, s += 6, d += 4) {
    const uint8_t* second = s + 3;
    d[0] = codec_tables::RgbToY(t, s[row.at[0]], s[row.at[1]], s[row.at[2]]);
    d[1] = codec_tables::RgbToU(t, second[row.at[0]], second[row.at[1]], second[row.at[2]]);
    d[2] = codec_tables::RgbToY(t, second[row.at[0]], second[row.at[1]], second[row.at[2]]);
    d[3] = codec_tables::RgbToV(t, second[row.at[0]], second[row.at[1]], second[row.at[2]]);
  }
}

RgbYuyvFn RgbYuyvAvx2() {
  return YUVROW_IF_AVX2(RgbYuyvAvx2Impl);
}

const RgbYuyvFn kRgbYuyv = PickRgbYuyv();

}  // namespace codec_yuvrow
