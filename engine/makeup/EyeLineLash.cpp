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

// Which eyes a lid effect draws on and the face it stays inside.
struct LidTargets {
  bool eye[2] = {true, true};       // A, B
  const KVX_Point* face = nullptr;  // the 95-point outline, or null: no clip
};

int32_t LayLine(MemMgr* mgr, KFM_Image* im, const KVX_Mask* box, const KVX_Point* src, const KVX_Point* dst,
                uint32_t colour, int32_t level, const KVX_Point* face) {
  KVX_Mask warped{};
  const int32_t rc =
      KFM_WarpMaskLayer(mgr, box, src, dst, &warped, KFM_WARP_PLAIN, 0, {0, 0, im->width, im->height});
  if (rc == KFM_OK && face) KFM_ClipMaskToFace(&warped, face);
  if (rc == KFM_OK) KFM_BlendColorByMask(im, &warped, colour, level, KFM_BLEND_MULTIPLY);
  KFM_MaskFree(mgr, &warped);
  return rc;
}

int32_t DrawLid(MemMgr* mgr, KFM_Image* im, const KVX_Point* eyeA, const KVX_Point* eyeB,
                const KFM_ModelSlot* t, uint32_t colour, int32_t level, Lid lid, Kind kind,
                const LidTargets& to = {}) {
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
    if (to.eye[0] && !KFM_EyeClosed(eyeA))
      rc = kind == Kind::kLine ? LayLine(mgr, im, &box, src, dA, colour, lv, to.face)
                               : KFM_BlendLashLayer(mgr, im, &box, src, dA, colour, lv, to.face);
    if (rc == KFM_OK && to.eye[1] && !KFM_EyeClosed(eyeB)) {
      KFM_MirrorTemplateBox(&box, src, kLidAnchors, w);
      rc = kind == Kind::kLine ? LayLine(mgr, im, &box, src, dB, colour, lv, to.face)
                               : KFM_BlendLashLayer(mgr, im, &box, src, dB, colour, lv, to.face);
    }
  }
  MemFree(mgr, copy);
  return rc;
}

// The eyes of the context the lid effects draw on, and its outline when it has all 95 points.
LidTargets TargetsOf(const KFM_Engine* e) {
  LidTargets to;
  to.eye[0] = e->irisMissing[0] == 0;
  to.eye[1] = e->irisMissing[1] == 0;
  // An outline whose edge does not hold the eyes is no face to clip to.
  to.face = e->outlineFull && KFM_EyesInsideFace(e->outline) ? e->outline : nullptr;
  return to;
}

// Whether pixel (x, y)'s centre lies inside the polygon (even-odd rule, in halves of a pixel).
bool InsidePolygon(const KVX_Point* poly, int32_t n, int32_t x, int32_t y) {
  const int64_t cx = 2 * int64_t{x} + 1, cy = 2 * int64_t{y} + 1;
  bool inside = false;
  for (int32_t i = 0; i < n; ++i) {
    const KVX_Point& a = poly[i];
    const KVX_Point& b = poly[(i + 1) % n];
    const int64_t ay = 2 * int64_t{a.y}, by = 2 * int64_t{b.y};
    if ((ay <= cy) == (by <= cy)) continue;
    const int64_t ax = 2 * int64_t{a.x}, bx = 2 * int64_t{b.x};
    // The side crosses the row at ax + (cy - ay) (bx - ax) / (by - ay); compared without division.
    const int64_t lhs = (cx - ax) * (by - ay), rhs = (cy - ay) * (bx - ax);
    if (by > ay ? lhs < rhs : lhs > rhs) inside = !inside;
  }
  return inside;
}

// Outline points: the face edge runs 0..18 (18 and 0 at the temples, 9 the chin); the eye corners.
constexpr int32_t kEdgePoints = 19, kChin = 9;
constexpr int32_t kEyeCorners[4] = {39, 45, 51, 57};

}  // namespace

void KFM_FacePolygon(KVX_Point* out, const KVX_Point* outline) {
  // The edge, closed above the temples by a lift of the chin-to-eyes distance, so the forehead and the
  // brows are inside while the background beside the temples is not.
  int64_t mx = 0, my = 0;
  for (int32_t i : kEyeCorners) {
    mx += outline[i].x;
    my += outline[i].y;
  }
  const int64_t upX = mx / 4 - outline[kChin].x, upY = my / 4 - outline[kChin].y;
  for (int32_t i = 0; i < kEdgePoints; ++i) out[i] = outline[i];
  const KVX_Point& last = outline[kEdgePoints - 1];
  const KVX_Point& first = outline[0];
  out[kEdgePoints] = {static_cast<int32_t>(last.x + upX), static_cast<int32_t>(last.y + upY)};
  out[kEdgePoints + 1] = {static_cast<int32_t>(first.x + upX), static_cast<int32_t>(first.y + upY)};
}

bool KFM_PointInFace(const KVX_Point* polygon, int32_t x, int32_t y) {
  return InsidePolygon(polygon, KFM_FACE_POLYGON, x, y);
}

void KFM_ClipMaskToFace(KVX_Mask* m, const KVX_Point* outline) {
  if (!m->data) return;
  KVX_Point poly[KFM_FACE_POLYGON];
  KFM_FacePolygon(poly, outline);
  for (int32_t y = m->top; y < m->bottom; ++y) {
    uint8_t* row = m->data + int64_t{y - m->top} * m->pitch;
    for (int32_t x = m->left; x < m->right; ++x)
      if (!InsidePolygon(poly, KFM_FACE_POLYGON, x, y)) row[x - m->left] = 0;
  }
}

bool KFM_EyesInsideFace(const KVX_Point* outline) {
  KVX_Point poly[KFM_FACE_POLYGON];
  KFM_FacePolygon(poly, outline);
  for (int32_t i = 0; i < 4; i += 2) {
    const KVX_Point& a = outline[kEyeCorners[i]];
    const KVX_Point& b = outline[kEyeCorners[i + 1]];
    if (!InsidePolygon(poly, KFM_FACE_POLYGON, (a.x + b.x) / 2, (a.y + b.y) / 2)) return false;
  }
  return true;
}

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
                           const KVX_Point* dst, uint32_t colour, int32_t level, const KVX_Point* face) {
  if (level == 0 || !t->data || KFM_RectEmpty(KFM_MaskRect(*t))) return KFM_OK;
  KVX_Mask warped{};
  const int32_t rc = KFM_WarpMaskLayer(mgr, t, src, dst, &warped, KFM_WARP_REDUCE_FIRST, kBackground,
                                       {0, 0, im->width, im->height});
  if (rc == KFM_OK && warped.data) {
    Invert(&warped);
    if (face) KFM_ClipMaskToFace(&warped, face);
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
  const LidTargets to = TargetsOf(e);
  const int32_t rc = DrawLid(e->mem, &im, e->eyeA, e->eyeB, &e->upperLineModel, colour, e->lineLevel,
                             Lid::kUpper, Kind::kLine, to);
  if (rc != KFM_OK || !e->lowerLineOn) return rc;
  return DrawLid(e->mem, &im, e->eyeA, e->eyeB, &e->lowerLineModel, colour, e->lineLevel, Lid::kLower,
                 Kind::kLine, to);
}

int32_t KFM_EyeLash(KFM_Engine* e, const KVX_Image* image) {
  if (!e || !image) return KFM_ERR_ARGUMENT;
  if (e->lashLevel <= 0) return KFM_OK;
  if (!e->eyesValid) return KFM_ERR_NO_GEOMETRY;
  KFM_Image im;
  KFM_ImportImage(&im, image);
  const uint32_t colour = static_cast<uint32_t>(e->lashColor);
  const LidTargets to = TargetsOf(e);
  const int32_t rc = DrawLid(e->mem, &im, e->eyeA, e->eyeB, &e->upperLashModel, colour, e->lashLevel,
                             Lid::kUpper, Kind::kLash, to);
  if (rc != KFM_OK || !e->lowerLashOn) return rc;
  return DrawLid(e->mem, &im, e->eyeA, e->eyeB, &e->lowerLashModel, colour, e->lashLevel, Lid::kLower,
                 Kind::kLash, to);
}
