/*
 * Reduces bright shine on the skin of each face, working in place on the destination after the
 * source has been copied into it. For each face the skin mask is cut to its bounds and resampled
 * to a work size, and skin brighter than the mean bright luma is marked. A first splitting pass on
 * a copy of that label mask decides which bright spots are enclosed by skin; a second pass on the
 * original splits the spots again and treats those that touch no open spot. Treatment loads the
 * spot's rectangle into a pyramid, pulls the coarsest luma towards the brightness the spot was
 * split at, evens chroma, limits detail and writes the rectangle back. Label values carry the
 * state between the steps, so a region must be treated before it is relabelled as done.
 */
#include "engine/skin/ShineRemove.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/MemMgr.h"
#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"
#include "engine/skin/SkinMaskDetect.h"
#include "engine/skin/pyramid/Pyramid.h"

namespace {

enum : int32_t {
  kMouthMargin = 20,   // mouth quad clearing: margin of the box and of the cross products
  kMinRegion = 10,     // work pixels a region needs to be treated
  kChromaArea = 100,   // rectangle area above which chroma is evened
  kBinaryFloor = 16,   // face mask values below this are not skin
  kBrightFloor = 100,  // luma above which a sample enters the bright mean
  // Least number of fill stack slots; SplitPass takes 1/32 of the mask's samples when that is
  // more.
  kSpanSlots = 20000,
};

bool IsPacked422(uint32_t layout) {
  return layout == KFS_LAYOUT_YUYV || layout == KFS_LAYOUT_UYVY || layout == KFS_LAYOUT_Y1VY0U;
}

// Byte of pixel x's luma in a row of pairs.
int32_t LumaByte(uint32_t layout, int32_t x) {
  // Two pixels share four bytes. For x = 5 the pair starts at byte 8 and the pixel is the odd one,
  // so its luma is byte 11 in UYVY, 8 in Y1VY0U and 10 in YUYV.
  const int32_t pair = (x >> 1) * 4, odd = x & 1;
  if (layout == KFS_LAYOUT_UYVY) return pair + 1 + 2 * odd;
  if (layout == KFS_LAYOUT_Y1VY0U) return pair + (odd ? 0 : 2);
  return pair + 2 * odd;
}

// Window of a plane: first sample of the valid area, its size and pitch.
struct Window {
  // Points into the plane's own buffer, so writes through a window change the pyramid directly.
  uint8_t* data;
  int32_t format, width, height, pitch;
};

Window WindowOf(const KFS_Plane& p) {
  return {p.data + static_cast<int64_t>(p.marginTop) * p.pitch + p.marginLeft, p.format,
          p.width - p.marginLeft - p.marginRight, p.height - p.marginTop - p.marginBottom, p.pitch};
}

// Mouth corners, first in image pixels and later moved to work coordinates by RemoveFaceShine. The
// corner order matters to ClearMouth.
struct Quad {
  int32_t x[4], y[4];
  bool valid;
};

// Integer mean of the label's samples above kBrightFloor. The result is either 0, when there are
// none, or at least 101. Luma 90, 120 and 141 give 130, since 90 is left out.
int32_t MeanBright(const uint8_t* luma, int32_t lpitch, const KFS_SkinMask& m, const KFS_Rect& r,
                   int32_t label) {
  int64_t sum = 0, count = 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* mr = KFS_MaskRow(&m, y);
    const uint8_t* lr = luma + static_cast<int64_t>(y) * lpitch;
    for (int32_t x = r.left; x < r.right; ++x)
      if (mr[x] == label && lr[x] > kBrightFloor) sum += lr[x], ++count;
  }
  return count ? static_cast<int32_t>(sum / count) : 0;
}

// Counts contacts over the four sides of each sample, so one sample can add several. The region is
// enclosed when contacts with the mask border or with labels other than skin stay below an eighth
// of the skin contacts: 40 skin contacts allow 4 others. With fewer than 8 skin contacts the
// division gives 0 and the answer is false.
bool IsEnclosed(const KFS_SkinMask& m, const KFS_Rect& r, int32_t label) {
  int32_t border = 0, skin = 0, other = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      if (KFS_MaskRow(&m, y)[x] != label) continue;
      const int32_t n[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& q : n) {
        if (q[0] < 0 || q[1] < 0 || q[0] >= m.width || q[1] >= m.height) {
          ++border;
          continue;
        }
        const int32_t v = KFS_MaskRow(&m, q[1])[q[0]];
        if (v == KAS_LABEL_SKIN)
          ++skin;
        else if (v != label)
          ++other;
      }
    }
  return border + other < skin / 8;
}

// Touches the given rectangle alone, so it has to cover the whole region; SplitPass passes the
// bounds returned by the fill.
void Relabel(KFS_SkinMask& m, const KFS_Rect& r, int32_t from, int32_t to) {
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = KFS_MaskRow(&m, y);
    for (int32_t x = r.left; x < r.right; ++x)
      if (row[x] == from) row[x] = static_cast<uint8_t>(to);
  }
}

// Everything one face's search needs.
struct FaceWork {
  MemMgr* mgr;
  KFS_Image view;       // the face in the image
  const uint8_t* crop;  // face mask crop
  int32_t cropPitch, cropW, cropH;
  // s is the shift from work to view coordinates, step the 16.16 count of crop samples per work
  // sample. level is a percentage; area is the size, in 1/4096 of the work mask, above which a
  // region is split.
  int32_t s, step, level, area;
  // Belongs to FindShine and is valid only while that runs.
  uint8_t* luma;  // work luma plane
  int32_t lumaPitch;
};

// Rectangle shrunk by its outer rows and columns.
bool Shrink(int32_t w, int32_t h, KFS_Rect* r) {
  *r = {1, 1, w - 1, h - 1};
  // False when nothing is left, which is the case for any side below 3.
  return r->left < r->right && r->top < r->bottom;
}

// Darkens the samples of region w towards g, weighted by the face mask and by the sample's own
// brightness. u by v is the region's size in work samples; the outermost rows and columns are left
// out.
void PullLuma(const Window& y, const uint8_t* rmask, int32_t rpitch, int32_t u, int32_t v,
              const uint8_t* face, int32_t fpitch, int32_t fw, int32_t fh, int32_t w, int32_t g,
              int32_t level) {
  if (u <= 0 || v <= 0 || level == 0) return;
  KFS_Rect r;
  if (!Shrink(u, v, &r)) return;
  // The soft face mask is interpolated to the window's size, so the correction fades where the
  // mask fades.
  std::vector<uint8_t> f(static_cast<size_t>(y.width) * y.height);
  KFS_PlaneResample(face, fpitch, fw, fh, f.data(), y.width, y.width, y.height, 1);
  // Window samples per work sample. Each work sample is applied to a k by k block around its
  // position; parts of a block outside the window are skipped below.
  const int32_t k = std::max(1, y.width / u);
  const int32_t lv = level * 65536 / 100;
  for (int32_t yy = r.top; yy < r.bottom; ++yy)
    for (int32_t xx = r.left; xx < r.right; ++xx) {
      if (rmask[static_cast<int64_t>(yy) * rpitch + xx] != w) continue;
      for (int32_t j = 0; j < k; ++j)
        for (int32_t i = 0; i < k; ++i) {
          const int32_t px = xx * k - k / 2 + i, py = yy * k - k / 2 + j;
          if (px < 0 || py < 0 || px >= y.width || py >= y.height) continue;
          uint8_t& b = y.data[static_cast<int64_t>(py) * y.pitch + px];
          // The weight c grows with b, so the brightest samples move most. With level 100, mask
          // 255, b = 240 and g = 150, c is 239 and b becomes 155; at level 50, c is 119 and b
          // becomes 198.
          const int32_t c = (((lv * f[static_cast<size_t>(py) * y.width + px]) >> 16) * b) >> 8;
          b = static_cast<uint8_t>(KFS_Clamp255((g * c + (256 - c) * b) >> 8));
        }
    }
}

// Moves the region's chroma towards the mean chroma of its own outline samples, where the tint is
// nearest to that of the surrounding skin.
void EvenChroma(const Window& c, const uint8_t* rmask, int32_t rpitch, int32_t u, int32_t v, int32_t w) {
  if (u * v <= 16) return;
  std::vector<uint8_t> lab(static_cast<size_t>(c.width) * c.height);
  // Method 0 picks single samples; interpolation would mix labels into values that match no
  // region.
  KFS_PlaneResample(rmask, rpitch, u, v, lab.data(), c.width, c.width, c.height, 0);
  auto L = [&](int32_t x, int32_t y) { return lab[static_cast<size_t>(y) * c.width + x]; };
  int64_t sum = 0, count = 0;
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x) {
      if (L(x, y) != w) continue;
      // The border tests come first so that the neighbour lookups after them stay inside the
      // window.
      const bool edge = x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1 || L(x - 1, y) != w ||
                        L(x + 1, y) != w || L(x, y - 1) != w || L(x, y + 1) != w;
      if (edge) sum += c.data[static_cast<int64_t>(y) * c.pitch + x], ++count;
    }
  // A small region can vanish when its labels are resampled to the chroma size; there is then no
  // mean to use.
  if (!count) return;
  const int32_t o = static_cast<int32_t>(sum / count);
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x)
      if (L(x, y) == w) {
        uint8_t& p = c.data[static_cast<int64_t>(y) * c.pitch + x];
        // Five eighths of the way to the mean: 100 with a mean of 140 becomes 125.
        p = static_cast<uint8_t>((3 * p + 5 * o) >> 3);
      }
}

// Clamps the band values of region w to a limit taken from their own mean and peak. One sample per
// block is measured first, then whole blocks are clamped, so the limit does not depend on values
// already changed.
void LimitDetail(const Window& e, const uint8_t* rmask, int32_t rpitch, int32_t u, int32_t v, int32_t w,
                 int32_t factor) {
  KFS_Rect r;
  if (u <= 0 || v <= 0 || !Shrink(u, v, &r)) return;
  const int32_t k = std::max(1, e.width / u);
  auto at = [&](int32_t x, int32_t y) -> uint8_t* {
    if (x < 0 || y < 0 || x >= e.width || y >= e.height) return nullptr;
    return e.data + static_cast<int64_t>(y) * e.pitch + x;
  };
  int64_t sum = 0, count = 0;
  int32_t t = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      if (rmask[static_cast<int64_t>(y) * rpitch + x] != w) continue;
      const uint8_t* p = at(x * k, y * k);
      if (!p) continue;
      // Band samples are signed values kept in unsigned bytes; without the cast a small negative
      // detail would count as a large positive one.
      const int32_t a = std::abs(static_cast<int8_t>(*p));
      sum += a, ++count, t = std::max(t, a);
    }
  if (!count) return;
  const int32_t m = static_cast<int32_t>(sum / count);
  const int32_t half = t / 2;
  // With mean 10 and peak 60, half the peak is 30, above twice the mean, and factor 100 gives a
  // limit of 20; factor 50 would give 25. With peak 36, half is 18 and the limit is the mean, 10.
  const int32_t limit = half > 2 * m ? (half * 100 - (half - 2 * m) * factor) / 100 : m;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      if (rmask[static_cast<int64_t>(y) * rpitch + x] != w) continue;
      for (int32_t j = 0; j < k; ++j)
        for (int32_t i = 0; i < k; ++i) {
          uint8_t* p = at(x * k - k / 2 + i, y * k - k / 2 + j);
          if (p)
            *p = static_cast<uint8_t>(
                static_cast<int8_t>(std::clamp<int32_t>(static_cast<int8_t>(*p), -limit, limit)));
        }
    }
}

// Treats one region labelled w in the work mask, with g as the target brightness. The label has to
// be still in place, because the luma, chroma and detail steps all select their samples by it.
int32_t RemoveRegion(const FaceWork& fw, const KFS_SkinMask& work, KFS_Rect rect, int32_t w, int32_t g) {
  // Growing the rectangle to an even corner keeps the view on a whole pixel pair of the packed
  // layout. The label test still limits the changes to the region.
  rect.left &= ~1, rect.top &= ~1;
  const int32_t u = rect.right - rect.left, v = rect.bottom - rect.top;
  const int32_t vx = rect.left << fw.s, vy = rect.top << fw.s;
  const int32_t vw = std::min(u << fw.s, fw.view.width - vx) & ~1,
                vh = std::min(v << fw.s, fw.view.height - vy);
  // Regions too thin for the pyramid's mirrored margins are left alone.
  if (u < 2 || v < 2 || vw < 2 || vh < 2) return KFS_OK;
  // Region face mask, cut to the crop.
  const int32_t fx = static_cast<int32_t>((static_cast<int64_t>(rect.left) * fw.step + 0x8000) >> 16);
  // The horizontal step serves both axes. With a step of 32768 (half a crop sample per work
  // sample), top 50 maps to crop row 25.
  const int32_t fy = static_cast<int32_t>((static_cast<int64_t>(rect.top) * fw.step + 0x8000) >> 16);
  const int32_t fwid = std::max(
      1, std::min(static_cast<int32_t>((static_cast<int64_t>(u) * fw.step + 0x8000) >> 16), fw.cropW - fx));
  const int32_t fhei = std::max(
      1, std::min(static_cast<int32_t>((static_cast<int64_t>(v) * fw.step + 0x8000) >> 16), fw.cropH - fy));
  // Has to precede the pointer below: the sizes above are forced to at least 1 even when the
  // corner lies outside the crop.
  if (fx >= fw.cropW || fy >= fw.cropH) return KFS_OK;
  const uint8_t* face = fw.crop + static_cast<int64_t>(fy) * fw.cropPitch + fx;
  const uint8_t* rmask = KFS_MaskRow(&work, rect.top) + rect.left;
  // A narrowed copy of the view, so both transfers are confined to this rectangle.
  KFS_Image view = fw.view;
  int32_t rc = KFS_ImageOffset(&view, vx, vy);
  if (rc) return rc;
  view.width = vw, view.height = vh;
  KFS_PyramidSet set{};
  KFS_Margins gm, bm;
  KFS_MarginsSet(&gm, 8), KFS_MarginsSet(&bm, 8);
  rc =
      KFS_PyramidSetCreate(fw.mgr, &set, view.format, vw, vh, nullptr, &gm, &bm, std::min(fw.s + 1, 4), 1, 1);
  if (rc == KFS_OK) {
    KFS_PyramidSetTransfer(&set, &view, 1);
    KFS_Pyramid& luma = set.pyramids[0];
    rc = KFS_PyramidDecompose(fw.mgr, &luma);
    if (rc == KFS_OK) {
      // The change is made on the coarsest level, between decomposition and collapse, so the finer
      // detail is added back on top of the corrected brightness.
      PullLuma(WindowOf(luma.gauss[luma.levelCount - 1]), rmask, work.pitch, u, v, face, fw.cropPitch, fwid,
               fhei, w, g, fw.level);
      if (set.planeCount == 3 && u * v > kChromaArea) {
        const Window c1 = WindowOf(set.pyramids[1].gauss[0]), c2 = WindowOf(set.pyramids[2].gauss[0]);
        // Both chroma windows share the r2 and kept buffers and so must have the same size.
        if (c1.width == c2.width && c1.height == c2.height && c1.width > 0 && c1.height > 0) {
          std::vector<uint8_t> r2(static_cast<size_t>(c1.width) * c1.height), kept(r2.size());
          KFS_PlaneResample(face, fw.cropPitch, fwid, fhei, r2.data(), c1.width, c1.width, c1.height, 1);
          const int32_t lv = fw.level * 65536 / 100;
          for (const Window& c : {c1, c2}) {
            // The untouched chroma is kept for the blend after EvenChroma, which overwrites the
            // plane.
            for (int32_t y = 0; y < c.height; ++y)
              std::memcpy(&kept[static_cast<size_t>(y) * c.width], c.data + static_cast<int64_t>(y) * c.pitch,
                          static_cast<size_t>(c.width));
            EvenChroma(c, rmask, work.pitch, u, v, w);
            for (int32_t y = 0; y < c.height; ++y)
              for (int32_t x = 0; x < c.width; ++x) {
                const size_t i = static_cast<size_t>(y) * c.width + x;
                uint8_t& p = c.data[static_cast<int64_t>(y) * c.pitch + x];
                // The evened chroma is mixed in by face mask and level. At level 100 and mask 128,
                // t is 128, and kept 100 with evened 125 gives 112.
                const int32_t t = (lv * r2[i]) >> 16;
                p = static_cast<uint8_t>(KFS_Clamp255(((256 - t) * kept[i] + t * p) >> 8));
              }
          }
        }
      }
      // Stops before the coarsest level, so with a single level no detail is limited.
      for (int32_t j = 0; j + 1 < luma.levelCount; ++j)
        LimitDetail(WindowOf(luma.band[j]), rmask, work.pitch, u, v, w, 100);
      rc = KFS_PyramidCollapse(fw.mgr, &luma);
      // Writing back is skipped when decomposition or collapse fails, so the image keeps its
      // previous pixels there. The chroma edits, made directly on level 0, reach the image through
      // this transfer as well.
      if (rc == KFS_OK) KFS_PyramidSetTransfer(&set, &view, 0);
    }
  }
  KFS_PyramidSetFree(fw.mgr, &set);
  return rc;
}

// Pending search: samples of label inside rect, with the luma they were split at as reference.
// RemoveRegion later uses that reference as its target.
struct Entry {
  KFS_Rect rect;
  int32_t label, reference;
};

// One splitting pass: classification (classified null) or removal.
int32_t SplitPass(const FaceWork& fw, KFS_SkinMask& m, const KFS_SkinMask* classified, int32_t reference,
                  int32_t factor) {
  // One slot holds an x, y pair, hence the two integers per slot in the allocation.
  const int64_t slots64 = std::max<int64_t>(kSpanSlots, static_cast<int64_t>(m.width) * m.height / 32);
  const int32_t slots = static_cast<int32_t>(std::min<int64_t>(slots64, 1 << 24));
  int32_t* stack =
      static_cast<int32_t*>(MemAlloc(fw.mgr, static_cast<uint32_t>(slots) * 2 * sizeof(int32_t)));
  Entry* list = static_cast<Entry*>(MemAlloc(fw.mgr, KAS_MAX_REGIONS * sizeof(Entry)));
  if (!stack || !list) {
    MemFree(fw.mgr, stack), MemFree(fw.mgr, list);
    return KFS_ERR_MEMORY;
  }
  const int64_t whole = static_cast<int64_t>(m.width) * m.height;
  int32_t top = 0, rc = KFS_OK;
  list[0] = {{0, 0, m.width, m.height}, KAS_LABEL_BRIGHT, reference};
  while (top >= 0 && rc == KFS_OK) {
    // Copied by value, as the list may receive a new entry while this one is in use.
    const Entry e = list[top];
    bool restart = false;
    for (int32_t y = e.rect.top; y < e.rect.bottom && !restart && rc == KFS_OK; ++y)
      for (int32_t x = e.rect.left; x < e.rect.right && !restart && rc == KFS_OK; ++x) {
        if (KFS_MaskRow(&m, y)[x] != e.label) continue;
        const int32_t c = e.label;
        // Shares the pixels of m but has its own rectangle: the search limits go in, and the
        // bounds of the filled region come out.
        KFS_SkinMask region = m;
        region.rect = e.rect;
        // Filling with c + 1 sets this region apart from others still waiting with c. Each path
        // below replaces c + 1 again before the next fill.
        const int32_t count = KFS_MaskFillRegion(&region, x, y, c, c + 1, stack, slots);
        const KFS_Rect r = region.rect;
        // For a 200 by 160 mask and factor 100, regions of 782 samples and more are split. The
        // label test keeps c + 2 within a byte.
        if (c <= 253 && static_cast<int64_t>(count) * 4096 > whole * factor) {
          // Split at the region's own mean: brighter samples go on as c + 2, the rest return to
          // skin. The darkest sample is never above the mean, so each split makes the bright part
          // smaller and the splitting comes to an end.
          const int32_t d = MeanBright(fw.luma, fw.lumaPitch, m, r, c + 1);
          for (int32_t yy = r.top; yy < r.bottom; ++yy) {
            uint8_t* row = KFS_MaskRow(&m, yy);
            const uint8_t* lr = fw.luma + static_cast<int64_t>(yy) * fw.lumaPitch;
            for (int32_t xx = r.left; xx < r.right; ++xx)
              if (row[xx] == c + 1) row[xx] = static_cast<uint8_t>(lr[xx] > d ? c + 2 : KAS_LABEL_SKIN);
          }
          if (top + 1 < KAS_MAX_REGIONS) list[++top] = {r, c + 2, d};
          // The new entry is searched first. This one is then scanned again from its start, which
          // finds the regions still labelled c.
          restart = true;
          break;
        }
        // Classification pass: the region is small enough, so its surroundings decide between done
        // and open.
        if (!classified) {
          Relabel(m, r, c + 1, IsEnclosed(m, r, c + 1) ? KAS_LABEL_DONE : KAS_LABEL_OPEN);
          continue;
        }
        // One sample classified as open is enough to leave the whole region untreated, for example
        // a bright patch that runs into the background.
        bool open = false;
        for (int32_t yy = r.top; yy < r.bottom && !open; ++yy)
          for (int32_t xx = r.left; xx < r.right; ++xx)
            if (KFS_MaskRow(&m, yy)[xx] == c + 1 && KFS_MaskRow(classified, yy)[xx] == KAS_LABEL_OPEN) {
              open = true;
              break;
            }
        // Removal comes before the relabelling, since RemoveRegion looks for c + 1. Regions that
        // are skipped are marked done too, so that the scan moves on.
        if (count >= kMinRegion && !open) rc = RemoveRegion(fw, m, r, c + 1, e.reference);
        Relabel(m, r, c + 1, KAS_LABEL_DONE);
      }
    // An entry is dropped only after a complete scan without a split.
    if (!restart) --top;
  }
  MemFree(fw.mgr, stack), MemFree(fw.mgr, list);
  return rc;
}

// Zeroes the mask inside the mouth quad, so its samples are neither skin nor bright. The zeros
// also count as foreign contacts in IsEnclosed for spots beside the mouth.
void ClearMouth(KFS_SkinMask& m, const Quad& q) {
  int32_t x0 = q.x[0], x1 = q.x[0], y0 = q.y[0], y1 = q.y[0];
  for (int32_t k = 1; k < 4; ++k)
    x0 = std::min(x0, q.x[k]), x1 = std::max(x1, q.x[k]), y0 = std::min(y0, q.y[k]),
    y1 = std::max(y1, q.y[k]);
  x0 = std::max(0, x0 - kMouthMargin), y0 = std::max(0, y0 - kMouthMargin);
  x1 = std::min(m.width, x1 + kMouthMargin), y1 = std::min(m.height, y1 + kMouthMargin);
  for (int32_t py = y0; py < y1; ++py)
    for (int32_t px = x0; px < x1; ++px) {
      bool inside = true;
      for (int32_t k = 0; k < 4 && inside; ++k) {
        const int32_t n = (k + 1) & 3;
        const int64_t cross = static_cast<int64_t>(q.x[n] - q.x[k]) * (py - q.y[k]) -
                              static_cast<int64_t>(px - q.x[k]) * (q.y[n] - q.y[k]);
        // Inside means a product of at least 20 on all four edges, which needs the corners in the
        // order top left, top right, bottom right, bottom left on screen, or a rotation of it. For
        // an edge from (0, 0) to (100, 0) the product is 100 * py, so rows from 1 down pass.
        inside = cross >= kMouthMargin;
      }
      if (inside) KFS_MaskRow(&m, py)[px] = 0;
    }
}

// Marks the bright skin of one face and runs both splitting passes over it. Returns KFS_OK without
// changes when no skin sample is brighter than kBrightFloor, as the mean is then 0.
int32_t FindShine(FaceWork& fw, const Quad& quad, KFS_SkinMask& work) {
  KFS_Plane lp{};
  if (KFS_PlaneAlloc(fw.mgr, &lp, KFS_PLANE_U8, work.width, work.height)) return KFS_ERR_MEMORY;
  fw.luma = lp.data, fw.lumaPitch = lp.pitch;
  int32_t rc = KAS_ExtractLuma(&fw.view, lp.data, lp.pitch, work.width, work.height);
  KFS_SkinMask copy{};
  if (rc == KFS_OK) {
    const KFS_Rect all{0, 0, work.width, work.height};
    const int32_t h = MeanBright(lp.data, lp.pitch, work, all, KAS_LABEL_SKIN);
    if (h > kBrightFloor) {
      for (int32_t y = 0; y < work.height; ++y) {
        uint8_t* row = KFS_MaskRow(&work, y);
        const uint8_t* lr = lp.data + static_cast<int64_t>(y) * lp.pitch;
        for (int32_t x = 0; x < work.width; ++x)
          if (row[x] == KAS_LABEL_SKIN && lr[x] > h) row[x] = KAS_LABEL_BRIGHT;
      }
      // Done before the copy is taken, so both passes see the same mouth hole.
      if (quad.valid) ClearMouth(work, quad);
      rc = KFS_MaskAlloc(fw.mgr, &copy, work.width, work.height);
      if (rc == KFS_OK) {
        KFS_MaskCopy(&work, &copy);
        // The first pass consumes the labels, so it runs on a copy. It uses a fixed split size of
        // 100, while the second pass uses the caller's area; regions of the two passes may
        // therefore differ, and are compared sample by sample.
        rc = SplitPass(fw, copy, nullptr, h, 100);
        if (rc == KFS_OK) rc = SplitPass(fw, work, &copy, h, fw.area);
      }
    }
  }
  KFS_FreeBuffer(fw.mgr, &copy.pixels);
  KFS_PlaneFree(fw.mgr, &lp);
  return rc;
}

// Prepares one face: crop, work scale, label mask and mouth quad. M stays unchanged, because its
// soft values are the blend weights later. A level or area of 0 or less turns the effect off and
// returns KFS_OK.
int32_t RemoveFaceShine(MemMgr* mgr, const KFS_Image* dst, const KFS_SkinMask& M, int32_t level, int32_t area,
                        const KVX_OutlineRef* outline) {
  if (area <= 0 || level <= 0) return KFS_OK;
  if (!IsPacked422(dst->format)) return KFS_ERR_LAYOUT;
  Quad quad{};
  // Mouth corners are known for outlines of 95 or 16 points; with other counts the mouth is not
  // cut out.
  if (outline && outline->points && (outline->count == 95 || outline->count == 16)) {
    static const int32_t k95[4] = {75, 78, 81, 84}, k16[4] = {8, 9, 10, 11};
    const int32_t* idx = outline->count == 95 ? k95 : k16;
    for (int32_t k = 0; k < 4; ++k)
      quad.x[k] = outline->points[idx[k]].x, quad.y[k] = outline->points[idx[k]].y;
    quad.valid = true;
  }
  KFS_SkinMask bin{};
  if (KFS_MaskAlloc(mgr, &bin, M.width, M.height)) return KFS_ERR_MEMORY;
  KFS_MaskCopy(&M, &bin);
  KFS_MaskUpdateBounds(&bin);
  KFS_Rect r = bin.rect;
  int32_t rc = KFS_OK;
  KFS_SkinMask work{};
  if (r.left >= r.right || r.top >= r.bottom) {
    rc = KFS_ERR_EMPTY_REGION;
  } else {
    for (int32_t y = r.top; y < r.bottom; ++y) {
      uint8_t* row = KFS_MaskRow(&bin, y);
      // A mask value of 15 becomes 0 and 16 becomes skin.
      for (int32_t x = r.left; x < r.right; ++x) row[x] = row[x] < kBinaryFloor ? 0 : KAS_LABEL_SKIN;
    }
    // n is the largest shift with 2^n not above the image to mask ratio. An image width of 1280
    // with a mask of 320 gives n = 2 and s = 1: the view is 4 times the crop, the work mask 2
    // times, and step becomes 32768.
    int32_t n = 0;
    while ((2 << n) <= dst->width / std::max(1, M.width)) ++n;
    const int32_t s = std::min(n, 1);
    // At n = 0 an odd mask column would put the view's start in the middle of a pixel pair.
    if ((r.left << n) & 1) r.left &= ~1;
    FaceWork fw{};
    fw.mgr = mgr, fw.view = *dst, fw.s = s, fw.level = level, fw.area = area;
    const int32_t vx = r.left << n, vy = r.top << n;
    rc = KFS_ImageOffset(&fw.view, vx, vy);
    fw.view.width = std::min((r.right - r.left) << n, dst->width - vx) & ~1;
    fw.view.height = std::min((r.bottom - r.top) << n, dst->height - vy);
    // Taken from M and not from bin, whose values have been replaced by labels.
    fw.crop = KFS_MaskRow(&M, r.top) + r.left, fw.cropPitch = M.pitch;
    fw.cropW = r.right - r.left, fw.cropH = r.bottom - r.top;
    const int32_t ww = fw.view.width >> s, wh = fw.view.height >> s;
    if (rc == KFS_OK && ww > 0 && wh > 0) {
      rc = KFS_MaskAlloc(mgr, &work, ww, wh);
      if (rc == KFS_OK) {
        // Nearest sampling keeps the mask at exactly 0 or the skin label.
        KFS_PlaneResample(KFS_MaskRow(&bin, r.top) + r.left, bin.pitch, fw.cropW, fw.cropH, work.pixels,
                          work.pitch, ww, wh, 0);
        fw.step = static_cast<int32_t>((static_cast<int64_t>(fw.cropW) << 16) / ww);
        // From image pixels to work coordinates, the system of the mask that ClearMouth edits.
        for (int32_t k = 0; k < 4; ++k) quad.x[k] = (quad.x[k] - vx) >> s, quad.y[k] = (quad.y[k] - vy) >> s;
        work.rect = {0, 0, ww, wh};
        rc = FindShine(fw, quad, work);
      }
    }
  }
  KFS_FreeBuffer(mgr, &work.pixels);
  KFS_FreeBuffer(mgr, &bin.pixels);
  return rc;
}

}  // namespace

// Method 0 picks the nearest sample, other values interpolate between four. Equal sizes are copied
// whatever the method, and empty sizes leave dst untouched.
void KFS_PlaneResample(const uint8_t* src, int32_t sp, int32_t w, int32_t h, uint8_t* dst, int32_t dp,
                       int32_t W, int32_t H, int32_t method) {
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return;
  if (w == W && h == H) {
    MemCopyRect(dst, dp, src, sp, w, h);
    return;
  }
  auto S = [&](int32_t x, int32_t y) { return static_cast<int64_t>(src[static_cast<int64_t>(y) * sp + x]); };
  if (method == 0) {
    // Step in 1/256 of a source sample. From width 3 to 6 it is 128, and the last column computes
    // 3, which the clamp below brings back to 2.
    const int32_t step = (w * 256 + W / 2) / W;
    for (int32_t r = 0; r < H; ++r) {
      const int32_t sy = std::min(h - 1, static_cast<int32_t>(static_cast<int64_t>(r) * h / H));
      for (int32_t c = 0; c < W; ++c)  // the column is kept inside the source
        dst[static_cast<int64_t>(r) * dp + c] =
            static_cast<uint8_t>(S(std::min(w - 1, (128 + c * step) >> 8), sy));
    }
    return;
  }
  // Enlarging in at least one direction. The last source row and column have no further neighbour,
  // so samples there are taken without interpolation on either axis.
  if (W > w || H > h) {
    const int32_t fy = h * 256 / H, fx = w * 256 / W;
    for (int32_t r = 0; r < H; ++r) {
      const int32_t Y = r * fy, y0 = std::min(h - 1, Y >> 8), y1 = std::min(y0 + 1, h - 1);
      for (int32_t c = 0; c < W; ++c) {
        const int32_t X = c * fx, x0 = std::min(w - 1, X >> 8), x1 = std::min(x0 + 1, w - 1);
        int64_t v;
        if (y0 < y1 && x0 < x1)
          v = ((S(x0, y0) * (256 * y1 - Y) + S(x0, y1) * (Y - 256 * y0)) * (256 * x1 - X) +
               (S(x1, y0) * (256 * y1 - Y) + S(x1, y1) * (Y - 256 * y0)) * (X - 256 * x0)) >>
              16;
        else
          v = S(x0, y0);
        dst[static_cast<int64_t>(r) * dp + c] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
      }
    }
    return;
  }
  for (int32_t r = 0; r < H; ++r) {
    // The position is computed anew for each sample, so no step error adds up. This interpolates
    // at one point and does not average an area: halving a width of 4 takes samples 0 and 2
    // exactly.
    const int32_t Y = static_cast<int32_t>(static_cast<int64_t>(r) * h * 256 / H), y0 = Y >> 8,
                  fy = Y - 256 * y0;
    const int32_t y1 = std::min(y0 + 1, h - 1);
    for (int32_t c = 0; c < W; ++c) {
      const int32_t X = static_cast<int32_t>(static_cast<int64_t>(c) * w * 256 / W), x0 = X >> 8,
                    fx = X - 256 * x0;
      const int32_t x1 = std::min(x0 + 1, w - 1);
      const int64_t v = ((S(x1, y0) * (256 - fy) + S(x1, y1) * fy) * fx +
                         (S(x0, y1) * fy + S(x0, y0) * (256 - fy)) * (256 - fx)) >>
                        16;
      dst[static_cast<int64_t>(r) * dp + c] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
    }
  }
}

// Nearest luma samples of a packed view at the requested size. Positions are 16.16 with a half
// added; going from 2 to 4 samples the last one computes 2 and is held at 1.
int32_t KAS_ExtractLuma(const KFS_Image* view, uint8_t* luma, int32_t pitch, int32_t width, int32_t height) {
  if (!IsPacked422(view->format)) return KFS_ERR_LAYOUT;
  if (width <= 0 || height <= 0) return KFS_OK;
  const int32_t sx = static_cast<int32_t>((static_cast<int64_t>(view->width) << 16) / width);
  const int32_t sy = static_cast<int32_t>((static_cast<int64_t>(view->height) << 16) / height);
  for (int32_t v = 0; v < height; ++v) {
    const int32_t y =
        std::min(view->height - 1, static_cast<int32_t>((0x8000 + static_cast<int64_t>(v) * sy) >> 16));
    const uint8_t* row = view->one.data + static_cast<int64_t>(y) * view->one.pitch;
    for (int32_t u = 0; u < width; ++u) {
      const int32_t x =
          std::min(view->width - 1, static_cast<int32_t>((0x8000 + static_cast<int64_t>(u) * sx) >> 16));
      luma[static_cast<int64_t>(v) * pitch + u] = row[LumaByte(view->format, x)];
    }
  }
  return KFS_OK;
}

// Fills the 8-connected region around the seed, inside m->rect, and returns its sample count. On
// success m->rect shrinks to the region's bounds; a seed that is outside or has another label
// returns 0 and leaves it alone. newLabel must differ from label, or samples would be stacked
// again without end.
int32_t KFS_MaskFillRegion(KFS_SkinMask* m, int32_t x, int32_t y, int32_t label, int32_t newLabel,
                           int32_t* stack, int32_t slots) {
  const KFS_Rect b = m->rect;
  if (x < b.left || y < b.top || x >= b.right || y >= b.bottom || KFS_MaskRow(m, y)[x] != label) return 0;
  int32_t n = 0, count = 0, x0 = x, x1 = x, y0 = y, y1 = y;
  KFS_MaskRow(m, y)[x] = static_cast<uint8_t>(newLabel);
  stack[0] = x, stack[1] = y, n = 1;
  while (n > 0) {
    --n;
    const int32_t px = stack[2 * n], py = stack[2 * n + 1];
    ++count;
    x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const int32_t qx = px + dx, qy = py + dy;
        if (qx < b.left || qy < b.top || qx >= b.right || qy >= b.bottom) continue;
        uint8_t& v = KFS_MaskRow(m, qy)[qx];
        // With a full stack the neighbour keeps its old label, so it can still be reached from
        // another sample or start a region of its own in SplitPass.
        if (v != label || n >= slots) continue;
        // Labelled when stacked, not when taken off, so no sample is stacked twice.
        v = static_cast<uint8_t>(newLabel);
        stack[2 * n] = qx, stack[2 * n + 1] = qy, ++n;
      }
  }
  // Right and bottom are exclusive, hence the added 1.
  m->rect = {x0, y0, x1 + 1, y1 + 1};
  KFS_RectClip(&m->rect, 0, 0, m->width, m->height);
  return count;
}

// Strength in percent, stored as given; 0 or less makes RemoveFaceShine return early.
int32_t KAS_SetLevel(KFS_SkinContext* c, int32_t level) {
  if (!c) return KFS_ERR_ARGUMENT;
  c->shineLevel = level;
  return KFS_OK;
}

// Split size in 1/4096 of the work mask, stored as given. A larger value lets bigger bright
// regions be treated in one piece; 0 or less turns the effect off.
int32_t KAS_SetArea(KFS_SkinContext* c, int32_t area) {
  if (!c) return KFS_ERR_ARGUMENT;
  c->shineArea = area;
  return KFS_OK;
}

// Entry point. Both images must agree in size and layout. On an error while a face is treated, the
// destination keeps the copied source and the changes made so far.
int32_t KAS_Antishine(KFS_SkinContext* c, const KFS_Image* source, KFS_Image* destination) {
  if (!c) return KFS_ERR_ARGUMENT;
  if (!source || !destination) return KFS_ERR_NULL_TARGET;
  KFS_Image src, dst;
  KFS_ImageToLayout(&src, source);
  KFS_ImageToLayout(&dst, destination);
  if (src.width != dst.width || src.height != dst.height) return KFS_ERR_SIZE;
  if (src.format != dst.format) return KFS_ERR_LAYOUT;
  int32_t rc = KFS_ImageResolvePlanes(&src);
  if (rc == KFS_OK) rc = KFS_ImageResolvePlanes(&dst);
  if (rc) return rc;
  // Has to come first: scale, mask, face count and rectangles are read from the context below.
  rc = KFS_SkinMaskDetect(c, nullptr, nullptr, nullptr);
  if (rc) return rc;
  const int32_t d = c->scale;
  if (d <= 0) return KFS_ERR_EMPTY_REGION;
  // The faces are edited in the destination, so the source pixels must be there beforehand.
  rc = KFS_ImageCopy(&src, &dst);
  if (rc) return rc;
  const int32_t faces = c->faceCount;
  KFS_SkinMask full{}, per{};
  // With several faces, each one gets its own mask, cut from an unchanged copy of the full mask. A
  // single face uses the context's mask directly.
  if (faces >= 2) {
    rc = KFS_MaskAlloc(c->mgr, &full, c->mask.width, c->mask.height);
    if (rc == KFS_OK) rc = KFS_MaskAlloc(c->mgr, &per, c->mask.width, c->mask.height);
    if (rc) {
      KFS_FreeBuffer(c->mgr, &full.pixels), KFS_FreeBuffer(c->mgr, &per.pixels);
      return rc;
    }
    KFS_MaskCopy(&c->mask, &full);
  }
  // Without a detected face there is still one round, over the whole mask and with no outline.
  for (int32_t i = 0; i < std::max(1, faces) && rc == KFS_OK; ++i) {
    const KFS_SkinMask* face = &c->mask;
    if (faces >= 2) {
      const KFS_Rect fr = c->rects[i];
      // Image coordinates to mask coordinates: at scale 4, columns 400 to 880 become 100 to 220.
      const KFS_Rect r{fr.left / d, fr.top / d, fr.right / d, fr.bottom / d};
      // A face whose regions cannot be separated is skipped without failing the call.
      if (KFS_MaskKeepFaceRegions(c->mgr, &full, &per, &r) != KFS_OK) continue;
      face = &per;
    }
    if (!face->pixels || face->width <= 0 || face->height <= 0) break;
    const KVX_OutlineRef* outline = (c->outlines && i < faces) ? &c->outlines[i] : nullptr;
    rc = RemoveFaceShine(c->mgr, &dst, *face, c->shineLevel, c->shineArea, outline);
  }
  KFS_FreeBuffer(c->mgr, &full.pixels), KFS_FreeBuffer(c->mgr, &per.pixels);
  return rc;
}
