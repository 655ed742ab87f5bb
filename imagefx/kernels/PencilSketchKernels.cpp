// Pencil sketch kernels: each pixel's brightness over the mean brightness of the n x n square
// around it (running window sums), through the set-up's reciprocal gains, so that a pixel as bright
// as its surroundings comes out white and darker edges grey or black.

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/kernels/KernelDispatch.h"
#include "imagefx/kernels/WeightedRows.h"
#include "imagefx/kernels/WindowSums.h"

namespace {

using Fill = void (*)(const ImageEffectObject*, const ImageEffectRect*, uint32_t*, const ImageEffectRows*);
using Advance = int32_t (*)(const ImageEffectObject*, const ImageEffectRect*, uint32_t*,
                            const ImageEffectRows*, int32_t);

constexpr int32_t kToneChunk = 512;  // pixels of a row toned at a time

#if defined(__x86_64__)
// Eight tones from eight sums and eight values, with the set-up's clamp and output tables as they
// are made (clamp(v) for the mean, the identity for the output): min((p K) >> 10, 255), or
// min((255 K) >> 18, 255) where p is 0, K the gain of the window mean.
__attribute__((target("avx2"))) inline __m256i ToneOfEight(const uint32_t* sums, const uint8_t* values,
                                                           const uint32_t* gains, __m256i g) {
  const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums));
  const __m256i mean = _mm256_min_epu32(
      _mm256_srli_epi32(_mm256_mullo_epi32(g, _mm256_srli_epi32(_mm256_mullo_epi32(g, s), 10)), 10),
      _mm256_set1_epi32(255));
  const __m256i k = _mm256_i32gather_epi32(reinterpret_cast<const int*>(gains), mean, 4);
  const __m256i p = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values)));
  const __m256i lit = _mm256_srli_epi32(_mm256_mullo_epi32(p, k), 10);
  const __m256i dark = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(255), k), 18);
  const __m256i zero = _mm256_cmpeq_epi32(p, _mm256_setzero_si256());
  return _mm256_min_epu32(_mm256_blendv_epi8(lit, dark, zero), _mm256_set1_epi32(255));
}

// Tones of `count` pixels, 16 at a time; returns the pixels done.
__attribute__((target("avx2"))) int32_t ToneRowAvx2(const uint32_t* sums, const uint8_t* values,
                                                    const uint32_t* gains, uint32_t g, uint8_t* tones,
                                                    int32_t count) {
  const __m256i gv = _mm256_set1_epi32(static_cast<int32_t>(g));
  int32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m256i a = ToneOfEight(sums + x, values + x, gains, gv);
    const __m256i b = ToneOfEight(sums + x + 8, values + x + 8, gains, gv);
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tones + x),
                     _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
  }
  return x;
}

#endif

// Whether the clamp and output tables hold what the set-up writes, so that the vector rows, which
// compute them, give the same tones.
bool TablesAsMade(const PencilSketchTables& t) {
  for (int32_t v = -256; v < 1536; ++v)
    if (t.wideClamp[v + 256] != (v < 0 ? 0 : v > 255 ? 255 : v)) return false;
  for (int32_t i = 0; i < 256; ++i)
    if (t.output[i] != i) return false;
  return true;
}

// The tones of columns [x0, x0 + count) of one row from its values (lumas or samples).
void ToneRow(const PencilSketchTables& t, uint32_t g, bool vector, int32_t x0, const uint8_t* values,
             uint8_t* tones, int32_t count) {
  int32_t i = 0;
#if defined(__x86_64__)
  if (vector) i = ToneRowAvx2(t.sums + x0, values, t.gains, g, tones, count);
#else
  (void)vector;
#endif
  for (; i < count; ++i) {
    const uint32_t m = WindowMean(g, t.sums[x0 + i]);
    tones[i] = PencilSketchTone(t, values[i], t.wideClamp[(m < 1535u ? m : 1535u) + 256]);
  }
}

// Each row: its values, chunk by chunk, toned and written by `write(y, x0, tones, count)`; then the
// sums move down one row.
template <typename RowValues, typename WriteTones>
int32_t RunPencilSketch(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* source,
                        Fill fill, Advance advance, const RowValues& values, const WriteTones& write) {
  if (r->left >= r->right || r->top >= r->bottom) return ImageEffectOk;
  const PencilSketchTables t = PencilSketchLayout(o);
  CodecMemSet(t.sums, 0, 4 * o->sourceWidth);
  const uint32_t g = WindowReciprocal(o->params[0]);
#if defined(__x86_64__)
  const bool vector = weighted_rows::kAvx2 && TablesAsMade(t);
#else
  const bool vector = false;
#endif
  fill(o, r, t.sums, source);
  uint8_t rowValues[kToneChunk], tones[kToneChunk];
  for (int32_t y = r->top; y < r->bottom; ++y) {
    for (int32_t x0 = r->left; x0 < r->right; x0 += kToneChunk) {
      const int32_t count = std::min(kToneChunk, r->right - x0);
      const uint8_t* v = values(y, x0, count, rowValues);
      ToneRow(t, g, vector, x0, v, tones, count);
      write(y, x0, tones, count);
    }
    advance(o, r, t.sums, source, y);
  }
  return ImageEffectOk;
}

}  // namespace

int32_t PencilSketch24(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->format != 0x16000777 && o->format != 0x16001777) return ImageEffectUnsupported;
  const int32_t red = (o->format & 0x1000) != 0 ? 0 : 2;
  return RunPencilSketch(
      o, r, source, FillLumaWindowSums, AdvanceLumaWindowSums24,
      [&](int32_t y, int32_t x0, int32_t count, uint8_t* buffer) {
        LumaRow24(source->plane[0][y] + x0 * 3, count, red, buffer);
        return static_cast<const uint8_t*>(buffer);
      },
      [&](int32_t y, int32_t x0, const uint8_t* tones, int32_t count) {
        SpreadGrey24(tones, count, target->plane[0][y] + x0 * 3);
      });
}

int32_t PencilSketchPlane(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                          const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return RunPencilSketch(
      o, r, source, FillWindowSums8, AdvanceWindowSums8,
      [&](int32_t y, int32_t x0, int32_t, uint8_t*) {
        return static_cast<const uint8_t*>(source->plane[0][y] + x0);
      },
      [&](int32_t y, int32_t x0, const uint8_t* tones, int32_t count) {
        std::copy(tones, tones + count, target->plane[0][y] + x0);
      });
}
