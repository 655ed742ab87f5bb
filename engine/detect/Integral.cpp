#include "engine/detect/Integral.h"

#include <algorithm>
#include <cstring>

#include "engine/detect/Cascade.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LUMETRIX_INTEGRAL_AVX2 1
#endif

namespace {

template <typename T>
T* Row(uint8_t* base, int64_t step, int64_t r) {
  return reinterpret_cast<T*>(base + step * r);
}

template <typename T>
const T* Row(const uint8_t* base, int64_t step, int64_t r) {
  return reinterpret_cast<const T*>(base + step * r);
}

// One row of an integral: out[c + 1] = above[c + 1] + the sum of p[0 .. c] (of their squares with
// square), wrapping modulo 2^32; out[0] is left to the caller.
void IntegralRowPlain(const uint8_t* p, const uint32_t* above, uint32_t* out, int32_t w, bool square) {
  uint32_t run = 0;
  for (int32_t c = 0; c < w; ++c) {
    run += square ? kSquareTable[p[c]] : p[c];
    out[c + 1] = above[c + 1] + run;
  }
}

#ifdef LUMETRIX_INTEGRAL_AVX2
// The running sums of eight 32-bit lanes from run on (wrapping); run becomes the last.
__attribute__((target("avx2"))) inline __m256i RunningSums(__m256i v, uint32_t& run) {
  v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
  v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
  v = _mm256_add_epi32(v, _mm256_permute2x128_si256(_mm256_shuffle_epi32(v, 0xFF), v, 0x08));
  v = _mm256_add_epi32(v, _mm256_set1_epi32(static_cast<int32_t>(run)));
  run = static_cast<uint32_t>(_mm256_extract_epi32(v, 7));
  return v;
}

// The same, eight columns at a time: the running sums within eight lanes by shifted adds, then the
// run of the columns before them; integer sums wrap the same way in any order.
__attribute__((target("avx2"))) void IntegralRowAvx2(const uint8_t* p, const uint32_t* above, uint32_t* out,
                                                     int32_t w, bool square) {
  uint32_t run = 0;
  int32_t c = 0;
  for (; c + 8 <= w; c += 8) {
    __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + c)));
    if (square) v = _mm256_mullo_epi32(v, v);
    v = RunningSums(v, run);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + c + 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c + 1), _mm256_add_epi32(v, a));
  }
  for (; c < w; ++c) {
    run += square ? kSquareTable[p[c]] : p[c];
    out[c + 1] = above[c + 1] + run;
  }
}

// One row of the 16-bit integral and, with squares, of the 32-bit integral of squares, eight
// columns at a time: the running column sums as IntegralImages16 keeps them, the row's running
// sums wrapping in 32 bits (only their low 16 or 32 bits are stored).
__attribute__((target("avx2"))) int32_t IntegralRows16Avx2(const uint8_t* p, uint32_t* colSum, uint16_t* out,
                                                           uint64_t* colSq, uint32_t* q, int32_t w,
                                                           uint32_t& acc, uint32_t& accSq) {
  const __m256i lowWords = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4,
                                            5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  int32_t c = 0;
  for (; c + 8 <= w; c += 8) {
    const __m256i px = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + c)));
    const __m256i cs = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(colSum + c)), px);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(colSum + c), cs);
    const __m256i sums = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(RunningSums(cs, acc), lowWords), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c + 1), _mm256_castsi256_si128(sums));
    if (!q) continue;
    const __m256i sq = _mm256_mullo_epi32(px, px);
    const __m256i a = _mm256_add_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(colSq + c)),
                                       _mm256_cvtepu32_epi64(_mm256_castsi256_si128(sq)));
    const __m256i b = _mm256_add_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(colSq + c + 4)),
                                       _mm256_cvtepu32_epi64(_mm256_extracti128_si256(sq, 1)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(colSq + c), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(colSq + c + 4), b);
    const __m256i low = _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(a, lowHalves),
                                                  _mm256_permutevar8x32_epi32(b, lowHalves), 0x20);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + c + 1), RunningSums(low, accSq));
  }
  return c;
}

// Floors of the 2^k x 2^k block means of one row from the 16-bit integral, sixteen at a time: the
// block sum wraps in 16 bits like the plain form's, and is at most 64 * 255.
__attribute__((target("avx2"))) int32_t BoxAverageRowAvx2(const uint16_t* top, const uint16_t* bottom,
                                                          uint8_t* out, int32_t x0, int32_t cols, int32_t k) {
  const int32_t n = 1 << k;
  const __m128i shift = _mm_cvtsi32_si128(2 * k);
  int32_t c = 0;
  for (; c + 16 <= cols; c += 16) {
    const int32_t x = x0 + c;
    const __m256i br = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + x + n));
    const __m256i bl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + x));
    const __m256i tr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + x + n));
    const __m256i tl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + x));
    const __m256i s = _mm256_add_epi16(_mm256_sub_epi16(_mm256_sub_epi16(br, bl), tr), tl);
    const __m256i v = _mm256_srl_epi16(s, shift);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
  }
  return c;
}
#endif

void IntegralRow(const uint8_t* p, const uint32_t* above, uint32_t* out, int32_t w, bool square) {
#ifdef LUMETRIX_INTEGRAL_AVX2
  if (Quorvel_HasAvx2()) {
    IntegralRowAvx2(p, above, out, w, square);
    return;
  }
#endif
  IntegralRowPlain(p, above, out, w, square);
}

}  // namespace

static_assert(kSquareTable[255] == 65025);

void IntegralImage(const void* src, void* sum, void* sqsum) {
  MatrixHeader ms, mi, mq;
  const MatrixHeader* s = ImageToMatrix(src, &ms, nullptr);
  MatrixHeader* I = ImageToMatrix(sum, &mi, nullptr);
  MatrixHeader* Q = sqsum ? ImageToMatrix(sqsum, &mq, nullptr) : nullptr;
  if (!s || !I || MatrixTypeCode(*s) != TypeCode(CODE_8U, 1) || MatrixTypeCode(*I) != TypeCode(CODE_32S, 1))
    return;
  if (I->rows != s->rows + 1 || I->cols != s->cols + 1) return;
  if (sqsum &&
      (!Q || MatrixTypeCode(*Q) != TypeCode(CODE_32S, 1) || Q->rows != I->rows || Q->cols != I->cols))
    return;

  const int32_t w = s->cols, h = s->rows;
  std::memset(I->data, 0, static_cast<size_t>(w + 1) * 4);
  if (Q) std::memset(Q->data, 0, static_cast<size_t>(w + 1) * 4);
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* p = Row<uint8_t>(s->data, s->step, r);
    const uint32_t* above = Row<uint32_t>(I->data, I->step, r);
    uint32_t* out = Row<uint32_t>(I->data, I->step, r + 1);
    out[0] = 0;
    IntegralRow(p, above, out, w, false);
    if (Q) {
      const uint32_t* qAbove = Row<uint32_t>(Q->data, Q->step, r);
      uint32_t* q = Row<uint32_t>(Q->data, Q->step, r + 1);
      q[0] = 0;
      IntegralRow(p, qAbove, q, w, true);
    }
  }
}

void IntegralImages16(const uint8_t* src, int32_t srcStep, uint16_t* integral, int32_t integralStep,
                      uint32_t* squares, int32_t squaresStep, uint64_t size) {
  const int32_t w = static_cast<int32_t>(size & 0xFFFFFFFFu);
  const int32_t h = static_cast<int32_t>(size >> 32);
  uint8_t* ibase = reinterpret_cast<uint8_t*>(integral);
  uint8_t* qbase = reinterpret_cast<uint8_t*>(squares);

  // Exact running column sums in the working rows after row h; only the stored elements wrap.
  uint32_t* colSum = Row<uint32_t>(ibase, integralStep, h + 1);
  std::memset(colSum, 0, static_cast<size_t>(w) * 4);
  std::memset(integral, 0, static_cast<size_t>(w + 1) * 2);
  uint64_t* colSq = nullptr;
  if (squares) {
    colSq = Row<uint64_t>(qbase, squaresStep, h + 1);
    std::memset(colSq, 0, static_cast<size_t>(w) * 8);
    std::memset(squares, 0, static_cast<size_t>(w + 1) * 4);
  }
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* p = src + static_cast<int64_t>(srcStep) * r;
    uint16_t* out = Row<uint16_t>(ibase, integralStep, r + 1);
    uint32_t* q = squares ? Row<uint32_t>(qbase, squaresStep, r + 1) : nullptr;
    out[0] = 0;
    if (q) q[0] = 0;
    // Only the low 16 (32) bits of the row's running sums are stored: 32 bits of them are enough.
    uint32_t acc = 0, accSq = 0;
    int32_t first = 0;  // the columns before it are done
#ifdef LUMETRIX_INTEGRAL_AVX2
    if (Quorvel_HasAvx2()) first = IntegralRows16Avx2(p, colSum, out, colSq, q, w, acc, accSq);
#endif
    for (int32_t c = first; c < w; ++c) {
      colSum[c] += p[c];
      acc += colSum[c];
      out[c + 1] = static_cast<uint16_t>(acc);
    }
    if (q) {
      for (int32_t c = first; c < w; ++c) {
        colSq[c] += kSquareTable[p[c]];
        accSq += static_cast<uint32_t>(colSq[c]);
        q[c + 1] = accSq;
      }
    }
  }
}

void BoxAverage(void* dst, const void* integral16, int32_t cols, int32_t rows, int32_t k, int32_t x0,
                int32_t y0) {
  MatrixHeader md, mi;
  MatrixHeader* d = ImageToMatrix(dst, &md, nullptr);
  const MatrixHeader* I = ImageToMatrix(integral16, &mi, nullptr);
  if (!d || !I) return;
  const int32_t n = 1 << k;
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t y = y0 + r;
    const uint16_t* top = Row<uint16_t>(I->data, I->step, y);
    const uint16_t* bottom = Row<uint16_t>(I->data, I->step, y + n);
    uint8_t* out = Row<uint8_t>(d->data, d->step, y);
    int32_t first = 0;  // the columns before it are done
#ifdef LUMETRIX_INTEGRAL_AVX2
    if (Quorvel_HasAvx2()) first = BoxAverageRowAvx2(top, bottom, out, x0, cols, k);
#endif
    for (int32_t c = first; c < cols; ++c) {
      const int32_t x = x0 + c;
      uint32_t s = static_cast<uint32_t>(bottom[x + n]) - bottom[x] - top[x + n] + top[x];
      out[x] = static_cast<uint8_t>((s & 0xFFFFu) >> (2 * k));
    }
  }
}

// Widest output whose row boundaries are kept on the stack (two rows of 64-bit sums).
constexpr int32_t kResizeRowCache = 1024;

void AreaResize(int32_t* scratch, const void* src, void* dst, const void* integral, int32_t srcWidth,
                int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
  MatrixHeader ms, md, mi;
  const MatrixHeader* s = ImageToMatrix(src, &ms, nullptr);
  MatrixHeader* d = ImageToMatrix(dst, &md, nullptr);
  const MatrixHeader* im = ImageToMatrix(integral, &mi, nullptr);
  if (!s || !d || !im) return;

  const float scale = static_cast<float>(srcWidth) / static_cast<float>(dstWidth);
  if (scale - 1.0f < 0.00001f) {
    std::memcpy(d->data, s->data, static_cast<size_t>(srcHeight) * static_cast<size_t>(s->step));
    return;
  }
  const int32_t e = static_cast<int32_t>(65536.0f / (scale * scale) + 0.5f);

  const int32_t n = std::max(dstWidth, dstHeight);
  int32_t* frac = scratch;
  int32_t* pos = scratch + n + 1;
  for (int32_t i = 0; i <= n; ++i) {
    const float v = static_cast<float>(i) * scale;
    pos[i] = static_cast<int32_t>(v);
    frac[i] = static_cast<int32_t>((v - static_cast<float>(pos[i])) * 128.0f);
  }

  // The integral is read with its width as the pitch. Terms whose fraction is 0 are skipped, so the
  // last column never reads past the image; sums are taken in 64 bits so that large spans cannot
  // overflow. Rows are stepped at the widths' scale, so the last output row can reach below the
  // source's last row (a tall image whose height does not divide like its width): those integral
  // rows go on as if the last source row were repeated, instead of being read from beyond the
  // integral.
  const int32_t* I = reinterpret_cast<const int32_t*>(im->data);
  const int64_t pitch = im->cols;
  auto at = [&](int32_t r, int32_t c) -> int64_t { return I[pitch * r + c]; };
  auto rowSpan = [&](int32_t r, int32_t x0, int32_t f0, int32_t x1, int32_t f1) -> int64_t {
    int64_t v = 128 * (at(r, x1) - at(r, x0));
    if (f1) v += f1 * (at(r, x1 + 1) - at(r, x1));
    if (f0) v -= f0 * (at(r, x0 + 1) - at(r, x0));
    return v;
  };
  auto span = [&](int32_t r, int32_t x0, int32_t f0, int32_t x1, int32_t f1) -> int64_t {
    if (r <= srcHeight) return rowSpan(r, x0, f0, x1, f1) >> 3;
    const int64_t last = rowSpan(srcHeight, x0, f0, x1, f1);
    const int64_t step = srcHeight > 0 ? last - rowSpan(srcHeight - 1, x0, f0, x1, f1) : 0;
    return (last + (r - srcHeight) * step) >> 3;
  };
  auto put = [&](uint8_t* out, int32_t j, int64_t a) {
    const int64_t v = e * (a >> 11);
    out[j] = v < 0 ? 0 : v >= (1 << 24) ? 255 : static_cast<uint8_t>(v >> 16);
  };
  if (dstWidth > kResizeRowCache) {
    for (int32_t i = 0; i < dstHeight; ++i) {
      const int32_t y0 = pos[i], y1 = pos[i + 1];
      const int32_t fy0 = frac[i], fy1 = frac[i + 1];
      uint8_t* out = d->data + static_cast<int64_t>(d->step) * i;
      for (int32_t j = 0; j < dstWidth; ++j) {
        const int32_t x0 = pos[j], x1 = pos[j + 1];
        const int32_t fx0 = frac[j], fx1 = frac[j + 1];
        int64_t a = (128 - fy1) * span(y1, x0, fx0, x1, fx1) - (128 - fy0) * span(y0, x0, fx0, x1, fx1);
        if (fy1) a += fy1 * span(y1 + 1, x0, fx0, x1, fx1);
        if (fy0) a -= fy0 * span(y0 + 1, x0, fx0, x1, fx1);
        put(out, j, a);
      }
    }
    return;
  }
  // The weighted spans of the row boundary k, (128 - f) * span(pos) + f * span(pos + 1), belong to
  // the output rows on both sides of it: output row i is boundary i + 1 less boundary i, so each
  // boundary is summed once.
  int64_t rowsA[kResizeRowCache], rowsB[kResizeRowCache];
  int64_t* above = rowsA;
  int64_t* below = rowsB;
  auto boundary = [&](int32_t k, int64_t* out) {
    const int32_t y = pos[k], fy = frac[k];
    for (int32_t j = 0; j < dstWidth; ++j) {
      const int32_t x0 = pos[j], x1 = pos[j + 1];
      const int32_t fx0 = frac[j], fx1 = frac[j + 1];
      int64_t b = (128 - fy) * span(y, x0, fx0, x1, fx1);
      if (fy) b += fy * span(y + 1, x0, fx0, x1, fx1);
      out[j] = b;
    }
  };
  boundary(0, above);
  for (int32_t i = 0; i < dstHeight; ++i) {
    boundary(i + 1, below);
    uint8_t* out = d->data + static_cast<int64_t>(d->step) * i;
    for (int32_t j = 0; j < dstWidth; ++j) put(out, j, below[j] - above[j]);
    int64_t* t = above;
    above = below;
    below = t;
  }
}
