/*
 * Evens out skin on packed Y0 U Y1 V images by lifting luma and then mixing blue toward green, in
 * place on the destination. KSM_SkinMend obtains the span of pixels from the context's mask, and
 * MendYuyv walks it in pairs, weighting each pixel by the mask and passing it to MendPixel. The
 * level comes from the context, so KSM_SetLevel has to run before the effect to have any influence
 * on it.
 */
#include "engine/skin/SkinMend.h"

#include <cstdlib>

#include "engine/skin/Complexion.h"
#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinLab.h"
#include "engine/skin/SkinSpan.h"

namespace {

// One pixel: brighten, then pull blue toward green; the pair's chroma follows the pixel.
void MendPixel(uint8_t* luma, int32_t* u, int32_t* v, int32_t w, int32_t m16, int32_t m06,
               const int32_t* curve, bool rounding) {
  // Black pixels and weights with w * m16 below 256 return early, leaving luma and the shared
  // chroma unchanged.
  int32_t y = *luma;
  const int32_t k = (w * m16) >> 8;
  if (y <= 0 || k < 1) return;
  const int32_t q = (k * y) >> 8;
  y = KFS_Clamp255((256 * q + (256 - q) * y) >> 8);
  int32_t rgb = 0;
  KFS_YuvToRgb((y << 16) | (*u << 8) | *v, &rgb);
  const int32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF;
  int32_t b = rgb & 0xFF;
  // s is the share of green out of 25600, and 163 / 2^22 stands in for the division by 25600. At s
  // = 0 a blue of 200 comes out as 199 with rounding and 198 without.
  const int32_t s = (curve[std::abs(g - b)] * w * m06) >> 8;
  const int64_t mixed = (static_cast<int64_t>(25600 - s) * b + static_cast<int64_t>(s) * g) * 163;
  b = KFS_Clamp255(static_cast<int32_t>((mixed + (rounding ? 2097152 : 0)) >> 22));
  int32_t yuv = 0;
  KFS_RgbToYuv((r << 16) | (g << 8) | b, &yuv);
  *luma = static_cast<uint8_t>((yuv >> 16) & 0xFF);
  *u = (yuv >> 8) & 0xFF, *v = yuv & 0xFF;
}

int32_t MendYuyv(MemMgr* mgr, const KFS_Image& im, const KFS_SkinMask& mask, const KFS_Span& span, int32_t d,
                 int32_t level) {
  if (d == 0 || !mask.pixels) return KFS_ERR_ARGUMENT;
  if (level == 0) return 0;
  const int32_t m16 = static_cast<int32_t>(level * 1.6), m06 = static_cast<int32_t>(level * 0.6);
  int32_t* curve = static_cast<int32_t*>(MemAlloc(mgr, 256 * sizeof(int32_t)));
  if (!curve) return KFS_ERR_MEMORY;
  const int32_t p0[2] = {0, 0}, p1[2] = {25, 255}, p2[2] = {50, 255};
  if (KFS_BuildToneCurve(mgr, p0, p1, p2, curve) != 0) {
    MemFree(mgr, curve);
    return KFS_ERR_MEMORY;
  }
  // Differences of 50 and more get exactly 256, so the shift by 8 in MendPixel cancels and s
  // becomes w * m06.
  for (int32_t i = 50; i < 256; ++i) curve[i] = 256;
  KFS_MaskWeights mw(mgr, mask, d);
  if (!mw.ok()) {
    MemFree(mgr, curve);
    return KFS_ERR_MEMORY;
  }
  for (int32_t y = span.y0; y < span.y1; ++y) {
    uint8_t* row = im.one.data + static_cast<int64_t>(y) * im.one.pitch;
    // span.x0 must be even, because 2 * x has to land on a Y0 byte.
    for (int32_t x = span.x0; x < span.x1; x += 2) {
      const int32_t w0 = mw.At(x, y), w1 = mw.At(x + 1, y);
      if (w0 < 1 && w1 < 1) continue;
      uint8_t* q = row + 2 * x;
      int32_t u = q[1], v = q[3];
      // The second pixel starts from the u and v the first one left, so the order of the two calls
      // affects the stored chroma.
      MendPixel(&q[0], &u, &v, w0, m16, m06, curve, true);
      MendPixel(&q[2], &u, &v, w1, m16, m06, curve, false);
      q[1] = static_cast<uint8_t>(u), q[3] = static_cast<uint8_t>(v);
    }
  }
  MemFree(mgr, curve);
  return 0;
}

}  // namespace

int32_t KSM_SetLevel(KFS_SkinContext* c, int32_t level) {
  if (!c) return KFS_ERR_ARGUMENT;
  if (level != -1) c->mendLevel = level;
  return 0;
}

int32_t KSM_SkinMend(KFS_SkinContext* c, const KFS_Image* source, KFS_Image* destination) {
  KFS_Image src, dst;
  // Only a result of 1 means that there is work to do; other codes go straight back to the caller.
  const int32_t rc = KFS_PrepareSpanEffect(c, source, destination, c && c->mendLevel <= 0, &src, &dst);
  if (rc != 1) return rc;
  if (dst.format != KFS_LAYOUT_YUYV) return 0;
  KFS_Span span;
  if (!KFS_SkinSpan(c->mask, c->scale, dst.width, dst.height, &span)) return 0;
  const int32_t r = MendYuyv(c->mgr, dst, c->mask, span, c->scale, c->mendLevel);
  return r == KFS_ERR_NOTHING ? 0 : r;
}
