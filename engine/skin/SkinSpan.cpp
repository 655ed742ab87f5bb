/*
 * Links a mask d times coarser than the image to image pixels. KFS_SkinSpan turns the occupied
 * mask rectangle into pixel bounds and refuses masks under 2 x 2, because the weight lookups blend
 * four neighbouring cells. KFS_MaskWeights gives the blended mask value of a pixel, and KFS_PairAt
 * the byte addresses of two pixels at once.
 */
#include "engine/skin/SkinSpan.h"

#include <algorithm>

#include "engine/skin/SkinMask.h"

bool KFS_SkinSpan(const KFS_SkinMask& mask, int32_t d, int32_t w, int32_t h, KFS_Span* span) {
  if (d <= 0 || mask.width < 2 || mask.height < 2 || !mask.pixels) return false;
  KFS_Rect r;
  KFS_MaskExtent(&r, &mask, 0);
  // Edges widen to multiples of 4 pixels: with d = 2, left 5 and right 9 give 10 and 18, widened
  // to 8 and 20, one more mask column on each side.
  const int32_t X0 = r.left * d / 4 * 4, X1 = (r.right * d + 3) / 4 * 4;
  if (X1 <= X0 || r.bottom * d <= r.top * d) return false;
  // Columns d * (X0 / d) to d * (X1 / d) - 1, cut to the (even) image width; whole pairs only.
  span->x0 = (d * (X0 / d)) & ~1;
  span->x1 = std::min(d * (X1 / d), w & ~1);
  span->y0 = std::max(d * r.top, 0);
  span->y1 = std::min(d * r.bottom, h & ~1);
  return span->x0 < span->x1 && span->y0 < span->y1;
}

// Holds the mask by reference, so the mask must outlive this object, and d must not be 0. Check
// ok() before At, which reads the table unchecked.
KFS_MaskWeights::KFS_MaskWeights(MemMgr* mgr, const KFS_SkinMask& mask, int32_t d)
    : mgr_(mgr), mask_(mask), d_(d), norm_(4096 / (d * d)) {
  table_ = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(d * d * 4 * sizeof(int32_t))));
  if (!table_) return;
  for (int32_t fy = 0; fy < d; ++fy)
    for (int32_t fx = 0; fx < d; ++fx) {
      int32_t* e = table_ + 4 * (fy * d + fx);
      // The four products sum to d * d: d = 4, fx = 1, fy = 2 gives 6, 2, 6, 2.
      e[0] = (d - fx) * (d - fy), e[1] = fx * (d - fy), e[2] = (d - fx) * fy, e[3] = fx * fy;
    }
}

KFS_MaskWeights::~KFS_MaskWeights() {
  if (table_) MemFree(mgr_, table_);
}

int32_t KFS_MaskWeights::At(int32_t x, int32_t y) const {
  int32_t mx = x / d_, my = y / d_;
  const int32_t fx = x % d_, fy = y % d_;
  // The blend also reads the next column and row, so the cell stops one short of the rectangle's
  // end.
  if (mx >= mask_.rect.right - 1) mx = mask_.rect.right - 2;
  if (my >= mask_.rect.bottom - 1) my = mask_.rect.bottom - 2;
  mx = std::clamp(mx, 0, mask_.width - 2), my = std::clamp(my, 0, mask_.height - 2);
  const uint8_t* r0 = KFS_MaskRow(&mask_, my) + mx;
  const uint8_t* r1 = r0 + mask_.pitch;
  const int32_t* e = table_ + 4 * (fy * d_ + fx);
  // norm_ replaces a division by d * d and is truncated: a flat 255 stays 255 for d = 4 but gives
  // 254 for d = 3 (norm_ 455).
  return ((e[0] * r0[0] + e[1] * r0[1] + e[2] * r1[0] + e[3] * r1[1]) * norm_) >> 12;
}

int32_t KFS_MaskWeights::AtGeneric(int32_t x, int32_t y) const {
  int32_t mx = x / d_, my = y / d_;
  // Needs no table: d = 4, x = 5 gives 1280 / 4 - 256 = 64, a quarter of a cell.
  const int32_t fx8 = (256 * x) / d_ - 256 * mx, fy8 = (256 * y) / d_ - 256 * my;
  if (mx >= mask_.rect.right - 1) mx = mask_.rect.right - 2;
  if (my >= mask_.rect.bottom - 1) my = mask_.rect.bottom - 2;
  mx = std::clamp(mx, 0, mask_.width - 2), my = std::clamp(my, 0, mask_.height - 2);
  const uint8_t* r0 = KFS_MaskRow(&mask_, my) + mx;
  const uint8_t* r1 = r0 + mask_.pitch;
  const int32_t p00 = r0[0], p01 = r0[1], p10 = r1[0], p11 = r1[1];
  return p00 + (((p10 - p00) * fy8 + (p01 - p00) * fx8 + (((p11 - p10 - p01 + p00) * fy8 * fx8) >> 8)) >> 8);
}

// Keep this list equal to the layouts KFS_PairAt accepts.
bool KFS_IsPairLayout(uint32_t layout) {
  switch (layout) {
    case KFS_LAYOUT_YUYV:
    case KFS_LAYOUT_UYVY:
    case KFS_LAYOUT_Y1VY0U:
    case KFS_LAYOUT_NV12:
    case KFS_LAYOUT_NV21:
    case KFS_LAYOUT_I420:
    case KFS_LAYOUT_NV16:
    case KFS_LAYOUT_I422:
      return true;
    default:
      return false;
  }
}

// On false, u and v are left unset.
bool KFS_PairAt(const KFS_Image& im, int32_t x, int32_t y, KFS_PairRef* p) {
  const int32_t k = x / 2;
  auto row = [&](int32_t plane, int32_t r) {
    return im.pl.plane[plane] + static_cast<int64_t>(r) * im.pl.pitch[plane];
  };
  // Planar layouts keep no single block: its address is formed only for the packed ones.
  uint8_t* packed = nullptr;
  if (im.format == KFS_LAYOUT_YUYV || im.format == KFS_LAYOUT_UYVY || im.format == KFS_LAYOUT_Y1VY0U)
    packed = im.one.data + static_cast<int64_t>(y) * im.one.pitch + 4 * k;
  p->chromaRow = true;
  switch (im.format) {
    case KFS_LAYOUT_YUYV:
      p->y0 = packed, p->u = packed + 1, p->y1 = packed + 2, p->v = packed + 3;
      return true;
    case KFS_LAYOUT_UYVY:
      p->u = packed, p->y0 = packed + 1, p->v = packed + 2, p->y1 = packed + 3;
      return true;
    case KFS_LAYOUT_Y1VY0U:
      p->y1 = packed, p->v = packed + 1, p->y0 = packed + 2, p->u = packed + 3;
      return true;
    default:
      break;
  }
  uint8_t* luma = row(0, y) + x;
  p->y0 = luma, p->y1 = luma + 1;
  switch (im.format) {
    case KFS_LAYOUT_NV12:
      // Rows 4 and 5 share chroma row 2: pixel (6, 5) has U at byte 6 and V at byte 7, and row 5
      // owns them.
      p->u = row(1, y / 2) + 2 * k, p->v = p->u + 1, p->chromaRow = (y & 1) != 0;
      return true;
    case KFS_LAYOUT_NV21:
      p->v = row(1, y / 2) + 2 * k, p->u = p->v + 1, p->chromaRow = (y & 1) != 0;
      return true;
    case KFS_LAYOUT_I420:
      p->u = row(1, y / 2) + k, p->v = row(2, y / 2) + k, p->chromaRow = (y & 1) != 0;
      return true;
    case KFS_LAYOUT_NV16:
      p->u = row(1, y) + 2 * k, p->v = p->u + 1;
      return true;
    case KFS_LAYOUT_I422:
      p->u = row(1, y) + k, p->v = row(2, y) + k;
      return true;
    default:
      return false;
  }
}
