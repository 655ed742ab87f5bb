// Nose and mouth search of the locator's feature pass: a region below the eyes is resampled to a
// fixed width and scanned by the nose or the mouth feature cascade.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/kit/Image.h"
#include "engine/kit/Storage.h"
#include "engine/outline/FeatureCascade.h"
#include "engine/outline/LocatorModels.h"
#include "engine/outline/LocatorTypes.h"
#include "engine/outline/MouthCorners.h"

enum : int32_t {
  NOSE_SEARCH_WIDTH = 36,
  MOUTH_SEARCH_WIDTH = 54,
};

struct CandidateBox {
  int32_t x0, y0, x1, y1;
};

// A search region of G resampled to a fixed width; q maps it back (x_G = x * q + left).
struct SearchImage {
  ImageHeader* image;  // in the caller's flat storage
  int32_t left, top;
  double q;
};

// Region of G for the nose search; false when it is empty.
bool Lineth_NoseRegion(const Lineth_LocatorPoints& pts, int32_t gw, int32_t gh, int32_t region[4]);
bool Lineth_MouthRegion(const Lineth_LocatorPoints& pts, int32_t gw, int32_t gh, int32_t side,
                        int32_t region[4]);
// Crops the region from G and resizes it to the given width; false when the storage cannot hold it.
bool Lineth_SearchImage(MemMgr* mgr, const ImageHeader* g, const int32_t region[4], int32_t width,
                        FlatStorage* st, SearchImage* out);

// Keeps the two candidates with the most neighbours, in list order among equals.
void Lineth_KeepBestTwo(const ScanCandidate& c, CandidateBox boxes[2], int32_t counts[2], int32_t* count);
// Count of kept candidates (at most 2), negated when they come from the scan's fall-back.
int32_t Lineth_RunFeatureCascade(MemMgr* mgr, const ImageHeader* image, FeatureCascade* cascade,
                                 CandidateBox boxes[2], int32_t mode, int32_t kept[2]);

// Nose count; *rc = LINETH_LOCATOR_NO_MEMORY when the search image cannot be had.
int32_t Lineth_FindNose(MemMgr* mgr, FeatureCascade* nose, const ImageHeader* g, Lineth_LocatorPoints* pts,
                        int32_t* rc);
// The mouth search's guard: its best candidate is taken only when its centre lies at least `below`
// outer-eye widths below the nose point and at most `aside` of them from the eyes' mid-line (across
// the line through the outer eye corners); else the search counts as finding no mouth. 0 leaves
// that side unchecked; both 0 (the default) take every candidate. One setting for the process.
void Lineth_SetMouthGuard(float below, float aside);
int32_t Lineth_FindMouth(MemMgr* mgr, FeatureCascade* mouth, const ImageHeader* g, Lineth_LocatorPoints* pts,
                         int32_t side, MouthBox* box, int32_t* rc);
// 0, LINETH_LOCATOR_NO_MEMORY or LINETH_STOPPED.
int32_t Lineth_FindNoseAndMouth(MemMgr* mgr, const LocatorModels& models, const ImageHeader* g,
                                Lineth_LocatorPoints* pts, int32_t side, Lineth_ProgressFn progress,
                                void* user, int32_t base);
