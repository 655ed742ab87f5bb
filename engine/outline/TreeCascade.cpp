/*
 * Fits a 95-point outline to a gray sheet with a cascade of regression trees stored as one byte
 * block. Parsing checks the block once and leaves pointers into it, so the bytes must outlive the
 * parsed cascade. A run carries the outline from source to sheet, lays a square around it, and
 * lets each level read pixels near the current shape and add a correction; later passes place the
 * square by the pass before. The result goes back to the source only if every step worked.
 * Process-wide atomics hold the on switch, the placing and the override, and the chain function
 * picks the cascade by them.
 */
#include "engine/outline/TreeCascade.h"

#include <string.h>

#include <atomic>
#include <cmath>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/Refine.h"

namespace {

// Two of these limits size the stack arrays in RunLevels, values by kMaxFeatures and sum by
// kMaxDirections, so the parser's refusal of larger counts is what keeps those writes in bounds.
constexpr uint32_t kMaxFeatures = 2048;
constexpr uint32_t kMaxDepth = 8;
constexpr uint32_t kMaxDirections = 190;
constexpr size_t kHeaderBytes = 4 * 8;

// Copied with memcpy because fields can lie at any address: a tree's length includes its one-byte
// leaves, so what follows it need not be aligned.
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
uint32_t U16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
float F32(const uint8_t* p) {
  float v;
  memcpy(&v, p, 4);
  return v;
}

// A full binary tree: a pair of 16-bit feature indices a node, then a float threshold a node, one
// float unit for the leaves, and one signed byte a leaf and direction. Depth 2 with 10 directions
// has 3 nodes and 4 leaves: 12 + 12 + 4 + 40 = 68 bytes.
size_t TreeBytes(uint32_t depth, uint32_t directions) {
  const size_t nodes = (size_t{1} << depth) - 1, leaves = size_t{1} << depth;
  return 4 * nodes + 4 * nodes + 4 + leaves * directions;
}

std::atomic<bool> gOn{true};
std::atomic<bool> gOverridden{false};
Lineth_TreeCascade gOverride;

}  // namespace

// After the header come the mean shape and the directions, each of 2 * points floats, then the
// levels. A level has a 2-byte anchor and an 8-byte offset a feature, then its trees.
size_t Lineth_TreeCascadeBytes(uint32_t points, uint32_t levels, uint32_t trees, uint32_t depth,
                               uint32_t features, uint32_t directions) {
  const size_t level = 2 * size_t{features} + 8 * size_t{features} + trees * TreeBytes(depth, directions);
  return kHeaderBytes + 4 * 2 * size_t{points} * (1 + directions) + levels * level;
}

// Fills *out only on success, so a refused block leaves the caller's cascade as it was.
bool Lineth_ParseTreeCascade(const uint8_t* bytes, size_t size, Lineth_TreeCascade* out) {
  if (!bytes || !out || size < kHeaderBytes || memcmp(bytes, "LTC1", 4) != 0) return false;
  Lineth_TreeCascade c;
  c.points = U32(bytes + 4), c.levels = U32(bytes + 8), c.trees = U32(bytes + 12), c.depth = U32(bytes + 16);
  c.features = U32(bytes + 20), c.directions = U32(bytes + 24), c.scale = F32(bytes + 28);
  // The point count is fixed because the run works in arrays of 95 points. Writing the scale test
  // as a negated comparison refuses NaN too.
  if (c.points != 95 || c.levels == 0 || c.levels > 64 || c.trees == 0 || c.trees > 10000 || c.depth == 0 ||
      c.depth > kMaxDepth || c.features < 2 || c.features > kMaxFeatures || c.directions == 0 ||
      c.directions > kMaxDirections || !(c.scale > 0) || !std::isfinite(c.scale))
    return false;
  // Bytes past the cascade are allowed; only a block that is too short is refused.
  if (size < Lineth_TreeCascadeBytes(c.points, c.levels, c.trees, c.depth, c.features, c.directions))
    return false;
  const size_t nodes = (size_t{1} << c.depth) - 1;
  c.treeBytes = TreeBytes(c.depth, c.directions);
  c.levelBytes = 10 * size_t{c.features} + c.trees * c.treeBytes;
  c.start = bytes + kHeaderBytes;
  c.direction = c.start + 4 * 2 * size_t{c.points};
  c.first = c.direction + 4 * 2 * size_t{c.points} * c.directions;
  // Every index in range, so that running the cascade reads nothing outside it.
  for (uint32_t l = 0; l < c.levels; ++l) {
    const uint8_t* level = c.first + l * c.levelBytes;
    for (uint32_t i = 0; i < c.features; ++i)
      if (U16(level + 2 * i) >= c.points) return false;
    const uint8_t* tree = level + 10 * size_t{c.features};
    // A tree opens with two feature indices a node, hence 2 * nodes of them, each of which later
    // picks an entry of values.
    for (uint32_t t = 0; t < c.trees; ++t, tree += c.treeBytes)
      for (size_t k = 0; k < 2 * nodes; ++k)
        if (U16(tree + 2 * k) >= c.features) return false;
  }
  *out = c;
  return true;
}

// The cascade has no stored offset: it follows the refiners appended to the model file, so they
// are counted first. The lid refiner takes one more section of the same size, and r is only
// scratch.
bool Lineth_FindTreeCascade(const uint8_t* modelBytes, size_t size, Lineth_TreeCascade* out) {
  if (!modelBytes || !out || size < LINETH_MODEL_FILE_BYTES) return false;
  Lineth_Refiner r;
  size_t sections = 0;
  while (Lineth_FindRefiner(modelBytes, size, static_cast<int32_t>(sections), &r)) ++sections;
  if (Lineth_FindLidRefiner(modelBytes, size, &r)) ++sections;
  const size_t at = LINETH_MODEL_FILE_BYTES + sections * Lineth_RefinerBytes();
  return at < size && Lineth_ParseTreeCascade(modelBytes + at, size - at, out);
}

// Scales the crop to the sheet, then turns about (tx, ty). With the crop at x = 100, size 200 and
// a sheet 400 wide, sx = 150 gives u = 50 * 400 / 200 = 100. One size and one width serve both
// axes.
void Lineth_SourceToSheetPoint(float sx, float sy, const Lineth_RotationRecord* r, const Lineth_CropRecord* c,
                               float* x, float* y) {
  const float u =
      (sx - static_cast<float>(c->x)) * static_cast<float>(c->sheetWidth) / static_cast<float>(c->size);
  const float v =
      (sy - static_cast<float>(c->y)) * static_cast<float>(c->sheetWidth) / static_cast<float>(c->size);
  const float du = u - static_cast<float>(r->tx), dv = v - static_cast<float>(r->ty);
  *x = du * static_cast<float>(r->a) - dv * static_cast<float>(r->b) + static_cast<float>(r->tx);
  *y = du * static_cast<float>(r->b) + dv * static_cast<float>(r->a) + static_cast<float>(r->ty);
}

// Undoes Lineth_SourceToSheetPoint in reverse order, the turn first and then the scale. For a = 0,
// b = 1 the offset (du, dv) went to (-dv, du), and the transpose brings it back.
void Lineth_SheetToSourcePoint(float x, float y, const Lineth_RotationRecord* r, const Lineth_CropRecord* c,
                               float* sx, float* sy) {
  // The turn is a quarter turn (a, b of -1, 0, 1 with a^2 + b^2 = 1): its inverse is its transpose.
  const float a = static_cast<float>(r->a), b = static_cast<float>(r->b);
  const float dx = x - static_cast<float>(r->tx), dy = y - static_cast<float>(r->ty);
  const float u = a * dx + b * dy + static_cast<float>(r->tx),
              v = -b * dx + a * dy + static_cast<float>(r->ty);
  *sx = u * static_cast<float>(c->size) / static_cast<float>(c->sheetWidth) + static_cast<float>(c->x);
  *sy = v * static_cast<float>(c->size) / static_cast<float>(c->sheetWidth) + static_cast<float>(c->y);
}

namespace {

// The square the cascade runs in, on the sheet.
struct Square {
  double left, top, w, h;
};

// The gray at a point of the sheet: the nearest pixel, or bilinear between the four around it; 0 off
// the sheet.
float Gray(const Lineth_GrayImage* gray, double x, double y, bool bilinear) {
  if (!bilinear) {
    const double px = std::floor(x + 0.5), py = std::floor(y + 0.5);
    // The range is tested on the doubles before the casts, since casting a value that does not fit
    // an int32_t is undefined. NaN fails the test and reads as 0.
    return px >= 0 && py >= 0 && px < gray->width && py < gray->height
               ? gray->rows[static_cast<int32_t>(py)][static_cast<int32_t>(px)]
               : 0.0f;
  }
  // Points up to one pixel outside still blend with the zeros around the sheet, so the value fades
  // out at the border instead of jumping.
  if (!(x > -1 && y > -1 && x < gray->width && y < gray->height)) return 0.0f;
  const double x0 = std::floor(x), y0 = std::floor(y);
  const float fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
  const int32_t ix = static_cast<int32_t>(x0), iy = static_cast<int32_t>(y0);
  auto at = [&](int32_t xx, int32_t yy) -> float {
    return xx >= 0 && yy >= 0 && xx < gray->width && yy < gray->height ? gray->rows[yy][xx] : 0.0f;
  };
  const float top = at(ix, iy) + fx * (at(ix + 1, iy) - at(ix, iy));
  const float bottom = at(ix, iy + 1) + fx * (at(ix + 1, iy + 1) - at(ix, iy + 1));
  return top + fy * (bottom - top);
}

// The cascade's levels in one square; `shape` is its result in the unit square.
bool RunLevels(const Lineth_TreeCascade* c, const Lineth_GrayImage* gray, const Square& q, bool bilinear,
               float shape[190]) {
  float start[190];
  // Every run starts from the mean shape. The outline passed in by the caller counts only through
  // the square it was used to place.
  for (int32_t k = 0; k < 190; ++k) start[k] = shape[k] = F32(c->start + 4 * k);
  double sx = 0, sy = 0;
  for (int32_t i = 0; i < 95; ++i) sx += start[2 * i], sy += start[2 * i + 1];
  sx /= 95, sy /= 95;
  const size_t nodes = (size_t{1} << c->depth) - 1;
  float values[kMaxFeatures], sum[kMaxDirections];
  for (uint32_t l = 0; l < c->levels; ++l) {
    const uint8_t* level = c->first + l * c->levelBytes;
    // The similarity that lays the mean shape onto the shape so far, its turn and scale only.
    double mx = 0, my = 0;
    for (int32_t i = 0; i < 95; ++i) mx += shape[2 * i], my += shape[2 * i + 1];
    mx /= 95, my /= 95;
    // Least squares over the centred points: p / n is the scale times the cosine of the turn, r /
    // n the scale times its sine. On the first level the two shapes are the same, so the result is
    // 1 and 0, no change.
    double p = 0, r = 0, n = 0;
    for (int32_t i = 0; i < 95; ++i) {
      const double ax = start[2 * i] - sx, ay = start[2 * i + 1] - sy;
      const double bx = shape[2 * i] - mx, by = shape[2 * i + 1] - my;
      p += ax * bx + ay * by, r += ax * by - ay * bx, n += ax * ax + ay * ay;
    }
    // n is zero when all the mean points coincide, and no turn or scale could be found then.
    if (!(n > 0)) return false;
    const float ma = static_cast<float>(p / n), mb = static_cast<float>(r / n);
    const uint8_t* delta = level + 2 * size_t{c->features};
    for (uint32_t i = 0; i < c->features; ++i) {
      const uint32_t anchor = U16(level + 2 * i);
      const float dx = F32(delta + 8 * i), dy = F32(delta + 8 * i + 4);
      // The offset is turned and scaled with the shape and hung on its anchor point, so a feature
      // keeps its place on the face as the shape moves. A quarter turn (ma = 0, mb = 1) makes (dx,
      // dy) into (-dy, dx).
      const float ux = ma * dx - mb * dy + shape[2 * anchor], uy = mb * dx + ma * dy + shape[2 * anchor + 1];
      values[i] = Gray(gray, q.left + ux * q.w, q.top + uy * q.h, bilinear);
    }
    // The level's trees all read the same pixels: their leaves are summed as coefficients, then added
    // to the shape once.
    for (uint32_t k = 0; k < c->directions; ++k) sum[k] = 0;
    const uint8_t* tree = level + 10 * size_t{c->features};
    for (uint32_t t = 0; t < c->trees; ++t, tree += c->treeBytes) {
      const uint8_t* threshold = tree + 4 * nodes;
      size_t node = 0;
      // Children of node i are 2i + 1 when the difference is above the threshold and 2i + 2
      // otherwise; numbers from nodes upward are leaves. At depth 2, going 0, 2, 5 ends in leaf 5
      // - 3 = 2. A NaN compares false and takes the second child, so the walk still ends in a
      // leaf.
      while (node < nodes) {
        const uint32_t i1 = U16(tree + 4 * node), i2 = U16(tree + 4 * node + 2);
        node = values[i1] - values[i2] > F32(threshold + 4 * node) ? 2 * node + 1 : 2 * node + 2;
      }
      const float unit = F32(threshold + 4 * nodes);
      const int8_t* leaf =
          reinterpret_cast<const int8_t*>(threshold + 4 * nodes + 4) + (node - nodes) * c->directions;
      // Leaves are signed bytes, scaled by the tree's own unit, and weigh directions rather than
      // points.
      for (uint32_t k = 0; k < c->directions; ++k) sum[k] += unit * static_cast<float>(leaf[k]);
    }
    for (uint32_t k = 0; k < c->directions; ++k) {
      const uint8_t* d = c->direction + 4 * 190 * size_t{k};
      for (int32_t j = 0; j < 190; ++j) shape[j] += sum[k] * F32(d + 4 * j);
    }
  }
  return true;
}

// gExact picks both the unrounded square and bilinear reading; off means whole-pixel edges and the
// nearest pixel.
std::atomic<bool> gExact{true};
std::atomic<int32_t> gPasses{3};

// One pass: the cascade placed by `sheet` (the outline on the sheet), its points back in `sheet`.
bool RunPass(const Lineth_TreeCascade* c, const Lineth_GrayImage* gray, float sheet[95][2]) {
  double cx = 0, cy = 0;
  for (int32_t i = 0; i < 95; ++i) cx += sheet[i][0], cy += sheet[i][1];
  cx /= 95, cy /= 95;
  double q = 0;
  for (int32_t i = 0; i < 95; ++i) q += std::pow(sheet[i][0] - cx, 2) + std::pow(sheet[i][1] - cy, 2);
  // The square's side is the scale times the root mean square distance from the centre: radius 50
  // and scale 4 give half = 100 and a side of 200. Coinciding points have radius 0 and are
  // refused.
  const double radius = std::sqrt(q / 95), half = c->scale * radius / 2;
  if (!(radius > 0) || !std::isfinite(half) || half > 1e7) return false;
  const bool exact = gExact.load(std::memory_order_relaxed);
  Square s{cx - half, cy - half, 2 * half, 2 * half};
  if (!exact) {
    // Both edges are rounded and the size taken from them, so it can differ from the rounded side:
    // centre 100.3 with half 50.4 gives edges 50 and 151, a width of 101 where 2 * half is 100.8.
    s.left = static_cast<double>(std::lround(cx - half));
    s.top = static_cast<double>(std::lround(cy - half));
    s.w = static_cast<double>(std::lround(cx + half)) - s.left;
    s.h = static_cast<double>(std::lround(cy + half)) - s.top;
  }
  float shape[190];
  if (!RunLevels(c, gray, s, exact, shape)) return false;
  for (int32_t i = 0; i < 95; ++i) {
    sheet[i][0] = static_cast<float>(s.left + shape[2 * i] * s.w);
    sheet[i][1] = static_cast<float>(s.top + shape[2 * i + 1] * s.h);
  }
  return true;
}

}  // namespace

// Refines points in place, or returns false and leaves them untouched, as they are written only
// after all 95 have been checked.
bool Lineth_RunTreeCascade(const Lineth_TreeCascade* c, const Lineth_GrayImage* gray,
                           const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                           float points[95][2]) {
  if (!c || !gray || !gray->rows || gray->width <= 0 || gray->height <= 0 || !rotation || !crop ||
      crop->size <= 0 || crop->sheetWidth <= 0 || !points)
    return false;
  // The outline on the sheet places the cascade; a further pass is placed by the pass before.
  float sheet[95][2];
  for (int32_t i = 0; i < 95; ++i)
    Lineth_SourceToSheetPoint(points[i][0], points[i][1], rotation, crop, &sheet[i][0], &sheet[i][1]);
  // Read once, so a change of the setting during a run does not alter its number of passes;
  // RunPass reads gExact anew each time.
  const int32_t passes = gPasses.load(std::memory_order_relaxed);
  for (int32_t pass = 0; pass < passes; ++pass)
    if (!RunPass(c, gray, sheet)) return false;
  float out[95][2];
  for (int32_t i = 0; i < 95; ++i) {
    Lineth_SheetToSourcePoint(sheet[i][0], sheet[i][1], rotation, crop, &out[i][0], &out[i][1]);
    // Parsing checks indices and the scale but not the other floats, so a bad value among them is
    // caught here.
    if (!std::isfinite(out[i][0]) || !std::isfinite(out[i][1])) return false;
  }
  memcpy(points, out, sizeof(out));
  return true;
}

// Passes are held to 1 to 4: 0 becomes 1 and 9 becomes 4.
void Lineth_SetTreeCascadePlacing(bool exact, int32_t passes) {
  gExact.store(exact, std::memory_order_relaxed);
  gPasses.store(passes < 1 ? 1 : passes > 4 ? 4 : passes, std::memory_order_relaxed);
}

void Lineth_TreeCascadePlacing(bool* exact, int32_t* passes) {
  if (exact) *exact = gExact.load(std::memory_order_relaxed);
  if (passes) *passes = gPasses.load(std::memory_order_relaxed);
}

void Lineth_SetTreeCascadeOn(bool on) {
  gOn.store(on, std::memory_order_relaxed);
}

bool Lineth_TreeCascadeOn() {
  return gOn.load(std::memory_order_relaxed);
}

// Null bytes remove the override. It is switched off before parsing, so a refused block leaves
// none in force rather than the previous one. The bytes are not copied and must stay alive while
// the override is in use.
bool Lineth_SetTreeCascadeOverride(const uint8_t* bytes, size_t size) {
  gOverridden.store(false);
  if (!bytes) return true;
  if (!Lineth_ParseTreeCascade(bytes, size, &gOverride)) return false;
  gOverridden.store(true);
  return true;
}

// The switch comes first, then the override, then the cascade in the model file. *own is filled
// only in the last case, and the result then points at it, so it must live as long as the result
// is used.
const Lineth_TreeCascade* Lineth_ChainTreeCascade(const uint8_t* modelBytes, size_t size,
                                                  Lineth_TreeCascade* own) {
  if (!Lineth_TreeCascadeOn()) return nullptr;
  if (gOverridden.load()) return &gOverride;
  return Lineth_FindTreeCascade(modelBytes, size, own) ? own : nullptr;
}
