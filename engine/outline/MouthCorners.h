// Mouth centre and mouth corners on the upright gray crop: the longest dark horizontal line below
// the nose, found in two resampled windows 20 pixels high.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/kit/Image.h"
#include "engine/kit/Storage.h"
#include "engine/outline/LocatorTypes.h"

enum : int32_t { MOUTH_WINDOW_HEIGHT = 20 };

struct MouthBox {
  int32_t left, top, right, bottom;
};

// 1 when the cascade's mouth box overlaps the box expected from the nose enough (or there is no nose).
int32_t Lineth_MouthAgreesWithNose(const MouthBox& mouth, int32_t noseCount, const Lineth_LocatorPoints& pts,
                                   int32_t gw, int32_t gh);
// The mouth box that the corner search uses (the cascade's enlarged, or one built from the nose).
MouthBox Lineth_MouthSearchBox(const Lineth_LocatorPoints& pts, int32_t mouthCount, int32_t noseCount,
                               const MouthBox& mouth, int32_t gw, int32_t gh);
// Writes points 8, 10 and 18. LINETH_LOCATOR_NO_MEMORY (points unchanged) when the working storage
// cannot be had, else LINETH_OK.
int32_t Lineth_PlaceMouthCorners(MemMgr* mgr, const ImageHeader* g, Lineth_LocatorPoints* pts,
                                 int32_t mouthCount, int32_t noseCount, const MouthBox& mouth);
// Dark horizontal lines, scaled to 0..255 (8-bit single-channel images of equal size). False when the
// integral image cannot be had from storage.
bool Lineth_EdgeMap(const ImageHeader* src, ImageHeader* out, FlatStorage* storage, int32_t e, int32_t k);
// 255 on the values above the level where the histogram's running count reaches width x height x
// fraction, else 0.
void Lineth_QuantileMask(const ImageHeader* src, ImageHeader* out, double fraction);
