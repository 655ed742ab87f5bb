// The locator's contour pass: the chin and the two face edges at mouth height, found as edges across
// rays from the face's middle on small bands of the contour crop.
#pragma once

#include <array>
#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/kit/Image.h"
#include "engine/kit/Storage.h"
#include "engine/outline/LocatorTypes.h"

enum : int32_t {
  CONTOUR_RAY_COSINE = 955,  // (cos 15 degrees)^2 x 1024
  CONTOUR_MAX_CANDIDATES = 10,
  CONTOUR_EDGE_ROWS = 25,
};

// 256 zeros, 0..255, 256 x 255: entry 256 + v is v clamped to 0..255.
extern const std::array<uint8_t, 768> kLinethClipTable;

// The crop handed to the pass.
struct ContourCrop {
  const uint8_t* pixels;
  int32_t width, height, pitch;
  int32_t bits;     // 8, 16 or 24
  uint32_t format;  // the caller's format
};

// 0, LINETH_LOCATOR_NO_MEMORY or LINETH_STOPPED; writes points 12, 13 and 14.
int32_t Lineth_LocateContour(MemMgr* mgr, const ContourCrop& crop, Lineth_LocatorPoints* pts,
                             Lineth_ProgressFn progress, void* user, int32_t base);

// Three-channel band (Y, C1, C2) of the inclusive rect; null when the bits do not fit the extractor or
// the storage cannot hold it.
ImageHeader* Lineth_YuvFromYuyv(const ContourCrop& c, const int32_t rect[4], FlatStorage* st);
ImageHeader* Lineth_YuvFromUyvy(const ContourCrop& c, const int32_t rect[4], FlatStorage* st);
ImageHeader* Lineth_YuvFromRgb(const ContourCrop& c, const int32_t rect[4], FlatStorage* st);
ImageHeader* Lineth_YuvFromGray(const ContourCrop& c, const int32_t rect[4], FlatStorage* st);

// dx and dy planes ((w - 2s) x (h - 2s)) of an int16 plane.
void Lineth_CentralDiff(const int16_t* plane, int16_t* dx, int16_t* dy, int32_t w, int32_t h, int32_t s);
// Radial responses of a w x h pair of difference planes around (cx, cy); returns the maximum.
int32_t Lineth_RadialGradient(int32_t w, int32_t h, int32_t cx, int32_t cy, int32_t cosine, const int16_t* dx,
                              const int16_t* dy, int16_t* out);
// Row of the chin in a w x h response (luma plane of width w + 2).
int32_t Lineth_ChinRow(const int16_t* luma, const int16_t* response, int32_t w, int32_t h);
// Curve-test strength of one candidate at horizontal offset a and vertical offset b from the chin
// (X0, Y0) of a three-channel region; 0 when the curve has no inner samples.
int32_t Lineth_CurveStrength(const ImageHeader* region, int32_t X0, int32_t Y0, int32_t a, int32_t b,
                             bool right);
// Candidate edge columns (band response coordinates, outward from the face first); returns the count.
int32_t Lineth_EdgeColumns(const int16_t* response, int32_t w, int32_t h, int32_t side,
                           int32_t candidates[CONTOUR_MAX_CANDIDATES]);
