// The catch light effect.
#include "engine/makeup/CatchLight.h"

#include <algorithm>
#include <cstring>

#include "engine/makeup/BlendKernels.h"
#include "engine/makeup/IrisDetect.h"
#include "engine/makeup/IrisMask.h"
#include "engine/makeup/MaskFilter.h"

namespace {

// Paints a white light shape onto the irises that were found, sized by the larger one. For each
// iris the brightest point is sought, the two spots are made to agree, and they are moved until
// the light covers as much iris as possible; then existing highlights are smoothed away and the
// light is blended in. Iris masks and spots are in aligned coordinates: KFM_ToImage and
// KFM_ToAligned convert points, while Scale changes size without turning. Spots must be found
// before highlights are removed, since the search depends on those bright pixels.
constexpr int32_t kRingMask = 79;        // ring points need a mask byte above this
constexpr int32_t kSolidMask = 80;       // bytes above this count as iris in the spot fitting
constexpr int32_t kFloodStep = 10;       // a neighbour joins the lit region when less than this darker
constexpr int32_t kLightWidthShare = 7;  // the light is at most 7/32 of the larger iris
constexpr int32_t kPercent = 100;

bool Present(const KFM_IrisMask& m) {
  return m.mask && m.right > m.left && m.bottom > m.top;
}
int32_t Width(const KFM_IrisMask& m) {
  return m.right - m.left;
}
int32_t Height(const KFM_IrisMask& m) {
  return m.bottom - m.top;
}
bool InRect(const KFM_IrisMask& m, int32_t x, int32_t y) {
  return x >= m.left && x < m.right && y >= m.top && y < m.bottom;
}
uint8_t MaskAt(const KFM_IrisMask& m, int32_t x, int32_t y) {
  return m.mask[int64_t{y - m.top} * KFM_IrisMaskPitch(m) + (x - m.left)];
}
bool InImage(const KFM_Image* im, KVX_Point p) {
  return p.x >= 0 && p.y >= 0 && p.x < im->width && p.y < im->height;
}
// Multiplies by a 16.16 factor, rounding halves up: 5 with factor 0x18000 (1.5) gives 8. The
// 64-bit product keeps large coordinates from overflowing.
int32_t Scale(int32_t v, int32_t s) {
  return static_cast<int32_t>((int64_t{v} * static_cast<uint32_t>(s) + 0x8000) >> 16);
}

// The solid copy of an iris mask: the hull outline of its bytes above 80, each row filled between its
// first and last such byte.
int32_t SolidCopy(MemMgr* mgr, const KFM_IrisMask& m, KFM_Buffer* out) {
  const int32_t rc = KFM_MaskBufferCreate(mgr, out, Width(m), Height(m));
  if (rc != KFM_OK) return rc;
  const KFM_Buffer src{m.mask, KFM_IrisMaskPitch(m), Width(m), Height(m)};
  KFM_MaskCopy(&src, out);
  KFM_DrawHullOutline(out, KFM_OpGreater, kSolidMask, nullptr, 255);
  for (int32_t y = 0; y < out->height; ++y) {
    uint8_t* row = out->data + int64_t{y} * out->pitch;
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < out->width; ++x)
      if (row[x] > kSolidMask) {
        if (first < 0) first = x;
        last = x;
      }
    // Filling between the outline's ends closes holes inside the iris, so a dark gap does not
    // lower the window counts. Rows without a byte above the limit stay as copied and count as 0.
    if (first >= 0) std::fill(row + first, row + last + 1, uint8_t{255});
  }
  return KFM_OK;
}

// An absent iris keeps a null buffer and counts 0 everywhere, so sums over both eyes need no
// special case. There is no destructor; KFM_FitCatchLightSpots frees the buffers.
struct SolidIris {
  KFM_Buffer buf{};
  KVX_Rect rect{};
  int32_t Count(int32_t x, int32_t y, int32_t a, int32_t b) const {
    return buf.data ? KFM_CountMaskInWindow(buf.data, rect, x, y, a, b) : 0;
  }
};

}  // namespace

int32_t KFM_CountMaskInWindow(const uint8_t* mask, const KVX_Rect& r, int32_t x, int32_t y, int32_t a,
                              int32_t b) {
  // The pitch is derived rather than passed in: the mask must have rows padded to a multiple of 4,
  // so a width of 13 means 16 bytes per row.
  const int32_t w = r.right - r.left, pitch = (w + 3) & ~3;
  // The halves are rounded apart so that the window has exactly b rows before clipping: b = 5
  // covers y - 2 to y + 2, b = 4 covers y - 2 to y + 1. Columns work the same way.
  const int32_t y0 = std::max(0, y - r.top - b / 2), y1 = std::min(r.bottom - r.top, y + (b + 1) / 2 - r.top);
  const int32_t x0 = std::max(0, x - r.left - a / 2), x1 = std::min(w, x + (a + 1) / 2 - r.left);
  int32_t n = 0;
  for (int32_t i = y0; i < y1; ++i)
    for (int32_t j = x0; j < x1; ++j) n += mask[int64_t{i} * pitch + j] > kSolidMask;
  return n;
}

KVX_Point KFM_FindCatchLightSpot(const KFM_Image* im, const KFM_IrisMask& m, const KFM_AlignTransform& f) {
  const int32_t cx = (m.left + m.right) / 2, cy = (m.top + m.bottom) / 2;
  // The search reaches n - 1 pixels up and sideways but only n / 4 below the centre: with n = 20,
  // 19 rows up and 5 down.
  const int32_t n = std::min((m.bottom - m.top) / 2, (m.right - m.left) / 2), yl = cy + (2 * n) / 8;
  int32_t best = KFM_CATCH_LIGHT_FLOOR;
  KVX_Point spot{0, 0};
  for (int32_t r = 0; r < n; ++r)
    for (int32_t y = cy - r; y <= std::min(yl, cy + r); ++y)
      for (int32_t x = cx - r; x <= cx + r; ++x) {
        // Only the border of the square at distance r is examined, so no point is read twice. As a
        // later point must be strictly brighter to win, ties go to the ring nearer the centre.
        if (std::abs(x - cx) != r && std::abs(y - cy) != r) continue;
        if (!InRect(m, x, y) || MaskAt(m, x, y) <= kRingMask) continue;
        const KVX_Point p = KFM_ToImage(x, y, f);
        if (!InImage(im, p)) continue;
        const int32_t l = KFM_GetLuma(im, p.x, p.y);
        if (l > best) best = l, spot = {x, y};
      }
  // Still {0, 0} when no iris pixel exceeds the floor; the callers' distance tests are what catch
  // such a spot.
  return spot;
}

void KFM_PairCatchLightSpots(const KFM_IrisMask* ir, KVX_Point* spot) {
  KVX_Point c[2], o[2];
  int64_t d[2];
  for (int32_t i = 0; i < 2; ++i) {
    c[i] = {(ir[i].left + ir[i].right) / 2, (ir[i].top + ir[i].bottom) / 2};
    o[i] = {spot[i].x - c[i].x, spot[i].y - c[i].y};
    d[i] = int64_t{o[i].x} * o[i].x + int64_t{o[i].y} * o[i].y;
  }
  const int64_t w = std::max(Width(ir[0]), Width(ir[1])), w2 = w * w;
  // k is the eye whose spot lies nearer its own iris centre; its offset serves as the reference
  // for the other eye.
  const int32_t k = d[1] < d[0] ? 1 : 0, other = 1 - k;
  // If even the nearer spot is more than about 0.35 of the larger iris width from its centre,
  // neither is used and both take a fixed place. At width 40 the limit is a squared distance of
  // 200, about 14 pixels.
  if (8 * d[k] > w2) {
    for (int32_t i = 0; i < 2; ++i)
      spot[i] = {ir[i].left + (ir[i].right - ir[i].left) * 6 / 16,
                 ir[i].top + (ir[i].bottom - ir[i].top) * 8 / 16};
    return;
  }
  // The other spot is dropped altogether beyond about 0.71 of the width (28 pixels at width 40)
  // and copies the reference offset.
  if (2 * d[other] > w2) {
    spot[other] = {c[other].x + o[k].x, c[other].y + o[k].y};
    return;
  }
  // Smaller disagreements are corrected per axis, and height is held much tighter: at width 40 the
  // offsets may differ by 2 rows but by 20 columns.
  if (128 * int64_t{std::abs(o[0].y - o[1].y)} > 8 * w) spot[other].y = c[other].y + o[k].y;
  if (16 * int64_t{std::abs(o[0].x - o[1].x)} > 8 * w) spot[other].x = c[other].x + o[k].x;
}

int32_t KFM_FitCatchLightSpots(MemMgr* mgr, const KFM_IrisMask* ir, KVX_Point* spot, int32_t a, int32_t b) {
  SolidIris solid[2];
  int32_t rc = KFM_OK;
  for (int32_t i = 0; i < 2 && rc == KFM_OK; ++i) {
    if (!Present(ir[i])) continue;
    rc = SolidCopy(mgr, ir[i], &solid[i].buf);
    solid[i].rect = {ir[i].left, ir[i].top, ir[i].right, ir[i].bottom};
  }
  const int64_t full = int64_t{a} * b;
  int32_t best[2] = {0, 0};
  KVX_Point pos[2] = {spot[0], spot[1]};
  for (int32_t i = 0; i < 2 && rc == KFM_OK; ++i) {
    if (!solid[i].buf.data) continue;
    const KFM_IrisMask& m = ir[i];
    // Each eye first slides sideways alone, right and then left from its original spot. Only a
    // strictly larger count moves the position, so a spot that already fits stays where it is.
    for (int32_t dir : {1, -1})
      for (int32_t x = spot[i].x; dir > 0 ? x - m.left < Width(m) : x >= m.left; x += dir) {
        const int32_t c = solid[i].Count(x, spot[i].y, a, b);
        if (c == 0) break;
        if (c > best[i]) best[i] = c, pos[i] = {x, spot[i].y};
        if (c >= full) break;
      }
  }
  if (rc == KFM_OK) {
    // Both eyes move down, then up, together; the first present eye's count ends a search at 0.
    const int32_t lead = solid[0].buf.data ? 0 : 1;
    int64_t m = best[0] + best[1];
    KVX_Point top[2] = {pos[0], pos[1]};
    for (int32_t dir : {1, -1}) {
      // The upward pass starts from the best place of the downward pass. Both eyes take the same
      // step, which preserves the height relation set by the pairing.
      const KVX_Point start[2] = {top[0], top[1]};
      for (int32_t step = 0;; ++step) {
        const int32_t ya = start[0].y + dir * step, yb = start[1].y + dir * step;
        bool inside = true;
        for (int32_t i = 0; i < 2; ++i) {
          if (!solid[i].buf.data) continue;
          const int32_t yy = i ? yb : ya;
          inside &= dir > 0 ? yy - ir[i].top < Height(ir[i]) : yy >= ir[i].top;
        }
        if (!inside) break;
        const int32_t c0 = solid[0].Count(start[0].x, ya, a, b), c1 = solid[1].Count(start[1].x, yb, a, b);
        if ((lead == 0 ? c0 : c1) == 0) break;
        const int64_t s = c0 + c1;
        if (s > m) m = s, top[0] = {start[0].x, ya}, top[1] = {start[1].x, yb};
        // Moving down ends once the sum reaches two full windows, moving up already at one. For a
        // 6 by 4 light these are 48 and 24, so a downward result of 24 or more ends the upward
        // pass at its first step.
        if ((dir > 0 ? 4 : 8) * s >= 8 * full) break;
      }
    }
    spot[0] = top[0];
    spot[1] = top[1];
  }
  for (SolidIris& s : solid) KFM_BufferFree(mgr, &s.buf.data);
  return rc;
}

int32_t KFM_MaskToImage(MemMgr* mgr, KVX_Mask* out, const KVX_Mask* in, int32_t sine, int32_t cosine,
                        int32_t mode) {
  // Unit scale factors make this a pure turn: the output keeps the size units of the input, and
  // callers scale separately.
  const KFM_AlignTransform local{sine, cosine, 0x10000, 0x10000};
  const KVX_Rect r = KFM_RectToImage(KFM_MaskRect(*in), local);
  const int32_t rc = KFM_MaskAlloc(mgr, out, r);
  if (rc != KFM_OK) return rc;
  KFM_MaskFill(out, 0);
  const int32_t iw = in->right - in->left, ih = in->bottom - in->top;
  if (mode == 0) {
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        // Mapping each output pixel back to the input leaves no holes in the turned mask; pixels
        // that land outside the input keep the 0 fill.
        const KVX_Point a = KFM_ToAligned(x, y, local);
        if (a.x < in->left || a.x >= in->right || a.y < in->top || a.y >= in->bottom) continue;
        out->data[int64_t{y - r.top} * out->pitch + (x - r.left)] =
            in->data[int64_t{a.y - in->top} * in->pitch + (a.x - in->left)];
      }
    return KFM_OK;
  }
  // Any other mode does not turn the pixels: the mask is copied upright, centred in the turned
  // rectangle. The catch light is placed this way.
  const int32_t left = (r.left + r.right) / 2 - iw / 2, top = (r.top + r.bottom) / 2 - ih / 2;
  KVX_Rect o;
  KFM_RectIntersect(&o, r, {left, top, left + iw, top + ih});
  if (o.right <= o.left || o.bottom <= o.top) return KFM_OK;
  KFM_CopyPlane(out->data + int64_t{o.top - r.top} * out->pitch + (o.left - r.left), out->pitch,
                in->data + int64_t{o.top - top} * in->pitch + (o.left - left), in->pitch, o.right - o.left,
                static_cast<uint32_t>(o.bottom - o.top));
  return KFM_OK;
}

int32_t KFM_FloodBrightRegion(MemMgr* mgr, const KFM_Image* im, const KFM_AlignTransform& f,
                              const KFM_IrisMask& m, uint8_t* visited, KVX_Point seed, int32_t floor) {
  const int32_t w = Width(m), h = Height(m), pitch = KFM_IrisMaskPitch(m);
  const int64_t area = int64_t{w} * h;
  struct Entry {
    int16_t x, y;
    KVX_Point at;  // image position
  };
  auto* stack = static_cast<Entry*>(KFM_Alloc(mgr, area * int64_t{sizeof(Entry)}));
  if (!stack) return KFM_ERR_MEMORY;
  auto luma = [&](KVX_Point p) { return InImage(im, p) ? KFM_GetLuma(im, p.x, p.y) : -1; };
  int64_t depth = 0;
  int32_t count = 0;
  auto push = [&](int32_t x, int32_t y) {
    stack[depth++] = {static_cast<int16_t>(x), static_cast<int16_t>(y),
                      KFM_ToImage(x + m.left, y + m.top, f)};
  };
  push(seed.x - m.left, seed.y - m.top);
  while (depth > 0) {
    const Entry e = stack[--depth];
    // visited is indexed with the iris mask's pitch, so it must have been created with the same
    // width and row padding.
    uint8_t& v = visited[int64_t{e.y} * pitch + e.x];
    // A pixel can be pushed by several neighbours before it is first popped; the repeats are
    // dropped here and not counted.
    if (v == 255) continue;
    v = 255;
    ++count;
    const int32_t l = luma(e.at);
    // Room for four pushes is required before expanding, which keeps the stack within its area
    // entries. A pixel popped when it is nearly full is counted but not expanded.
    if (depth >= area - 4) continue;
    const KVX_Point next[4] = {{e.x - 1, e.y}, {e.x + 1, e.y}, {e.x, e.y - 1}, {e.x, e.y + 1}};
    for (const KVX_Point& n : next) {
      if (n.x < 0 || n.y < 0 || n.x >= w || n.y >= h) continue;
      if (visited[int64_t{n.y} * pitch + n.x] || !m.mask[int64_t{n.y} * pitch + n.x]) continue;
      const int32_t ln = luma(KFM_ToImage(n.x + m.left, n.y + m.top, f));
      // The step is measured from the neighbouring pixel, not from the seed, so a slow fade is
      // followed: 230, 222, 214 all join if above the floor, while a drop from 230 to 218 stops.
      // Points outside the image read as -1.
      if (l - ln < kFloodStep && ln > floor) push(n.x, n.y);
    }
  }
  MemFree(mgr, stack);
  return count;
}

void KFM_InterpolateRowRun(KFM_Image* im, int32_t y, int32_t a, int32_t b) {
  int32_t e = b + 1;
  if (e >= im->width) e = im->width - 1;
  // s and e are the pixels on either side of the run that supply the end colours. At an image
  // border the border pixel itself takes that role and keeps its value.
  const int32_t s = std::max(a - 1, 0);
  if (s >= e) return;
  const uint32_t p = KFM_GetPixel(im, s, y), q = KFM_GetPixel(im, e, y);
  for (int32_t x = a == 0 ? 1 : a; x <= e - 1; ++x) {
    uint32_t out = 0;
    for (int32_t sh : {16, 8, 0}) {
      const int32_t pc = int32_t(p >> sh) & 0xFF, qc = int32_t(q >> sh) & 0xFF;
      // Linear mix by distance: with s = 9, e = 13 and channel values 100 and 180, x = 10 gets
      // (300 + 180) / 4 = 120.
      out |= uint32_t((pc * (e - x) + qc * (x - s)) / (e - s)) << sh;
    }
    KFM_SetPixel(im, x, y, out);
  }
}

void KFM_InterpolateColumnRun(KFM_Image* im, int32_t x, int32_t a, int32_t b) {
  int32_t e = b + 1;
  if (e >= im->height) e = im->height - 1;
  const int32_t s = std::max(a - 1, 0);
  if (s >= e) return;
  const uint32_t p = KFM_GetPixel(im, x, s), q = KFM_GetPixel(im, x, e);
  for (int32_t y = a == 0 ? 1 : a; y <= e - 1; ++y) {
    const uint32_t now = KFM_GetPixel(im, x, y);
    uint32_t out = 0;
    for (int32_t sh : {16, 8, 0}) {
      const int32_t pc = int32_t(p >> sh) & 0xFF, qc = int32_t(q >> sh) & 0xFF;
      const int32_t v = (pc * (e - y) + qc * (y - s)) / (e - s);
      // The column value is averaged with what the pixel holds now, so the row pass has to come
      // first: 131 from the column and 120 from the row give 126.
      out |= uint32_t((v + (int32_t(now >> sh) & 0xFF) + 1) >> 1) << sh;
    }
    KFM_SetPixel(im, x, y, out);
  }
}

int32_t KFM_RemoveIrisHighlights(MemMgr* mgr, KFM_Image* im, const KVX_Rect& r, const KFM_AlignTransform& f,
                                 const KFM_IrisMask& m) {
  const int32_t w = Width(m), h = Height(m);
  KFM_Buffer visited{};
  int32_t rc = KFM_MaskBufferCreate(mgr, &visited, w, h);
  if (rc != KFM_OK) return rc;
  KFM_BufferFill(&visited, 0);
  int64_t lit = 0;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, im->height) && rc == KFM_OK; ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, im->width); ++x) {
      const KVX_Point a = KFM_ToAligned(x, y, f);
      // Only seeds under the new light's rectangle start a flood, yet the flood itself may spread
      // over the rest of the iris mask.
      if (!InRect(m, a.x, a.y) || !MaskAt(m, a.x, a.y)) continue;
      if (visited.data[int64_t{a.y - m.top} * visited.pitch + (a.x - m.left)]) continue;
      if (KFM_GetLuma(im, x, y) <= KFM_CATCH_LIGHT_FLOOR) continue;
      const int32_t n = KFM_FloodBrightRegion(mgr, im, f, m, visited.data, a, KFM_CATCH_LIGHT_FLOOR);
      if (n < 0) {
        rc = n;
        break;
      }
      lit += n;
    }
  KFM_Buffer grown{};
  KVX_Mask q{};
  // Only small highlights are smoothed, at most 1/32 of the mask rectangle: 40 pixels for a 40 by
  // 32 mask. A larger bright area is left as it is.
  if (rc == KFM_OK && lit > 0 && int64_t{w} * h >= 32 * lit) {
    rc = KFM_MaskBufferCreate(mgr, &grown, w, h);
    if (rc == KFM_OK) rc = KFM_CopyDilateMask(mgr, &visited, &grown, std::max(w, h) / 16);
    const KVX_Mask in{grown.data, grown.pitch, m.left, m.top, m.right, m.bottom};
    if (rc == KFM_OK) rc = KFM_MaskToImage(mgr, &q, &in, f.sine, f.cosine, 0);
    if (rc == KFM_OK) {
      const int32_t s = f.toImage, t = f.toAligned, qw = q.right - q.left, qh = q.bottom - q.top;
      // q is turned but still in aligned units. Its edges are scaled to image pixels here, and
      // on() scales each pixel back to a cell of q, with a range check because rounding can land
      // past the edge.
      const int32_t r0 = Scale(q.top, s), r1 = Scale(q.bottom, s), c0 = Scale(q.left, s),
                    c1 = Scale(q.right, s);
      auto on = [&](int32_t x, int32_t y) {
        const int32_t i = Scale(y - r0, t), j = Scale(x - c0, t);
        return i >= 0 && j >= 0 && i < qh && j < qw && q.data[int64_t{i} * q.pitch + j] != 0;
      };
      // The covered part of the image: runs end at its last column or row.
      const int32_t x0 = std::max(c0, 0), x1 = std::min(c1, im->width), y0 = std::max(r0, 0),
                    y1 = std::min(r1, im->height);
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1;) {
          if (!on(x, y)) {
            ++x;
            continue;
          }
          int32_t end = x;
          while (end < x1 && on(end, y)) ++end;
          // end is the first uncovered column and is passed as part of the run, so it is repainted
          // too and the right-hand colour comes from end + 1.
          KFM_InterpolateRowRun(im, y, x, end < x1 ? end : x1 - 1);
          x = end;
        }
      for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = y0; y < y1;) {
          if (!on(x, y)) {
            ++y;
            continue;
          }
          int32_t end = y;
          while (end < y1 && on(x, end)) ++end;
          KFM_InterpolateColumnRun(im, x, y, end < y1 ? end : y1 - 1);
          y = end;
        }
    }
  }
  KFM_MaskFree(mgr, &q);
  KFM_BufferFree(mgr, &grown.data);
  KFM_BufferFree(mgr, &visited.data);
  return rc;
}

int32_t KFM_PaintCatchLights(MemMgr* mgr, KFM_Image* im, const KFM_IrisMask* ir, const KFM_AlignTransform& f,
                             const KFM_ModelSlot* shape, int32_t doubled) {
  if (doubled == 0) return KFM_OK;
  if (!ir || !im) return KFM_ERR_ARGUMENT;
  const int32_t surround = KFM_IrisSurroundLuma(im, ir, f);
  // doubled is twice the requested level, so this is the level plus half the surrounding luma:
  // level 60 with luma 40 gives 80, which becomes a blend level of 204 of 256 below.
  const int32_t paint = (doubled + surround) / 2;
  if (!shape || shape->image.format == KFM_FMT_NONE) return KFM_ERR_NO_MODEL;
  const KFM_Image& s = shape->image;
  if (s.format != KFM_FMT_GREY1) return KFM_ERR_TEMPLATE_FORMAT;
  if (s.width <= 0 || s.height <= 0 || !s.plane[0] || s.pitch[0] < s.width || s.width > KFM_MAX_IMAGE_SIDE ||
      s.height > KFM_MAX_IMAGE_SIDE)
    return KFM_ERR_SHAPE;
  // The work copy is packed at the width; each row is read at the shape's own pitch.
  auto* work = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{s.width} * s.height));
  if (!work) return KFM_ERR_MEMORY;
  for (int32_t y = 0; y < s.height; ++y)
    std::memcpy(work + int64_t{y} * s.width, s.plane[0] + int64_t{y} * s.pitch[0], size_t(s.width));
  int32_t left = s.width, right = -1, top = s.height, bottom = -1;
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x)
      if (work[int64_t{y} * s.width + x]) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = y;
      }
  int32_t rc = right < 0 ? KFM_ERR_SHAPE : KFM_OK;  // a shape without light has no content box
  int32_t widest = 0;
  for (int32_t i = 0; i < 2; ++i)
    if (Present(ir[i])) widest = std::max(widest, Scale(Width(ir[i]), f.toImage));
  const int32_t cw = right - left + 1, ch = bottom - top + 1, most = kLightWidthShare * widest;
  // Content wider than 7/32 of the larger iris is shrunk, never enlarged: an iris of 96 pixels
  // allows 21, so 50 by 30 becomes 21 by 12. With no iris the width is 0 and the whole placement
  // block is skipped, which the one-iris branch relies on.
  const int32_t fw = 32 * cw <= most ? cw : most / 32;
  const int32_t fh = cw > 0 ? static_cast<int32_t>(int64_t{ch} * fw / cw) : 0;
  KFM_Buffer light{};
  if (rc == KFM_OK && fw > 0 && fh > 0) {
    KVX_Point spot[2] = {{0, 0}, {0, 0}};
    for (int32_t i = 0; i < 2; ++i)
      if (Present(ir[i])) spot[i] = KFM_FindCatchLightSpot(im, ir[i], f);
    if (Present(ir[0]) && Present(ir[1])) {
      KFM_PairCatchLightSpots(ir, spot);
    } else {
      // One iris: a spot far from its centre (none lit) goes to the pair's fixed place.
      const int32_t i = Present(ir[0]) ? 0 : 1;
      const KFM_IrisMask& m = ir[i];
      const int64_t dx = spot[i].x - (m.left + m.right) / 2, dy = spot[i].y - (m.top + m.bottom) / 2;
      if (8 * (dx * dx + dy * dy) > int64_t{Width(m)} * Width(m))
        spot[i] = {m.left + Width(m) * 6 / 16, m.top + Height(m) * 8 / 16};
    }
    // The light's size is converted to aligned units because the iris masks it is fitted against
    // are in them.
    rc = KFM_FitCatchLightSpots(mgr, ir, spot, Scale(fw, f.toAligned), Scale(fh, f.toAligned));
    if (rc == KFM_OK) rc = KFM_MaskBufferCreate(mgr, &light, fw, fh);
    if (rc == KFM_OK) {
      KFM_ResizePlane(work + int64_t{top} * s.width + left, s.width, cw, ch, light.data, light.pitch, fw, fh,
                      KFM_RESIZE_MAX_CENTRE);
      const int32_t level = static_cast<int32_t>(int64_t{paint} * KFM_FULL_LEVEL / kPercent);
      for (int32_t j = 0; j < 2 && rc == KFM_OK; ++j) {
        if (!Present(ir[j])) continue;  // no iris found on this eye
        // Scaling alone gives the position in the unturned frame; KFM_MaskToImage then turns the
        // rectangle into its place in the image.
        const int32_t cx = Scale(spot[j].x, f.toImage), cy = Scale(spot[j].y, f.toImage);
        const int32_t l = cx - fw / 2, t = cy - fh / 2;
        const KVX_Mask upright{light.data, light.pitch, l, t, l + fw, t + fh};
        KVX_Mask turned{};
        rc = KFM_MaskToImage(mgr, &turned, &upright, f.sine, f.cosine, 1);
        // Must precede the blend: run afterwards, it would take the new white light for a
        // highlight and smooth it away.
        if (rc == KFM_OK) rc = KFM_RemoveIrisHighlights(mgr, im, KFM_MaskRect(turned), f, ir[j]);
        if (rc == KFM_OK) KFM_BlendColorByMask(im, &turned, KFM_WHITE, level, KFM_BLEND_PLAIN);
        KFM_MaskFree(mgr, &turned);
      }
    }
  }
  KFM_BufferFree(mgr, &light.data);
  MemFree(mgr, work);
  return rc;
}

int32_t KFM_CatchLight(KFM_Engine* e, const KVX_Image* image) {
  if (!e || !image) return KFM_ERR_ARGUMENT;
  if (e->lightLevel <= 0) return KFM_OK;
  KFM_IrisMask irises[2] = {};
  const int32_t rc = KFM_GetIrisMask(e, &irises[0], &irises[1]);
  if (rc != KFM_OK) return rc;
  KFM_Image im;
  KFM_ImportImage(&im, image);
  KFM_ModelSlot shape{};
  // Without a loaded model the empty shape is passed on, and KFM_PaintCatchLights answers with
  // KFM_ERR_NO_MODEL.
  if (e->lightModel.image.format != KFM_FMT_NONE) shape = e->lightModel;
  return KFM_PaintCatchLights(e->mem, &im, irises, e->align, &shape,
                              static_cast<int32_t>(2 * int64_t{e->lightLevel}));
}
