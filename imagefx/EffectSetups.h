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

// Colour tables (ColorTableEffects.cpp). White balance: the sRGB decode table (bytes 0..255) and
// encode table (256..511), the preset's matrix in colorMatrix (3 for a preset outside 0..8). Largest
// channel curve: 256 x 256 scale rows. Sepia: red, green, blue by lightness on packed RGB, the YUV
// toning tables elsewhere. Fire ramp: three colour ramps and three luma weights. Green monochrome: a
// ClampTable and the sine wave at 768.
void FillSrgbDecodeTable(uint8_t* destination);
void FillSrgbEncodeTable(uint8_t* destination);
int32_t SetupWhiteBalance(ImageEffectObject* object);
// Ordered dither: 4 x 4 thresholds, level and remainder tables (528 bytes). Clamp only (blue tone,
// texture shade, colourise): a ClampTable. (Noise's set-up is with the tone effects.)
int32_t SetupOrderedDither(ImageEffectObject* object);
int32_t SetupClampOnly(ImageEffectObject* object);
// Texture shade: the caller's 8-bit pattern in the parameter block (checked), its shift (0..2, other
// values 2) and a ClampTable.
struct TexturePattern {
  const uint8_t* pixels;
  int32_t width, height, pitch;
};
TexturePattern TexturePatternOf(const ImageEffectObject* object);
int32_t SetupTextureShade(ImageEffectObject* object);
// Four-slider tone curve (ToneSliders.cpp): the tone table and a ClampTable at 256.
int32_t SetupToneSliders(ImageEffectObject* object);
// Linear exposure: 256 entries, a tone curve for p0 / 256 >= 1 (capped at 2), else a gain by luma.
int32_t SetupLinearExposure(ImageEffectObject* object);
int32_t SetupMaxChannelCurve(ImageEffectObject* object);
int32_t SetupSepia(ImageEffectObject* object);
int32_t SetupFireRamp(ImageEffectObject* object);
int32_t SetupGreenMonochrome(ImageEffectObject* object);

// Pencil sketch (SketchEffects.cpp): a wide clamp for -256..1535, W luma sums, 256 reciprocal gains
// 261120 / m (entry 0 = 261120), a ClampTable and the identity output table; 4 W + 3840 bytes.
// PencilSketchTone is the tone of a pixel of luma p in a window of mean m (0..255).
constexpr int32_t kPencilSumsOffset = 1792;
constexpr int32_t kPencilFixedBytes = 3840;
int32_t SetupPencilSketch(ImageEffectObject* object);
struct PencilSketchTables {
  uint8_t* wideClamp;  // entry v + 256 = clamp(v)
  uint32_t* sums;      // by absolute column
  const uint32_t* gains;
  const uint8_t* output;
};
PencilSketchTables PencilSketchLayout(const ImageEffectObject* object);
inline uint8_t PencilSketchTone(const PencilSketchTables& t, uint32_t p, uint32_t mean) {
  const uint32_t k = t.gains[mean & 0xFF];
  const uint32_t index = p != 0 ? (p * k) >> 10 : (255u * k) >> 18;
  return t.output[index < 255u ? index : 255u];
}

// Emboss: the depth clamped to 1..255, a ClampTable. Edge sketch: the 256-byte ink table of the
// threshold p0 and the sketch flag p1. Line drawing: a ClampTable (kind 4).
int32_t SetupEmboss(ImageEffectObject* object);
int32_t SetupEdgeSketch(ImageEffectObject* object);
int32_t SetupLineDrawing(ImageEffectObject* object);
// Hatching: the line block (phase, dash length and dash counter of a = W / 3 + H / 3 diagonal groups,
// drawn from a fixed seed) in the second block, then the tone block (stretch, lift, cut).
int32_t SetupHatchLines(ImageEffectObject* object);
int32_t SetupHatchTones(ImageEffectObject* object);
struct HatchLines {
  int32_t count;
  uint8_t* phase;
  uint8_t* length;
  uint8_t* counter;
};
HatchLines HatchLineBlock(const ImageEffectObject* object);

// Oil paint: the window n clamped to 1..50, the kernel's work rows ((2n + 1)(3W + 8) + 128 bytes) in
// the second block.
int32_t SetupOilPaint(ImageEffectObject* object);

// Colour accent (ColorAccentEffect.cpp): the block of ColorAccent.h for the reference colours at the
// address in words 0-1 (count word 2, tolerance word 3); 2 for a negative or huge count or a null
// address with colours.
int32_t SetupColorAccent(ImageEffectObject* object);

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
