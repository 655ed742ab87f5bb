/*
 * Computes a corner strength for each pixel of an 8-bit image: the smaller eigenvalue of the
 * gradient matrix summed over a 3x3 window. Gradient products are made row by row into a small
 * ring, ahead of the output row that sums them. DerivKernel3 separately hands out 3-tap smoothing
 * and derivative kernels with their codes.
 */
#include "engine/kit/Corner.h"

#include <algorithm>
#include <cmath>

#include "engine/kit/Image.h"
#include "engine/kit/Storage.h"

// The caller provides room for three taps; an order outside 0 to 2 returns -1 and leaves them
// untouched.
int32_t DerivKernel3(int32_t order, int32_t* taps) {
  static const int32_t kTaps[3][3] = {{1, 2, 1}, {-1, 0, 1}, {1, -2, 1}};
  static const int32_t kCodes[3] = {DERIV_SMOOTH_CODE, DERIV_FIRST_CODE, DERIV_SECOND_CODE};
  if (order < 0 || order > 2) return -1;
  std::copy(kTaps[order], kTaps[order] + 3, taps);
  return kCodes[order];
}

namespace {

int16_t Saturate16(int32_t v) {
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

}  // namespace

void CornerMinEigen(MemMgr* mgr, const void* src, void* dst, int32_t p, int32_t q) {
  MatrixHeader ms, md;
  const MatrixHeader* s = ImageToMatrix(src, &ms, nullptr);
  const MatrixHeader* d = ImageToMatrix(dst, &md, nullptr);
  // Any mismatch of type or size, or a q other than 3, returns silently with dst unchanged.
  if (!s || !d || MatrixTypeCode(*s) != TypeCode(CODE_8U, 1) || MatrixTypeCode(*d) != TypeCode(CODE_32F, 1) ||
      s->rows != d->rows || s->cols != d->cols || q != 3)
    return;
  const int32_t w = s->cols, h = s->rows;

  // Three float planes (Dx^2, Dx*Dy, Dy^2) of 8 rows each, used as a ring of product rows.
  const int32_t pitch = (w + 3) & ~3;
  // Row 8 overwrites slot 0 when y is 6, and by then only rows 5 and up are read.
  const int32_t ringRows = 8;
  auto* planes =
      static_cast<float*>(AlignedAlloc(static_cast<size_t>(pitch) * ringRows * 3 * sizeof(float), mgr));
  if (!planes) return;
  float* xx = planes;
  float* xy = planes + static_cast<int64_t>(pitch) * ringRows;
  float* yy = xy + static_cast<int64_t>(pitch) * ringRows;

  // Coordinates outside the image repeat the nearest edge pixel.
  auto px = [&](int32_t x, int32_t y) -> int32_t {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return s->data[static_cast<int64_t>(s->step) * y + x];
  };
  // Product row of source row y (0 <= y < h) into ring slot y % 8.
  auto products = [&](int32_t y) {
    const int64_t o = static_cast<int64_t>(pitch) * (y % ringRows);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t d0 = px(x + 1, y - 1) - px(x - 1, y - 1);
      const int32_t d1 = px(x + 1, y) - px(x - 1, y);
      const int32_t d2 = px(x + 1, y + 1) - px(x - 1, y + 1);
      const int32_t s0 = px(x - 1, y - 1) + 2 * px(x, y - 1) + px(x + 1, y - 1);
      const int32_t s2 = px(x - 1, y + 1) + 2 * px(x, y + 1) + px(x + 1, y + 1);
      const float dx = Saturate16(d0 + 2 * d1 + d2);
      const float dy = Saturate16(s2 - s0);
      xx[o + x] = dx * dx;
      xy[o + x] = dx * dy;
      yy[o + x] = dy * dy;
    }
  };

  // p only scales the result: doubling it divides the output by four.
  const float k = 1.0f / (16.0f * 255.0f * static_cast<float>(p) * static_cast<float>(p));
  // Rows 0 and 1 are primed here because the loop only adds row y + 2.
  products(0);
  if (h > 1) products(1);
  for (int32_t y = 0; y < h; ++y) {
    if (y + 2 < h) products(y + 2);  // the ring holds rows y - 1 .. y + 2
    // At the borders the edge product row counts twice, so each sum still has nine terms.
    const int64_t rowOff[3] = {static_cast<int64_t>(pitch) * (std::max(y - 1, 0) % ringRows),
                               static_cast<int64_t>(pitch) * (y % ringRows),
                               static_cast<int64_t>(pitch) * (std::min(y + 1, h - 1) % ringRows)};
    auto* out = reinterpret_cast<float*>(d->data + static_cast<int64_t>(d->step) * y);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t cx[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
      float a = 0, b = 0, c = 0;
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) {
          a += xx[rowOff[j] + cx[i]];
          b += xy[rowOff[j] + cx[i]];
          c += yy[rowOff[j] + cx[i]];
        }
      // For a = 10, b = 3, c = 2: ah = 5, ch = 1, diff = 4, root = 5, and the output is (6 - 5) *
      // k.
      const float ah = a * 0.5f, ch = c * 0.5f, diff = ah - ch;
      const double root = std::sqrt(static_cast<double>(b) * b + static_cast<double>(diff) * diff);
      out[x] = static_cast<float>((ah + ch) - root) * k;
    }
  }
  AlignedFree(&planes, mgr);
}
