#include "engine/skin/SkinMaskDetect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/skin/SkinContext.h"
#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"
#include "engine/skin/extract/ColourConvert.h"
#include "engine/skin/extract/Extract.h"

namespace {

struct Pt16 {
  int16_t x, y;
};

// The face as its outline draws it: an ellipse across the contour's sides, down to the chin and up to
// where the hairline sits when the forehead is as tall as brow to nose (the face's thirds), a little
// larger all round. Skin-coloured hair, neck and shoulders beyond it are not the face's skin.
struct FaceRegion {
  bool valid = false;
  double cx = 0, cy = 0, ax = 0, ay = 0;  // centre; unit vector from side to side
  double across = 0, down = 0, up = 0;    // semi-axes
  double Chinward(double x, double y) const { return ax * (y - cy) - ay * (x - cx); }
  bool Inside(int32_t x, int32_t y) const {
    if (!valid) return true;
    const double c = Chinward(x, y);
    const double u = ((x - cx) * ax + (y - cy) * ay) / across, v = c / (c >= 0 ? down : up);
    return u * u + v * v <= 1.0;
  }
};

// From the sides, the chin, the brows' middle and the nose in sample coordinates; no region when they
// do not span a face.
FaceRegion MakeFaceRegion(KVX_Point side1, KVX_Point side2, KVX_Point chin, KVX_Point brows, KVX_Point nose) {
  FaceRegion r;
  double ax = side2.x - side1.x, ay = side2.y - side1.y;
  const double width = std::sqrt(ax * ax + ay * ay);
  if (width < 2) return r;
  r.ax = ax / width, r.ay = ay / width;
  r.cx = (side1.x + side2.x) / 2.0, r.cy = (side1.y + side2.y) / 2.0;
  if (r.Chinward(chin.x, chin.y) < 0) r.ax = -r.ax, r.ay = -r.ay;
  const double toChin = r.Chinward(chin.x, chin.y), toBrows = -r.Chinward(brows.x, brows.y);
  const double browToNose = toBrows + r.Chinward(nose.x, nose.y);
  if (toChin < width / 4 || toBrows <= 0 || browToNose <= 0) return r;
  r.across = 0.55 * width, r.down = 1.05 * toChin, r.up = 1.1 * (toBrows + browToNose);
  r.valid = true;
  return r;
}

// Ellipse and reference colour of one region growing.
struct GrowSetup {
  int32_t cx, cy;
  int64_t fx, fy, limit;
  FaceRegion face;
};

// Grows one skin region from a seed into the face's mask window; returns the pixels visited.
int64_t GrowSkinRegion(const KFS_Image* sample, int32_t sx, int32_t sy, int32_t ref, const GrowSetup& g,
                       KFS_SkinMask* window, uint8_t* visit, Pt16* stack) {
  const int32_t w = sample->width, h = sample->height;
  const int64_t capacity = static_cast<int64_t>(w) * h;
  const int32_t yr = (ref >> 16) & 0xFF, ur = (ref >> 8) & 0xFF, vr = ref & 0xFF;
  int64_t n = 0, visited = 0;
  stack[n++] = Pt16{static_cast<int16_t>(sx), static_cast<int16_t>(sy)};
  while (n > 0) {
    const Pt16 p = stack[--n];
    uint8_t& seen = visit[static_cast<int64_t>(p.y) * w + p.x];
    if (seen) continue;
    seen = 1;
    ++visited;
    uint8_t& a = KFS_MaskRow(window, p.y)[p.x];
    if (a >= 220) continue;
    const int64_t ex = static_cast<int64_t>(p.y - g.cy) * (p.y - g.cy) * g.fy +
                       static_cast<int64_t>(p.x - g.cx) * (p.x - g.cx) * g.fx;
    if (ex >= g.limit || !g.face.Inside(p.x, p.y)) continue;
    const uint8_t* px = sample->one.data + static_cast<int64_t>(p.y) * sample->one.pitch + 3 * p.x;
    const int32_t dy = px[0] - yr, du = px[1] - ur, dv = px[2] - vr;
    const int32_t score = 255 - 4 * dv * dv - 2 * du * du - (dy * dy) / 32;
    if (score < 64 || score < a) continue;
    a = static_cast<uint8_t>(score);
    if (n >= capacity - 4) continue;
    const int32_t nx[4] = {p.x, p.x - 1, p.x + 1, p.x}, ny[4] = {p.y + 1, p.y, p.y, p.y - 1};
    for (int32_t k = 0; k < 4; ++k) {
      if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
      if (!visit[static_cast<int64_t>(ny[k]) * w + nx[k]])
        stack[n++] = Pt16{static_cast<int16_t>(nx[k]), static_cast<int16_t>(ny[k])};
    }
  }
  return visited;
}

// Marks [min x, max x) x [min y, max y) of the points in the exclusion map.
void FillPointBox(uint8_t* map, int32_t mw, int32_t mh, const KVX_Point* pts, int32_t n) {
  int32_t x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (int32_t i = 1; i < n; ++i) {
    x0 = std::min(x0, pts[i].x), x1 = std::max(x1, pts[i].x);
    y0 = std::min(y0, pts[i].y), y1 = std::max(y1, pts[i].y);
  }
  for (int32_t y = std::max(y0, 0); y < std::min(y1, mh); ++y)
    for (int32_t x = std::max(x0, 0); x < std::min(x1, mw); ++x) map[static_cast<int64_t>(y) * mw + x] = 255;
}

void FillRhombusBox(uint8_t* map, int32_t mw, int32_t mh, KVX_Point a, KVX_Point b) {
  const KVX_Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  const int32_t ox = -(a.y - b.y) / 4, oy = (a.x - b.x) / 4;
  const KVX_Point pts[4] = {a, b, {m.x + ox, m.y + oy}, {m.x - ox, m.y - oy}};
  FillPointBox(map, mw, mh, pts, 4);
}

void FillOutsideEllipse(uint8_t* map, int32_t mw, int32_t mh, KVX_Point c, KVX_Point p, KVX_Point q) {
  const int64_t dp =
      static_cast<int64_t>(p.x - c.x) * (p.x - c.x) + static_cast<int64_t>(p.y - c.y) * (p.y - c.y);
  const int64_t dq =
      static_cast<int64_t>(q.x - c.x) * (q.x - c.x) + static_cast<int64_t>(q.y - c.y) * (q.y - c.y);
  const int64_t e = std::min(dp, dq), g = e * 3 / 2;
  if (e <= 0 || g <= 0) return;
  int64_t t, fx, fy;
  if (e < g) {
    t = 256 * g, fx = t / e, fy = 256;
  } else {
    t = 256 * e, fx = 256, fy = t / g;
  }
  for (int32_t y = 0; y < mh; ++y)
    for (int32_t x = 0; x < mw; ++x) {
      const int64_t v =
          static_cast<int64_t>(x - c.x) * (x - c.x) * fx + static_cast<int64_t>(y - c.y) * (y - c.y) * fy;
      if (v > t) map[static_cast<int64_t>(y) * mw + x] = 255;
    }
}

struct FaceWork {
  KFS_Image sample{};
  uint8_t* visit = nullptr;
  Pt16* stack = nullptr;
  int16_t* seedXy = nullptr;
  int32_t* seedColours = nullptr;
  MemMgr* mgr = nullptr;
  void FreeGrowBuffers() {
    if (visit) MemFree(mgr, visit);
    if (stack) MemFree(mgr, stack);
    visit = nullptr, stack = nullptr;
  }
  ~FaceWork() {
    FreeGrowBuffers();
    KFS_ImageFree(mgr, &sample);
    if (seedXy) MemFree(mgr, seedXy);
    if (seedColours) MemFree(mgr, seedColours);
  }
};

// The built-in detector: skin regions grown from seeds inside every face.
int32_t GrowFaceMasks(KFS_SkinContext* c, const KFS_Image* image, int32_t s) {
  KFS_SkinMask* mask = &c->mask;
  KFS_MaskFill(mask, 0);
  FaceWork fw;
  fw.mgr = c->mgr;
  fw.seedXy = static_cast<int16_t*>(MemAlloc(c->mgr, KFS_SEED_CAPACITY * 2 * sizeof(int16_t)));
  fw.seedColours = static_cast<int32_t*>(MemAlloc(c->mgr, KFS_SEED_CAPACITY * sizeof(int32_t)));
  if (!fw.seedXy || !fw.seedColours) return KFS_ERR_MEMORY;
  for (int32_t i = 0; i < c->faceCount; ++i) {
    const KFS_Rect& face = c->rects[i];
    const int32_t roll = c->rolls ? c->rolls[i] : 0;
    // Search rectangle clipped to the image and to multiples of s.
    KFS_Rect crop = KFS_FaceSearchRect(face, roll);
    KFS_RectClip(&crop, 0, 0, image->width, image->height);
    crop.left = (crop.left + s - 1) / s * s, crop.top = (crop.top + s - 1) / s * s;
    crop.right = crop.right / s * s, crop.bottom = crop.bottom / s * s;
    const int32_t w = (crop.right - crop.left) / s, h = (crop.bottom - crop.top) / s;
    // A face whose crop is empty (wholly outside the image) has nothing to grow.
    if (w <= 0 || h <= 0) continue;
    KFS_ImageFree(c->mgr, &fw.sample);
    int32_t rc = KFS_ImageAlloc(c->mgr, &fw.sample, KFS_LAYOUT_YUV24, w, h);
    if (rc) return rc;
    KFS_Image view = *image;
    rc = KFS_ImageOffset(&view, crop.left, crop.top);
    if (rc) return rc;
    KFS_ImageSubsample(&view, &fw.sample, s, s);

    const KFS_Rect f{(face.left - crop.left) / s, (face.top - crop.top) / s, (face.right - crop.left) / s,
                     (face.bottom - crop.top) / s};
    KFS_SkinMask window = *mask;
    window.pixels = KFS_MaskRow(mask, crop.top / s) + crop.left / s;
    window.width = w, window.height = h;

    KFS_SkinSeedList seeds{fw.seedXy, fw.seedColours, 0};
    rc = KFS_SampleSkinSeeds(&fw.sample, f, &seeds);
    if (rc) return rc;
    if (seeds.count <= 0) continue;
    const int32_t mean = KFS_MeanSeedColour(&seeds);
    const int32_t n = c->outlines ? c->outlines[i].count : 0;
    FaceRegion region;
    if (n > 0 && c->outlines[i].points) {
      KVX_Point pts[KVX_OUTLINE_POINTS];
      const int32_t m = std::min<int32_t>(n, KVX_OUTLINE_POINTS);
      for (int32_t k = 0; k < m; ++k)
        pts[k] = KVX_Point{(c->outlines[i].points[k].x - crop.left) / s,
                           (c->outlines[i].points[k].y - crop.top) / s};
      rc = KFS_DropFeatureSeeds(c->mgr, &seeds, pts, n);
      if (rc == KFS_ERR_MEMORY) return rc;
      auto mid = [](KVX_Point a, KVX_Point b, KVX_Point c, KVX_Point d) {
        return KVX_Point{(a.x + b.x + c.x + d.x) / 4, (a.y + b.y + c.y + d.y) / 4};
      };
      if (n == KVX_OUTLINE_POINTS)
        region = MakeFaceRegion(pts[3], pts[15], pts[9], mid(pts[19], pts[24], pts[29], pts[34]),
                                KVX_Point{(pts[67].x + pts[70].x) / 2, (pts[67].y + pts[70].y) / 2});
      if (n == 16)
        region = MakeFaceRegion(pts[12], pts[13], pts[14], mid(pts[1], pts[2], pts[5], pts[6]), pts[15]);
    }
    rc = KFS_SelectSkinSeeds(c->mgr, &seeds, mean);
    if (rc) return rc;
    if (seeds.count <= 0) continue;

    GrowSetup g{};
    g.face = region;
    g.cx = (f.left + f.right) / 2, g.cy = (f.top + f.bottom) / 2;
    const bool sideways = (roll >= 46 && roll <= 135) || (roll >= 226 && roll <= 315);
    const int64_t ax = static_cast<int64_t>(f.right - g.cx) * (f.right - g.cx);
    const int64_t ay = static_cast<int64_t>(f.bottom - g.cy) * (f.bottom - g.cy);
    const int64_t ex = sideways ? 2 * ax : ax, ey = sideways ? ay : 2 * ay;
    // A face of one sample across has no ellipse to grow in.
    if (ex <= 0 || ey <= 0) continue;
    if (ey < ex) {
      g.limit = 64 * ex, g.fy = g.limit / ey, g.fx = 64;
    } else {
      g.limit = 64 * ey, g.fx = g.limit / ex, g.fy = 64;
    }
    const int64_t area = static_cast<int64_t>(w) * h;
    fw.FreeGrowBuffers();
    fw.visit = static_cast<uint8_t*>(MemAlloc(c->mgr, static_cast<uint32_t>(area)));
    fw.stack = static_cast<Pt16*>(MemAlloc(c->mgr, static_cast<uint32_t>(area * sizeof(Pt16))));
    if (!fw.visit || !fw.stack) return KFS_ERR_MEMORY;
    int64_t last = 2;
    for (int32_t k = 0; k < seeds.count; ++k) {
      if (last > 1) std::memset(fw.visit, 0, static_cast<size_t>(area));
      last = GrowSkinRegion(&fw.sample, seeds.xy[2 * k], seeds.xy[2 * k + 1], seeds.colours[k], g, &window,
                            fw.visit, fw.stack);
    }
  }
  mask->rect = KFS_Rect{0, 0, mask->width, mask->height};
  return 0;
}

// What the skin extraction is handed for one detection: the image description, the face list and the
// reduced images and copies behind them, all freed at the end of the scope.
struct ExtractionInput {
  MemMgr* mgr;
  Dermisk_Image image{};
  Dermisk_FaceList faces{};
  KFS_Image reducedYuv{};
  KFS_Image reducedBgr{};
  ~ExtractionInput() {
    KFS_ImageFree(mgr, &reducedYuv);
    KFS_ImageFree(mgr, &reducedBgr);
    if (faces.outlines) {
      for (int32_t i = 0; i < faces.count; ++i)
        if (faces.outlines[i].points) MemFree(mgr, faces.outlines[i].points);
      MemFree(mgr, faces.outlines);
    }
    if (faces.rects) MemFree(mgr, faces.rects);
    if (faces.rolls) MemFree(mgr, faces.rolls);
  }
};

// Describes the image for the extraction: Y0 U Y1 V and the two-plane 4:2:0 layouts at full resolution,
// any other layout reduced to the mask's size in B G R. *divisor receives the factor by which image
// coordinates become coordinates of the described image.
int32_t DescribeForExtraction(ExtractionInput* in, const KFS_Image* image, const KFS_SkinMask* mask,
                              int32_t s, int32_t* divisor) {
  KFS_Image view = *image;
  Dermisk_Image& d = in->image;
  if (view.format == KFS_LAYOUT_YUYV || view.format == KFS_LAYOUT_NV12 || view.format == KFS_LAYOUT_NV21) {
    d.width = view.width, d.height = view.height;
    if (view.format == KFS_LAYOUT_YUYV) {
      d.format = DERMISK_FMT_YUYV;
      d.plane[0] = view.one.data, d.pitch[0] = view.one.pitch;
    } else {
      const int32_t rc = KFS_ImageResolvePlanes(&view);
      if (rc) return rc;
      d.format = view.format == KFS_LAYOUT_NV12 ? DERMISK_FMT_NV12 : DERMISK_FMT_NV21;
      for (int32_t k = 0; k < 2; ++k) d.plane[k] = view.pl.plane[k], d.pitch[k] = view.pl.pitch[k];
    }
    *divisor = 1;
    return 0;
  }
  int32_t rc = KFS_ImageAlloc(in->mgr, &in->reducedYuv, KFS_LAYOUT_YUV24, mask->width, mask->height);
  if (rc) return rc;
  rc = KFS_ImageAlloc(in->mgr, &in->reducedBgr, KFS_LAYOUT_BGR24, mask->width, mask->height);
  if (rc) return rc;
  KFS_ImageSubsample(&view, &in->reducedYuv, s, s);
  rc = KFS_ImageConvert(&in->reducedYuv, &in->reducedBgr);
  if (rc) return rc;
  d.format = DERMISK_FMT_BGR24;
  d.width = mask->width, d.height = mask->height;
  d.plane[0] = in->reducedBgr.one.data, d.pitch[0] = in->reducedBgr.one.pitch;
  *divisor = s;
  return 0;
}

// Copies the context's faces into the extraction's face list, in the described image's coordinates.
int32_t CopyFacesForExtraction(ExtractionInput* in, const KFS_SkinContext* c, int32_t divisor) {
  const int32_t n = c->faceCount;
  Dermisk_FaceList& f = in->faces;
  f.rects = static_cast<int32_t*>(MemAlloc(in->mgr, static_cast<uint32_t>(sizeof(int32_t) * 4 * n)));
  if (!f.rects) return KFS_ERR_MEMORY;
  f.count = n;
  for (int32_t i = 0; i < n; ++i) {
    const KFS_Rect& r = c->rects[i];
    f.rects[4 * i] = r.left / divisor, f.rects[4 * i + 1] = r.top / divisor;
    f.rects[4 * i + 2] = r.right / divisor, f.rects[4 * i + 3] = r.bottom / divisor;
  }
  if (c->rolls) {
    f.rolls = static_cast<int32_t*>(MemAlloc(in->mgr, static_cast<uint32_t>(sizeof(int32_t) * n)));
    if (!f.rolls) return KFS_ERR_MEMORY;
    std::memcpy(f.rolls, c->rolls, sizeof(int32_t) * n);
  }
  if (!c->outlines) return 0;
  f.outlines =
      static_cast<Dermisk_Outline*>(MemAlloc(in->mgr, static_cast<uint32_t>(sizeof(Dermisk_Outline) * n)));
  if (!f.outlines) return KFS_ERR_MEMORY;
  for (int32_t i = 0; i < n; ++i) f.outlines[i] = Dermisk_Outline{nullptr, 0};
  for (int32_t i = 0; i < n; ++i) {
    const KVX_OutlineRef& o = c->outlines[i];
    if (!o.points || o.count <= 0) continue;
    auto* p = static_cast<int32_t*>(MemAlloc(in->mgr, static_cast<uint32_t>(sizeof(int32_t) * 2 * o.count)));
    if (!p) return KFS_ERR_MEMORY;
    for (int32_t k = 0; k < o.count; ++k)
      p[2 * k] = o.points[k].x / divisor, p[2 * k + 1] = o.points[k].y / divisor;
    f.outlines[i] = Dermisk_Outline{p, o.count};
  }
  return 0;
}

// The faces' masks made by the skin extraction, straight into the context's mask plane: tracked from
// image to image with the context's own extraction context, otherwise in one shot.
int32_t DermiskFaceMasks(KFS_SkinContext* c, const KFS_Image* image, int32_t s) {
  KFS_SkinMask* mask = &c->mask;
  ExtractionInput in{c->mgr};
  int32_t divisor = 1;
  int32_t rc = DescribeForExtraction(&in, image, mask, s, &divisor);
  if (rc) return rc;
  rc = CopyFacesForExtraction(&in, c, divisor);
  if (rc) return rc;
  Dermisk_Mask out{mask->pixels, mask->pitch, mask->width, mask->height};
  if (c->extraction) {
    rc = Dermisk_ExtractTracked(c->extraction, &in.image, &in.faces, &out);
  } else {
    Dermisk_Context* once = nullptr;
    rc = Dermisk_Create(c->mgr, &once);
    if (rc) return rc;
    rc = Dermisk_Extract(once, &in.image, &in.faces, &out);
    Dermisk_Release(once);
  }
  if (rc) return rc;
  mask->rect = KFS_Rect{0, 0, mask->width, mask->height};
  return 0;
}

struct Outlines {
  MemMgr* mgr;
  KFS_WorkOutline* records = nullptr;
  ~Outlines() {
    if (records) MemFree(mgr, records);
  }
};

// Thin lines left out of the mask around the eyes (glasses frames over the skin), which the blur would
// half fill: a pixel the unblurred mask leaves out, with mask on both sides of it within the blur's
// reach in one direction (left and right, or above and below) but not in the other, stays out. Only
// the band of each outlined face's eyes is looked at.
void KeepFrameGaps(const KFS_SkinMask& unblurred, KFS_SkinMask* mask, const KFS_WorkOutline* outlines,
                   int32_t faces, int32_t s) {
  constexpr int32_t kLastEyePoint = 62;  // the eyes' outline points run from the first eye's corner to here
  const int32_t reach = KFS_MASK_BLUR_WINDOW;
  for (int32_t i = 0; i < faces; ++i) {
    if (outlines[i].count != KVX_OUTLINE_POINTS) continue;
    const KVX_Point* p = outlines[i].point;
    int32_t x0 = p[KFS_PT_EYE1_A].x, x1 = x0, y0 = p[KFS_PT_EYE1_A].y, y1 = y0;
    for (int32_t k = KFS_PT_EYE1_A; k <= kLastEyePoint; ++k) {
      x0 = std::min(x0, p[k].x), x1 = std::max(x1, p[k].x);
      y0 = std::min(y0, p[k].y), y1 = std::max(y1, p[k].y);
    }
    const int32_t d = (x1 - x0) / 4;
    const int32_t left = std::max((x0 - d) / s, reach), right = std::min((x1 + d) / s, mask->width - reach);
    const int32_t top = std::max((y0 - d) / s, reach), bottom = std::min((y1 + d) / s, mask->height - reach);
    auto in = [&](int32_t x, int32_t y) { return KFS_MaskRow(&unblurred, y)[x] != 0; };
    auto reaches = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
      for (int32_t k = 1; k <= reach; ++k)
        if (in(x + k * dx, y + k * dy)) return true;
      return false;
    };
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x) {
        if (in(x, y)) continue;
        // Across a line the mask lies on both sides, along it not; a spot (a blemish, a shine) has it
        // all round and is left to the blur.
        const bool across = reaches(x, y, -1, 0) && reaches(x, y, 1, 0);
        const bool down = reaches(x, y, 0, -1) && reaches(x, y, 0, 1);
        if (across != down) KFS_MaskRow(mask, y)[x] = 0;
      }
  }
}

int32_t BuildAndShape(KFS_SkinContext* c, const KFS_Image* image) {
  const bool whole = (c->flags & KFS_FLAG_WHOLE_IMAGE) != 0;
  const bool keep = (c->flags & KFS_FLAG_KEEP_EXTRACTION) != 0;
  const int32_t faces = std::max(c->faceCount, 0);
  Outlines work{c->mgr};
  if (c->outlines && faces > 0) {
    work.records = static_cast<KFS_WorkOutline*>(
        MemAlloc(c->mgr, static_cast<uint32_t>(sizeof(KFS_WorkOutline) * faces)));
    if (!work.records) return KFS_ERR_MEMORY;
    std::memset(work.records, 0, sizeof(KFS_WorkOutline) * faces);
    for (int32_t i = 0; i < faces; ++i) {
      const int32_t n = std::clamp<int32_t>(c->outlines[i].count, 0, KVX_OUTLINE_POINTS);
      if (c->outlines[i].points && n > 0)
        std::memcpy(work.records[i].point, c->outlines[i].points, sizeof(KVX_Point) * n);
      work.records[i].count = c->outlines[i].count;
    }
  }
  const int32_t s = KFS_MaskScale(image->width, image->height);
  c->scale = s;
  int32_t rc = KFS_MaskAlloc(c->mgr, &c->mask, image->width / s, image->height / s);
  if (rc) return rc;
  if (faces > 0) {
    rc = (c->flags & KFS_FLAG_EXTRACTION_MASKS) ? DermiskFaceMasks(c, image, s) : GrowFaceMasks(c, image, s);
    if (rc) return rc;
  } else if (keep && c->histogram) {
    // Carried colour statistics alone decide the face-less mask.
    KFS_MaskFill(&c->mask, 0);
  } else {
    KFS_MaskFill(&c->mask, 128);
    c->mask.rect = KFS_Rect{0, 0, c->mask.width, c->mask.height};
  }
  if (work.records) {
    for (int32_t i = 0; i < faces; ++i) KFS_CompleteOutline(&work.records[i]);
    for (int32_t i = 0; i < faces; ++i) {
      rc = KFS_MaskFadeMouth(c->mgr, &c->mask, s, work.records[i].point[KFS_PT_MOUTH_A],
                             work.records[i].point[KFS_PT_MOUTH_B]);
      if (rc) return rc;
    }
  }
  KFS_MaskCapFeatures(work.records, faces, &c->mask, s);
  if (whole) {
    if (!c->histogram) {
      c->histogram = static_cast<int32_t*>(MemAlloc(c->mgr, KFS_HISTOGRAM_BINS * sizeof(int32_t)));
      if (!c->histogram) return KFS_ERR_MEMORY;
      std::memset(c->histogram, 0, KFS_HISTOGRAM_BINS * sizeof(int32_t));
    }
    // The faces' own skin colours, grown over the skin joined to it; the tracking mode (the keep
    // flag) carries colour statistics from image to image and finds skin wherever they say.
    rc = KFS_ExtendMaskByColour(c->mgr, image, faces > 0 ? &c->mask : nullptr, keep ? c->histogram : nullptr,
                                &c->mask, s, keep ? nullptr : c->rects, keep ? 0 : faces);
    if (rc) return rc;
    if (!keep) {
      rc = KFS_MaskDropSmallRegions(c->mgr, &c->mask);
      if (rc) return rc;
    }
    KFS_MaskCapFeatures(work.records, faces, &c->mask, s);
  }
  if (!work.records) return KFS_MaskBlur(c->mgr, &c->mask, &c->mask, KFS_MASK_BLUR_WINDOW);
  KFS_SkinMask unblurred = c->mask;
  const int64_t bytes = static_cast<int64_t>(c->mask.pitch) * c->mask.height;
  unblurred.pixels = static_cast<uint8_t*>(MemAlloc(c->mgr, static_cast<uint32_t>(bytes)));
  if (!unblurred.pixels) return KFS_ERR_MEMORY;
  std::memcpy(unblurred.pixels, c->mask.pixels, static_cast<size_t>(bytes));
  rc = KFS_MaskBlur(c->mgr, &c->mask, &c->mask, KFS_MASK_BLUR_WINDOW);
  if (rc == 0) KeepFrameGaps(unblurred, &c->mask, work.records, faces, s);
  MemFree(c->mgr, unblurred.pixels);
  return rc;
}

}  // namespace

int32_t KFS_MaskScale(int32_t width, int32_t height) {
  int32_t s = 2;
  while (static_cast<int64_t>(width / s) * (height / s) > KFS_MASK_MAX_PIXELS) s *= 2;
  return s;
}

KFS_Rect KFS_FaceSearchRect(const KFS_Rect& f, int32_t roll) {
  const bool sideways = roll == 90 || roll == 270;
  const int32_t b = sideways ? -10 : -4, c = sideways ? 10 : 4;
  return KFS_Rect{
      f.left + (b * f.right + c * f.left) / 32, f.top + ((c - 14) * f.bottom + (b + 14) * f.top) / 32,
      f.right + (b * f.left + c * f.right) / 32, f.bottom + ((c - 14) * f.top + (b + 14) * f.bottom) / 32};
}

int32_t KFS_SampleSkinSeeds(const KFS_Image* sample, const KFS_Rect& r, KFS_SkinSeedList* seeds) {
  seeds->count = 0;
  const int32_t dx = (r.right - r.left + 15) / 16, margin = 2 * dx, mx = (r.left + r.right) / 2;
  const int32_t ex = r.right - margin - mx, my = (r.top + r.bottom) / 2, ey = r.bottom - my;
  const int32_t dy = (r.bottom - r.top + 15) / 16;
  if (ex <= 0 || ey <= 0 || dx <= 0 || dy <= 0) return 0;
  const int64_t kx = 0x40000000 / (static_cast<int64_t>(ex) * ex),
                ky = 0x40000000 / (static_cast<int64_t>(ey) * ey);
  for (int32_t y = r.top; y < r.bottom; y += dy) {
    for (int32_t x = r.left + margin; x < r.right - margin; x += dx) {
      if (static_cast<int64_t>(x - mx) * (x - mx) * kx + static_cast<int64_t>(y - my) * (y - my) * ky >
          0x40000000)
        continue;
      // Grid points of a face reaching past the image edge are not read.
      if (x < 0 || y < 0 || x >= sample->width || y >= sample->height) continue;
      const int32_t col = KFS_ImageGetPixel(sample, x, y);
      const int32_t yy = (col >> 16) & 0xFF, u = (col >> 8) & 0xFF, v = col & 0xFF;
      if (!KFS_IsSkinColour(yy, u, v) || seeds->count >= KFS_SEED_CAPACITY) continue;
      seeds->xy[2 * seeds->count] = static_cast<int16_t>(x);
      seeds->xy[2 * seeds->count + 1] = static_cast<int16_t>(y);
      seeds->colours[seeds->count++] = col;
    }
  }
  return seeds->count == 0 ? KFS_ERR_NOTHING : 0;
}

int32_t KFS_MeanSeedColour(const KFS_SkinSeedList* seeds) {
  if (seeds->count <= 0) return 0;
  int64_t y = 0, u = 0, v = 0;
  for (int32_t i = 0; i < seeds->count; ++i) {
    y += (seeds->colours[i] >> 16) & 0xFF, u += (seeds->colours[i] >> 8) & 0xFF,
        v += seeds->colours[i] & 0xFF;
  }
  const int64_t n = seeds->count;
  return static_cast<int32_t>(((y / n) << 16) | ((u / n) << 8) | (v / n));
}

int32_t KFS_DropFeatureSeeds(MemMgr* mgr, KFS_SkinSeedList* seeds, const KVX_Point* pts, int32_t n) {
  if (n != 95 && n != 16) return KFS_ERR_OUTLINE_COUNT;
  int32_t ax = pts[0].x, ay = pts[0].y, bx = pts[0].x, by = pts[0].y;
  for (int32_t i = 1; i < n; ++i) {
    ax = std::min(ax, pts[i].x), ay = std::min(ay, pts[i].y);
    bx = std::max(bx, pts[i].x), by = std::max(by, pts[i].y);
  }
  const int64_t mw = static_cast<int64_t>(bx) - ax + 1, mh = static_cast<int64_t>(by) - ay + 1;
  if (mw * mh > 0x1000000) return KFS_ERR_MEMORY;
  uint8_t* map = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(mw * mh)));
  if (!map) return KFS_ERR_MEMORY;
  std::memset(map, 0, static_cast<size_t>(mw * mh));
  auto rel = [&](int32_t i) { return KVX_Point{pts[i].x - ax, pts[i].y - ay}; };
  const int32_t w = static_cast<int32_t>(mw), h = static_cast<int32_t>(mh);
  if (n == 95) {
    const int32_t groups[3][4] = {{39, 42, 45, 48}, {51, 54, 57, 60}, {75, 78, 81, 84}};
    for (const auto& g : groups) {
      const KVX_Point box[4] = {rel(g[0]), rel(g[1]), rel(g[2]), rel(g[3])};
      FillPointBox(map, w, h, box, 4);
    }
    const KVX_Point c{(pts[67].x + pts[70].x) / 2 - ax, (pts[67].y + pts[70].y) / 2 - ay};
    FillOutsideEllipse(map, w, h, c, rel(3), rel(15));
  } else {
    FillRhombusBox(map, w, h, rel(0), rel(3));
    FillRhombusBox(map, w, h, rel(4), rel(7));
    const KVX_Point box[4] = {rel(8), rel(9), rel(10), rel(11)};
    FillPointBox(map, w, h, box, 4);
    FillOutsideEllipse(map, w, h, rel(15), rel(12), rel(13));
  }
  // Every seed is examined, also one that moves into a removed seed's place.
  int32_t kept = 0;
  for (int32_t i = 0; i < seeds->count; ++i) {
    const int32_t x = seeds->xy[2 * i] - ax, y = seeds->xy[2 * i + 1] - ay;
    const bool drop = x >= 0 && y >= 0 && x < w && y < h && map[static_cast<int64_t>(y) * w + x];
    if (drop) continue;
    seeds->xy[2 * kept] = seeds->xy[2 * i], seeds->xy[2 * kept + 1] = seeds->xy[2 * i + 1];
    seeds->colours[kept++] = seeds->colours[i];
  }
  seeds->count = kept;
  MemFree(mgr, map);
  return 0;
}

int32_t KFS_SelectSkinSeeds(MemMgr* mgr, KFS_SkinSeedList* seeds, int32_t mean) {
  const int32_t n = seeds->count;
  if (n <= 0) return 0;
  int32_t* keys = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(n * sizeof(int32_t))));
  if (!keys) return KFS_ERR_MEMORY;
  const int32_t ym = (mean >> 16) & 0xFF, um = (mean >> 8) & 0xFF, vm = mean & 0xFF;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t c = seeds->colours[i];
    const int32_t dy = ((c >> 16) & 0xFF) - ym, du = ((c >> 8) & 0xFF) - um, dv = (c & 0xFF) - vm;
    keys[i] = 4 * dv * dv + 2 * du * du + (dy * dy) / 32;
  }
  KFS_SortByKey(seeds, keys);
  const int32_t limit = 9 * n / 10;
  int32_t c = 0;
  for (int32_t i = 0; i < limit; ++i)
    if (keys[i] <= 512) c = i;
  // Seeds 0 to c stay; the bright seeds after c (within the first nine tenths) follow them.
  int32_t k = c + 1;
  for (int32_t j = c + 1; j < limit; ++j) {
    if (((seeds->colours[j] >> 16) & 0xFF) <= 240) continue;
    seeds->xy[2 * k] = seeds->xy[2 * j], seeds->xy[2 * k + 1] = seeds->xy[2 * j + 1];
    seeds->colours[k] = seeds->colours[j];
    keys[k++] = keys[j];
  }
  seeds->count = k;
  MemFree(mgr, keys);
  return 0;
}

int32_t KFS_SkinMaskDetect(KFS_SkinContext* c, void* /*makeupContext*/, const KFS_Image* image,
                           KFS_MaskView* out) {
  if (!c) return KFS_ERR_ARGUMENT;
  if (c->faceCount <= 0 && !(c->flags & KFS_FLAG_WHOLE_IMAGE)) return KFS_ERR_NO_FACE;
  KFS_Image work;
  KFS_ImageToLayout(&work, image ? image : &c->image);
  int32_t rc = 0;
  if (!c->mask.pixels) {
    if (c->faceCount > 0 && !c->rects) {
      rc = KFS_ERR_ARGUMENT;
    } else {
      rc = BuildAndShape(c, &work);
    }
    // A failed detection leaves no half-built mask: the next call tries again and fails the same way.
    if (rc) KFS_DropMask(c);
  }
  if (out) {
    out->width = c->mask.width, out->height = c->mask.height, out->reserved = 0;
    out->pitch = c->mask.pitch, out->pixels = c->mask.pixels;
  }
  return rc;
}
