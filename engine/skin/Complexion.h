// Skin complexion: skin brightening along a screen curve and the pull toward a foundation colour,
// weighted by the skin mask; the foundation works in L*a*b* for Y0 U Y1 V images, in YUV otherwise.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

int32_t KFS_SetSkinComplexionColor(KFS_SkinContext* context, int32_t colour);
// Stores each level that is not -1.
int32_t KFS_SetSkinComplexionLevel(KFS_SkinContext* context, int32_t brightLevel, int32_t foundationLevel);
// Source and destination must be the same record.
int32_t KFS_SkinComplexion(KFS_SkinContext* context, const KFS_Image* source, KFS_Image* destination);

// Strengths derived from the levels: brightening c and foundation e (0 for levels of 0 or less).
int32_t KFS_BrightStrength(int32_t level);
int32_t KFS_FoundationStrength(int32_t level);
// Foundation colour 0x00BBGGRR in YUV (0x00YYUUVV).
int32_t KFS_FoundationYuv(int32_t colour);

// Tone parameters of the L*a*b* foundation from the colour in YUV: mean channel f of its RGB, curve
// offset g and chroma gain am.
void KFS_FoundationTone(int32_t yuv, int32_t* f, int32_t* g, int32_t* am);

// One step of the screen brightening of a luma with strength c and mask weight w.
inline int32_t KFS_Brighten(int32_t y, int32_t c, int32_t w) {
  const int32_t k = (c * w) >> 8;
  if (y <= 0 || k < 1) return y;
  const int32_t q = (k * y) >> 8;
  const int32_t v = (256 * q + (256 - q) * y) >> 8;
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The per-call entry shared with skin mend: checks and prepares both records, builds the mask.
// Returns 1 when the caller should go on with the prepared copies, else the result to return.
int32_t KFS_PrepareSpanEffect(KFS_SkinContext* context, const KFS_Image* source, KFS_Image* destination,
                              bool levelsOff, KFS_Image* src, KFS_Image* dst);
