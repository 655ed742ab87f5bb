// The skin library's interface for the engine frame: version, per-face skin context, input image and
// faces, a caller's skin mask, release.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

// The library's constant version record.
const KVX_Version* KFS_GetVersion();

// Makes a zeroed context holding mgr and flags with the effect defaults, and with flag 0x10000 its
// skin-extraction context. 0; -201 (out gets null); the extraction library's result when that context
// cannot be made (the skin context is handed out all the same).
int32_t KFS_Init(MemMgr* mgr, uint32_t flags, KFS_SkinContext** out);

// Stores a working copy of the image and copies the faces; forgets the previous mask. 0, -2, -201.
int32_t KFS_SetInputImage(KFS_SkinContext* context, const KFS_Image* image, const KFS_FaceInput* faces);

// Installs a caller's mask as the skin mask. 0 (also for a null mask), -2, -201.
int32_t KFS_SkinMaskSet(KFS_SkinContext* context, const KFS_MaskView* mask);

// Frees the context and everything it owns; null is ignored.
void KFS_Release(KFS_SkinContext* context);

// Looks for a non-zero mask byte near (cx, cy), ring by ring.
void KFS_FindMaskSeed(const uint8_t* mask, int32_t pitch, int32_t width, int32_t height, int32_t cx,
                      int32_t cy, int32_t* outX, int32_t* outY);

// Drops the context's mask plane (the mask counts as not computed).
void KFS_DropMask(KFS_SkinContext* context);
