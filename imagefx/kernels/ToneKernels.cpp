// Greyscale and warm-tone kernels on the four packed formats: the per-pixel rules computed on the
// bytes directly.

#include <algorithm>

#include "imagefx/kernels/KernelDispatch.h"

namespace {

// Byte positions of red and blue: bit 12 of the code set stores red first.
inline int32_t RedAt(uint32_t format) {
  return (format & 0x1000) != 0 ? 0 : 2;
}

}  // namespace

int32_t GreyscaleKernel(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->formatClass != EffectClassPackedRgb) {
    // 4:2:0 planes: the band processing copies luma and fills chroma with 128 (the plane flags).
    const bool planes420 =
        o->planeCount == 3 && !EffectIsSemiPlanar(o->formatClass) && o->xFactor[1] == 2 && o->yFactor[1] == 2;
    return planes420 ? ImageEffectOk : ImageEffectUnsupported;
  }
  if (!EffectIsPackedFour(o->format)) return ImageEffectUnsupported;
  const int32_t n = o->sampleBytes[0], red = RedAt(o->format), blue = 2 - red;
  for (int32_t y = r->bottom - 1; y >= r->top; --y) {
    const uint8_t* in = source->plane[0][y] + r->left * n;
    uint8_t* out = target->plane[0][y] + r->left * n;
    for (int32_t x = r->left; x < r->right; ++x, in += n, out += n) {
      const uint32_t g = (19235u * in[1] + 9798u * in[red] + 3735u * in[blue]) >> 15;
      if (n == 4) {
        const uint32_t word = (uint32_t{in[3]} << 24) + g * 0x010101u;
        out[0] = static_cast<uint8_t>(word);
        out[1] = static_cast<uint8_t>(word >> 8);
        out[2] = static_cast<uint8_t>(word >> 16);
        out[3] = static_cast<uint8_t>(word >> 24);
      } else {
        out[0] = out[1] = out[2] = static_cast<uint8_t>(g);
      }
    }
  }
  return ImageEffectOk;
}

int32_t WarmToneKernel(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->formatClass != EffectClassPackedRgb ||
      (o->format != 0x16000777 && o->format != 0x37000777 && o->format != 0x37001777))
    return ImageEffectUnsupported;
  const int32_t n = o->sampleBytes[0], red = RedAt(o->format), blue = 2 - red;
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const uint8_t* in = source->plane[0][y] + r->left * n;
    uint8_t* out = target->plane[0][y] + r->left * n;
    for (int32_t x = r->left; x < r->right; ++x, in += n, out += n) {
      const int32_t rv = in[red], gv = in[1], bv = in[blue];
      const int32_t hi = std::max({rv, gv, bv}), lo = std::min({rv, gv, bv});
      int32_t r2 = rv, g2 = gv;
      if (hi != lo) {
        r2 = (19611 * rv + 45925 * hi) >> 16;
        g2 = (19611 * gv + 45925 * hi) >> 16;
      }
      out[red] = static_cast<uint8_t>(std::max(r2 - 10, 0));
      out[1] = static_cast<uint8_t>(std::max(g2 - 40, 0));
      out[blue] = static_cast<uint8_t>(std::max(bv - 80, 0));
      if (n == 4) out[3] = in[3];
    }
  }
  return ImageEffectOk;
}
