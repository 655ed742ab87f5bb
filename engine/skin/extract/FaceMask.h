// The two face mask builders of the skin extraction. The one-shot builder segments the whole crop by
// a full graph cut whose trimap comes from the colour-based initial region and a face prior (an
// ellipse through the outline with a disc over the neck); the tracked builder decides only the band
// around the initial region, or around the previous frame's mask, by a band cut with a colour model
// that can carry the histograms of earlier frames. Both clean the result the same way.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/skin/extract/InitialRegion.h"
#include "engine/skin/extract/Toolkit.h"

// 255 on skin, 0 elsewhere into out (the crop's size). 0, -4, -1 or a step's code.
int32_t Dermisk_FaceMask(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_FaceRegion* region,
                         Dermisk_Plane* out);
// prevMask and prevModel come together or not at all; prevMask is rewritten into a trimap. A model
// whose bins are not this image's is not blended (its bins would index another histogram shape).
// 0, -4, -3 (points counted but missing), -1 or a step's code.
int32_t Dermisk_TrackedFaceMask(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_FaceRegion* region,
                                Dermisk_Plane* prevMask, const Dermisk_ColourModel* prevModel,
                                Dermisk_Plane* out);
// Bins per channel of the colour models of a work image format: 16 for B G R, 32 for the YUV forms.
int32_t Dermisk_ModelBins(int32_t format);

void Dermisk_FacePrior(MemMgr* mgr, const Dermisk_FaceRegion* region, Dermisk_Plane* plane, uint8_t value);
// Side point A, chin point C and side point B of the prior ellipse from the 16-point form.
void Dermisk_PriorEllipsePoints(const int32_t* points16, int32_t width, int32_t height, Dermisk_Point* out3);
// The neck disc's centre; a form whose eye and mouth centres coincide gives the mouth centre.
Dermisk_Point Dermisk_NeckDiscCentre(const int32_t* points16);
int32_t Dermisk_FillDisc(Dermisk_Plane* plane, int32_t cx, int32_t cy, int32_t radius, uint8_t value);
// Ellipse through the side points p[0] and p[2] and the third point p[1].
int32_t Dermisk_FillEllipse(Dermisk_Plane* plane, const Dermisk_Point* p, uint8_t value);
// 128 in a band of about 4 pixels on both sides of the 255 region's boundary and 5 pixels deep along
// the border where it touches it. 0, -4, -3 (4 pixels or less wide or high), -1.
int32_t Dermisk_MakeTrimap(MemMgr* mgr, Dermisk_Plane* plane);
