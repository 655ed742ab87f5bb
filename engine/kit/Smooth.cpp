#include "engine/kit/Smooth.h"

#include <cmath>

#include "engine/kit/Filter.h"

namespace {

// Sums of kw neighbours of each element, per channel.
template <typename Src, typename Work>
auto RowSum(int32_t kw, int32_t ch) {
  return [kw, ch](const Src* ext, Work* out, int32_t n) {
    for (int32_t x = 0; x < n; ++x) {
      Work s = 0;
      for (int32_t i = 0; i < kw; ++i) s += static_cast<Work>(ext[x + i * ch]);
      out[x] = s;
    }
  };
}

void BoxMean8(FilterState* st, const MatrixHeader& s, const MatrixHeader& d) {
  const int32_t kh = st->kh;
  const int32_t area = st->kw * st->kh;
  FilterRun<uint8_t, int32_t, uint8_t>(st, s, d, RowSum<uint8_t, int32_t>(st->kw, st->channels),
                                       [kh, area](const int32_t* const* rows, uint8_t* out, int32_t n) {
                                         for (int32_t x = 0; x < n; ++x) {
                                           int32_t sum = 0;
                                           for (int32_t j = 0; j < kh; ++j) sum += rows[j][x];
                                           out[x] = static_cast<uint8_t>((sum + area / 2) / area);
                                         }
                                       });
}

void SumFloat(FilterState* st, const MatrixHeader& s, const MatrixHeader& d) {
  const int32_t kh = st->kh;
  const bool plain = std::fabs(st->scale - 1.0) < 0.00001;
  const float inv = static_cast<float>(1.0 / st->scale);
  FilterRun<float, float, float>(st, s, d, RowSum<float, float>(st->kw, st->channels),
                                 [kh, plain, inv](const float* const* rows, float* out, int32_t n) {
                                   for (int32_t x = 0; x < n; ++x) {
                                     float sum = 0;
                                     for (int32_t j = 0; j < kh; ++j) sum += rows[j][x];
                                     out[x] = plain ? sum : sum * inv;
                                   }
                                 });
}

// Symmetric taps are paired: k[c] v[c] + k[c - i] (v[c - i] + v[c + i]).
float Symmetric(const float* k, int32_t n, const float* v, int32_t stride) {
  const int32_t c = n / 2;
  float s = k[c] * v[c * stride];
  for (int32_t i = 1; i <= c; ++i) s += k[c - i] * (v[(c - i) * stride] + v[(c + i) * stride]);
  return s;
}

void GaussianFloat(FilterState* st, const MatrixHeader& s, const MatrixHeader& d) {
  const auto* kx = static_cast<const float*>(st->kernelX);
  const auto* ky = static_cast<const float*>(st->kernelY);
  const int32_t kw = st->kw, kh = st->kh, ch = st->channels;
  FilterRun<float, float, float>(
      st, s, d,
      [kx, kw, ch](const float* ext, float* out, int32_t n) {
        for (int32_t x = 0; x < n; ++x) out[x] = Symmetric(kx, kw, ext + x, ch);
      },
      [ky, kh](const float* const* rows, float* out, int32_t n) {
        const int32_t c = kh / 2;
        for (int32_t x = 0; x < n; ++x) {
          float v = ky[c] * rows[c][x];
          for (int32_t i = 1; i <= c; ++i) v += ky[c - i] * (rows[c - i][x] + rows[c + i][x]);
          out[x] = v;
        }
      });
}

}  // namespace

void Smooth(MemMgr* mgr, const void* src, void* dst, int32_t type, int32_t p1, int32_t p2) {
  MatrixHeader ms, md;
  const MatrixHeader* s = ImageToMatrix(src, &ms, nullptr);
  const MatrixHeader* d = ImageToMatrix(dst, &md, nullptr);
  if (!s || !d || s->rows != d->rows || s->cols != d->cols || MatrixTypeCode(*s) != MatrixTypeCode(*d))
    return;
  const int32_t code = MatrixTypeCode(*s);
  const int32_t depth = TypeDepth(code), ch = TypeChannels(code);
  const int32_t kw = p1, kh = s->rows == 1 ? 1 : p2;
  const bool is8u = depth == CODE_8U, is32f = depth == CODE_32F;
  if (!((type == SMOOTH_SUM && is32f) || (type == SMOOTH_BOX && (is8u || is32f)) ||
        (type == SMOOTH_GAUSSIAN && is32f)))
    return;

  if (type == SMOOTH_GAUSSIAN && (kw % 2 == 0 || kh % 2 == 0)) return;  // the Gaussian has odd sizes only
  FilterState* st =
      FilterStateCreate(mgr, s->cols, FILTER_KIND_FLOAT, ch, kw, kh, kw / 2, kh / 2, nullptr, nullptr,
                        type == SMOOTH_GAUSSIAN ? static_cast<uint32_t>(FILTER_SEPARABLE) : 0u);
  if (!st) return;
  if (type == SMOOTH_GAUSSIAN) {
    GaussianKernel(kw, static_cast<float*>(st->kernelX));
    GaussianKernel(kh, static_cast<float*>(st->kernelY));
  }
  if (type == SMOOTH_BOX) st->scale = static_cast<double>(kw) * kh;
  if (type == SMOOTH_GAUSSIAN)
    GaussianFloat(st, *s, *d);
  else if (is8u)
    BoxMean8(st, *s, *d);
  else
    SumFloat(st, *s, *d);
  AlignedFree(&st, mgr);
}
