// Running window sums of the neighbourhood kernels: one generic slide over the columns of a row,
// read through a small reader per pixel layout.

#include "imagefx/kernels/WindowSums.h"

#include "imagefx/kernels/WeightedRows.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Readers: the three values of the pixel at image row `row` and an already clamped column.
struct Packed24Reader {
  uint8_t* const* rows;
  void operator()(int32_t row, int32_t x, uint32_t v[3]) const {
    const uint8_t* p = rows[row] + x * 3;
    v[0] = p[0];
    v[1] = p[1];
    v[2] = p[2];
  }
};

struct Packed565Reader {
  uint8_t* const* rows;
  void operator()(int32_t row, int32_t x, uint32_t v[3]) const {
    const uint8_t* p = rows[row] + x * 2;
    const uint32_t w = p[0] | (uint32_t{p[1]} << 8);
    v[0] = (w >> 8) & 0xF8;
    v[1] = (w >> 3) & 0xFC;
    v[2] = (w & 0x1F) << 3;
  }
};

// Chroma at (x >> 1) of chroma row row >> 1 (three planes), or at byte x & ~1 (semi-planar).
template <bool semiPlanar>
struct Yuv420Reader {
  uint8_t* const* y;
  uint8_t* const* cb;
  uint8_t* const* cr;
  void operator()(int32_t row, int32_t x, uint32_t v[3]) const {
    const int32_t c = semiPlanar ? (x & ~1) : (x >> 1);
    v[0] = y[row][x];
    v[1] = cb[row >> 1][c];
    v[2] = cr[row >> 1][c];
  }
};

// Luma (77 R + 150 G + 29 B + 128) >> 8 of 3- or 4-byte pixels, red at byte `red`.
template <int32_t n>
struct LumaReader {
  uint8_t* const* rows;
  int32_t red;
  void operator()(int32_t row, int32_t x, uint32_t v[3]) const { v[0] = Of(rows[row] + x * n, red); }
  static uint32_t Of(const uint8_t* p, int32_t red) {
    return (77u * p[red] + 150u * p[1] + 29u * p[2 - red] + 128u) >> 8;
  }
};

template <int32_t n>
struct ChannelReader {
  uint8_t* const* rows;
  void operator()(int32_t row, int32_t x, uint32_t v[3]) const {
    const uint8_t* p = rows[row] + x * n;
    v[0] = p[0];
    v[1] = p[1];
    v[2] = p[2];
  }
};

struct SampleReader {
  uint8_t* const* rows;
  void operator()(int32_t row, int32_t x, uint32_t v[3]) const { v[0] = rows[row][x]; }
};

// Sum storage of column x, channel c: records (three per column from `left`) or arrays (W per
// channel, by absolute column).
template <bool records>
inline uint32_t& SumAt(uint32_t* sums, int32_t left, int32_t width, int32_t x, int32_t c) {
  if constexpr (records)
    return sums[(x - left) * 3 + c];
  else
    return sums[c * width + x];
}

// Adds (sign 1) or subtracts (sign -1, modular) the horizontal window sums of image row `row` to
// the sums of every column of the rectangle.
template <int32_t k, bool records, typename Read>
void AddRow(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums, int32_t row, uint32_t sign,
            const Read& read) {
  const int32_t w = o->sourceWidth, d = o->params[0] >> 1;
  uint32_t h[3] = {0, 0, 0}, v[3];
  for (int32_t j = -d; j <= d; ++j) {
    read(row, std::clamp(r->left + j, 0, w - 1), v);
    for (int c = 0; c < k; ++c) h[c] += v[c];
  }
  for (int32_t x = r->left; x < r->right; ++x) {
    if (x > r->left) {
      uint32_t in[3], out[3];
      read(row, std::min(x + d, w - 1), in);
      read(row, std::max(x - d - 1, 0), out);
      for (int c = 0; c < k; ++c) h[c] += in[c] - out[c];
    }
    for (int c = 0; c < k; ++c) SumAt<records>(sums, r->left, w, x, c) += sign * h[c];
  }
}

template <int32_t k, bool records, typename Read>
void Fill(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums, const Read& read) {
  if (r->left >= r->right) return;
  const int32_t d = o->params[0] >> 1;
  for (int32_t row = r->top - d; row <= r->top + d; ++row) AddRow<k, records>(o, r, sums, row, 1u, read);
}

// One pass: the entering row's horizontal sums minus the leaving row's, slid together.
template <int32_t k, bool records, typename Read>
int32_t Advance(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums, int32_t y,
                const Read& read) {
  if (r->left >= r->right) return ImageEffectOk;
  const int32_t w = o->sourceWidth, d = o->params[0] >> 1;
  const int32_t rowIn = y + d + 1, rowOut = y - d;
  uint32_t h[3] = {0, 0, 0}, a[3], b[3];
  for (int32_t j = -d; j <= d; ++j) {
    const int32_t x = std::clamp(r->left + j, 0, w - 1);
    read(rowIn, x, a);
    read(rowOut, x, b);
    for (int c = 0; c < k; ++c) h[c] += a[c] - b[c];
  }
  for (int c = 0; c < k; ++c) SumAt<records>(sums, r->left, w, r->left, c) += h[c];
  // Columns whose window lies inside the image need no clamps.
  const int32_t innerEnd = std::min(r->right, w - d);
  int32_t x = r->left + 1;
  auto step = [&](int32_t enter, int32_t leave) {
    uint32_t ia[3], ib[3], oa[3], ob[3];
    read(rowIn, enter, ia);
    read(rowOut, enter, ib);
    read(rowIn, leave, oa);
    read(rowOut, leave, ob);
    for (int c = 0; c < k; ++c) {
      h[c] += (ia[c] - ib[c]) - (oa[c] - ob[c]);
      SumAt<records>(sums, r->left, w, x, c) += h[c];
    }
  };
  for (; x < r->right && x - d - 1 < 0; ++x) step(std::min(x + d, w - 1), 0);
  for (; x < innerEnd; ++x) step(x + d, x - d - 1);
  for (; x < r->right; ++x) step(std::min(x + d, w - 1), std::max(x - d - 1, 0));
  return ImageEffectOk;
}

// Fast slide for contiguous sums (records of k per column, or one array): the step of every column
// after the first, E(x) = H(x) - H(x - 1), goes into a buffer chunk by chunk, and the running total
// of the steps is added to the sums. Four vector lanes hold four consecutive values; the total at
// value i is the total at i - 4k (the same channel) plus E(i) + E(i - k) + E(i - 2k) + E(i - 3k), so
// the lanes never depend on their neighbours. All arithmetic is modular, as in the plain slide.
constexpr int32_t kStepChunk = 512;  // columns per chunk

#if defined(__x86_64__)
// (The processor model is read first: this may run before the run-time library has read it.)
const bool kWindowSse41 = (__builtin_cpu_init(), __builtin_cpu_supports("sse4.1"));
#endif

template <int32_t k>
struct StepRun {
  // steps[0, 3k) hold the last 3k steps of the previous chunk (zero at first), then the chunk.
  alignas(16) uint32_t steps[3 * k + kStepChunk * k + 4 * k];
  uint32_t total[4 * k];  // the running totals of the last block, lane by lane

  explicit StepRun(const uint32_t h[3]) {
    std::fill(steps, steps + 3 * k, 0u);
    for (int32_t i = 0; i < 4 * k; ++i) total[i] = h[i % k];
  }

  // Adds the totals of `count` steps (at steps + 3k) to out[0, count).
  void Add(uint32_t* out, int32_t count) {
    uint32_t* e = steps + 3 * k;
    const int32_t blocks = (count + 4 * k - 1) / (4 * k);
    std::fill(e + count, e + blocks * 4 * k, 0u);
#if defined(__x86_64__)
    if (kWindowSse41) {
      AddSse41(out, count, blocks);
    } else
#endif
    {
      for (int32_t b = 0; b < blocks; ++b)
        for (int32_t i = 0; i < 4 * k; ++i) {
          const int32_t j = b * 4 * k + i;
          total[i] += e[j] + e[j - k] + e[j - 2 * k] + e[j - 3 * k];
          if (j < count) out[j] += total[i];
        }
    }
    std::copy(e + count - 3 * k, e + count, steps);
  }

#if defined(__x86_64__)
  __attribute__((target("sse4.1"))) void AddSse41(uint32_t* out, int32_t count, int32_t blocks) {
    const uint32_t* e = steps + 3 * k;
    __m128i t[k];
    for (int32_t r = 0; r < k; ++r) t[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(total + 4 * r));
    auto at = [e](int32_t j) __attribute__((target("sse4.1"))) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + j));
    };
    int32_t b = 0;
    for (; b < blocks; ++b) {
      for (int32_t r = 0; r < k; ++r) {
        const int32_t j = b * 4 * k + 4 * r;
        const __m128i s =
            _mm_add_epi32(_mm_add_epi32(at(j), at(j - k)), _mm_add_epi32(at(j - 2 * k), at(j - 3 * k)));
        t[r] = _mm_add_epi32(t[r], s);
        if (j + 4 <= count) {
          __m128i* o = reinterpret_cast<__m128i*>(out + j);
          _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), t[r]));
        } else {
          alignas(16) uint32_t lane[4];
          _mm_store_si128(reinterpret_cast<__m128i*>(lane), t[r]);
          for (int32_t i = 0; i < 4 && j + i < count; ++i) out[j + i] += lane[i];
        }
      }
    }
    for (int32_t r = 0; r < k; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(total + 4 * r), t[r]);
  }
#endif
};

// The 24-bit steps of columns [x0, x0 + count) into e: vector bytes where both window ends lie
// inside the image.
#if defined(__x86_64__)
__attribute__((target("sse4.1"))) int32_t PackedStepsSse41(const uint8_t* a, const uint8_t* b, int32_t enter,
                                                           int32_t leave, uint32_t* e, int32_t bytes) {
  int32_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    auto load = [](const uint8_t* p) __attribute__((target("sse4.1"))) {
      return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    };
    const __m128i s = _mm_sub_epi16(_mm_sub_epi16(load(a + enter + i), load(b + enter + i)),
                                    _mm_sub_epi16(load(a + leave + i), load(b + leave + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e + i), _mm_cvtepi16_epi32(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e + i + 4), _mm_cvtepi16_epi32(_mm_srli_si128(s, 8)));
  }
  return i;
}
#endif

// The slide over contiguous sums: `out` is the sums of the first column, `step(x, e)` writes the k
// steps of column x.
template <int32_t k, typename Read, typename Steps>
void SlideContiguous(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* out, int32_t y,
                     const Read& read, const Steps& steps) {
  const int32_t w = o->sourceWidth, d = o->params[0] >> 1;
  const int32_t rowIn = y + d + 1, rowOut = y - d;
  uint32_t h[3] = {0, 0, 0}, a[3], b[3];
  for (int32_t j = -d; j <= d; ++j) {
    const int32_t x = std::clamp(r->left + j, 0, w - 1);
    read(rowIn, x, a);
    read(rowOut, x, b);
    for (int c = 0; c < k; ++c) h[c] += a[c] - b[c];
  }
  for (int c = 0; c < k; ++c) out[c] += h[c];
  StepRun<k> run(h);
  for (int32_t x0 = r->left + 1; x0 < r->right; x0 += kStepChunk) {
    const int32_t count = std::min(kStepChunk, r->right - x0);
    steps(rowIn, rowOut, x0, count, run.steps + 3 * k);
    run.Add(out + (x0 - r->left) * k, count * k);
  }
}

// Steps through the reader (clamped columns at both edges).
template <int32_t k, typename Read>
void ReadSteps(const ImageEffectObject* o, const Read& read, int32_t rowIn, int32_t rowOut, int32_t x0,
               int32_t count, uint32_t* e) {
  const int32_t w = o->sourceWidth, d = o->params[0] >> 1;
  for (int32_t x = x0; x < x0 + count; ++x, e += k) {
    uint32_t ia[3], ib[3], oa[3], ob[3];
    const int32_t enter = std::min(x + d, w - 1), leave = std::max(x - d - 1, 0);
    read(rowIn, enter, ia);
    read(rowOut, enter, ib);
    read(rowIn, leave, oa);
    read(rowOut, leave, ob);
    for (int c = 0; c < k; ++c) e[c] = (ia[c] - ib[c]) - (oa[c] - ob[c]);
  }
}

// The values of image row `row` at columns [c0, c0 + count), columns outside the image reading its
// first or last column; `values(row, x, n, out)` writes the values of n columns inside the image.
template <typename Values>
void ClampedSpan(int32_t w, int32_t row, int32_t c0, int32_t count, const Values& values, uint8_t* out) {
  const int32_t left = std::clamp(-c0, 0, count), right = std::clamp(c0 + count - w, 0, count - left);
  if (count - left - right > 0) values(row, c0 + left, count - left - right, out + left);
  if (left > 0) {
    uint8_t first;
    values(row, 0, 1, &first);
    std::fill(out, out + left, first);
  }
  if (right > 0) {
    uint8_t last;
    values(row, w - 1, 1, &last);
    std::fill(out + count - right, out + count, last);
  }
}

// The largest half window served by the span steps (their spans live on the stack).
constexpr int32_t kSpanMaxHalf = 255;

// One-array steps from the entering and leaving rows' values laid out once per chunk: the step of
// column x is (in(x + d) - out(x + d)) - (in(x - d - 1) - out(x - d - 1)), every column clamped.
template <typename Values>
void SpanSteps(const ImageEffectObject* o, const Values& values, int32_t rowIn, int32_t rowOut, int32_t x0,
               int32_t count, uint32_t* e) {
  const int32_t w = o->sourceWidth, d = o->params[0] >> 1, span = count + 2 * d + 1;
  uint8_t in[kStepChunk + 2 * kSpanMaxHalf + 1], out[kStepChunk + 2 * kSpanMaxHalf + 1];
  ClampedSpan(w, rowIn, x0 - d - 1, span, values, in);
  ClampedSpan(w, rowOut, x0 - d - 1, span, values, out);
  int32_t i = 0;
#if defined(__x86_64__)
  if (kWindowSse41) i = PackedStepsSse41(in, out, 2 * d + 1, 0, e, count);
#endif
  for (; i < count; ++i)
    e[i] = (uint32_t{in[i + 2 * d + 1]} - out[i + 2 * d + 1]) - (uint32_t{in[i]} - out[i]);
}

Yuv420Reader<false> Planes420(const ImageEffectRows* s) {
  return {s->plane[0], s->plane[1], s->plane[2]};
}
Yuv420Reader<true> PlanesNv(const ImageEffectRows* s) {
  return {s->plane[0], s->plane[1], s->plane[2]};
}

}  // namespace

int32_t AdvanceWindowSums24(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                            const ImageEffectRows* s, int32_t y) {
  if (r->left >= r->right) return ImageEffectOk;
  const Packed24Reader read{s->plane[0]};
  SlideContiguous<3>(
      o, r, sums, y, read, [&](int32_t rowIn, int32_t rowOut, int32_t x0, int32_t count, uint32_t* e) {
        const int32_t w = o->sourceWidth, d = o->params[0] >> 1;
        // Columns whose window ends both lie inside the image: bytes in a row.
        const int32_t inner0 = std::clamp(d + 1, x0, x0 + count),
                      inner1 = std::clamp(w - d, inner0, x0 + count);
        ReadSteps<3>(o, read, rowIn, rowOut, x0, inner0 - x0, e);
        int32_t done = 0;
#if defined(__x86_64__)
        if (kWindowSse41 && inner1 > inner0)
          done = PackedStepsSse41(s->plane[0][rowIn] + inner0 * 3, s->plane[0][rowOut] + inner0 * 3, d * 3,
                                  -(d + 1) * 3, e + (inner0 - x0) * 3, (inner1 - inner0) * 3) /
                 3;
#endif
        ReadSteps<3>(o, read, rowIn, rowOut, inner0 + done, x0 + count - inner0 - done,
                     e + (inner0 + done - x0) * 3);
      });
  return ImageEffectOk;
}
int32_t AdvanceWindowSums565(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                             const ImageEffectRows* s, int32_t y) {
  return Advance<3, true>(o, r, sums, y, Packed565Reader{s->plane[0]});
}
int32_t AdvanceWindowSumsYuv420(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                                const ImageEffectRows* s, int32_t y) {
  return Advance<3, false>(o, r, sums, y, Planes420(s));
}
int32_t AdvanceWindowSumsNv(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                            const ImageEffectRows* s, int32_t y) {
  return Advance<3, false>(o, r, sums, y, PlanesNv(s));
}

void FillWindowSums24(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                      const ImageEffectRows* s) {
  Fill<3, true>(o, r, sums, Packed24Reader{s->plane[0]});
}
void FillWindowSums565(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                       const ImageEffectRows* s) {
  Fill<3, true>(o, r, sums, Packed565Reader{s->plane[0]});
}
void FillWindowSumsYuv420(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                          const ImageEffectRows* s) {
  Fill<3, false>(o, r, sums, Planes420(s));
}
void FillWindowSumsNv(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                      const ImageEffectRows* s) {
  Fill<3, false>(o, r, sums, PlanesNv(s));
}

namespace {

bool IsPacked24(const ImageEffectObject* o) {
  return o->format == 0x16000777 || o->format == 0x16001777;
}
int32_t RedByte(const ImageEffectObject* o) {
  return (o->format & 0x1000) != 0 ? 0 : 2;
}

// The layouts of the luma and channel sums over 24- or 32-bit packed pixels.
template <int32_t k, typename Op>
void OnPacked(const ImageEffectObject* o, const ImageEffectRows* s, const Op& op) {
  if (o->sampleBytes[0] == 4) {
    if constexpr (k == 1)
      op(LumaReader<4>{s->plane[0], RedByte(o)});
    else
      op(ChannelReader<4>{s->plane[0]});
  } else {
    if constexpr (k == 1)
      op(LumaReader<3>{s->plane[0], RedByte(o)});
    else
      op(ChannelReader<3>{s->plane[0]});
  }
}

// One array of sums, indexed by the absolute column. With `values` (8-bit values of a run of
// columns) and a window that fits the span buffers, the steps come from spans of values.
template <typename Read>
int32_t AdvanceArray(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums, int32_t y,
                     const Read& read) {
  if (r->left >= r->right) return ImageEffectOk;
  SlideContiguous<1>(o, r, sums + r->left, y, read,
                     [&](int32_t rowIn, int32_t rowOut, int32_t x0, int32_t count, uint32_t* e) {
                       ReadSteps<1>(o, read, rowIn, rowOut, x0, count, e);
                     });
  return ImageEffectOk;
}
template <typename Read, typename Values>
int32_t AdvanceArray(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums, int32_t y,
                     const Read& read, const Values& values) {
  if ((o->params[0] >> 1) > kSpanMaxHalf) return AdvanceArray(o, r, sums, y, read);
  if (r->left >= r->right) return ImageEffectOk;
  SlideContiguous<1>(o, r, sums + r->left, y, read,
                     [&](int32_t rowIn, int32_t rowOut, int32_t x0, int32_t count, uint32_t* e) {
                       SpanSteps(o, values, rowIn, rowOut, x0, count, e);
                     });
  return ImageEffectOk;
}

}  // namespace

int32_t AdvanceWindowSums8(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                           const ImageEffectRows* s, int32_t y) {
  return AdvanceArray(o, r, sums, y, SampleReader{s->plane[0]},
                      [s](int32_t row, int32_t x, int32_t n, uint8_t* out) {
                        std::copy(s->plane[0][row] + x, s->plane[0][row] + x + n, out);
                      });
}
int32_t AdvanceLumaWindowSums24(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                                const ImageEffectRows* s, int32_t y) {
  if (!IsPacked24(o)) return ImageEffectOk;
  const int32_t red = RedByte(o);
  return AdvanceArray(o, r, sums, y, LumaReader<3>{s->plane[0], red},
                      [s, red](int32_t row, int32_t x, int32_t n, uint8_t* out) {
                        LumaRow24(s->plane[0][row] + x * 3, n, red, out);
                      });
}
int32_t AdvanceLumaWindowSums(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                              const ImageEffectRows* s, int32_t y) {
  if (!EffectIsPackedFour(o->format)) return ImageEffectOk;
  OnPacked<1>(o, s, [&](const auto& read) { AdvanceArray(o, r, sums, y, read); });
  return ImageEffectOk;
}
int32_t AdvanceChannelWindowSums(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                                 const ImageEffectRows* s, int32_t y) {
  if (!EffectIsPackedFour(o->format)) return ImageEffectOk;
  OnPacked<3>(o, s, [&](const auto& read) { Advance<3, false>(o, r, sums, y, read); });
  return ImageEffectOk;
}

void FillWindowSums8(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                     const ImageEffectRows* s) {
  Fill<1, false>(o, r, sums, SampleReader{s->plane[0]});
}
void FillLumaWindowSums(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                        const ImageEffectRows* s) {
  if (!EffectIsPackedFour(o->format)) return;
  OnPacked<1>(o, s, [&](const auto& read) { Fill<1, false>(o, r, sums, read); });
}
void FillChannelWindowSums(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                           const ImageEffectRows* s) {
  if (!EffectIsPackedFour(o->format)) return;
  OnPacked<3>(o, s, [&](const auto& read) { Fill<3, false>(o, r, sums, read); });
}

void LumaRow24(const uint8_t* in, int32_t count, int32_t red, uint8_t* out) {
  const int32_t w0 = red == 0 ? 77 : 29, w2 = red == 0 ? 29 : 77;
  int32_t x = WeightedRow24<128, 8>(in, count, w0, 150, w2, out);
  for (; x < count; ++x) out[x] = static_cast<uint8_t>(LumaReader<3>::Of(in + 3 * x, red));
}
