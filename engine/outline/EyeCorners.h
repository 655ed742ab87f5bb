// Eye corners, brow ends and lip middles of the locator's feature pass, on the upright gray crop.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/kit/Image.h"
#include "engine/outline/LocatorTypes.h"

enum : int32_t { EYE_PATCH_WIDTH = 32 };

inline constexpr double kEyeCornerMaxTilt = 0.4363323129985824;  // 25 degrees

// entry v = floor(ln(v + 1) * 2^20)
extern const std::array<int32_t, 256> kLinethLogTable;

// atan(num / den), with the quotient's limits when den is 0 (0 for 0 / 0).
double LocatorAtan(double num, double den);

// 0, or LINETH_LOCATOR_NO_MEMORY when working storage cannot be had (the points are then left
// from the refinement as far as it went, and brows and lips are still placed).
int32_t Lineth_PlaceBrowAndLipPoints(MemMgr* mgr, Lineth_LocatorPoints* pts, const ImageHeader* g);
int32_t Lineth_RefineEyeCorners(MemMgr* mgr, Lineth_LocatorPoints* pts, const ImageHeader* g);
// Writes the block's first and last point (patch coordinates). False when memory runs out.
bool Lineth_FindEyeCorners(MemMgr* mgr, const ImageHeader* patch, Lineth_LocatorPoint* first,
                           Lineth_LocatorPoint* last, int32_t eye);
void Lineth_CopyWindow(const ImageHeader* src, ImageHeader* dst, int32_t x, int32_t y);
void Lineth_StretchContrast(ImageHeader* patch, double fraction);
void Lineth_FloodFill(ImageHeader* mask, int32_t sx, int32_t sy);
// Weighted peak of a float image inside the window [x0, x1] x [y0, y1]: offset from (x0, y0).
void Lineth_WeightedPeak(const ImageHeader* response, const int32_t window[4], int32_t* dx, int32_t* dy);
