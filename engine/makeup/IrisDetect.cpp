/*
 * Turns the two eye boxes into a rotated and scaled frame, looks for one iris circle per eye in
 * it, fits a mask to each circle found and rejects implausible ones. Results are kept on the
 * engine: circles in image pixels, mask rectangles in aligned coordinates, so circles are
 * converted on the way in and out. KFM_IrisDetect fills in what is still absent and reuses the
 * rest. KFM_SetInputIrisCircle replaces the search with given circles, whose masks KFM_GetIrisMask
 * builds once detection has set the frame. Radius 0 marks a missing eye.
 */
#include "engine/makeup/IrisDetect.h"

#include <cstring>

#include "engine/makeup/EyeMask.h"
#include "engine/makeup/IrisMask.h"
#include "engine/makeup/IrisSearch.h"
#include "engine/makeup/MakeupMath.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalfPi = 4.712389f;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kMaskInside = 20;  // mask bytes above this count as iris in the darkness test

KVX_Point Centre(const KVX_Rect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The scale is 16.16 fixed point and 0x8000 rounds to nearest: a radius of 41 at scale 32768, one
// half, becomes 21.
int32_t ToAlignedLength(int32_t r, const KFM_AlignTransform& f) {
  return static_cast<int32_t>((int64_t{r} * f.toAligned + 0x8000) >> 16);
}
// The inverse scale can use all 32 bits of a signed field, so it is read back as unsigned; a
// strong reduction would otherwise turn the length negative. With toAligned 32768 it is 131072,
// and a radius of 20 becomes 40.
int32_t ToImageLength(int32_t r, const KFM_AlignTransform& f) {
  return static_cast<int32_t>((int64_t{r} * static_cast<uint32_t>(f.toImage) + 0x8000) >> 16);
}

KFM_IrisCircle AlignedCircle(const KFM_IrisCircle& c, const KFM_AlignTransform& f) {
  if (c.radius <= 0) return {0, 0, 0};
  const KVX_Point p = KFM_ToAligned(c.x, c.y, f);
  return {p.x, p.y, ToAlignedLength(c.radius, f)};
}
KFM_IrisCircle ImageCircle(const KFM_IrisCircle& c, const KFM_AlignTransform& f) {
  if (c.radius <= 0) return {0, 0, 0};
  const KVX_Point p = KFM_ToImage(c.x, c.y, f);
  return {p.x, p.y, ToImageLength(c.radius, f)};
}

void FreeMaskPair(KFM_Engine* e) {
  if (!e->irisMasks) return;
  KFM_FreeIrisMasks(e->mem, e->irisMasks);
  MemFree(e->mem, e->irisMasks);
  e->irisMasks = nullptr;
}

// Fits the masks of the eyes that have a circle; an eye whose fit fails loses its circle.
int32_t FitFound(KFM_Engine* e, KFM_IrisCircle* q) {
  // Callers allocate and zero irisMasks beforehand. A failing eye does not stop the loop and the
  // first error is returned at the end, so a non-zero result can still come with one good mask.
  if (!e->eyeRegions) return KFM_ERR_EYE_REGION;
  int32_t first = KFM_OK;
  for (int32_t i = 0; i < 2; ++i) {
    if (q[i].radius <= 0) continue;
    if (!e->eyeRegions[i].samples) {  // a caller's circle on an eye whose region was not built
      q[i] = {0, 0, 0};
      if (first == KFM_OK) first = KFM_ERR_EYE_REGION;
      continue;
    }
    const int32_t rc = KFM_FitIrisMask(e->mem, e->input, e->eyeRegions[i], q[i], &e->irisMasks[i], e->align);
    if (rc != KFM_OK) {
      KFM_FreeIrisMask(e->mem, &e->irisMasks[i]);
      q[i] = {0, 0, 0};
      if (first == KFM_OK) first = rc;
    }
  }
  return first;
}

void StoreCircles(KFM_Engine* e, const KFM_IrisCircle* q) {
  e->irisCircles[0] = ImageCircle(q[0], e->align);
  e->irisCircles[1] = ImageCircle(q[1], e->align);
}

}  // namespace

void KFM_BuildAlignFrame(const KVX_Rect& boxA, const KVX_Rect& boxB, KFM_AlignTransform* f) {
  const KVX_Point a = Centre(boxA), b = Centre(boxB);
  float theta;
  if (a.x != b.x)
    theta = KFM_AtanF(static_cast<float>(b.y - a.y) / static_cast<float>(b.x - a.x));
  else
    theta = a.y < b.y ? kHalfPi : kThreeHalfPi;
  // The arctangent covers just half a turn, so half a turn is added when B lies left of A. With A
  // at (100, 50) and B at (40, 50) the quotient gives 0 and the angle becomes pi, which keeps the
  // direction from A to B.
  if (a.x > b.x) theta += 3.1415927f;
  if (theta < 0) theta += kTwoPi;
  f->sine = static_cast<int32_t>(KFM_SinF(theta) * 65536.0f);
  f->cosine = static_cast<int32_t>(KFM_CosF(theta) * 65536.0f);
  KVX_Rect sa, sb;
  KFM_EyeSearchBoxes(a, b, &sa, &sb);
  const int64_t w = sa.right - sa.left, h = sa.bottom - sa.top;
  // Both sides are rounded before the area is held to 8192 pixels. A 200 by 100 box ends at scale
  // 42106, about 0.64, giving 128 by 64; 42107 rounds the width to 129 and no longer fits.
  auto fits = [&](int64_t s) {
    return ((w * s + 0x8000) >> 16) * ((h * s + 0x8000) >> 16) < KFM_MAX_SEARCH_PIXELS + 1;
  };
  // The upper end of 65536 means the frame never enlarges the image. During the bisection lo fits
  // and hi does not.
  int64_t lo = 1, hi = 65536;  // the product grows with s: the largest s that fits
  if (fits(hi)) {
    lo = hi;
  } else {
    while (hi - lo > 1) {
      const int64_t mid = (lo + hi) / 2;
      (fits(mid) ? lo : hi) = mid;
    }
  }
  f->toAligned = static_cast<int32_t>(lo);
  // 2^32 / lo is the reciprocal in 16.16. At lo = 1 it exceeds 32 bits, and converting such a
  // float to unsigned is undefined, hence the cap before the cast.
  const float t = 4294967296.0f / static_cast<float>(lo) + 0.5f;
  f->toImage = static_cast<int32_t>(t >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(t));
}

// Compares the mean luma of the whole region, of the circle and of the mask's bright part. Both
// iris means have to be under 7/8 of the region's: with a region mean of 120 the limit is 7 * 120
// = 840, so 104 passes (832) and 105 fails (840).
bool KFM_IrisDarkEnough(const KFM_EyeRegion& r, const KFM_IrisCircle& c, const KFM_IrisMask& m) {
  const int32_t rp = KFM_RegionPitch(r.right - r.left), mp = KFM_IrisMaskPitch(m);
  int64_t all = 0, allN = 0, disc = 0, discN = 0, in = 0, inN = 0;
  const int64_t r2 = int64_t{c.radius} * c.radius;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint32_t s = r.samples[size_t(y - r.top) * rp + (x - r.left)];
      const int32_t l = KFM_Luma(int32_t((s >> 16) & 0xFF), int32_t((s >> 8) & 0xFF), int32_t(s & 0xFF));
      all += l, ++allN;
      const int64_t dx = x - c.x, dy = y - c.y;
      if (dx * dx + dy * dy < r2) disc += l, ++discN;
      if (m.mask && x >= m.left && x < m.right && y >= m.top && y < m.bottom &&
          m.mask[size_t(y - m.top) * mp + (x - m.left)] > kMaskInside)
        in += l, ++inN;
    }
  if (!allN || !discN || !inN) return false;
  return 8 * (disc / discN) < 7 * (all / allN) && 8 * (in / inN) < 7 * (all / allN);
}

// Requires the byte sum to exceed about 171 times the squared radius, roughly a mean of 54 over
// the disc. For r = 20 the sum must reach 68267. A null mask sums to 0 and fails.
bool KFM_IrisCovered(const KFM_IrisMask& m, int32_t r) {
  const int32_t w = m.right - m.left, h = m.bottom - m.top, p = KFM_IrisMaskPitch(m);
  int64_t d = 0;
  for (int32_t y = 0; m.mask && y < h; ++y)
    for (int32_t x = 0; x < w; ++x) d += m.mask[size_t(y) * p + x];
  return int64_t{r} * r * 1024 < d * 6;
}

bool KFM_IrisLooksLikeSkin(const KFM_Image* img, const KFM_IrisMask& m, const KFM_AlignTransform& f) {
  if ((img->format & KFM_FMT_SPACE_MASK) != KFM_SPACE_YUV || !m.mask) return false;
  const uint32_t q = f.toAligned > 0 ? 0x80000000u / static_cast<uint32_t>(f.toAligned) : 0;
  const int32_t w = m.right - m.left, h = m.bottom - m.top, p = KFM_IrisMaskPitch(m);
  int64_t skin = 0, count = 0;
  for (int32_t i = 0; i < h; ++i)
    for (int32_t j = 0; j < w; ++j) {
      if (m.mask[size_t(i) * p + j] == 0) continue;
      ++count;
      const int64_t x1 = (int64_t{m.left + j} * q) >> 15, y1 = (int64_t{m.top + i} * q) >> 15;
      const int64_t px = (x1 * f.cosine - y1 * f.sine + 0x8000) >> 16,
                    py = (x1 * f.sine + y1 * f.cosine + 0x8000) >> 16;
      // Mask pixels that fall off the image stay in count, so they weigh against the skin verdict.
      if (px < 0 || py < 0 || px >= img->width || py >= img->height) continue;
      const uint32_t t = KFM_GetPixel(img, int32_t(px), int32_t(py));
      const int32_t y = int32_t(t >> 16), u = int32_t((t >> 8) & 0xFF) - 128, v = int32_t(t & 0xFF) - 128;
      if (y > 100 && u * 1816 <= v * 1437 && v * 1437 + u * 587 >= 0 && u + 128 >= 85 && u + 128 < 135 &&
          v + 128 >= 135 && v + 128 < 180)
        ++skin;
    }
  // More than 8/9 of the masked pixels must match: of 900, 801 are enough and 800 are not. An
  // all-zero mask gives 0 > 0 and is not skin.
  return 9 * skin > 8 * count;
}

int32_t KFM_IrisDetect(KFM_Engine* e, KFM_IrisCircle* outA, KFM_IrisCircle* outB) {
  if (!e) return KFM_ERR_ARGUMENT;
  if (e->eyeBoxA.left >= e->eyeBoxA.right || e->eyeBoxB.left >= e->eyeBoxB.right)
    return KFM_ERR_EMPTY_EYE_BOX;
  if (e->eyeBoxA.top >= e->eyeBoxA.bottom || e->eyeBoxB.top >= e->eyeBoxB.bottom)
    return KFM_ERR_EMPTY_EYE_BOX;
  if (!e->input) return KFM_ERR_ARGUMENT;
  KFM_BuildAlignFrame(e->eyeBoxA, e->eyeBoxB, &e->align);
  const KVX_Point ca = Centre(e->eyeBoxA), cb = Centre(e->eyeBoxB);
  const KVX_Point aa = KFM_ToAligned(ca.x, ca.y, e->align), ab = KFM_ToAligned(cb.x, cb.y, e->align);
  KFM_IrisCircle q[2] = {};
  int32_t rc = KFM_GetEyeMask(e, nullptr, nullptr);
  if (rc == KFM_OK && !e->eyeRegions) {
    e->eyeRegions = static_cast<KFM_EyeRegion*>(KFM_Alloc(e->mem, 2 * sizeof(KFM_EyeRegion)));
    if (!e->eyeRegions) {
      rc = KFM_ERR_MEMORY;
    } else {
      // Each eye's region on its own: an eye whose region cannot be built has no iris, the other
      // eye is still searched.
      std::memset(e->eyeRegions, 0, 2 * sizeof(KFM_EyeRegion));
      KVX_Rect boxes[2];
      KFM_EyeSearchBoxes(aa, ab, &boxes[0], &boxes[1]);
      const KVX_Mask* eyeMasks[2] = {&e->eyeMaskA, &e->eyeMaskB};
      for (int32_t i = 0; i < 2; ++i) {
        const int32_t r =
            KFM_BuildEyeRegion(e->mem, e->input, boxes[i], eyeMasks[i], &e->eyeRegions[i], e->align);
        if (r != KFM_OK) {
          KFM_FreeEyeRegion(e->mem, &e->eyeRegions[i]);
          e->eyeRegions[i] = {};
          if (rc == KFM_OK) rc = r;
        }
      }
      // With neither region built the array is dropped; the null pointer skips the search below
      // and lets the next call try again.
      if (!e->eyeRegions[0].samples && !e->eyeRegions[1].samples) {
        MemFree(e->mem, e->eyeRegions);
        e->eyeRegions = nullptr;
      }
    }
  }
  // Low contrast or a failed region in one eye can leave the other usable, so these two errors do
  // not stop the search; rc still carries them to the caller.
  if (e->eyeRegions && (rc == KFM_OK || rc == KFM_ERR_LOW_CONTRAST || rc == KFM_ERR_EYE_REGION)) {
    if (e->irisCircles) {
      q[0] = AlignedCircle(e->irisCircles[0], e->align);
      q[1] = AlignedCircle(e->irisCircles[1], e->align);
    } else {
      // An eye whose search fails keeps no circle; the other eye's circle is still kept.
      const KFM_EyeRegion* r = e->eyeRegions;
      int32_t search;
      if (r[0].samples && r[1].samples) {
        search = KFM_SearchIrisCircles(e->mem, r, q);
      } else {
        // With one region alone the pair search cannot run, so the two limits come from the
        // distance between the search box centres: 192 pixels give 10 and 24.
        KVX_Rect boxes[2];
        KFM_EyeSearchBoxes(aa, ab, &boxes[0], &boxes[1]);
        const KVX_Point c0 = Centre(boxes[0]), c1 = Centre(boxes[1]);
        const int64_t dx = c0.x - c1.x, dy = c0.y - c1.y;
        const int32_t d = int32_t(KFM_ISqrt(uint32_t(dx * dx + dy * dy)));
        const int32_t i = r[0].samples ? 0 : 1;
        search = KFM_SearchIrisCircle(e->mem, r[i], d * 10 / 192, d * 8 / 64, &q[i]);
      }
      if (rc == KFM_OK) rc = search;
      if (q[0].radius > 0 || q[1].radius > 0) {
        e->irisCircles = static_cast<KFM_IrisCircle*>(KFM_Alloc(e->mem, 2 * sizeof(KFM_IrisCircle)));
        if (!e->irisCircles) {
          rc = KFM_ERR_MEMORY;
        } else {
          StoreCircles(e, q);
        }
      }
    }
  }
  // Given circles skip this block and with it the plausibility tests; KFM_GetIrisMask builds their
  // masks.
  if (e->irisCircles && !e->irisMasks && !e->irisFromCaller && rc != KFM_ERR_MEMORY) {
    e->irisMasks = static_cast<KFM_IrisMask*>(KFM_Alloc(e->mem, 2 * sizeof(KFM_IrisMask)));
    int32_t step = e->irisMasks ? KFM_OK : KFM_ERR_MEMORY;
    if (step == KFM_OK) {
      std::memset(e->irisMasks, 0, 2 * sizeof(KFM_IrisMask));
      step = FitFound(e, q);
      (void)KFM_RefineIrisMasks(e->mem, e->irisMasks, q);
      // Comes after refinement, because trimming and shaping rely on the recentred planes and on
      // the radii that refinement wrote into q.
      const int32_t fin = KFM_FinishIrisMasks(e->mem, q, e->irisMasks);
      if (step == KFM_OK) step = fin;
      // Plausibility: an eye that fails a test loses its circle and mask.
      for (int32_t i = 0; i < 2 && fin == KFM_OK; ++i) {
        KFM_IrisMask& m = e->irisMasks[i];
        if (!m.mask) continue;
        // A mask fitted on colour skips the darkness test, since a light iris need not be darker
        // than its surroundings.
        const bool dark = m.fitFlag != 0 || KFM_IrisDarkEnough(e->eyeRegions[i], q[i], m);
        if (dark && KFM_IrisCovered(m, q[i].radius) && !KFM_IrisLooksLikeSkin(e->input, m, e->align))
          continue;
        KFM_FreeIrisMask(e->mem, &m);
        q[i] = {0, 0, 0};
        if (step == KFM_OK) step = KFM_ERR_IRIS_IMPLAUSIBLE;
      }
      StoreCircles(e, q);
    }
    if (rc == KFM_OK) rc = step;
  }
  // With both eyes lost the cache is emptied, which makes the next call search afresh instead of
  // reusing two empty records.
  if (e->irisCircles && e->irisCircles[0].radius <= 0 && e->irisCircles[1].radius <= 0) {
    MemFree(e->mem, e->irisCircles);
    e->irisCircles = nullptr;
    FreeMaskPair(e);
  }
  // Out records: the stored circles, radius 0 for an eye without an iris.
  const KFM_IrisCircle none = {0, 0, 0};
  if (outA) *outA = e->irisCircles ? e->irisCircles[0] : none;
  if (outB) *outB = e->irisCircles ? e->irisCircles[1] : none;
  if (rc == KFM_OK && e->irisCircles && (e->irisCircles[0].radius <= 0 || e->irisCircles[1].radius <= 0))
    rc = KFM_ERR_NO_IRIS_VOTES;  // a kept circle pair with one eye missing still reports the missing eye
  return rc;
}

int32_t KFM_SetInputIrisCircle(KFM_Engine* e, const KFM_IrisCircle* a, const KFM_IrisCircle* b) {
  if (!e) return KFM_ERR_ARGUMENT;
  if (!a || !b || a->radius == 0 || b->radius == 0) {
    e->irisFromCaller = 0;
    if (e->irisCircles) MemFree(e->mem, e->irisCircles);
    e->irisCircles = nullptr;
    return KFM_OK;
  }
  if (!e->irisCircles) {
    e->irisCircles = static_cast<KFM_IrisCircle*>(KFM_Alloc(e->mem, 2 * sizeof(KFM_IrisCircle)));
    if (!e->irisCircles) return KFM_ERR_MEMORY;
    std::memset(e->irisCircles, 0, 2 * sizeof(KFM_IrisCircle));
  }
  const KFM_IrisCircle* c = e->irisCircles;
  const bool same = c[0].radius == a->radius && c[0].x == a->x && c[0].y == a->y &&
                    c[1].radius == b->radius && c[1].x == b->x && c[1].y == b->y;
  if (!same) FreeMaskPair(e);
  e->irisCircles[0] = *a;
  e->irisCircles[1] = *b;
  e->irisFromCaller = 1;
  return KFM_OK;
}

int32_t KFM_GetIrisMask(KFM_Engine* e, KFM_IrisMask* outA, KFM_IrisMask* outB) {
  if (!e) return KFM_ERR_ARGUMENT;
  // An eye without an iris has no mask; the other eye's mask is still handed out.
  int32_t rc = KFM_IrisDetect(e, nullptr, nullptr);
  // An error is final here just when no circle is left; with one eye found the work goes on for
  // it.
  if (rc != KFM_OK && !e->irisCircles) return rc;
  if (!e->irisMasks) {
    e->irisMasks = static_cast<KFM_IrisMask*>(KFM_Alloc(e->mem, 2 * sizeof(KFM_IrisMask)));
    if (!e->irisMasks) return KFM_ERR_MEMORY;
    std::memset(e->irisMasks, 0, 2 * sizeof(KFM_IrisMask));
    // Uses the frame that detection has just rebuilt. These masks get neither refinement nor
    // plausibility tests, and the stored circles stay as given.
    KFM_IrisCircle q[2] = {AlignedCircle(e->irisCircles[0], e->align),
                           AlignedCircle(e->irisCircles[1], e->align)};
    rc = FitFound(e, q);
    if (!e->irisMasks[0].mask && !e->irisMasks[1].mask) {
      FreeMaskPair(e);
      return rc != KFM_OK ? rc : KFM_ERR_NO_IRIS_VOTES;
    }
    rc = KFM_FinishIrisMasks(e->mem, q, e->irisMasks);
    if (rc != KFM_OK) return rc;
  }
  // Hands out a pointer to the engine's own plane: it is not the caller's to free and goes stale
  // once the mask pair is released. fitFlag is not copied.
  auto copy = [](KFM_IrisMask* out, const KFM_IrisMask& m) {
    if (!out) return;
    out->mask = m.mask;
    out->left = m.left, out->top = m.top, out->right = m.right, out->bottom = m.bottom;
  };
  copy(outA, e->irisMasks[0]);
  copy(outB, e->irisMasks[1]);
  return KFM_OK;
}
