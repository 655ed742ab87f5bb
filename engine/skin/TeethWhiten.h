// Teeth whitening: per face, the teeth mask from a reduced copy of the face, then a luma lift and a
// chroma shift away from yellow under the bilinearly sampled mask, in every pixel layout.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

int32_t KTW_SetLevel(KFS_SkinContext* context, int32_t level);
int32_t KTW_Teeth_Whitening(KFS_SkinContext* context, const KFS_Image* source, KFS_Image* destination);

// Mouth points of every face (four per face: corner, top middle, other corner, bottom middle; two for
// 4-point outlines). 0, -1301, -1302.
int32_t KTW_CollectMouthPoints(KVX_Point* points, int32_t* count, const KVX_OutlineRef* outlines,
                               int32_t faces);
// Angle of the mouth line in degrees, and the engine roll code of an angle.
int32_t KTW_MouthAngle(const KVX_Point* points, int32_t count);
int32_t KTW_RollCode(int32_t degrees);
// x rounded up to the pixel group of the layout (0 for negative x).
int32_t KFS_AlignColumn(uint32_t layout, int32_t x);
float KFS_AtanTable(float x);
float KFS_AcosTable(float x);
int32_t KFS_CosIndexSearch(int32_t value);

// Whitens the face image (already offset to the face) under the teeth mask.
int32_t KTW_WhitenDispatch(const KFS_Image* face, const KFS_SkinMask* teeth, int32_t level);
