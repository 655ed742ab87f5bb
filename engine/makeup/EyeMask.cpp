// Eye masks, brow curves and the template helpers of the eye shadow and the blush.
#include "engine/makeup/EyeMask.h"

#include <algorithm>
#include <cstring>

#include "engine/makeup/CurveFit.h"
#include "engine/makeup/LayerWarp.h"
#include "engine/makeup/MakeupMath.h"
#include "engine/makeup/MaskFilter.h"

namespace {

// Lays a four-point grey template onto each eye through two affine warps, one per lid, and joins
// them along the corner line into a softened mask. KFM_GetEyeMask caches that mask per eye in the
// engine context, while brow curves are refitted on each request. Both hand out records whose
// storage stays with the context, so callers must not free it. The remaining helpers copy template
// anchors and multiply coloured grey planes into one picture.
constexpr int32_t kEyePoints = 4;
constexpr int32_t kMaxEyeBlur = 16;

// The template pixels are copied into s first, so mirroring leaves the model slot alone. After an
// error out may still hold memory, which KFM_GetEyeMask then drops.
int32_t BuildEye(MemMgr* mgr, const KVX_Point* p, KVX_Mask* out, const KFM_ModelSlot* templ, bool mirrored) {
  if (!templ || templ->image.format == 0) return KFM_ERR_NO_EYE_TEMPLATE;
  if (templ->pointCount != kEyePoints || !templ->points) return KFM_ERR_POINTS;
  if (templ->image.format != KFM_FMT_GREY1) return KFM_ERR_TEMPLATE_FORMAT;
  const KFM_Image& ti = templ->image;
  const int32_t w = ti.width, h = ti.height;
  if (!ti.plane[0] || w <= 0 || h <= 0 || ti.pitch[0] < w) return KFM_ERR_NO_EYE_TEMPLATE;
  KVX_Mask s{}, lower{};
  if (KFM_MaskAlloc(mgr, &s, {0, 0, w, h}) != KFM_OK) return KFM_ERR_MEMORY;
  KFM_CopyPlane(s.data, s.pitch, ti.plane[0], ti.pitch[0], w, static_cast<uint32_t>(h));
  KVX_Point t[kEyePoints];
  std::memcpy(t, templ->points, sizeof(t));
  if (mirrored) {
    for (int32_t y = 0; y < h; ++y)
      std::reverse(s.data + int64_t{y} * s.pitch, s.data + int64_t{y} * s.pitch + w);
    // Columns run from 0 to w - 1: with w = 100 an anchor at x = 10 moves to 89, in step with the
    // reversed rows.
    for (KVX_Point& q : t) q.x = w - 1 - q.x;
  }
  // Mirroring swaps the sides of corners 0 and 2, so they trade places here and still meet p[0]
  // and p[2] in order.
  const KVX_Point up[3] = {mirrored ? t[2] : t[0], t[1], mirrored ? t[0] : t[2]};
  const KVX_Point lo[3] = {mirrored ? t[2] : t[0], t[3], mirrored ? t[0] : t[2]};
  const KVX_Point dUp[3] = {p[0], p[1], p[2]}, dLo[3] = {p[0], p[3], p[2]};
  const KVX_Rect whole{0, 0, w, h};
  KVX_Rect r;
  KFM_RectUnion(&r, KFM_MapRect(whole, up, dUp), KFM_MapRect(whole, lo, dLo));
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  int32_t rc = KFM_OK;
  // An empty box is a success that leaves out without data.
  if (!KFM_RectEmpty(r)) {
    if (KFM_MaskAlloc(mgr, out, r) != KFM_OK || KFM_MaskAlloc(mgr, &lower, r) != KFM_OK) rc = KFM_ERR_MEMORY;
    if (rc == KFM_OK) {
      KFM_MaskFill(out, 0);
      KFM_MaskFill(&lower, 0);
      rc = KFM_WarpMaskInto(mgr, &s, up, dUp, out, nullptr, KFM_WARP_PLAIN);
      if (rc == KFM_OK) rc = KFM_WarpMaskInto(mgr, &s, lo, dLo, &lower, nullptr, KFM_WARP_PLAIN);
    }
    if (rc == KFM_OK) {
      // The lower-lid side of the corner line takes the lower warp.
      const int64_t ax = p[0].x - p[2].x, ay = p[0].y - p[2].y;
      // With p[0] = (10, 20) and p[2] = (50, 20), ax is -40 and ay 0: a pixel at y = 25 gives -200
      // < 0 and takes the lower warp, one at y = 20 keeps the upper. The sign relies on p[0] lying
      // left of p[2].
      for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* o = out->data + int64_t{y - r.top} * out->pitch - r.left;
        const uint8_t* l = lower.data + int64_t{y - r.top} * lower.pitch - r.left;
        for (int32_t x = r.left; x < r.right; ++x)
          if (ax * (y - p[2].y) < ay * (x - p[2].x)) o[x] = l[x];
      }
      const int64_t dx = p[0].x - p[1].x, dy = p[0].y - p[1].y;
      const uint32_t d = KFM_ISqrt(static_cast<uint32_t>(std::min<int64_t>(dx * dx + dy * dy, UINT32_MAX)));
      // The blur follows the distance from corner to upper lid: offsets of 32 and 24 give d = 40
      // and a value of 2; from d = 256 on it stays at 16.
      const uint32_t e = std::min<uint32_t>(d / 16, kMaxEyeBlur);
      rc = KFM_BlurMask(mgr, out->data, out->pitch, KFM_SAMPLE_U8, out->data, out->pitch, KFM_SAMPLE_U8,
                        static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top), e);
    }
  }
  KFM_MaskFree(mgr, &s);
  KFM_MaskFree(mgr, &lower);
  return rc;
}

}  // namespace

int32_t KFM_BuildEyeMask(MemMgr* mgr, const KVX_Point* eye, KVX_Mask* out, const KFM_ModelSlot* templ) {
  return BuildEye(mgr, eye, out, templ, false);
}

int32_t KFM_BuildMirroredEyeMask(MemMgr* mgr, const KVX_Point* eye, KVX_Mask* out,
                                 const KFM_ModelSlot* templ) {
  return BuildEye(mgr, eye, out, templ, true);
}

int32_t KFM_GetEyeMask(KFM_Engine* e, KVX_Mask* first, KVX_Mask* second) {
  if (!e) return KFM_ERR_ARGUMENT;
  if (!e->eyesValid) return KFM_ERR_NO_GEOMETRY;
  for (int32_t eye = 0; eye < 2; ++eye) {
    KVX_Mask& m = eye ? e->eyeMaskB : e->eyeMaskA;
    int32_t& built = eye ? e->eyeMaskBuiltB : e->eyeMaskBuiltA;
    // A mask that came out empty has null data, so it is built again on the next call.
    if (!m.data || built != 1) {
      KFM_MaskFree(e->mem, &m);
      const int32_t rc = eye ? KFM_BuildMirroredEyeMask(e->mem, e->eyeB, &m, &e->eyeMaskTemplate)
                             : KFM_BuildEyeMask(e->mem, e->eyeA, &m, &e->eyeMaskTemplate);
      if (rc != KFM_OK) {
        KFM_DropEyeMask(e, eye);  // no half-built mask is kept
        return rc;
      }
      built = 1;
    }
    if (KVX_Mask* out = eye ? second : first) *out = m;
  }
  return KFM_OK;
}

int32_t KFM_FitBrowCurve(MemMgr* mgr, const KVX_Point* points, int32_t count, KFM_PointList* out) {
  if (count != 3) return KFM_ERR_POINTS;
  return KFM_FitCurve(mgr, points, 3, out, 1);
}

int32_t KFM_GetBrowCurve(KFM_Engine* e, KFM_PointList* first, KFM_PointList* second) {
  if (!e) return KFM_ERR_ARGUMENT;
  if (!e->browsValid) return KFM_ERR_NO_GEOMETRY;
  for (int32_t brow = 0; brow < 2; ++brow) {
    KFM_PointList* out = brow ? second : first;
    if (!out) continue;
    KFM_PointList& c = brow ? e->browCurveB : e->browCurveA;
    // Lists handed out earlier go stale here, as they share this storage. A failed fit is not
    // reported: the result is still KFM_OK.
    KFM_VectorFree(e->mem, &c);
    if (KFM_FitBrowCurve(e->mem, brow ? e->browB : e->browA, 3, &c) != KFM_OK) KFM_VectorFree(e->mem, &c);
    *out = c;
  }
  return KFM_OK;
}

int32_t KFM_GetEyeTemplatePoints(KVX_Point* out, const KFM_ModelSlot* templ) {
  // Without a usable template out keeps its old contents, so the caller must initialise it.
  if (templ && templ->image.format != 0 && templ->points && templ->pointCount >= kEyePoints)
    std::memcpy(out, templ->points, sizeof(KVX_Point) * kEyePoints);
  return KFM_OK;
}

int32_t KFM_BuildMultiColorLayer(const KFM_Image* t, const uint32_t* colours, KFM_Image* out) {
  const uint32_t f = t->format;
  const int32_t n = KFM_LowNibble(f);
  if (!(f & KFM_FMT_PLANAR_BIT) || (f & KFM_FMT_SPACE_MASK) != KFM_SPACE_GREY || n < 1 || n > 4)
    return KFM_ERR_FORMAT;
  for (int32_t k = 0; k < n; ++k)
    if (!t->plane[k]) return KFM_ERR_FORMAT;
  if (!out->plane[0] || out->width < t->width || out->height < t->height) return KFM_ERR_FORMAT;
  const uint32_t s = 8u * static_cast<uint32_t>(n - 1);
  for (int32_t y = 0; y < t->height; ++y) {
    uint8_t* o = out->plane[0] + int64_t{y} * out->pitch[0];
    for (int32_t x = 0; x < t->width; ++x)
      for (int32_t ch = 0; ch < 3; ++ch) {
        uint32_t prod = 1;
        for (int32_t k = 0; k < n; ++k) {
          const uint32_t w = t->plane[k][int64_t{y} * t->pitch[k] + x];
          const uint32_t c = (colours[k] >> (16 - 8 * ch)) & 0xFF;
          // The weight moves each factor from 255 (no change) towards the colour: w = 128 with c =
          // 0 gives 128. Four factors of 255 still fit in 32 bits.
          prod *= ((256 - w) * 255 + c * w + 128) >> 8;
        }
        // Dividing by 256 rather than 255 loses one unit per extra layer, which n - 1 gives back:
        // two factors of 255 make 65025, plus 128 and shifted by 8 is 254, plus 1 is 255.
        const uint32_t v = ((prod + ((1u << s) >> 1)) >> s) + static_cast<uint32_t>(n - 1);
        o[3 * x + ch] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
      }
  }
  return KFM_OK;
}
