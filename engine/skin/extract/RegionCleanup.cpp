/*
 * Cleans a skin mask: it removes thin runs and separate regions that do not fit the face, and it
 * fills enclosed areas of 32-bit masks. Dermisk_FilterRegions drives the first task by pruning
 * runs, labelling connected regions, choosing the main one and letting Dermisk_SelectKeptRegions
 * spare others by size and position before the rest is cleared. Dermisk_LabelComponents serves
 * both tasks; a region's label is its array index plus one, and the later steps rely on that.
 * Labelling needs 32-bit planes, while the run and edge passes work on bytes.
 */
#include "engine/skin/extract/RegionCleanup.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kSkin = 255;
constexpr int32_t kMinLabels = 1024;
constexpr int32_t kMinKept = 20;           // pixels of a region the neck and inner rules consider
constexpr int32_t kOutlineMinPixels = 10;  // pixels of a region the outline rule keeps

int32_t Min(int32_t a, int32_t b) {
  return a < b ? a : b;
}
int32_t Max(int32_t a, int32_t b) {
  return a > b ? a : b;
}

// Valid only for planes with 32 bits per pixel, since the row bytes are reinterpreted without a
// check.
int32_t* Row32(Dermisk_Plane* p, int32_t y) {
  return reinterpret_cast<int32_t*>(p->rows[y]);
}
const int32_t* Row32(const Dermisk_Plane* p, int32_t y) {
  return reinterpret_cast<const int32_t*>(p->rows[y]);
}

bool Is32(const Dermisk_Plane* p) {
  return p != nullptr && p->rows != nullptr && p->bits == 32;
}

// The second loop points each node on the way directly at the root, which keeps later lookups
// short.
int32_t Find(int32_t* parent, int32_t i) {
  int32_t r = i;
  while (parent[r] != r) r = parent[r];
  while (parent[i] != r) {
    const int32_t next = parent[i];
    parent[i] = r;
    i = next;
  }
  return r;
}

// The smaller index becomes the root, so a set is represented by its earliest label and the final
// numbers follow scan order.
void Union(int32_t* parent, int32_t a, int32_t b) {
  a = Find(parent, a);
  b = Find(parent, b);
  if (a < b)
    parent[b] = a;
  else if (b < a)
    parent[a] = b;
}

}  // namespace

// The four pixels of a 2x2 block all touch each other, so a block can open at most one label. A
// 100x100 plane needs 2500, plus one for the test in the labelling loop; 40x40 gives 401 and is
// raised to 1024.
int32_t Dermisk_LabelLimit(int32_t width, int32_t height) {
  const int64_t blocks = static_cast<int64_t>((width + 1) / 2) * ((height + 1) / 2) + 1;
  return static_cast<int32_t>(blocks > kMinLabels ? blocks : kMinLabels);
}

// Pixels that differ from k form regions, joined across all eight neighbours. One pass gives
// provisional labels and records which of them meet, a second writes final labels and gathers box,
// size and centroid. The caller owns the array in *out and frees it; with no regions or on failure
// it is null.
int32_t Dermisk_LabelComponents(MemMgr* mgr, Dermisk_Plane* plane, int32_t k, Dermisk_Plane* labels,
                                Dermisk_Component** out) {
  if (out != nullptr) *out = nullptr;
  if (!Is32(plane) || !Is32(labels) || out == nullptr || labels->width != plane->width ||
      labels->height != plane->height)
    return DERMISK_ERR_NULL;
  const int32_t w = plane->width, h = plane->height;
  // Done ahead of the size test, so even a plane too small to hold a region gets a defined label
  // plane.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) Row32(labels, y)[x] = k;
  if (w < 2 || h < 2) return 0;
  const int32_t limit = Dermisk_LabelLimit(w, h);
  // Provisional labels per pixel (-1 none) and the union table.
  auto* prov = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(static_cast<int64_t>(w) * h * 4)));
  auto* parent = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(limit) * 4u));
  auto* final = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(limit) * 4u));
  if (prov == nullptr || parent == nullptr || final == nullptr) {
    MemFree(mgr, prov);
    MemFree(mgr, parent);
    MemFree(mgr, final);
    return DERMISK_ERR_MEMORY;
  }
  int32_t opened = 0;
  bool full = false;
  for (int32_t y = 0; y < h && !full; ++y) {
    const int32_t* in = Row32(plane, y);
    int32_t* p = prov + static_cast<int64_t>(y) * w;
    const int32_t* up = y > 0 ? p - w : nullptr;
    for (int32_t x = 0; x < w; ++x) {
      p[x] = -1;
      // The first row and column count as background.
      if (y == 0 || x == 0 || in[x] == k) continue;
      // Only neighbours already visited are read. Both coordinates are at least 1 here, so the row
      // above and the pixel to the left exist.
      const int32_t n[4] = {up[x - 1], up[x], x + 1 < w ? up[x + 1] : -1, p[x - 1]};
      int32_t label = -1;
      for (int32_t v : n) {
        if (v < 0) continue;
        if (label < 0)
          label = v;
        else if (Find(parent, v) != Find(parent, label))
          Union(parent, v, label);
      }
      if (label < 0) {
        if (opened + 1 >= limit) {
          full = true;
          break;
        }
        label = opened;
        parent[opened++] = label;
      }
      p[x] = label;
    }
  }
  int32_t count = 0;
  Dermisk_Component* comps = nullptr;
  if (!full) {
    // Roots are numbered first and merged labels then take their root's number: if label 2 was
    // joined to 0, labels 0, 1, 2 become 0, 1, 0.
    for (int32_t i = 0; i < opened; ++i) final[i] = parent[i] == i ? count++ : -1;
    for (int32_t i = 0; i < opened; ++i)
      if (final[i] < 0) final[i] = final[Find(parent, i)];
    if (count > 0) {
      comps = static_cast<Dermisk_Component*>(
          MemAlloc(mgr, static_cast<uint32_t>(static_cast<int64_t>(count) * sizeof(Dermisk_Component))));
      // Two 64-bit sums per region, since coordinates added over a large region can exceed 32
      // bits.
      auto* sums =
          static_cast<int64_t*>(MemAlloc(mgr, static_cast<uint32_t>(static_cast<int64_t>(count) * 16)));
      if (comps == nullptr || sums == nullptr) {
        MemFree(mgr, comps);
        MemFree(mgr, sums);
        comps = nullptr;
        count = DERMISK_ERR_MEMORY;
      } else {
        for (int32_t c = 0; c < count; ++c) {
          // The box starts inverted, so the first pixel sets all four bounds.
          comps[c] = Dermisk_Component{c + 1, w, h, -1, -1, 0, 0, 0};
          sums[2 * c] = sums[2 * c + 1] = 0;
        }
        for (int32_t y = 1; y < h; ++y) {
          const int32_t* p = prov + static_cast<int64_t>(y) * w;
          int32_t* lab = Row32(labels, y);
          for (int32_t x = 1; x < w; ++x) {
            if (p[x] < 0) continue;
            const int32_t c = final[p[x]];
            lab[x] = c + 1;
            Dermisk_Component& r = comps[c];
            r.minX = Min(r.minX, x), r.maxX = Max(r.maxX, x), r.minY = Min(r.minY, y),
            r.maxY = Max(r.maxY, y);
            ++r.count;
            sums[2 * c] += x;
            sums[2 * c + 1] += y;
          }
        }
        for (int32_t c = 0; c < count; ++c) {
          // The count is at least 1, because a label is only opened by a pixel that carries it.
          // The quotient is cut to whole pixels.
          comps[c].centroidX = static_cast<int32_t>(sums[2 * c] / comps[c].count);
          comps[c].centroidY = static_cast<int32_t>(sums[2 * c + 1] / comps[c].count);
        }
        MemFree(mgr, sums);
      }
    }
  } else {
    // Cannot happen with the limit above; reported rather than read as "no components".
    count = DERMISK_ERR_MEMORY;
  }
  MemFree(mgr, prov);
  MemFree(mgr, parent);
  MemFree(mgr, final);
  *out = comps;
  return count;
}

// Regions here are the pixels other than 255 - a, and those clear of the border are overwritten
// with that value. With a = 0, enclosed areas that are not 255 become 255; with a = 255, enclosed
// nonzero areas become 0.
int32_t Dermisk_FillHoles(MemMgr* mgr, Dermisk_Plane* mask, int32_t a) {
  if (!Is32(mask)) return DERMISK_ERR_NULL;
  const int32_t w = mask->width, h = mask->height, region = 255 - a;
  Dermisk_Plane* labels = Dermisk_CreatePlane(mgr, w, h, 32, 1);
  if (labels == nullptr) return DERMISK_ERR_MEMORY;
  Dermisk_Component* comps = nullptr;
  const int32_t n = Dermisk_LabelComponents(mgr, mask, region, labels, &comps);
  for (int32_t c = 0; c < n; ++c) {
    const Dermisk_Component& r = comps[c];
    // Labelling ignores the first row and column, so an area open to the left edge starts at x =
    // 1. The margin of two pixels on each side leaves such areas alone; at width 10, maxX may be
    // at most 7.
    if (r.minX < 2 || r.minY < 2 || r.maxX > w - 3 || r.maxY > h - 3) continue;
    for (int32_t y = r.minY; y <= r.maxY; ++y) {
      const int32_t* lab = Row32(labels, y);
      int32_t* m = Row32(mask, y);
      // Outside the regions the label plane holds the fill value, which may equal a label number.
      // Such a match changes nothing, because those mask pixels already have that value.
      for (int32_t x = r.minX; x <= r.maxX; ++x)
        if (lab[x] == r.label) m[x] = region;
    }
  }
  MemFree(mgr, comps);
  Dermisk_FreePlane(mgr, &labels);
  return n < 0 ? n : DERMISK_OK;
}

// Clears short runs of skin, first along rows, then along columns of what is left. Single pixels
// go anywhere, runs shorter than m only outside the box of left, top and right. A run is judged
// when a non-skin pixel ends it, so one that reaches the right or bottom edge stays.
int32_t Dermisk_ClearThinRuns(Dermisk_Plane* mask, const int32_t* box, int32_t m) {
  if (mask == nullptr || mask->rows == nullptr || box == nullptr) return DERMISK_ERR_NO_DATA;
  const int32_t w = mask->width, h = mask->height, left = box[0], top = box[1], right = box[2];
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = mask->rows[y];
    int32_t p = -1;
    for (int32_t x = 0; x < w; ++x) {
      if (row[x] == kSkin) {
        if (p < 0) p = x;
        continue;
      }
      if (p >= 0) {
        const int32_t n = x - p;
        // Here x is one past the run. With m = 5, a run of 4 pixels above the top is cleared and
        // one of 5 is kept.
        if (n == 1 || (n < m && (x < left || p > right || y < top)))
          std::memset(row + p, 0, static_cast<size_t>(n));
        p = -1;
      }
    }
  }
  for (int32_t x = 0; x < w; ++x) {
    int32_t p = -1;
    for (int32_t y = 0; y < h; ++y) {
      if (mask->rows[y][x] == kSkin) {
        if (p < 0) p = y;
        continue;
      }
      if (p >= 0) {
        const int32_t n = y - p;
        // Columns have no test against the top, so above the box a short vertical run stays if it
        // lies between left and right.
        if (n == 1 || (n < m && (x < left || x > right)))
          for (int32_t r = p; r < y; ++r) mask->rows[r][x] = 0;
        p = -1;
      }
    }
  }
  return DERMISK_OK;
}

int32_t Dermisk_PruneThinRuns(const Dermisk_Plane* mask, const int32_t* rect, int32_t kind,
                              const int32_t* pts, Dermisk_Plane* out) {
  if (mask == nullptr || out == nullptr || rect == nullptr || mask->rows == nullptr || out->rows == nullptr ||
      mask->width != out->width || mask->height != out->height || mask->bits != 8 || out->bits != 8)
    return DERMISK_ERR_NO_DATA;
  if ((kind == DERMISK_OUTLINE_16 || kind == DERMISK_OUTLINE_95) && pts == nullptr)
    return DERMISK_ERR_NO_DATA;
  // The output may be the mask itself, which is then pruned in place.
  if (out != mask)
    for (int32_t y = 0; y < mask->height; ++y)
      std::memcpy(out->rows[y], mask->rows[y], static_cast<size_t>(mask->width));
  int32_t box[3], m;
  if (kind == DERMISK_OUTLINE_16) {
    // The top is one outline point's y moved up by its distance to a lower point: 80 and 140 give
    // 80 - 60 = 20. Values above the image are clamped to 0.
    box[0] = pts[2 * 12], box[1] = Max(0, 2 * pts[2 * 2 + 1] - pts[2 * 14 + 1]), box[2] = pts[2 * 13], m = 5;
  } else if (kind == DERMISK_OUTLINE_95) {
    box[0] = pts[2 * 1], box[1] = Max(0, 2 * pts[2 * 21 + 1] - pts[2 * 9 + 1]), box[2] = pts[2 * 17], m = 5;
  } else {
    // Without an outline the top lies a fifth of the rectangle's height above it: 100 to 200 gives
    // 80.
    box[0] = rect[0], box[1] = Max(0, rect[1] - (rect[3] - rect[1]) / 5), box[2] = rect[2], m = 4;
  }
  return Dermisk_ClearThinRuns(out, box, m);
}

// Takes the three largest regions whose boxes overlap the rectangle and returns the index of the
// one with the most pixels inside it, so a large background region that barely touches the face
// does not win by size. Index 0 is also the answer when nothing overlaps.
int32_t Dermisk_FindMainRegion(const Dermisk_Component* comps, int32_t count, const Dermisk_Plane* labels,
                               const int32_t* r) {
  if (comps == nullptr || labels == nullptr || r == nullptr || count <= 0) return 0;
  int32_t top[3] = {-1, -1, -1};
  for (int32_t c = 0; c < count; ++c) {
    const Dermisk_Component& k = comps[c];
    if (!(k.minX < r[2] && k.maxX > r[0] && k.minY < r[3] && k.maxY > r[1])) continue;
    for (int32_t s = 0; s < 3; ++s) {
      if (top[s] >= 0 && comps[top[s]].count >= k.count) continue;
      // Moves smaller entries down to keep the list in falling order: 80, 60, 50 becomes 80, 60,
      // 55 when a region of 55 arrives. On a tie the earlier region stays ahead.
      for (int32_t t = 2; t > s; --t) top[t] = top[t - 1];
      top[s] = c;
      break;
    }
  }
  int32_t best = 0, bestCount = 0;
  for (int32_t s = 0; s < 3; ++s) {
    if (top[s] < 0) continue;
    const Dermisk_Component& k = comps[top[s]];
    int32_t n = 0;
    for (int32_t y = Max(k.minY, r[1]); y < Min(r[3], k.maxY); ++y) {
      const int32_t* lab = Row32(labels, y);
      for (int32_t x = Max(k.minX, r[0]); x < Min(r[2], k.maxX); ++x) n += lab[x] == top[s] + 1;
    }
    if (n > bestCount) best = top[s], bestCount = n;
  }
  return best;
}

// Turns coordinates by the quarter turn nearest to the roll, so that the chin side is at larger y;
// rolls outside the three ranges change nothing. For roll 90 in a 100x60 image, (10, 20) becomes
// (60 - 1 - 20, 10) = (39, 10).
void Dermisk_ToUprightFrame(int32_t roll, int32_t w, int32_t h, int32_t* box, int32_t* point) {
  const auto map = [&](int32_t& x, int32_t& y) {
    const int32_t ox = x, oy = y;
    if (roll >= 46 && roll <= 135)
      x = h - 1 - oy, y = ox;
    else if (roll >= 136 && roll <= 225)
      x = w - 1 - ox, y = h - 1 - oy;
    else if (roll >= 226 && roll <= 315)
      x = oy, y = w - 1 - ox;
  };
  if (point != nullptr) map(point[0], point[1]);
  if (box != nullptr) {
    int32_t ax = box[0], ay = box[1], bx = box[2], by = box[3];
    map(ax, ay);
    map(bx, by);
    // Turning can swap the corners, so minimum and maximum are taken again.
    box[0] = Min(ax, bx), box[1] = Min(ay, by), box[2] = Max(ax, bx), box[3] = Max(ay, by);
  }
}

// Only clears entries of remove, so the caller has to preset them to 1. Boxes and centroids are
// compared in the upright frame, which lets "below" and "beside" mean the same for every roll.
void Dermisk_SelectKeptRegions(int32_t* remove, int32_t count, int32_t main, const Dermisk_Component* comps,
                               const Dermisk_FaceRegion* face, int32_t mode, int32_t w, int32_t h) {
  if (remove == nullptr || comps == nullptr || face == nullptr || main < 0 || main >= count) return;
  const int32_t roll = face->roll;
  int32_t f[4] = {face->left, face->top, face->right, face->bottom};
  Dermisk_ToUprightFrame(roll, w, h, f, nullptr);
  const int32_t fw = f[2] - f[0], fh = f[3] - f[1];
  const Dermisk_Component& mc = comps[main];
  int32_t mb[4] = {mc.minX, mc.minY, mc.maxX, mc.maxY}, mcen[2] = {mc.centroidX, mc.centroidY};
  Dermisk_ToUprightFrame(roll, w, h, mb, mcen);
  const int32_t big = mc.count;
  remove[main] = 0;
  int32_t o[4] = {w, h, 0, 0};
  const int32_t kind = Dermisk_OutlineKind(face->pointCount);
  const bool outline = kind != DERMISK_OUTLINE_NONE && face->points != nullptr;
  if (outline) {
    for (int32_t k = 0; k < face->pointCount; ++k) {
      const int32_t x = face->points[2 * k], y = face->points[2 * k + 1];
      o[0] = Min(o[0], x), o[1] = Min(o[1], y), o[2] = Max(o[2], x), o[3] = Max(o[3], y);
    }
    // Turned only after all points are gathered, because the points are in image coordinates.
    Dermisk_ToUprightFrame(roll, w, h, o, nullptr);
  }
  for (int32_t c = 0; c < count; ++c) {
    if (c == main) continue;
    const Dermisk_Component& k = comps[c];
    int32_t b[4] = {k.minX, k.minY, k.maxX, k.maxY}, cen[2] = {k.centroidX, k.centroidY};
    Dermisk_ToUprightFrame(roll, w, h, b, cen);
    const int32_t n = k.count, dx = std::abs(cen[0] - mcen[0]);
    if (n >= kMinKept) {
      // Accepts a region below the main one, such as a neck cut off by the chin line. For a face
      // 120 wide and 150 high, the centroids may differ by less than 40 columns and the gap must
      // be under 15 rows.
      const bool ruleA = cen[1] >= mb[3] && dx < fw / 3 && b[1] - mb[3] < fh / 10;
      bool keep = ruleA;
      if (!keep && mode == DERMISK_FILTER_TRACKED) {
        // In this mode two more places count: between the face's sides near the main region's
        // middle column, or within the main region's columns and the face's rows.
        const bool ruleB = cen[1] > f[1] - 5 && cen[1] < mb[3] && mb[1] - b[3] < 5 && b[0] > f[0] &&
                           b[2] < f[2] && dx < fw / 5;
        const bool ruleC = b[0] > mb[0] && b[2] < mb[2] && b[1] > f[1] && b[3] < f[3] && dx < fw / 3;
        keep = ruleB || ruleC;
      }
      if (keep) remove[c] = 0;
    }
    // Regions of 11 to 19 pixels can be kept only by this rule. The region must be smaller than
    // half the main one, end within the outline's height or up to 11 rows above it, and have its
    // centroid between the outline's sides.
    if (remove[c] != 0 && outline && n > kOutlineMinPixels && n < big / 2 && o[1] - 12 < b[3] &&
        b[3] < o[3] && b[0] > o[0] - 10 && b[2] < o[2] + 10 && o[0] < cen[0] && cen[0] < o[2])
      remove[c] = 0;
  }
}

int32_t Dermisk_FilterRegions(MemMgr* mgr, Dermisk_Plane* mask, int32_t mode, int32_t kind,
                              const Dermisk_FaceRegion* face) {
  if (mask == nullptr || mask->rows == nullptr || mask->bits != 8 || face == nullptr) return DERMISK_ERR_NULL;
  const int32_t rect[4] = {face->left, face->top, face->right, face->bottom};
  // Runs are pruned before labelling, so that a thin bridge does not join a background area to the
  // face. This is done in place, and the mask stays pruned even if a later allocation fails.
  int32_t rc = Dermisk_PruneThinRuns(mask, rect, kind, face->points, mask);
  if (rc != DERMISK_OK) return rc;
  const int32_t w = mask->width, h = mask->height;
  Dermisk_Plane* wide = Dermisk_CreatePlane(mgr, w, h, 32, 1);
  Dermisk_Plane* labels = Dermisk_CreatePlane(mgr, w, h, 32, 1);
  Dermisk_Component* comps = nullptr;
  int32_t* remove = nullptr;
  int32_t n = 0;
  rc = wide == nullptr || labels == nullptr ? DERMISK_ERR_MEMORY : DERMISK_OK;
  if (rc == DERMISK_OK) {
    Dermisk_ByteToInt32Plane(mask, wide);
    n = Dermisk_LabelComponents(mgr, wide, 0, labels, &comps);
    if (n < 0) rc = n;
  }
  if (rc == DERMISK_OK && n > 0) {
    remove = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(n) * 4u));
    if (remove == nullptr) rc = DERMISK_ERR_MEMORY;
  }
  if (rc == DERMISK_OK && n > 0) {
    // All regions start as removed; the selection then spares the main one and those that pass a
    // rule.
    for (int32_t c = 0; c < n; ++c) remove[c] = 1;
    const int32_t main = Dermisk_FindMainRegion(comps, n, labels, rect);
    Dermisk_SelectKeptRegions(remove, n, main, comps, face, mode, w, h);
    for (int32_t y = 0; y < h; ++y) {
      const int32_t* lab = Row32(labels, y);
      int32_t* v = Row32(wide, y);
      for (int32_t x = 0; x < w; ++x)
        if (v[x] == kSkin && lab[x] >= 1 && lab[x] <= n && remove[lab[x] - 1] == 1) v[x] = 0;
    }
    Dermisk_Int32ToBytePlane(wide, mask);
    // The first row and column never get a label, so the loop above cannot clear them. Edge pixels
    // whose inner neighbour is no longer skin are removed here, on all four sides.
    for (int32_t y = 0; y < h && w >= 2; ++y) {
      uint8_t* row = mask->rows[y];
      if (row[0] == kSkin && row[1] != kSkin) row[0] = 0;
      if (row[w - 1] == kSkin && row[w - 2] != kSkin) row[w - 1] = 0;
    }
    if (h >= 2) {
      for (int32_t x = 0; x < w; ++x)
        if (mask->rows[0][x] == kSkin && mask->rows[1][x] != kSkin) mask->rows[0][x] = 0;
      for (int32_t x = 0; x < w; ++x)
        if (mask->rows[h - 1][x] == kSkin && mask->rows[h - 2][x] != kSkin) mask->rows[h - 1][x] = 0;
    }
  }
  MemFree(mgr, remove);
  MemFree(mgr, comps);
  Dermisk_FreePlane(mgr, &wide);
  Dermisk_FreePlane(mgr, &labels);
  return rc;
}
