// Blush: up to four coloured layers of a cheek template (grey planes, 0 background) laid onto the
// jaw point, the eye's outer corner and the mouth corner, the eye cut out, mirrored for the second
// cheek; or a colour picture multiplied in.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupEngine.h"

// Level 0..100 to the blend level 0..256: gentle up to 50, steep above.
int32_t KFM_BlushLevel(int32_t level);

// Both cheeks. 0, -2, -1507, -1506, -1202, -1502, -101, -201 or an eye-mask error.
int32_t KFM_Blush(KFM_Engine* e, const KVX_Image* image);
int32_t KFM_BlushSingle(MemMgr* mgr, KFM_Image* image, const KVX_Point* sideA, const KVX_Point* sideB,
                        const KVX_Mask* eyeA, const KVX_Mask* eyeB, const KFM_ModelSlot* templ,
                        uint32_t colour, int32_t level);
int32_t KFM_BlushMulti(MemMgr* mgr, KFM_Image* image, const KVX_Point* sideA, const KVX_Point* sideB,
                       const KVX_Mask* eyeA, const KVX_Mask* eyeB, const KFM_ModelSlot* templ,
                       const int32_t* colours, const int32_t* levels);
int32_t KFM_BlendBlushLayer(MemMgr* mgr, KFM_Image* image, const KVX_Mask* layer,
                            const KVX_Point* templAnchors, const KVX_Point* points, const KVX_Mask* eyeMask,
                            uint32_t colour, int32_t level);
int32_t KFM_BlushColorModel(MemMgr* mgr, KFM_Image* image, const KVX_Point* sideA, const KVX_Point* sideB,
                            const KVX_Mask* eyeA, const KVX_Mask* eyeB, const KFM_ModelSlot* templ,
                            int32_t level);
int32_t KFM_BlushColorLayer(MemMgr* mgr, KFM_Image* image, const KFM_Image* picture,
                            const KVX_Point* templAnchors, const KVX_Point* points, const KVX_Mask* eyeMask,
                            int32_t level);
