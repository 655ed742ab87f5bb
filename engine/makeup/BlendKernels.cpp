// Colour-by-mask blending kernels: pair walks over the six received layouts, the plain blend and the
// per-pixel path, and the blush template placement.
#include "engine/makeup/BlendKernels.h"

#include <algorithm>
#include <cstdlib>

#include "engine/makeup/MakeupMath.h"

namespace {

// The second value of the format's space bits that KFM_BlendColorByMask lets through; PerPixelMode
// then blends the stored bytes without a YUV conversion.
constexpr uint32_t kSpaceRgb = 0x00700000u;

// Takes 64 bits so that weighted sums arrive whole before they are cut to a byte.
int32_t Clamp255(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

// The bytes of one pixel pair (x even) of a received layout.
struct PairRef {
  // Pointers into the image, so writing through them changes it. y0 belongs to the even column, y1
  // to its right neighbour, and both share u and v.
  uint8_t *y0, *y1, *u, *v;
};

// Decides two things that must agree: PairAt halves the chroma row, and the walkers write chroma
// on odd rows.
template <uint32_t F>
constexpr bool Is420() {
  return F == KFM_FMT_YUV420P || F == KFM_FMT_NV12;
}

// x must be even, as the pair's chroma position is derived from it. For x = 6, y = 5 in NV12, luma
// lies at row 5, byte 6, and U and V at chroma row 2, bytes 6 and 7; YUV420P has them at byte 3 of
// their own planes.
template <uint32_t F>
PairRef PairAt(const KFM_Image* im, int32_t x, int32_t y) {
  PairRef p{};
  if constexpr (F == KFM_FMT_YUYV || F == KFM_FMT_Y1VY0U) {
    uint8_t* r = im->plane[0] + int64_t{y} * im->pitch[0] + 2 * int64_t{x};
    if constexpr (F == KFM_FMT_YUYV)
      p = {r, r + 2, r + 1, r + 3};
    else
      p = {r + 2, r, r + 3, r + 1};
  } else {
    uint8_t* l = im->plane[0] + int64_t{y} * im->pitch[0] + x;
    const int64_t cy = Is420<F>() ? y / 2 : y;
    p.y0 = l;
    p.y1 = l + 1;
    if constexpr (F == KFM_FMT_YUV422P || F == KFM_FMT_YUV420P) {
      p.u = im->plane[1] + cy * im->pitch[1] + x / 2;
      p.v = im->plane[2] + cy * im->pitch[2] + x / 2;
    } else {
      p.u = im->plane[1] + cy * im->pitch[1] + x;
      p.v = p.u + 1;
    }
  }
  return p;
}

struct Area {
  int32_t x0, y0, x1, y1;
};

// Shifted back by left, so the row is indexed with image columns: with left = 40, element 40 is
// the first mask byte. Valid just for columns the mask covers.
const uint8_t* MaskRow(const KVX_Mask* m, int32_t y) {
  return m->data + int64_t{y - m->top} * m->pitch - m->left;
}

// Walks the area by pixel pairs; the kernel is told whether the pair owns (or, in 4:2:0, closes) its
// chroma sample.
template <uint32_t F, class K>
void WalkPairs(KFM_Image* im, const KVX_Mask* mask, const Area& a, K&& kernel) {
  // The area must have even bounds, because a step reads mask bytes x and x + 1 and touches two
  // pixels.
  for (int32_t y = a.y0; y < a.y1; ++y) {
    const uint8_t* mr = MaskRow(mask, y);
    // In 4:2:0 two rows share a chroma sample. Writing it on the odd row lets both rows compute
    // luma from the old chroma; writing it on the even row would tint the second row twice. The
    // sample therefore takes its weight from the odd row's mask.
    const bool chroma = !Is420<F>() || (y & 1) != 0;
    for (int32_t x = a.x0; x < a.x1; x += 2) kernel(PairAt<F>(im, x, y), mr[x], mr[x + 1], chroma);
  }
}

// Multiplies by the colour directly in YUV, with coefficients prepared once for the whole area, so
// pixels need no trip through RGB.
struct MultiplyKernel {
  KFM_MultiplyCoef c;
  int64_t level;
  void operator()(const PairRef& p, int32_t m0, int32_t m1, bool chroma) const {
    if (m0 <= 1 && m1 <= 1) return;
    // All four old values are read first, since the chroma step needs the old luma after the new
    // one is stored. Chroma is centred on 0 for the matrix and gets its 128 back at the end.
    const int32_t y0 = *p.y0, y1 = *p.y1, u = *p.u - 128, v = *p.v - 128;
    // The share of the old pixel in 16-bit fixed point. With level 128, mask 128, y 200 and a
    // product of 100: 128 * (128 * 200 + 128 * 100) + 32768 * 200 = 11468800, and shifted by 16
    // that is 175.
    const int64_t keep = 65536 - 256 * level;
    auto luma = [&](int32_t yy, int32_t m) {
      // The shift by 23 removes 15 bits of matrix scale and 8 bits of colour byte.
      const int32_t pr = (c.yy * yy + c.yu * u + c.yv * v) >> 23;
      return Clamp255((level * ((256 - m) * yy + m * pr) + keep * yy) >> 16);
    };
    *p.y0 = static_cast<uint8_t>(luma(y0, m0));
    *p.y1 = static_cast<uint8_t>(luma(y1, m1));
    if (!chroma) return;
    // The shared chroma uses the mean mask and the mean of the two old lumas.
    const int32_t mc = (m0 + m1) / 2, ya = (y0 + y1) / 2;
    const int32_t pu = (c.uy * ya + c.uu * u + c.uv * v) >> 23, pv = (c.vy * ya + c.vu * u + c.vv * v) >> 23;
    *p.u = static_cast<uint8_t>(Clamp255(((level * ((256 - mc) * u + mc * pu) + keep * u) >> 16) + 128));
    *p.v = static_cast<uint8_t>(Clamp255(((level * ((256 - mc) * v + mc * pv) + keep * v) >> 16) + 128));
  }
};

// The per-channel formulas of the RGB pair kernels.
struct RgbKernel {
  int32_t mode;
  int64_t level;
  int32_t colour[3];  // channel order R, G, B
  int64_t a, w0;      // soft colour
  // Screen and add skip a pair whose masks are both 0; the other modes also treat a mask of 1 as
  // nothing.
  bool Skip(int32_t m0, int32_t m1) const {
    if (mode == KFM_BLEND_SCREEN || mode == KFM_BLEND_ADD) return m0 == 0 && m1 == 0;
    return m0 <= 1 && m1 <= 1;
  }
  // x is the channel value, c the colour, m the mask and w the soft-colour weight. The first three
  // modes fold the mask into the colour and then mix by level; soft colour mixes by m * w instead.
  int32_t Channel(int64_t x, int64_t c, int64_t m, int64_t w) const {
    int64_t s;
    switch (mode) {
      case KFM_BLEND_SCREEN:
        // x = 100, c = 200, m = 255 gives 255 - 155 * 55 / 255 = 222; at level 128 the result is
        // (100 * 128 + 222 * 128) / 256 = 161.
        s = 255 - (255 - x) * (255 - c * m / 255) / 255;
        return Clamp255((x * (256 - level) + s * level) / 256);
      case KFM_BLEND_ADD:
        s = std::min<int64_t>(255, x + c * m / 255);
        return Clamp255((x * (256 - level) + s * level) / 256);
      case KFM_BLEND_DODGE: {
        const int64_t k = c * m / 255;
        // k reaches 255 when colour and mask are both 255; the divisor would then be 0, so the
        // channel keeps its value.
        s = k != 255 ? std::min<int64_t>(255, x * 255 / (255 - k)) : x;
        return Clamp255((x * (256 - level) + s * level) / 256);
      }
      default:  // soft colour
        // The divisor is at least 1, as x is not below 0 and c not above 255. x = 100, c = 200
        // gives 20000 / 156 = 128.
        s = std::clamp<int64_t>(c * x / (x - c + 256), 0, 255);
        return Clamp255(x - ((m * w * (x - s)) >> 16));
    }
  }
  // Converts one pixel to RGB, blends the channels and converts back. Triplets are packed with the
  // first component in bits 16 to 23.
  uint32_t Pixel(int32_t y, int32_t u, int32_t v, int32_t m, int64_t w) const {
    const uint32_t rgb = KFM_YuvToRgb(static_cast<uint32_t>(y << 16 | u << 8 | v));
    const int32_t r = Channel((rgb >> 16) & 0xFF, colour[0], m, w);
    const int32_t g = Channel((rgb >> 8) & 0xFF, colour[1], m, w);
    const int32_t b = Channel(rgb & 0xFF, colour[2], m, w);
    return KFM_RgbToYuv(static_cast<uint32_t>(r << 16 | g << 8 | b));
  }
  void operator()(const PairRef& p, int32_t m0, int32_t m1, bool chroma) const {
    if (Skip(m0, m1)) return;
    const int32_t y0 = *p.y0, y1 = *p.y1, u = *p.u, v = *p.v;
    // One weight serves both pixels and follows the luma of the left one. With level 256, a = 100
    // and w0 = 51, a luma of 200 gives 51 + 277 = 328. Weights above 256 can overshoot the target,
    // which is why Channel clamps.
    const int64_t w = w0 + ((level * (a + 255) * y0) >> 16);
    const uint32_t same = static_cast<uint32_t>(u << 8 | v);
    // An unweighted pixel stays as it was and lends its chroma unchanged to the average.
    const uint32_t q0 = m0 ? Pixel(y0, u, v, m0, w) : (static_cast<uint32_t>(y0) << 16 | same);
    const uint32_t q1 = m1 ? Pixel(y1, u, v, m1, w) : (static_cast<uint32_t>(y1) << 16 | same);
    *p.y0 = static_cast<uint8_t>(q0 >> 16);
    *p.y1 = static_cast<uint8_t>(q1 >> 16);
    // Both pixels were computed with their own chroma, so the shared sample takes the average of
    // the two.
    if (!chroma) return;
    *p.u = static_cast<uint8_t>((((q0 >> 8) & 0xFF) + ((q1 >> 8) & 0xFF)) / 2);
    *p.v = static_cast<uint8_t>(((q0 & 0xFF) + (q1 & 0xFF)) / 2);
  }
};

// a is the colour's mean and w0 a base weight that shrinks as the colour gets brighter. At level
// 256 a mean of 100 gives 155 / 3 = 51, black gives 85 and white 0.
void SoftConstants(const int32_t* c, int64_t level, int64_t* a, int64_t* w0) {
  *a = (c[0] + c[1] + c[2]) / 3;
  *w0 = (level * (255 - *a) / 255) / 3;
}

template <uint32_t F>
void FastMode(KFM_Image* im, const KVX_Mask* mask, const Area& a, uint32_t colour, int32_t level,
              int32_t mode) {
  // The colour has red in its low byte and blue in bits 16 to 23.
  const int32_t rc = colour & 0xFF, gc = (colour >> 8) & 0xFF, bc = (colour >> 16) & 0xFF;
  if (mode == KFM_BLEND_MULTIPLY) {
    WalkPairs<F>(im, mask, a, MultiplyKernel{KFM_MultiplyCoefficients(rc, gc, bc), level});
    return;
  }
  // a and w0 stay 0 except for soft colour, the one mode whose formula reads the weight.
  RgbKernel k{mode, level, {rc, gc, bc}, 0, 0};
  if (mode == KFM_BLEND_SOFT) SoftConstants(k.colour, level, &k.a, &k.w0);
  WalkPairs<F>(im, mask, a, k);
}

// Plain blend over the six received layouts.
struct PlainSetup {
  // The target colour in YUV.
  int32_t yc, uc, vc;
  int64_t level;
  int32_t mode;
  // Mask-weighted mean luma of the area, measured just for the modes that adapt the level or shift
  // luma; otherwise 0.
  int32_t mean;
};

// Turns level and mask into a weight: 256 * 255 / 256 = 255, and with the luma flag at y = 128 it
// becomes 127. The cap at 256 matters because an adapted level can be higher, which would make the
// old pixel's share negative.
int32_t PlainWeight(const PlainSetup& s, int32_t m, int32_t y) {
  int64_t g = s.level * m / 256;
  if (s.mode & KFM_PLAIN_BY_LUMA) g = g * y / 256;
  return static_cast<int32_t>(std::min<int64_t>(g, 256));
}

// Shifting moves luma by the distance between the target and the area's mean, so light and dark
// detail survives: y = 120, yc = 80, mean = 100, g = 128 gives 110. The other branch pulls y
// itself towards yc and gives 100.
int32_t PlainLuma(const PlainSetup& s, int32_t y, int32_t g) {
  if (s.mode & KFM_PLAIN_SHIFT_LUMA)
    return Clamp255((256 * int64_t{y} + int64_t{g} * (s.yc - s.mean) + 128) >> 8);
  return Clamp255((y * (256 - g) + s.yc * g + 128) / 256);
}

// Needs no clamp: with g from 0 to 256 the result lies between two byte values.
int32_t PlainChroma(int32_t c, int32_t target, int32_t g) {
  return (c * (256 - g) + target * g + 128) / 256;
}

// Works pixel by pixel, not by pairs, because the weight can depend on the pixel's own luma.
template <uint32_t F>
void PlainFast(KFM_Image* im, const KVX_Mask* mask, const KVX_Rect& r, const PlainSetup& s) {
  constexpr bool kPacked = F == KFM_FMT_YUYV || F == KFM_FMT_Y1VY0U;
  // Packed layouts may start on an odd column or row. The others start on even ones, so that the
  // walk enters at the beginning of a chroma sample.
  const int32_t left = kPacked ? r.left : (r.left + 1) & ~1, top = kPacked ? r.top : (r.top + 1) & ~1;
  for (int32_t y = top; y < r.bottom; ++y) {
    const uint8_t* mr = MaskRow(mask, y);
    for (int32_t x = left; x < r.right; ++x) {
      const PairRef p = PairAt<F>(im, x & ~1, y);
      uint8_t* luma = (x & 1) ? p.y1 : p.y0;
      const int32_t g = PlainWeight(s, mr[x], *luma);
      if (g <= 0) continue;
      *luma = static_cast<uint8_t>(PlainLuma(s, *luma, g));
      // In packed layouts both pixels blend the shared chroma in turn, the second on top of the
      // first: with g = 128 twice, 0 goes towards 100 as 50, then 75. Elsewhere the sample is
      // blended once, by the pixel that closes it and with that pixel's weight; if that weight is
      // 0, chroma stays as it was.
      const bool chroma = kPacked || ((x & 1) && (!Is420<F>() || (y & 1)));
      if (!chroma) continue;
      *p.u = static_cast<uint8_t>(PlainChroma(*p.u, s.uc, g));
      *p.v = static_cast<uint8_t>(PlainChroma(*p.v, s.vc, g));
    }
  }
}

// Same formulas as PlainFast, but through the generic accessors for layouts without a template. It
// reads and writes whole triplets, and a pixel with no weight is not written back.
void PlainPerPixel(KFM_Image* im, const KVX_Mask* mask, const KVX_Rect& r, const PlainSetup& s) {
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* mr = MaskRow(mask, y);
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint32_t px = KFM_GetPixel(im, x, y);
      const int32_t yy = (px >> 16) & 0xFF;
      const int32_t g = PlainWeight(s, mr[x], yy);
      if (g <= 0) continue;
      const uint32_t ny = static_cast<uint32_t>(PlainLuma(s, yy, g));
      const uint32_t nu = static_cast<uint32_t>(PlainChroma((px >> 8) & 0xFF, s.uc, g));
      const uint32_t nv = static_cast<uint32_t>(PlainChroma(px & 0xFF, s.vc, g));
      KFM_SetPixel(im, x, y, ny << 16 | nu << 8 | nv);
    }
  }
}

// Reads luma alone, straight from memory where the layout is known, for the averaging pass in
// PlainBlend.
int32_t LumaAt(const KFM_Image* im, int32_t x, int32_t y) {
  switch (im->format) {
    case KFM_FMT_YUYV:
      return im->plane[0][int64_t{y} * im->pitch[0] + 2 * int64_t{x}];
    case KFM_FMT_Y1VY0U: {
      const PairRef p = PairAt<KFM_FMT_Y1VY0U>(im, x & ~1, y);
      return (x & 1) ? *p.y1 : *p.y0;
    }
    case KFM_FMT_YUV422P:
    case KFM_FMT_NV16:
    case KFM_FMT_YUV420P:
    case KFM_FMT_NV12:
      return im->plane[0][int64_t{y} * im->pitch[0] + x];
    default:
      return static_cast<int32_t>((KFM_GetPixel(im, x, y) >> 16) & 0xFF);
  }
}

void PlainBlend(KFM_Image* im, const KVX_Mask* mask, const KVX_Rect& r, uint32_t colour, int32_t level,
                int32_t mode) {
  // Plain blending is defined on YUV; an RGB image is left as it is.
  if (level == 0 || (im->format & KFM_FMT_SPACE_MASK) != KFM_SPACE_YUV) return;
  const uint32_t yuv = KFM_BgrToYuv(colour);
  PlainSetup s{static_cast<int32_t>((yuv >> 16) & 0xFF),
               static_cast<int32_t>((yuv >> 8) & 0xFF),
               static_cast<int32_t>(yuv & 0xFF),
               level,
               mode,
               0};
  // This pass must finish before any pixel is written, since it measures the image as it was.
  // Pixels with a mask of 0 or 1 do not count.
  if (mode & (KFM_PLAIN_ADAPT_LEVEL | KFM_PLAIN_SHIFT_LUMA)) {
    int64_t sum = 0, weight = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint8_t* mr = MaskRow(mask, y);
      for (int32_t x = r.left; x < r.right; ++x)
        if (mr[x] > 1) {
          sum += int64_t{LumaAt(im, x, y)} * mr[x];
          weight += mr[x];
        }
    }
    // Without weighted pixels there is no mean to divide out, and the image stays unchanged.
    if (weight == 0) return;
    s.mean = static_cast<int32_t>((sum + weight / 2) / weight);
    // Raises the level for bright areas and for a target close to the mean. From level 256, mean
    // 100 and yc 80 give 164 * 64 / 52 = 201, while mean and yc both at 128 give 192 * 64 / 32 =
    // 384; PlainWeight then caps the weight.
    if (mode & KFM_PLAIN_ADAPT_LEVEL)
      s.level = s.level * (s.mean + 64) * 64 / ((std::abs(s.mean - s.yc) + 32) * int64_t{256});
  }
  switch (im->format) {
    case KFM_FMT_YUYV:
      return PlainFast<KFM_FMT_YUYV>(im, mask, r, s);
    case KFM_FMT_Y1VY0U:
      return PlainFast<KFM_FMT_Y1VY0U>(im, mask, r, s);
    case KFM_FMT_YUV422P:
      return PlainFast<KFM_FMT_YUV422P>(im, mask, r, s);
    case KFM_FMT_NV16:
      return PlainFast<KFM_FMT_NV16>(im, mask, r, s);
    case KFM_FMT_YUV420P:
      return PlainFast<KFM_FMT_YUV420P>(im, mask, r, s);
    case KFM_FMT_NV12:
      return PlainFast<KFM_FMT_NV12>(im, mask, r, s);
    default:
      return PlainPerPixel(im, mask, r, s);
  }
}

// Per-pixel path of the mode kernels for layouts without a pair kernel.
void PerPixelMode(KFM_Image* im, const KVX_Mask* mask, const Area& a, uint32_t colour, int32_t level,
                  int32_t mode) {
  const bool yuv = (im->format & KFM_FMT_SPACE_MASK) == KFM_SPACE_YUV;
  // Channel colour bytes in triplet order: R G B after conversion from YUV, memory order (blue first)
  // for a three-byte colour image.
  const int32_t rc = colour & 0xFF, gc = (colour >> 8) & 0xFF, bc = (colour >> 16) & 0xFF;
  // Must match the order in which the loop below takes channels out of the triplet, top byte
  // first.
  const int32_t c[3] = {yuv ? rc : bc, gc, yuv ? bc : rc};
  // Soft colour uses the level just to build its weight, so it is not capped; the other modes mix
  // by it directly and need 256 - lv to make sense.
  const int64_t lv = mode == KFM_BLEND_SOFT ? level : std::min(level, KFM_FULL_LEVEL);
  int64_t avg = 0, w0 = 0;
  if (mode == KFM_BLEND_SOFT) {
    avg = (rc + gc + bc) / 3;
    w0 = (lv * (255 - avg) / 255) / 3;
  }
  for (int32_t y = a.y0; y < a.y1; ++y) {
    const uint8_t* mr = MaskRow(mask, y);
    for (int32_t x = a.x0; x < a.x1; ++x) {
      const int64_t m = mr[x];
      if (m == 0) continue;  // an unweighted pixel is not rewritten
      const uint32_t read = KFM_GetPixel(im, x, y);
      const uint32_t px = yuv ? KFM_YuvToRgb(read) : read;
      // Taken from the stored triplet before conversion: luma in a YUV image, the first colour
      // byte otherwise.
      const int64_t first = (read >> 16) & 0xFF;
      // Divides by 255 twice where RgbKernel shifts by 16, so the two paths can differ slightly
      // for the same pixel.
      const int64_t w = w0 + ((lv * (avg + 255) * first) / 255) / 255;
      uint32_t out = 0;
      for (int32_t k = 0; k < 3; ++k) {
        const int64_t x0 = (px >> (16 - 8 * k)) & 0xFF, ck = c[k];
        int64_t v;
        switch (mode) {
          case KFM_BLEND_MULTIPLY: {
            // Fades the colour towards white where the mask is weak, then multiplies: ck = 100, m
            // = 128 gives 177, and x0 = 200 becomes 200 * 177 / 255 = 138 at level 256.
            const int64_t cl = (ck * m + 255 * (256 - m)) / 256;
            v = (x0 * (256 - lv) + x0 * cl / 255 * lv) / 256;
            break;
          }
          case KFM_BLEND_SCREEN:
            v = (x0 * (256 - lv) + (255 - (255 - x0) * (255 - ck * m / 255) / 255) * lv) / 256;
            break;
          case KFM_BLEND_ADD:
            v = (x0 * (256 - lv) + std::min<int64_t>(255, x0 + ck * m / 256) * lv) / 256;
            break;
          default: {  // soft colour
            const int64_t s = std::clamp<int64_t>(ck * x0 / (x0 - ck + 256), 0, 255);
            // The two shares add up to 255: a mask of 1 returns x0 unchanged, and 255 gives almost
            // all of s.
            const int64_t h = (x0 * (256 - m) + s * (m - 1)) / 255;
            v = (x0 * (256 - w) + h * w) / 256;
          }
        }
        // w can exceed 256 and push v out of range, so it is clamped before packing; otherwise it
        // would spill into the neighbouring channel.
        out |= static_cast<uint32_t>(Clamp255(v)) << (16 - 8 * k);
      }
      KFM_SetPixel(im, x, y, yuv ? KFM_RgbToYuv(out) : out);
    }
  }
}

}  // namespace

// Builds the YUV matrix of a multiplication by (r, g, b), scaled by 2^15 times the colour byte.
// Order matters, as the result is filled by position. The first three luma factors sum to 32766,
// just under 2^15, so even white darkens a little: luma 255 gives 253. For a grey colour the
// luma-to-chroma terms nearly cancel (14286 - 4816 - 9469 = 1).
KFM_MultiplyCoef KFM_MultiplyCoefficients(int32_t r, int32_t g, int32_t b) {
  return {9797 * r + 19234 * g + 3735 * b,  7590 * b - 7578 * g,  11169 * r - 11175 * g,
          14286 * b - 4816 * r - 9469 * g,  3731 * g + 29030 * b, 5502 * g - 5491 * r,
          20152 * r - 16875 * g - 3276 * b, 6648 * g - 6658 * b,  22973 * r + 9804 * g};
}

void KFM_BlendColorByMask(KFM_Image* im, const KVX_Mask* mask, uint32_t colour, int32_t level, int32_t mode) {
  if (!im || !mask || !mask->data) return;
  // The mask's rectangle clipped to the image; mask bytes are still addressed from the unclipped
  // left and top.
  const KVX_Rect r{std::max(mask->left, 0), std::max(mask->top, 0), std::min(mask->right, im->width),
                   std::min(mask->bottom, im->height)};
  const uint32_t space = im->format & KFM_FMT_SPACE_MASK;
  if (space != KFM_SPACE_YUV && space != kSpaceRgb) return;
  // Shrinks to whole pairs in both directions: columns 3 to 10 become 4 to 10. If nothing is left,
  // as with 3 to 5, plain blending is skipped too.
  const Area a{(r.left + 1) & ~1, (r.top + 1) & ~1, r.right & ~1, r.bottom & ~1};
  if (a.x0 >= a.x1 || a.y0 >= a.y1) return;
  const bool modeKernel = mode == KFM_BLEND_MULTIPLY || mode == KFM_BLEND_SCREEN || mode == KFM_BLEND_SOFT ||
                          mode == KFM_BLEND_ADD || mode == KFM_BLEND_DODGE;
  // Dodge has a pair kernel on Y0 U Y1 V only; elsewhere code 80 is the plain blend without modifiers.
  const bool dodgeAsPlain = mode == KFM_BLEND_DODGE && im->format != KFM_FMT_YUYV;
  // Plain blending gets the unrounded rectangle and handles odd edges itself; the mode kernels
  // need the even one.
  if (!modeKernel || dodgeAsPlain) return PlainBlend(im, mask, r, colour, level, mode);
  switch (im->format) {
    case KFM_FMT_YUYV:
      return FastMode<KFM_FMT_YUYV>(im, mask, a, colour, level, mode);
    case KFM_FMT_Y1VY0U:
      return FastMode<KFM_FMT_Y1VY0U>(im, mask, a, colour, level, mode);
    case KFM_FMT_YUV422P:
      return FastMode<KFM_FMT_YUV422P>(im, mask, a, colour, level, mode);
    case KFM_FMT_NV16:
      return FastMode<KFM_FMT_NV16>(im, mask, a, colour, level, mode);
    case KFM_FMT_YUV420P:
      return FastMode<KFM_FMT_YUV420P>(im, mask, a, colour, level, mode);
    case KFM_FMT_NV12:
      return FastMode<KFM_FMT_NV12>(im, mask, a, colour, level, mode);
    default:
      if (!KFM_HasPixelAccess(im->format)) return;
      return PerPixelMode(im, mask, a, colour, level, mode);
  }
}

namespace {

// Like MultiplyKernel, but the colour comes from the template, so the matrix is rebuilt for both
// pixels of a pair. tx and ty place the template's corner in the image and may be negative.
template <uint32_t F>
void BlushColour(KFM_Image* im, const KFM_Image* t, int32_t tx, int32_t ty, const Area& a, int64_t level) {
  const int64_t keep = 65536 - 256 * level;
  for (int32_t y = a.y0; y < a.y1; ++y) {
    const uint8_t* tr = t->plane[0] + int64_t{y - ty} * t->pitch[0];
    const bool chroma = !Is420<F>() || (y & 1) != 0;
    for (int32_t x = a.x0; x < a.x1; x += 2) {
      const uint8_t* t0 = tr + 3 * int64_t{x - tx};
      const uint8_t* t1 = t0 + 3;
      // The left template pixel alone decides: if it is almost white, the whole pair is left
      // unchanged.
      if (t0[0] >= 254 && t0[1] >= 254 && t0[2] >= 254) continue;
      const PairRef p = PairAt<F>(im, x, y);
      const int32_t y0 = *p.y0, y1 = *p.y1, u = *p.u - 128, v = *p.v - 128;
      // The template stores blue first, so byte 2 is red. The shift by 15 below keeps 8 fraction
      // bits, which go away with the level's scale in the shift by 16: grey 128 over luma 200 at
      // level 256 gives 25598 * 256 >> 16 = 99.
      const KFM_MultiplyCoef c0 = KFM_MultiplyCoefficients(t0[2], t0[1], t0[0]);
      const KFM_MultiplyCoef c1 = KFM_MultiplyCoefficients(t1[2], t1[1], t1[0]);
      *p.y0 = static_cast<uint8_t>(
          Clamp255((level * ((c0.yy * y0 + c0.yu * u + c0.yv * v) >> 15) + keep * y0) >> 16));
      *p.y1 = static_cast<uint8_t>(
          Clamp255((level * ((c1.yy * y1 + c1.yu * u + c1.yv * v) >> 15) + keep * y1) >> 16));
      if (!chroma) continue;
      // Chroma uses the mean luma of the pair but the left pixel's matrix.
      const int32_t ya = (y0 + y1) / 2;
      *p.u = static_cast<uint8_t>(
          Clamp255(((level * ((c0.uy * ya + c0.uu * u + c0.uv * v) >> 15) + keep * u) >> 16) + 128));
      *p.v = static_cast<uint8_t>(
          Clamp255(((level * ((c0.vy * ya + c0.vu * u + c0.vv * v) >> 15) + keep * v) >> 16) + 128));
    }
  }
}

}  // namespace

void KFM_BlushBlend(KFM_Image* im, const KFM_Image* t, int32_t x, int32_t y, int32_t level, uint32_t colour,
                    int32_t mode) {
  if (!im || !t || !t->plane[0]) return;
  // Computed in 64 bits, since a large offset plus the template's size could overflow an int32.
  const int64_t tr = int64_t{x} + t->width, tb = int64_t{y} + t->height;
  const Area a{(std::max(x, 0) + 1) & ~1, y < 0 ? 0 : (y + 1) & ~1,
               static_cast<int32_t>(std::min<int64_t>(im->width, tr)) & ~1,
               static_cast<int32_t>(std::min<int64_t>(im->height, tb)) & ~1};
  if (a.x0 >= a.x1 || a.y0 >= a.y1) return;
  level = std::min(level, KFM_FULL_LEVEL);
  // A grey template is a mask: it gets the template's position as its rectangle and takes the
  // usual path, which clips again and supports all blend modes with the given colour.
  if (t->format == KFM_FMT_GREY1) {
    const KVX_Mask m{t->plane[0], t->pitch[0], x, y, static_cast<int32_t>(tr), static_cast<int32_t>(tb)};
    KFM_BlendColorByMask(im, &m, colour, level, mode);
    return;
  }
  // A colour template brings its own colours, so the colour argument plays no part, and multiply
  // is the one mode it supports.
  if (t->format != KFM_FMT_BGR24 || mode != KFM_BLEND_MULTIPLY) return;
  switch (im->format) {
    case KFM_FMT_YUYV:
      return BlushColour<KFM_FMT_YUYV>(im, t, x, y, a, level);
    case KFM_FMT_Y1VY0U:
      return BlushColour<KFM_FMT_Y1VY0U>(im, t, x, y, a, level);
    case KFM_FMT_YUV422P:
      return BlushColour<KFM_FMT_YUV422P>(im, t, x, y, a, level);
    case KFM_FMT_NV16:
      return BlushColour<KFM_FMT_NV16>(im, t, x, y, a, level);
    case KFM_FMT_YUV420P:
      return BlushColour<KFM_FMT_YUV420P>(im, t, x, y, a, level);
    case KFM_FMT_NV12:
      return BlushColour<KFM_FMT_NV12>(im, t, x, y, a, level);
    default:
      return;
  }
}
