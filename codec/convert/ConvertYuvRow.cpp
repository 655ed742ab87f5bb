#include "codec/convert/ConvertYuvRow.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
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

#if defined(__x86_64__)
#define YUVROW_AVX2 __attribute__((target("avx2")))

// The clamp table maps index k to k - 512 held to 0..255 (every index an 8-bit pixel can reach
// lies in 0..1279), so lanes take (sum >> 20) - 512 and a saturating pack.
YUVROW_AVX2 inline __m256i Index(__m256i sum) {
  return _mm256_sub_epi32(_mm256_srai_epi32(sum, 20), _mm256_set1_epi32(512));
}

// 16 lanes of 32-bit values (two registers, in order) to 16 bytes, saturated to 0..255.
YUVROW_AVX2 inline __m128i Pack16(__m256i lo, __m256i hi) {
  const __m256i w = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);  // 16 x i16 in order
  const __m256i b = _mm256_packus_epi16(w, w);
  return _mm_unpacklo_epi64(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1));
}

// Interleaves 16 samples of each of three channels into 48 bytes a0 b0 c0 a1 b1 c1 ...
YUVROW_AVX2 inline void Interleave3(uint8_t* out, __m128i a, __m128i b, __m128i c) {
  const __m128i a0 = _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
  const __m128i b0 = _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
  const __m128i c0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m128i a1 = _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
  const __m128i b1 = _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
  const __m128i c1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
  const __m128i a2 = _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
  const __m128i b2 = _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
  const __m128i c2 = _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);
  const __m128i o0 =
      _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, a0), _mm_shuffle_epi8(b, b0)), _mm_shuffle_epi8(c, c0));
  const __m128i o1 =
      _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, a1), _mm_shuffle_epi8(b, b1)), _mm_shuffle_epi8(c, c1));
  const __m128i o2 =
      _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, a2), _mm_shuffle_epi8(b, b2)), _mm_shuffle_epi8(c, c2));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), o0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), o1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), o2);
}

YUVROW_AVX2 inline __m256i Load8(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

YUVROW_AVX2 inline __m256i Gather(const int32_t* table, __m256i index) {
  return _mm256_i32gather_epi32(table, index, 4);
}

YUVROW_AVX2 void YuvRowAvx2Impl(const YuvRow& row, const codec_tables::YuvRgbView& t) {
  int32_t x = 0;
  uint8_t* d = row.dst;
  const __m256i lowDup = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i highDup = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  // The luma terms are a multiple of the sample (entry i = i x entry 1, wrapping at 32 bits as the
  // table's own arithmetic does): a multiply instead of a gather.
  const __m256i yStep = _mm256_set1_epi32(t.ty[1]);
  for (; x + 16 <= row.count; x += 16, d += 48) {
    __m256i tu[2], tv[2];
    if (row.halved != 0) {
      const __m256i u8 = Gather(t.tu, Load8(row.u + x / 2));
      const __m256i v8 = Gather(t.tv, Load8(row.v + x / 2));
      tu[0] = _mm256_permutevar8x32_epi32(u8, lowDup);
      tu[1] = _mm256_permutevar8x32_epi32(u8, highDup);
      tv[0] = _mm256_permutevar8x32_epi32(v8, lowDup);
      tv[1] = _mm256_permutevar8x32_epi32(v8, highDup);
    } else {
      for (int k = 0; k < 2; ++k) {
        tu[k] = Gather(t.tu, Load8(row.u + x + 8 * k));
        tv[k] = Gather(t.tv, Load8(row.v + x + 8 * k));
      }
    }
    __m256i r[2], g[2], b[2];
    for (int k = 0; k < 2; ++k) {
      const __m256i yy = _mm256_mullo_epi32(Load8(row.y + x + 8 * k), yStep);
      const __m256i guv = _mm256_slli_epi32(_mm256_add_epi32(tu[k], tv[k]), 16);
      r[k] = Index(_mm256_add_epi32(tv[k], yy));
      g[k] = Index(_mm256_add_epi32(guv, yy));
      b[k] = Index(_mm256_add_epi32(tu[k], yy));
    }
    const __m128i R = Pack16(r[0], r[1]), G = Pack16(g[0], g[1]), B = Pack16(b[0], b[1]);
    if (row.rgbOrder)
      Interleave3(d, R, G, B);
    else
      Interleave3(d, B, G, R);
  }
  if (x < row.count) {
    YuvRow rest = row;
    rest.dst = d;
    rest.y += x;
    rest.u += row.halved != 0 ? x / 2 : x;
    rest.v += row.halved != 0 ? x / 2 : x;
    rest.count -= x;
    YuvRowPlain(rest, t);
  }
}

// The RGB to YUV tables are linear (entry i = factor x i + offset), so lanes multiply: the same
// integer sums as the three table entries.
struct Linear {
  int32_t f, c;
};
inline Linear LinearOf(const int32_t* t) {
  return Linear{t[1] - t[0], t[0]};
}

YUVROW_AVX2 inline __m256i Term(__m256i x, Linear l) {
  return _mm256_mullo_epi32(x, _mm256_set1_epi32(l.f));
}

// The low bytes of eight 32-bit lanes (the table path's cast to 8 bits), as 8 bytes.
YUVROW_AVX2 inline __m128i LowBytes(__m256i v) {
  const __m256i m = _mm256_and_si256(v, _mm256_set1_epi32(0xFF));
  const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
  return _mm_packus_epi16(w, w);
}

YUVROW_AVX2 void Bgr420Avx2Impl(const Bgr420Rows& rows, const codec_tables::RgbYuvView& t) {
  const Linear yr = LinearOf(t.t), yg = LinearOf(t.t + 256), yb = LinearOf(t.t + 512);
  const Linear ur = LinearOf(t.t + 768), ug = LinearOf(t.t + 1024), kc = LinearOf(t.t + 1280);
  const Linear vg = LinearOf(t.t + 1536), vb = LinearOf(t.t + 1792);
  const __m256i yBase = _mm256_set1_epi32(yr.c + yg.c + yb.c);
  const __m256i uBase = _mm256_set1_epi32(kc.c + ur.c + ug.c);
  const __m256i vBase = _mm256_set1_epi32(vb.c + kc.c + vg.c);
  const __m256i offsets = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256i odd = _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7);
  int32_t x = 0;
  // Each gather reads four bytes at every pixel, one past the eighth pixel: that byte belongs to
  // the ninth pixel, so the last eight pixels of the rows take the plain path.
  for (; x + 8 < rows.count; x += 8) {
    __m256i b[2], g[2], r[2];
    const uint8_t* src[2] = {rows.s0 + size_t(x) * 3, rows.s1 + size_t(x) * 3};
    for (int k = 0; k < 2; ++k) {
      const __m256i px = _mm256_i32gather_epi32(reinterpret_cast<const int*>(src[k]), offsets, 1);
      b[k] = _mm256_and_si256(px, byteMask);
      g[k] = _mm256_and_si256(_mm256_srli_epi32(px, 8), byteMask);
      r[k] = _mm256_and_si256(_mm256_srli_epi32(px, 16), byteMask);
    }
    uint8_t* yOut[2] = {rows.y0 + x, rows.y1 + x};
    for (int k = 0; k < 2; ++k) {
      const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(yBase, Term(r[k], yr)),
                                           _mm256_add_epi32(Term(g[k], yg), Term(b[k], yb)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(yOut[k]), LowBytes(_mm256_srai_epi32(sum, 16)));
    }
    const __m256i bb = _mm256_permutevar8x32_epi32(b[1], odd), gg = _mm256_permutevar8x32_epi32(g[1], odd);
    const __m256i rr = _mm256_permutevar8x32_epi32(r[1], odd);
    const __m256i us =
        _mm256_add_epi32(_mm256_add_epi32(uBase, Term(bb, kc)), _mm256_add_epi32(Term(rr, ur), Term(gg, ug)));
    const __m256i vs =
        _mm256_add_epi32(_mm256_add_epi32(vBase, Term(bb, vb)), _mm256_add_epi32(Term(rr, kc), Term(gg, vg)));
    const int32_t u4 = _mm_cvtsi128_si32(LowBytes(_mm256_srai_epi32(us, 16)));
    const int32_t v4 = _mm_cvtsi128_si32(LowBytes(_mm256_srai_epi32(vs, 16)));
    std::memcpy(rows.u + x / 2, &u4, 4);
    std::memcpy(rows.v + x / 2, &v4, 4);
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

YuvRowFn Pick() {
  YuvRowFn simd = YuvRowAvx2();
  return simd != nullptr ? simd : YuvRowPlain;
}
Bgr420Fn PickBgr420() {
  Bgr420Fn simd = Bgr420Avx2();
  return simd != nullptr ? simd : Bgr420Plain;
}
#else
YuvRowFn Pick() {
  return YuvRowPlain;
}
Bgr420Fn PickBgr420() {
  return Bgr420Plain;
}
#endif

}  // namespace

void YuvRowPlain(const YuvRow& row, const codec_tables::YuvRgbView& t) {
  uint8_t* d = row.dst;
  for (int32_t x = 0; x < row.count; ++x, d += 3) {
    const int32_t cx = row.halved != 0 ? x >> 1 : x;
    const uint32_t tuu = static_cast<uint32_t>(t.tu[row.u[cx]]);
    const uint32_t tvv = static_cast<uint32_t>(t.tv[row.v[cx]]);
    One(d, t, tuu, tvv, (tuu + tvv) << 16, row.y[x], row.rgbOrder);
  }
}

YuvRowFn YuvRowAvx2() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") ? YuvRowAvx2Impl : nullptr;
#else
  return nullptr;
#endif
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
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") ? Bgr420Avx2Impl : nullptr;
#else
  return nullptr;
#endif
}

const Bgr420Fn kBgr420 = PickBgr420();

}  // namespace codec_yuvrow
