// Eye masks of the eye brightening: at a reduced work scale, a skin score map is grown from skin
// coloured seed blocks, open background is marked, and inside each eye box the holes in the skin become
// a mask that is sharpened by the blue-to-red ratio, reduced to the region around the box centre,
// faded from its centroid, blurred and framed.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

// Both eye masks (allocated here, freed by the caller with KFS_FreeBuffer). 0, -201, -101, -1001.
int32_t KEB_BuildEyeMasks(MemMgr* mgr, const KFS_Image* source, const KFS_Rect& face, int32_t s,
                          const KFS_Rect& first, const KFS_Rect& second, KFS_SkinMask* firstMask,
                          KFS_SkinMask* secondMask);

// Element of rank n / 2 (ascending, 0-based); reorders the array.
uint8_t KFS_SelectMedian(uint8_t* values, int32_t n);
// Index of the first largest bin; 0 for an all-zero histogram.
int32_t KFS_HistogramPeak(const uint16_t* histogram, int32_t bins);
// Breadth-first fill of the 255 samples 4-connected to the seed with 128. Count, and the rounded centroid
// when asked.
int32_t KEB_FloodRegion(uint8_t* pixels, int32_t pitch, int32_t width, int32_t height, int32_t x, int32_t y,
                        int16_t* queue, int32_t capacity, int32_t* cx, int32_t* cy);
// Marks as 255 the zero samples of the score map seen from at most two sides of their row and column.
int32_t KEB_MarkOpenBackground(MemMgr* mgr, KFS_SkinMask* map);
