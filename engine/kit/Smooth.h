// Smoothing of ImageHeader / MatrixHeader images: window sums, box means and the separable Gaussian,
// all with replicated borders; source and destination may be the same image.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"

enum : int32_t {
  SMOOTH_SUM = 0,       // sum over the window, no division (float only)
  SMOOTH_BOX = 1,       // box mean (8-bit with rounding, float)
  SMOOTH_GAUSSIAN = 2,  // separable Gaussian (float only)
};

// p1 x p2 kernel (p2 = 1 for a single-row image) anchored at its centre. src and dst must have the
// same size and type; anything the routine does not handle leaves dst as it was.
void Smooth(MemMgr* mgr, const void* src, void* dst, int32_t type, int32_t p1, int32_t p2);
