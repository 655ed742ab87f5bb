// Image shrink: area averaging of 8-bit images in integer arithmetic.
#pragma once

#include <stdint.h>

#include "engine/MemMgr.h"

enum : int32_t { LINETH_SHRINK_8BIT = 1 };

// Shrinks a W x H image of `channels` interleaved 8-bit channels to W2 x H2: a row copy for equal
// sizes, a block average for whole factors, an area-weighted average otherwise. 0, or -1 for a zero
// destination size, a null pixel pointer, a kind other than 8-bit samples, a size that grows in
// either direction, or an accumulator that cannot be allocated.
int32_t Lineth_ShrinkImage(MemMgr* mgr, int32_t W, int32_t H, int32_t srcPitch, int32_t W2, int32_t H2,
                           int32_t dstPitch, const uint8_t* src, uint8_t* dst, int32_t channels,
                           int32_t kind);
