#pragma once
// One weighted sum of the three bytes of each 24-bit pixel, (w0 byte0 + w1 byte1 + w2 byte2 + bias)
// >> shift, for a row at a time: the luma of the window sums and the greyscale kernel. The vector
// rows are chosen by the processor's features; the caller finishes the pixels they leave.

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace weighted_rows {

#if defined(__x86_64__)
// (The processor model is read first: this may run before the run-time library has read it.)
inline const bool kSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
inline const bool kAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

// Four sums from the 12 bytes at the start of `v`.
template <int32_t bias, int32_t shift>
__attribute__((target("ssse3"))) inline __m128i OfFour(__m128i v, __m128i weights01, __m128i weights2) {
  const __m128i pairs =
      _mm_shuffle_epi8(v, _mm_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1));
  const __m128i thirds =
      _mm_shuffle_epi8(v, _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1));
  const __m128i sum = _mm_add_epi32(_mm_madd_epi16(pairs, weights01), _mm_madd_epi16(thirds, weights2));
  return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(bias)), shift);
}

// 16 pixels at a time; returns the pixels done.
template <int32_t bias, int32_t shift>
__attribute__((target("ssse3"))) inline int32_t RowSsse3(const uint8_t* in, int32_t count, int16_t w0,
                                                         int16_t w1, int16_t w2, uint8_t* out) {
  const __m128i weights01 = _mm_setr_epi16(w0, w1, w0, w1, w0, w1, w0, w1);
  const __m128i weights2 = _mm_setr_epi16(w2, 0, w2, 0, w2, 0, w2, 0);
  int32_t done = 0;
  for (; done + 16 <= count; done += 16, in += 48, out += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    const __m128i s0 = OfFour<bias, shift>(a, weights01, weights2);
    const __m128i s1 = OfFour<bias, shift>(_mm_alignr_epi8(b, a, 12), weights01, weights2);
    const __m128i s2 = OfFour<bias, shift>(_mm_alignr_epi8(c, b, 8), weights01, weights2);
    const __m128i s3 = OfFour<bias, shift>(_mm_srli_si128(c, 4), weights01, weights2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3)));
  }
  return done;
}

// 32 pixels at a time, each 128-bit lane taking four pixels' 12 bytes; returns the pixels done.
template <int32_t bias, int32_t shift>
__attribute__((target("avx2"))) inline int32_t RowAvx2(const uint8_t* in, int32_t count, int16_t w0,
                                                       int16_t w1, int16_t w2, uint8_t* out) {
  const __m256i weights01 = _mm256_setr_epi16(w0, w1, w0, w1, w0, w1, w0, w1, w0, w1, w0, w1, w0, w1, w0, w1);
  const __m256i weights2 = _mm256_setr_epi16(w2, 0, w2, 0, w2, 0, w2, 0, w2, 0, w2, 0, w2, 0, w2, 0);
  const __m256i pairsOrder = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1, 0, -1,
                                              1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
  const __m256i thirdsOrder = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 2,
                                               -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
  const __m256i half = _mm256_set1_epi32(bias);
  // Eight sums (32-bit) of the pixels at p and p + 12 bytes.
  auto eight = [&](const uint8_t* p) __attribute__((target("avx2"))) {
    const __m256i v =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, pairsOrder), weights01),
                                         _mm256_madd_epi16(_mm256_shuffle_epi8(v, thirdsOrder), weights2));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, half), shift);
  };
  int32_t done = 0;
  // A group's last load reads 4 bytes past its 96 (into the next two pixels): never past the row.
  for (; done + 34 <= count; done += 32, in += 96, out += 32) {
    // The packs keep the lanes apart, so the sums come out in groups of four as 0 8 16 24 4 12 20
    // 28; the permute puts them in order.
    const __m256i words0 = _mm256_packs_epi32(eight(in), eight(in + 24));
    const __m256i words1 = _mm256_packs_epi32(eight(in + 48), eight(in + 72));
    const __m256i bytes = _mm256_packus_epi16(words0, words1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  }
  return done;
}

// Each of 16 bytes three times (24-bit grey pixels); returns the bytes done.
__attribute__((target("ssse3"))) inline int32_t SpreadSsse3(const uint8_t* grey, int32_t count,
                                                            uint8_t* out) {
  const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i spread2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  int32_t x = 0;
  for (; x + 16 <= count; x += 16, out += 48) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, spread0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_shuffle_epi8(v, spread1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_shuffle_epi8(v, spread2));
  }
  return x;
}
#endif

}  // namespace weighted_rows

// The sums of the first pixels of a row of `count`, clamped to 0..255, by the widest vector rows the
// processor has; returns how many were done (the rest are the caller's). The weights are below 2^15.
template <int32_t bias, int32_t shift>
inline int32_t WeightedRow24([[maybe_unused]] const uint8_t* in, [[maybe_unused]] int32_t count,
                             [[maybe_unused]] int32_t w0, [[maybe_unused]] int32_t w1,
                             [[maybe_unused]] int32_t w2, [[maybe_unused]] uint8_t* out) {
  int32_t done = 0;
#if defined(__x86_64__)
  const auto a = static_cast<int16_t>(w0), b = static_cast<int16_t>(w1), c = static_cast<int16_t>(w2);
  if (weighted_rows::kAvx2) done = weighted_rows::RowAvx2<bias, shift>(in, count, a, b, c, out);
  if (weighted_rows::kSsse3)
    done += weighted_rows::RowSsse3<bias, shift>(in + 3 * done, count - done, a, b, c, out + done);
#endif
  return done;
}

// Each of `count` bytes written three times: 24-bit grey pixels.
inline void SpreadGrey24(const uint8_t* grey, int32_t count, uint8_t* out) {
  int32_t x = 0;
#if defined(__x86_64__)
  if (weighted_rows::kSsse3) x = weighted_rows::SpreadSsse3(grey, count, out);
#endif
  for (; x < count; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey[x];
}
