/*
 * Turns a circle into a soft byte mask of the iris in three ordered stages. Fitting scores the
 * pixels in the circle's box for darkness and colourfulness and keeps the stronger plane;
 * refinement moves the circle onto the mass of that plane and reallocates it with a margin;
 * finishing trims the eyelids, closes and fills the outline and blurs it in place. A null mask
 * pointer marks an eye without an iris, which refinement and finishing pass over, though the lid
 * decision pools both eyes. Surround luma is measured separately, from masks and image.
 */
#include "engine/makeup/IrisMask.h"

#include <cstdlib>
#include <cstring>

#include "engine/makeup/IrisSearch.h"
#include "engine/makeup/MakeupMath.h"
#include "engine/makeup/MaskFilter.h"

namespace {

constexpr int32_t kShapeMinimum = 20;  // eye-shape bytes at or below this are not scored

int32_t Clamp255(int64_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int32_t>(v));
}

int32_t Width(const KFM_IrisMask& m) {
  return m.right - m.left;
}
int32_t Height(const KFM_IrisMask& m) {
  return m.bottom - m.top;
}

int64_t RowSum(const uint8_t* row, int32_t w) {
  int64_t s = 0;
  for (int32_t x = 0; x < w; ++x) s += row[x];
  return s;
}

// Sum of the row's bytes outside the inscribed disc of a w x h mask.
int64_t OutsideDiscSum(const uint8_t* row, int32_t i, int32_t w, int32_t h) {
  const int64_t r2 = int64_t{w / 2} * (w / 2), dy = i - h / 2;
  int64_t s = 0;
  for (int32_t j = 0; j < w; ++j) {
    const int64_t dx = j - w / 2;
    if (dx * dx + dy * dy > r2) s += row[j];
  }
  return s;
}

// The last level below the low point and the last level below the high point of a histogram. With no
// level between the two points (one level holding the middle of the counts), the high point is the
// low one, so the stretch sees the collapse.
void Quantiles(const int32_t* hist, int64_t n, int64_t lowNum, int64_t highNum, int32_t* lo, int32_t* hi) {
  *lo = 0;
  *hi = -1;
  // The bounds are tenths of the count: with 1 and 9 and 1000 samples, lo is the last level whose
  // running count is under 100 and hi the last whose count is from 100 to 899.
  int64_t c = 0;
  for (int32_t l = 0; l < 256; ++l) {
    c += hist[l];
    if (10 * c < lowNum * n)
      *lo = l;
    else if (10 * c < highNum * n)
      *hi = l;
  }
  if (*hi < 0) *hi = *lo;
}

}  // namespace

// The darkness value is larger for brighter pixels here, being luma plus a chroma bonus;
// KFM_StretchIrisScores turns it round. RGB (60, 80, 120) with c = 20 has saturation 85 and hue
// 156, so the bonus is 20 and the colour score (140 * 85) >> 8 = 46.
KFM_IrisScore KFM_IrisPixelScore(uint32_t rgb, int32_t luma, int32_t c) {
  const int32_t r = int32_t((rgb >> 16) & 0xFF), g = int32_t((rgb >> 8) & 0xFF), b = int32_t(rgb & 0xFF);
  const int32_t mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int32_t mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  if (mx == mn) return {luma, 0};
  int32_t l = mx + mn;
  if (l >= 254) l = 510 - l;
  const int32_t sat = (255 * (mx - mn) + l / 2) / l;
  int32_t hue;
  if (r == mx)
    hue = (g - b) * 42 / (mx - mn);
  else if (g == mx)
    hue = 85 + (b - r) * 42 / (mx - mn);
  else
    hue = 170 + (r - g) * 42 / (mx - mn);
  if (hue > 255) hue -= 255;
  // When red is the largest component hue lies between -42 and 42, so such pixels leave here with
  // no colour score.
  if (hue <= 50 || hue >= 195) return {luma, 0};
  const int32_t o = mx >= 160 ? mx : (mx + 160) >> 1;
  const int32_t w = o <= 191 ? c + mx : (mx * (64 - o % 64)) >> 6;
  int32_t t = 4;
  // Ramps the weight at the edges of the accepted hues: 51, 52 and 53 give 1, 2 and 3 quarters,
  // and 192 to 194 fall from 3 to 1.
  if (hue < 54 || hue > 191) {
    t = hue - 50;
    if (t > 4) t = 195 - hue;
  }
  return {Clamp255(luma + (c * t) / 4), Clamp255((int64_t{(w * t) / 4} * sat) >> 8)};
}

// Rewrites both planes in place through tables built from their 10% and 90% levels. Afterwards
// high bytes mean dark in one plane and colourful in the other, which makes the two comparable. If
// either range is empty, both planes keep their raw scores.
void KFM_StretchIrisScores(uint8_t* dark, uint8_t* colour, int32_t pitch, int32_t w, int32_t h,
                           const int32_t* darkHist, const int32_t* colourHist, int32_t count) {
  int32_t cl, ch, dl, dh;
  Quantiles(colourHist, count, 1, 9, &cl, &ch);
  Quantiles(darkHist, count, 1, 9, &dl, &dh);
  if (ch < 80) ch = (ch + 80) >> 1;
  if (dl < 60) dl = (dl + 60) >> 1;
  if (dh <= dl) dh = (dh + 60) >> 1;
  if (dl >= dh || cl >= ch) return;
  uint8_t ct[256], dt[256];
  // The gains reach the end of the byte range before the high level: with limits 20 and 120 colour
  // is 255 from level 100 on, and with 50 and 150 darkness has dropped to 0 by level 87.
  const int32_t ck = 327680 / (ch - cl), dk = 720896 / (dh - dl);
  for (int32_t m = 0; m < 256; ++m) {
    ct[m] = uint8_t(Clamp255((int64_t{m - cl} * ck) >> 10));
    dt[m] = uint8_t(Clamp255(255 - ((int64_t{m - dl} * dk) >> 10)));
  }
  // Zero also stands for pixels that were not scored; without this line the inverted table would
  // turn them into 255.
  ct[0] = dt[0] = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = size_t(y) * pitch + x;
      colour[at] = ct[colour[at]];
      dark[at] = dt[dark[at]];
    }
}

// Compares the plane sums inside the disc, starting 7/32 of the way down, where the upper lid is
// less likely to cover the iris. A tie picks darkness.
int32_t KFM_IrisIsColoured(const uint8_t* dark, const uint8_t* colour, int32_t pitch, int32_t w, int32_t h) {
  int64_t cs = 0, ds = 0;
  const int64_t r2 = int64_t{w / 2} * (w / 2);
  for (int32_t y = h * 7 / 32; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t dx = x - w / 2, dy = y - h / 2;
      if (dx * dx + dy * dy >= r2) continue;
      cs += colour[size_t(y) * pitch + x];
      ds += dark[size_t(y) * pitch + x];
    }
  return cs > ds ? 1 : 0;
}

// Expects an empty record, because mask is overwritten without freeing what it held. On success
// the plane belongs to the record; the error paths leave nothing allocated.
int32_t KFM_FitIrisMask(MemMgr* mgr, const KFM_Image* img, const KFM_EyeRegion& region,
                        const KFM_IrisCircle& c, KFM_IrisMask* mask, const KFM_AlignTransform& frame) {
  const int32_t r = c.radius;
  const KVX_Rect box = {c.x - r, c.y - r, c.x + r + 1, c.y + r + 1};
  KVX_Rect k;
  KFM_RectIntersect(&k, box, {region.left, region.top, region.right, region.bottom});
  if (!(k.left < k.right && k.top < k.bottom) || r < 0) return KFM_ERR_NO_IRIS_VOTES;
  if ((img->format & KFM_FMT_SPACE_MASK) != KFM_SPACE_YUV) return KFM_ERR_FORMAT;
  // Rounds the width 2r + 1 up to a multiple of 4, so r = 10 gives 24. The pitch is not stored
  // here; later code asks KFM_IrisMaskPitch for it, so the two must agree.
  const int32_t p = (2 * r + 4) & ~3;
  const int64_t bytes = int64_t{2 * r + 1} * p;
  uint8_t* dark = static_cast<uint8_t*>(KFM_Alloc(mgr, bytes));
  uint8_t* colour = static_cast<uint8_t*>(KFM_Alloc(mgr, bytes));
  int32_t* hist = static_cast<int32_t*>(KFM_Alloc(mgr, 512 * 4));
  if (!dark || !colour || !hist) {
    if (dark) MemFree(mgr, dark);
    if (colour) MemFree(mgr, colour);
    if (hist) MemFree(mgr, hist);
    return KFM_ERR_MEMORY;
  }
  std::memset(dark, 0, size_t(bytes));
  std::memset(colour, 0, size_t(bytes));
  std::memset(hist, 0, 512 * 4);
  int32_t* darkHist = hist;
  int32_t* colourHist = hist + 256;
  const int32_t rp = KFM_RegionPitch(region.right - region.left);
  int32_t scored = 0;
  for (int32_t y = k.top; y < k.bottom; ++y)
    for (int32_t x = k.left; x < k.right; ++x) {
      const size_t ra = size_t(y - region.top) * rp + (x - region.left);
      if (region.eyeMask && region.eyeMask[ra] <= kShapeMinimum) continue;
      const KVX_Point at = KFM_ToImage(x, y, frame);
      int32_t luma, u, v;
      KFM_ReadIrisYuv(img, at.x, at.y, &luma, &u, &v);
      const int32_t cu = std::abs(u - 128), cv = std::abs(v - 128);
      const KFM_IrisScore s = KFM_IrisPixelScore(region.samples[ra], luma, cu > cv ? cu : cv);
      ++darkHist[s.darkness];
      ++colourHist[s.colourfulness];
      const size_t ma = size_t(y - box.top) * p + (x - box.left);
      dark[ma] = uint8_t(s.darkness);
      colour[ma] = uint8_t(s.colourfulness);
      ++scored;
    }
  const size_t origin = size_t(k.top - box.top) * p + (k.left - box.left);
  const int32_t kw = k.right - k.left, kh = k.bottom - k.top;
  KFM_StretchIrisScores(dark + origin, colour + origin, p, kw, kh, darkHist, colourHist, scored);
  mask->fitFlag = KFM_IrisIsColoured(dark + origin, colour + origin, p, kw, kh);
  MemFree(mgr, hist);
  if (mask->fitFlag == 1) {
    MemFree(mgr, dark);
    mask->mask = colour;
  } else {
    MemFree(mgr, colour);
    mask->mask = dark;
  }
  // Keeps the unclipped box, so that the circle's centre stays the middle of the plane; the circle
  // fit starts from there.
  mask->left = box.left;
  mask->top = box.top;
  mask->right = box.right;
  mask->bottom = box.bottom;
  return KFM_OK;
}

int32_t KFM_FitIrisMasks(MemMgr* mgr, const KFM_Image* img, const KFM_EyeRegion* regions,
                         const KFM_IrisCircle* circles, KFM_IrisMask* masks,
                         const KFM_AlignTransform& frame) {
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t rc = KFM_FitIrisMask(mgr, img, regions[i], circles[i], &masks[i], frame);
    if (rc != KFM_OK) return rc;
  }
  return KFM_OK;
}

// ---- Refinement ----

int64_t KFM_DiscSum(const uint8_t* p, int32_t pitch, int32_t w, int32_t h, const KFM_IrisCircle& c) {
  const int64_t r2 = int64_t{c.radius} * c.radius;
  int64_t s = 0;
  for (int32_t i = 0; i < h; ++i)
    for (int32_t j = 0; j < w; ++j) {
      const int64_t dy = i - c.y, dx = j - c.x;
      if (dy * dy + dx * dx < r2) s += p[size_t(i) * pitch + j];
    }
  return s;
}

// Hill climbing from the plane's middle: one-pixel moves and growth are repeated while they raise
// the score, until a full round changes nothing. It ends because the integer score must rise
// strictly. The radius can grow but not shrink, and growth pays off when the added ring raises the
// mass per squared radius.
KFM_IrisCircle KFM_FitCircleToMask(const uint8_t* p, int32_t pitch, int32_t w, int32_t h, int32_t r0) {
  KFM_IrisCircle best = {w / 2, h / 2, r0};
  if (r0 < 1) return best;
  auto score = [&](const KFM_IrisCircle& c) {
    return KFM_DiscSum(p, pitch, w, h, c) / (int64_t{c.radius} * c.radius);
  };
  int64_t bestScore = score(best);
  const int32_t moves[5][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 1}};
  bool improved = true;
  while (improved) {
    improved = false;
    for (const auto& m : moves) {
      for (;;) {
        const KFM_IrisCircle next = {best.x + m[0], best.y + m[1], best.radius + m[2]};
        const int64_t s = score(next);
        if (s <= bestScore) break;
        best = next;
        bestScore = s;
        improved = true;
      }
    }
  }
  return best;
}

// Caps the rows above i1 with a linear ramp that starts at i0, both rows being found from the
// running sum against 1/88 and 1/11 of the total. For i0 = 4 and i1 = 9, rows up to 4 become 0,
// row 6 is held to 102 and row 8 to 204. An empty mask is left as it is.
int32_t KFM_FadeIrisTop(KFM_IrisMask* m) {
  const int32_t w = Width(*m), h = Height(*m), pitch = KFM_IrisMaskPitch(*m);
  int64_t total = 0;
  for (int32_t i = 0; i < h; ++i) total += RowSum(m->mask + size_t(i) * pitch, w);
  if (total == 0) return 0;
  int64_t s = 0;
  int32_t i0 = 0;
  for (; i0 < h; ++i0) {
    s += RowSum(m->mask + size_t(i0) * pitch, w);
    if (88 * s >= total) break;
  }
  int32_t i1 = i0;
  for (; i1 < h; ++i1) {
    s += RowSum(m->mask + size_t(i1) * pitch, w);
    if (11 * s >= total) break;
  }
  if (i1 > i0) {
    for (int32_t i = 0; i < i1; ++i) {
      const int32_t cap = (i - i0) * 255 / (i1 - i0) > 0 ? (i - i0) * 255 / (i1 - i0) : 0;
      uint8_t* row = m->mask + size_t(i) * pitch;
      for (int32_t j = 0; j < w; ++j)
        if (row[j] > cap) row[j] = uint8_t(cap);
    }
  }
  return i0;
}

int32_t KFM_RefineIrisMasks(MemMgr* mgr, KFM_IrisMask* masks, KFM_IrisCircle* circles) {
  // Margin of 1 to 8 pixels, by the same formula as half the blur window in KFM_FinishIrisMasks:
  // two radii of 40 give 3 here and a window of 6 there. It leaves room for the blur to spread
  // past the disc.
  const int32_t a0 = (circles[0].radius + circles[1].radius) / 32 + 1;
  const int32_t a = a0 < 8 ? a0 : 8;
  for (int32_t e = 0; e < 2; ++e) {
    KFM_IrisMask& m = masks[e];
    if (!m.mask) continue;  // an eye without an iris
    const int32_t w = Width(m), h = Height(m), pitch = KFM_IrisMaskPitch(m);
    KFM_FadeIrisTop(&m);
    const KFM_IrisCircle c = KFM_FitCircleToMask(m.mask, pitch, w, h, circles[e].radius);
    const KVX_Rect box = {c.x - a - c.radius, c.y - a - c.radius, c.x + a + c.radius + 1,
                          c.y + a + c.radius + 1};
    const int32_t nw = box.right - box.left, nh = box.bottom - box.top, np = (nw + 3) & ~3;
    uint8_t* plane = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{np} * nh));
    if (!plane) return KFM_ERR_MEMORY;
    std::memset(plane, 0, size_t(np) * size_t(nh));
    KVX_Rect k;
    KFM_RectIntersect(&k, box, {0, 0, w, h});
    if (k.left < k.right && k.top < k.bottom)
      KFM_CopyPlane(plane + size_t(k.top - box.top) * np + (k.left - box.left), np,
                    m.mask + size_t(k.top) * pitch + k.left, pitch, k.right - k.left,
                    uint32_t(k.bottom - k.top));
    MemFree(mgr, m.mask);
    m.mask = plane;
    // The fit worked in plane coordinates, so the old left and top are added before the record
    // moves to the new box.
    circles[e] = {m.left + c.x, m.top + c.y, c.radius};
    const int32_t left = m.left, top = m.top;
    m.left = left + box.left;
    m.top = top + box.top;
    m.right = left + box.right;
    m.bottom = top + box.bottom;
  }
  return KFM_OK;
}

// ---- Finishing ----

KFM_IrisMaskStatistics KFM_IrisMaskStats(const KFM_IrisMask& m) {
  KFM_IrisMaskStatistics s = {};
  if (!m.mask) return s;
  const int32_t w = Width(m), h = Height(m), pitch = KFM_IrisMaskPitch(m);
  for (int32_t i = 0; i < h; ++i) s.total += RowSum(m.mask + size_t(i) * pitch, w);
  if (s.total == 0) return s;
  int64_t sum = h;
  // Top is the row where the running sum, started at h, exceeds 1/28 of the total. Bottom is found
  // from below at 1/112, a smaller share, so it tends to lie nearer the edge.
  for (s.top = 0; s.top < h; ++s.top) {
    sum += RowSum(m.mask + size_t(s.top) * pitch, w);
    if (28 * sum > s.total) break;
  }
  sum = 0;
  for (s.bottom = h - 1; s.bottom >= 0; --s.bottom) {
    sum += RowSum(m.mask + size_t(s.bottom) * pitch, w);
    if (112 * sum > s.total) break;
  }
  if (s.bottom < s.top) return s;
  s.half = (s.bottom - s.top) / 2;
  // Mass outside the inscribed disc does not fit a round iris, so it serves as the measure of how
  // far a lid intrudes on either half.
  const int32_t upperEnd = s.top + s.half < h ? s.top + s.half : h;
  for (int32_t i = s.top; i < upperEnd; ++i)
    s.upperMass += int32_t(OutsideDiscSum(m.mask + size_t(i) * pitch, i, w, h));
  for (int32_t i = s.bottom - s.half > 0 ? s.bottom - s.half : 0; i < s.bottom; ++i)
    s.lowerMass += int32_t(OutsideDiscSum(m.mask + size_t(i) * pitch, i, w, h));
  return s;
}

// Caps bytes by their distance g from the bottom centre (w / 2, h), which gives the cut an arched
// shape. With h = 60, top = 10 and d = 30, bytes within 30 are untouched, g = 40 allows 127 and g
// = 50 or more allows 0. A mass of 0 skips the row search and uses top + half.
void KFM_TrimUpperLid(KFM_IrisMask* m, int32_t top, int64_t mass, int32_t half) {
  const int32_t w = Width(*m), h = Height(*m), pitch = KFM_IrisMaskPitch(*m);
  int32_t d = top + half;
  if (mass > 0) {
    // The sum starts at top + half, as the lid search always has; when the rows run out before the
    // threshold, the trim row stays at top + half.
    int64_t sum = top + half;
    // Walks upwards until the sum passes 1/32 of the outside mass; the full-strength limit is then
    // set half rows below the row found.
    for (int32_t i = (h < top + half ? h : top + half) - 1; i > top; --i) {
      sum += OutsideDiscSum(m->mask + size_t(i) * pitch, i, w, h);
      if (32 * sum > mass) {
        d = i;
        break;
      }
    }
    d += half;
  }
  if (d <= top) return;
  for (int32_t i = 0; i < h; ++i)
    for (int32_t j = 0; j < w; ++j) {
      const int32_t g = int32_t(KFM_ISqrt(uint32_t((i - h) * (i - h) + (j - w / 2) * (j - w / 2))));
      if (g <= h - d) continue;
      const int32_t v = (h - top - g) * 255 / (d - top);
      uint8_t& b = m->mask[size_t(i) * pitch + j];
      const int32_t cap = v > 0 ? v : 0;
      if (b > cap) b = uint8_t(cap);
    }
}

// Mirror of the upper trim, measured from the top centre: bytes within c are untouched and the cap
// falls to 0 at distance bottom. With c = 30 and bottom = 50, g = 40 allows 127.
void KFM_TrimLowerLid(KFM_IrisMask* m, int64_t mass, int32_t bottom, int32_t half) {
  const int32_t w = Width(*m), h = Height(*m), pitch = KFM_IrisMaskPitch(*m);
  int32_t c = bottom - half;
  if (mass > 0) {
    // When the rows run out before the threshold, the trim row stays at bottom - half.
    int64_t sum = bottom - half;
    for (int32_t i = bottom - half > 0 ? bottom - half : 0; i < bottom && i < h; ++i) {
      sum += OutsideDiscSum(m->mask + size_t(i) * pitch, i, w, h);
      if (32 * sum >= mass) {
        c = i;
        break;
      }
    }
    c -= half;
  }
  if (c >= bottom) return;
  for (int32_t i = 0; i < h; ++i)
    for (int32_t j = 0; j < w; ++j) {
      const int32_t g = int32_t(KFM_ISqrt(uint32_t(i * i + (j - w / 2) * (j - w / 2))));
      if (g <= c) continue;
      const int32_t v = (bottom - g) * 255 / (bottom - c);
      uint8_t& b = m->mask[size_t(i) * pitch + j];
      const int32_t cap = v > 0 ? v : 0;
      if (b > cap) b = uint8_t(cap);
    }
}

void KFM_TrimEyelids(KFM_IrisMask* masks) {
  // Both eyes are measured before either is trimmed, so the pooled sums describe untouched masks
  // and the two eyes take the same branches.
  const KFM_IrisMaskStatistics a = KFM_IrisMaskStats(masks[0]), b = KFM_IrisMaskStats(masks[1]);
  const KFM_IrisMaskStatistics* s[2] = {&a, &b};
  const int64_t upper = int64_t{a.upperMass} + b.upperMass, lower = int64_t{a.lowerMass} + b.lowerMass;
  const int64_t total = a.total + b.total;
  for (int32_t e = 0; e < 2; ++e) {
    const KFM_IrisMaskStatistics& t = *s[e];
    if (!masks[e].mask) continue;
    const int32_t h = Height(masks[e]);
    // With a total of 128000, a pooled outside mass above 1000 gets the measured trim, 126 to 1000
    // a fixed one if the tops also sit low enough, and the rest a shallow fade that starts h / 16
    // higher and is a quarter as deep.
    if (128 * upper > total)
      KFM_TrimUpperLid(&masks[e], t.top, t.upperMass, t.half);
    else if (1024 * upper > total && 8 * (a.top + b.top) >= 5 * (a.half + b.half))
      KFM_TrimUpperLid(&masks[e], t.top, 0, t.half);
    else
      KFM_TrimUpperLid(&masks[e], t.top - h / 16 > 0 ? t.top - h / 16 : 0, 0, t.half / 4);
    if (24 * lower > total)
      KFM_TrimLowerLid(&masks[e], t.lowerMass, t.bottom, t.half);
    else
      KFM_TrimLowerLid(&masks[e], 0, h < t.bottom + h / 16 ? h : t.bottom + h / 16, t.half / 4);
  }
}

namespace {

// One end of a side arc: squared distance from the centre, its row, and the column where the rim
// crosses that row, filled in by the later sweep.
struct SidePoint {
  int64_t stored;
  int32_t row, col;
};

}  // namespace

// Cuts the mask to the disc, redraws its outline in the mean value m and has the inside filled. An
// upper and a lower corner on each side bound the stretch where the iris reaches the rim; beyond
// them, lines to the middle of the top and bottom rows stand in for the lids.
int32_t KFM_ShapeIrisMask(MemMgr* mgr, uint8_t* p, int32_t pitch, int32_t w, int32_t h, int32_t r) {
  const int32_t cx = w / 2, cy = h / 2;
  const int64_t r2 = int64_t{r} * r, r2in = r2 * 10 / 16;
  int64_t n = 0, sigma = 0;
  for (int32_t i = 0; i < h; ++i)
    for (int32_t j = 0; j < w; ++j)
      if (p[size_t(i) * pitch + j]) ++n, sigma += p[size_t(i) * pitch + j];
  if (n == 0) return KFM_OK;
  int32_t rowTop = 0, rowBottom = h - 1;
  int64_t run = 0;
  for (rowTop = 0; rowTop < h - 1; ++rowTop) {
    run += RowSum(p + size_t(rowTop) * pitch, w);
    if (28 * run >= sigma) break;
  }
  run = 0;
  for (rowBottom = h - 1; rowBottom > 0; --rowBottom) {
    run += RowSum(p + size_t(rowBottom) * pitch, w);
    if (28 * run >= sigma) break;
  }
  const int32_t mean = int32_t(sigma / n), floor = mean < 64 ? mean : 64;
  auto dist = [&](int32_t j, int32_t i) { return int64_t{j - cx} * (j - cx) + int64_t{i - cy} * (i - cy); };
  SidePoint ul = {}, ll = {}, ur = {}, lr = {};
  for (int32_t i = 0; i < h; ++i)
    for (int32_t j = 0; j < w; ++j) {
      uint8_t& b = p[size_t(i) * pitch + j];
      const int64_t d2 = dist(j, i);
      if (d2 > r2) {
        b = 0;
        continue;
      }
      if (i < rowTop || i > rowBottom || b < floor) continue;
      SidePoint& up = j < cx ? ul : ur;
      SidePoint& low = j < cx ? ll : lr;
      // Rows are scanned downwards. The upper corner moves just for a clearly farther pixel, 350
      // holding against 400, so it tends to stay high; the lower one accepts equal distances and
      // whatever lies past r2in, so it ends low.
      if (up.stored < 7 * d2 / 8) up.stored = d2, up.row = i;
      if (low.stored <= d2 || d2 > r2in) low.stored = d2, low.row = i;
    }
  auto pair = [&](SidePoint& up, SidePoint& low) {
    // Two corners near the rim are both kept; otherwise the nearer one takes the row of the
    // farther, and the side arc shrinks to a single row.
    if (up.stored > r2in && low.stored > r2in) return;
    if (low.stored <= up.stored)
      low.row = up.row;
    else
      up.row = low.row;
  };
  pair(ur, lr);
  pair(ul, ll);
  const uint8_t m = uint8_t(mean);
  // Gap closing reads the byte above; the first row has none and closes nothing.
  auto above = [&](int32_t i, int32_t j) { return i > 0 && p[size_t(i - 1) * pitch + j] < m; };
  for (int32_t i = 0; i < h; ++i) {
    bool outside = true;
    uint8_t* row = p + size_t(i) * pitch;
    for (int32_t j = 0; j < w; ++j) {
      if (outside && dist(j, i) <= r2) {
        outside = false;
        // Rows between the corners get a rim pixel, and the corner columns are recorded for the
        // lines drawn after the sweep.
        if (i >= ul.row && i <= ll.row) {
          row[j] = m;
          if (i == ll.row) ll.col = j;
          if (i == ul.row) ul.col = j;
        } else if (i <= cy) {
          // Above the centre the disc widens downwards, so the run goes inwards until it meets the
          // row above and closes the step in the outline. Below the centre the disc narrows, and
          // the run goes outwards instead.
          for (int32_t x = j; x <= cx && x < w && above(i, x); ++x) row[x] = m;
        } else {
          for (int32_t x = j; x >= 0 && above(i, x); --x) row[x] = m;
        }
      } else if (!outside && (j + 1 >= w || dist(j + 1, i) > r2)) {
        outside = true;
        if (i >= ur.row && i <= lr.row) {
          row[j] = m;
          if (i == lr.row) lr.col = j;
          if (i == ur.row) ur.col = j;
        } else if (i <= cy) {
          for (int32_t x = j; x >= cx && above(i, x); --x) row[x] = m;
        } else {
          for (int32_t x = j; x < w && above(i, x); ++x) row[x] = m;
        }
      }
    }
  }
  // Needs the finished sweep, which sets the corner columns. Rim, runs and lines share the value m
  // that the hole fill is given, so the outline has to be complete before the fill.
  KFM_DrawMaskLine(p, pitch, w, h, {ul.col, ul.row}, {cx, rowTop}, m, 0);
  KFM_DrawMaskLine(p, pitch, w, h, {ur.col, ur.row}, {cx, rowTop}, m, 0);
  KFM_DrawMaskLine(p, pitch, w, h, {ll.col, ll.row}, {cx, rowBottom}, m, 0);
  KFM_DrawMaskLine(p, pitch, w, h, {lr.col, lr.row}, {cx, rowBottom}, m, 0);
  return KFM_FillHoles(mgr, p, pitch, w, h, KFM_OpLess, m, m);
}

int32_t KFM_FinishIrisMasks(MemMgr* mgr, const KFM_IrisCircle* circles, KFM_IrisMask* masks) {
  // Trimming comes first because it weighs both eyes together; the blur comes last to soften the
  // hard edge that shaping leaves. An error in the first eye leaves the second trimmed but neither
  // shaped nor blurred.
  KFM_TrimEyelids(masks);
  const int32_t d = (circles[0].radius + circles[1].radius) / 32;
  const uint32_t window = uint32_t(2 * (d + 1 < 8 ? d + 1 : 8));
  for (int32_t e = 0; e < 2; ++e) {
    KFM_IrisMask& m = masks[e];
    if (!m.mask) continue;
    const int32_t w = Width(m), h = Height(m), pitch = KFM_IrisMaskPitch(m);
    int32_t rc = KFM_ShapeIrisMask(mgr, m.mask, pitch, w, h, circles[e].radius);
    if (rc == KFM_OK)
      rc = KFM_BlurMask(mgr, m.mask, pitch, KFM_SAMPLE_U8, m.mask, pitch, KFM_SAMPLE_U8, uint32_t(w),
                        uint32_t(h), window);
    if (rc != KFM_OK) return rc;
  }
  return KFM_OK;
}

int32_t KFM_IrisSurroundLuma(const KFM_Image* img, const KFM_IrisMask* masks,
                             const KFM_AlignTransform& frame) {
  const uint32_t f = img->format;
  const bool packed = f == KFM_FMT_YUYV || f == KFM_FMT_Y1VY0U;
  const bool planar = f == KFM_FMT_YUV422P || f == KFM_FMT_NV16 || f == KFM_FMT_YUV420P || f == KFM_FMT_NV12;
  if (!packed && !planar) return KFM_SURROUND_NO_LAYOUT;
  int32_t value[2];
  for (int32_t e = 0; e < 2; ++e) {
    const KFM_IrisMask& m = masks[e];
    const int32_t w = Width(m), h = Height(m), pitch = KFM_IrisMaskPitch(m);
    value[e] = KFM_SURROUND_NONE;
    if (!m.mask || w <= 0 || h <= 0) continue;
    int64_t sigma = 0;
    for (int32_t i = 0; i < h; ++i) sigma += RowSum(m.mask + size_t(i) * pitch, w);
    if (sigma == 0) continue;
    int32_t i0 = 0, i1 = h - 1;
    int64_t run = 0;
    for (; i0 < h; ++i0) {
      run += RowSum(m.mask + size_t(i0) * pitch, w);
      if (28 * run >= sigma) break;
    }
    run = 0;
    for (; i1 >= 0; --i1) {
      run += RowSum(m.mask + size_t(i1) * pitch, w);
      if (28 * run >= sigma) break;
    }
    if (i0 >= i1) continue;
    int64_t sum = 0, weight = 0;
    for (int32_t i = i0; i < i1; ++i) {
      const int32_t y = m.top + i;
      for (int32_t x = m.left - w / 2; x < m.right + w / 2; ++x) {
        const int32_t g = (x >= m.left && x < m.right) ? m.mask[size_t(i) * pitch + (x - m.left)] : 0;
        // Bytes of 64 and above count as iris; below that the weight fades in, so 48 weighs 16 and
        // a pixel beside the mask weighs 64.
        if (g >= 64) continue;
        const KVX_Point at = KFM_ToImage(x, y, frame);
        if (at.x < 0 || at.y < 0 || at.x >= img->width || at.y >= img->height) continue;
        const uint8_t* row = img->plane[0] + int64_t{at.y} * img->pitch[0];
        // For KFM_FMT_Y1VY0U the two luma bytes of a four-byte group are in reverse order: pixels
        // 0, 1, 2 and 3 read bytes 2, 0, 6 and 4.
        const int32_t luma = !packed             ? row[at.x]
                             : f == KFM_FMT_YUYV ? row[2 * at.x]
                                                 : row[4 * (at.x / 2) + 2 - 2 * (at.x % 2)];
        sum += int64_t{luma} * (64 - g);
        weight += 64 - g;
      }
    }
    if (weight > 0) value[e] = int32_t(sum / weight);
  }
  return (value[0] + value[1]) / 2;
}
