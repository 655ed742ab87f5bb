/*
 * Warps an image so that anchor points move from their source to their target places, by moving
 * least squares or by a thin-plate spline. Both ways first map the source border forward to find
 * the size and origin of the result, then fill it, and then map each result pixel back with the
 * two point sets exchanged and sample the source there. Pixels whose source place is not usable
 * keep the fill, so filling has to come before sampling. Moving least squares works out a new
 * local map for each pixel, while the spline is solved once per direction and then only evaluated.
 * The spline's kernel values come from a table shared by all calls.
 */
#include "engine/makeup/PointWarp.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/makeup/LayerWarp.h"
#include "engine/makeup/MakeupMath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
// Selects only how Radial4 holds its sums; both variants do the same double multiplications and
// additions in the same order.
#define LUMETRIX_TPS_SSE2 1
#endif

namespace {

// Weight sums, determinants and offsets below this count as zero, which keeps them out of
// divisions.
constexpr double kTiny = 1e-6;
// Leaves headroom in int32, so that taking 1 from a clamped coordinate, as MlsBounds does for the
// origin, cannot overflow.
constexpr double kMaxCoordinate = 1073741824.0;  // 2^30

int32_t Trunc(double v) {
  // Written as a negated comparison so that NaN lands here too. Converting NaN or an out-of-range
  // double to int32 is undefined in C++.
  if (!(v > -kMaxCoordinate)) return static_cast<int32_t>(-kMaxCoordinate);
  if (v > kMaxCoordinate) return static_cast<int32_t>(kMaxCoordinate);
  return static_cast<int32_t>(v);
}

int32_t RoundAway(double v) {
  return Trunc(v < 0 ? v - 0.5 : v + 0.5);
}

// The distance is capped at 2^30 to fit int32: points 40000 apart give 1600000000, which becomes
// 1073741824. Radial4 repeats this cap and has to stay in step with it.
int32_t SquaredDistance(KVX_Point a, KVX_Point b) {
  const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y, d = dx * dx + dy * dy;
  return d > (int64_t{1} << 30) ? (1 << 30) : static_cast<int32_t>(d);
}

bool Accepted(uint32_t f) {
  return f == KFM_FMT_COLOR3_6 || f == KFM_FMT_BGR24 || f == KFM_FMT_GREY1;
}

// Relies on KFM_PointWarp having let through only the formats in Accepted, since everything but
// grey counts as 3 bytes.
int32_t BytesPerPixel(uint32_t f) {
  return f == KFM_FMT_GREY1 ? 1 : 3;
}

// The bounding box of mapped points, grown one point at a time.
struct Box {
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;
  void Add(int32_t x, int32_t y) {
    // The first point sets all four edges; starting from the zeros would drag (0, 0) into a box
    // that lies elsewhere.
    if (!any) {
      minX = maxX = x;
      minY = maxY = y;
      any = true;
      return;
    }
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
};

// Bilinear sample of every byte of source pixel (sx, sy) into dst, when the four pixels lie inside
// and not on the first row or column. Kept inline: the warps call it for every pixel.
[[gnu::always_inline]] inline void SampleInto(const KFM_Image* src, double sx, double sy, uint8_t* out) {
  const int32_t ix = Trunc(sx), iy = Trunc(sy);
  // Returning without a write leaves the fill in place. Asking for ix > 0 also rejects places
  // between -1 and 0, which truncation turns into 0.
  if (!(ix > 0 && ix + 1 < src->width && iy > 0 && iy + 1 < src->height)) return;
  const double fx = sx - ix, fy = sy - iy;
  const int32_t bpp = BytesPerPixel(src->format);
  const uint8_t* p = src->plane[0] + int64_t{iy} * src->pitch[0] + int64_t{ix} * bpp;
  const uint8_t* q = p + src->pitch[0];
  for (int32_t k = 0; k < bpp; ++k) {
    // At (2.25, 3.5) the fractions are 0.25 and 0.5, so the four weights are 0.375, 0.125, 0.375
    // and 0.125. They sum to 1, which keeps the value within a byte; it is truncated, not rounded.
    const double v =
        (1 - fx) * (1 - fy) * p[k] + fx * (1 - fy) * p[bpp + k] + (1 - fx) * fy * q[k] + fx * fy * q[bpp + k];
    out[k] = static_cast<uint8_t>(Trunc(v));
  }
}

uint8_t* PixelAt(KFM_Image* img, int32_t x, int32_t y) {
  return img->plane[0] + int64_t{y} * img->pitch[0] + int64_t{x} * BytesPerPixel(img->format);
}

// ---- moving least squares ----

struct MlsWork {
  // Scratch for one KFM_MlsMap call, n weights here. Each call refills all three arrays, so one
  // set serves both directions and nothing carries over between pixels.
  double* w;
  double* ph;  // n centred points, x and y interleaved
  double* qh;
};

void MlsForward(const MlsWork& k, KVX_Point v, const KVX_Point* p, const KVX_Point* q, int32_t n,
                int32_t type, int32_t* x, int32_t* y) {
  double fx, fy;
  KFM_MlsMap(v, p, q, n, type, k.w, k.ph, k.qh, &fx, &fy);
  *x = Trunc(fx);
  *y = Trunc(fy);
}

int32_t MlsBounds(MemMgr* mgr, const MlsWork& k, const KFM_Image* src, KFM_Image* dst, KVX_Point* origin,
                  const KVX_Point* sp, const KVX_Point* dp, int32_t n, int32_t type) {
  const int32_t w = src->width, h = src->height;
  Box box;
  auto add = [&](int32_t x, int32_t y) {
    int32_t mx, my;
    MlsForward(k, {x, y}, sp, dp, n, type, &mx, &my);
    box.Add(mx, my);
  };
  add(0, 0);
  for (int32_t y = 1; y < h; ++y) add(0, y);
  for (int32_t y = 0; y < h; ++y) add(w - 1, y);
  for (int32_t x = 1; x < w; ++x) add(x, 0);
  for (int32_t x = 0; x < w; ++x) add(x, h - 1);
  // The targets must be inside the box, because MlsWarp indexes marks and dst with them unchecked.
  for (int32_t i = 0; i < n; ++i) box.Add(dp[i].x, dp[i].y);
  *origin = {box.minX - 1, box.minY - 1};
  const int64_t dw = int64_t{box.maxX} - box.minX + 2, dh = int64_t{box.maxY} - box.minY + 2;
  if (dw > KFM_MAX_IMAGE_SIDE || dh > KFM_MAX_IMAGE_SIDE) return KFM_ERR_ARGUMENT;
  return KFM_CreateImage(mgr, dst, src->format, static_cast<int32_t>(dw), static_cast<int32_t>(dh));
}

int32_t MlsWarp(MemMgr* mgr, const KFM_Image* src, KFM_Image* dst, KVX_Point* origin, const KVX_Point* sp,
                const KVX_Point* dp, int32_t n, int32_t fill, int32_t type) {
  MlsWork k{static_cast<double*>(KFM_Alloc(mgr, int64_t{n} * 8)),
            static_cast<double*>(KFM_Alloc(mgr, int64_t{n} * 16)),
            static_cast<double*>(KFM_Alloc(mgr, int64_t{n} * 16))};
  auto release = [&] {
    for (double* b : {k.w, k.ph, k.qh})
      if (b) MemFree(mgr, b);
  };
  if (!k.w || !k.ph || !k.qh) {
    release();
    return KFM_ERR_MEMORY;
  }
  int32_t status = MlsBounds(mgr, k, src, dst, origin, sp, dp, n, type);
  if (status != KFM_OK) {
    release();
    return status;
  }
  KFM_FillImage(dst, fill);
  // One byte per result pixel without row padding, so it is indexed with dst->width and not with
  // the image's pitch.
  auto* marks = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{dst->width} * dst->height));
  if (!marks) {
    release();
    return KFM_ERR_MEMORY;
  }
  std::memset(marks, 0, static_cast<size_t>(int64_t{dst->width} * dst->height));
  const int32_t bpp = BytesPerPixel(src->format);
  // Anchor pixels are copied directly, because KFM_MlsMap gives an anchor that coincides with the
  // mapped point weight 0 and so would not hit its partner exactly. A target whose source anchor
  // lies outside the image is marked too and keeps the fill.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = dp[i].x - origin->x, y = dp[i].y - origin->y;
    marks[int64_t{y} * dst->width + x] = 1;
    if (sp[i].x >= 0 && sp[i].x < src->width && sp[i].y >= 0 && sp[i].y < src->height)
      std::memcpy(PixelAt(dst, x, y),
                  src->plane[0] + int64_t{sp[i].y} * src->pitch[0] + int64_t{sp[i].x} * bpp,
                  static_cast<size_t>(bpp));
  }
  for (int32_t j = 0; j < dst->height; ++j)
    for (int32_t i = 0; i < dst->width; ++i) {
      if (marks[int64_t{j} * dst->width + i]) continue;
      double sx, sy;
      // Passing dp before sp turns the map round: a result pixel, shifted by the origin into
      // target coordinates, goes to its place in the source.
      KFM_MlsMap({origin->x + i, origin->y + j}, dp, sp, n, type, k.w, k.ph, k.qh, &sx, &sy);
      SampleInto(src, sx, sy, PixelAt(dst, i, j));
    }
  MemFree(mgr, marks);
  release();
  return KFM_OK;
}

// ---- thin-plate spline ----

constexpr int32_t kKernelTableSize = 1 << 18;

// The kernel's values for squared distances under kKernelTableSize, filled on first use.
const float* KernelTable() {
  // A function-local static is initialised once even when several threads arrive together. The
  // 2^18 entries cover anchors less than 512 pixels away and take 1 MiB.
  static const std::vector<float> table = [] {
    std::vector<float> t(kKernelTableSize);
    for (int32_t r2 = 0; r2 < kKernelTableSize; ++r2) t[static_cast<size_t>(r2)] = KFM_TpsKernel(r2);
    return t;
  }();
  return table.data();
}

float TableKernel(const float* table, int32_t r2) {
  // Larger distances are computed by the same function that filled the table, so both routes give
  // the same value.
  return r2 >= 0 && r2 < kKernelTableSize ? table[r2] : KFM_TpsKernel(r2);
}

struct Spline {
  // Borrowed from the caller, not copied: the point array has to outlive the use of the spline.
  const KVX_Point* anchors;
  int32_t n;
  // Entries 0..n-1 weight the anchors' kernels; entries n, n + 1 and n + 2 are the constant, x and
  // y factors of the affine part.
  double* wx;  // n + 3 coefficients each
  double* wy;
  // Both radial sums at v, each anchor's kernel worked out once for the two (the sums keep their
  // order, so each is the same as when summed alone).
  void Radial(KVX_Point v, double* rx, double* ry) const {
    const float* table = KernelTable();
    double sx = 0, sy = 0;
    for (int32_t i = 0; i < n; ++i) {
      const float k = TableKernel(table, SquaredDistance(v, anchors[i]));
      sx += wx[i] * k;
      sy += wy[i] * k;
    }
    *rx = sx;
    *ry = sy;
  }
  // The radial sums of the four pixels (x0 .. x0 + 3, y), each summed in anchor order as Radial
  // does, so each equals Radial's to the bit; an anchor's coordinates and coefficients are read
  // once for the four.
  void Radial4(int32_t x0, int32_t y, double* rx, double* ry) const {
    const float* table = KernelTable();
#if LUMETRIX_TPS_SSE2
    __m128d sx01 = _mm_setzero_pd(), sx23 = sx01, sy01 = sx01, sy23 = sx01;
#else
    double sx[4] = {0, 0, 0, 0}, sy[4] = {0, 0, 0, 0};
#endif
    // Must equal the cap in SquaredDistance, or far pixels would differ from what Radial gives.
    constexpr int64_t kFar = int64_t{1} << 30;
    for (int32_t i = 0; i < n; ++i) {
      // The row distance is the same for all four pixels, so it is squared once per anchor and
      // only dx changes with j.
      const int64_t dy = int64_t{y} - anchors[i].y, dy2 = dy * dy, dx = int64_t{x0} - anchors[i].x;
      float k[4];
      for (int32_t j = 0; j < 4; ++j) {
        const int64_t d = (dx + j) * (dx + j) + dy2;
        k[j] = TableKernel(table, d > kFar ? int32_t{1 << 30} : static_cast<int32_t>(d));
      }
#if LUMETRIX_TPS_SSE2
      // _mm_set_pd takes the high lane first, so k[0] ends up in the low lane and the stores below
      // write the sums in pixel order.
      const __m128d k01 = _mm_set_pd(double(k[1]), double(k[0])),
                    k23 = _mm_set_pd(double(k[3]), double(k[2]));
      const __m128d cx = _mm_set1_pd(wx[i]), cy = _mm_set1_pd(wy[i]);
      sx01 = _mm_add_pd(sx01, _mm_mul_pd(cx, k01));
      sx23 = _mm_add_pd(sx23, _mm_mul_pd(cx, k23));
      sy01 = _mm_add_pd(sy01, _mm_mul_pd(cy, k01));
      sy23 = _mm_add_pd(sy23, _mm_mul_pd(cy, k23));
#else
      for (int32_t j = 0; j < 4; ++j) {
        sx[j] += wx[i] * k[j];
        sy[j] += wy[i] * k[j];
      }
#endif
    }
#if LUMETRIX_TPS_SSE2
    _mm_storeu_pd(rx, sx01);
    _mm_storeu_pd(rx + 2, sx23);
    _mm_storeu_pd(ry, sy01);
    _mm_storeu_pd(ry + 2, sy23);
#else
    for (int32_t j = 0; j < 4; ++j) {
      rx[j] = sx[j];
      ry[j] = sy[j];
    }
#endif
  }
  // The radial sums of count pixels from (x0, y): four at a time, the rest one by one; plain
  // takes every pixel one by one.
  void RadialRow(int32_t x0, int32_t y, int32_t count, double* rx, double* ry, bool plain) const {
    int32_t j = 0;
    // A count of 6 takes one Radial4 and then two Radial calls. Radial4 writes four results, so it
    // may run only while four entries remain.
    if (!plain)
      for (; j + 4 <= count; j += 4) Radial4(x0 + j, y, rx + j, ry + j);
    for (; j < count; ++j) Radial({x0 + j, y}, rx + j, ry + j);
  }
  // The map from the radial sums at v.
  void Finish(KVX_Point v, double rx, double ry, double* x, double* y) const {
    *x = wx[n] + wx[n + 1] * v.x + wx[n + 2] * v.y + rx;
    *y = wy[n] + wy[n + 1] * v.x + wy[n + 2] * v.y + ry;
  }
  // The affine part in float with its coefficients narrowed, the radial sum added in double.
  void MapBorder(KVX_Point v, double* x, double* y) const {
    // Can round differently from Finish. It is used for the border in TpsWarp, so exchanging the
    // two could shift the result's origin or size.
    const float ax = float(wx[n]) + float(wx[n + 1]) * float(v.x) + float(wx[n + 2]) * float(v.y);
    const float ay = float(wy[n]) + float(wy[n + 1]) * float(v.x) + float(wy[n + 2]) * float(v.y);
    double rx, ry;
    Radial(v, &rx, &ry);
    *x = double(ax) + rx;
    *y = double(ay) + ry;
  }
};

// Solves the spline anchored at p with targets t into s (coefficient arrays of n + 3 doubles).
int32_t TpsSolve(MemMgr* mgr, const KVX_Point* p, const KVX_Point* t, int32_t n, Spline* s) {
  // The system has n kernel rows plus three for the affine part. For n = 3 it is 6 x 6: rows 0 to
  // 2 hold kernels, row 3 ones, row 4 the x and row 5 the y coordinates.
  const int32_t N = n + 3;
  auto* l = static_cast<float*>(KFM_Alloc(mgr, int64_t{N} * N * 4));
  if (!l) return KFM_ERR_MEMORY;
  std::memset(l, 0, sizeof(float) * static_cast<size_t>(N) * N);
  auto L = [&](int32_t r, int32_t c) -> float& { return l[static_cast<size_t>(r) * N + c]; };
  // Only the part below the diagonal is computed. The diagonal keeps the zeros from memset, which
  // is also the kernel's value at distance 0.
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = 0; j < i; ++j) L(i, j) = KFM_TpsKernel(SquaredDistance(p[j], p[i]));
  for (int32_t i = 0; i < n; ++i) {
    L(n, i) = 1.0f;
    L(n + 1, i) = float(p[i].x);
    L(n + 2, i) = float(p[i].y);
  }
  // Mirrors the lower part upwards, so it must run after both loops above have filled it.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i; j < N; ++j) L(i, j) = L(j, i);
  KFM_MatrixInvert(l, l, N);
  // Multiplies the inverse by the targets. The right-hand side is 0 in its last three entries, so
  // the sum can stop at n although a row has N columns.
  for (int32_t r = 0; r < N; ++r) {
    double sx = 0, sy = 0;
    for (int32_t c = 0; c < n; ++c) {
      sx += double(L(r, c)) * double(t[c].x);
      sy += double(L(r, c)) * double(t[c].y);
    }
    s->wx[r] = sx;
    s->wy[r] = sy;
  }
  s->anchors = p;
  s->n = n;
  MemFree(mgr, l);
  return KFM_OK;
}

int32_t TpsWarp(MemMgr* mgr, const KFM_Image* src, KFM_Image* dst, KVX_Point* origin, const KVX_Point* sp,
                const KVX_Point* dp, int32_t n, int32_t fill) {
  auto* coef = static_cast<double*>(KFM_Alloc(mgr, int64_t{n + 3} * 16));
  if (!coef) return KFM_ERR_MEMORY;
  // One block holds both coefficient arrays, wx first and wy from n + 3 on, so a single free
  // releases them.
  Spline s{nullptr, 0, coef, coef + n + 3};
  int32_t status = TpsSolve(mgr, sp, dp, n, &s);
  if (status == KFM_OK) {
    const int32_t w = src->width, h = src->height;
    Box box;
    auto add = [&](int32_t x, int32_t y) {
      double mx, my;
      s.MapBorder({x, y}, &mx, &my);
      box.Add(RoundAway(mx), RoundAway(my));
    };
    add(0, 0);
    for (int32_t x = 0; x < w; ++x) add(x, 0);
    for (int32_t x = 0; x < w; ++x) add(x, h - 1);
    for (int32_t y = 1; y < h; ++y) add(0, y);
    for (int32_t y = 1; y < h; ++y) add(w - 1, y);
    *origin = {box.minX, box.minY};
    const int64_t dw = int64_t{box.maxX} - box.minX, dh = int64_t{box.maxY} - box.minY;
    status = dw > KFM_MAX_IMAGE_SIDE || dh > KFM_MAX_IMAGE_SIDE
                 ? KFM_ERR_ARGUMENT
                 : KFM_CreateImage(mgr, dst, src->format, static_cast<int32_t>(dw), static_cast<int32_t>(dh));
  }
  if (status == KFM_OK) {
    KFM_FillImage(dst, fill);
    // Overwrites the forward coefficients with those of the backward map, so it can only run once
    // the border has been measured.
    status = TpsSolve(mgr, dp, sp, n, &s);
  }
  if (status == KFM_OK)
    for (int32_t j = 0; j < dst->height; ++j)
      for (int32_t i = 0; i < dst->width; i += 4) {
        // The last group of a row may be shorter: a width of 10 gives groups of 4, 4 and 2.
        const int32_t count = dst->width - i < 4 ? dst->width - i : 4;
        double rx[4], ry[4];
        s.RadialRow(origin->x + i, origin->y + j, count, rx, ry, false);
        for (int32_t c = 0; c < count; ++c) {
          double sx, sy;
          s.Finish({origin->x + i + c, origin->y + j}, rx[c], ry[c], &sx, &sy);
          SampleInto(src, sx, sy, PixelAt(dst, i + c, j));
        }
      }
  MemFree(mgr, coef);
  return status;
}

}  // namespace

float KFM_TpsKernel(int32_t r2) {
  // Values 0 and 1 give 0 without a logarithm, which has no finite value at 0 and is 0 at 1.
  return r2 > 1 ? float(r2) * KFM_LnInt(r2) : 0.0f;
}

float KFM_TpsKernelLookup(int32_t r2) {
  return TableKernel(KernelTable(), r2);
}

void KFM_TpsRadialRow(const KVX_Point* anchors, int32_t n, const double* wx, const double* wy, int32_t x0,
                      int32_t y, int32_t count, double* rx, double* ry, bool plain) {
  // The const_cast only fits the struct's members; the radial sums read the coefficients and write
  // nothing to them. No affine part is added, so n entries in each array are enough.
  const Spline s{anchors, n, const_cast<double*>(wx), const_cast<double*>(wy)};
  s.RadialRow(x0, y, count, rx, ry, plain);
}

// A nearly singular matrix is left unchanged, with no sign to the caller. Otherwise {2, 0, 0, 4}
// has determinant 8 and becomes {0.5, 0, 0, 0.25}.
void KFM_Invert2x2(double* m) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (std::fabs(det) < kTiny) return;
  const double a = m[0], b = m[1], c = m[2], d = m[3];
  m[0] = d / det;
  m[1] = -b / det;
  m[2] = -c / det;
  m[3] = a / det;
}

// Maps v with a fit that favours near anchors: weights of 1 / distance squared give a centre for
// each point set, the type decides how the offset of v from the first centre is transformed, and
// the result is added to the second centre. Anchors at (1, 0) and (3, 0) seen from (0, 0) weigh 1
// and 1/9, which puts the first centre at x = 1.2.
void KFM_MlsMap(KVX_Point v, const KVX_Point* p, const KVX_Point* q, int32_t n, int32_t type, double* w,
                double* ph, double* qh, double* outX, double* outY) {
  double sw = 0, px = 0, py = 0, qx = 0, qy = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t d2 = SquaredDistance(v, p[i]);
    // An anchor exactly at v gets weight 0 instead of a division by zero.
    w[i] = d2 == 0 ? 0.0 : 1.0 / d2;
    sw += w[i];
    px += w[i] * p[i].x;
    py += w[i] * p[i].y;
    qx += w[i] * q[i].x;
    qy += w[i] * q[i].y;
  }
  // The sum is 0 when the only anchor coincides with v; the centres then stay at 0 rather than
  // becoming NaN.
  if (sw < kTiny) {
    px = py = qx = qy = 0;
  } else {
    px /= sw;
    py /= sw;
    qx /= sw;
    qy /= sw;
  }
  for (int32_t i = 0; i < n; ++i) {
    ph[2 * i] = p[i].x - px;
    ph[2 * i + 1] = p[i].y - py;
    qh[2 * i] = q[i].x - qx;
    qh[2 * i + 1] = q[i].y - qy;
  }
  const double dx = v.x - px, dy = v.y - py;
  double sx = 0, sy = 0;
  if (type == KFM_PWARP_MLS_AFFINE) {
    // The weighted 2 x 2 moment matrix of the centred points; its inverse turns the offset of v
    // into one factor s per anchor, by which that anchor's centred partner counts.
    double m[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
      const double a = ph[2 * i], b = ph[2 * i + 1];
      m[0] += w[i] * a * a;
      m[1] += w[i] * a * b;
      m[2] += w[i] * b * a;
      m[3] += w[i] * b * b;
    }
    KFM_Invert2x2(m);
    for (int32_t i = 0; i < n; ++i) {
      const double s =
          (dx * m[0] + dy * m[2]) * w[i] * ph[2 * i] + (dx * m[1] + dy * m[3]) * w[i] * ph[2 * i + 1];
      sx += s * qh[2 * i];
      sy += s * qh[2 * i + 1];
    }
  } else if (type == KFM_PWARP_MLS_SIMILARITY || type == KFM_PWARP_MLS_RIGID) {
    double mu = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double a = ph[2 * i], b = ph[2 * i + 1];
      // The four terms form a rotation with scale: a11 equals a00 and a10 is -a01, so no shear can
      // arise. Dividing by mu afterwards gives the similarity its true scale.
      const double a00 = w[i] * (a * dx + b * dy), a01 = w[i] * (a * dy - b * dx);
      const double a10 = w[i] * (b * dx - a * dy), a11 = w[i] * (b * dy + a * dx);
      sx += qh[2 * i] * a00 + qh[2 * i + 1] * a10;
      sy += qh[2 * i] * a01 + qh[2 * i + 1] * a11;
      mu += w[i] * (a * a + b * b);
    }
    if (type == KFM_PWARP_MLS_SIMILARITY) {
      if (mu <= kTiny) {
        sx = sy = 0;
      } else {
        sx /= mu;
        sy /= mu;
      }
    } else if (!(std::fabs(sx) < kTiny && std::fabs(sy) < kTiny)) {
      // The rigid map keeps the direction of the sum but gives it the length of (dx, dy). With (3,
      // 4) and a sum of (6, 8) the ratio is 0.25, the factor 0.5 and the offset (3, 4).
      const float ratio = float((dx * dx + dy * dy) / (sx * sx + sy * sy));
      const double f = KFM_SqrtF(ratio);
      sx *= f;
      sy *= f;
    }
  }
  if (std::fabs(sx) < kTiny && std::fabs(sy) < kTiny) {
    *outX = qx;
    *outY = qy;
  } else {
    *outX = qx + sx;
    *outY = qy + sy;
  }
}

int32_t KFM_PointWarp(MemMgr* mgr, const KFM_Image* src, KFM_Image* dst, KVX_Point* originOut,
                      const KVX_Point* srcPts, const KVX_Point* dstPts, int32_t n, int32_t fill,
                      int32_t type) {
  // An unknown type counts as success and leaves dst and the origin untouched. The test relies on
  // the affine type having the lowest number and the spline the highest.
  if (type < KFM_PWARP_MLS_AFFINE || type > KFM_PWARP_TPS) return KFM_OK;
  if (!Accepted(src->format)) return KFM_ERR_FORMAT;
  if (n < 1 || n > KFM_MAX_WARP_POINTS) return KFM_ERR_POINTS;
  // The border loops visit column w - 1 and row h - 1, so an empty source must not reach them.
  if (src->width <= 0 || src->height <= 0) return KFM_ERR_ARGUMENT;
  if (type == KFM_PWARP_TPS) return TpsWarp(mgr, src, dst, originOut, srcPts, dstPts, n, fill);
  return MlsWarp(mgr, src, dst, originOut, srcPts, dstPts, n, fill, type);
}
