// Installation of faces, outlines and key points, and the records the engine hands the skin and
// makeup libraries: shared by the face installation calls, the pipeline and the mask getters.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/makeup/MakeupImage.h"
#include "engine/skin/SkinTypes.h"

struct KVX_Handle;

// Flags of KVX_ResetFaceInImage.
enum : uint32_t {
  KVX_RESET_KIND_MASK = 0xF,       // outline kind, below
  KVX_RESET_LIPS_7_7 = 0x10,       // 95-point key points with 7 mouth and 7 inner-lip points
  KVX_RESET_LIPS_4_0 = 0x20,       // 4 mouth and no inner-lip points (wins over 0x10)
  KVX_RESET_ADAPTIVE_LIP = 0x80,   // passed to the makeup library
  KVX_RESET_SOFTEN_MODE = 0x300,   // skin-soften mode bits (the pipeline's)
  KVX_RESET_WHOLE_IMAGE = 0x1000,  // one skin context serves all faces
  KVX_RESET_SKIN_KEEP = 0x10000,   // passed to the skin library's set-up
  KVX_RESET_SKIN_EXTRACT = 0x100000,
};

// Outline kinds (flags bits 0-3; other values act as 95 points).
enum : int32_t {
  KVX_KIND_95 = 0,
  KVX_KIND_16 = 1,
  KVX_KIND_NONE = 2,
  KVX_KIND_4 = 3,
};

enum : int32_t {
  KVX_DETECT_FACE_SCALE = 36,  // the face scale of the detection inside a reset
  KVX_MAX_GROUP_POINTS = 7,
};

// The outline kind the flags name.
int32_t KVX_OutlineKind(uint32_t flags);
// The point count of an outline kind: 95, 16, 4, or 0 for no outline.
int32_t KVX_KindPoints(int32_t kind);
// Roll angle in degrees to the roll code 1-12; 0 for an angle the engine does not support.
int32_t KVX_RollDegreesToCode(int32_t degrees);

// The image records of the two libraries. Unknown formats give skin code 0 without planes and keep
// their code for the makeup library.
KFS_Image KVX_ToSkinImage(const KVX_Image* image);
KFM_Image KVX_ToMakeupImage(const KVX_Image* image);

// One buffer for the key points of a face of this outline kind and lip form (flags), the groups
// pointing into it in order; no outline allocates nothing. 0 or -201. The set must be empty.
int32_t KVX_AllocKeyPointSet(MemMgr* mgr, KVX_KeyPointSet* set, int32_t kind, uint32_t flags);
// Returns the set's buffer (owned by its first group) to the manager and zeroes the set.
void KVX_FreeKeyPointSet(MemMgr* mgr, KVX_KeyPointSet* set);

// Outline -> key points by the outline's count; writes only when the set has the groups of that
// form (false otherwise, the set unchanged).
bool KVX_OutlineToKeyPoints(const KVX_OutlinePoints* outline, KVX_KeyPointSet* set);
// Key points -> outline, the form decided by the group counts. -1203 (nothing written) for a set
// with a negative count, a count above 7 or a non-empty group without points; else 0.
int32_t KVX_KeyPointsToOutline(const KVX_KeyPointSet* set, KVX_OutlinePoints* outline);

// Gives the handle's image (skin record `image`) and faces to the skin contexts: in whole-image mode
// all faces to context 0, otherwise face `face` alone to its context. Errors are logged.
int32_t KVX_GiveFaceToSkin(KVX_Handle* h, const KFS_Image* image, int32_t face);

// Fills dst (width x height, zeroed first) with the 4-connected non-zero region of src that holds the
// seed; a seed outside the mask or on a zero pixel gives an empty region. 0, -2 (a side above 65535),
// -201.
int32_t KVX_CopyMaskRegion(MemMgr* mgr, const uint8_t* src, int32_t srcPitch, int32_t width, int32_t height,
                           int32_t seedX, int32_t seedY, uint8_t* dst, int32_t dstPitch);
