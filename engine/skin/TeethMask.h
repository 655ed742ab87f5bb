// Teeth mask detection: a green-to-red ratio plane of the face, the mouth opening enclosed by the grown
// lips and skin, teeth candidates by local contrast and a three-cluster split, and the clean-up of the
// candidate pieces into a soft 8-bit mask at the skin mask's scale.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

// Roll codes of the engine (1 upright, 2 turned by 90 degrees, ...).
enum : int32_t { KTW_ROLL_0 = 1, KTW_ROLL_90 = 2, KTW_ROLL_270 = 3, KTW_ROLL_180 = 4 };

// Fills the teeth mask T (w x h of the working image). 0; -1 mouth opening under two rows; -201.
int32_t KTW_DetectTeeth(MemMgr* mgr, const KFS_Image* work, const KFS_SkinMask* skin, int32_t roll,
                        const KVX_Point* points, int32_t count, KFS_SkinMask* teeth);

void KTW_GreenRedRatio(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                       int32_t destinationPitch, int32_t width, int32_t height);
int32_t KTW_FindMouthOpening(MemMgr* mgr, const KFS_SkinMask* ratio, const KFS_SkinMask* skin, int32_t roll,
                             const KVX_Point* points, int32_t count, KFS_SkinMask* mouth);
// Similarity fills of the ratio plane from the skin border inside the work plane's rectangle; every visit
// mark a fill sets is cleared again before the next fill. 0 or -201.
int32_t KTW_GrowLipSkin(MemMgr* mgr, const KFS_SkinMask* ratio, const KFS_SkinMask* skin, KFS_SkinMask* work);
void KTW_FillEnclosed(KFS_SkinMask* plane);
int32_t KTW_LocalContrast(MemMgr* mgr, const KFS_SkinMask* source, KFS_SkinMask* destination, int32_t c);
// k-means over n samples of three i32 features (x, y, v^2); labels out, counts of the last centres out.
int32_t KTW_KMeans(MemMgr* mgr, const int32_t* features, int32_t n, int32_t k, uint8_t* labels,
                   int32_t rounds, int32_t threshold, int32_t* counts);
int32_t KTW_FilterComponentSize(MemMgr* mgr, KFS_SkinMask* teeth, int32_t area, KFS_SkinMask* labels);

// Per-pixel threshold of a plane by mode (0: 255 above level else 0; 1: 255 at or below; 2: keep above
// else 0; 3: 0 above else keep; 4: 255 above else keep; 5: keep above else 255).
int32_t KFS_Threshold(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                      int32_t destinationPitch, int32_t width, int32_t height, int32_t level, int32_t mode);
