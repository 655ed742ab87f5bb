// Box blur kernels: every sample of the rectangle becomes the mean of the n x n square around it,
// from running window sums, with one fixed-point reciprocal in place of a division.

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "codec/CodecMemory.h"
#include "imagefx/kernels/KernelDispatch.h"
#include "imagefx/kernels/WindowSums.h"

namespace {

constexpr uint32_t kSumsOffset = 768;  // after the block's ClampTable

// The mean of a window sum, at most 255.
inline uint8_t Mean(uint32_t g, uint32_t sum) {
  return static_cast<uint8_t>(std::min(WindowMean(g, sum), 255u));
}

#if defined(__x86_64__)
// (The processor model is read first: this may run before the run-time library has read it.)
const bool kHasSse41 = (__builtin_cpu_init(), __builtin_cpu_supports("sse4.1"));

__attribute__((target("sse4.1"))) inline __m128i Mean4(__m128i g, const uint32_t* p) {
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i m = _mm_srli_epi32(_mm_mullo_epi32(g, _mm_srli_epi32(_mm_mullo_epi32(g, s), 10)), 10);
  return _mm_min_epu32(m, _mm_set1_epi32(255));
}

// Means of `count` sums into bytes, 16 at a time (the same 32-bit products and shifts); returns the
// number done.
__attribute__((target("sse4.1"))) int32_t MeansSse41(uint32_t g, const uint32_t* sums, uint8_t* out,
                                                     int32_t count) {
  const __m128i gv = _mm_set1_epi32(static_cast<int32_t>(g));
  auto mean4 = [gv](const uint32_t* p) __attribute__((target("sse4.1"))) {
    return Mean4(gv, p);
  };
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_packus_epi32(mean4(sums + i), mean4(sums + i + 4));
    const __m128i b = _mm_packus_epi32(mean4(sums + i + 8), mean4(sums + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
  return i;
}
#endif

// Zeroes the sums area and returns it.
uint32_t* ResetSums(ImageEffectObject* o) {
  uint8_t* sums = o->table.data + kSumsOffset;
  CodecMemSet(sums, 0, static_cast<int32_t>(o->table.size - kSumsOffset));
  return reinterpret_cast<uint32_t*>(sums);
}

using Fill = void (*)(const ImageEffectObject*, const ImageEffectRect*, uint32_t*, const ImageEffectRows*);
using Advance = int32_t (*)(const ImageEffectObject*, const ImageEffectRect*, uint32_t*,
                            const ImageEffectRows*, int32_t);

// The common frame: fill for the top row, then per row write and advance.
template <typename WriteRow>
int32_t RunBoxBlur(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* source, Fill fill,
                   Advance advance, const WriteRow& write) {
  if (r->left >= r->right || r->top >= r->bottom) return ImageEffectOk;
  uint32_t* sums = ResetSums(o);
  const uint32_t g = WindowReciprocal(o->params[0]);
  fill(o, r, sums, source);
  for (int32_t y = r->top; y < r->bottom; ++y) {
    write(y, sums, g);
    advance(o, r, sums, source, y);
  }
  return ImageEffectOk;
}

// Three-plane and semi-planar images: luma, then the chroma samples of the row's pixels in
// increasing x (the last pixel of a pair, in the last row of a pair, leaves its value).
template <bool semiPlanar>
int32_t BoxBlurPlanes(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                      const ImageEffectRows* source) {
  const int32_t w = o->sourceWidth;
  return RunBoxBlur(o, r, source, semiPlanar ? FillWindowSumsNv : FillWindowSumsYuv420,
                    semiPlanar ? AdvanceWindowSumsNv : AdvanceWindowSumsYuv420,
                    [&](int32_t y, const uint32_t* sums, uint32_t g) {
                      uint8_t* luma = target->plane[0][y];
                      for (int32_t x = r->left; x < r->right; ++x) luma[x] = Mean(g, sums[x]);
                      uint8_t* cb = target->plane[1][y >> 1];
                      uint8_t* cr = target->plane[2][y >> 1];
                      for (int32_t x = r->left; x < r->right; ++x) {
                        const int32_t c = semiPlanar ? (x & ~1) : (x >> 1);
                        cb[c] = Mean(g, sums[w + x]);
                        cr[c] = Mean(g, sums[2 * w + x]);
                      }
                    });
}

}  // namespace

int32_t BoxBlur24(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                  const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->formatClass != EffectClassPackedRgb || (o->format != 0x16000777 && o->format != 0x16001777))
    return ImageEffectUnsupported;
  return RunBoxBlur(o, r, source, FillWindowSums24, AdvanceWindowSums24,
                    [&](int32_t y, const uint32_t* sums, uint32_t g) {
                      uint8_t* out = target->plane[0][y] + r->left * 3;
                      const int32_t count = (r->right - r->left) * 3;
                      int32_t i = 0;
#if defined(__x86_64__)
                      if (kHasSse41) i = MeansSse41(g, sums, out, count);
#endif
                      for (; i < count; ++i) out[i] = Mean(g, sums[i]);
                    });
}

int32_t BoxBlur565(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                   const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return RunBoxBlur(o, r, source, FillWindowSums565, AdvanceWindowSums565,
                    [&](int32_t y, const uint32_t* sums, uint32_t g) {
                      uint8_t* out = target->plane[0][y] + r->left * 2;
                      for (int32_t x = 0; x < r->right - r->left; ++x, out += 2) {
                        const uint32_t a = Mean(g, sums[3 * x]), b = Mean(g, sums[3 * x + 1]),
                                       c = Mean(g, sums[3 * x + 2]);
                        const uint32_t word = ((a & 0xF8) << 8) | ((b & 0xFC) << 3) | (c >> 3);
                        out[0] = static_cast<uint8_t>(word);
                        out[1] = static_cast<uint8_t>(word >> 8);
                      }
                    });
}

int32_t BoxBlurYuv420(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                      const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return BoxBlurPlanes<false>(o, r, target, source);
}

int32_t BoxBlurNv(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                  const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return BoxBlurPlanes<true>(o, r, target, source);
}
