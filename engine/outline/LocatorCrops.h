// The locator's face crops: the upright 8-bit gray crop of the feature pass (at most 400 pixels on its
// longer side) and the resampled, turned copy of the extended box for the contour pass.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/kit/Image.h"
#include "engine/outline/LocatorTypes.h"

enum : int32_t {
  GRAY_CROP_LIMIT = 160000,  // crops of this many pixels or more are scaled down
  GRAY_CROP_SIDE = 400,      // to this longer side
};

// Gray value 0..255 of source pixel (x, y) of the caller's first plane.
int32_t LocatorGrayAt(const Lineth_LocatorImage& img, int32_t x, int32_t y);

// Upright gray crop of the box {left, top, right, bottom} for the orientation (2 chin right, 3 chin
// left, 4 chin up, anything else upright); *side = crop height - crop width, *f = source pixels per
// crop pixel. Null only when the crop cannot be allocated (release with AlignedFree).
ImageHeader* Lineth_GrayCrop(MemMgr* mgr, const Lineth_LocatorImage& src, const int32_t box[4],
                             int32_t orientation, int32_t* side, float* f);
inline ImageHeader* Lineth_GrayCropUpright(MemMgr* mgr, const Lineth_LocatorImage& src, const int32_t box[4],
                                           int32_t* side, float* f) {
  return Lineth_GrayCrop(mgr, src, box, 1, side, f);
}
inline ImageHeader* Lineth_GrayCropChinRight(MemMgr* mgr, const Lineth_LocatorImage& src,
                                             const int32_t box[4], int32_t* side, float* f) {
  return Lineth_GrayCrop(mgr, src, box, 2, side, f);
}
inline ImageHeader* Lineth_GrayCropChinLeft(MemMgr* mgr, const Lineth_LocatorImage& src, const int32_t box[4],
                                            int32_t* side, float* f) {
  return Lineth_GrayCrop(mgr, src, box, 3, side, f);
}
inline ImageHeader* Lineth_GrayCropChinUp(MemMgr* mgr, const Lineth_LocatorImage& src, const int32_t box[4],
                                          int32_t* side, float* f) {
  return Lineth_GrayCrop(mgr, src, box, 4, side, f);
}

// Bytes per pixel of the contour crop for a caller format (2, 3, or 1 for the 8-bit luma formats).
int32_t ContourCropBytes(uint32_t format);

// Fills dst (dw x dh pixels, dstPitch bytes a row) from the extended, clamped box {L, T, R, B} of the
// source with the 16.16 factor S, turned for the orientation (2 and 3 a quarter turn, 4 a half turn).
void Lineth_ResampleCrop(const Lineth_LocatorImage& src, uint8_t* dst, int32_t dw, int32_t dstPitch,
                         int32_t dh, const int32_t box[4], int32_t S, int32_t orientation);
