// Lip gloss mask and the lipstick effect.
#include "engine/makeup/Lipstick.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/makeup/BlendKernels.h"
#include "engine/makeup/HiddenPoints.h"
#include "engine/makeup/MaskFilter.h"
#include "engine/makeup/PointWarp.h"

namespace {

constexpr int32_t kGlossFloor = 5;  // lip mask or template weight below this: no gloss
// Factors for the brightest shares of the lip pixels: a share is level / factor. At level 256 the
// highlight starts at the brightest 1/8 and the peak at the brightest 1/64.
constexpr int32_t kHighlightShift = 2048, kPeakShift = 16384;
constexpr int32_t kPercentScale = 100;

// The returned pointer is shifted by the mask's left edge so that it can be indexed with image x.
// It may be used only for x from left to right - 1, and y must lie within the mask.
uint8_t* Row(const KVX_Mask& m, int32_t y) {
  return m.data + int64_t{y - m.top} * m.pitch - m.left;
}

// A rectangle wholly outside the image comes back inverted or empty, and the loops over it then do
// not run.
KVX_Rect CutToImage(const KVX_Rect& r, const KFM_Image* im) {
  return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, im->width),
          std::min(r.bottom, im->height)};
}

}  // namespace

// Works in place and expects the corner fills to have marked their pixels with 1. The mask needs
// at least one row and one column.
void KFM_DropOpenDarkPixels(KVX_Mask* g, const KVX_Mask* lip, int32_t mean) {
  const int32_t w = g->right - g->left, h = g->bottom - g->top;
  auto at = [&](int32_t x, int32_t y) -> uint8_t& { return g->data[int64_t{y} * g->pitch + x]; };
  // A border of zeros guarantees that each look ends, and lets the carried ends below start as
  // open.
  for (int32_t x = 0; x < w; ++x) at(x, 0) = at(x, h - 1) = 0;
  for (int32_t y = 0; y < h; ++y) at(0, y) = at(w - 1, y) = 0;
  // A pixel marked 1 looks along its row and column both ways past the pixels darker than the mean:
  // a look is open when it ends on 0, shut when it ends on a pixel at least as bright as the mean.
  // With two or more open looks the pixel is cleared, in raster order, so that later looks left and
  // up see the cleared pixels. Each look's end is carried along instead of walked: left and up from
  // the pixels already decided, right and down from the bytes not reached yet (still untouched).
  enum : uint8_t { kPass, kOpen, kShut };
  auto end = [mean](int32_t v) -> uint8_t { return v == 0 ? kOpen : v >= mean ? kShut : kPass; };
  std::vector<uint8_t> down(static_cast<size_t>(w) * h), up(static_cast<size_t>(w), kOpen), right(w);
  for (int32_t x = 0; x < w && h >= 3; ++x) {
    uint8_t e = kOpen;  // the bottom row is 0
    for (int32_t y = h - 1; y >= 0; --y) {
      // The end is stored before the pixel's own value is taken in, so a look starts at the
      // neighbour and not at the pixel itself.
      down[static_cast<size_t>(y) * w + x] = e;
      if (const uint8_t k = end(at(x, y)); k != kPass) e = k;
    }
  }
  for (int32_t y = 1; y < h - 1; ++y) {
    uint8_t e = kOpen;  // the right column is 0
    for (int32_t x = w - 1; x >= 0; --x) {
      // Filled afresh for each row before that row is changed, so it describes the values as they
      // were on entry to the row.
      right[x] = e;
      if (const uint8_t k = end(at(x, y)); k != kPass) e = k;
    }
    uint8_t left = kOpen;  // the left column is 0
    for (int32_t x = 1; x < w - 1; ++x) {
      uint8_t& v = at(x, y);
      if (v == 1) {
        // With mean 100, a marked pixel in the row 0, 1, 60, 120 is open to the left; to the right
        // it passes 60 and is shut by 120. It is cleared if the look up or down is open as well.
        const int32_t open = (left == kOpen) + (up[x] == kOpen) + (right[x] == kOpen) +
                             (down[static_cast<size_t>(y) * w + x] == kOpen);
        if (open >= 2) v = 0;
      }
      // Taken after the decision, so a pixel just cleared counts as open for the one to its right
      // and the one below. Pixels darker than the mean leave the carried ends alone.
      if (const uint8_t k = end(v); k != kPass) left = up[x] = k;
    }
  }
  // Marks that survived are enclosed by brighter lip, so they get their real coverage back and can
  // take gloss.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (at(x, y) == 1) at(x, y) = lip->data[int64_t{y} * lip->pitch + x];
}

// Warps the upper and lower halves separately and merges them into one mask. Both halves use
// anchors 0 and 2, which ties them together at those points. The mask is allocated here and
// belongs to the caller.
int32_t KFM_WarpLipTemplateTps(MemMgr* mgr, const KFM_LipAnchorSet* a, KVX_Mask* out, const KFM_Buffer* tb,
                               const KVX_Point* t) {
  const int32_t w = tb->width, h = tb->height, half = h / 2;
  KVX_Mask work{};
  if (KFM_MaskAlloc(mgr, &work, {0, 0, w, h}) != KFM_OK) return KFM_ERR_MEMORY;
  // A view of the pixels of work, not a copy: refilling work below gives the second warp its new
  // source.
  KFM_Image src{KFM_FMT_GREY1, w, h, {work.data, nullptr, nullptr, nullptr}, {work.pitch, 0, 0, 0}};
  KFM_Image up{}, down{};
  KVX_Point upAt{}, downAt{};
  // The half not being warped must be zero, or it would be carried along by anchors that do not
  // belong to it.
  KFM_MaskFill(&work, 0);
  KFM_CopyPlane(work.data, work.pitch, tb->data, tb->pitch, w, static_cast<uint32_t>(half));
  const KVX_Point su[4] = {t[0], t[1], t[2], t[4]}, du[4] = {a->p[0], a->p[1], a->p[2], a->p[4]};
  int32_t rc = KFM_PointWarp(mgr, &src, &up, &upAt, su, du, 4, 0, KFM_PWARP_TPS);
  if (rc == KFM_OK) {
    KFM_MaskFill(&work, 0);
    // The lower half is placed at its original height in the buffer, so the template points hold
    // for both warps without an offset.
    KFM_CopyPlane(work.data + int64_t{half} * work.pitch, work.pitch, tb->data + int64_t{half} * tb->pitch,
                  tb->pitch, w, static_cast<uint32_t>(half));
    const KVX_Point sd[4] = {t[0], t[2], t[3], t[5]}, dd[4] = {a->p[0], a->p[2], a->p[3], a->p[5]};
    rc = KFM_PointWarp(mgr, &src, &down, &downAt, sd, dd, 4, 0, KFM_PWARP_TPS);
  }
  // A warp that reports success but yields no pixels is turned into an error here, because the
  // merge below reads both layers.
  if (rc == KFM_OK && (!up.plane[0] || !down.plane[0])) rc = KFM_ERR_MEMORY;
  if (rc == KFM_OK) {
    const KVX_Rect ru{upAt.x, upAt.y, upAt.x + up.width, upAt.y + up.height};
    const KVX_Rect rd{downAt.x, downAt.y, downAt.x + down.width, downAt.y + down.height};
    KVX_Rect r;
    KFM_RectUnion(&r, ru, rd);
    if (KFM_MaskAlloc(mgr, out, r) != KFM_OK) {
      rc = KFM_ERR_MEMORY;
    } else {
      // The union can include areas that neither half covers, and these must read as no gloss.
      KFM_MaskFill(out, 0);
      for (int32_t y = 0; y < up.height; ++y)
        std::memcpy(Row(*out, upAt.y + y) + upAt.x, up.plane[0] + int64_t{y} * up.pitch[0],
                    static_cast<size_t>(up.width));
      for (int32_t y = 0; y < down.height; ++y) {
        uint8_t* o = Row(*out, downAt.y + y) + downAt.x;
        const uint8_t* d = down.plane[0] + int64_t{y} * down.pitch[0];
        // Where the halves overlap the stronger weight wins, so the lower half cannot punch holes
        // in the upper one.
        for (int32_t x = 0; x < down.width; ++x)
          if (d[x]) o[x] = std::max(o[x], d[x]);
      }
    }
  }
  KFM_FreeImage(mgr, &up);
  KFM_FreeImage(mgr, &down);
  KFM_MaskFree(mgr, &work);
  return rc;
}

// Starts from lip coverage, marks dark areas, multiplies out nothing but picks pixels by the
// warped template, then replaces coverage with luma and keeps the brightest part. An empty lip
// mask returns KFM_OK with g unallocated; on later errors g may hold memory that the caller must
// free.
int32_t KFM_BuildLipGlossMask(MemMgr* mgr, const KFM_Image* im, const KFM_LipAnchorSet* a,
                              const KVX_Mask* lip, int32_t level, const KFM_ModelSlot* templ, KVX_Mask* g) {
  if (!templ || templ->image.format == 0 || !templ->image.plane[0]) return KFM_ERR_NO_MODEL;
  if (templ->pointCount != 6 || !templ->points) return KFM_ERR_POINTS;
  if (templ->image.format != KFM_FMT_GREY1) return KFM_ERR_TEMPLATE_FORMAT;
  if (!lip->data || KFM_RectEmpty(KFM_MaskRect(*lip))) return KFM_OK;
  const KFM_Image& ti = templ->image;
  if (ti.width <= 0 || ti.height <= 0 || ti.pitch[0] < ti.width) return KFM_ERR_NO_MODEL;
  KFM_Buffer tb{static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{ti.pitch[0]} * ti.height)), ti.pitch[0],
                ti.width, ti.height};
  if (!tb.data) return KFM_ERR_MEMORY;
  std::memcpy(tb.data, ti.plane[0], static_cast<size_t>(int64_t{ti.pitch[0]} * ti.height));
  KVX_Mask v{};
  int32_t rc = KFM_OK;
  // The exits from here on go through done, which frees the template copy and the warped mask but
  // leaves g to the caller.
  auto done = [&](int32_t result) {
    MemFree(mgr, tb.data);
    KFM_MaskFree(mgr, &v);
    return result;
  };
  if (KFM_MaskAlloc(mgr, g, KFM_MaskRect(*lip)) != KFM_OK) return done(KFM_ERR_MEMORY);
  KFM_MaskCopyIntersection(lip, g);
  const KVX_Rect q = CutToImage(KFM_MaskRect(*g), im);
  // Only nonzero mask pixels inside the image count, so the mean describes covered lip and is at
  // least 1.
  int64_t sum = 0, count = 0;
  for (int32_t y = q.top; y < q.bottom; ++y)
    for (int32_t x = q.left; x < q.right; ++x)
      if (const int32_t m = Row(*g, y)[x]) sum += m, ++count;
  if (count == 0) return done(KFM_OK);
  const int32_t mean = static_cast<int32_t>(sum / count);
  KFM_Buffer gb;
  KFM_MaskToBuffer(&gb, g);
  // Areas below the mean that can be reached from a corner are marked with 1, which separates
  // faint surroundings from dark spots within the lips.
  const int32_t corners[4][2] = {
      {0, 0}, {0, gb.height - 1}, {gb.width - 1, 0}, {gb.width - 1, gb.height - 1}};
  for (const auto& c : corners) {
    KFM_FloodFill(mgr, &gb, &gb, c[0], c[1], KFM_OpLess, mean, nullptr, 1, &rc);
    if (rc != KFM_OK) return done(rc);
  }
  KFM_DropOpenDarkPixels(g, lip, mean);
  const int32_t mx = (a->p[4].x + a->p[5].x) / 2 - g->left, my = (a->p[4].y + a->p[5].y) / 2 - g->top;
  // Marks the mouth opening from midway between the inner anchors, with the tighter limit mean /
  // 2. It has to follow the drop step, which would turn these marks back into lip values; left at
  // 1 they fall under kGlossFloor and get no gloss.
  KFM_FloodFill(mgr, &gb, &gb, mx, my, KFM_OpLess, mean / 2, nullptr, 1, &rc);
  if (rc != KFM_OK) return done(rc);
  rc = KFM_WarpLipTemplateTps(mgr, a, &v, &tb, templ->points);
  if (rc != KFM_OK) return done(rc);
  KVX_Rect e;
  KFM_MaskMatchRect(&e, &v, KFM_OpGreater, 0);
  // Only the box of nonzero weights is blurred, in place. A template that warped to nothing skips
  // the blur.
  if (!KFM_RectEmpty(e)) {
    uint8_t* p = v.data + int64_t{e.top - v.top} * v.pitch + (e.left - v.left);
    rc = KFM_BlurMask(mgr, p, v.pitch, KFM_SAMPLE_U8, p, v.pitch, KFM_SAMPLE_U8,
                      static_cast<uint32_t>(e.right - e.left), static_cast<uint32_t>(e.bottom - e.top), 5);
    if (rc != KFM_OK) return done(rc);
  }
  KVX_Rect q2;
  KFM_RectIntersect(&q2, KFM_MaskRect(*g), KFM_MaskRect(v));
  q2 = CutToImage(q2, im);
  int64_t hist[256] = {};
  int64_t n = 0;
  for (int32_t y = q2.top; y < q2.bottom; ++y) {
    uint8_t* gr = Row(*g, y);
    const uint8_t* vr = Row(v, y);
    for (int32_t x = q2.left; x < q2.right; ++x) {
      // From here g holds photo brightness instead of coverage, with 0 for pixels where either
      // mask is too weak.
      gr[x] = gr[x] < kGlossFloor || vr[x] < kGlossFloor ? 0 : static_cast<uint8_t>(KFM_GetLuma(im, x, y));
      if (gr[x] >= 1) ++hist[gr[x]], ++n;
    }
  }
  // Walks down from 255 and returns the brightness at which the wanted share is reached. For level
  // 256 and 1000 pixels, h1 needs 125 pixels and h2 needs 16. With no pixels it returns 255 at
  // once.
  auto cut = [&](int64_t shift) {
    int64_t run = 0;
    for (int32_t v8 = 255; v8 >= 0; --v8) {
      run += hist[v8];
      if (run * shift >= int64_t{level} * n) return v8;
    }
    return 0;
  };
  const int32_t h1 = cut(kHighlightShift);
  int32_t h2 = cut(kPeakShift);
  // Keeps the ramp at least one step wide, so the division in the table cannot be by zero.
  if (h2 <= h1) h2 = h1 + 1;
  uint8_t table[256];
  // Below h1 there is no gloss, then a ramp rises to h2 and stays flat. With h1 = 150 and h2 =
  // 200, brightness 175 maps to 100 and 230 maps to 200.
  for (int32_t x = 0; x < 256; ++x)
    table[x] = static_cast<uint8_t>(x < h1 ? 0 : x < h2 ? (x - h1) * h2 / (h2 - h1) : h2);
  for (int32_t y = q2.top; y < q2.bottom; ++y) {
    uint8_t* gr = Row(*g, y);
    for (int32_t x = q2.left; x < q2.right; ++x) gr[x] = table[gr[x]];
  }
  rc = KFM_BlurMask(mgr, g->data, g->pitch, KFM_SAMPLE_U8, g->data, g->pitch, KFM_SAMPLE_U8,
                    static_cast<uint32_t>(g->right - g->left), static_cast<uint32_t>(g->bottom - g->top), 3);
  return done(rc);
}

// The level acts twice: it sets how large a share of the lips shines and how strongly the white is
// laid on.
int32_t KFM_LipGloss(MemMgr* mgr, KFM_Image* im, const KVX_Mask* lip, const KFM_LipAnchorSet* a,
                     int32_t glossLevel, const KFM_ModelSlot* model) {
  if (glossLevel <= 0) return KFM_OK;
  const int32_t level = glossLevel * KFM_FULL_LEVEL / kPercentScale;
  KVX_Mask g{};
  const int32_t rc = KFM_BuildLipGlossMask(mgr, im, a, lip, level, model, &g);
  // An empty lip mask succeeds without allocating g, hence the test for data.
  if (rc == KFM_OK && g.data) KFM_BlendColorByMask(im, &g, KFM_WHITE, level, KFM_BLEND_PLAIN);
  KFM_MaskFree(mgr, &g);
  return rc;
}

int32_t KFM_LipColor(MemMgr*, KFM_Image* im, const KVX_Mask* lip, uint32_t colour, int32_t level) {
  if (level > 0)
    KFM_BlendColorByMask(im, lip, colour, level * KFM_FULL_LEVEL / kPercentScale, KFM_BLEND_MULTIPLY);
  return KFM_OK;
}

int32_t KFM_LipStick(KFM_Engine* e, const KVX_Image* image) {
  if (!e || !image) return KFM_ERR_ARGUMENT;
  if (e->lipForm == KFM_LIP_NONE) return KFM_ERR_NO_GEOMETRY;
  // With the three levels at zero or below, the call ends before any mask is built.
  if (e->lipLevel <= 0 && e->glossLevel <= 0 && e->smoothLevel <= 0) return KFM_OK;
  KFM_Image im;
  KFM_ImportImage(&im, image);
  int32_t rc = KFM_GetLipMask(e, nullptr);
  if (rc != KFM_OK) return rc;
  // The mask cut to the image as a view: its pixel pointer moves with its rectangle, and the cached
  // mask stays whole for its other users.
  KVX_Mask lip;
  KFM_MaskSubView(&lip, &e->lipMask, {0, 0, im.width, im.height});
  // Lips lying wholly outside the image are not an error; there is just nothing to paint.
  if (KFM_RectEmpty(KFM_MaskRect(lip))) return KFM_OK;
  KFM_LipAnchorSet anchors;
  rc = KFM_LipAnchors(e->lipPoints, e->lipAnchors, e->lipForm, &e->lipOuter, &e->lipInner, &anchors);
  if (rc != KFM_OK) return rc;
  // Lips the photo shows covered (a hand, a beard) are left bare.
  KVX_Mask shown{};
  const KVX_Mask* laid = &lip;
  rc = KFM_ShownLipMask(e, &lip, &shown, &laid);
  if (rc != KFM_OK) return rc;
  // The gloss goes on first so that the multiplied colour tints the white as well. An error other
  // than a missing model stops here and the colour is not laid.
  rc = KFM_LipGloss(e->mem, &im, laid, &anchors, e->glossLevel, &e->glossModel);
  // Without a gloss model there is no gloss to lay; the colour still goes on.
  if (rc == KFM_OK || rc == KFM_ERR_NO_MODEL)
    rc = KFM_LipColor(e->mem, &im, laid, static_cast<uint32_t>(e->lipColor), e->lipLevel);
  // laid may point at this mask, so it is released only once gloss and colour are done.
  KFM_MaskFree(e->mem, &shown);
  return rc;
}
