// What the softening leaves as it was: the eyes, brows and mouth of each outlined face, dark lines
// around the eyes it would lift (glasses frames), and the skin's finest texture down to the share its
// level keeps, so that a large or grey photo keeps its grain as a small one does.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

enum : int32_t { KSS_MAX_FEATURES = 5, KSS_KEEP_FACES = 32 };

// An ellipse with its centre, the unit vector along it, its half axes and the size (a multiple of
// them) where its weight has faded to nothing.
struct KSS_Feature {
  double cx, cy, ux, uy, a, b, fade;
};

// Per mille of the finest texture (a pixel against its 3 x 3 neighbourhood) a softening level keeps.
int32_t KSS_FineKeep(int32_t level);
// The eyes, brows and mouth of a 95-point outline (the ones placed): how many were written.
int32_t KSS_FaceFeatures(const KVX_Point* points, int32_t count, KSS_Feature* out);
// The image rectangle the skin mask covers, a mask pixel larger all round: 0 when there is none.
int32_t KSS_KeepRegion(const KFS_SkinContext* context, int32_t width, int32_t height, KFS_Rect* region);
// The pixels of the region (KFS_ImageGetPixel's form), row by row, from the memory manager. 0 or -201.
int32_t KSS_SnapshotRegion(MemMgr* mgr, const KFS_Image* image, const KFS_Rect& region, int32_t** pixels);
// Puts back into the softened image what it must keep, from the pixels of the region before.
void KSS_KeepAfterSoften(const KFS_SkinContext* context, const KFS_Image* image, const KFS_Rect& region,
                         const int32_t* before, int32_t level);
