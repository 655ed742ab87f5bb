// Records and small routines of the skin extraction: images, masks, face lists and face regions,
// one-channel element planes, integer roots and a table logarithm, box means, the colour histograms
// of a face and the 16 key points of a 95-point outline. Dermisk_Sqrt lives with the blemish removal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/skin/extract/MaxFlow.h"

enum : int32_t {
  DERMISK_ERR_NO_DATA = -3,  // a plane without data
  DERMISK_ERR_FORMAT = -5,   // an image format the library does not handle
};

enum : int32_t {
  DERMISK_FMT_BGR24 = 16,  // B G R, 3 bytes per pixel
  DERMISK_FMT_YUV24 = 32,  // packed Y U V, 3 bytes per pixel
  DERMISK_FMT_YUYV = 33,   // pixel pairs Y0 U Y1 V
  DERMISK_FMT_NV21 = 48,   // Y plane; V U pairs per 2x2 block
  DERMISK_FMT_NV12 = 49,   // Y plane; U V pairs per 2x2 block
};

struct Dermisk_Image {
  int32_t format;
  int32_t width;
  int32_t height;
  int32_t reserved;
  uint8_t* plane[4];
  int32_t pitch[4];  // bytes
};
static_assert(sizeof(Dermisk_Image) == 64 && offsetof(Dermisk_Image, plane) == 16 &&
              offsetof(Dermisk_Image, pitch) == 48);

struct Dermisk_Mask {
  uint8_t* pixels;  // 0 no skin .. 255
  int32_t pitch;    // width rounded up to a multiple of 4
  int32_t width;
  int32_t height;
};
static_assert(offsetof(Dermisk_Mask, pitch) == 8 && offsetof(Dermisk_Mask, height) == 16);

struct Dermisk_Outline {
  int32_t* points;  // x, y pairs
  int32_t count;    // 0, 4, 16 or 95
};

struct Dermisk_FaceList {
  int32_t* rects;             // left, top, right, bottom per face, image pixels
  int32_t* rolls;             // degrees per face, or null
  Dermisk_Outline* outlines;  // one per face, or null
  int32_t count;
};
static_assert(offsetof(Dermisk_FaceList, outlines) == 16 && offsetof(Dermisk_FaceList, count) == 24);

enum : int32_t { DERMISK_OUTLINE_NONE = 0, DERMISK_OUTLINE_16 = 1, DERMISK_OUTLINE_95 = 2 };

struct Dermisk_FaceRegion {
  int32_t left, top, right, bottom;  // crop coordinates
  int32_t roll;                      // degrees, 0-359
  int32_t pointCount;                // 0, 16 or 95
  int32_t* points;                   // x, y pairs in crop coordinates
};
static_assert(sizeof(Dermisk_FaceRegion) == 32 && offsetof(Dermisk_FaceRegion, points) == 24);

// Outline kind of a point count: 1 for 16 points, 2 for 95, else 0.
inline int32_t Dermisk_OutlineKind(int32_t pointCount) {
  return pointCount == 16 ? DERMISK_OUTLINE_16
                          : (pointCount == 95 ? DERMISK_OUTLINE_95 : DERMISK_OUTLINE_NONE);
}

struct Dermisk_Plane {
  int32_t width;
  int32_t height;
  int32_t pitch;  // bytes, a multiple of 4
  int32_t size;   // pitch x height
  int32_t channels;
  int32_t bits;  // per element: 8, 32 or 128
  uint8_t* data;
  uint8_t** rows;  // row i = data + i x pitch
};
static_assert(sizeof(Dermisk_Plane) == 40 && offsetof(Dermisk_Plane, data) == 24);

struct Dermisk_ColourModel {
  int32_t bins;  // per channel: 16 or 32
  int32_t skinCount;
  int32_t backgroundCount;
  int32_t* skin;        // bins^3
  int32_t* background;  // bins^3
};
static_assert(offsetof(Dermisk_ColourModel, skin) == 16 && sizeof(Dermisk_ColourModel) == 32);

Dermisk_Plane* Dermisk_CreatePlane(MemMgr* mgr, int32_t width, int32_t height, int32_t bits,
                                   int32_t channels);
void Dermisk_FreePlane(MemMgr* mgr, Dermisk_Plane** plane);
void Dermisk_Int32ToBytePlane(const Dermisk_Plane* source, Dermisk_Plane* destination);
void Dermisk_ByteToInt32Plane(const Dermisk_Plane* source, Dermisk_Plane* destination);

int32_t Dermisk_AllocImage(MemMgr* mgr, Dermisk_Image* image, int32_t format, int32_t width, int32_t height);
void Dermisk_FreeImage(MemMgr* mgr, Dermisk_Image* image);
int32_t Dermisk_AllocMask(MemMgr* mgr, Dermisk_Mask* mask, int32_t width, int32_t height);
void Dermisk_FreeMask(MemMgr* mgr, Dermisk_Mask* mask);
int32_t Dermisk_ThresholdMask(Dermisk_Mask* mask, int32_t threshold);

int32_t Dermisk_ISqrt(uint32_t v);
float Dermisk_LogInt(int32_t a);

int32_t Dermisk_BoxMean(MemMgr* mgr, Dermisk_Plane* plane, int32_t radius);
int32_t Dermisk_MeanThreshold(MemMgr* mgr, Dermisk_Plane* plane, int32_t radius, int32_t repetitions,
                              int32_t low, int32_t high);

// Fills the model's counts and two new histograms (the caller frees them with MemFree). 0, -4 for a
// null argument, bins other than 16 and 32 or a plane smaller than the image, -1 without memory.
int32_t Dermisk_ColourHistograms(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_Plane* plane,
                                 int32_t skinKey, int32_t backgroundKey, Dermisk_ColourModel* model);
int32_t Dermisk_ColourHistograms24(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_Plane* plane,
                                   int32_t skinKey, int32_t backgroundKey, Dermisk_ColourModel* model);
int32_t Dermisk_ColourHistogramsYuyv(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_Plane* plane,
                                     int32_t skinKey, int32_t backgroundKey, Dermisk_ColourModel* model);

int32_t Dermisk_OutlineTo16Points(const int32_t* outline95, int32_t* out16, int32_t width, int32_t height);
