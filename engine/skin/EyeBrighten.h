// Eye brightening: for each face, a box around each eye from the outline, an eye mask per box, and a
// luma enhancement of each box through a three-level pyramid whose samples above an edge-preserving
// local average are raised in proportion to the mask.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

enum : int32_t {
  KEB_ERR_CENTRE = -3,     // an eye centre outside its face rectangle
  KEB_ERR_NO_EYES = -904,  // no eye centres
  KEB_MIN_FACE = 10000,    // aligned face rectangles smaller than this are skipped
};

int32_t KEB_SetLevel(KFS_SkinContext* context, int32_t level);
int32_t KEB_Eye_Brightening(KFS_SkinContext* context, const KFS_Image* source, KFS_Image* destination);

// Recursive-filter weight tables (share of the running value out of 255 by absolute difference).
extern const uint8_t KEB_EdgeWeightSoft[256];
extern const uint8_t KEB_EdgeWeightSharp[256];

// Detail boosts of one level window in place: mask (mw x mh) stepped over the window, strength b.
void KEB_DetailBoostUnsigned(uint8_t* data, int32_t pitch, int32_t w, int32_t h, int32_t b,
                             const uint8_t* mask, int32_t maskPitch, int32_t mw, int32_t mh);
void KEB_DetailBoostSigned(uint8_t* data, int32_t pitch, int32_t w, int32_t h, int32_t b, const uint8_t* mask,
                           int32_t maskPitch, int32_t mw, int32_t mh);
