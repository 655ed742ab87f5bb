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

// One pixel of kBpp (3 or 4) bytes in the low lanes, widened to 16 bits.
// The bytes are put together in a register: a partial copy into a word in memory would be read
// back whole before the copy lands (a stalled store forward on every pixel).
template <uint32_t kBpp>
UNFILTER_SSSE3 inline __m128i Load(const uint8_t* p) {
  uint32_t v;
  if constexpr (kBpp == 4) {
    std::memcpy(&v, p, 4);
  } else {
    uint16_t lo;
    std::memcpy(&lo, p, 2);
    v = uint32_t{lo} | uint32_t{p[2]} << 16;
  }
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

template <uint32_t kBpp>
UNFILTER_SSSE3 inline void Store(uint8_t* p, __m128i v) {
  const uint32_t w = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  std::memcpy(p, &w, kBpp);
}

UNFILTER_SSSE3 inline __m128i Low8(__m128i v) {
  return _mm_and_si128(v, _mm_set1_epi16(0xFF));
}

// Sub, Average and Paeth on whole pixels of kBpp bytes (n is a whole number of them).
template <uint32_t kBpp>
UNFILTER_SSSE3 void UnfilterPixels(int type, uint8_t* row, const uint8_t* prev, uint32_t n) {
  const uint32_t pixels = n / kBpp;
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  switch (type) {
    case 1:
      for (uint32_t i = 0; i < pixels; ++i) {
        uint8_t* p = row + size_t(i) * kBpp;
        a = Low8(_mm_add_epi16(Load<kBpp>(p), a));
        Store<kBpp>(p, a);
      }
      break;
    case 3:
      for (uint32_t i = 0; i < pixels; ++i) {
        uint8_t* p = row + size_t(i) * kBpp;
        const __m128i b = Load<kBpp>(prev + size_t(i) * kBpp);
        a = Low8(_mm_add_epi16(Load<kBpp>(p), _mm_srli_epi16(_mm_add_epi16(a, b), 1)));
        Store<kBpp>(p, a);
      }
      break;
    default:  // 4
      for (uint32_t i = 0; i < pixels; ++i) {
        uint8_t* p = row + size_t(i) * kBpp;
        const __m128i b = Load<kBpp>(prev + size_t(i) * kBpp);
        // p - a = b - c, p - b = a - c, p - c = (b - c) + (a - c)
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = _mm_abs_epi16(bc), pb = _mm_abs_epi16(ac),
                      pc = _mm_abs_epi16(_mm_add_epi16(bc, ac));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i takeA = _mm_cmpeq_epi16(pa, smallest), takeB = _mm_cmpeq_epi16(pb, smallest);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
        const __m128i nearest = _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
        c = b;
        a = Low8(_mm_add_epi16(Load<kBpp>(p), nearest));
        Store<kBpp>(p, a);
      }
      break;
  }
}

UNFILTER_SSSE3 void UnfilterSsse3Impl(int type, uint8_t* row, const uint8_t* prev, uint32_t n, uint32_t bpp) {
  // Up has no chain along the row: the plain loop vectorises by itself. Rows of 8-bit RGB and
  // RGBA are whole pixels; anything else goes the plain way.
  if ((bpp != 3 && bpp != 4) || n % bpp != 0 || (type != 1 && type != 3 && type != 4)) {
    UnfilterPlain(type, row, prev, n, bpp);
    return;
  }
  if (bpp == 3)
    UnfilterPixels<3>(type, row, prev, n);
  else
    UnfilterPixels<4>(type, row, prev, n);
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
