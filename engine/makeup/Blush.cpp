// Blush effect.
#include "engine/makeup/Blush.h"

#include <algorithm>
#include <cstring>

#include "engine/makeup/BlendKernels.h"
#include "engine/makeup/EyeLineLash.h"
#include "engine/makeup/EyeMask.h"
#include "engine/makeup/LayerWarp.h"
#include "engine/makeup/MaskPrim.h"

namespace {

// Lays a cheek template onto both cheeks of an image in place. KFM_Blush checks levels and
// template format, has the eye masks computed, then takes one of three routes: a grey plane with
// one colour, several grey planes with a colour and level each, or a colour picture multiplied in.
// Every route warps the template by its three anchors, takes the eye out of the warped result and
// blends it. The second cheek reuses the same working copy mirrored, so the first cheek has to be
// finished before the mirroring.
constexpr int32_t kCheekAnchors = 3;

// The pointer is shifted back by the mask's left edge, so it is indexed by image x: with left =
// 100, Row(m, y)[100] is the row's first byte. There is no bounds check; x and y must lie inside
// the mask's rectangle.
uint8_t* Row(const KVX_Mask& m, int32_t y) {
  return m.data + int64_t{y - m.top} * m.pitch - m.left;
}

}  // namespace

int32_t KFM_BlushLevel(int32_t level) {
  if (level <= 50) return level * 128 / 100;
  // A weighted mean of 64 at level 50 and 256 at level 100, so both branches meet at 64. Level 75
  // gives (1600 + 6400) / 50 = 160.
  return ((100 - level) * 6400 / 100 + (level - 50) * 256) / 50;
}

int32_t KFM_BlendBlushLayer(MemMgr* mgr, KFM_Image* im, const KVX_Mask* layer, const KVX_Point* src,
                            const KVX_Point* dst, const KVX_Mask* eye, uint32_t colour, int32_t level) {
  KVX_Mask w{};
  const int32_t rc =
      KFM_WarpMaskLayer(mgr, layer, src, dst, &w, KFM_WARP_PLAIN, 0, {0, 0, im->width, im->height});
  if (rc == KFM_OK && w.data) {
    // A second view of the same bytes: trimming its edges leaves w as allocated for KFM_MaskFree,
    // while the eye subtraction below does write into w's pixels.
    KVX_Mask cut = w;
    cut.right = std::min(cut.right, im->width);
    cut.bottom = std::min(cut.bottom, im->height);
    if (eye && eye->data) {
      KVX_Rect o;
      KFM_RectIntersect(&o, KFM_MaskRect(cut), KFM_MaskRect(*eye));
      for (int32_t y = o.top; y < o.bottom; ++y) {
        uint8_t* wr = Row(cut, y);
        const uint8_t* er = Row(*eye, y);
        // The clamp keeps the byte from wrapping: weight 200 under eye byte 60 becomes 140, but 40
        // under 60 would turn into 236 instead of 0.
        for (int32_t x = o.left; x < o.right; ++x) wr[x] = static_cast<uint8_t>(std::max(0, wr[x] - er[x]));
      }
    }
    KFM_BlendColorByMask(im, &cut, colour, KFM_BlushLevel(level), KFM_BLEND_MULTIPLY);
  }
  KFM_MaskFree(mgr, &w);
  return rc;
}

int32_t KFM_BlushSingle(MemMgr* mgr, KFM_Image* im, const KVX_Point* a, const KVX_Point* b,
                        const KVX_Mask* eyeA, const KVX_Mask* eyeB, const KFM_ModelSlot* t, uint32_t colour,
                        int32_t level) {
  if (!t || t->image.format == 0 || !t->image.plane[0]) return KFM_ERR_NO_MODEL;
  if (t->pointCount != kCheekAnchors || !t->points) return KFM_ERR_POINTS;
  if (t->image.format != KFM_FMT_GREY1) return KFM_ERR_TEMPLATE_FORMAT;
  const int32_t w = t->image.width, h = t->image.height, pitch = t->image.pitch[0];
  if (w <= 0 || h <= 0 || pitch < w) return KFM_ERR_TEMPLATE_FORMAT;
  // The copy keeps the template's own row pitch.
  const int64_t bytes = int64_t{h} * pitch;
  auto* copy = static_cast<uint8_t*>(KFM_Alloc(mgr, bytes));
  if (!copy) return KFM_ERR_MEMORY;
  std::memcpy(copy, t->image.plane[0], static_cast<size_t>(bytes));
  KFM_Buffer buf{copy, pitch, w, h};
  KVX_Rect r;
  KFM_MaskContentRect(&r, &buf, 0);
  int32_t rc = KFM_OK;
  if (!KFM_RectEmpty(r)) {
    // The data pointer moves to the first content pixel while the rectangle stays in template
    // coordinates, so the anchors need no shift. Content at left 10, top 4 with pitch 64 starts at
    // byte 266.
    KVX_Mask box{copy + int64_t{r.top} * pitch + r.left, pitch, r.left, r.top, r.right, r.bottom};
    KVX_Point src[kCheekAnchors];
    std::memcpy(src, t->points, sizeof(src));
    rc = KFM_BlendBlushLayer(mgr, im, &box, src, a, eyeA, colour, level);
    if (rc == KFM_OK) {
      KFM_MirrorTemplateBox(&box, src, kCheekAnchors, w);
      rc = KFM_BlendBlushLayer(mgr, im, &box, src, b, eyeB, colour, level);
    }
  }
  MemFree(mgr, copy);
  return rc;
}

int32_t KFM_BlushMulti(MemMgr* mgr, KFM_Image* im, const KVX_Point* a, const KVX_Point* b,
                       const KVX_Mask* eyeA, const KVX_Mask* eyeB, const KFM_ModelSlot* t,
                       const int32_t* colours, const int32_t* levels) {
  const int32_t n = std::min(KFM_LowNibble(t->image.format), static_cast<int32_t>(KFM_MAX_LAYERS));
  for (int32_t i = 0; i < n; ++i) {
    // A shallow copy: pixels and anchor points stay shared with t, and only the image header is
    // rewritten so that plane i sits in slot 0, the one KFM_BlushSingle reads.
    KFM_ModelSlot layer = *t;
    layer.image.format = KFM_FMT_GREY1;
    layer.image.plane[0] = t->image.plane[i];
    layer.image.pitch[0] = t->image.pitch[i];
    for (int32_t k = 1; k < 4; ++k) layer.image.plane[k] = nullptr, layer.image.pitch[k] = 0;
    // Skipping here also keeps an unused layer with a null plane from ending the loop with
    // KFM_ERR_NO_MODEL.
    if (levels[i] <= 0) continue;
    const int32_t rc =
        KFM_BlushSingle(mgr, im, a, b, eyeA, eyeB, &layer, static_cast<uint32_t>(colours[i]), levels[i]);
    if (rc != KFM_OK) return rc;
  }
  return KFM_OK;
}

int32_t KFM_BlushColorLayer(MemMgr* mgr, KFM_Image* im, const KFM_Image* pic, const KVX_Point* src,
                            const KVX_Point* dst, const KVX_Mask* eye, int32_t level) {
  if (pic->format != KFM_FMT_BGR24) return KFM_ERR_FORMAT;
  KFM_Image warped{};
  KVX_Rect at{};
  const int32_t rc = KFM_WarpImageLayer(mgr, pic, {0, 0, pic->width, pic->height}, src, dst, &warped, &at,
                                        255, KFM_WARP_PLAIN, {0, 0, im->width, im->height});
  if (rc == KFM_OK && warped.plane[0]) {
    if (eye && eye->data) {
      KVX_Rect o;
      KFM_RectIntersect(&o, at, KFM_MaskRect(*eye));
      for (int32_t y = o.top; y < o.bottom; ++y) {
        uint8_t* pr = warped.plane[0] + int64_t{y - at.top} * warped.pitch[0];
        const uint8_t* er = Row(*eye, y);
        for (int32_t x = o.left; x < o.right; ++x) {
          const int32_t m = er[x];
          for (int32_t k = 0; k < 3; ++k) {
            uint8_t& c = pr[3 * (x - at.left) + k];
            // The picture is multiplied in, so the eye is cut out by moving its pixels toward
            // white, the neutral value. Eye byte 0 keeps c; byte 128 takes c = 100 to 178. The sum
            // stays below 65536, so the result fits a byte.
            c = static_cast<uint8_t>((m * 255 + c * (256 - m) + 128) >> 8);
          }
        }
      }
    }
    KFM_BlushBlend(im, &warped, at.left, at.top, KFM_BlushLevel(level), 0, KFM_BLEND_MULTIPLY);
  }
  KFM_FreeImage(mgr, &warped);
  return rc;
}

int32_t KFM_BlushColorModel(MemMgr* mgr, KFM_Image* im, const KVX_Point* a, const KVX_Point* b,
                            const KVX_Mask* eyeA, const KVX_Mask* eyeB, const KFM_ModelSlot* t,
                            int32_t level) {
  if (!t || t->image.format == 0 || !t->image.plane[0]) return KFM_ERR_NO_MODEL;
  if (t->pointCount != kCheekAnchors || !t->points) return KFM_ERR_POINTS;
  if (t->image.format != KFM_FMT_BGR24) return KFM_ERR_TEMPLATE_FORMAT;
  KFM_Image copy{};
  int32_t rc = KFM_CreateImage(mgr, &copy, KFM_FMT_BGR24, t->image.width, t->image.height);
  if (rc == KFM_OK) rc = KFM_CopyImage(&t->image, &copy);
  KVX_Point src[kCheekAnchors];
  std::memcpy(src, t->points, sizeof(src));
  if (rc == KFM_OK) rc = KFM_BlushColorLayer(mgr, im, &copy, src, a, eyeA, level);
  if (rc == KFM_OK) {
    for (int32_t y = 0; y < copy.height; ++y) {
      uint8_t* row = copy.plane[0] + int64_t{y} * copy.pitch[0];
      for (int32_t x = 0, z = copy.width - 1; x < z; ++x, --z)
        for (int32_t k = 0; k < 3; ++k) std::swap(row[3 * x + k], row[3 * z + k]);
    }
    // Matches the pixel reversal above: in a picture 200 wide, an anchor at x = 30 moves to 169.
    for (KVX_Point& p : src) p.x = copy.width - 1 - p.x;
    rc = KFM_BlushColorLayer(mgr, im, &copy, src, b, eyeB, level);
  }
  KFM_FreeImage(mgr, &copy);
  return rc;
}

int32_t KFM_Blush(KFM_Engine* e, const KVX_Image* image) {
  if (!e || !image) return KFM_ERR_ARGUMENT;
  // Tested before the template, so a missing model is no error while the effect is off.
  if (std::all_of(e->blushLevel, e->blushLevel + KFM_MAX_LAYERS, [](int32_t l) { return l <= 0; }))
    return KFM_OK;
  KFM_ModelSlot t = e->blushModel;
  const uint32_t f = t.image.format;
  // A colour picture is one layer whatever its code's low bits say.
  const bool picture = f == KFM_FMT_BGR24;
  if (f != 0 && !picture && KFM_LowNibble(f) != e->blushCount) return KFM_ERR_LIST_COUNT;
  KFM_Image im;
  KFM_ImportImage(&im, image);
  // Called for the masks it leaves in the engine, which are read just below.
  int32_t rc = KFM_GetEyeMask(e, nullptr, nullptr);
  if (rc != KFM_OK) return rc;
  const KVX_Mask *ea = &e->eyeMaskA, *eb = &e->eyeMaskB;
  if (f == 0 || f == KFM_FMT_GREY1)
    return KFM_BlushSingle(e->mem, &im, e->cheekA, e->cheekB, ea, eb, &t,
                           static_cast<uint32_t>(e->blushColor[0]), e->blushLevel[0]);
  if (picture) return KFM_BlushColorModel(e->mem, &im, e->cheekA, e->cheekB, ea, eb, &t, e->blushLevel[0]);
  if (KFM_LowNibble(f) <= 1) {
    KFM_Image coloured{};
    rc = KFM_CreateImage(e->mem, &coloured, KFM_FMT_BGR24, t.image.width, t.image.height);
    uint32_t colours[KFM_MAX_LAYERS];
    for (int32_t i = 0; i < KFM_MAX_LAYERS; ++i) colours[i] = static_cast<uint32_t>(e->blushColor[i]);
    if (rc == KFM_OK) rc = KFM_BuildMultiColorLayer(&t.image, colours, &coloured);
    if (rc == KFM_OK) {
      // Only the local slot's image is replaced; its anchors still fit because the coloured
      // picture has the template's size. The pixels are owned by coloured and freed once, through
      // it.
      t.image = coloured;
      rc = KFM_BlushColorModel(e->mem, &im, e->cheekA, e->cheekB, ea, eb, &t, e->blushLevel[0]);
    }
    KFM_FreeImage(e->mem, &coloured);
    return rc;
  }
  return KFM_BlushMulti(e->mem, &im, e->cheekA, e->cheekB, ea, eb, &t, e->blushColor, e->blushLevel);
}
