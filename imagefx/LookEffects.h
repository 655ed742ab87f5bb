#pragma once
// The colour looks (faded, cast and split-tone looks, the vintage styles), their set-ups and table
// rows, the vignette weight tables they share, and the per-pixel rule of the looks on the packed
// formats their kernels do not take.

#include <cstdint>
#include <initializer_list>

#include "imagefx/EffectObject.h"

// Rows of the effect table (class gate, set-up). Each returns a status.
// A zeroed private table block of the given size with a ClampTable at its start; null without memory.
uint8_t* LookBlock(ImageEffectObject* object, int64_t bytes);

int32_t RowToneLook(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowSplitToneLook(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowVintageStyles(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowWarmHue(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowFilmStyles(ImageEffectObject* object, ImageEffectStage* stage);

// The set-ups (0, 2 for a refused switch, 4 without memory).
int32_t SetupVioletCastLook(ImageEffectObject* object);
int32_t SetupBlueCastLook(ImageEffectObject* object);
int32_t SetupFadedColorLook(ImageEffectObject* object);
int32_t SetupFadedLightenLook(ImageEffectObject* object);
int32_t SetupSplitToneLook(ImageEffectObject* object);
int32_t SetupVintageStyle(ImageEffectObject* object);
int32_t SetupVintageStyle3(ImageEffectObject* object);
int32_t SetupVintageStyle4(ImageEffectObject* object);
// Film styles 0-3: three 256-word curves; style 1 also its power table and tint ramps (after the
// vignette weights).
int32_t SetupFilmStyles(ImageEffectObject* object);

// Vignette weights of `count` rows or columns around `centre`: ((i - centre)^2 * K) >> 22 with K the
// single-precision quotient 2^30 / radius^2 truncated. A radius of 0 leaves the axis without
// vignette (all 0); weights are kept to 2^24, far past the 853 at which every look is black.
void FillVignetteWeights(int32_t* weights, int32_t count, int32_t centre, int32_t radius);

// The darkening factor of the looks in 1/512: 512 up to 128, then 512 - ((v - 128)^2 >> 10), at
// least 0.
inline int32_t VignetteWeight(int64_t v) {
  if (v <= 128) return 512;
  const int64_t d = v - 128;
  const int64_t f = 512 - ((d * d) >> 10);
  return f > 0 ? static_cast<int32_t>(f) : 0;
}

// The preset spline through the points x0, y0, x1, y1, ... (at most 8 points) as a 256-byte table.
void LookSpline(std::initializer_list<int32_t> xy, uint8_t table[256]);

// gamma(v, e) = trunc(255 * (v / 255)^e) in double precision.
int32_t LookGamma(int32_t v, double e);

// The look of the object on one pixel's red, green and blue (packed RGB of any depth, through the
// per-pixel path): false for an effect it does not compute.
bool LookPixelOperation(const ImageEffectObject* object, int32_t y, int32_t x, const int32_t s[4],
                        int32_t out[4]);
