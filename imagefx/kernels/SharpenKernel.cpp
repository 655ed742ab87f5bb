// Sharpen kernel: an unsharp mask that pushes every sample away from the mean of its 3 x 3
// neighbourhood, from running column sums; packed RGB channels, or plane 0 of the YUV and grey
// layouts.

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imagefx/kernels/KernelDispatch.h"

namespace {

#if defined(__x86_64__)
// (The processor model is read first: this may run before the run-time library has read it.)
const bool kHasSse41 = (__builtin_cpu_init(), __builtin_cpu_supports("sse4.1"));

// mean + ((k * (centre - mean) + 32768) >> 16) on four 32-bit lanes, clamped to 0..255.
__attribute__((target("sse4.1"))) inline __m128i Push4(__m128i mean, __m128i centre, __m128i k) {
  const __m128i d = _mm_sub_epi32(centre, mean);
  const __m128i push = _mm_srai_epi32(_mm_add_epi32(_mm_mullo_epi32(k, d), _mm_set1_epi32(32768)), 16);
  return _mm_min_epi32(_mm_max_epi32(_mm_add_epi32(mean, push), _mm_setzero_si128()), _mm_set1_epi32(255));
}

// Interior samples of one row of n-byte pixels, every channel at once: byte j sums the three rows
// at j - n, j and j + n. Bytes from `from` are written 8 at a time while j + 8 <= `to` (so the loads
// at j + n stay inside a row of to + n bytes); returns the first byte not written. The same sums,
// mean and push as SharpenSample.
__attribute__((target("sse4.1"))) int32_t SharpenInteriorSse41(const uint8_t* a, const uint8_t* b,
                                                               const uint8_t* c, uint8_t* out, int32_t from,
                                                               int32_t to, int32_t n, int32_t k) {
  const __m128i zero = _mm_setzero_si128(), kv = _mm_set1_epi32(k), ninth = _mm_set1_epi16(7282);
  auto load = [zero](const uint8_t* p) __attribute__((target("sse4.1"))) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  };
  auto col = [&](int32_t j) __attribute__((target("sse4.1"))) {
    return _mm_add_epi16(_mm_add_epi16(load(a + j), load(b + j)), load(c + j));
  };
  int32_t j = from;
  for (; j + 8 <= to; j += 8) {
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(col(j - n), col(j)), col(j + n));
    // (sum * 7282) >> 16 == (sum * 3641) >> 15 for sums of nine bytes.
    const __m128i mean = _mm_mulhi_epu16(sum, ninth);
    const __m128i centre = load(b + j);
    const __m128i lo = Push4(_mm_unpacklo_epi16(mean, zero), _mm_unpacklo_epi16(centre, zero), kv);
    const __m128i hi = Push4(_mm_unpackhi_epi16(mean, zero), _mm_unpackhi_epi16(centre, zero), kv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(_mm_packs_epi32(lo, hi), zero));
  }
  return j;
}
#endif

// The output of one sample from its nine-sample sum.
inline uint8_t SharpenSample(int32_t sum, int32_t centre, int32_t k) {
  // Sum / 9 exactly for every sum of nine bytes (3640 / 32768 would read a flat area of v as v - 1,
  // which the push then brightens by up to five levels).
  const int32_t mean = (sum * 3641) >> 15;
  // The push reaches about -1360..1390 at full strength: clamped directly, whatever its size.
  const int32_t v = mean + ((k * (centre - mean) + 32768) >> 16);
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// One channel of one row: a, b, c are the rows above, at and below; samples `step` bytes apart.
// The rectangle's edge columns count their own column twice in place of the missing neighbour.
void SharpenRow(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, int32_t count,
                int32_t step, int32_t k) {
  auto col = [&](int32_t i) { return int32_t{a[i * step]} + b[i * step] + c[i * step]; };
  int32_t previous = col(0), current = previous;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t next = i + 1 < count ? col(i + 1) : current;
    out[i * step] = SharpenSample(previous + current + next, b[i * step], k);
    previous = current;
    current = next;
  }
}

bool SharpensPlaneZero(const ImageEffectObject* o) {
  if (o->formatClass == EffectClassGray8 || o->formatClass == EffectClassSemiPlanarCrCb) return true;
  if (o->planeCount != 3 || EffectIsSemiPlanar(o->formatClass) || o->formatClass == EffectClassPackedYuv)
    return false;
  const int32_t xf = o->xFactor[1], yf = o->yFactor[1];
  return (xf == 1 || xf == 2) && (yf == 1 || yf == 2);
}

}  // namespace

int32_t SharpenKernel(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                      const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const bool packed = o->formatClass == EffectClassPackedRgb;
  if (packed ? !EffectIsPackedFour(o->format) : !SharpensPlaneZero(o)) return ImageEffectUnsupported;
  const auto k = static_cast<int32_t>((o->params[0] / 20.0 + 1) * 65536);
  const int32_t n = packed ? o->sampleBytes[0] : 1, channels = packed ? 3 : 1;
  const int32_t count = r->right - r->left;
  if (count <= 0) return ImageEffectOk;
  uint8_t* const* rows = source->plane[0];
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const int32_t at = r->left * n;
#if defined(__x86_64__)
    // 24-bit rows: the interior samples 8 bytes at a time, the rest by the same rule one by one.
    if (kHasSse41 && n == 3 && count >= 3) {
      const uint8_t *a = rows[y - 1] + at, *b = rows[y] + at, *c = rows[y + 1] + at;
      uint8_t* out = target->plane[0][y] + at;
      auto col = [&](int32_t j) { return int32_t{a[j]} + b[j] + c[j]; };
      const int32_t to = (count - 1) * n;
      int32_t j = SharpenInteriorSse41(a, b, c, out, n, to, n, k);
      for (; j < to; ++j) out[j] = SharpenSample(col(j - n) + col(j) + col(j + n), b[j], k);
      for (int32_t ch = 0; ch < 3; ++ch) {
        out[ch] = SharpenSample(2 * col(ch) + col(ch + n), b[ch], k);
        out[to + ch] = SharpenSample(col(to + ch - n) + 2 * col(to + ch), b[to + ch], k);
      }
      continue;
    }
#endif
    for (int32_t ch = 0; ch < channels; ++ch)
      SharpenRow(rows[y - 1] + at + ch, rows[y] + at + ch, rows[y + 1] + at + ch,
                 target->plane[0][y] + at + ch, count, n, k);
  }
  return ImageEffectOk;
}
