// Iris colour and contact lens effects.
#include "engine/makeup/IrisColour.h"

#include <algorithm>
#include <cstring>

#include "engine/makeup/BlendKernels.h"
#include "engine/makeup/EyeLineLash.h"
#include "engine/makeup/IrisDetect.h"
#include "engine/makeup/IrisMask.h"
#include "engine/makeup/MakeupMath.h"

namespace {

constexpr int32_t kBins = 256;
constexpr int32_t kHistogramRoom = 512;
// KFM_IrisCurvePoints writes exactly this many points, so a pts buffer must hold them all;
// KFM_CurveFromPoints sizes its slope table as four times this.
constexpr int32_t kCurvePoints = 8;
constexpr int32_t kPercent = 100;
constexpr int32_t kLensOff = 6;  // the lens level is 6/8 of its intensity
constexpr int32_t kGreyModel = 1;
constexpr int32_t kLensComponents = 3;

int32_t Clamp255(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

// One iris in image pixels: its box size, centre and the squared half diagonal.
struct IrisBox {
  int32_t w, h, cx, cy;
  int64_t r2;
};

// The mask rectangle is in aligned coordinates. Its sides are scaled by the 16.16 factor toImage,
// with 0x8000 added so they round to the nearest pixel: a side of 21 at factor 1.5 (0x18000) is
// 31.5 and becomes 32. The half sides are whole numbers, so a box of one pixel by one has r2 0,
// which the callers must skip before dividing by it.
IrisBox BoxOf(const KFM_IrisMask& m, const KFM_AlignTransform& f) {
  const int64_t s = static_cast<uint32_t>(f.toImage);
  IrisBox b{};
  b.w = static_cast<int32_t>((int64_t{m.right - m.left} * s + 0x8000) >> 16);
  b.h = static_cast<int32_t>((int64_t{m.bottom - m.top} * s + 0x8000) >> 16);
  const KVX_Point c = KFM_ToImage((m.left + m.right) / 2, (m.top + m.bottom) / 2, f);
  b.cx = c.x, b.cy = c.y;
  b.r2 = int64_t{b.w / 2} * (b.w / 2) + int64_t{b.h / 2} * (b.h / 2);
  return b;
}

// The mask byte under image pixel (x, y), or -1 when the pixel lies outside the mask rectangle.
int32_t MaskWeight(const KFM_IrisMask& m, const KFM_AlignTransform& f, int32_t x, int32_t y) {
  const KVX_Point a = KFM_ToAligned(x, y, f);
  if (a.x < m.left || a.x >= m.right || a.y < m.top || a.y >= m.bottom) return -1;
  return m.mask[int64_t{a.y - m.top} * KFM_IrisMaskPitch(m) + (a.x - m.left)];
}

// RunIrisEffect drops a closed eye by emptying its mask, and this test is what then makes the
// effects pass over that eye.
bool Usable(const KFM_IrisMask& m) {
  return m.mask && m.right > m.left && m.bottom > m.top;
}

// The layouts whose kernels treat pixel pairs and address the bytes directly.
bool HasPairKernel(uint32_t f) {
  switch (f) {
    case KFM_FMT_YUYV:
    case KFM_FMT_Y1VY0U:
    case KFM_FMT_YUV422P:
    case KFM_FMT_NV16:
    case KFM_FMT_YUV420P:
    case KFM_FMT_NV12:
    case KFM_FMT_NV21:
      return true;
    default:
      return false;
  }
}

bool HalfHeightChroma(uint32_t f) {
  return f == KFM_FMT_YUV420P || f == KFM_FMT_NV12 || f == KFM_FMT_NV21;
}

// The bytes of the pixel pair that starts at the even column x of row y.
struct PairBytes {
  uint8_t* luma[2];
  uint8_t* u;
  uint8_t* v;
};

// x must be even: the odd pixel of the pair is reached through luma[1], and an odd x would swap or
// misplace the chroma bytes. In YUYV, x = 4 gives luma at bytes 8 and 10, U at 9 and V at 11.
PairBytes LocatePair(const KFM_Image* im, int32_t x, int32_t y) {
  uint8_t* row = im->plane[0] + int64_t{y} * im->pitch[0];
  // Two image rows share one chroma row in the 4:2:0 layouts, so rows 6 and 7 both read chroma row
  // 3.
  const int32_t crow = HalfHeightChroma(im->format) ? y / 2 : y;
  auto plane = [&](int32_t i, int32_t col) { return im->plane[i] + int64_t{crow} * im->pitch[i] + col; };
  switch (im->format) {
    case KFM_FMT_YUYV:
      return {{row + 2 * x, row + 2 * x + 2}, row + 2 * x + 1, row + 2 * x + 3};
    // This layout stores the right pixel's luma first, so the pointers are swapped to keep luma[0]
    // the left pixel.
    case KFM_FMT_Y1VY0U:
      return {{row + 2 * x + 2, row + 2 * x}, row + 2 * x + 3, row + 2 * x + 1};
    case KFM_FMT_YUV422P:
    case KFM_FMT_YUV420P:
      return {{row + x, row + x + 1}, plane(1, x / 2), plane(2, x / 2)};
    case KFM_FMT_NV16:
    case KFM_FMT_NV12:
      return {{row + x, row + x + 1}, plane(1, x), plane(1, x + 1)};
    default:  // KFM_FMT_NV21
      return {{row + x, row + x + 1}, plane(1, x + 1), plane(1, x)};
  }
}

struct Yuv {
  int32_t y, u, v;
};

// The box of a kernel: its first column and row in the image and its size. The model (or lens) is
// walked in step with it.
struct Box {
  int32_t x0, y0, w, h;
};

// Runs fn(x, y, row, column, in, &out) -> bool (false: the pixel is not in the iris and keeps its
// value) over the box, pixel pairs in the pair layouts, pixel by pixel elsewhere. Pixels outside the
// image are skipped; a chroma sample becomes the mean of the results of the pixels that share it in
// the box, a pixel outside the iris or the box giving the unchanged value.
template <typename Fn>
void RunKernel(KFM_Image* im, Box b, Fn fn) {
  if (!HasPairKernel(im->format)) {
    for (int32_t i = 0; i < b.h; ++i) {
      const int32_t y = b.y0 + i;
      if (y < 0 || y >= im->height) continue;
      for (int32_t j = 0; j < b.w; ++j) {
        const int32_t x = b.x0 + j;
        if (x < 0 || x >= im->width) continue;
        const uint32_t t = KFM_GetPixel(im, x, y);
        const Yuv in{int32_t(t >> 16) & 0xFF, int32_t(t >> 8) & 0xFF, int32_t(t) & 0xFF};
        Yuv out;
        if (fn(x, y, i, j, in, &out))
          KFM_SetPixel(im, x, y, uint32_t(out.y) << 16 | uint32_t(out.u) << 8 | uint32_t(out.v));
      }
    }
    return;
  }
  const bool half = HalfHeightChroma(im->format);
  // Starts on a chroma boundary, so that each step of the loops covers exactly the pixels that
  // share one U and one V. The row and column handed to fn count from this rounded start, not from
  // b.x0 and b.y0.
  const int32_t x0 = b.x0 & ~1, y0 = half ? b.y0 & ~1 : b.y0, rowsPerChroma = half ? 2 : 1;
  for (int32_t i = 0; i < b.h; i += rowsPerChroma) {
    // For half-height chroma y0 + i is even, so a negative value is -2 or less and the second row
    // of the pair is outside too. The same holds for x below.
    if (y0 + i < 0 || y0 + i >= im->height) continue;
    for (int32_t x = x0; x < x0 + b.w - 1; x += 2) {
      if (x < 0 || x >= im->width) continue;
      const PairBytes chroma = LocatePair(im, x, y0 + i);
      // Read once, before anything is written: all pixels of the group must blend from the
      // original chroma, not from a neighbour's result.
      const int32_t u = *chroma.u, v = *chroma.v;
      int32_t su = 0, sv = 0;
      for (int32_t r = 0; r < rowsPerChroma; ++r) {
        const int32_t y = y0 + i + r;
        // The second row of a chroma pair can fall below the box or the image. It then calls no fn
        // and touches no luma, but still adds the old chroma to the mean.
        const bool rowIn = i + r < b.h && y < im->height;
        const PairBytes p = rowIn ? LocatePair(im, x, y) : chroma;
        for (int32_t q = 0; q < 2; ++q) {
          Yuv out{0, u, v};
          if (rowIn && x + q < im->width && fn(x + q, y, i + r, x + q - x0, Yuv{*p.luma[q], u, v}, &out))
            *p.luma[q] = static_cast<uint8_t>(out.y);
          else
            out = {0, u, v};
          // Every pixel of the group adds a value, changed or not, so the divisor below stays
          // fixed and the chroma fades by itself at the iris edge.
          su += out.u, sv += out.v;
        }
      }
      // Four pixels share a sample at half height, two otherwise. With U at 100 and one of four
      // pixels asking for 120, the sample becomes (120 + 300) >> 2 = 105.
      const int32_t shift = half ? 2 : 1;
      *chroma.u = static_cast<uint8_t>(su >> shift);
      *chroma.v = static_cast<uint8_t>(sv >> shift);
    }
  }
}

// A model plane as an image read at its own row pitch, or false when it cannot be read.
bool ModelImage(const KFM_Image& m, int32_t bytesPerPixel, uint32_t format, KFM_Image* out) {
  if (!m.plane[0] || m.width <= 0 || m.height <= 0 || m.width > KFM_MAX_IMAGE_SIDE ||
      m.height > KFM_MAX_IMAGE_SIDE || int64_t{m.pitch[0]} < int64_t{m.width} * bytesPerPixel)
    return false;
  *out = {};
  out->format = format;
  out->width = m.width;
  out->height = m.height;
  out->plane[0] = m.plane[0];
  out->pitch[0] = m.pitch[0];
  return true;
}

}  // namespace

// Builds the curve by adding up slopes, not by joining the points, so it runs near them rather
// than through them. The points (0,0), (10,20), (20,20) have slopes 2, 1 and 0, and value[10]
// comes out as 14, not 20. The curve starts at 0 whatever p[0].y is, and fewer than two points
// leave it all zero.
void KFM_CurveFromPoints(int32_t* value, int32_t m, int32_t n, const KVX_Point* p) {
  std::fill(value, value + kBins, 0);
  if (m < 2 || n < 1) return;
  n = std::min(n, kBins);
  // Keeps the divisor at 1 or more when two points share an x or run backwards, which the computed
  // points of KFM_IrisCurvePoints can do.
  auto dz = [](int32_t z) { return z > 1 ? z : 1; };
  int32_t s[kCurvePoints * 4];
  const int32_t mm = std::min(m, int32_t(sizeof s / sizeof s[0]));
  // Slopes are in 1/1024 steps. The end points use their single neighbour, the inner ones the line
  // between both neighbours.
  s[0] = 1024 * (p[1].y - p[0].y) / dz(p[1].x - p[0].x);
  for (int32_t i = 1; i < mm - 1; ++i) s[i] = 1024 * (p[i + 1].y - p[i - 1].y) / dz(p[i + 1].x - p[i - 1].x);
  s[mm - 1] = 1024 * (p[mm - 1].y - p[mm - 2].y) / dz(p[mm - 1].x - p[mm - 2].x);
  value[0] = 0;
  for (int32_t v = 1; v < n; ++v) {
    // lo and hi become the points around v, or the same point when v lies exactly on one. The last
    // point should reach n - 1 so that the search finds one for each v; KFM_IrisCurvePoints ends
    // at 255 for this.
    int32_t lo = 0, hi = 0;
    for (int32_t i = 0; i < mm; ++i)
      if (p[i].x >= v) {
        hi = i;
        lo = p[i].x == v || i == 0 ? i : i - 1;
        break;
      }
    const int32_t a = v - p[lo].x, b = p[hi].x - v;
    // The slope is weighted by closeness: a quarter of the way from lo to hi it takes three parts
    // of s[lo] and one of s[hi]. When lo and hi are one point, a + b is 0 and would divide by
    // zero.
    const int32_t slope = a + b < 1 ? s[lo] : (s[lo] * b + s[hi] * a) / (a + b);
    value[v] = value[v - 1] + slope;
  }
  // Rounding and clamping wait until the sum is complete; done earlier, the rounding errors would
  // pile up along the curve.
  for (int32_t v = 0; v < n; ++v) value[v] = std::clamp((value[v] + 512) >> 10, 0, 255);
}

// Splits the histogram into dark, middle and bright parts around its mean and sets the points from
// the mean of each. With a mean of 80 the dark part ends below 36 and the bright one starts at
// 122. The resulting curve lowers the dark and middle tones and lifts those above the bright
// point, which raises the contrast of the iris.
void KFM_IrisCurvePoints(const int32_t* bins, KVX_Point* pts) {
  // Returns false and leaves *out alone when the range holds no pixels, so each caller supplies
  // its own fallback.
  auto mean = [&](int32_t from, int32_t to, int32_t* out) {  // bins from .. to - 1
    int64_t sum = 0, count = 0;
    for (int32_t b = std::max(from, 0); b < std::min(to, kBins); ++b)
      sum += int64_t{b} * bins[b], count += bins[b];
    if (count == 0) return false;
    *out = static_cast<int32_t>(sum / count);
    return true;
  };
  // Stays 0 when the histogram is empty.
  int32_t t = 0;
  mean(0, kBins, &t);
  // The dark limit is about 0.45 of the mean, and the bright limit e about 1.53 times it. For very
  // dark irises, where the product is small, e is held at least 15 above the mean, or at 120 if
  // that is lower.
  const int32_t n = std::min((931 * t + 1024) >> 11, std::max(t - 15, 10));
  const int32_t u = (1567 * t) >> 10, cap = std::min(t + 15, 120);
  const int32_t e = u < cap ? cap : std::min(u, kHistogramRoom);
  int32_t g;
  if (!mean(0, n, &g)) g = std::clamp(n - 15, 0, 255);
  int32_t middle;
  if (n < e && mean(n, e, &middle)) t = middle;
  int32_t hb;
  // e can pass 255 for a bright iris (a mean of 200 gives 306). No bins are left there, and the
  // fallback e + 20 is clamped to 255.
  const int32_t from = std::max(n, e);
  if (from > 255 || !mean(from, kBins, &hb)) hb = std::clamp(e + 20, 0, 255);
  const int32_t j = std::clamp((1178 * hb) >> 10, 0, 255);
  // The floors of 100 and 120 keep the middle and bright points apart from the dark one in a dark
  // iris. If g is 21, the middle mean 80 and hb 142, then k is 163 and k2 181, and the points are
  // (21,10), (100,55), (163,163), (181,200), (200,220).
  const int32_t t2 = std::max(t, 100), k = std::max(j, 120), k2 = (k + 200) >> 1;
  const KVX_Point out[kCurvePoints] = {{0, 0},
                                       {g, g >> 1},
                                       {t2, (t2 + (g >> 1)) >> 1},
                                       {k, k},
                                       {k2, (k2 + 220) >> 1},
                                       {(k2 + 220) >> 1, 220},
                                       {245, 250},
                                       {255, 255}};
  std::memcpy(pts, out, sizeof out);
}

// curve needs 256 entries, one for each luma value. Only luma changes, so the iris keeps its hue.
int32_t KFM_ApplyIrisCurve(KFM_Image* im, const KFM_IrisMask& m, const KFM_AlignTransform& f,
                           const int32_t* curve) {
  if ((im->format & KFM_FMT_SPACE_MASK) != KFM_SPACE_YUV || !KFM_HasPixelAccess(im->format))
    return KFM_ERR_FORMAT;
  const KVX_Rect r = KFM_RectToImage({m.left, m.top, m.right, m.bottom}, f);
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, im->height); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, im->width); ++x) {
      const int32_t k = MaskWeight(m, f, x, y);
      if (k <= 0) continue;
      const uint32_t t = KFM_GetPixel(im, x, y);
      const int32_t luma = int32_t(t >> 16) & 0xFF;
      // The mask byte is a share of 256, so even 255 leaves a trace of the old luma: 100 with a
      // curve value of 60 gives (100 + 255 * 60) / 256 = 60.
      const int32_t out = ((256 - k) * luma + k * curve[luma]) / 256;
      if (HasPairKernel(im->format)) {
        // Writes the single luma byte in place, which leaves the chroma shared with neighbouring
        // pixels untouched.
        const PairBytes p = LocatePair(im, x & ~1, y);
        *p.luma[x & 1] = static_cast<uint8_t>(out);
      } else {
        KFM_SetPixel(im, x, y, uint32_t(out) << 16 | (t & 0xFFFF));
      }
    }
  return KFM_OK;
}

// Measures the iris, derives the curve from it and applies it to the same pixels. The histogram
// has to be complete before the first pixel changes. The mask must have passed Usable, as this is
// not checked again here.
int32_t KFM_IrisToneCurve(MemMgr* mgr, KFM_Image* im, const KFM_IrisMask& m, const KFM_AlignTransform& f) {
  if ((im->format & KFM_FMT_SPACE_MASK) != KFM_SPACE_YUV || !KFM_HasPixelAccess(im->format))
    return KFM_ERR_FORMAT;
  auto* bins = static_cast<int32_t*>(KFM_Alloc(mgr, kHistogramRoom * 4));
  auto* curve = static_cast<int32_t*>(KFM_Alloc(mgr, kBins * 4));
  auto* pts = static_cast<KVX_Point*>(KFM_Alloc(mgr, kCurvePoints * sizeof(KVX_Point)));
  int32_t rc = bins && curve && pts ? KFM_OK : KFM_ERR_MEMORY;
  if (rc == KFM_OK) {
    std::memset(bins, 0, kHistogramRoom * 4);
    // Samples a disc of 0.35 of the mask width around its centre, radius 14 for a width of 40,
    // which keeps lids and the white near the rim out of the statistics.
    const int32_t wm = m.right - m.left, hm = m.bottom - m.top, r = 7 * wm / 20;
    int64_t n = 0;
    for (int32_t i = 0; i < hm; ++i)
      for (int32_t j = 0; j < wm; ++j) {
        const int32_t dx = j - wm / 2, dy = i - hm / 2;
        if (dx * dx + dy * dy >= r * r) continue;
        const KVX_Point p = KFM_ToImage(m.left + j, m.top + i, f);
        if (p.x < 0 || p.y < 0 || p.x >= im->width || p.y >= im->height) continue;
        ++bins[KFM_GetLuma(im, p.x, p.y)];
        ++n;
      }
    // With no sample inside the image there is nothing to derive a curve from; the image stays as
    // it is and the call still succeeds.
    if (n >= 1) {
      KFM_IrisCurvePoints(bins, pts);
      KFM_CurveFromPoints(curve, kCurvePoints, kBins, pts);
      // Smooths with weights 1-2-1. curve[v - 1] is already overwritten when v is reached, so prev
      // carries its unsmoothed value. The last entry has no right neighbour and is set by hand.
      int32_t prev = curve[0];
      for (int32_t v = 0; v < kBins - 1; ++v) {
        const int32_t old = curve[v];
        curve[v] = (curve[v + 1] + 2 * curve[v] + prev) >> 2;
        prev = old;
      }
      curve[kBins - 1] = 254;
      rc = KFM_ApplyIrisCurve(im, m, f, curve);
    }
  }
  MemFree(mgr, bins);
  MemFree(mgr, curve);
  MemFree(mgr, pts);
  return rc;
}

// Model bytes say how much of the colour to hold back. At 0 the target is the pixel's luma plus
// the colour's, with the colour's own chroma; near 255 it is almost the old luma with neutral
// chroma 128. The existing luma stays in the sum, so the iris texture shows through.
int32_t KFM_TintIrises(MemMgr* mgr, const KFM_IrisMask* masks, const KFM_Image& model, int32_t kind,
                       KFM_Image* im, uint32_t colour, int32_t level, const KFM_AlignTransform& f) {
  if (kind != kGreyModel) return KFM_ERR_MODEL_KIND;
  KFM_Image src;
  if (!ModelImage(model, 1, KFM_FMT_GREY1, &src)) return KFM_ERR_TEMPLATE_FORMAT;
  const uint32_t yuv = KFM_BgrToYuv(colour);
  const int32_t yc = int32_t(yuv >> 16) & 0xFF, uc = int32_t(yuv >> 8) & 0xFF, vc = int32_t(yuv) & 0xFF;
  for (int32_t eye = 0; eye < 2; ++eye) {
    const KFM_IrisMask& m = masks[eye];
    if (!Usable(m)) continue;  // no iris found on this eye
    const IrisBox b = BoxOf(m, f);
    if (b.r2 <= 0) continue;  // a one-pixel iris has no rim to fade to
    KFM_Image sized{};
    const int32_t rc = KFM_CreateImage(mgr, &sized, KFM_FMT_GREY1, b.w, b.h);
    if (rc != KFM_OK) {
      KFM_FreeImage(mgr, &sized);
      return rc;
    }
    KFM_ResizeImage(&src, &sized, KFM_RESIZE_NEAREST);
    // The one model serves both eyes, so it is flipped left to right for the second.
    if (eye == 1)
      for (int32_t y = 0; y < b.h; ++y) {
        uint8_t* row = sized.plane[0] + int64_t{y} * sized.pitch[0];
        std::reverse(row, row + b.w);
      }
    // The start is made even here, as RunKernel would do for the pair layouts, so the model sits
    // in the same place in every format.
    const Box box{(b.cx - b.w / 2) & ~1, b.cy - b.h / 2, b.w, b.h};
    RunKernel(im, box, [&](int32_t x, int32_t y, int32_t i, int32_t j, const Yuv& in, Yuv* out) {
      const int32_t k = MaskWeight(m, f, x, y);
      if (k < 0 || i >= b.h || j >= b.w) return false;
      const int64_t mdl = sized.plane[0][int64_t{i} * sized.pitch[0] + j];
      const int64_t dx = x - b.cx, dy = y - b.cy, d2 = dx * dx + dy * dy;
      // The weight falls off from the centre, to half at the box corner where d2 equals r2. With k
      // 255 and level 128 it is 127 at the centre and 63 at the corner. A weight of 0 reproduces
      // the old value exactly.
      const int64_t w = (level * ((k * b.r2) / (d2 + b.r2))) / 256;
      const int64_t yt = Clamp255((256 * in.y + (256 - mdl) * yc + 128) >> 8);
      const int64_t ut = (128 * mdl + (256 - mdl) * uc + 128) >> 8,
                    vt = (128 * mdl + (256 - mdl) * vc + 128) >> 8;
      out->y = Clamp255(((256 - w) * in.y + w * yt + 128) >> 8);
      out->u = Clamp255(((256 - w) * in.u + w * ut + 128) >> 8);
      out->v = Clamp255(((256 - w) * in.v + w * vt + 128) >> 8);
      return true;
    });
    KFM_FreeImage(mgr, &sized);
  }
  return KFM_OK;
}

// Unlike the tint, this blends towards the lens picture's own colour and luma, so the iris texture
// fades as the level rises. The model is not mirrored for the second eye.
int32_t KFM_LensIrises(MemMgr* mgr, const KFM_IrisMask* masks, const KFM_Image& model, int32_t components,
                       KFM_Image* im, int32_t level, const KFM_AlignTransform& f, int32_t plain) {
  if (components != kLensComponents) return KFM_ERR_MODEL_KIND;
  KFM_Image src;
  if (!ModelImage(model, kLensComponents, KFM_FMT_BGR24, &src)) return KFM_ERR_TEMPLATE_FORMAT;
  // The doubled level reaches full cover at half of KFM_FULL_LEVEL; the cap keeps the weight from
  // overshooting.
  const int64_t l2 = std::min(2 * level, KFM_FULL_LEVEL);
  for (int32_t eye = 0; eye < 2; ++eye) {
    const KFM_IrisMask& m = masks[eye];
    if (!Usable(m)) continue;
    const IrisBox b = BoxOf(m, f);
    if (b.r2 <= 0) continue;
    KFM_Image sized{};
    const int32_t rc = KFM_CreateImage(mgr, &sized, KFM_FMT_BGR24, b.w, b.h);
    if (rc != KFM_OK) {
      KFM_FreeImage(mgr, &sized);
      return rc;
    }
    KFM_ResizeImage(&src, &sized, KFM_RESIZE_NEAREST);
    const Box box{b.cx - b.w / 2, b.cy - b.h / 2, b.w, b.h};
    RunKernel(im, box, [&](int32_t x, int32_t y, int32_t i, int32_t j, const Yuv& in, Yuv* out) {
      const int32_t k = MaskWeight(m, f, x, y);
      if (k < 0 || i >= b.h || j >= b.w) return false;
      const uint8_t* px = sized.plane[0] + int64_t{i} * sized.pitch[0] + 3 * j;
      // The sized image stores blue first, while KFM_BgrToYuv takes red in the low byte, hence the
      // reversed order.
      const uint32_t lens = KFM_BgrToYuv(uint32_t(px[2]) | uint32_t(px[1]) << 8 | uint32_t(px[0]) << 16);
      const int64_t yl = (lens >> 16) & 0xFF, ul = (lens >> 8) & 0xFF, vl = lens & 0xFF;
      const int64_t w = (k * l2) / 256;
      const int64_t dx = x - b.cx, dy = y - b.cy, d2 = dx * dx + dy * dy;
      int64_t yt = yl;
      // Darkens the lens towards the centre so that the pupil stays dark, with a further step down
      // inside half the radius. For r2 400 and lens luma 200, d2 100 gives 50, but d2 64 gives 32
      // / 4 = 8. With plain set the lens luma is used as it is.
      if (!plain) {
        yt = yl * d2 / b.r2;
        if (d2 < b.r2 / 4) yt /= 4;
      }
      out->y = Clamp255(((256 - w) * in.y + w * yt + 128) >> 8);
      out->u = Clamp255(((256 - w) * in.u + w * ul + 128) >> 8);
      out->v = Clamp255(((256 - w) * in.v + w * vl + 128) >> 8);
      return true;
    });
    KFM_FreeImage(mgr, &sized);
  }
  return KFM_OK;
}

// The tone curve runs first for both eyes, so the surround luma and the tint work on the
// contrast-raised irises. An eye without a usable mask is passed over, not treated as an error.
int32_t KFM_ApplyIrisColor(MemMgr* mgr, KFM_Image* im, const KFM_IrisMask* masks, const KFM_AlignTransform& f,
                           const KFM_ModelSlot* slot, uint32_t colour, int32_t intensity) {
  if (intensity <= 0) return KFM_OK;
  if (!masks) return KFM_ERR_ARGUMENT;
  if (!slot || slot->image.format == KFM_FMT_NONE) return KFM_ERR_NO_MODEL;
  for (int32_t eye = 0; eye < 2; ++eye) {
    if (!Usable(masks[eye])) continue;
    const int32_t rc = KFM_IrisToneCurve(mgr, im, masks[eye], f);
    if (rc != KFM_OK) return rc;
  }
  const int32_t s = KFM_IrisSurroundLuma(im, masks, f);
  // Brighter surroundings call for a stronger tint: intensity 50 with a surround luma of 120 gives
  // 50 * (60 + 128) / 100 = 94.
  const int32_t level = std::min<int32_t>(static_cast<int32_t>(int64_t{intensity} * (s / 2 + 128) / kPercent),
                                          KFM_IRIS_LEVEL_MAX);
  const int32_t kind = slot->image.format == KFM_FMT_GREY1 ? kGreyModel : kLensComponents;
  return KFM_TintIrises(mgr, masks, slot->image, kind, im, colour, level, f);
}

int32_t KFM_ApplyContactLens(MemMgr* mgr, KFM_Image* im, const KFM_IrisMask* masks,
                             const KFM_AlignTransform& f, const KFM_ModelSlot* slot, int32_t intensity,
                             int32_t plain) {
  // The division drops the remainder, so intensity 1 gives 0 and the lens is not laid. Intensity
  // 80 gives 60, which a surround luma of 120 turns into level 112 below.
  const int32_t l6 = static_cast<int32_t>(int64_t{kLensOff} * intensity / 8);
  if (l6 <= 0) return KFM_OK;
  if (!masks) return KFM_ERR_ARGUMENT;
  if (!slot || slot->image.format == KFM_FMT_NONE) return KFM_ERR_NO_MODEL;
  const int32_t s = KFM_IrisSurroundLuma(im, masks, f);
  const int32_t level =
      std::min<int32_t>(static_cast<int32_t>(int64_t{l6} * (s / 2 + 128) / kPercent), KFM_FULL_LEVEL);
  return KFM_LensIrises(mgr, masks, slot->image, KFM_LowNibble(slot->image.format), im, level, f, plain);
}

namespace {

// A level of 0 returns before the iris masks are asked for, so a switched-off effect costs nothing
// and cannot fail on a missing iris.
int32_t RunIrisEffect(KFM_Engine* e, const KVX_Image* image, int32_t level, bool lens) {
  if (!e || !image) return KFM_ERR_ARGUMENT;
  if (level <= 0) return KFM_OK;
  KFM_IrisMask masks[2] = {};
  const int32_t rc = KFM_GetIrisMask(e, &masks[0], &masks[1]);
  if (rc != KFM_OK) return rc;
  // An eye whose lids lie closed shows no iris to colour: it is left as it is.
  if (KFM_EyeClosed(e->eyeA)) masks[0] = KFM_IrisMask{};
  // Only the local copy of the mask is emptied; the other eye is still coloured.
  if (KFM_EyeClosed(e->eyeB)) masks[1] = KFM_IrisMask{};
  KFM_Image im;
  KFM_ImportImage(&im, image);
  const KFM_ModelSlot& held = lens ? e->lensModel : e->irisModel;
  KFM_ModelSlot slot{};
  if (held.image.format != KFM_FMT_NONE) slot = held;
  if (lens) return KFM_ApplyContactLens(e->mem, &im, masks, e->align, &slot, level, e->lensPlain);
  return KFM_ApplyIrisColor(e->mem, &im, masks, e->align, &slot, static_cast<uint32_t>(e->irisColor), level);
}

}  // namespace

int32_t KFM_IrisColor(KFM_Engine* e, const KVX_Image* image) {
  // A null engine passes level 0, but RunIrisEffect tests the engine before the level, so the
  // caller gets KFM_ERR_ARGUMENT and not success.
  return RunIrisEffect(e, image, e ? e->irisLevel : 0, false);
}

int32_t KFM_ContactLen(KFM_Engine* e, const KVX_Image* image) {
  return RunIrisEffect(e, image, e ? e->lensLevel : 0, true);
}
