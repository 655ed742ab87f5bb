// First estimate of the face skin in a face crop: a face-shaped region drawn from the outline (16 or
// 95 points) or from the face rectangle and roll, pruned of pixels far from its mean colour and grown
// by pixels of similar colour in a band on the crown side and one on the chin side.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/skin/extract/Toolkit.h"

struct Dermisk_SkinStats {
  int32_t mean[3];
  int32_t variance[3];
};

struct Dermisk_Point {
  int32_t x, y;
};

// Means of the statistics and limits on the squared distance per channel.
struct Dermisk_ColourLimits {
  int32_t mean[3];
  int32_t limit[3];
};

// 255 on the guessed skin, 0 elsewhere, into a byte plane of the image size. 0, -4, -1.
int32_t Dermisk_InitialRegion(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_FaceRegion* face,
                              Dermisk_Plane* mask);
int32_t Dermisk_RectKeyPoints(const Dermisk_FaceRegion* face, Dermisk_Point* a, Dermisk_Point* b,
                              Dermisk_Point* c, int32_t* orientation);
int32_t Dermisk_FillParabolaRegion(Dermisk_Plane* mask, int32_t orientation, Dermisk_Point a, Dermisk_Point b,
                                   Dermisk_Point c, int32_t* box);
int32_t Dermisk_FillOutlinePolygon(MemMgr* mgr, const Dermisk_FaceRegion* face, Dermisk_Plane* mask,
                                   int32_t* box);
void Dermisk_RefineByColourStats(const Dermisk_Image* image, const Dermisk_FaceRegion* face,
                                 const int32_t* box, Dermisk_Plane* mask);

int32_t Dermisk_ComputeSkinStats(const Dermisk_Image* image, const Dermisk_Plane* mask,
                                 Dermisk_SkinStats* out);
int32_t Dermisk_SkinStats3(const Dermisk_Image* image, const Dermisk_Plane* mask, Dermisk_SkinStats* out);
int32_t Dermisk_SkinStatsYuyv(const Dermisk_Image* image, const Dermisk_Plane* mask, Dermisk_SkinStats* out);

void Dermisk_PruneByColour3(const Dermisk_Image* image, const int32_t* box, const Dermisk_ColourLimits& t,
                            Dermisk_Plane* mask);
void Dermisk_PruneByColourYuyv(const Dermisk_Image* image, const int32_t* box, const Dermisk_ColourLimits& t,
                               Dermisk_Plane* mask);
void Dermisk_GrowByColour3(const Dermisk_Image* image, const int32_t* box, const Dermisk_ColourLimits& t,
                           Dermisk_Plane* mask);
void Dermisk_GrowByColourYuyv(const Dermisk_Image* image, const int32_t* box, const Dermisk_ColourLimits& t,
                              Dermisk_Plane* mask);
