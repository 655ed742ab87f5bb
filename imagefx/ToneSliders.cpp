// The four-slider tone curve and its set-up.

#include "imagefx/ToneSliders.h"

#include <algorithm>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"

namespace {

// Output (0..100) at inputs 0, 10, ..., 100: the 3 x 3 grid (rows 0..8), then the raise and lower
// profiles of the second curve.
constexpr float kPresets[11][11] = {
    {0, 0, 0, 4, 12, 21, 32, 44, 58, 76, 100},
    {0, 1, 7, 18, 29, 41, 53, 66, 78, 90, 100},
    {0, 1, 10, 22, 35, 50, 65, 80, 91, 98, 100},
    {0, 9, 18, 23, 27, 32, 38, 48, 60, 77, 100},
    {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
    {0, 10, 21, 33, 45, 59, 73, 85, 93, 98, 100},
    {0, 19, 34, 44, 49, 50, 51, 54, 63, 78, 100},
    {0, 20, 35, 50, 62, 70, 75, 79, 84, 91, 100},
    {0, 20, 36, 53, 69, 83, 92, 97.5f, 99, 100, 100},
    {0, 9, 12, 8, 2, 0, 1, 5, 7, 6, 0},
    {0, 7, 6, 3, 2, 0, 3, 10, 14, 12, 0},
};
// These two rows hold offsets, not curves. Their entries 0, 5 and 10 are zero, so the ends and the
// middle knot never move.
constexpr int32_t kRaise = 9, kLower = 10;

template <typename T>
T* Alloc(int64_t count) {
  if (count <= 0 || count * int64_t{sizeof(T)} > INT32_MAX) return nullptr;
  return static_cast<T*>(CodecMemAlloc(nullptr, static_cast<int32_t>(count * sizeof(T))));
}

// Knots sit at 0, 10, ..., 100, so y[j] is the curve at input j. Samples are limited to 0..255,
// not to 100, so a curve can overshoot 100.
int32_t Spline101(const float* knotY, float* y) {
  float knotX[11], x[101];
  for (int32_t k = 0; k < 11; ++k) knotX[k] = float(10 * k);
  return SampleNaturalSpline(x, y, 101, knotX, knotY, 11);
}

}  // namespace

int32_t SolveTridiagonal(float* d, int32_t n, const float* a, const float* b, const float* c) {
  if (d == nullptr) return ImageEffectBadArgument;
  if (n <= 0) return ImageEffectOk;
  float* cp = Alloc<float>(n);
  if (cp == nullptr) return ImageEffectNoMemory;
  // A pivot within 1e-8 of zero is left undivided, as if it were 1, which avoids a division by
  // zero. The spline's rows are diagonally dominant and do not take this path.
  if (std::fabs(double{b[0]}) > 1e-8) {
    cp[0] = c[0] / b[0];
    d[0] = d[0] / b[0];
  } else {
    cp[0] = c[0];
  }
  for (int32_t i = 1; i < n; ++i) {
    // Row i needs row i - 1 already reduced, so the sweep must run upwards; a[0] is never read.
    const float m = b[i] - a[i] * cp[i - 1];
    const float dd = d[i] - a[i] * d[i - 1];
    if (std::fabs(double{m}) > 1e-8) {
      cp[i] = c[i] / m;
      d[i] = dd / m;
    } else {
      cp[i] = c[i];
      d[i] = dd;
    }
  }
  // d[n - 1] is final after the sweep, and each earlier unknown needs the one after it.
  for (int32_t i = n - 2; i >= 0; --i) d[i] = d[i] - cp[i] * d[i + 1];
  CodecMemFree(nullptr, cp);
  return ImageEffectOk;
}

int32_t SampleNaturalSpline(float* xOut, float* yOut, int32_t count, const float* knotX, const float* knotY,
                            int32_t knots) {
  if (xOut == nullptr || yOut == nullptr || knotX == nullptr || knotY == nullptr)
    return ImageEffectBadArgument;
  if (count <= 0 || knots < 2) return ImageEffectOk;
  // Cleared before the knots are checked, so the early exits below leave zeros and not old
  // contents.
  std::fill(xOut, xOut + count, 0.0f);
  std::fill(yOut, yOut + count, 0.0f);
  float* work = Alloc<float>(int64_t{6} * knots);
  if (work == nullptr) return ImageEffectNoMemory;
  float *h = work, *s = work + knots, *m = work + 2 * knots, *a = work + 3 * knots, *b = work + 4 * knots,
        *c = work + 5 * knots;
  for (int32_t k = 0; k + 1 < knots; ++k) {
    h[k] = knotX[k + 1] - knotX[k];
    // A negative step fails here too, so knots out of order end the same way as coinciding ones.
    if (double{h[k]} < 1e-8) {
      CodecMemFree(nullptr, work);
      return ImageEffectOk;
    }
    s[k] = (knotY[k + 1] - knotY[k]) / h[k];
  }
  for (int32_t k = 0; k < knots; ++k) {
    // Natural ends: the first and last rows read 1 * m = 0. With two knots these are the only
    // rows, and the curve is a straight line.
    if (k == 0 || k == knots - 1) {
      a[k] = c[k] = m[k] = 0;
      b[k] = 1;
    } else {
      a[k] = h[k - 1];
      b[k] = 2 * (h[k - 1] + h[k]);
      c[k] = h[k];
      // m enters the solver as the right-hand side and returns as the second derivatives at the
      // knots.
      m[k] = 6 * (s[k] - s[k - 1]);
    }
  }
  const int32_t status = SolveTridiagonal(m, knots, a, b, c);
  if (status != ImageEffectOk) {
    CodecMemFree(nullptr, work);
    return status;
  }
  // x only grows, so k never has to step back; the test against the last knot keeps k + 1 in
  // range.
  int32_t k = 0;
  for (int32_t x = 0; x < count; ++x) {
    const auto fx = static_cast<float>(x);
    xOut[x] = fx;
    if (fx <= knotX[0]) {
      yOut[x] = knotY[0];
      continue;
    }
    if (fx > knotX[knots - 1]) {
      yOut[x] = std::clamp(knotY[knots - 1], 0.0f, 255.0f);
      continue;
    }
    while (fx > knotX[k + 1]) ++k;
    const float t = fx - knotX[k];
    const float y = knotY[k] + (s[k] - (2 * m[k] + m[k + 1]) * h[k] / 6) * t + (m[k] / 2) * t * t +
                    ((m[k + 1] - m[k]) / (6 * h[k])) * t * t * t;
    yOut[x] = std::clamp(y, 0.0f, 255.0f);
  }
  CodecMemFree(nullptr, work);
  return ImageEffectOk;
}

// Computes out[j] = b(f(j)): the bent shadow and highlight curve f acts on the input first, and
// the grid blend b is read at its result. Both run on a 0..100 scale.
int32_t ToneSliderCurve(double* out, int32_t highlights, int32_t gridColumn, int32_t gridRow,
                        int32_t shadows) {
  const int32_t hl = std::clamp(highlights, -100, 100), gx = std::clamp(gridColumn, -100, 100),
                gy = std::clamp(gridRow, -100, 100), sh = std::clamp(shadows, -100, 100);
  // 1. The grid blend.
  const float bx = gx < 0 ? float(gx + 100) * 0.01f : float(gx) * 0.01f;
  // A negative slider blends columns 0 and 1, any other 1 and 2, with bx the weight of the higher
  // one. At -30, bx is 0.7: 0.3 of column 0 plus 0.7 of column 1.
  const int32_t c0 = gx < 0 ? 0 : 1, c1 = c0 + 1;
  const float by = gy < 0 ? float(gy + 100) * 0.01f : float(gy) * 0.01f;
  const int32_t r0 = gy < 0 ? 0 : 1, r1 = r0 + 1;
  float first[11], second[11];
  for (int32_t k = 0; k < 11; ++k) {
    auto p = [&](int32_t r, int32_t c) { return kPresets[3 * r + c][k]; };
    first[k] =
        by * ((1 - bx) * p(r1, c0) + bx * p(r1, c1)) + (1 - by) * ((1 - bx) * p(r0, c0) + bx * p(r0, c1));
    second[k] = float(10 * k);
  }
  // 3. The bent knots of the second curve.
  const float s = float(sh) * 0.01f, h = float(hl) * 0.01f;
  // Both profiles are positive, so the slider's sign gives the direction. Shadows at -50 move knot
  // 2 from 20 to 20 - 0.5 * 6 = 17.
  for (int32_t k = 0; k <= 4; ++k) second[k] += s * kPresets[s > 0 ? kRaise : kLower][k];
  for (int32_t k = 6; k <= 9; ++k) second[k] += h * kPresets[h >= 0 ? kRaise : kLower][k];
  float b[101], f[101];
  int32_t status = Spline101(first, b);
  if (status == ImageEffectOk) status = Spline101(second, f);
  if (status != ImageEffectOk) return status;
  // 5. The chain.
  for (int32_t j = 0; j <= 100; ++j) {
    const double t = f[j];
    // f[j] is a fractional index into b: 45.5 gives the mean of b[45] and b[46]. Past 100 both
    // indices are 100 and the weights still sum to 1, so the result is b[100].
    const int32_t k = std::min(static_cast<int32_t>(t), 100), kn = k >= 100 ? 100 : k + 1;
    const double u = t - k;
    out[j] = b[k] * (1 - u) + b[kn] * u;
  }
  return ImageEffectOk;
}

int32_t ToneSliderTable(uint8_t* destination, int32_t highlights, int32_t gridColumn, int32_t gridRow,
                        int32_t shadows) {
  if (highlights == 0 && gridColumn == 0 && gridRow == 0 && shadows == 0) {
    for (int32_t i = 0; i < 256; ++i) destination[i] = static_cast<uint8_t>(i);
    return ImageEffectOk;
  }
  double curve[101];
  const int32_t status = ToneSliderCurve(curve, highlights, gridColumn, gridRow, shadows);
  if (status != ImageEffectOk) return status;
  for (int32_t i = 0; i < 256; ++i) {
    // The factor is 100 / 255. Entry 128 falls at 50.196, between curve[50] and curve[51]; entry
    // 255 reaches index 100, where kn must not go further.
    const double e = i * 0.3921568627450981;
    const auto k = static_cast<int32_t>(e);
    const double u = e - k;
    const int32_t kn = k + 1 > 100 ? 100 : k + 1;
    const auto v = static_cast<float>(((1 - u) * curve[k] + u * curve[kn]) * 2.55 + 0.5);
    destination[i] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
  }
  return ImageEffectOk;
}

int32_t SetupToneSliders(ImageEffectObject* o) {
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, 1024));
  if (block == nullptr) return ImageEffectNoMemory;
  CodecMemSet(block, 0, 1024);
  const int32_t status = ToneSliderTable(block, o->params[0], o->params[1], o->params[2], o->params[3]);
  if (status != ImageEffectOk) {
    CodecMemFree(nullptr, block);
    return status;
  }
  FillClampTable(block + 256);
  // The object gets the block only once the table is complete; until then a failure frees it here.
  // The curve takes bytes 0..255 and the clamp table starts at 256.
  o->table = {1024, EffectTablePrivate, block};
  return ImageEffectOk;
}
