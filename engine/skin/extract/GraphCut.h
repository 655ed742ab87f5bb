// Skin against background by a minimum cut on a graph of pixels: the full cut over every pixel of a
// face crop with a soft colour histogram of the sure skin and a distance to its mean colour, and the
// band cut over the undecided pixels of a trimap with the histograms of a colour model. Neighbour
// weights fall with the colour difference to the right and lower neighbours.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/skin/extract/InitialRegion.h"
#include "engine/skin/extract/MaxFlow.h"
#include "engine/skin/extract/Toolkit.h"

enum : uint8_t { DERMISK_TRIMAP_BACKGROUND = 0, DERMISK_TRIMAP_UNDECIDED = 128, DERMISK_TRIMAP_SKIN = 255 };

struct Dermisk_SoftHistogram {
  int32_t bins[3];
  int32_t peak;    // largest bin value
  int32_t* value;  // bins0 x bins1 x bins2, indexed (b0 x bins1 + b1) x bins2 + b2
};

// Writes 255 (source side) or 0 for every pixel. 0, -4, -1, -9 (graph too large).
int32_t Dermisk_FullGraphCut(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_Plane* trimap,
                             const int32_t* box, Dermisk_Plane* out);
// Trimap 255 stays 255, 128 is decided by the cut, the rest becomes 0. The model needs both histograms.
int32_t Dermisk_BandGraphCut(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_Plane* trimap,
                             const Dermisk_ColourModel* model, Dermisk_Plane* out);

int32_t Dermisk_BuildFullGraph(MemMgr* mgr, const Dermisk_Image* image, Dermisk_Graph* graph,
                               const Dermisk_Plane* weights, const Dermisk_Plane* trimap, Dermisk_Plane* ids);
int32_t Dermisk_BuildBandGraph(const Dermisk_Image* image, const Dermisk_Plane* weights,
                               const Dermisk_Plane* trimap, const Dermisk_ColourModel* model,
                               Dermisk_Plane* ids, Dermisk_Graph* graph);

// Weight plane: four i32 per pixel; element 1 the weight to the lower neighbour, 3 to the right one.
void Dermisk_EdgeWeights3(const Dermisk_Image* image, Dermisk_Plane* weights);
void Dermisk_EdgeWeightsYuyv(const Dermisk_Image* image, Dermisk_Plane* weights);
void Dermisk_BandEdgeWeights3(const Dermisk_Image* image, const Dermisk_Plane* trimap, int32_t value,
                              Dermisk_Plane* weights);
void Dermisk_BandEdgeWeightsYuyv(const Dermisk_Image* image, const Dermisk_Plane* trimap, int32_t value,
                                 Dermisk_Plane* weights);

void Dermisk_FullTerminalWeights3(const Dermisk_Image* image, const Dermisk_Plane* trimap,
                                  const Dermisk_Plane* ids, const Dermisk_SoftHistogram* skin,
                                  const Dermisk_SkinStats* stats, Dermisk_Graph* graph);
void Dermisk_FullTerminalWeightsYuyv(const Dermisk_Image* image, const Dermisk_Plane* trimap,
                                     const Dermisk_Plane* ids, const Dermisk_SoftHistogram* skin,
                                     const Dermisk_SkinStats* stats, Dermisk_Graph* graph);
void Dermisk_BandTerminalWeights3(const Dermisk_Image* image, const Dermisk_Plane* ids,
                                  const Dermisk_Plane* trimap, const Dermisk_ColourModel* model,
                                  Dermisk_Graph* graph);
void Dermisk_BandTerminalWeightsYuyv(const Dermisk_Image* image, const Dermisk_Plane* ids,
                                     const Dermisk_Plane* trimap, const Dermisk_ColourModel* model,
                                     Dermisk_Graph* graph);

int32_t Dermisk_SoftHistAlloc(MemMgr* mgr, Dermisk_SoftHistogram* h, int32_t b0, int32_t b1, int32_t b2);
void Dermisk_SoftHistFree(MemMgr* mgr, Dermisk_SoftHistogram* h);
// Spreads weight w of the packed colour (c0 << 16 | c1 << 8 | c2) over the eight nearest bin centres.
// Returns the largest bin value touched (0 when nothing was added).
int32_t Dermisk_SoftHistAdd(uint32_t colour, Dermisk_SoftHistogram* h, int32_t weight, const int32_t* bins);
int32_t Dermisk_SoftHistograms3(const Dermisk_Image* image, const Dermisk_Plane* mask, int32_t skinKey,
                                int32_t backgroundKey, Dermisk_SoftHistogram* skin,
                                Dermisk_SoftHistogram* background);
int32_t Dermisk_SoftHistogramsYuyv(const Dermisk_Image* image, const Dermisk_Plane* mask, int32_t skinKey,
                                   int32_t backgroundKey, Dermisk_SoftHistogram* skin,
                                   Dermisk_SoftHistogram* background);

int32_t Dermisk_BandCutToMask(const Dermisk_Graph* graph, const Dermisk_Plane* trimap,
                              const Dermisk_Plane* ids, Dermisk_Plane* out);
