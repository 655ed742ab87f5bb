/*
 * Allocates, fills, copies, clips and measures 8-bit planes, which appear either as a KVX_Mask
 * placed in image coordinates or as a KFM_Buffer counted from 0. KFM_MaskToBuffer and
 * KFM_MaskSubView hand out views on existing pixels, so just the creating object may free them.
 * Rectangles are half-open, and the copy and view functions share KFM_RectIntersect, whose result
 * may be inverted when nothing overlaps. Failed allocations leave data null and return an error
 * code.
 */
#include "engine/makeup/MaskPrim.h"

#include <cstring>

#include "engine/makeup/MakeupImage.h"

int32_t KFM_OpLess(int32_t a, int32_t b) {
  return a < b ? 1 : 0;
}
int32_t KFM_OpGreater(int32_t a, int32_t b) {
  return a > b ? 1 : 0;
}
int32_t KFM_OpIdentity(int32_t a, int32_t) {
  return a;
}
// Stops at 0 instead of wrapping when the result goes back into a byte: 3 - 5 gives 0.
int32_t KFM_OpSubSat(int32_t a, int32_t b) {
  return a - b < 0 ? 0 : a - b;
}
int32_t KFM_OpMax(int32_t a, int32_t b) {
  return a > b ? a : b;
}

// Rows are padded to a multiple of 4, so width 5 gives pitch 8. On failure only data is set, to
// null; pitch, width and height keep what they held.
int32_t KFM_MaskBufferCreate(MemMgr* mgr, KFM_Buffer* buf, int32_t width, int32_t height) {
  const int32_t pitch = (width + 3) & ~3;
  if (width <= 0 || height <= 0 || width > KFM_MAX_IMAGE_SIDE || height > KFM_MAX_IMAGE_SIDE) {
    buf->data = nullptr;
    return KFM_ERR_MEMORY;
  }
  buf->data = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{pitch} * height));
  if (!buf->data) return KFM_ERR_MEMORY;
  buf->pitch = pitch;
  buf->width = width;
  buf->height = height;
  return KFM_OK;
}

// Clears the caller's pointer as well, so a second call finds null and frees nothing.
void KFM_BufferFree(MemMgr* mgr, uint8_t** pixels) {
  if (!pixels) return;
  if (*pixels) MemFree(mgr, *pixels);
  *pixels = nullptr;
}

// Goes row by row and writes width bytes only, because the rest of a row may belong to the plane
// that a view was cut from.
void KFM_BufferFill(KFM_Buffer* buf, int32_t value) {
  for (int32_t y = 0; y < buf->height; ++y)
    std::memset(buf->data + int64_t{y} * buf->pitch, value & 0xFF, static_cast<size_t>(buf->width));
}

int32_t KFM_MaskCopy(const KFM_Buffer* src, KFM_Buffer* dst) {
  if (src->width != dst->width || src->height != dst->height) return KFM_ERR_SIZE;
  // The same pixels on both sides need no copy, and the call still counts as success.
  if (src == dst || src->data == dst->data) return KFM_OK;
  KFM_CopyPlane(dst->data, dst->pitch, src->data, src->pitch, src->width, static_cast<uint32_t>(src->height));
  return KFM_OK;
}

void KFM_MaskToBuffer(KFM_Buffer* out, const KVX_Mask* mask) {
  out->data = mask->data;
  out->pitch = mask->pitch;
  out->width = mask->right - mask->left;
  out->height = mask->bottom - mask->top;
}

// Finds the smallest rectangle, in buffer coordinates, around the pixels that differ from value.
// With content at x 2..3 of row 1 and x 1 of row 2 the result is {1, 1, 4, 3}. A plane without
// content gives top == bottom == h, which KFM_RectEmpty reports as empty.
void KFM_MaskContentRect(KVX_Rect* out, const KFM_Buffer* buf, int32_t value) {
  const int32_t w = buf->width, h = buf->height;
  auto row = [&](int32_t y) { return buf->data + int64_t{y} * buf->pitch; };
  int32_t least = w, greatest = 0, top = 0;
  for (top = 0; top < h; ++top) {
    const uint8_t* r = row(top);
    bool found = false;
    for (int32_t x = 0; x < w; ++x)
      if (r[x] != value) {
        if (x < least) least = x;
        if (x > greatest) greatest = x;
        found = true;
      }
    if (found) break;
  }
  int32_t last = h - 1;
  // Stops at top without reading it, since that row is already known to hold content.
  for (; last > top; --last) {
    const uint8_t* r = row(last);
    bool found = false;
    for (int32_t x = 0; x < w && !found; ++x) found = r[x] != value;
    if (found) break;
  }
  // Only columns outside the range found so far are read, so the rectangle can grow but not
  // shrink.
  for (int32_t y = top; y <= last && y < h; ++y) {
    const uint8_t* r = row(y);
    for (int32_t x = 0; x < least; ++x)
      if (r[x] != value) {
        least = x;
        break;
      }
    for (int32_t x = greatest + 1; x < w; ++x)
      if (r[x] != value) greatest = x;
  }
  *out = {least, top, greatest + 1, last + 1};
}

int32_t KFM_MaskAlloc(MemMgr* mgr, KVX_Mask* mask, const KVX_Rect& rect) {
  const int64_t w = int64_t{rect.right} - rect.left, h = int64_t{rect.bottom} - rect.top;
  const int64_t pitch = (w + 3) & ~int64_t{3};
  // The pitch is written even when the call fails, whereas the edges are set only on success.
  // Sizes are worked out in 64 bits because right - left can exceed int32.
  mask->pitch = pitch > 0 && pitch <= INT32_MAX ? static_cast<int32_t>(pitch) : 0;
  mask->data = nullptr;
  if (w <= 0 || h <= 0 || w > KFM_MAX_IMAGE_SIDE || h > KFM_MAX_IMAGE_SIDE) return KFM_ERR_MEMORY;
  mask->data = static_cast<uint8_t*>(KFM_Alloc(mgr, pitch * h));
  if (!mask->data) return KFM_ERR_MEMORY;
  mask->left = rect.left;
  mask->top = rect.top;
  mask->right = rect.right;
  mask->bottom = rect.bottom;
  return KFM_OK;
}

// Only for masks that own their pixels, as a view would free its parent's memory. Zeroing the
// struct makes a repeated call harmless.
KVX_Mask* KFM_MaskFree(MemMgr* mgr, KVX_Mask* mask) {
  if (mask->data) MemFree(mgr, mask->data);
  std::memset(mask, 0, sizeof(*mask));
  return mask;
}

// Fills whole rows including the padding in one go, so the mask must own its full pitch; in a view
// those bytes are the parent's.
void KFM_MaskFill(KVX_Mask* mask, int32_t value) {
  if (!mask->data) return;
  std::memset(mask->data, value & 0xFF,
              static_cast<size_t>(int64_t{mask->pitch} * (mask->bottom - mask->top)));
}

void KFM_MaskCopyIntersection(const KVX_Mask* src, KVX_Mask* dst) {
  KVX_Rect o;
  KFM_RectIntersect(&o, KFM_MaskRect(*src), KFM_MaskRect(*dst));
  // Tested before any offset is formed, because disjoint masks give an inverted rectangle. Then
  // dst stays as it was, as do its pixels outside the overlap.
  if (o.left >= o.right || o.top >= o.bottom || !src->data || !dst->data) return;
  KFM_CopyPlane(dst->data + int64_t{o.top - dst->top} * dst->pitch + (o.left - dst->left), dst->pitch,
                src->data + int64_t{o.top - src->top} * src->pitch + (o.left - src->left), src->pitch,
                o.right - o.left, static_cast<uint32_t>(o.bottom - o.top));
}

void KFM_MaskMatchRect(KVX_Rect* out, const KVX_Mask* mask, KFM_OpFn predicate, int32_t value) {
  const int32_t w = mask->right - mask->left, h = mask->bottom - mask->top;
  int32_t minJ = w, minI = h, maxJ = 0, maxI = 0;
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* r = mask->data + int64_t{i} * mask->pitch;
    for (int32_t j = 0; j < w; ++j) {
      const bool match = predicate ? predicate(r[j], value) != 0 : r[j] == value;
      if (!match) continue;
      if (j < minJ) minJ = j;
      if (j > maxJ) maxJ = j;
      if (i < minI) minI = i;
      if (i > maxI) maxI = i;
    }
  }
  // With no match the minimum still equals the size and is pulled to 0, so the result is the one
  // pixel at the mask's top left corner, not an empty rectangle.
  if (maxJ < minJ) minJ = maxJ;
  if (maxI < minI) minI = maxI;
  *out = {mask->left + minJ, mask->top + minI, mask->left + maxJ + 1, mask->top + maxI + 1};
}

void KFM_MaskSubView(KVX_Mask* out, const KVX_Mask* mask, const KVX_Rect& rect) {
  KVX_Rect o;
  KFM_RectIntersect(&o, KFM_MaskRect(*mask), rect);
  out->pitch = mask->pitch;
  // Moves the start to the clipped corner and keeps the parent's pitch, so rows still step through
  // the parent's memory. A caller must check the edges for an empty overlap before reading.
  out->data =
      mask->data ? mask->data + int64_t{o.top - mask->top} * mask->pitch + (o.left - mask->left) : nullptr;
  out->left = o.left;
  out->top = o.top;
  out->right = o.right;
  out->bottom = o.bottom;
}

// Empty inputs get no special treatment: {0, 0, 0, 0} joined with {5, 5, 8, 8} gives {0, 0, 8, 8}.
void KFM_RectUnion(KVX_Rect* out, const KVX_Rect& a, const KVX_Rect& b) {
  *out = {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
          a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

void KFM_RectIntersect(KVX_Rect* out, const KVX_Rect& a, const KVX_Rect& b) {
  *out = {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

KFM_PointList* KFM_VectorFree(MemMgr* mgr, KFM_PointList* list) {
  if (list->points) MemFree(mgr, list->points);
  list->points = nullptr;
  list->count = 0;
  return list;
}
