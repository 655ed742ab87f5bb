/*
 * Turns a face crop into a 0 / 255 skin mask by marking which pixels are sure, letting a graph cut
 * decide the others and then cleaning the result. In the one-shot path the initial region supplies
 * the sure skin, and the drawn prior says where else skin is possible. In the tracked path a
 * trimap band limits the cut to pixels near a boundary, and a colour model weighs them. The steps
 * hand on a return code: after a failure the later steps are skipped and control falls through to
 * the frees at the end.
 */
#include "engine/skin/extract/FaceMask.h"

#include <cstring>
#include <initializer_list>

#include "engine/skin/extract/ColourConvert.h"
#include "engine/skin/extract/GraphCut.h"
#include "engine/skin/extract/RegionCleanup.h"

namespace {

// These bytes end up in planes that the graph cuts read as trimaps, so they have to agree with
// DERMISK_TRIMAP_SKIN and DERMISK_TRIMAP_UNDECIDED.
constexpr uint8_t kSkin = 255, kUndecided = 128;
// Both the disc's radius and the distance its centre is pushed from the mouth centre, which puts
// the mouth centre on the disc's rim.
constexpr int32_t kNeckRadius = 128;
constexpr int32_t kTrimapArm = 4, kBorderDepth = 5;
constexpr int32_t kOutline16 = 16;
// Smoothing of the cut: a box mean of the mask, then means above the high mark become skin and means
// below the low mark background.
constexpr int32_t kSmoothRadius = 2, kFinalRadius = 3, kPasses = 1;
// Means of 90 to 99 are background to the one-shot path but not to the tracked one.
constexpr int32_t kLowMark = 100, kTrackedLowMark = 90, kHighMark = 130;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
int32_t Min(int32_t a, int32_t b) {
  return a < b ? a : b;
}
int32_t Max(int32_t a, int32_t b) {
  return a > b ? a : b;
}

// Multiplies in 64 bits, since a signed 32-bit square overflows from 46341 on. The sum fits the
// 32-bit result while neither difference exceeds 46340.
uint32_t Sq(int32_t dx, int32_t dy) {
  return static_cast<uint32_t>(static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy);
}

void Fill(Dermisk_Plane* p, uint8_t v) {
  for (int32_t y = 0; y < p->height; ++y) std::memset(p->rows[y], v, static_cast<size_t>(p->width));
}

bool Plane8(const Dermisk_Plane* p) {
  return p != nullptr && p->rows != nullptr && p->bits == 8;
}

// Hole filling through the 32-bit work plane.
int32_t CloseHoles(MemMgr* mgr, Dermisk_Plane* mask, Dermisk_Plane* work) {
  Dermisk_ByteToInt32Plane(mask, work);
  const int32_t rc = Dermisk_FillHoles(mgr, work, 0);
  // Copied back on success only, so a failed fill leaves the mask as it was.
  if (rc == DERMISK_OK) Dermisk_Int32ToBytePlane(work, mask);
  return rc;
}

bool KnownFormat(int32_t format) {
  return format == DERMISK_FMT_BGR24 || format == DERMISK_FMT_YUV24 || format == DERMISK_FMT_YUYV;
}

}  // namespace

int32_t Dermisk_ModelBins(int32_t format) {
  return format == DERMISK_FMT_BGR24 ? 16 : 32;
}

// The centre may lie outside the plane; the loops are clipped to the visible part. A pixel at
// exactly the radius belongs to the disc, so r = 2 gives a middle row of 5 pixels.
int32_t Dermisk_FillDisc(Dermisk_Plane* plane, int32_t cx, int32_t cy, int32_t r, uint8_t value) {
  if (!Plane8(plane)) return DERMISK_OK;
  const int64_t r2 = static_cast<int64_t>(r) * r;
  for (int32_t y = Max(0, cy - r); y < Min(plane->height, cy + r + 1); ++y)
    for (int32_t x = Max(0, cx - r); x < Min(plane->width, cx + r + 1); ++x)
      if (r2 >= static_cast<int64_t>(x - cx) * (x - cx) + static_cast<int64_t>(y - cy) * (y - cy))
        plane->rows[y][x] = value;
  return DERMISK_OK;
}

int32_t Dermisk_FillEllipse(Dermisk_Plane* plane, const Dermisk_Point* p, uint8_t value) {
  if (!Plane8(plane) || p == nullptr) return DERMISK_OK;
  const Dermisk_Point a = p[0], c = p[1], b = p[2];
  const int32_t ex = (a.x + b.x) / 2, ey = (a.y + b.y) / 2;
  const int32_t f = Dermisk_ISqrt(Sq(a.x - ex, a.y - ey)), l = Dermisk_ISqrt(Sq(c.x - ex, c.y - ey));
  // Equal half axes make a circle. Leaving here also covers f = l = 0, so the divisor l or f below
  // is at least 1.
  if (f == l) return Dermisk_FillDisc(plane, ex, ey, l, value);
  int32_t axis, m, r;
  if (f < l) {
    axis = l;
    // The foci lie on the longer axis, the root of long squared minus short squared away from the
    // centre. Side points (20, 50) and (80, 50) with third point (50, 100) give f = 30, l = 50, v
    // = 40 and the foci (50, 90) and (50, 10).
    const int32_t v = Dermisk_ISqrt(static_cast<uint32_t>(l * l - f * f));
    m = v * (c.x - ex) / l, r = v * (c.y - ey) / l;
  } else {
    axis = f;
    const int32_t v = Dermisk_ISqrt(static_cast<uint32_t>(f * f - l * l));
    m = v * (a.x - ex) / f, r = v * (a.y - ey) / f;
  }
  const int32_t f1x = ex + m, f1y = ey + r, f2x = ex - m, f2y = ey - r;
  // A pixel is inside when its distances to the two foci add up to no more than 2 * axis. The
  // ellipse reaches no farther than axis from its centre, so scanning that square is enough.
  for (int32_t y = Max(0, ey - axis); y < Min(plane->height, ey + axis + 1); ++y)
    for (int32_t x = Max(0, ex - axis); x < Min(plane->width, ex + axis + 1); ++x)
      if (2 * axis >= Dermisk_ISqrt(Sq(x - f2x, y - f2y)) + Dermisk_ISqrt(Sq(x - f1x, y - f1y)))
        plane->rows[y][x] = value;
  return DERMISK_OK;
}

void Dermisk_PriorEllipsePoints(const int32_t* q, int32_t w, int32_t h, Dermisk_Point* out) {
  const auto X = [&](int32_t i) { return q[2 * i]; };
  const auto Y = [&](int32_t i) { return q[2 * i + 1]; };
  const int32_t gx = X(12) - X(13), gy = Y(12) - Y(13);
  // Shift from the middle of points 12 and 13 to the middle of points 7 and 0. Both side points
  // get it, so their line moves without turning.
  const int32_t ox = (X(7) + X(0)) / 2 - (X(13) + X(12)) / 2, oy = (Y(7) + Y(0)) / 2 - (Y(13) + Y(12)) / 2;
  const int32_t t = Dermisk_ISqrt(Sq(X(15) - X(12), Y(15) - Y(12)));
  const int32_t u = Dermisk_ISqrt(Sq(X(15) - X(13), Y(15) - Y(13)));
  // Compares the distances of point 15 to points 12 and 13; the + 1 avoids a division by zero. The
  // nearer side is extended less: with 12 and 13 lying 100 pixels apart, t = u extends both sides
  // by about 28, while t = 20 and u = 80 gives about 7 and 108.
  const float v = static_cast<float>(t + 1) / static_cast<float>(u + 1);
  const float ka = 0.28f * v, kb = 0.28f / v;
  Dermisk_Point a{static_cast<int32_t>(static_cast<float>(X(12)) + ka * static_cast<float>(gx)) + ox,
                  static_cast<int32_t>(static_cast<float>(Y(12)) + ka * static_cast<float>(gy)) + oy};
  Dermisk_Point b{static_cast<int32_t>(static_cast<float>(X(13)) - kb * static_cast<float>(gx)) + ox,
                  static_cast<int32_t>(static_cast<float>(Y(13)) - kb * static_cast<float>(gy)) + oy};
  Dermisk_Point c{static_cast<int32_t>(static_cast<float>(X(14)) + 0.3f * static_cast<float>(X(14) - X(15))),
                  static_cast<int32_t>(static_cast<float>(Y(14)) + 0.3f * static_cast<float>(Y(14) - Y(15)))};
  for (Dermisk_Point* pt : {&a, &c, &b}) pt->x = Clamp(pt->x, 0, w - 1), pt->y = Clamp(pt->y, 0, h - 1);
  // The third point goes in the middle, where Dermisk_FillEllipse looks for it.
  out[0] = a, out[1] = c, out[2] = b;
}

Dermisk_Point Dermisk_NeckDiscCentre(const int32_t* q) {
  const auto X = [&](int32_t i) { return q[2 * i]; };
  const auto Y = [&](int32_t i) { return q[2 * i + 1]; };
  // The line from e to m is continued beyond m, so the disc follows a tilted face. With e = (100,
  // 80) and m = (100, 140), n is 60 and the centre becomes (100, 268).
  const Dermisk_Point m{(X(8) + X(9) + X(10) + X(11)) / 4, (Y(8) + Y(9) + Y(10) + Y(11)) / 4};
  const Dermisk_Point e{(X(0) + X(3) + X(4) + X(7)) / 4, (Y(0) + Y(3) + Y(4) + Y(7)) / 4};
  const int32_t dx = m.x - e.x, dy = m.y - e.y;
  const int32_t n = Dermisk_ISqrt(Sq(dx, dy));
  if (n == 0) return m;
  return {m.x + dx * kNeckRadius / n, m.y + dy * kNeckRadius / n};
}

// Pixels outside the drawn shape are left alone, so the caller provides the background. Without a
// usable outline the whole plane gets the value, which leaves the entire crop to the cut.
void Dermisk_FacePrior(MemMgr* mgr, const Dermisk_FaceRegion* region, Dermisk_Plane* plane, uint8_t value) {
  if (region == nullptr || !Plane8(plane)) return;
  const int32_t kind = Dermisk_OutlineKind(region->pointCount);
  if (kind == DERMISK_OUTLINE_NONE || region->points == nullptr) {
    Fill(plane, value);
    return;
  }
  // Kept apart from p16, which may point at the region's own points; those must not be freed here.
  int32_t* reduced = nullptr;
  const int32_t* p16 = region->points;
  if (kind == DERMISK_OUTLINE_95) {
    reduced = static_cast<int32_t*>(MemAlloc(mgr, kOutline16 * 2 * 4));
    if (reduced == nullptr) return;
    Dermisk_OutlineTo16Points(region->points, reduced, plane->width, plane->height);
    p16 = reduced;
  }
  Dermisk_Point e[3];
  Dermisk_PriorEllipsePoints(p16, plane->width, plane->height, e);
  Dermisk_FillEllipse(plane, e, value);
  const Dermisk_Point d = Dermisk_NeckDiscCentre(p16);
  Dermisk_FillDisc(plane, d.x, d.y, kNeckRadius, value);
  MemFree(mgr, reduced);
}

// The tests read the plane while the marks go to the copy t. Marking in place would turn skin into
// 128, make its neighbours look like boundary and spread the band across the region.
int32_t Dermisk_MakeTrimap(MemMgr* mgr, Dermisk_Plane* plane) {
  if (!Plane8(plane)) return DERMISK_ERR_NULL;
  const int32_t w = plane->width, h = plane->height;
  if (w <= 4 || h <= 4) return DERMISK_ERR_NO_DATA;
  Dermisk_Plane* t = Dermisk_CreatePlane(mgr, w, h, 8, 1);
  if (t == nullptr) return DERMISK_ERR_MEMORY;
  uint8_t** s = plane->rows;
  for (int32_t y = 0; y < h; ++y) std::memcpy(t->rows[y], s[y], static_cast<size_t>(w));
  // The boundary loop further down leaves out the outermost rows and columns, whose pixels lack a
  // neighbour, so skin touching the crop's edge is handled here.
  for (int32_t x = 0; x < w; ++x) {
    if (s[0][x] == kSkin)
      for (int32_t y = 0; y < kBorderDepth; ++y) t->rows[y][x] = kUndecided;
    if (s[h - 1][x] == kSkin)
      for (int32_t y = h - kBorderDepth; y < h; ++y) t->rows[y][x] = kUndecided;
  }
  for (int32_t y = 0; y < h; ++y) {
    if (s[y][0] == kSkin) std::memset(t->rows[y], kUndecided, kBorderDepth);
    if (s[y][w - 1] == kSkin) std::memset(t->rows[y] + w - kBorderDepth, kUndecided, kBorderDepth);
  }
  for (int32_t y = 1; y < h - 1; ++y)
    for (int32_t x = 1; x < w - 1; ++x) {
      if (s[y][x] != kSkin) continue;
      if (s[y - 1][x] == kSkin && s[y + 1][x] == kSkin && s[y][x - 1] == kSkin && s[y][x + 1] == kSkin)
        continue;
      // Marks a cross around a boundary skin pixel. If skin starts at x = 10 in a row, columns 6
      // to 14 become 128: four of background and five of skin.
      for (int32_t k = -kTrimapArm; k <= kTrimapArm; ++k) {
        if (y + k >= 0 && y + k < h) t->rows[y + k][x] = kUndecided;
        if (x + k >= 0 && x + k < w) t->rows[y][x + k] = kUndecided;
      }
    }
  for (int32_t y = 0; y < h; ++y) std::memcpy(s[y], t->rows[y], static_cast<size_t>(w));
  Dermisk_FreePlane(mgr, &t);
  return DERMISK_OK;
}

int32_t Dermisk_FaceMask(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_FaceRegion* region,
                         Dermisk_Plane* out) {
  if (image == nullptr || region == nullptr || !Plane8(out) || image->plane[0] == nullptr ||
      out->width != image->width || out->height != image->height)
    return DERMISK_ERR_NULL;
  if (!KnownFormat(image->format)) return DERMISK_ERR_FORMAT;
  const int32_t w = out->width, h = out->height;
  Fill(out, 0);
  Dermisk_Plane* work = Dermisk_CreatePlane(mgr, w, h, 32, 1);
  Dermisk_Plane* prior = Dermisk_CreatePlane(mgr, w, h, 8, 1);
  int32_t rc = work == nullptr || prior == nullptr ? DERMISK_ERR_MEMORY : DERMISK_OK;
  if (rc == DERMISK_OK) {
    Dermisk_FacePrior(mgr, region, prior, kUndecided);
    if (image->format == DERMISK_FMT_BGR24) {
      // Dermisk_InitialRegion gets YUV bytes in both branches, so a B G R crop is converted for
      // this step; the cut below still works on the original image.
      Dermisk_Image yuv{};
      rc = Dermisk_AllocImage(mgr, &yuv, DERMISK_FMT_YUV24, w, h);
      if (rc == DERMISK_OK) {
        KFS_Bgr24ToYuv24(image->plane[0], static_cast<uint32_t>(image->pitch[0]), yuv.plane[0],
                         static_cast<uint32_t>(yuv.pitch[0]), w, h);
        rc = Dermisk_InitialRegion(mgr, &yuv, region, out);
      } else {
        rc = DERMISK_ERR_MEMORY;
      }
      Dermisk_FreeImage(mgr, &yuv);
    } else {
      rc = Dermisk_InitialRegion(mgr, image, region, out);
    }
  }
  if (rc == DERMISK_OK) {
    // Skin of the initial region stays sure even outside the prior. The other pixels take the
    // prior's value, which is 128 where the cut is to decide.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (out->rows[y][x] != kSkin) out->rows[y][x] = prior->rows[y][x];
    const int32_t box[4] = {0, 0, w, h};
    // out is trimap and result at once, which works because the cut has finished reading the
    // trimap before it writes the mask.
    rc = Dermisk_FullGraphCut(mgr, image, out, box, out);
  }
  if (rc == DERMISK_OK) rc = Dermisk_MeanThreshold(mgr, out, kSmoothRadius, kPasses, kLowMark, kHighMark);
  if (rc == DERMISK_OK)
    rc = Dermisk_FilterRegions(mgr, out, DERMISK_FILTER_ONE_SHOT, Dermisk_OutlineKind(region->pointCount),
                               region);
  if (rc == DERMISK_OK) rc = CloseHoles(mgr, out, work);
  if (rc == DERMISK_OK) rc = Dermisk_MeanThreshold(mgr, out, kFinalRadius, kPasses, kLowMark, kHighMark);
  Dermisk_FreePlane(mgr, &work);
  Dermisk_FreePlane(mgr, &prior);
  return rc;
}

int32_t Dermisk_TrackedFaceMask(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_FaceRegion* region,
                                Dermisk_Plane* prevMask, const Dermisk_ColourModel* prevModel,
                                Dermisk_Plane* out) {
  if (image == nullptr || region == nullptr || !Plane8(out) || image->plane[0] == nullptr ||
      out->width != image->width || out->height != image->height)
    return DERMISK_ERR_NULL;
  if (region->pointCount > 0 && region->points == nullptr) return DERMISK_ERR_NO_DATA;
  if (!KnownFormat(image->format)) return DERMISK_ERR_FORMAT;
  if (prevMask != nullptr &&
      (!Plane8(prevMask) || prevMask->width != out->width || prevMask->height != out->height))
    return DERMISK_ERR_NULL;
  const int32_t w = out->width, h = out->height;
  Fill(out, 0);
  Dermisk_Plane* work = Dermisk_CreatePlane(mgr, w, h, 32, 1);
  Dermisk_Plane* initial = Dermisk_CreatePlane(mgr, w, h, 8, 1);
  Dermisk_ColourModel model{};
  model.bins = Dermisk_ModelBins(image->format);
  int32_t rc = work == nullptr || initial == nullptr ? DERMISK_ERR_MEMORY : DERMISK_OK;
  // Needed even with a previous mask, since this frame's histograms are taken from this region.
  if (rc == DERMISK_OK) rc = Dermisk_InitialRegion(mgr, image, region, initial);
  if (rc == DERMISK_OK) rc = Dermisk_ColourHistograms(mgr, image, initial, 255, 0, &model);
  if (rc == DERMISK_OK) {
    Dermisk_Plane* trimap = initial;
    if (prevMask != nullptr) {
      trimap = prevMask;
      // Without a matching model the previous mask still serves as the trimap, and this frame's
      // histograms are used alone.
      const bool blend = prevModel != nullptr && prevModel->bins == model.bins &&
                         prevModel->skin != nullptr && prevModel->background != nullptr;
      if (blend) {
        const int32_t n = model.bins * model.bins * model.bins;
        for (int32_t i = 0; i < n; ++i) {
          // Cells and totals must be scaled alike, because the band cut weighs a cell against its
          // total. A cell of 30 before and 10 now gives 50, and totals of 1000 and 400 give 1800.
          // The background is carried over without this frame's share.
          model.skin[i] = prevModel->skin[i] + 2 * model.skin[i];
          model.background[i] = prevModel->background[i];
        }
        model.skinCount = prevModel->skinCount + 2 * model.skinCount;
        model.backgroundCount = prevModel->backgroundCount;
      }
    }
    rc = Dermisk_MakeTrimap(mgr, trimap);
    if (rc == DERMISK_OK) rc = Dermisk_BandGraphCut(mgr, image, trimap, &model, out);
  }
  if (rc == DERMISK_OK)
    rc = Dermisk_FilterRegions(mgr, out, DERMISK_FILTER_TRACKED, Dermisk_OutlineKind(region->pointCount),
                               region);
  if (rc == DERMISK_OK) rc = CloseHoles(mgr, out, work);
  if (rc == DERMISK_OK)
    rc = Dermisk_MeanThreshold(mgr, out, kSmoothRadius, kPasses, kTrackedLowMark, kHighMark);
  // These histograms belong to this call; the arrays of prevModel were just read and stay with the
  // caller.
  MemFree(mgr, model.skin);
  MemFree(mgr, model.background);
  Dermisk_FreePlane(mgr, &work);
  Dermisk_FreePlane(mgr, &initial);
  return rc;
}
