// Iris colour and contact lens: each found iris gets a contrast curve from its own histogram and a
// tint shaped by a grey iris model (mirrored for eye B), or a lens picture laid over it, darker
// towards the pupil unless it is a plain colour picture. Both paint only inside the iris masks of
// iris detection and fade towards the iris rim; an eye without a found iris is left alone.
//
// The kernels treat two horizontally adjacent pixels at a time in the six packed and planar layouts
// of the engine (and Y V-U 4:2:0); a chroma sample is blended once, from the mean of the pixels that
// share it. Every box is clipped to the image.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupEngine.h"

// A model of the wrong kind: an iris model that is not grey, a lens without three components.
constexpr int32_t KFM_ERR_MODEL_KIND = -1501;
constexpr int32_t KFM_IRIS_LEVEL_MAX = 180;

// 0 (also for intensity <= 0), -2, the error of KFM_GetIrisMask, -1506, -1501, -101, -201.
int32_t KFM_IrisColor(KFM_Engine* e, const KVX_Image* image);
// 0 (also for intensity below 2), -2, the error of KFM_GetIrisMask, -1506, -1501, -201.
int32_t KFM_ContactLen(KFM_Engine* e, const KVX_Image* image);

int32_t KFM_ApplyIrisColor(MemMgr* mgr, KFM_Image* image, const KFM_IrisMask* masks,
                           const KFM_AlignTransform& frame, const KFM_ModelSlot* model, uint32_t colour,
                           int32_t intensity);
int32_t KFM_ApplyContactLens(MemMgr* mgr, KFM_Image* image, const KFM_IrisMask* masks,
                             const KFM_AlignTransform& frame, const KFM_ModelSlot* model, int32_t intensity,
                             int32_t plainColour);

// The luma curve of one iris from its histogram, applied through its mask. 0 (also for an iris whose
// centre disc holds no pixel of the image), -101 (not YUV), -201.
int32_t KFM_IrisToneCurve(MemMgr* mgr, KFM_Image* image, const KFM_IrisMask& mask,
                          const KFM_AlignTransform& frame);
// Cubic-like curve through m points of increasing x: n values (n <= 256), slopes in 1/1024.
void KFM_CurveFromPoints(int32_t* values, int32_t m, int32_t n, const KVX_Point* points);
// The eight control points of the tone curve for a 256-bin histogram.
void KFM_IrisCurvePoints(const int32_t* histogram, KVX_Point* points);
// Through the mask: Y becomes ((256 - k) Y + k curve[Y]) / 256.
int32_t KFM_ApplyIrisCurve(KFM_Image* image, const KFM_IrisMask& mask, const KFM_AlignTransform& frame,
                           const int32_t* curve);

// Model planes are read at their own pitch. kind: 1 for a grey model.
int32_t KFM_TintIrises(MemMgr* mgr, const KFM_IrisMask* masks, const KFM_Image& model, int32_t kind,
                       KFM_Image* image, uint32_t colour, int32_t level, const KFM_AlignTransform& frame);
int32_t KFM_LensIrises(MemMgr* mgr, const KFM_IrisMask* masks, const KFM_Image& model, int32_t components,
                       KFM_Image* image, int32_t level, const KFM_AlignTransform& frame, int32_t plainColour);
