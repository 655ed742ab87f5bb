#pragma once
// Set-ups of the tone, colour-adjust and curve effects (blends, curves and levels, brightness and
// contrast, exposure, saturation, mid-tone curve, tone ranges, portrait tone, selective colour, gamma,
// gradient tone, channel percentages, colourise, Lab saturation), the table rows that call them, and
// the per-pixel rule the row stage uses for packed formats their kernels do not take.

#include <cstdint>

#include "imagefx/EffectObject.h"

// Rows of the effect table (class gate, adjustments, set-up). Each returns a status.
int32_t RowBlend(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowLevels(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowCurves(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowBrightnessContrast(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowExposure(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowSaturation(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowMidtoneCurve(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowToneRanges(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowAdaptiveBrighten(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowSelectiveColor(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowGamma(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowGradientTone(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowChannelPercentGain(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowColorize(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowLabSaturation(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowToneAdjust(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowSoftGlow(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowEdgePreservingSmooth(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowNoise(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowPatternScale(ImageEffectObject* object, ImageEffectStage* stage);

// The set-ups (0, 2 for a refused parameter block, 4 without memory).
int32_t SetupBlend(ImageEffectObject* object);
int32_t SetupLevels(ImageEffectObject* object);
int32_t SetupCurves(ImageEffectObject* object);
int32_t SetupBrightnessContrast(ImageEffectObject* object);
int32_t SetupExposure(ImageEffectObject* object);
int32_t SetupSaturation(ImageEffectObject* object);
int32_t SetupMidtoneCurve(ImageEffectObject* object);
int32_t SetupToneRanges(ImageEffectObject* object);
int32_t SetupAdaptiveBrighten(ImageEffectObject* object);
int32_t SetupSelectiveColor(ImageEffectObject* object);
int32_t SetupGamma(ImageEffectObject* object);
int32_t SetupGradientToneRgb(ImageEffectObject* object);
int32_t SetupGradientToneYuv(ImageEffectObject* object);
int32_t SetupChannelPercentGain(ImageEffectObject* object);
int32_t SetupLabSaturation(ImageEffectObject* object);
// The colour adjustment: packed RGB (5376 bytes) and YUV (11776 bytes) tables; 2 for a gamma step of
// -100 or below.
int32_t SetupToneAdjustRgb(ImageEffectObject* object);
int32_t SetupToneAdjustYuv(ImageEffectObject* object);
// The local-mean tone: wide clamp table, window sums, reciprocals and the brightening stretch.
int32_t SetupSoftGlow(ImageEffectObject* object);
// The edge-preserving smoothing: ClampTable, colour products and four flux tables (14080 bytes).
int32_t SetupEdgePreservingSmooth(ImageEffectObject* object);
// Noise: the amount clamped to 1..32, a ClampTable and the generator state (seeded per effect).
int32_t SetupNoise(ImageEffectObject* object);
// The pattern threshold: the scale step clamped to -10..10 and its factor stored as a float over the
// first word; 2 for a pattern without pixels or with a pitch shorter than its width.
int32_t SetupPatternScale(ImageEffectObject* object);
// The noise's per-pixel rule (every class): three generator steps, each value moved by amount * r / 32.
void NoisePixel(const ImageEffectObject* object, const int32_t s[4], int32_t out[4]);

// 256 bytes: entry i = trunc(i^e / (255^e / 255)) with e = 1 / float((g3 + 300) / 300); the clamped
// form limits each value to 0..255 first.
void GammaTable(uint8_t* table, int32_t g3);
void GammaTableClamped(uint8_t* table, int32_t g3);

// A natural cubic spline through `count` points (x strictly increasing) in 2^20 fixed point, clamped,
// written as 256 bytes; inputs below the first x give the first y, above the last the last y.
void PresetSpline(const int32_t* xs, const int32_t* ys, int32_t count, uint8_t* table);
// The same spline's values before the clamp (a spline applied to another's raw result reads them).
void PresetSplineValues(const int32_t* xs, const int32_t* ys, int32_t count, int32_t* values);

// The per-pixel rule of these effects on packed RGB channel values s (red, green, blue, fourth);
// false for an effect or class it does not compute.
bool TonePixelOperation(const ImageEffectObject* object, const int32_t s[4], int32_t out[4]);
