// The lip gloss mask and the lipstick effect: white laid onto the brightest part of the lips through
// the gloss mask, then the lipstick colour multiplied in through the lip mask.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/LipMask.h"
#include "engine/makeup/MakeupEngine.h"

// Gloss mask over the lip mask's rectangle (out empty on entry; the caller frees it). Level 0..256.
// 0; -1202 template points not 6; -1502 template not grey; -1506 no template; -201 out of memory.
int32_t KFM_BuildLipGlossMask(MemMgr* mgr, const KFM_Image* image, const KFM_LipAnchorSet* anchors,
                              const KVX_Mask* lipMask, int32_t level, const KFM_ModelSlot* templ,
                              KVX_Mask* out);
// The two halves of the gloss template laid by the thin-plate spline onto the lip anchors.
int32_t KFM_WarpLipTemplateTps(MemMgr* mgr, const KFM_LipAnchorSet* anchors, KVX_Mask* out,
                               const KFM_Buffer* templ, const KVX_Point* templPoints);
// Clears the marked (1) pixels open to the border in two or more directions; the rest take the lip
// mask's value. g and lip share rectangle and pitch.
void KFM_DropOpenDarkPixels(KVX_Mask* g, const KVX_Mask* lip, int32_t mean);

// The lipstick of one face on the caller's image. 0, -2, -1203, -4 or a mask builder's error. Without
// a gloss model the gloss is skipped and the colour laid.
int32_t KFM_LipStick(KFM_Engine* e, const KVX_Image* image);
int32_t KFM_LipGloss(MemMgr* mgr, KFM_Image* image, const KVX_Mask* lipMask, const KFM_LipAnchorSet* anchors,
                     int32_t glossLevel, const KFM_ModelSlot* model);
int32_t KFM_LipColor(MemMgr* mgr, KFM_Image* image, const KVX_Mask* lipMask, uint32_t colour, int32_t level);
