// Lip tattoos.
#include "engine/makeup/LipTattoo.h"

#include <algorithm>
#include <cstring>

#include "engine/makeup/HiddenPoints.h"
#include "engine/makeup/MakeupMath.h"
#include "engine/makeup/MaskFilter.h"
#include "engine/makeup/PointWarp.h"

namespace {

constexpr int32_t kTattooAnchors = 6;
// The strength comes out as level times 2.048 in integers: level 50 gives 102 and level 100 gives
// 204. It is later multiplied by luma over 128 to form a weight out of 256.
constexpr int32_t kStrengthScale = 20480, kLevelDivisor = 10000;
constexpr int32_t kKeepLevel = 85;  // lip mask values from here on keep the layer whole
constexpr uint32_t kNeutralPixel = 0x808080u;

// The squared length is capped at UINT32_MAX before the 32-bit square root, so a very long
// distance saturates near 65535 instead of wrapping. The result is a whole number of pixels.
int32_t Dist(KVX_Point a, KVX_Point b) {
  const int64_t dx = a.x - b.x, dy = a.y - b.y;
  return static_cast<int32_t>(
      KFM_ISqrt(static_cast<uint32_t>(std::min<int64_t>(dx * dx + dy * dy, UINT32_MAX))));
}

// Moves a layer value towards neutral: b = 255 returns t exactly and b = 0 returns neutral. With t
// = 200, b = 128 and neutral 128 the result is 41856 / 255 = 164.
uint8_t Fade(int32_t t, int32_t b, int32_t neutral) {
  return static_cast<uint8_t>(((255 - b) * neutral + b * t) / 255);
}

// Turns a lip mask value into a fade weight without a jump, since 3 * 85 is already 255. A mask
// value of 40 gives 120, so soft lip edges still carry part of the pattern.
int32_t FadeWeight(int32_t m) {
  return m < 86 ? 3 * m : 255;
}

// A layer value equal to n gives back i unchanged, which is why neutral pixels leave no tint. For
// i = 100 and n = 128, t = 192 lightens to 179 and t = 64 darkens to 50. n must not be zero.
int32_t HardLight(int32_t t, int32_t i, int32_t n) {
  return t > n ? 255 - (255 - t) * (255 - i) / n : t * i / n;
}

// k is a weight out of 256 but may exceed it: luma 255 at strength 204 gives 406. The mix then
// runs past h, so the result is clamped to a byte range.
int32_t Mix(int32_t i, int32_t h, int32_t k, int32_t round) {
  const int64_t v = (int64_t{i} * (256 - k) + int64_t{h} * k + round) / 256;
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

}  // namespace

// Works on the layer in image coordinates, where the layer's first pixel sits at r.left, r.top.
// Pixels off the lips become exactly neutral and the rest are weighted by the lip mask. A mask
// without data turns the whole layer neutral.
void KFM_TattooFadeOutsideLips(const KFM_Image* im, const KVX_Mask* lip, KFM_Image* layer, const KVX_Rect& r,
                               int32_t n) {
  const int32_t ml = std::max(lip->left, 0), mt = std::max(lip->top, 0);
  const int32_t mr = std::min(lip->right, im->width), mb = std::min(lip->bottom, im->height);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = layer->plane[0] + int64_t{y - r.top} * layer->pitch[0];
    for (int32_t x = r.left; x < r.right; ++x) {
      uint8_t* t = row + 3 * int64_t{x - r.left};
      // The bounds are tested before the mask is read below, because the layer's rectangle may be
      // larger than the mask's.
      if (x < ml || x >= mr || y < mt || y >= mb || !lip->data) {
        t[0] = t[1] = t[2] = static_cast<uint8_t>(n);
        continue;
      }
      const int32_t b = FadeWeight(lip->data[int64_t{y - lip->top} * lip->pitch + (x - lip->left)]);
      for (int32_t k = 0; k < 3; ++k) t[k] = Fade(t[k], b, n);
    }
  }
}

// Floods from the seed through lip mask values under kKeepLevel and uses the filled mask d as a
// fade weight. The layer is changed only after the fill has succeeded, so an error leaves it as it
// came.
int32_t KFM_TattooFadeMouthOpening(MemMgr* mgr, const KFM_Image* im, const KVX_Mask* lip, KFM_Image* layer,
                                   const KVX_Rect& lr, KVX_Point seed, int32_t n) {
  KVX_Rect r;
  KFM_RectIntersect(&r, lr, KFM_MaskRect(*lip));
  // Nothing to fade where the layer misses the lips or the seed misses both.
  if (KFM_RectEmpty(r) || !lip->data) return KFM_OK;
  // The seed is handed to the fill as an offset from r, so it has to lie inside r to address the
  // three masks.
  if (seed.x < r.left || seed.y < r.top || seed.x >= r.right || seed.y >= r.bottom) return KFM_OK;
  // The masks start zeroed because the frees at the end run on all three, even when an early
  // allocation has failed and the later ones were not tried.
  KVX_Mask a{}, p{}, d{};
  int32_t rc = KFM_OK;
  if (KFM_MaskAlloc(mgr, &a, r) != KFM_OK || KFM_MaskAlloc(mgr, &p, r) != KFM_OK ||
      KFM_MaskAlloc(mgr, &d, r) != KFM_OK)
    rc = KFM_ERR_MEMORY;
  if (rc == KFM_OK) {
    KFM_MaskFill(&a, 0);
    // Pixels the fill does not write keep 255, which gives full weight and leaves their pattern
    // unchanged.
    KFM_MaskFill(&d, 255);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint8_t* row = layer->plane[0] + int64_t{y - lr.top} * layer->pitch[0];
      uint8_t* ar = a.data + int64_t{y - r.top} * a.pitch;
      for (int32_t x = r.left; x < r.right; ++x) {
        const uint8_t* t = row + 3 * int64_t{x - lr.left};
        // A channel within 2 of neutral still counts as plain: with n = 128, values 126 to 130 are
        // unmarked and 131 is marked. One channel beyond that is enough to mark the pixel.
        const bool marked = std::abs(t[0] - n) > 2 || std::abs(t[1] - n) > 2 || std::abs(t[2] - n) > 2;
        ar[x - r.left] = marked ? 255 : 0;
      }
    }
    // p, d and a share the rectangle r, so one seed offset serves the three buffers.
    KFM_MaskCopyIntersection(lip, &p);
    KFM_Buffer pb, db, ab;
    KFM_MaskToBuffer(&pb, &p);
    KFM_MaskToBuffer(&db, &d);
    KFM_MaskToBuffer(&ab, &a);
    KFM_FloodFill4(mgr, &pb, &db, &ab, seed.x - r.left, seed.y - r.top, KFM_OpLess, kKeepLevel,
                   KFM_OpIdentity, 0, &rc);
    if (rc == KFM_OK) {
      const KVX_Rect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, im->width),
                       std::min(r.bottom, im->height)};
      for (int32_t y = c.top; y < c.bottom; ++y) {
        uint8_t* row = layer->plane[0] + int64_t{y - lr.top} * layer->pitch[0];
        const uint8_t* dr = d.data + int64_t{y - r.top} * d.pitch;
        for (int32_t x = c.left; x < c.right; ++x) {
          uint8_t* t = row + 3 * int64_t{x - lr.left};
          const int32_t b = FadeWeight(dr[x - r.left]);
          for (int32_t k = 0; k < 3; ++k) t[k] = Fade(t[k], b, n);
        }
      }
    }
  }
  KFM_MaskFree(mgr, &a);
  KFM_MaskFree(mgr, &p);
  KFM_MaskFree(mgr, &d);
  return rc;
}

// Handles two pixels per step: four image bytes holding two lumas and one shared chroma pair,
// against six layer bytes. The pointers must start on a pair boundary, and a last odd column is
// not touched.
void KFM_TattooBlendYuyv(uint8_t* img, int32_t ip, const uint8_t* lay, int32_t lp, int32_t w, int32_t h,
                         int32_t n, int32_t s) {
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* g = img + int64_t{y} * ip;
    const uint8_t* t = lay + int64_t{y} * lp;
    for (int32_t x = 0; x + 1 < w; x += 2, g += 4, t += 6) {
      // Both results are worked out before anything is written, since the second pixel still needs
      // the old shared chroma in g[1] and g[3].
      uint32_t out[2];
      for (int32_t i = 0; i < 2; ++i) {
        const int32_t yy = g[2 * i];
        const uint32_t rgb = KFM_YuvToRgb(static_cast<uint32_t>(yy << 16 | g[1] << 8 | g[3]));
        // The pattern follows the light on the lips: luma 100 at strength 204 gives weight 159 of
        // 256, and luma 0 gives none.
        const int32_t k = yy * s / 128;
        const int32_t ir = (rgb >> 16) & 0xFF, ig = (rgb >> 8) & 0xFF, ib = rgb & 0xFF;
        const uint8_t* tp = t + 3 * i;
        const int32_t b = Mix(ib, HardLight(tp[0], ib, n), k, 0);
        const int32_t gg = Mix(ig, HardLight(tp[1], ig, n), k, 0);
        const int32_t r = Mix(ir, HardLight(tp[2], ir, n), k, 0);
        out[i] = KFM_RgbToYuv(static_cast<uint32_t>(r << 16 | gg << 8 | b));
      }
      g[0] = static_cast<uint8_t>(out[0] >> 16);
      g[2] = static_cast<uint8_t>(out[1] >> 16);
      // One chroma pair has to serve both pixels, so their new values are averaged, rounding down:
      // 121 and 124 store 122.
      g[1] = static_cast<uint8_t>((((out[0] >> 8) & 0xFF) + ((out[1] >> 8) & 0xFF)) >> 1);
      g[3] = static_cast<uint8_t>(((out[0] & 0xFF) + (out[1] & 0xFF)) >> 1);
    }
  }
}

// Cuts the layer to the image and picks the blend path by format. An image whose colour space is
// not YUV is returned unchanged.
void KFM_TattooBlend(KFM_Image* im, const KFM_Image* layer, const KVX_Rect& lr, int32_t n, int32_t s) {
  if ((im->format & KFM_FMT_SPACE_MASK) != KFM_SPACE_YUV) return;
  // The edges are drawn inwards to even numbers so that pixels sharing chroma are blended
  // together: left 5 becomes 6 and right 11 becomes 10.
  const KVX_Rect r{(std::max(lr.left, 0) + 1) & ~1, (std::max(lr.top, 0) + 1) & ~1,
                   std::min(lr.right, im->width) & ~1, std::min(lr.bottom, im->height) & ~1};
  if (KFM_RectEmpty(r)) return;
  // Skips the rows and pixels of the layer that the cut removed, so that l0 lies over the top left
  // of r.
  const uint8_t* l0 =
      layer->plane[0] + int64_t{r.top - lr.top} * layer->pitch[0] + 3 * int64_t{r.left - lr.left};
  if (im->format == KFM_FMT_YUYV) {
    KFM_TattooBlendYuyv(im->plane[0] + int64_t{r.top} * im->pitch[0] + 2 * int64_t{r.left}, im->pitch[0], l0,
                        layer->pitch[0], r.right - r.left, r.bottom - r.top, n, s);
    return;
  }
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint32_t px = KFM_GetPixel(im, x, y);
      const uint32_t rgb = KFM_YuvToRgb(px);
      const int32_t ir = (rgb >> 16) & 0xFF, ig = (rgb >> 8) & 0xFF, ib = rgb & 0xFF;
      const uint8_t* t = l0 + int64_t{y - r.top} * layer->pitch[0] + 3 * int64_t{x - r.left};
      const int32_t k = static_cast<int32_t>((px >> 16) & 0xFF) * s / 128;
      // The 128 rounds to nearest, whereas the YUYV path passes 0 and rounds down, so the two
      // paths can differ by one level.
      const int32_t b = Mix(ib, HardLight(t[0], ib, n), k, 128);
      const int32_t g = Mix(ig, HardLight(t[1], ig, n), k, 128);
      const int32_t rr = Mix(ir, HardLight(t[2], ir, n), k, 128);
      // Blue goes in the top byte here, the order that goes with KFM_BgrToYuv.
      KFM_SetPixel(im, x, y, KFM_BgrToYuv(static_cast<uint32_t>(b << 16 | g << 8 | rr)));
    }
}

// Checks the model, warps a copy of it onto the face, fades the layer and blends it. The blend is
// the one step that writes to the image and it comes last, which is how an error leaves the photo
// unchanged.
int32_t KFM_ApplyLipTattoo(MemMgr* mgr, KFM_Image* im, const KFM_LipAnchorSet* anchors,
                           const KFM_ModelSlot* model, const KVX_Mask* lip, int32_t level) {
  const int32_t s = level * kStrengthScale / kLevelDivisor;
  if (s <= 0) return KFM_OK;
  if (!model || model->image.format == 0 || !model->image.plane[0]) return KFM_ERR_NO_MODEL;
  // Must hold before the six points are copied into m below.
  if (model->pointCount != kTattooAnchors || !model->points) return KFM_ERR_POINTS;
  if (model->image.format != KFM_FMT_BGR24 || model->image.pitch[0] < 3 * model->image.width)
    return KFM_ERR_TEMPLATE_FORMAT;
  KFM_Image work{}, layer{};
  int32_t rc = KFM_CreateImage(mgr, &work, KFM_FMT_BGR24, model->image.width, model->image.height);
  if (rc != KFM_OK) return rc;
  KFM_CopyPlane(work.plane[0], work.pitch[0], model->image.plane[0], model->image.pitch[0], 3 * work.width,
                static_cast<uint32_t>(work.height));
  KVX_Point m[kTattooAnchors];
  // The anchors are copied because the thickness fit below moves some of them, and the model's own
  // points must stay as they are for the next face.
  std::memcpy(m, model->points, sizeof(m));
  const KVX_Point* a = anchors->p;
  const int32_t w1 = work.width - 1, h1 = work.height - 1;
  // Four neutral corners mean a pattern drawn on plain grey. Such a pattern skips the thickness
  // fit and has its mouth opening faded; other models take the fit and skip that fade.
  const bool neutral =
      KFM_GetPixel(&work, 0, 0) == kNeutralPixel && KFM_GetPixel(&work, w1, 0) == kNeutralPixel &&
      KFM_GetPixel(&work, 0, h1) == kNeutralPixel && KFM_GetPixel(&work, w1, h1) == kNeutralPixel;
  if (!neutral) {
    // Fit the model's lip thickness ratio to the face's; coinciding anchors leave the model as it is.
    const int64_t w = Dist(m[1], m[4]), e = Dist(m[3], m[5]), j = Dist(a[1], a[4]), k = Dist(a[3], a[5]);
    // Compares the ratios j / k and w / e by cross products, which needs no division. Whichever
    // model distance is too long for the face's ratio is shortened, and the other stays.
    if (j * e < k * w && k != 0 && w != 0) {
      // Pulls anchor 1 towards anchor 4 until their distance is j * e / k. With w = e = 40, j = 20
      // and k = 40 the distance drops from 40 to 20.
      m[1].x = static_cast<int32_t>(m[4].x - ((m[4].x - m[1].x) * j * e / k) / w);
      m[1].y = static_cast<int32_t>(m[4].y - ((m[4].y - m[1].y) * j * e / k) / w);
    } else if (j != 0 && e != 0) {
      // The opposite case pulls anchor 3 towards anchor 5 to a distance of k * w / j. Equal ratios
      // also come here and leave the anchor where it is.
      m[3].x = static_cast<int32_t>(m[5].x + ((m[3].x - m[5].x) * k * w / j) / e);
      m[3].y = static_cast<int32_t>(m[5].y + ((m[3].y - m[5].y) * k * w / j) / e);
    }
  }
  KVX_Point origin{};
  rc = KFM_PointWarp(mgr, &work, &layer, &origin, m, a, kTattooAnchors, KFM_TATTOO_NEUTRAL,
                     KFM_PWARP_MLS_AFFINE);
  if (rc == KFM_OK && layer.plane[0]) {
    const KVX_Rect r{origin.x, origin.y, origin.x + layer.width, origin.y + layer.height};
    if (neutral) {
      // Midway between the two inner lip anchors, which is where an open mouth shows.
      const KVX_Point seed{(a[4].x + a[5].x) / 2, (a[4].y + a[5].y) / 2};
      rc = KFM_TattooFadeMouthOpening(mgr, im, lip, &layer, r, seed, KFM_TATTOO_NEUTRAL);
    }
    // The pattern never shows off the lips: a pattern of separate strokes on neutral grey is not
    // reached by the mouth-opening fill, and would otherwise lie on the teeth of an open mouth.
    if (rc == KFM_OK) KFM_TattooFadeOutsideLips(im, lip, &layer, r, KFM_TATTOO_NEUTRAL);
    if (rc == KFM_OK) KFM_TattooBlend(im, &layer, r, KFM_TATTOO_NEUTRAL, s);
  }
  KFM_FreeImage(mgr, &work);
  KFM_FreeImage(mgr, &layer);
  return rc;
}

int32_t KFM_LipTattoos(KFM_Engine* e, const KVX_Image* image) {
  if (!e || !image) return KFM_ERR_ARGUMENT;
  if (e->lipForm == KFM_LIP_NONE) return KFM_ERR_NO_GEOMETRY;
  // A level below 1 returns before any mask is built, so a switched-off tattoo costs nothing and
  // cannot fail on a missing model.
  if (e->tattooLevel < 1) return KFM_OK;
  KFM_Image im;
  KFM_ImportImage(&im, image);
  // A slot without an image format is passed on empty, and KFM_ApplyLipTattoo answers it with
  // KFM_ERR_NO_MODEL.
  KFM_ModelSlot model = e->tattooModel.image.format ? e->tattooModel : KFM_ModelSlot{};
  // Has to come first, because the steps below read the engine's lip mask and lip curves.
  int32_t rc = KFM_GetLipMask(e, nullptr);
  if (rc != KFM_OK) return rc;
  KFM_LipAnchorSet a;
  rc = KFM_LipAnchors(e->lipPoints, e->lipAnchors, e->lipForm, &e->lipOuter, &e->lipInner, &a);
  if (rc != KFM_OK) return rc;
  // Lips the photo shows covered are left bare.
  KVX_Mask shown{};
  const KVX_Mask* laid = &e->lipMask;
  rc = KFM_ShownLipMask(e, &e->lipMask, &shown, &laid);
  if (rc != KFM_OK) return rc;
  rc = KFM_ApplyLipTattoo(e->mem, &im, &a, &model, laid, e->tattooLevel);
  // Freed only after the blend, since laid may point at this mask.
  KFM_MaskFree(e->mem, &shown);
  return rc;
}
