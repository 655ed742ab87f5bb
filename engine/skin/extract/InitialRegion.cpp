/*
 * Makes a first skin mask for a face crop by drawing a geometric shape and then correcting it by
 * colour. The shape is a polygon when 16 or 95 contour points are present, otherwise a parabola
 * derived from the face rectangle and its roll. Both fillers clear the mask and return a box,
 * which the colour step uses to place its work. That step measures mean and variance under the
 * mask, prunes outliers inside the box, measures again and grows two bands beyond the shape. The
 * mask is the shared state throughout, and a pixel counts as skin only at exactly 255.
 */
#include "engine/skin/extract/InitialRegion.h"

#include <cstring>
#include <initializer_list>

#include "engine/skin/BlemishRemove.h"

namespace {

constexpr uint8_t kSkin = 255;
constexpr int32_t kOutlinePull = 3276;  // 16.16: about 5 percent toward the mirror point
constexpr int32_t kJawPoints = 19;      // contour points 0 .. 18 of a 95-point outline
// Pruning keeps a luma of exactly 10, while growing needs at least 11. Only the YUYV paths apply
// this floor.
constexpr int32_t kMinLuma = 10;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

int32_t Min(int32_t a, int32_t b) {
  return a < b ? a : b;
}
int32_t Max(int32_t a, int32_t b) {
  return a > b ? a : b;
}

// Works row by row over width bytes, so any bytes between the rows are left alone.
void Clear(Dermisk_Plane* p) {
  for (int32_t y = 0; y < p->height; ++y) std::memset(p->rows[y], 0, static_cast<size_t>(p->width));
}

void SetBox(int32_t* box, int32_t l, int32_t t, int32_t r, int32_t b) {
  box[0] = l, box[1] = t, box[2] = r, box[3] = b;
}

// The colour functions rely on this check to index image and mask with the same x and y. It looks
// at plane 0 alone because the formats handled here are packed into one plane.
bool SameSize(const Dermisk_Image* image, const Dermisk_Plane* mask) {
  return image != nullptr && mask != nullptr && mask->rows != nullptr && mask->bits == 8 &&
         mask->width == image->width && mask->height == image->height && image->plane[0] != nullptr;
}

const uint8_t* ImageRow(const Dermisk_Image* im, int32_t y) {
  return im->plane[0] + static_cast<int64_t>(y) * im->pitch[0];
}

// The box clipped to the plane: rows top .. bottom - 1, columns left .. right - 1.
void ClipBox(const int32_t* box, const Dermisk_Plane* mask, int32_t* out) {
  // All four limits clamp to the full width or height rather than one less, because right and
  // bottom are exclusive. A box wholly outside the plane becomes empty and the callers' loops then
  // do nothing.
  out[0] = Clamp(box[0], 0, mask->width);
  out[1] = Clamp(box[1], 0, mask->height);
  out[2] = Clamp(box[2], 0, mask->width);
  out[3] = Clamp(box[3], 0, mask->height);
}

// Every channel must pass on its own, and the compare is strict. With mean 100 and limit 48, a
// value of 106 passes (36) and 107 fails (49).
bool Close3(const uint8_t* p, const Dermisk_ColourLimits& t) {
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t d = p[c] - t.mean[c];
    if (!(d * d < t.limit[c])) return false;
  }
  return true;
}

// Pruning calls this with inclusive false and growing with true, so a squared difference equal to
// the limit is pruned from the mask yet accepted when growing.
bool CloseYuyv(int32_t y, int32_t u, int32_t v, const Dermisk_ColourLimits& t, bool inclusive) {
  const int32_t d[3] = {y - t.mean[0], u - t.mean[1], v - t.mean[2]};
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t q = d[c] * d[c];
    if (inclusive ? q > t.limit[c] : q >= t.limit[c]) return false;
  }
  return true;
}

// Pixels outside the plane are dropped silently, which lets polygon vertices lie beyond the crop.
void SetPixel(Dermisk_Plane* m, int32_t x, int32_t y) {
  if (x >= 0 && x < m->width && y >= 0 && y < m->height) m->rows[y][x] = kSkin;
}

// Edges Vi -> Vi+1 of the vertex list, then the row fill of the first run in each row.
void DrawPolygon(Dermisk_Plane* mask, const Dermisk_Point* v, int32_t count, int32_t* box) {
  const int32_t w = mask->width, h = mask->height;
  Clear(mask);
  // Only edges between consecutive vertices are drawn, so the caller must repeat the first vertex
  // at the end to close the shape.
  for (int32_t i = 0; i + 1 < count; ++i) {
    const Dermisk_Point a = v[i], b = v[i + 1];
    if (a.y == b.y) {
      for (int32_t x = Min(a.x, b.x); x <= Max(a.x, b.x); ++x) SetPixel(mask, x, a.y);
      continue;
    }
    // The slope is columns per row in 16.16, so each edge sets one pixel per row, which is enough
    // for a fill that works by rows. From (10, 0) to (13, 2) the slope is 98304, giving x = 11 at
    // row 1 and 13 at row 2.
    const int64_t slope = (static_cast<int64_t>(b.x - a.x) * 65536) / (b.y - a.y);
    for (int32_t y = Min(a.y, b.y); y <= Max(a.y, b.y); ++y)
      SetPixel(mask, a.x + static_cast<int32_t>((static_cast<int64_t>(y - a.y) * slope) >> 16), y);
  }
  // The starting values are inverted so that the first vertices replace them. The resulting box
  // follows the vertices and may reach outside the plane; the loops below and ClipBox limit it
  // later.
  int32_t left = w - 1, top = h - 1, right = 0, bottom = 0;
  for (int32_t i = 0; i < count; ++i) {
    left = Min(left, v[i].x), right = Max(right, v[i].x);
    top = Min(top, v[i].y), bottom = Max(bottom, v[i].y);
  }
  SetBox(box, left, top, right, bottom);
  const int32_t xEnd = Min(right, w - 1);
  for (int32_t y = Max(top, 0); y <= Min(bottom, h - 1); ++y) {
    uint8_t* row = mask->rows[y];
    int32_t last = 0, runStart = -1;
    bool ended = false;
    for (int32_t x = Max(left, 0); x <= xEnd; ++x) {
      const int32_t value = row[x];
      if (runStart < 0) {
        // The fill starts at the first empty pixel right after an outline pixel, so an outline
        // several pixels thick is stepped over first.
        if (value == 0 && last == kSkin) {
          row[x] = kSkin;
          runStart = x;
        }
        last = value;
      } else if (value == 0) {
        row[x] = kSkin;
      } else {
        // The first outline pixel after the gap closes the run. Later gaps in the same row are not
        // filled, so a concave shape gets only its leftmost span.
        ended = true;
        break;
      }
    }
    if (ended) continue;
    // Without a closing pixel the run is erased again, so an open row cannot spill to the edge of
    // the box. A row in which no gap was found is cleared from column 0, outline pixels included.
    for (int32_t x = runStart < 0 ? 0 : runStart; x <= xEnd; ++x) row[x] = 0;
  }
}

}  // namespace

// Points a and b lie 45 percent of the face in from the crown side, each a sixth in from the
// flanks, and c lies centred 10 percent before the chin side. An upright face from (0, 0) to (120,
// 200) gives a = (20, 90), b = (100, 90) and c = (60, 180).
int32_t Dermisk_RectKeyPoints(const Dermisk_FaceRegion* face, Dermisk_Point* a, Dermisk_Point* b,
                              Dermisk_Point* c, int32_t* orientation) {
  if (face == nullptr || a == nullptr || b == nullptr || c == nullptr || orientation == nullptr)
    return DERMISK_ERR_NULL;
  const int32_t x0 = face->left, y0 = face->top, x1 = face->right, y1 = face->bottom;
  const int32_t w = x1 - x0, h = y1 - y0;
  // As an unsigned value a negative roll becomes huge and falls into the upright case through the
  // test above 315.
  const auto roll = static_cast<uint32_t>(face->roll);
  if (roll < 46 || roll > 315) {
    *orientation = 0;
    const auto ey = static_cast<int32_t>(y0 + 0.45 * h);
    *a = {x0 + w / 6, ey}, *b = {x1 - w / 6, ey}, *c = {(x0 + x1) / 2, static_cast<int32_t>(y1 - 0.1 * h)};
  } else if (roll <= 134) {
    *orientation = 90;
    const auto ex = static_cast<int32_t>(x0 + 0.45 * w);
    *a = {ex, y0 + h / 6}, *b = {ex, y1 - h / 6}, *c = {static_cast<int32_t>(x1 - 0.1 * w), (y0 + y1) / 2};
  } else if (roll <= 224) {
    *orientation = 180;
    const auto ey = static_cast<int32_t>(y1 - 0.45 * h);
    *a = {x0 + w / 6, ey}, *b = {x1 - w / 6, ey}, *c = {(x0 + x1) / 2, static_cast<int32_t>(y0 + 0.1 * h)};
  } else {
    *orientation = 270;
    const auto ex = static_cast<int32_t>(x1 - 0.45 * w);
    *a = {ex, y0 + h / 6}, *b = {ex, y1 - h / 6}, *c = {static_cast<int32_t>(x0 + 0.1 * w), (y0 + y1) / 2};
  }
  return DERMISK_OK;
}

// The curve has its vertex at c and opens toward the line through a and b; the area between the
// two becomes skin. Orientations 0 and 180 run it over columns, the others over rows.
int32_t Dermisk_FillParabolaRegion(Dermisk_Plane* mask, int32_t orientation, Dermisk_Point a, Dermisk_Point b,
                                   Dermisk_Point c, int32_t* box) {
  if (mask == nullptr || mask->rows == nullptr || box == nullptr) return DERMISK_ERR_NULL;
  const int32_t w = mask->width, h = mask->height;
  // Mask and box are emptied first, so the early returns below leave a valid empty result.
  Clear(mask);
  SetBox(box, 0, 0, 0, 0);
  if (w <= 0 || h <= 0) return DERMISK_OK;
  if (orientation == 0 || orientation == 180) {
    const int32_t lo = Min(a.x, b.x), hi = Max(a.x, b.x);
    const int32_t half = (hi - lo) / 2;
    // half squared is the divisor of k, so a zero width has to leave here.
    if (half == 0) return DERMISK_OK;
    // A sixth is cut from both flanks, where the parabola has almost no height left.
    const int32_t s = (hi - lo) / 6;
    const int32_t x0 = Clamp(lo + s, 0, w - 1), x1 = Clamp(hi - s, 0, w);
    const int32_t cx = (a.x + b.x) / 2;
    const bool up = orientation == 0;
    const int32_t e = up ? Clamp(a.y, 0, h - 1) : Clamp(c.y, 0, h - 1);
    const int32_t end = up ? Clamp(c.y, 0, h) : Clamp(a.y, 0, h);
    // k is the curvature with 12 fraction bits, negative when upright. With a = (20, 90), b =
    // (100, 90) and c = (60, 180), half is 40 and k is -230. At x = 80 the arm is 400 * -230 =
    // -92000, so rows 90 to 157 are filled, against 90 to 179 at the axis. Dropping the fraction
    // of k makes the shape slightly wider, never narrower.
    const auto k = static_cast<int64_t>(static_cast<float>(up ? e - end : end - e) * 4096.0f /
                                        static_cast<float>(static_cast<int64_t>(half) * half));
    for (int32_t y = e; y < end; ++y) {
      uint8_t* row = mask->rows[y];
      for (int32_t x = x0; x < x1; ++x) {
        const int64_t arm = static_cast<int64_t>(x - cx) * (x - cx) * k;
        const bool in = up ? 4096LL * y < 4096LL * end + arm : 4096LL * e + arm < 4096LL * y;
        if (in) row[x] = kSkin;
      }
    }
    SetBox(box, x0, e, x1, end);
    return DERMISK_OK;
  }
  const int32_t lo = Min(a.y, b.y), hi = Max(a.y, b.y);
  const int32_t s = (hi - lo) / 6;
  const int32_t y0 = Clamp(lo + s, 0, h - 1), y1 = Clamp(hi - s, 0, h);
  // Sideways the axis is c.y, and the distance from a.y to c.y takes the role of half, so it must
  // not be zero either.
  if (a.y == c.y) return DERMISK_OK;
  const bool right = orientation == 90;
  const int32_t x0 = right ? Clamp(a.x, 0, w - 1) : Clamp(c.x, 0, w - 1);
  const int32_t x1 = right ? Clamp(c.x, 0, w) : Clamp(a.x, 0, w);
  const int64_t dy = static_cast<int64_t>(a.y - c.y) * (a.y - c.y);
  const auto k = static_cast<int64_t>(static_cast<float>(right ? x0 - c.x : a.x - x0) * 4096.0f /
                                      static_cast<float>(dy));
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = mask->rows[y];
    const int64_t arm = static_cast<int64_t>(y - c.y) * (y - c.y) * k;
    for (int32_t x = x0; x < x1; ++x) {
      const bool in = right ? 4096LL * x < 4096LL * c.x + arm : 4096LL * c.x + arm < 4096LL * x;
      if (in) row[x] = kSkin;
    }
  }
  SetBox(box, x0, y0, x1, y1);
  return DERMISK_OK;
}

// Turns the contour points into a closed vertex list and has it filled. Any count other than 16 or
// 95 is refused before memory is taken, and both buffers are released on every path after that.
int32_t Dermisk_FillOutlinePolygon(MemMgr* mgr, const Dermisk_FaceRegion* face, Dermisk_Plane* mask,
                                   int32_t* box) {
  if (face == nullptr || mask == nullptr || mask->rows == nullptr || box == nullptr ||
      face->points == nullptr)
    return DERMISK_ERR_NULL;
  const int32_t n = face->pointCount;
  if (n != 16 && n != 95) return DERMISK_ERR_NULL;
  const int32_t w = mask->width, h = mask->height;
  auto* p = static_cast<Dermisk_Point*>(MemAlloc(mgr, static_cast<uint32_t>(n) * sizeof(Dermisk_Point)));
  // Sized for the larger case of 19 contour points plus the repeated first one; the 16-point case
  // uses 10 entries.
  auto* v = static_cast<Dermisk_Point*>(MemAlloc(mgr, (kJawPoints + 1) * sizeof(Dermisk_Point)));
  if (p == nullptr || v == nullptr) {
    MemFree(mgr, p);
    MemFree(mgr, v);
    return DERMISK_ERR_MEMORY;
  }
  // Points arrive as interleaved x, y pairs. The copy lets the 95-point case move them without
  // touching the caller's array.
  for (int32_t k = 0; k < n; ++k) p[k] = {face->points[2 * k], face->points[2 * k + 1]};
  int32_t count;
  if (n == 95) {
    // Points i and 18 - i move toward each other, and the middle point 9 stays. With x = 100 and
    // 300 the step is 200 * 3276 >> 16 = 9, giving 109 and 291.
    for (int32_t i = 0; i < kJawPoints / 2; ++i) {
      Dermisk_Point& a = p[i];
      Dermisk_Point& b = p[kJawPoints - 1 - i];
      const int32_t sx = ((b.x - a.x) * kOutlinePull) >> 16, sy = ((b.y - a.y) * kOutlinePull) >> 16;
      a.x += sx, a.y += sy, b.x -= sx, b.y -= sy;
    }
    for (int32_t i = 0; i < kJawPoints; ++i) v[i] = p[i];
    v[kJawPoints] = p[0];
    count = kJawPoints + 1;
  } else {
    const auto len = [](Dermisk_Point a, Dermisk_Point b) {
      const auto dx = static_cast<float>(a.x - b.x), dy = static_cast<float>(a.y - b.y);
      return static_cast<int32_t>(Dermisk_Sqrt(dx * dx + dy * dy));
    };
    const int32_t d = len(p[12], p[13]), m = len(p[8], p[10]);
    // Three quarters of half the difference between the two widths: d = 120 and m = 60 give 22. It
    // turns negative when the mouth is the wider one, and the corners then move inward.
    const auto hh = static_cast<int32_t>(0.75 * ((d - m) / 2));
    // Mouth corners under two pixels apart give no mouth width to scale by: the corners stay put.
    const int32_t halfMouth = m / 2;
    // f points from the middle of the mouth to p[8] with a length of about hh. Corners at x = 70
    // and 130 with hh = 22 give f.x = -30 * 22 / 30 = -22, so the widened corners land at 48 and
    // 152.
    Dermisk_Point f{0, 0};
    if (halfMouth != 0)
      f = {(p[8].x - (p[8].x + p[10].x) / 2) * hh / halfMouth,
           (p[8].y - (p[8].y + p[10].y) / 2) * hh / halfMouth};
    // Only the computed vertices are clamped to the plane; points taken over directly keep their
    // position and are clipped while drawing.
    const auto clampPt = [&](Dermisk_Point q) {
      return Dermisk_Point{Clamp(q.x, 0, w - 1), Clamp(q.y, 0, h - 1)};
    };
    v[0] = p[0];
    v[1] = p[12];
    v[2] = clampPt({p[8].x + f.x, p[8].y + f.y});
    // The midpoint between the widened corner and p[14] is pushed outward by 0.4 of f, which
    // rounds the contour instead of leaving a straight edge.
    v[3] = clampPt({static_cast<int32_t>((v[2].x + p[14].x) / 2 + 0.4 * f.x),
                    static_cast<int32_t>((v[2].y + p[14].y) / 2 + 0.4 * f.y)});
    v[4] = p[14];
    // Entry 6 is set before entry 5 because 5 is computed from it.
    v[6] = clampPt({p[10].x - f.x, p[10].y - f.y});
    v[5] = clampPt({static_cast<int32_t>((v[6].x + p[14].x) / 2 - 0.4 * f.x),
                    static_cast<int32_t>((v[6].y + p[14].y) / 2 - 0.4 * f.y)});
    v[7] = p[13];
    v[8] = p[7];
    v[9] = p[0];
    count = 10;
  }
  DrawPolygon(mask, v, count, box);
  MemFree(mgr, p);
  MemFree(mgr, v);
  return DERMISK_OK;
}

// Two passes, since the variance needs the finished mean. A mask without skin pixels returns
// DERMISK_OK with mean and variance all zero.
int32_t Dermisk_SkinStats3(const Dermisk_Image* image, const Dermisk_Plane* mask, Dermisk_SkinStats* out) {
  if (!SameSize(image, mask) || out == nullptr) return DERMISK_ERR_NULL;
  if (image->format != DERMISK_FMT_BGR24 && image->format != DERMISK_FMT_YUV24) return DERMISK_ERR_NO_DATA;
  *out = Dermisk_SkinStats{};
  int32_t sum[3] = {0, 0, 0}, count = 0;
  for (int32_t y = 0; y < image->height; ++y) {
    const uint8_t* p = ImageRow(image, y);
    const uint8_t* m = mask->rows[y];
    for (int32_t x = 0; x < image->width; ++x)
      if (m[x] == kSkin) {
        for (int32_t c = 0; c < 3; ++c) sum[c] += p[3 * x + c];
        ++count;
      }
  }
  if (count == 0) return DERMISK_OK;
  // The mean drops its fraction, and the variance is taken around that whole number. Values 10, 11
  // and 13 give mean 11 and variance (1 + 0 + 4) / 3 = 1.
  for (int32_t c = 0; c < 3; ++c) out->mean[c] = sum[c] / count;
  int64_t var[3] = {0, 0, 0};  // 32 bits hold a crop of 20000 pixels; larger planes stay exact
  for (int32_t y = 0; y < image->height; ++y) {
    const uint8_t* p = ImageRow(image, y);
    const uint8_t* m = mask->rows[y];
    for (int32_t x = 0; x < image->width; ++x)
      if (m[x] == kSkin)
        for (int32_t c = 0; c < 3; ++c) {
          const int32_t d = p[3 * x + c] - out->mean[c];
          var[c] += d * d;
        }
  }
  for (int32_t c = 0; c < 3; ++c) out->variance[c] = static_cast<int32_t>(var[c] / count);
  return DERMISK_OK;
}

int32_t Dermisk_SkinStatsYuyv(const Dermisk_Image* image, const Dermisk_Plane* mask, Dermisk_SkinStats* out) {
  if (!SameSize(image, mask) || out == nullptr) return DERMISK_ERR_NULL;
  if (image->format != DERMISK_FMT_YUYV) return DERMISK_ERR_NO_DATA;
  *out = Dermisk_SkinStats{};
  int32_t sum[3] = {0, 0, 0}, count = 0;
  // Pixels come in pairs of four bytes, so the last column of an odd width takes no part.
  const int32_t pairs = image->width / 2;
  // Walks the skin pixels once per call, first for the sums and then for the squares. Both pixels
  // of a pair pass on the same q[1] and q[3], so one count serves as divisor for all three
  // channels.
  const auto each = [&](auto&& fn) {
    for (int32_t y = 0; y < image->height; ++y) {
      const uint8_t* p = ImageRow(image, y);
      const uint8_t* m = mask->rows[y];
      for (int32_t k = 0; k < pairs; ++k) {
        const uint8_t* q = p + 4 * k;
        if (m[2 * k] == kSkin) fn(q[0], q[1], q[3]);
        if (m[2 * k + 1] == kSkin) fn(q[2], q[1], q[3]);
      }
    }
  };
  each([&](int32_t a, int32_t b, int32_t c) {
    sum[0] += a, sum[1] += b, sum[2] += c;
    ++count;
  });
  if (count == 0) return DERMISK_OK;
  for (int32_t c = 0; c < 3; ++c) out->mean[c] = sum[c] / count;
  int64_t var[3] = {0, 0, 0};  // 32 bits hold a crop of 20000 pixels; larger planes stay exact
  each([&](int32_t a, int32_t b, int32_t c) {
    const int32_t d[3] = {a - out->mean[0], b - out->mean[1], c - out->mean[2]};
    for (int32_t k = 0; k < 3; ++k) var[k] += d[k] * d[k];
  });
  for (int32_t c = 0; c < 3; ++c) out->variance[c] = static_cast<int32_t>(var[c] / count);
  return DERMISK_OK;
}

// An unsupported format returns DERMISK_OK and leaves *out as it was, so the caller must have
// initialised it.
int32_t Dermisk_ComputeSkinStats(const Dermisk_Image* image, const Dermisk_Plane* mask,
                                 Dermisk_SkinStats* out) {
  if (image == nullptr || mask == nullptr || out == nullptr) return DERMISK_ERR_NULL;
  if (image->format == DERMISK_FMT_BGR24 || image->format == DERMISK_FMT_YUV24)
    return Dermisk_SkinStats3(image, mask, out);
  if (image->format == DERMISK_FMT_YUYV) return Dermisk_SkinStatsYuyv(image, mask, out);
  return DERMISK_OK;
}

// Can only remove: pixels outside the box and pixels that are not 255 stay as they are.
void Dermisk_PruneByColour3(const Dermisk_Image* image, const int32_t* box, const Dermisk_ColourLimits& t,
                            Dermisk_Plane* mask) {
  if (!SameSize(image, mask) || box == nullptr) return;
  int32_t b[4];
  ClipBox(box, mask, b);
  for (int32_t y = b[1]; y < b[3]; ++y) {
    const uint8_t* p = ImageRow(image, y);
    uint8_t* m = mask->rows[y];
    for (int32_t x = b[0]; x < b[2]; ++x)
      if (m[x] == kSkin && !Close3(p + 3 * x, t)) m[x] = 0;
  }
}

// Can only add, and looks at colour alone: a matching pixel anywhere in the box becomes skin even
// if it touches no other skin.
void Dermisk_GrowByColour3(const Dermisk_Image* image, const int32_t* box, const Dermisk_ColourLimits& t,
                           Dermisk_Plane* mask) {
  if (!SameSize(image, mask) || box == nullptr) return;
  int32_t b[4];
  ClipBox(box, mask, b);
  for (int32_t y = b[1]; y < b[3]; ++y) {
    const uint8_t* p = ImageRow(image, y);
    uint8_t* m = mask->rows[y];
    for (int32_t x = b[0]; x < b[2]; ++x)
      if (m[x] != kSkin && Close3(p + 3 * x, t)) m[x] = kSkin;
  }
}

namespace {

// Hands fn a reference to the mask byte, so fn can change it, along with the pixel's luma and the
// pair's shared chroma.
template <typename Fn>
void EachPairPixel(const Dermisk_Image* image, const int32_t* box, Dermisk_Plane* mask, Fn&& fn) {
  int32_t b[4];
  ClipBox(box, mask, b);
  // The left limit is rounded down to even so that 2 * x lands on the start of a pair. Columns 5
  // to 9 become 4 to 9; with an exclusive right limit of 9 only 4 to 7 are visited.
  const int32_t left = b[0] & ~1;
  const int32_t pairs = (b[2] - left) / 2;
  for (int32_t y = b[1]; y < b[3]; ++y) {
    const uint8_t* p = ImageRow(image, y);
    uint8_t* m = mask->rows[y];
    for (int32_t k = 0; k < pairs; ++k) {
      const int32_t x = left + 2 * k;
      const uint8_t* q = p + 2 * x;
      fn(m[x], q[0], q[1], q[3]);
      fn(m[x + 1], q[2], q[1], q[3]);
    }
  }
}

}  // namespace

void Dermisk_PruneByColourYuyv(const Dermisk_Image* image, const int32_t* box, const Dermisk_ColourLimits& t,
                               Dermisk_Plane* mask) {
  if (!SameSize(image, mask) || box == nullptr) return;
  EachPairPixel(image, box, mask, [&](uint8_t& m, int32_t y, int32_t u, int32_t v) {
    if (m == kSkin && !(CloseYuyv(y, u, v, t, false) && y >= kMinLuma)) m = 0;
  });
}

void Dermisk_GrowByColourYuyv(const Dermisk_Image* image, const int32_t* box, const Dermisk_ColourLimits& t,
                              Dermisk_Plane* mask) {
  if (!SameSize(image, mask) || box == nullptr) return;
  EachPairPixel(image, box, mask, [&](uint8_t& m, int32_t y, int32_t u, int32_t v) {
    if (m != kSkin && CloseYuyv(y, u, v, t, true) && y > kMinLuma) m = kSkin;
  });
}

// Prunes inside the box, then grows toward crown and chin with statistics from the pruned mask. If
// the sizes differ or the format is unsupported, the mask keeps its drawn shape.
void Dermisk_RefineByColourStats(const Dermisk_Image* image, const Dermisk_FaceRegion* face,
                                 const int32_t* box, Dermisk_Plane* mask) {
  if (!SameSize(image, mask) || face == nullptr || box == nullptr) return;
  const int32_t format = image->format;
  if (format != DERMISK_FMT_BGR24 && format != DERMISK_FMT_YUV24 && format != DERMISK_FMT_YUYV) return;
  Dermisk_SkinStats s{};
  Dermisk_ComputeSkinStats(image, mask, &s);
  const int32_t* v = s.variance;
  Dermisk_ColourLimits prune{{s.mean[0], s.mean[1], s.mean[2]}, {0, 3 * v[1], 3 * v[2]}};
  // Limits are multiples of the variance and are compared with squared differences. A luma
  // variance of 100 allows a difference of 17 in BGR24 (limit 300), 20 short by one in YUV24 (400)
  // and 24 in YUYV (600).
  prune.limit[0] = (format == DERMISK_FMT_BGR24 ? 3 : (format == DERMISK_FMT_YUV24 ? 4 : 6)) * v[0];
  if (format == DERMISK_FMT_YUYV)
    Dermisk_PruneByColourYuyv(image, box, prune, mask);
  else
    Dermisk_PruneByColour3(image, box, prune, mask);
  // Measured again so that the pruned outliers no longer widen the limits for growing. The prune
  // limits were copied, so s can be overwritten.
  Dermisk_ComputeSkinStats(image, mask, &s);
  const int32_t rx0 = box[0], ry0 = box[1], rx1 = box[2], ry1 = box[3];
  const int32_t rw = rx1 - rx0, rh = ry1 - ry0;
  const int32_t fx0 = face->left, fy0 = face->top, fx1 = face->right, fy1 = face->bottom;
  const int32_t fw = fx1 - fx0, fh = fy1 - fy0;
  const auto roll = static_cast<uint32_t>(face->roll);
  // The crown band runs from the face edge to a fifth inside the box, the chin band from the box
  // edge outward by three fifths of the face. Upright, with face rows 0 to 200 and box rows 90 to
  // 180, the crown covers 0 to 108 and the chin 180 to 300 before clamping.
  int32_t crown[4], chin[4];
  if (roll < 46 || roll > 315) {
    SetBox(crown, rx0, fy0, rx1, ry0 + rh / 5);
    SetBox(chin, rx0, ry1, rx1, ry1 + 3 * fh / 5);
  } else if (roll <= 135) {
    SetBox(crown, fx0, ry0, rx0 + rw / 5, ry1);
    SetBox(chin, rx1, ry0, rx1 + 3 * fw / 5, ry1);
  } else if (roll <= 225) {
    SetBox(crown, rx0, ry1 - rh / 5, rx1, fy1);
    SetBox(chin, rx0, ry0 - 3 * fh / 5, rx1, ry0);
  } else {
    SetBox(crown, rx1 - rw / 5, ry0, fx1, ry1);
    SetBox(chin, rx0 - 3 * fw / 5, ry0, rx0, ry1);
  }
  for (int32_t* band : {crown, chin}) {
    band[0] = Clamp(band[0], 0, mask->width - 1), band[2] = Clamp(band[2], 0, mask->width - 1);
    band[1] = Clamp(band[1], 0, mask->height - 1), band[3] = Clamp(band[3], 0, mask->height - 1);
  }
  const int32_t* w = s.variance;
  Dermisk_ColourLimits grow{{s.mean[0], s.mean[1], s.mean[2]}, {0, 2 * w[1], 2 * w[2]}};
  // Growing is stricter than pruning, since it adds pixels the shape did not contain.
  grow.limit[0] = format == DERMISK_FMT_BGR24 ? 2 * w[0] : static_cast<int32_t>(2.5 * w[0]);
  if (format == DERMISK_FMT_YUYV)
    Dermisk_GrowByColourYuyv(image, crown, grow, mask);
  else
    Dermisk_GrowByColour3(image, crown, grow, mask);
  // Only the first limit changes for the chin; the other two carry over, and the statistics are
  // not taken again after the crown has grown.
  grow.limit[0] = (format == DERMISK_FMT_BGR24 ? 2 : 3) * w[0];
  if (format == DERMISK_FMT_YUYV)
    Dermisk_GrowByColourYuyv(image, chin, grow, mask);
  else
    Dermisk_GrowByColour3(image, chin, grow, mask);
}

// A failure while filling the outline is passed on before any colour work. Missing points or
// another point count lead to the parabola, so the face rectangle and roll must be valid in that
// case.
int32_t Dermisk_InitialRegion(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_FaceRegion* face,
                              Dermisk_Plane* mask) {
  if (image == nullptr || face == nullptr || mask == nullptr || mask->rows == nullptr)
    return DERMISK_ERR_NULL;
  int32_t box[4] = {0, 0, 0, 0};
  const int32_t n = face->pointCount;
  if ((n == 16 || n == 95) && face->points != nullptr) {
    const int32_t rc = Dermisk_FillOutlinePolygon(mgr, face, mask, box);
    if (rc != DERMISK_OK) return rc;
  } else {
    Dermisk_Point a{}, b{}, c{};
    int32_t orientation = 0;
    Dermisk_RectKeyPoints(face, &a, &b, &c, &orientation);
    Dermisk_FillParabolaRegion(mask, orientation, a, b, c, box);
  }
  Dermisk_RefineByColourStats(image, face, box, mask);
  return DERMISK_OK;
}
