// Eye line and eye lash: a grey lid template (255 background, darker = stronger) laid onto three of
// each eye's points by an affine map, mirrored for the second eye, and multiplied in as the colour.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupEngine.h"

// The engine's line and lashes skip the eyes marked without an iris (KFM_SetIrisMissing) and, with
// a full outline, stay inside the face (KFM_ClipMaskToFace).
// Upper line, then the lower one when switched on. 0, -2, -1203, -1506, -1202, -1502, -201.
int32_t KFM_EyeLine(KFM_Engine* e, const KVX_Image* image);
int32_t KFM_DrawUpperEyeLine(MemMgr* mgr, KFM_Image* image, const KVX_Point* eyeA, const KVX_Point* eyeB,
                             const KFM_ModelSlot* templ, uint32_t colour, int32_t level);
int32_t KFM_DrawLowerEyeLine(MemMgr* mgr, KFM_Image* image, const KVX_Point* eyeA, const KVX_Point* eyeB,
                             const KFM_ModelSlot* templ, uint32_t colour, int32_t level);

int32_t KFM_EyeLash(KFM_Engine* e, const KVX_Image* image);
// True for an eye (corner, upper lid middle, corner, lower lid middle) whose lids lie closer than
// 0.12 of its width: closed or looking down. The line and the lashes leave such an eye alone.
bool KFM_EyeClosed(const KVX_Point* eye);
int32_t KFM_DrawUpperEyeLash(MemMgr* mgr, KFM_Image* image, const KVX_Point* eyeA, const KVX_Point* eyeB,
                             const KFM_ModelSlot* templ, uint32_t colour, int32_t level);
int32_t KFM_DrawLowerEyeLash(MemMgr* mgr, KFM_Image* image, const KVX_Point* eyeA, const KVX_Point* eyeB,
                             const KFM_ModelSlot* templ, uint32_t colour, int32_t level);
// Warps the dark lashes (fill 255), inverts them, clips them to the face of a 95-point outline when
// one is given, and multiplies the colour through. 0, -201, -1202.
int32_t KFM_BlendLashLayer(MemMgr* mgr, KFM_Image* image, const KVX_Mask* templ,
                           const KVX_Point* templAnchors, const KVX_Point* eyePoints, uint32_t colour,
                           int32_t level, const KVX_Point* face = nullptr);

// The face as a polygon of KFM_FACE_POLYGON points from a 95-point outline: the face edge, closed
// above the temples by the edge's ends lifted by the chin-to-eyes distance.
enum : int32_t { KFM_FACE_POLYGON = 21 };
void KFM_FacePolygon(KVX_Point* out, const KVX_Point* outline);
// Whether pixel (x, y)'s centre lies inside such a polygon.
bool KFM_PointInFace(const KVX_Point* polygon, int32_t x, int32_t y);
// Clears the mask's pixels whose centres lie outside that polygon.
void KFM_ClipMaskToFace(KVX_Mask* mask, const KVX_Point* outline);
// Whether both eyes' middles lie inside that polygon: an outline without a face edge holds none.
bool KFM_EyesInsideFace(const KVX_Point* outline);

// Mirrors a template box in place for the second eye: rows of the box reversed, the box and the
// anchors (count n) relabelled for a template of width w.
void KFM_MirrorTemplateBox(KVX_Mask* box, KVX_Point* anchors, int32_t n, int32_t w);
