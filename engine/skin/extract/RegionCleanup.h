// Cleanup of a face crop's skin mask after the graph cut: thin runs removed, the main skin region
// kept with the regions that belong with it (a neck below it, inner patches, small pieces inside the
// outline's box), isolated border pixels cleared, and holes that keep off the crop border closed.
// Both rest on an 8-connected component labelling of a 32-bit plane.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/skin/extract/Toolkit.h"

struct Dermisk_Component {
  int32_t label;
  int32_t minX, minY, maxX, maxY;
  int32_t count;
  int32_t centroidX, centroidY;
};
static_assert(sizeof(Dermisk_Component) == 32);

enum : int32_t { DERMISK_FILTER_ONE_SHOT = 1, DERMISK_FILTER_TRACKED = 2 };

// Provisional labels the first pass may open for a w x h plane: no raster order of an 8-connected
// scan opens more than one per 2 x 2 block, so the labelling never runs out of them.
int32_t Dermisk_LabelLimit(int32_t width, int32_t height);

// Labels the pixels that differ from background (first row and column count as background). Returns
// the number of components with their records in *out (freed by the caller with MemFree; null when
// there are none); -4 for a missing plane or pointer; -1 without memory.
int32_t Dermisk_LabelComponents(MemMgr* mgr, Dermisk_Plane* plane, int32_t background, Dermisk_Plane* labels,
                                Dermisk_Component** out);
// Every background component (pixels other than 255 - a) that keeps two pixels off the border becomes
// 255 - a. 0, -4, -1.
int32_t Dermisk_FillHoles(MemMgr* mgr, Dermisk_Plane* mask, int32_t a);
int32_t Dermisk_FilterRegions(MemMgr* mgr, Dermisk_Plane* mask, int32_t mode, int32_t outlineKind,
                              const Dermisk_FaceRegion* face);
// rect is the face rectangle (x0, y0, x1, y1). 0, or -3.
int32_t Dermisk_PruneThinRuns(const Dermisk_Plane* mask, const int32_t* rect, int32_t outlineKind,
                              const int32_t* points, Dermisk_Plane* out);
// box is (left, top, right). 0, or -3.
int32_t Dermisk_ClearThinRuns(Dermisk_Plane* mask, const int32_t* box, int32_t minRun);
int32_t Dermisk_FindMainRegion(const Dermisk_Component* components, int32_t count,
                               const Dermisk_Plane* labels, const int32_t* rect);
void Dermisk_SelectKeptRegions(int32_t* remove, int32_t count, int32_t main,
                               const Dermisk_Component* components, const Dermisk_FaceRegion* face,
                               int32_t mode, int32_t width, int32_t height);
void Dermisk_ToUprightFrame(int32_t roll, int32_t width, int32_t height, int32_t* box, int32_t* point);
