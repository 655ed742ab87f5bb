// Blemish removal: per face, a reduced work region with a work mask of the skin minus the features,
// the blemish detector, and for each blemish the smoothest neighbouring box cloned over it seamlessly.
#pragma once

#include <cstdint>

#include "engine/skin/BlemishDetect.h"
#include "engine/skin/SkinTypes.h"

// Source and target of the same size and layout (the engine passes one image for both).
int32_t KDB_Deblemish(KFS_SkinContext* context, const KFS_Image* source, KFS_Image* target, const void* spots,
                      int32_t spotCount);

// Helpers with their own checks.
int32_t KDB_PickFeatures(const KVX_OutlineRef* outline, KDB_FaceFeatures* out);
int32_t KDB_FaceOrientation(const KDB_FaceFeatures& f);
KFS_Rect KDB_GrowFaceBox(const KFS_Rect& face, int32_t width, int32_t height, int32_t g);
uint32_t KDB_ToPatchwellFormat(uint32_t layout);
// Where a clone source of `length` pixels starting at `start` begins once kept inside a view of `size`
// pixels (a pixel clear of its far edge): an even column or row, so that a source cut from paired
// chroma (Y0 U Y1 V, 4:2:0) starts on a whole pair.
int32_t KDB_CloneSourceStart(int32_t start, int32_t length, int32_t size);
float Dermisk_Sqrt(float v);
// Fills the ellipse with axes P0 P1 and S1 S2 (clipped to the plane).
void KDB_FillEllipse(uint8_t* plane, int32_t pitch, int32_t width, int32_t height, KVX_Point p0, KVX_Point s1,
                     KVX_Point p1, KVX_Point s2, uint8_t value);
// Draws the feature zones of a face into the work mask with 0. 0 or -701.
int32_t KDB_MaskFeatures(uint8_t* mask, int32_t pitch, int32_t width, int32_t height,
                         const KDB_FaceFeatures& f);
