// Per-window work of the cascades: variance box, normalisation factor, weak learners and the stage
// loops. Integer arithmetic throughout; the 32-bit products wrap as two's complement.
#include "engine/detect/Cascade.h"

#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined register, which
// its own uninitialised-use check then reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#define LUMETRIX_POINT_AVX2 1
#endif

namespace {

struct SqrtTable {
  int32_t t[256];
  constexpr SqrtTable() : t() {
    // t[i] = floor(16 * sqrt(i)) = floor(sqrt(256 * i)).
    for (int32_t i = 0; i < 256; ++i) {
      int32_t r = 0;
      while ((r + 1) * (r + 1) <= 256 * i) ++r;
      t[i] = r;
    }
  }
};
constexpr SqrtTable kSqrt;

int32_t Wrap(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Bin of the weak learner, clamped to the table for both cascade kinds.
int32_t Bin(int32_t m, int32_t f, int32_t offset, int32_t scale) {
  const int32_t t = Add32(Mul32(m, f), offset) >> 14;
  int32_t bin = Add32(Mul32(t, scale), 1 << 20) >> 21;
  if (bin < 0) bin = 0;
  if (bin > kCascadeBins - 1) bin = kCascadeBins - 1;
  return bin;
}

int32_t FactorFromVariance(int64_t v) {
  const int32_t r = v < (int64_t{1} << 31) ? IntSqrtApprox(static_cast<int32_t>(v))
                                           : static_cast<int32_t>(IntSqrt64(static_cast<uint64_t>(v)));
  return r >= 1 ? (1 << 28) / r : 0;
}

template <typename T>
const T* At(const T* base, int32_t stepBytes, int32_t row, int32_t col) {
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(base) +
                                    static_cast<int64_t>(row) * stepBytes) +
         col;
}

struct Box {
  int32_t b, bw, bh;
};

Box VarianceBox(int32_t w, int32_t h, double s) {
  return Box{static_cast<int32_t>(s + 0.5), static_cast<int32_t>((w - 2) * s + 0.5),
             static_cast<int32_t>((h - 2) * s + 0.5)};
}

inline int32_t RectSum(const int32_t* p, const int32_t* part) {
  const int32_t* a = p + part[0];
  return Wrap(static_cast<int64_t>(a[0]) - a[part[1]] - a[part[2]] + a[part[1] + part[2]]);
}

int32_t RectStageScore(const RectStage& st, const int32_t* table, const int32_t* base, int32_t m) {
  int32_t score = 0;
  int32_t j = 0, a = 0, b = 0;
  for (int c = 1; c <= kRectCategories; ++c) {
    for (int32_t k = 0; k < st.catCount[c - 1]; ++k, ++j) {
      int32_t f;
      if (c == 5) {
        f = Wrap(static_cast<int64_t>(RectSum(base, table)) + RectSum(base, table + 3) -
                 RectSum(base, table + 6) - RectSum(base, table + 9));
        table += 12;
      } else {
        const int32_t p = RectSum(base, table), q = RectSum(base, table + 3);
        const int32_t weight = (c == 1 || c == 2 || c == 6 || c == 7) ? 1 : (c == 11 ? 4 : 3);
        f = Wrap(static_cast<int64_t>(weight) * p - q);
        table += 6;
      }
      const int16_t* scores =
          (c == 1 || c == 5) ? st.setA + kCascadeBins * a++ : st.setB + kCascadeBins * b++;
      score += scores[Bin(m, f, st.params[2 * j], st.params[2 * j + 1])];
    }
  }
  return score;
}

// Value of one point feature of 2 * P samples: the first P samples (in pair order, low half of
// each entry first) added, the other P subtracted.
template <int P>
inline int32_t PointFeature(const uint64_t* e, const uint8_t* base) {
  auto lo = [&](int q) { return static_cast<int32_t>(base[static_cast<uint32_t>(e[q])]); };
  auto hi = [&](int q) { return static_cast<int32_t>(base[static_cast<uint32_t>(e[q] >> 32)]); };
  if constexpr (P == 1) return lo(0) - hi(0);
  if constexpr (P == 2) return lo(0) + hi(0) - lo(1) - hi(1);
  if constexpr (P == 3) return lo(0) + hi(0) + lo(1) - hi(1) - lo(2) - hi(2);
  if constexpr (P == 4) return lo(0) + hi(0) + lo(1) + hi(1) - lo(2) - hi(2) - lo(3) - hi(3);
}

// The features of one sample count: count features from feature j on, their entries from e on.
template <int P>
inline int32_t PointGroupScore(const PointStage& st, int32_t count, int32_t& j, const uint64_t*& e,
                               const uint8_t* base, int32_t m) {
  int32_t score = 0;
  const int32_t* params = st.params + 2 * j;
  const int16_t* table = st.tables + kCascadeBins * j;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t f = PointFeature<P>(e, base);
    score += table[Bin(m, f, params[0], params[1])];
    e += P;
    params += 2;
    table += kCascadeBins;
  }
  j += count;
  return score;
}

int32_t PointStageScore(const PointStage& st, const uint64_t* offsets, const uint8_t* base, int32_t m) {
  int32_t j = 0;
  const uint64_t* e = offsets;
  int32_t score = PointGroupScore<1>(st, st.c2, j, e, base, m);
  score += PointGroupScore<2>(st, st.c4, j, e, base, m);
  score += PointGroupScore<3>(st, st.c6, j, e, base, m);
  score += PointGroupScore<4>(st, st.c8, j, e, base, m);
  return score;
}

// Stages start .. count - 1 of the window at base, result only: 1 accepted, -k rejected by stage k.
int32_t PointStages(const PointCascade* c, const uint8_t* base, int32_t m, int32_t orientation,
                    int32_t start) {
  for (int32_t i = start; i < c->stageCount; ++i) {
    const PointStage& st = c->stages[i];
    if (PointStageScore(st, st.levelOffsets[orientation - 1], base, m) - st.threshold <= 0) return -i;
  }
  return 1;
}

#ifdef LUMETRIX_POINT_AVX2
// The sample at offset of eight windows at consecutive columns.
struct LoadRow {
  __attribute__((target("avx2"))) __m256i operator()(const uint8_t* base, uint32_t offset) const {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + offset)));
  }
};

// The sample at offset of eight windows anywhere within sixteen columns: one 16-byte load and a
// byte shuffle that picks each lane's byte.
struct LoadSpread {
  __m128i columns;  // lane l's column (from the first window's) in byte l
  __attribute__((target("avx2"))) __m256i operator()(const uint8_t* base, uint32_t offset) const {
    return _mm256_cvtepu8_epi32(
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + offset)), columns));
  }
};

// The entries table[bin] of the eight lanes (bins 0 .. 47), sign-extended: the 48-entry table is
// three registers of sixteen entries, two to each 32-bit lane; a lane's pair is picked from each
// register by bin / 2, the register by bin / 16, the half by the lowest bit. Several times cheaper
// than a gather on the processors that have AVX2.
__attribute__((target("avx2"))) inline __m256i TableEntries(const int16_t* table, __m256i bin) {
  const __m256i pair = _mm256_srli_epi32(bin, 1);
  const __m256i low =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table)), pair);
  const __m256i mid =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 16)), pair);
  const __m256i high =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 32)), pair);
  __m256i words = _mm256_blendv_epi8(low, mid, _mm256_cmpgt_epi32(bin, _mm256_set1_epi32(15)));
  words = _mm256_blendv_epi8(words, high, _mm256_cmpgt_epi32(bin, _mm256_set1_epi32(31)));
  // An even bin's entry is the low word: moved up first, then both shifted down with the sign.
  const __m256i up = _mm256_slli_epi32(_mm256_andnot_si256(bin, _mm256_set1_epi32(1)), 4);
  return _mm256_srai_epi32(_mm256_sllv_epi32(words, up), 16);
}

// The same within 32 columns: two 16-byte loads, each shuffle zeroing the lanes of the other.
struct LoadSpreadWide {
  __m128i first, second;  // byte l: lane l's column in the first 16 bytes or in the next (else 0x80)
  __attribute__((target("avx2"))) __m256i operator()(const uint8_t* base, uint32_t offset) const {
    const __m128i a =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + offset)), first);
    const __m128i b =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + offset + 16)), second);
    return _mm256_cvtepu8_epi32(_mm_or_si128(a, b));
  }
};

// One feature of 2 * P samples for the eight windows at consecutive columns from base: the same
// integer steps as PointFeature and Bin lane by lane (vpmulld wraps like Mul32), then the eight
// score entries.
template <int P, typename Load>
__attribute__((target("avx2"))) inline __m256i PointGroupRow(int32_t count, const int32_t*& params,
                                                             const int16_t*& table, const uint64_t*& e,
                                                             const uint8_t* base, __m256i m,
                                                             const Load& load) {
  const __m256i half = _mm256_set1_epi32(1 << 20);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = _mm256_set1_epi32(kCascadeBins - 1);
  __m256i score = zero;
  for (int32_t k = 0; k < count; ++k) {
    __m256i plus = zero, minus = zero;
    for (int q = 0; q < P; ++q) {
      const uint32_t lo = static_cast<uint32_t>(e[q]), hi = static_cast<uint32_t>(e[q] >> 32);
      if (2 * q + 1 < P) {
        plus = _mm256_add_epi32(plus, _mm256_add_epi32(load(base, lo), load(base, hi)));
      } else if (2 * q >= P) {
        minus = _mm256_add_epi32(minus, _mm256_add_epi32(load(base, lo), load(base, hi)));
      } else {
        plus = _mm256_add_epi32(plus, load(base, lo));
        minus = _mm256_add_epi32(minus, load(base, hi));
      }
    }
    const __m256i f = _mm256_sub_epi32(plus, minus);
    const __m256i t =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(m, f), _mm256_set1_epi32(params[0])), 14);
    __m256i bin =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(t, _mm256_set1_epi32(params[1])), half), 21);
    bin = _mm256_min_epi32(_mm256_max_epi32(bin, zero), top);
    score = _mm256_add_epi32(score, TableEntries(table, bin));
    e += P;
    params += 2;
    table += kCascadeBins;
  }
  return score;
}

template <typename Load>
__attribute__((target("avx2"))) void PointClassifyRowAvx2(const PointCascade* c, const uint8_t* base,
                                                          const int32_t* factors, uint32_t lanes,
                                                          int32_t orientation, int32_t start,
                                                          int32_t* results, int32_t* scores,
                                                          const Load& load) {
  const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(factors));
  const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  __m256i result = _mm256_set1_epi32(1);
  __m256i alive =
      _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int32_t>(lanes)), bits), bits);
  // Summed over every stage: only the lanes that pass them all keep theirs.
  __m256i margins = _mm256_setzero_si256();
  for (int32_t i = start; i < c->stageCount; ++i) {
    const PointStage& st = c->stages[i];
    const uint64_t* e = st.levelOffsets[orientation - 1];
    const int32_t* params = st.params;
    const int16_t* table = st.tables;
    __m256i s = PointGroupRow<1>(st.c2, params, table, e, base, m, load);
    s = _mm256_add_epi32(s, PointGroupRow<2>(st.c4, params, table, e, base, m, load));
    s = _mm256_add_epi32(s, PointGroupRow<3>(st.c6, params, table, e, base, m, load));
    s = _mm256_add_epi32(s, PointGroupRow<4>(st.c8, params, table, e, base, m, load));
    // Rejected where s - threshold <= 0, as in the one-window loop (the difference wraps there too).
    const __m256i margin = _mm256_sub_epi32(s, _mm256_set1_epi32(st.threshold));
    margins = _mm256_add_epi32(margins, _mm256_srai_epi32(margin, 10));
    const __m256i failed = _mm256_and_si256(alive, _mm256_cmpgt_epi32(_mm256_set1_epi32(1), margin));
    result = _mm256_blendv_epi8(result, _mm256_set1_epi32(-i), failed);
    alive = _mm256_andnot_si256(failed, alive);
    if (_mm256_testz_si256(alive, alive)) break;
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(results), result);
  if (scores) _mm256_storeu_si256(reinterpret_cast<__m256i*>(scores), margins);
}

// Up to sixteen windows within 32 columns, eight lanes at a time, a half only when one of its
// lanes is asked for. The loads start at the half's origin and stay within the span: one from its
// lowest column (at most the sixteenth) when its windows lie within sixteen columns, else two from
// the block's first column.
__attribute__((target("avx2"))) void ClassifySpreadAvx2(const PointCascade* c, const uint8_t* base,
                                                        const uint8_t* columns, const int32_t* factors,
                                                        uint32_t lanes, int32_t orientation, int32_t start,
                                                        int32_t* results, int32_t* scores) {
  const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i ones = _mm_set1_epi8(-1), far = _mm_set1_epi8(-128), sixteen = _mm_set1_epi8(16);
  for (int32_t h = 0; h < kPointRowLanes; h += 8) {
    const uint32_t half = lanes >> h & 0xFFu;
    if (!half) continue;
    const __m128i cols = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + h));
    // 0xFF in the bytes of the lanes asked for.
    const __m128i asked = _mm_cmpeq_epi8(_mm_and_si128(_mm_set1_epi8(static_cast<char>(half)), bits), bits);
    const __m128i picked = _mm_and_si128(cols, asked);
    // The lowest column of the lanes asked for (the others read as 255), and 255 less the highest.
    const int32_t low = _mm_extract_epi16(
        _mm_minpos_epu16(_mm_cvtepu8_epi16(_mm_or_si128(picked, _mm_andnot_si128(asked, ones)))), 0);
    const int32_t high =
        255 - _mm_extract_epi16(_mm_minpos_epu16(_mm_cvtepu8_epi16(_mm_xor_si128(picked, ones))), 0);
    const bool narrow = high - (low < 16 ? low : 16) < 16;
    const int32_t origin = !narrow ? 0 : low < 16 ? low : 16;
    // Each lane's column from the origin (0 for the lanes not asked for), in the first 16 bytes or
    // the next; 0x80 makes the shuffle zero a lane.
    const __m128i at = _mm_and_si128(_mm_sub_epi8(cols, _mm_set1_epi8(static_cast<char>(origin))), asked);
    const __m128i inFirst = _mm_cmplt_epi8(at, sixteen);
    const __m128i first = _mm_blendv_epi8(far, at, inFirst);
    int32_t* const sc = scores ? scores + h : nullptr;
    if (narrow) {
      PointClassifyRowAvx2(c, base + origin, factors + h, half, orientation, start, results + h, sc,
                           LoadSpread{first});
    } else {
      const LoadSpreadWide load{first, _mm_blendv_epi8(_mm_sub_epi8(at, sixteen), far, inFirst)};
      PointClassifyRowAvx2(c, base, factors + h, half, orientation, start, results + h, sc, load);
    }
  }
}

// The AVX-512 row kernels (PointRow16.inc): sixteen windows in the sixteen 32-bit lanes of one
// register. The first reads each sample of sixteen windows at consecutive columns with one 16-byte
// load; the second, where the processor has the byte permute of AVX-512 VBMI, of sixteen windows
// anywhere within 32 columns of one row with one 32-byte load and a permute that picks each lane's
// byte. Each is compiled in a region of its own processor target.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
#endif
namespace row16 {
struct Load {
  __m512i operator()(const uint8_t* base, uint32_t offset) const {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + offset)));
  }
};
#include "engine/detect/PointRow16.inc"
}  // namespace row16
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))), \
                             apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi")
#endif
namespace spread16 {
struct Load {
  __m512i columns;  // lane l's column (from the first window's) in the low byte of 32-bit lane l
  __m512i operator()(const uint8_t* base, uint32_t offset) const {
    // The permute puts each lane's byte in the lane's low byte and zeroes the other three.
    return _mm512_maskz_permutexvar_epi8(
        0x1111111111111111ull, columns,
        _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + offset))));
  }
};
#include "engine/detect/PointRow16.inc"

void ClassifySpread(const PointCascade* c, const uint8_t* base, const uint8_t* columns,
                    const int32_t* factors, uint32_t lanes, int32_t orientation, int32_t start,
                    int32_t* results, int32_t* scores) {
  alignas(64) int32_t wide[kPointRowLanes];
  for (int32_t l = 0; l < kPointRowLanes; ++l) wide[l] = columns[l];
  const Load load{_mm512_load_si512(wide)};
  PointClassifyRow16(c, base, factors, lanes, orientation, start, results, scores, load);
}
}  // namespace spread16
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

bool HasAvx512() {
#ifdef LUMETRIX_POINT_AVX2
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl");
  return has;
#else
  return false;
#endif
}

bool HasAvx512Vbmi() {
#ifdef LUMETRIX_POINT_AVX2
  static const bool has = HasAvx512() && __builtin_cpu_supports("avx512vbmi");
  return has;
#else
  return false;
#endif
}

bool Available(int32_t kernel) {
  switch (kernel) {
    case POINT_KERNEL_PLAIN:
      return true;
    case POINT_KERNEL_AVX2:
      return Quorvel_HasAvx2();
    case POINT_KERNEL_AVX512:
      return HasAvx512();
    case POINT_KERNEL_AVX512_VBMI:
      return HasAvx512Vbmi();
    default:
      return false;
  }
}

// The row kernel in use: the widest the processor has, unless a caller asked for another.
std::atomic<int32_t> gPointKernel{-1};

}  // namespace

int32_t IntSqrtApprox(int32_t v) {
  if (v < 0) return -1;
  if (v < 256) return kSqrt.t[v] >> 4;
  int32_t p = 0;
  while (p + 2 < 32 && (int64_t{1} << (p + 2)) <= v) p += 2;
  if (v < 65536) return kSqrt.t[v >> (p - 6)] >> ((14 - p) / 2);
  return kSqrt.t[v >> (p - 6)] << ((p - 14) / 2);
}

uint32_t IntSqrt64(uint64_t v) {
  // Digit by digit, two bits of v per step.
  uint64_t rem = 0, root = 0;
  for (int i = 0; i < 32; ++i) {
    rem = (rem << 2) | (v >> 62);
    v <<= 2;
    root <<= 1;
    const uint64_t trial = (root << 1) | 1;
    if (rem >= trial) {
      rem -= trial;
      root |= 1;
    }
  }
  return static_cast<uint32_t>(root);
}

void RectCascadeSetScale(RectCascade* c, double scale) {
  if (!(scale > 0)) return;
  const Box box = VarianceBox(c->width, c->height, scale);
  const int32_t rows[4] = {box.b, box.b, box.b + box.bh, box.b + box.bh};
  const int32_t cols[4] = {box.b, box.b + box.bw, box.b, box.b + box.bw};
  for (int i = 0; i < 4; ++i) {
    c->boxSum[i] = At(c->sum, c->sumStep, rows[i], cols[i]);
    c->boxSq[i] = At(c->sq, c->sqStep, rows[i], cols[i]);
  }
}

void PointCascadeSetScale(PointCascade* c, double scale) {
  if (!(scale > 0)) return;
  const Box box = VarianceBox(c->width, c->height, scale);
  const int32_t rows[4] = {box.b, box.b, box.b + box.bh, box.b + box.bh};
  const int32_t cols[4] = {box.b, box.b + box.bw, box.b, box.b + box.bw};
  for (int i = 0; i < 4; ++i) {
    c->boxSum[i] = At(c->sum16, c->sum16Step, rows[i], cols[i]);
    c->boxSq[i] = At(c->sq, c->sqStep, rows[i], cols[i]);
    c->boxAux[i] = c->aux16 ? At(c->aux16, c->aux16Step, rows[i], cols[i]) : nullptr;
  }
}

int32_t RectCascadeClassify(const RectCascade* c, uint64_t position, int32_t row, int32_t column,
                            int32_t* score) {
  const int32_t y = static_cast<int32_t>(position >> 32), x = static_cast<int32_t>(position & 0xFFFFFFFFu);
  const int64_t e = static_cast<int64_t>(y) * (c->sumStep / 4) + x;
  const int64_t eq = static_cast<int64_t>(y) * (c->sqStep / 4) + x;
  const int32_t sum =
      Wrap(static_cast<int64_t>(c->boxSum[3][e]) - c->boxSum[1][e] - c->boxSum[2][e] + c->boxSum[0][e]);
  const uint32_t sq = c->boxSq[3][eq] - c->boxSq[1][eq] - c->boxSq[2][eq] + c->boxSq[0][eq];
  const int64_t v = static_cast<int64_t>(c->area[column]) * sq - static_cast<int64_t>(sum) * sum;
  if (v <= 0) {
    *score = 0;
    return 0;
  }
  const int32_t m = FactorFromVariance(v);
  const int32_t* base = c->sum + e;
  int32_t margin = 0;
  for (int32_t i = 0; i < c->stageCount; ++i) {
    const RectStage& st = c->stages[i];
    const int32_t* table = st.tables + (static_cast<size_t>(row - 1) * c->scaleCount + column) * st.tableLen;
    const int32_t s = RectStageScore(st, table, base, m);
    if (s - st.threshold <= 0) return -i;
    margin += (s - st.threshold) >> 10;
  }
  *score = margin / c->stageCount;
  return 1;
}

void PointCascadeNormalise(const PointCascade* c, int32_t column, PointWindow* windows, int32_t count) {
  const int32_t down = ((c->height & ~1) / 2) * (c->sum16Step / 2);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t e = windows[i].position;
    const uint16_t tl = c->boxSum[0][e], tr = c->boxSum[1][e], bl = c->boxSum[2][e], br = c->boxSum[3][e];
    const uint16_t ml = c->boxSum[0][e + down], mr = c->boxSum[1][e + down];
    const uint32_t top = static_cast<uint16_t>(tl - tr - ml + mr);
    const uint32_t bottom = static_cast<uint16_t>(br - bl - mr + ml);
    const int64_t sum = static_cast<int64_t>(top) + bottom;
    const uint32_t sq = c->boxSq[3][e] - c->boxSq[2][e] - c->boxSq[1][e] + c->boxSq[0][e];
    const int64_t v = static_cast<int64_t>(c->area[column]) * sq - sum * sum;
    windows[i].factor = v <= 0 ? 0 : FactorFromVariance(v);
  }
}

int32_t PointCascadeClassify(const PointCascade* c, const PointWindow* window, int32_t orientation,
                             int32_t* score, int32_t start) {
  const int32_t row = window->position >> 10, col = window->position & 1023;
  const uint8_t* base = c->level0 + static_cast<int64_t>(row) * c->levelStep + col;
  if (!score) return PointStages(c, base, window->factor, orientation, start);
  const int32_t m = window->factor;
  int32_t margin = 0;
  int32_t result = 1;
  for (int32_t i = start; i < c->stageCount; ++i) {
    const PointStage& st = c->stages[i];
    const int32_t s = PointStageScore(st, st.levelOffsets[orientation - 1], base, m);
    if (s - st.threshold <= 0) {
      result = -i;
      break;
    }
    margin += (s - st.threshold) >> 10;
  }
  const int32_t stages = c->stageCount - start;
  *score = stages > 0 ? margin / stages : 0;
  return result;
}

bool PointCascadeSelectKernel(int32_t kernel) {
  if (!Available(kernel)) return false;
  gPointKernel.store(kernel, std::memory_order_relaxed);
  return true;
}

int32_t PointCascadeKernel() {
  int32_t k = gPointKernel.load(std::memory_order_relaxed);
  if (k < 0) {
    k = HasAvx512Vbmi()     ? POINT_KERNEL_AVX512_VBMI
        : HasAvx512()       ? POINT_KERNEL_AVX512
        : Quorvel_HasAvx2() ? POINT_KERNEL_AVX2
                            : POINT_KERNEL_PLAIN;
    gPointKernel.store(k, std::memory_order_relaxed);
  }
  return k;
}

int32_t PointCascadeRowWidth() {
  switch (PointCascadeKernel()) {
    case POINT_KERNEL_AVX512:
    case POINT_KERNEL_AVX512_VBMI:
      return 16;
    case POINT_KERNEL_AVX2:
      return 8;
    default:
      return 1;
  }
}

int32_t PointCascadeBlockLanes() {
  return PointCascadeKernel() == POINT_KERNEL_AVX2 ? 8 : kPointRowLanes;
}

int32_t PointCascadeRowSpan() {
  switch (PointCascadeKernel()) {
    case POINT_KERNEL_AVX512_VBMI:
      return kPointRowSpan;
    case POINT_KERNEL_AVX2:
      return kPointRowSpan;
    default:
      return PointCascadeRowWidth();
  }
}

namespace {

// The wide kernels sum the margins of every stage: the mean of each accepted lane's.
void MeanMargins(uint32_t lanes, const int32_t* results, int32_t stages, int32_t* scores) {
  if (!scores) return;
  for (int32_t l = 0; l < kPointRowLanes; ++l)
    if ((lanes >> l & 1) && results[l] == 1) scores[l] = stages > 0 ? scores[l] / stages : 0;
}

// The plain kernel: lane l is the window columns[l] columns on (l columns on without columns).
void ClassifyLanesOneByOne(const PointCascade* c, int32_t position, const uint8_t* columns,
                           const int32_t* factors, uint32_t lanes, int32_t orientation, int32_t start,
                           int32_t* results, int32_t* scores) {
  for (int32_t l = 0; l < kPointRowLanes; ++l) {
    if (!(lanes >> l & 1)) continue;
    const PointWindow w{position + (columns ? columns[l] : l), factors[l]};
    results[l] = PointCascadeClassify(c, &w, orientation, scores ? &scores[l] : nullptr, start);
  }
}

}  // namespace

void PointCascadeClassifySpread(const PointCascade* c, int32_t position,
                                const uint8_t columns[kPointRowLanes], const int32_t factors[kPointRowLanes],
                                uint32_t lanes, int32_t orientation, int32_t start,
                                int32_t results[kPointRowLanes], int32_t scores[kPointRowLanes]) {
  lanes &= (1u << kPointRowLanes) - 1;
#ifdef LUMETRIX_POINT_AVX2
  const int32_t kernel = PointCascadeKernel();
  const int32_t row = position >> 10, col = position & 1023;
  const uint8_t* base = c->level0 + static_cast<int64_t>(row) * c->levelStep + col;
  if (kernel == POINT_KERNEL_AVX512_VBMI) {
    spread16::ClassifySpread(c, base, columns, factors, lanes, orientation, start, results, scores);
    MeanMargins(lanes, results, c->stageCount - start, scores);
    return;
  }
  if (kernel == POINT_KERNEL_AVX2) {
    ClassifySpreadAvx2(c, base, columns, factors, lanes, orientation, start, results, scores);
    MeanMargins(lanes, results, c->stageCount - start, scores);
    return;
  }
#endif
  ClassifyLanesOneByOne(c, position, columns, factors, lanes, orientation, start, results, scores);
}

void PointCascadeClassifyRow(const PointCascade* c, int32_t position, const int32_t factors[kPointRowLanes],
                             uint32_t lanes, int32_t orientation, int32_t start,
                             int32_t results[kPointRowLanes], int32_t scores[kPointRowLanes]) {
  const int32_t row = position >> 10, col = position & 1023;
  const uint8_t* base = c->level0 + static_cast<int64_t>(row) * c->levelStep + col;
  lanes &= (1u << kPointRowLanes) - 1;
#ifdef LUMETRIX_POINT_AVX2
  const int32_t kernel = PointCascadeKernel();
  if (kernel != POINT_KERNEL_PLAIN) {
    if (kernel == POINT_KERNEL_AVX512 || kernel == POINT_KERNEL_AVX512_VBMI) {
      row16::PointClassifyRow16(c, base, factors, lanes, orientation, start, results, scores, row16::Load{});
    } else {
      // Eight columns at a time, a half only when one of its lanes is asked for.
      for (int32_t h = 0; h < kPointRowLanes; h += 8) {
        if (lanes >> h & 0xFFu)
          PointClassifyRowAvx2(c, base + h, factors + h, lanes >> h & 0xFFu, orientation, start, results + h,
                               scores ? scores + h : nullptr, LoadRow{});
      }
    }
    MeanMargins(lanes, results, c->stageCount - start, scores);
    return;
  }
#endif
  ClassifyLanesOneByOne(c, position, nullptr, factors, lanes, orientation, start, results, scores);
}

bool Quorvel_HasAvx2() {
#ifdef LUMETRIX_POINT_AVX2
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}
