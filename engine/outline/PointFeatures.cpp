#include "engine/outline/PointFeatures.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/outline/KeySheet.h"
#include "engine/outline/ShapeAlign.h"

namespace {

constexpr int64_t kOne16 = 65536;

// Rectangle sum R(x1, y1, x2, y2) in wrapping 32-bit arithmetic.
inline uint32_t Rect(const Lineth_IntegralImage* I, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return I->rows[y2][x2] - I->rows[y2][x1] - I->rows[y1][x2] + I->rows[y1][x1];
}

// The box's feature at the windows (x + j, y), j < kCount, as Lineth_BoxFeature gives each.
template <int32_t kCount>
inline void BoxFeatures(const Lineth_IntegralImage* I, const Lineth_FeatureBox* box, int32_t x, int32_t y,
                        uint32_t* v) {
  const int32_t bx = x + box->x, by = y + box->y, bw = box->width, bh = box->height;
  switch (box->type) {
    case LINETH_FEATURE_HALVES_X: {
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
      const int32_t t1 = bx + ((bw * 1365) >> 12), t2 = bx + ((bw * 1365) >> 11);
      for (int32_t j = 0; j < kCount; ++j)
        v[j] = Rect(I, bx + j, by, t1 + j, by + bh) - Rect(I, t1 + j, by, t2 + j, by + bh) +
               Rect(I, t2 + j, by, bx + bw + j, by + bh);
      break;
    }
    case LINETH_FEATURE_QUARTERS: {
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
  if (v <= l->lower) return 0;
  if (v >= l->upper) return lastBin;
  const int64_t p = (static_cast<int64_t>(v) - l->lower) * l->scale;
  return static_cast<int32_t>(std::clamp<int64_t>(p >> 26, 0, lastBin));
}

int32_t WindowNormFixed(const Lineth_IntegralImage* sum, const Lineth_IntegralImage* squares, int32_t x,
                        int32_t y, int32_t w, int32_t h) {
  return Lineth_SaturateToInt(static_cast<double>(Lineth_WindowNorm(sum, squares, x, y, w, h) * 65536.0f));
}

}  // namespace

int32_t Lineth_SaturateToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

float Lineth_FastReciprocal(float x) {
  const float y = std::bit_cast<float>(0x7F000000u - std::bit_cast<uint32_t>(x));
  return y * (2.0f - y * x);
}

float Lineth_FastRsqrt(float x) {
  const int32_t bits = std::bit_cast<int32_t>(x);
  const float y = std::bit_cast<float>(static_cast<uint32_t>(0x5F375A86 - (bits >> 1)));
  return y * (1.5f - 0.5f * x * y * y);
}

int32_t Lineth_SheetToGray(const uint8_t* pixels, uint32_t format, int32_t width, int32_t height,
                           int32_t pitch, Lineth_GrayImage* out) {
  if (format != LINETH_FMT_YUYV && format != LINETH_FMT_BGR24 && format != LINETH_FMT_GRAY8) return 1;
  const int32_t w = std::min(width, out->width), h = std::min(height, out->height);
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* s = pixels + static_cast<ptrdiff_t>(i) * pitch;
    uint8_t* d = out->rows[i];
    if (format == LINETH_FMT_YUYV) {
      for (int32_t j = 0; j < w; ++j) d[j] = s[2 * j];
    } else if (format == LINETH_FMT_BGR24) {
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
  if (x16 < 0 || x16 >= (static_cast<int64_t>(image->width) << 16) - kOne16 || y16 < 0 ||
      y16 >= (static_cast<int64_t>(image->height) << 16) - kOne16)
    return 0;
  const int64_t i = y16 >> 16, j = x16 >> 16;
  const uint8_t* r0 = image->rows[i];
  const uint8_t* r1 = image->rows[i + 1];
  const int64_t lower =
      ((wx * static_cast<int64_t>(r1[j + 1]) + (kOne16 - wx) * r1[j]) * (kOne16 - wy)) >> 32;
  const int64_t upper = ((wx * static_cast<int64_t>(r0[j + 1]) + (kOne16 - wx) * r0[j]) * wy) >> 32;
  return static_cast<uint8_t>(std::clamp<int64_t>(lower + upper, 0, 255));
}

void Lineth_WarpToLevel(const Lineth_GrayImage* sheetGray, Lineth_GrayImage* level, const Lineth_WarpSteps* s,
                        const Lineth_WarpWeights* w) {
  int64_t rowX = s->x0, rowY = s->y0;
  for (int32_t i = 0; i < level->height; ++i) {
    int64_t x = rowX, y = rowY;
    uint8_t* d = level->rows[i];
    for (int32_t j = 0; j < level->width; ++j) {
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
    return static_cast<int64_t>(std::clamp(static_cast<double>(v) * 65536.0, -9.0e15, 9.0e15));
  };
  auto frac = [](float v) {
    const double d = static_cast<double>(v);
    const double f = std::isfinite(d) ? d - std::trunc(d) : 0.0;
    return static_cast<int32_t>(f * 65536.0);
  };
  *steps = {fixed(T->a), fixed(T->b), fixed(T->tx), fixed(T->ty)};
  *weights = {frac(T->a), frac(T->b), frac(T->tx), frac(T->ty)};
}

void Lineth_IntegralImages(const Lineth_GrayImage* image, Lineth_IntegralImage* sum,
                           Lineth_IntegralImage* squares) {
  const int32_t w = image->width, h = image->height;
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
  const float r = Lineth_FastReciprocal(static_cast<float>(w * h));
  const uint32_t S = sum->rows[y][x] - sum->rows[y + h][x] - sum->rows[y][x + w] + sum->rows[y + h][x + w];
  const float mean = static_cast<float>(S) * r;
  const uint32_t V =
      squares->rows[y][x] - squares->rows[y + h][x] - squares->rows[y][x + w] + squares->rows[y + h][x + w];
  const float var = static_cast<float>(V) * r - mean * mean;
  if (var == 0) return 0;
  return Lineth_FastRsqrt(var);
}

int32_t Lineth_BoxFeature(const Lineth_IntegralImage* I, const Lineth_FeatureBox* box, int32_t x, int32_t y) {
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
  return static_cast<int32_t>(v);
}

int32_t Lineth_ClassifierScore(const Lineth_PointClassifier* c, const Lineth_IntegralImage* sum,
                               const Lineth_IntegralImage* squares, int32_t x, int32_t y, int32_t width,
                               int32_t height) {
  // The window and every feature box in it must lie inside the integral images.
  if (x < 0 || y < 0 || width < c->windowWidth || height < c->windowHeight || x + width > sum->width - 1 ||
      y + height > sum->height - 1)
    return 0;
  const int32_t n = WindowNormFixed(sum, squares, x, y, width, height);
  int32_t score = 0;
  const int32_t lastBin = c->binCount - 1;
  for (int32_t k = 0; k < c->learnerCount; ++k) {
    const Lineth_WeakLearner* l = c->learners[k];
    uint32_t v;
    BoxFeatures<1>(sum, l->box, x, y, &v);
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
  for (int32_t j = 0; j < kCount; ++j) n[j] = WindowNormFixed(sum, squares, x + j, y, width, height);
  for (int32_t k = 0; k < c->learnerCount; ++k) {
    const Lineth_WeakLearner* l = c->learners[k];
    uint32_t v[kCount];
    BoxFeatures<kCount>(sum, l->box, x, y, v);
    for (int32_t j = 0; j < kCount; ++j) total[j] += l->scores[Bin(l, v[j], n[j], lastBin)];
  }
  for (int32_t j = 0; j < kCount; ++j) scores[j] = total[j];
}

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
    for (; i < count && x0 + i < first; ++i) scores[i] = 0;
    for (; x0 + i + 7 <= last; i += 8) ScoreWindows<8>(c, sum, squares, x0 + i, y, width, height, scores + i);
    for (; x0 + i + 3 <= last; i += 4) ScoreWindows<4>(c, sum, squares, x0 + i, y, width, height, scores + i);
    for (; x0 + i + 1 <= last; i += 2) ScoreWindows<2>(c, sum, squares, x0 + i, y, width, height, scores + i);
    for (; x0 + i <= last; ++i) ScoreWindows<1>(c, sum, squares, x0 + i, y, width, height, scores + i);
  }
  for (; i < count; ++i) scores[i] = 0;  // windows that do not lie inside the integral images
}
