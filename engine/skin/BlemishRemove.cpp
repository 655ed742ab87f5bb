/*
 * Replaces blemishes on faces with patches taken from smooth skin next to them. KDB_Deblemish runs
 * the skin detection, picks 16 feature points per face and passes one face at a time to
 * DeblemishFace. PrepareFace scales the face's box to a work region, blanks eyes, brows, mouth,
 * nose and chin side in the skin mask, and has the detector fill the map and gradient held in
 * BlemishMap. RemoveBlemishes then walks the map region by region, PatchBlemish picks a
 * neighbouring block and ClonePatch hands it to Patchwell. Image, mask and work pixels are three
 * separate coordinate systems, so check which one a value is in before combining it with another.
 */
#include "engine/skin/BlemishRemove.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"
#include "engine/skin/SkinMaskDetect.h"
#include "engine/skin/clone/PatchClone.h"

namespace {

// Sides are in image pixels and the capacity in points. A mask value must exceed the threshold to
// count as skin, so 50 itself does not.
constexpr int32_t kWorkSide = 300, kSmallFace = 150, kPointCapacity = 65536, kSkinThreshold = 50;

// A plain view with no destructor: copies share the same pixels, and only planes filled by Alloc8
// may go to Free8. at() does no bounds check and gives a writable pixel even through a const
// plane.
struct Plane8 {
  uint8_t* px = nullptr;
  int32_t pitch = 0, w = 0, h = 0;
  uint8_t& at(int32_t x, int32_t y) const { return px[static_cast<int64_t>(y) * pitch + x]; }
};

// The size fields are set before the checks, so after a failure w and h may be non-zero while px
// is null; test px, not the size. An empty plane counts as a failure.
bool Alloc8(MemMgr* mgr, Plane8* p, int32_t w, int32_t h) {
  p->w = w, p->h = h, p->pitch = Align4(w);
  const int64_t size = static_cast<int64_t>(p->pitch) * h;
  if (w <= 0 || h <= 0 || size > 0x7FFFFFFF) return false;
  p->px = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(size)));
  return p->px != nullptr;
}
// Does nothing on a plane that was never allocated or is already freed, which lets callers clean
// up all their planes on one common path.
void Free8(MemMgr* mgr, Plane8* p) {
  if (p->px) MemFree(mgr, p->px);
  p->px = nullptr;
}

// Filled by PrepareFace and owned by DeblemishFace, which frees map and gradient on success and
// failure alike. The gradient pitch counts 16-bit elements, not bytes.
struct BlemishMap {
  Plane8 map;
  uint16_t* gradient = nullptr;
  int32_t gradientPitch = 0;
  uint32_t scale = 0;  // H, image pixels per work pixel (16.16); 0: face skipped
  KFS_Rect box{};
};

// Clips silently, so the line and polygon code can take points that lie outside the plane.
void Plot(const Plane8& p, int32_t x, int32_t y, uint8_t v) {
  if (x >= 0 && y >= 0 && x < p.w && y < p.h) p.at(x, y) = v;
}

void DrawLine(const Plane8& p, KVX_Point a, KVX_Point b, uint8_t v) {
  if (a.x == b.x) {
    for (int32_t y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) Plot(p, a.x, y, v);
    return;
  }
  if (a.y == b.y) {
    for (int32_t x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) Plot(p, x, a.y, v);
    return;
  }
  // Steps along the axis with the larger extent so the line has no gaps: FillPolygon needs an
  // outline pixel in each row. From (0,0) to (4,2), k is 0.5 and the rows for x = 0 to 4 are 0, 0,
  // 1, 1, 2.
  const float k = static_cast<float>(a.y - b.y) / static_cast<float>(a.x - b.x);
  const float c = static_cast<float>(a.y) - static_cast<float>(a.x) * k;
  if (std::fabs(k) < 1.0f) {
    for (int32_t x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x)
      Plot(p, x, static_cast<int32_t>(static_cast<float>(x) * k + c), v);
  } else {
    for (int32_t y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y)
      Plot(p, static_cast<int32_t>((static_cast<float>(y) - c) / k), y, v);
  }
}

// Draws the closed outline, then fills each row from its leftmost to its rightmost pixel holding
// v. Concave parts are therefore filled too, and pixels inside the bounding box that already hold
// v count as outline. n must be at least 1.
void FillPolygon(const Plane8& p, const KVX_Point* pts, int32_t n, uint8_t v) {
  if (n == 1) {
    Plot(p, pts[0].x, pts[0].y, v);
    return;
  }
  if (n == 2) {
    DrawLine(p, pts[0], pts[1], v);
    return;
  }
  int32_t x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  DrawLine(p, pts[n - 1], pts[0], v);
  for (int32_t i = 0; i + 1 < n; ++i) DrawLine(p, pts[i], pts[i + 1], v);
  for (int32_t i = 1; i < n; ++i)
    x0 = std::min(x0, pts[i].x), x1 = std::max(x1, pts[i].x), y0 = std::min(y0, pts[i].y),
    y1 = std::max(y1, pts[i].y);
  x0 = std::max(x0, 0), x1 = std::min(x1, p.w - 1);
  for (int32_t y = std::max(y0, 0); y <= std::min(y1, p.h - 1); ++y) {
    int32_t a = -1, b = -1;
    for (int32_t x = x0; x <= x1 && a < 0; ++x)
      if (p.at(x, y) == v) a = x;
    for (int32_t x = x1; x >= x0 && b < 0; --x)
      if (p.at(x, y) == v) b = x;
    // A row may hold no outline pixel once the shape has been clipped to the plane. If a was
    // found, b is found as well, since both scans cover the same range.
    if (a < 0) continue;
    for (int32_t x = a; x <= b; ++x) p.at(x, y) = v;
  }
}

// Two points on the perpendicular through the middle of P Q, d / 2 from the line.
void SidePoints(KVX_Point p, KVX_Point q, int32_t d, KVX_Point* s1, KVX_Point* s2) {
  const int32_t r = d / 2;
  const KVX_Point m{(p.x + q.x) / 2, (p.y + q.y) / 2};
  // Vertical and horizontal lines are handled apart because k would be infinite for the first and
  // 1 / k for the second.
  if (p.x == q.x) {
    *s1 = {m.x - r, m.y}, *s2 = {m.x + r, m.y};
    return;
  }
  if (p.y == q.y) {
    *s1 = {m.x, m.y - r}, *s2 = {m.x, m.y + r};
    return;
  }
  // Intersects the perpendicular through the middle with the two parallels of P Q at distance r; u
  // is that distance measured along y. For P (0,0), Q (8,8) and d = 8: r = 4, k = 1, u = 5.66, n =
  // 8, e = -2, which gives (1,7) and (7,1) around the middle (4,4).
  const float k = static_cast<float>(p.y - q.y) / static_cast<float>(p.x - q.x);
  const float b = static_cast<float>(m.y) - static_cast<float>(m.x) * k;
  const float u = static_cast<float>(r * std::sqrt(static_cast<double>(k * k + 1.0f)));
  const float n = static_cast<float>(m.y) + static_cast<float>(m.x) / k - b;
  const float e = -1.0f / k - k;
  s1->x = static_cast<int32_t>(0.5f - (n - u) / e);
  s1->y = static_cast<int32_t>(static_cast<float>(s1->x) * k + b + u + 0.5f);
  s2->x = static_cast<int32_t>(0.5f - (n + u) / e);
  s2->y = static_cast<int32_t>(static_cast<float>(s2->x) * k + b - u + 0.5f);
}

bool Inside(const Plane8& p, KVX_Point a) {
  return a.x >= 0 && a.y >= 0 && a.x < p.w && a.y < p.h;
}
int32_t L1(KVX_Point a, KVX_Point b) {
  return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}
// Needs a plane of at least 1 x 1, because std::clamp is undefined when the upper bound is below
// the lower.
KVX_Point ClampTo(const Plane8& p, KVX_Point a) {
  return {std::clamp(a.x, 0, p.w - 1), std::clamp(a.y, 0, p.h - 1)};
}

// Nearest-pixel resize of an 8-bit plane.
void ResizeNearest(const Plane8& s, const Plane8& d) {
  if (s.w == d.w && s.h == d.h) {
    for (int32_t y = 0; y < d.h; ++y) std::memcpy(&d.at(0, y), &s.at(0, y), static_cast<size_t>(d.w));
    return;
  }
  // Source pixels per destination pixel in 16.16. The added half can carry the last index one too
  // far, hence the min below: from 75 to 300 pixels the step is 16493, and x = 299 gives 75, which
  // is held at 74.
  const uint32_t sx = static_cast<uint32_t>(((static_cast<int64_t>(s.w) << 16) + 0x8000) / d.w);
  const uint32_t sy = static_cast<uint32_t>(((static_cast<int64_t>(s.h) << 16) + 0x8000) / d.h);
  for (int32_t y = 0; y < d.h; ++y) {
    const int32_t yy = std::min(static_cast<int32_t>((static_cast<uint64_t>(y) * sy) >> 16), s.h - 1);
    for (int32_t x = 0; x < d.w; ++x)
      d.at(x, y) = s.at(std::min(static_cast<int32_t>((static_cast<uint64_t>(x) * sx) >> 16), s.w - 1), yy);
  }
}

// Planar and semi-planar layouts keep luma in plane 0. YUYV has it in the even bytes and UYVY in
// the odd ones, hence the extra 1.
int32_t LumaAt(const KFS_Image& im, int32_t x, int32_t y) {
  switch (im.format) {
    case KFS_LAYOUT_I444:
    case KFS_LAYOUT_I422:
    case KFS_LAYOUT_NV16:
    case KFS_LAYOUT_I420:
    case KFS_LAYOUT_NV12:
    case KFS_LAYOUT_NV21:
      return im.pl.plane[0][static_cast<int64_t>(y) * im.pl.pitch[0] + x];
    case KFS_LAYOUT_YUYV:
      return im.one.data[static_cast<int64_t>(y) * im.one.pitch + 2 * x];
    case KFS_LAYOUT_UYVY:
      return im.one.data[static_cast<int64_t>(y) * im.one.pitch + 2 * x + 1];
    default:
      // Once PrepareFace has checked the layout, only Y1VY0U gets here; its luma is taken from
      // bits 16 to 23 of the pixel value.
      return (KFS_ImageGetPixel(&im, x, y) >> 16) & 0xFF;
  }
}

// Keep this list equal to the layouts KDB_ToPatchwellFormat maps, since a face accepted here is
// later cloned in the same layout.
bool LumaLayout(uint32_t layout) {
  switch (layout) {
    case KFS_LAYOUT_I444:
    case KFS_LAYOUT_I422:
    case KFS_LAYOUT_NV16:
    case KFS_LAYOUT_I420:
    case KFS_LAYOUT_NV12:
    case KFS_LAYOUT_NV21:
    case KFS_LAYOUT_YUYV:
    case KFS_LAYOUT_UYVY:
    case KFS_LAYOUT_Y1VY0U:
      return true;
    default:
      return false;
  }
}

// Returns 0 both for a prepared face and for one that is skipped; only out->scale tells them
// apart. On an error out may already hold buffers, which the caller frees.
int32_t PrepareFace(MemMgr* mgr, const KFS_Image& src, const KFS_Rect& face, const KFS_SkinMask& skin,
                    const KDB_FaceFeatures& features, BlemishMap* out) {
  // Image pixels per mask pixel. KDB_Deblemish has already refused an empty mask, so the divisor
  // is not zero; a mask wider than the image gives 0 and the face is skipped.
  const int32_t g = src.width / skin.width;
  if (g <= 0) return 0;
  const KFS_Rect box = KDB_GrowFaceBox(face, src.width, src.height, g);
  out->box = box;
  const int32_t bw = box.right - box.left, bh = box.bottom - box.top;
  if (bw <= 0 || bh <= 0) return 0;
  const int32_t largest = bh * bw / 1024;
  const int32_t fw = face.right - face.left, fh = face.bottom - face.top;
  uint32_t H;
  // The scale comes from the width alone, even if only the height is above 300. A face 600 wide
  // gives H = 131072, or 2.0, so a box 840 wide becomes 420 work pixels. A face of 240 x 320 gives
  // about 0.8, and its work region is larger than the box.
  if (fw > kWorkSide || fh > kWorkSide) {
    H = static_cast<uint32_t>(static_cast<int64_t>(fw) * 65536 / kWorkSide);
  } else if (fw <= kSmallFace && fh <= kSmallFace) {
    // Both sides must be 150 or less to skip the face; 120 x 200 is still processed at scale 1.
    return 0;
  } else {
    H = 65536;
  }
  // A face of zero width but large height reaches this point with H = 0, which would divide by
  // zero below.
  if (H == 0) return 0;
  if (!LumaLayout(src.format)) return KFS_ERR_LAYOUT;
  const int32_t M = static_cast<int32_t>((static_cast<int64_t>(bw) << 16) / H);
  const int32_t N = static_cast<int32_t>((static_cast<int64_t>(bh) << 16) / H);
  if (M <= 0 || N <= 0) return 0;
  // Thresholded skin of the box.
  Plane8 thr, luma, work;
  int32_t rc = 0;
  // The chain stops at the first failure and leaves the later planes null, which Free8 accepts.
  if (!Alloc8(mgr, &thr, bw / g, bh / g) || !Alloc8(mgr, &luma, M, N) || !Alloc8(mgr, &work, M, N)) {
    rc = KFS_ERR_MEMORY;
  } else {
    for (int32_t y = 0; y < thr.h; ++y)
      for (int32_t x = 0; x < thr.w; ++x) {
        // The clamp matters when the image is not a whole multiple of the mask: with widths 1007
        // and 250, g is 4 and a full-width box has 251 columns, one more than the mask.
        const int32_t mx = std::min(box.left / g + x, skin.width - 1),
                      my = std::min(box.top / g + y, skin.height - 1);
        thr.at(x, y) = KFS_MaskRow(&skin, my)[mx] > kSkinThreshold ? 255 : 0;
      }
    // Steps are worked out again from M and N instead of reusing H, because M and N were rounded
    // down and the samples should still span the whole box.
    const uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(bw) * 65536 / M);
    const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(bh) * 65536 / N);
    for (int32_t i = 0; i < N; ++i) {
      const int32_t yy =
          box.top + std::min(static_cast<int32_t>((static_cast<uint64_t>(i) * sy) >> 16), bh - 1);
      for (int32_t j = 0; j < M; ++j) {
        const int32_t xx =
            box.left + std::min(static_cast<int32_t>((static_cast<uint64_t>(j) * sx) >> 16), bw - 1);
        luma.at(j, i) = static_cast<uint8_t>(LumaAt(src, xx, yy));
      }
    }
    ResizeNearest(thr, work);
    // The unscaled points are kept because KDB_FaceOrientation is given the image coordinates.
    // Both axes use the factor M / bw, so shapes are not distorted: with M = 420, bw = 840 and
    // box.left = 100, x = 300 becomes 100.
    KDB_FaceFeatures wf = features;
    for (KVX_Point& p : wf.f)
      p = KVX_Point{static_cast<int32_t>(static_cast<int64_t>(M) * (p.x - box.left) / bw),
                    static_cast<int32_t>(static_cast<int64_t>(M) * (p.y - box.top) / bw)};
    rc = KDB_MaskFeatures(work.px, work.pitch, M, N, wf);
    if (rc == 0) {
      out->gradientPitch = Align4(M);
      out->gradient = static_cast<uint16_t*>(
          MemAlloc(mgr, static_cast<uint32_t>(static_cast<int64_t>(out->gradientPitch) * N * 2)));
      if (!out->gradient || !Alloc8(mgr, &out->map, M, N)) rc = KFS_ERR_MEMORY;
    }
    if (rc == 0) {
      KDB_DetectParams prm{largest, KDB_FaceOrientation(features), &wf};
      rc = KDB_DetectBlemishes(mgr, luma.px, luma.pitch, work.px, work.pitch, out->map.px, out->gradient,
                               out->gradientPitch, M, N, &prm);
      // The map shares the work mask's pitch, which Alloc8 gives both.
    }
    // Set last, so a non-zero scale means that map and gradient are complete.
    if (rc == 0) out->scale = H;
  }
  Free8(mgr, &thr);
  Free8(mgr, &luma);
  Free8(mgr, &work);
  return rc;
}

// Works from a private copy of the source block, because source and target are views of the same
// image and the target is being written. Width and height of the mask are those of the block.
int32_t ClonePatch(MemMgr* mgr, KFS_Image* target, int32_t x, int32_t y, const KFS_Image& source,
                   const Plane8& mask) {
  Patchwell_Context* pc = nullptr;
  int32_t rc = Patchwell_Create(mgr, PATCHWELL_MODE_TWO_LEVELS, &pc);
  if (rc) return rc;
  KFS_Image copy{};
  rc = KFS_ImageAlloc(mgr, &copy, source.format, source.width, source.height);
  uint8_t* maskPx = nullptr;
  if (rc == 0) {
    KFS_ImageResolvePlanes(&copy);
    rc = KFS_ImageCopy(&source, &copy);
  }
  if (rc == 0) {
    // Only this second header gets the Patchwell format code. copy keeps its own layout, which the
    // release below needs to find the start of the buffer.
    KFS_Image s = copy;
    s.format = KDB_ToPatchwellFormat(source.format);
    Patchwell_SetSource(pc, &s);
    const int32_t pitch = Align4(mask.w);
    maskPx =
        static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(static_cast<int64_t>(pitch) * mask.h)));
    if (!maskPx) rc = KFS_ERR_MEMORY;
    if (rc == 0) {
      // Blemish pixels become 128; excluded and clear ones both become 0.
      for (int32_t j = 0; j < mask.h; ++j)
        for (int32_t i = 0; i < mask.w; ++i) maskPx[j * pitch + i] = mask.at(i, j) == KDB_BLEMISH ? 128 : 0;
      KFS_Image m{};
      m.width = mask.w, m.height = mask.h, m.format = PATCHWELL_FMT_MASK;
      m.one.pitch = pitch, m.one.data = maskPx;
      Patchwell_SetMask(pc, &m);
      KFS_Image view = *target;
      view.format = KDB_ToPatchwellFormat(target->format);
      rc = Patchwell_Process(pc, &view, x, y, &view, 0, 0);
    }
  }
  // Released after Patchwell_Process has returned, because the mask image only points at this
  // buffer.
  if (maskPx) MemFree(mgr, maskPx);
  uint8_t* buffer = KFS_LayoutIsPlanar(copy.format) ? copy.pl.plane[0] : copy.one.data;
  if (buffer) MemFree(mgr, buffer);
  Patchwell_Release(pc);
  return rc;
}

// b is in work pixels with right and bottom exclusive, while view is the face's box in image
// pixels. Returns 0 without patching when no neighbour qualifies, so 0 does not mean that pixels
// changed.
int32_t PatchBlemish(MemMgr* mgr, KFS_Image* view, const Plane8& copy, const KFS_Rect& b,
                     const BlemishMap& bm) {
  const int32_t M = copy.w, N = copy.h;
  if (b.left <= 0 || b.top <= 0 || b.right >= M || b.bottom >= N) return 0;
  // Maps a work range to image pixels, widened to multiples of 4, and gives its length back in
  // work pixels. With size 1000 and work 420, f is 156038; the range 40 to 52 starts at 95,
  // lowered to 92, and ends at 124, so len is 32 and wlen 13, one more than the original 12.
  auto axis = [](int64_t size, int32_t work, int32_t a0, int32_t a1, int32_t* p0, int32_t* len,
                 int32_t* wlen) {
    const int64_t f = size * 65536 / work;
    *p0 = static_cast<int32_t>(((f * a0 + 0x8000) >> 16) & ~int64_t{3});
    *len = static_cast<int32_t>(((((f * a1 + 0x8000) >> 16) + 3) & ~int64_t{3}) - *p0);
    *wlen = static_cast<int32_t>((static_cast<int64_t>(*len) * 65536 + f / 2) / f);
  };
  int32_t x0, hx, bw, y0, hy, bh;
  axis(view->height, N, b.top, b.bottom, &y0, &hy, &bh);
  axis(view->width, M, b.left, b.right, &x0, &hx, &bw);
  int32_t rc = 0;
  if (hx > 0 && hy > 0 && bw > 0 && bh > 0) {
    // Order is above, left, right, below, and must match corners, since pick indexes both. On
    // equal sums the earlier direction wins.
    const int32_t dirs[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
    const KVX_Point corners[4] = {
        {b.left, b.top - bh}, {b.left - bw, b.top}, {b.left + bw, b.top}, {b.left, b.top + bh}};
    // Also a limit on roughness: a block whose gradient sum reaches 65536 is never picked. For 12
    // x 12 work pixels that means a mean gradient of about 455.
    int64_t best = 65536;
    int32_t pick = -1;
    for (int32_t k = 0; k < 4; ++k) {
      const KVX_Point c = corners[k];
      if (c.x < 0 || c.y < 0 || c.x + bw > M || c.y + bh > N) continue;
      bool clean = true;
      int64_t sum = 0;
      for (int32_t j = 0; j < bh && clean; ++j)
        for (int32_t i = 0; i < bw; ++i) {
          const uint8_t v = copy.at(c.x + i, c.y + j);
          // One excluded or blemished pixel rules the whole block out, so features and other spots
          // are not cloned. The break leaves only the inner loop; clean ends the outer one.
          if (v == KDB_EXCLUDED || v == KDB_BLEMISH) {
            clean = false;
            break;
          }
          sum += bm.gradient[static_cast<int64_t>(c.y + j) * bm.gradientPitch + c.x + i];
        }
      if (clean && sum < best) best = sum, pick = k;
    }
    if (pick >= 0) {
      // One block length away from the target in image pixels, matching the work block tested
      // above except where the start is clamped or made even.
      const int32_t sx = KDB_CloneSourceStart(x0 + hx * dirs[pick][0], hx, view->width);
      const int32_t sy = KDB_CloneSourceStart(y0 + hy * dirs[pick][1], hy, view->height);
      Plane8 small;
      if (!Alloc8(mgr, &small, hx, hy)) return KFS_ERR_MEMORY;
      // Borrows the pixels of copy, so it must not be freed. Stretching it to hx by hy gives the
      // clone mask the size of the image block.
      Plane8 part{&copy.at(b.left, b.top), copy.pitch, b.right - b.left, b.bottom - b.top};
      ResizeNearest(part, small);
      KFS_Image source = *view;
      rc = KFS_ImageOffset(&source, sx, sy);
      source.width = hx, source.height = hy;
      // Rounding up to multiples of 4 can push the block past the edge of the view; the clone is
      // then left out and rc stays 0.
      if (rc == 0 && x0 + hx <= view->width && y0 + hy <= view->height)
        rc = ClonePatch(mgr, view, x0, y0, source, small);
      Free8(mgr, &small);
    }
  }
  // Done either way: the patched area may serve as a source for later blemishes.
  for (int32_t y = b.top; y < b.bottom; ++y)
    std::memset(&copy.at(b.left, y), KDB_CLEAN, static_cast<size_t>(b.right - b.left));
  return rc;
}

// Uses two maps: bm.map is consumed as regions are found, while copy holds the widened blemishes
// that PatchBlemish tests and clears.
int32_t RemoveBlemishes(MemMgr* mgr, KFS_Image* view, BlemishMap& bm) {
  const int32_t M = bm.map.w, N = bm.map.h;
  if (M == 0 || N == 0) return KFS_ERR_EMPTY_WORK;
  const uint64_t hf = static_cast<uint64_t>(view->width) * 65536 / M,
                 vf = static_cast<uint64_t>(view->height) * 65536 / N;
  const bool coarse = hf >= 5 * 65536 && vf >= 5 * 65536;
  Plane8 copy;
  if (!Alloc8(mgr, &copy, M, N)) return KFS_ERR_MEMORY;
  // Spread blemishes over a 3 x 3 (coarse work pixels) or 5 x 5 window.
  const int32_t r = coarse ? 1 : 2;
  for (int32_t y = 0; y < N; ++y) std::memset(&copy.at(0, y), KDB_CLEAN, static_cast<size_t>(M));
  // Excluded pixels go in first, and the spreading below writes only where the map is clear or
  // blemished, so an excluded pixel copied here stays excluded. With r = 2 a lone blemish at
  // (10,10) marks columns and rows 8 to 12.
  for (int32_t y = r; y < N - r; ++y)
    for (int32_t x = r; x < M - r; ++x) {
      const uint8_t v = bm.map.at(x, y);
      if (v != KDB_CLEAN && v != KDB_BLEMISH) copy.at(x, y) = v;
    }
  for (int32_t y = r; y < N - r; ++y)
    for (int32_t x = r; x < M - r; ++x) {
      if (bm.map.at(x, y) != KDB_BLEMISH) continue;
      for (int32_t dy = -r; dy <= r; ++dy)
        for (int32_t dx = -r; dx <= r; ++dx) {
          const uint8_t in = bm.map.at(x + dx, y + dy);
          if (in == KDB_CLEAN || in == KDB_BLEMISH) copy.at(x + dx, y + dy) = KDB_BLEMISH;
        }
    }
  KVX_Point* pts = static_cast<KVX_Point*>(MemAlloc(mgr, kPointCapacity * sizeof(KVX_Point)));
  if (!pts) {
    Free8(mgr, &copy);
    return KFS_ERR_MEMORY;
  }
  const int32_t m = coarse ? 1 : 2;
  int32_t rc = 0;
  for (int32_t y = 0; y < N && rc == 0; ++y)
    for (int32_t x = 0; x < M && rc == 0; ++x) {
      // KDB_GrowRegion turns the region into 80, so the scan meets each region once, at its first
      // pixel in row order.
      if (bm.map.at(x, y) != KDB_BLEMISH) continue;
      KDB_Box box;
      const int32_t n =
          KDB_GrowRegion(bm.map.px, bm.map.pitch, M, N, pts, kPointCapacity, KDB_BLEMISH, 80, &box, x, y);
      // A region that nearly fills the point buffer is left as it is rather than patched.
      if (n > kPointCapacity - 4) continue;
      // Widens by the margin and then outwards to multiples of 4: minX = 21, maxX = 31 and m = 2
      // give left 16 and right 36.
      const KFS_Rect b{(box.minX - m) & ~3, (box.minY - m) & ~3, (box.maxX + m + 3) & ~3,
                       (box.maxY + m + 3) & ~3};
      // Regions close to the border of the work region are not patched. Testing minX - m > 3 keeps
      // the rounded left edge at 4 or more, which PatchBlemish also requires to be above 0.
      if (b.left < b.right && b.top < b.bottom && box.minX - m > 3 && box.minY - m > 3 && b.right <= M - 1 &&
          b.bottom <= N - 1)
        rc = PatchBlemish(mgr, view, copy, b, bm);
    }
  MemFree(mgr, pts);
  Free8(mgr, &copy);
  return rc;
}

int32_t DeblemishFace(MemMgr* mgr, const KFS_Image& src, const KFS_Rect& face, const KFS_SkinMask& skin,
                      KFS_Image& dst, const KDB_FaceFeatures& features) {
  BlemishMap bm;
  int32_t rc = PrepareFace(mgr, src, face, skin, features, &bm);
  // A skipped face has rc 0 but scale 0, and dst is then not touched here.
  if (rc == 0 && bm.map.px && bm.scale > 0) {
    rc = KFS_ImageCopy(&src, &dst);
    // view shares its pixels with dst and is narrowed to the face's box, so the ratio of its size
    // to the map's is the scale that RemoveBlemishes works out.
    KFS_Image view = dst;
    if (rc == 0) rc = KFS_ImageOffset(&view, bm.box.left, bm.box.top);
    view.width = bm.box.right - bm.box.left, view.height = bm.box.bottom - bm.box.top;
    if (rc == 0) rc = RemoveBlemishes(mgr, &view, bm);
  }
  Free8(mgr, &bm.map);
  if (bm.gradient) MemFree(mgr, bm.gradient);
  return rc;
}

}  // namespace

// Square root from two bit-level estimates, averaged and refined by three Newton steps. For 4 they
// are 1.932 and 1.976, the mean is 1.954 and the first step gives 2.0005. Zero yields a tiny
// positive number with no division by zero; v must not be negative.
float Dermisk_Sqrt(float v) {
  const int32_t i = std::bit_cast<int32_t>(v) >> 1;
  float y = (std::bit_cast<float>(0x5F3759DF - i) * v + std::bit_cast<float>(i + 0x1FBCF800)) * 0.5f;
  for (int32_t k = 0; k < 3; ++k) y = (v / y + y) * 0.5f;
  return y;
}

// p0 p1 and s1 s2 are the ends of the two axes, in either order of length; the longer one becomes
// the major axis. Half lengths are cut to whole pixels.
void KDB_FillEllipse(uint8_t* px, int32_t pitch, int32_t w, int32_t h, KVX_Point p0, KVX_Point s1,
                     KVX_Point p1, KVX_Point s2, uint8_t value) {
  const Plane8 p{px, pitch, w, h};
  auto len = [](KVX_Point a, KVX_Point b) {
    const float dx = static_cast<float>(a.x - b.x), dy = static_cast<float>(a.y - b.y);
    return Dermisk_Sqrt(dx * dx + dy * dy);
  };
  const int32_t a0 = static_cast<int32_t>(0.5f * len(p0, p1)), a1 = static_cast<int32_t>(0.5f * len(s1, s2));
  const bool alongP = a1 < a0;
  const KVX_Point e0 = alongP ? p0 : s1, e1 = alongP ? p1 : s2;
  const int32_t major = alongP ? a0 : a1, minor = alongP ? a1 : a0;
  const KVX_Point c{(e0.x + e1.x) / 2, (e0.y + e1.y) / 2};
  // A zero major half-axis (both axes of one point) marks only the centre.
  if (major <= 0) {
    Plot(p, c.x, c.y, value);
    return;
  }
  if (major == minor) {
    const int64_t r2 = static_cast<int64_t>(major) * major;
    for (int32_t y = c.y - major; y <= c.y + major; ++y)
      for (int32_t x = c.x - major; x <= c.x + major; ++x)
        if (static_cast<int64_t>(x - c.x) * (x - c.x) + static_cast<int64_t>(y - c.y) * (y - c.y) < r2)
          Plot(p, x, y, value);
  }
  // Marks pixels whose distances to the two foci add up to at most the major axis. Half-axes 10
  // and 6 put the foci 8 from the centre with a limit of 20. A circle comes through here as well,
  // with both foci on its centre.
  const int32_t fd = static_cast<int32_t>(Dermisk_Sqrt(static_cast<float>(major * major - minor * minor)));
  const KVX_Point f1{c.x + (e0.x - c.x) * fd / major, c.y + (e0.y - c.y) * fd / major};
  const KVX_Point f2{c.x - (e0.x - c.x) * fd / major, c.y - (e0.y - c.y) * fd / major};
  for (int32_t y = std::max(c.y - major, 0); y <= std::min(c.y + major, h - 1); ++y)
    for (int32_t x = std::max(c.x - major, 0); x <= std::min(c.x + major, w - 1); ++x) {
      const KVX_Point q{x, y};
      if (len(q, f1) + len(q, f2) <= static_cast<float>(2 * major)) p.at(x, y) = value;
    }
}

// Writes 0 into the mask in place, so on KFS_ERR_KERNEL the features handled so far are already
// blanked. Points must be in work coordinates.
int32_t KDB_MaskFeatures(uint8_t* px, int32_t pitch, int32_t w, int32_t h, const KDB_FaceFeatures& ft) {
  const Plane8 p{px, pitch, w, h};
  const KVX_Point* f = ft.f;
  for (int32_t e = 0; e < 2; ++e) {
    const KVX_Point a = f[2 * e], b = f[2 * e + 1];
    KVX_Point s1, s2;
    // The distance is halved again in SidePoints: eye corners 40 apart on a level line give d = 20
    // and side points 10 above and below, a diamond of 40 x 20.
    SidePoints(a, b, L1(a, b) / 2, &s1, &s2);
    if (!Inside(p, s1) || !Inside(p, s2)) return KFS_ERR_KERNEL;
    const KVX_Point quad[4] = {a, s1, b, s2};
    FillPolygon(p, quad, 4, 0);
  }
  for (int32_t e = 0; e < 2; ++e) {
    const KVX_Point a = f[4 + 2 * e], b = f[5 + 2 * e];
    // Lengthens the brow by a quarter at both ends, then gives it a quarter of the new length on
    // either side. From (40,50) to (80,50) the ends become 30 and 90, d is (0,-15), and rows 35 to
    // 65 are cleared. Corners outside the plane are clamped, not refused as for the eyes.
    const KVX_Point a2{a.x + (a.x - b.x) / 4, a.y + (a.y - b.y) / 4},
        b2{b.x + (b.x - a.x) / 4, b.y + (b.y - a.y) / 4};
    const KVX_Point d{(b2.y - a2.y) / 4, (a2.x - b2.x) / 4};
    const KVX_Point quad[4] = {ClampTo(p, {a2.x + d.x, a2.y + d.y}), ClampTo(p, {b2.x + d.x, b2.y + d.y}),
                               ClampTo(p, {b2.x - d.x, b2.y - d.y}), ClampTo(p, {a2.x - d.x, a2.y - d.y})};
    FillPolygon(p, quad, 4, 0);
  }
  const KVX_Point mouth[4] = {f[8], f[9], f[10], f[11]};
  FillPolygon(p, mouth, 4, 0);
  // The nose ellipse lies parallel to the line f[8] f[10] and is two thirds as long. With those
  // points 60 apart on a level line it is 40 wide and 20 high, centred on f[12].
  const KVX_Point t{(f[8].x - f[10].x) / 3, (f[8].y - f[10].y) / 3};
  const KVX_Point n0{f[12].x + t.x, f[12].y + t.y}, n1{f[12].x - t.x, f[12].y - t.y};
  KVX_Point s1, s2;
  SidePoints(n0, n1, L1(n0, n1) / 2, &s1, &s2);
  if (!Inside(p, s1) || !Inside(p, s2)) return KFS_ERR_KERNEL;
  KDB_FillEllipse(px, pitch, w, h, n0, s1, n1, s2, 0);
  // The cut line A B is parallel to f[13] f[14] and passes near the chin, shifted by an eighth of
  // f[13] - n1 turned by 90 degrees. With f[13] (20,60), f[14] (180,60), f[15] (100,200) and n1
  // (120,120), c is (107,188) and rows below 188 are cleared. Swapping f[13] and f[14] would clear
  // the other side.
  const KVX_Point c{f[15].x - (f[13].y - n1.y) / 8, f[15].y - (n1.x - f[13].x) / 8};
  const KVX_Point hv{(f[13].x - f[14].x) / 2, (f[13].y - f[14].y) / 2};
  const KVX_Point A{c.x + hv.x, c.y + hv.y}, B{c.x - hv.x, c.y - hv.y};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (static_cast<int64_t>(x - B.x) * (A.y - B.y) - static_cast<int64_t>(y - B.y) * (A.x - B.x) > 0)
        p.at(x, y) = 0;
  return 0;
}

// Brings outlines of 16 or 95 points into the one order the masking and orientation code expects;
// other counts are refused because the index tables would not fit.
int32_t KDB_PickFeatures(const KVX_OutlineRef* o, KDB_FaceFeatures* out) {
  if (!o) return KFS_ERR_NO_OUTLINES;
  if ((o->count != 16 && o->count != 95) || !o->points) return KFS_ERR_OUTLINE_COUNT;
  const KVX_Point* p = o->points;
  if (o->count == 16) {
    static const int32_t k[16] = {0, 3, 4, 7, 1, 2, 5, 6, 8, 9, 10, 11, 15, 12, 13, 14};
    for (int32_t i = 0; i < 16; ++i) out->f[i] = p[k[i]];
  } else {
    // The entry -1 stands for the nose, which this outline gives as the rounded middle of points
    // 67 and 70.
    static const int32_t k[16] = {39, 45, 51, 57, 19, 24, 29, 34, 75, 78, 81, 84, -1, 3, 15, 9};
    for (int32_t i = 0; i < 16; ++i)
      out->f[i] = k[i] >= 0 ? p[k[i]] : KVX_Point{(p[67].x + p[70].x + 1) / 2, (p[67].y + p[70].y + 1) / 2};
  }
  return 0;
}

// Compares the middles of the two eyes. The axis with the larger distance decides between turned
// and level, and a tie counts as level. Eyes at (100,200) and (180,210) differ by 80 and 10, so
// the face is upright.
int32_t KDB_FaceOrientation(const KDB_FaceFeatures& ft) {
  const KVX_Point* f = ft.f;
  const KVX_Point e1{(f[0].x + f[1].x) / 2, (f[0].y + f[1].y) / 2},
      e2{(f[2].x + f[3].x) / 2, (f[2].y + f[3].y) / 2};
  if (std::abs(e2.x - e1.x) < std::abs(e2.y - e1.y)) return e1.y >= e2.y ? KDB_TURNED_B : KDB_TURNED_A;
  return e1.x < e2.x ? KDB_UPRIGHT : KDB_UPSIDE_DOWN;
}

// The margin is about a tenth of the face width and is used for the height too: w = 400 gives 565,
// 82 and finally f = 41. Edges then move outwards to multiples of four mask pixels: with g = 4,
// left 100 becomes 48. The last clamp to the image can leave right and bottom off that grid.
KFS_Rect KDB_GrowFaceBox(const KFS_Rect& face, int32_t W, int32_t H, int32_t g) {
  const int32_t w = face.right - face.left;
  const int32_t f = ((static_cast<int32_t>((static_cast<int64_t>(w) * 92668) >> 16)) / 2 - w / 2) / 2;
  const int32_t c = 4 * g;
  KFS_Rect r{std::max(0, face.left - f) / c * c, std::max(0, face.top - f) / c * c,
             (c + std::min(W, face.right + f) - 1) / c * c, (c + std::min(H, face.bottom + f) - 1) / c * c};
  r.right = std::min(r.right, W), r.bottom = std::min(r.bottom, H);
  return r;
}

// Clamps first and rounds down to even afterwards, which cannot leave the range. Start 37 with
// length 24 and size 60 is held at 35 and becomes 34. A length larger than the size gives 0.
int32_t KDB_CloneSourceStart(int32_t start, int32_t length, int32_t size) {
  // An odd start would cut a Y0 U Y1 V row mid-pair: the source's U and V swap and its lumas pair up
  // with the wrong chroma.
  return std::clamp(start, 0, std::max(size - length - 1, 0)) & ~1;
}

uint32_t KDB_ToPatchwellFormat(uint32_t layout) {
  switch (layout) {
    case KFS_LAYOUT_I444:
      return PATCHWELL_FMT_I444;
    case KFS_LAYOUT_YUYV:
      return PATCHWELL_FMT_YUYV;
    case KFS_LAYOUT_UYVY:
      return PATCHWELL_FMT_UYVY;
    case KFS_LAYOUT_Y1VY0U:
      return PATCHWELL_FMT_Y1VY0U;
    case KFS_LAYOUT_I422:
      return PATCHWELL_FMT_I422;
    case KFS_LAYOUT_NV16:
      return PATCHWELL_FMT_NV16;
    case KFS_LAYOUT_I420:
      return PATCHWELL_FMT_I420;
    case KFS_LAYOUT_NV12:
      return PATCHWELL_FMT_NV12;
    case KFS_LAYOUT_NV21:
      return PATCHWELL_FMT_NV21;
    default:
      return 0xFFFFFFFFu;
  }
}

// Source and target must agree in size and layout, as blocks are copied without conversion. The
// last two parameters are ignored.
int32_t KDB_Deblemish(KFS_SkinContext* c, const KFS_Image* source, KFS_Image* target, const void*, int32_t) {
  if (!c) return KFS_ERR_LAYOUT;
  if (!target) return KFS_ERR_NULL_TARGET;
  if (!source) return KFS_ERR_ARGUMENT;
  KFS_Image src, dst;
  KFS_ImageToLayout(&src, source);
  KFS_ImageToLayout(&dst, target);
  if (src.width != dst.width || src.height != dst.height) return KFS_ERR_SIZE;
  if (src.format != dst.format) return KFS_ERR_LAYOUT;
  // Must come before the face count, rectangles, outlines and mask are read from the context
  // below.
  int32_t rc = KFS_SkinMaskDetect(c, nullptr, nullptr, nullptr);
  if (rc) return rc;
  rc = KFS_ImageResolvePlanes(&src);
  if (rc == 0) rc = KFS_ImageResolvePlanes(&dst);
  if (rc) return rc;
  const int32_t faces = c->faceCount;
  // No faces is a success, and nothing is written to the target.
  if (faces <= 0 || !c->rects) return 0;
  KDB_FaceFeatures* feats = static_cast<KDB_FaceFeatures*>(
      MemAlloc(c->mgr, static_cast<uint32_t>(sizeof(KDB_FaceFeatures) * faces)));
  if (!feats) return KFS_ERR_MEMORY;
  // All outlines are checked before the first face is processed, so a missing or unsuitable one
  // fails the call while the target is still unchanged.
  for (int32_t i = 0; i < faces && rc == 0; ++i)
    rc = KDB_PickFeatures(c->outlines ? &c->outlines[i] : nullptr, &feats[i]);
  KFS_SkinMask copy{}, part{};
  // With several faces, copy keeps the full mask and part receives the regions of the current
  // face, so one face's skin does not count for another. A single face uses the context's mask
  // directly.
  if (rc == 0 && faces > 1) {
    if (KFS_MaskAlloc(c->mgr, &copy, c->mask.width, c->mask.height) != 0 ||
        KFS_MaskAlloc(c->mgr, &part, c->mask.width, c->mask.height) != 0) {
      rc = KFS_ERR_MEMORY;
    } else {
      KFS_MaskCopy(&c->mask, &copy);
    }
  }
  // Turns image rectangles into mask coordinates; with scale 4 a left edge of 200 becomes 50. The
  // lower bound of 1 prevents a division by zero.
  const int32_t d = std::max(c->scale, 1);
  for (int32_t i = 0; i < faces && rc == 0; ++i) {
    const KFS_SkinMask* faceMask = &c->mask;
    if (faces > 1) {
      const KFS_Rect r{c->rects[i].left / d, c->rects[i].top / d, c->rects[i].right / d,
                       c->rects[i].bottom / d};
      // A failure here skips only this face, whereas an error from DeblemishFace ends the loop and
      // is returned.
      if (KFS_MaskKeepFaceRegions(c->mgr, &copy, &part, &r) != 0) continue;
      faceMask = &part;
    }
    // PrepareFace divides by the mask width, so an empty mask has to stop here.
    if (!faceMask->pixels || static_cast<int64_t>(faceMask->width) * faceMask->height < 1) break;
    rc = DeblemishFace(c->mgr, src, c->rects[i], *faceMask, dst, feats[i]);
  }
  // Both masks start zeroed, so this path also serves a single face and a failed allocation.
  KFS_FreeBuffer(c->mgr, &copy.pixels);
  KFS_FreeBuffer(c->mgr, &part.pixels);
  MemFree(c->mgr, feats);
  return rc;
}
