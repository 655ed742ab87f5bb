/*
 * Prepares what FilterRun works with: a single block holding the state record, optional kernels,
 * kh ring rows and one spare row for the extended source row. It also supplies normalised Gaussian
 * taps, from tables for small sizes and from the formula beyond them.
 */
#include "engine/kit/Filter.h"

#include <cmath>
#include <cstring>

FilterState* FilterStateCreate(MemMgr* mgr, int32_t width, int32_t kind, int32_t channels, int32_t kw,
                               int32_t kh, int32_t ax, int32_t ay, const void* kernelX, const void* kernelY,
                               uint32_t flags) {
  if (width <= 0 || (kind != FILTER_KIND_8U && kind != FILTER_KIND_INT && kind != FILTER_KIND_FLOAT) ||
      channels < 1 || channels > 4 || kw <= 0 || kh <= 0 || ax < 0 || ax >= kw || ay < 0 || ay >= kh)
    return nullptr;
  // FilterRun keeps its row pointers in an array of 64, hence the limit on kh. These bounds also
  // keep rowBytes within int32.
  if (kh > 64 || kw > 0x10000 || width > 0x1000000) return nullptr;
  const int64_t elemBytes = kind == FILTER_KIND_8U ? 1 : 4;
  // Must cover width + kw - 1 extended pixels; the rest is slack. Width 10 with kw 3, one 8-bit
  // channel, gives 30 bytes, rounded to 32.
  const int64_t rowBytes = ((static_cast<int64_t>(width) + kw + 17) * channels * elemBytes + 3) & ~3ll;
  const bool separable = (flags & FILTER_SEPARABLE) != 0;
  const bool hasX = kernelX || separable, hasY = kernelY || separable;
  // Taps take 4 bytes in either kernel type. Rounding to 8 keeps the rows aligned: a lone 3-tap
  // kernel takes 16 bytes, not 12.
  const int64_t kernelBytes = ((static_cast<int64_t>(hasX ? kw : 0) + (hasY ? kh : 0)) * 4 + 7) & ~7ll;
  const int64_t headerBytes = (static_cast<int64_t>(sizeof(FilterState)) + 7) & ~7ll;
  const int64_t total = headerBytes + kernelBytes + rowBytes * (kh + 1);
  if (total > 0x40000000) return nullptr;
  auto* block = static_cast<uint8_t*>(AlignedAlloc(static_cast<size_t>(total), mgr));
  if (!block) return nullptr;
  auto* st = reinterpret_cast<FilterState*>(block);
  *st = FilterState{};
  st->kw = kw;
  st->kh = kh;
  st->ax = ax;
  st->ay = ay;
  st->kind = kind;
  st->channels = channels;
  st->width = width;
  st->flags = flags;
  st->scale = 1.0;
  uint8_t* k = block + headerBytes;
  if (hasX) {
    if (kernelX) std::memcpy(k, kernelX, static_cast<size_t>(kw) * 4);
    st->kernelX = k;
    k += static_cast<size_t>(kw) * 4;
  }
  if (hasY) {
    if (kernelY) std::memcpy(k, kernelY, static_cast<size_t>(kh) * 4);
    st->kernelY = k;
  }
  st->rows = block + headerBytes + kernelBytes;
  st->rowBytes = static_cast<int32_t>(rowBytes);
  return st;
}

bool GaussianKernel(int32_t n, float* out) {
  static const float k1[] = {1.0f};
  static const float k3[] = {0.25f, 0.5f, 0.25f};
  static const float k5[] = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};
  static const float k7[] = {0.03125f, 0.109375f, 0.21875f, 0.28125f, 0.21875f, 0.109375f, 0.03125f};
  if (n <= 0 || n % 2 == 0) return false;
  const float* fixed = n == 1 ? k1 : n == 3 ? k3 : n == 5 ? k5 : n == 7 ? k7 : nullptr;
  if (fixed) {
    std::memcpy(out, fixed, static_cast<size_t>(n) * sizeof(float));
    return true;
  }
  // Sigma grows with the size: n = 9 gives (4 - 1) * 0.3 + 0.8 = 1.7.
  const double sigma = (n / 2 - 1) * 0.3 + 0.8;
  const double g = 0.3989422804014327 / sigma;
  const int32_t c = n / 2;
  for (int32_t i = 0; i <= c; ++i) {
    const float t = static_cast<float>(g * std::exp(-static_cast<double>(i) * i / (2 * sigma * sigma)));
    out[c - i] = out[c + i] = t;
  }
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += out[i];
  // Sampled taps do not add up to exactly 1, so half of the remainder goes to each end tap. This
  // keeps flat areas at their brightness.
  const float end = static_cast<float>(out[0] + (1.0 - sum) / 2);
  out[0] = out[n - 1] = end;
  return true;
}
