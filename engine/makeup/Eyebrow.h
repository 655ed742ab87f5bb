// Eyebrow: the natural brows pushed back by a local warp that pulls skin from farther off the brow
// line (only brightening pixels are written), then the brow template, laid along each brow line and
// bent onto it, multiplied in with the brow colour. Brow B uses the template mirrored left to right.
//
// The thickness setting runs 0..100 like every other level and is scaled to the blend's 0..256.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupEngine.h"
#include "engine/makeup/MaskPrim.h"

// 0 (also when intensity and thickness are both <= 0), -2, -1203 (no 95-point outline), -1506, -1202,
// -1502, -201, or the error of a warp, blur or image copy.
int32_t KFM_Eyebrow(KFM_Engine* e, const KVX_Image* image);
// The brow's three points moved up or down onto the darkest band of the brow's shape in the photo
// (dark against the skin above and below it), searched from a third of the brow-to-eye distance above
// the given brow down to where the band's lower edge meets the eye's top (eyeTop), nearer shifts
// preferred. Returns the shift in rows (0 for an image without pixel access or a brow nearer
// the eye's top than 6 rows).
int32_t KFM_SeatBrow(const KFM_Image* image, const KVX_Point* brow, KVX_Point eyeTop, KVX_Point* out);

// Both brows: brow A with eye A's upper-lid point, then brow B with the model mirrored. With the
// 95-point outline and which of its points the photo shows (both or neither), a brow is left out
// where its outline points are covered: whole when over half of them are, otherwise the template's
// pixels nearest a covered point, and the erasing warp is then not run for that brow.
int32_t KFM_ApplyEyebrows(MemMgr* mgr, KFM_Image* image, const KVX_Point* browA, const KVX_Point* browB,
                          const KVX_Point* eyeA, const KVX_Point* eyeB, const KFM_ModelSlot* model,
                          uint32_t colour, int32_t intensity, int32_t thickness,
                          const KVX_Point* outline = nullptr, const uint8_t* seen = nullptr);

// The inverted model plane (row pitch = width) and its three points. 0, -1506, -1202, -1502, -201.
int32_t KFM_LoadBrowModel(MemMgr* mgr, KVX_Mask* out, KVX_Point* points, const KFM_ModelSlot* model);

// Squared distance to the nearest curve point and its index for the cells left..right, top..bottom
// (both inclusive), row by row, found by a local search seeded from the neighbouring cells.
int32_t KFM_NearestCurvePointMap(const KFM_PointList& curve, int32_t top, int32_t bottom, int32_t left,
                                 int32_t right, int32_t* distance, int32_t* index);
// 3 x 3 mean in place (the two outer rows and columns kept); nothing for a window other than 3.
int32_t KFM_BoxSmooth3x3(MemMgr* mgr, int32_t* map, int32_t w, int32_t h, int32_t window);

// The brow box around a brow's three points and the eye's upper-lid point, inclusive and inside the
// image, and the reference point below the brow whose distance is the warp's threshold.
KVX_Rect KFM_BrowBox(const KVX_Point* brow, KVX_Point lid, int32_t width, int32_t height, KVX_Point* ref);

// Lays the model onto the brow (the laid layer cut to bounds) and bends it along the brow line. out
// empty on entry. 0, -201 or the warp's error.
int32_t KFM_FitBrowModel(MemMgr* mgr, const KVX_Mask* model, const KVX_Point* modelPoints,
                         const KVX_Point* brow, const KVX_Rect& bounds, KVX_Mask* out);

// The erasing warp of one brow (box right and bottom exclusive here) and the colour blend at level
// (0..256). 0, or the error of the source window.
struct KFM_BrowMaps {
  const int32_t* distance;
  const int32_t* index;
  KVX_Rect box;  // inclusive: the maps hold (right - left + 1) x (bottom - top + 1) cells
};
int32_t KFM_RenderBrow(MemMgr* mgr, KFM_Image* image, const KFM_BrowMaps& maps, const KFM_PointList& curve,
                       const KVX_Mask* fitted, int32_t threshold, int32_t intensity, int32_t level,
                       uint32_t colour);
