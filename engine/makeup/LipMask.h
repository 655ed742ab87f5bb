// Lip masks of a face: the soft 8-bit lip mask (from the lip template laid triangle by triangle onto
// the six lip anchors, or filled between the fitted outer and inner contours), its colour weighting
// (the adaptive lip mask), the closed lip contours and the six lip anchors of either lip form.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupEngine.h"
#include "engine/makeup/MaskPrim.h"

// Left corner, top of the upper lip, right corner, bottom of the lower lip, middles of the inner upper
// and lower lines.
struct KFM_LipAnchorSet {
  KVX_Point p[6];
};

// Contours are kept scaled by this factor.
constexpr int32_t KFM_LIP_SCALE = 32768;

// Builds the lip mask once per lip geometry (cached in the context) and copies its record out.
// 0, -2, -1203 (no lips) or the build's error; on an error the context keeps no mask pixels.
int32_t KFM_GetLipMask(KFM_Engine* e, KVX_Mask* out);
// Fits both contours for the lip form if missing. 0, -2, -1203, -4 or -201.
int32_t KFM_GetLipContours(KFM_Engine* e, KFM_PointList* outer, KFM_PointList* inner);
// Closed contour through 4 or 7 points (other counts: nothing, 0).
int32_t KFM_FitLipContour(MemMgr* mgr, const KVX_Point* points, int32_t count, KFM_PointList* out,
                          int32_t scale);
// Template slot: grey one plane, six points; null = none (-201). 0, -201, -1202, -1502.
int32_t KFM_BuildLipMaskFromTemplate(MemMgr* mgr, const KVX_Point* anchors, KVX_Mask* out,
                                     const KFM_ModelSlot* templ);
int32_t KFM_WarpLipTemplate(MemMgr* mgr, const KVX_Point* anchors, KVX_Mask* out, const KFM_Buffer* templ,
                            const KVX_Point* templPoints);
// 255 between the contours (or inside the outer one without an inner contour). 0, -2, -4, -201.
int32_t KFM_BuildLipMaskFromContours(MemMgr* mgr, const KFM_PointList* outer, const KFM_PointList* inner,
                                     int32_t scale, KVX_Mask* out);
// Inverts the region reached from the seed through values not below each pixel's. 0 or -201.
int32_t KFM_InvertFromSeed(MemMgr* mgr, KFM_Buffer* buf, int32_t sx, int32_t sy);
// Reweights the mask by the redness of the photo under it. 0 or -201.
int32_t KFM_AdaptLipMask(MemMgr* mgr, const KFM_Image* image, KVX_Mask* mask);
// Makes the mask follow the mouth as the photo shows it inside the outer lip contour (scaled by
// KFM_LIP_SCALE): pixels much darker than the lips (the open mouth) and pixels brighter and far less
// red than the lips (teeth) lose their weight; with fillLips, pixels as red as the lips gain it, so a
// closed mouth is not left with a hole where the inner lip line was fitted open. 0 or -201.
int32_t KFM_FollowMouthOpening(MemMgr* mgr, const KFM_Image* image, const KFM_PointList* outer, bool fillLips,
                               KVX_Mask* mask);
// Clears the left-hand side of the direction p -> q; with restore, the disc on the segment is copied
// back from r (same rectangle and pitch as k).
void KFM_MaskClipHalfPlane(KVX_Mask* k, KVX_Point p, KVX_Point q, const KVX_Mask* r, int32_t restore);
// Row of the gap between the upper and lower lip for every template column.
void KFM_LipSplitLine(int32_t* table, const KVX_Mask* templ, const KVX_Point* templPoints);
// Six lip anchors for lip form 2 or 3 (-4 otherwise).
int32_t KFM_LipAnchors(const KVX_Point* lipPoints, const KVX_Point* anchors, int32_t form,
                       const KFM_PointList* outer, const KFM_PointList* inner, KFM_LipAnchorSet* out);
