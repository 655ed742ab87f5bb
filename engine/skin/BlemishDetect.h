// Blemish detection on the reduced work region of one face: Canny edges whose long or sparse structures
// are excluded, strong gradients that say where to look, a normalised correlation with a dark-spot
// template, and region filters on size and shape. Writes a map of 0 (excluded), 100 (blemish) and 255.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

enum : uint8_t { KDB_EXCLUDED = 0, KDB_BLEMISH = 100, KDB_CLEAN = 255 };

// Face orientation codes.
enum : int32_t { KDB_UPRIGHT = 1, KDB_TURNED_A = 2, KDB_TURNED_B = 3, KDB_UPSIDE_DOWN = 4 };

// The 16 feature points of a face (work coordinates once scaled): eyes F0-F3, brows F4-F7, mouth F8-F11,
// nose F12, contour F13 and F14, chin F15.
struct KDB_FaceFeatures {
  KVX_Point f[16];
};

struct KDB_DetectParams {
  int32_t largestSpot;               // S: largest spot size in pixels
  int32_t orientation;               // KDB_UPRIGHT ...
  const KDB_FaceFeatures* features;  // work coordinates, or null
};

// Region grower: breadth first from a seed holding `value`; every region pixel ends as `mark`.
struct KDB_Box {
  int32_t minX, minY, maxX, maxY;
};
int32_t KDB_GrowRegion(uint8_t* plane, int32_t pitch, int32_t width, int32_t height, KVX_Point* points,
                       int32_t capacity, uint8_t value, uint8_t mark, KDB_Box* box, int32_t seedX,
                       int32_t seedY);

// 0 or -201.
int32_t KDB_DetectBlemishes(MemMgr* mgr, const uint8_t* luma, int32_t lumaPitch, const uint8_t* workMask,
                            int32_t mapPitch, uint8_t* map, uint16_t* gradient, int32_t gradientPitch,
                            int32_t width, int32_t height, const KDB_DetectParams* params);

// Sobel derivatives of the luma (0 on the border), |gx| + |gy| into the gradient plane, their sum and
// largest value. The detection's form works a row at a time; plain one pixel at a time, to check it.
void KDB_Sobel(const uint8_t* luma, int32_t lumaPitch, int32_t width, int32_t height, int16_t* gx,
               int16_t* gy, uint16_t* grad, int32_t gradPitch, int64_t* sum, int32_t* largest, bool plain);

// Spot template of size 7, 11, 15 or 21 (values by ring from the centre); false for other sizes.
bool KDB_SpotTemplate(int32_t size, uint8_t* out);
// Shape factor of a bounding box (16.16): 21 entries by the aspect ratio.
int32_t KDB_ShapeFactor(int32_t bw, int32_t bh);
// Windows 3 x 3 and 5 x 5 only (any other window gives all 255).
void KDB_SpreadValue(MemMgr* mgr, uint8_t* plane, int32_t pitch, int32_t width, int32_t height, int32_t ww,
                     int32_t wh, uint8_t value);
