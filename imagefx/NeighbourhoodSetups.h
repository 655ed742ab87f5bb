#pragma once
// Set-ups and table rows of the position and window effects (radial remap, spotlight, local window,
// vignette, block cache, diagonal relief, radial soften, despeckle) and of the remaining stylising
// effects (tile bevel, triangle pattern, three tone looks), with the per-pixel operations the row
// stage runs for them where no kernel takes the format.

#include <cstdint>

#include "imagefx/EffectObject.h"

// Set-ups (the object's params already hold the caller's block).
int32_t SetupRadialRemap(ImageEffectObject* object);
int32_t SetupSpotlight(ImageEffectObject* object);
int32_t SetupLocalWindow(ImageEffectObject* object);
int32_t SetupVignette(ImageEffectObject* object);
int32_t SetupBlockCache(ImageEffectObject* object);
int32_t SetupDiagonalRelief(ImageEffectObject* object);
int32_t SetupTileBevel(ImageEffectObject* object);
int32_t SetupTrianglePattern(ImageEffectObject* object);
int32_t SetupTrianglePatternYuv(ImageEffectObject* object);
int32_t SetupLiftedContrastLook(ImageEffectObject* object);
int32_t SetupGreenLiftLook(ImageEffectObject* object);
int32_t SetupMatteLook(ImageEffectObject* object);

// The radial remap's margin: 1 + the largest move of a pixel of the image's middle half.
int32_t WarpExtent(const ImageEffectObject* object);

// Where the set-ups keep what the operations read in the parameter copy (past the caller's words).
constexpr int32_t kSpotlightShiftWord = 3;  // the spotlight's scale shift
constexpr int32_t kTileShiftWord = 1;       // the tile bevel's reciprocal shift
constexpr int32_t kRemapReachWord = 2;      // the radial remap's margin (rows it may move a sample)

// Table rows (class gates, adjustments, plane flags, then the set-up).
int32_t RowRadialRemap(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowSpotlight(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowRadialDesaturate(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowLocalWindow(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowVignette(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowBlockCache(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowDiagonalRelief(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowRadialSoften(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowDespeckle(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowTileBevel(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowTrianglePattern(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowLiftedLook(ImageEffectObject* object, ImageEffectStage* stage);

// What a window operation carries from pixel to pixel of one row.
struct EffectWindowState {
  int32_t sum[3];
  int32_t reach;  // the radial soften's current half window
};

// The per-pixel operation of these effects at (x, y) of `rect`; false for an id it does not compute.
// `out` keeps the previous pixel's values (the mosaic repeats them).
bool NeighbourhoodPixel(const ImageEffectObject* object, const ImageEffectRect* rect,
                        const ImageEffectRows* source, int32_t y, int32_t x, const int32_t s[4],
                        int32_t out[4], EffectWindowState* state);
