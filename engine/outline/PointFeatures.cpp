/*
 * Turns a key sheet into gray level images and scores point classifiers on them. The sheet is
 * converted to gray, sampled through a similarity transform into a level image, and summed into
 * integral images, from which a box feature costs a few reads. A classifier scales each learner's
 * feature by the window's inverse standard deviation, maps it to a bin and adds that bin's score.
 * The single-window, grouped and AVX2 forms must give identical scores, so a change to the feature
 * splits or the binning has to be made in all of them. The integral images must be rebuilt
 * whenever their level image changes.
 */
#include "engine/outline/PointFeatures.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/outline/KeySheet.h"
#include "engine/outline/ShapeAlign.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The target attribute and __builtin_cpu_supports belong to GCC and Clang. They let the AVX2 code
// be built without raising the whole program's instruction set; HasAvx2 decides at run time
// whether it is used.
#define LINETH_SCORES_AVX2 1
#endif

namespace {

// 1.0 in 16.16 fixed point, the format of sample positions and weights.
constexpr int64_t kOne16 = 65536;

// Rectangle sum R(x1, y1, x2, y2) in wrapping 32-bit arithmetic.
inline uint32_t Rect(const Lineth_IntegralImage* I, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // x2 and y2 are exclusive. Single entries may wrap, but the result is right whenever the
  // rectangle's own sum fits 32 bits, as addition and subtraction modulo 2^32 cancel.
  return I->rows[y2][x2] - I->rows[y2][x1] - I->rows[y1][x2] + I->rows[y1][x1];
}

// The box's feature at the windows (x + j, y), j < kCount, as Lineth_BoxFeature gives each.
template <int32_t kCount>
inline void BoxFeatures(const Lineth_IntegralImage* I, const Lineth_FeatureBox* box, int32_t x, int32_t y,
                        uint32_t* v) {
  // The box is relative to the window's top left corner. Window j shifts only the x coordinates,
  // so the kCount windows read neighbouring entries of the same rows.
  const int32_t bx = x + box->x, by = y + box->y, bw = box->width, bh = box->height;
  switch (box->type) {
    case LINETH_FEATURE_HALVES_X: {
      // Left half minus right half. An odd width gives the right part the extra column: 5 splits
      // into 2 and 3.
      const int32_t m = bx + (bw >> 1);
      for (int32_t j = 0; j < kCount; ++j)
        v[j] = Rect(I, bx + j, by, m + j, by + bh) - Rect(I, m + j, by, bx + bw + j, by + bh);
      break;
    }
    case LINETH_FEATURE_HALVES_Y: {
      const int32_t m = by + (bh >> 1);
      for (int32_t j = 0; j < kCount; ++j)
        v[j] = Rect(I, bx + j, by, bx + bw + j, m) - Rect(I, bx + j, m, bx + bw + j, by + bh);
      break;
    }
    case LINETH_FEATURE_THIRDS_X: {
      // 1365 / 4096 is slightly below a third, and the shifts round down: width 7 splits at 2 and
      // 4, width 6 at 1 and 3. Exact thirds would move the split and so change the scores; the
      // other two feature functions use the same expressions.
      const int32_t t1 = bx + ((bw * 1365) >> 12), t2 = bx + ((bw * 1365) >> 11);
      for (int32_t j = 0; j < kCount; ++j)
        v[j] = Rect(I, bx + j, by, t1 + j, by + bh) - Rect(I, t1 + j, by, t2 + j, by + bh) +
               Rect(I, t2 + j, by, bx + bw + j, by + bh);
      break;
    }
    case LINETH_FEATURE_QUARTERS: {
      // The top left and bottom right quarters count positive, the other two negative.
      const int32_t mx = bx + (bw >> 1), my = by + (bh >> 1);
      for (int32_t j = 0; j < kCount; ++j)
        v[j] = Rect(I, bx + j, by, mx + j, my) + Rect(I, mx + j, my, bx + bw + j, by + bh) -
               Rect(I, mx + j, by, bx + bw + j, my) - Rect(I, bx + j, my, mx + j, by + bh);
      break;
    }
    default:
      for (int32_t j = 0; j < kCount; ++j) v[j] = 0;
  }
}

// The learner's bin for the feature v times the window's norm n.
inline int32_t Bin(const Lineth_WeakLearner* l, uint32_t feature, int32_t n, int32_t lastBin) {
  // 32-bit products that wrap, as the trained bounds expect.
  const int32_t v = static_cast<int32_t>(feature * static_cast<uint32_t>(n));
  // Values at or beyond the bounds take the end bins. The lower bound is tested first, an order
  // that Bins8 keeps.
  if (v <= l->lower) return 0;
  if (v >= l->upper) return lastBin;
  // Needs 64 bits, as v - lower alone can exceed int32. The scale is bins per unit times 2^26: a
  // scale of 2^20 makes a bin 64 units wide, so a value 200 above lower falls in bin 200 / 64 = 3.
  // The clamp keeps the index inside the table.
  const int64_t p = (static_cast<int64_t>(v) - l->lower) * l->scale;
  return static_cast<int32_t>(std::clamp<int64_t>(p >> 26, 0, lastBin));
}

int32_t WindowNormFixed(const Lineth_IntegralImage* sum, const Lineth_IntegralImage* squares, int32_t x,
                        int32_t y, int32_t w, int32_t h) {
  // The norm as 16.16 fixed point: a standard deviation of 20 gives about 0.05, stored as about
  // 3,277. Very large norms saturate instead of overflowing the conversion.
  return Lineth_SaturateToInt(static_cast<double>(Lineth_WindowNorm(sum, squares, x, y, w, h) * 65536.0f));
}

}  // namespace

int32_t Lineth_SaturateToInt(double v) {
  // Only NaN differs from itself. Converting NaN or an out-of-range double to int32_t is undefined
  // in C++, so these cases are settled before the cast, which truncates: 2.9 gives 2.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

float Lineth_FastReciprocal(float x) {
  // Subtracting the bit pattern negates the exponent for a first guess, and one Newton step
  // refines it. Powers of two come out exact; 3 gives the guess 0.375 and the result 0.328125. For
  // positive normal x the result is up to 1/64 low, and an exact division would give other norms
  // and so other bins.
  const float y = std::bit_cast<float>(0x7F000000u - std::bit_cast<uint32_t>(x));
  return y * (2.0f - y * x);
}

float Lineth_FastRsqrt(float x) {
  // Halving and negating the exponent through the bits gives a guess for 1 / sqrt(x), and one
  // Newton step brings it within about 0.2 percent. x must be positive; Lineth_WindowNorm keeps 0
  // away.
  const int32_t bits = std::bit_cast<int32_t>(x);
  const float y = std::bit_cast<float>(static_cast<uint32_t>(0x5F375A86 - (bits >> 1)));
  return y * (1.5f - 0.5f * x * y * y);
}

int32_t Lineth_SheetToGray(const uint8_t* pixels, uint32_t format, int32_t width, int32_t height,
                           int32_t pitch, Lineth_GrayImage* out) {
  // Returns 1 for an unsupported format and leaves out untouched.
  if (format != LINETH_FMT_YUYV && format != LINETH_FMT_BGR24 && format != LINETH_FMT_GRAY8) return 1;
  // Only the area common to both images is written; other pixels of out keep their values.
  const int32_t w = std::min(width, out->width), h = std::min(height, out->height);
  for (int32_t i = 0; i < h; ++i) {
    // The product is formed in ptrdiff_t so that a large sheet cannot overflow 32 bits.
    const uint8_t* s = pixels + static_cast<ptrdiff_t>(i) * pitch;
    uint8_t* d = out->rows[i];
    if (format == LINETH_FMT_YUYV) {
      // YUYV has a luma byte at each even offset, with the chroma bytes between them.
      for (int32_t j = 0; j < w; ++j) d[j] = s[2 * j];
    } else if (format == LINETH_FMT_BGR24) {
      // The weights for blue, green and red add up to 1,024, so the shift by 10 maps white, 255 in
      // each channel, to 255 again.
      for (int32_t j = 0; j < w; ++j)
        d[j] = static_cast<uint8_t>((117 * s[3 * j] + 601 * s[3 * j + 1] + 306 * s[3 * j + 2]) >> 10);
    } else {
      memcpy(d, s, static_cast<size_t>(w));
    }
  }
  return 0;
}

uint8_t Lineth_BilinearSample(const Lineth_GrayImage* image, int64_t x16, int64_t y16, int32_t wx,
                              int32_t wy) {
  // Sampling reads column j + 1 and row i + 1, so the last column and row cannot start a sample:
  // with width 200, x must stay below 199.0. Positions outside give black.
  if (x16 < 0 || x16 >= (static_cast<int64_t>(image->width) << 16) - kOne16 || y16 < 0 ||
      y16 >= (static_cast<int64_t>(image->height) << 16) - kOne16)
    return 0;
  const int64_t i = y16 >> 16, j = x16 >> 16;
  const uint8_t* r0 = image->rows[i];
  const uint8_t* r1 = image->rows[i + 1];
  // The two 16-bit weights leave 32 fraction bits to shift out. Each row's share is cut down
  // separately, so with both weights at one half an even area of 255 gives 127 + 127 = 254;
  // joining the two shifts would change pixels.
  const int64_t lower =
      ((wx * static_cast<int64_t>(r1[j + 1]) + (kOne16 - wx) * r1[j]) * (kOne16 - wy)) >> 32;
  const int64_t upper = ((wx * static_cast<int64_t>(r0[j + 1]) + (kOne16 - wx) * r0[j]) * wy) >> 32;
  // Weights can be negative, as Lineth_WarpFromSimilarity keeps the sign of its fractions, so the
  // sum has to be clamped before it becomes a byte.
  return static_cast<uint8_t>(std::clamp<int64_t>(lower + upper, 0, 255));
}

void Lineth_WarpToLevel(const Lineth_GrayImage* sheetGray, Lineth_GrayImage* level, const Lineth_WarpSteps* s,
                        const Lineth_WarpWeights* w) {
  // Pixel (j, i) samples (x0 + j * dx - i * dy, y0 + j * dy + i * dx): the step between rows is
  // the step along a row turned by 90 degrees, which allows rotation and even scaling but no
  // shear.
  int64_t rowX = s->x0, rowY = s->y0;
  for (int32_t i = 0; i < level->height; ++i) {
    int64_t x = rowX, y = rowY;
    uint8_t* d = level->rows[i];
    for (int32_t j = 0; j < level->width; ++j) {
      // The same two weights serve the whole image; they are not taken from the position of the
      // sample.
      d[j] = Lineth_BilinearSample(sheetGray, x, y, w->wx, w->wy);
      x += s->dx;
      y += s->dy;
    }
    rowX -= s->dy;
    rowY += s->dx;
  }
}

void Lineth_WarpFromSimilarity(const Lineth_Similarity* T, Lineth_WarpSteps* steps,
                               Lineth_WarpWeights* weights) {
  auto fixed = [](float v) {
    // The clamp keeps the cast within int64_t and leaves room for the warp's additions: 400 steps
    // of 9.0e15 make 3.6e18, below the limit of about 9.2e18.
    return static_cast<int64_t>(std::clamp(static_cast<double>(v) * 65536.0, -9.0e15, 9.0e15));
  };
  auto frac = [](float v) {
    const double d = static_cast<double>(v);
    // The fraction keeps the value's sign, as trunc rounds towards zero: -1.25 gives -0.25, stored
    // as -16,384. Infinite and NaN values give 0.
    const double f = std::isfinite(d) ? d - std::trunc(d) : 0.0;
    return static_cast<int32_t>(f * 65536.0);
  };
  *steps = {fixed(T->a), fixed(T->b), fixed(T->tx), fixed(T->ty)};
  *weights = {frac(T->a), frac(T->b), frac(T->tx), frac(T->ty)};
}

void Lineth_IntegralImages(const Lineth_GrayImage* image, Lineth_IntegralImage* sum,
                           Lineth_IntegralImage* squares) {
  const int32_t w = image->width, h = image->height;
  // Entry (y, x) is the sum of the pixels above and to the left of it, so the integral images are
  // one column and one row larger than the image. The zero border lets rectangles that touch the
  // edge be read like any other. squares may be null.
  for (int32_t x = 0; x <= w; ++x) {
    sum->rows[0][x] = 0;
    if (squares) squares->rows[0][x] = 0;
  }
  for (int32_t y = 0; y < h; ++y) {
    sum->rows[y + 1][0] = 0;
    if (squares) squares->rows[y + 1][0] = 0;
  }
  // Column by column: the running sums of each column down to row y, added to the column before.
  for (int32_t x = 0; x < w; ++x) {
    // For the rows 1 2 and 3 4, column 0 stores 1 and 4, then column 1 adds 2 and 6 to them and
    // stores 3 and 10. Unsigned sums matter for the squares: 200 x 200 pixels of 255 reach
    // 2,601,000,000, above INT32_MAX.
    uint32_t column = 0, columnSq = 0;
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t p = image->rows[y][x];
      column += p;
      columnSq += p * p;
      sum->rows[y + 1][x + 1] = sum->rows[y + 1][x] + column;
      if (squares) squares->rows[y + 1][x + 1] = squares->rows[y + 1][x] + columnSq;
    }
  }
}

float Lineth_WindowNorm(const Lineth_IntegralImage* sum, const Lineth_IntegralImage* squares, int32_t x,
                        int32_t y, int32_t w, int32_t h) {
  // The caller must have made sure that the window has an area and lies inside both integral
  // images; nothing is checked here.
  const float r = Lineth_FastReciprocal(static_cast<float>(w * h));
  const uint32_t S = sum->rows[y][x] - sum->rows[y + h][x] - sum->rows[y][x + w] + sum->rows[y + h][x + w];
  const float mean = static_cast<float>(S) * r;
  const uint32_t V =
      squares->rows[y][x] - squares->rows[y + h][x] - squares->rows[y][x + w] + squares->rows[y + h][x + w];
  // Mean of the squares minus square of the mean. It uses the approximate reciprocal, which is
  // exact for an area such as 8 x 8 = 64; there a flat window gives exactly 0.
  const float var = static_cast<float>(V) * r - mean * mean;
  // The reciprocal root has no useful value at 0. A norm of 0 makes the scaled features 0 instead.
  if (var == 0) return 0;
  return Lineth_FastRsqrt(var);
}

int32_t Lineth_BoxFeature(const Lineth_IntegralImage* I, const Lineth_FeatureBox* box, int32_t x, int32_t y) {
  // Reads the corners without a bounds check. The splits must match BoxFeatures, which promises
  // the same value for each of its windows.
  const int32_t bx = x + box->x, by = y + box->y, bw = box->width, bh = box->height;
  uint32_t v;
  switch (box->type) {
    case LINETH_FEATURE_HALVES_X: {
      const int32_t m = bx + (bw >> 1);
      v = Rect(I, bx, by, m, by + bh) - Rect(I, m, by, bx + bw, by + bh);
      break;
    }
    case LINETH_FEATURE_HALVES_Y: {
      const int32_t m = by + (bh >> 1);
      v = Rect(I, bx, by, bx + bw, m) - Rect(I, bx, m, bx + bw, by + bh);
      break;
    }
    case LINETH_FEATURE_THIRDS_X: {
      const int32_t t1 = bx + ((bw * 1365) >> 12), t2 = bx + ((bw * 1365) >> 11);
      v = Rect(I, bx, by, t1, by + bh) - Rect(I, t1, by, t2, by + bh) + Rect(I, t2, by, bx + bw, by + bh);
      break;
    }
    case LINETH_FEATURE_QUARTERS: {
      const int32_t mx = bx + (bw >> 1), my = by + (bh >> 1);
      v = Rect(I, bx, by, mx, my) + Rect(I, mx, my, bx + bw, by + bh) - Rect(I, mx, by, bx + bw, my) -
          Rect(I, bx, my, mx, by + bh);
      break;
    }
    default:
      return 0;
  }
  // The unsigned difference becomes the signed feature: a left half of 10 and a right half of 13
  // give -3.
  return static_cast<int32_t>(v);
}

int32_t Lineth_ClassifierScore(const Lineth_PointClassifier* c, const Lineth_IntegralImage* sum,
                               const Lineth_IntegralImage* squares, int32_t x, int32_t y, int32_t width,
                               int32_t height) {
  // The window and every feature box in it must lie inside the integral images.
  if (x < 0 || y < 0 || width < c->windowWidth || height < c->windowHeight || x + width > sum->width - 1 ||
      y + height > sum->height - 1)
    return 0;
  // One norm, taken over the whole width x height window, serves all the learners. The feature
  // boxes are not scaled to that size, which is why a window at least as large as the classifier's
  // own holds them.
  const int32_t n = WindowNormFixed(sum, squares, x, y, width, height);
  int32_t score = 0;
  const int32_t lastBin = c->binCount - 1;
  for (int32_t k = 0; k < c->learnerCount; ++k) {
    const Lineth_WeakLearner* l = c->learners[k];
    uint32_t v;
    BoxFeatures<1>(sum, l->box, x, y, &v);
    // The bin indexes the learner's score table directly, so the table needs binCount entries.
    score += l->scores[Bin(l, v, n, lastBin)];
  }
  return score;
}

namespace {

// Scores the windows (x + j, y), j < kCount, which all lie inside the integral images: the windows
// share each learner's loads, and their sums run beside each other.
template <int32_t kCount>
void ScoreWindows(const Lineth_PointClassifier* c, const Lineth_IntegralImage* sum,
                  const Lineth_IntegralImage* squares, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t* scores) {
  const int32_t lastBin = c->binCount - 1;
  int32_t n[kCount], total[kCount] = {};
  // The norm differs from window to window, so it cannot be shared as the learner's box and table
  // are. It is computed once before the learner loop.
  for (int32_t j = 0; j < kCount; ++j) n[j] = WindowNormFixed(sum, squares, x + j, y, width, height);
  for (int32_t k = 0; k < c->learnerCount; ++k) {
    const Lineth_WeakLearner* l = c->learners[k];
    uint32_t v[kCount];
    BoxFeatures<kCount>(sum, l->box, x, y, v);
    for (int32_t j = 0; j < kCount; ++j) total[j] += l->scores[Bin(l, v[j], n[j], lastBin)];
  }
  for (int32_t j = 0; j < kCount; ++j) scores[j] = total[j];
}

#ifdef LINETH_SCORES_AVX2
bool HasAvx2() {
  // The static stores the answer, so the processor is asked only on the first call.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The integral image's values at (x + j, y), j < 8.
__attribute__((target("avx2"))) inline __m256i Corners(const Lineth_IntegralImage* I, int32_t x, int32_t y) {
  // An unaligned load of eight neighbouring entries. Entries x to x + 7 must lie in the row, which
  // holds when the last of the eight windows fits the image.
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(I->rows[y] + x));
}

// Rect at the eight windows (x + j), in the same wrapping arithmetic.
__attribute__((target("avx2"))) inline __m256i Rects(const Lineth_IntegralImage* I, int32_t x1, int32_t y1,
                                                     int32_t x2, int32_t y2) {
  return _mm256_add_epi32(
      _mm256_sub_epi32(_mm256_sub_epi32(Corners(I, x2, y2), Corners(I, x1, y2)), Corners(I, x2, y1)),
      Corners(I, x1, y1));
}

// BoxFeatures<8> with the eight features in one register.
__attribute__((target("avx2"))) inline __m256i BoxFeatures8(const Lineth_IntegralImage* I,
                                                            const Lineth_FeatureBox* box, int32_t x,
                                                            int32_t y) {
  const int32_t bx = x + box->x, by = y + box->y, bw = box->width, bh = box->height;
  switch (box->type) {
    case LINETH_FEATURE_HALVES_X: {
      // The split positions have to equal the scalar ones bit for bit, or a score would depend on
      // which form handled the window.
      const int32_t m = bx + (bw >> 1);
      return _mm256_sub_epi32(Rects(I, bx, by, m, by + bh), Rects(I, m, by, bx + bw, by + bh));
    }
    case LINETH_FEATURE_HALVES_Y: {
      const int32_t m = by + (bh >> 1);
      return _mm256_sub_epi32(Rects(I, bx, by, bx + bw, m), Rects(I, bx, m, bx + bw, by + bh));
    }
    case LINETH_FEATURE_THIRDS_X: {
      const int32_t t1 = bx + ((bw * 1365) >> 12), t2 = bx + ((bw * 1365) >> 11);
      return _mm256_add_epi32(_mm256_sub_epi32(Rects(I, bx, by, t1, by + bh), Rects(I, t1, by, t2, by + bh)),
                              Rects(I, t2, by, bx + bw, by + bh));
    }
    case LINETH_FEATURE_QUARTERS: {
      const int32_t mx = bx + (bw >> 1), my = by + (bh >> 1);
      return _mm256_sub_epi32(
          _mm256_sub_epi32(_mm256_add_epi32(Rects(I, bx, by, mx, my), Rects(I, mx, my, bx + bw, by + bh)),
                           Rects(I, mx, by, bx + bw, my)),
          Rects(I, bx, my, mx, by + bh));
    }
    default:
      return _mm256_setzero_si256();
  }
}

// Bin of the eight lanes, as Bin gives each; the learner's scale must not be negative and lastBin
// must be 0 or more. (v - lower) is taken mod 2^32, exact wherever v > lower, and its product with
// the scale in 64 bits, so the shifted product and its clamp match the scalar form.
__attribute__((target("avx2"))) inline __m256i Bins8(const Lineth_WeakLearner* l, __m256i feature, __m256i n,
                                                     int32_t lastBin) {
  // Keeps the low 32 bits of each product, the same wrapping as in Bin.
  const __m256i v = _mm256_mullo_epi32(feature, n);
  const __m256i lower = _mm256_set1_epi32(l->lower), upper = _mm256_set1_epi32(l->upper);
  const __m256i d = _mm256_sub_epi32(v, lower), scale = _mm256_set1_epi32(l->scale);
  const __m256i last64 = _mm256_set1_epi64x(lastBin);
  // _mm256_mul_epu32 multiplies only the even 32-bit lanes into 64-bit products, so the odd lanes
  // are moved down and handled on the next line. It multiplies unsigned, hence the rule about the
  // scale's sign.
  __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(d, scale), 26);
  __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(d, 32), scale), 26);
  // The shifted products are below 2^38, so the signed 64-bit comparison orders them correctly.
  even = _mm256_blendv_epi8(even, last64, _mm256_cmpgt_epi64(even, last64));
  odd = _mm256_blendv_epi8(odd, last64, _mm256_cmpgt_epi64(odd, last64));
  // Moves the odd results back into the upper halves; mask 0xAA takes lanes 1, 3, 5 and 7 from
  // them.
  __m256i bins = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
  // Lanes at or above upper take lastBin; then the mask on the next line sets lanes at or below
  // lower to 0. Lower comes last and so wins, just as Bin tests it first.
  bins = _mm256_blendv_epi8(_mm256_set1_epi32(lastBin), bins, _mm256_cmpgt_epi32(upper, v));
  return _mm256_and_si256(bins, _mm256_cmpgt_epi32(v, lower));
}

// The entries table[bin] of the eight lanes (bins 0 .. 31), sign-extended: the 32-entry table is two
// registers of sixteen entries, two to each 32-bit lane, picked by bin / 2, the register by bin / 16
// and the half by the lowest bit.
__attribute__((target("avx2"))) inline __m256i TableEntries32(const int16_t* table, __m256i bin) {
  // For bin 21 the pair is 10, of which the permutation uses the low three bits, lane 2. In the
  // high register that lane holds entries 20 and 21, and the odd bin selects the upper one.
  const __m256i pair = _mm256_srli_epi32(bin, 1);
  const __m256i low =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table)), pair);
  const __m256i high =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 16)), pair);
  const __m256i words = _mm256_blendv_epi8(low, high, _mm256_cmpgt_epi32(bin, _mm256_set1_epi32(15)));
  // An even bin shifts its entry up by 16 bits and an odd bin by 0, so the wanted entry ends in
  // the upper half; the arithmetic shift then brings it down with its sign.
  const __m256i up = _mm256_slli_epi32(_mm256_andnot_si256(bin, _mm256_set1_epi32(1)), 4);
  return _mm256_srai_epi32(_mm256_sllv_epi32(words, up), 16);
}

// ScoreWindows<8> with the eight windows in the lanes of one register; every score as the scalar form
// gives it (integer sums, which wrap alike in any order).
__attribute__((target("avx2"))) void ScoreWindows8Avx2(const Lineth_PointClassifier* c,
                                                       const Lineth_IntegralImage* sum,
                                                       const Lineth_IntegralImage* squares, int32_t x,
                                                       int32_t y, int32_t width, int32_t height,
                                                       int32_t* scores) {
  const int32_t lastBin = c->binCount - 1;
  // TableEntries32 reads 32 entries whatever the bin, so it is used only for tables of that size.
  // Other tables are looked up lane by lane below.
  const bool table32 = c->binCount == LINETH_BINS;
  alignas(32) int32_t n[8];
  alignas(32) int32_t others[8] = {};  // learners left to the scalar form
  for (int32_t j = 0; j < 8; ++j) n[j] = WindowNormFixed(sum, squares, x + j, y, width, height);
  const __m256i nv = _mm256_load_si256(reinterpret_cast<const __m256i*>(n));
  __m256i total = _mm256_setzero_si256();
  for (int32_t k = 0; k < c->learnerCount; ++k) {
    const Lineth_WeakLearner* l = c->learners[k];
    // Bins8 would read a negative scale as a large unsigned number, so such a learner goes through
    // Bin.
    if (l->scale < 0) {
      uint32_t v[8];
      BoxFeatures<8>(sum, l->box, x, y, v);
      for (int32_t j = 0; j < 8; ++j) others[j] += l->scores[Bin(l, v[j], n[j], lastBin)];
      continue;
    }
    const __m256i bins = Bins8(l, BoxFeatures8(sum, l->box, x, y), nv, lastBin);
    if (table32) {
      total = _mm256_add_epi32(total, TableEntries32(l->scores, bins));
    } else {
      alignas(32) int32_t b[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(b), bins);
      for (int32_t j = 0; j < 8; ++j) others[j] += l->scores[b[j]];
    }
  }
  total = _mm256_add_epi32(total, _mm256_load_si256(reinterpret_cast<const __m256i*>(others)));
  // scores belongs to the caller and need not be aligned to 32 bytes, unlike the arrays above.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(scores), total);
}
#endif

}  // namespace

void Lineth_ClassifierScores(const Lineth_PointClassifier* c, const Lineth_IntegralImage* sum,
                             const Lineth_IntegralImage* squares, int32_t x0, int32_t count, int32_t y,
                             int32_t width, int32_t height, int32_t* scores) {
  const bool rowFits =
      y >= 0 && width >= c->windowWidth && height >= c->windowHeight && y + height <= sum->height - 1;
  // The windows that lie inside the integral images: x from first to last.
  const int32_t first = std::max(x0, 0), last = std::min(x0 + count - 1, sum->width - 1 - width);
  int32_t i = 0;
  if (rowFits) {
    // The test against count ends the loop when the whole run lies left of the image.
    for (; i < count && x0 + i < first; ++i) scores[i] = 0;
#ifdef LINETH_SCORES_AVX2
    // last - first >= 7 means that at least eight windows fit, which the overlapping group below
    // needs so as not to start before first.
    if (c->binCount >= 1 && HasAvx2() && last - first >= 7) {
      for (; x0 + i + 7 <= last; i += 8)
        ScoreWindows8Avx2(c, sum, squares, x0 + i, y, width, height, scores + i);
      // The windows left: the group of eight that ends at the last one, which overlaps the group
      // before (a window scores the same in any group).
      if (x0 + i <= last) {
        // With x from 0 to 190, 23 groups reach 183 and seven windows are left. The group at 183
        // to 190 is scored into a local array, so that only its last seven results are copied.
        int32_t group[8];
        ScoreWindows8Avx2(c, sum, squares, last - 7, y, width, height, group);
        const int32_t left = last - (x0 + i) + 1;
        std::copy(group + 8 - left, group + 8, scores + i);
        i += left;
      }
    }
#endif
    // Without AVX2 this takes the run in falling group sizes: 191 windows are 23 * 8 + 4 + 2 + 1.
    // After the AVX2 branch i is already past last and the four loops do nothing.
    for (; x0 + i + 7 <= last; i += 8) ScoreWindows<8>(c, sum, squares, x0 + i, y, width, height, scores + i);
    for (; x0 + i + 3 <= last; i += 4) ScoreWindows<4>(c, sum, squares, x0 + i, y, width, height, scores + i);
    for (; x0 + i + 1 <= last; i += 2) ScoreWindows<2>(c, sum, squares, x0 + i, y, width, height, scores + i);
    for (; x0 + i <= last; ++i) ScoreWindows<1>(c, sum, squares, x0 + i, y, width, height, scores + i);
  }
  // When the row does not fit, i is still 0 and the whole output is cleared, so scores is filled
  // in each case.
  for (; i < count; ++i) scores[i] = 0;  // windows that do not lie inside the integral images
}
