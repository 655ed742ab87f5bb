// The key-point locator: up to sixteen feature points of one face whose box is known, from an upright
// gray crop (eyes, nose, mouth, eye corners, brows, lips) and, for the kinds with contour points, a
// resampled crop of the box extended toward the chin (chin and face edges).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/kit/Image.h"
#include "engine/outline/EyePair.h"
#include "engine/outline/LocatorModels.h"
#include "engine/outline/LocatorTypes.h"

enum : int32_t {
  LOC_MIN_BOX_SPAN = 20,  // right - left and bottom - top at least this
  LOC_CONTOUR_MAX_PIXELS = 40000,
  LOC_CONTOUR_MIN_PIXELS = 400,
  LOC_BASE_CONTOUR = 85,  // progress base of the kinds with contour points
  LOC_BASE_PLAIN = 100,
};

struct Lineth_LocatorRequest {
  int32_t left, top, right, bottom;  // face box, inclusive
  int32_t orientation;               // 1 upright, 2 chin right, 3 chin left, 4 upside down
  int32_t reserved;
  int32_t* points;  // x, y pairs, as many as the kind copies
  int32_t kind;     // 1..8
};
static_assert(sizeof(Lineth_LocatorRequest) == 40 && offsetof(Lineth_LocatorRequest, points) == 24 &&
              offsetof(Lineth_LocatorRequest, kind) == 32);

// Working points copied out for a kind; returns their count (0 for an unknown kind).
int32_t LocatorKindPoints(int32_t kind, const int32_t** indices);
bool LocatorKindHasContour(int32_t kind);

// Contour crop size (even, at most 40000 pixels, at least about 400) of a W0 x H0 extended box and its
// 16.16 factor S (source pixels per crop pixel, from the width); false for an empty box.
bool LocatorContourCropSize(int32_t W0, int32_t H0, int32_t* width, int32_t* height, int32_t* S);

// The face box of a caller that keeps boxes as x, y, width, height (exclusive right and bottom)
// turned into the locator's inclusive request box.
void Lineth_LocatorBoxFromExclusive(int32_t x, int32_t y, int32_t width, int32_t height,
                                    Lineth_LocatorRequest* req);

// 0 success, 2 refused arguments (or the eye-pair finder's refusal), 4 no memory, 6 stopped by the
// progress function. The kind's points are written on success and when the contour pass ends with 4
// or 6.
int32_t Lineth_LocateKeyPoints(MemMgr* mgr, const Lineth_LocatorImage* image, Lineth_LocatorRequest* request,
                               Lineth_ProgressFn progress, void* user);
int32_t Lineth_LocateKeyPointsWith(MemMgr* mgr, const LocatorModels& models, const Lineth_LocatorImage* image,
                                   Lineth_LocatorRequest* request, Lineth_ProgressFn progress, void* user);

// The feature pass's eye pair on the gray crop G: the finder's two eye centres into points 0 and 7
// (and its boxes into *eyes when given). 0, 2 or 4.
int32_t Lineth_LocateEyePair(MemMgr* mgr, const LocatorModels& models, const ImageHeader* g,
                             Lineth_LocatorPoints* pts, Lineth_FaceEyes* eyes);

// The feature pass alone: points in image coordinates. 0, 2, 4 or 6.
int32_t Lineth_LocateFeatures(MemMgr* mgr, const LocatorModels& models, const Lineth_LocatorImage& image,
                              const int32_t box[4], int32_t orientation, Lineth_LocatorPoints* pts,
                              Lineth_ProgressFn progress, void* user, int32_t base);

// The contour set-up and pass alone, on points in image coordinates (as the feature pass leaves them):
// writes points 12 to 14 and brings all nineteen back on the contour crop's grid. 0, 4 or 6.
int32_t Lineth_LocateContourStage(MemMgr* mgr, const Lineth_LocatorImage& image,
                                  const Lineth_LocatorRequest& req, Lineth_LocatorPoints* pts,
                                  Lineth_ProgressFn progress, void* user);
