// Eye shadow: up to four coloured layers of a lid template laid onto each eye in two triangles split
// along the corner line, the eye cut out, soft colour blended; then the sparkle (white following the
// shadow through a sparkle texture) and the glitter (a white texture), both added.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupEngine.h"

// The point over the middle of PQ, half its length away (above the eye for P left of Q).
KVX_Point KFM_Apex(KVX_Point p, KVX_Point q);

// A caller's glitter texture (two anchors on the eye corners) for the next run.
int32_t KFM_SetEyeGlitterModel(KFM_Engine* e, const KVX_EffectModel* model);

// Shadow, sparkle and glitter on both eyes. 0, -2, -1203, -1506, -1202, -1502, -101, -201 or an
// eye-mask error.
int32_t KFM_EyeShadow(KFM_Engine* e, const KVX_Image* image);
int32_t KFM_EyeShadowSingle(MemMgr* mgr, KFM_Image* image, const KVX_Mask* eyeMasks, const KVX_Point* eyeA,
                            const KVX_Point* eyeB, const KFM_ModelSlot* templ, uint32_t colour,
                            int32_t level);
int32_t KFM_EyeShadowMulti(MemMgr* mgr, KFM_Image* image, const KVX_Mask* eyeMasks, const KVX_Point* eyeA,
                           const KVX_Point* eyeB, const KFM_ModelSlot* templ, const int32_t* colours,
                           const int32_t* levels);
int32_t KFM_BlendShadowLayer(MemMgr* mgr, KFM_Image* image, const KVX_Mask* layer, const KVX_Point* src,
                             const KVX_Point* dst, const KVX_Mask* eyeMask, int32_t level, uint32_t colour);
int32_t KFM_WarpShadowLayer(MemMgr* mgr, const KVX_Point* src, const KVX_Mask* layer, const KVX_Point* dst,
                            KVX_Mask* out);
void KFM_ShadowLayerRect(KVX_Rect* out, const KVX_Mask* layer, const KVX_Point* upperSrc,
                         const KVX_Point* upperDst, const KVX_Point* lowerSrc, const KVX_Point* lowerDst);
int32_t KFM_EyeSparkle(MemMgr* mgr, KFM_Image* image, const KVX_Mask* eyeMasks, const KVX_Point* eyeA,
                       const KVX_Point* eyeB, const KFM_ModelSlot* shadow, const KFM_ModelSlot* sparkle,
                       const int32_t* levels);
// Sparkle weights over the shadow template's size; sums beyond a byte saturate.
int32_t KFM_BuildSparkleMask(MemMgr* mgr, const KFM_ModelSlot* shadow, const uint8_t* sparkle,
                             int32_t sparkleW, int32_t sparkleH, const int32_t* levels, KVX_Mask* out);
int32_t KFM_EyeGlitter(MemMgr* mgr, KFM_Image* image, const KVX_Mask* eyeMasks, const KVX_Point* eyeA,
                       const KVX_Point* eyeB, const KFM_ModelSlot* glitter, int32_t level);
int32_t KFM_MaxOfPlanes(const KFM_Image* src, KFM_Image* dst);
int32_t KFM_BlendWhiteLayer(MemMgr* mgr, KFM_Image* image, const KVX_Mask* layer, const KVX_Point* src,
                            const KVX_Point* dst, const KVX_Mask* eyeMask, int32_t level, uint32_t colour);
