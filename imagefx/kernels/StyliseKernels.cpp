// Kernels of the vertical jitter, the highlight glow, the level stretch and the rainbow tint, and
// the dispatcher's preparation for the jitter (generator seeds) and the glow (scratch rows).

#include "imagefx/kernels/StyliseKernels.h"

#include <algorithm>

#include "codec/CodecMemory.h"
#include "imagefx/StyliseEffects.h"
#include "imagefx/kernels/LookLayout.h"

using looks::ChromaColumn;
using looks::Clamp255;
using looks::Layout;
using looks::LayoutOf;

// Both generator states step once per pixel in row order, so the result depends on where the band
// starts and on the states passed in. On planar input this writes plane 0 and leaves chroma alone.
int32_t JitterBand(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                   const ImageEffectRows* source, uint32_t* a, uint32_t* b) {
  const bool packed = o->format == 0x16000777 || o->format == 0x16001777;
  const bool planes = o->formatClass == EffectClassSemiPlanarCrCb ||
                      (o->formatClass != EffectClassPackedRgb && o->planeCount == 3 && o->xFactor[1] == 2 &&
                       o->yFactor[1] == 2);
  if (!packed && !planes) return ImageEffectUnsupported;
  const uint8_t* d = o->table.data;
  const int32_t n = o->params[0];
  if (d == nullptr || n < 1 || n > 20) return ImageEffectBadArgument;
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    uint8_t* t = target->plane[0][y];
    for (int32_t x = rect->left; x < rect->right; ++x) {
      *a = *a * 1664525u + 1u;
      *b = *b * 1664525u + 1u;
      // The shift by 26 leaves the top six bits, 0..63, so the table needs at least 64 entries.
      // The low bits of such a multiply-and-add generator repeat quickly; the top ones do not.
      const int32_t dx = d[*a >> 26], dy = d[*b >> 26];
      // With n = 5, a dy of 0 reads row y - 5 and a dy of 8 reads row y + 3, so the source must
      // offer rows beyond the band.
      const uint8_t* s = source->plane[0][y - n + dy];
      // Only columns below n can move: with n = 5, x = 3 and dx = 1 take the rectangle's left
      // column, while dx = 2 keeps column 3.
      const int32_t sx = x + dx < n ? rect->left : x;
      if (packed) {
        t[3 * x] = s[3 * sx];
        t[3 * x + 1] = s[3 * sx + 1];
        t[3 * x + 2] = s[3 * sx + 2];
      } else {
        t[x] = s[sx];
      }
    }
  }
  return ImageEffectOk;
}

int32_t DispatchJitter(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source) {
  uint32_t a = 50, b = 2596;  // every band starts its sequence afresh
  return JitterBand(o, rect, target, source, &a, &b);
}

int32_t GlowBand(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                 const ImageEffectRows* source, uint8_t* scratch[3]) {
  if (o->format != 0x16000777 && o->format != 0x16001777) return ImageEffectUnsupported;
  const uint8_t* g = o->table.data;
  if (g == nullptr) return ImageEffectBadArgument;
  const int32_t left = rect->left, right = rect->right;
  // The weights add up to 256, so a grey pixel keeps its value. Scratch rows are indexed by image
  // column, so each needs at least rect->right bytes.
  auto luma = [&](int32_t row, uint8_t* out) {
    const uint8_t* p = source->plane[0][row];
    for (int32_t x = left; x < right; ++x)
      out[x] = static_cast<uint8_t>((77 * p[3 * x + 2] + 150 * p[3 * x + 1] + 29 * p[3 * x] + 128) >> 8);
  };
  uint8_t *up = scratch[0], *cur = scratch[1], *down = scratch[2];
  // The band's first row stands in for the row above it. The row below is really read, so the
  // source must provide row rect->bottom.
  luma(rect->top, up);
  luma(rect->top, cur);
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    luma(y + 1, down);
    const uint8_t* s = source->plane[0][y];
    uint8_t* t = target->plane[0][y];
    for (int32_t x = left; x < right; ++x) {
      const int32_t c = cur[x];
      // A one-column band has neither neighbour: the pixel stands in for both.
      int32_t l = x > left ? cur[x - 1] : (x + 1 < right ? cur[x + 1] : c);
      int32_t r = x + 1 < right ? cur[x + 1] : l;
      if (x == left && x + 1 >= right) l = r = c;
      // The pixel counts twice among six, so k stays within 0..255. Values above 128 read table
      // bytes 769 to 895; otherwise the pixel keeps its own luma, not the average.
      const int32_t k = (up[x] + down[x] + l + r + 2 * c) / 6;
      const int32_t m = k > 128 ? g[640 + k] : c;
      const int32_t b0 = s[3 * x], b1 = s[3 * x + 1], b2 = s[3 * x + 2];
      // Colour differences with 16 fraction bits, added back around the new luma m. Their factors
      // cancel to within 1, so a grey pixel has u = v = 0 and comes out as m in all three bytes.
      const int32_t v = (40305 * b2 - 6553 * b0 - 33751 * b1) >> 16;
      const int32_t u = (28574 * b0 - 9634 * b2 - 18940 * b1) >> 16;
      t[3 * x + 2] = static_cast<uint8_t>(Clamp255(((m << 16) + 74711 * v) >> 16));
      t[3 * x + 1] = static_cast<uint8_t>(Clamp255(((m << 16) - 38076 * v - 25952 * u) >> 16));
      t[3 * x] = static_cast<uint8_t>(Clamp255(((m << 16) + 132973 * u) >> 16));
    }
    std::swap(up, cur);    // up = old current
    std::swap(cur, down);  // current = next, next = old up
  }
  return ImageEffectOk;
}

int32_t DispatchGlow(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                     const ImageEffectRows* source) {
  const int32_t w = std::max(o->sourceWidth, 1);
  // Null marks a row not allocated: if the second allocation fails, the release loop frees just
  // the first.
  uint8_t* rows[3] = {};
  bool ready = true;
  for (auto*& row : rows) {
    row = static_cast<uint8_t*>(CodecMemAlloc(nullptr, w));
    if (row == nullptr) {
      ready = false;
      break;
    }
    CodecMemSet(row, 0, w);
  }
  const int32_t status = ready ? GlowBand(o, rect, target, source, rows) : ImageEffectNoMemory;
  for (uint8_t* row : rows)
    if (row != nullptr) CodecMemFree(nullptr, row);
  return status;
}

int32_t LevelStretchKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                           const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const Layout layout = LayoutOf(o);
  const uint8_t* t = o->table.data;
  if (layout == Layout::None || t == nullptr) return ImageEffectUnsupported;
  if (layout == Layout::Packed24) {
    // Red and green share the first 256-byte table and blue uses the second, so the byte order
    // decides only where bytes 0 and 2 look.
    const bool bgr = (o->format & 0x1000) == 0;
    const uint8_t* t0 = bgr ? t + 256 : t;  // byte 0: blue (T1) or red (T0)
    const uint8_t* t2 = bgr ? t : t + 256;
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
      const uint8_t* s = source->plane[0][y];
      uint8_t* d = target->plane[0][y];
      for (int32_t x = 3 * rect->left; x < 3 * rect->right; x += 3) {
        d[x] = t0[s[x]];
        d[x + 1] = t[s[x + 1]];
        d[x + 2] = t2[s[x + 2]];
      }
    }
    return ImageEffectOk;
  }
  if (int64_t{o->table.size} < 768) return ImageEffectUnsupported;
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    for (int32_t x = rect->left; x < rect->right; ++x) target->plane[0][y][x] = t[source->plane[0][y][x]];
    // A band that starts on an odd row must do that row's chroma itself: rows 3, 4 and 5 write
    // chroma row 1, chroma row 2 and nothing.
    if ((y & 1) != 0 && y != rect->top) continue;  // each chroma row once, from its first band row
    for (int32_t x = rect->left & ~1; x < rect->right; x += 2) {
      const int32_t c = ChromaColumn(layout, x);
      target->plane[1][y >> 1][c] = t[256 + source->plane[1][y >> 1][c]];
      target->plane[2][y >> 1][c] = t[512 + source->plane[2][y >> 1][c]];
    }
  }
  return ImageEffectOk;
}

int32_t RainbowTintKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                          const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const uint8_t* t = o->table.data;
  if (t == nullptr) return ImageEffectUnsupported;
  const RainbowGeometry g = RainbowGeometryOf(o->targetWidth, o->targetHeight);
  // The parts are 768 bytes not read here, g.count hue entries of 4 bytes, three wheels of 360
  // bytes and 256 lift bytes: 768 + 1080 + 256 = 2104 besides the entries.
  if (int64_t{o->table.size} < 2104 + 4 * int64_t{g.count}) return ImageEffectBadArgument;
  const auto* hue = reinterpret_cast<const int32_t*>(t + 768);
  const uint8_t* wheel = t + 768 + 4 * g.count;
  const uint8_t* lift = wheel + 1080;
  return looks::RunColourOp(
      o, rect, target, source, looks::Conversion{}, [&](int32_t x, int32_t y, int32_t c[3]) {
        // A linear position with 10 fraction bits. The clamp repeats the end hues outside the
        // range and needs g.count to be at least 1.
        const int64_t p = int64_t{g.o} + int64_t{y} * g.sy + int64_t{x} * g.sx;
        const auto k = static_cast<int32_t>(std::clamp<int64_t>(p >> 10, 0, g.count - 1));
        const int32_t h = hue[k];
        for (int ch = 0; ch < 3; ++ch) {
          const int32_t u = lift[c[ch]];
          // The weights add up to 256: with u = 200, a wheel byte of 255 gives 199 and one of 0
          // gives 130. h must lie in 0..359 to stay in the channel's own wheel.
          c[ch] = (167 * u + 89 * ((u * wheel[360 * ch + h]) >> 8)) >> 8;
        }
      });
}

// The jitter and the glow get null here: their band functions take generator states or scratch
// rows, so they do not fit the ImageEffectKernel signature.
ImageEffectKernel ChooseStyliseKernel(const ImageEffectObject* o) {
  const bool packed24 = o->format == 0x16000777 || o->format == 0x16001777;
  const bool pairs = o->formatClass == EffectClassSemiPlanarCrCb;
  switch (o->effectId) {
    case 0x5000:
      return packed24 || pairs || o->format == 0x50000811 ? LevelStretchKernel : nullptr;
    case 0x6700:
      return packed24 || pairs || o->format == 0x50000811 || o->format == 0x50001811 ? RainbowTintKernel
                                                                                     : nullptr;
    default:
      return nullptr;
  }
}
