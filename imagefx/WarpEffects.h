#pragma once
// The radial warps (bulge lens, lens distortion): set-ups, table rows and the lens's reach, which is
// its margin.

#include <cstdint>

#include "imagefx/EffectObject.h"

// The largest bulge radius: 4 * (W + H + r^2) bytes must stay addressable with 32-bit sizes.
constexpr int32_t kMaxBulgeRadius = 23000;

// Bulge: column squares (x - cx)^2, row squares, then r^2 radial scales in 1/32768 (16384 at the
// centre); 2 for a centre outside the image or a radius outside 1..kMaxBulgeRadius.
int32_t SetupBulge(ImageEffectObject* object);
// Lens distortion: row factors, then column factors, in 1/512, from the strength in hundredths
// (read unsigned, at most 1.5).
int32_t SetupFisheye(ImageEffectObject* object);
// trunc(sqrt(h^2 + w^2) - min(h, w)) with h, w the halves of the source height and width.
int32_t FisheyeReach(const ImageEffectObject* object);

int32_t RowBulge(ImageEffectObject* object, ImageEffectStage* stage);
int32_t RowFisheye(ImageEffectObject* object, ImageEffectStage* stage);
