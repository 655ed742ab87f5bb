// Catch light: a small white light shape painted into each found iris at the brightest point of its
// upper half, the two spots made to agree, after the photo's own small reflections under the new
// light are painted out. Sizes follow the irises; an eye without a found iris is left alone.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupEngine.h"
#include "engine/makeup/MaskPrim.h"

// A shape with no light in it, or without a positive size or a readable plane.
constexpr int32_t KFM_ERR_SHAPE = -1409;
// Luma above which an iris pixel counts as lit.
constexpr int32_t KFM_CATCH_LIGHT_FLOOR = 120;

// 0 (also for level <= 0), -2, the error of KFM_GetIrisMask, -1506, -1502, -1409, -201.
int32_t KFM_CatchLight(KFM_Engine* e, const KVX_Image* image);
// doubledLevel is twice the effect's level. The irises' masks may be null (no iris on that eye).
int32_t KFM_PaintCatchLights(MemMgr* mgr, KFM_Image* image, const KFM_IrisMask* irises,
                             const KFM_AlignTransform& frame, const KFM_ModelSlot* shape,
                             int32_t doubledLevel);

// Brightest lit point of the iris's upper middle, in the aligned frame; (0, 0) when none is lit.
KVX_Point KFM_FindCatchLightSpot(const KFM_Image* image, const KFM_IrisMask& iris,
                                 const KFM_AlignTransform& frame);
// Makes the two spots agree (both irises present).
void KFM_PairCatchLightSpots(const KFM_IrisMask* irises, KVX_Point* spots);
// Moves the spots to where a window of a x b covers the most of each solid iris. 0 or -201.
int32_t KFM_FitCatchLightSpots(MemMgr* mgr, const KFM_IrisMask* irises, KVX_Point* spots, int32_t a,
                               int32_t b);
// Bytes above 80 of a mask (rows (width + 3) & ~3 apart) in the a x b window around (x, y).
int32_t KFM_CountMaskInWindow(const uint8_t* mask, const KVX_Rect& rect, int32_t x, int32_t y, int32_t a,
                              int32_t b);
// The mask turned by the angle (scale 1) into a new mask: mode 0 samples each output pixel, any other
// mode copies the input upright into the middle of the turned rectangle. out empty on entry.
int32_t KFM_MaskToImage(MemMgr* mgr, KVX_Mask* out, const KVX_Mask* in, int32_t sine, int32_t cosine,
                        int32_t mode);
// Paints out the small bright reflections of the iris under the image rectangle r. 0 or -201.
int32_t KFM_RemoveIrisHighlights(MemMgr* mgr, KFM_Image* image, const KVX_Rect& r,
                                 const KFM_AlignTransform& frame, const KFM_IrisMask& iris);
// Four-neighbour fill of the lit region from a seed (aligned, inside the iris rectangle) into the
// visited map; returns the pixels filled, or -201.
int32_t KFM_FloodBrightRegion(MemMgr* mgr, const KFM_Image* image, const KFM_AlignTransform& frame,
                              const KFM_IrisMask& iris, uint8_t* visited, KVX_Point seed, int32_t floor);
void KFM_InterpolateRowRun(KFM_Image* image, int32_t y, int32_t a, int32_t b);
void KFM_InterpolateColumnRun(KFM_Image* image, int32_t x, int32_t a, int32_t b);
