/*
 * Lifts luma and shifts chroma of the teeth, face by face. KTW_Teeth_Whitening drives it: the
 * mouth line gives a roll code, PrepareFace builds a teeth mask from a reduced YUV24 copy of the
 * source, and WhitenFace applies that mask to the destination. Both steps cut the face with
 * FaceView, so mask and pixels line up only because source and destination must share size and
 * layout. The destination is edited in place and is not filled from the source here, so it must
 * already hold the picture.
 */
#include "engine/skin/TeethWhiten.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"
#include "engine/skin/SkinMaskDetect.h"
#include "engine/skin/SkinSpan.h"
#include "engine/skin/TeethMask.h"

namespace {

constexpr float kPi = 3.1415927f;

// Cosines of 0 to 89.75 degrees in quarter-degree steps, scaled by 1024 and floored: entry 0 is
// 1024, entry 359 is 4. The values never rise with the index, which the binary search relies on.
struct CosTable {
  uint16_t c[360];
};
const CosTable& Cosines() {
  static const CosTable t = [] {
    CosTable r{};
    for (int32_t i = 0; i < 360; ++i)
      r.c[i] = static_cast<uint16_t>(std::floor(1024.0 * std::cos(i / 4.0 * M_PI / 180.0)));
    return r;
  }();
  return t;
}

// The face rectangle cut to the image.
KFS_Rect ClipFace(const KFS_Rect& f, int32_t w, int32_t h) {
  KFS_Rect r = f;
  KFS_RectClip(&r, 0, 0, w, h);
  return r;
}

// Offsets a local copy of the image to the aligned face corner; false when nothing of the face is left.
bool FaceView(const KFS_Image* image, const KFS_Rect& face, KFS_Image* view, int32_t* x0, int32_t* y0,
              int32_t* rc) {
  *view = *image;
  *rc = KFS_ImageResolvePlanes(view);
  if (*rc) return false;
  const KFS_Rect r = ClipFace(face, image->width, image->height);
  *x0 = KFS_AlignColumn(view->format, r.left);
  *y0 = r.top & ~1;
  // Left goes up to the layout's pixel group, top, right and bottom go down to even, so the view
  // holds whole chroma pairs. A face left empty returns false with *rc still 0, which callers pass
  // on as success.
  const int32_t w = (r.right & ~1) - *x0, h = (r.bottom & ~1) - *y0;
  if (w <= 0 || h <= 0) return false;
  *rc = KFS_ImageOffset(view, *x0, *y0);
  if (*rc) return false;
  view->width = w, view->height = h;
  return true;
}

// Builds the teeth mask of one face. The caller frees teeth, also after an error; if it comes in
// without pixels, it stays so when the face is too small or leaves the mask, and whitening is then
// skipped.
int32_t PrepareFace(MemMgr* mgr, const KFS_Image* source, const KFS_Rect& face, int32_t roll,
                    const KFS_SkinMask& faceMask, const KVX_Point* mouth, int32_t count,
                    KFS_SkinMask* teeth) {
  const int32_t l = source->width / faceMask.width;
  if (l <= 0) return 0;
  KFS_Image view;
  int32_t x0, y0, rc;
  if (!FaceView(source, face, &view, &x0, &y0, &rc)) return rc;
  // A borrowed window into the face mask that must not be freed: only the header is copied, and
  // its first pixel moves to the face corner. With l = 4 and x0 = 40 it starts at mask column 10.
  KFS_SkinMask skin = faceMask;
  const int32_t w = view.width / l, h = view.height / l;
  if (w <= 0 || h <= 0 || x0 / l + w > faceMask.width || y0 / l + h > faceMask.height) return 0;
  skin.pixels = KFS_MaskRow(&faceMask, y0 / l) + x0 / l;
  skin.width = w, skin.height = h, skin.rect = KFS_Rect{0, 0, w, h};
  KVX_Point pts[4];
  for (int32_t i = 0; i < count; ++i) pts[i] = KVX_Point{(mouth[i].x - x0) / l, (mouth[i].y - y0) / l};
  if (!teeth->pixels && KFS_MaskAlloc(mgr, teeth, w, h) != 0) return KFS_ERR_MEMORY;
  KFS_Image work{};
  rc = KFS_ImageAlloc(mgr, &work, KFS_LAYOUT_YUV24, w, h);
  if (rc) return rc;
  KFS_ImageSubsample(&view, &work, l, l);
  rc = KTW_DetectTeeth(mgr, &work, &skin, roll, pts, count, teeth);
  KFS_ImageFree(mgr, &work);
  return rc;
}

int32_t WhitenFace(const KFS_Image* destination, const KFS_Rect& face, const KFS_SkinMask* teeth,
                   int32_t level) {
  KFS_Image view;
  int32_t x0, y0, rc;
  if (!FaceView(destination, face, &view, &x0, &y0, &rc)) return rc;
  return KTW_WhitenDispatch(&view, teeth, level);
}

// Bilinear teeth-mask value at face pixel (x, y), 16.16 steps.
int32_t MaskValue(const KFS_SkinMask* t, uint32_t fx, uint32_t fy, int32_t x, int32_t y) {
  const uint32_t X = static_cast<uint32_t>(x) * fx, Y = static_cast<uint32_t>(y) * fy;
  const int32_t mx = static_cast<int32_t>(X >> 16), my = static_cast<int32_t>(Y >> 16);
  if (mx >= t->width || my >= t->height) return 0;
  const uint8_t* r0 = KFS_MaskRow(t, my);
  const uint32_t m00 = r0[mx];
  // A zero upper left sample ends the lookup, so interpolation never spreads the mask left of or
  // above its own samples.
  if (!m00) return 0;
  const uint32_t ax = X & 0xFFFF, ay = Y & 0xFFFF;
  const int32_t mx1 = mx < t->width - 1 ? mx + 1 : mx;
  const uint8_t* r1 = my < t->height - 1 ? r0 + t->pitch : r0;
  const uint32_t top = ((m00 * (65536 - ax) + r0[mx1] * ax) >> 16) & 0xFF;
  const uint32_t bottom = ((r1[mx] * (65536 - ax) + r1[mx1] * ax) >> 16) & 0xFF;
  return static_cast<int32_t>(((bottom * ay + top * (65536 - ay)) >> 16) & 0xFF);
}

// Whitening of one group: lumas, chroma and reference luma; shiftHalf picks the halving of V.
void Whiten(uint8_t* const* lumas, int32_t n, uint8_t* u, uint8_t* v, int32_t t, int32_t s, bool shiftHalf) {
  const int32_t uu = *u, vv = *v, yr = *lumas[0];
  if (uu > 130) return;
  // The luma gain is 60 up to U = 100 and falls to 0 at 130. With U = 100, t = 255 and s = 360
  // (level 100), ky is 5508000 >> 16 = 84. If neither V test below applies, kc is 2570400 >> 15 =
  // 78, cut to 42 by the knee at 40, so U becomes 142 and V drops by 21.
  const int32_t ky = ((uu < 100 ? 60 : 260 - 2 * uu) * t * s) >> 16;
  int32_t kc = ((128 - uu) * t * s) >> 15;
  if (vv > 170) kc >>= 2;
  if (vv - yr >= 48) kc >>= 2;
  if (kc > 40) kc = ((kc - 40) >> 4) + 40;
  // For U of 129 or 130 kc can be negative, and the two halvings of V then differ: kc = -3 gives
  // -2 by shift and -1 by division.
  for (int32_t i = 0; i < n; ++i) *lumas[i] = static_cast<uint8_t>(KFS_Clamp255(*lumas[i] + ky));
  *u = static_cast<uint8_t>(KFS_Clamp255(uu + kc));
  *v = static_cast<uint8_t>(KFS_Clamp255(vv - (shiftHalf ? (kc >> 1) : kc / 2)));
}

}  // namespace

int32_t KFS_AlignColumn(uint32_t layout, int32_t x) {
  if (x < 0) return 0;
  int32_t g = 2;
  if (layout == KFS_LAYOUT_YUV24 || KFS_LayoutIsPlanar(layout)) g = 4;
  if (layout == KFS_LAYOUT_GROUP8) g = 8;
  return (x + g - 1) / g * g;
}

int32_t KFS_CosIndexSearch(int32_t v) {
  const CosTable& t = Cosines();
  int32_t lo = 0, hi = 359;
  // The table decreases: find the first entry not above v, then take the nearer of it and the one before.
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (t.c[mid] > v) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // A tie goes to the earlier entry. A value below the whole table ends at lo = 359, so 0 maps to
  // 89.75 degrees, not 90.
  if (lo > 0 && std::abs(t.c[lo - 1] - v) <= std::abs(t.c[lo] - v)) return lo - 1;
  return lo;
}

float KFS_AcosTable(float x) {
  const int32_t i = KFS_CosIndexSearch(static_cast<int32_t>(std::fabs(x) * 1024.0f + 0.5f));
  float a = static_cast<float>(i) / 4.0f;
  if (x < 0) a = 180.0f - a;
  return a * kPi / 180.0f;
}

// Uses atan(x) = acos(1 / sqrt(1 + x * x)) and restores the sign at the end. The root starts as
// the mean of two estimates made from the float's bits, then takes three Newton steps. For x = 1,
// 1 / r is 0.7071, which becomes 724 and index 180, that is 45 degrees.
float KFS_AtanTable(float x) {
  const float a = x * x + 1.0f;
  const uint32_t bits = std::bit_cast<uint32_t>(a);
  float r = (a * std::bit_cast<float>(0x5F3759DFu - (bits >> 1)) +
             std::bit_cast<float>((bits >> 1) + 0x1FBCF800u)) /
            2.0f;
  for (int32_t i = 0; i < 3; ++i) r = (a / r + r) / 2.0f;
  const float angle = KFS_AcosTable(1.0f / r);
  return x < 0 ? -angle : angle;
}

// Angle of the line from the first mouth corner to the other, counter-clockwise with y pointing
// down. From (0, 0) to (10, -10) it is about 45. A line that drops very slightly can give 360,
// which KTW_RollCode takes as upright; coinciding points give 180.
int32_t KTW_MouthAngle(const KVX_Point* pts, int32_t count) {
  const KVX_Point p = pts[0], q = pts[count == 2 ? 1 : 2];
  const int32_t dx = q.x - p.x, dy = q.y - p.y;
  if (dy == 0) return p.x < q.x ? 0 : 180;
  if (dx == 0) return p.y < q.y ? 270 : 90;
  const float deg = KFS_AtanTable(static_cast<float>(dy) / static_cast<float>(dx)) * 180.0f / kPi;
  const int32_t t = static_cast<int32_t>(deg);
  if (p.x >= q.x) return 180 - t;
  if (p.y < q.y) return 360 - t;
  return -t;
}

int32_t KTW_RollCode(int32_t a) {
  static const int32_t kCodes[11] = {5, 6, 2, 7, 8, 4, 9, 10, 3, 11, 12};
  if (a < 15 || a >= 345) return KTW_ROLL_0;
  // Each entry covers 30 degrees: 90 gives (90 - 15) / 30 = 2 and code 2, 180 gives index 5 and
  // code 4. The test above keeps the index within 0 to 10.
  return kCodes[(a - 15) / 30];
}

int32_t KTW_CollectMouthPoints(KVX_Point* pts, int32_t* count, const KVX_OutlineRef* outlines,
                               int32_t faces) {
  if (!outlines) return KFS_ERR_NO_OUTLINES;
  for (int32_t i = 0; i < faces; ++i) {
    const KVX_OutlineRef& o = outlines[i];
    static const int32_t k95[4] = {75, 78, 81, 84}, k16[4] = {8, 9, 10, 11}, k4[2] = {2, 3};
    const int32_t* idx;
    int32_t n;
    if (o.count == 95) {
      idx = k95, n = 4;
    } else if (o.count == 16) {
      idx = k16, n = 4;
    } else if (o.count == 4) {
      idx = k4, n = 2;
    } else {
      return KFS_ERR_OUTLINE_COUNT;
    }
    if (!o.points) return KFS_ERR_OUTLINE_COUNT;
    // Faces sit four slots apart even when only two points are written, so mouth + 4 * i finds a
    // face for every outline type.
    for (int32_t k = 0; k < n; ++k) pts[4 * i + k] = o.points[idx[k]];
    *count = n;
  }
  return 0;
}

int32_t KTW_WhitenDispatch(const KFS_Image* face, const KFS_SkinMask* t, int32_t level) {
  const int32_t W = face->width, H = face->height, w = t->width, h = t->height;
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return 0;
  const uint32_t fx = static_cast<uint32_t>((static_cast<int64_t>(w) << 16) / W);
  const uint32_t fy = static_cast<uint32_t>((static_cast<int64_t>(h) << 16) / H);
  const int32_t sx = W / w, sy = H / h;
  const uint32_t layout = face->format;
  const int32_t x0 = KFS_AlignColumn(layout, t->rect.left * sx),
                x1 = std::min((t->rect.right * sx) & ~1, W & ~1);
  const int32_t y0 = (t->rect.top * sy) & ~1, y1 = std::min((t->rect.bottom * sy) & ~1, H & ~1);
  if (x1 <= x0 || y1 <= y0) return 0;
  const int32_t s = level * 23040 / 6400;
  const bool packedShift = layout == KFS_LAYOUT_YUYV || layout == KFS_LAYOUT_UYVY;
  const bool blocks = layout == KFS_LAYOUT_NV12 || layout == KFS_LAYOUT_NV21 || layout == KFS_LAYOUT_I420;
  if (KFS_IsPairLayout(layout)) {
    // Half-height layouts advance two rows at once: four lumas share one chroma sample, which must
    // be shifted a single time. x1 and y1 are even, so the second column and row exist.
    for (int32_t y = y0; y < y1; y += blocks ? 2 : 1) {
      for (int32_t x = x0; x < x1; x += 2) {
        const int32_t tv = MaskValue(t, fx, fy, x, y);
        if (!tv) continue;
        KFS_PairRef r;
        KFS_PairAt(*face, x, y, &r);
        if (blocks) {
          KFS_PairRef below;
          KFS_PairAt(*face, x, y + 1, &below);
          uint8_t* lumas[4] = {r.y0, r.y1, below.y0, below.y1};
          Whiten(lumas, 4, r.u, r.v, tv, s, false);
        } else {
          uint8_t* lumas[2] = {r.y0, r.y1};
          Whiten(lumas, 2, r.u, r.v, tv, s, packedShift);
        }
      }
    }
    return 0;
  }
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const int32_t tv = MaskValue(t, fx, fy, x, y);
      if (!tv) continue;
      uint8_t *py, *pu, *pv;
      if (layout == KFS_LAYOUT_I444) {
        py = face->pl.plane[0] + static_cast<int64_t>(y) * face->pl.pitch[0] + x;
        pu = face->pl.plane[1] + static_cast<int64_t>(y) * face->pl.pitch[1] + x;
        pv = face->pl.plane[2] + static_cast<int64_t>(y) * face->pl.pitch[2] + x;
      } else {
        py = face->one.data + static_cast<int64_t>(y) * face->one.pitch + 3 * x;
        pu = py + 1, pv = py + 2;
      }
      uint8_t* lumas[1] = {py};
      Whiten(lumas, 1, pu, pv, tv, s, false);
    }
  }
  return 0;
}

int32_t KTW_SetLevel(KFS_SkinContext* c, int32_t level) {
  if (!c) return KFS_ERR_ARGUMENT;
  c->teethLevel = level;
  return 0;
}

int32_t KTW_Teeth_Whitening(KFS_SkinContext* c, const KFS_Image* source, KFS_Image* destination) {
  if (!c || !source || !destination) return KFS_ERR_ARGUMENT;
  KFS_Image src, dst;
  KFS_ImageToLayout(&src, source);
  KFS_ImageToLayout(&dst, destination);
  if (src.width != dst.width || src.height != dst.height) return KFS_ERR_SIZE;
  if (src.format != dst.format) return KFS_ERR_LAYOUT;
  if (c->teethLevel <= 0) return 0;
  int32_t rc = KFS_SkinMaskDetect(c, nullptr, nullptr, nullptr);
  if (rc) return rc == KFS_ERR_NOTHING ? 0 : rc;
  const int32_t faces = c->faceCount;
  if (faces <= 0 || !c->rects) return 0;
  KVX_Point* mouth =
      static_cast<KVX_Point*>(MemAlloc(c->mgr, static_cast<uint32_t>(sizeof(KVX_Point) * 4 * faces)));
  if (!mouth) return KFS_ERR_MEMORY;
  int32_t count = 0;
  rc = KTW_CollectMouthPoints(mouth, &count, c->outlines, faces);
  KFS_SkinMask copy{}, part{}, teeth{};
  if (rc == 0 && faces > 1) {
    if (KFS_MaskAlloc(c->mgr, &copy, c->mask.width, c->mask.height) != 0 ||
        KFS_MaskAlloc(c->mgr, &part, c->mask.width, c->mask.height) != 0) {
      rc = KFS_ERR_MEMORY;
    } else {
      KFS_MaskCopy(&c->mask, &copy);
    }
  }
  // Face rectangles are divided by this to reach mask scale; the floor of 1 prevents a division by
  // zero.
  const int32_t d = std::max(c->scale, 1);
  for (int32_t i = 0; rc == 0 && i < faces; ++i) {
    const int32_t roll = KTW_RollCode(c->rolls ? c->rolls[i] : KTW_MouthAngle(mouth + 4 * i, count));
    // The previous face's mask has to go first: PrepareFace allocates only when pixels is null,
    // and the next face can need another size.
    KFS_FreeBuffer(c->mgr, &teeth.pixels);
    teeth = KFS_SkinMask{};
    const KFS_SkinMask* faceMask = &c->mask;
    if (faces > 1) {
      const KFS_Rect r{c->rects[i].left / d, c->rects[i].top / d, c->rects[i].right / d,
                       c->rects[i].bottom / d};
      if (KFS_MaskKeepFaceRegions(c->mgr, &copy, &part, &r) != 0) continue;
      faceMask = &part;
    }
    if (!faceMask->pixels || static_cast<int64_t>(faceMask->width) * faceMask->height < 1) break;
    rc = PrepareFace(c->mgr, &src, c->rects[i], roll, *faceMask, mouth + 4 * i, count, &teeth);
    if (rc == 0 && teeth.pixels) rc = WhitenFace(&dst, c->rects[i], &teeth, c->teethLevel);
  }
  // No path returns between the allocation of mouth and this point, so errors reach the frees as
  // well.
  KFS_FreeBuffer(c->mgr, &teeth.pixels);
  KFS_FreeBuffer(c->mgr, &copy.pixels);
  KFS_FreeBuffer(c->mgr, &part.pixels);
  MemFree(c->mgr, mouth);
  return rc == KFS_ERR_NOTHING ? 0 : rc;
}
