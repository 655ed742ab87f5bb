/*
 * Refines a reduced-scale 8-bit skin mask in place, where one mask pixel stands for s image pixels
 * on each axis. Face outlines of differing point counts are first brought to one fixed layout,
 * since the capping code reads points by fixed index. The other steps fade the mask away from the
 * mouth line, raise it where a colour histogram learnt from face skin scores well, and clear weak
 * islands. Callers pass points and face boxes in image pixels, and the functions divide by s
 * themselves. Working buffers come from the caller's MemMgr and are released before each return.
 */
#include "engine/skin/SkinMaskShape.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"

namespace {

// Position in mask pixels, kept apart from KVX_Point, which mostly carries image pixels here.
struct Pt {
  int32_t x, y;
};

// Integer division truncates toward zero, so with s = 4 a coordinate of -3 becomes 0 while -4
// becomes -1.
KVX_Point Div(KVX_Point p, int32_t s) {
  return KVX_Point{p.x / s, p.y / s};
}

// Flood of the 4-connected non-zero pixels from a seed into a visit map (255); returns the box.
KFS_Rect FloodRegion(MemMgr* mgr, const KFS_SkinMask* mask, int32_t sx, int32_t sy, uint8_t* visit) {
  const int32_t w = mask->width, h = mask->height;
  KFS_Rect box{w, h, 0, 0};
  const int64_t capacity = static_cast<int64_t>(w) * h;
  Pt* stack = static_cast<Pt*>(MemAlloc(mgr, static_cast<uint32_t>(capacity * sizeof(Pt))));
  if (!stack) return KFS_Rect{0, 0, 0, 0};
  int64_t n = 0;
  stack[n++] = Pt{sx, sy};
  while (n > 0) {
    const Pt p = stack[--n];
    const int64_t at = static_cast<int64_t>(p.y) * w + p.x;
    // Pixels are marked when popped, not when pushed, so one pixel can wait on the stack several
    // times. This test discards the later copies.
    if (visit[at] || !KFS_MaskRow(mask, p.y)[p.x]) continue;
    visit[at] = 255;
    box.left = std::min(box.left, p.x), box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x + 1), box.bottom = std::max(box.bottom, p.y + 1);
    // Up to four pushes follow, so without this test they could run past the end of the stack. The
    // current pixel stays marked either way.
    if (n + 4 > capacity) continue;
    const Pt next[4] = {{p.x, p.y + 1}, {p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}};
    for (const Pt& q : next) {
      if (q.x < 0 || q.y < 0 || q.x >= w || q.y >= h) continue;
      if (!visit[static_cast<int64_t>(q.y) * w + q.x] && KFS_MaskRow(mask, q.y)[q.x]) stack[n++] = q;
    }
  }
  MemFree(mgr, stack);
  if (box.right == 0) return KFS_Rect{0, 0, 0, 0};
  return box;
}

// Looks for a non-zero mask pixel near m, nearest rows first. Step k reads the rows m.y - k and
// m.y + k over the columns m.x - k to m.x + k, so the searched area widens above and below m.
// Returns false when nothing is found within w / 2 steps.
bool FindSeed(const KFS_SkinMask* mask, Pt m, Pt* seed) {
  const int32_t w = mask->width, h = mask->height;
  // A mask narrower than two pixels gives the loop no steps, so m itself is the seed if it lies
  // inside. Its value isn't tested here; the flood does that.
  if (w / 2 < 1) {
    *seed = m;
    return m.x >= 0 && m.y >= 0 && m.x < w && m.y < h;
  }
  for (int32_t k = 0; k < w / 2; ++k) {
    const int32_t x0 = std::max(m.x - k, 0), x1 = std::min(m.x + k, w - 1);
    for (int32_t x = x0; x <= x1; ++x) {
      const int32_t rows[2] = {m.y - k, m.y + k};
      for (int32_t r : rows) {
        if (r < 0 || r >= h) continue;
        if (KFS_MaskRow(mask, r)[x]) {
          *seed = Pt{x, r};
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

// Spreads 15 of the 16 points over the full layout by table and derives two nose points from the
// last one. Slots not written stay (0, 0).
void KFS_ExpandOutline16(const KVX_Point* p, KFS_WorkOutline* out) {
  KVX_Point src[16];
  // KFS_CompleteOutline passes out->point itself as p, so the input must be copied before the
  // memset wipes it.
  std::memcpy(src, p, sizeof(src));
  std::memset(out->point, 0, sizeof(out->point));
  static const int32_t kMap[15] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9};
  for (int32_t i = 0; i < 15; ++i) out->point[kMap[i]] = src[i];
  // The offset is an eighth of the vector from point 0 to point 7, so it follows the tilt of the
  // face. With those at (100, 200) and (180, 200) and point 15 at (140, 240), the nose points are
  // (130, 240) and (150, 240).
  const int32_t ex = (src[7].x - src[0].x) / 8, ey = (src[7].y - src[0].y) / 8;
  out->point[KFS_PT_NOSE_A] = KVX_Point{src[15].x - ex, src[15].y - ey};
  out->point[KFS_PT_NOSE_B] = KVX_Point{src[15].x + ex, src[15].y + ey};
  out->count = KVX_OUTLINE_POINTS;
}

// Builds the full layout from two outer eye points and two mouth points; the input is copied first
// because it may be the output array.
void KFS_ExpandOutline4(const KVX_Point* p, KFS_WorkOutline* out) {
  KVX_Point src[4];
  std::memcpy(src, p, sizeof(src));
  std::memset(out->point, 0, sizeof(out->point));
  out->point[KFS_PT_EYE1_A] = src[0];
  out->point[KFS_PT_EYE2_B] = src[1];
  out->point[KFS_PT_MOUTH_A] = src[2];
  out->point[KFS_PT_MOUTH_B] = src[3];
  // The missing end of each eye is set 2/7 of the way toward the other eye. With outer points at x
  // = 100 and x = 170, the eyes span 100 to 120 and 150 to 170.
  out->point[KFS_PT_EYE1_B] =
      KVX_Point{src[0].x + 2 * (src[1].x - src[0].x) / 7, src[0].y + 2 * (src[1].y - src[0].y) / 7};
  out->point[KFS_PT_EYE2_A] =
      KVX_Point{src[1].x + 2 * (src[0].x - src[1].x) / 7, src[1].y + 2 * (src[0].y - src[1].y) / 7};
  out->count = KVX_OUTLINE_POINTS;
}

// Converts the outline in place and leaves a full one untouched. A count other than 4, 16 or the
// full number gives an all-zero outline, whose lines KFS_MaskCapLine later skips because both ends
// coincide.
void KFS_CompleteOutline(KFS_WorkOutline* o) {
  if (o->count == KVX_OUTLINE_POINTS) return;
  if (o->count == 16) {
    KFS_ExpandOutline16(o->point, o);
  } else if (o->count == 4) {
    KFS_ExpandOutline4(o->point, o);
  } else {
    std::memset(o->point, 0, sizeof(o->point));
    o->count = KVX_OUTLINE_POINTS;
  }
}

// Fades the mask region around the mouth, starting at the line's first point and moving to one
// side of the line. The region is found by flooding from a seed near the midpoint; a walk then
// measures how far the mask reaches, and a linear ceiling falls to zero over that distance. The
// order of pa and pb matters, because it chooses the side. With no mask pixel found near the
// mouth, the mask is left alone and 0 is returned.
int32_t KFS_MaskFadeMouth(MemMgr* mgr, KFS_SkinMask* mask, int32_t s, KVX_Point pa, KVX_Point pb) {
  const int32_t w = mask->width, h = mask->height;
  const KVX_Point a = Div(pa, s), b = Div(pb, s);
  const int32_t dx = b.x - a.x, dy = b.y - a.y;
  const Pt m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  const int64_t area = static_cast<int64_t>(w) * h;
  uint8_t* visit = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(area)));
  if (!visit) return KFS_ERR_MEMORY;
  std::memset(visit, 0, static_cast<size_t>(area));
  Pt seed;
  if (!FindSeed(mask, m, &seed)) {
    MemFree(mgr, visit);
    return 0;
  }
  const KFS_Rect box = FloodRegion(mgr, mask, seed.x, seed.y, visit);
  auto marked = [&](int32_t x, int32_t y) { return visit[static_cast<int64_t>(y) * w + x] == 255; };
  auto value = [&](int32_t x, int32_t y) -> uint8_t& { return KFS_MaskRow(mask, y)[x]; };
  if (std::abs(dx) >= std::abs(dy)) {
    // The direction is the vector from a to b turned by a quarter: for dx > 0 the rows go down the
    // image, for dx < 0 up. The column branch below keeps the same turn, so dy > 0 goes left.
    const int32_t step = dx > 0 ? 1 : -1;
    // Tells whether row r holds any mask value across the region's columns, scanning right from
    // a.x and then left. It reads the mask rather than the visit map, so pixels of other regions
    // in those columns count too.
    auto rowHolds = [&](int32_t r) {
      for (int32_t x = std::max(a.x, 0); x < std::min(box.right, w); ++x)
        if (value(x, r)) return true;
      if (a.x >= box.left)
        for (int32_t x = std::min(a.x, w - 1); x >= std::max(box.left, 0); --x)
          if (value(x, r)) return true;
      return false;
    };
    int32_t r = a.y;
    while (r >= 0 && r < h && rowHolds(r)) {
      r += step;
      // Going up, the walk ends on row 0, so r stays a valid row.
      if (r == 0) break;
    }
    const int32_t d = std::abs(r - a.y);
    // A distance of 0, from an empty first row or a start outside the mask, skips the fade and
    // with it the division by d.
    for (int32_t rr = a.y; d > 0;) {
      // The ceiling starts at 256, which changes no 8-bit value, and reaches 0 at distance d. For
      // d = 4 the rows get 256, 192, 128, 64 and 0. Values already below the ceiling are kept, and
      // only pixels marked by the flood are lowered.
      const int32_t v = 256 - (std::abs(rr - a.y) * 256) / d;
      if (v < 0 || rr < 0 || rr >= h) break;
      for (int32_t x = std::max(a.x, 0); x < std::min(box.right, w); ++x)
        if (marked(x, rr) && value(x, rr) > v) value(x, rr) = static_cast<uint8_t>(v);
      for (int32_t x = std::min(a.x, w - 1); x >= std::max(box.left, 0); --x)
        if (marked(x, rr) && value(x, rr) > v) value(x, rr) = static_cast<uint8_t>(v);
      rr += step;
      if (rr == 0) break;
    }
  } else {
    // Same fade for a mouth line that is more vertical than horizontal, with columns in place of
    // rows.
    const int32_t step = dy > 0 ? -1 : 1;
    auto columnHolds = [&](int32_t c) {
      for (int32_t y = std::max(a.y, 0); y < std::min(box.bottom, h); ++y)
        if (value(c, y)) return true;
      if (a.y >= box.top)
        for (int32_t y = std::min(a.y, h - 1); y >= std::max(box.top, 0); --y)
          if (value(c, y)) return true;
      return false;
    };
    int32_t c = a.x;
    while (c >= 0 && c < w && columnHolds(c)) {
      c += step;
      if (c == 0) break;
    }
    const int32_t d = std::abs(c - a.x);
    for (int32_t cc = a.x; d > 0;) {
      const int32_t v = 256 - (std::abs(cc - a.x) * 256) / d;
      if (v < 0 || cc < 0 || cc >= w) break;
      for (int32_t y = std::max(a.y, 0); y < std::min(box.bottom, h); ++y)
        if (marked(cc, y) && value(cc, y) > v) value(cc, y) = static_cast<uint8_t>(v);
      for (int32_t y = std::min(a.y, h - 1); y >= std::max(box.top, 0); --y)
        if (marked(cc, y) && value(cc, y) > v) value(cc, y) = static_cast<uint8_t>(v);
      cc += step;
      if (cc == 0) break;
    }
  }
  MemFree(mgr, visit);
  return 0;
}

// Limits the mask to cap along a line that is 2 * hw + 1 pixels thick across its minor axis.
// Values are only lowered, so overlapping lines can be drawn in any order.
void KFS_MaskCapLine(KFS_SkinMask* mask, KVX_Point pa, KVX_Point pb, int32_t s, int32_t hw, int32_t cap) {
  const int32_t w = mask->width, h = mask->height;
  if (w < 5 || h < 5) return;
  KVX_Point a = Div(pa, s), b = Div(pb, s);
  // Both ends are pulled at least two pixels inside the border, which is why masks under 5 pixels
  // on a side are refused above: the clamp range would be inverted.
  a.x = std::clamp(a.x, 2, w - 3), a.y = std::clamp(a.y, 2, h - 3);
  b.x = std::clamp(b.x, 2, w - 3), b.y = std::clamp(b.y, 2, h - 3);
  // Besides skipping empty lines, this keeps the divisor of the steeper branch from being zero.
  if (a.x == b.x && a.y == b.y) return;
  auto lower = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t& v = KFS_MaskRow(mask, y)[x];
    if (v > cap) v = static_cast<uint8_t>(cap);
  };
  if (std::abs(b.x - a.x) > std::abs(b.y - a.y)) {
    const KVX_Point p = a.x < b.x ? a : b, q = a.x < b.x ? b : a;
    // Slope in 15-bit fixed point, stepped along the longer axis. From (10, 20) to (18, 24) it is
    // 4 * 32768 / 8 = 16384, or half a row per column. The slope is added before the row is read,
    // so x = 10 gives row 20 (20.5 cut), x = 11 gives 21 and x = 18 gives 24.
    const int32_t slope = ((q.y - p.y) * 32768) / (q.x - p.x);
    int32_t acc = p.y * 32768;
    for (int32_t x = p.x; x <= q.x; ++x) {
      acc += slope;
      const int32_t y = acc >> 15;
      for (int32_t k = -hw; k <= hw; ++k) lower(x, y + k);
    }
  } else {
    const KVX_Point p = a.y < b.y ? a : b, q = a.y < b.y ? b : a;
    const int32_t slope = ((q.x - p.x) * 32768) / (q.y - p.y);
    int32_t acc = p.x * 32768;
    for (int32_t y = p.y; y <= q.y; ++y) {
      acc += slope;
      const int32_t x = acc >> 15;
      for (int32_t k = -hw; k <= hw; ++k) lower(x + k, y);
    }
  }
}

// Caps brows, eyes and mouth of every face. The outlines must already be in the full layout that
// KFS_CompleteOutline produces, since points are read by fixed index. The half width of 2 is in
// mask pixels, so a band covers about 5 * s image pixels.
int32_t KFS_MaskCapFeatures(const KFS_WorkOutline* outlines, int32_t faceCount, KFS_SkinMask* mask,
                            int32_t s) {
  if (!outlines) return 0;
  for (int32_t i = 0; i < faceCount; ++i) {
    const KVX_Point* p = outlines[i].point;
    KFS_MaskCapLine(mask, p[KFS_PT_BROW1_A], p[KFS_PT_BROW1_B], s, 2, KFS_BROW_CAP);
    KFS_MaskCapLine(mask, p[KFS_PT_BROW2_A], p[KFS_PT_BROW2_B], s, 2, KFS_BROW_CAP);
    KFS_MaskCapLine(mask, p[KFS_PT_EYE1_A], p[KFS_PT_EYE1_B], s, 2, KFS_FEATURE_CAP);
    KFS_MaskCapLine(mask, p[KFS_PT_EYE2_A], p[KFS_PT_EYE2_B], s, 2, KFS_FEATURE_CAP);
    KFS_MaskCapLine(mask, p[KFS_PT_MOUTH_A], p[KFS_PT_MOUTH_B], s, 2, KFS_FEATURE_CAP);
  }
  return 0;
}

// Adds one colour to a histogram of 4 luma by 16 by 16 chroma bins, sharing the weight between the
// two nearest bins on each axis so that small colour changes don't jump between bins. Returns the
// largest bin among those touched, not of the whole histogram; the caller keeps the running
// maximum.
int32_t KFS_HistogramSplat(int32_t colour, int32_t* hist, int32_t weight) {
  const int32_t y = (colour >> 16) & 0xFF, u = (colour >> 8) & 0xFF, v = colour & 0xFF;
  struct Axis {
    int32_t bin[2], w[2];
    bool has[2];
  };
  auto axis = [](int32_t val, int32_t width, int32_t lowLimit, int32_t highLimit) {
    // c is the bin edge nearest to the value, and the two weights add up to the bin width. For
    // luma 100, c is 128, so bin 1 gets 60 and bin 2 gets 4 of 64.
    const int32_t half = width / 2, c = (val + half) / width * width;
    Axis a{};
    // The limits drop a neighbour that would lie outside the axis: luma 20 gives bin -1, which is
    // skipped, and bin 0 with 52 of 64. The skipped share is lost, not moved.
    a.bin[0] = c / width - 1, a.w[0] = c + half - val, a.has[0] = val >= lowLimit;
    a.bin[1] = c / width, a.w[1] = val - c + half, a.has[1] = val < highLimit;
    return a;
  };
  const Axis ay = axis(y, 64, 32, 224), au = axis(u, 16, 8, 248), av = axis(v, 16, 8, 248);
  int32_t peak = 0;
  for (int32_t i = 0; i < 2; ++i) {
    if (!ay.has[i]) continue;
    for (int32_t j = 0; j < 2; ++j) {
      if (!au.has[j]) continue;
      for (int32_t k = 0; k < 2; ++k) {
        if (!av.has[k]) continue;
        int32_t& b = hist[ay.bin[i] * 256 + au.bin[j] * 16 + av.bin[k]];
        // The widths multiply to 64 * 16 * 16 = 16384, so shifting by 14 brings the product back
        // to the scale of weight. The 64-bit step keeps it from overflowing.
        b += static_cast<int32_t>((static_cast<int64_t>(weight) * ay.w[i] * au.w[j] * av.w[k]) >> 14);
        peak = std::max(peak, b);
      }
    }
  }
  return peak;
}

namespace {

// How far from a face the people's skin is looked for, in face widths beside it and face heights
// above and below it (neck, shoulders and arms of a portrait).
constexpr int32_t kReachSideEighths = 16, kReachUpEighths = 4, kReachDownEighths = 32;
// The largest step of colour between two neighbouring mask pixels inside one skin region.
constexpr int32_t kStepLuma = 20, kStepChroma = 10;

// Photos whose chroma spreads less than this about its mean at each luma are of flat colour.
constexpr double kFlatChromaSpread = 3.0;

// True when the sampled colours (0x00YYUUVV) hold one chroma per luma: a grey or toned photo.
bool FlatColour(const int32_t* colour, int64_t count) {
  constexpr int32_t kBins = 16;
  int64_t n[kBins] = {}, su[kBins] = {}, sv[kBins] = {}, suu[kBins] = {}, svv[kBins] = {};
  for (int64_t i = 0; i < count; ++i) {
    const int32_t c = colour[i], b = ((c >> 16) & 0xFF) / (256 / kBins), u = (c >> 8) & 0xFF, v = c & 0xFF;
    ++n[b], su[b] += u, sv[b] += v, suu[b] += u * u, svv[b] += v * v;
  }
  double spread = 0;
  int64_t total = 0;
  for (int32_t b = 0; b < kBins; ++b) {
    if (n[b] == 0) continue;
    // Sum of squares minus squared sum over n is the band's total squared deviation. Over all
    // bands, the mean of the u and v deviations together must be at most 9: u values split evenly
    // between 118 and 122 with constant v give 4 (flat), while 114 and 122 give 16 (not flat).
    spread += static_cast<double>(suu[b]) - static_cast<double>(su[b]) * su[b] / n[b] +
              static_cast<double>(svv[b]) - static_cast<double>(sv[b]) * sv[b] / n[b];
    total += n[b];
  }
  return total > 0 && spread <= kFlatChromaSpread * kFlatChromaSpread * total;
}

// The colour extension limited to the skin joined to the faces: from every pixel the faces' mask
// already holds, the 4-connected pixels whose colour the histogram scores above 64 and that, outside
// the face boxes, differ from the pixel they are reached from by no more than a step of skin shading.
int32_t GrowJoinedSkin(MemMgr* mgr, const int32_t* sampled, int32_t sampledPitch, const int32_t* hist,
                       int64_t peak, const KFS_Rect* faces, int32_t faceCount, KFS_SkinMask* mask,
                       int32_t s) {
  const int32_t w = mask->width, h = mask->height;
  if (w <= 0 || h <= 0) return 0;
  const int64_t area = static_cast<int64_t>(w) * h;
  uint8_t* score = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(area)));
  Pt* stack = static_cast<Pt*>(MemAlloc(mgr, static_cast<uint32_t>(area * sizeof(Pt))));
  // The sampled colours in rows of the mask's width (a wider face mask samples wider rows).
  int32_t* narrowed =
      sampledPitch != w ? static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(area * sizeof(int32_t))))
                        : nullptr;
  if (!score || !stack || (sampledPitch != w && !narrowed)) {
    if (score) MemFree(mgr, score);
    if (stack) MemFree(mgr, stack);
    if (narrowed) MemFree(mgr, narrowed);
    return KFS_ERR_MEMORY;
  }
  const int32_t* colour = sampled;
  if (narrowed) {
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(narrowed + static_cast<int64_t>(y) * w, sampled + static_cast<int64_t>(y) * sampledPitch,
                  sizeof(int32_t) * static_cast<size_t>(w));
    colour = narrowed;
  }
  // The zone near the people: per face, a box around it in mask pixels.
  std::memset(score, 0, static_cast<size_t>(area));
  for (int32_t f = 0; f < faceCount; ++f) {
    const KFS_Rect& r = faces[f];
    // Face boxes are in image pixels. The reaches in eighths mean two face widths to each side,
    // half a height up and four heights down. A face from x = 400 to 480 at s = 4 gives mask
    // columns 60 up to, but not including, 161.
    const int32_t fw = std::max(r.right - r.left, 1), fh = std::max(r.bottom - r.top, 1);
    const int32_t x0 = std::max((r.left - fw * kReachSideEighths / 8) / s, 0);
    const int32_t x1 = std::min((r.right + fw * kReachSideEighths / 8) / s + 1, w);
    const int32_t y0 = std::max((r.top - fh * kReachUpEighths / 8) / s, 0);
    const int32_t y1 = std::min((r.bottom + fh * kReachDownEighths / 8) / s + 1, h);
    for (int32_t y = y0; y < y1; ++y)
      std::memset(score + static_cast<int64_t>(y) * w + x0, 1, static_cast<size_t>(std::max(x1 - x0, 0)));
  }
  // On a photo of flat colour (grey, one tint) colour does not tell skin from anything else: the
  // faces' own skin is all the mask holds.
  const bool flat = FlatColour(colour, area);
  int64_t n = 0;
  // For a flat photo this loop is skipped, so the stack stays empty and nothing grows.
  for (int32_t y = 0; y < h && !flat; ++y) {
    const uint8_t* row = KFS_MaskRow(mask, y);
    for (int32_t x = 0; x < w; ++x) {
      const int64_t i = static_cast<int64_t>(y) * w + x;
      const int32_t c = colour[i];
      if (!score[i]) continue;
      // Same bin order as KFS_HistogramSplat, but read without sharing between neighbours: (100,
      // 110, 150) falls in bin 256 + 6 * 16 + 9 = 361.
      const int32_t bin = ((c >> 16) & 0xFF) / 64 * 256 + ((c >> 8) & 0xFF) / 16 * 16 + (c & 0xFF) / 16;
      // The limit of 255 is needed because bins carried over from the stored histogram can exceed
      // peak, which covers only bins touched in this call. With peak 1000, a bin of 300 scores 76
      // and passes, while 250 scores 63 and becomes 0.
      const int64_t v = std::min<int64_t>(static_cast<int64_t>(hist[bin]) * 255 / peak, 255);
      // 0: not skin-coloured or outside the zone; 1: reached; above 1: the score, not yet reached.
      score[i] = v > 64 ? static_cast<uint8_t>(v) : 0;
      // A pixel already in the mask seeds the growth even if its own colour scores 0.
      if (row[x] > 0) {
        stack[n++] = Pt{x, y};
        if (score[i] > row[x]) KFS_MaskRow(mask, y)[x] = score[i];
        score[i] = 1;
      }
    }
  }
  auto near = [](int32_t a, int32_t b) {
    const int32_t dy = std::abs(((a >> 16) & 0xFF) - ((b >> 16) & 0xFF));
    const int32_t dc = std::abs(((a >> 8) & 0xFF) - ((b >> 8) & 0xFF)) + std::abs((a & 0xFF) - (b & 0xFF));
    return dy <= kStepLuma && dc <= kStepChroma;
  };
  // Inside a face every pixel its colour scores joins (the face's own texture: pores, brows, creases);
  // the step of shading is what the skin must keep to beyond the faces.
  auto inFace = [&](const Pt& q) {
    for (int32_t f = 0; f < faceCount; ++f)
      if (q.x >= faces[f].left / s && q.x < faces[f].right / s && q.y >= faces[f].top / s &&
          q.y < faces[f].bottom / s)
        return true;
    return false;
  };
  while (n > 0) {
    const Pt p = stack[--n];
    // The step is measured from the neighbour, not from the seed, so slow shading can carry the
    // growth far from the starting colour while a sharp edge stops it.
    const int32_t from = colour[static_cast<int64_t>(p.y) * w + p.x];
    const Pt next[4] = {{p.x, p.y + 1}, {p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}};
    for (const Pt& q : next) {
      if (q.x < 0 || q.y < 0 || q.x >= w || q.y >= h) continue;
      const int64_t i = static_cast<int64_t>(q.y) * w + q.x;
      // A pixel refused for its colour step keeps its score, so another neighbour closer in colour
      // can still reach it.
      if (score[i] <= 1 || (!inFace(q) && !near(from, colour[i]))) continue;
      uint8_t& m = KFS_MaskRow(mask, q.y)[q.x];
      if (m < score[i]) m = score[i];
      score[i] = 1;
      stack[n++] = q;  // each pixel is pushed once: the stack holds at most the mask's pixels
    }
  }
  // Growth may touch any part of the mask, so the used rectangle becomes the whole mask;
  // KFS_MaskDropSmallRegions looks only inside it.
  mask->rect = KFS_Rect{0, 0, w, h};
  MemFree(mgr, score);
  MemFree(mgr, stack);
  if (narrowed) MemFree(mgr, narrowed);
  return 0;
}

}  // namespace

// Learns a histogram of skin colour from the face mask, or takes the stored one when there is no
// face mask, then raises mask pixels whose colour scores above 64 of 255. With a face mask and
// faces the change is limited to skin joined to them; otherwise every mask pixel is scored. stored
// is rewritten only when the extension succeeds. If no usable colour is found, the result is 0
// with mask and stored unchanged.
int32_t KFS_ExtendMaskByColour(MemMgr* mgr, const KFS_Image* image, const KFS_SkinMask* faceMask,
                               int32_t* stored, KFS_SkinMask* mask, int32_t s, const KFS_Rect* faces,
                               int32_t faceCount) {
  // The colours of the mask's pixels (and the face mask's), sampled once.
  const int32_t gw = std::max({mask->width, faceMask ? faceMask->width : 0, 0});
  const int32_t gh = std::max({mask->height, faceMask ? faceMask->height : 0, 0});
  const int64_t area = static_cast<int64_t>(gw) * gh;
  int32_t* colours = static_cast<int32_t*>(MemAlloc(
      mgr, static_cast<uint32_t>(std::max<int64_t>(area, 1) * static_cast<int64_t>(sizeof(int32_t)))));
  if (!colours) return KFS_ERR_MEMORY;
  KFS_ImageSampleGrid(image, s, gw, gh, colours);
  int32_t* hist = static_cast<int32_t*>(MemAlloc(mgr, KFS_HISTOGRAM_BINS * sizeof(int32_t)));
  if (!hist) {
    MemFree(mgr, colours);
    return KFS_ERR_MEMORY;
  }
  std::memset(hist, 0, KFS_HISTOGRAM_BINS * sizeof(int32_t));
  auto colourAt = [&](int32_t x, int32_t y) { return colours[static_cast<int64_t>(y) * gw + x]; };
  int64_t peak = 0;
  if (faceMask) {
    int64_t sw = 0, su = 0, sv = 0;
    for (int32_t y = 0; y < faceMask->height; ++y) {
      const uint8_t* row = KFS_MaskRow(faceMask, y);
      for (int32_t x = 0; x < faceMask->width; ++x) {
        if (!row[x]) continue;
        const int32_t c = colourAt(x, y);
        sw += row[x], su += static_cast<int64_t>(row[x]) * ((c >> 8) & 0xFF),
            sv += static_cast<int64_t>(row[x]) * (c & 0xFF);
      }
    }
    // An all-zero face mask has no mean colour, and the divisions by sw below need a positive sum.
    if (faceMask->height <= 0 || sw <= 0) {
      MemFree(mgr, hist);
      MemFree(mgr, colours);
      return 0;
    }
    const int32_t um = static_cast<int32_t>(su / sw), vm = static_cast<int32_t>(sv / sw);
    // Earlier colours fade by an eighth per call: a stored bin of 800 enters as 700, and as 612
    // the next time if nothing is added.
    if (stored)
      for (int32_t i = 0; i < KFS_HISTOGRAM_BINS; ++i)
        hist[i] = static_cast<int32_t>(static_cast<int64_t>(stored[i]) * 7 / 8);
    for (int32_t y = 0; y < faceMask->height; ++y) {
      const uint8_t* row = KFS_MaskRow(faceMask, y);
      for (int32_t x = 0; x < faceMask->width; ++x) {
        const int32_t w = row[x];
        if (w <= 0) continue;
        const int32_t c = colourAt(x, y);
        const int32_t yy = (c >> 16) & 0xFF, u = (c >> 8) & 0xFF, v = c & 0xFF;
        // Moves the mean chroma to the middle of the accepted ranges (75 to 140 and 128 to 189),
        // so the skin test follows the photo's own tint. In effect u may lie from um - 33 to um +
        // 32 and v from vm - 31 to vm + 30. The histogram still receives the unshifted colour,
        // because lookups use unshifted colours.
        const int32_t u2 = u - um + 108, v2 = v - vm + 159;
        if (u2 >= 75 && u2 <= 140 && v2 >= 128 && v2 <= 189 && yy >= 32 && u2 <= v2)
          peak = std::max<int64_t>(peak, KFS_HistogramSplat(c, hist, w));
      }
    }
  } else if (stored) {
    for (int32_t i = 0; i < KFS_HISTOGRAM_BINS; ++i) {
      hist[i] = stored[i];
      peak = std::max<int64_t>(peak, hist[i]);
    }
  }
  // A zero peak would be a divisor in the scoring, so both ways of extending the mask require it
  // to be positive.
  if (peak > 0 && faceMask && faces && faceCount > 0) {
    const int32_t rc = GrowJoinedSkin(mgr, colours, gw, hist, peak, faces, faceCount, mask, s);
    if (rc == 0 && stored) std::memcpy(stored, hist, KFS_HISTOGRAM_BINS * sizeof(int32_t));
    MemFree(mgr, hist);
    MemFree(mgr, colours);
    return rc;
  }
  if (peak > 0) {
    for (int32_t y = 0; y < mask->height; ++y) {
      uint8_t* row = KFS_MaskRow(mask, y);
      for (int32_t x = 0; x < mask->width; ++x) {
        const int32_t c = colourAt(x, y);
        const int32_t bin = ((c >> 16) & 0xFF) / 64 * 256 + ((c >> 8) & 0xFF) / 16 * 16 + (c & 0xFF) / 16;
        const int64_t v = std::min<int64_t>(static_cast<int64_t>(hist[bin]) * 255 / peak, 255);
        if (v > 64 && row[x] < v) row[x] = static_cast<uint8_t>(v);
      }
    }
    mask->rect = KFS_Rect{0, 0, mask->width, mask->height};
    if (stored) std::memcpy(stored, hist, KFS_HISTOGRAM_BINS * sizeof(int32_t));
  }
  MemFree(mgr, hist);
  MemFree(mgr, colours);
  return 0;
}

// Clears 4-connected regions whose summed mask values, not pixel count, fall below
// KFS_SMALL_REGION_SUM, so a faint region needs more pixels to survive than a strong one. Work is
// confined to mask->rect, with coordinates relative to its corner.
int32_t KFS_MaskDropSmallRegions(MemMgr* mgr, KFS_SkinMask* mask) {
  const KFS_Rect r = mask->rect;
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return 0;
  const int64_t area = static_cast<int64_t>(w) * h;
  uint8_t* visit = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(area)));
  Pt* stack = static_cast<Pt*>(MemAlloc(mgr, static_cast<uint32_t>(area * sizeof(Pt))));
  if (!visit || !stack) {
    if (visit) MemFree(mgr, visit);
    if (stack) MemFree(mgr, stack);
    return KFS_ERR_MEMORY;
  }
  std::memset(visit, 0, static_cast<size_t>(area));
  auto val = [&](int32_t x, int32_t y) -> uint8_t& { return KFS_MaskRow(mask, y + r.top)[x + r.left]; };
  for (int32_t y0 = 0; y0 < h; ++y0) {
    for (int32_t x0 = 0; x0 < w; ++x0) {
      if (!val(x0, y0) || visit[static_cast<int64_t>(y0) * w + x0]) continue;
      // Flood the region, marking its pixels 255, summing its values in 64 bits.
      int64_t n = 0, sum = 0;
      // Unlike the box of FloodRegion, this one has inclusive right and bottom edges, hence the <=
      // in the clearing loops.
      KFS_Rect box{x0, y0, x0, y0};
      stack[n++] = Pt{x0, y0};
      visit[static_cast<int64_t>(y0) * w + x0] = 255;
      while (n > 0) {
        const Pt p = stack[--n];
        sum += val(p.x, p.y);
        box.left = std::min(box.left, p.x), box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y), box.bottom = std::max(box.bottom, p.y);
        const Pt next[4] = {{p.x, p.y + 1}, {p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}};
        for (const Pt& q : next) {
          if (q.x < 0 || q.y < 0 || q.x >= w || q.y >= h) continue;
          uint8_t& vq = visit[static_cast<int64_t>(q.y) * w + q.x];
          if (vq || !val(q.x, q.y)) continue;
          // Marking before the push puts each pixel on the stack at most once, so a stack of the
          // rectangle's area is enough.
          vq = 255;
          stack[n++] = q;
        }
      }
      // Only this region's pixels (255) are cleared and marked done; other regions in its box stay.
      for (int32_t y = box.top; y <= box.bottom; ++y) {
        for (int32_t x = box.left; x <= box.right; ++x) {
          uint8_t& v = visit[static_cast<int64_t>(y) * w + x];
          if (v != 255) continue;
          if (sum < KFS_SMALL_REGION_SUM) val(x, y) = 0;
          // 128 sets finished pixels apart from the 255 of the region in progress. Without it, a
          // later region with an overlapping box would treat them as its own and could clear them.
          v = 128;
        }
      }
    }
  }
  MemFree(mgr, visit);
  MemFree(mgr, stack);
  return 0;
}
