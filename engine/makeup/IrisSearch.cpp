/*
 * Finds one iris circle per eye in an eye-aligned frame from the image's YUV pixels. A search box
 * around each eye centre is resampled to RGB, contrast-stretched and kept, with an optional eye
 * mask, as a region. Within a region, strong sideways gradients cast lines of votes towards their
 * darker side; the blurred vote plane is split into blobs whose centres become candidates, and the
 * edge plane then picks the radius whose ring around a candidate gathers the most edge. The
 * regions must be built before the circles are searched, and both planes come from the same voting
 * pass. Results are status codes, and circles are given in aligned coordinates.
 */
#include "engine/makeup/IrisSearch.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/makeup/MakeupMath.h"
#include "engine/makeup/MaskFilter.h"

namespace {

constexpr int32_t kWideThreshold = 18;    // a + b of the 5 x 5 operator
constexpr int32_t kNarrowThreshold = 40;  // a + b of the 3 x 3 operator
constexpr int32_t kVoteDivisor = 24;      // vote weight = gradient / 24
// 255 * 1024, the full output range in 10-bit fixed point. With lo 50 and hi 178 the factor is
// 261120 / 128 = 2040, so level 114 becomes (64 * 2040) >> 10 = 127 and level 178 becomes 255.
constexpr int32_t kStretchScale = 261120;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// One pixel's Y, U and V of the six layouts with dedicated kernels; the position is clamped.
struct Yuv {
  int32_t y, u, v;
};

// Clamping makes a position outside the image read its nearest border pixel, so rounding in the
// frame maps can't index past a plane. Horizontal neighbours 2k and 2k + 1 share one chroma pair
// in all six layouts; the 4:2:0 ones also share it between two rows.
Yuv ReadYuv(const KFM_Image* img, int32_t x, int32_t y) {
  x = Clamp(x, 0, img->width - 1);
  y = Clamp(y, 0, img->height - 1);
  const uint8_t* p0 = img->plane[0] + int64_t{y} * img->pitch[0];
  switch (img->format) {
    case KFM_FMT_YUYV:
      return {p0[2 * x], p0[4 * (x / 2) + 1], p0[4 * (x / 2) + 3]};
    case KFM_FMT_Y1VY0U:  // Y1 V Y0 U: the even pixel's luma is the third byte
      return {p0[4 * (x / 2) + 2 - 2 * (x % 2)], p0[4 * (x / 2) + 3], p0[4 * (x / 2) + 1]};
    case KFM_FMT_YUV422P:
      return {p0[x], img->plane[1][int64_t{y} * img->pitch[1] + x / 2],
              img->plane[2][int64_t{y} * img->pitch[2] + x / 2]};
    case KFM_FMT_NV16: {
      const uint8_t* c = img->plane[1] + int64_t{y} * img->pitch[1] + 2 * (x / 2);
      return {p0[x], c[0], c[1]};
    }
    case KFM_FMT_YUV420P:
      return {p0[x], img->plane[1][int64_t{y / 2} * img->pitch[1] + x / 2],
              img->plane[2][int64_t{y / 2} * img->pitch[2] + x / 2]};
    default: {  // KFM_FMT_NV12
      const uint8_t* c = img->plane[1] + int64_t{y / 2} * img->pitch[1] + 2 * (x / 2);
      return {p0[x], c[0], c[1]};
    }
  }
}

// Must list exactly the layouts ReadYuv handles: its default branch reads whatever reaches it as
// NV12, so a format added here without its own case would be read with the wrong plane layout.
bool HasPairKernel(uint32_t f) {
  return f == KFM_FMT_YUYV || f == KFM_FMT_Y1VY0U || f == KFM_FMT_YUV422P || f == KFM_FMT_NV16 ||
         f == KFM_FMT_YUV420P || f == KFM_FMT_NV12;
}

uint32_t ToRgb(int32_t y, int32_t u, int32_t v) {
  return KFM_YuvToRgb((uint32_t(y) << 16) | (uint32_t(u) << 8) | uint32_t(v));
}

// The histogram is three runs of 256 counters: the low byte (blue) at 0, green at 256, red at 512.
// KFM_BuildEyeRegion indexes its channels in the same order.
void Count(int32_t* hist, uint32_t rgb) {
  ++hist[rgb & 0xFF];
  ++hist[256 + ((rgb >> 8) & 0xFF)];
  ++hist[512 + ((rgb >> 16) & 0xFF)];
}

// The pair kernels' map of aligned (x, y) to image pixels, q = 2^31 / s.
KVX_Point PairMap(int32_t x, int64_t y1, uint32_t q, const KFM_AlignTransform& f) {
  // The scale is undone first and floored to whole pixels, then the 16.16 rotation is applied with
  // rounding. For s = 131072, q is 16384 and x = 5 gives 81920 >> 15 = 2. The caller passes y1
  // already scaled this way, once for each row.
  const int64_t x1 = (int64_t{x} * q) >> 15;
  return {static_cast<int32_t>((x1 * f.cosine - y1 * f.sine + 0x8000) >> 16),
          static_cast<int32_t>((x1 * f.sine + y1 * f.cosine + 0x8000) >> 16)};
}

void FreeRegion(MemMgr* mgr, KFM_EyeRegion* r) {
  KFM_FreeEyeRegion(mgr, r);
}

}  // namespace

// Returns false with the outputs untouched when the format is not YUV. Layouts without a direct
// reader go through KFM_GetPixel, whose packed value holds Y in bits 16 to 23, U in 8 to 15 and V
// in 0 to 7.
bool KFM_ReadIrisYuv(const KFM_Image* img, int32_t x, int32_t y, int32_t* luma, int32_t* u, int32_t* v) {
  if (HasPairKernel(img->format)) {
    const Yuv p = ReadYuv(img, x, y);
    *luma = p.y, *u = p.u, *v = p.v;
    return true;
  }
  if ((img->format & KFM_FMT_SPACE_MASK) != KFM_SPACE_YUV) return false;
  const uint32_t t = KFM_GetPixel(img, Clamp(x, 0, img->width - 1), Clamp(y, 0, img->height - 1));
  *luma = int32_t(t >> 16), *u = int32_t((t >> 8) & 0xFF), *v = int32_t(t & 0xFF);
  return true;
}

void KFM_EyeSearchBoxes(KVX_Point a, KVX_Point b, KVX_Rect* boxA, KVX_Rect* boxB) {
  // Works in half pixels so the box halves keep one more bit of precision. Eyes at (100, 100) and
  // (164, 100) give d = 128, hw = 20 and hh = 16, hence boxes 20 wide and 16 high, before
  // widening.
  const int32_t xp = 2 * a.x, yp = 2 * a.y, xq = 2 * b.x, yq = 2 * b.y;
  const int64_t dy = int64_t{yp} - yq, dx = int64_t{xp} - xq;
  const int32_t d = static_cast<int32_t>(KFM_ISqrt(static_cast<uint32_t>(dy * dy + dx * dx)));
  const int32_t hw = d * 5 / 32, hh = d * 8 / 64;
  *boxA = {(xp - hw) >> 1, (yp - hh) >> 1, (xp + hw) >> 1, (yp + hh) >> 1};
  *boxB = {(xq - hw) >> 1, (yq - hh) >> 1, (xq + hw) >> 1, (yq + hh) >> 1};
  // Each box grows by a tenth of its width on one side, which is the side facing the other eye
  // when A lies left of B. In the example above, A's right edge moves from 110 to 112 and B's left
  // edge from 154 to 152.
  boxA->right += ((boxA->right - boxA->left) * 8) / 80;
  boxB->left -= ((boxB->right - boxB->left) * 8) / 80;
}

void KFM_ResampleEyeMask(const KVX_Mask* m, uint8_t* buffer, int32_t pitch, const KVX_Rect& r,
                         const KFM_AlignTransform& frame) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  // Pixels that map outside the source mask keep this zero, and voting skips zero pixels, so the
  // area beyond the mask counts as not being eye.
  std::memset(buffer, 0, size_t(pitch) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const KVX_Point p = KFM_ToImage(r.left + x, r.top + y, frame);
      if (p.x >= m->left && p.x < m->right && p.y >= m->top && p.y < m->bottom)
        buffer[size_t(y) * pitch + x] = m->data[int64_t{p.y - m->top} * m->pitch + (p.x - m->left)];
    }
  }
}

// Writes w x h packed RGB samples, with the pitch counted in samples, not bytes. The histogram may
// be null; otherwise counts are added to it, so the caller has to clear it first.
int32_t KFM_SampleEyeRegion(const KFM_Image* img, uint32_t* samples, int32_t pitch, int32_t* hist,
                            const KVX_Rect& r, const KFM_AlignTransform& frame) {
  // The top and bottom e rows are sampled but not counted: for h = 32, e is 6 and rows 6 to 25 are
  // counted. KFM_BuildEyeRegion repeats this margin in its pixel total, so the two must change
  // together.
  const int32_t w = r.right - r.left, h = r.bottom - r.top, e = 6 * h / 32;
  const bool pairs = HasPairKernel(img->format);
  if (!pairs && (img->format & KFM_FMT_SPACE_MASK) != KFM_SPACE_YUV) return KFM_ERR_FORMAT;
  const uint32_t q = frame.toAligned > 0 ? 0x80000000u / static_cast<uint32_t>(frame.toAligned) : 0;
  for (int32_t row = 0; row < h; ++row) {
    uint32_t* out = samples + size_t(row) * pitch;
    int32_t* counts = (hist && row >= e && row < h - e) ? hist : nullptr;
    const int32_t y = r.top + row;
    if (!pairs) {
      for (int32_t col = 0; col < w; ++col) {
        const KVX_Point p = KFM_ToImage(r.left + col, y, frame);
        const uint32_t yuv = KFM_GetPixel(img, Clamp(p.x, 0, img->width - 1), Clamp(p.y, 0, img->height - 1));
        out[col] = KFM_YuvToRgb(yuv);
        if (counts) Count(counts, out[col]);
      }
      continue;
    }
    const int64_t y1 = (int64_t{y} * q) >> 15;
    int32_t col = 0;
    for (; col + 1 < w; col += 2) {
      const KVX_Point p0 = PairMap(r.left + col, y1, q, frame), p1 = PairMap(r.left + col + 1, y1, q, frame);
      const Yuv a = ReadYuv(img, p0.x, p0.y), b = ReadYuv(img, p1.x, p1.y);
      // Both pixels of an output pair get the mean chroma of their two source positions and keep
      // their own luma. Pairs are formed from the region's left edge, not from the image's chroma
      // grid.
      const int32_t u = (a.u + b.u) >> 1, v = (a.v + b.v) >> 1;
      out[col] = ToRgb(a.y, u, v);
      out[col + 1] = ToRgb(b.y, u, v);
      if (counts) {
        Count(counts, out[col]);
        Count(counts, out[col + 1]);
      }
    }
    // An odd width leaves one column without a partner, which keeps its own chroma and goes
    // through the general map instead of PairMap.
    if (col < w) {
      const KVX_Point p = KFM_ToImage(r.left + col, y, frame);
      const Yuv a = ReadYuv(img, p.x, p.y);
      out[col] = ToRgb(a.y, a.u, a.v);
      if (counts) Count(counts, out[col]);
    }
  }
  return KFM_OK;
}

// On success the caller owns the sample and mask buffers in the region. The geometry checks return
// before the region is written; later failures leave no buffer allocated.
int32_t KFM_BuildEyeRegion(MemMgr* mgr, const KFM_Image* img, const KVX_Rect& box, const KVX_Mask* eyeMask,
                           KFM_EyeRegion* out, const KFM_AlignTransform& frame) {
  const bool hasMask = eyeMask && eyeMask->data;
  KVX_Rect r = box;
  if (hasMask) {
    const KVX_Rect m = {eyeMask->left, eyeMask->top, eyeMask->right, eyeMask->bottom};
    KFM_RectIntersect(&r, box, KFM_RectToAligned(m, frame));
  }
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return KFM_ERR_EYE_REGION;
  // The whole region must map inside the image; one that sticks out is refused, not clipped.
  const KVX_Rect im = KFM_RectToImage(r, frame);
  if (!(im.left < im.right && im.top < im.bottom && im.left >= 0 && im.right <= img->width && im.top >= 0 &&
        im.bottom <= img->height))
    return KFM_ERR_EYE_REGION;
  out->left = r.left;
  out->top = r.top;
  out->right = r.right;
  out->bottom = r.bottom;
  out->samples = nullptr;
  out->eyeMask = nullptr;
  const int32_t p = KFM_RegionPitch(w);
  if (hasMask) {
    out->eyeMask = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{p} * h));
    if (!out->eyeMask) return KFM_ERR_MEMORY;
    KFM_ResampleEyeMask(eyeMask, out->eyeMask, p, r, frame);
  }
  out->samples = static_cast<uint32_t*>(KFM_Alloc(mgr, int64_t{p} * h * 4));
  int32_t* hist = static_cast<int32_t*>(KFM_Alloc(mgr, KFM_REGION_HISTOGRAM * 4));
  if (!out->samples || !hist) {
    if (hist) MemFree(mgr, hist);
    FreeRegion(mgr, out);
    return KFM_ERR_MEMORY;
  }
  std::memset(hist, 0, KFM_REGION_HISTOGRAM * 4);
  (void)KFM_SampleEyeRegion(img, out->samples, p, hist, r, frame);

  // The 10 % and 90 % points of each channel over the counted middle band. A channel with no level
  // between the two points (one level holding the middle 80 %, as in a uniform region) has its 90 %
  // point at its 10 % point, and the region is refused for too little contrast.
  const int64_t n = int64_t{h - 2 * (6 * h / 32)} * w;
  int32_t lo[3], hi[3];
  bool spread = false, ordered = true;
  for (int32_t c = 0; c < 3; ++c) {
    lo[c] = 0;
    hi[c] = -1;
    int64_t count = 0;
    for (int32_t l = 0; l < 256; ++l) {
      // Both tests use the running count including this level, so lo ends on the last level still
      // below 10 % and hi on the last from there still below 90 %. One pixel at each of 256 levels
      // gives lo = 24 and hi = 229.
      count += hist[c * 256 + l];
      if (40 * count < 4 * n)
        lo[c] = l;
      else if (10 * count < 9 * n)
        hi[c] = l;
    }
    if (hi[c] < 0) hi[c] = lo[c];
    if (lo[c] >= hi[c]) ordered = false;
    // One channel with a span of 16 levels is enough for contrast, but all three need hi above lo,
    // which also keeps the divisor of the stretch at 1 or more.
    if (hi[c] - lo[c] >= 16) spread = true;
  }
  MemFree(mgr, hist);
  // A format the sampler refuses ends here too: its histogram stays all zero, so lo and hi both
  // come out as 255 in each channel and the low-contrast code is returned.
  if (!ordered || !spread) {
    FreeRegion(mgr, out);
    return KFM_ERR_LOW_CONTRAST;
  }
  uint8_t table[3][256];
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t k = kStretchScale / (hi[c] - lo[c]);
    for (int32_t m = 0; m < 256; ++m)
      table[c][m] = static_cast<uint8_t>(Clamp(((m - lo[c]) * k) >> 10, 0, 255));
  }
  // The stretch runs in place and separately for each channel, so it shifts the colour balance as
  // well as the contrast. Later gradient thresholds apply to these stretched values, not to the
  // image's own.
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = out->samples + size_t(y) * p;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t s = row[x];
      row[x] = (uint32_t(table[2][(s >> 16) & 0xFF]) << 16) | (uint32_t(table[1][(s >> 8) & 0xFF]) << 8) |
               table[0][s & 0xFF];
    }
  }
  return KFM_OK;
}

int32_t KFM_BuildEyeRegions(MemMgr* mgr, KFM_EyeRegion* pair, const KFM_Image* img, const KVX_Mask* eyeMaskA,
                            const KVX_Mask* eyeMaskB, KVX_Point centreA, KVX_Point centreB,
                            const KFM_AlignTransform& frame) {
  KVX_Rect boxA, boxB;
  KFM_EyeSearchBoxes(centreA, centreB, &boxA, &boxB);
  // The regions are built in order and the first failure is returned. If the second one fails,
  // pair[0] is already built and its buffers still belong to the caller.
  const int32_t rc = KFM_BuildEyeRegion(mgr, img, boxA, eyeMaskA, &pair[0], frame);
  if (rc != KFM_OK) return rc;
  return KFM_BuildEyeRegion(mgr, img, boxB, eyeMaskB, &pair[1], frame);
}

// ---- Voting ----

void KFM_AddVoteLine(uint8_t* plane, int32_t pitch, KVX_Point p0, KVX_Point p1, int32_t weight) {
  // Weak edges reach here with weight 0, since the gradient is divided by 24 with truncation, and
  // leave no trace in the plane.
  if (weight == 0) return;
  auto add = [&](int32_t x, int32_t y) {
    // There is no bounds check here: both end points must lie inside the plane. Votes saturate at
    // 255 instead of wrapping, so a heavily voted centre can't turn dark.
    uint8_t& b = plane[size_t(y) * pitch + x];
    b = static_cast<uint8_t>(b + weight > 255 ? 255 : b + weight);
  };
  const int32_t dx = p1.x - p0.x, dy = p1.y - p0.y;
  if (dx == 0 && dy == 0) {
    add(p0.x, p0.y);
    return;
  }
  // Steps along the longer axis so the line has no gaps, with a 10-bit slope for the other one.
  // Swapping the ends keeps the divisor positive and the loop ascending. From (0, 0) to (4, 2) the
  // slope is 512 and y runs 0, 1, 1, 2, 2. The slope truncates towards zero, so the line never
  // leaves the box of its end points.
  if (std::abs(dx) < std::abs(dy)) {
    if (p1.y < p0.y) std::swap(p0, p1);
    const int32_t g = ((p1.x - p0.x) * 1024) / (p1.y - p0.y);
    int32_t sum = 0;
    for (int32_t y = p0.y; y <= p1.y; ++y, sum += g) add(p0.x + ((sum + 512) >> 10), y);
  } else {
    if (p1.x < p0.x) std::swap(p0, p1);
    const int32_t g = ((p1.y - p0.y) * 1024) / (p1.x - p0.x);
    int32_t sum = 0;
    for (int32_t x = p0.x; x <= p1.x; ++x, sum += g) add(x, p0.y + ((sum + 512) >> 10));
  }
}

namespace {

// The channel difference of largest magnitude, ties going to red, then green, then blue.
int32_t Strongest(uint32_t plus1, uint32_t plus2, uint32_t plus3, uint32_t minus1, uint32_t minus2,
                  uint32_t minus3) {
  // Each channel gives a signed 1-2-1 weighted difference between -1020 and 1020. The strict
  // comparison is what keeps the earlier channel on a tie.
  int32_t best = 0;
  for (int32_t shift = 16; shift >= 0; shift -= 8) {
    auto c = [shift](uint32_t s) { return static_cast<int32_t>((s >> shift) & 0xFF); };
    const int32_t d = c(plus1) + 2 * c(plus2) + c(plus3) - c(minus1) - 2 * c(minus2) - c(minus3);
    if (shift == 16 || std::abs(d) > std::abs(best)) best = d;
  }
  return best;
}

}  // namespace

// Adds to the vote plane and writes edge strengths only where the loops reach, so both planes must
// be zeroed beforehand. A null shape lets the whole region vote.
void KFM_VoteIrisCentres(const uint32_t* s, const uint8_t* shape, uint8_t* vote, uint8_t* edge, int32_t w,
                         int32_t h, int32_t rmin, int32_t rmax) {
  const bool wide = rmin > 6;
  const int32_t d = wide ? 2 : 1, threshold = wide ? kWideThreshold : kNarrowThreshold;
  // Skips an eighth of the height at top and bottom, and at least d rows, because the operator
  // reads d pixels away on each side.
  const int32_t e = h * 8 / 64 > d ? h * 8 / 64 : d;
  const int32_t pitch = KFM_RegionPitch(w);
  for (int32_t i = e; i < h - e; ++i) {
    for (int32_t j = d; j < w - d; ++j) {
      const size_t at = size_t(i) * pitch + j;
      if (shape && shape[at] == 0) continue;
      const uint32_t* up = s + size_t(i - d) * pitch + j;
      const uint32_t* mid = s + at;
      const uint32_t* dn = s + size_t(i + d) * pitch + j;
      // v is above minus below and hz is left minus right, so the vector (hz, v) points from the
      // brighter to the darker side. At the rim of an iris darker than its surroundings, that is
      // towards the centre.
      const int32_t v = Strongest(up[-d], up[0], up[d], dn[-d], dn[0], dn[d]);
      const int32_t hz = Strongest(up[-d], mid[-d], dn[-d], up[d], mid[d], dn[d]);
      const int32_t h2 = hz >> 2, v2 = v >> 2;
      const int32_t a = std::abs(h2), b = std::abs(v2), m = a > b ? a : b;
      // Only mostly horizontal gradients vote, which favours the left and right flanks of the iris
      // over the lid lines. Passing also implies a > 0, so m is never 0 in the divisions below.
      const bool pass = a + b > threshold && b < a;
      // The low bit is a flag for pixels that voted and the other bits hold the strength. Pixels
      // that fail the test are stored as well, and the ring histogram gives them half the factor.
      edge[at] = static_cast<uint8_t>(((m > 255 ? 255 : m) & ~1) | (pass ? 1 : 0));
      if (!pass) continue;
      // Dividing by the larger component makes the sideways step exactly rmin to rmax pixels. At
      // (50, 30) with h2 = 40, v2 = 20, rmin = 8 and rmax = 16, the line runs from (58, 34) to
      // (66, 38) with weight 40 / 24 = 1.
      const KVX_Point start = {j + rmin * h2 / m, i + rmin * v2 / m};
      // A line that would start outside the region is dropped, whereas one that only ends outside
      // is kept with its end clamped to the border, as KFM_AddVoteLine needs.
      if (!(start.x > 0 && start.x < w && start.y > 0 && start.y < h)) continue;
      const KVX_Point end = {Clamp(j + rmax * h2 / m, 0, w - 1), Clamp(i + rmax * v2 / m, 0, h - 1)};
      KFM_AddVoteLine(vote, pitch, start, end, m / kVoteDivisor);
    }
  }
}

// ---- Blobs and the circle pick ----

int32_t KFM_BlobThreshold(MemMgr* mgr, const uint8_t* vote, int32_t w, int32_t h, int32_t pitch) {
  int32_t* hist = static_cast<int32_t*>(KFM_Alloc(mgr, 256 * 4));
  // A failed allocation yields level 0, so any non-zero vote counts as foreground.
  if (!hist) return 0;
  std::memset(hist, 0, 256 * 4);
  int64_t n = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t v = vote[size_t(y) * pitch + x];
      if (v) {
        ++hist[v];
        ++n;
      }
    }
  int32_t level = 0;
  int64_t count = 0;
  for (int32_t j = 1; j < 256; ++j) {
    count += hist[j];
    // Gives the highest level at which fewer than 80 % of the non-zero votes have been counted.
    // With 70 pixels at 1, 15 at 2 and 15 at 5 the result is 1, and the 30 pixels above it form
    // blobs.
    if (10 * count < 8 * n) level = j;
  }
  MemFree(mgr, hist);
  return level;
}

// Fills the 4-connected area above the threshold and returns its pixel count, vote sum and
// half-open box. The seed must be above the threshold and unlabelled, and the stack needs room for
// w * h points. The count is at least 1, so callers may divide by it.
KFM_VoteBlob KFM_FloodVoteBlob(const uint8_t* vote, uint8_t* labels, int32_t w, int32_t h, int32_t pitch,
                               int32_t threshold, uint8_t label, KVX_Point* stack, KVX_Point seed) {
  KFM_VoteBlob blob = {0, 0, {seed.x, seed.y, seed.x + 1, seed.y + 1}};
  int64_t top = 0;
  labels[size_t(seed.y) * pitch + seed.x] = label;
  stack[top++] = seed;
  while (top > 0) {
    const KVX_Point p = stack[--top];
    ++blob.count;
    blob.sum += vote[size_t(p.y) * pitch + p.x];
    if (p.x < blob.box.left) blob.box.left = p.x;
    if (p.x >= blob.box.right) blob.box.right = p.x + 1;
    if (p.y < blob.box.top) blob.box.top = p.y;
    if (p.y >= blob.box.bottom) blob.box.bottom = p.y + 1;
    const KVX_Point next[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
    for (const KVX_Point& q : next) {
      if (q.x < 0 || q.x >= w || q.y < 0 || q.y >= h) continue;
      const size_t at = size_t(q.y) * pitch + q.x;
      if (vote[at] <= threshold || labels[at] != 0) continue;
      labels[at] = label;  // labelled when pushed: each pixel enters the stack once
      stack[top++] = q;
    }
  }
  return blob;
}

// The table must arrive zeroed: an entry with strength 0 is an empty slot that a stronger blob
// displaces. It comes back sorted by falling strength, not by score.
int32_t KFM_FindVoteBlobs(MemMgr* mgr, const uint8_t* vote, int32_t w, int32_t h, int32_t pitch, int32_t rmax,
                          KFM_VoteCandidate* table) {
  const int32_t t = KFM_BlobThreshold(mgr, vote, w, h, pitch);
  KVX_Point* stack = static_cast<KVX_Point*>(KFM_Alloc(mgr, int64_t{w} * h * int64_t(sizeof(KVX_Point))));
  uint8_t* labels = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{pitch} * h));
  if (!stack || !labels) {
    if (stack) MemFree(mgr, stack);
    if (labels) MemFree(mgr, labels);
    return KFM_ERR_MEMORY;
  }
  std::memset(labels, 0, size_t(pitch) * size_t(h));
  int32_t vmin = 255, vmax = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t v = vote[size_t(y) * pitch + x];
      if (v < vmin) vmin = v;
      if (v > vmax) vmax = v;
    }
  const int32_t compactLevel = (vmax - vmin) * 9 / 16;
  const int64_t r2 = int64_t{rmax} * rmax;
  int32_t k = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = size_t(y) * pitch + x;
      // Blobs are numbered in scan order, and once the cap is reached later ones are ignored
      // whatever their strength. Labels are bytes with 0 meaning unvisited, so the cap must stay
      // at or below 255.
      if (vote[at] <= t || labels[at] != 0 || k >= KFM_MAX_VOTE_BLOBS) continue;
      ++k;
      const KFM_VoteBlob blob = KFM_FloodVoteBlob(vote, labels, w, h, pitch, t, uint8_t(k), stack, {x, y});
      const int64_t mean = blob.sum / blob.count;
      int64_t a = 0, sx = 0, sy = 0;
      for (int32_t by = blob.box.top; by < blob.box.bottom; ++by)
        for (int32_t bx = blob.box.left; bx < blob.box.right; ++bx) {
          const size_t p = size_t(by) * pitch + bx;
          if (labels[p] != k || vote[p] <= mean) continue;
          a += vote[p];
          sx += int64_t{bx} * vote[p];
          sy += int64_t{by} * vote[p];
        }
      // Only votes above the blob's mean shape the centroid. A blob whose votes are all equal has
      // none and is dropped here.
      if (a == 0) continue;
      const int64_t cx = sx / a, cy = sy / a;
      int64_t b = 0, rx = 0, ry = 0;
      for (int32_t by = blob.box.top; by < blob.box.bottom; ++by)
        for (int32_t bx = blob.box.left; bx < blob.box.right; ++bx) {
          const size_t p = size_t(by) * pitch + bx;
          if (labels[p] != k || vote[p] <= compactLevel) continue;
          b += vote[p];
          // Votes near the centroid earn up to rmax squared on each axis, and those farther than
          // rmax along an axis earn nothing for it. With rmax = 10, a blob concentrated on its
          // centre gets 100 + 100 and a score of isqrt(200) = 14; a scattered one gets less.
          const int64_t ey = r2 - (by - cy) * (by - cy), ex = r2 - (bx - cx) * (bx - cx);
          if (ey >= 0) ry += vote[p] * ey;
          if (ex >= 0) rx += vote[p] * ex;
        }
      if (b == 0) continue;
      const int64_t spread = rx / b + ry / b;
      const int32_t u =
          static_cast<int32_t>(KFM_ISqrt(static_cast<uint32_t>(spread > 0xFFFFFFFF ? 0xFFFFFFFF : spread)));
      const int32_t strength = static_cast<int32_t>(blob.sum * 1024 / blob.count);
      // Insertion into the short list: weaker entries move down one place and the last falls off.
      // On equal strength the blob found first stays ahead.
      for (int32_t i = 0; i < KFM_VOTE_CANDIDATES; ++i) {
        if (table[i].strength >= strength) continue;
        for (int32_t j = KFM_VOTE_CANDIDATES - 1; j > i; --j) table[j] = table[j - 1];
        table[i] = {u, strength, static_cast<int32_t>(cx), static_cast<int32_t>(cy)};
        break;
      }
    }
  }
  MemFree(mgr, stack);
  MemFree(mgr, labels);
  for (int32_t i = 0; i < KFM_VOTE_CANDIDATES; ++i) {
    KFM_VoteCandidate& c = table[i];
    // Scores fall linearly with the distance from the region's middle, down to about three eighths
    // at a border on each axis. With w = 40, x = 36 lies 16 off, so fx is (160 - 80) / 4 = 20 and
    // the score is halved.
    const int64_t fx = (4 * int64_t{w} - 5 * std::abs(c.x - w / 2)) / 4;
    const int64_t fy = (4 * int64_t{h} - 5 * std::abs(c.y - h / 2)) / 4;
    c.score = (fx < 0 || fy < 0) ? 0 : static_cast<int32_t>(fx * fy * c.score / (int64_t{w} * h));
  }
  return KFM_OK;
}

// Collects edge strength by distance from (x, y), one bin for each whole radius from rmin to rmax
// - 1. The bins are cleared on each call, so centres don't mix.
void KFM_RingHistogram(int64_t* bins, int32_t rmin, int32_t rmax, const uint8_t* edge, int32_t w, int32_t h,
                       int32_t pitch, int32_t x, int32_t y, int32_t weight) {
  std::memset(bins, 0, size_t(rmax - rmin) * sizeof(int64_t));
  const int32_t y0 = y - rmax > 0 ? y - rmax : 0, y1 = y + rmax + 1 < h ? y + rmax + 1 : h;
  const int32_t x0 = x - rmax > 0 ? x - rmax : 0, x1 = x + rmax + 1 < w ? x + rmax + 1 : w;
  const int64_t lo = int64_t{rmin} * rmin, hi = int64_t{rmax} * rmax;
  for (int32_t yy = y0; yy < y1; ++yy)
    for (int32_t xx = x0; xx < x1; ++xx) {
      const int32_t e = edge[size_t(yy) * pitch + xx];
      if (e == 0) continue;
      const int64_t d2 = int64_t{xx - x} * (xx - x) + int64_t{yy - y} * (yy - y);
      // Both limits are strict, which keeps the floored root between rmin and rmax - 1 and thus
      // the index inside the bins.
      if (!(lo < d2 && d2 < hi)) continue;
      const int32_t o = static_cast<int32_t>(KFM_ISqrt(static_cast<uint32_t>(d2)));
      const int64_t k = (e & 1) ? 8 : 4;
      // Larger radii get a bonus. With rmax = 16 and o = 10 the factor is (16 + 8) / 16 = 1.5, so
      // a voting edge of 41 at weight 10 adds 41 * 10 * 8 * 24 / 16 = 4920.
      bins[o - rmin] += int64_t{e} * weight * k * (rmax + 7 * o / 8) / rmax;
    }
}

int32_t KFM_PickIrisCircle(MemMgr* mgr, const uint8_t* vote, const uint8_t* edge, int32_t w, int32_t h,
                           int32_t pitch, KVX_Point* centre, int32_t* radius, int32_t rmin, int32_t rmax) {
  KFM_VoteCandidate table[KFM_VOTE_CANDIDATES] = {};
  int32_t rc = KFM_FindVoteBlobs(mgr, vote, w, h, pitch, rmax, table);
  if (rc != KFM_OK) return rc;
  // Strength is the mean vote times 1024, so the strongest blob's mean has to exceed w * h / 2048.
  // An 80 x 64 region needs more than 2.5.
  if (16 * int64_t{table[0].strength} <= 8 * int64_t{w} * h || table[0].x <= 0) return KFM_ERR_NO_IRIS_VOTES;
  if (rmax <= rmin) return KFM_ERR_NO_IRIS_VOTES;  // no radius to choose
  int64_t* bins = static_cast<int64_t*>(KFM_Alloc(mgr, int64_t{rmax - rmin} * int64_t(sizeof(int64_t))));
  if (!bins) return KFM_ERR_MEMORY;
  int64_t best = 0;
  for (const KFM_VoteCandidate& c : table) {
    if (c.score == 0 || c.x <= 0 || c.y <= 0) continue;
    const int32_t at = vote[size_t(c.y) * pitch + c.x];
    const int32_t g = at > c.strength / 1024 ? at : c.strength / 1024;
    // The window around a candidate is rmin / 32 pixels each way, so below rmin = 32 only the
    // centroid itself is tried. In larger windows a neighbour must match both the centroid's vote
    // and the blob's mean.
    const int32_t n = rmin * 8 / 256;
    for (int32_t dy = -n; dy <= n; ++dy) {
      const int32_t y = c.y + dy;
      if (y < 0 || y >= h) continue;
      for (int32_t dx = -n; dx <= n; ++dx) {
        const int32_t x = c.x + dx;
        if (x < 0 || x >= w) continue;
        if ((dx != 0 || dy != 0) && vote[size_t(y) * pitch + x] < g) continue;
        KFM_RingHistogram(bins, rmin, rmax, edge, w, h, pitch, x, y, c.score);
        for (int32_t l = 0; l < rmax - rmin; ++l) {
          // One maximum runs across all candidates, positions and radii. The strict test lets the
          // smaller radius and the stronger blob win ties, and centre and radius are always stored
          // together.
          if (bins[l] <= best) continue;
          best = bins[l];
          *radius = rmin + l;
          *centre = {x, y};
        }
      }
    }
  }
  MemFree(mgr, bins);
  // Without a positive ring bin there is no circle to hand back.
  return best > 0 ? KFM_OK : KFM_ERR_NO_IRIS_VOTES;
}

int32_t KFM_SearchIrisCircle(MemMgr* mgr, const KFM_EyeRegion& region, int32_t rmin, int32_t rmax,
                             KFM_IrisCircle* circle) {
  *circle = {0, 0, 0};
  const int32_t w = region.right - region.left, h = region.bottom - region.top, p = KFM_RegionPitch(w);
  uint8_t* vote = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{p} * h));
  uint8_t* edge = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{p} * h));
  int32_t rc = KFM_OK;
  if (!vote || !edge) rc = KFM_ERR_MEMORY;
  if (rc == KFM_OK) {
    std::memset(vote, 0, size_t(p) * size_t(h));
    std::memset(edge, 0, size_t(p) * size_t(h));
    KFM_VoteIrisCentres(region.samples, region.eyeMask, vote, edge, w, h, rmin, rmax);
    // Only the votes are blurred, to merge nearby lines into blobs. The edge plane has to stay as
    // written because its low bit is a flag.
    rc = KFM_BlurMask(mgr, vote, p, KFM_SAMPLE_U8, vote, p, KFM_SAMPLE_U8, uint32_t(w), uint32_t(h), 2);
  }
  KVX_Point centre = {0, 0};
  int32_t radius = 0;
  if (rc == KFM_OK) rc = KFM_PickIrisCircle(mgr, vote, edge, w, h, p, &centre, &radius, rmin, rmax);
  // The search runs in region coordinates, so adding the region's corner returns the centre to the
  // aligned frame. On failure the circle keeps radius 0.
  if (rc == KFM_OK) *circle = {centre.x + region.left, centre.y + region.top, radius};
  if (vote) MemFree(mgr, vote);
  if (edge) MemFree(mgr, edge);
  return rc;
}

int32_t KFM_SearchIrisCircles(MemMgr* mgr, const KFM_EyeRegion* pair, KFM_IrisCircle* circles) {
  circles[0] = circles[1] = {0, 0, 0};
  for (int32_t i = 0; i < 2; ++i)
    if (pair[i].left >= pair[i].right || pair[i].top >= pair[i].bottom || !pair[i].samples)
      return KFM_ERR_EYE_REGION;
  const int32_t dx = (pair[0].left + pair[0].right) / 2 - (pair[1].left + pair[1].right) / 2;
  const int32_t dy = (pair[0].top + pair[0].bottom) / 2 - (pair[1].top + pair[1].bottom) / 2;
  const int32_t d =
      static_cast<int32_t>(KFM_ISqrt(static_cast<uint32_t>(int64_t{dx} * dx + int64_t{dy} * dy)));
  // The radius range follows the distance between the region centres, not the eye points: d = 192
  // gives 10 to 24, of which 23 is the largest radius that can be picked.
  const int32_t rmin = d * 10 / 192, rmax = d * 8 / 64;
  const int32_t rcA = KFM_SearchIrisCircle(mgr, pair[0], rmin, rmax, &circles[0]);
  // The second eye is searched even if the first fails, so one circle may be valid while an error
  // is returned. When both fail, the first eye's code is reported.
  const int32_t rcB = KFM_SearchIrisCircle(mgr, pair[1], rmin, rmax, &circles[1]);
  return rcA != KFM_OK ? rcA : rcB;
}
