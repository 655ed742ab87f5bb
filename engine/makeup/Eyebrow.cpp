// The eyebrow effect.
#include "engine/makeup/Eyebrow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/makeup/BlendKernels.h"
#include "engine/makeup/EyeMask.h"
#include "engine/makeup/HiddenPoints.h"
#include "engine/makeup/LayerWarp.h"
#include "engine/makeup/MaskFilter.h"

namespace {

// The outline's brow points: brow A 19-28, brow B 29-38.
constexpr int32_t kBrowAFirst = 19, kBrowBFirst = 29, kBrowOutlinePoints = 10;

constexpr int32_t kBrowPoints = 3;
constexpr int32_t kSmoothLimit = 200;  // maps of a box this wide or high are not smoothed
constexpr int32_t kSmoothWindow = 3;
constexpr int32_t kBlurWindow = 5;
constexpr int32_t kInsideBrow = 200;  // fitted mask bytes above this hold the new brow
constexpr int32_t kPercent = 100;
constexpr int32_t kSeatMinGap = 6;     // brows nearer the eye than this are taken as they are
constexpr int32_t kSeatSamples = 24;   // points along the brow curve
constexpr int64_t kSeatFix = 1024;     // curve parameter scale
constexpr int32_t kSeatPenalty = 256;  // cost of a shift as long as the brow-to-eye distance, luma x 16

int32_t Clamp255(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

int64_t Dist2(KVX_Point p, int32_t x, int32_t y) {
  const int64_t dx = p.x - x, dy = p.y - y;
  return dx * dx + dy * dy;
}

// The best of C[k] and up to two points on either side, ties keeping the earlier candidate.
void LocalSearch(const KFM_PointList& c, int32_t k, int32_t x, int32_t y, int32_t* best, int64_t* dist) {
  // Starting from the seed k, the earlier points are tried before the later ones and a candidate
  // must be strictly nearer to win, so the seed survives a tie. The result is the nearest of at
  // most five points, not of the whole curve, so it depends on a good seed.
  int32_t b = k;
  int64_t d = Dist2(c.points[k], x, y);
  for (int32_t i = k - 1; i >= 0 && i >= k - 2; --i) {
    const int64_t t = Dist2(c.points[i], x, y);
    if (t < d) d = t, b = i;
  }
  for (int32_t i = k + 1; i < c.count && i <= k + 2; ++i) {
    const int64_t t = Dist2(c.points[i], x, y);
    if (t < d) d = t, b = i;
  }
  *best = b;
  *dist = d;
}

int32_t StoreDistance(int64_t d) {
  // Squared distances are worked out in 64 bits but stored in 32-bit maps; a value too large is
  // held at INT32_MAX, since a wrapped negative one would look like the nearest cell of all.
  return static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX));
}

// Curve, maps and threshold of one brow.
struct Brow {
  // The curve and both maps are owned here and have no destructor, so Free must be called by hand.
  // KFM_ApplyEyebrows does this for both brows after its loop, also when BuildBrow stopped half
  // way.
  KFM_PointList curve{};
  KVX_Rect box{};
  int32_t* distance = nullptr;
  int32_t* index = nullptr;
  int32_t threshold = 0;
  void Free(MemMgr* mgr) {
    KFM_VectorFree(mgr, &curve);
    MemFree(mgr, distance);
    MemFree(mgr, index);
    distance = index = nullptr;
  }
};

int32_t AllocMaps(MemMgr* mgr, int64_t cells, int32_t** distance, int32_t** index) {
  *distance = static_cast<int32_t*>(KFM_Alloc(mgr, cells * 4));
  *index = static_cast<int32_t*>(KFM_Alloc(mgr, cells * 4));
  // When one of the two allocations fails the other pointer stays set, and the caller's normal
  // clean-up has to release it.
  return *distance && *index ? KFM_OK : KFM_ERR_MEMORY;
}

// Uses the image's size but not its pixels, so both brows can be prepared before either is
// painted. On an error, whatever was already allocated stays in b for Brow::Free.
int32_t BuildBrow(MemMgr* mgr, const KFM_Image* im, const KVX_Point* points, KVX_Point lid, Brow* b) {
  int32_t rc = KFM_FitBrowCurve(mgr, points, kBrowPoints, &b->curve);
  if (rc != KFM_OK) return rc;
  if (b->curve.count < 1) return KFM_ERR_POINTS;
  KVX_Point ref;
  b->box = KFM_BrowBox(points, lid, im->width, im->height, &ref);
  // The box is inclusive on all four sides, hence the + 1. Cutting it to the image can leave it
  // empty when the brow lies outside the photo.
  const int32_t w = b->box.right - b->box.left + 1, h = b->box.bottom - b->box.top + 1;
  if (w <= 0 || h <= 0) return KFM_ERR_POINTS;
  rc = AllocMaps(mgr, int64_t{w} * h, &b->distance, &b->index);
  if (rc != KFM_OK) return rc;
  KFM_NearestCurvePointMap(b->curve, b->box.top, b->box.bottom, b->box.left, b->box.right, b->distance,
                           b->index);
  if (w - 1 < kSmoothLimit && h - 1 < kSmoothLimit) {
    // Smoothing evens out jumps between neighbouring cells, in the index as well as the distance.
    // It has to follow the finished map, because the map's search takes its seeds from the raw
    // neighbouring indexes.
    rc = KFM_BoxSmooth3x3(mgr, b->index, w, h, kSmoothWindow);
    if (rc == KFM_OK) rc = KFM_BoxSmooth3x3(mgr, b->distance, w, h, kSmoothWindow);
    if (rc != KFM_OK) return rc;
  }
  // The reference point may lie outside the box (a brow near the image edge): its nearest cell.
  const int32_t col = std::clamp(ref.x - b->box.left, 0, w - 1),
                row = std::clamp(ref.y - b->box.top, 0, h - 1);
  // Read after the smoothing, so the threshold comes from the same values that ForEachWarped later
  // compares with it. It is a squared distance, like the map.
  b->threshold = b->distance[int64_t{row} * w + col];
  return KFM_OK;
}

// Third anchor off the end-point line, each half rounded toward zero term by term.
KVX_Point OffLine(KVX_Point p1, KVX_Point p3) {
  // The midpoint of the two ends plus a perpendicular of half their distance. For p1 = (10, 20)
  // and p3 = (31, 20) this gives x = 41 / 2 - 0 = 20 and y = 40 / 2 + (-21) / 2 = 10. Using the
  // same construction on the template and on the brow makes the affine map between them a turn
  // with even scaling, apart from rounding.
  return {(p3.x + p1.x) / 2 - (p1.y - p3.y) / 2, (p3.y + p1.y) / 2 + (p1.x - p3.x) / 2};
}

// Source window: a copy of the photo around the brow box, so that reads never see written pixels.
struct Window {
  KFM_Image img{};
  // Image positions, with x1 and y1 exclusive. The copy's own pixel (0, 0) is image pixel (x0,
  // y0), so x0 and y0 have to be taken off before img is read.
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Holds(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct Sample {
  // The upper left whole pixel of the source and the offset from it in 1/256 pixel. The offset
  // leaves 0..255 when the whole pixel had to be clamped into the window.
  int32_t xi, yi, fx, fy;
};

// The bilinear mix: the right-hand neighbour takes the horizontal fraction, the lower one the vertical;
// a clamped source position extrapolates, and the result is kept to a byte.
int32_t Mix(int32_t a, int32_t b, int32_t c, int32_t e, const Sample& s) {
  const int64_t fx = s.fx, fy = s.fy;
  // The four weights add up to 65536, which the shift by 16 removes. With a = 100, b = 200, fx =
  // 64 and fy = 0 the sum is 100 * 192 * 256 + 200 * 64 * 256 = 8192000, giving 125. The 64-bit
  // type is needed for the large offsets of clamped samples.
  const int64_t v = a * (256 - fx) * (256 - fy) + b * fx * (256 - fy) + c * (256 - fx) * fy + e * fx * fy;
  return Clamp255(v >> 16);
}

struct WarpParams {
  // Borrowed pointers, valid for the length of one KFM_RenderBrow call. The threshold is in
  // squared pixels, and the intensity must be above 0 because the warp divides by it.
  const KFM_BrowMaps* maps;
  const KFM_PointList* curve;
  const KVX_Mask* fitted;
  int32_t threshold, intensity;
};

uint8_t FittedAt(const KVX_Mask* m, int32_t x, int32_t y) {
  // Right and bottom are exclusive, and the mask's first column and first row read as 0 too. A
  // missing mask makes every pixel count as outside the new brow.
  if (!m || !m->data || x <= m->left || x >= m->right || y <= m->top || y >= m->bottom) return 0;
  return m->data[int64_t{y - m->top} * m->pitch + (x - m->left)];
}

// Walks the box's pixels within the threshold and calls write(x, y, sample, feather) for each; feather
// is 256 away from the box edges.
template <typename Write>
void ForEachWarped(const WarpParams& p, const Window& win, const KFM_Image* im, Write write) {
  const KVX_Rect& box = p.maps->box;
  // Here the box's right and bottom are exclusive, while the maps were built inclusive; a map row
  // is therefore one cell longer than w, and mw is the stride to use.
  const int32_t w = box.right - box.left, h = box.bottom - box.top, mw = w + 1;
  // The bilinear mix reads a 2 x 2 block, so the window needs two columns and two rows. This also
  // keeps the lower clamp bound further down from passing the upper one.
  if (win.x1 - 2 < win.x0 || win.y1 - 2 < win.y0) return;
  // The divisor g * g outgrows the intensity quickly: intensity 100 gives g = 26 and g * g = 676.
  const int64_t a = p.threshold, in = p.intensity, g = (p.intensity >> 2) + 1;
  const int32_t fw = w >> 3, fh = h >> 3;
  for (int32_t y = std::max(box.top, 0); y < box.bottom && y < im->height; ++y)
    for (int32_t x = std::max(box.left, 0); x < box.right && x < im->width; ++x) {
      // The old pixel is read back from the window for the feathering, so a pixel the window
      // doesn't cover has to be left alone.
      if (!win.Holds(x, y)) continue;
      const int64_t cell = int64_t{y - box.top} * mw + (x - box.left);
      const int64_t d = p.maps->distance[cell];
      if (d > a) continue;
      const int32_t k = std::clamp(p.maps->index[cell], 0, p.curve->count - 1);
      const KVX_Point c = p.curve->points[k];
      // The damping f decides how hard the old brow is pushed away, a larger f meaning less. With
      // a = 400, d = 100 and intensity 100, a pixel inside the new brow gets f = 200 and one
      // outside gets f = 29, so skin is pulled in mostly where no new hair will cover it.
      const int64_t f = FittedAt(p.fitted, x, y) > kInsideBrow ? 200 * d / in : 200 * d / (g * g);
      // The strength falls from nearly 256 on the curve to 0 at the threshold, so the warp ends
      // without a step. For the same numbers wt is 153 and s is 91 inside the new brow, 232 and
      // 210 outside. As d never exceeds a here, the divisor is at least 1.
      const int64_t wt = 256 * (a - d) / (f + a - d + 1), s = (wt * wt) >> 8;
      // The source lies on the far side of the pixel from its curve point. For x = 50, c.x = 40
      // and s = 128, sx = 12800 + 1280 = 14080, which is column 55, farther from the brow line
      // than 50.
      const int64_t sx = 256 * int64_t{x} - (c.x - x) * s, sy = 256 * int64_t{y} - (c.y - y) * s;
      // The upper bound is two below the exclusive end because the mix also reads column xi + 1
      // and row yi + 1.
      const int64_t xi = std::clamp<int64_t>(sx >> 8, win.x0, win.x1 - 2),
                    yi = std::clamp<int64_t>(sy >> 8, win.y0, win.y1 - 2);
      const Sample smp{
          static_cast<int32_t>(xi), static_cast<int32_t>(yi),
          static_cast<int32_t>(std::clamp<int64_t>(sx - 256 * xi, -INT32_MAX / 512, INT32_MAX / 512)),
          static_cast<int32_t>(std::clamp<int64_t>(sy - 256 * yi, -INT32_MAX / 512, INT32_MAX / 512))};
      int32_t feather = 256;
      // Boxes under 8 pixels wide or high have an empty border and are not feathered; this also
      // avoids the division by zero below.
      if (fw > 0 && fh > 0) {
        const int32_t ex = std::min(x - box.left, box.right - x), ey = std::min(y - box.top, box.bottom - y);
        if (ex <= fw || ey <= fh) {
          const int64_t qy = 256 * int64_t{ey} / fh, qx = 256 * int64_t{ex} / fw;
          // Squared, so the change eases in from the edge. With w = 80 the border is 10 wide, and
          // 5 pixels in gives qx = 128 and a feather of 64, a quarter of the new value. At exactly
          // 10 it reaches 256 and joins the interior without a jump.
          feather = static_cast<int32_t>(std::min(qy * qy, qx * qx) >> 8);
        }
      }
      write(x, y, smp, feather);
    }
}

int32_t Feather(int32_t now, int32_t old, int32_t f) {
  return (now * f + old * (256 - f)) >> 8;
}

void EraseWarpGeneric(KFM_Image* im, const Window& win, const WarpParams& p) {
  // Takes image positions and reads the untouched copy, so the scan order of the pixels has no
  // effect on the result.
  auto px = [&](int32_t x, int32_t y) { return KFM_GetPixel(&win.img, x - win.x0, y - win.y0); };
  ForEachWarped(p, win, im, [&](int32_t x, int32_t y, const Sample& s, int32_t f) {
    const uint32_t a = px(s.xi, s.yi), b = px(s.xi + 1, s.yi), c = px(s.xi, s.yi + 1),
                   e = px(s.xi + 1, s.yi + 1);
    int32_t out[3];
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t sh = 16 - 8 * k;
      out[k] = Mix(int32_t(a >> sh) & 0xFF, int32_t(b >> sh) & 0xFF, int32_t(c >> sh) & 0xFF,
                   int32_t(e >> sh) & 0xFF, s);
    }
    // The test uses the value before feathering, and a darker result leaves the whole pixel as it
    // was. This keeps the warp from dragging dark hair into the skin.
    if (out[0] < KFM_GetLuma(im, x, y)) return;
    if (f < 256) {
      const uint32_t old = px(x, y);
      for (int32_t k = 0; k < 3; ++k) out[k] = Feather(out[k], int32_t(old >> (16 - 8 * k)) & 0xFF, f);
    }
    KFM_SetPixel(im, x, y, uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | uint32_t(out[2]));
  });
}

void EraseWarpYuyv(KFM_Image* im, const Window& win, const WarpParams& p) {
  const uint8_t* wp = win.img.plane[0];
  const int32_t wpitch = win.img.pitch[0];
  // Window bytes by image position; the window starts at an even column, so parities agree.
  auto luma = [&](int32_t x, int32_t y) { return wp[int64_t{y - win.y0} * wpitch + 2 * (x - win.x0)]; };
  auto chroma = [&](int32_t x, int32_t y, int32_t k) {
    // Four bytes hold two pixels, with luma at offsets 0 and 2 and the shared chroma at 1 and 3.
    // Both pixels of a pair thus find the same chroma byte, and k picks which of the two.
    return wp[int64_t{y - win.y0} * wpitch + 4 * ((x - win.x0) / 2) + 1 + 2 * k];
  };
  ForEachWarped(p, win, im, [&](int32_t x, int32_t y, const Sample& s, int32_t f) {
    uint8_t* row = im->plane[0] + int64_t{y} * im->pitch[0];
    int32_t yl =
        Mix(luma(s.xi, s.yi), luma(s.xi + 1, s.yi), luma(s.xi, s.yi + 1), luma(s.xi + 1, s.yi + 1), s);
    if (yl < row[2 * x]) return;
    if (f < 256) yl = Feather(yl, luma(x, y), f);
    row[2 * x] = static_cast<uint8_t>(yl);
    // The pair's chroma is written from its even pixel. When that pixel fails the brightness test
    // above, the chroma stays as it was even if the odd pixel's luma is changed.
    if (x % 2) return;
    for (int32_t k = 0; k < 2; ++k) {
      int32_t v = Mix(chroma(s.xi, s.yi, k), chroma(s.xi + 1, s.yi, k), chroma(s.xi, s.yi + 1, k),
                      chroma(s.xi + 1, s.yi + 1, k), s);
      if (f < 256) v = Feather(v, chroma(x, y, k), f);
      row[4 * (x / 2) + 1 + 2 * k] = static_cast<uint8_t>(v);
    }
  });
}

}  // namespace

// Searching the full curve for every cell would cost cells times curve points. Neighbouring cells
// have nearly the same nearest point, so just the first cell does the full search and the others
// look at no more than five points.
int32_t KFM_NearestCurvePointMap(const KFM_PointList& c, int32_t top, int32_t bottom, int32_t left,
                                 int32_t right, int32_t* distance, int32_t* index) {
  const int32_t w = right - left + 1, h = bottom - top + 1;
  // An empty range or curve counts as success and leaves both maps unwritten, so BuildBrow and
  // KFM_FitBrowModel check the curve's count beforehand.
  if (w <= 0 || h <= 0 || c.count < 1) return KFM_OK;
  auto at = [&](int32_t i, int32_t j) { return int64_t{i} * w + j; };
  // The first cell searches the whole curve.
  int32_t best = 0;
  int64_t bd = Dist2(c.points[0], left, top);
  for (int32_t i = 1; i < c.count; ++i) {
    const int64_t t = Dist2(c.points[i], left, top);
    if (t < bd) bd = t, best = i;
  }
  distance[0] = StoreDistance(bd);
  index[0] = best;
  int64_t d;
  for (int32_t j = 1; j < w; ++j) {
    // The first row has no row above it, so the seed is the left neighbour.
    LocalSearch(c, index[j - 1], left + j, top, &best, &d);
    distance[j] = StoreDistance(d), index[j] = best;
  }
  for (int32_t i = 1; i < h; ++i) {
    // The first column likewise is seeded from the cell above.
    LocalSearch(c, index[at(i - 1, 0)], left, top + i, &best, &d);
    distance[at(i, 0)] = StoreDistance(d), index[at(i, 0)] = best;
  }
  for (int32_t i = 1; i < h; ++i)
    for (int32_t j = 1; j < w; ++j) {
      const int64_t l = at(i, j - 1), u = at(i - 1, j);
      // The seed comes from whichever finished neighbour lies nearer to its own curve point, the
      // upper one on a tie. Both must already be filled, which fixes the scan to left to right and
      // top to bottom.
      const int32_t start = distance[l] < distance[u] ? index[l] : index[u];
      LocalSearch(c, start, left + j, top + i, &best, &d);
      distance[at(i, j)] = StoreDistance(d), index[at(i, j)] = best;
    }
  return KFM_OK;
}

int32_t KFM_BoxSmooth3x3(MemMgr* mgr, int32_t* map, int32_t w, int32_t h, int32_t window) {
  if (window != kSmoothWindow || w <= 0 || h <= 0) return KFM_OK;
  // 64-bit sums: the window differences are those of a wrapping 32-bit table, without the overflow.
  auto* s = static_cast<int64_t*>(KFM_Alloc(mgr, int64_t{w} * h * 8));
  if (!s) return KFM_ERR_MEMORY;
  auto at = [&](int32_t y, int32_t x) { return int64_t{y} * w + x; };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int64_t v = map[at(y, x)];
      if (x > 0) v += s[at(y, x - 1)];
      if (y > 0) v += s[at(y - 1, x)];
      if (x > 0 && y > 0) v -= s[at(y - 1, x - 1)];
      s[at(y, x)] = v;
    }
  // The sum over y - 1..y + 1 is the difference of the table at y + 1 and y - 2, so y has to run
  // from 2 to h - 2. Rows 0, 1 and h - 1, and the same columns, keep their values.
  for (int32_t y = 2; y <= h - 2; ++y)
    for (int32_t x = 2; x <= w - 2; ++x)
      map[at(y, x)] = static_cast<int32_t>(
          (s[at(y + 1, x + 1)] - s[at(y + 1, x - 2)] - s[at(y - 2, x + 1)] + s[at(y - 2, x - 2)]) / 9);
  MemFree(mgr, s);
  return KFM_OK;
}

KVX_Rect KFM_BrowBox(const KVX_Point* b, KVX_Point lid, int32_t width, int32_t height, KVX_Point* ref) {
  const KVX_Point m = b[1];
  // Five eighths of the way from the brow's middle point to the eyelid. With the lid at y = 140
  // and the middle at y = 100, p.y = (22400 + 9600) >> 8 = 125.
  const KVX_Point p{(160 * lid.x + 96 * m.x) >> 8, (160 * lid.y + 96 * m.y) >> 8};
  // The mirror image of p across the middle point, so the box reaches as far above the brow as
  // below it: y = 75 for the same numbers.
  const KVX_Point q{2 * m.x - p.x, 2 * m.y - p.y};
  const KVX_Point all[5] = {p, q, b[0], m, b[2]};
  int32_t x0 = all[0].x, x1 = all[0].x, y0 = all[0].y, y1 = all[0].y;
  for (const KVX_Point& t : all)
    x0 = std::min(x0, t.x), x1 = std::max(x1, t.x), y0 = std::min(y0, t.y), y1 = std::max(y1, t.y);
  // An eighth of the extent is added on each side. A height of 75..125 gets a margin of 6 and
  // becomes 69..131 before the cut to the image.
  const int32_t dx = (x1 - x0) >> 3, dy = (y1 - y0) >> 3;
  if (ref) *ref = p;
  return {std::max(x0 - dx, 0), std::max(y0 - dy, 0), std::min(x1 + dx, width - 1),
          std::min(y1 + dy, height - 1)};
}

int32_t KFM_LoadBrowModel(MemMgr* mgr, KVX_Mask* out, KVX_Point* points, const KFM_ModelSlot* slot) {
  // The checks and the allocation come before anything is written, so out and points are unchanged
  // on an error.
  if (!slot || slot->image.format == KFM_FMT_NONE) return KFM_ERR_NO_MODEL;
  if (slot->pointCount != kBrowPoints || !slot->points) return KFM_ERR_POINTS;
  const KFM_Image& m = slot->image;
  if (m.format != KFM_FMT_GREY1 || !m.plane[0] || m.width <= 0 || m.height <= 0 || m.pitch[0] < m.width ||
      m.width > KFM_MAX_IMAGE_SIDE || m.height > KFM_MAX_IMAGE_SIDE)
    return KFM_ERR_TEMPLATE_FORMAT;
  // Rows are packed without padding. The buffer passes to the caller through out, and
  // KFM_ApplyEyebrows releases it.
  auto* px = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{m.width} * m.height));
  if (!px) return KFM_ERR_MEMORY;
  for (int32_t y = 0; y < m.height; ++y) {
    const uint8_t* s = m.plane[0] + int64_t{y} * m.pitch[0];
    uint8_t* d = px + int64_t{y} * m.width;
    // Dark hair in the template becomes a high mask value: grey 0 turns into 255, full cover, and
    // white into 0.
    for (int32_t x = 0; x < m.width; ++x) d[x] = static_cast<uint8_t>(255 - s[x]);
  }
  std::memcpy(points, slot->points, sizeof(KVX_Point) * kBrowPoints);
  *out = {px, m.width, 0, 0, m.width, m.height};
  return KFM_OK;
}

int32_t KFM_FitBrowModel(MemMgr* mgr, const KVX_Mask* model, const KVX_Point* mp, const KVX_Point* brow,
                         const KVX_Rect& bounds, KVX_Mask* out) {
  // The end points alone decide position, size and angle; the middle point is left out, and the
  // difference in arch is dealt with by the bending below.
  const KVX_Point pm = OffLine(mp[0], mp[2]), bm = OffLine(brow[0], brow[2]);
  const KVX_Point src[3] = {mp[0], mp[2], pm}, dst[3] = {brow[0], brow[2], bm};
  KVX_Mask laid{};
  int32_t rc = KFM_WarpMaskLayer(mgr, model, src, dst, &laid, KFM_WARP_REDUCE_FIRST, 0, bounds);
  if (rc != KFM_OK) return rc;
  // Model-to-image map in 16.16 from the same anchor pairs.
  const float m[9] = {float(src[0].x),
                      float(src[1].x),
                      float(src[2].x),
                      float(src[0].y),
                      float(src[1].y),
                      float(src[2].y),
                      1.0f,
                      1.0f,
                      1.0f};
  float inv[9];
  // The columns of m are the source anchors with a 1 below them, so the target anchors times this
  // inverse give the 2 x 3 affine map.
  KFM_MatrixInvert(m, inv, 3);
  const float bxy[2][3] = {{float(dst[0].x), float(dst[1].x), float(dst[2].x)},
                           {float(dst[0].y), float(dst[1].y), float(dst[2].y)}};
  int64_t a[2][3];
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 0; j < 3; ++j) {
      float v = 0.0f;
      for (int32_t k = 0; k < 3; ++k) v = v + bxy[i][k] * inv[k * 3 + j];
      // The clamp comes before the cast because a nearly singular anchor matrix can give values
      // that do not fit an integer.
      a[i][j] = static_cast<int64_t>(std::clamp(v * 65536.0f, -1.0e15f, 1.0e15f));
    }
  const KVX_Point tp2{
      static_cast<int32_t>(std::clamp<int64_t>((a[0][0] * mp[1].x + a[0][1] * mp[1].y + a[0][2]) >> 16,
                                               -KFM_MAX_COORD, KFM_MAX_COORD)),
      static_cast<int32_t>(std::clamp<int64_t>((a[1][0] * mp[1].x + a[1][1] * mp[1].y + a[1][2]) >> 16,
                                               -KFM_MAX_COORD, KFM_MAX_COORD))};
  // The template's own brow line after laying: same ends as the real brow, but with the middle
  // point where the affine map puts it. The gap between this curve and the brow's is what the
  // bending closes.
  const KVX_Point tpts[3] = {brow[0], tp2, brow[2]};
  KFM_PointList ct{}, cb{};
  int32_t* dist = nullptr;
  int32_t* idx = nullptr;
  rc = KFM_FitBrowCurve(mgr, tpts, kBrowPoints, &ct);
  if (rc == KFM_OK) rc = KFM_FitBrowCurve(mgr, brow, kBrowPoints, &cb);
  if (rc == KFM_OK && (ct.count < 1 || cb.count < 1)) rc = KFM_ERR_POINTS;
  if (rc == KFM_OK) {
    const int32_t nt = ct.count, nb = cb.count;
    int32_t ex = 0, ey = 0;
    for (int32_t i = 0; i < nb; ++i) {
      // Points are paired by their share of the curve's length in points, as the two counts can
      // differ. With nt = 101 and nb = 51, i = 25 goes with j = 25 * 100 / 50 = 50.
      const int32_t j = nb > 1 ? static_cast<int32_t>(int64_t{i} * (nt - 1) / (nb - 1)) : 0;
      ex = std::max(ex, std::abs(cb.points[i].x - ct.points[j].x));
      ey = std::max(ey, std::abs(cb.points[i].y - ct.points[j].y));
    }
    // Room for the farthest shift in each direction, so that bent pixels aren't cut off. Left and
    // top stop at the image's edge, right and bottom do not.
    const KVX_Rect r{std::max(laid.left - ex, 0), std::max(laid.top - ey, 0), laid.right + ex,
                     laid.bottom + ey};
    rc = KFM_MaskAlloc(mgr, out, r);
    if (rc == KFM_OK) {
      KFM_MaskFill(out, 0);
      const int32_t w = r.right - r.left, h = r.bottom - r.top;
      rc = AllocMaps(mgr, int64_t{w} * h, &dist, &idx);
      if (rc == KFM_OK) {
        // The mask rectangle is exclusive at right and bottom while the map function takes
        // inclusive limits, hence the - 1.
        KFM_NearestCurvePointMap(ct, r.top, r.bottom - 1, r.left, r.right - 1, dist, idx);
        if (out->pitch < kSmoothLimit && h < kSmoothLimit) {
          rc = KFM_BoxSmooth3x3(mgr, idx, w, h, kSmoothWindow);
          if (rc == KFM_OK) rc = KFM_BoxSmooth3x3(mgr, dist, w, h, kSmoothWindow);
        }
      }
      if (rc == KFM_OK) {
        const int32_t lw = laid.right - laid.left, lh = laid.bottom - laid.top;
        for (int32_t y = r.top; y < r.bottom; ++y)
          for (int32_t x = r.left; x < r.right; ++x) {
            // Works backwards from the output pixel: k is the nearest point on the template's
            // curve and j its partner on the brow's.
            const int32_t k = std::clamp(idx[int64_t{y - r.top} * w + (x - r.left)], 0, nt - 1);
            const int32_t j = nt > 1 ? static_cast<int32_t>(int64_t{nb - 1} * k / (nt - 1)) : 0;
            const int32_t sx = x - laid.left + ct.points[k].x - cb.points[j].x,
                          sy = y - laid.top + ct.points[k].y - cb.points[j].y;
            // The source is shifted by the difference of the two points. If the template's curve
            // is at y = 60 where the brow's is at 55, an output row reads the laid mask 5 rows
            // lower, which moves the hair up. Sources outside the laid mask leave the 0 from the
            // fill.
            if (sx >= 0 && sx < lw && sy >= 0 && sy < lh)
              out->data[int64_t{y - r.top} * out->pitch + (x - r.left)] =
                  laid.data[int64_t{sy} * laid.pitch + sx];
          }
        // Adjacent pixels can choose different curve points and so take different shifts; the blur
        // softens the steps this leaves.
        rc = KFM_BlurMask(mgr, out->data, out->pitch, KFM_SAMPLE_U8, out->data, out->pitch, KFM_SAMPLE_U8,
                          static_cast<uint32_t>(w), static_cast<uint32_t>(h), kBlurWindow);
      }
      // On failure out is released here, while the temporary curves, maps and laid mask below go
      // on either outcome.
      if (rc != KFM_OK) KFM_MaskFree(mgr, out);
    }
  }
  MemFree(mgr, dist);
  MemFree(mgr, idx);
  KFM_VectorFree(mgr, &ct);
  KFM_VectorFree(mgr, &cb);
  KFM_MaskFree(mgr, &laid);
  return rc;
}

int32_t KFM_RenderBrow(MemMgr* mgr, KFM_Image* im, const KFM_BrowMaps& maps, const KFM_PointList& curve,
                       const KVX_Mask* fitted, int32_t threshold, int32_t intensity, int32_t level,
                       uint32_t colour) {
  // No erasing at all, just the colour. This branch also protects the warp from dividing by zero.
  if (intensity <= 0) {
    KFM_BlendColorByMask(im, fitted, colour, level, KFM_BLEND_MULTIPLY);
    return KFM_OK;
  }
  const KVX_Rect& b = maps.box;
  const int32_t w = b.right - b.left, h = b.bottom - b.top;
  Window win;
  // The window is the box grown by half its size on each side, with its start made even to match
  // the YUYV pixel pairs. For b.left = 101 and w = 60 it starts at 72.
  win.x0 = std::max((b.left - w / 2 + 1) & ~1, 0);
  win.x1 = std::min((b.right + w / 2 + 1) & ~1, im->width - 1);
  win.y0 = std::max((b.top - h / 2 + 1) & ~1, 0);
  win.y1 = std::min((b.bottom + h / 2 + 1) & ~1, im->height - 1);
  // An empty window skips the warp, but the colour below is still blended in.
  if (win.x1 > win.x0 && win.y1 > win.y0) {
    int32_t rc = KFM_CreateImage(mgr, &win.img, im->format, win.x1 - win.x0, win.y1 - win.y0);
    if (rc == KFM_OK)
      rc = KFM_CopyImageRect(im, win.x0, win.y0, &win.img, 0, 0, win.x1 - win.x0, win.y1 - win.y0);
    if (rc != KFM_OK) {
      KFM_FreeImage(mgr, &win.img);
      return rc;
    }
    const WarpParams p{&maps, &curve, fitted, threshold, intensity};
    if (im->format == KFM_FMT_YUYV)
      EraseWarpYuyv(im, win, p);
    else
      EraseWarpGeneric(im, win, p);
    KFM_FreeImage(mgr, &win.img);
  }
  // The colour must come after the warp. The other way round, the warp would replace freshly
  // darkened pixels with brighter skin.
  if (level != 0) KFM_BlendColorByMask(im, fitted, colour, level, KFM_BLEND_MULTIPLY);
  return KFM_OK;
}

int32_t KFM_ApplyEyebrows(MemMgr* mgr, KFM_Image* im, const KVX_Point* browA, const KVX_Point* browB,
                          const KVX_Point* eyeA, const KVX_Point* eyeB, const KFM_ModelSlot* slot,
                          uint32_t colour, int32_t intensity, int32_t thickness, const KVX_Point* outline,
                          const uint8_t* seen) {
  KVX_Mask model{};
  KVX_Point mp[kBrowPoints];
  int32_t rc = KFM_LoadBrowModel(mgr, &model, mp, slot);
  if (rc != KFM_OK) return rc;
  Brow brows[2];
  // Both brows are prepared before the loop paints, so an error here leaves the photo unchanged.
  // An error at the second brow inside the loop comes after the first has been handled.
  rc = BuildBrow(mgr, im, browA, eyeA[1], &brows[0]);
  if (rc == KFM_OK) rc = BuildBrow(mgr, im, browB, eyeB[1], &brows[1]);
  // The thickness is a 0..100 level like the others; the blend takes 0..256.
  const int32_t level = static_cast<int32_t>(int64_t{thickness} * KFM_FULL_LEVEL / kPercent);
  const KVX_Point* points[2] = {browA, browB};
  for (int32_t i = 0; i < 2 && rc == KFM_OK; ++i) {
    if (i == 1) {
      // Mirror the model for brow B: rows reversed, points relabelled in reverse order.
      for (int32_t y = 0; y < model.bottom; ++y)
        std::reverse(model.data + int64_t{y} * model.pitch,
                     model.data + int64_t{y} * model.pitch + model.right);
      const int32_t wm = model.right;
      // A copy is needed because the points are overwritten in reversed order. For a model 100
      // wide, x = 10, 50, 90 become 9, 49, 89, still running from first to last.
      const KVX_Point old[3] = {mp[0], mp[1], mp[2]};
      mp[0] = {wm - 1 - old[2].x, old[2].y};
      mp[1] = {wm - 1 - old[1].x, old[1].y};
      mp[2] = {wm - 1 - old[0].x, old[0].y};
    }
    // A brow the photo shows covered (hair, a hand) is left out where it is covered, and not pushed
    // back at all; one covered over half its points is left out whole.
    const int32_t first = i == 0 ? kBrowAFirst : kBrowBFirst, last = first + kBrowOutlinePoints - 1;
    int32_t covered = 0;
    // Without both the outline and the seen flags nothing counts as covered.
    for (int32_t k = first; seen && outline && k <= last; ++k) covered += seen[k] ? 0 : 1;
    // Exactly half is not enough: 5 covered points of 10 keep the brow, 6 drop it. Skipping is not
    // an error, so rc stays KFM_OK.
    if (2 * covered > kBrowOutlinePoints) continue;
    KVX_Mask fitted{};
    rc = KFM_FitBrowModel(mgr, &model, mp, points[i], {0, 0, im->width, im->height}, &fitted);
    if (rc == KFM_OK && covered > 0) KFM_ClearHiddenCells(&fitted, outline, seen, first, last);
    if (rc == KFM_OK) {
      const KFM_BrowMaps maps{brows[i].distance, brows[i].index, brows[i].box};
      // Any covered point turns the intensity to 0, which makes KFM_RenderBrow blend without
      // warping; otherwise the warp would smear the hair or hand lying over the brow.
      rc = KFM_RenderBrow(mgr, im, maps, brows[i].curve, &fitted, brows[i].threshold,
                          covered > 0 ? 0 : intensity, level, colour);
    }
    KFM_MaskFree(mgr, &fitted);
  }
  brows[0].Free(mgr);
  brows[1].Free(mgr);
  MemFree(mgr, model.data);
  return rc;
}

int32_t KFM_SeatBrow(const KFM_Image* im, const KVX_Point* brow, KVX_Point eyeTop, KVX_Point* out) {
  // Copied first, so the early return below still hands back usable points.
  for (int32_t i = 0; i < kBrowPoints; ++i) out[i] = brow[i];
  const int32_t gap = eyeTop.y - brow[1].y;
  if (!im || gap < kSeatMinGap || !KFM_HasPixelAccess(im->format)) return 0;
  // The band is a quarter of the brow-to-eye distance high; each row of shift costs a sixteenth of a
  // luma step times the distance over the shift.
  const int32_t band = std::max(gap / 4, 2);
  // Luma along the brow curve (through its three points) moved down by dy, over rows from..to of
  // the curve's normal band, as a sum and a count.
  auto mean16 = [&](int32_t dy, int32_t from, int32_t to) {
    int64_t sum = 0, n = 0;
    for (int32_t k = 0; k < kSeatSamples; ++k) {
      // The samples run from about a tenth to nine tenths of the curve (102 to 921 of 1024),
      // leaving out the brow's tips.
      const int64_t t = kSeatFix / 10 + int64_t{k} * (kSeatFix * 8 / 10) / (kSeatSamples - 1);
      const int64_t u = kSeatFix - t;
      auto at = [&](int32_t a, int32_t m, int32_t b) {
        // The parabola through the three points at parameter 0, one half and 1. At t = 512 the
        // outer terms vanish and the middle one gives exactly m.
        return static_cast<int32_t>(
            (int64_t{a} * u * (u - t) + int64_t{m} * 4 * t * u + int64_t{b} * t * (t - u)) /
            (kSeatFix * kSeatFix));
      };
      const int32_t x = at(brow[0].x, brow[1].x, brow[2].x), y = at(brow[0].y, brow[1].y, brow[2].y) + dy;
      if (x < 0 || x >= im->width) continue;
      for (int32_t r = from; r <= to; ++r) {
        if (y + r < 0 || y + r >= im->height) continue;
        sum += KFM_GetLuma(im, x, y + r), ++n;
      }
    }
    // The factor 16 keeps fractions of a luma level. As a mean can't be negative, -1 is free to
    // mean that no sample fell inside the image.
    return n > 0 ? static_cast<int32_t>(sum * 16 / n) : -1;
  };
  int32_t best = 0, bestScore = INT32_MIN;
  // From a third of the distance above the outline's brow down to where the band's lower edge meets
  // the eye's top (there the skin below it is the eye, which the score counts against).
  for (int32_t dy = -gap / 3; dy <= gap - band; ++dy) {
    const int32_t core = mean16(dy, -band / 2, band / 2), above = mean16(dy, -2 * band, -band),
                  below = mean16(dy, band, 2 * band);
    // A shift with one of its three strips wholly outside the image can't be compared and is
    // passed over. If this happens to every shift, best stays 0 and the brow isn't moved.
    if (core < 0 || above < 0 || below < 0) continue;
    // Contrast of the band against the strips around it, less the cost of the shift. Surroundings
    // at 150 and a core at 100 give 800; with gap = 40 a shift of 10 rows costs 64, as much as 4
    // luma levels.
    const int32_t score = (above + below) / 2 - core - kSeatPenalty * std::abs(dy) / gap;
    if (score > bestScore) bestScore = score, best = dy;
  }
  // The three points move by the same amount, so the brow keeps its shape and width.
  for (int32_t i = 0; i < kBrowPoints; ++i) out[i].y += best;
  return best;
}

int32_t KFM_Eyebrow(KFM_Engine* e, const KVX_Image* image) {
  if (!e || !image) return KFM_ERR_ARGUMENT;
  // Checked before the geometry, so with both settings off a missing face is not an error. With
  // one of them on, the effect runs as warp alone or colour alone.
  if (e->browLevel <= 0 && e->browThickness <= 0) return KFM_OK;
  if (!e->browsValid || !e->eyesValid) return KFM_ERR_NO_GEOMETRY;
  KFM_Image im;
  KFM_ImportImage(&im, image);
  KFM_ModelSlot slot{};
  if (e->browModel.image.format != KFM_FMT_NONE) slot = e->browModel;
  // The outline's brows may sit off the hair (above it, or beside a turned face): each brow is laid
  // where the photo shows the darkest band of its shape between the outline's brow and the eye.
  KVX_Point browA[kBrowPoints], browB[kBrowPoints];
  // Both brows are seated before anything is drawn, so the search sees the unpainted photo.
  KFM_SeatBrow(&im, e->browA, e->eyeA[1], browA);
  KFM_SeatBrow(&im, e->browB, e->eyeB[1], browB);
  // Without a full outline a null is passed, which switches off the test for covered brows
  // whatever the seen flags say.
  return KFM_ApplyEyebrows(e->mem, &im, browA, browB, e->eyeA, e->eyeB, &slot,
                           static_cast<uint32_t>(e->browColor), e->browLevel, e->browThickness,
                           e->outlineFull ? e->outline : nullptr, KFM_OutlineSeen(e));
}
