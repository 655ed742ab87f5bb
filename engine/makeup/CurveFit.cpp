/*
 * Turns a short run of integer points into a dense, smooth path by solving for a tangent at each
 * point, once per axis, and then sampling each segment from its two end tangents. A tangent is
 * held in the parameter of the segment that starts at its point, so a length ratio rescales it
 * when it closes the segment before. The solver must therefore finish both axes before any
 * sampling, and the output list is written only when every step has succeeded.
 */
#include "engine/makeup/CurveFit.h"

#include <cmath>
#include <cstring>

#include "engine/makeup/MakeupImage.h"
#include "engine/makeup/MakeupMath.h"

namespace {

constexpr int32_t kSweeps = 10;
constexpr float kTiny = 0.000001f;

int32_t ToCoordinate(float v) {
  const double d = static_cast<double>(v) + 0.5;
  // The negated test also catches NaN, and both range tests come before the cast, which is
  // undefined for values int32_t can't hold.
  if (!(d > -2147483648.0)) return INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(d);
}

}  // namespace

int32_t KFM_SolveTridiagonal(MemMgr* mgr, const float* sub, const float* diag, const float* sup,
                             const float* rhs, float* d, int32_t n) {
  float* cur = static_cast<float*>(KFM_Alloc(mgr, int64_t{n} * 4));
  float* next = static_cast<float*>(KFM_Alloc(mgr, int64_t{n} * 4));
  if (!cur || !next) {
    if (cur) MemFree(mgr, cur);
    if (next) MemFree(mgr, next);
    return KFM_ERR_MEMORY;
  }
  // A repeated point makes the diagonal zero; such a row is then used undivided.
  auto small = [&](int32_t i) { return std::fabs(static_cast<double>(diag[i])) <= 0.000001; };
  for (int32_t i = 0; i < n; ++i) cur[i] = small(i) ? rhs[i] : rhs[i] / diag[i];
  for (int32_t s = 0; s < kSweeps; ++s) {
    // Reads only the previous sweep, hence two buffers. For (0,0) to (10,0) the x rows start at 30
    // / 2 = 15, go to 7.5, then 11.25, and end within 0.01 of 10.
    for (int32_t i = 0; i < n; ++i) {
      float v = rhs[i];
      if (i > 0) v -= sub[i] * cur[i - 1];
      if (i < n - 1) v -= sup[i] * cur[i + 1];
      if (small(i))
        next[i] = i == 0 ? cur[0] : v;
      else
        next[i] = v / diag[i];
    }
    std::memcpy(cur, next, static_cast<size_t>(n) * 4);
  }
  std::memcpy(d, cur, static_cast<size_t>(n) * 4);
  MemFree(mgr, cur);
  MemFree(mgr, next);
  return KFM_OK;
}

void KFM_SampleSegment(KVX_Point p, float dx, float dy, float tx0, float ty0, float tx1, float ty1, int32_t k,
                       int32_t scale, KVX_Point* out) {
  const float inv = 1.0f / static_cast<float>(k);
  for (int32_t j = 0; j <= k; ++j) {
    // k must be at least 1. The weights are cubic Hermite: at t = 0.5, h is 0.5, g 0.125 and e
    // -0.125.
    const float t = j == 0 ? 0.0f : inv * static_cast<float>(j);
    const float h = t * t * (3.0f - 2.0f * t);
    const float g = t * (t - 1.0f) * (t - 1.0f);
    const float e = t * t * (t - 1.0f);
    const float x = static_cast<float>(p.x) + dx * h + tx0 * g + tx1 * e;
    const float y = static_cast<float>(p.y) + dy * h + ty0 * g + ty1 * e;
    out[j].x = ToCoordinate(x * static_cast<float>(scale));
    out[j].y = ToCoordinate(y * static_cast<float>(scale));
  }
}

int32_t KFM_FitCurve(MemMgr* mgr, const KVX_Point* pts, int32_t n, KFM_PointList* out, int32_t scale) {
  if (n < 2 || !pts || scale < 1 || scale > KFM_MAX_CURVE_SCALE) return KFM_ERR_ARGUMENT;
  for (int32_t i = 0; i < n; ++i)
    if (pts[i].x < -KFM_MAX_COORD || pts[i].x > KFM_MAX_COORD || pts[i].y < -KFM_MAX_COORD ||
        pts[i].y > KFM_MAX_COORD)
      return KFM_ERR_ARGUMENT;
  float* work = static_cast<float*>(KFM_Alloc(mgr, int64_t{n} * 10 * 4));
  if (!work) return KFM_ERR_MEMORY;
  float *dx = work, *dy = work + n, *len = work + 2 * n, *r = work + 3 * n, *sub = work + 4 * n,
        *diag = work + 5 * n, *sup = work + 6 * n, *rhs = work + 7 * n, *tx = work + 8 * n,
        *ty = work + 9 * n;
  const int32_t segs = n - 1;
  for (int32_t i = 0; i < segs; ++i) {
    dx[i] = static_cast<float>(pts[i + 1].x - pts[i].x);
    dy[i] = static_cast<float>(pts[i + 1].y - pts[i].y);
    len[i] = KFM_SqrtF(dx[i] * dx[i] + dy[i] * dy[i]);
  }
  // A following segment of no length gets ratio 0, which avoids the division and drops this
  // segment's end tangent.
  for (int32_t i = 0; i + 1 < segs; ++i) r[i] = len[i + 1] < kTiny ? 0.0f : len[i] / len[i + 1];
  // The last point starts no segment, so its tangent stays in the last segment's own parameter.
  r[segs - 1] = 1.0f;

  int32_t status = KFM_OK;
  for (int32_t axis = 0; axis < 2 && status == KFM_OK; ++axis) {
    const float* d = axis == 0 ? dx : dy;
    float* tangent = axis == 0 ? tx : ty;
    std::memset(sub, 0, sizeof(float) * static_cast<size_t>(n));
    std::memset(sup, 0, sizeof(float) * static_cast<size_t>(n));
    // The end rows set the second derivative to zero; the inner rows make it match, per unit of
    // chord length, across each point.
    diag[0] = 2.0f;
    sup[0] = r[0];
    rhs[0] = 3.0f * d[0];
    for (int32_t i = 1; i < n - 1; ++i) {
      const float q = r[i - 1];
      sub[i] = 1.0f;
      diag[i] = 2.0f * q * (1.0f + q);
      sup[i] = q * q * r[i];
      rhs[i] = 3.0f * (d[i - 1] + q * q * d[i]);
    }
    sub[n - 1] = 1.0f;
    diag[n - 1] = 2.0f * r[n - 2];
    rhs[n - 1] = 3.0f * d[n - 2];
    status = KFM_SolveTridiagonal(mgr, sub, diag, sup, rhs, tangent, n);
  }
  if (status != KFM_OK) {
    MemFree(mgr, work);
    return status;
  }

  int64_t total = 0;
  auto steps = [&](int32_t i) {
    const int32_t ax = std::abs(static_cast<int32_t>(dx[i])), ay = std::abs(static_cast<int32_t>(dy[i]));
    const int32_t m = ax > ay ? ax : ay;
    const int32_t k = static_cast<int32_t>(m / 4.0);
    // A step spans about four pixels of the longer axis: a move of (10, -3) gives k = 2, so three
    // points.
    return k < 1 ? 1 : k;
  };
  for (int32_t i = 0; i < segs; ++i) total += steps(i) + 1;
  KVX_Point* list = static_cast<KVX_Point*>(KFM_Alloc(mgr, total * int64_t{sizeof(KVX_Point)}));
  if (!list) {
    MemFree(mgr, work);
    return KFM_ERR_MEMORY;
  }
  int32_t at = 0;
  for (int32_t i = 0; i < segs; ++i) {
    const int32_t k = steps(i);
    KFM_SampleSegment(pts[i], dx[i], dy[i], tx[i], ty[i], r[i] * tx[i + 1], r[i] * ty[i + 1], k, scale,
                      list + at);
    // Each segment writes both its ends, so inner points appear twice, as the total above allows
    // for.
    at += k + 1;
  }
  out->points = list;
  out->count = at;
  MemFree(mgr, work);
  return KFM_OK;
}
