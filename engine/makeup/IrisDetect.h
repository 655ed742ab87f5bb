// Iris detection of one face: the eye-aligned frame, the circle search and the mask fitting, the
// plausibility tests, the caller's circles and the iris masks the iris effects paint through.
//
// An eye whose iris is not found, or whose found iris fails a plausibility test, has no circle
// (radius 0) and no mask: the iris effects leave that eye alone.
#pragma once

#include <cstdint>

#include "engine/makeup/MakeupEngine.h"

// Fills the context's aligned frame from the eye boxes (rotation along the eye line, a scale that
// keeps eye A's search box within KFM_MAX_SEARCH_PIXELS).
constexpr int32_t KFM_MAX_SEARCH_PIXELS = 8192;
void KFM_BuildAlignFrame(const KVX_Rect& boxA, const KVX_Rect& boxB, KFM_AlignTransform* frame);

// Results: 0; -2 (null engine or no input image); -1401 (an eye box is empty); the errors of the eye
// masks, the region build, the circle search (an eye without a circle) and the mask fitting; -1404
// when a found iris fails a plausibility test. Each out record (may be null) receives its eye's
// circle in image pixels, radius 0 when that eye has none, except after -2 and -1401.
int32_t KFM_IrisDetect(KFM_Engine* e, KFM_IrisCircle* outA, KFM_IrisCircle* outB);
// Installs the caller's circles; either record null or either radius 0 drops them. 0, -2 or -201.
int32_t KFM_SetInputIrisCircle(KFM_Engine* e, const KFM_IrisCircle* a, const KFM_IrisCircle* b);
// Makes sure circles and masks exist; copies mask pointer and aligned rectangle per non-null record.
int32_t KFM_GetIrisMask(KFM_Engine* e, KFM_IrisMask* outA, KFM_IrisMask* outB);

// The plausibility tests.
bool KFM_IrisDarkEnough(const KFM_EyeRegion& region, const KFM_IrisCircle& aligned, const KFM_IrisMask& mask);
bool KFM_IrisCovered(const KFM_IrisMask& mask, int32_t alignedRadius);
bool KFM_IrisLooksLikeSkin(const KFM_Image* img, const KFM_IrisMask& mask, const KFM_AlignTransform& frame);
