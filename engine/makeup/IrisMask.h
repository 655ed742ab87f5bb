// Iris coverage masks: fitted over an iris circle's box in the eye-aligned frame from a darkness
// score and a colourfulness score, refined (detection only), trimmed at the eyelids, shaped into a
// solid iris and softened; and the mean luma around the irises that the iris effects scale by.
//
// A mask of width w (right - left) has the pitch (w + 3) & ~3; 255 is full iris coverage.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/makeup/MakeupEngine.h"

struct KFM_IrisScore {
  int32_t darkness, colourfulness;
};

struct KFM_IrisMaskStatistics {
  int32_t top, upperMass, lowerMass, bottom;
  int64_t total;
  int32_t half;
};

// Luma of the surroundings when the layout has no direct member, and when no weight is found.
constexpr int32_t KFM_SURROUND_NO_LAYOUT = 200;
constexpr int32_t KFM_SURROUND_NONE = 100;

inline int32_t KFM_IrisMaskPitch(const KFM_IrisMask& m) {
  return (m.right - m.left + 3) & ~3;
}

int32_t KFM_FitIrisMasks(MemMgr* mgr, const KFM_Image* img, const KFM_EyeRegion* regions,
                         const KFM_IrisCircle* circles, KFM_IrisMask* masks, const KFM_AlignTransform& frame);
// 0, -1405 (the circle's box misses the region), -101 (not a YUV image) or -201.
int32_t KFM_FitIrisMask(MemMgr* mgr, const KFM_Image* img, const KFM_EyeRegion& region,
                        const KFM_IrisCircle& c, KFM_IrisMask* mask, const KFM_AlignTransform& frame);
KFM_IrisScore KFM_IrisPixelScore(uint32_t rgb, int32_t luma, int32_t chromaDistance);
// Stretches the bytes of the w x h planes (both with pitch) through the quantile tables.
void KFM_StretchIrisScores(uint8_t* dark, uint8_t* colour, int32_t pitch, int32_t w, int32_t h,
                           const int32_t* darkHist, const int32_t* colourHist, int32_t count);
int32_t KFM_IrisIsColoured(const uint8_t* dark, const uint8_t* colour, int32_t pitch, int32_t w, int32_t h);

// Detection only: moves each circle onto its mask and re-cuts the mask around it. 0 or -201.
int32_t KFM_RefineIrisMasks(MemMgr* mgr, KFM_IrisMask* masks, KFM_IrisCircle* circles);
int32_t KFM_FadeIrisTop(KFM_IrisMask* mask);
KFM_IrisCircle KFM_FitCircleToMask(const uint8_t* p, int32_t pitch, int32_t w, int32_t h, int32_t radius);
int64_t KFM_DiscSum(const uint8_t* p, int32_t pitch, int32_t w, int32_t h, const KFM_IrisCircle& c);

int32_t KFM_FinishIrisMasks(MemMgr* mgr, const KFM_IrisCircle* circles, KFM_IrisMask* masks);
void KFM_TrimEyelids(KFM_IrisMask* masks);
KFM_IrisMaskStatistics KFM_IrisMaskStats(const KFM_IrisMask& mask);
void KFM_TrimUpperLid(KFM_IrisMask* mask, int32_t top, int64_t mass, int32_t half);
void KFM_TrimLowerLid(KFM_IrisMask* mask, int64_t mass, int32_t bottom, int32_t half);
int32_t KFM_ShapeIrisMask(MemMgr* mgr, uint8_t* p, int32_t pitch, int32_t w, int32_t h, int32_t radius);

int32_t KFM_IrisSurroundLuma(const KFM_Image* img, const KFM_IrisMask* masks,
                             const KFM_AlignTransform& frame);
