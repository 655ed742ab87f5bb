// Luma point kernels (tone curve, cool tone, offset map, inverted luma, tile bevel, centre-bright
// vignette) and the mirror kernels. The luma kernels write plane 0 only (the engine copies or fills
// the chroma as each set-up asks); the cool tone's 32-bit kernels and the mirrors write every byte.

#include "imagefx/kernels/LumaKernels.h"

#include <algorithm>

#include "imagefx/EffectSetups.h"
#include "imagefx/kernels/LookLayout.h"

using looks::ChromaColumn;
using looks::Clamp255;
using looks::Layout;
using looks::LayoutOf;

namespace {

// t = f(s, x, y) over plane 0 of the band.
template <typename F>
int32_t RunLuma(const ImageEffectRect* r, const ImageEffectRows* t, const ImageEffectRows* s, F f) {
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const uint8_t* sp = s->plane[0][y];
    uint8_t* tp = t->plane[0][y];
    for (int32_t x = r->left; x < r->right; ++x) tp[x] = static_cast<uint8_t>(f(sp[x], x, y));
  }
  return ImageEffectOk;
}

}  // namespace

int32_t ToneCurveKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const uint8_t* curve = o->table.data;
  if (curve == nullptr) return ImageEffectUnsupported;
  return RunLuma(rect, target, source, [&](int32_t s, int32_t, int32_t) { return curve[s]; });
}

// On semi-planar images the kernel also writes each pair's 147 and 110 itself: one plane fill there
// covers both bytes of a pair and would leave 110 in both (a green picture).
int32_t CoolToneLumaKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                           const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  RunLuma(rect, target, source, [](int32_t s, int32_t, int32_t) { return std::max(s - 35, 0); });
  if (o->formatClass == EffectClassSemiPlanarCrCb)
    for (int32_t y = rect->top; y < rect->bottom; ++y)
      for (int32_t x = rect->left & ~1; x < rect->right; x += 2) {
        target->plane[1][y >> 1][x] = 147;
        target->plane[2][y >> 1][x] = 110;
      }
  return ImageEffectOk;
}

namespace {

int32_t CoolTone32(const ImageEffectRect* r, const ImageEffectRows* t, const ImageEffectRows* s, bool rgba) {
  const int32_t ri = rgba ? 0 : 2, bi = rgba ? 2 : 0;
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const uint8_t* sp = s->plane[0][y];
    uint8_t* tp = t->plane[0][y];
    for (int32_t x = r->left; x < r->right; ++x) {
      const uint8_t* p = sp + 4 * x;
      uint8_t* q = tp + 4 * x;
      const int32_t luma = (9798 * p[ri] + 19235 * p[1] + 3736 * p[bi]) >> 15;
      const int32_t v = std::max(luma - 35, 0);
      q[ri] = static_cast<uint8_t>(std::max(v - 24, 0));
      q[1] = static_cast<uint8_t>(v + 6);
      q[bi] = static_cast<uint8_t>(v + 34);
      q[3] = p[3];
    }
  }
  return ImageEffectOk;
}

}  // namespace

int32_t CoolToneKernelRgba(ImageEffectObject*, const ImageEffectRect* rect, const ImageEffectRows* target,
                           const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return CoolTone32(rect, target, source, true);
}

int32_t CoolToneKernelBgra(ImageEffectObject*, const ImageEffectRect* rect, const ImageEffectRows* target,
                           const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return CoolTone32(rect, target, source, false);
}

// The texture is tiled over the image by the remainders of the column and row, as the per-pixel
// rule reads it, so a texture smaller than the image is never read past its end.
int32_t OffsetMapKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const TexturePattern p = TexturePatternOf(o);
  if (p.pixels == nullptr || p.width <= 0 || p.height <= 0 || p.pitch < p.width)
    return ImageEffectBadArgument;
  const int32_t k = o->params[12] & 63;
  return RunLuma(rect, target, source, [&](int32_t s, int32_t x, int32_t y) {
    const int32_t m = p.pixels[size_t(uint32_t(y) % uint32_t(p.height)) * size_t(p.pitch) +
                               uint32_t(x) % uint32_t(p.width)];
    return Clamp255(s + ((m - 128) >> k));
  });
}

int32_t NegativeLumaKernel(ImageEffectObject*, const ImageEffectRect* rect, const ImageEffectRows* target,
                           const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return RunLuma(rect, target, source, [](int32_t s, int32_t, int32_t) { return 255 - s; });
}

// The bevel: cell coordinates by exact division (a 2^s / n reciprocal in 32 bits drifts by more than
// one past about nine thousand pixels and its products wrap; below that width both agree), then the
// W table at the start of the block: 2 on the border, 0 on the bevel lines, 1 inside.
int32_t TileBevelKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const int32_t n = o->params[0];
  if (n < 2 || o->table.data == nullptr || int64_t{o->table.size} < int64_t{n} + 1)
    return ImageEffectBadArgument;
  const uint8_t* w = o->table.data;
  return RunLuma(rect, target, source, [&](int32_t s, int32_t x, int32_t y) {
    const int32_t cx = x % n, cy = y % n;
    if (w[cx] + w[cy] >= 2) return s;
    const int32_t d = cy == 1 ? -92 : cy == n - 1 ? 92 : cx == 1 ? 92 : -92;
    return Clamp255(s + d);
  });
}

// Centre-bright vignette: word i of the block holds the column term (low 16 bits) and the row term
// (high 16 bits), both signed.
int32_t VignetteKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const int32_t m = std::max(o->targetWidth, o->targetHeight);
  if (o->table.data == nullptr || int64_t{o->table.size} < 4 * int64_t{m}) return ImageEffectBadArgument;
  const auto* words = reinterpret_cast<const uint32_t*>(o->table.data);
  return RunLuma(rect, target, source, [&](int32_t s, int32_t x, int32_t y) {
    const int32_t row = static_cast<int16_t>(words[y] >> 16), col = static_cast<int16_t>(words[x] & 0xFFFF);
    return Clamp255(((row + col) * s) >> 8);
  });
}

// Mirror: the right half of each row is the mirror of the left half. YUV chroma: each target column
// takes the source chroma of its source column; columns go left to right, so a later write replaces
// an earlier one as the per-pixel order does.
int32_t MirrorKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                     const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const Layout layout = LayoutOf(o);
  if (layout == Layout::None) return ImageEffectUnsupported;
  const int32_t w = o->sourceWidth, half = w / 2;
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    for (int32_t x = rect->left; x < rect->right; ++x) {
      const int32_t sx = x < half ? x : w - 1 - x;
      if (layout == Layout::Packed24) {
        const uint8_t* s = source->plane[0][y] + 3 * sx;
        uint8_t* t = target->plane[0][y] + 3 * x;
        t[0] = s[0];
        t[1] = s[1];
        t[2] = s[2];
        continue;
      }
      target->plane[0][y][x] = source->plane[0][y][sx];
      const int32_t cx = x < half ? x : w - x;  // chroma column of the pair, as the design reads it
      const int32_t tc = ChromaColumn(layout, x), sc = ChromaColumn(layout, std::min(cx, w - 1));
      target->plane[1][y >> 1][tc] = source->plane[1][y >> 1][sc];
      target->plane[2][y >> 1][tc] = source->plane[2][y >> 1][sc];
    }
  }
  return ImageEffectOk;
}

ImageEffectKernel ChooseLumaKernel(const ImageEffectObject* o) {
  const bool pairs = o->formatClass == EffectClassSemiPlanarCrCb;
  const bool packed = o->formatClass == EffectClassPackedRgb;
  const bool planes422 =
      o->planeCount == 3 && !EffectIsSemiPlanar(o->formatClass) && o->xFactor[1] == 2 && o->yFactor[1] == 1;
  switch (o->effectId) {
    case 0x4A00:
      return pairs ? ToneCurveKernel : nullptr;
    case 0x2F00:
      if (pairs || planes422) return CoolToneLumaKernel;
      if (o->format == 0x37001777) return CoolToneKernelRgba;
      return o->format == 0x37000777 ? CoolToneKernelBgra : nullptr;
    case 0x3700:
    case 0x3900:
      return packed ? nullptr : OffsetMapKernel;
    case 0x2800:
      return packed ? nullptr : NegativeLumaKernel;
    case 0x3800:
      return packed ? nullptr : TileBevelKernel;
    case 0x3400:
      return pairs ? VignetteKernel : nullptr;
    case 0x2A00:
      return pairs || o->format == 0x50000811 || o->format == 0x50001811 || o->format == 0x16000777 ||
                     o->format == 0x16001777
                 ? MirrorKernel
                 : nullptr;
    default:
      return nullptr;
  }
}
