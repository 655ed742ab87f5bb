// Shine removal: bright spots of the skin of each face, found by splitting the bright skin with rising
// luma thresholds, are toned down: luma pulled toward the threshold, chroma evened toward the colour
// around the spot, fine detail limited.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

// Work mask labels.
enum : int32_t {
  KAS_LABEL_SKIN = 128,
  KAS_LABEL_BRIGHT = 200,
  KAS_LABEL_DONE = 198,
  KAS_LABEL_OPEN = 64,  // classification copy: bright region not enclosed by skin
  KAS_MAX_REGIONS = 1024,
};

int32_t KAS_SetLevel(KFS_SkinContext* context, int32_t level);
int32_t KAS_SetArea(KFS_SkinContext* context, int32_t area);
int32_t KAS_Antishine(KFS_SkinContext* context, const KFS_Image* source, KFS_Image* destination);

// Resampling of an 8-bit plane: method 0 nearest neighbour, 1 bilinear. Reads stay inside the source.
void KFS_PlaneResample(const uint8_t* source, int32_t sourcePitch, int32_t w, int32_t h, uint8_t* destination,
                       int32_t destinationPitch, int32_t W, int32_t H, int32_t method);
// Luma of work sample (u, v) of a packed 4:2:2 view; -101 for other layouts.
int32_t KAS_ExtractLuma(const KFS_Image* view, uint8_t* luma, int32_t pitch, int32_t width, int32_t height);
// 8-connected relabelling of the region of `label` at the seed, inside the mask's rectangle, which
// becomes the region's. Pixel count (0 when the seed does not carry the label).
int32_t KFS_MaskFillRegion(KFS_SkinMask* mask, int32_t x, int32_t y, int32_t label, int32_t newLabel,
                           int32_t* stack, int32_t slots);
