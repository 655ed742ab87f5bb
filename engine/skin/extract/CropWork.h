// Face crop and work image of the skin extraction: the crop around a face chosen by its roll, the work
// scale, the crop cut out and scaled down (two-plane inputs turned into Y0 U Y1 V), rectangles mapped
// between frames, the paste of a face's work-size mask into the output mask, and the table
// trigonometry in quarter-degree steps that the geometry uses.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/skin/extract/Toolkit.h"

// Table trigonometry; angles in radians.
float Dermisk_Sin(float t);
float Dermisk_Cos(float t);
float Dermisk_Acos(float t);
float Dermisk_Atan(float t);
// Index 0..359 of the cosine entry nearest v.
int32_t Dermisk_CosTableSearch(int32_t v);
// The sine and cosine entries of k / 4 degrees, k = 0..360.
int32_t Dermisk_SinEntry(int32_t k);
int32_t Dermisk_CosEntry(int32_t k);

// Rectangles are left, top, right, bottom.
int32_t Dermisk_CropRect(const int32_t* face, int32_t roll, int32_t width, int32_t height, int32_t tolerance,
                         int32_t* crop);
int32_t Dermisk_CropRectAxis(const int32_t* face, int32_t roll, int32_t width, int32_t height, int32_t* crop);
int32_t Dermisk_RotatedSize(int32_t w, int32_t h, int32_t roll, int32_t* outWidth, int32_t* outHeight);
int32_t Dermisk_WorkScale(const int32_t* crop, int32_t faceSize, int32_t roll, int32_t area, float* scale);

// The crop of the input scaled down by s into out (allocated here; the caller frees it with
// Dermisk_FreeImage). Formats 16 and 33 keep their format, 48 and 49 become 33, 32 makes nothing (out
// stays empty). 0; -4 null; -3 scale 0 or less, a crop that scales to nothing, or a two-plane crop with
// no chroma to scale (inside one pixel pair and scaled up, or under 2 x 2 work pixels); -1 or -5 from
// the allocation.
int32_t Dermisk_MakeWorkImage(MemMgr* mgr, const Dermisk_Image* in, float scale, const int32_t* crop,
                              Dermisk_Image* out);
int32_t Dermisk_CropScale(MemMgr* mgr, const Dermisk_Image* in, float scale, const int32_t* crop,
                          Dermisk_Image* out);
// Bilinear resample of a whole B G R image into target's size.
void Dermisk_ScaleBgr24(const Dermisk_Image* source, Dermisk_Image* target);
void Dermisk_CropScaleYuyv(const Dermisk_Image* source, const int32_t* crop, Dermisk_Image* target);
int32_t Dermisk_CropScaleTwoPlane(MemMgr* mgr, const Dermisk_Image* source, float scale, const int32_t* crop,
                                  Dermisk_Image* target);
// Channel 0 the luma plane, 1 and 2 byte 0 and byte 1 of the chroma pairs (chroma coordinates). The
// rectangle must match the byte plane's size and lie inside the image plane; otherwise nothing moves.
void Dermisk_GetPlaneChannel(const Dermisk_Image* image, Dermisk_Plane* plane, const int32_t* rect,
                             int32_t channel);
void Dermisk_PutPlaneChannel(Dermisk_Image* image, const Dermisk_Plane* plane, const int32_t* rect,
                             int32_t channel);
// Nearest-neighbour resample. 0, or -3 (nothing written) for an empty target or unequal integer ratios.
int32_t Dermisk_ScaleBytePlane(const Dermisk_Plane* source, Dermisk_Plane* target);

// 0, -3 for differing sizes, -4 null. Pairs without a converter return 0 and convert nothing.
int32_t Dermisk_ConvertImage(const Dermisk_Image* source, Dermisk_Image* destination);
void Dermisk_Nv12ToYuyv(const Dermisk_Image* source, Dermisk_Image* destination);
void Dermisk_Nv21ToYuyv(const Dermisk_Image* source, Dermisk_Image* destination);

// (coordinate - origin) / scale, clamped to a w x h frame. 0, or -4 for null or scale <= 0.
int32_t Dermisk_MapRect(const int32_t* source, int32_t* out, int32_t width, int32_t height, int32_t originX,
                        int32_t originY, float scale);
void Dermisk_ClampRegion(Dermisk_FaceRegion* region, int32_t width, int32_t height);
// Max-combines the face plane into the mask over the crop (at mask scale). 0, or -4 for null.
int32_t Dermisk_PasteFaceMask(const Dermisk_Plane* face, const int32_t* crop, Dermisk_Mask* mask);
