#pragma once
// The three pixel layouts of the look and warp kernels and the walk over a band that each of them
// uses: 24-bit RGB in its byte order, planar 4:2:0 (chroma at x >> 1) and semi-planar pairs (chroma
// at x & ~1), both with chroma row y >> 1.

#include <algorithm>
#include <cstdint>

#include "imagefx/EffectObject.h"

namespace looks {

enum class Layout { None, Packed24, Planar, Pairs };

inline Layout LayoutOf(const ImageEffectObject* o) {
  if (o->format == 0x16000777 || o->format == 0x16001777) return Layout::Packed24;
  if (o->formatClass == EffectClassSemiPlanarCrCb) return Layout::Pairs;
  if (o->format == 0x50000811 || o->format == 0x50001811) return Layout::Planar;
  return Layout::None;
}

inline int32_t Clamp255(int32_t v) {
  return std::clamp(v, 0, 255);
}

// Chroma byte of pixel column x.
inline int32_t ChromaColumn(Layout layout, int32_t x) {
  return layout == Layout::Pairs ? (x & ~1) : (x >> 1);
}

// YUV to RGB with the rounding term (the usual conversion) or without it.
inline void YuvToRgb(int32_t y, int32_t u, int32_t v, bool rounded, int32_t c[3]) {
  const int32_t half = rounded ? 512 : 0;
  c[0] = Clamp255(y + ((1436 * (v - 128) + half) >> 10));
  c[1] = rounded ? Clamp255(y + ((half - 352 * (u - 128) - 731 * (v - 128)) >> 10))
                 : Clamp255(y - ((352 * (u - 128) + 731 * (v - 128)) >> 10));
  c[2] = Clamp255(y + ((1815 * (u - 128) + half) >> 10));
}

inline int32_t LumaOf(const int32_t c[3]) {
  return Clamp255((306 * c[0] + 601 * c[1] + 117 * c[2]) >> 10);
}

// RGB to chroma: the usual form (V with 428) or the curve looks' form (U from the negated sum, V with
// 429).
inline void RgbToChroma(const int32_t c[3], bool curveForm, int32_t* u, int32_t* v) {
  if (curveForm) {
    *u = Clamp255(128 - ((339 * c[1] + 173 * c[0] - 512 * c[2]) >> 10));
    *v = Clamp255(128 + ((512 * c[0] - 429 * c[1] - 83 * c[2]) >> 10));
  } else {
    *u = Clamp255(128 + ((512 * c[2] - 339 * c[1] - 173 * c[0]) >> 10));
    *v = Clamp255(128 + ((512 * c[0] - 428 * c[1] - 83 * c[2]) >> 10));
  }
}

struct Conversion {
  bool roundedIn = true;
  bool curveOut = false;
  bool coarse = false;  // the 8-bit conversions of the light looks, both ways
};

// The light looks' 8-bit conversions.
inline void CoarseYuvToRgb(int32_t y, int32_t u, int32_t v, int32_t c[3]) {
  c[0] = Clamp255(y + ((359 * v - 45952) >> 8));
  c[1] = Clamp255(y - ((88 * u + 183 * v - 34688) >> 8));
  c[2] = Clamp255(y + ((454 * u - 58112) >> 8));
}
inline void CoarseRgbToYuv(const int32_t c[3], int32_t* y, int32_t* u, int32_t* v) {
  *y = Clamp255((150 * c[1] + 77 * c[0] + 29 * c[2]) >> 8);
  *u = Clamp255(128 - ((43 * c[0] + 85 * c[1] - 128 * c[2]) >> 8));
  *v = Clamp255(((128 * c[0] - 107 * c[1] - 21 * c[2]) >> 8) + 128);
}

// Every pixel of the band through op(x, y, c) on its red, green, blue (0..255 in, 0..255 out; c[3] is
// the source luma sample of the YUV layouts and -1 for 24-bit pixels). The
// YUV layouts write the chroma of a block from its pixel at an even image row and column; odd rows
// and odd columns go first, so each pixel reads its block's source chroma even when the target is
// the source. 3 for a format outside the three layouts.
template <typename Op>
int32_t RunColourOp(const ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* t,
                    const ImageEffectRows* s, Conversion conv, Op op, Layout layoutOf = Layout::None) {
  const Layout layout = layoutOf != Layout::None ? layoutOf : LayoutOf(o);
  if (layout == Layout::None) return 3;
  if (layout == Layout::Packed24) {
    const bool bgr = (o->format & 0x1000) == 0;
    const int32_t ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
    for (int32_t y = r->top; y < r->bottom; ++y) {
      const uint8_t* sp = s->plane[0][y];
      uint8_t* tp = t->plane[0][y];
      for (int32_t x = r->left; x < r->right; ++x) {
        int32_t c[4] = {sp[3 * x + ri], sp[3 * x + 1], sp[3 * x + bi], -1};
        op(x, y, c);
        tp[3 * x + ri] = static_cast<uint8_t>(c[0]);
        tp[3 * x + 1] = static_cast<uint8_t>(c[1]);
        tp[3 * x + bi] = static_cast<uint8_t>(c[2]);
      }
    }
    return 0;
  }
  auto pixel = [&](int32_t x, int32_t y, bool chroma) {
    const int32_t cc = ChromaColumn(layout, x), cr = y >> 1;
    int32_t c[3];
    const int32_t sy = s->plane[0][y][x], su = s->plane[1][cr][cc], sv = s->plane[2][cr][cc];
    if (conv.coarse)
      CoarseYuvToRgb(sy, su, sv, c);
    else
      YuvToRgb(sy, su, sv, conv.roundedIn, c);
    // The luma of the source pixel rides along in c[3] for operations that read it.
    int32_t rgbl[4] = {c[0], c[1], c[2], sy};
    op(x, y, rgbl);
    c[0] = rgbl[0];
    c[1] = rgbl[1];
    c[2] = rgbl[2];
    int32_t u = 0, v = 0, luma = 0;
    if (conv.coarse)
      CoarseRgbToYuv(c, &luma, &u, &v);
    else
      luma = LumaOf(c);
    t->plane[0][y][x] = static_cast<uint8_t>(luma);
    if (chroma) {
      if (!conv.coarse) RgbToChroma(c, conv.curveOut, &u, &v);
      t->plane[1][cr][cc] = static_cast<uint8_t>(u);
      t->plane[2][cr][cc] = static_cast<uint8_t>(v);
    }
  };
  for (int32_t y = r->top | 1; y < r->bottom; y += 2)
    for (int32_t x = r->left; x < r->right; ++x) pixel(x, y, false);
  for (int32_t y = (r->top + 1) & ~1; y < r->bottom; y += 2) {
    for (int32_t x = r->left | 1; x < r->right; x += 2) pixel(x, y, false);
    for (int32_t x = (r->left + 1) & ~1; x < r->right; x += 2) pixel(x, y, true);
  }
  return 0;
}

}  // namespace looks
