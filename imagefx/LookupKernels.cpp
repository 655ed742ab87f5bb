// Whole-rectangle kernels of the lookup-table effects: every channel of the four packed formats
// through its table, the negative on semi-planar luma and chroma, and the brightness stretch on
// semi-planar images through RGB and back.

#include <algorithm>

#include "imagefx/kernels/KernelDispatch.h"

namespace {

// T0, T1, T2 (red, green, blue) of the object's table.
struct LookupTables {
  const uint8_t* t[3];
};

LookupTables TablesOf(const ImageEffectObject* o) {
  const uint8_t* d = o->table.data;
  const bool three = (o->table.kind & EffectTableThreeBit) != 0;
  return {{d, three ? d + 256 : d, three ? d + 512 : d}};
}

int32_t Clamp255(int32_t v) {
  return std::clamp(v, 0, 255);
}

}  // namespace

int32_t LookupKernelPacked(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                           const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const LookupTables lt = TablesOf(o);
  // Byte 0 is blue in the B, G, R layouts and red in the R, G, B ones.
  const bool bgr = (o->format & 0x1000) == 0;
  const uint8_t* t0 = bgr ? lt.t[2] : lt.t[0];
  const uint8_t* t1 = lt.t[1];
  const uint8_t* t2 = bgr ? lt.t[0] : lt.t[2];
  const int32_t n = o->sampleBytes[0];
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    const uint8_t* s = source->plane[0][y] + rect->left * n;
    uint8_t* t = target->plane[0][y] + rect->left * n;
    if (n == 4) {
      for (int32_t x = rect->left; x < rect->right; ++x, s += 4, t += 4) {
        t[0] = t0[s[0]];
        t[1] = t1[s[1]];
        t[2] = t2[s[2]];
        t[3] = s[3];
      }
    } else {
      for (int32_t x = rect->left; x < rect->right; ++x, s += 3, t += 3) {
        t[0] = t0[s[0]];
        t[1] = t1[s[1]];
        t[2] = t2[s[2]];
      }
    }
  }
  return ImageEffectOk;
}

int32_t LookupKernelSemiPlanar(ImageEffectObject* o, const ImageEffectRect* rect,
                               const ImageEffectRows* target, const ImageEffectRows* source,
                               const ImageEffectRows*, uint8_t**) {
  const uint8_t* t0 = o->table.data;
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    const uint8_t* sy = source->plane[0][y];
    uint8_t* ty = target->plane[0][y];
    const uint8_t* s1 = source->plane[1][y >> 1];
    const uint8_t* s2 = source->plane[2][y >> 1];
    uint8_t* c1 = target->plane[1][y >> 1];
    uint8_t* c2 = target->plane[2][y >> 1];
    for (int32_t x = rect->left; x < rect->right; ++x) {
      ty[x] = t0[sy[x]];
      const int32_t c = x & ~1;
      c1[c] = t0[s1[c]];
      c2[c] = t0[s2[c]];
    }
  }
  return ImageEffectOk;
}

int32_t LookupKernelSemiPlanarRgb(ImageEffectObject* o, const ImageEffectRect* rect,
                                  const ImageEffectRows* target, const ImageEffectRows* source,
                                  const ImageEffectRows*, uint8_t**) {
  const uint8_t* t0 = o->table.data;
  struct Yuv {
    int32_t y, c1, c2;
  };
  auto convert = [&](int32_t x, int32_t y) {
    const int32_t luma = source->plane[0][y][x];
    const int32_t c1 = source->plane[1][y >> 1][x & ~1], c2 = source->plane[2][y >> 1][x & ~1];
    const int32_t r = t0[Clamp255((1024 * luma + 1436 * c2 - 183296) >> 10)];
    const int32_t g = t0[Clamp255((1024 * luma - 352 * c1 - 731 * c2 + 139136) >> 10)];
    const int32_t b = t0[Clamp255((1024 * luma + 1815 * c1 - 231808) >> 10)];
    return Yuv{(601 * g + 306 * r + 117 * b) >> 10, (((512 * b - 339 * g - 173 * r) >> 10) + 128) & 0xFF,
               (((512 * r - 428 * g - 83 * b) >> 10) + 128) & 0xFF};
  };
  // The chroma of a pair of rows comes from its even row, wherever the band starts, so that a band
  // that begins on an odd row leaves the chroma its upper neighbour wrote and banded results equal
  // the whole image's. Odd rows: luma only.
  const int32_t evenTop = (rect->top + 1) & ~1;
  for (int32_t y = (rect->top | 1); y < rect->bottom; y += 2)
    for (int32_t x = rect->left; x < rect->right; ++x)
      target->plane[0][y][x] = static_cast<uint8_t>(convert(x, y).y);
  // Even rows: luma and the pair's chroma at the columns left, left + 2, ..., then luma between.
  for (int32_t y = evenTop; y < rect->bottom; y += 2) {
    for (int32_t x = rect->left; x < rect->right; x += 2) {
      const Yuv v = convert(x, y);
      target->plane[0][y][x] = static_cast<uint8_t>(v.y);
      target->plane[1][y >> 1][x & ~1] = static_cast<uint8_t>(v.c1);
      target->plane[2][y >> 1][x & ~1] = static_cast<uint8_t>(v.c2);
    }
    for (int32_t x = rect->left + 1; x < rect->right; x += 2)
      target->plane[0][y][x] = static_cast<uint8_t>(convert(x, y).y);
  }
  return ImageEffectOk;
}
