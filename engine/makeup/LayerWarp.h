// Template layer warping: the three-anchor affine map, mapping points and rectangles, warping a mask
// into a mask (with an optional combiner) and an image into an image, the fixed-point row kernels that
// sample, and the small matrix inversions the affine and thin-plate maps need.
//
// Layers are bounded to the image they go onto, and the 16.16 maps and row positions are kept in 64
// bits, so that far-off or degenerate anchors can neither overflow a size nor a position. A map whose
// coefficients leave the range of 16.16 positions altogether is refused (-1202).
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupImage.h"
#include "engine/makeup/MaskPrim.h"

// Warp modes.
enum KFM_WarpMode : int32_t {
  KFM_WARP_PLAIN = 0,
  KFM_WARP_REDUCE_FIRST = 3,
  KFM_WARP_SPLAT = 4,
  KFM_WARP_CURVE = 5,  // accepted and warped as the plain mode
};

// Six affine coefficients: X = a[0] x + a[1] y + a[2], Y = a[3] x + a[4] y + a[5].
void KFM_SolveAffine(const KVX_Point* src, const KVX_Point* dst, float* a);
KVX_Point KFM_MapPoint(KVX_Point p, const KVX_Point* src, const KVX_Point* dst);
KVX_Rect KFM_MapRect(const KVX_Rect& r, const KVX_Point* src, const KVX_Point* dst);

// Lays the template mask onto the face anchors as a new mask (empty on entry) over the mapped
// rectangle, cut to bounds (the image); every byte starts at fill. 0, -201 or -1202.
int32_t KFM_WarpMaskLayer(MemMgr* mgr, const KVX_Mask* templ, const KVX_Point* templAnchors,
                          const KVX_Point* faceAnchors, KVX_Mask* dst, int32_t mode, int32_t fill,
                          const KVX_Rect& bounds);
// Warps src into the allocated dst, merging through the combiner (or copying). 0, -201 or -1202.
int32_t KFM_WarpMaskInto(MemMgr* mgr, const KVX_Mask* src, const KVX_Point* srcAnchors,
                         const KVX_Point* dstAnchors, KVX_Mask* dst, KFM_OpFn combiner, int32_t mode);
// 0, or -1202 for a map beyond 16.16 positions (nothing written).
int32_t KFM_WarpMaskAffine(const KVX_Mask* src, const KVX_Point* srcAnchors, const KVX_Point* dstAnchors,
                           KVX_Mask* dst, KFM_OpFn combiner);

// Row kernels over n destination bytes from 16.16 position (x, y) stepping (dx, dy).
void KFM_WarpRowCopy(const KVX_Mask* src, uint8_t* row, int32_t n, int64_t x, int64_t y, int64_t dx,
                     int64_t dy);
// KFM_WarpRowCopy testing every pixel's four neighbours one by one, to check the fast form against.
void KFM_WarpRowCopyPlain(const KVX_Mask* src, uint8_t* row, int32_t n, int64_t x, int64_t y, int64_t dx,
                          int64_t dy);
void KFM_WarpRowMax(const KVX_Mask* src, uint8_t* row, int32_t n, int64_t x, int64_t y, int64_t dx,
                    int64_t dy);
void KFM_WarpRowSubtract(const KVX_Mask* src, uint8_t* row, int32_t n, int64_t x, int64_t y, int64_t dx,
                         int64_t dy);
void KFM_WarpRowFn(const KVX_Mask* src, uint8_t* row, int32_t n, int64_t x, int64_t y, int64_t dx, int64_t dy,
                   KFM_OpFn combiner);

// Lays a template image (its rectangle templRect) onto the face anchors as a new image of its format,
// cut to bounds; the layer's position goes to rectOut. 0, -101, -201, -1202 or a creation error.
int32_t KFM_WarpImageLayer(MemMgr* mgr, const KFM_Image* templ, const KVX_Rect& templRect,
                           const KVX_Point* templAnchors, const KVX_Point* faceAnchors, KFM_Image* dst,
                           KVX_Rect* rectOut, int32_t fill, int32_t mode, const KVX_Rect& bounds);
int32_t KFM_WarpImageInto(MemMgr* mgr, const KFM_Image* src, int32_t sox, int32_t soy,
                          const KVX_Point* srcAnchors, const KVX_Point* dstAnchors, KFM_Image* dst,
                          int32_t dox, int32_t doy, KFM_OpFn combiner, int32_t mode);
// 0, or -1202 for a map beyond 16.16 positions.
int32_t KFM_WarpImage24(const KFM_Image* src, int32_t sox, int32_t soy, const KVX_Point* srcAnchors,
                        const KVX_Point* dstAnchors, KFM_Image* dst, int32_t dox, int32_t doy);
void KFM_SampleRow24(const KFM_Image* src, int32_t sox, int32_t soy, const int64_t* map, uint8_t* row,
                     int32_t n, int64_t x, int64_t y);

// Inverts a float matrix of order n stored row by row (dst may be src): order 3 and 2 by cofactors
// (a singular matrix leaves dst unchanged), others (up to 256) by Gauss-Jordan with full pivoting.
void KFM_MatrixInvert(const float* src, float* dst, int32_t n);
