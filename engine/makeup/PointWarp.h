// Point-driven image warps: moving least squares (affine, similarity, rigid) and the thin-plate
// spline. Both make a new image that covers the deformed area, with the image position of its
// top-left pixel, filled by mapping every pixel back into the source and sampling bilinearly.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupImage.h"

enum KFM_PointWarpType : int32_t {
  KFM_PWARP_MLS_AFFINE = 0,
  KFM_PWARP_MLS_SIMILARITY = 1,
  KFM_PWARP_MLS_RIGID = 2,
  KFM_PWARP_TPS = 3,
};

// Control points per warp: the thin-plate system of n + 3 rows must fit the inversion's 256.
constexpr int32_t KFM_MAX_WARP_POINTS = 253;

// Warps src (0x00600013, 0x00700013 or 0x10100011) so that srcPts land on dstPts, into dst (an empty
// record, created here; the caller frees it). A type outside 0..3 does nothing (0). -101 for another
// format, -1202 for a point count outside 1..KFM_MAX_WARP_POINTS, -201, or a creation error.
int32_t KFM_PointWarp(MemMgr* mgr, const KFM_Image* src, KFM_Image* dst, KVX_Point* originOut,
                      const KVX_Point* srcPts, const KVX_Point* dstPts, int32_t n, int32_t fill,
                      int32_t type);

// Moving-least-squares map of v from points p to points q (w, ph, qh: work arrays of n entries).
void KFM_MlsMap(KVX_Point v, const KVX_Point* p, const KVX_Point* q, int32_t n, int32_t type, double* w,
                double* ph, double* qh, double* outX, double* outY);
// Inverts a 2 x 2 double matrix in place unless |det| < 1e-6.
void KFM_Invert2x2(double* m);
// r2 ln r2 of a squared distance, 0 for r2 <= 1.
float KFM_TpsKernel(int32_t r2);
// The same value, read from a table for squared distances under 2^18 (512 pixels apart).
float KFM_TpsKernelLookup(int32_t r2);
// The thin-plate spline's radial sums at the count pixels (x0 + j, y): rx[j] = sum of wx[i] times the
// kernel of the squared distance to anchors[i] over the n anchors in order (ry the same with wy).
// The warp's form works four pixels at a time; plain works one pixel at a time, to check it against.
void KFM_TpsRadialRow(const KVX_Point* anchors, int32_t n, const double* wx, const double* wy, int32_t x0,
                      int32_t y, int32_t count, double* rx, double* ry, bool plain);
