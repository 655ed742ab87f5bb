// Shadow inking and cartoon kernels: a pixel clearly darker than its (2r + 1)^2 window, or dark in
// itself, goes through the ink curve 2Y - 234; the cartoon posterises every other pixel to eight
// tones from a 16-sample mean. Windows clamp to the image, not to the band.

#include "imagefx/kernels/InkKernels.h"

#include <algorithm>

#include "imagefx/kernels/LookLayout.h"

using looks::Clamp255;

namespace {

// Redraws luma by comparing each pixel with the sum of the square window around it.
// ChooseInkKernel picks an entry point from effect and format; the luma and 4:2:2 entry points
// share RunLumaInk, and 32-bit pixels have their own loop. Both paths take radius, threshold and
// window size from ParamsOf and slide their sums along the row. Windows read the source while the
// target is being written, so the two have to be separate images. RunLumaInk keeps its column sums
// in the object's table block, so overlapping calls on one object would overwrite each other's
// sums.
struct InkParams {
  int32_t r, t, dark;
  int64_t n;
};

bool ParamsOf(const ImageEffectObject* o, bool cartoon, InkParams* p) {
  p->r = o->params[0];
  p->t = o->params[1];
  // The block needs 768 bytes plus one 32-bit sum per image column. The 32-bit pixel kernel is
  // held to the same size, though it keeps its sums in locals.
  if (p->r < 2 || p->r > 40 || o->table.data == nullptr ||
      int64_t{o->table.size} < 768 + 4 * int64_t{o->sourceWidth})
    return false;
  p->dark = cartoon ? 35 : 55;
  // At most 81 * 81 = 6561 samples, at radius 40.
  p->n = int64_t{2 * p->r + 1} * (2 * p->r + 1);
  return true;
}

// Values up to 117 give 0, 200 gives 166, 234 stays as it is, and brighter values rise until they
// reach 255.
int32_t InkCurve(int32_t y) {
  return Clamp255(2 * y - 234);
}

// One-plane luma (step 1: plane 0; 2: byte 2x + 1 of a packed 4:2:2 row).
template <int Step, int Offset>
int32_t RunLumaInk(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                   const ImageEffectRows* source, bool cartoon) {
  InkParams p{};
  if (!ParamsOf(o, cartoon, &p)) return ImageEffectBadArgument;
  const int32_t w = o->sourceWidth, h = o->sourceHeight, r = p.r;
  auto* column = reinterpret_cast<int32_t*>(o->table.data + 768);  // vertical sums, by image column
  // Covers the columns this band's windows can reach, so the clamped indices used below find a
  // filled sum.
  const int32_t first = std::max(0, rect->left - r), last = std::min(w - 1, rect->right - 1 + r);
  auto luma = [&](int32_t row, int32_t x) {
    return int32_t{source->plane[0][std::clamp(row, 0, h - 1)][Step * std::clamp(x, 0, w - 1) + Offset]};
  };
  for (int32_t c = first; c <= last; ++c) {
    column[c] = 0;
    for (int32_t dy = -r; dy <= r; ++dy) column[c] += luma(rect->top + dy, c);
  }
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    // Moves each column sum down one row. The leaving row is clamped just as it was when added, so
    // a repeated edge row is taken out as often as it was put in.
    if (y > rect->top)
      for (int32_t c = first; c <= last; ++c) column[c] += luma(y + r, c) - luma(y - 1 - r, c);
    int64_t s = 0;
    // Edge columns count again for positions outside the image, so the window keeps n samples
    // there too.
    for (int32_t dx = -r; dx <= r; ++dx) s += column[std::clamp(rect->left + dx, 0, w - 1)];
    uint8_t* out = target->plane[0][y];
    const uint8_t* in = source->plane[0][y];
    for (int32_t x = rect->left; x < rect->right; ++x) {
      if (x > rect->left) s += column[std::min(x + r, w - 1)] - column[std::max(x - r - 1, 0)];
      const int32_t lum = in[Step * x + Offset];
      int32_t value = lum;
      // Comparing sums avoids a division: with r = 2, n = 25, t = 10 and a luma of 100, the sum
      // has to reach 2750, a mean of 110.
      if (s >= p.n * (p.t + lum) || lum <= p.dark) {
        value = InkCurve(lum);
      } else if (cartoon) {
        int32_t sum = 0;
        // There must be sixteen offsets for the >> 4 below to give a mean.
        static constexpr int8_t kTaps[16][2] = {{-2, -1}, {-2, 0}, {-2, 1}, {-2, 2}, {-1, -1}, {-1, 0},
                                                {-1, 1},  {0, 0},  {0, 1},  {1, -1}, {1, 0},   {1, 1},
                                                {2, -2},  {2, -1}, {2, 0},  {2, 1}};
        for (const auto& tap : kTaps) sum += luma(y + tap[0], x + tap[1]);
        // The mean drops to a multiple of 32, less 5: 100 gives 96, then 91; anything under 32
        // gives -5, clamped to 0; 224 and above give 219.
        value = Clamp255(((sum >> 4) & ~31) - 5);
      }
      out[Step * x + Offset] = static_cast<uint8_t>(value);
      // The even bytes hold chroma and pass through unchanged. With step 1 only plane 0 is
      // written.
      if (Step == 2) out[2 * x] = in[2 * x];
    }
  }
  return ImageEffectOk;
}

}  // namespace

int32_t ShadowInkLumaKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                            const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return RunLumaInk<1, 0>(o, rect, target, source, false);
}

int32_t CartoonLumaKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                          const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return RunLumaInk<1, 0>(o, rect, target, source, true);
}

int32_t ShadowInkPacked422Kernel(ImageEffectObject* o, const ImageEffectRect* rect,
                                 const ImageEffectRows* target, const ImageEffectRows* source,
                                 const ImageEffectRows*, uint8_t**) {
  // RunLumaInk takes luma from the odd bytes here, which would be wrong for another layout.
  if ((o->formatClass & 0x40) == 0) return ImageEffectUnsupported;
  return RunLumaInk<2, 1>(o, rect, target, source, false);
}

int32_t CartoonPacked422Kernel(ImageEffectObject* o, const ImageEffectRect* rect,
                               const ImageEffectRows* target, const ImageEffectRows* source,
                               const ImageEffectRows*, uint8_t**) {
  if ((o->formatClass & 0x40) == 0) return ImageEffectUnsupported;
  return RunLumaInk<2, 1>(o, rect, target, source, true);
}

// 32-bit pixels: the window's three channel sums slide along the row, each entering or leaving
// column summed over the window's rows (2 (2r + 1) additions per channel and pixel); 64-bit luma.
int32_t ShadowInkRgbaKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                            const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  InkParams p{};
  if (!ParamsOf(o, false, &p)) return ImageEffectBadArgument;
  const bool rgba = o->format == 0x37001777;
  const int32_t ri = rgba ? 0 : 2, bi = rgba ? 2 : 0;
  const int32_t w = o->sourceWidth, h = o->sourceHeight, r = p.r;
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    // Adds to sum without clearing it, so the first window can be gathered over several calls;
    // callers start from zeros.
    auto columnSum = [&](int32_t c, int64_t sum[3]) {
      const int32_t xc = std::clamp(c, 0, w - 1);
      for (int32_t dy = -r; dy <= r; ++dy) {
        const uint8_t* q = source->plane[0][std::clamp(y + dy, 0, h - 1)] + 4 * xc;
        sum[0] += q[ri];
        sum[1] += q[1];
        sum[2] += q[bi];
      }
    };
    int64_t s[3] = {0, 0, 0};
    for (int32_t dx = -r; dx <= r; ++dx) columnSum(rect->left + dx, s);
    const uint8_t* in = source->plane[0][y];
    uint8_t* out = target->plane[0][y];
    for (int32_t x = rect->left; x < rect->right; ++x) {
      if (x > rect->left) {
        int64_t add[3] = {0, 0, 0}, drop[3] = {0, 0, 0};
        columnSum(x + r, add);
        columnSum(x - r - 1, drop);
        for (int c = 0; c < 3; ++c) s[c] += add[c] - drop[c];
      }
      const uint8_t* px = in + 4 * x;
      uint8_t* q = out + 4 * x;
      // The weights add up to 32768, so a grey pixel's luma equals its channel value.
      const int32_t lum = (9798 * px[ri] + 19235 * px[1] + 3735 * px[bi]) >> 15;
      // Weighting the finished sums rounds once per window, and the products can pass 32 bits.
      const int64_t window = (9798 * s[0] + 19235 * s[1] + 3735 * s[2]) >> 15;
      q[0] = px[0], q[1] = px[1], q[2] = px[2], q[3] = px[3];
      if (window >= p.n * (p.t + lum) || lum <= p.dark) {
        // One delta for the three channels keeps their differences until clamping: 120, 95, 80 has
        // luma 100, the curve gives 0, and a delta of -100 leaves 20, 0, 0.
        const int32_t delta = InkCurve(lum) - lum;
        q[ri] = static_cast<uint8_t>(Clamp255(px[ri] + delta));
        q[1] = static_cast<uint8_t>(Clamp255(px[1] + delta));
        q[bi] = static_cast<uint8_t>(Clamp255(px[bi] + delta));
      }
    }
  }
  return ImageEffectOk;
}

ImageEffectKernel ChooseInkKernel(const ImageEffectObject* o) {
  // Takes three separate planes with chroma halved in one or both directions; full-resolution
  // chroma does not qualify.
  const bool planes = o->planeCount == 3 && !EffectIsSemiPlanar(o->formatClass) &&
                      ((o->xFactor[1] == 2 && (o->yFactor[1] == 2 || o->yFactor[1] == 1)) ||
                       (o->xFactor[1] == 1 && o->yFactor[1] == 2));
  const bool luma = o->formatClass == EffectClassSemiPlanarCrCb || planes;
  const bool packedYuv = (o->formatClass & 0x40) != 0;  // the 4:2:2 kernels refuse the other classes
  if (o->effectId == 0x3500) {
    if (luma) return ShadowInkLumaKernel;
    if (o->format == 0x37001777 || o->format == 0x37000777) return ShadowInkRgbaKernel;
    return packedYuv ? ShadowInkPacked422Kernel : nullptr;
  }
  if (o->effectId == 0x7A00) {
    // The cartoon has no kernel for the 32-bit formats that effect 0x3500 accepts.
    if (luma) return CartoonLumaKernel;
    return packedYuv ? CartoonPacked422Kernel : nullptr;
  }
  return nullptr;
}
