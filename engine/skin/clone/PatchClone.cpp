/*
 * Clones a masked patch of the source into the output at (x, y), one 4-connected mask region at a
 * time. Patchwell_Process copies the input to the output, NextRegion moves each region out of a
 * working copy of the mask, and CloneRegion handles it channel by channel: gather the target box
 * with a frame, overlay source samples, solve, write back. When the level factors exceed 1, a
 * coarse plane is solved first and its correction spread over the interior before the rest is
 * solved at full size. Source and mask must be set before Patchwell_Process runs.
 */
#include "engine/skin/clone/PatchClone.h"

#include <algorithm>
#include <cstring>

#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"
#include "engine/skin/SkinSpan.h"

namespace {

// 16-bit coordinates keep a stack entry at four bytes, so mask sides must stay within 32767.
struct Pt16 {
  int16_t x, y;
};

// Chroma steps of a layout: 2 across for layouts from 0x20000000, 2 down for 0x40000000 to 0x5FFFFFFF.
void ChromaSteps(uint32_t layout, int32_t* hs, int32_t* vs) {
  const uint32_t top = layout >> 29;
  *hs = top != 0 ? 2 : 1;
  *vs = top == 2 ? 2 : 1;
}

bool HalfHeight(uint32_t layout) {
  return layout == KFS_LAYOUT_NV12 || layout == KFS_LAYOUT_NV21 || layout == KFS_LAYOUT_I420;
}

// Address of channel c of pixel (x, y); for chroma the sample of the pixel's pair or block.
uint8_t* ChannelAt(const KFS_Image& im, int32_t c, int32_t x, int32_t y) {
  const uint32_t layout = im.format;
  if (KFS_IsPairLayout(layout)) {
    KFS_PairRef r;
    KFS_PairAt(im, x & ~1, y, &r);
    if (c == 0) return (x & 1) ? r.y1 : r.y0;
    return c == 1 ? r.u : r.v;
  }
  if (layout == KFS_LAYOUT_I444) return im.pl.plane[c] + static_cast<int64_t>(y) * im.pl.pitch[c] + x;
  if (layout == KFS_LAYOUT_Y8) {
    uint8_t* base = im.pl.plane[0] ? im.pl.plane[0] : im.one.data;
    return base + static_cast<int64_t>(y) * im.one.pitch + x;
  }
  if (!KFS_LayoutIsPlanar(layout) && layout < 0x20000000u) {
    const int32_t step = static_cast<int32_t>(layout & 0xF);
    return im.one.data + static_cast<int64_t>(y) * im.one.pitch + static_cast<int64_t>(step) * x + c;
  }
  return nullptr;
}

// Lets through only layouts for which ChannelAt has a branch. CloneRegion dereferences that result
// without a null test, so the two functions must change together.
bool ChannelSupported(uint32_t layout) {
  return KFS_IsPairLayout(layout) || layout == KFS_LAYOUT_I444 || layout == KFS_LAYOUT_Y8 ||
         (!KFS_LayoutIsPlanar(layout) && layout < 0x20000000u && (layout & 0xF) >= 1);
}

// Whether pixel (x, y) owns the stored chroma sample of its pair or block.
bool OwnsChroma(uint32_t layout, int32_t x, int32_t y) {
  // Several pixels map to one stored chroma sample, and only one of them may write it: in NV12
  // that is the pixel with even x and even y of each 2 x 2 block.
  if (!KFS_IsPairLayout(layout)) return true;
  if (x & 1) return false;
  return !HalfHeight(layout) || (y & 1) == 0;
}

// Masks and run lists for one region, released by the destructor on every exit of CloneRegion.
// With one level, coarse merely aliases the region's pixels; ownCoarse stays false then, so the
// region buffer is not freed here.
struct Levels {
  MemMgr* mgr;
  KFS_SkinMask coarse{}, fine{}, marker{};
  bool ownCoarse = false;
  Patchwell_RunStructure coarseRuns{}, fineRuns{};
  int32_t cw = 0, ch = 0, cx = 1, cy = 1;
  bool twoLevels = false;
  ~Levels() {
    Patchwell_FreeRuns(mgr, &coarseRuns);
    Patchwell_FreeRuns(mgr, &fineRuns);
    if (ownCoarse) KFS_FreeBuffer(mgr, &coarse.pixels);
    KFS_FreeBuffer(mgr, &fine.pixels);
    KFS_FreeBuffer(mgr, &marker.pixels);
  }
};

int32_t BuildLevels(MemMgr* mgr, const KFS_SkinMask& m, int32_t fx, int32_t fy, Levels* lv) {
  const int32_t w = m.width, h = m.height;
  lv->cw = w / fx, lv->ch = h / fy;
  if (fx == 1 && fy == 1) {
    lv->coarse = m;
    return Patchwell_BuildRuns(mgr, &lv->coarseRuns, &lv->coarse);
  }
  lv->twoLevels = true;
  // The cell size is recomputed from the coarse size and can exceed the factor: w = 10 with fx = 4
  // gives cw = 2 and bx = 5.
  const int32_t cw = lv->cw, ch = lv->ch, bx = w / cw, by = h / ch;
  if (KFS_MaskAlloc(mgr, &lv->coarse, cw, ch) != 0) return KFS_ERR_MEMORY;
  lv->ownCoarse = true;
  KFS_MaskFill(&lv->coarse, 0);
  for (int32_t r = 0; r < ch && r * by <= h - by; ++r)
    for (int32_t k = 0; k < cw && k * bx <= w - bx; ++k)
      KFS_MaskRow(&lv->coarse, r)[k] = KFS_MaskRow(&m, r * by)[k * bx];
  if (KFS_MaskAlloc(mgr, &lv->fine, w, h) != 0 || KFS_MaskAlloc(mgr, &lv->marker, cw, ch) != 0)
    return KFS_ERR_MEMORY;
  MemCopyRect(lv->fine.pixels, lv->fine.pitch, m.pixels, m.pitch, w, h);
  KFS_MaskFill(&lv->marker, 0);
  lv->cx = bx, lv->cy = by;
  // Finds cells that lie wholly inside the mask, marks them 128 and clears them from the fine
  // mask, which leaves the band along the region's edge for the fine solve. The strict bounds are
  // needed because the test includes the row and column shared with the next cell, where
  // SolveLevels reads its corner differences.
  for (int32_t r = 0; r < ch && r * by < h - by; ++r)
    for (int32_t k = 0; k < cw && k * bx < w - bx; ++k) {
      bool all = true;
      for (int32_t j = 0; j <= by && all; ++j)
        for (int32_t i = 0; i <= bx && all; ++i)
          all = Patchwell_Inside(KFS_MaskRow(&m, r * by + j)[k * bx + i]);
      if (!all) continue;
      KFS_MaskRow(&lv->marker, r)[k] = 128;
      for (int32_t j = 0; j < by; ++j)
        std::memset(KFS_MaskRow(&lv->fine, r * by + j) + k * bx, 0, static_cast<size_t>(bx));
    }
  int32_t rc = Patchwell_BuildRuns(mgr, &lv->fineRuns, &lv->fine);
  if (rc == 0) rc = Patchwell_BuildRuns(mgr, &lv->coarseRuns, &lv->coarse);
  return rc;
}

// Solves the framed view V of (w + 2) x (h + 2) on one or two levels.
int32_t SolveLevels(MemMgr* mgr, uint8_t* v, int32_t pitch, int32_t w, int32_t h, const Levels& lv, int32_t n,
                    int32_t fx, int32_t fy) {
  // With one level the coarse runs already describe the full-size mask, so the view is solved
  // directly.
  if (!lv.twoLevels) return Patchwell_Solve(mgr, v, pitch, &lv.coarseRuns, n);
  const int32_t cw = lv.cw, ch = lv.ch, bx = w / cw, by = h / ch;
  const int32_t cp = cw + 2;
  uint8_t* coarse = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(cp * (ch + 2))));
  if (!coarse) return KFS_ERR_MEMORY;
  auto V = [&](int32_t x, int32_t y) -> uint8_t& { return v[static_cast<int64_t>(y) * pitch + x]; };
  auto C = [&](int32_t x, int32_t y) -> uint8_t& { return coarse[y * cp + x]; };
  // Frame corners from V's corners, frame rows and columns at the strides, inner pixels sampled.
  C(0, 0) = V(0, 0), C(cw + 1, 0) = V(w + 1, 0), C(0, ch + 1) = V(0, h + 1),
       C(cw + 1, ch + 1) = V(w + 1, h + 1);
  // The last sample of each frame row and column comes from V's last inner pixel.
  for (int32_t k = 0; k < cw; ++k) {
    const int32_t sx = k == cw - 1 ? w : 1 + k * bx;
    C(1 + k, 0) = V(sx, 0), C(1 + k, ch + 1) = V(sx, h + 1);
  }
  for (int32_t r = 0; r < ch; ++r) {
    const int32_t sy = r == ch - 1 ? h : 1 + r * by;
    C(0, 1 + r) = V(0, sy), C(cw + 1, 1 + r) = V(w + 1, sy);
  }
  for (int32_t r = 0; r < ch; ++r)
    for (int32_t k = 0; k < cw; ++k) C(1 + k, 1 + r) = V(1 + k * bx, 1 + r * by);
  int32_t rc = Patchwell_Solve(mgr, coarse, cp, &lv.coarseRuns, n);
  if (rc == 0) {
    const int32_t cx = lv.cx, cy = lv.cy;
    // Reciprocal of the cell area in 20-bit fixed point, rounded. For a 4 x 4 cell q is 65536;
    // with a correction of 8 at both left corners and 0 at both right ones, L = 32 and R = 0, so s
    // starts at 8 << 20 and falls by 2 << 20 per pixel: the row gets +8, +6, +4, +2.
    const int32_t q = (cx * cy / 2 + (1 << 20)) / (cx * cy);
    for (int32_t r = 0; r < ch; ++r)
      for (int32_t k = 0; k < cw; ++k) {
        if (KFS_MaskRow(&lv.marker, r)[k] != 128) continue;
        const int32_t x0 = 1 + k * cx, y0 = 1 + r * cy;
        // Corner corrections are the solved coarse value minus the still unsolved full-size value.
        // Cells run left to right and top to bottom and write only their own pixels, so the right
        // and lower corners still hold unchanged samples when read; another order would mix
        // corrected values in.
        const int32_t dtl = C(1 + k, 1 + r) - V(x0, y0), dtr = C(2 + k, 1 + r) - V(x0 + cx, y0);
        const int32_t dbl = C(1 + k, 2 + r) - V(x0, y0 + cy), dbr = C(2 + k, 2 + r) - V(x0 + cx, y0 + cy);
        for (int32_t j = 0; j < cy; ++j) {
          const int32_t L = (cy - j) * dtl + j * dbl, R = (cy - j) * dtr + j * dbr;
          int32_t s = cx * L * q;
          const int32_t t = (R - L) * q;
          for (int32_t i = 0; i < cx; ++i) {
            uint8_t& p = V(x0 + i, y0 + j);
            p = static_cast<uint8_t>(KFS_Clamp255(p + (s >> 20)));
            s += t;
          }
        }
      }
    // Marked cells are absent from the fine runs, so this pass covers only the remaining pixels,
    // with fx + fy passed as its iteration count in place of n.
    rc = Patchwell_Solve(mgr, v, pitch, &lv.fineRuns, fx + fy);
  }
  MemFree(mgr, coarse);
  return rc;
}

// Takes the next 4-connected region of the work mask into the region mask. False when none is left.
bool NextRegion(MemMgr* mgr, KFS_SkinMask* work, KFS_SkinMask* region, int32_t* fromRow) {
  const KFS_Rect wr = work->rect;
  for (int32_t y0 = std::max(*fromRow, wr.top); y0 < wr.bottom; ++y0)
    for (int32_t x0 = wr.left; x0 < wr.right; ++x0) {
      if (!KFS_MaskRow(work, y0)[x0]) continue;
      *fromRow = y0;
      const int64_t capacity = static_cast<int64_t>(work->width) * work->height;
      Pt16* stack = static_cast<Pt16*>(MemAlloc(mgr, static_cast<uint32_t>(capacity * sizeof(Pt16))));
      if (!stack) return false;
      int64_t n = 0;
      KFS_Rect box{work->width, work->height, 0, 0};
      stack[n++] = Pt16{static_cast<int16_t>(x0), static_cast<int16_t>(y0)};
      while (n > 0) {
        const Pt16 p = stack[--n];
        uint8_t& s = KFS_MaskRow(work, p.y)[p.x];
        // A pixel can be pushed by several neighbours before it is taken; the later entries find
        // it cleared and are dropped.
        if (!s) continue;
        KFS_MaskRow(region, p.y)[p.x] = s;
        s = 0;
        box.left = std::min<int32_t>(box.left, p.x), box.top = std::min<int32_t>(box.top, p.y);
        box.right = std::max<int32_t>(box.right, p.x + 1),
        box.bottom = std::max<int32_t>(box.bottom, p.y + 1);
        const int32_t nx[4] = {p.x, p.x - 1, p.x + 1, p.x}, ny[4] = {p.y + 1, p.y, p.y, p.y - 1};
        for (int32_t k = 0; k < 4; ++k) {
          // Stops pushing before the stack can overflow. Pixels left out stay set in the work mask
          // and come back as a later region; none lies above the seed row, since the scan starts
          // from the topmost set pixel.
          if (n >= capacity - 4) break;
          if (nx[k] < wr.left || ny[k] < wr.top || nx[k] >= wr.right || ny[k] >= wr.bottom) continue;
          if (KFS_MaskRow(work, ny[k])[nx[k]])
            stack[n++] = Pt16{static_cast<int16_t>(nx[k]), static_cast<int16_t>(ny[k])};
        }
      }
      MemFree(mgr, stack);
      KFS_RectClip(&box, wr.left, wr.top, wr.right, wr.bottom);
      region->rect = box;
      return true;
    }
  return false;
}

int32_t MaskToPlane(const KFS_Image& maskImage, KFS_SkinMask* work) {
  const uint32_t layout = maskImage.format;
  // Subsampled and planar layouts need a single channel; packed ones pass, and the first byte of
  // each pixel serves as the mask.
  if (layout >= 0x20000000u && KFS_LayoutChannels(layout) != 1) return KFS_ERR_LAYOUT;
  for (int32_t y = 0; y < work->height; ++y)
    for (int32_t x = 0; x < work->width; ++x) {
      const uint8_t* p = ChannelAt(maskImage, 0, x, y);
      if (!p) return KFS_ERR_LAYOUT;
      KFS_MaskRow(work, y)[x] = *p;
    }
  return 0;
}

// Clones one region of the region mask.
int32_t CloneRegion(Patchwell_Context* c, const KFS_Image& out, int32_t x, int32_t y) {
  MemMgr* mgr = c->mgr;
  const KFS_Rect b = c->region.rect;
  // The box origin drops to a multiple of 4, for example 7 to 4, so it stays even and the source
  // offset keeps its chroma phase. The view below shares the region's pixels and owns nothing.
  const int32_t x0 = b.left / 4 * 4, y0 = b.top / 4 * 4;
  const int32_t w = b.right - x0, h = b.bottom - y0;
  if (w <= 0 || h <= 0) return 0;
  KFS_SkinMask view = c->region;
  view.pixels = KFS_MaskRow(&c->region, y0) + x0, view.width = w, view.height = h;
  KFS_Image src = c->source;
  int32_t rc = KFS_ImageOffset(&src, x0, y0);
  if (rc) return rc;
  int32_t hs, vs;
  ChromaSteps(c->source.format, &hs, &vs);
  int32_t X = x + x0, Y = y + y0;
  // Where chroma is subsampled, the target start moves up to an even position so that patch and
  // output pairs coincide: X = 7 becomes 8, one pixel to the right.
  if (hs == 2) X = (X + 1) & ~1;
  if (vs == 2) Y = (Y + 1) & ~1;
  Patchwell_LevelFactors(w, h, c->mode, &c->fx, &c->fy, &c->iterations);
  // An unknown mode gives negative factors; the region is then skipped without an error and the
  // output keeps the copied input there.
  if (c->fx < 0) return 0;
  Levels lv{mgr};
  rc = BuildLevels(mgr, view, c->fx, c->fy, &lv);
  if (rc) return rc;
  // The working plane holds the box at full resolution for every channel, chroma samples being
  // repeated, with a margin of one chroma step on each side.
  const int32_t aw = w + 2 * hs, ah = h + 2 * vs, ap = Align4(aw);
  uint8_t* a = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(static_cast<int64_t>(ap) * ah)));
  if (!a) return KFS_ERR_MEMORY;
  // A channel beyond the third is left as copied from the input.
  const int32_t channels = std::min(3, KFS_LayoutChannels(out.format));
  for (int32_t ch = 0; ch < channels && rc == 0; ++ch) {
    // Target samples of the box and its frame (positions beyond the output repeat the nearest edge).
    for (int32_t j = 0; j < ah; ++j)
      for (int32_t i = 0; i < aw; ++i) {
        const int32_t ox = std::clamp(X - hs + i, 0, out.width - 1),
                      oy = std::clamp(Y - vs + j, 0, out.height - 1);
        a[j * ap + i] = *ChannelAt(out, ch, ox, oy);
      }
    // Source samples wherever the region is above 64.
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) {
        // Source samples that would land outside the output are skipped, so those places keep the
        // repeated edge value.
        if (X + i >= out.width || Y + j >= out.height || X + i < 0 || Y + j < 0) continue;
        if (KFS_MaskRow(&view, j)[i] > 64) a[(vs + j) * ap + hs + i] = *ChannelAt(src, ch, i, j);
      }
    // The solver expects a frame one sample wide, so its view starts one row and one column before
    // the box, whatever the margin.
    rc = SolveLevels(mgr, a + (vs - 1) * ap + (hs - 1), ap, w, h, lv, c->iterations, c->fx, c->fy);
    if (rc) break;
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) {
        const int32_t ox = X + i, oy = Y + j;
        if (ox < 0 || oy < 0 || ox >= out.width || oy >= out.height) continue;
        if (ch > 0 && !OwnsChroma(out.format, ox, oy)) continue;
        *ChannelAt(out, ch, ox, oy) = a[(vs + j) * ap + hs + i];
      }
  }
  MemFree(mgr, a);
  return rc;
}

}  // namespace

uint32_t Patchwell_FromPublicFormat(uint32_t code) {
  switch (code) {
    case PATCHWELL_FMT_MASK:
      return KFS_LAYOUT_Y8;
    case PATCHWELL_FMT_BGR:
    case PATCHWELL_FMT_BGR_ALT:
      return KFS_LAYOUT_BGR24;
    case PATCHWELL_FMT_YUYV:
      return KFS_LAYOUT_YUYV;
    case PATCHWELL_FMT_UYVY:
      return KFS_LAYOUT_UYVY;
    case PATCHWELL_FMT_YUV24:
      return KFS_LAYOUT_YUV24;
    case PATCHWELL_FMT_I422:
      return KFS_LAYOUT_I422;
    case PATCHWELL_FMT_I420:
      return KFS_LAYOUT_I420;
    case PATCHWELL_FMT_NV16:
      return KFS_LAYOUT_NV16;
    case PATCHWELL_FMT_NV12:
      return KFS_LAYOUT_NV12;
    case PATCHWELL_FMT_Y1VY0U:
      return KFS_LAYOUT_Y1VY0U;
    case PATCHWELL_FMT_I444:
      return KFS_LAYOUT_I444;
    case PATCHWELL_FMT_NV21:
      return KFS_LAYOUT_NV21;
    default:
      // Other codes pass unchanged, so engine layouts can be given directly; Patchwell_Process
      // rejects image layouts it cannot address.
      return code;
  }
}

void Patchwell_LevelFactors(int32_t w, int32_t h, int32_t mode, int32_t* fx, int32_t* fy,
                            int32_t* iterations) {
  if (mode == PATCHWELL_MODE_ONE_LEVEL) {
    *fx = *fy = 1, *iterations = w + h;
    return;
  }
  if (mode != PATCHWELL_MODE_TWO_LEVELS) {
    *fx = *fy = *iterations = -1;
    return;
  }
  // Smallest divisor that brings the side down to PATCHWELL_LEVEL_SIDE, or 1 if it already fits.
  // The iteration count is the mean of the two reduced sides: 400 x 200 with factors 4 and 2 gives
  // (100 + 100) / 2 = 100. If both factors are 1, BuildLevels stays on one level.
  auto factor = [](int32_t side) {
    if (side <= PATCHWELL_LEVEL_SIDE) return 1;
    int32_t f = 2;
    while (side / f > PATCHWELL_LEVEL_SIDE) ++f;
    return f;
  };
  *fx = factor(w), *fy = factor(h);
  *iterations = (w / *fx + h / *fy) / 2;
}

int32_t Patchwell_Create(MemMgr* mgr, int32_t mode, Patchwell_Context** out) {
  if (!out) return KFS_ERR_NULL_CLONE;
  auto* c = static_cast<Patchwell_Context*>(MemAlloc(mgr, sizeof(Patchwell_Context)));
  *out = c;
  if (!c) return KFS_ERR_MEMORY;
  // Zeroing leaves the region without a buffer and both has flags false, so Patchwell_Process
  // refuses to run until source and mask are set.
  std::memset(static_cast<void*>(c), 0, sizeof(*c));
  c->mgr = mgr;
  c->mode = mode;
  return 0;
}

void Patchwell_Release(Patchwell_Context* c) {
  if (!c) return;
  KFS_FreeBuffer(c->mgr, &c->region.pixels);
  MemFree(c->mgr, c);
}

int32_t Patchwell_SetSource(Patchwell_Context* c, const KFS_Image* source) {
  if (!c || !source) return KFS_ERR_NULL_CLONE;
  // Only the image header is copied; the pixels stay the caller's and must remain valid until the
  // last Patchwell_Process call that uses them. The same holds for the mask.
  c->source = *source;
  c->source.format = Patchwell_FromPublicFormat(source->format);
  c->hasSource = true;
  return 0;
}

int32_t Patchwell_SetMask(Patchwell_Context* c, const KFS_Image* mask) {
  if (!c || !mask) return KFS_ERR_NULL_CLONE;
  c->mask = *mask;
  c->mask.format = Patchwell_FromPublicFormat(mask->format);
  c->hasMask = true;
  return 0;
}

int32_t Patchwell_Process(Patchwell_Context* c, const KFS_Image* input, int32_t x, int32_t y,
                          KFS_Image* output, int32_t, int32_t) {
  // Everything is checked before anything is read or written.
  if (!c || !input || !output) return KFS_ERR_NULL_CLONE;
  if (!c->hasSource || !c->hasMask) return KFS_ERR_NULL_CLONE;
  KFS_Image in = *input, out = *output, src = c->source, msk = c->mask;
  in.format = Patchwell_FromPublicFormat(in.format);
  out.format = Patchwell_FromPublicFormat(out.format);
  if (in.width != out.width || in.height != out.height) return KFS_ERR_SIZE;
  if (src.width != msk.width || src.height != msk.height || src.width <= 0 || src.height <= 0)
    return KFS_ERR_SIZE;
  if (in.format != out.format || src.format != out.format) return KFS_ERR_LAYOUT;
  if (!ChannelSupported(out.format)) return KFS_ERR_LAYOUT;
  int32_t rc = KFS_ImageResolvePlanes(&in);
  if (rc == 0) rc = KFS_ImageResolvePlanes(&out);
  if (rc == 0) rc = KFS_ImageResolvePlanes(&src);
  if (rc == 0) rc = KFS_ImageResolvePlanes(&msk);
  if (rc) return rc;
  // CloneRegion reads the source from the context, so the version with resolved planes has to be
  // stored before the loop.
  c->source = src;
  // The copy comes before any cloning because regions take their target samples from the output; a
  // later region therefore sees the results of earlier ones.
  rc = KFS_ImageCopy(&in, &out);
  if (rc) return rc;
  KFS_SkinMask work{};
  if (KFS_MaskAlloc(c->mgr, &work, msk.width, msk.height) != 0) return KFS_ERR_MEMORY;
  // NextRegion erases pixels as it takes them, so it works on this copy and the caller's mask
  // stays intact.
  rc = MaskToPlane(msk, &work);
  work.rect = KFS_Rect{0, 0, work.width, work.height};
  KFS_FreeBuffer(c->mgr, &c->region.pixels);
  if (rc == 0 && KFS_MaskAlloc(c->mgr, &c->region, msk.width, msk.height) != 0) rc = KFS_ERR_MEMORY;
  if (rc == 0) {
    KFS_MaskFill(&c->region, 0);
    int32_t row = 0;
    while (rc == 0 && NextRegion(c->mgr, &work, &c->region, &row)) {
      rc = CloneRegion(c, out, x, y);
      // The region plane is reused, and its box covers every pixel NextRegion wrote. Clearing it
      // keeps this region from being cloned again when the next box overlaps it.
      const KFS_Rect b = c->region.rect;
      for (int32_t j = b.top; j < b.bottom; ++j)
        std::memset(KFS_MaskRow(&c->region, j) + b.left, 0, static_cast<size_t>(b.right - b.left));
    }
  }
  KFS_FreeBuffer(c->mgr, &c->region.pixels);
  // Drops the size and rectangle together with the buffer, so the next run starts from an empty
  // region.
  c->region = KFS_SkinMask{};
  KFS_FreeBuffer(c->mgr, &work.pixels);
  return rc;
}
