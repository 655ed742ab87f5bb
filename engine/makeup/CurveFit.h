// Cubic spline through a few integer points, sampled into a dense point list (optionally scaled to
// fixed point). Tangents come from ten Jacobi sweeps over a tridiagonal system.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MaskPrim.h"

// Fits count >= 2 points into out (empty on entry), each coordinate times scale. 0, -201, or -2 for
// fewer than 2 points, a coordinate beyond KFM_MAX_COORD or a scale outside 1..KFM_MAX_CURVE_SCALE.
int32_t KFM_FitCurve(MemMgr* mgr, const KVX_Point* points, int32_t count, KFM_PointList* out, int32_t scale);

// Ten Jacobi sweeps over rows sub/diag/sup with right side rhs into d. 0 or -201.
int32_t KFM_SolveTridiagonal(MemMgr* mgr, const float* sub, const float* diag, const float* sup,
                             const float* rhs, float* d, int32_t n);

// Samples one segment with k steps into out (k + 1 points).
void KFM_SampleSegment(KVX_Point p, float dx, float dy, float tx0, float ty0, float tx1, float ty1, int32_t k,
                       int32_t scale, KVX_Point* out);
