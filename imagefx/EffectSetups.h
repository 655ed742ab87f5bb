#pragma once
// Set-up routines that build an effect's tables when the effect is created (one per effect, named
// Setup + the effect's name without its prefix), the shared table helpers, and the computed margins.
// Each returns 0, or 4 when its block cannot be had.

#include <cstdint>

#include "imagefx/EffectObject.h"

// ClampTable: 768 bytes, entry i = clamp(i - 256, 0, 255). Nothing for a null destination.
void FillClampTable(uint8_t* destination);

// Folds a new lookup table (kind 5 or 9, 768-byte block, ownership taken) into the object's table:
// the held mapping first, the new one second. Always 0.
int32_t ComposeLookupTables(ImageEffectObject* object, uint8_t* table, int32_t kind, uint32_t size);

// The ten lookup-table effects.
int32_t SetupBrightnessStretch(ImageEffectObject* object);
int32_t SetupNegative(ImageEffectObject* object);
int32_t SetupSolarize(ImageEffectObject* object);
int32_t SetupWashOut(ImageEffectObject* object);
int32_t SetupPosterize(ImageEffectObject* object);
int32_t SetupChannelGain(ImageEffectObject* object);
int32_t SetupChannelScaleOffset(ImageEffectObject* object);
int32_t SetupLinearChannelGain(ImageEffectObject* object);
int32_t SetupWarmCast(ImageEffectObject* object);
int32_t SetupCoolCast(ImageEffectObject* object);

// Hue sectors (540 bytes): seven 4-byte sextant entries of channel shifts, then 256 signed 16-bit
// hue steps trunc(30720 / d) at byte 28 (entry 0 is 0).
int32_t SetupHueSectors(ImageEffectObject* object);

// Box blur: a ClampTable and three window sums per column (the window size is already in params[0]).
int32_t SetupBoxBlur(ImageEffectObject* object);

// Sharpen: on 5:6:5 formats one strength per image row; on the others a 2304-byte wide clamp table
// (zeros, ClampTable, 255s) followed by the same strengths, which the per-pixel rule reads.
int32_t SetupSharpen(ImageEffectObject* object);
const int32_t* SharpenRowStrengths(const ImageEffectObject* object);

// Rotation: the 16.16 sine and cosine columns for the target size and the clamped, negated angle.
int32_t SetupRotate(ImageEffectObject* object);

// The rotation window's half height r (rows and columns read on each side).
int32_t RotationExtent(const ImageEffectObject* object);
