/*
 * Moves image content inside a node's rectangle by pulling each destination pixel from a displaced
 * source point. The builders turn a face's feature points into nodes of point pairs and line
 * pairs, linked to warp->control; they touch no pixels. JuvenaApplyFeature later finds a node by
 * its rectangle, copies that part of the image, converts the pairs to Q15 in the copy's frame and
 * runs the grid over it. The grid asks JuvenaFieldAt for source points and samples the copy while
 * writing into the image, so pixels already written are never read back. Building must therefore
 * come first, and the node rectangles must not change between being listed as regions and being
 * applied.
 */
#include "engine/warp/WarpFeature.h"

#include <string.h>

#include <algorithm>
#include <array>

#include "engine/warp/WarpFixed.h"

namespace {

constexpr int32_t kWeightEntries = 1024;
constexpr int32_t kBorderEntries = 256;
// Four times 513, the amount taken off each border table entry. JuvenaBorderWeight adds it once
// for the four edges, so the sum equals four untouched quotients with each distance capped at 255.
constexpr int32_t kBorderBase = 2052;  // border weight far from every edge

// Entry i is 2^30 / (i x 4096), so an index is e >> 12. Entry 0 stays 0 to avoid the division by
// zero; JuvenaPairWeight starts at index 8 and never reads it.
constexpr std::array<int32_t, kWeightEntries> MakeWeightTable() {
  std::array<int32_t, kWeightEntries> t{};
  for (int32_t i = 1; i < kWeightEntries; ++i) t[i] = (262144 + i / 2) / i;
  return t;
}

// The divisor equals 32 (d + 1/2)^2 + 128, the scale of DistanceE taken at the middle of pixel
// step d, so border and pair weights can be added. Subtracting the last quotient brings entry 255
// to 0, and the weight has no jump where the table ends.
constexpr std::array<int32_t, kBorderEntries> MakeBorderTable() {
  std::array<int32_t, kBorderEntries> t{};
  const int64_t last = (int64_t{1} << 30) / (32 * 255 * 255 + 32 * 255 + 136);
  for (int32_t d = 0; d < kBorderEntries; ++d)
    t[d] = static_cast<int32_t>((int64_t{1} << 30) / (32 * d * d + 32 * d + 136) - last);
  return t;
}

constexpr std::array<int32_t, kWeightEntries> kWeight = MakeWeightTable();
constexpr std::array<int32_t, kBorderEntries> kBorder = MakeBorderTable();

// 32-bit wrapping arithmetic of the field sums.
int32_t Wrap(int64_t v) {
  // The reduction goes through unsigned types because signed overflow in a plain 32-bit sum would
  // be undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

int64_t Square(int32_t v) {
  return int64_t{v} * v;
}

// Takes Q15 offsets and gives 32 x distance^2 + 128. Offsets of 3 and 4 pixels give 288 + 512 +
// 128 = 928. The shift by 5 before squaring sets the factor 32, and the 128 keeps the result above
// zero, which limits a weight to about 2^23.
int64_t DistanceE(int32_t dx, int32_t dy) {
  return (Square(dx >> 5) >> 15) + (Square(dy >> 5) >> 15) + 128;
}

// ----- nodes and their pairs ---------------------------------------------------------------------

bool AddPoint(JuvenaWarp* warp, JuvenaControlNode* node, JuvenaPoint from, JuvenaPoint to) {
  auto* p = static_cast<JuvenaPointPair*>(MemAlloc(warp->mgr, sizeof(JuvenaPointPair)));
  // Pairs added before a failure stay on the node. The node is already linked to the control, so
  // JuvenaReleaseNodes frees them.
  if (!p) return false;
  *p = {from, to, node->points};
  // New pairs go to the head, so a node's list runs in reverse order of adding.
  node->points = p;
  return true;
}

bool AddLine(JuvenaWarp* warp, JuvenaControlNode* node, JuvenaPoint sp, JuvenaPoint sq, JuvenaPoint p,
             JuvenaPoint q) {
  auto* l = static_cast<JuvenaLinePair*>(MemAlloc(warp->mgr, sizeof(JuvenaLinePair)));
  if (!l) return false;
  *l = {sp, sq, p, q, node->lines};
  node->lines = l;
  return true;
}

struct Box {
  int32_t left, top, right, bottom;
};

// The list must not be empty, since its first point seeds all four sides.
Box BoundingBox(std::initializer_list<JuvenaPoint> points) {
  Box b{points.begin()->x, points.begin()->y, points.begin()->x, points.begin()->y};
  for (const JuvenaPoint& p : points) {
    b.left = std::min(b.left, p.x);
    b.right = std::max(b.right, p.x);
    b.top = std::min(b.top, p.y);
    b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

// The builders' common finish of a node rectangle: non-empty, within the clip, even.
JuvenaRect Finish(Box b, const JuvenaRect& clip) {
  // An inverted box is opened to one pixel before clipping. Clipping can still leave nothing when
  // the box lies outside the clip; JuvenaApplyFeature skips such a rectangle.
  if (b.right < b.left) b.right = b.left + 1;
  if (b.bottom < b.top) b.bottom = b.top + 1;
  b.left = std::max(b.left, clip.left);
  b.top = std::max(b.top, clip.top);
  b.right = std::min(b.right, clip.right);
  b.bottom = std::min(b.bottom, clip.bottom);
  // Left and top round up, right and bottom round down, so rounding cannot step over the clip:
  // 11..21 becomes 12..20. An even left edge also keeps the rectangle starting on a whole Y0 U Y1
  // V group.
  return {(b.left + 1) & ~1, (b.top + 1) & ~1, b.right & ~1, b.bottom & ~1};
}

void Widen(JuvenaRect* clip, const Box& b) {
  clip->left = std::min(clip->left, b.left);
  clip->top = std::min(clip->top, b.top);
  clip->right = std::max(clip->right, b.right);
  clip->bottom = std::max(clip->bottom, b.bottom);
}

// One cheek of the lift: three segments along the cheek raised by a pixels, the ends anchored.
struct Cheek {
  JuvenaPoint edge;                // F16 or F17: the face edge
  JuvenaPoint mouth;               // F2 or F3
  JuvenaPoint nose;                // F14 or F15
  JuvenaPoint noseUpper;           // F12 or F13
  JuvenaPoint eyeInner, eyeOuter;  // F6/F0 or F7/F1
  int32_t side;                    // +1 left cheek (x grows towards the nose), -1 right cheek
};

// Source segments run along the cheek from (x1, my) down to y3 and back up to (x2, my); the
// destination segments have the middle part a pixels higher. Multiplying by side mirrors the same
// layout for the other cheek. With the edge at x = 100 and the nose at 180, w is 80 and the four x
// positions are 110, 120, 160 and 170.
int32_t BuildCheek(JuvenaWarp* warp, const Cheek& k, int32_t a, int32_t midNose) {
  const int32_t w = k.side > 0 ? k.nose.x - k.edge.x : k.edge.x - k.nose.x;
  const int32_t my = (k.nose.y + k.noseUpper.y) / 2;
  const int32_t dy = k.mouth.y - my;
  const int32_t x1 = k.edge.x + k.side * (w / 8);
  const int32_t xq = k.edge.x + k.side * (w / 4);
  const int32_t xr = k.edge.x + k.side * ((3 * w) / 4);
  const int32_t x2 = k.nose.x - k.side * (w / 8);
  const int32_t y3 = my + dy / 3;
  const Box box = BoundingBox({{k.edge.x, my}, k.mouth, k.nose});
  const int32_t q = (box.right - box.left + 1) / 4;
  Box r;
  // The rectangle is held between the middle of the eye and the mouth corner, and its inner side
  // stops at midNose, so each cheek stays on its own side of the nose.
  r.top = std::max(box.top - dy, (k.eyeInner.y + k.eyeOuter.y) / 2);
  r.bottom = std::min(box.bottom + dy / 3, k.mouth.y);
  if (k.side > 0) {
    r.left = box.left - q;
    r.right = std::min(box.right + q, midNose);
  } else {
    r.left = std::max(box.left - q, midNose);
    r.right = box.right + q;
  }
  JuvenaControl* c = warp->control;
  // The clip has to grow before Finish uses it, or the rectangle would be cut to the face box. The
  // wider clip stays in the control for the second cheek; JuvenaSetUpFace limits the rectangles to
  // the image afterwards.
  Widen(&c->clip, r);
  JuvenaControlNode* node = JuvenaNewNode(warp);
  if (!node) return JUVENA_NO_MEMORY;
  node->rect = Finish(r, c->clip);
  const bool ok = AddLine(warp, node, {x1, my}, {xq, y3}, {x1, my}, {xq, y3 - a}) &&
                  AddLine(warp, node, {xq, y3}, {xr, y3}, {xq, y3 - a}, {xr, y3 - a}) &&
                  AddLine(warp, node, {xr, y3}, {x2, my}, {xr, y3 - a}, {x2, my}) &&
                  AddPoint(warp, node, {x1, my}, {x1, my}) && AddPoint(warp, node, {x2, my}, {x2, my});
  return ok ? JUVENA_OK : JUVENA_NO_MEMORY;
}

// ----- sampling ----------------------------------------------------------------------------------

struct Yuyv {
  const uint8_t* pixels;
  int32_t pitch;
  int32_t width, height;
  int32_t Luma(int32_t c, int32_t r) const { return pixels[r * pitch + 2 * c]; }
  // Columns 2n and 2n + 1 share one four-byte group, with U at byte 1 and V at byte 3.
  const uint8_t* Pair(int32_t c, int32_t r) const { return pixels + r * pitch + 4 * (c >> 1); }
};

// Writes destination column c of the row at out from the source point (sx, sy).
void SampleYuv422(const Yuyv& src, int32_t sx, int32_t sy, uint8_t* out, int32_t c) {
  const int32_t sw = src.width << 15, sh = src.height << 15;
  // The interior test keeps X + 1 and Y + 1 inside the source, so the four luma reads below need
  // no checks of their own.
  if (sx >= 0x8000 && sx < sw - 0x8000 && sy >= 0x8000 && sy < sh - 0x8000) {
    const int32_t X = sx >> 15, Y = sy >> 15, fx = sx & 0x7fff, fy = sy & 0x7fff;
    // The row blend stays in Q15: lumas 100 and 120 with fx = 0x4000 give 3604480, which is 110 x
    // 32768. Rounding down happens once, after the vertical blend.
    const int64_t top = int64_t{src.Luma(X, Y)} * 32768 + int64_t{src.Luma(X + 1, Y) - src.Luma(X, Y)} * fx;
    const int64_t bottom =
        int64_t{src.Luma(X, Y + 1)} * 32768 + int64_t{src.Luma(X + 1, Y + 1) - src.Luma(X, Y + 1)} * fx;
    out[2 * c] = static_cast<uint8_t>((top + (((bottom - top) * fy) >> 15)) >> 15);
    // Chroma is written once per pair, at the odd column, and is blended only vertically. For c =
    // 5 the luma goes to byte 10, U to byte 9 and V to byte 11.
    if (c & 1) {
      const uint8_t* pair = src.Pair(X, Y);
      const uint8_t* below = src.Pair(X, Y + 1);
      out[2 * c - 1] = static_cast<uint8_t>(pair[1] + (((below[1] - pair[1]) * fy) >> 15));
      out[2 * c + 1] = static_cast<uint8_t>(pair[3] + (((below[3] - pair[3]) * fy) >> 15));
    }
    return;
  }
  // Points near or beyond the border are clamped to the image and take the nearest pixel, without
  // blending.
  const int32_t X = std::min((std::clamp(sx, 0, sw - 0x8000) + 0x4000) >> 15, src.width - 1);
  const int32_t Y = std::min((std::clamp(sy, 0, sh - 0x8000) + 0x4000) >> 15, src.height - 1);
  out[2 * c] = static_cast<uint8_t>(src.Luma(X, Y));
  if (c & 1) {
    const uint8_t* pair = src.Pair(X, Y);
    out[2 * c - 1] = pair[1];
    out[2 * c + 1] = pair[3];
  }
}

// The packed 4:2:2 grid: the field is evaluated at every other column of every other row, the
// columns and rows between take the mean of their neighbours' source points. rows holds room for
// two rows of source points (4 x (width + 1) values).
void GridYuv422(const Yuyv& src, uint8_t* dst, int32_t dstPitch, const int32_t rectPixels[4],
                const JuvenaPointPairQ* points, int32_t pointCount, const JuvenaLinePairQ* lines,
                int32_t lineCount, int32_t* rows) {
  const int32_t x0 = rectPixels[0], y0 = rectPixels[1], x1 = rectPixels[2], y1 = rectPixels[3];
  const int32_t rectQ[4] = {x0 << 15, y0 << 15, x1 << 15, y1 << 15};
  // Both ends are even, so columns is odd and each odd index has an evaluated neighbour on both
  // sides. For x0 = 0 and x1 = 100 the field covers columns 2..96 and pixels 2..95 are written,
  // which are whole chroma pairs. The margin outside them keeps its old pixels.
  const int32_t xs = (x0 + 3) & ~1, xe = (x1 - 3) & ~1;
  if (xe < xs) return;
  const int32_t columns = xe - xs + 1;  // source points of columns xs..xe
  int32_t* cur = rows;
  int32_t* prev = rows + 2 * columns;
  // The sum is formed in 64 bits because two Q15 coordinates can exceed 32 bits together.
  auto mean = [](int32_t p, int32_t q) { return static_cast<int32_t>((int64_t{p} + q) >> 1); };
  bool first = true;
  for (int32_t y = y0 + 3; y <= y1 - 3; y += 2) {
    for (int32_t i = 0; i < columns; i += 2)
      JuvenaFieldAt((xs + i) << 15, y << 15, points, pointCount, lines, lineCount, rectQ, &cur[2 * i],
                    &cur[2 * i + 1]);
    for (int32_t i = 1; i < columns; i += 2) {
      cur[2 * i] = mean(cur[2 * i - 2], cur[2 * i + 2]);
      cur[2 * i + 1] = mean(cur[2 * i - 1], cur[2 * i + 3]);
    }
    uint8_t* row = dst + static_cast<int64_t>(y) * dstPitch;
    for (int32_t i = 0; xs + i < xe; ++i) SampleYuv422(src, cur[2 * i], cur[2 * i + 1], row, xs + i);
    // The row above needs the source points of two evaluated rows, so it is filled one step late
    // and the first pass has none to fill.
    if (!first) {
      uint8_t* above = row - dstPitch;
      for (int32_t i = 0; xs + i < xe; ++i)
        SampleYuv422(src, mean(prev[2 * i], cur[2 * i]), mean(prev[2 * i + 1], cur[2 * i + 1]), above,
                     xs + i);
    }
    // Swapping the pointers keeps this row's source points for the next pass and reuses the older
    // buffer.
    std::swap(cur, prev);
    first = false;
  }
}

}  // namespace

JuvenaControlNode* JuvenaNewNode(JuvenaWarp* warp) {
  auto* node = static_cast<JuvenaControlNode*>(MemAlloc(warp->mgr, sizeof(JuvenaControlNode)));
  if (!node) return nullptr;
  // Zeroing gives null pair lists and a null next, which the tail search and the release loops
  // rely on. The node is linked before it has pairs, so a builder that fails later leaks nothing.
  memset(node, 0, sizeof *node);
  // Nodes stay in building order.
  JuvenaControlNode** tail = &warp->control->nodes;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return node;
}

int32_t JuvenaWeightTable(int32_t i) {
  return kWeight[std::clamp(i, 0, kWeightEntries - 1)];
}
int32_t JuvenaBorderTable(int32_t d) {
  return kBorder[std::clamp(d, 0, kBorderEntries - 1)];
}

// The differences stay in whole pixels, because JuvenaFieldAt multiplies them by weights of up to
// about 2^23 and gets its Q15 scale from the final division.
JuvenaPointPairQ JuvenaMakePointPair(const JuvenaPointPair& pair) {
  return {pair.from.x << 15, pair.from.y << 15,       pair.to.x << 15,
          pair.to.y << 15,   pair.from.x - pair.to.x, pair.from.y - pair.to.y};
}

JuvenaLinePairQ JuvenaMakeLinePair(const JuvenaLinePair& pair) {
  JuvenaLinePairQ q;
  q.spX = pair.sourceP.x << 15;
  q.spY = pair.sourceP.y << 15;
  q.sqX = pair.sourceQ.x << 15;
  q.sqY = pair.sourceQ.y << 15;
  q.pX = pair.p.x << 15;
  q.pY = pair.p.y << 15;
  q.qX = pair.q.x << 15;
  q.qY = pair.q.y << 15;
  q.ex = pair.sourceQ.x - pair.sourceP.x;
  q.ey = pair.sourceQ.y - pair.sourceP.y;
  const int32_t ls = Juvena_Hypot(q.ex << 15, q.ey << 15);
  q.nsX = Juvena_Div(-q.ey << 15, ls);
  q.nsY = Juvena_Div(q.ex << 15, ls);
  const int32_t m = (pair.q.x - pair.p.x) << 15, o = (pair.q.y - pair.p.y) << 15;
  // This is the squared length divided by 64, in Q15; shifting by 3 first keeps it in range. For a
  // horizontal segment of 64 pixels r is 64.0, m / r is 1.0 and uX becomes 8192, that is 16 x 64 /
  // 64^2 = 0.25. The factor 16 keeps four more bits of a small number, and JuvenaFieldAt shifts
  // them out again.
  const int32_t r = static_cast<int32_t>((Square(m >> 3) >> 15) + (Square(o >> 3) >> 15));
  const int32_t l = Juvena_Hypot(m, o);
  q.uX = Juvena_Div(m, r) >> 2;
  q.uY = Juvena_Div(o, r) >> 2;
  q.nX = Juvena_Div(-o, l);
  q.nY = Juvena_Div(m, l);
  return q;
}

int32_t JuvenaPairWeight(int64_t e) {
  // The table covers indices 8 to 1023. Smaller values would be too coarse in steps of 4096, and
  // larger ones lie beyond the table, so both take the computed reciprocal. At e = 0x8000 entry 8
  // gives 32768, which is 2^30 / e.
  if (e >= 0x8000 && e < 0x400000) return kWeight[static_cast<int32_t>(e >> 12)];
  return Juvena_Recip(static_cast<int32_t>(std::min<int64_t>(e, 0x7fffffff)));
}

int32_t JuvenaBorderWeight(int32_t a, int32_t b, const int32_t rect[4]) {
  int32_t weight = kBorderBase;
  // Each edge nearer than 256 pixels adds its entry, and a point outside the rectangle counts as
  // distance 0. On the left edge and far from the others the weight is 2052 + 7894647 = 7896699,
  // large enough to rival a nearby pair.
  for (int32_t d : {(a - rect[0]) >> 15, (rect[2] - a) >> 15, (b - rect[1]) >> 15, (rect[3] - b) >> 15})
    if (d < kBorderEntries) weight += kBorder[std::max(d, 0)];
  return weight;
}

// Averages the displacements of all pairs by weight and adds the result to (a, b). The border
// weight enters only the divisor, as a pair with zero displacement would, so the shift fades
// towards the edges. The mapping runs from destination to source: a pair from x = 10 to x = 15
// makes pixel 15 read near pixel 10.
void JuvenaFieldAt(int32_t a, int32_t b, const JuvenaPointPairQ* points, int32_t pointCount,
                   const JuvenaLinePairQ* lines, int32_t lineCount, const int32_t rect[4], int32_t* sx,
                   int32_t* sy) {
  int32_t W = 0, Sx = 0, Sy = 0;
  for (int32_t i = 0; i < pointCount; ++i) {
    const JuvenaPointPairQ& p = points[i];
    const int32_t w = JuvenaPairWeight(DistanceE(a - p.toX, b - p.toY));
    W = Wrap(int64_t{W} + w);
    Sx = Wrap(int64_t{Sx} + Wrap(int64_t{w} * p.dx));
    Sy = Wrap(int64_t{Sy} + Wrap(int64_t{w} * p.dy));
  }
  for (int32_t i = 0; i < lineCount; ++i) {
    const JuvenaLinePairQ& l = lines[i];
    const int32_t dX = a - l.pX, dY = b - l.pY;
    // u is the position along the destination segment, with 0 at P and 0x8000 at Q; v is the
    // signed distance from its line in Q15. Before P or after Q the distance to that end point
    // counts, in between the distance to the line.
    const int32_t u = Wrap(int64_t{l.uX} * (dX >> 15) + int64_t{l.uY} * (dY >> 15)) >> 4;
    const int32_t v = Wrap(int64_t{l.nX} * (dX >> 15) + int64_t{l.nY} * (dY >> 15));
    int64_t e;
    if (u < 0)
      e = DistanceE(dX, dY);
    else if (u > 0x8000)
      e = DistanceE(a - l.qX, b - l.qY);
    else
      e = (Square(v >> 5) >> 15) + 128;
    const int32_t w = JuvenaPairWeight(e);
    W = Wrap(int64_t{W} + w);
    // The same u and v are laid off on the source segment, and the offset from (a, b) is cut to
    // whole pixels. If a level segment moves from y = 100 to y = 96, a point on the destination
    // segment has v = 0 and ty = 4, so content from below moves up.
    const int32_t tx = Wrap(JuvenaMulQ15(l.nsX, v) + int64_t{l.ex} * u + l.spX - a) >> 15;
    const int32_t ty = Wrap(JuvenaMulQ15(l.nsY, v) + int64_t{l.ey} * u + l.spY - b) >> 15;
    Sx = Wrap(int64_t{Sx} + Wrap(int64_t{w} * tx));
    Sy = Wrap(int64_t{Sy} + Wrap(int64_t{w} * ty));
  }
  // The sums are weight x pixels and the total is a weight, so Juvena_Div returns a Q15
  // displacement.
  const int32_t total = Wrap(int64_t{W} + JuvenaBorderWeight(a, b, rect));
  *sx = a + Juvena_Div(Sx, total);
  *sy = b + Juvena_Div(Sy, total);
}

int32_t JuvenaBuildSmile(JuvenaWarp* warp) {
  JuvenaControl* c = warp->control;
  // Without a valid mouth scan no node is made, so the face gets no region and stays unchanged,
  // yet the call succeeds.
  if (!c->thirdScanValid) return JUVENA_OK;
  const JuvenaPoint* f = c->feature;
  // The mouth corners move up and outwards by h; the points above and below the mouth stay.
  const int32_t h =
      static_cast<int32_t>(((((int64_t{c->e} * 10922) * c->levelFactor) >> 15) + 0x4000) >> 15) / 2;
  // h is about e / 6 at level 50: e = 60 gives 20 after rounding and h = 10. The box grows by e
  // above and below and by half its width on each side, leaving room for the shift to fade.
  Box box = BoundingBox({f[2], f[3], f[10], f[11]});
  box.top -= c->e;
  box.bottom += c->e;
  const int32_t grow = (box.right - box.left + 1) >> 1;
  box.left -= grow;
  box.right += grow;
  JuvenaControlNode* node = JuvenaNewNode(warp);
  if (!node) return JUVENA_NO_MEMORY;
  node->rect = Finish(box, c->clip);
  const bool ok = AddPoint(warp, node, f[2], {f[2].x - h, f[2].y - h}) &&
                  AddPoint(warp, node, f[3], {f[3].x + h, f[3].y - h}) &&
                  AddPoint(warp, node, f[10], f[10]) && AddPoint(warp, node, f[11], f[11]);
  return ok ? JUVENA_OK : JUVENA_NO_MEMORY;
}

int32_t JuvenaBuildNoseNarrow(JuvenaWarp* warp) {
  JuvenaControl* c = warp->control;
  const JuvenaPoint* f = c->feature;
  const int32_t w = std::max(f[15].x - f[14].x, 1);
  // About a sixteenth of the nostril distance at level 50: w = 80 gives l = 5. The lower bounds of
  // 1 here and for g keep a mirrored or collapsed nose from reversing the warp.
  const int32_t l = static_cast<int32_t>((((int64_t{c->levelFactor} * w + 8) >> 4) + 0x4000) >> 15);
  const int32_t g = std::max((f[14].y - f[12].y) + (f[15].y - f[13].y), 1);
  Box box = BoundingBox({f[12], f[13], f[14], f[15]});
  box.top -= g / 2;
  box.bottom = std::min(box.bottom + g / 2, (f[2].y + 1 + f[3].y) / 2);
  const int32_t grow = (box.right - box.left + 1) / 2;
  box.left -= grow;
  box.right += grow;
  JuvenaControlNode* node = JuvenaNewNode(warp);
  if (!node) return JUVENA_NO_MEMORY;
  node->rect = Finish(box, c->clip);
  // The destination points lie l outside the feature points and their sources farther out, so
  // content moves inwards: by l at the nostrils and by about l / 2 at the upper points. With l = 5
  // those shifts are 5 and 2 pixels.
  const int32_t l3 = (3 * l) / 2;
  const bool ok = AddPoint(warp, node, {f[12].x - l3, f[12].y}, {f[12].x - l, f[12].y}) &&
                  AddPoint(warp, node, {f[14].x - 2 * l, f[14].y - g / 6}, {f[14].x - l, f[14].y - g / 6}) &&
                  AddPoint(warp, node, {f[13].x + l3, f[13].y}, {f[13].x + l, f[13].y}) &&
                  AddPoint(warp, node, {f[15].x + 2 * l, f[15].y - g / 6}, {f[15].x + l, f[15].y - g / 6});
  return ok ? JUVENA_OK : JUVENA_NO_MEMORY;
}

int32_t JuvenaBuildCheekLift(JuvenaWarp* warp) {
  JuvenaControl* c = warp->control;
  const JuvenaPoint* f = c->feature;
  // About a twentieth of the eye to mouth distance at level 50, so 200 pixels give 9. The minimum
  // of 1 means that even level 0 lifts by one pixel.
  const int32_t a = std::max(static_cast<int32_t>((int64_t{c->levelFactor} * c->eyeToMouth) / 655360), 1);
  const int32_t midNose = (f[12].x + 2 + f[15].x + f[14].x + f[13].x) / 4;
  const int32_t status = BuildCheek(warp, {f[16], f[2], f[14], f[12], f[6], f[0], +1}, a, midNose);
  if (status != JUVENA_OK) return status;
  return BuildCheek(warp, {f[17], f[3], f[15], f[13], f[7], f[1], -1}, a, midNose);
}

int32_t JuvenaApplyFeature(JuvenaWarp* warp, JuvenaImage* image, const JuvenaRect& region) {
  // The rectangle is the only key to the node, so region must match the stored one in every field.
  // An unknown region is left alone and reported as done.
  JuvenaControlNode* node = warp->control->nodes;
  while (node && memcmp(&node->rect, &region, sizeof region) != 0) node = node->next;
  if (!node) return JUVENA_OK;
  const int32_t w = region.right - region.left, h = region.bottom - region.top;
  if (w <= 0 || h <= 0) return JUVENA_OK;
  int32_t pointCount = 0, lineCount = 0;
  for (const JuvenaPointPair* p = node->points; p; p = p->next) ++pointCount;
  for (const JuvenaLinePair* l = node->lines; l; l = l->next) ++lineCount;
  // The working copy of the rectangle is the source; the pairs move into its frame.
  MemMgr* mgr = warp->mgr;
  const int32_t pitch = JuvenaCopyPitch(w * 2);
  auto* copy = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(pitch * h)));
  // The extra element keeps the request above zero bytes for a node without pairs of this kind,
  // such as a smile node without lines; a null result is taken as lack of memory.
  auto* points = static_cast<JuvenaPointPairQ*>(MemAlloc(mgr, sizeof(JuvenaPointPairQ) * (pointCount + 1)));
  auto* lines = static_cast<JuvenaLinePairQ*>(MemAlloc(mgr, sizeof(JuvenaLinePairQ) * (lineCount + 1)));
  auto* rows = static_cast<int32_t*>(MemAlloc(mgr, sizeof(int32_t) * 4 * (w + 1)));
  int32_t status = JUVENA_NO_MEMORY;
  if (copy && points && lines && rows) {
    // Two bytes per column reach a Y0 only when region.left is even, which Finish provides.
    uint8_t* part = image->pixels + static_cast<int64_t>(region.top) * image->pitch + region.left * 2;
    for (int32_t y = 0; y < h; ++y)
      memcpy(copy + y * pitch, part + static_cast<int64_t>(y) * image->pitch, w * 2);
    const JuvenaPoint o{region.left, region.top};
    auto local = [&o](JuvenaPoint p) { return JuvenaPoint{p.x - o.x, p.y - o.y}; };
    int32_t i = 0;
    for (const JuvenaPointPair* p = node->points; p; p = p->next)
      points[i++] = JuvenaMakePointPair({local(p->from), local(p->to), nullptr});
    i = 0;
    for (const JuvenaLinePair* l = node->lines; l; l = l->next)
      lines[i++] =
          JuvenaMakeLinePair({local(l->sourceP), local(l->sourceQ), local(l->p), local(l->q), nullptr});
    const int32_t rect[4] = {0, 0, w, h};
    GridYuv422(Yuyv{copy, pitch, w, h}, part, image->pitch, rect, points, pointCount, lines, lineCount, rows);
    status = JUVENA_OK;
  }
  // Success and failure share this exit, so all four blocks are released on either path.
  MemFree(mgr, rows);
  MemFree(mgr, lines);
  MemFree(mgr, points);
  MemFree(mgr, copy);
  return status;
}
