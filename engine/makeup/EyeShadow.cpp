// Eye shadow, sparkle and glitter.
#include "engine/makeup/EyeShadow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/makeup/BlendKernels.h"
#include "engine/makeup/EyeLineLash.h"
#include "engine/makeup/EyeMask.h"
#include "engine/makeup/LayerWarp.h"
#include "engine/makeup/MaskPrim.h"

namespace {

// Paints shadow, sparkle and glitter around both eyes, in that order, straight into the image.
// KFM_EyeShadow prepares what the three share: a four-anchor shadow template, the cached eye masks
// and a list of pixels to put back at the end. Each effect warps its grey layer onto the first
// eye, subtracts the eye mask from the weights and blends, then mirrors a private copy of the
// layer for the second eye. Shadow uses two warps per eye and soft blending, the other two a
// single warp and additive blending. An error stops the later steps but does not undo what is
// already painted.
constexpr int32_t kShadowAnchors = 4, kGlitterAnchors = 2;
constexpr int32_t kShadowScale = 21760, kWhiteScale = 17920, kLevelDivisor = 10000;

// The pointer is shifted by left, so callers index it with image coordinates; only x from left to
// right - 1 lands inside the row.
uint8_t* Row(const KVX_Mask& m, int32_t y) {
  return m.data + int64_t{y - m.top} * m.pitch - m.left;
}

// Subtracts the eye from the weights and stops at zero: 200 under an eye value of 50 leaves 150,
// under 255 leaves 0. Pixels outside the overlap keep their weight, and a missing mask cuts
// nothing.
void CutEye(KVX_Mask* w, const KVX_Mask* eye) {
  if (!eye || !eye->data || !w->data) return;
  KVX_Rect o;
  KFM_RectIntersect(&o, KFM_MaskRect(*w), KFM_MaskRect(*eye));
  for (int32_t y = o.top; y < o.bottom; ++y) {
    uint8_t* wr = Row(*w, y);
    const uint8_t* er = Row(*eye, y);
    for (int32_t x = o.left; x < o.right; ++x) wr[x] = static_cast<uint8_t>(std::max(0, wr[x] - er[x]));
  }
}

// Reverses just the w used bytes; row padding stays at the end, so the pitch remains valid.
void MirrorRows(uint8_t* p, int32_t pitch, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) std::reverse(p + int64_t{y} * pitch, p + int64_t{y} * pitch + w);
}

bool PlanarGrey(uint32_t f) {
  return (f & KFM_FMT_PLANAR_BIT) && (f & KFM_FMT_SPACE_MASK) == KFM_SPACE_GREY && KFM_LowNibble(f) >= 1 &&
         KFM_LowNibble(f) <= 4;
}

// The cut for an eye whose iris the search did not find, its lid low over it: the eye mask, all below
// its upper edge, and a band above that edge that fades out over a quarter of the corner distance, so
// the shadow keeps off the lid's opening and leaves no hard edge along it.
int32_t LidCut(MemMgr* mgr, const KVX_Mask& eye, const KVX_Point* pts, KVX_Mask* out) {
  // An eye mask without pixels gives no cut; the caller sees null data in out and keeps the mask
  // it had.
  if (!eye.data) return KFM_OK;
  const int64_t dx = pts[2].x - pts[0].x, dy = pts[2].y - pts[0].y;
  // At least 1, because the ramp below divides by band.
  const int32_t band = std::max<int32_t>(1, static_cast<int32_t>(std::sqrt(double(dx * dx + dy * dy)) / 4));
  const KVX_Rect r = {eye.left, eye.top - band, eye.right, eye.bottom};
  if (KFM_MaskAlloc(mgr, out, r) != KFM_OK) return KFM_ERR_MEMORY;
  KFM_MaskFill(out, 0);
  for (int32_t x = eye.left; x < eye.right; ++x) {
    int32_t top = eye.top;
    while (top < eye.bottom && Row(eye, top)[x] == 0) ++top;
    // A column the eye does not touch stays at 0 and cuts nothing.
    if (top == eye.bottom) continue;
    // With top = 50 and band = 10 the cut is 0 at y = 40, 127 at y = 45 and 255 from y = 50 down.
    // The box starts band rows above the eye, so top - band never leaves it.
    for (int32_t y = top - band; y < eye.bottom; ++y)
      Row(*out, y)[x] = static_cast<uint8_t>(y >= top ? 255 : 255 * (y - (top - band)) / band);
  }
  return KFM_OK;
}

}  // namespace

// For P = (10, 20) and Q = (50, 20) the result is (30, 0), 20 above the middle. Swapping P and Q
// gives (30, 40) below it, so the order of the corners matters to every caller.
KVX_Point KFM_Apex(KVX_Point p, KVX_Point q) {
  return {(p.x + q.x) / 2 - (p.y - q.y) / 2, (p.x - q.x) / 2 + (p.y + q.y) / 2};
}

int32_t KFM_SetEyeGlitterModel(KFM_Engine* e, const KVX_EffectModel* model) {
  if (!e || !model) return KFM_ERR_ARGUMENT;
  KFM_CopyModel(&e->glitterModel, model);
  return KFM_OK;
}

// The two warps can reach different areas, so the box must hold both. It is not clipped to the
// image here.
void KFM_ShadowLayerRect(KVX_Rect* out, const KVX_Mask* layer, const KVX_Point* us, const KVX_Point* ud,
                         const KVX_Point* ls, const KVX_Point* ld) {
  const KVX_Rect r = KFM_MaskRect(*layer);
  KFM_RectUnion(out, KFM_MapRect(r, us, ud), KFM_MapRect(r, ls, ld));
}

// Only the corners and the lower lid point (indices 0, 2 and 3) steer the result, since both upper
// apexes are computed from the corners. If a warp fails, out stays allocated and the caller has to
// free it.
int32_t KFM_WarpShadowLayer(MemMgr* mgr, const KVX_Point* s, const KVX_Mask* layer, const KVX_Point* d,
                            KVX_Mask* out) {
  const KVX_Point us[3] = {s[0], KFM_Apex(s[0], s[2]), s[2]}, ud[3] = {d[0], KFM_Apex(d[0], d[2]), d[2]};
  const KVX_Point ls[3] = {s[0], s[3], s[2]}, ld[3] = {d[0], d[3], d[2]};
  KVX_Rect r;
  KFM_ShadowLayerRect(&r, layer, us, ud, ls, ld);
  KVX_Mask lower{};
  if (KFM_MaskAlloc(mgr, out, r) != KFM_OK || KFM_MaskAlloc(mgr, &lower, r) != KFM_OK) {
    KFM_MaskFree(mgr, out);
    return KFM_ERR_MEMORY;
  }
  // Both masks start at zero so that pixels a warp does not reach carry no weight.
  KFM_MaskFill(out, 0);
  KFM_MaskFill(&lower, 0);
  int32_t rc = KFM_WarpMaskInto(mgr, layer, us, ud, out, nullptr, KFM_WARP_PLAIN);
  if (rc == KFM_OK) rc = KFM_WarpMaskInto(mgr, layer, ls, ld, &lower, nullptr, KFM_WARP_PLAIN);
  if (rc == KFM_OK) {
    const int64_t ax = d[0].x - d[2].x, ay = d[0].y - d[2].y;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      uint8_t* o = Row(*out, y);
      const uint8_t* l = Row(lower, y);
      for (int32_t x = r.left; x < r.right; ++x)
        if (int64_t{x - d[0].x} * -ay - ax * (y - d[0].y) > 0) o[x] = l[x];
    }
  }
  KFM_MaskFree(mgr, &lower);
  return rc;
}

int32_t KFM_BlendShadowLayer(MemMgr* mgr, KFM_Image* im, const KVX_Mask* layer, const KVX_Point* s,
                             const KVX_Point* d, const KVX_Mask* eye, int32_t level, uint32_t colour) {
  KVX_Mask w{};
  const int32_t rc = KFM_WarpShadowLayer(mgr, s, layer, d, &w);
  if (rc == KFM_OK) {
    CutEye(&w, eye);
    KFM_BlendColorByMask(im, &w, colour, level, KFM_BLEND_SOFT);
  }
  // Runs after a failure too, because the warp may have left w allocated.
  KFM_MaskFree(mgr, &w);
  return rc;
}

int32_t KFM_EyeShadowSingle(MemMgr* mgr, KFM_Image* im, const KVX_Mask* eyes, const KVX_Point* a,
                            const KVX_Point* b, const KFM_ModelSlot* t, uint32_t colour, int32_t level) {
  // Comes before the template checks, so a layer that is switched off succeeds even without a
  // model.
  if (level <= 0) return KFM_OK;
  // Integer scaling that cuts the fraction: level 100 becomes 217.
  const int32_t lv = level * kShadowScale / kLevelDivisor;
  if (!t || t->image.format == 0 || !t->image.plane[0]) return KFM_ERR_NO_MODEL;
  if (t->pointCount != kShadowAnchors || !t->points) return KFM_ERR_POINTS;
  if (t->image.format != KFM_FMT_GREY1) return KFM_ERR_TEMPLATE_FORMAT;
  const int32_t w = t->image.width, h = t->image.height, pitch = t->image.pitch[0];
  if (w <= 0 || h <= 0 || pitch < w) return KFM_ERR_TEMPLATE_FORMAT;
  // The copy keeps the template's own row pitch.
  const int64_t bytes = int64_t{h} * pitch;
  auto* copy = static_cast<uint8_t*>(KFM_Alloc(mgr, bytes));
  if (!copy) return KFM_ERR_MEMORY;
  std::memcpy(copy, t->image.plane[0], static_cast<size_t>(bytes));
  // A view on copy, not an owner. Mirroring copy later changes what this same record shows, so the
  // second eye can reuse it.
  const KVX_Mask layer{copy, pitch, 0, 0, w, h};
  KVX_Point s[kShadowAnchors];
  std::memcpy(s, t->points, sizeof(s));
  s[1] = KFM_Apex(s[0], s[2]);
  const KVX_Point da[4] = {a[0], KFM_Apex(a[0], a[2]), a[2], a[3]};
  int32_t rc = KFM_BlendShadowLayer(mgr, im, &layer, s, da, &eyes[0], lv, colour);
  if (rc == KFM_OK) {
    MirrorRows(copy, pitch, w, h);
    for (KVX_Point& p : s) p.x = w - 1 - p.x;
    // After mirroring, the former right corner lies on the left. With w = 200, corners at 40 and
    // 150 move to 159 and 49, and the swap restores left before right, which KFM_Apex needs to
    // point upwards.
    std::swap(s[0], s[2]);
    const KVX_Point db[4] = {b[0], KFM_Apex(b[0], b[2]), b[2], b[3]};
    rc = KFM_BlendShadowLayer(mgr, im, &layer, s, db, &eyes[1], lv, colour);
  }
  MemFree(mgr, copy);
  return rc;
}

int32_t KFM_EyeShadowMulti(MemMgr* mgr, KFM_Image* im, const KVX_Mask* eyes, const KVX_Point* a,
                           const KVX_Point* b, const KFM_ModelSlot* t, const int32_t* colours,
                           const int32_t* levels) {
  const int32_t n = std::min(KFM_LowNibble(t->image.format), static_cast<int32_t>(KFM_MAX_LAYERS));
  for (int32_t i = 0; i < n; ++i) {
    if (levels[i] <= 0) continue;
    // Each plane is passed on as a one-plane template that shares the anchors, so the single-layer
    // path does all checks and mirroring. The unused plane entries are cleared to match the
    // format.
    KFM_ModelSlot layer = *t;
    layer.image.format = KFM_FMT_GREY1;
    layer.image.plane[0] = t->image.plane[i];
    layer.image.pitch[0] = t->image.pitch[i];
    for (int32_t k = 1; k < 4; ++k) layer.image.plane[k] = nullptr, layer.image.pitch[k] = 0;
    const int32_t rc =
        KFM_EyeShadowSingle(mgr, im, eyes, a, b, &layer, static_cast<uint32_t>(colours[i]), levels[i]);
    // Layers blended before the failure remain in the image.
    if (rc != KFM_OK) return rc;
  }
  return KFM_OK;
}

// Two anchors fix the whole map, the third point being the apex of each pair. Source and target
// must run in the same direction: if both go right to left, both apexes fall below the line and
// the map still fits.
int32_t KFM_BlendWhiteLayer(MemMgr* mgr, KFM_Image* im, const KVX_Mask* layer, const KVX_Point* s,
                            const KVX_Point* d, const KVX_Mask* eye, int32_t level, uint32_t colour) {
  const KVX_Point src[3] = {s[0], KFM_Apex(s[0], s[1]), s[1]}, dst[3] = {d[0], KFM_Apex(d[0], d[1]), d[1]};
  KVX_Mask w{};
  const int32_t rc =
      KFM_WarpMaskLayer(mgr, layer, src, dst, &w, KFM_WARP_PLAIN, 0, {0, 0, im->width, im->height});
  // The warp can succeed without producing pixels; then there is nothing to blend.
  if (rc == KFM_OK && w.data) {
    CutEye(&w, eye);
    KFM_BlendColorByMask(im, &w, colour, level, KFM_BLEND_ADD);
  }
  KFM_MaskFree(mgr, &w);
  return rc;
}

int32_t KFM_BuildSparkleMask(MemMgr* mgr, const KFM_ModelSlot* t, const uint8_t* sparkle, int32_t sw,
                             int32_t sh, const int32_t* levels, KVX_Mask* k) {
  if (!PlanarGrey(t->image.format)) return KFM_ERR_FORMAT;
  const int32_t n = KFM_LowNibble(t->image.format), w = t->image.width, h = t->image.height;
  for (int32_t p = 0; p < n; ++p)
    if (!t->image.plane[p]) return KFM_ERR_FORMAT;
  if (KFM_MaskAlloc(mgr, k, {0, 0, w, h}) != KFM_OK) return KFM_ERR_MEMORY;
  // The mask doubles as the buffer for the resized texture: each pixel is read into s before its
  // weight replaces it.
  KFM_ResizePlane(sparkle, sw, sw, sh, k->data, k->pitch, w, h, KFM_RESIZE_NEAREST);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* kr = k->data + int64_t{y} * k->pitch;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t s = kr[x];
      int64_t sum = 0;
      for (int32_t p = 0; p < n; ++p) {
        const int32_t v = t->image.plane[p][int64_t{y} * t->image.pitch[p] + x];
        // The weight grows with the shadow and with its difference from the texture; equal values
        // give none. For v = 200, s = 50 and level 179: 200 * 150 / 255 = 117, times 179 is 20943,
        // and the shift by 8 leaves 81.
        sum += int64_t{v * std::abs(v - s) / 255} * levels[p];
      }
      // Two or more layers can pass a byte: the weight saturates.
      kr[x] = static_cast<uint8_t>(std::clamp<int64_t>(sum >> 8, 0, 255));
    }
  }
  return KFM_OK;
}

int32_t KFM_EyeSparkle(MemMgr* mgr, KFM_Image* im, const KVX_Mask* eyes, const KVX_Point* a,
                       const KVX_Point* b, const KFM_ModelSlot* t, const KFM_ModelSlot* x,
                       const int32_t* levels) {
  if (std::all_of(levels, levels + KFM_MAX_LAYERS, [](int32_t l) { return l <= 0; })) return KFM_OK;
  int32_t lv[KFM_MAX_LAYERS];
  for (int32_t i = 0; i < KFM_MAX_LAYERS; ++i) lv[i] = levels[i] * kWhiteScale / kLevelDivisor;
  // Without a sparkle texture the effect is skipped, not reported as an error.
  if (!x || x->image.format == 0 || !x->image.plane[0]) return KFM_OK;
  if (t->pointCount != kShadowAnchors || !t->points) return KFM_ERR_POINTS;
  if (x->image.format != KFM_FMT_GREY1) return KFM_ERR_TEMPLATE_FORMAT;
  const int32_t xw = x->image.width, xh = x->image.height;
  if (xw <= 0 || xh <= 0 || x->image.pitch[0] < xw) return KFM_ERR_TEMPLATE_FORMAT;
  auto* copy = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{xw} * xh));
  if (!copy) return KFM_ERR_MEMORY;
  // Packs the rows to width xw, since the resize is given xw as the row pitch.
  KFM_CopyPlane(copy, xw, x->image.plane[0], x->image.pitch[0], xw, static_cast<uint32_t>(xh));
  KVX_Mask k{};
  int32_t rc = KFM_BuildSparkleMask(mgr, t, copy, xw, xh, lv, &k);
  if (rc == KFM_OK) {
    KVX_Point s[2] = {t->points[0], t->points[2]};
    const KVX_Point da[2] = {a[0], a[2]};
    // The levels are already inside the weights of k, so the blend runs at full level; passing
    // them again would apply them twice.
    rc = KFM_BlendWhiteLayer(mgr, im, &k, s, da, &eyes[0], KFM_FULL_LEVEL, KFM_WHITE);
    if (rc == KFM_OK) {
      const int32_t w = k.right - k.left;
      MirrorRows(k.data, k.pitch, w, k.bottom - k.top);
      for (KVX_Point& p : s) p.x = w - 1 - p.x;
      // The anchors in s were mirrored but not swapped and now run right to left, so the target
      // corners are listed in that order too.
      const KVX_Point db[2] = {b[2], b[0]};
      rc = KFM_BlendWhiteLayer(mgr, im, &k, s, db, &eyes[1], KFM_FULL_LEVEL, KFM_WHITE);
    }
  }
  KFM_MaskFree(mgr, &k);
  MemFree(mgr, copy);
  return rc;
}

// Keeps the strongest plane at each pixel, so overlapping planes do not add up. dst must be at
// least as large as src; its size is not checked.
int32_t KFM_MaxOfPlanes(const KFM_Image* src, KFM_Image* dst) {
  if (!PlanarGrey(src->format)) return KFM_ERR_FORMAT;
  const int32_t n = KFM_LowNibble(src->format);
  for (int32_t p = 0; p < n; ++p)
    if (!src->plane[p]) return KFM_ERR_FORMAT;
  for (int32_t y = 0; y < src->height; ++y) {
    uint8_t* d = dst->plane[0] + int64_t{y} * dst->pitch[0];
    for (int32_t x = 0; x < src->width; ++x) {
      uint8_t m = 0;
      for (int32_t p = 0; p < n; ++p) m = std::max(m, src->plane[p][int64_t{y} * src->pitch[p] + x]);
      d[x] = m;
    }
  }
  return KFM_OK;
}

int32_t KFM_EyeGlitter(MemMgr* mgr, KFM_Image* im, const KVX_Mask* eyes, const KVX_Point* a,
                       const KVX_Point* b, const KFM_ModelSlot* g, int32_t level) {
  if (level <= 0 || !g || g->image.format == 0 || !g->image.plane[0]) return KFM_OK;
  if (g->pointCount != kGlitterAnchors || !g->points) return KFM_ERR_POINTS;
  // A private one-plane picture, needed because the rows are reversed for the second eye and the
  // model has to survive for the next run.
  KFM_Image pic{};
  int32_t rc = KFM_CreateImage(mgr, &pic, KFM_FMT_GREY1, g->image.width, g->image.height);
  if (rc != KFM_OK) return rc;
  if (g->image.format == KFM_FMT_GREY1) {
    if (g->image.pitch[0] < g->image.width)
      rc = KFM_ERR_TEMPLATE_FORMAT;
    else
      KFM_CopyPlane(pic.plane[0], pic.pitch[0], g->image.plane[0], g->image.pitch[0], g->image.width,
                    static_cast<uint32_t>(g->image.height));
  } else {
    rc = KFM_MaxOfPlanes(&g->image, &pic);
  }
  if (rc == KFM_OK) {
    // Level 100 becomes 179, level 50 becomes 89.
    const int32_t lv = level * kWhiteScale / kLevelDivisor;
    KVX_Point s[2] = {g->points[0], g->points[1]};
    const KVX_Mask layer{pic.plane[0], pic.pitch[0], 0, 0, pic.width, pic.height};
    const KVX_Point da[2] = {a[0], a[2]};
    rc = KFM_BlendWhiteLayer(mgr, im, &layer, s, da, &eyes[0], lv, KFM_WHITE);
    if (rc == KFM_OK) {
      MirrorRows(pic.plane[0], pic.pitch[0], pic.width, pic.height);
      for (KVX_Point& p : s) p.x = pic.width - 1 - p.x;
      const KVX_Point db[2] = {b[2], b[0]};
      rc = KFM_BlendWhiteLayer(mgr, im, &layer, s, db, &eyes[1], lv, KFM_WHITE);
    }
  }
  KFM_FreeImage(mgr, &pic);
  return rc;
}

int32_t KFM_EyeShadow(KFM_Engine* e, const KVX_Image* image) {
  if (!e || !image) return KFM_ERR_ARGUMENT;
  if (!e->eyesValid) return KFM_ERR_NO_GEOMETRY;
  auto off = [](int32_t l) { return l <= 0; };
  // Leaves before any mask is built or model looked at, so a run with everything off succeeds even
  // without templates.
  if (std::all_of(e->shadowLevel, e->shadowLevel + KFM_MAX_LAYERS, off) &&
      std::all_of(e->sparkleLevel, e->sparkleLevel + KFM_MAX_LAYERS, off) && e->glitterLevel <= 0)
    return KFM_OK;
  // A local copy of the slot: its anchors may be redirected to the array below, which lives only
  // during this call, and the engine's own slot must not keep that pointer.
  KFM_ModelSlot t = e->shadowModel;
  KVX_Point four[kShadowAnchors];
  if (t.image.format != 0 && t.pointCount == 2 && t.points) {
    // Two anchors on the eye corners: the apex and the lower lid come from the eye-mask template.
    if (e->eyeMaskTemplate.image.format == 0 || e->eyeMaskTemplate.pointCount < kShadowAnchors)
      return KFM_ERR_NO_EYE_TEMPLATE;
    KVX_Point et[kShadowAnchors] = {};
    KFM_GetEyeTemplatePoints(et, &e->eyeMaskTemplate);
    four[0] = t.points[0];
    four[2] = t.points[1];
    four[1] = KFM_Apex(four[0], four[2]);
    const KVX_Point from[3] = {et[0], et[1], et[2]}, to[3] = {four[0], four[1], four[2]};
    // The affine map that carries the template's corners and upper lid onto the first three
    // anchors also places the lower lid point.
    four[3] = KFM_MapPoint(et[3], from, to);
    t.points = four;
    t.pointCount = kShadowAnchors;
  }
  KFM_Image im;
  KFM_ImportImage(&im, image);
  // Called only to fill the cache; the masks are read from the context further down, so this has
  // to come first.
  int32_t rc = KFM_GetEyeMask(e, nullptr, nullptr);
  if (rc != KFM_OK) return rc;
  // With a full outline that holds the eyes, the pixels around the eyes beyond the face's edge (the
  // background past the far eye of a turned face) are kept as they are through the effect.
  std::vector<std::pair<KVX_Point, uint32_t>> beyond;
  if (e->outlineFull && KFM_EyesInsideFace(e->outline)) {
    KVX_Point face[KFM_FACE_POLYGON];
    KFM_FacePolygon(face, e->outline);
    // Starts inside out, so the first eye point sets all four sides. Right and bottom are
    // exclusive, hence the + 1.
    KVX_Rect r = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const KVX_Point* eye : {e->eyeA, e->eyeB})
      for (int32_t i = 0; i < 4; ++i)
        r = {std::min(r.left, eye[i].x), std::min(r.top, eye[i].y), std::max(r.right, eye[i].x + 1),
             std::max(r.bottom, eye[i].y + 1)};
    // The box grows by the wider eye's horizontal corner distance on each side: corners at 300 and
    // 360 add 60 pixels.
    const int32_t grow =
        std::max(std::abs(e->eyeA[2].x - e->eyeA[0].x), std::abs(e->eyeB[2].x - e->eyeB[0].x));
    r = {std::max(0, r.left - grow), std::max(0, r.top - grow), std::min(im.width, r.right + grow),
         std::min(im.height, r.bottom + grow)};
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        if (!KFM_PointInFace(face, x, y)) beyond.push_back({{x, y}, KFM_GetPixel(&im, x, y)});
  }
  // These are copies of the records, so replacing an entry with a lid cut leaves the cached mask
  // in place.
  KVX_Mask eyes[2] = {e->eyeMaskA, e->eyeMaskB}, cuts[2] = {};
  for (int32_t i = 0; i < 2 && rc == KFM_OK; ++i)
    if (e->irisMissing[i]) {
      rc = LidCut(e->mem, eyes[i], i ? e->eyeB : e->eyeA, &cuts[i]);
      if (cuts[i].data) eyes[i] = cuts[i];
    }
  // An empty slot (format 0) also takes the single path, which reports the missing model only if
  // the first level is on. A one-plane template uses just the first colour and level.
  const uint32_t f = t.image.format;
  if (rc != KFM_OK)
    ;  // out of memory for a cut: nothing is painted
  else if (f != 0 && f != KFM_FMT_GREY1)
    rc = KFM_EyeShadowMulti(e->mem, &im, eyes, e->eyeA, e->eyeB, &t, e->shadowColor, e->shadowLevel);
  else
    rc = KFM_EyeShadowSingle(e->mem, &im, eyes, e->eyeA, e->eyeB, &t,
                             static_cast<uint32_t>(e->shadowColor[0]), e->shadowLevel[0]);
  if (rc == KFM_OK)
    rc = KFM_EyeSparkle(e->mem, &im, eyes, e->eyeA, e->eyeB, &t, &e->sparkleModel, e->sparkleLevel);
  if (rc == KFM_OK)
    rc = KFM_EyeGlitter(e->mem, &im, eyes, e->eyeA, e->eyeB, &e->glitterModel, e->glitterLevel);
  // The entries in eyes may point at these pixels, so they are released only after the last
  // effect.
  for (KVX_Mask& c : cuts) KFM_MaskFree(e->mem, &c);
  // Done even after an error, since earlier layers may already have painted over these pixels.
  for (const auto& [at, px] : beyond) KFM_SetPixel(&im, at.x, at.y, px);
  return rc;
}
