// Per-pixel operations of the window and position effects: despeckle, local threshold and ink
// outline, radial soften, mosaic, radial remap, tile bevel, spotlight and vignette. Classes other
// than packed RGB work on their first channel and keep the others, unless said otherwise.

#include <algorithm>

#include "imagefx/EffectRowStage.h"
#include "imagefx/NeighbourhoodSetups.h"

namespace {

int32_t Clamp255(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

// The single-precision weighted sum of three values by the first row of the luma matrix, truncated.
int32_t Luma(const ImageEffectObject* o, float v0, float v1, float v2) {
  const float* w = o->rgbToYuv[0];
  return static_cast<int32_t>(((v1 * w[1] + v0 * w[0]) + v2 * w[2]) + w[3]);
}

void Keep(const int32_t s[4], int32_t out[4]) {
  out[0] = s[0];
  out[1] = s[1];
  out[2] = s[2];
}

// Despeckle: a pixel whose two diagonal gradients are both small becomes the mean of its eight
// neighbours.
void DespecklePixel(const ImageEffectObject* o, const ImageEffectRows* source, int32_t y, int32_t x,
                    const int32_t s[4], int32_t out[4]) {
  int32_t n[3][3][4];
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) EffectFetchPixel(o, source, y + dy, x + dx, n[dy + 1][dx + 1], 1);
  auto at = [&](int32_t dy, int32_t dx, int32_t c) { return n[dy + 1][dx + 1][c]; };
  Keep(s, out);
  const int32_t channels = o->formatClass == EffectClassPackedRgb ? 3 : 1;
  for (int32_t c = 0; c < channels; ++c) {
    const int32_t r =
        (at(0, 1, c) + at(1, 0, c) + at(1, 1, c)) - (at(-1, -1, c) + at(-1, 0, c) + at(0, -1, c));
    const int32_t t =
        (at(0, -1, c) + at(1, -1, c) + at(1, 0, c)) - (at(-1, 0, c) + at(-1, 1, c) + at(0, 1, c));
    if (std::abs(r) < 64 && std::abs(t) < 64) {
      int32_t sum = 0;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          if (dy != 0 || dx != 0) sum += at(dy, dx, c);
      out[c] = sum >> 3;
    }
  }
}

// Adds (sign 1) or removes (sign -1) column x of rows y - n .. y + n to the window sums.
void WindowColumn(const ImageEffectObject* o, const ImageEffectRows* source, int32_t y, int32_t x, int32_t n,
                  int32_t sign, EffectWindowState* st) {
  const bool packed = o->formatClass == EffectClassPackedRgb;
  for (int32_t row = y - n; row <= y + n; ++row) {
    int32_t v[4];
    EffectFetchPixel(o, source, row, x, v, o->planeCount);
    st->sum[0] += sign * v[0];
    if (packed) {
      st->sum[1] += sign * v[1];
      st->sum[2] += sign * v[2];
    }
  }
}

// Local threshold (0x2C00) and ink outline (0x3500): a pixel darker than its window's mean by the
// offset (or of key 55 and below) is dark.
void LocalThresholdPixel(const ImageEffectObject* o, const ImageEffectRect* rect,
                         const ImageEffectRows* source, int32_t y, int32_t x, const int32_t s[4],
                         int32_t out[4], EffectWindowState* st) {
  const int32_t n = o->params[0], f = o->params[1], m = 2 * n + 1;
  const bool packed = o->formatClass == EffectClassPackedRgb;
  if (x == rect->left) {
    st->sum[0] = st->sum[1] = st->sum[2] = 0;
    for (int32_t col = rect->left - n; col < rect->left + n; ++col) WindowColumn(o, source, y, col, n, 1, st);
  }
  int32_t p[4];
  EffectFetchPixel(o, source, y, x, p, 1);
  const int32_t g = packed ? Luma(o, float(p[0]), float(p[1]), float(p[2])) : p[0];
  WindowColumn(o, source, y, x + n, n, 1, st);
  const int32_t l = packed ? Luma(o, float(st->sum[0]), float(st->sum[1]), float(st->sum[2])) : st->sum[0];
  const bool dark = int64_t{m} * m * (f + g) <= l || g <= 55;
  if (o->effectId == 0x2C00) {
    out[0] = out[1] = out[2] = dark ? 0 : 255;
  } else {
    Keep(s, out);
    if (dark) {
      const int32_t delta = Clamp255(2 * g - 234) - g;
      out[0] = Clamp255(s[0] + delta);
      if (packed) {
        out[1] = Clamp255(s[1] + delta);
        out[2] = Clamp255(s[2] + delta);
      }
    }
  }
  WindowColumn(o, source, y, x - n, n, -1, st);
}

// Radial soften: horizontal means of 5, 7 or 9 pixels on rings away from the centre.
void RadialSoftenPixel(const ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* source,
                       int32_t y, int32_t x, const int32_t s[4], int32_t out[4], EffectWindowState* st) {
  auto add = [&](int32_t col, int32_t sign) {
    int32_t v[4];
    EffectFetchPixel(o, source, y, col, v, 1);
    for (int c = 0; c < 3; ++c) st->sum[c] += sign * v[c];
  };
  if (x == rect->left) {
    st->reach = 4;
    st->sum[0] = st->sum[1] = st->sum[2] = 0;
    for (int32_t col = rect->left - 4; col <= rect->left + 3; ++col) add(col, 1);
  }
  const int64_t n = o->params[0], dx = x - o->params[1], dy = y - o->params[2];
  const int64_t d2 = dx * dx + dy * dy;
  const int64_t a = n - (7 * n) / 100, b = n - (21 * n) / 100, c = n - (32 * n) / 100;
  const int32_t r = d2 > a * a ? 4 : d2 > b * b ? 3 : d2 > c * c ? 2 : 0;
  int32_t& reach = st->reach;
  if (r == 0) {
    Keep(s, out);
    add(x + reach, 1);
    add(x - reach, -1);
    return;
  }
  if (r < reach) {
    for (int32_t col = x - reach; col <= x - r - 1; ++col) add(col, -1);
    for (int32_t col = x + r; col <= x + reach - 1; ++col) add(col, -1);
  } else if (r > reach) {
    for (int32_t col = x - r; col <= x - reach - 1; ++col) add(col, 1);
    for (int32_t col = x + reach; col <= x + r - 1; ++col) add(col, 1);
  }
  reach = r;
  add(x + r, 1);
  const int32_t w = r == 4 ? 7281 : r == 3 ? 9362 : 13107;
  out[0] = (st->sum[0] * w) >> 16;
  if (o->formatClass == EffectClassPackedRgb) {
    out[1] = (st->sum[1] * w) >> 16;
    out[2] = (st->sum[2] * w) >> 16;
  } else {
    out[1] = s[1];
    out[2] = s[2];
  }
  add(x - r, -1);
}

// Mosaic: at the first column of each block the mean of every second pixel of every second row of
// the block; the other columns repeat it. Blocks start at multiples of n in both directions.
void MosaicPixel(const ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* source,
                 int32_t y, int32_t x, const int32_t s[4], int32_t out[4]) {
  const int32_t n = o->params[0];
  auto block = [&](int32_t bx) {
    const int32_t top = y - y % n, samples = (n + 1) / 2;
    int64_t sum[3] = {0, 0, 0};
    for (int32_t l = 0; l < n; l += 2)
      for (int32_t i = 0; i < n; i += 2) {
        int32_t v[4];
        EffectFetchPixel(o, source, top + l, bx + i, v, o->planeCount);
        for (int c = 0; c < 3; ++c) sum[c] += v[c];
      }
    // (For powers of two this is the shift by 2s - 2 of the count.)
    for (int c = 0; c < 3; ++c) out[c] = static_cast<int32_t>(sum[c] / (int64_t{samples} * samples));
  };
  if (x == rect->left && rect->left % n != 0) block(n * (rect->left / n));
  if (x % n == 0) block(x);
  out[3] = s[3];
}

// Radial remap: the sample moves toward or away from the centre by the scale of its distance.
void RadialRemapPixel(const ImageEffectObject* o, const ImageEffectRows* source, int32_t y, int32_t x,
                      int32_t out[4]) {
  const int64_t w = o->sourceWidth, h = o->sourceHeight;
  const auto* scale = reinterpret_cast<const int32_t*>(o->table.data);
  const auto* terms = reinterpret_cast<const uint32_t*>(o->table.data + 4096);
  const int32_t i = static_cast<int16_t>(terms[y] >> 16) + static_cast<int32_t>(terms[x] & 0xFFFF);
  int64_t xs = x, ys = y;
  if (i < 1024) {
    const int64_t t = scale[i];
    xs = std::clamp<int64_t>((t * (2 * int64_t{x} - w + 1) + 16384 * w - 8192) >> 15, 0, w - 1);
    const int64_t m = std::clamp<int64_t>(((h - 2 * int64_t{y} - 1) * t + 16384 * h - 8192) >> 15, 0, h - 1);
    ys = h - 1 - m;
    // Rows past the margin are not in the band: samples stay within it.
    const int64_t reach = o->params[kRemapReachWord];
    ys = std::clamp<int64_t>(ys, y - reach, y + reach);
  }
  EffectFetchPixel(o, source, static_cast<int32_t>(ys), static_cast<int32_t>(xs), out, o->planeCount);
}

// Tile bevel: the rows and columns next to each tile edge lighter or darker by 92.
void TileBevelPixel(const ImageEffectObject* o, int32_t y, int32_t x, const int32_t s[4], int32_t out[4]) {
  const int32_t n = o->params[0];
  const uint8_t* marks = o->table.data;
  // Exact remainders (a reciprocal in 32 bits wraps for wide images).
  const int32_t cm = x % n, rm = y % n;
  int32_t d = 0;
  if (marks[cm] + marks[rm] < 2) {
    if (rm == 1)
      d = -92;
    else if (rm == n - 1)
      d = 92;
    else if (cm == 1)
      d = 92;
    else if (cm == n - 1)
      d = -92;
  }
  Keep(s, out);
  const int32_t channels = o->formatClass == EffectClassPackedRgb ? 3 : 1;
  for (int32_t c = 0; c < channels; ++c) out[c] = Clamp255(s[c] + d);
}

// Spotlight: a lit disc fading into surroundings darkened to 5/16.
void SpotlightPixel(const ImageEffectObject* o, int32_t y, int32_t x, const int32_t s[4], int32_t out[4]) {
  const int64_t r = o->params[0], r2 = r * r, k = o->params[kSpotlightShiftWord];
  const int64_t dx = x - o->params[1], dy = y - o->params[2], d2 = dx * dx + dy * dy;
  for (int c = 0; c < 3; ++c) out[c] = (s[c] >> 4) + (s[c] >> 2);
  if (d2 >= r2) return;
  const int64_t m = (65536 / (r2 >> k)) * (d2 >> k);
  if (m > 50973) return;
  const int64_t f = 4 * (65536 - m) + ((65536 - m) >> 1);
  for (int c = 0; c < 3; ++c) out[c] = static_cast<int32_t>(std::min<int64_t>((f * out[c]) >> 16, 255));
}

// Vignette: row weight (signed high half of the row's entry) plus column weight (low half).
void VignettePixel(const ImageEffectObject* o, int32_t y, int32_t x, const int32_t s[4], int32_t out[4]) {
  const auto* entries = reinterpret_cast<const uint32_t*>(o->table.data);
  const int32_t weight = static_cast<int16_t>(entries[y] >> 16) + static_cast<int32_t>(entries[x] & 0xFFFF);
  Keep(s, out);
  if (o->formatClass == EffectClassPackedRgb) {
    const int32_t k = Luma(o, float(s[0]), float(s[1]), float(s[2]));
    const int32_t d = (k * (weight - 256)) >> 8;
    for (int c = 0; c < 3; ++c) out[c] = Clamp255(s[c] + d);
  } else {
    out[0] = Clamp255((weight * s[0]) >> 8);
  }
}

// Radial desaturation: colours kept inside half the radius, fading linearly in the squared distance
// towards the pixel's largest channel out to the radius, and that channel alone beyond it.
void RadialDesaturatePixel(const ImageEffectObject* o, int32_t y, int32_t x, const int32_t s[4],
                           int32_t out[4]) {
  Keep(s, out);
  const int64_t n2 = int64_t{o->params[0]} * o->params[0];
  const int64_t dx = x - o->params[1], dy = y - o->params[2], d2 = dx * dx + dy * dy;
  int64_t e = 65536;
  if (d2 <= n2) {
    if (d2 < n2 / 4) return;
    // K x d2 stays below 2^27 (K falls as the square of the radius), so taking it in 64 bits gives
    // the unsigned 32-bit product exactly, without cutting a large d2 to 32 bits first.
    const auto k = static_cast<uint64_t>(87381.333333333333 / static_cast<double>(n2) * 1024.0);
    e = static_cast<int64_t>((k * static_cast<uint64_t>(d2)) >> 10) - 21845;
  }
  const int32_t hi = std::max({s[0], s[1], s[2]}), lo = std::min({s[0], s[1], s[2]});
  if (hi == lo || e == 0) return;
  for (int c = 0; c < 3; ++c) {
    const int64_t v = (int64_t{s[c]} * 65536 + int64_t{hi - s[c]} * e) >> 16;
    out[c] = static_cast<int32_t>(e > 0 ? std::min<int64_t>(v, 255) : std::max<int64_t>(v, 0));
  }
}

}  // namespace

bool NeighbourhoodPixel(const ImageEffectObject* o, const ImageEffectRect* rect,
                        const ImageEffectRows* source, int32_t y, int32_t x, const int32_t s[4],
                        int32_t out[4], EffectWindowState* state) {
  switch (o->effectId) {
    case 0x1C00:
    case 0x2C00:
    case 0x3500:
    case 0x3100:
    case 0x4200:
    case 0x2500:
    case 0x3800:
    case 0x2B00:
    case 0x3400:
    case 0x4C00:
      // The fourth byte of 32-bit pixels is kept (the remap takes its sample's).
      out[3] = s[3];
      break;
    default:
      return false;
  }
  switch (o->effectId) {
    case 0x1C00:
      DespecklePixel(o, source, y, x, s, out);
      return true;
    case 0x2C00:
    case 0x3500:
      LocalThresholdPixel(o, rect, source, y, x, s, out, state);
      return true;
    case 0x3100:
      RadialSoftenPixel(o, rect, source, y, x, s, out, state);
      return true;
    case 0x4200:
      MosaicPixel(o, rect, source, y, x, s, out);
      return true;
    case 0x2500:
      RadialRemapPixel(o, source, y, x, out);
      return true;
    case 0x3800:
      TileBevelPixel(o, y, x, s, out);
      return true;
    case 0x2B00:
      SpotlightPixel(o, y, x, s, out);
      return true;
    case 0x3400:
      VignettePixel(o, y, x, s, out);
      return true;
    case 0x4C00:
      RadialDesaturatePixel(o, y, x, s, out);
      return true;
    default:
      return false;
  }
}
