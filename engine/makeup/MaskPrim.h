// Masks, 8-bit buffers, rectangles and point lists of the makeup library, with their primitives and
// the operator callbacks that the mask kernels take.
//
// The mask is the engine's KVX_Mask: the byte of image pixel (x, y) lies at
// data + (y - top) * pitch + (x - left). A mask made here has pitch = width rounded up to 4 and owns
// its pixels; views (KFM_MaskSubView, KFM_MaskToBuffer) own nothing.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"

// An 8-bit plane with 0-based coordinates.
struct KFM_Buffer {
  uint8_t* data;
  int32_t pitch;
  int32_t width;
  int32_t height;
};

// A list of i32 (x, y) points; empty = null and 0.
struct KFM_PointList {
  KVX_Point* points;
  int32_t count;
};

// Operator callbacks of the mask kernels: predicates give 1 or 0.
using KFM_OpFn = int32_t (*)(int32_t a, int32_t b);
int32_t KFM_OpLess(int32_t a, int32_t b);
int32_t KFM_OpGreater(int32_t a, int32_t b);
int32_t KFM_OpIdentity(int32_t a, int32_t b);
int32_t KFM_OpSubSat(int32_t a, int32_t b);
int32_t KFM_OpMax(int32_t a, int32_t b);

constexpr int32_t KFM_RectWidth(const KVX_Rect& r) {
  return r.right - r.left;
}
constexpr int32_t KFM_RectHeight(const KVX_Rect& r) {
  return r.bottom - r.top;
}
constexpr bool KFM_RectEmpty(const KVX_Rect& r) {
  return r.right <= r.left || r.bottom <= r.top;
}
inline KVX_Rect KFM_MaskRect(const KVX_Mask& m) {
  return {m.left, m.top, m.right, m.bottom};
}

// Buffers.
int32_t KFM_MaskBufferCreate(MemMgr* mgr, KFM_Buffer* buf, int32_t width, int32_t height);
void KFM_BufferFree(MemMgr* mgr, uint8_t** pixels);
void KFM_BufferFill(KFM_Buffer* buf, int32_t value);
int32_t KFM_MaskCopy(const KFM_Buffer* src, KFM_Buffer* dst);
void KFM_MaskToBuffer(KFM_Buffer* out, const KVX_Mask* mask);
void KFM_MaskContentRect(KVX_Rect* out, const KFM_Buffer* buf, int32_t value);

// Masks.
int32_t KFM_MaskAlloc(MemMgr* mgr, KVX_Mask* mask, const KVX_Rect& rect);
KVX_Mask* KFM_MaskFree(MemMgr* mgr, KVX_Mask* mask);
void KFM_MaskFill(KVX_Mask* mask, int32_t value);
void KFM_MaskCopyIntersection(const KVX_Mask* src, KVX_Mask* dst);
void KFM_MaskMatchRect(KVX_Rect* out, const KVX_Mask* mask, KFM_OpFn predicate, int32_t value);
void KFM_MaskSubView(KVX_Mask* out, const KVX_Mask* mask, const KVX_Rect& rect);

// Rectangles (results not normalised).
void KFM_RectUnion(KVX_Rect* out, const KVX_Rect& a, const KVX_Rect& b);
void KFM_RectIntersect(KVX_Rect* out, const KVX_Rect& a, const KVX_Rect& b);

// Point lists.
KFM_PointList* KFM_VectorFree(MemMgr* mgr, KFM_PointList* list);
