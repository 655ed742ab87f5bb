// Mask helpers of the skin library: allocation, fill, copy, bounding rectangles, region moves, the
// summed-area table, the box-mean blur, grey-scale dilation and the seed sort.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

// Sample kinds of KFS_IntegralImage and KFS_BoxMean.
enum : int32_t { KFS_SAMPLE_U8 = 16, KFS_SAMPLE_S8 = 272 };

// pitch = Align4(width), pixels not cleared, rectangle all 0. 0 or -201.
int32_t KFS_MaskAlloc(MemMgr* mgr, KFS_SkinMask* mask, int32_t width, int32_t height);
// Frees *pixels when it is not null and clears it; a null argument is ignored.
void KFS_FreeBuffer(MemMgr* mgr, uint8_t** pixels);
void KFS_MaskFill(KFS_SkinMask* mask, int32_t value);
// 0, or -102 when the sizes differ; copies the pixels and the rectangle.
int32_t KFS_MaskCopy(const KFS_SkinMask* source, KFS_SkinMask* destination);
// Recomputes the rectangle of the non-zero pixels (right and bottom exclusive); null is ignored.
void KFS_MaskUpdateBounds(KFS_SkinMask* mask);
// Rectangle of the pixels that differ from value, placed at the mask's own rectangle.
KFS_Rect* KFS_MaskExtent(KFS_Rect* out, const KFS_SkinMask* mask, int32_t value);
void KFS_RectClip(KFS_Rect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
KFS_Rect* KFS_RectUnion(KFS_Rect* out, const KFS_Rect* a, const KFS_Rect* b);
// Moves the 4-connected non-zero region at (x, y) of the source into the destination. 0 or -1003.
int32_t KFS_MaskMoveRegion(MemMgr* mgr, KFS_SkinMask* source, KFS_SkinMask* destination, int32_t x,
                           int32_t y);
// Keeps in the destination the source regions that reach the inner ellipse of a face. 0, -1003, -201.
int32_t KFS_MaskKeepFaceRegions(MemMgr* mgr, const KFS_SkinMask* source, KFS_SkinMask* destination,
                                const KFS_Rect* face);
// Summed-area table with (height + 1) rows of `stride` entries; row 0 and column 0 hold 0.
void KFS_IntegralImage(const uint8_t* plane, int32_t pitch, int32_t kind, int32_t* table, int32_t* squares,
                       int32_t stride, int32_t width, int32_t height);
// Box mean with window f over a width x height area; source and destination may be the same plane.
int32_t KFS_BoxMean(MemMgr* mgr, const uint8_t* source, int32_t sourcePitch, int32_t sourceKind,
                    uint8_t* destination, int32_t destinationPitch, int32_t destinationKind, int32_t width,
                    int32_t height, int32_t f);
int32_t KFS_MaskBlur(MemMgr* mgr, const KFS_SkinMask* source, KFS_SkinMask* destination, int32_t f);
// Ascending selection sort of the seeds by key (positions, colours and keys move together).
void KFS_SortByKey(KFS_SkinSeedList* seeds, int32_t* keys);
// Clears bit 0 of the pixels of the rectangle grown by 4 (when the rectangle is not empty).
void KFS_MaskClearMarks(KFS_SkinMask* mask);
// Grey-scale dilation / erosion with an a x a window (d = a / 2) over the inner samples. 0, or -201 when
// the temporary copy of an in-place call cannot be had (the mask is then left as it was).
int32_t KFS_MaskDilate(MemMgr* mgr, const KFS_SkinMask* source, KFS_SkinMask* destination, int32_t a);
int32_t KFS_MaskErode(MemMgr* mgr, const KFS_SkinMask* source, KFS_SkinMask* destination, int32_t a);

inline uint8_t* KFS_MaskRow(const KFS_SkinMask* m, int32_t y) {
  return m->pixels + static_cast<int64_t>(y) * m->pitch;
}
