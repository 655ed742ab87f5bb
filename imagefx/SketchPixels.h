#pragma once
// Per-pixel rules of emboss, edge sketch, line drawing and hatching, for the formats their kernels
// decline.

#include <cstdint>

#include "imagefx/EffectObject.h"

// Source values s of (x, y) to out; false for an id that is not one of these.
bool SketchPixel(ImageEffectObject* object, const ImageEffectRows* source, int32_t y, int32_t x,
                 const int32_t s[4], int32_t out[4]);
