// The effect table and the per-descriptor set-up dispatcher.

#include "imagefx/EffectTable.h"

#include <algorithm>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/FocusBlur.h"
#include "imagefx/LightEffects.h"
#include "imagefx/LookEffects.h"
#include "imagefx/NeighbourhoodSetups.h"
#include "imagefx/StyliseEffects.h"
#include "imagefx/ToneEffectSetups.h"
#include "imagefx/WarpEffects.h"
#include "imagefx/kernels/WindowSums.h"

namespace {

using M = EffectMarginRule;

// Class gates of the rows.
bool ClassIn(const ImageEffectObject* o, std::initializer_list<uint32_t> classes) {
  // Classes are matched by number here, so the lists in the rows mix with the named constants: 1
  // is the packed RGB class and 48 the semi-planar CrCb class that the other rows compare by name.
  return std::find(classes.begin(), classes.end(), o->formatClass) != classes.end();
}

// Assigns the flags instead of adding to them, so a second call replaces the first. Entry 0 of the
// fill values is left as it was.
void SetFlags(ImageEffectStage* stage, uint32_t flags, uint32_t fill1, uint32_t fill2) {
  stage->planeFlags = flags;
  stage->fill[1] = fill1;
  stage->fill[2] = fill2;
}

// Flags "a / b" of the table: a for class 48, b for the other YUV classes; nothing elsewhere.
void SetYuvFlags(const ImageEffectObject* o, ImageEffectStage* stage, uint32_t semiPlanar, uint32_t other,
                 uint32_t fill1 = 0, uint32_t fill2 = 0) {
  // Outside the YUV classes the stage is left untouched, so a row can call this before or without
  // its own class test. Class 48 gets by with one chroma flag because there a single flagged plane
  // covers both bytes of a chroma pair; the other classes need one flag per chroma plane.
  if (!EffectIsYuvClass(o->formatClass)) return;
  SetFlags(stage, o->formatClass == EffectClassSemiPlanarCrCb ? semiPlanar : other, fill1, fill2);
}

// For effects that need no tables and take whatever class reaches them. They still need this row,
// because ImageEffectSetup refuses an entry whose row is null.
int32_t RowMarginOnly(ImageEffectObject*, ImageEffectStage*) {
  return ImageEffectOk;
}

int32_t RowBrightnessStretch(ImageEffectObject* o, ImageEffectStage*) {
  if (!ClassIn(o, {1, 32, 48, 49})) return ImageEffectUnsupported;
  return SetupBrightnessStretch(o);
}
// Has no class gate of its own. Packed YUV does not get this far, since ImageEffectSetup turns it
// away before the row is called.
int32_t RowNegative(ImageEffectObject* o, ImageEffectStage*) {
  return SetupNegative(o);
}
int32_t RowSolarize(ImageEffectObject* o, ImageEffectStage*) {
  if (!ClassIn(o, {1, 32})) return ImageEffectUnsupported;
  return SetupSolarize(o);
}
int32_t RowWashOut(ImageEffectObject* o, ImageEffectStage*) {
  if (!ClassIn(o, {1, 32})) return ImageEffectUnsupported;
  return SetupWashOut(o);
}
int32_t RowPosterize(ImageEffectObject* o, ImageEffectStage*) {
  if (o->formatClass != EffectClassPackedRgb) return ImageEffectUnsupported;
  return SetupPosterize(o);
}
int32_t RowChannelGain(ImageEffectObject* o, ImageEffectStage*) {
  if (o->formatClass != EffectClassPackedRgb) return ImageEffectUnsupported;
  return SetupChannelGain(o);
}
int32_t RowChannelScaleOffset(ImageEffectObject* o, ImageEffectStage*) {
  if (!ClassIn(o, {1, 32})) return ImageEffectUnsupported;
  return SetupChannelScaleOffset(o);
}
int32_t RowLinearChannelGain(ImageEffectObject* o, ImageEffectStage*) {
  if (!ClassIn(o, {1, 32})) return ImageEffectUnsupported;
  return SetupLinearChannelGain(o);
}
int32_t RowWarmCast(ImageEffectObject* o, ImageEffectStage*) {
  if (o->formatClass != EffectClassPackedRgb) return ImageEffectUnsupported;
  return SetupWarmCast(o);
}
int32_t RowCoolCast(ImageEffectObject* o, ImageEffectStage*) {
  if (o->formatClass != EffectClassPackedRgb) return ImageEffectUnsupported;
  return SetupCoolCast(o);
}
int32_t RowGreyscale(ImageEffectObject* o, ImageEffectStage* stage) {
  // Class 1 computes every channel; the other classes keep luma and get neutral chroma.
  if (o->formatClass == EffectClassPackedRgb) return ImageEffectOk;
  // Sets the flags directly and not through SetYuvFlags, so that every class other than packed RGB
  // gets them, 8-bit grey included. Semi-planar formats leave out the bit of value 2, the same
  // difference as between the 4 and 6 of the inverted grey row.
  SetFlags(stage, EffectIsSemiPlanar(o->formatClass) ? 12u : 14u, 128, 128);
  return ImageEffectOk;
}
int32_t RowInvertedGrey(ImageEffectObject* o, ImageEffectStage* stage) {
  SetYuvFlags(o, stage, 4, 6, 128, 128);
  return ImageEffectOk;
}
int32_t RowSharpen(ImageEffectObject* o, ImageEffectStage* stage) {
  // The strength is brought into 0..100 before SetupSharpen receives the object, so the set-up
  // does not see a value outside that range.
  o->params[0] = std::clamp(o->params[0], 0, 100);
  SetYuvFlags(o, stage, EffectCopyPlane2, EffectCopyPlane1 | EffectCopyPlane2);
  return SetupSharpen(o);
}
int32_t RowBoxBlur(ImageEffectObject* o, ImageEffectStage*) {
  // The radius becomes the window 2 * r + 1 (3 at least). Windows whose sums would not fit in 32 bits
  // are refused.
  const int64_t n = std::clamp<int64_t>(2 * int64_t{o->params[0]} + 1, 3, 65536);
  // Radius 0 or a negative one ends as window 3, radius 10 as 21. The sum is formed in 64 bits, so
  // a huge radius reaches the clamp without overflowing. A refusal here leaves params[0] as the
  // caller gave it.
  if (n > kMaxWindowSumSize) return ImageEffectBadArgument;
  // From here on params[0] is a window and no longer a radius, and the margin rule reads the new
  // value: radius 10 gives 21 margin rows on each side and 43 window rows. Running the row twice
  // on one block would widen the window again, which is why the block is copied afresh before the
  // row.
  o->params[0] = static_cast<int32_t>(n);
  return SetupBoxBlur(o);
}
// The hue rule: hue and saturation clamped, the saturation turned into 1/65536 units of the
// decreasing direction, the sector tables, then the clamp direction of that sign.
int32_t RowHueSectors(ImageEffectObject* o, ImageEffectStage*) {
  // Clamping comes before the scaling below, which keeps the product within 32 bits: at most 100 *
  // 65536.
  o->params[1] = std::clamp(o->params[1], -100, 100);
  o->params[0] = std::clamp(o->params[0], -180, 180);
  // The sign flips: a saturation of 50 becomes -32768, -100 becomes 65536, and -70 becomes 45875
  // after truncation. A positive result therefore means less saturation.
  o->params[1] = (o->params[1] * 65536) / -100;
  if (o->formatClass != EffectClassPackedRgb) return ImageEffectUnsupported;
  const int32_t status = SetupHueSectors(o);
  if (status != ImageEffectOk) return status;
  // Marks three channels in one of the two clamp arrays, depending on the sign computed above. Id
  // 0x2E00 (saturation 50, stored as -32768) marks clampLow, id 0x3300 (-70, stored as 45875)
  // marks clampHigh, and a saturation of 0 falls to clampLow. Nothing is marked when the tables
  // could not be built.
  for (int c = 0; c < 3; ++c) (o->params[1] > 0 ? o->clampHigh : o->clampLow)[c] = 1;
  return ImageEffectOk;
}
// Shared gate of the rows that work on packed RGB only. The set-up routine is not called for
// another class, so a refused object gets no tables from it.
int32_t RowClassOne(ImageEffectObject* o, int32_t (*setup)(ImageEffectObject*)) {
  if (o->formatClass != EffectClassPackedRgb) return ImageEffectUnsupported;
  return setup(o);
}
int32_t RowWhiteBalance(ImageEffectObject* o, ImageEffectStage*) {
  return RowClassOne(o, SetupWhiteBalance);
}
int32_t RowMaxChannelCurve(ImageEffectObject* o, ImageEffectStage*) {
  return RowClassOne(o, SetupMaxChannelCurve);
}
int32_t RowGreenMonochrome(ImageEffectObject* o, ImageEffectStage*) {
  return RowClassOne(o, SetupGreenMonochrome);
}
int32_t RowLinearExposure(ImageEffectObject* o, ImageEffectStage*) {
  return RowClassOne(o, SetupLinearExposure);
}
// Works on luma alone in the YUV classes: the flags have the chroma planes copied, while the tone
// tables are built whatever the class.
int32_t RowToneSliders(ImageEffectObject* o, ImageEffectStage* stage) {
  SetYuvFlags(o, stage, EffectCopyPlane2, EffectCopyPlane1 | EffectCopyPlane2);
  return SetupToneSliders(o);
}
int32_t RowOrderedDither(ImageEffectObject* o, ImageEffectStage*) {
  if (!ClassIn(o, {1, 32})) return ImageEffectUnsupported;
  return SetupOrderedDither(o);
}
// Blue tone: chroma 147 and 110. On semi-planar images one flagged plane fills both bytes of each
// pair, which would give both the one value (a green cast); there the operation writes the pair.
int32_t RowBlueTone(ImageEffectObject* o, ImageEffectStage* stage) {
  if (!EffectIsSemiPlanar(o->formatClass))
    SetYuvFlags(o, stage, EffectFillPlane2, EffectFillPlane1 | EffectFillPlane2, 147, 110);
  return SetupClampOnly(o);
}
int32_t RowTextureShade(ImageEffectObject* o, ImageEffectStage* stage) {
  // Two ids share this row and differ only on class 48, where 0x3900 flags both chroma planes and
  // 0x3700 just plane 2. The other YUV classes get both flags for either id.
  const uint32_t semiPlanar = o->effectId == 0x3900 ? EffectCopyPlane1 | EffectCopyPlane2 : EffectCopyPlane2;
  SetYuvFlags(o, stage, semiPlanar, EffectCopyPlane1 | EffectCopyPlane2);
  return SetupTextureShade(o);
}
int32_t RowFireRamp(ImageEffectObject* o, ImageEffectStage*) {
  return RowClassOne(o, SetupFireRamp);
}
int32_t RowSepia(ImageEffectObject* o, ImageEffectStage*) {
  if (o->formatClass == EffectClassGray8) return ImageEffectUnsupported;
  return SetupSepia(o);
}
// Pencil sketch: the radius (at most 100) becomes the window; only the formats its kernels serve are
// taken (the per-pixel path has no rule for it), and a negative radius, which has no window, is
// refused.
int32_t RowPencilSketch(ImageEffectObject* o, ImageEffectStage* stage) {
  // Tested before params[0] is rewritten, since -1 * 2 + 1 would otherwise be stored as a window
  // of -1.
  if (o->params[0] < 0) return ImageEffectBadArgument;
  // Radius 4 gives window 9, and a radius of 100 or more gives 201. Taking the minimum before
  // doubling keeps a huge radius from overflowing. As with the box blur, the margin rule then uses
  // the window as the half height: 9 rows on each side for radius 4.
  o->params[0] = std::min(o->params[0], 100) * 2 + 1;
  const bool planes =
      o->formatClass == EffectClassSemiPlanarCrCb || o->format == 0x50000811 || o->format == 0x50001811;
  if (!planes && o->format != 0x16000777 && o->format != 0x16001777) return ImageEffectUnsupported;
  // The fill value of plane 1 is 0 here because that plane is not flagged; the 128 of plane 2
  // serves both chroma bytes. A format that meets neither this test nor the next leaves the stage
  // as it was, which includes the packed formats accepted above.
  if (o->formatClass == EffectClassSemiPlanarCrCb) SetFlags(stage, EffectFillPlane2, 0, 128);
  if (o->format == 0x50000811) SetFlags(stage, EffectFillPlane1 | EffectFillPlane2, 128, 128);
  return SetupPencilSketch(o);
}
// Emboss and edge sketch: chroma neutral for grey output (p1 != 0), else copied.
void SetReliefFlags(const ImageEffectObject* o, ImageEffectStage* stage) {
  // Reads params[1], so the caller's block must already be in the object. Any non-zero value
  // counts as grey output.
  if (o->params[1] != 0)
    SetYuvFlags(o, stage, EffectFillPlane2, EffectFillPlane1 | EffectFillPlane2, 128, 128);
  else
    SetYuvFlags(o, stage, EffectCopyPlane2, EffectCopyPlane1 | EffectCopyPlane2);
}
int32_t RowEmboss(ImageEffectObject* o, ImageEffectStage* stage) {
  SetReliefFlags(o, stage);
  return SetupEmboss(o);
}
int32_t RowEdgeSketch(ImageEffectObject* o, ImageEffectStage* stage) {
  o->params[0] = std::clamp(o->params[0], 0, 255);
  // Other classes work with a threshold one fifth lower, truncated to a whole number: 128 becomes
  // 102 and 255 becomes 204. It has to happen before SetupEdgeSketch, which builds its ink table
  // from params[0].
  if (o->formatClass != EffectClassPackedRgb) o->params[0] = static_cast<int32_t>(o->params[0] * 0.8);
  SetReliefFlags(o, stage);
  return SetupEdgeSketch(o);
}
int32_t RowLineDrawing(ImageEffectObject* o, ImageEffectStage* stage) {
  SetYuvFlags(o, stage, EffectCopyPlane2, EffectCopyPlane1 | EffectCopyPlane2);
  return SetupLineDrawing(o);
}
int32_t RowHatching(ImageEffectObject* o, ImageEffectStage* stage) {
  SetYuvFlags(o, stage, EffectFillPlane2, EffectFillPlane1 | EffectFillPlane2, 128, 128);
  const int32_t status = SetupHatchLines(o);
  // The line block comes first; if it cannot be built, its status is returned and the tone block
  // is not attempted.
  return status != ImageEffectOk ? status : SetupHatchTones(o);
}
int32_t RowOilPaint(ImageEffectObject* o, ImageEffectStage*) {
  return RowClassOne(o, SetupOilPaint);
}
// Colour accent: only the formats its kernel serves (the per-pixel path has no rule for it).
int32_t RowColorAccent(ImageEffectObject* o, ImageEffectStage*) {
  if (o->formatClass != EffectClassSemiPlanarCrCb && o->format != 0x16000777 && o->format != 0x16001777)
    return ImageEffectUnsupported;
  return SetupColorAccent(o);
}
// No class gate and no flags: the planes are left to the rotation itself. Its window does not come
// from this row but from RotationExtent, called later by the margin step.
int32_t RowRotate(ImageEffectObject* o, ImageEffectStage*) {
  return SetupRotate(o);
}

// clang-format off
constexpr EffectIdEntry kEntries[] = {
    {0x1100, "EffectBlendImage", 8, M::Fixed, 1, RowBlend},
    {0x1200, "EffectBlendColor", 8, M::Fixed, 1, RowBlend},
    {0x1300, "EffectBrightnessStretch", 8, M::Fixed, 1, RowBrightnessStretch},
    {0x1400, "EffectHueSaturation", 8, M::Fixed, 1, RowHueSectors},
    {0x1600, "EffectChannelScaleOffset", 48, M::Fixed, 1, RowChannelScaleOffset},
    {0x1700, "EffectGreyscale", kEffectParamsNone, M::Fixed, 1, RowGreyscale},
    {0x1800, "EffectNegative", kEffectParamsNone, M::Fixed, 1, RowNegative},
    {0x1900, "EffectMaxMinTone", kEffectParamsNone, M::Fixed, 1, RowMarginOnly},
    {0x1A00, "EffectSharpen", 4, M::Fixed, 3, RowSharpen},
    {0x1B00, "EffectBoxBlur", 4, M::TwiceP0, 0, RowBoxBlur},
    {0x1C00, "EffectDespeckle", kEffectParamsNone, M::Fixed, 3, RowDespeckle},
    {0x1D00, "EffectEmboss", 8, M::TwiceP0, 0, RowEmboss},
    {0x1E00, "EffectEdgeSketch", 8, M::Fixed, 3, RowEdgeSketch},
    {0x1F00, "EffectChannelGain", 12, M::Fixed, 1, RowChannelGain},
    {0x2000, "EffectOrderedDither", kEffectParamsNone, M::Fixed, 1, RowOrderedDither},
    {0x2100, "EffectSolarize", kEffectParamsNone, M::Fixed, 1, RowSolarize},
    {0x2200, "EffectOilPaint", 4, M::TwiceP0, 0, RowOilPaint},
    {0x2500, "EffectRadialRemap", 8, M::Warp, 0, RowRadialRemap},
    {0x2600, "EffectNoise", 4, M::Fixed, 1, RowNoise},
    {0x2700, "EffectSepia", kEffectParamsNone, M::Fixed, 1, RowSepia},
    {0x2800, "EffectInvertedGrey", kEffectParamsNone, M::Fixed, 1, RowInvertedGrey},
    {0x2A00, "EffectMirrorHalf", kEffectParamsNone, M::Fixed, 1, RowMarginOnly},
    {0x2B00, "EffectSpotlight", 12, M::Fixed, 1, RowSpotlight},
    {0x2C00, "EffectAdaptiveThreshold", 8, M::TwiceP0, 0, RowLocalWindow},
    {0x2D00, "EffectPosterize", 4, M::Fixed, 1, RowPosterize},
    {0x2E00, "EffectVivid", kEffectParamsNone, M::Fixed, 1, RowHueSectors},
    {0x2F00, "EffectBlueTone", kEffectParamsNone, M::Fixed, 1, RowBlueTone},
    {0x3000, "EffectWashOut", kEffectParamsNone, M::Fixed, 1, RowWashOut},
    {0x3100, "EffectRadialSoften", 12, M::RadialSoften, 1, RowRadialSoften},
    {0x3300, "EffectFadedWarmTone", kEffectParamsNone, M::Fixed, 1, RowHueSectors},
    {0x3400, "EffectVignette", kEffectParamsNone, M::Fixed, 1, RowVignette},
    {0x3500, "EffectInkOutline", 8, M::TwiceP0, 0, RowLocalWindow},
    {0x3700, "EffectTextureShade", 56, M::Fixed, 1, RowTextureShade},
    {0x3800, "EffectTileBevel", 4, M::Fixed, 1, RowTileBevel},
    {0x3900, "EffectTextureShade", 56, M::Fixed, 1, RowTextureShade},
    {0x3C00, "EffectInvertedToneMix", kEffectParamsNone, M::Fixed, 1, RowHueSectors},
    {0x3D00, "EffectFireRamp", kEffectParamsNone, M::Fixed, 1, RowFireRamp},
    {0x3F00, "EffectLineDrawing", kEffectParamsNone, M::Fixed, 3, RowLineDrawing},
    {0x4200, "EffectMosaic", 4, M::TwiceP0, 0, RowBlockCache},
    {0x4400, "EffectRotate", 8, M::Rotation, 0, RowRotate},
    {0x4500, "EffectChannelScaleOffset", 48, M::Fixed, 1, RowChannelScaleOffset},
    {0x4600, "EffectLinearChannelGain", 48, M::Fixed, 1, RowLinearChannelGain},
    {0x4700, "EffectLinearExposure", 48, M::Fixed, 1, RowLinearExposure},
    {0x4800, "EffectWarmCast", kEffectParamsNone, M::Fixed, 1, RowWarmCast},
    {0x4900, "EffectCoolCast", kEffectParamsNone, M::Fixed, 1, RowCoolCast},
    {0x4A00, "EffectToneSliders", 16, M::Fixed, 1, RowToneSliders},
    {0x4B00, "EffectWhiteBalance", 12, M::Fixed, 1, RowWhiteBalance},
    {0x4C00, "EffectRadialDesaturate", 12, M::Fixed, 1, RowRadialDesaturate},
    {0x4D00, "EffectMaxChannelCurve", 264, M::Fixed, 1, RowMaxChannelCurve},
    {0x4E00, "EffectGreenMonochrome", kEffectParamsNone, M::Fixed, 1, RowGreenMonochrome},
    {0x4F00, "EffectHatching", kEffectParamsNone, M::Fixed, 1, RowHatching},
    {0x5000, "EffectLevelStretch", 4, M::Fixed, 1, RowLevelStretch},
    {0x5100, "EffectVintageStyles", 20, M::Fixed, 1, RowVintageStyles},
    {0x5200, "EffectDiffuse", 4, M::TwiceP0, 0, RowDiffuse},
    {0x5300, "EffectHighlightLift", kEffectParamsNone, M::Fixed, 3, RowHighlightLift},
    {0x5400, "EffectToneAdjust", 120, M::ToneAdjust, 0, RowToneAdjust},
    {0x5500, "EffectGamma", 4, M::Fixed, 1, RowGamma},
    {0x5600, "EffectPatternThreshold", 56, M::Fixed, 1, RowPatternScale},
    {0x5700, "EffectEdgePreservingSmooth", 28, M::EdgeSmooth, 0, RowEdgePreservingSmooth},
    {0x5800, "EffectGradientTone", 7, M::Fixed, 1, RowGradientTone},
    {0x5900, "EffectTrianglePattern", 20, M::WholeImage, 0, RowTrianglePattern},
    {0x5A00, "EffectFisheye", 4, M::Fisheye, 0, RowFisheye},
    {0x5B00, "EffectFilmStyles", 24, M::Fixed, 1, RowFilmStyles},
    {0x5C00, "EffectFocusBlur", 40, M::TwiceP7, 0, RowFocusBlur},
    {0x5D00, "EffectColorAccent", 16, M::Fixed, 1, RowColorAccent},
    {0x5E00, "EffectFadedLightenLook", 20, M::Fixed, 1, RowToneLook},
    {0x5F00, "EffectFadedColorLook", 20, M::Fixed, 1, RowToneLook},
    {0x6000, "EffectLiftedContrastLook", 20, M::Fixed, 1, RowLiftedLook},
    {0x6100, "EffectBlueCastLook", 20, M::Fixed, 1, RowToneLook},
    {0x6200, "EffectGreenLiftLook", 20, M::Fixed, 1, RowLiftedLook},
    {0x6300, "EffectVioletCastLook", 20, M::Fixed, 1, RowToneLook},
    {0x6400, "EffectMatteLook", 20, M::Fixed, 1, RowLiftedLook},
    {0x6500, "EffectBulge", 12, M::TwiceP2, 0, RowBulge},
    {0x6600, "EffectWholeImage6600", 8, M::WholeImage, 0, RowPopArt},
    {0x6700, "EffectRainbowOverlay", 4, M::Fixed, 1, RowRainbowOverlay},
    {0x6800, "EffectSideLightLook", kEffectParamsNone, M::Fixed, 1, RowSideLightLook},
    {0x6900, "EffectSplitToneLook", kEffectParamsNone, M::Fixed, 1, RowSplitToneLook},
    {0x6A00, "EffectMidtoneCurve", 4, M::Fixed, 1, RowMidtoneCurve},
    {0x6B00, "EffectPencilSketch", 4, M::TwiceP0, 0, RowPencilSketch},
    {0x6C00, "EffectLightLeakLook", kEffectParamsNone, M::Fixed, 1, RowLightLeakLook},
    {0x6D00, "EffectDiagonalRelief", 4, M::TwiceP0, 0, RowDiagonalRelief},
    {0x6E00, "EffectAdaptiveBrighten", 20, M::Fixed, 1, RowAdaptiveBrighten},
    {0x6F00, "EffectLevels", 96, M::Fixed, 1, RowLevels},
    {0x7000, "EffectCurves", 128, M::Fixed, 1, RowCurves},
    {0x7100, "EffectBrightnessContrast", 8, M::Fixed, 1, RowBrightnessContrast},
    {0x7200, "EffectExposure", 8, M::Fixed, 1, RowExposure},
    {0x7300, "EffectSaturation", 4, M::Fixed, 1, RowSaturation},
    {0x7400, "EffectSoftGlow", 12, M::TwiceP0, 0, RowSoftGlow},
    {0x7500, "EffectToneRanges", 40, M::Fixed, 1, RowToneRanges},
    {0x7600, "EffectChannelPercentGain", 12, M::Fixed, 1, RowChannelPercentGain},
    {0x7700, "EffectSelectiveColor", 16, M::Fixed, 1, RowSelectiveColor},
    {0x7800, "EffectColorize", 20, M::Fixed, 1, RowColorize},
    {0x7900, "EffectLabSaturation", 4, M::Fixed, 1, RowLabSaturation},
    {0x7A00, "EffectLocalThresholdYuv", 8, M::TwiceP0, 0, RowLocalWindow},
    {0x7B00, "EffectPixelate", 4, M::TwiceP0, 0, RowBlockCache},
};
// clang-format on
constexpr int32_t kEntryCount = static_cast<int32_t>(sizeof(kEntries) / sizeof(kEntries[0]));
// Adding or removing a table row stops the build until this number is changed with it.
static_assert(kEntryCount == 95, "95 effect ids are accepted");

// FindEffectEntry searches by halves, which works only on sorted ids, so this is evaluated at
// compile time. Ids must rise strictly, so a duplicate fails too, while gaps such as 0x1400 to
// 0x1600 are fine.
constexpr bool EntriesAscend() {
  // Starts at 1 because each entry is compared with the one before it; the low byte of the very
  // first id is therefore not examined.
  for (int32_t i = 1; i < kEntryCount; ++i)
    if (kEntries[i].id <= kEntries[i - 1].id || (kEntries[i].id & 0xFF) != 0) return false;
  return true;
}
static_assert(EntriesAscend(), "ids ascend in steps of 0x100");

// The largest margin the band processing takes (windows of at most 65535 rows).
constexpr int32_t kMaxMargin = 32767;

// Margins are symmetric: one row count serves above and below, one column count left and right.
void SetMargins(ImageEffectStage* stage, int32_t window, int32_t rows, int32_t cols) {
  stage->windowRows = window;
  stage->rowsAbove = stage->rowsBelow = rows;
  stage->colsLeft = stage->colsRight = cols;
}

}  // namespace

// Binary search for the first entry whose id is not below the wanted one. Id 0x1500 lands on
// 0x1600 and gives null because the ids differ; 0x7C00 lands past the last entry.
const EffectIdEntry* FindEffectEntry(uint32_t id) {
  const EffectIdEntry* end = kEntries + kEntryCount;
  const EffectIdEntry* e =
      std::lower_bound(kEntries, end, id, [](const EffectIdEntry& a, uint32_t v) { return a.id < v; });
  // The end test must come first, since the end position holds no entry to read.
  return e != end && e->id == id ? e : nullptr;
}

// Hands out the static table itself, which stays valid for the life of the program and is not the
// caller's to free. A null count is accepted.
const EffectIdEntry* EffectEntries(int32_t* count) {
  if (count != nullptr) *count = kEntryCount;
  return kEntries;
}

// Decides everything before it writes, so a refused block leaves the destination unchanged.
int32_t CheckEffectParams(uint32_t id, int32_t* destination, const void* block, int32_t size) {
  const EffectIdEntry* e = FindEffectEntry(id);
  if (e == nullptr) return ImageEffectUnsupported;
  // These two presets run through the hue row with fixed values, hue 0 and saturation 50 or -70.
  // The caller's block and size are not looked at.
  if (id == 0x2E00 || id == 0x3300) {
    destination[0] = 0;
    destination[1] = id == 0x2E00 ? 50 : -70;
    return ImageEffectOk;
  }
  // Must precede the size test: the marker is -1, so comparing it with a real size would refuse
  // the effect. The destination keeps whatever it held.
  if (e->paramBytes == kEffectParamsNone) return ImageEffectOk;
  // The size has to match exactly; a larger block is refused like a smaller one. This also bounds
  // the copy below by the table's own size, at most 264 bytes.
  if (size != e->paramBytes || block == nullptr) return ImageEffectBadArgument;
  if (id == 0x3700 || id == 0x3900 || id == 0x5600) {
    // The word is copied out instead of read through a cast pointer, so the caller's block need
    // not be aligned to four bytes.
    int32_t firstWord = 0;
    CodecMemCopy(&firstWord, block, 4);
    if (static_cast<uint32_t>(firstWord) != 0x64000000u && static_cast<uint32_t>(firstWord) != 0x64001000u)
      return ImageEffectBadArgument;
  }
  // Copies bytes, not whole words: the 7-byte block of id 0x5800 leaves the eighth byte of the
  // destination as it was.
  CodecMemCopy(destination, block, size);
  return ImageEffectOk;
}

// Half height of the source rows that a rotated target row may need. For a 100 x 50 target the
// result is 26 at 0 degrees and 76 at 90. An angle and its negative give the same result, because
// changing the sign of the sine only swaps v1 and v2.
int32_t RotationExtent(const ImageEffectObject* o) {
  const int32_t w = o->targetWidth, h = o->targetHeight;
  // An empty target needs no rows, and leaving here also avoids dividing by a zero side below.
  if (w <= 0 || h <= 0) return 0;
  // The remainder keeps the sign of the angle and lies in -359..359; the two corrections bring it
  // into -180..180. So 270 becomes -90 and -200 becomes 160.
  int32_t a = o->params[0] % 360;
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  const double theta = a * 3.1415926 / 180;
  const double s = std::sin(theta), c = std::cos(theta);
  // The factor by which the rotated picture is shrunk. It cannot reach zero: the ratio of the
  // longer to the shorter side is at least 1, and the absolute sine and cosine add up to at least
  // 1. For 100 x 50 at 90 degrees it is 2.
  const double k = std::fabs(s) * std::max(w, h) / std::min(w, h) + std::fabs(c);
  const int32_t hw = static_cast<int32_t>(w * 0.5), hh = static_cast<int32_t>(h * 0.5);
  // Adding a half and taking the floor rounds to the nearest row for negative values as well,
  // which a plain cast would pull towards zero. At 90 degrees with half sides 50 and 25, v1 is 25
  // and v2 is -25.
  const int32_t v1 = static_cast<int32_t>(std::floor((hw * s - hh * c) / k + 0.5));
  const int32_t v2 = static_cast<int32_t>(std::floor((-hh * c - hw * s) / k + 0.5));
  // The larger corner offset plus the longer half side plus one spare row: 25 + 50 + 1 = 76 in the
  // 90-degree case.
  return std::max(v1, v2) + std::max(hw, hh) + 1;
}

// Must run after the id's row, because several rules read parameters that the row has clamped or
// turned into a window. It takes the id from the object, not from a descriptor.
int32_t ImageEffectMargin(ImageEffectObject* o, uint32_t* rowBudget, ImageEffectStage* stage) {
  const EffectIdEntry* e = FindEffectEntry(o->effectId);
  if (e == nullptr) return ImageEffectUnsupported;
  // Held in 64 bits so that 2 * half + 1 cannot overflow on an extreme parameter before the range
  // test near the end.
  int64_t half = 0;  // B = C = D = E unless the rule says otherwise
  int64_t window = 1;
  int64_t cols = -1;  // -1: the same as the rows
  switch (e->margin) {
    // Window 1 gives no margin, window 3 one row and column on each side.
    case M::Fixed:
      window = e->window;
      half = (window - 1) / 2;
      break;
    case M::TwiceP0:
      half = o->params[0];
      break;
    case M::TwiceP2:
      half = o->params[2];
      break;
    case M::TwiceP7:
      half = o->params[7];
      break;
    case M::Rotation:
      half = RotationExtent(o);
      break;
    case M::Warp:
      half = WarpExtent(o);
      break;
    // Half the diagonal less the shorter half side, which is how far the corners reach beyond the
    // inscribed circle. For 640 x 480 that is 400 - 240 = 160, so the window is 321 rows. The
    // products are formed as doubles, so large sides do not overflow.
    case M::Fisheye: {
      const int32_t hh = o->sourceHeight / 2, hw = o->sourceWidth / 2;
      half = static_cast<int64_t>(std::sqrt(double(hh) * hh + double(hw) * hw) - std::min(hh, hw));
      break;
    }
    // Word 28 of the parameter block switches between a 33-row and a 3-row window.
    case M::ToneAdjust:
      half = o->params[28] != 0 ? 16 : 1;
      break;
    case M::EdgeSmooth:
      // The window spans the rows the diffusion reads (7, or 11 on the planar format), so a band
      // gets the rows above and below it that its kernel looks at; no kernel, no window (the id's
      // row refuses those formats before this).
      if (o->format == 0x15000454 || o->format == 0x15001454 || EffectIsPackedFour(o->format))
        half = 3;
      else if (o->format == 0x50000800)
        half = 5;
      // On a format without a listed reach half stays 0 and the window becomes 0, so the stage
      // adds nothing to the row budget.
      window = half > 0 ? 2 * half + 1 : 0;
      break;
    // Makes the entire source reachable from any row: 480 rows of 640 pixels give a window of 961.
    // Sources higher than 32767 rows are refused by the range test below.
    case M::WholeImage:
      half = o->sourceHeight;
      cols = o->sourceWidth;
      break;
    // The one rule with a column margin but no row margin, so cols has to be set here and not
    // derived from half.
    case M::RadialSoften:
      window = 1;
      half = 0;
      cols = 4;
      break;
  }
  if (e->margin != M::Fixed && e->margin != M::EdgeSmooth && e->margin != M::RadialSoften)
    window = 2 * half + 1;
  // Replaces the -1 marker, giving square margins to the rules that did not set their own column
  // count.
  if (cols < 0) cols = half;
  // A margin that is negative or past what the ring counters hold would index outside the row arrays;
  // a ring of fewer lines than a band carries (rows above and below) would lose the first of them.
  if (half < 0 || half > kMaxMargin || cols < 0 || cols > (int64_t{1} << 30)) return ImageEffectBadArgument;
  // The rules above satisfy this by the way they compute the window; it catches a new rule whose
  // window is set by hand and comes out too small for its margins.
  if (half > 0 && window < 2 * half + 1) return ImageEffectBadArgument;
  // The range tests above are what make these narrowing casts exact. The stage and the row budget
  // are changed only from here on, so a refused margin leaves both as they were.
  SetMargins(stage, static_cast<int32_t>(window), static_cast<int32_t>(half), static_cast<int32_t>(cols));
  *rowBudget += static_cast<uint32_t>(window);
  return ImageEffectOk;
}

// The steps depend on each other: the block is copied first, the row then adjusts it and builds
// the tables, and the margins are computed from the adjusted values. The first failing status is
// returned at once. The object's stageIndex must already name a valid item of the list, as it is
// not checked here.
int32_t ImageEffectSetup(ImageEffectObject* o, const ImageEffectDescList* list, uint32_t* rowBudget,
                         ImageEffectStage* stage) {
  // 1. The descriptor being set up.
  const ImageEffectDesc& desc = list->items[o->stageIndex];
  // Stored before the row runs, since the texture shade row and ImageEffectMargin read the id from
  // the object.
  o->effectId = desc.id;
  // 2. Class gate: packed YUV takes the ink outline only.
  if (o->formatClass == EffectClassPackedYuv && desc.id != 0x3500) return ImageEffectUnsupported;
  // 3. Parameters.
  int32_t status = CheckEffectParams(desc.id, o->params, desc.params, desc.paramBytes);
  // An id outside the table leaves here with the unsupported status, which is why the entry looked
  // up next is used without a null test.
  if (status != ImageEffectOk) return status;
  // 4. The id's row.
  const EffectIdEntry* e = FindEffectEntry(desc.id);
  if (e->row == nullptr) return ImageEffectUnsupported;
  // May rewrite the parameters and the stage's flags, even on a path that ends in a refusal; after
  // a failure neither should be relied on.
  status = e->row(o, stage);
  if (status != ImageEffectOk) return status;
  // 5. Margins.
  return ImageEffectMargin(o, rowBudget, stage);
}
