// Nose highlight: a brightened strip along the nose bridge and darkened sides, through two soft
// masks on the luma of a packed 4:2:2 image.
#pragma once

#include <stdint.h>

#include "engine/warp/WarpInternal.h"

// New luma per old luma for a brightness shift a and contrast c (single precision).
void JuvenaToneTable(int32_t a, int32_t contrast, uint8_t table[256]);

// Fills the polygon (n points) with 255 in the mask (pitch bytes a row) over the bounding box
// [left, right) x [top, bottom); row buffer `crossings` holds room for n values.
void JuvenaFillPolygon(uint8_t* mask, int32_t pitch, const JuvenaPoint* points, int32_t n, int32_t left,
                       int32_t top, int32_t right, int32_t bottom, int32_t* crossings);

// Three passes of a box filter of radius R / 2 over the W x H mask. 4 when the scratch cannot be had.
int32_t JuvenaBlurMask(MemMgr* mgr, uint8_t* mask, int32_t pitch, int32_t W, int32_t H, int32_t R);
