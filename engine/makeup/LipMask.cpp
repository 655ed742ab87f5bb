// Lip masks: contours, the template and contour builds, the inverting fill and the colour weighting.
#include "engine/makeup/LipMask.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/makeup/CurveFit.h"
#include "engine/makeup/LayerWarp.h"
#include "engine/makeup/MakeupMath.h"
#include "engine/makeup/MaskFilter.h"

namespace {

constexpr int32_t kMouthLevel = 230;    // template pixels below this belong to the mouth opening
constexpr int32_t kSplitLevel = 64;     // template lips are brighter than this
constexpr int32_t kRednessTail = 1024;  // 1/1024 of the lip pixels is cut off at each end
// 256 with 12 fraction bits: divided by the width of the redness range and shifted down by 12
// again, it stretches that range to 0..256.
constexpr int32_t kGainOne = 0x100000;
constexpr int32_t kMinLipRedness = 16;  // lips less red than this: no colour to tell teeth by

// Midpoint with halves rounded up: 3 and 4 give 4.
KVX_Point Half(KVX_Point a, KVX_Point b) {
  return {(a.x + b.x + 1) >> 1, (a.y + b.y + 1) >> 1};
}

// A 64th of the diagonal, held between 2 and 8 pixels: 300 x 400 gives 500 / 64 = 7. The same
// measure sets the margin around a contour mask and the width of its soft edge, so the edge has
// room. The squared diagonal is capped because the root takes 32 bits.
int32_t FeatherSize(int64_t w, int64_t h) {
  const int64_t d2 = std::min<int64_t>(w * w + h * h, UINT32_MAX);
  return std::clamp(static_cast<int32_t>(KFM_ISqrt(static_cast<uint32_t>(d2)) / 64), 2, 8);
}

// The pointer is shifted by left, so it is indexed with the image x, valid from left to right - 1.
// y must be a row of the mask.
uint8_t* Row(const KVX_Mask& m, int32_t y) {
  return m.data + int64_t{y - m.top} * m.pitch - m.left;
}

// Clears column x in rows from to to - 1, cut to the mask's rows. x itself is not checked.
void ClearRows(KVX_Mask* k, int32_t x, int32_t from, int32_t to) {
  from = std::max(from, k->top);
  to = std::min(to, k->bottom);
  for (int32_t y = from; y < to; ++y) Row(*k, y)[x] = 0;
}

// Lays one lip part of k through its triangle pair into m, combining by maximum.
int32_t LayPart(MemMgr* mgr, const KVX_Mask* k, const KVX_Point* src, const KVX_Point* dst, KVX_Mask* m) {
  KVX_Rect content;
  // Only the bounding box of the pixels left after the cuts is mapped, which limits the warp to
  // the piece of m this part can reach. A part cut away completely counts as success.
  KFM_MaskMatchRect(&content, k, KFM_OpGreater, 0);
  if (KFM_RectEmpty(content)) return KFM_OK;
  const KVX_Rect mapped = KFM_MapRect(content, src, dst);
  KVX_Mask view;
  KFM_MaskSubView(&view, m, mapped);
  if (KFM_RectEmpty(KFM_MaskRect(view))) return KFM_OK;
  return KFM_WarpMaskInto(mgr, k, src, dst, &view, KFM_OpMax, KFM_WARP_PLAIN);
}

// One half of the mouth opening: the opening in s cut by the line, warped into a copy of m by
// saturated subtraction and taken back on the half's side of the line A4 -> A5.
int32_t CutOpening(MemMgr* mgr, const KVX_Mask* s, KVX_Mask* k, const KVX_Point* t, const KVX_Point* a,
                   int32_t corner, bool leftSide, KVX_Mask* m) {
  // k is scratch space: the cut below destroys it, so each half starts again from the full opening
  // in s.
  KFM_CopyPlane(k->data, k->pitch, s->data, s->pitch, s->right - s->left,
                static_cast<uint32_t>(s->bottom - s->top));
  // Swapping the two points keeps the other side of the line. The restored disc around the line
  // makes the halves overlap there, so no gap opens between them when each is warped by its own
  // triangle.
  if (leftSide)
    KFM_MaskClipHalfPlane(k, t[4], t[5], s, 1);
  else
    KFM_MaskClipHalfPlane(k, t[5], t[4], s, 1);
  const KVX_Point src[3] = {t[corner], t[4], t[5]}, dst[3] = {a[corner], a[4], a[5]};
  KVX_Rect content;
  KFM_MaskMatchRect(&content, k, KFM_OpGreater, 0);
  if (KFM_RectEmpty(content)) return KFM_OK;
  const KVX_Rect mapped = KFM_MapRect(content, src, dst);
  if (KFM_RectEmpty(mapped)) return KFM_OK;
  KVX_Mask c{};
  if (KFM_MaskAlloc(mgr, &c, mapped) != KFM_OK) return KFM_ERR_MEMORY;
  KFM_MaskFill(&c, 0);
  // The subtraction works on what the destination holds, so c first needs the lips already laid in
  // m. Subtracting in a copy, and taking back one side only, keeps pixels near the seam from being
  // darkened by both halves.
  KFM_MaskCopyIntersection(m, &c);
  int32_t rc = KFM_WarpMaskInto(mgr, k, src, dst, &c, KFM_OpSubSat, KFM_WARP_PLAIN);
  if (rc == KFM_OK) {
    KVX_Rect o;
    KFM_RectIntersect(&o, KFM_MaskRect(*m), KFM_MaskRect(c));
    const int64_t dx = a[5].x - a[4].x, dy = a[5].y - a[4].y;
    for (int32_t y = o.top; y < o.bottom; ++y)
      for (int32_t x = o.left; x < o.right; ++x) {
        // The sign of the cross product tells the side of the line from A4 to A5. With A4 =
        // (50,40) and A5 = (50,60) it reads 0 > (x - 50) * 20, true left of column 50. Pixels on
        // the line give false and go to the right half, so every pixel belongs to exactly one
        // half.
        const bool cornerSide = (y - a[4].y) * dx > (x - a[4].x) * dy;
        if (cornerSide == leftSide) Row(*m, y)[x] = Row(c, y)[x];
      }
  }
  KFM_MaskFree(mgr, &c);
  return rc;
}

}  // namespace

int32_t KFM_FitLipContour(MemMgr* mgr, const KVX_Point* p, int32_t count, KFM_PointList* out, int32_t scale) {
  // Any other count is accepted without doing anything; out keeps what it held.
  if (count != 4 && count != 7) return KFM_OK;
  KFM_PointList piece[3] = {};
  int32_t rc = KFM_OK;
  int32_t pieces = 0;
  // Four points describe two curves, corner to corner over the upper and then the lower lip. Seven
  // points are fitted in three pieces that meet at p[2], p[4] and p[0].
  if (count == 4) {
    const KVX_Point upper[3] = {p[0], p[1], p[2]}, lower[3] = {p[2], p[3], p[0]};
    rc = KFM_FitCurve(mgr, upper, 3, &piece[0], scale);
    if (rc == KFM_OK) rc = KFM_FitCurve(mgr, lower, 3, &piece[1], scale);
    pieces = 2;
  } else {
    const KVX_Point a[3] = {p[0], p[1], p[2]}, b[3] = {p[2], p[3], p[4]}, c[4] = {p[4], p[5], p[6], p[0]};
    rc = KFM_FitCurve(mgr, a, 3, &piece[0], scale);
    if (rc == KFM_OK) rc = KFM_FitCurve(mgr, b, 3, &piece[1], scale);
    if (rc == KFM_OK) rc = KFM_FitCurve(mgr, c, 4, &piece[2], scale);
    pieces = 3;
  }
  KFM_VectorFree(mgr, out);
  if (rc == KFM_OK) {
    int64_t n = 0;
    for (int32_t i = 0; i < pieces; ++i) n += piece[i].count;
    // The two curves share both corners, and the start is repeated at the end to close the line.
    // With 50 and 40 points n is 89: 50 from the upper curve, 38 inner points of the lower one and
    // the closing start.
    if (count == 4) n -= 1;
    // The lower curve needs two points because l.count - 2 below becomes an unsigned copy size.
    if (n <= 0 || (count == 4 && (piece[0].count < 1 || piece[1].count < 2))) {
      rc = KFM_ERR_MEMORY;
    } else {
      out->points = static_cast<KVX_Point*>(KFM_Alloc(mgr, n * int64_t{sizeof(KVX_Point)}));
      if (!out->points) rc = KFM_ERR_MEMORY;
    }
    if (rc == KFM_OK) {
      out->count = static_cast<int32_t>(n);
      if (count == 4) {
        const KFM_PointList &u = piece[0], &l = piece[1];
        std::memcpy(out->points, u.points, sizeof(KVX_Point) * static_cast<size_t>(u.count));
        std::memcpy(out->points + u.count, l.points + 1,
                    sizeof(KVX_Point) * static_cast<size_t>(l.count - 2));
        // The two fits may end on slightly different pixels at a corner, so both joints are set to
        // the middle of the two ends, keeping the outline unbroken.
        const KVX_Point start = Half(u.points[0], l.points[l.count - 1]);
        out->points[0] = start;
        out->points[n - 1] = start;
        out->points[u.count - 1] = Half(u.points[u.count - 1], l.points[0]);
      } else {
        // The three pieces are strung together as fitted: no joint is averaged and no start point
        // repeated. PolygonOutside closes the line itself.
        int32_t at = 0;
        for (int32_t i = 0; i < pieces; ++i) {
          std::memcpy(out->points + at, piece[i].points,
                      sizeof(KVX_Point) * static_cast<size_t>(piece[i].count));
          at += piece[i].count;
        }
      }
    }
  }
  for (auto& pc : piece) KFM_VectorFree(mgr, &pc);
  return rc;
}

// Clears the side that lies to the left when looking from p to q on the screen: going right it
// clears above, going left below, going up the smaller x, going down the larger x. Callers pick
// the half to keep by the order of the points.
void KFM_MaskClipHalfPlane(KVX_Mask* k, KVX_Point p, KVX_Point q, const KVX_Mask* r, int32_t restore) {
  if (!k->data) return;
  if (p.y == q.y) {
    if (p.x > q.x) {
      for (int32_t y = std::max(p.y, k->top); y < k->bottom; ++y)
        std::memset(Row(*k, y) + k->left, 0, static_cast<size_t>(k->right - k->left));
    } else {
      for (int32_t y = k->top; y < std::min(p.y, k->bottom); ++y)
        std::memset(Row(*k, y) + k->left, 0, static_cast<size_t>(k->right - k->left));
    }
  } else {
    for (int32_t y = k->top; y < k->bottom; ++y) {
      // The line's column in this row: for p = (10,0), q = (20,100) and y = 50 it is 50 * -10 /
      // -100 + 10 = 15, and as q is lower, columns from 15 on are cleared.
      const int64_t xl = int64_t{y - p.y} * (p.x - q.x) / (p.y - q.y) + p.x;
      uint8_t* row = Row(*k, y);
      if (p.y > q.y) {
        if (xl > k->left)
          for (int64_t x = k->left; x < std::min<int64_t>(xl, k->right); ++x) row[x] = 0;
      } else if (xl < k->right) {
        for (int64_t x = std::max<int64_t>(xl, k->left); x < k->right; ++x) row[x] = 0;
      }
    }
  }
  // Brings back from r the disc that has the line from p to q as its diameter. r is read at k's
  // coordinates, so it has to cover the part of the disc that lies in k.
  if (!restore || !r || !r->data) return;
  const KVX_Point c{(p.x + q.x) / 2, (p.y + q.y) / 2};
  const int64_t r2 = int64_t{p.x - c.x} * (p.x - c.x) + int64_t{p.y - c.y} * (p.y - c.y);
  // Half the Manhattan length, which apart from rounding is no less than the radius, so the square
  // searched below takes in the disc.
  const int32_t h = (std::abs(p.x - q.x) + std::abs(p.y - q.y)) / 2;
  for (int32_t y = std::max(c.y - h, k->top); y < std::min(c.y + h, k->bottom); ++y)
    for (int32_t x = std::max(c.x - h, k->left); x < std::min(c.x + h, k->right); ++x)
      if (int64_t{x - c.x} * (x - c.x) + int64_t{y - c.y} * (y - c.y) <= r2) Row(*k, y)[x] = Row(*r, y)[x];
}

// Finds, column by column, the row at which the upper lip ends and the lower begins. Columns are
// compared directly with the x of the template points, so s has to start at column 0 and row 0.
void KFM_LipSplitLine(int32_t* table, const KVX_Mask* s, const KVX_Point* t) {
  const int32_t w = s->right - s->left, h = s->bottom - s->top;
  int32_t first = -1, last = -1;
  for (int32_t x = 0; x < w; ++x) {
    // INT32_MIN marks a column without a measured gap until the passes below fill it in.
    table[x] = INT32_MIN;
    const uint8_t* col = s->data + x;
    int32_t y = 0;
    while (y < h && col[int64_t{y} * s->pitch] <= kSplitLevel) ++y;
    while (y < h && col[int64_t{y} * s->pitch] > kSplitLevel) ++y;
    // j is the first dark row under the upper lip and k the first bright one after it. With the
    // upper lip in rows 10 to 19 and the lower from row 24, j = 20, k = 24 and the split is row
    // 22. Columns that run out of rows on the way stay unmeasured.
    const int32_t j = y;
    if (j >= h) continue;
    int32_t k = j;
    while (k < h && col[int64_t{k} * s->pitch] <= kSplitLevel) ++k;
    if (k >= h) continue;
    table[x] = (j + k) / 2;
    if (first < 0) first = x;
    last = x;
  }
  if (first < 0) {
    // No column shows a gap: the straight line between the corners.
    for (int32_t x = 0; x < w; ++x)
      table[x] = t[2].x == t[0].x ? t[0].y : t[0].y + (x - t[0].x) * (t[2].y - t[0].y) / (t[2].x - t[0].x);
    return;
  }
  // Unmeasured columns between measured ones: straight between their neighbours.
  for (int32_t x = first + 1, prev = first; x <= last; ++x) {
    if (table[x] == INT32_MIN) continue;
    // Between row 40 at column 10 and row 46 at column 13 the two columns in the middle get 42 and
    // 44.
    for (int32_t i = prev + 1; i < x; ++i)
      table[i] = table[prev] + (i - prev) * (table[x] - table[prev]) / (x - prev);
    prev = x;
  }
  // Outside the measured columns the line runs from the outermost measurement through the mouth
  // corner and on past it. With row 40 at column 10 and the corner at (0,30), column 5 gets row
  // 35. A corner in the measured column itself would divide by zero, so the line stays level
  // there.
  const int32_t ef = table[first], el = table[last];
  for (int32_t x = 0; x < first; ++x)
    table[x] = t[0].x == first ? ef : ef + (x - first) * (t[0].y - ef) / (t[0].x - first);
  for (int32_t x = last + 1; x < w; ++x)
    table[x] = t[2].x == last ? el : el + (x - last) * (t[2].y - el) / (t[2].x - last);
}

int32_t KFM_WarpLipTemplate(MemMgr* mgr, const KVX_Point* a, KVX_Mask* m, const KFM_Buffer* tb,
                            const KVX_Point* t) {
  const int32_t w = tb->width, h = tb->height;
  const KVX_Rect whole{0, 0, w, h};
  KVX_Mask s{}, k{};
  int32_t* table = nullptr;
  int32_t rc = KFM_OK;
  // Every exit goes through here to release the scratch buffers. m is not among them: a failure
  // after its allocation leaves the caller a partial mask, which KFM_GetLipMask frees.
  auto done = [&](int32_t result) {
    MemFree(mgr, table);
    KFM_MaskFree(mgr, &s);
    KFM_MaskFree(mgr, &k);
    return result;
  };
  if (!tb->data || KFM_MaskAlloc(mgr, &s, whole) != KFM_OK || KFM_MaskAlloc(mgr, &k, whole) != KFM_OK)
    return done(KFM_ERR_MEMORY);
  KFM_CopyPlane(s.data, s.pitch, tb->data, tb->pitch, w, static_cast<uint32_t>(h));
  // Flat upper lip: T1 no more than |T0 - T2| / 16 above the corner line.
  const int64_t ux = t[1].x - t[2].x, uy = t[1].y - t[2].y, dx = t[0].x - t[2].x, dy = t[0].y - t[2].y;
  // For corners (0,100) and (160,100) the test holds when T1 is at row 90 or lower, no more than
  // 160 / 16 = 10 rows above the line. The table doubles as the flag for this case through the
  // rest of the function.
  if (16 * (ux * dy - uy * dx) >= -(dx * dx + dy * dy)) {
    table = static_cast<int32_t*>(KFM_Alloc(mgr, int64_t{w} * 4));
    if (!table) return done(KFM_ERR_MEMORY);
    KFM_LipSplitLine(table, &s, t);
  }
  // Close the mouth opening from a 0 pixel at or near the centre.
  const int32_t cx = w / 2, cy = h / 2, half = std::min(w, h) / 2;
  KVX_Point seed{half ? cx + half : 0, half ? cy + half : 0};
  bool found = false;
  // Tests ever larger squares around the centre, so the seed comes from the smallest square that
  // has a 0 pixel.
  for (int32_t i = 0; i < half && !found; ++i)
    for (int32_t y = cy - i; y <= cy + i && !found; ++y)
      for (int32_t x = cx - i; x <= cx + i && !found; ++x)
        if (x >= 0 && y >= 0 && x < w && y < h && s.data[int64_t{y} * s.pitch + x] == 0) {
          seed = {x, y};
          found = true;
        }
  // The fill tests and writes the same plane, s. tb must stay as it is, because the opening is
  // later found as the difference between the two.
  KFM_Buffer sb{s.data, s.pitch, w, h};
  int32_t fillStatus = KFM_OK;
  if (seed.x < w && seed.y < h)
    KFM_FloodFill(mgr, &sb, &sb, seed.x, seed.y, KFM_OpLess, kMouthLevel, nullptr, 255, &fillStatus);
  if (fillStatus != KFM_OK) return done(fillStatus);

  const KVX_Point tUp[3] = {t[0], t[1], t[2]}, aUp[3] = {a[0], a[1], a[2]};
  const KVX_Point tLo[3] = {t[0], t[3], t[2]}, aLo[3] = {a[0], a[3], a[2]};
  KVX_Rect r;
  KFM_RectUnion(&r, KFM_MapRect(whole, tUp, aUp), KFM_MapRect(whole, tLo, aLo));
  // Only the left and top are cut, as the image size is not known here. The mask can reach past
  // the right and bottom of the photo, and later steps have to test for that.
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  if (KFM_MaskAlloc(mgr, m, r) != KFM_OK) return done(KFM_ERR_MEMORY);
  KFM_MaskFill(m, 0);
  // Each lip part is cut out of k destructively, so it starts from a fresh copy of the closed
  // template.
  auto fromS = [&]() { KFM_CopyPlane(k.data, k.pitch, s.data, s.pitch, w, static_cast<uint32_t>(h)); };

  // Lower lip.
  fromS();
  // The lower lip keeps its rows from table[x] on, the upper lip those up to and including
  // table[x]. The shared row prevents a gap, and laying by maximum keeps it from counting twice.
  if (table)
    for (int32_t x = 0; x < w; ++x) ClearRows(&k, x, 0, table[x]);
  else
    KFM_MaskClipHalfPlane(&k, t[0], t[2], nullptr, 0);
  rc = LayPart(mgr, &k, tLo, aLo, m);
  // Upper lip.
  if (rc == KFM_OK && table) {
    fromS();
    for (int32_t x = 0; x < w; ++x) ClearRows(&k, x, table[x] + 1, h);
    // With T1 close to the corner line the triangle T0, T1, T2 is nearly flat and would give an
    // unstable map. The upper lip is therefore cut at T1 and T4, and each half is laid with a
    // triangle of its corner and these two points.
    KFM_MaskClipHalfPlane(&k, t[1], t[4], &s, 1);
    const KVX_Point tl[3] = {t[0], t[1], t[4]}, al[3] = {a[0], a[1], a[4]};
    rc = LayPart(mgr, &k, tl, al, m);
    if (rc == KFM_OK) {
      fromS();
      for (int32_t x = 0; x < w; ++x) ClearRows(&k, x, table[x] + 1, h);
      KFM_MaskClipHalfPlane(&k, t[4], t[1], &s, 1);
      const KVX_Point tr[3] = {t[2], t[1], t[4]}, ar[3] = {a[2], a[1], a[4]};
      rc = LayPart(mgr, &k, tr, ar, m);
    }
  } else if (rc == KFM_OK) {
    fromS();
    // With a well arched lip the triangle T0, T1, T2 is sound enough to carry the upper lip in one
    // piece, above the straight corner line.
    KFM_MaskClipHalfPlane(&k, t[2], t[0], nullptr, 0);
    rc = LayPart(mgr, &k, tUp, aUp, m);
  }
  if (rc != KFM_OK) return done(rc);
  // The mouth opening: what the fill raised above the template.
  for (int32_t y = 0; y < h; ++y) {
    // A pixel of 40 that the fill raised to 255 leaves 215; untouched pixels leave 0. Subtracting
    // this from the laid lips reopens the mouth.
    uint8_t* sr = s.data + int64_t{y} * s.pitch;
    const uint8_t* tr = tb->data + int64_t{y} * tb->pitch;
    for (int32_t x = 0; x < w; ++x) sr[x] = static_cast<uint8_t>(std::max(0, sr[x] - tr[x]));
  }
  // The opening comes after both lips, since it is subtracted from what they left in m. Corner 0
  // handles the left half, corner 2 the right.
  rc = CutOpening(mgr, &s, &k, t, a, 0, true, m);
  if (rc == KFM_OK) rc = CutOpening(mgr, &s, &k, t, a, 2, false, m);
  return done(rc);
}

int32_t KFM_BuildLipMaskFromTemplate(MemMgr* mgr, const KVX_Point* anchors, KVX_Mask* out,
                                     const KFM_ModelSlot* templ) {
  KFM_Buffer tb{nullptr, 0, 0, 0};
  KVX_Point tp[6] = {};
  if (templ && templ->image.format != 0) {
    if (templ->pointCount != 6 || !templ->points) return KFM_ERR_POINTS;
    if (templ->image.format != KFM_FMT_GREY1) return KFM_ERR_TEMPLATE_FORMAT;
    const KFM_Image& im = templ->image;
    // The copy below takes pitch * height bytes, so the last row needs its padding too.
    if (!im.plane[0] || im.width <= 0 || im.height <= 0 || im.pitch[0] < im.width) return KFM_ERR_NO_MODEL;
    tb = {static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{im.pitch[0]} * im.height)), im.pitch[0], im.width,
          im.height};
    if (!tb.data) return KFM_ERR_MEMORY;
    std::memcpy(tb.data, im.plane[0], static_cast<size_t>(int64_t{im.pitch[0]} * im.height));
    std::memcpy(tp, templ->points, sizeof(tp));
  } else {
    return KFM_ERR_NO_MODEL;  // no lip template: nothing to lay
  }
  const int32_t rc = KFM_WarpLipTemplate(mgr, anchors, out, &tb, tp);
  MemFree(mgr, tb.data);
  return rc;
}

// Inverts the connected area around the seed, stepping only to neighbours at least as bright as
// the pixel it leaves. From an outside of 0 it climbs a soft line and stops behind its crest: 0,
// 100, 255, 0 becomes 255, 155, 0, 0, with the inside untouched.
int32_t KFM_InvertFromSeed(MemMgr* mgr, KFM_Buffer* b, int32_t sx, int32_t sy) {
  const int32_t w = b->width, h = b->height;
  if (sx < 0 || sy < 0 || sx >= w || sy >= h) return KFM_OK;
  // 16-bit coordinates halve the size of a stack entry, so width and height have to stay within
  // 32767.
  struct P {
    int16_t x, y;
  };
  const int64_t vp = (int64_t{w} + 3) & ~int64_t{3};
  // A pixel is expanded once and pushes at most its four neighbours, which gives the stack its
  // size.
  const int64_t capacity = 4 * int64_t{w} * h;
  auto* stack = static_cast<P*>(KFM_Alloc(mgr, capacity * int64_t{sizeof(P)}));
  auto* seen = static_cast<uint8_t*>(KFM_Alloc(mgr, vp * h));
  if (!stack || !seen) {
    MemFree(mgr, stack);
    MemFree(mgr, seen);
    return KFM_ERR_MEMORY;
  }
  std::memset(seen, 0, static_cast<size_t>(vp * h));
  int64_t n = 0;
  stack[n++] = {static_cast<int16_t>(sx), static_cast<int16_t>(sy)};
  while (n > 0) {
    const P p = stack[--n];
    uint8_t* mark = seen + p.y * vp + p.x;
    // Pixels are marked when taken from the stack, not when pushed, so one can be waiting several
    // times. Without this test the second visit would invert it back.
    if (*mark) continue;
    *mark = 1;
    uint8_t* px = b->data + int64_t{p.y} * b->pitch + p.x;
    // Neighbours are compared with the value before the inversion. They are unseen themselves, so
    // their bytes are still the original ones.
    const int32_t v = *px;
    *px = static_cast<uint8_t>(255 - v);
    const P next[4] = {{static_cast<int16_t>(p.x - 1), p.y},
                       {static_cast<int16_t>(p.x + 1), p.y},
                       {p.x, static_cast<int16_t>(p.y - 1)},
                       {p.x, static_cast<int16_t>(p.y + 1)}};
    if (capacity - n < 4) continue;
    for (const P& q : next) {
      if (q.x < 0 || q.y < 0 || q.x >= w || q.y >= h || seen[q.y * vp + q.x]) continue;
      if (b->data[int64_t{q.y} * b->pitch + q.x] >= v) stack[n++] = q;
    }
  }
  MemFree(mgr, stack);
  MemFree(mgr, seen);
  return KFM_OK;
}

namespace {

// Draws the closed polygon of a scaled contour and inverts its outside from every border pixel.
int32_t PolygonOutside(MemMgr* mgr, KVX_Mask* m, const KFM_PointList* c, int32_t scale) {
  const int32_t w = m->right - m->left, h = m->bottom - m->top;
  // Contour points are in units of 1 / scale pixel, so the mask's corner is scaled up before it is
  // subtracted.
  const int64_t ox = int64_t{m->left} * scale, oy = int64_t{m->top} * scale;
  auto at = [&](int32_t i) {
    return KVX_Point{static_cast<int32_t>(c->points[i].x - ox), static_cast<int32_t>(c->points[i].y - oy)};
  };
  for (int32_t i = 0; i < c->count; ++i)
    KFM_DrawScaledLine(m->data, m->pitch, w, h, at(i), at((i + 1) % c->count), scale, 255);
  KFM_Buffer b{m->data, m->pitch, w, h};
  auto seed = [&](int32_t x, int32_t y) {
    // A border pixel already at 255 was reached from an earlier seed or lies on the line. Starting
    // there again would turn the finished outside back to 0.
    return b.data[int64_t{y} * b.pitch + x] != 255 ? KFM_InvertFromSeed(mgr, &b, x, y) : KFM_OK;
  };
  for (int32_t x = 0; x < w; ++x) {
    if (seed(x, 0) != KFM_OK || seed(x, h - 1) != KFM_OK) return KFM_ERR_MEMORY;
  }
  for (int32_t y = 1; y < h - 1; ++y)
    if (seed(0, y) != KFM_OK || seed(w - 1, y) != KFM_OK) return KFM_ERR_MEMORY;
  return KFM_OK;
}

}  // namespace

int32_t KFM_BuildLipMaskFromContours(MemMgr* mgr, const KFM_PointList* outer, const KFM_PointList* inner,
                                     int32_t scale, KVX_Mask* out) {
  if (!outer || !out) return KFM_ERR_ARGUMENT;
  if (outer->count <= 0 || !outer->points || scale <= 0) return KFM_ERR_LIP_FORM;
  // An inner contour without points is treated like none: the mouth is filled.
  if (inner && (inner->count <= 0 || !inner->points)) inner = nullptr;
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const KFM_PointList* c : {outer, inner}) {
    if (!c) continue;
    for (int32_t i = 0; i < c->count; ++i) {
      const int32_t x = c->points[i].x / scale, y = c->points[i].y / scale;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  // The margin keeps the outline off the border, so that the outside is one connected area around
  // it, and leaves room for the soft edge.
  const int32_t margin = FeatherSize(int64_t{x1} + 1 - x0, int64_t{y1} + 1 - y0);
  const KVX_Rect b{x0 - margin, y0 - margin, x1 + 1 + margin, y1 + 1 + margin};
  KVX_Mask t{};
  if (KFM_MaskAlloc(mgr, &t, b) != KFM_OK) return KFM_ERR_MEMORY;
  int32_t rc = KFM_OK;
  // t holds the outside of the inner line, or 255 throughout when there is none.
  if (inner) {
    KFM_MaskFill(&t, 0);
    rc = PolygonOutside(mgr, &t, inner, scale);
  } else {
    KFM_MaskFill(&t, 255);
  }
  KFM_MaskFree(mgr, out);
  if (rc == KFM_OK && KFM_MaskAlloc(mgr, out, b) != KFM_OK) rc = KFM_ERR_MEMORY;
  if (rc == KFM_OK) {
    KFM_MaskFill(out, 0);
    rc = PolygonOutside(mgr, out, outer, scale);
  }
  if (rc == KFM_OK) {
    for (int32_t y = b.top; y < b.bottom; ++y) {
      uint8_t* o = Row(*out, y);
      const uint8_t* s = Row(t, y);
      for (int32_t x = b.left; x < b.right; ++x) o[x] ^= s[x];
    }
  }
  KFM_MaskFree(mgr, &t);
  return rc;
}

// Weighs the mask by the redness of the photo in two passes: the first measures the masked pixels,
// the second stretches their redness and scales it by the average. An empty mask, or one wholly
// outside the photo, is no error.
int32_t KFM_AdaptLipMask(MemMgr* mgr, const KFM_Image* image, KVX_Mask* m) {
  const int32_t w = m->right - m->left, h = m->bottom - m->top;
  if (!m->data || w <= 0 || h <= 0) return KFM_OK;
  const int64_t vp = (int64_t{w} + 3) & ~int64_t{3};
  auto* red = static_cast<uint8_t*>(KFM_Alloc(mgr, vp * h));
  auto* hist = static_cast<int64_t*>(KFM_Alloc(mgr, 256 * int64_t{sizeof(int64_t)}));
  auto done = [&](int32_t rc) {
    MemFree(mgr, red);
    MemFree(mgr, hist);
    return rc;
  };
  if (!red || !hist) return done(KFM_ERR_MEMORY);
  std::memset(hist, 0, 256 * sizeof(int64_t));
  int64_t sum = 0, n = 0;
  for (int32_t y = m->top; y < m->bottom; ++y) {
    uint8_t* mr = Row(*m, y);
    uint8_t* rr = red + (y - m->top) * vp - m->left;
    for (int32_t x = m->left; x < m->right; ++x) {
      if (!mr[x]) continue;
      // No photo outside the image: no lip weight there.
      if (x < 0 || y < 0 || x >= image->width || y >= image->height) {
        // Zeroing also keeps the second pass away from this pixel, whose redness byte is never
        // written.
        mr[x] = 0;
        continue;
      }
      const uint32_t px = KFM_GetPixel(image, x, y);
      const int32_t r = 255 - KFM_GreenRedRatio((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
      rr[x] = static_cast<uint8_t>(r);
      ++hist[r];
      sum += r;
      ++n;
    }
  }
  if (n == 0) return done(KFM_OK);
  int32_t lo = 0;
  for (int64_t run = 0; lo < 256; ++lo) {
    // With 20480 lip pixels the bound moves up until more than 20 pixels lie at or below it.
    run += hist[lo];
    if (run * kRednessTail > n) break;
  }
  // A redness that cannot be stretched (all but the tail in the top bin) leaves the mask as it is.
  if (lo >= 255 || sum == 0) return done(KFM_OK);
  int32_t hi = lo + 1;
  int64_t run = 0;
  // The search ends above lo + 1, where hi already stands, so hi - lo is at least 1 and the
  // division below cannot be by zero.
  for (int32_t bin = 255; bin > lo + 1; --bin) {
    run += hist[bin];
    if (run * kRednessTail > n) {
      hi = bin;
      break;
    }
  }
  // With lo = 50 and hi = 178 the gain is 8192, and a redness of 114 becomes 64 * 8192 >> 12 =
  // 128.
  const int64_t gain = kGainOne / (hi - lo);
  // 8192 divided by the mean redness. Together with the shift by 14 it multiplies by t / (2 *
  // mean): at a mean of 64 the scale is 128, and a mask byte of 255 with t = 128 stays 255. Redder
  // pixels are capped there, paler ones fade.
  const float q = 8192.0f * static_cast<float>(n) / static_cast<float>(sum);
  const int64_t scale = static_cast<int64_t>(static_cast<double>(q) + 0.5);
  for (int32_t y = m->top; y < m->bottom; ++y) {
    uint8_t* mr = Row(*m, y);
    const uint8_t* rr = red + (y - m->top) * vp - m->left;
    for (int32_t x = m->left; x < m->right; ++x) {
      if (!mr[x]) continue;
      const int32_t r = rr[x];
      const int64_t t = r <= lo ? 0 : r >= hi ? 255 : ((r - lo) * gain) >> 12;
      mr[x] = static_cast<uint8_t>(std::min<int64_t>(255, (mr[x] * t * scale) >> 14));
    }
  }
  return done(KFM_OK);
}

namespace {

// The value at quantile num/den of a 256-bin histogram of n values.
int32_t Quantile(const int64_t* hist, int64_t n, int64_t num, int64_t den) {
  // The lowest value that at least num/den of the pixels do not exceed: the 3/4 quantile of 8
  // values is reached at the sixth.
  int64_t run = 0;
  for (int32_t v = 0; v < 256; ++v) {
    run += hist[v];
    if (run * den >= n * num) return v;
  }
  return 255;
}

// 0 at or below lo, 256 at or above hi, linear between.
int32_t Ramp(int32_t v, int32_t lo, int32_t hi) {
  // Equal limits are harmless: one of the first two tests then catches every v, and the division
  // is not reached.
  if (v <= lo) return 0;
  if (v >= hi) return 256;
  return (v - lo) * 256 / (hi - lo);
}

}  // namespace

int32_t KFM_FollowMouthOpening(MemMgr* mgr, const KFM_Image* image, const KFM_PointList* outer, bool fillLips,
                               KVX_Mask* m) {
  if (!m->data || !outer || outer->count <= 0) return KFM_OK;
  KVX_Mask fill{};
  // Built without an inner line, this is the whole mouth inside the outer line, the area the photo
  // is measured over.
  int32_t rc = KFM_BuildLipMaskFromContours(mgr, outer, nullptr, KFM_LIP_SCALE, &fill);
  if (rc != KFM_OK) {
    KFM_MaskFree(mgr, &fill);
    return rc;
  }
  // Inside the image and inside both rectangles: the pixels the photo can speak for.
  const KVX_Rect r{std::max({m->left, fill.left, 0}), std::max({m->top, fill.top, 0}),
                   std::min({m->right, fill.right, image->width}),
                   std::min({m->bottom, fill.bottom, image->height})};
  int64_t redHist[256] = {}, n = 0;
  auto redness = [&](uint32_t px) {
    return 255 - KFM_GreenRedRatio((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
  };
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* fr = Row(fill, y);
    for (int32_t x = r.left; x < r.right; ++x)
      if (fr[x]) ++redHist[redness(KFM_GetPixel(image, x, y))], ++n;
  }
  if (n > 0) {
    // The lips: the redder half of the mouth's pixels; their luma is the lips' own brightness.
    const int32_t lipRed = Quantile(redHist, n, 3, 4), halfRed = Quantile(redHist, n, 1, 2);
    int64_t lumaHist[256] = {}, nl = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint8_t* fr = Row(fill, y);
      for (int32_t x = r.left; x < r.right; ++x) {
        if (!fr[x]) continue;
        const uint32_t px = KFM_GetPixel(image, x, y);
        if (redness(px) >= halfRed) ++lumaHist[(px >> 16) & 0xFF], ++nl;
      }
    }
    const int32_t lipLuma = nl > 0 ? Quantile(lumaHist, nl, 1, 2) : 0;
    // A photo without colour (or lips no redder than teeth) cannot tell teeth from lips.
    const bool colour = lipRed >= kMinLipRedness;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      uint8_t* mr = Row(*m, y);
      const uint8_t* fr = Row(fill, y);
      for (int32_t x = r.left; x < r.right; ++x) {
        const uint32_t px = KFM_GetPixel(image, x, y);
        // The factors of 20 stand for percentages: below 40% of the lips' luma a pixel is open
        // mouth, from 60% on it is kept. With lipLuma = 100 a luma of 50 gives (1000 - 800) * 256
        // / 400 = 128. For teeth the limits are 55% and 75% of the lips' redness.
        const int32_t luma = static_cast<int32_t>((px >> 16) & 0xFF), red = redness(px);
        // The open mouth: much darker than the lips.
        const int32_t open = Ramp(luma * 20, lipLuma * 8, lipLuma * 12);
        // Teeth: brighter than the lips and far less red.
        const int32_t teeth = colour && luma > lipLuma ? Ramp(red * 20, lipRed * 11, lipRed * 15) : 256;
        // The smaller factor wins, so being dark or being tooth-like is enough on its own to clear
        // a pixel.
        const int32_t keep = std::min(open, teeth);
        int32_t v = mr[x];
        // Inside the outer lip line, pixels as red as the lips are lips, wherever the fitted inner
        // lip line put the opening.
        if (fillLips && colour && fr[x]) {
          // Below 70% of the lips' redness nothing is added; from 90% on the mask rises to the
          // full value of the outer shape. The maximum only ever raises the mask.
          const int32_t lip = Ramp(red * 20, lipRed * 14, lipRed * 18);
          v = std::max(v, fr[x] * lip >> 8);
        }
        // A keep of 256 returns v unchanged; 0 clears the pixel even if it was just raised.
        mr[x] = static_cast<uint8_t>(v * keep >> 8);
      }
    }
  }
  KFM_MaskFree(mgr, &fill);
  return KFM_OK;
}

int32_t KFM_GetLipContours(KFM_Engine* e, KFM_PointList* outer, KFM_PointList* inner) {
  if (!e) return KFM_ERR_ARGUMENT;
  if (e->lipForm == KFM_LIP_NONE) return KFM_ERR_NO_GEOMETRY;
  KVX_Point o[7], in[7];
  int32_t n;
  if (e->lipForm == KFM_LIP_4_2) {
    const KVX_Point* a = e->lipAnchors;
    o[0] = a[0], o[1] = a[1], o[2] = a[2], o[3] = a[3];
    // The inner line of this form has only two points of its own and shares the mouth corners a[0]
    // and a[2] with the outer line.
    in[0] = a[0], in[1] = a[4], in[2] = a[2], in[3] = a[5];
    n = 4;
  } else if (e->lipForm == KFM_LIP_7_7) {
    std::memcpy(o, e->lipPoints, sizeof(o));
    std::memcpy(in, e->lipPoints + 7, sizeof(in));
    n = 7;
  } else {
    return KFM_ERR_LIP_FORM;
  }
  // Each contour is fitted once and kept in the engine; a count above 0 means it is ready.
  if (e->lipOuter.count <= 0) {
    const int32_t rc = KFM_FitLipContour(e->mem, o, n, &e->lipOuter, KFM_LIP_SCALE);
    if (rc != KFM_OK) return rc;
  }
  // The list is handed out as a view of the engine's points: the caller must not free it. It is
  // already set when fitting the inner line fails afterwards.
  if (outer) *outer = e->lipOuter;
  if (e->lipInner.count <= 0) {
    const int32_t rc = KFM_FitLipContour(e->mem, in, n, &e->lipInner, KFM_LIP_SCALE);
    if (rc != KFM_OK) return rc;
  }
  if (inner) *inner = e->lipInner;
  return KFM_OK;
}

int32_t KFM_GetLipMask(KFM_Engine* e, KVX_Mask* out) {
  if (!e) return KFM_ERR_ARGUMENT;
  if (e->lipForm == KFM_LIP_NONE) return KFM_ERR_NO_GEOMETRY;
  int32_t rc = KFM_OK;
  if (!e->lipMask.data) {
    const bool adaptive = e->adaptiveLipMask != 0;
    if (e->lipForm == KFM_LIP_4_2) {
      // Works on a copy of the slot so that the format written below does not reach the engine.
      // Both grey formats pass as KFM_FMT_GREY1 because only plane 0 is read; any other format is
      // passed as null and ends in KFM_ERR_NO_MODEL.
      KFM_ModelSlot slot = e->lipTemplate;
      const bool grey = slot.image.format == KFM_FMT_GREY1 || slot.image.format == KFM_FMT_GREY2;
      slot.image.format = KFM_FMT_GREY1;
      rc = KFM_BuildLipMaskFromTemplate(e->mem, e->lipAnchors, &e->lipMask, grey ? &slot : nullptr);
    } else if (e->lipForm == KFM_LIP_7_7) {
      // For the adaptive mask the inner line is left out, so the whole mouth starts filled and the
      // redness weighting decides what fades.
      rc = KFM_GetLipContours(e, nullptr, nullptr);
      if (rc == KFM_OK)
        rc = KFM_BuildLipMaskFromContours(e->mem, &e->lipOuter, adaptive ? nullptr : &e->lipInner,
                                          KFM_LIP_SCALE, &e->lipMask);
    } else {
      rc = KFM_ERR_NO_GEOMETRY;
    }
    // The adaptive mask cannot be made without a photo, whereas a plain one skips the photo steps
    // when there is none.
    if (rc == KFM_OK && adaptive)
      rc = e->input ? KFM_AdaptLipMask(e->mem, e->input, &e->lipMask) : KFM_ERR_ARGUMENT;
    // The fitted inner lip line is often wrong (a smile fitted closed, a closed mouth fitted open):
    // the photo decides where the teeth and the open mouth are.
    if (rc == KFM_OK && e->input) {
      rc = KFM_GetLipContours(e, nullptr, nullptr);
      // The adaptive mask weighs the lips by their redness already: it only loses the opening.
      if (rc == KFM_OK) rc = KFM_FollowMouthOpening(e->mem, e->input, &e->lipOuter, !adaptive, &e->lipMask);
    }
    if (rc == KFM_OK) {
      KVX_Mask& m = e->lipMask;
      const int32_t w = m.right - m.left, h = m.bottom - m.top;
      // Softening comes last so that edges cut by the photo steps are smoothed as well. For f = 4
      // the feather step is 255 / 5 = 51.
      const int32_t f = FeatherSize(w, h);
      if (e->lipForm == KFM_LIP_4_2)
        rc = KFM_BlurMask(e->mem, m.data, m.pitch, KFM_SAMPLE_U8, m.data, m.pitch, KFM_SAMPLE_U8,
                          static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(2 * f));
      else
        rc = KFM_FeatherMask(e->mem, m.data, m.pitch, w, h, 255 / (f + 1), f);
    }
    // A half-built mask is not kept: the next request builds it again.
    if (rc != KFM_OK) KFM_MaskFree(e->mem, &e->lipMask);
  }
  // The engine keeps owning the pixels; out only refers to them.
  if (out) *out = e->lipMask;
  return rc;
}

// Reduces either lip form to the six anchors used for lip templates. The 14-point form has four of
// them among its points; p[3] and p[5] are searched on the fitted contours.
int32_t KFM_LipAnchors(const KVX_Point* lip, const KVX_Point* anchors, int32_t form,
                       const KFM_PointList* outer, const KFM_PointList* inner, KFM_LipAnchorSet* out) {
  if (form == KFM_LIP_4_2) {
    std::memcpy(out->p, anchors, sizeof(out->p));
    return KFM_OK;
  }
  if (form != KFM_LIP_7_7) return KFM_ERR_LIP_FORM;
  const KVX_Point *o = lip, *in = lip + 7;
  out->p[0] = o[0], out->p[1] = o[2], out->p[2] = o[4], out->p[4] = in[2];
  auto at = [](const KFM_PointList* c, int32_t i) {
    return KVX_Point{c->points[i].x / KFM_LIP_SCALE, c->points[i].y / KFM_LIP_SCALE};
  };
  // Looks for the outer contour point farthest below the corner line. Without a contour the left
  // corner o[0] stays.
  KVX_Point cand = o[0];
  int64_t best = 0;
  for (int32_t i = 0; outer && outer->points && i < outer->count; ++i) {
    const KVX_Point p = at(outer, i);
    // c1 - c2 is the distance from the corner line times its length, so comparing it ranks the
    // points without a root. For corners (0,50) and (100,50) and p = (40,80), c1 = 0 and c2 =
    // 3000: the point is on the lower side.
    const int64_t c1 = int64_t{p.x - o[0].x} * (o[4].y - o[0].y),
                  c2 = int64_t{p.y - o[0].y} * (o[4].x - o[0].x);
    if (c1 < c2 && std::abs(c1 - c2) >= best) {
      cand = p;
      best = std::abs(c1 - c2);
    }
  }
  out->p[3] = cand;
  const KVX_Point i5 = in[5], i6 = in[6];
  const KVX_Point mid{(i5.x + i6.x) / 2, (i5.y + i6.y) / 2};
  const int64_t dx = i6.x - i5.x, dy = i6.y - i5.y;
  // Measures how far p is from the perpendicular through the middle of in[5] and in[6]. With those
  // at (60,40) and (40,40), the point (53,42) scores 3 * 20 = 60.
  auto score = [&](KVX_Point p) { return std::abs(int64_t{p.x - mid.x} * dx + int64_t{p.y - mid.y} * dy); };
  KVX_Point c5 = mid;
  // Starting from the score of an end point, 200 in that example, only points nearer the middle
  // than the ends can win. If none does, the plain midpoint is used.
  int64_t bestScore = score(i5);
  if (inner && inner->points && inner->count > 0) {
    int32_t s = 0, e = 0;
    for (int32_t k = 0; k < inner->count; ++k) {
      const KVX_Point p = at(inner, k);
      if ((p.x == i5.x && p.y == i5.y) || (p.x == i6.x && p.y == i6.y)) {
        if (s == 0)
          s = k;
        else
          e = k;
      }
    }
    int32_t from = s, to = e;
    if (inner->count < 2 * (e - s)) from = inner->count - e, to = inner->count - s;
    from = std::max(from, 0);
    to = std::min(to, inner->count);
    for (int32_t k = from; k < to; ++k) {
      const KVX_Point p = at(inner, k);
      if (score(p) < bestScore) {
        bestScore = score(p);
        c5 = p;
      }
    }
  }
  out->p[5] = c5;
  return KFM_OK;
}
