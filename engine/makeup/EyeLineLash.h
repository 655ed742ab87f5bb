// Eye line and eye lash: a grey lid template (255 background, darker = stronger) laid onto three of
// each eye's points by an affine map, mirrored for the second eye, and multiplied in as the colour.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupEngine.h"

// Upper line, then the lower one when switched on. 0, -2, -1203, -1506, -1202, -1502, -201.
int32_t KFM_EyeLine(KFM_Engine* e, const KVX_Image* image);
int32_t KFM_DrawUpperEyeLine(MemMgr* mgr, KFM_Image* image, const KVX_Point* eyeA, const KVX_Point* eyeB,
                             const KFM_ModelSlot* templ, uint32_t colour, int32_t level);
int32_t KFM_DrawLowerEyeLine(MemMgr* mgr, KFM_Image* image, const KVX_Point* eyeA, const KVX_Point* eyeB,
                             const KFM_ModelSlot* templ, uint32_t colour, int32_t level);

int32_t KFM_EyeLash(KFM_Engine* e, const KVX_Image* image);
// True for an eye (corner, upper lid middle, corner, lower lid middle) whose lids lie closer than
// 0.12 of its width: closed or looking down. The line and the lashes leave such an eye alone.
bool KFM_EyeClosed(const KVX_Point* eye);
int32_t KFM_DrawUpperEyeLash(MemMgr* mgr, KFM_Image* image, const KVX_Point* eyeA, const KVX_Point* eyeB,
                             const KFM_ModelSlot* templ, uint32_t colour, int32_t level);
int32_t KFM_DrawLowerEyeLash(MemMgr* mgr, KFM_Image* image, const KVX_Point* eyeA, const KVX_Point* eyeB,
                             const KFM_ModelSlot* templ, uint32_t colour, int32_t level);
// Warps the dark lashes (fill 255), inverts them and multiplies the colour through. 0, -201, -1202.
int32_t KFM_BlendLashLayer(MemMgr* mgr, KFM_Image* image, const KVX_Mask* templ,
                           const KVX_Point* templAnchors, const KVX_Point* eyePoints, uint32_t colour,
                           int32_t level);

// Mirrors a template box in place for the second eye: rows of the box reversed, the box and the
// anchors (count n) relabelled for a template of width w.
void KFM_MirrorTemplateBox(KVX_Mask* box, KVX_Point* anchors, int32_t n, int32_t w);
