/*
 * Evens out the pouches under both eyes of each face. KDP_DePouch copies source to destination,
 * collects four eye corners per face and hands them to DePouchFace, which places a quad below each
 * eye. DePouchEye warps a fixed template into that quad as a small mask, splits the region into a
 * pyramid, lifts the coarsest level and damps some luma bands under the mask, then rebuilds and
 * writes back. Masks and pyramid live for one eye; the template is shared.
 */
#include "engine/skin/EyeBagRemove.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/MemMgr.h"
#include "engine/skin/BlemishRemove.h"
#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"
#include "engine/skin/pyramid/Pyramid.h"

namespace {

// A row has two entries where the shape splits, as row 22 with 24 to 30 and 98 to 110. Pouch
// writes the spans unchecked, so they must lie inside the template.
struct Span {
  uint8_t row, from, to;
};

// Column spans (inclusive) of the template's set rows.
constexpr Span kSpans[] = {
    {20, 102, 105}, {21, 100, 109}, {22, 24, 30},  {22, 98, 110},  {23, 18, 32},  {23, 95, 110},
    {24, 16, 35},   {24, 92, 110},  {25, 15, 39},  {25, 89, 110},  {26, 14, 42},  {26, 85, 110},
    {27, 14, 47},   {27, 81, 110},  {28, 14, 53},  {28, 75, 111},  {29, 14, 111}, {30, 13, 109},
    {31, 12, 108},  {32, 12, 107},  {33, 12, 106}, {34, 13, 105},  {35, 14, 104}, {36, 14, 104},
    {37, 13, 104},  {38, 12, 104},  {39, 13, 105}, {39, 112, 113}, {40, 14, 106}, {40, 110, 112},
    {41, 14, 112},  {42, 18, 112},  {43, 19, 111}, {44, 20, 111},  {45, 20, 108}, {46, 21, 107},
    {47, 21, 106},  {48, 21, 105},  {49, 21, 105}, {50, 21, 105},  {51, 21, 106}, {52, 21, 105},
    {53, 21, 98},   {54, 22, 97},   {55, 22, 96},  {56, 22, 96},   {57, 22, 96},  {58, 27, 96},
    {59, 28, 97},   {60, 31, 98},   {61, 32, 99},  {62, 33, 100},  {63, 34, 97},  {64, 34, 96},
    {65, 35, 95},   {66, 35, 94},   {67, 35, 93},  {68, 36, 88},   {69, 36, 48},  {69, 52, 87},
    {70, 37, 47},   {70, 53, 86},   {71, 38, 46},  {71, 54, 86},   {72, 54, 76},  {72, 84, 86},
    {73, 55, 67},   {73, 74, 75},   {74, 56, 63},  {75, 57, 61},
};

struct Template {
  uint8_t px[KDP_TEMPLATE_W * KDP_TEMPLATE_H];
};

// Filled on the first call and constant afterwards, so the pointer handed out by KDP_PouchTemplate
// stays valid for the whole run.
const Template& Pouch() {
  static const Template t = [] {
    Template r{};
    for (const Span& s : kSpans)
      for (int32_t x = s.from; x <= s.to; ++x) r.px[s.row * KDP_TEMPLATE_W + x] = 255;
    return r;
  }();
  return t;
}

struct Pt {
  int32_t x, y;
};

// Affine map taking the mask points m to the template points t, in 16.16; false when collinear.
bool AffineTo(const Pt m[3], const Pt t[3], int32_t coef[6]) {
  const float a = static_cast<float>(m[0].x), b = static_cast<float>(m[1].x), c = static_cast<float>(m[2].x);
  const float d = static_cast<float>(m[0].y), e = static_cast<float>(m[1].y), f = static_cast<float>(m[2].y);
  // Columns (x, y, 1) of the mask points.
  const float det = a * (e - f) - b * (d - f) + c * (d - e);
  if (det == 0.0f) return false;
  float inv[3][3];
  inv[0][0] = (e - f) / det, inv[0][1] = (c - b) / det, inv[0][2] = (b * f - c * e) / det;
  inv[1][0] = (f - d) / det, inv[1][1] = (a - c) / det, inv[1][2] = (c * d - a * f) / det;
  inv[2][0] = (d - e) / det, inv[2][1] = (b - a) / det, inv[2][2] = (a * e - b * d) / det;
  // Row 0 of the result yields the template x and row 1 the template y, each as factors for mask
  // x, mask y and a constant. Equal triangles would give 65536, 0, 0 for the first row.
  for (int32_t r = 0; r < 2; ++r) {
    const float p0 = static_cast<float>(r ? t[0].y : t[0].x), p1 = static_cast<float>(r ? t[1].y : t[1].x),
                p2 = static_cast<float>(r ? t[2].y : t[2].x);
    for (int32_t k = 0; k < 3; ++k)
      coef[3 * r + k] = static_cast<int32_t>((p0 * inv[0][k] + p1 * inv[1][k] + p2 * inv[2][k]) * 65536.0f);
  }
  return true;
}

// Walks the mask and looks up the template for each pixel, which leaves no holes when the shape is
// enlarged. There is no triangle test: DrawPouch has already zeroed the template beyond the
// triangle's dividing edge.
void WarpTriangle(const uint8_t* tpl, const Pt t[3], const Pt m[3], KFS_SkinMask& mask) {
  int32_t k[6];
  if (!AffineTo(m, t, k)) return;
  for (int32_t y = mask.rect.top; y < mask.rect.bottom; ++y)
    for (int32_t x = mask.rect.left; x < mask.rect.right; ++x) {
      const int64_t tx = int64_t{k[0]} * x + int64_t{k[1]} * y + k[2];
      const int64_t ty = int64_t{k[3]} * x + int64_t{k[4]} * y + k[5];
      const int64_t ix = tx >> 16, iy = ty >> 16;
      // The interpolation also reads the next column and row, so the last of each cannot be a
      // starting point.
      if (ix < 0 || ix >= KDP_TEMPLATE_W - 1 || iy < 0 || iy >= KDP_TEMPLATE_H - 1) continue;
      const int64_t fx = tx & 0xFFFF, fy = ty & 0xFFFF;
      const uint8_t* r0 = tpl + iy * KDP_TEMPLATE_W + ix;
      const int64_t a = r0[0], b = r0[1], c = r0[KDP_TEMPLATE_W], e = r0[KDP_TEMPLATE_W + 1];
      const int64_t p = a + (((b - a) * fx) >> 16), q = c + (((e - c) * fx) >> 16);
      const int32_t v = static_cast<int32_t>(p + (((q - p) * fy) >> 16));
      uint8_t& o = KFS_MaskRow(&mask, y)[x];
      // Taking the maximum keeps what the other half has drawn; a plain store would wipe it with
      // zeros.
      o = static_cast<uint8_t>(std::max<int32_t>(o, v));
    }
}

// Bends the template into the quad as two triangles that share the edge from point 1 to point 3.
// Points 0 and 2 are the ends, 1 the upper and 3 the lower middle. The mirrored case reads the
// columns in reverse and uses matching template points.
int32_t DrawPouch(MemMgr* mgr, const Pt q[4], KFS_SkinMask& mask, bool mirrored) {
  auto* work = static_cast<uint8_t*>(MemAlloc(mgr, KDP_TEMPLATE_W * KDP_TEMPLATE_H));
  if (!work) return KFS_ERR_MEMORY;
  const uint8_t* src = Pouch().px;
  const Pt t0 = mirrored ? Pt{0, 11} : Pt{0, 5}, t1 = mirrored ? Pt{59, 29} : Pt{60, 29};
  const Pt t2 = mirrored ? Pt{119, 5} : Pt{119, 11}, t3 = mirrored ? Pt{60, 80} : Pt{59, 80};
  for (int32_t half = 0; half < 2; ++half) {
    for (int32_t y = 0; y < KDP_TEMPLATE_H; ++y)
      for (int32_t x = 0; x < KDP_TEMPLATE_W; ++x) {
        const int32_t sx = mirrored ? KDP_TEMPLATE_W - 1 - x : x;
        // Zero on the dividing edge: for (60, 29) to (59, 80) the end point gives 51 * -1 + 51 =
        // 0. Pixels on the edge are kept in both halves, so no gap opens along the seam.
        const int32_t side = mirrored ? 51 * (x - 59) - (y - 29) : 51 * (x - 60) + (y - 29);
        const bool keep = half == 0 ? side <= 0 : side >= 0;
        work[y * KDP_TEMPLATE_W + x] = keep ? src[y * KDP_TEMPLATE_W + sx] : 0;
      }
    const Pt tm[3] = {half == 0 ? t0 : t1, half == 0 ? t1 : t2, t3};
    const Pt mm[3] = {half == 0 ? q[0] : q[1], half == 0 ? q[1] : q[2], q[3]};
    WarpTriangle(work, tm, mm, mask);
  }
  MemFree(mgr, work);
  return 0;
}

// A view of a pyramid plane without its margins; it points into the plane and owns nothing.
struct LevelWindow {
  uint8_t* data;
  int32_t pitch, width, height;
};

LevelWindow WindowOf(const KFS_Plane& p) {
  return {p.data + static_cast<int64_t>(p.marginTop) * p.pitch + p.marginLeft, p.pitch,
          p.width - p.marginLeft - p.marginRight, p.height - p.marginTop - p.marginBottom};
}

// Nearest mask weight for a window pixel, with sx and sy as 16.16 steps. A mask 20 wide under a
// window 40 wide has sx = 32768, so column 39 reads column 19.
uint8_t MaskAt(const KFS_SkinMask& m, int32_t u, int32_t v, int32_t sx, int32_t sy) {
  return KFS_MaskRow(&m, std::min(m.height - 1, static_cast<int32_t>((int64_t{v} * sy) >> 16)))[std::min(
      m.width - 1, static_cast<int32_t>((int64_t{u} * sx) >> 16))];
}

// Moves masked pixels of the coarsest level toward their smoothed surroundings. For luma the
// target is the smoothed value raised by a tone curve; for chroma it is the smoothed value itself.
// Without any masked pixel the level stays unchanged.
int32_t LiftCoarse(MemMgr* mgr, const LevelWindow& v, int32_t level, const KFS_SkinMask& m, bool luma) {
  if (v.width <= 0 || v.height <= 0) return 0;
  const int32_t sx = static_cast<int32_t>((int64_t{m.width} << 16) / v.width);
  const int32_t sy = static_cast<int32_t>((int64_t{m.height} << 16) / v.height);
  KFS_Plane s{};
  if (KFS_PlaneAlloc(mgr, &s, 0x10, v.width, v.height)) return KFS_ERR_MEMORY;
  MemCopyRect(s.data, s.pitch, v.data, v.pitch, v.width, v.height);
  int32_t rc =
      KFS_BoxMean(mgr, s.data, s.pitch, KFS_SAMPLE_U8, s.data, s.pitch, KFS_SAMPLE_U8, v.width, v.height, 12);
  int64_t n = 0, sum = 0;
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x)
      if (MaskAt(m, x, y, sx, sy)) ++n, sum += v.data[static_cast<int64_t>(y) * v.pitch + x];
  if (rc == 0 && n > 0) {
    const int32_t g = static_cast<int32_t>((sum + n / 2) / n);
    // The mean under the mask selects the curve, and brighter skin gets the stronger lift: 105
    // takes curve 0, 160 curve 1 and 161 curve 2.
    const int32_t curve = g <= 105 ? 0 : (g <= 160 ? 1 : 2);
    const int32_t t = level * 256 / 100;
    for (int32_t y = 0; y < v.height; ++y)
      for (int32_t x = 0; x < v.width; ++x) {
        const int32_t o = MaskAt(m, x, y, sx, sy);
        if (!o) continue;
        uint8_t& p = v.data[static_cast<int64_t>(y) * v.pitch + x];
        const int32_t r = p, sm = s.data[static_cast<int64_t>(y) * s.pitch + x];
        const int32_t target = luma ? KDP_LiftCurve(curve, sm) : sm;
        // Luma is never darkened here; chroma may move either way.
        if (luma && target < r) continue;
        // Blends by mask weight first, then by level. With r = 100, target 140, o = 128 and t =
        // 128, inner is 120 and the pixel becomes 110.
        const int32_t inner = (256 * r + (target - r) * o + 128) >> 8;
        p = static_cast<uint8_t>(KFS_Clamp255(((256 - t) * r + 128 + t * inner) >> 8));
      }
  }
  KFS_PlaneFree(mgr, &s);
  return rc;
}

// Regions of 255 marks of at most `limit` pixels are cleared; larger ones become 128.
int32_t DropSmallMarks(MemMgr* mgr, KFS_SkinMask& k, int32_t limit) {
  const KFS_Rect r = k.rect;
  // Room for half the block's pixels, one x and y pair of 16 bits each. When the list is full a
  // region stops growing, and the outer scan takes up the rest as a region of its own.
  const int32_t cap = std::max(1, (r.right - r.left) * (r.bottom - r.top) / 2);
  auto* list = static_cast<int16_t*>(MemAlloc(mgr, static_cast<uint32_t>(4 * cap)));
  if (!list) return KFS_ERR_MEMORY;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      if (KFS_MaskRow(&k, y)[x] != 255) continue;
      int32_t head = 0, tail = 1;
      list[0] = static_cast<int16_t>(x), list[1] = static_cast<int16_t>(y);
      // Marked when queued, not when visited, so that no pixel enters the list twice.
      KFS_MaskRow(&k, y)[x] = 128;
      while (head < tail) {
        const int32_t px = list[2 * head], py = list[2 * head + 1];
        ++head;
        const int32_t n[8][2] = {{0, 1}, {-1, 0}, {1, 0}, {0, -1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& d : n) {
          if (tail >= cap) break;
          const int32_t qx = px + d[0], qy = py + d[1];
          if (qx < 0 || qy < 0 || qx >= k.width || qy >= k.height) continue;
          uint8_t& v = KFS_MaskRow(&k, qy)[qx];
          if (v != 255) continue;
          v = 128;
          list[2 * tail] = static_cast<int16_t>(qx), list[2 * tail + 1] = static_cast<int16_t>(qy), ++tail;
        }
      }
      // By now head is the size of the region and the list still holds all its pixels, so it can
      // be erased without another search.
      if (head <= limit)
        for (int32_t i = 0; i < head; ++i) KFS_MaskRow(&k, list[2 * i + 1])[list[2 * i]] = 0;
    }
  MemFree(mgr, list);
  return 0;
}

// Weakens detail under the mask in one band, whose bytes are signed differences: 250 stands for
// -6. The first pass takes values below -1, the second those above 2, so fine detail from -1 to 2
// survives. Each pass marks, drops specks of up to 4 pixels and damps the rest.
int32_t DampBand(MemMgr* mgr, const LevelWindow& v, int32_t level, const KFS_SkinMask& m) {
  if (v.width <= 0 || v.height <= 0) return 0;
  KFS_SkinMask r{}, k{};
  if (KFS_MaskAlloc(mgr, &r, v.width, v.height)) return KFS_ERR_MEMORY;
  const int32_t sx = static_cast<int32_t>((int64_t{m.width} << 16) / v.width);
  const int32_t sy = static_cast<int32_t>((int64_t{m.height} << 16) / v.height);
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) KFS_MaskRow(&r, y)[x] = MaskAt(m, x, y, sx, sy);
  KFS_MaskUpdateBounds(&r);
  KFS_Rect b = r.rect;
  // Rounded outward to multiples of 4, so 13 to 21 becomes 12 to 24; the clip then brings it back
  // inside the window.
  b = {b.left & ~3, b.top & ~3, (b.right + 3) & ~3, (b.bottom + 3) & ~3};
  KFS_RectClip(&b, 0, 0, v.width, v.height);
  int32_t rc = 0;
  if (b.left < b.right && b.top < b.bottom) {
    rc = KFS_MaskAlloc(mgr, &k, v.width, v.height);
    const int32_t t = level * 256 / 100;
    for (int32_t pass = 0; pass < 2 && rc == 0; ++pass) {
      KFS_MaskFill(&k, 0);
      // DropSmallMarks searches just this rectangle, so it has to cover the whole block marked
      // below.
      k.rect = b;
      for (int32_t y = b.top; y < b.bottom; ++y)
        for (int32_t x = b.left; x < b.right; ++x) {
          const int32_t s = static_cast<int8_t>(v.data[static_cast<int64_t>(y) * v.pitch + x]);
          if (KFS_MaskRow(&r, y)[x] && (pass == 0 ? s < -1 : s > 2)) KFS_MaskRow(&k, y)[x] = 255;
        }
      rc = DropSmallMarks(mgr, k, 4);
      for (int32_t y = b.top; y < b.bottom && rc == 0; ++y)
        for (int32_t x = b.left; x < b.right; ++x) {
          if (!KFS_MaskRow(&k, y)[x]) continue;
          uint8_t& p = v.data[static_cast<int64_t>(y) * v.pitch + x];
          const int32_t s = static_cast<int8_t>(p), w = KFS_MaskRow(&r, y)[x];
          // With s = -20, w = 128 and full strength t = 256 the result is -10: half the weight
          // removes half the detail.
          const int32_t out = ((256 - t) * s + 128 + t * (((256 - w) * s + 128) >> 8)) >> 8;
          p = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(out, -128, 127)));
        }
    }
  }
  KFS_FreeBuffer(mgr, &k.pixels);
  KFS_FreeBuffer(mgr, &r.pixels);
  return rc;
}

// Handles up to three planes, from the coarsest level down. Luma and chroma both have their
// coarsest level corrected, but bands are damped in the first plane alone.
int32_t CorrectPyramid(MemMgr* mgr, KFS_PyramidSet& set, const KFS_SkinMask& pouch, int32_t level) {
  KFS_SkinMask wm{};
  if (KFS_MaskAlloc(mgr, &wm, pouch.width, pouch.height)) return KFS_ERR_MEMORY;
  int32_t rc = 0;
  for (int32_t p = 0; p < std::min(3, set.planeCount) && rc == 0; ++p) {
    KFS_Pyramid& py = set.pyramids[p];
    const int32_t c = py.levelCount, top = c - 1;
    for (int32_t j = top; j >= 0 && rc == 0; --j) {
      const LevelWindow v = WindowOf(j == top ? py.gauss[top] : py.band[j]);
      // Starts again from the unblurred mask at each level; otherwise the blurs would add up.
      KFS_MaskCopy(&pouch, &wm);
      wm.rect = {0, 0, wm.width, wm.height};
      if (j == top) {
        rc = KFS_MaskBlur(mgr, &wm, &wm, std::clamp((pouch.width + pouch.height) / 12, 2, 10));
        if (rc == 0) rc = LiftCoarse(mgr, v, level, wm, p == 0);
        continue;
      }
      if (c >= 4) rc = KFS_MaskBlur(mgr, &wm, &wm, 4);
      // The finest band is left alone to keep the skin texture. Five levels damp bands 3 and 2,
      // four levels bands 2 and 1, and three levels band 1.
      const bool damp = p == 0 && j >= 1 && (c == 5 ? (j == 2 || j == 3) : j <= top - 1);
      if (rc == 0 && damp) rc = DampBand(mgr, v, level, wm);
    }
  }
  KFS_FreeBuffer(mgr, &wm.pixels);
  return rc;
}

int32_t DePouchEye(MemMgr* mgr, const KFS_Image& dst, int32_t level, const KFS_Rect& r, const KVX_Point* quad,
                   bool first) {
  const int32_t W = r.right - r.left, H = r.bottom - r.top;
  if (W < 8 || H < 8) return 0;
  // The region's area in blocks of 8 by 8 sets the depth: 192 by 192 pixels make 576 blocks and
  // four levels, anything smaller three.
  const int32_t blocks = ((H + 4) >> 3) * ((W + 4) >> 3);
  const int32_t n = blocks < 576 ? 3 : (blocks < 2304 ? 4 : 5);
  // The mask is drawn at the scale of the coarsest luma level, 1 / 2^s, and half rounds the
  // division. With four levels s is 3, so a width of 192 gives 24.
  const int32_t chroma = std::max(n - 1, 3), s = n - 1, half = 1 << (n - 2);
  Pt q[4];
  for (int32_t i = 0; i < 4; ++i) q[i] = {(quad[i].x - r.left + half) >> s, (quad[i].y - r.top + half) >> s};
  KFS_SkinMask pouch{};
  if (KFS_MaskAlloc(mgr, &pouch, (W + half) >> s, (H + half) >> s)) return KFS_ERR_MEMORY;
  KFS_MaskFill(&pouch, 0);
  pouch.rect = {0, 0, pouch.width, pouch.height};
  int32_t rc = DrawPouch(mgr, q, pouch, !first);
  KFS_Image view = dst;
  if (rc == 0) rc = KFS_ImageOffset(&view, r.left, r.top);
  view.width = W, view.height = H;
  KFS_PyramidSet set{};
  if (rc == 0) {
    KFS_Margins gm, bm;
    const KFS_Size win{W, H};
    rc = KFS_PyramidSetCreate(mgr, &set, dst.format, W, H, &win, KFS_MarginsSet(&gm, n == 5 ? 16 : 8),
                              KFS_MarginsSet(&bm, 0), n, chroma, 1);
  }
  if (rc == 0) {
    set.planeCount = std::min(3, set.allocated);
    KFS_PyramidSetTransfer(&set, &view, 1);
    rc = KFS_PyramidSetDecompose(mgr, &set);
  }
  if (rc == 0) rc = CorrectPyramid(mgr, set, pouch, level);
  // Rebuilds from coarse to fine, since each level is expanded from the one just finished.
  for (int32_t p = 0; p < set.planeCount && rc == 0; ++p) {
    KFS_Pyramid& py = set.pyramids[p];
    for (int32_t j = py.levelCount - 2; j >= 0 && rc == 0; --j)
      rc = KFS_PyramidExpandAdd(mgr, &py.gauss[j], &py.band[j], &py.gauss[j + 1]);
  }
  // The image is written here and not before, so a failure in any earlier step leaves this eye's
  // pixels untouched.
  if (rc == 0) KFS_PyramidSetTransfer(&set, &view, 0);
  KFS_PyramidSetFree(mgr, &set);
  KFS_FreeBuffer(mgr, &pouch.pixels);
  return rc;
}

int32_t DePouchFace(MemMgr* mgr, const KFS_Image& dst, const KVX_Point corners[4], int32_t level) {
  for (int32_t e = 0; e < 2; ++e) {
    const KVX_Point a = corners[2 * e], b = corners[2 * e + 1];
    KVX_Point q[4];
    // Stretches the eye line by a quarter of its length beyond a and by about 35% beyond b.
    // Corners at x = 100 and 180 give ends at 80 and 208.
    q[0] = {(100 * a.x - 20 * b.x) / 80, (100 * a.y - 20 * b.y) / 80};
    q[2] = {(100 * b.x - 26 * a.x) / 74, (100 * b.y - 26 * a.y) / 74};
    const double dx = b.x - a.x, dy = b.y - a.y;
    const float f = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    const int32_t cx = (a.x + b.x + 1) / 2, cy = (a.y + b.y + 1) / 2;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len > 0) {
      // The offset is at right angles to the eye line, below it when a lies left of b, as y grows
      // downward. An eye 80 wide puts the middle points 24 and 72 pixels under its centre.
      q[1] = {static_cast<int32_t>(cx + 0.3 * f * -dy / len + 0.5),
              static_cast<int32_t>(cy + 0.3 * f * dx / len + 0.5)};
      q[3] = {static_cast<int32_t>(cx + 0.9 * f * -dy / len + 0.5),
              static_cast<int32_t>(cy + 0.9 * f * dx / len + 0.5)};
    } else {
      q[1] = q[3] = {cx, cy};
    }
    const KFS_Rect r = KDP_PouchRect(q, dst.width, dst.height, static_cast<int32_t>(f) / 16);
    const int32_t rc = DePouchEye(mgr, dst, level, r, q, e == 0);
    if (rc) return rc;
  }
  return 0;
}

}  // namespace

const uint8_t* KDP_PouchTemplate() {
  return Pouch().px;
}

// A power below 1 lifts the mid tones and keeps 0 and 255 in place; curve 2 takes 64 to 84.
uint8_t KDP_LiftCurve(int32_t curve, int32_t x) {
  static const double kGamma[3] = {0.92, 0.88, 0.80};
  return static_cast<uint8_t>(std::floor(255.0 * std::pow(x / 255.0, kGamma[std::clamp(curve, 0, 2)]) + 0.5));
}

// Starts from a square around q[1] whose half side is the mean distance to the other three points,
// then widens it to hold all four.
KFS_Rect KDP_PouchRect(const KVX_Point* q, int32_t width, int32_t height, int32_t m) {
  auto dist = [&](const KVX_Point& p) {
    const int32_t dx = q[1].x - p.x, dy = q[1].y - p.y;
    return static_cast<int32_t>(Dermisk_Sqrt(static_cast<float>(dx * dx + dy * dy)));
  };
  const int32_t r = (dist(q[0]) + dist(q[2]) + dist(q[3])) / 3;
  KFS_Rect b{std::max(0, q[1].x - r), std::max(0, q[1].y - r), std::min(q[1].x + r, width),
             std::min(q[1].y + r, height)};
  for (int32_t i = 0; i < 4; ++i)
    b = {std::min(b.left, q[i].x), std::min(b.top, q[i].y), std::max(b.right, q[i].x),
         std::max(b.bottom, q[i].y)};
  // Adds the margin and rounds outward to multiples of 16, so left 37 with m = 5 becomes 32 and
  // right 200 becomes 208. The even start also keeps shared chroma pairs whole. The image edge can
  // cut the right and bottom short of a multiple.
  b.left = std::max(0, b.left - m) & ~15;
  b.top = std::max(0, b.top - m) & ~15;
  b.right = std::min(width, (b.right + m + 15) & ~15);
  b.bottom = std::min(height, (b.bottom + m + 15) & ~15);
  return b;
}

int32_t KDP_DePouch(KFS_SkinContext* c, const KFS_Image* source, KFS_Image* destination, void*, int32_t) {
  if (!c || !destination || !source) return KFS_ERR_ARGUMENT;
  KFS_Image src, dst;
  KFS_ImageToLayout(&src, source);
  KFS_ImageToLayout(&dst, destination);
  if (src.width != dst.width || src.height != dst.height) return KFS_ERR_SIZE;
  if (src.format != dst.format) return KFS_ERR_LAYOUT;
  int32_t rc = KFS_ImageResolvePlanes(&src);
  if (rc == 0) rc = KFS_ImageResolvePlanes(&dst);
  if (rc == 0) rc = KFS_ImageCopy(&src, &dst);
  // The copy is already done, so a level of 0 or less still delivers a complete destination.
  if (rc || c->depouchLevel <= 0) return rc;
  if (!c->outlines) return KFS_ERR_NO_OUTLINES;
  // Corners of all faces are gathered before any is altered, so an unsupported outline ends the
  // call with just the plain copy in the destination.
  std::vector<KVX_Point> corners(static_cast<size_t>(4 * std::max(1, c->faceCount)));
  for (int32_t i = 0; i < c->faceCount; ++i) {
    const KVX_OutlineRef& o = c->outlines[i];
    static const int32_t k95[4] = {39, 45, 51, 57}, k24[4] = {0, 6, 12, 18}, k16[4] = {0, 3, 4, 7};
    const int32_t* idx = o.count == 95 ? k95 : (o.count == 24 ? k24 : (o.count == 16 ? k16 : nullptr));
    if (!idx || !o.points) return KFS_ERR_OUTLINE_COUNT;
    for (int32_t k = 0; k < 4; ++k) corners[static_cast<size_t>(4 * i + k)] = o.points[idx[k]];
  }
  for (int32_t i = 0; i < c->faceCount && rc == 0; ++i) {
    const KFS_Rect& f = c->rects[i];
    bool inside = true;
    // A face with a corner outside its own rectangle is skipped without an error; points on the
    // border count as inside.
    for (int32_t k = 0; k < 4; ++k) {
      const KVX_Point& p = corners[static_cast<size_t>(4 * i + k)];
      inside = inside && p.x >= f.left && p.x <= f.right && p.y >= f.top && p.y <= f.bottom;
    }
    if (inside) rc = DePouchFace(c->mgr, dst, &corners[static_cast<size_t>(4 * i)], c->depouchLevel);
  }
  return rc;
}
