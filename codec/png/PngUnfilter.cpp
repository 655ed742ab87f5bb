#include "codec/png/PngUnfilter.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace png_unfilter {

namespace {

uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  int pa = p - a, pb = p - b, pc = p - c;
  pa = pa < 0 ? -pa : pa;
  pb = pb < 0 ? -pb : pb;
  pc = pc < 0 ? -pc : pc;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

#if defined(__x86_64__)
#define UNFILTER_SSSE3 __attribute__((target("ssse3")))

// One pixel of 3 or 4 bytes in the low lanes, widened to 16 bits.
UNFILTER_SSSE3 inline __m128i Load(const uint8_t* p, uint32_t bpp) {
  uint32_t v = 0;
  std::memcpy(&v, p, bpp);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

UNFILTER_SSSE3 inline void Store(uint8_t* p, __m128i v, uint32_t bpp) {
  const uint32_t w = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  std::memcpy(p, &w, bpp);
}

UNFILTER_SSSE3 inline __m128i Low8(__m128i v) {
  return _mm_and_si128(v, _mm_set1_epi16(0xFF));
}

UNFILTER_SSSE3 void UnfilterSsse3Impl(int type, uint8_t* row, const uint8_t* prev, uint32_t n, uint32_t bpp) {
  if ((bpp != 3 && bpp != 4) || type == 2 || n < bpp) {
    UnfilterPlain(type, row, prev, n, bpp);
    return;
  }
  const uint32_t pixels = n / bpp;  // n is a whole number of pixels for these depths
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  switch (type) {
    case 1:
      for (uint32_t i = 0; i < pixels; ++i) {
        uint8_t* p = row + size_t(i) * bpp;
        a = Low8(_mm_add_epi16(Load(p, bpp), a));
        Store(p, a, bpp);
      }
      break;
    case 3:
      for (uint32_t i = 0; i < pixels; ++i) {
        uint8_t* p = row + size_t(i) * bpp;
        const __m128i b = Load(prev + size_t(i) * bpp, bpp);
        a = Low8(_mm_add_epi16(Load(p, bpp), _mm_srli_epi16(_mm_add_epi16(a, b), 1)));
        Store(p, a, bpp);
      }
      break;
    case 4:
      for (uint32_t i = 0; i < pixels; ++i) {
        uint8_t* p = row + size_t(i) * bpp;
        const __m128i b = Load(prev + size_t(i) * bpp, bpp);
        // p - a = b - c, p - b = a - c, p - c = (b - c) + (a - c)
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = _mm_abs_epi16(bc), pb = _mm_abs_epi16(ac),
                      pc = _mm_abs_epi16(_mm_add_epi16(bc, ac));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i takeA = _mm_cmpeq_epi16(pa, smallest), takeB = _mm_cmpeq_epi16(pb, smallest);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
        const __m128i nearest = _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
        c = b;
        a = Low8(_mm_add_epi16(Load(p, bpp), nearest));
        Store(p, a, bpp);
      }
      break;
    default:
      UnfilterPlain(type, row, prev, n, bpp);
      return;
  }
  if (pixels * bpp < n) {  // not reached for whole pixels; kept plain for safety
    for (uint32_t i = pixels * bpp; i < n; ++i) {
      const int left = row[i - bpp], up = prev[i], corner = prev[i - bpp];
      if (type == 1) row[i] = static_cast<uint8_t>(row[i] + left);
      if (type == 3) row[i] = static_cast<uint8_t>(row[i] + ((left + up) >> 1));
      if (type == 4) row[i] = static_cast<uint8_t>(row[i] + Paeth(left, up, corner));
    }
  }
}

UnfilterFn Pick() {
  UnfilterFn simd = UnfilterSsse3();
  return simd != nullptr ? simd : UnfilterPlain;
}
#else
UnfilterFn Pick() {
  return UnfilterPlain;
}
#endif

}  // namespace

void UnfilterPlain(int type, uint8_t* row, const uint8_t* prev, uint32_t n, uint32_t bpp) {
  switch (type) {
    case 1:
      for (uint32_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
      break;
    case 2:
      for (uint32_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
      break;
    case 3:
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t left = i >= bpp ? row[i - bpp] : 0;
        row[i] = static_cast<uint8_t>(row[i] + ((left + prev[i]) >> 1));
      }
      break;
    case 4:
      for (uint32_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int c = i >= bpp ? prev[i - bpp] : 0;
        row[i] = static_cast<uint8_t>(row[i] + Paeth(a, prev[i], c));
      }
      break;
    default:
      break;
  }
}

UnfilterFn UnfilterSsse3() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("ssse3") ? UnfilterSsse3Impl : nullptr;
#else
  return nullptr;
#endif
}

const UnfilterFn kUnfilter = Pick();

}  // namespace png_unfilter
