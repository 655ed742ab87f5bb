/*
 * Handles images of many pixel layouts through one view type: it works out where samples lie,
 * allocates, copies and crops images, reads and writes single pixels, and shrinks images by whole
 * steps. A planar image may start as one contiguous buffer, which KFS_ImageResolvePlanes divides
 * into plane pointers; copying and subsampling do so on local copies of the view, while the
 * single-pixel functions expect multi-plane images to be resolved already. KFS_ImageSubsample
 * picks block means where a routine fits the layouts and steps, and otherwise takes the top left
 * pixel of each block. Pixel values travel as three bytes in an int, first channel in bits 16 to
 * 23.
 */
#include "engine/skin/SkinImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LUMETRIX_SKIN_IMAGE_AVX2 1
#endif

namespace {

// Bytes per pixel step of a packed layout (k of the copy and offset rules); 0 for layouts not copied.
int32_t PackedUnit(uint32_t layout) {
  const uint32_t family = KFS_LayoutFamily(layout);
  const int32_t channels = KFS_LayoutChannels(layout);
  // Tested first, so a one-channel layout counts one sample a pixel whatever its family.
  if (channels == 1) return 1;
  if (family == KFS_FAMILY_FULL && channels == 3) return 3;
  if (family == KFS_FAMILY_RGB16) return 2;
  if (family >= 0x20000000u && family <= 0x24000000u) return 2;
  return 0;
}

bool IsTwoPlaneFamily(uint32_t family) {
  return family == KFS_FAMILY_PAIRS_UV || family == KFS_FAMILY_PAIRS_VU || family == KFS_FAMILY_PAIRS_ROW;
}

// Chroma samples of n pixels (or rows) taken in pairs: an odd last pixel (row) has a half pair (half
// block) of its own, whose sample the image holds like any other.
int64_t Halves(int64_t n) {
  // 5 pixels give 3 chroma samples, 4 give 2.
  return (n + 1) / 2;
}

// Samples in a row of a packed layout from 0x20000000 up: two a pixel in whole pairs, and in whole groups
// of eight pixels for the layout that keeps its chroma by the group.
int64_t PackedPairRowSamples(uint32_t layout, int64_t w) {
  // 9 pixels need two groups, 32 samples; in the pair layouts 5 pixels need three pairs, 12
  // samples.
  if (KFS_LayoutFamily(layout) == KFS_LayoutFamily(KFS_LAYOUT_GROUP8)) return 16 * ((w + 7) / 8);
  return 4 * Halves(w);
}

uint8_t* Row(const KFS_Image* im, int32_t plane, int32_t y) {
  // The row number is widened before the product, which could pass 32 bits in a large image.
  return im->pl.plane[plane] + static_cast<int64_t>(y) * im->pl.pitch[plane];
}
uint8_t* PackedRow(const KFS_Image* im, int32_t y) {
  return im->one.data + static_cast<int64_t>(y) * im->one.pitch;
}

// Byte offsets of Y, U, V of pixel x in a packed 4:2:2 row, by layout; false for other layouts.
bool PackedOffsets(uint32_t layout, int32_t x, int32_t* oy, int32_t* ou, int32_t* ov) {
  // Pixels 2k and 2k + 1 share one U and one V. For YUYV, x = 5 gives k = 2: Y at byte 10, U at 9,
  // V at 11.
  const int32_t k = x / 2;
  switch (layout) {
    case KFS_LAYOUT_YUYV:
      *oy = 2 * x, *ou = 4 * k + 1, *ov = 4 * k + 3;
      return true;
    case KFS_LAYOUT_UYVY:
      *oy = 2 * x + 1, *ou = 4 * k, *ov = 4 * k + 2;
      return true;
    // Sixteen bytes carry eight lumas, then four U, then four V. Pixel 11 is number 3 of group 1:
    // Y at 16 + 3 = 19, U at 24 + 1 = 25, V at 28 + 1 = 29.
    case KFS_LAYOUT_GROUP8: {
      const int32_t g = x / 8, m = x % 8;
      *oy = 16 * g + m, *ou = 16 * g + 8 + m / 2, *ov = 16 * g + 12 + m / 2;
      return true;
    }
    case KFS_LAYOUT_YYUV:
      *oy = 4 * k + (x % 2), *ou = 4 * k + 2, *ov = 4 * k + 3;
      return true;
    // The second pixel's luma comes first in memory: x = 0 reads byte 2 and x = 1 reads byte 0.
    case KFS_LAYOUT_Y1VY0U:
      *oy = 4 * k + 2 - 2 * (x % 2), *ou = 4 * k + 3, *ov = 4 * k + 1;
      return true;
    default:
      return false;
  }
}

// Addresses of the Y, U and V samples of pixel (x, y) of a planar YUV layout; false for others.
bool PlanarAddresses(const KFS_Image* im, int32_t x, int32_t y, uint8_t** py, uint8_t** pu, uint8_t** pv) {
  // The rows are taken from the plane pointers, so the image must have been resolved first.
  const int32_t k = x / 2;
  switch (im->format) {
    case KFS_LAYOUT_I444:
    case KFS_LAYOUT_I444B:
      *py = Row(im, 0, y) + x, *pu = Row(im, 1, y) + x, *pv = Row(im, 2, y) + x;
      return true;
    case KFS_LAYOUT_I422:
      *py = Row(im, 0, y) + x, *pu = Row(im, 1, y) + k, *pv = Row(im, 2, y) + k;
      return true;
    case KFS_LAYOUT_I420:
      *py = Row(im, 0, y) + x, *pu = Row(im, 1, y / 2) + k, *pv = Row(im, 2, y / 2) + k;
      return true;
    // Chroma pairs are two bytes wide, so pair k starts at byte 2k. U leads here, while V leads in
    // NV21.
    case KFS_LAYOUT_NV12:
      *py = Row(im, 0, y) + x, *pu = Row(im, 1, y / 2) + 2 * k, *pv = *pu + 1;
      return true;
    case KFS_LAYOUT_NV21:
      *py = Row(im, 0, y) + x, *pv = Row(im, 1, y / 2) + 2 * k, *pu = *pv + 1;
      return true;
    case KFS_LAYOUT_NV16:
      *py = Row(im, 0, y) + x, *pu = Row(im, 1, y) + 2 * k, *pv = *pu + 1;
      return true;
    default:
      return false;
  }
}

bool IsThreeByteLayout(uint32_t layout) {
  return layout == KFS_LAYOUT_YUV24 || layout == KFS_LAYOUT_PACKED3A || layout == KFS_LAYOUT_RGB24 ||
         layout == KFS_LAYOUT_BGR24 || layout == KFS_LAYOUT_PACKED3B;
}

// Stores the low byte of each value without clamping; the callers pass means of bytes or values
// already masked to a byte.
void PutYuv24(KFS_Image* d, int32_t x, int32_t y, int32_t yy, int32_t u, int32_t v) {
  uint8_t* p = PackedRow(d, y) + 3 * x;
  p[0] = static_cast<uint8_t>(yy);
  p[1] = static_cast<uint8_t>(u);
  p[2] = static_cast<uint8_t>(v);
}

// Point sampling of the RGB layouts through KFS_RgbToYuv.
void SubsampleRgb(const KFS_Image* s, KFS_Image* d, int32_t sx, int32_t sy, bool swapBgr) {
  // Takes the top left pixel of each sx by sy block and ignores the rest of the block.
  for (int32_t i = 0; i < d->height; ++i) {
    for (int32_t j = 0; j < d->width; ++j) {
      int32_t c = KFS_ImageGetPixel(s, j * sx, i * sy);
      // The pixel arrives in memory order with blue on top, while KFS_RgbToYuv takes red from bits
      // 16 to 23, so the outer bytes change places.
      if (swapBgr) c = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
      int32_t yuv = 0;
      KFS_RgbToYuv(c, &yuv);
      PutYuv24(d, j, i, (yuv >> 16) & 0xFF, (yuv >> 8) & 0xFF, yuv & 0xFF);
    }
  }
}

// Column sums of `rows` rows of `bytes` bytes each, `pitch` apart, into 16 bits a column: exact
// while rows <= KFS_COLUMN_SUM_MAX_ROWS (255 times that fits).
void ColumnSums16Plain(const uint8_t* first, int64_t pitch, int32_t rows, size_t bytes, uint16_t* sums) {
  // The sums start from zero here, so the caller's buffer needs no clearing. 257 rows is the most
  // that 16 bits can hold, since 255 * 257 = 65535.
  std::fill(sums, sums + bytes, uint16_t{0});
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* row = first + r * pitch;
    for (size_t b = 0; b < bytes; ++b) sums[b] = static_cast<uint16_t>(sums[b] + row[b]);
  }
}

#ifdef LUMETRIX_SKIN_IMAGE_AVX2
// The same sums 64 columns at a time held in registers down all the rows (one pass over the block's
// bytes, no sums row read and written once a row); the last columns as the plain form does them.
__attribute__((target("avx2"))) void ColumnSums16Avx2(const uint8_t* first, int64_t pitch, int32_t rows,
                                                      size_t bytes, uint16_t* sums) {
  size_t b = 0;
  // Four registers take 16 columns each. The loads are unaligned because rows may start at any
  // address.
  for (; b + 64 <= bytes; b += 64) {
    __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
    const uint8_t* p = first + b;
    for (int32_t r = 0; r < rows; ++r, p += pitch) {
      a0 = _mm256_add_epi16(a0, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
      a1 = _mm256_add_epi16(a1,
                            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))));
      a2 = _mm256_add_epi16(a2,
                            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))));
      a3 = _mm256_add_epi16(a3,
                            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48))));
    }
    __m256i* out = reinterpret_cast<__m256i*>(sums + b);
    _mm256_storeu_si256(out, a0);
    _mm256_storeu_si256(out + 1, a1);
    _mm256_storeu_si256(out + 2, a2);
    _mm256_storeu_si256(out + 3, a3);
  }
  for (; b + 16 <= bytes; b += 16) {
    __m256i a = _mm256_setzero_si256();
    const uint8_t* p = first + b;
    for (int32_t r = 0; r < rows; ++r, p += pitch)
      a = _mm256_add_epi16(a, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + b), a);
  }
  // Fewer than 16 columns are left. The plain form does them, because another full load would read
  // past the requested bytes.
  if (b < bytes) ColumnSums16Plain(first + b, pitch, rows, bytes - b, sums + b);
}
#endif

}  // namespace

void KFS_ColumnSums16(const uint8_t* first, int64_t pitch, int32_t rows, size_t bytes, uint16_t* sums,
                      bool plain) {
#ifdef LUMETRIX_SKIN_IMAGE_AVX2
  // Only the marked functions are compiled for AVX2, so the processor is asked before one is
  // called; running them without that support would stop the program. The static keeps the answer
  // for later calls.
  static const bool has = __builtin_cpu_supports("avx2");
  // The plain argument forces the scalar form even where AVX2 is present; both give the same sums.
  if (has && !plain) {
    ColumnSums16Avx2(first, pitch, rows, bytes, sums);
    return;
  }
#endif
  ColumnSums16Plain(first, pitch, rows, bytes, sums);
}

namespace {

// Block means of a packed 4:2:2 source, output pixels in pairs (an odd last column is not written).
// The layout is a constant of each instance, so that the sample offsets fold into the loops.
// Even steps: a block is whole source pairs, each giving both its lumas and its chroma once. The
// block's rows are first added byte by byte into one row of column sums (16 bits a column where the
// block is short enough, else 32), then each block takes its pairs from that row: the same sums as
// pixel by pixel.
// One output pixel from the totals of its block's four byte positions of the pairs.
template <uint32_t kLayout>
void PutBlockMean(KFS_Image* d, int32_t j, int32_t i, const uint32_t* at, int32_t n) {
  // The offsets of pixels 0 and 1 tell which of the four byte positions hold luma, U and V. A
  // block of n pixels has n lumas but n / 2 samples of each chroma, hence the doubling: in a 2 by
  // 2 block, lumas 100, 102, 104 and 106 give 412 / 4 = 103, and U samples 120 and 124 give 244 *
  // 2 / 4 = 122. Division drops the fraction.
  int32_t oy0 = 0, oy1 = 0, ou = 0, ov = 0;
  PackedOffsets(kLayout, 0, &oy0, &ou, &ov);
  PackedOffsets(kLayout, 1, &oy1, &ou, &ov);
  PutYuv24(d, j, i, static_cast<int32_t>(at[oy0] + at[oy1]) / n, static_cast<int32_t>(at[ou]) * 2 / n,
           static_cast<int32_t>(at[ov]) * 2 / n);
}

template <uint32_t kLayout, typename Sum>
void BlockMeansFromSums(const Sum* sums, KFS_Image* d, int32_t i, int32_t sx, int32_t sy) {
  const int32_t pairs = d->width / 2, groups = sx / 2;
  for (int32_t j = 0; j < 2 * pairs; ++j) {
    // A block is sx / 2 source pairs of four bytes. With sx = 4, output pixel 3 starts at sum 3 *
    // 4 * 2 = 24, which is source pixel 12.
    const Sum* g = sums + static_cast<size_t>(j) * 4 * static_cast<size_t>(groups);
    // The totals are 32 bits wide because 16-bit column sums added across a block can pass 65535.
    uint32_t at[4] = {};
    for (int32_t t = 0; t < groups; ++t, g += 4)
      for (int32_t k = 0; k < 4; ++k) at[k] += g[k];
    PutBlockMean<kLayout>(d, j, i, at, sx * sy);
  }
}

#ifdef LUMETRIX_SKIN_IMAGE_AVX2
// The same block means from 16-bit sums with AVX2: two groups of four sums a load widened to 32 bits
// and added, the halves folded into the four byte positions' totals.
template <uint32_t kLayout>
__attribute__((target("avx2"))) void BlockMeansFromSums16Avx2(const uint16_t* sums, KFS_Image* d, int32_t i,
                                                              int32_t sx, int32_t sy) {
  const int32_t pairs = d->width / 2, groups = sx / 2;
  for (int32_t j = 0; j < 2 * pairs; ++j) {
    const uint16_t* g = sums + static_cast<size_t>(j) * 4 * static_cast<size_t>(groups);
    __m256i acc = _mm256_setzero_si256();
    int32_t t = 0;
    // Both the counter and g move by two groups, so after the loop g points at the odd group if
    // there is one.
    for (; t + 2 <= groups; t += 2, g += 8)
      acc =
          _mm256_add_epi32(acc, _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g))));
    // The lower half holds the totals of the first group of each load and the upper half those of
    // the second. Byte positions line up, so one addition merges them.
    __m128i total = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    // An odd number of pairs, as with sx = 6, leaves one group. It is loaded as eight bytes only,
    // since a full load at the last block would run past the end of the sums.
    if (t < groups)
      total = _mm_add_epi32(total, _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g))));
    alignas(16) uint32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), total);
    PutBlockMean<kLayout>(d, j, i, at, sx * sy);
  }
}
#endif

template <uint32_t kLayout>
void SubsampleEvenPacked422(const KFS_Image* s, KFS_Image* d, int32_t sx, int32_t sy) {
  const int32_t pairs = d->width / 2;
  // Two bytes a source pixel, sx pixels an output pixel, two output pixels a pair.
  const size_t bytes = static_cast<size_t>(pairs) * 4 * static_cast<size_t>(sx);
  // The row limit decides the width of the sums: up to it, 16 bits a column are exact and the
  // vector code can be used.
  if (sy <= KFS_COLUMN_SUM_MAX_ROWS) {
    std::vector<uint16_t> sums(bytes);
#ifdef LUMETRIX_SKIN_IMAGE_AVX2
    static const bool has = __builtin_cpu_supports("avx2");
#endif
    // Each output row consumes sy source rows, so the source must hold at least height * sy rows
    // and width * sx pixels of the destination's size.
    for (int32_t i = 0; i < d->height; ++i) {
      KFS_ColumnSums16(PackedRow(s, i * sy), s->one.pitch, sy, bytes, sums.data(), false);
#ifdef LUMETRIX_SKIN_IMAGE_AVX2
      if (has) {
        BlockMeansFromSums16Avx2<kLayout>(sums.data(), d, i, sx, sy);
        continue;
      }
#endif
      BlockMeansFromSums<kLayout>(sums.data(), d, i, sx, sy);
    }
    return;
  }
  // Taller blocks could overflow 16 bits a column, so they are summed in 32 bits with plain loops,
  // and the same averaging template reads the wider sums.
  std::vector<uint32_t> sums(bytes);
  for (int32_t i = 0; i < d->height; ++i) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int32_t r = i * sy; r < i * sy + sy; ++r) {
      const uint8_t* row = PackedRow(s, r);
      for (size_t b = 0; b < bytes; ++b) sums[b] += row[b];
    }
    BlockMeansFromSums<kLayout>(sums.data(), d, i, sx, sy);
  }
}

template <uint32_t kLayout>
void SubsamplePacked422Of(const KFS_Image* s, KFS_Image* d, int32_t sx, int32_t sy) {
  // With an odd step every second block would begin in the middle of a source pair, so whole pairs
  // can't be taken from the column sums and the blocks are read pixel by pixel.
  if ((sx & 1) == 0) {
    SubsampleEvenPacked422<kLayout>(s, d, sx, sy);
    return;
  }
  const int32_t pairs = d->width / 2;
  for (int32_t i = 0; i < d->height; ++i) {
    for (int32_t p = 0; p < pairs; ++p) {
      // Without horizontal shrinking, source and output pairs match one to one, so the chroma is
      // summed once and written to both pixels.
      if (sx == 1) {
        // Both pixels of a source pair: own luma means over sy rows, shared chroma means.
        int32_t y0 = 0, y1 = 0, u = 0, v = 0;
        for (int32_t r = i * sy; r < i * sy + sy; ++r) {
          const uint8_t* row = PackedRow(s, r);
          int32_t oy = 0, ou = 0, ov = 0;
          PackedOffsets(kLayout, 2 * p, &oy, &ou, &ov);
          y0 += row[oy], u += row[ou], v += row[ov];
          PackedOffsets(kLayout, 2 * p + 1, &oy, &ou, &ov);
          y1 += row[oy];
        }
        PutYuv24(d, 2 * p, i, y0 / sy, u / sy, v / sy);
        PutYuv24(d, 2 * p + 1, i, y1 / sy, u / sy, v / sy);
        continue;
      }
      for (int32_t q = 0; q < 2; ++q) {
        const int32_t j = 2 * p + q, x0 = j * sx;
        int32_t ys = 0, us = 0, vs = 0;
        for (int32_t r = i * sy; r < i * sy + sy; ++r) {
          const uint8_t* row = PackedRow(s, r);
          for (int32_t x = x0; x < x0 + sx; ++x) {
            int32_t oy = 0, ou = 0, ov = 0;
            PackedOffsets(kLayout, x, &oy, &ou, &ov);
            ys += row[oy];
            if (((x - x0) & 1) == 0) us += row[ou], vs += row[ov];
          }
        }
        const int32_t n = sx * sy;
        PutYuv24(d, j, i, ys / n, us * 2 / n, vs * 2 / n);
      }
    }
  }
}

void SubsamplePacked422(const KFS_Image* s, KFS_Image* d, int32_t sx, int32_t sy) {
  // Turns the runtime layout into a template constant. The column sum code relies on a pattern
  // that repeats every four bytes, which these three layouts have.
  switch (s->format) {
    case KFS_LAYOUT_YUYV:
      SubsamplePacked422Of<KFS_LAYOUT_YUYV>(s, d, sx, sy);
      return;
    case KFS_LAYOUT_UYVY:
      SubsamplePacked422Of<KFS_LAYOUT_UYVY>(s, d, sx, sy);
      return;
    case KFS_LAYOUT_Y1VY0U:
      SubsamplePacked422Of<KFS_LAYOUT_Y1VY0U>(s, d, sx, sy);
      return;
    default:
      return;  // the callers pass only these
  }
}

// Y0 U Y1 V into Y0 U Y1 V: each output pair from two neighbouring blocks.
void SubsampleYuyvToYuyv(const KFS_Image* s, KFS_Image* d, int32_t sx, int32_t sy) {
  const int32_t pairs = d->width / 2, n = sx * sy;
  for (int32_t i = 0; i < d->height; ++i) {
    uint8_t* out = PackedRow(d, i);
    for (int32_t p = 0; p < pairs; ++p) {
      // cn counts the chroma samples really added, which keeps the mean right for odd steps. With
      // sx = 3 and sy = 1 the first pair takes chroma at x = 0, 2, 3 and 5, so cn is 4 and the
      // source pair of pixels 2 and 3 counts twice.
      int32_t ys[2] = {0, 0}, us = 0, vs = 0, cn = 0;
      for (int32_t q = 0; q < 2; ++q) {
        const int32_t x0 = (2 * p + q) * sx;
        for (int32_t r = i * sy; r < i * sy + sy; ++r) {
          const uint8_t* row = PackedRow(s, r);
          for (int32_t x = x0; x < x0 + sx; ++x) {
            ys[q] += row[2 * x];
            if (((x - x0) & 1) == 0) us += row[4 * (x / 2) + 1], vs += row[4 * (x / 2) + 3], ++cn;
          }
        }
      }
      // U and V over the chroma samples of both blocks.
      out[4 * p] = static_cast<uint8_t>(ys[0] / n);
      out[4 * p + 2] = static_cast<uint8_t>(ys[1] / n);
      out[4 * p + 1] = static_cast<uint8_t>(us / cn);
      out[4 * p + 3] = static_cast<uint8_t>(vs / cn);
    }
  }
}

// Block means of the planar and two-plane layouts (even steps).
void SubsamplePlanar(const KFS_Image* s, KFS_Image* d, int32_t sx, int32_t sy) {
  // In these layouts a chroma row serves two luma rows; in the others handled here each luma row
  // has its own.
  const bool halfHeight =
      s->format == KFS_LAYOUT_I420 || s->format == KFS_LAYOUT_NV12 || s->format == KFS_LAYOUT_NV21;
  const int32_t n = sx * sy;
  for (int32_t i = 0; i < d->height; ++i) {
    for (int32_t j = 0; j < d->width; ++j) {
      const int32_t x0 = j * sx, y0 = i * sy;
      int32_t ys = 0, us = 0, vs = 0;
      for (int32_t r = y0; r < y0 + sy; ++r) {
        const uint8_t* row = Row(s, 0, r);
        for (int32_t x = x0; x < x0 + sx; ++x) ys += row[x];
        // y0 is even because sy is even, so skipping the odd rows reads each chroma row of the
        // block once instead of twice.
        if (halfHeight && ((r - y0) & 1)) continue;
        for (int32_t x = x0; x < x0 + sx; x += 2) {
          uint8_t *py, *pu, *pv;
          PlanarAddresses(s, x, r, &py, &pu, &pv);
          us += *pu, vs += *pv;
        }
      }
      // Brings the smaller number of chroma samples up to n. A 4 by 4 block of I420 has 16 lumas
      // and 4 U samples: a U sum of 480 gives 480 * 4 / 16 = 120.
      const int32_t f = halfHeight ? 4 : 2;
      PutYuv24(d, j, i, ys / n, us * f / n, vs * f / n);
    }
  }
}

void SubsampleGeneric(const KFS_Image* s, KFS_Image* d, int32_t sx, int32_t sy) {
  // One pixel stands for each block, and its three bytes pass to the destination layout as they
  // are, with no colour conversion.
  for (int32_t i = 0; i < d->height; ++i)
    for (int32_t j = 0; j < d->width; ++j) KFS_ImageSetPixel(d, j, i, KFS_ImageGetPixel(s, j * sx, i * sy));
}

}  // namespace

uint32_t KFS_LayoutOfFormat(uint32_t format) {
  // The position in the table is the format number, so the order of the entries must not change.
  // Values from 16 up are taken as layouts already and returned as given.
  static const uint32_t kLayouts[16] = {
      KFS_LAYOUT_Y8,    KFS_LAYOUT_Y1VY0U, KFS_LAYOUT_YUYV,  KFS_LAYOUT_NV12,
      KFS_LAYOUT_NV21,  KFS_LAYOUT_I420,   KFS_LAYOUT_I422,  KFS_LAYOUT_YYUV,
      KFS_LAYOUT_UYVY,  KFS_LAYOUT_NV16,   KFS_LAYOUT_I444,  11u,
      KFS_LAYOUT_YUV24, KFS_LAYOUT_GROUP8, KFS_LAYOUT_BGR24, KFS_LAYOUT_RGB24};
  return format < 16 ? kLayouts[format] : format;
}

KFS_Image* KFS_ImageToLayout(KFS_Image* out, const KFS_Image* in) {
  *out = *in;
  // Only the view is copied; both images point at the same pixels afterwards.
  out->format = KFS_LayoutOfFormat(in->format);
  return out;
}

int32_t KFS_ImageResolvePlanes(KFS_Image* im) {
  // An image with plane 0 set is left as it is, so a second call does no harm and caller-supplied
  // planes keep their own pitches.
  if (!KFS_LayoutIsPlanar(im->format) || im->pl.plane[0] != nullptr) return 0;
  uint8_t* data = im->one.data;
  const int32_t pitch = im->one.pitch;
  const int64_t w = im->width, h = im->height, bps = KFS_LayoutBps(im->format);
  const uint32_t family = KFS_LayoutFamily(im->format);
  if (KFS_LayoutChannels(im->format) == 1) {
    im->pl.plane[0] = data;
    im->pl.pitch[0] = pitch;
    return 0;
  }
  // The three-plane layouts take their pitches from the width and not from the buffer's pitch, so
  // width must still be that of the full image. For 640 by 480 I420 at one byte a sample, plane 1
  // starts at 640 * 480 = 307200 and plane 2 at 307200 + 320 * 240 = 384000.
  const int32_t full = Align4(static_cast<int32_t>(w)), half = Align4(static_cast<int32_t>(Halves(w)));
  uint8_t* p0 = data;
  switch (family) {
    case KFS_FAMILY_FULL:
      im->pl.plane[0] = p0, im->pl.plane[1] = p0 + full * bps * h,
      im->pl.plane[2] = im->pl.plane[1] + full * bps * h;
      im->pl.pitch[0] = full, im->pl.pitch[1] = full, im->pl.pitch[2] = full;
      break;
    case KFS_FAMILY_HALF_W:
      im->pl.plane[0] = p0, im->pl.plane[1] = p0 + full * bps * h,
      im->pl.plane[2] = im->pl.plane[1] + half * bps * h;
      im->pl.pitch[0] = full, im->pl.pitch[1] = half, im->pl.pitch[2] = half;
      break;
    case KFS_FAMILY_HALF_WH:
      im->pl.plane[0] = p0, im->pl.plane[1] = p0 + full * bps * h,
      im->pl.plane[2] = im->pl.plane[1] + half * bps * Halves(h);
      im->pl.pitch[0] = full, im->pl.pitch[1] = half, im->pl.pitch[2] = half;
      break;
    case KFS_FAMILY_PAIRS_UV:
    case KFS_FAMILY_PAIRS_VU:
    case KFS_FAMILY_PAIRS_ROW:
      // Interleaved chroma rows are as long as luma rows, so both planes use the buffer's pitch
      // and the second starts after h rows. Plane 2 has no use here.
      im->pl.plane[0] = p0, im->pl.plane[1] = p0 + bps * h * pitch;
      im->pl.pitch[0] = pitch, im->pl.pitch[1] = pitch;
      im->pl.pitch[2] = 0, im->pl.pitch[3] = 0;
      break;
    default:
      return KFS_ERR_LAYOUT;
  }
  return 0;
}

int32_t KFS_ImageAlloc(MemMgr* mgr, KFS_Image* im, uint32_t layout, int32_t width, int32_t height) {
  im->width = width;
  im->height = height;
  im->format = layout;
  // Cleared plane pointers mark the image as unresolved, so that KFS_ImageResolvePlanes later
  // works them out from the new buffer.
  std::memset(&im->pl, 0, sizeof(im->pl));
  const int64_t w = width, h = height, bps = KFS_LayoutBps(layout);
  const int32_t n = KFS_LayoutChannels(layout);
  const uint32_t family = KFS_LayoutFamily(layout);
  int64_t size = 0;
  int32_t pitch = 0;
  if (KFS_LayoutIsPlanar(layout)) {
    pitch = Align4(width);
    size = h * pitch;
    // Size and number of the planes after the first, starting from full-size planes and reduced by
    // family below.
    int64_t cw = w, ch = h, planes = n;
    if (layout >= 0x20000000u && layout <= 0x3FFFFFFFu) {
      cw = Halves(w);
    } else if (family == KFS_FAMILY_HALF_WH) {
      cw = Halves(w), ch = Halves(h);
    } else if (family == KFS_FAMILY_PAIRS_UV || family == KFS_FAMILY_PAIRS_VU) {
      // The two chromas share one plane of full row length and half the rows, rounded up.
      ch = Halves(h), planes = 2;
    } else if (family != KFS_FAMILY_FULL) {
      return KFS_ERR_LAYOUT;
    }
    // For 640 by 480 I420 this adds 2 * 240 * 320 to 307200, which makes 460800 bytes.
    for (int64_t p = 1; p < planes; ++p) size += ch * Align4(static_cast<int32_t>(cw));
  } else if (family == KFS_FAMILY_FULL) {
    pitch = Align4(width * n);
    size = h * pitch * bps;
  } else if (family == KFS_FAMILY_RGB16) {
    pitch = Align4(2 * width);
    size = h * pitch;
  } else if (family >= 0x20000000u && family <= 0x24000000u) {
    // Rows are sized in whole pairs or groups, so the last pixel of an odd width has room for its
    // chroma.
    pitch = Align4(static_cast<int32_t>(PackedPairRowSamples(layout, w)));
    size = h * pitch * bps;
  } else {
    return KFS_ERR_LAYOUT;
  }
  // Sizes are computed in 64 bits and checked here, because MemAlloc takes 32. An empty or
  // negative dimension is refused with the same code.
  if (size <= 0 || size > 0xFFFFFFFFll) return KFS_ERR_MEMORY;
  uint8_t* data = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(size)));
  if (!data) return KFS_ERR_MEMORY;
  im->one.pitch = pitch;
  im->one.data = data;
  return 0;
}

// The pointer must still be the start of the allocation, so an image moved by KFS_ImageOffset
// can't be released through the moved view.
void KFS_ImageFree(MemMgr* mgr, KFS_Image* im) {
  if (!im) return;
  // A planar image that was resolved in place holds its buffer in plane 0.
  uint8_t*& p = (KFS_LayoutIsPlanar(im->format) && im->pl.plane[0]) ? im->pl.plane[0] : im->one.data;
  if (p) MemFree(mgr, p);
  // p refers to the field itself, so clearing it makes a second call do nothing.
  p = nullptr;
}

int32_t KFS_ImageCopy(const KFS_Image* source, KFS_Image* destination) {
  if (source == destination) return 0;
  if (source->format != destination->format) return KFS_ERR_LAYOUT;
  // Planes are resolved on local copies, which leaves both callers' views unchanged. The source's
  // width and height set the amount copied, so the destination must be at least as large.
  KFS_Image s = *source, d = *destination;
  int32_t rc = KFS_ImageResolvePlanes(&s);
  if (rc == 0) rc = KFS_ImageResolvePlanes(&d);
  if (rc) return rc;
  const uint32_t layout = s.format, family = KFS_LayoutFamily(layout);
  const int32_t bps = KFS_LayoutBps(layout), w = s.width, h = s.height;
  if (KFS_LayoutIsPlanar(layout)) {
    MemCopyRect(d.pl.plane[0], d.pl.pitch[0], s.pl.plane[0], s.pl.pitch[0], bps * w, h);
    const int32_t n = KFS_LayoutChannels(layout);
    const int32_t last = IsTwoPlaneFamily(family) ? 1 : n - 1;
    // Chroma samples a row and rows: two-plane rows hold U V pairs, whole ones for an odd width too.
    int32_t cw = w;
    if (family == KFS_FAMILY_HALF_W || family == KFS_FAMILY_HALF_WH) cw = static_cast<int32_t>(Halves(w));
    // For 5 pixels a row holds three U V pairs, so 6 samples are copied and not 5.
    if (IsTwoPlaneFamily(family)) cw = static_cast<int32_t>(2 * Halves(w));
    // Families not named here keep one chroma row for each luma row.
    const int32_t ch =
        (family == KFS_FAMILY_HALF_WH || family == KFS_FAMILY_PAIRS_UV || family == KFS_FAMILY_PAIRS_VU)
            ? static_cast<int32_t>(Halves(h))
            : h;
    for (int32_t p = 1; p <= last; ++p)
      MemCopyRect(d.pl.plane[p], d.pl.pitch[p] * bps, s.pl.plane[p], s.pl.pitch[p] * bps, bps * cw, ch);
    return 0;
  }
  const int32_t k = PackedUnit(layout);
  if (k == 0) return KFS_ERR_LAYOUT;
  // The 4:2:2 layouts copy whole pairs or groups: a row of 5 pixels in pairs is 12 samples, where
  // 2 a pixel would give 10 and lose the end of the last pair.
  const int64_t samples =
      (k == 2 && family >= 0x20000000u) ? PackedPairRowSamples(layout, w) : static_cast<int64_t>(w) * k;
  MemCopyRect(d.one.data, d.one.pitch, s.one.data, s.one.pitch, static_cast<int32_t>(bps * samples), h);
  return 0;
}

// Moves the view's origin to (x, y) without changing width or height, which remain the caller's
// task. Where chroma is shared, x has to be even, and a multiple of eight in the grouped layout,
// or the new origin falls inside a pair or group. Where chroma has half the rows, y has to be
// even.
int32_t KFS_ImageOffset(KFS_Image* im, int32_t x, int32_t y) {
  const uint32_t layout = im->format, family = KFS_LayoutFamily(layout);
  const int64_t bps = KFS_LayoutBps(layout);
  // An unresolved luma image needs only its data pointer moved and stays unresolved.
  if (layout == KFS_LAYOUT_Y8 && im->pl.plane[0] == nullptr) {
    im->one.data += x + static_cast<int64_t>(y) * im->one.pitch;
    return 0;
  }
  if (!KFS_LayoutIsPlanar(layout)) {
    im->one.data +=
        bps * (PackedUnit(layout) * static_cast<int64_t>(x) + static_cast<int64_t>(y) * im->one.pitch);
    return 0;
  }
  // This resolves the caller's view itself. It has to happen before the caller reduces the width,
  // since plane pitches may be derived from it.
  const int32_t rc = KFS_ImageResolvePlanes(im);
  if (rc) return rc;
  im->pl.plane[0] += bps * (x + static_cast<int64_t>(y) * im->pl.pitch[0]);
  // For interleaved chroma x stays whole: 6 pixels to the right are 3 pairs, which is 6 samples.
  // Only separate chroma planes of half width halve it.
  int32_t cx = x, cy = y;
  if (family == KFS_FAMILY_HALF_W) cx = x / 2;
  if (family == KFS_FAMILY_HALF_WH) cx = x / 2, cy = y / 2;
  if (family == KFS_FAMILY_PAIRS_UV || family == KFS_FAMILY_PAIRS_VU) cy = y / 2;
  const int32_t last = IsTwoPlaneFamily(family) ? 1 : KFS_LayoutChannels(layout) - 1;
  for (int32_t p = 1; p <= last; ++p)
    im->pl.plane[p] += bps * (cx + static_cast<int64_t>(cy) * im->pl.pitch[p]);
  return 0;
}

// Makes no bounds check, so x and y must lie inside the image. The bytes come back as stored: YUV
// for the YUV layouts, memory order for the three-byte ones.
int32_t KFS_ImageGetPixel(const KFS_Image* im, int32_t x, int32_t y) {
  const uint32_t layout = im->format;
  int32_t oy = 0, ou = 0, ov = 0;
  if (PackedOffsets(layout, x, &oy, &ou, &ov)) {
    const uint8_t* row = PackedRow(im, y);
    return (row[oy] << 16) | (row[ou] << 8) | row[ov];
  }
  uint8_t *py, *pu, *pv;
  if (PlanarAddresses(im, x, y, &py, &pu, &pv)) return (*py << 16) | (*pu << 8) | *pv;
  if (layout == KFS_LAYOUT_Y8) {
    const uint8_t* base = im->pl.plane[0] ? im->pl.plane[0] : im->one.data;
    return base[x + static_cast<int64_t>(y) * im->one.pitch] << 16;
  }
  if (IsThreeByteLayout(layout)) {
    const uint8_t* p = PackedRow(im, y) + 3 * x;
    return (p[0] << 16) | (p[1] << 8) | p[2];
  }
  if (layout == KFS_LAYOUT_RGB565) {
    const uint8_t* p = PackedRow(im, y) + 2 * x;
    const int32_t v = p[0] | (p[1] << 8);
    // Each field moves to the top of its byte and the low bits stay zero, so full red 31 reads as
    // 248 and full green 63 as 252.
    return ((v >> 11) << 19) | (((v >> 5) & 63) << 10) | ((v & 31) << 3);
  }
  // A layout not handled above reads as 0, which can't be told from a pixel whose channels are all
  // zero.
  return 0;
}

void KFS_ImageSampleGrid(const KFS_Image* im, int32_t step, int32_t width, int32_t height, int32_t* colours) {
  if (im->format == KFS_LAYOUT_YUYV || im->format == KFS_LAYOUT_UYVY) {
    // Packed pairs: the offsets of pixel x * step from its row's start, worked out once for the grid.
    std::vector<int32_t> oy(static_cast<size_t>(width)), ou(oy.size()), ov(oy.size());
    // The column offsets are the same in each row, so one pass serves the whole grid. With step 4,
    // grid column 3 is pixel 12, and in YUYV its Y, U and V lie at bytes 24, 25 and 27.
    for (int32_t x = 0; x < width; ++x) PackedOffsets(im->format, x * step, &oy[x], &ou[x], &ov[x]);
    // The output is row by row without gaps, width entries to a row.
    for (int32_t y = 0; y < height; ++y, colours += width) {
      const uint8_t* row = PackedRow(im, y * step);
      for (int32_t x = 0; x < width; ++x) colours[x] = (row[oy[x]] << 16) | (row[ou[x]] << 8) | row[ov[x]];
    }
    return;
  }
  for (int32_t y = 0; y < height; ++y, colours += width)
    for (int32_t x = 0; x < width; ++x) colours[x] = KFS_ImageGetPixel(im, x * step, y * step);
}

void KFS_ImageSetPixel(const KFS_Image* im, int32_t x, int32_t y, int32_t c) {
  const uint32_t layout = im->format;
  const uint8_t cy = static_cast<uint8_t>(c >> 16), cu = static_cast<uint8_t>(c >> 8),
                cv = static_cast<uint8_t>(c);
  int32_t oy = 0, ou = 0, ov = 0;
  // YYUV can be read by KFS_ImageGetPixel but is not written here: it falls through the branches
  // and the image stays unchanged.
  if (layout != KFS_LAYOUT_YYUV && PackedOffsets(layout, x, &oy, &ou, &ov)) {
    uint8_t* row = PackedRow(im, y);
    // The chroma bytes belong to the neighbouring pixel of the pair too, so writing one pixel also
    // recolours the other.
    row[oy] = cy, row[ou] = cu, row[ov] = cv;
    return;
  }
  uint8_t *py, *pu, *pv;
  if (PlanarAddresses(im, x, y, &py, &pu, &pv)) {
    *py = cy, *pu = cu, *pv = cv;
    return;
  }
  if (layout == KFS_LAYOUT_Y8) {
    uint8_t* base = im->pl.plane[0] ? im->pl.plane[0] : im->one.data;
    base[x + static_cast<int64_t>(y) * im->one.pitch] = cy;
    return;
  }
  if (IsThreeByteLayout(layout)) {
    uint8_t* p = PackedRow(im, y) + 3 * x;
    p[0] = cy, p[1] = cu, p[2] = cv;
    return;
  }
  if (layout == KFS_LAYOUT_RGB565) {
    uint8_t* p = PackedRow(im, y) + 2 * x;
    // Keeps the top 5, 6 and 5 bits, low byte first. A value read by KFS_ImageGetPixel from this
    // layout is therefore written back exactly.
    const int32_t v = ((c >> 19) << 11) | (((c >> 10) & 63) << 5) | ((c >> 3) & 31);
    p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
  }
}

// The destination's size decides how many blocks are read, so the source must cover width * sx by
// height * sy pixels.
void KFS_ImageSubsample(const KFS_Image* source, KFS_Image* destination, int32_t sx, int32_t sy) {
  KFS_Image s = *source;
  // A step of zero or less, or planes that can't be resolved, leaves the destination untouched.
  if (KFS_ImageResolvePlanes(&s) != 0 || sx <= 0 || sy <= 0) return;
  KFS_Image* d = destination;
  if (s.format == KFS_LAYOUT_YUYV && d->format == KFS_LAYOUT_YUYV) {
    if (sx == 1 && sy == 1) {
      KFS_Image part = *d;
      part.width = d->width, part.height = d->height;
      KFS_Image src = s;
      // KFS_ImageCopy goes by the source's size, so the local source view is cut to the
      // destination's size to keep the copy inside it.
      src.width = d->width, src.height = d->height;
      KFS_ImageCopy(&src, &part);
      return;
    }
    SubsampleYuyvToYuyv(&s, d, sx, sy);
    return;
  }
  // Block means are written only as YUV24. Other destinations get one pixel a block, except for
  // the YUYV pair handled above.
  if (d->format != KFS_LAYOUT_YUV24) {
    SubsampleGeneric(&s, d, sx, sy);
    return;
  }
  switch (s.format) {
    case KFS_LAYOUT_BGR24:
      SubsampleRgb(&s, d, sx, sy, true);
      return;
    case KFS_LAYOUT_RGB24:
    case KFS_LAYOUT_RGB565:
      SubsampleRgb(&s, d, sx, sy, false);
      return;
    case KFS_LAYOUT_UYVY:
    case KFS_LAYOUT_Y1VY0U:
    case KFS_LAYOUT_YUYV:
      SubsamplePacked422(&s, d, sx, sy);
      return;
    case KFS_LAYOUT_NV12:
    case KFS_LAYOUT_NV21:
    case KFS_LAYOUT_I420:
    case KFS_LAYOUT_NV16:
    case KFS_LAYOUT_I422:
      // With an odd step, block borders would fall between pixels that share chroma, and the
      // planar means count on whole chroma samples. Such steps leave the switch and are point
      // sampled.
      if ((sx & 1) == 0 && (sy & 1) == 0) {
        SubsamplePlanar(&s, d, sx, sy);
        return;
      }
      break;
    default:
      break;
  }
  SubsampleGeneric(&s, d, sx, sy);
}

void KFS_RgbToYuv(int32_t rgb, int32_t* yuv) {
  const int32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // The weights are 0.299, 0.587 and 0.114 times 32768, so s is luma with 15 fraction bits, and
  // adding 16384 before the shift rounds to nearest.
  const int32_t s = 9798 * r + 19235 * g + 3736 * b;
  const int32_t y = (s + 16384) >> 15;
  // s >> 8 is luma times 128, and 2366976 is 18492 * 128, so the difference is a scaled blue minus
  // luma that still fits 32 bits. Grey 200 gives 25600 for s >> 8, both products are 473395200,
  // and U is 128.
  const int32_t u = KFS_Clamp255(((((b * 2366976 - (s >> 8) * 18492) >> 7) + 16384) >> 15) + 128);
  // The clamp is needed: pure red 255 works out as 128 + 128 = 256 before it.
  const int32_t v = KFS_Clamp255(((((r * 2991616 - (s >> 8) * 23372) >> 7) + 16384) >> 15) + 128);
  *yuv = (KFS_Clamp255(y) << 16) | (u << 8) | v;
}

void KFS_YuvToRgb(int32_t yuv, int32_t* rgb) {
  const int32_t y = (yuv >> 16) & 0xFF, u = (yuv >> 8) & 0xFF, v = yuv & 0xFF;
  // The constant joins the chroma offset and the rounding: 45941 * 128 - 16384 = 5864064. The
  // other two channels do the same, so Y = 100 with U = V = 128 gives 100 in all three. Strong
  // colours can leave 0 to 255, hence the clamps.
  const int32_t r = KFS_Clamp255((32768 * y + 45941 * v - 5864064) >> 15);
  const int32_t g = KFS_Clamp255((32768 * y - 11277 * u - 23401 * v + 4455168) >> 15);
  const int32_t b = KFS_Clamp255((32768 * y + 58065 * u - 7415936) >> 15);
  *rgb = (r << 16) | (g << 8) | b;
}
