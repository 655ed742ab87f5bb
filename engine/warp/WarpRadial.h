// Radial warps: the slender face and the eye enlargement resample an ellipse by inverse mapping.
#pragma once

#include <stdint.h>

#include "engine/warp/WarpInternal.h"

// Source position (Q15 normalised) of the destination point (nx, ny) with squared radius r2.
void JuvenaEyeProfile(int32_t k, int32_t r2, int32_t nx, int32_t ny, int32_t* sx, int32_t* sy);
void JuvenaSlenderProfile(int32_t kX, int32_t kY, int32_t r2, int32_t nx, int32_t ny, int32_t* sx,
                          int32_t* sy);

// Strengths (Q15) of the profiles at a level.
inline int32_t JuvenaEyeStrength(int32_t level) {
  return level * 163840 / 1000;
}
inline int32_t JuvenaSlenderStrengthY(int32_t level) {
  return level * 2621440 / 10000;
}

// The two eye rectangles (A on the image's left, B on its right) from the radial state's points,
// cut at the middle of a horizontal overlap.
void JuvenaEyeRects(const JuvenaPoint points[JUVENA_KEY_POINTS], JuvenaRect* a, JuvenaRect* b);

// Luma sharpening of a packed 4:2:2 part (w x h) of src into dst; chroma bytes of dst untouched.
void JuvenaSharpenLuma(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t w,
                       int32_t h);
