// Shaping of the skin mask: outline completion to the 95-point layout, the fade below the mouth, the
// caps along brows, eyes and mouth, the whole-image extension by a colour histogram and the removal of
// small regions.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

// Working outline of one face: 95 points in image pixels and the point count.
struct KFS_WorkOutline {
  KVX_Point point[KVX_OUTLINE_POINTS];
  int32_t count;
};

// 95-point indices read by the mask steps.
enum : int32_t {
  KFS_PT_CONTOUR_A = 3,
  KFS_PT_CHIN = 9,
  KFS_PT_CONTOUR_B = 15,
  KFS_PT_BROW1_A = 19,
  KFS_PT_BROW1_B = 24,
  KFS_PT_BROW2_A = 29,
  KFS_PT_BROW2_B = 34,
  KFS_PT_EYE1_A = 39,
  KFS_PT_EYE1_TOP = 42,
  KFS_PT_EYE1_B = 45,
  KFS_PT_EYE1_BOTTOM = 48,
  KFS_PT_EYE2_A = 51,
  KFS_PT_EYE2_TOP = 54,
  KFS_PT_EYE2_B = 57,
  KFS_PT_EYE2_BOTTOM = 60,
  KFS_PT_NOSE_A = 67,
  KFS_PT_NOSE_B = 70,
  KFS_PT_MOUTH_A = 75,
  KFS_PT_MOUTH_TOP = 78,
  KFS_PT_MOUTH_B = 81,
  KFS_PT_MOUTH_BOTTOM = 84,
};

enum : int32_t { KFS_SMALL_REGION_SUM = 2040, KFS_BROW_CAP = 128, KFS_FEATURE_CAP = 64 };

// Places a 16- or 4-point outline into the 95-point indices (any other count but 95: all points 0).
void KFS_ExpandOutline16(const KVX_Point* points, KFS_WorkOutline* out);
void KFS_ExpandOutline4(const KVX_Point* points, KFS_WorkOutline* out);
void KFS_CompleteOutline(KFS_WorkOutline* outline);

// Fades the skin region below the mouth (corners a and b in image pixels). 0 or -201.
int32_t KFS_MaskFadeMouth(MemMgr* mgr, KFS_SkinMask* mask, int32_t scale, KVX_Point a, KVX_Point b);
void KFS_MaskCapLine(KFS_SkinMask* mask, KVX_Point a, KVX_Point b, int32_t scale, int32_t halfWidth,
                     int32_t cap);
int32_t KFS_MaskCapFeatures(const KFS_WorkOutline* outlines, int32_t faceCount, KFS_SkinMask* mask,
                            int32_t scale);

// Histogram bins over (Y, U, V): (Y div 64) * 256 + (U div 16) * 16 + V div 16.
int32_t KFS_HistogramSplat(int32_t colour, int32_t* histogram, int32_t weight);
// With faces (rectangles in image pixels) the extension reaches only the skin-coloured pixels joined
// to the faces' own skin through neighbours of like colour, near the people (neck, shoulders, arms):
// a background, a floor or an animal of skin colour that does not touch a face's skin stays out.
int32_t KFS_ExtendMaskByColour(MemMgr* mgr, const KFS_Image* image, const KFS_SkinMask* faceMask,
                               int32_t* stored, KFS_SkinMask* mask, int32_t scale,
                               const KFS_Rect* faces = nullptr, int32_t faceCount = 0);

// Clears the 4-connected regions whose values add up to less than 2040. 0 or -201.
int32_t KFS_MaskDropSmallRegions(MemMgr* mgr, KFS_SkinMask* mask);
