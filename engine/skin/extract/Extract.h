// The skin extraction's frame: its context, the one-shot and the tracked extraction of the skin of
// every face of an image into an 8-bit mask, the per-face procedure of the tracked path and the face
// list that both work on.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/skin/extract/Toolkit.h"
#include "engine/skin/extract/Tracking.h"

enum : int32_t {
  DERMISK_ERR_FACE_SIZE = -6,  // a face whose size is 0 or less
  DERMISK_ERR_NO_FACES = -7,
  DERMISK_ERR_TOO_MANY = -10,   // more than 20 faces on the tracked path
  DERMISK_ERR_MASK_SIZE = -11,  // caller mask of the wrong size or pitch
};

enum : int32_t {
  DERMISK_WORK_AREA = 20000,        // work pixels of a face crop at most
  DERMISK_TOLERANCE_ONE_SHOT = 15,  // degrees from a quarter turn that use the axis crops
  DERMISK_TOLERANCE_TRACKED = 20,
};

// The library's version record {1, 0, 0, 29}.
const KVX_Version* Dermisk_GetVersion();

int32_t Dermisk_Create(MemMgr* mgr, Dermisk_Context** out);
void Dermisk_Release(Dermisk_Context* ctx);
// A mask record without pixels gets pixels owned by the context (freed by the next call that
// allocates, or by Dermisk_Release).
int32_t Dermisk_Extract(Dermisk_Context* ctx, const Dermisk_Image* image, const Dermisk_FaceList* faces,
                        Dermisk_Mask* mask);
int32_t Dermisk_ExtractTracked(Dermisk_Context* ctx, const Dermisk_Image* image,
                               const Dermisk_FaceList* faces, Dermisk_Mask* mask);
// The tracked path's work on one face (in image coordinates).
int32_t _DealOneFace(Dermisk_Context* ctx, const Dermisk_FaceRegion* face, int32_t index,
                     const Dermisk_Image* image, Dermisk_Mask* mask);

int32_t Dermisk_CopyFaceList(MemMgr* mgr, const Dermisk_FaceList* source, Dermisk_FaceList* copy);
// Clamps rectangles and points to the image, widens each rectangle to its points and gives faces with
// 16 or 95 points the roll of their eye line.
void Dermisk_PrepareFaceList(Dermisk_FaceList* list, int32_t width, int32_t height);
void Dermisk_FreeFaceList(MemMgr* mgr, Dermisk_FaceList* list);

// Size of the mask the library makes for an image and its faces.
void Dermisk_OutputMaskSize(const Dermisk_Image* image, const Dermisk_FaceList* faces, int32_t* width,
                            int32_t* height);
// 0, or -11 for a caller mask that does not fit the image.
int32_t Dermisk_CheckMask(const Dermisk_Image* image, const Dermisk_Mask* mask);
// Face size from the rectangle: its width, or its height for faces turned by about a quarter.
int32_t Dermisk_RectFaceSize(const int32_t* rect, int32_t roll);
