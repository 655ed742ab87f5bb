// Skin mask detection: the built-in detector that grows skin regions from skin-coloured seeds inside
// each face (or, with skin flag 0x100000, the graph-cut skin extraction), then the shaping of the mask
// and its blur.
#pragma once

#include <cstdint>

#include "engine/skin/SkinMaskShape.h"
#include "engine/skin/SkinTypes.h"

enum : int32_t { KFS_MASK_MAX_PIXELS = 65536, KFS_SEED_CAPACITY = 256, KFS_MASK_BLUR_WINDOW = 8 };

// Builds the context's skin mask once per input image; fills out (when given) with the mask.
int32_t KFS_SkinMaskDetect(KFS_SkinContext* context, void* makeupContext, const KFS_Image* image,
                           KFS_MaskView* out);

// Work scale: the smallest power of two of at least 2 with (W / s) * (H / s) <= 65536.
int32_t KFS_MaskScale(int32_t width, int32_t height);

// Search rectangle of a face: the face grown to the sides and up and down.
KFS_Rect KFS_FaceSearchRect(const KFS_Rect& face, int32_t roll);

// Skin-coloured samples on an elliptic grid inside the face rectangle of a packed Y U V sample.
// 0, or -1001 when the grid had points and none was kept.
int32_t KFS_SampleSkinSeeds(const KFS_Image* sample, const KFS_Rect& face, KFS_SkinSeedList* seeds);
int32_t KFS_MeanSeedColour(const KFS_SkinSeedList* seeds);
// Drops the seeds that lie on the eyes, the mouth or outside the face ellipse. 0, -1302, -201.
int32_t KFS_DropFeatureSeeds(MemMgr* mgr, KFS_SkinSeedList* seeds, const KVX_Point* points, int32_t count);
// Keeps the seeds closest to the mean colour (and very bright ones among the rest).
int32_t KFS_SelectSkinSeeds(MemMgr* mgr, KFS_SkinSeedList* seeds, int32_t meanColour);
// Skin colour test of the seed sampling.
inline bool KFS_IsSkinColour(int32_t y, int32_t u, int32_t v) {
  return u >= 75 && u <= 140 && v >= 128 && v <= 189 && y >= 32 && u <= v;
}
