#pragma once
// Per-pixel rules of the colour-table effects (hue and saturation shifts, white balance,
// largest-channel curve, green monochrome, level stretch, sepia, fire ramp), for the formats their
// kernels decline.

#include <cstdint>

#include "imagefx/EffectObject.h"

// The level stretch of one value: 10..200 spread over 0..255 (truncating), below 0, above 255.
int32_t LevelStretchValue(int32_t v);

// Source values s (class 1: red, green, blue) to out; false for an id that is not one of these.
bool ColorTablePixel(const ImageEffectObject* object, const int32_t s[4], int32_t out[4]);

// The rules that also read the pixel's place or the effect's generator: ordered dither, noise (its
// state advances three steps per pixel) and the blue tone.
bool PatternPixel(ImageEffectObject* object, int32_t y, int32_t x, const int32_t s[4], int32_t out[4]);
