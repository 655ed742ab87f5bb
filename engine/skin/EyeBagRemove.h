// Eye-bag removal: a fixed 120 x 95 pouch template is fitted below each eye from its corner points; the
// rectangle around it is split into Laplacian pyramids, the coarsest level is lifted and evened inside
// the pouch, the darker and brighter detail of the middle band levels is damped, and the rectangle is
// rebuilt.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

enum : int32_t {
  KDP_TEMPLATE_W = 120,
  KDP_TEMPLATE_H = 95,
};

int32_t KDP_DePouch(KFS_SkinContext* context, const KFS_Image* source, KFS_Image* destination, void* unused,
                    int32_t unusedCount);

// The pouch template (values 0 and 255, pitch 120).
const uint8_t* KDP_PouchTemplate();
// Tone curve entry 255 (x / 255)^gamma rounded half up, for the curve index 0 (0.92), 1 (0.88), 2 (0.80).
uint8_t KDP_LiftCurve(int32_t curve, int32_t x);
// Image rectangle of one eye's pouch quad (Q0 extended corner a, Q1 upper centre, Q2 extended corner b,
// Q3 lower centre), aligned to 16 on the left and top.
KFS_Rect KDP_PouchRect(const KVX_Point* quad, int32_t width, int32_t height, int32_t margin);
