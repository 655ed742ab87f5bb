/*
 * Builds one soft mask per eye by finding what is not skin inside the face. KEB_BuildEyeMasks
 * shrinks the face by s, ScoreMap grows skin scores from sampled seeds, KEB_MarkOpenBackground
 * marks unscored samples that skin does not enclose, and EyeMask inverts the scores inside each
 * box and refines them through Contrast, SelectRegion and FallOff. Both eyes share one score map,
 * which must be zeroed before ScoreMap and have its background marked before EyeMask reads it.
 */
#include "engine/skin/EyeMask.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/MemMgr.h"
#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"

namespace {

enum : int32_t {
  kMaxSeeds = 256,
  kScoreFloor = 64,     // lowest skin score
  kScoreStop = 220,     // scores from which growth stops
  kEyeThreshold = 110,  // inverted score that counts as eye
  kFrame = 4,
  kContrastRadius = 30,
  kBright = 180,
};

bool SkinColour(int32_t y, int32_t u, int32_t v) {
  return u >= 75 && u <= 140 && v >= 128 && v <= 189 && y >= 32 && u <= v;
}

struct Yuv {
  int32_t y, u, v;
};

Yuv Work(const KFS_Image& im, int32_t x, int32_t y) {
  const uint8_t* p = im.one.data + static_cast<int64_t>(y) * im.one.pitch + 3 * x;
  return {p[0], p[1], p[2]};
}

// Tests one 4 x 4 block per cell of a 16 x 16 grid, leaving out two cells at each border and what
// lies beyond the ellipse inscribed in the rest. A width of 160 gives cells of 10, columns from 20
// to 130 and a horizontal radius of 60.
int32_t SampleSeedBlocks(const KFS_Image& im, KFS_SkinSeedList* seeds) {
  const int32_t l = 0, t = 0, r = im.width, b = im.height, a = 2;
  const int32_t sx = (r - l + 15) / 16, sy = (b - t + 15) / 16;
  const int32_t x0 = l + a * sx, x1 = r - a * sx, y0 = t + a * sy;
  int32_t y1 = b - a * sy;
  const int32_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, ex = x1 - cx, ey = y1 - cy;
  seeds->count = 0;
  // Guards the divisions below. An image too small for the ellipse returns 0 with no seeds, which
  // leaves the score map at zero, whereas a usable one without skin returns KFS_ERR_NOTHING.
  if (ex <= 0 || ey <= 0 || sx <= 0 || sy <= 0) return 0;
  const int64_t kx = (int64_t{1} << 30) / (int64_t{ex} * ex), ky = (int64_t{1} << 30) / (int64_t{ey} * ey);
  if (y1 >= im.height) y1 = im.height - 1;
  for (int32_t y = y0; y <= y1; y += sy) {
    if (y - 2 < 0 || y + 2 > im.height) continue;
    for (int32_t x = x0; x < x1; x += sx) {
      if (x - 2 < 0 || x + 2 > im.width) continue;
      if (int64_t{x - cx} * (x - cx) * kx + int64_t{y - cy} * (y - cy) * ky > (int64_t{1} << 30)) continue;
      int32_t sum[3] = {0, 0, 0};
      for (int32_t j = y - 2; j < y + 2; ++j)
        for (int32_t i = x - 2; i < x + 2; ++i) {
          const int32_t c = KFS_ImageGetPixel(&im, i, j);
          sum[0] += (c >> 16) & 0xFF, sum[1] += (c >> 8) & 0xFF, sum[2] += c & 0xFF;
        }
      const int32_t Y = (sum[0] + 8) >> 4, U = (sum[1] + 8) >> 4, V = (sum[2] + 8) >> 4;
      if (!SkinColour(Y, U, V) || seeds->count >= kMaxSeeds) continue;
      seeds->xy[2 * seeds->count] = static_cast<int16_t>(x),
                    seeds->xy[2 * seeds->count + 1] = static_cast<int16_t>(y);
      seeds->colours[seeds->count++] = (Y << 16) | (U << 8) | V;
    }
  }
  return seeds->count ? 0 : KFS_ERR_NOTHING;
}

// Brightness takes the median; U and V take the middle of their fullest bin of width 4, so a peak
// at U = 109 falls in bin 27 and gives 110. A few odd seeds therefore barely move the reference.
int32_t TypicalColour(const KFS_SkinSeedList& s) {
  std::vector<uint8_t> y(static_cast<size_t>(s.count));
  uint16_t hu[64] = {}, hv[64] = {};
  for (int32_t i = 0; i < s.count; ++i) {
    y[static_cast<size_t>(i)] = static_cast<uint8_t>(s.colours[i] >> 16);
    ++hu[((s.colours[i] >> 8) & 0xFF) >> 2], ++hv[(s.colours[i] & 0xFF) >> 2];
  }
  const int32_t Y = KFS_SelectMedian(y.data(), s.count);
  const int32_t U = 4 * KFS_HistogramPeak(hu, 64) + 2, V = 4 * KFS_HistogramPeak(hv, 64) + 2;
  return (Y << 16) | (U << 8) | V;
}

// Orders seeds by distance to the reference, V counting most and brightness least: differences of
// 4 in V, 6 in U and 40 in Y give 64 + 72 + 50 = 186. The sort has to reorder the keys along with
// the seeds, since the loop after it reads them by rank.
void RankSeeds(KFS_SkinSeedList* s, int32_t ref) {
  const int32_t yr = ref >> 16, ur = (ref >> 8) & 0xFF, vr = ref & 0xFF;
  std::vector<int32_t> keys(static_cast<size_t>(s->count));
  for (int32_t i = 0; i < s->count; ++i) {
    const int32_t y = s->colours[i] >> 16, u = (s->colours[i] >> 8) & 0xFF, v = s->colours[i] & 0xFF;
    keys[static_cast<size_t>(i)] =
        4 * (v - vr) * (v - vr) + 2 * (u - ur) * (u - ur) + (((y - yr) * (y - yr)) >> 5);
  }
  KFS_SortByKey(s, keys.data());
  // The farthest tenth is dropped. Of the rest, seeds with keys up to 512 stay, the first one
  // regardless, and later ones stay only when brighter than 240. With 20 seeds n is 18; a single
  // seed gives n = 0 and an empty list.
  const int32_t n = s->count * 9 / 10;
  int32_t c = 0;
  for (int32_t i = 0; i < n; ++i)
    if (keys[static_cast<size_t>(i)] <= 512) c = i;
  int32_t kept = c + 1;
  for (int32_t i = c + 1; i < n; ++i)
    if ((s->colours[i] >> 16) > 240) {
      s->xy[2 * kept] = s->xy[2 * i], s->xy[2 * kept + 1] = s->xy[2 * i + 1];
      s->colours[kept++] = s->colours[i];
    }
  s->count = std::min(kept, std::max(n, 0));
  if (n == 0) s->count = 0;
}

// Depth-first fill from one seed. Samples are compared with the seed's own colour, not their
// neighbour's, so the region cannot drift along a gradual change. Returns how many samples it
// marked in visit.
int32_t Grow(const KFS_Image& im, KFS_SkinMask& m, int32_t sx, int32_t sy, int32_t colour, int16_t* stack,
             int32_t capacity, uint8_t* visit) {
  const int32_t w = im.width, h = im.height;
  const int32_t ys = colour >> 16, us = (colour >> 8) & 0xFF, vs = colour & 0xFF;
  int32_t n = 0, count = 0;
  stack[0] = static_cast<int16_t>(sx), stack[1] = static_cast<int16_t>(sy), n = 1;
  while (n > 0) {
    --n;
    const int32_t x = stack[2 * n], y = stack[2 * n + 1];
    uint8_t& seen = visit[static_cast<int64_t>(y) * w + x];
    if (seen) continue;
    uint8_t& score = KFS_MaskRow(&m, y)[x];
    // Already matched well by an earlier seed: counted but not expanded, which keeps later seeds
    // cheap.
    if (score >= kScoreStop) {
      seen = 1, ++count;
      continue;
    }
    const Yuv c = Work(im, x, y);
    if (!SkinColour(c.y, c.u, c.v)) continue;
    // Differences of 5 in V, 4 in U and 16 in Y score 255 - 50 - 8 - 16 = 181. A score is only
    // ever raised, so the map keeps the better match when seeds overlap.
    const int32_t b =
        255 - 2 * (c.v - vs) * (c.v - vs) - (((c.y - ys) * (c.y - ys)) >> 5) - (c.u - us) * (c.u - us);
    if (!(score < b && b >= kScoreFloor)) continue;
    score = static_cast<uint8_t>(b), seen = 1, ++count;
    const int32_t next[4][3] = {
        {x, y + 1, y + 1 < h}, {x - 1, y, x >= 1}, {x + 1, y, x + 1 < w}, {x, y - 1, y >= 1}};
    for (const auto& q : next) {
      // A sample can be pushed more than once before it is visited, so the stack could outgrow its
      // w * h pairs without this check.
      if (n >= capacity - 4) break;
      if (!q[2] || visit[static_cast<int64_t>(q[1]) * w + q[0]]) continue;
      stack[2 * n] = static_cast<int16_t>(q[0]), stack[2 * n + 1] = static_cast<int16_t>(q[1]), ++n;
    }
  }
  return count;
}

int32_t ScoreMap(MemMgr* mgr, const KFS_Image& im, KFS_SkinMask& m) {
  const int32_t w = im.width, h = im.height;
  // Room for exactly kMaxSeeds entries: 256 pairs of int16_t and 256 int32_t take 1024 bytes each,
  // so these sizes must change with that limit.
  auto* xy = static_cast<int16_t*>(MemAlloc(mgr, 1024));
  auto* colours = static_cast<int32_t*>(MemAlloc(mgr, 1024));
  auto* stack = static_cast<int16_t*>(MemAlloc(mgr, static_cast<uint32_t>(4 * w * h)));
  auto* visit = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(w * h)));
  int32_t rc = (xy && colours && stack && visit) ? 0 : KFS_ERR_MEMORY;
  if (rc == 0) {
    KFS_SkinSeedList seeds{xy, colours, 0};
    rc = SampleSeedBlocks(im, &seeds);
    if (rc == 0) {
      RankSeeds(&seeds, TypicalColour(seeds));
      int32_t last = 0;
      for (int32_t i = 0; i < seeds.count; ++i) {
        // The clearing is skipped when the previous growth marked at most one sample, which saves
        // a full pass for seeds refused at once.
        if (i == 0 || last > 1) std::memset(visit, 0, static_cast<size_t>(w) * h);
        last = Grow(im, m, seeds.xy[2 * i], seeds.xy[2 * i + 1], seeds.colours[i], stack, w * h, visit);
      }
    }
  }
  MemFree(mgr, xy), MemFree(mgr, colours), MemFree(mgr, stack), MemFree(mgr, visit);
  return rc;
}

// Uses the content bounds to skip sides that have nothing near them. The bounds update overwrites
// m.rect, so the caller's rectangle is saved and put back.
void ClearFrame(KFS_SkinMask& m, int32_t n) {
  const KFS_Rect keep = m.rect;
  KFS_MaskUpdateBounds(&m);
  KFS_Rect r = m.rect;
  r.right = std::min(r.right, m.width - 1), r.bottom = std::min(r.bottom, m.height - 1);
  if (r.left < n - 1)
    for (int32_t y = 0; y < m.height; ++y)
      std::memset(KFS_MaskRow(&m, y), 0, static_cast<size_t>(std::min(n, m.width)));
  if (r.right > m.width - n - 1)
    for (int32_t y = 0; y < m.height; ++y)
      std::memset(KFS_MaskRow(&m, y) + std::max(0, m.width - n), 0,
                  static_cast<size_t>(std::min(n, m.width)));
  if (r.top < n - 1)
    for (int32_t y = 0; y < std::min(n, m.height); ++y)
      std::memset(KFS_MaskRow(&m, y), 0, static_cast<size_t>(m.width));
  if (r.bottom > m.height - n - 1)
    for (int32_t y = std::max(0, m.height - n); y < m.height; ++y)
      std::memset(KFS_MaskRow(&m, y), 0, static_cast<size_t>(m.width));
  m.rect = keep;
}

// Turns scores into colour contrast: samples at 180 or more get the blue-to-red ratio minus the
// local mean of the mask, and the others get 0. Skin has less blue than red, so the whites and
// greys of an eye come out higher.
int32_t Contrast(MemMgr* mgr, KFS_SkinMask& e, const KFS_Image& im, int32_t x0, int32_t y0) {
  const int32_t w = e.width, h = e.height;
  std::vector<uint8_t> q(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const Yuv c = Work(im, std::min(im.width - 1, x0 + x), std::min(im.height - 1, y0 + y));
      // Red and blue from YUV in 15-bit fixed point, with factors 1.402 and 1.772; the constants
      // remove the 128 offset and add the rounding half. Y = 120, U = 110, V = 150 gives r = 151,
      // b = 88 and a ratio of 149.
      const int32_t r = KFS_Clamp255((32768 * c.y + 45941 * c.v - 5864064) >> 15);
      const int32_t b = KFS_Clamp255((32768 * c.y + 58065 * c.u - 7415936) >> 15);
      q[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(b < r && r > 0 ? 256 * b / r : 255);
    }
  const int32_t stride = w + 1;
  auto* table = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(4 * stride * (h + 1))));
  if (!table) return KFS_ERR_MEMORY;
  KFS_IntegralImage(e.pixels, e.pitch, 16, table, nullptr, stride, w, h);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t v = KFS_MaskRow(&e, y)[x];
      out[static_cast<size_t>(y) * w + x] = v;
      const int32_t top = std::max(0, y - kContrastRadius), bottom = std::min(h - 1, y + kContrastRadius);
      const int32_t left = std::max(0, x - kContrastRadius), right = std::min(w - 1, x + kContrastRadius);
      const int32_t area = (right - left) * (bottom - top);
      if (area <= 0) continue;
      const int32_t sum = table[bottom * stride + right] - table[top * stride + right] -
                          table[bottom * stride + left] + table[top * stride + left];
      const int32_t mean = sum / area;
      out[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>(v >= kBright ? std::max(0, q[static_cast<size_t>(y) * w + x] - mean) : 0);
    }
  MemFree(mgr, table);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(KFS_MaskRow(&e, y), &out[static_cast<size_t>(y) * w], static_cast<size_t>(w));
  return 0;
}

// Keeps only the region at the centre if it is big enough, otherwise weights the separate regions
// by closeness to the centre. In a 60 x 30 mask the central region needs more than 90 samples to
// win, and above 360 it is also eroded.
int32_t SelectRegion(MemMgr* mgr, KFS_SkinMask& e) {
  const int32_t w = e.width, h = e.height;
  KFS_SkinMask t{};
  if (KFS_MaskAlloc(mgr, &t, w, h)) return KFS_ERR_MEMORY;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) KFS_MaskRow(&t, y)[x] = KFS_MaskRow(&e, y)[x] >= 16 ? 255 : 0;
  t.rect = {0, 0, w, h};
  int32_t rc = KFS_MaskDilate(mgr, &t, &t, 2);
  auto* queue = static_cast<int16_t*>(MemAlloc(mgr, static_cast<uint32_t>(4 * w * h)));
  if (rc == 0 && !queue) rc = KFS_ERR_MEMORY;
  if (rc == 0) {
    const int32_t cx = (w + 1) / 2, cy = (h + 1) / 2;
    // The centre seed lies inside the mask for every mask of at least 2 x 2.
    const int32_t sx = std::min(cx, w - 1), sy = std::min(cy, h - 1);
    const int32_t g = KEB_FloodRegion(t.pixels, t.pitch, w, h, sx, sy, queue, w * h, nullptr, nullptr);
    if (g > (5 * w * h + 50) / 100) {
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) KFS_MaskRow(&e, y)[x] = KFS_MaskRow(&t, y)[x] == 128 ? kScoreStop : 0;
      // Only the flooded region carries 128 in t besides already filled ones: none before this flood.
      if (g > (20 * w * h + 50) / 100) rc = KFS_MaskErode(mgr, &e, &e, 2);
    } else {
      // Squared distance at which a region's weight reaches 0. For 60 x 30, a = 200; a centroid at
      // (38, 15) has d = 64 and gets 255 - 82 = 173. The small central region already carries 128,
      // so the loop passes it and its values from Contrast stay.
      const int32_t a = ((h + 1) / 3) * ((w + 1) / 3);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          if (KFS_MaskRow(&t, y)[x] != 255) continue;
          int32_t mx = 0, my = 0;
          // The queue keeps the region's samples in its first count entries.
          const int32_t count = KEB_FloodRegion(t.pixels, t.pitch, w, h, x, y, queue, w * h, &mx, &my);
          const int32_t d = (mx - cx) * (mx - cx) + (my - cy) * (my - cy);
          const int32_t value = d > a ? 0 : 255 - (255 * d + a / 2) / std::max(1, a);
          for (int32_t k = 0; k < count; ++k)
            KFS_MaskRow(&e, queue[2 * k + 1])[queue[2 * k]] = static_cast<uint8_t>(value);
        }
    }
  }
  MemFree(mgr, queue);
  KFS_FreeBuffer(mgr, &t.pixels);
  return rc;
}

// Weakens samples far from the weighted centre. v is the sum of the variances in x and y, with a
// floor so that a tiny region is not cut too close. For v = 100, d above 150 sets 128 and above
// 200 sets 64, whatever nonzero value was there.
void FallOff(KFS_SkinMask& e) {
  const int32_t w = e.width, h = e.height;
  int64_t s = 0, sx = 0, sy = 0, sq = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t a = KFS_MaskRow(&e, y)[x];
      s += a, sx += a * x, sy += a * y, sq += a * (int64_t{x} * x + int64_t{y} * y);
    }
  if (s == 0) return;
  const double mx = static_cast<double>(sx) / s, my = static_cast<double>(sy) / s;
  const int32_t cx = static_cast<int32_t>(mx + 0.5), cy = static_cast<int32_t>(my + 0.5);
  const int32_t floor = ((std::min(w, h) + 4) >> 3) * ((std::min(w, h) + 4) >> 3);
  const int32_t v =
      std::max(floor, static_cast<int32_t>(static_cast<double>(sq) / s - (mx * mx + my * my) + 0.5));
  if (cx <= 0 || cy <= 0 || v <= 0) return;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t& a = KFS_MaskRow(&e, y)[x];
      if (!a) continue;
      const int32_t d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d > 2 * v)
        a = 64;
      else if (d > (3 * v + 1) / 2)
        a = 128;
    }
}

int32_t EyeMask(MemMgr* mgr, const KFS_Image& work, const KFS_SkinMask& score, const KFS_Rect& face,
                int32_t s, const KFS_Rect& box, KFS_SkinMask* e) {
  const int32_t x0 = (box.left - face.left) / s, y0 = (box.top - face.top) / s;
  const int32_t w = (box.right - box.left) / s, h = (box.bottom - box.top) / s;
  if (w < 2 || h < 2) return KFS_ERR_EMPTY_WORK;
  int32_t rc = KFS_MaskAlloc(mgr, e, w, h);
  if (rc) return rc;
  KFS_MaskFill(e, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = x0 + x, sy = y0 + y;
      if (sx < 0 || sy < 0 || sx >= score.width || sy >= score.height) continue;
      // Scores up to 145 count as eye: a hole that skin never reached has 0 and becomes 255, while
      // marked background at 255 becomes 0.
      const int32_t v = 255 - KFS_MaskRow(&score, sy)[sx];
      if (v >= kEyeThreshold) KFS_MaskRow(e, y)[x] = static_cast<uint8_t>(v);
    }
  // Keeps border samples out of the local means and regions; it is done again at the end because
  // the blur can spread back into the frame.
  ClearFrame(*e, kFrame);
  rc = Contrast(mgr, *e, work, x0, y0);
  if (rc == 0) rc = SelectRegion(mgr, *e);
  if (rc == 0) {
    FallOff(*e);
    e->rect = {0, 0, w, h};
    rc = KFS_MaskBlur(mgr, e, e, s <= 2 ? 4 : (s < 8 ? 6 : 10));
  }
  if (rc == 0) ClearFrame(*e, kFrame);
  return rc;
}

}  // namespace

// Reorders the caller's array. An even count yields the upper middle value: 10, 20, 30, 40 gives
// 30.
uint8_t KFS_SelectMedian(uint8_t* values, int32_t n) {
  if (n <= 0) return 0;
  std::nth_element(values, values + n / 2, values + n);
  return values[n / 2];
}

int32_t KFS_HistogramPeak(const uint16_t* h, int32_t bins) {
  int32_t best = 0;
  for (int32_t i = 1; i < bins; ++i)
    if (h[i] > h[best]) best = i;
  return best;
}

// Breadth-first over four neighbours. Samples turn 128 when queued, not when taken out, so none
// enters twice and w * h entries are enough. The start sample is marked and counted whatever its
// value. cy is written whenever cx is given, so pass both or neither.
int32_t KEB_FloodRegion(uint8_t* px, int32_t pitch, int32_t w, int32_t h, int32_t x, int32_t y,
                        int16_t* queue, int32_t capacity, int32_t* cx, int32_t* cy) {
  if (x < 0 || y < 0 || x >= w || y >= h || capacity < 1) return 0;
  int32_t head = 0, tail = 0, count = 0;
  int64_t sx = 0, sy = 0;
  queue[0] = static_cast<int16_t>(x), queue[1] = static_cast<int16_t>(y), tail = 1;
  px[static_cast<int64_t>(y) * pitch + x] = 128;
  while (head < tail) {
    const int32_t qx = queue[2 * head], qy = queue[2 * head + 1];
    ++head, ++count, sx += qx, sy += qy;
    const int32_t n[4][2] = {{qx, qy + 1}, {qx - 1, qy}, {qx + 1, qy}, {qx, qy - 1}};
    for (const auto& p : n) {
      if (p[0] < 0 || p[1] < 0 || p[0] >= w || p[1] >= h) continue;
      uint8_t& v = px[static_cast<int64_t>(p[1]) * pitch + p[0]];
      if (v != 255 || tail + 1 > capacity) continue;
      v = 128;
      queue[2 * tail] = static_cast<int16_t>(p[0]), queue[2 * tail + 1] = static_cast<int16_t>(p[1]), ++tail;
    }
  }
  if (cx && count)
    *cx = static_cast<int32_t>((sx + count / 2) / count),
    *cy = static_cast<int32_t>((sy + count / 2) / count);
  return count;
}

// Separates holes in the skin from open background. Four scans, along rows and columns in both
// directions, each add 1 to an unscored sample when a scored one came before it. Skin to the left
// and above gives 2, so the sample becomes 255 as background; with three or four sides it stays 0
// and later inverts to eye.
int32_t KEB_MarkOpenBackground(MemMgr* mgr, KFS_SkinMask* m) {
  KFS_SkinMask t{};
  if (KFS_MaskAlloc(mgr, &t, m->width, m->height)) return KFS_ERR_MEMORY;
  KFS_MaskCopy(m, &t);
  const int32_t w = m->width, h = m->height;
  // Reads m while the scans write t, so all four see the original scores; m changes only after the
  // last one.
  auto M = [&](int32_t x, int32_t y) { return KFS_MaskRow(m, y)[x]; };
  auto scan = [&](int32_t n, int32_t lines, auto at) {
    for (int32_t line = 0; line < lines; ++line) {
      bool f = false;
      for (int32_t k = 1; k < n; ++k) {
        int32_t x, y, px, py;
        at(line, k, &x, &y, &px, &py);
        const bool cur = M(x, y) != 0, prev = M(px, py) != 0;
        uint8_t& tv = KFS_MaskRow(&t, y)[x];
        if (cur && prev)
          tv = static_cast<uint8_t>(tv + 1), f = true;
        else if (cur)
          f = false;
        else if (prev)
          tv = static_cast<uint8_t>(tv + 1), f = true;
        else if (f)
          tv = static_cast<uint8_t>(tv + 1);
      }
    }
  };
  scan(w, h, [&](int32_t l, int32_t k, int32_t* x, int32_t* y, int32_t* px, int32_t* py) {
    *x = k, *y = l, *px = k - 1, *py = l;
  });
  scan(w, h, [&](int32_t l, int32_t k, int32_t* x, int32_t* y, int32_t* px, int32_t* py) {
    *x = w - 1 - k, *y = l, *px = w - k, *py = l;
  });
  scan(h, w, [&](int32_t l, int32_t k, int32_t* x, int32_t* y, int32_t* px, int32_t* py) {
    *x = l, *y = k, *px = l, *py = k - 1;
  });
  scan(h, w, [&](int32_t l, int32_t k, int32_t* x, int32_t* y, int32_t* px, int32_t* py) {
    *x = l, *y = h - 1 - k, *px = l, *py = h - k;
  });
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (KFS_MaskRow(&t, y)[x] <= 2) KFS_MaskRow(m, y)[x] = 255;
  KFS_FreeBuffer(mgr, &t.pixels);
  return 0;
}

int32_t KEB_BuildEyeMasks(MemMgr* mgr, const KFS_Image* source, const KFS_Rect& face, int32_t s,
                          const KFS_Rect& first, const KFS_Rect& second, KFS_SkinMask* firstMask,
                          KFS_SkinMask* secondMask) {
  KFS_Image cut = *source;
  int32_t rc = KFS_ImageResolvePlanes(&cut);
  if (rc == 0) rc = KFS_ImageOffset(&cut, face.left, face.top);
  if (rc) return rc;
  cut.width = face.right - face.left, cut.height = face.bottom - face.top;
  KFS_Image work{};
  rc = KFS_ImageAlloc(mgr, &work, KFS_LAYOUT_YUV24, cut.width / s, cut.height / s);
  if (rc) return rc;
  KFS_ImageSubsample(&cut, &work, s, s);
  KFS_SkinMask score{};
  rc = KFS_MaskAlloc(mgr, &score, work.width, work.height);
  if (rc == 0) {
    KFS_MaskFill(&score, 0);
    rc = ScoreMap(mgr, work, score);
    if (rc == 0) rc = KEB_MarkOpenBackground(mgr, &score);
    if (rc == 0) rc = EyeMask(mgr, work, score, face, s, first, firstMask);
    if (rc == 0) rc = EyeMask(mgr, work, score, face, s, second, secondMask);
  }
  // Reached on success and failure alike once the reduced picture exists; the eye masks stay
  // allocated for the caller to free.
  KFS_FreeBuffer(mgr, &score.pixels);
  KFS_ImageFree(mgr, &work);
  return rc;
}
