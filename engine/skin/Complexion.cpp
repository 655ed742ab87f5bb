/*
 * Brightens skin and pulls it toward a foundation colour, in place, in proportion to a per-pixel
 * mask weight. The setters store colour and levels in the context, and KFS_SkinComplexion later
 * turns them into integer strengths. KFS_PrepareSpanEffect has to run first, because it checks the
 * image and has the mask built that ComplexionDispatch is then given. The dispatch picks one
 * kernel by pixel layout, and in each kernel the brightening comes before the foundation.
 */
#include "engine/skin/Complexion.h"

#include <algorithm>
#include <cstdlib>

#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinLab.h"
#include "engine/skin/SkinMaskDetect.h"
#include "engine/skin/SkinSpan.h"

namespace {

// c is the brightening strength, at most 256, and e the foundation strength; yc, uc and vc hold
// the foundation colour in YUV.
struct ComplexionParams {
  int32_t c, e;
  int32_t yc, uc, vc;
};

// The step is the gap times 120 less its size, so it peaks at a gap of 60 and vanishes at 0 and
// 120. Value 100, target 140 and strength 100 give 80 * 40 * 100 >> 15 = 9, hence 109.
int32_t PullToward(int32_t value, int32_t target, int32_t strength) {
  return KFS_Clamp255(value + (((120 - std::abs(value - target)) * (target - value) * strength) >> 15));
}

// Brightening lifts the luma; the chroma grows with it (by the ratio of the new luma to the old),
// so that R, G and B all grow alike and the skin keeps its saturation instead of fading to grey.
int32_t ChromaWithLuma(int32_t c, int32_t before, int32_t after) {
  // Chroma is centred on 128, so the distance from 128 is scaled: 148 with luma going from 100 to
  // 120 becomes 128 + 20 * 120 / 100 = 152. An old luma of 0 would divide by zero.
  if (before <= 0 || after == before) return c;
  return KFS_Clamp255(128 + (c - 128) * after / before);
}

// The YUV-space foundation of one luma after brightening (skipped for a luma of 0).
int32_t FoundationLuma(int32_t y, int32_t w, const ComplexionParams& p) {
  if (y <= 0) return y;
  const int32_t s = (p.e * w) >> 8;
  // The factor s * y weakens the pull in dark pixels. With s = 109, y = 100 and yc = 140 the step
  // is 80 * 42 * 40 >> 15 = 4.
  if (s >= 1) y = KFS_Clamp255(y + (((120 - std::abs(y - p.yc)) * ((s * y) >> 8) * (p.yc - y)) >> 15));
  return y;
}

int32_t PairKernelYuv(const KFS_Image& im, const KFS_Span& span, const KFS_MaskWeights& mw,
                      const ComplexionParams& p) {
  for (int32_t y = span.y0; y < span.y1; ++y) {
    for (int32_t x = span.x0; x < span.x1; x += 2) {
      const int32_t w0 = mw.At(x, y), w1 = mw.At(x + 1, y);
      if (w0 < 1 && w1 < 1) continue;
      KFS_PairRef r;
      KFS_PairAt(im, x, y, &r);
      const int32_t b0 = KFS_Brighten(*r.y0, p.c, w0), b1 = KFS_Brighten(*r.y1, p.c, w1);
      // Summed before the two writes below, since y0 and y1 point into the image and the old luma
      // is lost afterwards.
      const int32_t before = *r.y0 + *r.y1;
      *r.y0 = static_cast<uint8_t>(FoundationLuma(b0, w0, p));
      *r.y1 = static_cast<uint8_t>(FoundationLuma(b1, w1, p));
      // Other rows change their luma alone; a U and V shared by two rows would otherwise be scaled
      // and pulled twice.
      if (!r.chromaRow) continue;
      *r.u = static_cast<uint8_t>(ChromaWithLuma(*r.u, before, b0 + b1));
      *r.v = static_cast<uint8_t>(ChromaWithLuma(*r.v, before, b0 + b1));
      const int32_t t = p.e * ((w0 + w1) >> 1) / 100;
      if (t < 1) continue;
      *r.u = static_cast<uint8_t>(PullToward(*r.u, p.uc, t));
      *r.v = static_cast<uint8_t>(PullToward(*r.v, p.vc, t));
    }
  }
  return 0;
}

int32_t KernelGeneric(const KFS_Image& src, const KFS_Image& dst, const KFS_Span& span,
                      const KFS_MaskWeights& mw, const ComplexionParams& p) {
  for (int32_t y = span.y0; y < span.y1; ++y) {
    for (int32_t x = span.x0; x < span.x1; ++x) {
      const int32_t w = mw.AtGeneric(x, y);
      if (w < 1) continue;
      const int32_t c = KFS_ImageGetPixel(&src, x, y);
      const int32_t y0 = (c >> 16) & 0xFF, yb = KFS_Brighten(y0, p.c, w);
      const int32_t yy = FoundationLuma(yb, w, p);
      // The ratio uses yb, not yy, so the luma step of the foundation leaves the saturation alone.
      int32_t u = ChromaWithLuma((c >> 8) & 0xFF, y0, yb), v = ChromaWithLuma(c & 0xFF, y0, yb);
      const int32_t t = p.e * w / 100;
      if (t >= 1) u = PullToward(u, p.uc, t), v = PullToward(v, p.vc, t);
      KFS_ImageSetPixel(&dst, x, y, (yy << 16) | (u << 8) | v);
    }
  }
  return 0;
}

// L*a*b* foundation of a Y0 U Y1 V image.
int32_t KernelYuyvLab(MemMgr* mgr, const KFS_Image& im, const KFS_Span& span, const KFS_MaskWeights& mw,
                      const ComplexionParams& p) {
  int32_t rgb = 0;
  KFS_YuvToRgb((p.yc << 16) | (p.uc << 8) | p.vc, &rgb);
  const int32_t rc = (rgb >> 16) & 0xFF, gc = (rgb >> 8) & 0xFF, bc = rgb & 0xFF;
  uint8_t lc, ac, bcl;
  KFS_RgbToLab(rc, gc, bc, &lc, &ac, &bcl);
  int32_t f, g, am;
  KFS_FoundationTone((p.yc << 16) | (p.uc << 8) | p.vc, &f, &g, &am);
  int32_t* curve = static_cast<int32_t*>(MemAlloc(mgr, 256 * sizeof(int32_t)));
  if (!curve) return KFS_ERR_MEMORY;
  // With g at 0 the middle point lies on the diagonal. A colour with mean 200 has g = 24 and the
  // point (96, 144), which lifts the mid tones.
  const int32_t p0[2] = {0, 0}, p1[2] = {120 - g, 120 + g}, p2[2] = {255, 255};
  if (KFS_BuildToneCurve(mgr, p0, p1, p2, curve) != 0) {
    MemFree(mgr, curve);
    return KFS_ERR_MEMORY;
  }
  for (int32_t y = span.y0; y < span.y1; ++y) {
    uint8_t* row = im.one.data + static_cast<int64_t>(y) * im.one.pitch;
    for (int32_t x = span.x0; x < span.x1; x += 2) {
      const int32_t w0 = mw.At(x, y), w1 = mw.At(x + 1, y);
      if (w0 < 1 && w1 < 1) continue;
      uint8_t* q = row + 2 * x;
      int32_t ys[2] = {KFS_Brighten(q[0], p.c, w0), KFS_Brighten(q[2], p.c, w1)};
      const int32_t before = q[0] + q[2];
      const int32_t after = ys[0] + ys[1];
      const int32_t u = ChromaWithLuma(q[1], before, after), v = ChromaWithLuma(q[3], before, after);
      const int32_t s = p.e * ((w0 + w1) >> 1) / 100;
      // Without foundation the brightened values are stored directly, sparing the pair the
      // rounding of a trip through L*a*b*.
      if (s < 1) {
        q[0] = static_cast<uint8_t>(ys[0]), q[2] = static_cast<uint8_t>(ys[1]);
        q[1] = static_cast<uint8_t>(u), q[3] = static_cast<uint8_t>(v);
        continue;
      }
      int32_t us[2], vs[2];
      for (int32_t k = 0; k < 2; ++k) {
        int32_t c = 0;
        KFS_YuvToRgb((ys[k] << 16) | (u << 8) | v, &c);
        uint8_t l, a, b;
        KFS_RgbToLab((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, &l, &a, &b);
        a = static_cast<uint8_t>(a + (((ac - a) * s * am) >> 16));
        b = static_cast<uint8_t>(b + (((bcl - b) * s * am) >> 16));
        l = static_cast<uint8_t>((l * (256 - s) + curve[l] * s) >> 8);
        uint8_t r2, g2, b2;
        KFS_LabToRgb(l, a, b, &r2, &g2, &b2);
        int32_t yuv = 0;
        KFS_RgbToYuv((r2 << 16) | (g2 << 8) | b2, &yuv);
        ys[k] = (yuv >> 16) & 0xFF, us[k] = (yuv >> 8) & 0xFF, vs[k] = yuv & 0xFF;
      }
      q[0] = static_cast<uint8_t>(ys[0]), q[1] = static_cast<uint8_t>((us[0] + us[1]) >> 1);
      q[2] = static_cast<uint8_t>(ys[1]), q[3] = static_cast<uint8_t>((vs[0] + vs[1]) >> 1);
    }
  }
  MemFree(mgr, curve);
  return 0;
}

int32_t ComplexionDispatch(MemMgr* mgr, const KFS_Image& src, const KFS_Image& dst, const KFS_SkinMask& mask,
                           int32_t d, const ComplexionParams& p) {
  if (src.width != dst.width || src.height != dst.height) return KFS_ERR_ARGUMENT;
  KFS_Span span;
  if (!KFS_SkinSpan(mask, d, dst.width, dst.height, &span)) return 0;
  KFS_MaskWeights mw(mgr, mask, d);
  if (!mw.ok()) return KFS_ERR_MEMORY;
  // Tested before the pair layouts, so that this layout gets the L*a*b* kernel even if the pair
  // test accepts it too.
  if (dst.format == KFS_LAYOUT_YUYV) return KernelYuyvLab(mgr, dst, span, mw, p);
  if (KFS_IsPairLayout(dst.format)) return PairKernelYuv(dst, span, mw, p);
  return KernelGeneric(src, dst, span, mw, p);
}

}  // namespace

// Up to a mean of 180 the offset g is 0, and below 235 the gain am is 256. Brighter colours pull
// less on a and b: a mean of 255 gives 256 - 20 * 196 / 21 = 70.
void KFS_FoundationTone(int32_t yuv, int32_t* f, int32_t* g, int32_t* am) {
  int32_t rgb = 0;
  KFS_YuvToRgb(yuv, &rgb);
  *f = (((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3;
  *g = static_cast<int32_t>(std::max(*f - 180, 0) * 1.2);
  *am = *f < 235 ? 256 : 256 + (235 - *f) * 196 / 21;
}

// Level 50 gives 96, and the cap of 256 is reached at level 134.
int32_t KFS_BrightStrength(int32_t level) {
  return std::min(96 * level / 50, 256);
}

int32_t KFS_FoundationStrength(int32_t level) {
  // A negative level switches the foundation off (its square would otherwise count as a positive one).
  if (level <= 0) return 0;
  // The square is taken in 64 bits so that a large level cannot overflow. Levels below 16 give 0
  // and switch the foundation off; level 100 gives 40 + 20 = 60.
  const int32_t q = static_cast<int32_t>(static_cast<int64_t>(level) * level / 250);
  return q <= 0 ? 0 : q + 20;
}

int32_t KFS_FoundationYuv(int32_t colour) {
  // Swaps red and blue, as the conversion takes red in the high byte: 0x00112233 becomes
  // 0x00332211.
  const int32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  int32_t yuv = 0;
  KFS_RgbToYuv(rgb, &yuv);
  return yuv;
}

int32_t KFS_SetSkinComplexionColor(KFS_SkinContext* c, int32_t colour) {
  if (!c) return KFS_ERR_ARGUMENT;
  c->foundationColour = colour;
  return 0;
}

int32_t KFS_SetSkinComplexionLevel(KFS_SkinContext* c, int32_t bright, int32_t foundation) {
  if (!c) return KFS_ERR_ARGUMENT;
  if (bright != -1) c->brightLevel = bright;
  if (foundation != -1) c->foundationLevel = foundation;
  return 0;
}

int32_t KFS_PrepareSpanEffect(KFS_SkinContext* c, const KFS_Image* source, KFS_Image* destination,
                              bool levelsOff, KFS_Image* src, KFS_Image* dst) {
  if (!c || !source || !destination) return KFS_ERR_ARGUMENT;
  KFS_ImageToLayout(src, source);
  KFS_ImageToLayout(dst, destination);
  if (src->width != dst->width || src->height != dst->height) return KFS_ERR_SIZE;
  if (src->format != dst->format) return KFS_ERR_LAYOUT;
  if (source != destination) return KFS_ERR_ARGUMENT;
  // Leaves before the mask detection, so switched-off levels cost little and the pixels stay as
  // they are.
  if (levelsOff) return 0;
  int32_t rc = KFS_ImageResolvePlanes(src);
  if (rc == 0) rc = KFS_ImageResolvePlanes(dst);
  if (rc) return rc;
  // The pair kernels touch x and x + 1 together, so sizes are rounded down to even: at a width of
  // 101 the last column is left unchanged.
  src->width &= ~1, src->height &= ~1, dst->width &= ~1, dst->height &= ~1;
  rc = KFS_SkinMaskDetect(c, nullptr, nullptr, nullptr);
  if (rc) return rc == KFS_ERR_NOTHING ? 0 : rc;
  return 1;
}

int32_t KFS_SkinComplexion(KFS_SkinContext* c, const KFS_Image* source, KFS_Image* destination) {
  KFS_Image src, dst;
  // A null context counts as not off here, so that KFS_PrepareSpanEffect reports it as an argument
  // error.
  const bool off = c && c->brightLevel <= 0 && c->foundationLevel <= 0;
  const int32_t rc = KFS_PrepareSpanEffect(c, source, destination, off, &src, &dst);
  if (rc != 1) return rc;
  ComplexionParams p{};
  p.c = KFS_BrightStrength(c->brightLevel);
  p.e = KFS_FoundationStrength(c->foundationLevel);
  const int32_t yuv = KFS_FoundationYuv(c->foundationColour);
  p.yc = (yuv >> 16) & 0xFF, p.uc = (yuv >> 8) & 0xFF, p.vc = yuv & 0xFF;
  const KFS_SkinMask mask = c->mask;
  const int32_t r = ComplexionDispatch(c->mgr, src, dst, mask, c->scale, p);
  return r == KFS_ERR_NOTHING ? 0 : r;
}
