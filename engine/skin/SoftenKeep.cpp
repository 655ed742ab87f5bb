// What the softening must leave: the eyes, brows and mouth as they were, dark lines around the eyes
// (glasses frames) as dark as they were, and the skin's finest texture at the share the level keeps.
#include "engine/skin/SoftenKeep.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/MemMgr.h"
#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"
#include "engine/skin/SkinMaskShape.h"

namespace {

constexpr int32_t kMouthTop = 78, kMouthBottom = 84, kMouthA = 75, kMouthB = 81;
constexpr int32_t kEye1Bottom = 48, kEye2Top = 54, kEye2Bottom = 60, kNoseA = 67, kNoseB = 70;
constexpr int32_t kFrameLift = 4;  // luma a dark line may be lifted before it is put back

// Full weight inside the ellipse, fading to none at `fade` times its size.
int32_t Weight(const KSS_Feature& f, int32_t x, int32_t y) {
  const double dx = x + 0.5 - f.cx, dy = y + 0.5 - f.cy;
  const double p = (dx * f.ux + dy * f.uy) / f.a, q = (dy * f.ux - dx * f.uy) / f.b;
  const double r = std::sqrt(p * p + q * q);
  if (r <= 1.0) return 256;
  if (r >= f.fade) return 0;
  return static_cast<int32_t>(256.0 * (f.fade - r) / (f.fade - 1.0));
}

// ends a and b, the feature's height across them (at least `minHeight` of its length), grown by
// `grow` along and `growAcross` across.
KSS_Feature MakeFeature(KVX_Point a, KVX_Point b, double height, double minHeight, double grow,
                        double growAcross, double fade, double cy) {
  const double dx = b.x - a.x, dy = b.y - a.y, len = std::max(1.0, std::hypot(dx, dy));
  const double half = len / 2;
  return {(a.x + b.x) / 2.0 + 0.5,
          cy + 0.5,
          dx / len,
          dy / len,
          half * grow,
          std::max(height / 2, minHeight * half) * growAcross,
          fade};
}

bool Placed(const KVX_Point* p, int32_t i, int32_t j) {
  return (p[i].x != 0 || p[i].y != 0) && (p[j].x != 0 || p[j].y != 0) &&
         (p[i].x != p[j].x || p[i].y != p[j].y);
}

double Mid(const KVX_Point* p, int32_t i, int32_t j) {
  return (p[i].y + p[j].y) / 2.0;
}

int32_t Luma(int32_t yuv) {
  return (yuv >> 16) & 0xFF;
}

}  // namespace

int32_t KSS_FineKeep(int32_t level) {
  return 1000 - 3 * std::clamp(level, 0, 100) / 2;
}

int32_t KSS_FaceFeatures(const KVX_Point* p, int32_t count, KSS_Feature* out) {
  if (count != KVX_OUTLINE_POINTS || !p) return 0;
  int32_t n = 0;
  auto put = [&](const KSS_Feature& f) { out[n++] = f; };
  // The eyes, with their lids and lashes.
  if (Placed(p, KFS_PT_EYE1_A, KFS_PT_EYE1_B))
    put(MakeFeature(p[KFS_PT_EYE1_A], p[KFS_PT_EYE1_B], std::abs(p[kEye1Bottom].y - p[KFS_PT_EYE1_TOP].y),
                    0.4, 1.25, 1.5, 1.4, Mid(p, KFS_PT_EYE1_A, KFS_PT_EYE1_B)));
  if (Placed(p, KFS_PT_EYE2_A, KFS_PT_EYE2_B))
    put(MakeFeature(p[KFS_PT_EYE2_A], p[KFS_PT_EYE2_B], std::abs(p[kEye2Bottom].y - p[kEye2Top].y), 0.4, 1.25,
                    1.5, 1.4, Mid(p, KFS_PT_EYE2_A, KFS_PT_EYE2_B)));
  // The brows: as tall as a third of their length.
  if (Placed(p, KFS_PT_BROW1_A, KFS_PT_BROW1_B))
    put(MakeFeature(p[KFS_PT_BROW1_A], p[KFS_PT_BROW1_B], 0, 0.3, 1.1, 1.0, 1.4,
                    Mid(p, KFS_PT_BROW1_A, KFS_PT_BROW1_B)));
  if (Placed(p, KFS_PT_BROW2_A, KFS_PT_BROW2_B))
    put(MakeFeature(p[KFS_PT_BROW2_A], p[KFS_PT_BROW2_B], 0, 0.3, 1.1, 1.0, 1.4,
                    Mid(p, KFS_PT_BROW2_A, KFS_PT_BROW2_B)));
  // The mouth between its corners, from the upper lip's top to the lower lip's bottom.
  if (Placed(p, kMouthA, kMouthB)) {
    const bool lids = Placed(p, kMouthTop, kMouthBottom);
    const double h = lids ? std::abs(p[kMouthBottom].y - p[kMouthTop].y) : 0;
    put(MakeFeature(p[kMouthA], p[kMouthB], h, 0.3, 1.15, 1.2, 1.35,
                    lids ? Mid(p, kMouthTop, kMouthBottom) : Mid(p, kMouthA, kMouthB)));
  }
  return n;
}

int32_t KSS_KeepRegion(const KFS_SkinContext* c, int32_t width, int32_t height, KFS_Rect* r) {
  const KFS_SkinMask& m = c->mask;
  const int32_t s = c->scale;
  if (!m.pixels || s < 1 || m.rect.right <= m.rect.left || m.rect.bottom <= m.rect.top) return 0;
  *r = {std::max(0, (m.rect.left - 1) * s), std::max(0, (m.rect.top - 1) * s),
        std::min(width, (m.rect.right + 1) * s), std::min(height, (m.rect.bottom + 1) * s)};
  return r->right - r->left >= 3 && r->bottom - r->top >= 3;
}

int32_t KSS_SnapshotRegion(MemMgr* mgr, const KFS_Image* image, const KFS_Rect& r, int32_t** out) {
  const int64_t n = int64_t{r.right - r.left} * (r.bottom - r.top);
  if (n <= 0 || n * 4 > 0x7FFFFFFF) return KFS_ERR_MEMORY;
  auto* px = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(n * 4)));
  if (!px) return KFS_ERR_MEMORY;
  int32_t* o = px;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) *o++ = KFS_ImageGetPixel(image, x, y);
  *out = px;
  return KFS_OK;
}

void KSS_KeepAfterSoften(const KFS_SkinContext* c, const KFS_Image* image, const KFS_Rect& r,
                         const int32_t* before, int32_t level) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  KSS_Feature features[KSS_MAX_FEATURES * KSS_KEEP_FACES];
  int32_t nf = 0;
  // The band of each face from the brows to the nose, between the face's sides: where glasses sit.
  KFS_Rect frames[KSS_KEEP_FACES];
  int32_t reaches[KSS_KEEP_FACES];
  int32_t nb = 0;
  for (int32_t i = 0; i < std::min(c->faceCount, static_cast<int32_t>(KSS_KEEP_FACES)) && c->outlines; ++i) {
    const KVX_OutlineRef& o = c->outlines[i];
    nf += KSS_FaceFeatures(o.points, o.count, features + nf);
    if (o.count != KVX_OUTLINE_POINTS || !o.points || !Placed(o.points, KFS_PT_CONTOUR_A, KFS_PT_CONTOUR_B))
      continue;
    const KVX_Point* p = o.points;
    reaches[nb] = std::max(2, std::abs(p[KFS_PT_EYE1_B].x - p[KFS_PT_EYE1_A].x) / 4);
    frames[nb++] = {std::min(p[KFS_PT_CONTOUR_A].x, p[KFS_PT_CONTOUR_B].x),
                    std::min(p[KFS_PT_BROW1_A].y, p[KFS_PT_BROW2_B].y),
                    std::max(p[KFS_PT_CONTOUR_A].x, p[KFS_PT_CONTOUR_B].x),
                    std::max(p[kNoseA].y, p[kNoseB].y)};
  }
  const int32_t keep = KSS_FineKeep(level);
  auto at = [&](const int32_t* px, int32_t x, int32_t y) {
    return Luma(px[int64_t{y - r.top} * w + x - r.left]);
  };
  // The softened luma of the region, read once: the image is written row by row below.
  const int64_t n = int64_t{w} * h;
  auto* after = static_cast<int32_t*>(MemAlloc(c->mgr, static_cast<uint32_t>(n * 4)));
  if (!after) return;
  {
    int32_t* o = after;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) *o++ = KFS_ImageGetPixel(image, x, y);
  }
  auto box = [&](const int32_t* px, int32_t x, int32_t y) {
    int32_t sum = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) sum += at(px, x + dx, y + dy);
    return sum;
  };
  for (int32_t y = r.top + 1; y < r.bottom - 1; ++y) {
    for (int32_t x = r.left + 1; x < r.right - 1; ++x) {
      const int64_t k = int64_t{y - r.top} * w + x - r.left;
      const int32_t was = before[k], now = after[k];
      if (was == now) continue;
      const int32_t wy = Luma(was), ny = Luma(now);
      int32_t luma = ny;
      // The finest texture: the pixel against its 3 x 3 neighbourhood (nine times), before and after;
      // where the softening took it under the level's share it is brought back to that share.
      const int32_t fineBefore = 9 * wy - box(before, x, y), fineAfter = 9 * ny - box(after, x, y);
      const int32_t floor = fineBefore * keep / 1000;
      if (std::abs(fineAfter) < std::abs(floor)) luma += (floor - fineAfter) / 8;
      // Features and erased dark lines get the pixel as it was.
      int32_t back = 0;
      for (int32_t f = 0; f < nf && back < 256; ++f) back = std::max(back, Weight(features[f], x, y));
      for (int32_t b = 0; b < nb && back < 256; ++b) {
        const KFS_Rect& fr = frames[b];
        // A pixel far darker (under two thirds) than the lightest pixel within a quarter of an eye's
        // width across or along was a line: a frame, not the skin's own shading.
        const int32_t lift = luma - wy;
        if (x < fr.left || x >= fr.right || y < fr.top || y >= fr.bottom || lift <= kFrameLift) continue;
        const int32_t reach = reaches[b];
        int32_t light = 0;
        for (int32_t d = -reach; d <= reach; d += std::max(1, reach / 4)) {
          if (x + d >= r.left && x + d < r.right) light = std::max(light, at(before, x + d, y));
          if (y + d >= r.top && y + d < r.bottom) light = std::max(light, at(before, x, y + d));
        }
        if (3 * wy < 2 * light)
          back = std::max(back, std::min(256, (lift - kFrameLift) * 256 / (2 * kFrameLift)));
      }
      luma = KFS_Clamp255(luma + (wy - luma) * back / 256);
      const int32_t u = (now >> 8) & 0xFF, v = now & 0xFF;
      const int32_t bu = (was >> 8) & 0xFF, bv = was & 0xFF;
      const int32_t nu = u + (bu - u) * back / 256, nv = v + (bv - v) * back / 256;
      KFS_ImageSetPixel(image, x, y, (luma << 16) | (nu << 8) | nv);
    }
  }
  MemFree(c->mgr, after);
}
