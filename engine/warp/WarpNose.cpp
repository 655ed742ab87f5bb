/*
 * Shades the nose through outline points that one step stores and another reads back. The build
 * step turns the face's feature points into 24 outline points and keeps them as pairs on a new
 * control node. The apply step finds that node by its rectangle, fills the outlines into two
 * masks, blurs them and shifts the luma through a tone table weighted by each mask. The build step
 * must have run for the same face first, and both steps depend on the order of the points.
 */
#include "engine/warp/WarpNose.h"

#include <string.h>

#include <algorithm>

namespace {

enum : int32_t { kNosePoints = 24 };

// The polygon's bounding box clamped to the mask.
void FillClamped(uint8_t* mask, int32_t pitch, int32_t W, int32_t H, const JuvenaPoint* pts, int32_t n,
                 int32_t* crossings) {
  // The polygon is clipped through its box alone: the vertices keep their values, so edges leaving
  // the mask hold their slope. A polygon wholly outside gives an empty box.
  int32_t l = pts[0].x, r = pts[0].x, t = pts[0].y, b = pts[0].y;
  for (int32_t i = 1; i < n; ++i) {
    l = std::min(l, pts[i].x);
    r = std::max(r, pts[i].x);
    t = std::min(t, pts[i].y);
    b = std::max(b, pts[i].y);
  }
  JuvenaFillPolygon(mask, pitch, pts, n, std::clamp(l, 0, W), std::clamp(t, 0, H), std::clamp(r, 0, W),
                    std::clamp(b, 0, H), crossings);
}

void Shade(uint8_t* image, int32_t imagePitch, const uint8_t* mask, int32_t maskPitch, int32_t W, int32_t H,
           const uint8_t table[256]) {
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* row = image + static_cast<int64_t>(y) * imagePitch;
    const uint8_t* m = mask + y * maskPitch;
    for (int32_t x = 0; x < W; ++x) {
      // The weights below add up to 255 but the shift divides by 256, so even an unchanged luma of
      // 200 would drop to 199. The skip keeps pixels outside the mask exact.
      if (m[x] == 0) continue;
      const int32_t Y = row[2 * x];
      row[2 * x] = static_cast<uint8_t>((table[Y] * m[x] + (255 - m[x]) * Y) >> 8);
    }
  }
}

}  // namespace

// Contrast pivots on 128, and contrast 0 leaves a plain shift: with a = 40, 100 becomes 140 and
// 230 saturates at 255.
void JuvenaToneTable(int32_t a, int32_t contrast, uint8_t table[256]) {
  const float gain = static_cast<float>(contrast + 100) / 100.0f;
  for (int32_t i = 0; i < 256; ++i) {
    const float v = static_cast<float>(a + 128) + gain * static_cast<float>(i - 128) + 0.5f;
    table[i] = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(v), 0, 255));
  }
}

void JuvenaFillPolygon(uint8_t* mask, int32_t pitch, const JuvenaPoint* points, int32_t n, int32_t left,
                       int32_t top, int32_t right, int32_t bottom, int32_t* crossings) {
  for (int32_t y = top; y < bottom; ++y) {
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
      const JuvenaPoint& p = points[i == 0 ? n - 1 : i - 1];
      const JuvenaPoint& q = points[i];
      // Each edge owns its lower end but not its upper one, so a vertex between two edges is
      // counted once where the outline passes through and the crossings stay paired. Horizontal
      // edges never match, which also keeps the divisor from being zero.
      if ((q.y < y && y <= p.y) || (p.y < y && y <= q.y))
        crossings[count++] = q.x + static_cast<int32_t>(int64_t{p.x - q.x} * (y - q.y) / (p.y - q.y));
    }
    std::sort(crossings, crossings + count);
    uint8_t* row = mask + static_cast<int64_t>(y) * pitch;
    for (int32_t i = 0; i + 1 < count; i += 2) {
      int32_t x1 = crossings[i], x2 = crossings[i + 1];
      // The crossings are sorted, so no later span can start inside the box either.
      if (x1 >= right) break;
      if (x2 <= left) continue;
      x1 = std::max(x1, left);
      x2 = std::min(x2, right);
      if (x2 > x1) memset(row + x1, 255, x2 - x1);
    }
  }
}

// Works in place. An even R is raised to the next odd value to centre the window; a mask narrower
// than the window stays unblurred and still reports success.
int32_t JuvenaBlurMask(MemMgr* mgr, uint8_t* mask, int32_t pitch, int32_t W, int32_t H, int32_t R) {
  if (R <= 1) return 0;
  if ((R & 1) == 0) ++R;
  if (W < R) return 0;
  const int32_t r = R >> 1;
  // Column sums of the window rows, their running total along the row, and a copy of the source.
  auto* sums = static_cast<int32_t*>(MemAlloc(mgr, sizeof(int32_t) * (2 * W + 1)));
  auto* src = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(pitch * H)));
  if (!sums || !src) {
    MemFree(mgr, sums);
    MemFree(mgr, src);
    return 4;
  }
  for (int32_t pass = 0; pass < 3; ++pass) {
    // Each pass needs its own copy, because the sliding sums still subtract rows that the mask has
    // already overwritten.
    memcpy(src, mask, static_cast<size_t>(pitch) * H);
    memset(sums, 0, sizeof(int32_t) * W);
    // Loads only the first r rows; the loop below adds row y + r before using the sums, so row 0
    // sees rows 0 to r.
    for (int32_t y = 0; y < std::min(r, H); ++y)
      for (int32_t x = 0; x < W; ++x) sums[x] += src[y * pitch + x];
    for (int32_t y = 0; y < H; ++y) {
      if (y + r < H)
        for (int32_t x = 0; x < W; ++x) sums[x] += src[(y + r) * pitch + x];
      if (y - r - 1 >= 0)
        for (int32_t x = 0; x < W; ++x) sums[x] -= src[(y - r - 1) * pitch + x];
      // At the borders the window is cut to the mask and divided by the cells really inside: with
      // r = 2, row 0 averages 3 rows.
      const int32_t rowsIn = std::min(y + r, H - 1) - std::max(y - r, 0) + 1;
      int32_t* running = sums + W;  // running[i] = sums[0] + ... + sums[i - 1]
      running[0] = 0;
      for (int32_t x = 0; x < W; ++x) running[x + 1] = running[x] + sums[x];
      for (int32_t x = 0; x < W; ++x) {
        const int32_t x0 = std::max(x - r, 0), x1 = std::min(x + r, W - 1);
        const int64_t s = running[x1 + 1] - running[x0];
        // Rounded down, so the mean never exceeds 255. A solid area can lose one step a pass: nine
        // cells of 255 give 254.
        const int64_t reciprocal = (int64_t{1} << 23) / (rowsIn * (x1 - x0 + 1));
        mask[y * pitch + x] = static_cast<uint8_t>((s * reciprocal) >> 23);
      }
    }
  }
  MemFree(mgr, src);
  MemFree(mgr, sums);
  return 0;
}

int32_t JuvenaBuildNoseHighlight(JuvenaWarp* warp) {
  JuvenaControl* c = warp->control;
  const JuvenaPoint* f = c->feature;
  const int32_t w = std::max(f[15].x - f[14].x, 1);
  const int32_t g = std::max(f[14].y - f[12].y, 1);
  // Insets from F12 and F13: for a span of 48 they are 6 and 21, which leaves the strip 48 - 2 *
  // 21 = 6 wide there.
  const int32_t k2 = (2 * (f[13].x - f[12].x)) / 16;
  const int32_t k7 = (7 * (f[13].x - f[12].x)) / 16;
  const int32_t t = (f[23].x - f[20].x) / 12;
  JuvenaRect r;
  r.left = std::min(f[6].x, f[14].x) - w / 2;
  r.top = std::min(f[9].y, f[5].y) - w / 2;
  r.right = std::max(f[7].x, f[15].x) + w / 2;
  r.bottom = std::min(std::max(f[15].y, f[14].y) + w / 2, f[10].y);
  if (r.right < r.left) r.right = r.left + 1;
  if (r.bottom < r.top) r.bottom = r.top + 1;
  r.left = std::max(r.left, c->clip.left);
  r.top = std::max(r.top, c->clip.top);
  r.right = std::min(r.right, c->clip.right);
  r.bottom = std::min(r.bottom, c->clip.bottom);
  // Rounds inwards to even coordinates so the rectangle stays inside the clip: 11..21 becomes
  // 12..20. It may end up empty, which the apply step accepts.
  r = {(r.left + 1) & ~1, (r.top + 1) & ~1, r.right & ~1, r.bottom & ~1};
  // Three closed outlines in drawing order: N1..N9 and N10..N18 for the sides, N19..N24 for the
  // strip. The fill joins neighbours and closes last to first, so reordering points changes the
  // shapes.
  const JuvenaPoint n[kNosePoints] = {
      {f[9].x + (f[8].x - f[9].x) / 3, (3 * f[9].y + f[7].y) / 4},  // N1
      {(3 * f[23].x + f[9].x) / 4, (f[9].y + f[7].y) / 2},          // N2
      {f[23].x + (2 * (f[20].x - f[23].x)) / 16, f[23].y},          // N3
      {(f[23].x + f[13].x) / 2 - k2, (f[23].y + f[13].y) / 2},      // N4
      {f[13].x - k2, f[13].y},                                      // N5
      {f[13].x, (3 * f[13].y + f[15].y) / 4},                       // N6
      {(f[13].x + f[15].x) / 2, (f[15].y + f[13].y) / 2},           // N7
      {(3 * f[13].x + f[23].x) / 4, (3 * f[13].y + f[23].y) / 4},   // N8
      {f[13].x + t, (15 * f[23].y + f[13].y) / 16},                 // N9
      {f[5].x - (f[6].x - f[4].x) / 3, (3 * f[5].y + f[6].y) / 4},  // N10
      {f[12].x - t, (15 * f[20].y + f[12].y) / 16},                 // N11
      {(3 * f[12].x + f[20].x) / 4, (3 * f[12].y + f[20].y) / 4},   // N12
      {(f[14].x + f[12].x) / 2, (f[12].y + f[14].y) / 2},           // N13
      {f[12].x, (3 * f[12].y + f[14].y) / 4},                       // N14
      {f[12].x + k2, f[12].y},                                      // N15
      {(f[20].x + f[12].x) / 2 + k2, (f[12].y + f[20].y) / 2},      // N16
      {f[20].x + (2 * (f[23].x - f[20].x)) / 16, f[20].y},          // N17
      {(3 * f[20].x + f[5].x) / 4, (f[6].y + f[5].y) / 2},          // N18
      {(f[23].x + f[20].x) / 2 - 1, f[20].y},                       // N19
      {f[12].x + k7, f[12].y},                                      // N20
      {f[12].x + k7, f[14].y - g / 5},                              // N21
      {f[13].x - k7, f[15].y - g / 5},                              // N22
      {f[13].x - k7, f[13].y},                                      // N23
      {(f[23].x + f[20].x) / 2 + 1, f[23].y},                       // N24
  };
  JuvenaControlNode* node = JuvenaNewNode(warp);
  if (!node) return JUVENA_NO_MEMORY;
  node->rect = r;
  for (const JuvenaPoint& p : n) {
    auto* pair = static_cast<JuvenaPointPair*>(MemAlloc(warp->mgr, sizeof(JuvenaPointPair)));
    // The node is already on the face's list, so the pairs made so far stay with it; the apply
    // step ignores a node with fewer than 24.
    if (!pair) return JUVENA_NO_MEMORY;
    *pair = {p, p, node->points};
    node->points = pair;
  }
  return JUVENA_OK;
}

int32_t JuvenaApplyNoseHighlight(JuvenaWarp* warp, JuvenaImage* image, const JuvenaRect& region) {
  if (image->format != JUVENA_YUYV) return JUVENA_OK;
  // The region must equal the node's rectangle in all four fields; without a match the image is
  // left as it is.
  JuvenaControlNode* node = warp->control->nodes;
  while (node && memcmp(&node->rect, &region, sizeof region) != 0) node = node->next;
  if (!node) return JUVENA_OK;
  const int32_t W = region.right - region.left, H = region.bottom - region.top;
  if (W <= 0 || H <= 0) return JUVENA_OK;
  // The list holds the points from N24 back to N1.
  JuvenaPoint n[kNosePoints];
  int32_t count = 0;
  for (const JuvenaPointPair* p = node->points; p && count < kNosePoints; p = p->next) {
    // Filling from the back undoes the front insertion and makes the points relative to the
    // region, where they may be negative.
    n[kNosePoints - 1 - count] = {p->from.x - region.left, p->from.y - region.top};
    ++count;
  }
  if (count != kNosePoints) return JUVENA_OK;
  MemMgr* mgr = warp->mgr;
  const int32_t pitch = JuvenaCopyPitch(W);
  auto* bright = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(pitch * H)));
  auto* sides = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(pitch * H)));
  auto* crossings = static_cast<int32_t*>(MemAlloc(mgr, sizeof(int32_t) * (W + 1 + kNosePoints)));
  // Stays in force when an allocation fails, so that path still reaches the frees below.
  int32_t status = JUVENA_NO_MEMORY;
  if (bright && sides && crossings) {
    memset(bright, 0, static_cast<size_t>(pitch) * H);
    memset(sides, 0, static_cast<size_t>(pitch) * H);
    FillClamped(bright, pitch, W, H, n + 18, 6, crossings);  // N19..N24
    FillClamped(sides, pitch, W, H, n + 9, 9, crossings);    // N10..N18
    // Both sides share one mask, so an overlap is still 255 and is not darkened twice.
    FillClamped(sides, pitch, W, H, n, 9, crossings);        // N1..N9
    // A third of the nose width, at least 3: a width of 60 gives 20, which the blur raises to 21.
    const int32_t R = std::max((4 * warp->feature->noseWidth) / 12, 3);
    status = JuvenaBlurMask(mgr, bright, pitch, W, H, R);
    if (status == JUVENA_OK) status = JuvenaBlurMask(mgr, sides, pitch, W, H, R);
    // The image is first written here, so a failed allocation or blur leaves it untouched.
    if (status == JUVENA_OK) {
      uint8_t* part = image->pixels + static_cast<int64_t>(region.top) * image->pitch + region.left * 2;
      uint8_t table[256];
      // Level 50 brightens by 40 and level 100 by 80; the sides below darken by 30 and 60.
      JuvenaToneTable((warp->feature->level * 40) / 50, 0, table);
      Shade(part, image->pitch, bright, pitch, W, H, table);
      JuvenaToneTable((warp->feature->level * -30) / 50, 0, table);
      // Reads the luma the strip has already brightened, so where the soft masks overlap both
      // shifts apply in this order.
      Shade(part, image->pitch, sides, pitch, W, H, table);
    }
  }
  MemFree(mgr, crossings);
  MemFree(mgr, sides);
  MemFree(mgr, bright);
  return status;
}
