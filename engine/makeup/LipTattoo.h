// Lip tattoos: a colour lip pattern (mid grey 128 is neutral) fitted to the lips by a moving-least-
// squares warp of its six anchors onto the lip anchors, faded outside the lips or in the mouth
// opening, and blended in hard-light fashion with a strength that follows the photo's luma.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/LipMask.h"
#include "engine/makeup/MakeupEngine.h"

constexpr int32_t KFM_TATTOO_NEUTRAL = 128;

// 0, -2, -1203, -1506, -1202, -1502, -201 or a lip mask error; the image is unchanged on an error.
int32_t KFM_LipTattoos(KFM_Engine* e, const KVX_Image* image);
int32_t KFM_ApplyLipTattoo(MemMgr* mgr, KFM_Image* image, const KFM_LipAnchorSet* anchors,
                           const KFM_ModelSlot* model, const KVX_Mask* lipMask, int32_t level);
void KFM_TattooFadeOutsideLips(const KFM_Image* image, const KVX_Mask* lipMask, KFM_Image* layer,
                               const KVX_Rect& layerRect, int32_t neutral);
// A seed outside the layer and lip mask overlap fills nothing. 0 or -201.
int32_t KFM_TattooFadeMouthOpening(MemMgr* mgr, const KFM_Image* image, const KVX_Mask* lipMask,
                                   KFM_Image* layer, const KVX_Rect& layerRect, KVX_Point seed,
                                   int32_t neutral);
void KFM_TattooBlend(KFM_Image* image, const KFM_Image* layer, const KVX_Rect& layerRect, int32_t neutral,
                     int32_t strength);
void KFM_TattooBlendYuyv(uint8_t* image, int32_t imagePitch, const uint8_t* layer, int32_t layerPitch,
                         int32_t width, int32_t height, int32_t neutral, int32_t strength);
