// Eye line and eye lash effects.
#include "engine/makeup/EyeLineLash.h"

#include <algorithm>
#include <cstring>

#include "engine/makeup/BlendKernels.h"
#include "engine/makeup/LayerWarp.h"
#include "engine/makeup/MaskPrim.h"

namespace {

constexpr int32_t kBackground = 255;
constexpr int32_t kLidAnchors = 3;
constexpr int32_t kPercentScale = 100;
constexpr int64_t kClosedGapPercent = 12;  // lids closer than this share of the eye's width: closed

enum class Lid { kUpper, kLower };
enum class Kind { kLine, kLash };

void Invert(KVX_Mask* m) {
  for (int32_t y = 0; y < m->bottom - m->top; ++y) {
    uint8_t* r = m->data + int64_t{y} * m->pitch;
    for (int32_t x = 0; x < m->right - m->left; ++x) r[x] = static_cast<uint8_t>(255 - r[x]);
  }
}

int32_t LayLine(MemMgr* mgr, KFM_Image* im, const KVX_Mask* box, const KVX_Point* src, const KVX_Point* dst,
                uint32_t colour, int32_t level) {
  KVX_Mask warped{};
  const int32_t rc =
      KFM_WarpMaskLayer(mgr, box, src, dst, &warped, KFM_WARP_PLAIN, 0, {0, 0, im->width, im->height});
  if (rc == KFM_OK) KFM_BlendColorByMask(im, &warped, colour, level, KFM_BLEND_MULTIPLY);
  KFM_MaskFree(mgr, &warped);
  return rc;
}

int32_t DrawLid(MemMgr* mgr, KFM_Image* im, const KVX_Point* eyeA, const KVX_Point* eyeB,
                const KFM_ModelSlot* t, uint32_t colour, int32_t level, Lid lid, Kind kind) {
  if (kind == Kind::kLash && level == 0) return KFM_OK;
  if (!t || t->image.format == 0 || !t->image.plane[0]) return KFM_ERR_NO_MODEL;
  if (t->pointCount != kLidAnchors || !t->points) return KFM_ERR_POINTS;
  if (t->image.format != KFM_FMT_GREY1) return KFM_ERR_TEMPLATE_FORMAT;
  const int32_t w = t->image.width, h = t->image.height, pitch = t->image.pitch[0];
  if (w <= 0 || h <= 0 || pitch < w) return KFM_ERR_TEMPLATE_FORMAT;
  // The copy keeps the template's own row pitch.
  const int64_t bytes = int64_t{h} * pitch;
  auto* copy = static_cast<uint8_t*>(KFM_Alloc(mgr, bytes));
  if (!copy) return KFM_ERR_MEMORY;
  std::memcpy(copy, t->image.plane[0], static_cast<size_t>(bytes));
  KFM_Buffer buf{copy, pitch, w, h};
  KVX_Rect r;
  KFM_MaskContentRect(&r, &buf, kBackground);
  int32_t rc = KFM_OK;
  if (!KFM_RectEmpty(r)) {
    KVX_Mask box{copy + int64_t{r.top} * pitch + r.left, pitch, r.left, r.top, r.right, r.bottom};
    if (kind == Kind::kLine) Invert(&box);
    const int32_t lv = level * KFM_FULL_LEVEL / kPercentScale;
    KVX_Point src[kLidAnchors];
    std::memcpy(src, t->points, sizeof(src));
    const int32_t mid = lid == Lid::kUpper ? 1 : 3;
    const KVX_Point dA[3] = {eyeA[0], eyeA[mid], eyeA[2]}, dB[3] = {eyeB[2], eyeB[mid], eyeB[0]};
    // A closed or downcast eye has no open lid for the template to follow: it is left as it is.
    if (!KFM_EyeClosed(eyeA))
      rc = kind == Kind::kLine ? LayLine(mgr, im, &box, src, dA, colour, lv)
                               : KFM_BlendLashLayer(mgr, im, &box, src, dA, colour, lv);
    if (rc == KFM_OK && !KFM_EyeClosed(eyeB)) {
      KFM_MirrorTemplateBox(&box, src, kLidAnchors, w);
      rc = kind == Kind::kLine ? LayLine(mgr, im, &box, src, dB, colour, lv)
                               : KFM_BlendLashLayer(mgr, im, &box, src, dB, colour, lv);
    }
  }
  MemFree(mgr, copy);
  return rc;
}

}  // namespace

bool KFM_EyeClosed(const KVX_Point* eye) {
  // The lid gap across the corner line: the lower lid's middle below it minus the upper lid's, as a
  // share of the corner distance (about 0.3 for an open eye).
  const int64_t dx = eye[2].x - eye[0].x, dy = eye[2].y - eye[0].y;
  auto across = [&](const KVX_Point& p) { return dx * (p.y - eye[0].y) - dy * (p.x - eye[0].x); };
  const int64_t gap = across(eye[3]) - across(eye[1]);
  return gap * 100 < (dx * dx + dy * dy) * kClosedGapPercent;
}

void KFM_MirrorTemplateBox(KVX_Mask* box, KVX_Point* anchors, int32_t n, int32_t w) {
  const int32_t bw = box->right - box->left;
  for (int32_t y = 0; y < box->bottom - box->top; ++y) {
    uint8_t* row = box->data + int64_t{y} * box->pitch;
    std::reverse(row, row + bw);
  }
  const int32_t left = w - box->right, right = w - box->left;
  box->left = left;
  box->right = right;
  for (int32_t i = 0; i < n; ++i) anchors[i].x = w - 1 - anchors[i].x;
}

int32_t KFM_BlendLashLayer(MemMgr* mgr, KFM_Image* im, const KVX_Mask* t, const KVX_Point* src,
                           const KVX_Point* dst, uint32_t colour, int32_t level) {
  if (level == 0 || !t->data || KFM_RectEmpty(KFM_MaskRect(*t))) return KFM_OK;
  KVX_Mask warped{};
  const int32_t rc = KFM_WarpMaskLayer(mgr, t, src, dst, &warped, KFM_WARP_REDUCE_FIRST, kBackground,
                                       {0, 0, im->width, im->height});
  if (rc == KFM_OK && warped.data) {
    Invert(&warped);
    KFM_BlendColorByMask(im, &warped, colour, level, KFM_BLEND_MULTIPLY);
  }
  KFM_MaskFree(mgr, &warped);
  return rc;
}

int32_t KFM_DrawUpperEyeLine(MemMgr* mgr, KFM_Image* im, const KVX_Point* a, const KVX_Point* b,
                             const KFM_ModelSlot* t, uint32_t colour, int32_t level) {
  return DrawLid(mgr, im, a, b, t, colour, level, Lid::kUpper, Kind::kLine);
}
int32_t KFM_DrawLowerEyeLine(MemMgr* mgr, KFM_Image* im, const KVX_Point* a, const KVX_Point* b,
                             const KFM_ModelSlot* t, uint32_t colour, int32_t level) {
  return DrawLid(mgr, im, a, b, t, colour, level, Lid::kLower, Kind::kLine);
}
int32_t KFM_DrawUpperEyeLash(MemMgr* mgr, KFM_Image* im, const KVX_Point* a, const KVX_Point* b,
                             const KFM_ModelSlot* t, uint32_t colour, int32_t level) {
  return DrawLid(mgr, im, a, b, t, colour, level, Lid::kUpper, Kind::kLash);
}
int32_t KFM_DrawLowerEyeLash(MemMgr* mgr, KFM_Image* im, const KVX_Point* a, const KVX_Point* b,
                             const KFM_ModelSlot* t, uint32_t colour, int32_t level) {
  return DrawLid(mgr, im, a, b, t, colour, level, Lid::kLower, Kind::kLash);
}

int32_t KFM_EyeLine(KFM_Engine* e, const KVX_Image* image) {
  if (!e || !image) return KFM_ERR_ARGUMENT;
  if (e->lineLevel <= 0) return KFM_OK;
  if (!e->eyesValid) return KFM_ERR_NO_GEOMETRY;
  KFM_Image im;
  KFM_ImportImage(&im, image);
  const uint32_t colour = static_cast<uint32_t>(e->lineColor);
  const int32_t rc =
      KFM_DrawUpperEyeLine(e->mem, &im, e->eyeA, e->eyeB, &e->upperLineModel, colour, e->lineLevel);
  if (rc != KFM_OK || !e->lowerLineOn) return rc;
  return KFM_DrawLowerEyeLine(e->mem, &im, e->eyeA, e->eyeB, &e->lowerLineModel, colour, e->lineLevel);
}

int32_t KFM_EyeLash(KFM_Engine* e, const KVX_Image* image) {
  if (!e || !image) return KFM_ERR_ARGUMENT;
  if (e->lashLevel <= 0) return KFM_OK;
  if (!e->eyesValid) return KFM_ERR_NO_GEOMETRY;
  KFM_Image im;
  KFM_ImportImage(&im, image);
  const uint32_t colour = static_cast<uint32_t>(e->lashColor);
  const int32_t rc =
      KFM_DrawUpperEyeLash(e->mem, &im, e->eyeA, e->eyeB, &e->upperLashModel, colour, e->lashLevel);
  if (rc != KFM_OK || !e->lowerLashOn) return rc;
  return KFM_DrawLowerEyeLash(e->mem, &im, e->eyeA, e->eyeB, &e->lowerLashModel, colour, e->lashLevel);
}
