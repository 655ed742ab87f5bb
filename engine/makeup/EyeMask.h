// Eye masks and brow curves of a face: one soft mask per eye from the eye-mask template laid onto the
// eye's four points (cached in the context), and the brow curves fitted through three points.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupEngine.h"

// Builds both masks if missing and copies the records out. 0, -2, -1203 or a builder's error.
int32_t KFM_GetEyeMask(KFM_Engine* e, KVX_Mask* first, KVX_Mask* second);
// Refits each asked-for brow. 0, -2, -1203.
int32_t KFM_GetBrowCurve(KFM_Engine* e, KFM_PointList* first, KFM_PointList* second);
// Output empty on entry. 0, -1504 (no template), -1202, -1502, -201.
int32_t KFM_BuildEyeMask(MemMgr* mgr, const KVX_Point* eye, KVX_Mask* out, const KFM_ModelSlot* templ);
int32_t KFM_BuildMirroredEyeMask(MemMgr* mgr, const KVX_Point* eye, KVX_Mask* out,
                                 const KFM_ModelSlot* templ);
// Three points, whole pixels; -1202 for another count.
int32_t KFM_FitBrowCurve(MemMgr* mgr, const KVX_Point* points, int32_t count, KFM_PointList* out);
// Copies the template's first four points when the slot holds a template. Always 0.
int32_t KFM_GetEyeTemplatePoints(KVX_Point* out, const KFM_ModelSlot* templ);
// Colours a template of n grey planes (one colour each) into a three-byte image. 0 or -101.
int32_t KFM_BuildMultiColorLayer(const KFM_Image* templ, const uint32_t* colours, KFM_Image* out);
