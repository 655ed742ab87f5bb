#pragma once
// Diffuse, highlight lift, level stretch and the rainbow overlay: set-ups, table rows, and the
// rainbow's gradient geometry, which the set-up and the kernels compute alike.

#include <cstdint>

#include "imagefx/EffectObject.h"

int32_t SetupDiffuse(ImageEffectObject* object);        // amount 1..20 written back, D[i] = i mod amount
int32_t SetupHighlightLift(ImageEffectObject* object);  // ClampTable, lifts for luma 128..255 at 768
int32_t SetupLevelStretch(ImageEffectObject* object);   // T0, T1 (24-bit RGB); T2 too for the planar layouts
int32_t SetupRainbowOverlay(ImageEffectObject* object);

int32_t RowDiffuse(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowHighlightLift(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowLevelStretch(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowRainbowOverlay(ImageEffectObject* object, ImageEffectStage* stage);

// The rainbow's gradient along the image diagonal: position o + y * sy + x * sx in 1/1024, index
// (position >> 10) in 0..count - 1. A one-pixel image (no diagonal) has count 1 and index 0.
struct RainbowGeometry {
  int32_t count, o, sx, sy;
};
RainbowGeometry RainbowGeometryOf(int32_t width, int32_t height);
