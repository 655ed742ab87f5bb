/*
 * Lifts detail around both eyes of outlined faces, in place in the destination picture, guided by
 * masks computed from the source. KEB_Eye_Brightening derives two eye centres, BrightenFace cuts a
 * box around each and obtains the masks, and EnhanceEye boosts each box in a pyramid and rebuilds
 * it from coarse to fine. The eye pixels are read from the destination as well as written there,
 * so it must already hold the picture. The work scale s sets the mask resolution, the strengths,
 * the finest level boosted and the smoothing.
 */
#include "engine/skin/EyeBrighten.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/MemMgr.h"
#include "engine/skin/EyeMask.h"
#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"
#include "engine/skin/pyramid/EdgeSmooth.h"
#include "engine/skin/pyramid/Pyramid.h"

// Entries beyond the written ones are zero, so after a very large step the running average simply
// takes over the new sample.
const uint8_t KEB_EdgeWeightSoft[256] = {
    255, 253, 251, 249, 247, 245, 243, 241, 239, 237, 235, 233, 232, 230, 228, 226, 224, 222, 220, 218, 217,
    215, 213, 211, 209, 207, 206, 204, 202, 200, 199, 197, 195, 193, 192, 190, 188, 186, 185, 183, 181, 180,
    178, 176, 175, 173, 171, 170, 168, 166, 165, 163, 162, 160, 158, 157, 155, 154, 152, 151, 149, 148, 146,
    145, 143, 142, 140, 139, 137, 136, 134, 133, 131, 130, 128, 127, 126, 124, 123, 121, 120, 119, 117, 116,
    115, 113, 112, 111, 109, 108, 107, 105, 104, 103, 102, 100, 99,  98,  97,  95,  94,  93,  92,  91,  89,
    88,  87,  86,  85,  84,  82,  81,  80,  79,  78,  77,  76,  75,  74,  73,  71,  70,  69,  68,  67,  66,
    65,  64,  63,  62,  61,  60,  59,  58,  57,  56,  56,  55,  54,  53,  52,  51,  50,  49,  48,  47,  47,
    46,  45,  44,  43,  42,  42,  41,  40,  39,  38,  38,  37,  36,  35,  35,  34,  33,  32,  32,  31,  30,
    30,  29,  28,  28,  27,  26,  26,  25,  24,  24,  23,  23,  22,  21,  21,  20,  20,  19,  19,  18,  18,
    17,  17,  16,  16,  15,  15,  14,  14,  13,  13,  12,  12,  11,  11,  11,  10,  10,  9,   9,   9,   8,
    8,   8,   7,   7,   7,   6,   6,   6,   5,   5,   5,   5,   4,   4,   4,   4,   3,   3,   3,   3,   2,
    2,   2,   2,   2,   2,   1,   1,   1,   1,   1,   1,   1,   1};

// Falls faster than the soft table: a difference of 10 keeps 201 of 255 here against 235 there, so
// the average lets go of the old level sooner at edges.
const uint8_t KEB_EdgeWeightSharp[256] = {
    255, 249, 243, 238, 232, 226, 221, 216, 211, 206, 201, 196, 191, 186, 182, 177, 173, 169, 164, 160, 156,
    152, 148, 145, 141, 137, 134, 130, 127, 124, 120, 117, 114, 111, 108, 105, 102, 100, 97,  94,  92,  89,
    87,  84,  82,  80,  77,  75,  73,  71,  69,  67,  65,  63,  61,  59,  58,  56,  54,  53,  51,  49,  48,
    46,  45,  44,  42,  41,  40,  38,  37,  36,  35,  34,  33,  32,  31,  29,  29,  28,  27,  26,  25,  24,
    23,  22,  22,  21,  20,  19,  19,  18,  17,  17,  16,  16,  15,  14,  14,  13,  13,  12,  12,  11,  11,
    11,  10,  10,  9,   9,   9,   8,   8,   8,   7,   7,   7,   6,   6,   6,   6,   5,   5,   5,   5,   4,
    4,   4,   4,   4,   4,   3,   3,   3,   3,   3,   3,   3,   2,   2,   2,   2,   2,   2,   2,   2,   2,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1};

namespace {

enum : int32_t {
  kLevels = 3,
  kGaussMargin = 16,
  kBandMargin = 8,
  kMapMargin = 4,
  kWorkPixels = 65536,
};

struct Params {
  int32_t strength[kLevels];
  uint32_t flags;  // byte j: smoothing flags of level j
};

// Strengths of levels 1 and 2 are rounded percentages of v: v = 50 gives 12 and 8, and s = 2
// lowers the second to 7. Level 0 has a fixed 4, and its flag byte stays zero, so it is not
// smoothed.
Params LevelSettings(int32_t v, int32_t s) {
  Params p{{4, (24 * v + 50) / 100, (16 * v + 50) / 100}, 0};
  if (s == 2) p.strength[2] = (14 * v + 50) / 100, p.flags = 0x001300;
  if (s >= 4) p.flags = 0x131300;
  return p;
}

// Doubles s until the reduced face holds at most 65536 samples: 1000 x 800 is still 500 x 400 at 2
// and fits with 250 x 200 at 4. The result is 1 or a power of two, which the shifts by level in
// EnhanceEye rely on.
int32_t WorkScale(const KFS_Rect& r) {
  const int64_t w = r.right - r.left, h = r.bottom - r.top;
  if (w * h <= kWorkPixels) return 1;
  int32_t s = 2;
  while ((w / s) * (h / s) > kWorkPixels && s < (1 << 20)) s *= 2;
  return s;
}

// Weight map of level j: the mask copied with a margin of 4, mirrored around, times 4 / 256.
int32_t BuildWeightMap(MemMgr* mgr, const KFS_Plane& level, const KFS_SkinMask& m, int32_t c,
                       KFS_SmoothWeights* k) {
  const int32_t lw = level.width - level.marginLeft - level.marginRight;
  const int32_t lh = level.height - level.marginTop - level.marginBottom;
  const int32_t mm = std::max(1, lw / c), nn = std::max(1, lh / c);
  k->width = mm + 2 * kMapMargin, k->height = nn + 2 * kMapMargin, k->pitch = Align4(k->width);
  k->left = k->top = k->right = k->bottom = kMapMargin;
  k->scaleX = k->scaleY = c;
  k->pixels = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(k->pitch * k->height)));
  if (!k->pixels) return KFS_ERR_MEMORY;
  std::memset(k->pixels, 0, static_cast<size_t>(k->pitch) * k->height);
  // The copy may run up to 4 samples into the right and bottom margins when the mask is large
  // enough; real mask values are then used there, and mirroring fills what remains.
  const int32_t x1 = std::min(kMapMargin + mm, m.width), y1 = std::min(kMapMargin + nn, m.height);
  for (int32_t y = 0; y < y1; ++y)
    std::memcpy(k->pixels + static_cast<int64_t>(y + kMapMargin) * k->pitch + kMapMargin, KFS_MaskRow(&m, y),
                static_cast<size_t>(x1));
  const KFS_Margins rect{kMapMargin, kMapMargin, kMapMargin + x1, kMapMargin + y1};
  KFS_MirrorBorder(k->pixels, k->width, k->height, k->pitch, KFS_PLANE_U8, &rect);
  // Leaves weights from 0 to 3: a mask value of 63 becomes 0, 64 becomes 1, 128 becomes 2 and 255
  // becomes 3.
  for (int32_t i = 0; i < k->pitch * k->height; ++i)
    k->pixels[i] = static_cast<uint8_t>(std::min(255, (4 * k->pixels[i]) >> 8));
  return 0;
}

int32_t EnhanceEye(MemMgr* mgr, const KFS_Image& eye, const KFS_SkinMask& m, int32_t v, int32_t s) {
  if (!m.pixels) return 0;
  const Params p = LevelSettings(v, s);
  // The mask size was rounded down when dividing by s, so the window can be smaller than the box:
  // 100 columns at s = 8 give 12 mask samples and a window of 96.
  const int32_t ww = std::min(s * m.width, eye.width), wh = std::min(s * m.height, eye.height);
  KFS_PyramidSet set{};
  KFS_Margins gm, bm;
  const KFS_Size win{ww, wh};
  KFS_SmoothWeights maps[kLevels] = {};
  int32_t rc = KFS_PyramidSetCreate(mgr, &set, eye.format, eye.width, eye.height, &win,
                                    KFS_MarginsSet(&gm, kGaussMargin), KFS_MarginsSet(&bm, kBandMargin),
                                    kLevels, 0, 1);
  if (rc == 0) {
    set.planeCount = 1;
    KFS_PyramidSetPlaceWindow(&set, 0, 0, ww, wh, ww, wh);
    KFS_PyramidSetTransfer(&set, &eye, 1);
    KFS_Pyramid& py = set.pyramids[0];
    rc = KFS_PyramidDecompose(mgr, &py);
    // With a reduced mask the finest band is left alone and boosting starts at level 1. The last
    // level has no band, so its Gaussian plane is boosted instead, as unsigned samples.
    for (int32_t j = s == 1 ? 0 : 1; j < kLevels && rc == 0; ++j) {
      KFS_Plane& lv = j < kLevels - 1 ? py.band[j] : py.gauss[j];
      uint8_t* data = lv.data + static_cast<int64_t>(lv.marginTop) * lv.pitch + lv.marginLeft;
      const int32_t w = lv.width - lv.marginLeft - lv.marginRight,
                    h = lv.height - lv.marginTop - lv.marginBottom;
      if (w > 0 && h > 0) {
        if (j < kLevels - 1)
          KEB_DetailBoostSigned(data, lv.pitch, w, h, p.strength[j], m.pixels, m.pitch, m.width, m.height);
        else
          KEB_DetailBoostUnsigned(data, lv.pitch, w, h, p.strength[j], m.pixels, m.pitch, m.width, m.height);
      }
      // The shift converts the mask's scale to that of level j, each level being half the size of
      // the one before: at s = 4, level 1 has two samples per mask sample and level 2 has one.
      if ((p.flags >> (8 * j)) & 0xFF)
        rc = BuildWeightMap(mgr, py.gauss[j], m, std::max(1, s >> j), &maps[j]);
    }
    KFS_SkinContext smooth{};
    smooth.mgr = mgr;
    // Order matters here: level j needs gauss[j + 1] finished, both for adding its band and as the
    // coarse input of the smoothing.
    for (int32_t j = kLevels - 1; j >= 0 && rc == 0; --j) {
      if (j < kLevels - 1) rc = KFS_PyramidExpandAdd(mgr, &py.gauss[j], &py.band[j], &py.gauss[j + 1]);
      const int32_t flags = static_cast<int32_t>((p.flags >> (8 * j)) & 0xFF);
      if (rc || !flags || !maps[j].pixels) continue;
      KFS_SmoothParams sp{};
      sp.keep = 0, sp.planeKind = 0, sp.level = j, sp.flags = flags;
      sp.coarse = j < kLevels - 1 ? &py.gauss[j + 1] : nullptr;
      rc = KFS_EdgeSmooth(&smooth, &py.gauss[j], &maps[j], &sp, &py.gauss[j]);
    }
    if (rc == 0) KFS_PyramidSetTransfer(&set, &eye, 0);
  }
  for (auto& k : maps) MemFree(mgr, k.pixels);
  KFS_PyramidSetFree(mgr, &set);
  return rc;
}

int32_t RoundUp4(int32_t v) {
  return (v + 3) & ~3;
}

int32_t BrightenFace(MemMgr* mgr, const KFS_Image& src, const KFS_Image& dst, KFS_Rect r, int32_t orientation,
                     const KVX_Point* centres, int32_t v) {
  // Face rectangles reaching past the image are cut to it.
  KFS_RectClip(&r, 0, 0, dst.width, dst.height);
  const int32_t s = WorkScale(r);
  r = {RoundUp4(r.left), RoundUp4(r.top), r.right & ~3, r.bottom & ~3};
  if (r.right <= r.left || r.bottom <= r.top ||
      static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top) < KEB_MIN_FACE)
    return 0;
  const int32_t W = r.right - r.left, H = r.bottom - r.top;
  const bool wide = orientation == 1 || orientation == 4;
  // Half sizes of an eye box. With the eyes side by side it takes a sixth of the width and a tenth
  // of the height, so a 300 x 400 face gives 50 and 40.
  const int32_t hx = wide ? (W + 3) / 6 : (W + 5) / 10, hy = wide ? (H + 5) / 10 : (H + 4) / 8;
  KFS_Rect boxes[2];
  for (int32_t e = 0; e < 2; ++e) {
    const int32_t cx = centres[e].x, cy = centres[e].y;
    if (cx < r.left || cx > r.right || cy < r.top || cy > r.bottom) return KEB_ERR_CENTRE;
    KFS_Rect& b = boxes[e];
    // The left edge rounds up and the width rounds down to multiples of 4, so the box never grows
    // past the face or the half sizes: cx = 101 and hx = 50 give 52 to 148.
    b.left = (std::max(cx - hx, r.left) + 3) & ~3;
    b.right = b.left + ((std::min(cx + hx, r.right) - b.left) & ~3);
    b.top = (std::max(cy - hy, r.top) + 3) & ~3;
    b.bottom = b.top + ((std::min(cy + hy, r.bottom) - b.top) & ~3);
  }
  KFS_SkinMask masks[2] = {};
  int32_t rc = KEB_BuildEyeMasks(mgr, &src, r, s, boxes[0], boxes[1], &masks[0], &masks[1]);
  for (int32_t e = 0; e < 2 && rc == 0; ++e) {
    const KFS_Rect& b = boxes[e];
    if (b.right - b.left < 8 || b.bottom - b.top < 8 || !masks[e].pixels) continue;
    KFS_Image eye = dst;
    rc = KFS_ImageOffset(&eye, b.left, b.top);
    eye.width = b.right - b.left, eye.height = b.bottom - b.top;
    if (rc == 0) rc = EnhanceEye(mgr, eye, masks[e], v, std::min(s, 32));
  }
  KFS_FreeBuffer(mgr, &masks[0].pixels);
  KFS_FreeBuffer(mgr, &masks[1].pixels);
  return rc;
}

}  // namespace

// Two recursive passes per row, from the right into r and from the left in l, are averaged, and
// the sample's excess over that mean is scaled by mask and strength. Empty sizes, and windows
// wider than the 4096-entry row buffers, leave the data unchanged.
void KEB_DetailBoostUnsigned(uint8_t* data, int32_t pitch, int32_t w, int32_t h, int32_t b,
                             const uint8_t* mask, int32_t maskPitch, int32_t mw, int32_t mh) {
  if (w <= 0 || h <= 0 || mw <= 0 || mh <= 0) return;
  const int32_t sx = (mw << 16) / w, sy = (mh << 16) / h;
  const uint8_t* t = KEB_EdgeWeightSoft;
  int32_t q[4096], r[4096];
  if (w > 4096) return;
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* row = data + static_cast<int64_t>(i) * pitch;
    const uint8_t* mr = mask + static_cast<int64_t>(std::min(mh - 1, (i * sy) >> 16)) * maskPitch;
    for (int32_t j = 0; j < w; ++j) q[j] = row[j];
    int32_t g = q[w - 1];
    for (int32_t j = w - 1; j >= 0; --j) {
      const int32_t c = t[std::abs(g - q[j])];
      g = (g * c + (255 - c) * q[j] + 128) >> 8;
      r[j] = std::clamp(g, 0, 255);
    }
    int32_t l = q[0];
    for (int32_t j = 0; j < w; ++j) {
      const int32_t m = q[j], o = mr[std::min(mw - 1, (j * sx) >> 16)];
      // Columns outside the mask leave l as it was, so the left average resumes from the last
      // covered column; the signed variant keeps updating it.
      if (o == 0) continue;
      const int32_t c = t[std::abs(l - m)];
      l = (l * c + (255 - c) * m + 128) >> 8;
      const int32_t u = m - ((l + r[j]) >> 1);
      if (u < -2) continue;
      // Strength 8 under a full mask adds roughly the excess itself: m = 100, u = 10, b = 8, o =
      // 255 gives (25600 + 2550) >> 8 = 109. Samples more than 2 below the average were skipped
      // above.
      row[j] = static_cast<uint8_t>(std::clamp((m * 256 + ((o * u * b + 4) >> 3)) >> 8, 0, 255));
    }
  }
}

// The same scheme for a band level, whose bytes hold signed differences. They are read through
// int8_t and clamped to -128..127; read as unsigned, a small negative detail would look like a
// large positive one.
void KEB_DetailBoostSigned(uint8_t* data, int32_t pitch, int32_t w, int32_t h, int32_t b, const uint8_t* mask,
                           int32_t maskPitch, int32_t mw, int32_t mh) {
  if (w <= 0 || h <= 0 || mw <= 0 || mh <= 0) return;
  const int32_t sx = (mw << 16) / w, sy = (mh << 16) / h;
  const uint8_t* t = w / mw > 1 ? KEB_EdgeWeightSharp : KEB_EdgeWeightSoft;
  int32_t q[4096], r[4096];
  if (w > 4096) return;
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* row = data + static_cast<int64_t>(i) * pitch;
    const uint8_t* mr = mask + static_cast<int64_t>(std::min(mh - 1, (i * sy) >> 16)) * maskPitch;
    for (int32_t j = 0; j < w; ++j) q[j] = static_cast<int8_t>(row[j]);
    int32_t g = q[w - 1];
    for (int32_t j = w - 1; j >= 0; --j) {
      const int32_t c = t[std::min(255, std::abs(g - q[j]))];
      g = (g * c + (255 - c) * q[j] + 128) >> 8;
      r[j] = std::clamp(g, -128, 127);
    }
    int32_t l = q[0];
    for (int32_t j = 0; j < w; ++j) {
      const int32_t m = q[j], o = mr[std::min(mw - 1, (j * sx) >> 16)];
      const int32_t c = t[std::min(255, std::abs(l - m))];
      l = (l * c + (255 - c) * m + 128) >> 8;
      if (o == 0) continue;
      const int32_t u = m - ((l + r[j]) >> 1);
      if (u < 1) continue;
      row[j] = static_cast<uint8_t>(
          static_cast<int8_t>(std::clamp((m * 256 + ((o * u * b + 4) >> 3)) >> 8, -128, 127)));
    }
  }
}

int32_t KEB_SetLevel(KFS_SkinContext* c, int32_t level) {
  if (!c) return KFS_ERR_ARGUMENT;
  c->eyeBrightLevel = level;
  return 0;
}

int32_t KEB_Eye_Brightening(KFS_SkinContext* c, const KFS_Image* source, KFS_Image* destination) {
  if (!c || !destination || !source) return KFS_ERR_ARGUMENT;
  KFS_Image src, dst;
  KFS_ImageToLayout(&src, source);
  KFS_ImageToLayout(&dst, destination);
  if (src.width != dst.width || src.height != dst.height) return KFS_ERR_SIZE;
  if (src.format != dst.format) return KFS_ERR_LAYOUT;
  // Tested after size and format, so mismatched images are an error even when brightening is
  // switched off.
  if (c->eyeBrightLevel <= 0) return 0;
  int32_t rc = KFS_ImageResolvePlanes(&src);
  if (rc == 0) rc = KFS_ImageResolvePlanes(&dst);
  if (rc) return rc;
  for (int32_t i = 0; i < c->faceCount && rc == 0; ++i) {
    if (!c->outlines || !c->outlines[i].points) continue;
    const KVX_OutlineRef& o = c->outlines[i];
    const KVX_Point* p = o.points;
    KVX_Point e[2];
    if (o.count == 95) {
      e[0] = {(p[39].x + p[42].x + p[45].x + p[48].x + 2) / 4,
              (p[39].y + p[42].y + p[45].y + p[48].y + 2) / 4};
      e[1] = {(p[51].x + p[54].x + p[57].x + p[60].x + 2) / 4,
              (p[51].y + p[54].y + p[57].y + p[60].y + 2) / 4};
    } else if (o.count == 16) {
      e[0] = {(p[0].x + p[3].x + 1) / 2, (p[0].y + p[3].y + 1) / 2};
      e[1] = {(p[4].x + p[7].x + 1) / 2, (p[4].y + p[7].y + 1) / 2};
    } else {
      continue;
    }
    const int32_t dx = e[1].x - e[0].x, dy = e[1].y - e[0].y;
    // Direction from the first eye to the second: 1 right, 2 up, 3 down, 4 left or no distance at
    // all. Centres (100, 200) and (160, 190) give dx = 60, dy = -10 and so 1.
    const int32_t orientation = (dx > 0 && std::abs(dy) <= std::abs(dx))  ? 1
                                : (dy < 0 && std::abs(dy) > std::abs(dx)) ? 2
                                : (dy > 0 && std::abs(dy) > std::abs(dx)) ? 3
                                                                          : 4;
    rc = BrightenFace(c->mgr, src, dst, c->rects[i], orientation, e, c->eyeBrightLevel);
  }
  // A face without skin-coloured seeds makes KEB_BuildEyeMasks return KFS_ERR_NOTHING, which the
  // caller gets to see as success.
  return (rc == KFS_ERR_NOTHING || rc == KEB_ERR_NO_EYES) ? 0 : rc;
}
