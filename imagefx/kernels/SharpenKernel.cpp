// Sharpen kernel: an unsharp mask that pushes every sample away from the mean of its 3 x 3
// neighbourhood, from running column sums; packed RGB channels, or plane 0 of the YUV and grey
// layouts.

#include <algorithm>

#include "imagefx/kernels/KernelDispatch.h"

namespace {

// One channel of one row: a, b, c are the rows above, at and below; samples `step` bytes apart.
// The rectangle's edge columns count their own column twice in place of the missing neighbour.
void SharpenRow(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, int32_t count,
                int32_t step, int32_t k) {
  auto col = [&](int32_t i) { return int32_t{a[i * step]} + b[i * step] + c[i * step]; };
  int32_t previous = col(0), current = previous;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t next = i + 1 < count ? col(i + 1) : current;
    const int32_t sum = previous + current + next;
    // Sum / 9 exactly for every sum of nine bytes (3640 / 32768 would read a flat area of v as v - 1,
    // which the push then brightens by up to five levels).
    const int32_t mean = (sum * 3641) >> 15;
    const int32_t centre = b[i * step];
    // The push reaches about -1360..1390 at full strength: clamped directly, whatever its size.
    const int32_t v = mean + ((k * (centre - mean) + 32768) >> 16);
    out[i * step] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    previous = current;
    current = next;
  }
}

bool SharpensPlaneZero(const ImageEffectObject* o) {
  if (o->formatClass == EffectClassGray8 || o->formatClass == EffectClassSemiPlanarCrCb) return true;
  if (o->planeCount != 3 || EffectIsSemiPlanar(o->formatClass) || o->formatClass == EffectClassPackedYuv)
    return false;
  const int32_t xf = o->xFactor[1], yf = o->yFactor[1];
  return (xf == 1 || xf == 2) && (yf == 1 || yf == 2);
}

}  // namespace

int32_t SharpenKernel(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                      const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const bool packed = o->formatClass == EffectClassPackedRgb;
  if (packed ? !EffectIsPackedFour(o->format) : !SharpensPlaneZero(o)) return ImageEffectUnsupported;
  const auto k = static_cast<int32_t>((o->params[0] / 20.0 + 1) * 65536);
  const int32_t n = packed ? o->sampleBytes[0] : 1, channels = packed ? 3 : 1;
  const int32_t count = r->right - r->left;
  if (count <= 0) return ImageEffectOk;
  uint8_t* const* rows = source->plane[0];
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const int32_t at = r->left * n;
    for (int32_t ch = 0; ch < channels; ++ch)
      SharpenRow(rows[y - 1] + at + ch, rows[y] + at + ch, rows[y + 1] + at + ch,
                 target->plane[0][y] + at + ch, count, n, k);
  }
  return ImageEffectOk;
}
