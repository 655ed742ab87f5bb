// The local-mean tone (0x7400): its set-up and its kernel for the four packed formats. Each pixel is
// compared with the mean of the (2r + 1)^2 window around it: a positive strength scales the colour by
// the luminance ratio to the brightened mean, a negative one pulls each channel down to its window
// mean. The window sums are built for the band's first row and moved down one row at a time; the
// band's rows past its edges come from the margin, so bands give the rows a whole apply gives.

#include <algorithm>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/ToneEffectSetups.h"
#include "imagefx/kernels/ColourAdjustKernels.h"

namespace {

constexpr int32_t kWideClampBytes = 1792;

struct Layout {
  int32_t n;     // bytes per pixel
  int32_t r, b;  // byte of red and of blue
};

inline int32_t LumaAt(const uint8_t* p, const Layout& l) {
  return (77 * p[l.r] + 150 * p[1] + 29 * p[l.b] + 128) >> 8;
}

// Sums over columns x - h .. x + h (clamped to the image) of one source row: the three bytes, or the
// luminance in sums[0].
void RowWindow(const uint8_t* row, int32_t x, int32_t h, int32_t width, const Layout& l, bool luma,
               int32_t out[3]) {
  out[0] = out[1] = out[2] = 0;
  for (int32_t k = x - h; k <= x + h; ++k) {
    const uint8_t* p = row + int64_t{std::clamp(k, 0, width - 1)} * l.n;
    if (luma) {
      out[0] += LumaAt(p, l);
    } else {
      out[0] += p[0];
      out[1] += p[1];
      out[2] += p[2];
    }
  }
}

// The values column x contributes to a column step: the n pixels of rows y - h .. y + h.
void ColumnWindow(const ImageEffectRows* source, int32_t y, int32_t x, int32_t h, int32_t width,
                  const Layout& l, bool luma, int32_t out[3]) {
  out[0] = out[1] = out[2] = 0;
  const int64_t at = int64_t{std::clamp(x, 0, width - 1)} * l.n;
  for (int32_t k = y - h; k <= y + h; ++k) {
    const uint8_t* p = source->plane[0][k] + at;
    if (luma) {
      out[0] += LumaAt(p, l);
    } else {
      out[0] += p[0];
      out[1] += p[1];
      out[2] += p[2];
    }
  }
}

// Moves the sums of every band column from row y to row y + 1: the horizontal window of row y + h + 1
// enters and that of row y - h leaves (in full for the first column, then slid a column at a time).
void AdvanceSums(const ImageEffectRows* source, const ImageEffectRect* rect, int32_t y, int32_t h,
                 int32_t width, const Layout& l, bool luma, int32_t* sums[3]) {
  const uint8_t* enter = source->plane[0][y + h + 1];
  const uint8_t* leave = source->plane[0][y - h];
  int32_t in[3], out[3];
  RowWindow(enter, rect->left, h, width, l, luma, in);
  RowWindow(leave, rect->left, h, width, l, luma, out);
  const int32_t channels = luma ? 1 : 3;
  for (int32_t x = rect->left; x < rect->right; ++x) {
    if (x > rect->left) {
      const int64_t add = int64_t{std::clamp(x + h, 0, width - 1)} * l.n;
      const int64_t sub = int64_t{std::clamp(x - h - 1, 0, width - 1)} * l.n;
      for (int32_t c = 0; c < channels; ++c) {
        const int32_t a =
            luma ? LumaAt(enter + add, l) - LumaAt(enter + sub, l) : enter[add + c] - enter[sub + c];
        const int32_t s =
            luma ? LumaAt(leave + add, l) - LumaAt(leave + sub, l) : leave[add + c] - leave[sub + c];
        in[c] += a;
        out[c] += s;
      }
    }
    for (int32_t c = 0; c < channels; ++c) sums[c][x] += in[c] - out[c];
  }
}

}  // namespace

int32_t SetupSoftGlow(ImageEffectObject* o) {
  const int64_t bytes = 3072 + int64_t{12} * o->targetWidth;
  if (bytes > INT32_MAX) return ImageEffectNoMemory;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (block == nullptr) return ImageEffectNoMemory;
  CodecMemSet(block, 0, static_cast<int32_t>(bytes));
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  for (int32_t i = 0; i < kWideClampBytes; ++i) block[i] = static_cast<uint8_t>(std::clamp(i - 256, 0, 255));
  auto* R = reinterpret_cast<uint32_t*>(block + 1792 + int64_t{12} * o->targetWidth);
  R[0] = 261120;
  for (uint32_t i = 1; i < 256; ++i) R[i] = 261120 / i;
  uint8_t* L = block + 2816 + int64_t{12} * o->targetWidth;
  const int32_t a = std::clamp(o->params[1], 0, 100);
  for (int32_t i = 0; i < 256; ++i) {
    const double v = i * (255.0 / (255 - a)) + 0.5;
    L[i] = static_cast<uint8_t>(std::min(v, 255.0));
  }
  return ImageEffectOk;
}

int32_t RowSoftGlow(ImageEffectObject* o, ImageEffectStage*) {
  // The radius becomes the window 2 r + 1 (r at most 100); a negative radius has no window.
  if (o->params[0] < 0) return ImageEffectBadArgument;
  o->params[0] = 2 * std::min(o->params[0], 100) + 1;
  return EffectIsPackedFour(o->format) ? SetupSoftGlow(o) : ImageEffectUnsupported;
}

int32_t LocalMeanToneKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                            const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (!EffectIsPackedFour(o->format)) return ImageEffectUnsupported;
  const bool rgb = (o->format & 0x1000) != 0;
  const Layout l{o->sampleBytes[0], rgb ? 0 : 2, rgb ? 2 : 0};
  const int32_t W = o->targetWidth;
  const int32_t s = std::clamp(o->params[2], -100, 100), ow = (std::abs(s) * 256) / 100, tw = 256 - ow;
  const int32_t n = o->params[0], h = n >> 1;
  const auto F = static_cast<uint32_t>(1024.0f / float(n) + 0.5f);
  const bool luma = s >= 0;
  uint8_t* block = o->table.data;
  int32_t* sums[3] = {reinterpret_cast<int32_t*>(block + 1792), nullptr, nullptr};
  sums[1] = sums[0] + W;
  sums[2] = sums[1] + W;
  CodecMemSet(sums[0], 0, 12 * W);
  const auto* R = reinterpret_cast<const uint32_t*>(block + 1792 + int64_t{12} * W);
  const uint8_t* L = block + 2816 + int64_t{12} * W;
  auto mean = [&](int32_t sum) {
    const uint32_t m = (F * ((F * static_cast<uint32_t>(sum)) >> 10)) >> 10;
    return static_cast<int32_t>(std::min<uint32_t>(m, 255));
  };
  // The first row: the whole window at the first column, then a column at a time.
  const int32_t channels = luma ? 1 : 3;
  int32_t acc[3] = {0, 0, 0};
  for (int32_t k = rect->top - h; k <= rect->top + h; ++k) {
    int32_t row[3];
    RowWindow(source->plane[0][k], rect->left, h, W, l, luma, row);
    for (int32_t c = 0; c < 3; ++c) acc[c] += row[c];
  }
  for (int32_t x = rect->left; x < rect->right; ++x) {
    if (x > rect->left) {
      int32_t add[3], sub[3];
      ColumnWindow(source, rect->top, x + h, h, W, l, luma, add);
      ColumnWindow(source, rect->top, x - h - 1, h, W, l, luma, sub);
      for (int32_t c = 0; c < channels; ++c) acc[c] += add[c] - sub[c];
    }
    for (int32_t c = 0; c < channels; ++c) sums[c][x] = acc[c];
  }
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    const uint8_t* sp = source->plane[0][y] + int64_t{rect->left} * l.n;
    uint8_t* dp = target->plane[0][y] + int64_t{rect->left} * l.n;
    for (int32_t x = rect->left; x < rect->right; ++x, sp += l.n, dp += l.n) {
      if (!luma) {
        for (int32_t c = 0; c < 3; ++c) {
          const int32_t m = mean(sums[c][x]), v = sp[c];
          dp[c] = static_cast<uint8_t>((ow * std::min(m, v) + tw * v) >> 8);
        }
        continue;
      }
      const uint32_t y0 = static_cast<uint32_t>(LumaAt(sp, l));
      const uint32_t g = R[L[mean(sums[0][x])]];
      const uint32_t I = std::min<uint32_t>((y0 * g) >> 10, 255);
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t v = sp[c];
        dp[c] = static_cast<uint8_t>(std::min((tw * v + ow * L[(I * uint32_t(v)) >> 8]) >> 8, 255));
      }
    }
    if (y + 1 < rect->bottom) AdvanceSums(source, rect, y, h, W, l, luma, sums);
  }
  return ImageEffectOk;
}
