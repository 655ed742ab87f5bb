// Row helpers of the converter's kernel groups, plain and AVX2.

#include "codec/convert/ConvertRows.h"

#include <atomic>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Gates both the AVX2 bodies and the calls to them, so on other processors the dispatchers below
// shrink to their plain loops.
#define CODEC_ROWS_X86 1
#endif

namespace codec_rows {
namespace {

// The plain forms also finish the rows of most vector forms, which call them with advanced
// pointers and the count left over. A zero or negative n does nothing.
void DeinterleavePlain(const uint8_t* src, uint8_t* a, uint8_t* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    a[i] = src[2 * i];
    b[i] = src[2 * i + 1];
  }
}

void InterleavePlain(const uint8_t* a, const uint8_t* b, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    dst[2 * i] = a[i];
    dst[2 * i + 1] = b[i];
  }
}

void SwapPairsPlain(const uint8_t* src, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // Run in place, this store would destroy the byte the next line reads: the pair 1, 2 would
    // become 2, 2 instead of 2, 1.
    dst[2 * i] = src[2 * i + 1];
    dst[2 * i + 1] = src[2 * i];
  }
}

void EvenBytesPlain(const uint8_t* src, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = src[2 * i];
}

void ReversePlain(const uint8_t* src, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = src[n - 1 - i];
}

// Here n counts pixel pairs, so a row takes 4n source bytes and yields n bytes in each output.
void PackedChromaPlain(const uint8_t* src, uint8_t* a, uint8_t* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    a[i] = src[4 * i + 1];
    b[i] = src[4 * i + 3];
  }
}

void DropFourthPlain(const uint8_t* src, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    dst[3 * i] = src[4 * i];
    dst[3 * i + 1] = src[4 * i + 1];
    dst[3 * i + 2] = src[4 * i + 2];
  }
}

// Only the order of the pairs turns round; the two bytes inside a pair keep theirs, so U0 V0 U1 V1
// becomes U1 V1 U0 V0 and interleaved chroma stays U first.
void ReversePairsPlain(const uint8_t* src, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    dst[2 * i] = src[2 * (n - 1 - i)];
    dst[2 * i + 1] = src[2 * (n - 1 - i) + 1];
  }
}

// Starts at index `from`, so the vector form can hand over just the indices after its last full
// run; 0 does the whole row.
void PickBytesPlain(const BytePicker& p, const uint8_t* s, uint8_t* out, size_t from) {
  for (size_t i = from; i < p.index.size(); ++i) out[i] = s[p.index[i]];
}

#ifdef CODEC_ROWS_X86

// The target attribute lets this function use AVX2 instructions without building the whole file
// for them. It must therefore be reached only after the processor check in Vector(), as must the
// other Avx2 forms.
__attribute__((target("avx2"))) void PickBytesAvx2(const BytePicker& p, const uint8_t* s, uint8_t* out) {
  const size_t runs = p.window.size();
  for (size_t g = 0; g < runs; ++g) {
    uint8_t* o = out + 16 * g;
    // MakeBytePicker found no usable window for this run. The index list still holds its 16
    // positions, so they are read singly.
    if (p.window[g] < 0) {
      for (size_t i = 0; i < 16; ++i) o[i] = s[p.index[16 * g + i]];
      continue;
    }
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p.window[g]));
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.order.data() + 16 * g));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(w, k));
  }
  // With 40 indices there are two full runs, and this call fills out[32] to out[39].
  PickBytesPlain(p, s, out, 16 * runs);
}

__attribute__((target("avx2"))) void DeinterleaveAvx2(const uint8_t* src, uint8_t* a, uint8_t* b, int32_t n) {
  const __m256i lo = _mm256_set1_epi16(0x00FF);
  int32_t i = 0;
  // Each step needs 32 whole pairs, so loads and stores stay inside the row. For n = 70 the steps
  // start at 0 and 32, and the plain form does the last 6 pairs.
  for (; i + 32 <= n; i += 32) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i + 32));
    // The pack saturates 16-bit values to bytes, so the other byte of each pair has to be masked
    // off or shifted out first, or large values would clamp to 255 or 0.
    const __m256i ev = _mm256_packus_epi16(_mm256_and_si256(p, lo), _mm256_and_si256(q, lo));
    const __m256i od = _mm256_packus_epi16(_mm256_srli_epi16(p, 8), _mm256_srli_epi16(q, 8));
    // The pack works within 128-bit halves and leaves the 8-byte groups as p low, q low, p high, q
    // high. 0xD8 selects groups 0, 2, 1, 3, which restores row order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + i), _mm256_permute4x64_epi64(ev, 0xD8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + i), _mm256_permute4x64_epi64(od, 0xD8));
  }
  DeinterleavePlain(src + 2 * i, a + i, b + i, n - i);
}

__attribute__((target("avx2"))) void InterleaveAvx2(const uint8_t* a, const uint8_t* b, uint8_t* dst,
                                                    int32_t n) {
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    // The unpacks also work per half. Moving 8-byte groups 1 and 2 across beforehand lets unpacklo
    // see source bytes 0 to 15 and unpackhi bytes 16 to 31, so the two stores come out in order.
    const __m256i x =
        _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)), 0xD8);
    const __m256i y =
        _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), _mm256_unpacklo_epi8(x, y));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i + 32), _mm256_unpackhi_epi8(x, y));
  }
  InterleavePlain(a + i, b + i, dst + 2 * i, n - i);
}

__attribute__((target("avx2"))) void SwapPairsAvx2(const uint8_t* src, uint8_t* dst, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
    // Rotating each 16-bit unit by 8 exchanges its bytes. Nothing crosses a unit, so no reordering
    // of the halves is needed.
    const __m256i s = _mm256_or_si256(_mm256_slli_epi16(p, 8), _mm256_srli_epi16(p, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), s);
  }
  SwapPairsPlain(src + 2 * i, dst + 2 * i, n - i);
}

__attribute__((target("avx2"))) void EvenBytesAvx2(const uint8_t* src, uint8_t* dst, int32_t n) {
  const __m256i lo = _mm256_set1_epi16(0x00FF);
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    // Loads whole pairs, so src must have all 2n bytes readable, including the last odd byte that
    // the plain loop does not touch.
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i + 32));
    const __m256i ev = _mm256_packus_epi16(_mm256_and_si256(p, lo), _mm256_and_si256(q, lo));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_permute4x64_epi64(ev, 0xD8));
  }
  EvenBytesPlain(src + 2 * i, dst + i, n - i);
}

// Thirty-two bytes a step from the end of the source: bytes reversed in each half, halves exchanged.
__attribute__((target("avx2"))) void ReverseAvx2(const uint8_t* src, uint8_t* dst, int32_t n) {
  const __m256i back = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12,
                                        11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    // For n = 40 the only full step loads src[8] to src[39] into dst[0] to dst[31], and the loop
    // below copies src[7] down to src[0].
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + n - 32 - i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_permute4x64_epi64(_mm256_shuffle_epi8(p, back), 0x4E));
  }
  for (; i < n; ++i) dst[i] = src[n - 1 - i];
}

// Sixteen pixel pairs a step: the odd bytes (U V U V ...) packed, then split into U and V.
__attribute__((target("avx2"))) void PackedChromaAvx2(const uint8_t* src, uint8_t* a, uint8_t* b, int32_t n) {
  const __m256i lo = _mm256_set1_epi16(0x00FF);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i + 32));
    const __m256i uv =
        _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_srli_epi16(p, 8), _mm256_srli_epi16(q, 8)), 0xD8);
    // After the first pack uv holds U V pairs in row order. The second pack puts U before V within
    // each half, and 0xD8 then gathers 16 U bytes in the low half and 16 V bytes in the high half.
    const __m256i split = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_and_si256(uv, lo), _mm256_srli_epi16(uv, 8)), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), _mm256_castsi256_si128(split));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), _mm256_extracti128_si256(split, 1));
  }
  PackedChromaPlain(src + 4 * i, a + i, b + i, n - i);
}

// Eight pixels a register: each half's twelve kept bytes packed, the halves joined, 24 bytes stored.
// Sixteen a step while they last: the second register's first eight bytes join the first's 24 in
// one 32-byte store, its other sixteen in a 16-byte store.
__attribute__((target("avx2"))) void DropFourthAvx2(const uint8_t* src, uint8_t* dst, int32_t n) {
  // A shuffle index of -1 writes zero, so each half ends in one empty 4-byte unit (units 3 and 7),
  // which the permutations below squeeze out.
  const __m256i keep = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                        6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  const __m256i lead = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1);  // units 0 and 1 to places 6 and 7
  const __m256i rest = _mm256_setr_epi32(2, 4, 5, 6, 7, 7, 7, 7);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8_t* s = src + 4 * static_cast<ptrdiff_t>(i);
    const __m256i a = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), keep);
    const __m256i b = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32)), keep);
    // Blend mask 0xC0 takes places 6 and 7 from b and the other six from a, filling the two places
    // a's 24 bytes leave over.
    const __m256i head =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, join), _mm256_permutevar8x32_epi32(b, lead), 0xC0);
    uint8_t* d = dst + 3 * static_cast<ptrdiff_t>(i);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), head);
    // Units 2, 4, 5 and 6 of b are its remaining 16 bytes. With the 32 above that makes exactly 48
    // for 16 pixels, so nothing is written past the row.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32),
                     _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(b, rest)));
  }
  for (; i + 8 <= n; i += 8) {
    const __m256i p =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * static_cast<ptrdiff_t>(i)));
    const __m256i q = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(p, keep), join);
    uint8_t* d = dst + 3 * static_cast<ptrdiff_t>(i);
    // Stored as 16 and 8 bytes because a full 32-byte store would overwrite 8 bytes beyond these
    // pixels.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(q));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(q, 1));
  }
  DropFourthPlain(src + 4 * static_cast<ptrdiff_t>(i), dst + 3 * static_cast<ptrdiff_t>(i), n - i);
}

// Sixteen pairs a step from the end of the source: pairs reversed in each half, halves exchanged.
__attribute__((target("avx2"))) void ReversePairsAvx2(const uint8_t* src, uint8_t* dst, int32_t n) {
  // Indices move in twos (14, 15, 12, 13 and so on), keeping each pair's own byte order.
  const __m256i back = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13,
                                        10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i p =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * static_cast<ptrdiff_t>(n - 16 - i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * static_cast<ptrdiff_t>(i)),
                        _mm256_permute4x64_epi64(_mm256_shuffle_epi8(p, back), 0x4E));
  }
  for (; i < n; ++i) {
    dst[2 * i] = src[2 * (n - 1 - i)];
    dst[2 * i + 1] = src[2 * (n - 1 - i) + 1];
  }
}

// Set during static initialisation; a call made before that reads false and takes the plain form,
// which gives the same bytes.
const bool kHasAvx2 = __builtin_cpu_supports("avx2");

#else

const bool kHasAvx2 = false;

#endif

// Shared by all threads. Relaxed access is enough because the flag guards no other data, and a
// thread that sees a change late only picks the other, equivalent form.
std::atomic<bool> gPlain{false};

// Evaluated on each helper call, so a change through UsePlain takes effect from the next row on.
bool Vector() {
  return kHasAvx2 && !gPlain.load(std::memory_order_relaxed);
}

}  // namespace

void Deinterleave(const uint8_t* src, uint8_t* a, uint8_t* b, int32_t n) {
#ifdef CODEC_ROWS_X86
  if (Vector()) return DeinterleaveAvx2(src, a, b, n);
#endif
  DeinterleavePlain(src, a, b, n);
}

void Interleave(const uint8_t* a, const uint8_t* b, uint8_t* dst, int32_t n) {
#ifdef CODEC_ROWS_X86
  if (Vector()) return InterleaveAvx2(a, b, dst, n);
#endif
  InterleavePlain(a, b, dst, n);
}

void SwapPairs(const uint8_t* src, uint8_t* dst, int32_t n) {
#ifdef CODEC_ROWS_X86
  if (Vector()) return SwapPairsAvx2(src, dst, n);
#endif
  SwapPairsPlain(src, dst, n);
}

void EvenBytes(const uint8_t* src, uint8_t* dst, int32_t n) {
#ifdef CODEC_ROWS_X86
  if (Vector()) return EvenBytesAvx2(src, dst, n);
#endif
  EvenBytesPlain(src, dst, n);
}

void Reverse(const uint8_t* src, uint8_t* dst, int32_t n) {
#ifdef CODEC_ROWS_X86
  if (Vector()) return ReverseAvx2(src, dst, n);
#endif
  ReversePlain(src, dst, n);
}

void PackedChroma(const uint8_t* src, uint8_t* a, uint8_t* b, int32_t n) {
#ifdef CODEC_ROWS_X86
  if (Vector()) return PackedChromaAvx2(src, a, b, n);
#endif
  PackedChromaPlain(src, a, b, n);
}

void DropFourth(const uint8_t* src, uint8_t* dst, int32_t n) {
#ifdef CODEC_ROWS_X86
  if (Vector()) return DropFourthAvx2(src, dst, n);
#endif
  DropFourthPlain(src, dst, n);
}

void ReversePairs(const uint8_t* src, uint8_t* dst, int32_t n) {
#ifdef CODEC_ROWS_X86
  if (Vector()) return ReversePairsAvx2(src, dst, n);
#endif
  ReversePairsPlain(src, dst, n);
}

// The picker copies the indices, so the caller's array may go away afterwards. A negative n gives
// an empty picker.
BytePicker MakeBytePicker(const int32_t* index, int32_t n, int32_t end) {
  BytePicker p;
  p.index.assign(index, index + (n > 0 ? n : 0));
  const size_t runs = p.index.size() / 16;
  // Runs start out as byte by byte and gain a window only if they pass the test below. Indices
  // after the last full 16 belong to no run.
  p.window.assign(runs, -1);
  p.order.assign(16 * runs, 0);
  for (size_t g = 0; g < runs; ++g) {
    const int32_t* at = p.index.data() + 16 * g;
    int32_t lo = at[0], hi = at[0];
    for (int i = 1; i < 16; ++i) {
      lo = at[i] < lo ? at[i] : lo;
      hi = at[i] > hi ? at[i] : hi;
    }
    // A negative start would clash with the -1 marker, a span of 16 or more cannot be addressed by
    // a 16-byte shuffle, and a window passing `end` would read beyond the row. Indices 8, 8, 9, 9
    // up to 15, 15 give lo = 8 and need end of at least 24; with end = 20 the run stays byte by
    // byte.
    if (lo < 0 || hi - lo >= 16 || lo + 16 > end) continue;
    p.window[g] = lo;
    // Offsets lie in 0 to 15, so the high bit that would make the shuffle write zero stays clear.
    for (int i = 0; i < 16; ++i) p.order[16 * g + i] = static_cast<uint8_t>(at[i] - lo);
  }
  return p;
}

// `s` must offer at least the `end` bytes given when the picker was made, since windows may read
// bytes no index names.
void PickBytes(const BytePicker& picker, const uint8_t* s, uint8_t* out) {
#ifdef CODEC_ROWS_X86
  if (Vector()) return PickBytesAvx2(picker, s, out);
#endif
  PickBytesPlain(picker, s, out, 0);
}

// The exchange sets the flag and fetches the old value in one step, so a caller can restore it
// later.
bool UsePlain(bool on) {
  return gPlain.exchange(on);
}

bool VectorActive() {
  return Vector();
}

}  // namespace codec_rows
