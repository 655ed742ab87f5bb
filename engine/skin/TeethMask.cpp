/*
 * Turns a picture of a face into a mask of tooth weights from 0 to 255. KTW_DetectTeeth drives it:
 * a green to red ratio plane is filled from the skin, the enclosed hole that remains is taken as
 * the mouth opening, and clustering by local contrast inside it gives candidate pixels. These are
 * split into 4-connected pieces, which are dropped or reweighted by size, edge contrast, position
 * and brightness, then blurred. Weights and piece labels travel in two masks of equal size, and
 * the size filter must run before the weighting steps because it fills the labels they read.
 */
#include "engine/skin/TeethMask.h"

#include <algorithm>
#include <cstring>

#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"

namespace {

// A pixel position on the fill stacks, kept to four bytes since a stack may need one entry per
// pixel. Mask sides must therefore fit in 16 bits, at most 32767.
struct Pt16 {
  int16_t x, y;
};

// Buffers of one call, freed on every path.
struct Scratch {
  MemMgr* mgr;
  void* p[6] = {};
  int32_t n = 0;
  explicit Scratch(MemMgr* m) : mgr(m) {}
  template <typename T>
  T* Take(int64_t count) {
    // A seventh buffer, an empty request or one above 2 GB gives nullptr just as a failed
    // allocation does, so callers need a single null check. The contents are not cleared here.
    if (count <= 0 || count * static_cast<int64_t>(sizeof(T)) > 0x7FFFFFFF || n == 6) return nullptr;
    void* q = MemAlloc(mgr, static_cast<uint32_t>(count * sizeof(T)));
    if (q) p[n++] = q;
    return static_cast<T*>(q);
  }
  // Frees what Take handed out, so a Scratch must not be copied: two destructors would free the
  // same pointers.
  ~Scratch() {
    for (int32_t i = 0; i < n; ++i) MemFree(mgr, p[i]);
  }
};

// The zero fill matters because the similarity fill compares new values with those already in the
// mask.
bool AllocMask(MemMgr* mgr, KFS_SkinMask* m, int32_t w, int32_t h) {
  if (KFS_MaskAlloc(mgr, m, w, h) != 0) return false;
  KFS_MaskFill(m, 0);
  return true;
}

// Similarity fill from a seed in the work view; marks bit 0 of every pixel it visits. Returns the
// positions pushed and the box of the marked pixels (inclusive).
int32_t GrowSimilar(const KFS_SkinMask& g, KFS_SkinMask& w, int32_t sx, int32_t sy, Pt16* stack,
                    int64_t capacity, KFS_Rect* marked) {
  // Similarity is measured against the seed's value, not the neighbour's, so a slow gradient
  // cannot carry the fill arbitrarily far from where it began.
  const int32_t g0 = KFS_MaskRow(&g, sy)[sx];
  int64_t n = 0;
  int32_t count = 1;
  stack[n++] = Pt16{static_cast<int16_t>(sx), static_cast<int16_t>(sy)};
  KFS_Rect box{w.width, w.height, 0, 0};
  *marked = KFS_Rect{sx, sy, sx, sy};
  while (n > 0) {
    const Pt16 p = stack[--n];
    uint8_t& a = KFS_MaskRow(&w, p.y)[p.x];
    // Bit 0 is set when a position is popped, not when it is pushed, so a pixel can be on the
    // stack several times; the later copies end here.
    if (a & 1) continue;
    const int32_t old = a;
    a |= 1;
    // The box also takes in pixels that are rejected below, since they carry the mark too and the
    // caller has to clear it.
    marked->left = std::min<int32_t>(marked->left, p.x),
    marked->right = std::max<int32_t>(marked->right, p.x);
    marked->top = std::min<int32_t>(marked->top, p.y),
    marked->bottom = std::max<int32_t>(marked->bottom, p.y);
    // A pixel that an earlier seed matched closely (a difference of 5 gives 224, one of 6 gives
    // 210) is settled and stops this fill, which keeps the many overlapping fills affordable.
    if (old >= 220) continue;
    const int32_t diff = g0 - KFS_MaskRow(&g, p.y)[p.x];
    // Falls with the square of the difference: 10 gives 255 - 125 = 130, 12 gives 75 and still
    // passes, 13 gives 44 and stops the fill.
    const int32_t d = 255 - ((5 * diff * diff) >> 2);
    // A weaker match than an earlier seed's is refused, so a pixel ends up with about the best
    // similarity over all seeds that reached it.
    if (d < 64 || d < old) continue;
    a = static_cast<uint8_t>(d | 1);
    if (p.x < box.left) {
      box.left = p.x;
    } else if (p.x > box.right) {
      box.right = p.x;
    }
    if (p.y < box.top) {
      box.top = p.y;
    } else if (p.y > box.bottom) {
      box.bottom = p.y;
    }
    // Up to four positions are pushed below. When they might not fit, the pixel keeps its weight
    // but is not expanded, so a full stack shortens the fill instead of overrunning.
    if (n >= capacity - 4) continue;
    const int32_t nx[4] = {p.x, p.x - 1, p.x + 1, p.x}, ny[4] = {p.y + 1, p.y, p.y, p.y - 1};
    for (int32_t k = 0; k < 4; ++k) {
      if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w.width || ny[k] >= w.height) continue;
      if (KFS_MaskRow(&w, ny[k])[nx[k]] & 1) continue;
      stack[n++] = Pt16{static_cast<int16_t>(nx[k]), static_cast<int16_t>(ny[k])};
      ++count;
    }
  }
  w.rect = box;
  return count;
}

}  // namespace

// Marks in work the pixels whose ratio resembles that of the skin. The caller passes the search
// rectangle in work->rect, right and bottom exclusive; seeds come from the skin mask along the
// rectangle's top and bottom rows and from the outermost strong skin pixels of the rows between.
// An empty rectangle leaves work all zero and returns 0.
int32_t KTW_GrowLipSkin(MemMgr* mgr, const KFS_SkinMask* ratio, const KFS_SkinMask* skin,
                        KFS_SkinMask* work) {
  const KFS_Rect r = work->rect;
  const int32_t wR = r.right - r.left, hR = r.bottom - r.top;
  KFS_MaskFill(work, 0);
  if (wR <= 0 || hR <= 0) return 0;
  const KFS_Rect sr = skin->rect;
  // At least 8, because the fill stops expanding once fewer than five places are free, and a tiny
  // skin rectangle would block it at the seed.
  const int64_t capacity =
      std::max<int64_t>(static_cast<int64_t>(sr.right - sr.left) * (sr.bottom - sr.top), 8);
  Scratch sc(mgr);
  Pt16* stack = sc.Take<Pt16>(capacity);
  // The first and last rows give at most wR seeds each and the others at most two each, so this
  // size cannot be exceeded.
  Pt16* seeds = sc.Take<Pt16>(2 * static_cast<int64_t>(wR) + 2 * static_cast<int64_t>(hR) + 4);
  if (!stack || !seeds) return KFS_ERR_MEMORY;
  KFS_SkinMask g = *ratio, w = *work;
  // Both views point into the full masks at the rectangle's corner and keep their pitch, so the
  // fill works in local coordinates, cannot leave the rectangle and writes straight into work.
  g.pixels = KFS_MaskRow(ratio, r.top) + r.left, g.width = wR, g.height = hR;
  w.pixels = KFS_MaskRow(work, r.top) + r.left, w.width = wR, w.height = hR;
  auto s = [&](int32_t c, int32_t row) { return KFS_MaskRow(skin, r.top + row)[r.left + c]; };
  int32_t n = 0;
  for (int32_t row : {0, hR - 1}) {
    int32_t first = -1, last = -1;
    for (int32_t c = 0; c < wR; ++c)
      if (s(c, row)) {
        if (first < 0) first = c;
        last = c;
      }
    // The whole span between the first and last skin pixel is seeded, gaps included.
    if (first >= 0)
      for (int32_t c = first; c <= last; ++c)
        seeds[n++] = Pt16{static_cast<int16_t>(c), static_cast<int16_t>(row)};
    // With a single row, the top and bottom are the same one and would be seeded twice.
    if (hR == 1) break;
  }
  for (int32_t row = 1; row <= hR - 2; ++row) {
    int32_t left = -1, right = -1;
    // Only strong skin (220 or more) counts here, unlike the outer rows, where any non-zero pixel
    // does.
    for (int32_t c = 1; c <= wR - 2 && left < 0; ++c)
      if (s(c, row) >= 220) left = c;
    if (left < 0 && s(wR - 1, row) >= 220) left = wR - 1;
    for (int32_t c = wR - 2; c >= 1 && right < 0; --c)
      if (s(c, row) >= 220) right = c;
    if (right < 0 && s(0, row) >= 220) right = 0;
    if (left >= 0) seeds[n++] = Pt16{static_cast<int16_t>(left), static_cast<int16_t>(row)};
    if (right >= 0) seeds[n++] = Pt16{static_cast<int16_t>(right), static_cast<int16_t>(row)};
  }
  for (int32_t i = 0; i < n; ++i) {
    KFS_Rect marked;
    GrowSimilar(g, w, seeds[i].x, seeds[i].y, stack, capacity, &marked);
    // Every mark this fill set is cleared again, so later fills can visit the same pixels.
    const int32_t x0 = std::max(marked.left - 4, 0), x1 = std::min(marked.right + 4, wR - 1);
    // Bounds are inclusive and the margin is clamped to the view.
    const int32_t y0 = std::max(marked.top - 4, 0), y1 = std::min(marked.bottom + 4, hR - 1);
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* row = KFS_MaskRow(&w, y);
      // Clears only the mark and keeps the similarity, so a stored 131 becomes 130 and still
      // competes with later seeds.
      for (int32_t x = x0; x <= x1; ++x) row[x] &= 0xFE;
    }
  }
  return 0;
}

namespace {

// Keeps one 4-connected piece of the plane as the mouth. With points, it is the piece whose
// centroid lies nearest to their mean; without, it is the largest. The result is 255 inside and 0
// elsewhere, and stays all zero when no piece is big enough.
int32_t PickMouthComponent(MemMgr* mgr, const KFS_SkinMask* plane, const KVX_Point* pts, int32_t count,
                           KFS_SkinMask* mouth) {
  const int32_t w = plane->width, h = plane->height;
  const int64_t area = static_cast<int64_t>(w) * h;
  Scratch sc(mgr);
  Pt16* stack = sc.Take<Pt16>(area);
  uint16_t* labels = sc.Take<uint16_t>(area);
  if (!stack || !labels) return KFS_ERR_MEMORY;
  // 0 means unvisited, and Take does not clear memory.
  std::memset(labels, 0, static_cast<size_t>(area) * sizeof(uint16_t));
  bool target = count > 0 && pts;
  int64_t tx = 0, ty = 0;
  for (int32_t i = 0; target && i < count; ++i) tx += pts[i].x, ty += pts[i].y;
  if (target) tx /= count, ty /= count;
  uint16_t next = 1, winner = 0;
  int64_t bestScore = 0, bestCount = 0;
  for (int32_t y0 = 0; y0 < h; ++y0)
    for (int32_t x0 = 0; x0 < w; ++x0) {
      if (!KFS_MaskRow(plane, y0)[x0] || labels[static_cast<int64_t>(y0) * w + x0]) continue;
      const uint16_t label = next++;
      int64_t n = 0, j = 0, sx = 0, sy = 0;
      stack[n++] = Pt16{static_cast<int16_t>(x0), static_cast<int16_t>(y0)};
      labels[static_cast<int64_t>(y0) * w + x0] = label;
      while (n > 0) {
        const Pt16 p = stack[--n];
        ++j, sx += p.x, sy += p.y;
        const int32_t nx[4] = {p.x, p.x - 1, p.x + 1, p.x}, ny[4] = {p.y + 1, p.y, p.y, p.y - 1};
        for (int32_t k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
          uint16_t& lq = labels[static_cast<int64_t>(ny[k]) * w + nx[k]];
          if (lq || !KFS_MaskRow(plane, ny[k])[nx[k]]) continue;
          // Labelling on push puts each pixel on the stack at most once, which is why a stack of
          // area entries is enough.
          lq = label;
          stack[n++] = Pt16{static_cast<int16_t>(nx[k]), static_cast<int16_t>(ny[k])};
        }
      }
      // Specks of up to 1/128 of the plane never compete: in a 320 x 240 plane a piece needs more
      // than 600 pixels.
      if (j <= area / 128) continue;
      if (target) {
        // Squared distance between the centroids; a later piece must be strictly nearer to replace
        // the winner.
        const int64_t mx = sx / j - tx, my = sy / j - ty, score = my * my + mx * mx + 1;
        if (!winner || score < bestScore) winner = label, bestScore = score;
      } else if (j > bestCount) {
        winner = label, bestCount = j;
      }
      if (next == 0) break;  // label space used up
    }
  KFS_MaskFill(mouth, 0);
  if (!winner) return 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (labels[static_cast<int64_t>(y) * w + x] == winner) KFS_MaskRow(mouth, y)[x] = 255;
  return 0;
}

// Labels the 4-connected non-zero pieces of T from 1 in row-major order; counts pushed positions per
// label. Stops (returns false) when `limit` labels are reached.
bool LabelPieces(const KFS_SkinMask* t, KFS_SkinMask* labels, Pt16* stack, int32_t limit, int64_t* counts,
                 int32_t* used) {
  const int32_t w = t->width, h = t->height;
  KFS_MaskFill(labels, 0);
  int32_t label = 0;
  for (int32_t y0 = 0; y0 < h; ++y0)
    for (int32_t x0 = 0; x0 < w; ++x0) {
      if (!KFS_MaskRow(t, y0)[x0] || KFS_MaskRow(labels, y0)[x0]) continue;
      // Labels are stored in bytes and index tables of 256 entries, so the limit must not exceed
      // 256. A limit of 127 allows 126 pieces; the next one ends the search with the labels half
      // filled and *used unset.
      if (++label >= limit) return false;
      int64_t n = 0, j = 1;
      stack[n++] = Pt16{static_cast<int16_t>(x0), static_cast<int16_t>(y0)};
      KFS_MaskRow(labels, y0)[x0] = static_cast<uint8_t>(label);
      while (n > 0) {
        const Pt16 p = stack[--n];
        const int32_t nx[4] = {p.x, p.x - 1, p.x + 1, p.x}, ny[4] = {p.y + 1, p.y, p.y, p.y - 1};
        for (int32_t k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
          uint8_t& lq = KFS_MaskRow(labels, ny[k])[nx[k]];
          if (lq || !KFS_MaskRow(t, ny[k])[nx[k]]) continue;
          lq = static_cast<uint8_t>(label);
          stack[n++] = Pt16{static_cast<int16_t>(nx[k]), static_cast<int16_t>(ny[k])};
          ++j;
        }
      }
      counts[label] = j;
    }
  *used = label;
  return true;
}

// Clears the label with the weight so that later steps, which skip label 0, no longer see the
// piece.
void RemovePieces(KFS_SkinMask* t, KFS_SkinMask* labels, const bool* remove) {
  for (int32_t y = 0; y < t->height; ++y) {
    uint8_t* tr = KFS_MaskRow(t, y);
    uint8_t* lr = KFS_MaskRow(labels, y);
    for (int32_t x = 0; x < t->width; ++x)
      if (lr[x] && remove[lr[x]]) tr[x] = 0, lr[x] = 0;
  }
}

// Splits the mouth rectangle into three clusters by position and squared local contrast and drops
// the most populous one. The others get a weight made of their contrast plus half their ratio.
// Pixels of t outside the rectangle still hold raw contrast afterwards, and the caller must clear
// them.
int32_t TeethCandidates(MemMgr* mgr, const KFS_SkinMask* g, const KFS_Rect& r, KFS_SkinMask* labels,
                        KFS_SkinMask* t) {
  // The contrast window scales with the mouth: a height of 41 gives 20, while a height of 1 gives
  // 0 and is refused as too small.
  const int32_t radius = (r.bottom - r.top) / 2;
  if (radius == 0) return KFS_ERR_SMALL_MOUTH;
  int32_t rc = KTW_LocalContrast(mgr, g, t, radius);
  if (rc) return rc;
  const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
  const int64_t n = static_cast<int64_t>(rw) * rh;
  Scratch sc(mgr);
  int32_t* features = sc.Take<int32_t>(3 * n);
  uint8_t* lab = sc.Take<uint8_t>(n);
  if (!features || !lab) return KFS_ERR_MEMORY;
  int64_t i = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x, ++i) {
      const int32_t v = KFS_MaskRow(t, y)[x];
      // Squaring lets contrast outweigh position: contrasts of 10 and 20 lie 300 apart, while x
      // and y differ by no more than the mouth's size.
      features[3 * i] = x, features[3 * i + 1] = y, features[3 * i + 2] = v * v;
      lab[i] = 0;
    }
  int32_t counts[3] = {0, 0, 0};
  rc = KTW_KMeans(mgr, features, static_cast<int32_t>(n), 3, lab, 10, 2, counts);
  if (rc) return rc;
  i = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x, ++i) KFS_MaskRow(labels, y)[x] = lab[i];
  // The cluster with the highest count, and the lower number on a tie. Cluster numbers 0 to 2 have
  // meaning only in this function; real piece labels replace them later.
  const int32_t dropped = counts[2] > std::max(counts[0], counts[1]) ? 2 : (counts[0] < counts[1] ? 1 : 0);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* tr = KFS_MaskRow(t, y);
    uint8_t* lr = KFS_MaskRow(labels, y);
    const uint8_t* gr = KFS_MaskRow(g, y);
    for (int32_t x = r.left; x < r.right; ++x) {
      if (lr[x] == dropped) {
        tr[x] = 0, lr[x] = 0;
      } else {
        // A ratio of 180 with a contrast of 30 gives 90 + 30 = 120.
        tr[x] = static_cast<uint8_t>(KFS_Clamp255(gr[x] / 2 + tr[x]));
      }
    }
  }
  return 0;
}

// Scales each piece by how sharply its border stands out in the ratio plane, relative to the
// sharpest piece, so pieces that fade into their surroundings lose weight.
void WeightEdgeContrast(const KFS_SkinMask* g, const KFS_SkinMask* labels, KFS_SkinMask* t) {
  int64_t sum[256] = {}, cnt[256] = {};
  // The outermost ring is skipped because the 3 x 3 neighbourhood would leave the mask.
  for (int32_t y = 1; y < t->height - 1; ++y)
    for (int32_t x = 1; x < t->width - 1; ++x) {
      const int32_t q = KFS_MaskRow(labels, y)[x];
      if (!q) continue;
      bool border = false;
      int32_t lo = 255, hi = 0;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          if (!KFS_MaskRow(labels, y + dy)[x + dx]) border = true;
          const int32_t v = KFS_MaskRow(g, y + dy)[x + dx];
          lo = std::min(lo, v), hi = std::max(hi, v);
        }
      if (border) sum[q] += hi - lo, ++cnt[q];
    }
  int64_t mean[256] = {}, e = 0;
  for (int32_t q = 1; q < 255; ++q)
    if (cnt[q] && sum[q]) mean[q] = sum[q] / cnt[q], e = std::max(e, mean[q]);
  // With no measurable edge the weights stay as they are, which also avoids a division by zero.
  if (e <= 0) return;
  const int64_t f = 65536 / e;
  for (int32_t y = 0; y < t->height; ++y) {
    uint8_t* tr = KFS_MaskRow(t, y);
    const uint8_t* lr = KFS_MaskRow(labels, y);
    for (int32_t x = 0; x < t->width; ++x) {
      if (!lr[x] || !tr[x]) continue;
      const int64_t a = mean[lr[x]];
      // With a sharpest mean of 40, f is 1638; a piece of mean 20 and weight 100 becomes 20 * 100
      // * 1638 >> 16 = 49. A mean of 4 or less removes the piece's weight.
      tr[x] = a > 4 ? static_cast<uint8_t>(std::min<int64_t>(255, (a * tr[x] * f) >> 16)) : 0;
    }
  }
}

// Drops pieces that lie mostly outside the mouth's four-point outline. It does nothing without
// exactly four points. It relabels first, so pieces whose weight has been zeroed since the last
// labelling vanish from the labels too.
int32_t FilterOutsideMouth(MemMgr* mgr, KFS_SkinMask* t, const KVX_Point* pts, int32_t count,
                           KFS_SkinMask* labels, int32_t percent) {
  if (count != 4 || !pts) return 0;
  Scratch sc(mgr);
  Pt16* stack = sc.Take<Pt16>(static_cast<int64_t>(t->width) * t->height);
  if (!stack) return KFS_ERR_MEMORY;
  int64_t counts[256] = {}, outside[256] = {};
  int32_t used = 0;
  if (!LabelPieces(t, labels, stack, 127, counts, &used)) return 0;
  for (int32_t y = 0; y < t->height; ++y)
    for (int32_t x = 0; x < t->width; ++x) {
      const int32_t q = KFS_MaskRow(labels, y)[x];
      if (!q) continue;
      for (int32_t m = 0; m < 4; ++m) {
        const KVX_Point a = pts[m == 0 ? 3 : m - 1], b = pts[m == 0 ? 0 : m];
        // The cross product is negative on the outer side of an edge when the points run clockwise
        // on screen. For an edge from (0,0) to (10,0), a pixel at (5,3) gives 30 and is inside;
        // (5,-1) gives -10 and is outside. Values down to -5 are tolerated.
        if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < -5) {
          ++outside[q];
          // A pixel beyond two edges must count once, or the share below would be too high.
          break;
        }
      }
    }
  bool remove[256] = {};
  // Reaching the percentage is enough: at 50, a piece of 40 pixels goes when 20 are outside.
  for (int32_t q = 1; q <= used; ++q) remove[q] = outside[q] * 100 >= percent * counts[q];
  RemovePieces(t, labels, remove);
  return 0;
}

void SoftenMask(MemMgr* mgr, KFS_SkinMask* t) {
  KFS_MaskUpdateBounds(t);
  KFS_Rect r = t->rect;
  // The margin gives the dilation and the blur room to spread past the pieces, while the rest of
  // the mask is left out of the work.
  r.left = std::max(r.left - 16, 0), r.top = std::max(r.top - 16, 0);
  r.right = std::min(r.right + 16, t->width - 1), r.bottom = std::min(r.bottom + 16, t->height - 1);
  if (r.right <= r.left || r.bottom <= r.top) return;
  KFS_SkinMask part = *t;
  part.pixels = KFS_MaskRow(t, r.top) + r.left;
  part.width = r.right - r.left, part.height = r.bottom - r.top;
  KFS_MaskDilate(mgr, &part, &part, 3);
  KFS_BoxMean(mgr, part.pixels, part.pitch, 16, part.pixels, part.pitch, 16, part.width, part.height, 4);
}

// Removes dark pixels, evens out each piece to its mean weight, drops faint pieces when there is
// plenty of tooth area, and softens the result. The image must have the mask's dimensions, since
// both are read at the same x and y.
int32_t WeightLuma(MemMgr* mgr, const KFS_Image* work, int32_t area, KFS_SkinMask* labels, KFS_SkinMask* t) {
  int64_t sum[256] = {}, cnt[256] = {};
  for (int32_t y = 0; y < t->height; ++y)
    for (int32_t x = 0; x < t->width; ++x) {
      uint8_t& tv = KFS_MaskRow(t, y)[x];
      uint8_t& lv = KFS_MaskRow(labels, y)[x];
      if (!lv || !tv) continue;
      const int32_t luma = (KFS_ImageGetPixel(work, x, y) >> 16) & 0xFF;
      if (luma <= 32) {
        tv = 0, lv = 0;
        continue;
      }
      // Dim pixels get a small weight whatever they had before: luma 48 gives 16 * 16 / 64 = 4 and
      // luma 64 gives 16. This pulls down the mean of a piece that is largely in shadow.
      if (luma <= 64) tv = static_cast<uint8_t>((luma - 32) * (luma - 32) / 64);
      sum[lv] += tv, ++cnt[lv];
    }
  int64_t mean[256] = {}, n = 0;
  for (int32_t q = 1; q < 256; ++q)
    if (cnt[q] && sum[q]) mean[q] = sum[q] / cnt[q], n += cnt[q];
  for (int32_t y = 0; y < t->height; ++y)
    for (int32_t x = 0; x < t->width; ++x) {
      uint8_t& tv = KFS_MaskRow(t, y)[x];
      const uint8_t lv = KFS_MaskRow(labels, y)[x];
      if (lv && tv) tv = static_cast<uint8_t>(mean[lv]);
    }
  // For an area of 102400 this holds from 1700 pixels on. Weights up to 72 are then zeroed; with
  // fewer pixels the faint pieces are kept, as they may be all there is.
  if (area > 0 && n * 1024 / area > 16)
    KFS_Threshold(t->pixels, t->pitch, t->pixels, t->pitch, t->width, t->height, 72, 2);
  SoftenMask(mgr, t);
  return 0;
}

}  // namespace

// The comparison is strict, so a value equal to level counts as not above. Each pixel is read
// before it is written, so source and destination may be the same buffer, as they are for the
// callers here.
int32_t KFS_Threshold(const uint8_t* src, int32_t sp, uint8_t* dst, int32_t dp, int32_t w, int32_t h,
                      int32_t level, int32_t mode) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<int64_t>(y) * sp;
    uint8_t* d = dst + static_cast<int64_t>(y) * dp;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t v = s[x];
      const bool above = v > level;
      int32_t out;
      switch (mode) {
        case 1:
          out = above ? 0 : 255;
          break;
        case 2:
          out = above ? v : 0;
          break;
        case 3:
          out = above ? 0 : v;
          break;
        case 4:
          out = above ? 255 : v;
          break;
        case 5:
          out = above ? v : 255;
          break;
        default:
          out = above ? 255 : 0;
          break;
      }
      d[x] = static_cast<uint8_t>(out);
    }
  }
  return 0;
}

// Computes 256 * green / red from packed Y, U, V bytes, with 255 wherever green is not below red.
// Redder pixels give lower values; a grey pixel (U = V = 128) gives 255.
void KTW_GreenRedRatio(const uint8_t* src, int32_t sp, uint8_t* dst, int32_t dp, int32_t w, int32_t h) {
  static const auto kQ = [] {
    struct T {
      uint32_t q[256];
    } t{};
    // Reciprocals in 25-bit fixed point replace a division per pixel. Entry 0 stays 0 and is not
    // used, because g < r implies r is at least 1.
    for (uint32_t n = 1; n < 256; ++n) t.q[n] = (1u << 25) / n;
    return t;
  }();
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<int64_t>(y) * sp;
    uint8_t* d = dst + static_cast<int64_t>(y) * dp;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t yy = s[3 * x], u = s[3 * x + 1], v = s[3 * x + 2];
      // Fixed-point conversion with 15 fraction bits; the constants hold both the 128 offset of U
      // and V and half a unit for rounding.
      const int32_t g = KFS_Clamp255((32768 * yy - 23401 * v - 11277 * u + 4455168) >> 15);
      const int32_t r = KFS_Clamp255((32768 * yy + 45941 * v - 5864064) >> 15);
      if (g < r) {
        const uint32_t q = kQ.q[r];
        // The small q >> 9 term offsets the truncated reciprocal: green 100 and red 200 give 128,
        // where the product alone would give 127.
        d[x] = static_cast<uint8_t>(((q >> 9) + static_cast<uint32_t>(g) * q) >> 17);
      } else {
        d[x] = 255;
      }
    }
  }
}

// Replaces the filled area by the holes it encloses. Each dark pixel counts from how many of the
// four directions a bright pixel lies within reach; those with three or four become 255, and
// everything else, the filled area included, becomes 0.
void KTW_FillEnclosed(KFS_SkinMask* p) {
  const int32_t w = p->width, h = p->height;
  KFS_Threshold(p->pixels, p->pitch, p->pixels, p->pitch, w, h, 64, 0);
  // The reach is half the shorter side, so distant bright pixels do not enclose anything.
  const int32_t b = std::min(w, h) / 2;
  auto spread = [&](uint8_t* base, int32_t n, int32_t stride) {
    auto at = [&](int32_t i) -> uint8_t& { return base[static_cast<int64_t>(i) * stride]; };
    for (int32_t i = 1; i < n; ++i) {
      const bool prev = at(i - 1) > 64, cur = at(i) > 64;
      if (prev == cur) continue;
      if (prev) {
        // Counts are written into the dark pixels themselves. They never exceed 4, so they stay
        // below the 64 that separates dark from bright and do not disturb later transitions or the
        // column pass.
        for (int32_t k = i; k < i + b && k < n && at(k) <= 64; ++k) ++at(k);
      } else {
        for (int32_t k = i - 1; k > i - 1 - b && k >= 0 && at(k) <= 64; --k) ++at(k);
      }
    }
  };
  if (w > 1)
    for (int32_t y = 0; y < h; ++y) spread(KFS_MaskRow(p, y), w, 1);
  if (h > 1)
    for (int32_t x = 0; x < w; ++x) spread(p->pixels + x, h, p->pitch);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = KFS_MaskRow(p, y);
    for (int32_t x = 0; x < w; ++x) row[x] = (row[x] > 2 && row[x] < 255) ? 255 : 0;
  }
}

// Looks for the opening in one half of the skin's rectangle, chosen by roll, and leaves it in
// mouth with its bounds updated. No opening gives an empty mask and 0.
int32_t KTW_FindMouthOpening(MemMgr* mgr, const KFS_SkinMask* g, const KFS_SkinMask* skin, int32_t roll,
                             const KVX_Point* pts, int32_t count, KFS_SkinMask* mouth) {
  KFS_SkinMask work{};
  if (!AllocMask(mgr, &work, mouth->width, mouth->height)) return KFS_ERR_MEMORY;
  KFS_Rect r = skin->rect;
  KFS_RectClip(&r, 0, 0, mouth->width, mouth->height);
  switch (roll) {
    case 2:
    case 6:
    case 7:
      r.left = (r.left + r.right) / 2;
      break;
    case 3:
    case 10:
    case 11:
      r.right = (r.left + r.right) / 2;
      break;
    case 4:
    case 8:
    case 9:
      r.bottom = (r.top + r.bottom) / 2;
      break;
    default:
      // The lower half: a rectangle from 100 to 300 is searched from 200 on.
      r.top = (r.top + r.bottom) / 2;
      break;
  }
  // KTW_GrowLipSkin takes its search rectangle from here, so it must be set before the call.
  work.rect = r;
  int32_t rc = KTW_GrowLipSkin(mgr, g, skin, &work);
  if (rc == 0) {
    KTW_FillEnclosed(&work);
    rc = PickMouthComponent(mgr, &work, pts, count, mouth);
    KFS_MaskUpdateBounds(mouth);
  }
  KFS_FreeBuffer(mgr, &work.pixels);
  return rc;
}

// Writes how much each pixel exceeds the mean of the 2c x 2c window around it, or 0 when it does
// not. An integral image makes the cost per pixel independent of c.
int32_t KTW_LocalContrast(MemMgr* mgr, const KFS_SkinMask* src, KFS_SkinMask* dst, int32_t c) {
  if (c <= 0) return KFS_ERR_SMALL_MOUTH;
  const int32_t w = src->width, h = src->height;
  // The table has one more column and row than the image, so that x1 = w and y1 = h are valid
  // indices.
  const int32_t stride = std::max((w + 4) / 4 * 4, w + 1);
  Scratch sc(mgr);
  int32_t* t = sc.Take<int32_t>(static_cast<int64_t>(stride) * (h + 1));
  if (!t) return KFS_ERR_MEMORY;
  KFS_IntegralImage(src->pixels, src->pitch, 16, t, nullptr, stride, w, h);
  // Reciprocal of the full window's area with 21 fraction bits. For c = 4 it is 32768, and 64
  // pixels of 100 sum to 6400, giving 6400 * 32768 >> 21 = 100. A sum of all 255s still fits in 32
  // unsigned bits.
  const uint32_t factor = 2097152u / static_cast<uint32_t>(4 * c * c);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t x0 = std::max(x - c, 0), x1 = std::min(x + c, w), y0 = std::max(y - c, 0),
                    y1 = std::min(y + c, h);
      const int32_t sum =
          t[static_cast<int64_t>(y1) * stride + x1] - t[static_cast<int64_t>(y1) * stride + x0] -
          t[static_cast<int64_t>(y0) * stride + x1] + t[static_cast<int64_t>(y0) * stride + x0];
      int32_t m;
      if (x >= c && y >= c && x + c <= w && y + c <= h) {
        m = static_cast<int32_t>((static_cast<uint32_t>(sum) * factor) >> 21);
      } else {
        // A window cut by the image edge is divided by its real size, which is never 0 because it
        // holds the pixel itself.
        m = sum / ((x1 - x0) * (y1 - y0));
      }
      KFS_MaskRow(dst, y)[x] = static_cast<uint8_t>(std::max(0, KFS_MaskRow(src, y)[x] - m));
    }
  return 0;
}

// K-means over n points of three values each. It stops after the given rounds, when under 1% of
// the points change cluster, or when no centre moves by the squared threshold. With n or k below
// 2, labels and counts are left untouched. The counts belong to the last centres computed, so they
// can differ slightly from the final labels.
int32_t KTW_KMeans(MemMgr* mgr, const int32_t* f, int32_t n, int32_t k, uint8_t* labels, int32_t rounds,
                   int32_t threshold, int32_t* counts) {
  if (n < 2 || k < 2) return 0;
  // 8 is the size of the tables below.
  k = std::min({k, n, 8});
  // A fixed seed makes the same input give the same clusters on each run.
  uint32_t state = 1;
  auto next = [&] {
    state = static_cast<uint32_t>((static_cast<uint64_t>(state) * 48271u) % 2147483647u);
    return state;
  };
  Scratch sc(mgr);
  uint8_t* previous = sc.Take<uint8_t>(n);
  if (!previous) return KFS_ERR_MEMORY;
  for (int32_t i = 0; i < n; ++i) labels[i] = static_cast<uint8_t>(next() % static_cast<uint32_t>(k));
  std::memcpy(previous, labels, static_cast<size_t>(n));
  int64_t sums[8][3] = {}, centres[8][3] = {};
  int64_t cnt[8] = {};
  for (int32_t i = 0; i < k; ++i) counts[i] = 0;
  for (int32_t round = 0;; ++round) {
    if (round >= rounds) break;
    if (round == 0) {
      for (int32_t i = 0; i < n; ++i) {
        for (int32_t d = 0; d < 3; ++d) sums[labels[i]][d] += f[3 * i + d];
        ++cnt[labels[i]];
      }
    } else {
      int32_t changes = 0;
      for (int32_t i = 0; i < n; ++i) {
        // The sums already account for the labels in previous, so only points that moved are
        // shifted from one cluster to the other.
        if (labels[i] == previous[i]) continue;
        ++changes;
        for (int32_t d = 0; d < 3; ++d)
          sums[previous[i]][d] -= f[3 * i + d], sums[labels[i]][d] += f[3 * i + d];
        --cnt[previous[i]], ++cnt[labels[i]];
        previous[i] = labels[i];
      }
      if (static_cast<int64_t>(changes) * 100 < n) break;
    }
    // The first round has no earlier centres to compare with, so move is set to a value that
    // cannot end the loop.
    int64_t move = threshold;
    if (round > 0) move = 0;
    for (int32_t c = 0; c < k; ++c) {
      int64_t nc[3];
      if (cnt[c] > 0) {
        for (int32_t d = 0; d < 3; ++d) nc[d] = ((65536 / cnt[c]) * sums[c][d] + 32768) >> 16;
      } else {
        // An empty cluster is restarted at a pseudo-random point rather than divided by zero.
        const int32_t s = static_cast<int32_t>(next() % static_cast<uint32_t>(n));
        for (int32_t d = 0; d < 3; ++d) nc[d] = f[3 * s + d];
      }
      if (round > 0) {
        int64_t m = 0;
        for (int32_t d = 0; d < 3; ++d) m += (nc[d] - centres[c][d]) * (nc[d] - centres[c][d]);
        move = std::max(move, m);
      }
      for (int32_t d = 0; d < 3; ++d) centres[c][d] = nc[d];
      counts[c] = static_cast<int32_t>(cnt[c]);
    }
    for (int32_t i = 0; i < n; ++i) {
      int64_t best = -1;
      int32_t bl = 0;
      for (int32_t c = 0; c < k; ++c) {
        int64_t dist = 0;
        for (int32_t d = 0; d < 3; ++d)
          dist += (f[3 * i + d] - centres[c][d]) * (f[3 * i + d] - centres[c][d]);
        if (best < 0 || dist < best) best = dist, bl = c;
      }
      labels[i] = static_cast<uint8_t>(bl);
    }
    if (move < threshold) break;
  }
  return 0;
}

// Keeps pieces of plausible size and leaves their labels for the steps that follow. With 254 or
// more pieces nothing is removed.
int32_t KTW_FilterComponentSize(MemMgr* mgr, KFS_SkinMask* t, int32_t area, KFS_SkinMask* labels) {
  Scratch sc(mgr);
  Pt16* stack = sc.Take<Pt16>(std::max<int64_t>(area, static_cast<int64_t>(t->width) * t->height));
  if (!stack) return KFS_ERR_MEMORY;
  int64_t counts[256] = {};
  int32_t used = 0;
  if (!LabelPieces(t, labels, stack, 254, counts, &used)) return 0;
  const int64_t lo = std::max<int64_t>(area / 8192, 5);
  bool remove[256] = {};
  // Both limits are exclusive: for 320 x 240 = 76800 pixels, pieces of 10 to 4799 pixels stay.
  for (int32_t q = 1; q <= used; ++q) remove[q] = !(counts[q] > lo && counts[q] < area / 16);
  RemovePieces(t, labels, remove);
  return 0;
}

int32_t KTW_DetectTeeth(MemMgr* mgr, const KFS_Image* work, const KFS_SkinMask* skin, int32_t roll,
                        const KVX_Point* pts, int32_t count, KFS_SkinMask* t) {
  const int32_t w = t->width, h = t->height;
  const int32_t area = w * h;
  KFS_Image copy{};
  const KFS_Image* im = work;
  // The steps below read the image at mask coordinates as packed YUV, so another layout or height
  // needs a reduced copy. A height of 960 for a mask of 240 gives a step of 4.
  if (work->format != KFS_LAYOUT_YUV24 || work->height != h) {
    if (KFS_ImageAlloc(mgr, &copy, KFS_LAYOUT_YUV24, w, h) != 0) return KFS_ERR_MEMORY;
    const int32_t step = std::max(work->height / std::max(h, 1), 1);
    KFS_ImageSubsample(work, &copy, step, step);
    im = &copy;
  }
  KFS_SkinMask g{}, labels{}, mouth{};
  // Stands if one of the three masks cannot be allocated; otherwise the first step overwrites it.
  int32_t rc = KFS_ERR_MEMORY;
  // Cleared up front so that a face without a mouth opening returns 0 with an empty mask.
  KFS_MaskFill(t, 0);
  t->rect = KFS_Rect{0, 0, 0, 0};
  if (AllocMask(mgr, &g, w, h) && AllocMask(mgr, &labels, w, h) && AllocMask(mgr, &mouth, w, h)) {
    KTW_GreenRedRatio(im->one.data, im->one.pitch, g.pixels, g.pitch, w, h);
    rc = KTW_FindMouthOpening(mgr, &g, skin, roll, pts, count, &mouth);
    const KFS_Rect& mr = mouth.rect;
    if (rc == 0 && mr.left < mr.right && mr.top < mr.bottom) {
      rc = TeethCandidates(mgr, &g, mr, &labels, t);
      if (rc == 0) {
        // The clusters cover the mouth's whole rectangle and the contrast the whole plane, so both
        // are cut to the opening's shape before pieces are labelled; otherwise outside pixels
        // would join or enlarge them.
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x)
            if (!KFS_MaskRow(&mouth, y)[x]) KFS_MaskRow(t, y)[x] = 0;
        rc = KTW_FilterComponentSize(mgr, t, area, &labels);
      }
      if (rc == 0) WeightEdgeContrast(&g, &labels, t);
      if (rc == 0) rc = FilterOutsideMouth(mgr, t, pts, count, &labels, 50);
      if (rc == 0) rc = WeightLuma(mgr, im, area, &labels, t);
      // The blur has spread the weights, so the bounds are taken again last.
      if (rc == 0) KFS_MaskUpdateBounds(t);
    }
  }
  KFS_FreeBuffer(mgr, &g.pixels);
  KFS_FreeBuffer(mgr, &labels.pixels);
  KFS_FreeBuffer(mgr, &mouth.pixels);
  if (copy.one.data) KFS_ImageFree(mgr, &copy);
  return rc;
}
