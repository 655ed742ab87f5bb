#pragma once
// The light looks (a light leak along 70 degrees, a side light along 23.75 degrees) and pop art: set-
// ups, table rows and the light leak's block layout, which its kernel reads.

#include <cstdint>

#include "imagefx/EffectObject.h"

// The light leak's block: ClampTable, three curves, n position-map words from 1536, the ramp of
// `length` 4-byte entries in room for `reserve` (the larger of the diagonal and the ramp), then curve C.
struct LightLeakLayout {
  int32_t n, d, length, reserve;
};
LightLeakLayout LightLeakLayoutOf(int32_t width, int32_t height);
// The side light's ramp length n = (412 H + 937 W + 1024) >> 10.
int32_t SideLightRampLength(int32_t width, int32_t height);

int32_t SetupLightLeakLook(ImageEffectObject* object);
int32_t SetupSideLightLook(ImageEffectObject* object);

int32_t RowLightLeakLook(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowSideLightLook(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowPopArt(ImageEffectObject* object, ImageEffectStage* stage);
