#pragma once
// Whole-row paths of the generic kernel for 24-bit RGB to packed 4:2:2 YUV and back (unit step, no
// orientation) and for 24-bit RGB sampled bilinear into 24-bit RGB: the generic kernel's bytes,
// without its per-pixel tests.

#include "codec/convert/ConvertPlan.h"

// Converts the band and returns true when the plan is one the rows serve; false leaves the band
// untouched.
bool CodecConvertPackedRows(const CodecRect& rect, const int32_t dstPitches[3], const int32_t srcPitches[3],
                            uint8_t* const dstStart[3], const uint8_t* const srcBase[3],
                            const CodecConvertPlan& plan);
