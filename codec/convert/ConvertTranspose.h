#pragma once
// Register transposes shared by the converter's kernel groups.

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace codec_rows {

// An 8 x 8 block of 16-bit units held as eight rows: cols[j] receives column j, row 0's unit first.
inline void TransposeUnits8(const __m128i rows[8], __m128i cols[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(rows[0], rows[1]), a1 = _mm_unpackhi_epi16(rows[0], rows[1]);
  const __m128i a2 = _mm_unpacklo_epi16(rows[2], rows[3]), a3 = _mm_unpackhi_epi16(rows[2], rows[3]);
  const __m128i a4 = _mm_unpacklo_epi16(rows[4], rows[5]), a5 = _mm_unpackhi_epi16(rows[4], rows[5]);
  const __m128i a6 = _mm_unpacklo_epi16(rows[6], rows[7]), a7 = _mm_unpackhi_epi16(rows[6], rows[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  cols[0] = _mm_unpacklo_epi64(b0, b4);
  cols[1] = _mm_unpackhi_epi64(b0, b4);
  cols[2] = _mm_unpacklo_epi64(b1, b5);
  cols[3] = _mm_unpackhi_epi64(b1, b5);
  cols[4] = _mm_unpacklo_epi64(b2, b6);
  cols[5] = _mm_unpackhi_epi64(b2, b6);
  cols[6] = _mm_unpacklo_epi64(b3, b7);
  cols[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace codec_rows

#endif
