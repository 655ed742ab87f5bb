// Outline points the photo does not show: lips and brows covered by a hand, hair or a beard. The
// outline fit places every point where the face's shape puts it, also under whatever covers it; the
// makeup that paints those features leaves the covered parts out.
//
// The check reads the photo (luma, and V against the skin of the cheeks) around the 95-point outline.
// Lips: five columns across the mouth, each from an upper to a lower lip point and a little beyond;
// lips show their edges and the mouth line as a wide range of luma down the column, a hand over them
// a flat one (against the second widest column), and hair or a beard makes both lip bodies of the
// column darker than the skin without their red; hair counts only when the upper lip's body is
// hair-dark in the middle column too (a moustache or a beard over the mouth; the shade in a smiling
// mouth's corner or a beard beside lips it leaves bare has bare lip there). Brows: four columns
// across each brow, from above it to below it; flat (against the widest brow column) is a hand, no
// row as bright as skin from above the brow down to its lower edge is hair. A single covered column
// never counts (a glint, a gap in a brow): only two neighbouring ones mark their points, and a single
// seen column between covered ones is covered too; flatness counts only when the reference column
// shows the feature.
// Points of a face too small to tell or of a photo without pixel access stay seen. The teacher the
// outline is trained on marks nothing covered, so this check has nothing trained.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/makeup/MakeupEngine.h"
#include "engine/makeup/MakeupImage.h"
#include "engine/makeup/MaskPrim.h"

enum : int32_t {
  KFM_FIRST_BROW_POINT = 19,
  KFM_LAST_BROW_POINT = 38,
  KFM_FIRST_LIP_POINT = 75,
  KFM_LAST_LIP_POINT = 94,
};

// seen[i] = 1 for every point the photo shows, 0 for lip and brow points it finds covered (the
// other points are always 1).
void KFM_FindHiddenPoints(const KFM_Image* image, const KVX_Point* outline, uint8_t seen[KVX_OUTLINE_POINTS]);

// Clears the mask's pixels whose nearest point among points[first..last] is not seen. With `feather`
// above 0 the pixels nearest a seen point fade out over that many pixels towards where the covered
// part begins (the bisector of the nearest seen and the nearest covered point). Returns the number
// of pixels cleared.
int64_t KFM_ClearHiddenCells(KVX_Mask* mask, const KVX_Point* outline, const uint8_t* seen, int32_t first,
                             int32_t last, double feather = 0);
// Whether any point of first..last is not seen.
bool KFM_AnyHidden(const uint8_t* seen, int32_t first, int32_t last);

// The lip mask as the lip effects lay it: `lip` itself, or, when the photo shows some of the outline's
// lip points covered, a copy in *copy (free it with KFM_MaskFree) without the pixels nearest them,
// fading out over a tenth of the mouth's width before them.
// *use receives the mask to lay. 0, or -201 when the copy cannot be had.
int32_t KFM_ShownLipMask(KFM_Engine* e, const KVX_Mask* lip, KVX_Mask* copy, const KVX_Mask** use);
