/*
 * Solves the affine map that carries three anchor points onto three others and uses it to lay
 * template masks and images onto a face. The layer functions map the template's rectangle, cut it
 * to the image, allocate and fill the result, then hand over to a warp picked by pixel format and
 * mode. Apart from the forward splat, the warps run backwards: a destination pixel is mapped into
 * the source and blended from four neighbours. Where those are not all inside, the destination
 * keeps its value, so the fill has to come before the warp. Masks and 24-bit images step in 16.16,
 * other formats in floats.
 */
#include "engine/makeup/LayerWarp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// 16.16 coefficients beyond this leave 64-bit positions (times a coordinate, three terms) in doubt.
constexpr double kMaxFixed = 70368744177664.0;   // 2^46
constexpr double kMaxCoordinate = 1073741824.0;  // 2^30

// Truncates toward zero and clamps to +-2^30. The first test is negated so that a NaN fails it and
// lands on -2^30; casting a NaN or an out-of-range double to int32_t is undefined.
int32_t ToInt(double v) {
  if (!(v > -kMaxCoordinate)) return static_cast<int32_t>(-kMaxCoordinate);
  if (v > kMaxCoordinate) return static_cast<int32_t>(kMaxCoordinate);
  return static_cast<int32_t>(v);
}

// The float map converted to 16.16; false when a coefficient is beyond kMaxFixed.
bool FixedMap(const float* a, int64_t* f) {
  for (int32_t i = 0; i < 6; ++i) {
    // 16.16 means 65536 steps per pixel: a coefficient of 0.5 becomes 32768. The product is formed
    // in double so that large floats keep their digits and can be compared with the limit before
    // the cast.
    const double v = static_cast<double>(a[i]) * 65536.0;
    // On refusal f is only partly written, so callers must drop it; both return KFM_ERR_POINTS
    // before touching a pixel.
    if (!std::isfinite(v) || std::fabs(v) > kMaxFixed) return false;
    f[i] = static_cast<int64_t>(v);
  }
  return true;
}

int32_t Width(const KVX_Mask& m) {
  return m.right - m.left;
}
int32_t Height(const KVX_Mask& m) {
  return m.bottom - m.top;
}

// Bilinear sample of the source mask at 16.16 (x, y) in image coordinates; false when the four
// pixels are not all inside. Kept inline: the row warps call it for every pixel.
[[gnu::always_inline]] inline bool Sample(const KVX_Mask* s, int64_t x, int64_t y, int32_t* out) {
  // The shift rounds down for negative positions too, so -1 belongs to pixel -1 with fraction
  // 65535 and is rejected when the mask starts at 0. A division would pull it to pixel 0.
  const int64_t ix = x >> 16, iy = y >> 16;
  // The limits are right - 1 and bottom - 1 because the blend also reads the next column and the
  // next row. A mask one pixel wide or high therefore never yields a sample.
  if (ix < s->left || ix >= s->right - 1 || iy < s->top || iy >= s->bottom - 1) return false;
  const int32_t fx = static_cast<int32_t>(x & 0xFFFF), fy = static_cast<int32_t>(y & 0xFFFF);
  const uint8_t* p = s->data + (iy - s->top) * s->pitch + (ix - s->left);
  const int32_t a = p[0], b = p[1], c = p[s->pitch], d = p[s->pitch + 1];
  // Blends along x in both rows, then along y. With a = 100, b = 200 and fx = 32768 the top value
  // is 100 + (100 * 32768 >> 16) = 150. The products stay below 2^24, well inside 32 bits.
  const int32_t top = a + (((b - a) * fx) >> 16), bottom = c + (((d - c) * fx) >> 16);
  *out = top + (((bottom - top) * fy) >> 16);
  return true;
}

// The reference form of the row loop, testing every step. A step whose four pixels are not all
// inside leaves its destination byte alone. The store functor gets the present byte and the
// sample, and its result is cut to a byte.
template <typename Store>
void WarpRowPlain(const KVX_Mask* src, uint8_t* row, int32_t n, int64_t x, int64_t y, int64_t dx, int64_t dy,
                  Store store) {
  for (int32_t i = 0; i < n; ++i, x += dx, y += dy) {
    int32_t v;
    if (Sample(src, x, y, &v)) row[i] = static_cast<uint8_t>(store(row[i], v));
  }
}

// Division that rounds down, where C++ rounds toward zero: for -7 / 2 it gives -((7 + 1) / 2) = -4
// and not -3. Span needs this because its differences are often negative.
int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The steps i (within [lo, hi)) at which c + i * d lies in [a, b]: an interval, as the position is
// linear in i. Narrows lo and hi to it.
void Span(int64_t c, int64_t d, int64_t a, int64_t b, int64_t* lo, int64_t* hi) {
  // The position does not move along the row: either every step is in range and the interval
  // stays, or none is and it is emptied.
  if (d == 0) {
    if (c < a || c > b) *hi = *lo;
    return;
  }
  int64_t first, last;
  // With c = 0, d = 3 and the range 4 to 10, first is 2 (position 6) and last is 3 (position 9).
  if (d > 0) {
    first = -FloorDiv(c - a, d);  // the ceiling of (a - c) / d
    last = FloorDiv(b - c, d);
  } else {
    // With a falling position the upper bound b limits the first step and the lower bound a the
    // last: c = 10, d = -3 and the range 2 to 7 give first 1 (position 7) and last 2 (position 4).
    first = -FloorDiv(b - c, -d);  // the ceiling of (c - b) / -d
    last = FloorDiv(c - a, -d);
  }
  *lo = std::max(*lo, first);
  *hi = std::min(*hi, last + 1);
}

// WarpRowPlain's result, the steps whose four pixels lie inside worked out first so that the loop
// over them tests nothing. The steps inside form one run; it is taken only once its ends and the
// steps just past them are seen to agree with Sample's own test, else the plain loop runs.
template <typename Store>
void WarpRow(const KVX_Mask* src, uint8_t* row, int32_t n, int64_t x, int64_t y, int64_t dx, int64_t dy,
             Store store) {
  int64_t lo = 0, hi = n;
  // The closing - 1 makes the range end on the last position that Sample accepts. For columns 0 to
  // 9 (right = 10) that is 9 * 65536 - 1, whose whole part is 8, so that columns 8 and 9 are read.
  Span(x, dx, int64_t{src->left} * 65536, int64_t{src->right - 1} * 65536 - 1, &lo, &hi);
  Span(y, dy, int64_t{src->top} * 65536, int64_t{src->bottom - 1} * 65536 - 1, &lo, &hi);
  int32_t v;
  // Integer steps make x + i * dx exactly the position the loop reaches by repeated adding, so a
  // test made here holds for the loop as well.
  auto inside = [&](int64_t i) { return Sample(src, x + i * dx, y + i * dy, &v); };
  if (lo >= hi || !inside(lo) || !inside(hi - 1) || (lo > 0 && inside(lo - 1)) || (hi < n && inside(hi))) {
    WarpRowPlain(src, row, n, x, y, dx, dy, store);
    return;
  }
  const int64_t pitch = src->pitch;
  int64_t px = x + lo * dx, py = y + lo * dy;
  for (int64_t i = lo; i < hi; ++i, px += dx, py += dy) {
    const int64_t ix = px >> 16, iy = py >> 16;
    const int32_t fx = static_cast<int32_t>(px & 0xFFFF), fy = static_cast<int32_t>(py & 0xFFFF);
    const uint8_t* p = src->data + (iy - src->top) * pitch + (ix - src->left);
    // This has to remain the same arithmetic as in Sample: which of the two loops handles a row
    // depends on the geometry, and both must give the same bytes.
    const int32_t a = p[0], b = p[1], c = p[pitch], d = p[pitch + 1];
    const int32_t top = a + (((b - a) * fx) >> 16), bottom = c + (((d - c) * fx) >> 16);
    row[i] = static_cast<uint8_t>(store(row[i], top + (((bottom - top) * fy) >> 16)));
  }
}

// All nine inputs are read into locals and the cofactors gathered in adj before d is written,
// which is what allows d to be s. KFM_SolveAffine relies on that.
void Invert3(const float* s, float* d) {
  const float a = s[0], b = s[1], c = s[2], e = s[3], f = s[4], g = s[5], h = s[6], i = s[7], j = s[8];
  const float c00 = f * j - g * i, c01 = -(e * j - g * h), c02 = e * i - f * h;
  const float c10 = -(b * j - c * i), c11 = a * j - c * h, c12 = -(a * i - b * h);
  const float c20 = b * g - c * f, c21 = -(a * g - c * e), c22 = a * f - b * e;
  const float det = a * c00 + b * c01 + c * c02;
  if (det == 0.0f) return;
  // The cofactors are listed transposed, column by column, because the inverse is the transposed
  // cofactor matrix divided by the determinant.
  const float adj[9] = {c00, c10, c20, c01, c11, c21, c02, c12, c22};
  for (int32_t k = 0; k < 9; ++k) d[k] = adj[k] / det;
}

void Invert2(const float* s, float* d) {
  const float a = s[0], b = s[1], c = s[2], e = s[3];
  const float det = a * e - b * c;
  if (std::fabs(det) < 1e-6f) return;
  const float out[4] = {e / det, -b / det, -c / det, a / det};
  std::memcpy(d, out, sizeof(out));
}

// Works in place in a, each pivot step replacing one column of the matrix by a column of the
// inverse. An order outside 1 to 256 returns before a is touched.
void InvertN(const float* s, float* a, int32_t n) {
  constexpr int32_t kMaxOrder = 256;
  if (n <= 0 || n > kMaxOrder) return;
  if (s != a) std::memcpy(a, s, sizeof(float) * static_cast<size_t>(n) * n);
  int32_t pivotRow[kMaxOrder], pivotCol[kMaxOrder];
  auto at = [&](int32_t r, int32_t c) -> float& { return a[static_cast<size_t>(r) * n + c]; };
  for (int32_t k = 0; k < n; ++k) {
    float best = 0.0f;
    int32_t pr = k, pc = k;
    // Takes the largest absolute value of the whole remaining square as pivot, not just of the
    // column, to keep rounding errors small. The row and column it came from are recorded for the
    // undoing at the end.
    for (int32_t r = k; r < n; ++r)
      for (int32_t c = k; c < n; ++c)
        if (std::fabs(at(r, c)) > best) {
          best = std::fabs(at(r, c));
          pr = r;
          pc = c;
        }
    // Stopping here leaves a partly reduced, so for these orders dst then holds neither the input
    // nor an inverse.
    if (best < 1e-12f) return;
    pivotRow[k] = pr;
    pivotCol[k] = pc;
    if (pr != k)
      for (int32_t c = 0; c < n; ++c) std::swap(at(k, c), at(pr, c));
    if (pc != k)
      for (int32_t r = 0; r < n; ++r) std::swap(at(r, k), at(r, pc));
    // Order matters from here: the pivot row is scaled first because the elimination uses the
    // scaled values, and column k is rewritten last because the elimination still needs its old
    // ones.
    const float p = 1.0f / at(k, k);
    at(k, k) = p;
    for (int32_t c = 0; c < n; ++c)
      if (c != k) at(k, c) *= p;
    for (int32_t r = 0; r < n; ++r) {
      if (r == k) continue;
      for (int32_t c = 0; c < n; ++c)
        if (c != k) at(r, c) -= at(r, k) * at(k, c);
    }
    for (int32_t r = 0; r < n; ++r)
      if (r != k) at(r, k) = -at(r, k) * p;
  }
  // The swaps are undone in reverse order and with the roles exchanged: a column swap of the
  // matrix is a row swap of its inverse, and the other way round.
  for (int32_t k = n - 1; k >= 0; --k) {
    if (pivotCol[k] != k)
      for (int32_t c = 0; c < n; ++c) std::swap(at(k, c), at(pivotCol[k], c));
    if (pivotRow[k] != k)
      for (int32_t r = 0; r < n; ++r) std::swap(at(r, k), at(r, pivotRow[k]));
  }
}

// Forward splat of every source pixel into the destination, weighted by its fractions.
int32_t Splat(MemMgr* mgr, const KVX_Mask* src, const KVX_Point* srcA, const KVX_Point* dstA, KVX_Mask* dst) {
  float a[6] = {};
  // The map runs from source to destination here, the opposite of the backward warps. The array
  // has to start at zero because KFM_SolveAffine adds to it.
  KFM_SolveAffine(srcA, dstA, a);
  const int32_t dw = Width(*dst), dh = Height(*dst);
  // Eight bytes per destination pixel: one 32-bit plane of weights followed by one of weighted
  // sums.
  auto* acc = static_cast<uint32_t*>(KFM_Alloc(mgr, int64_t{dw} * dh * 8));
  if (!acc) return KFM_ERR_MEMORY;
  std::memset(acc, 0, static_cast<size_t>(int64_t{dw} * dh * 8));
  uint32_t* weight = acc;
  uint32_t* sum = acc + int64_t{dw} * dh;
  for (int32_t y = src->top; y < src->bottom; ++y)
    for (int32_t x = src->left; x < src->right; ++x) {
      const float fx = a[0] * x + a[1] * y + a[2], fy = a[3] * x + a[4] * y + a[5];
      const int32_t rx = ToInt((static_cast<double>(fx) - dst->left) * 256.0);
      const int32_t ry = ToInt((static_cast<double>(fy) - dst->top) * 256.0);
      // Positions have 8 fraction bits: 3.25 pixels from the left edge is rx = 832, hence cx = 3
      // and ux = 64.
      const int32_t cx = rx >> 8, cy = ry >> 8, ux = rx - 256 * cx, uy = ry - 256 * cy;
      if (cx < 0 || cy < 0 || cx + 1 >= dw || cy + 1 >= dh) continue;
      const uint32_t v = src->data[int64_t{y - src->top} * src->pitch + (x - src->left)];
      // The four weights add up to 65536. With ux = 64 and uy = 0 the left pixel gets 192 * 256 =
      // 49152 and the right one 16384.
      const uint32_t w[4] = {uint32_t((256 - ux) * (256 - uy)), uint32_t(ux * (256 - uy)),
                             uint32_t((256 - ux) * uy), uint32_t(ux * uy)};
      const int64_t at[4] = {int64_t{cy} * dw + cx, int64_t{cy} * dw + cx + 1, int64_t{cy + 1} * dw + cx,
                             int64_t{cy + 1} * dw + cx + 1};
      for (int32_t k = 0; k < 4; ++k) {
        weight[at[k]] += w[k];
        sum[at[k]] += w[k] * v;
      }
    }
  for (int32_t y = 0; y < dh; ++y)
    for (int32_t x = 0; x < dw; ++x) {
      const uint32_t wsum = weight[int64_t{y} * dw + x];
      // A total weight below 0xFFFFFF bounds the sum by 255 times that, which still fits 32 bits.
      // Heavier pixels, and those no source pixel reached, keep the byte they had.
      if (wsum != 0 && wsum < 0xFFFFFFu)
        dst->data[int64_t{y} * dst->pitch + x] = static_cast<uint8_t>(sum[int64_t{y} * dw + x] / wsum);
    }
  MemFree(mgr, acc);
  return KFM_OK;
}

// The layer rectangle: negative left and top raised to 0, and the whole cut to the image.
KVX_Rect LayerRect(KVX_Rect r, const KVX_Rect& bounds) {
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  KVX_Rect out;
  KFM_RectIntersect(&out, r, bounds);
  return out;
}

}  // namespace

void KFM_MatrixInvert(const float* src, float* dst, int32_t n) {
  if (n == 3)
    Invert3(src, dst);
  else if (n == 2)
    Invert2(src, dst);
  else
    InvertN(src, dst, n);
}

// Writes the source anchors as columns (x, y, 1), inverts that matrix and multiplies the
// destination coordinates by it. The result is added to a, so callers pass zeros. The determinant
// is twice the signed area of the anchor triangle, so anchors on one line have no inverse. Anchors
// (0,0), (10,0), (0,10) sent to (5,5), (25,5), (5,25) give a[0] = 2 and a[2] = 5.
void KFM_SolveAffine(const KVX_Point* s, const KVX_Point* d, float* a) {
  float m[9] = {float(s[0].x), float(s[1].x), float(s[2].x), float(s[0].y), float(s[1].y),
                float(s[2].y), 1.0f,          1.0f,          1.0f};
  KFM_MatrixInvert(m, m, 3);
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) {
      a[i] += float(d[j].x) * m[j * 3 + i];
      a[i + 3] += float(d[j].y) * m[j * 3 + i];
    }
}

KVX_Point KFM_MapPoint(KVX_Point p, const KVX_Point* src, const KVX_Point* dst) {
  float a[6] = {};
  KFM_SolveAffine(src, dst, a);
  const float x = a[0] * float(p.x) + a[1] * float(p.y) + a[2];
  const float y = a[3] * float(p.x) + a[4] * float(p.y) + a[5];
  return {ToInt(static_cast<double>(x) + 0.5), ToInt(static_cast<double>(y) + 0.5)};
}

// The bounding box of all four mapped corners, since a turned or mirrored map can make any of them
// the outermost.
KVX_Rect KFM_MapRect(const KVX_Rect& r, const KVX_Point* src, const KVX_Point* dst) {
  const KVX_Point c[4] = {
      KFM_MapPoint({r.left, r.top}, src, dst), KFM_MapPoint({r.right, r.bottom}, src, dst),
      KFM_MapPoint({r.right, r.top}, src, dst), KFM_MapPoint({r.left, r.bottom}, src, dst)};
  KVX_Rect out{c[0].x, c[0].y, c[0].x, c[0].y};
  for (const KVX_Point& p : c) {
    if (p.x < out.left) out.left = p.x;
    if (p.y < out.top) out.top = p.y;
    if (p.x > out.right) out.right = p.x;
    if (p.y > out.bottom) out.bottom = p.y;
  }
  return out;
}

void KFM_WarpRowCopy(const KVX_Mask* src, uint8_t* row, int32_t n, int64_t x, int64_t y, int64_t dx,
                     int64_t dy) {
  WarpRow(src, row, n, x, y, dx, dy, [](int32_t, int32_t s) { return s; });
}
void KFM_WarpRowCopyPlain(const KVX_Mask* src, uint8_t* row, int32_t n, int64_t x, int64_t y, int64_t dx,
                          int64_t dy) {
  WarpRowPlain(src, row, n, x, y, dx, dy, [](int32_t, int32_t s) { return s; });
}
void KFM_WarpRowMax(const KVX_Mask* src, uint8_t* row, int32_t n, int64_t x, int64_t y, int64_t dx,
                    int64_t dy) {
  WarpRow(src, row, n, x, y, dx, dy, [](int32_t d, int32_t s) { return d > s ? d : s; });
}
void KFM_WarpRowSubtract(const KVX_Mask* src, uint8_t* row, int32_t n, int64_t x, int64_t y, int64_t dx,
                         int64_t dy) {
  WarpRow(src, row, n, x, y, dx, dy, [](int32_t d, int32_t s) { return d - s < 0 ? 0 : d - s; });
}
void KFM_WarpRowFn(const KVX_Mask* src, uint8_t* row, int32_t n, int64_t x, int64_t y, int64_t dx, int64_t dy,
                   KFM_OpFn combiner) {
  // Only the low byte of the combiner's result is stored, so a combiner returning 256 would write
  // 0.
  WarpRow(src, row, n, x, y, dx, dy, [combiner](int32_t d, int32_t s) { return combiner(d, s) & 0xFF; });
}

int32_t KFM_WarpMaskAffine(const KVX_Mask* src, const KVX_Point* srcA, const KVX_Point* dstA, KVX_Mask* dst,
                           KFM_OpFn combiner) {
  float a[6] = {};
  // Solved from destination to source, so every destination pixel is looked up once and an
  // enlarged template shows no holes.
  KFM_SolveAffine(dstA, srcA, a);
  int64_t f[6];
  if (!FixedMap(a, f)) return KFM_ERR_POINTS;
  const int32_t n = Width(*dst);
  for (int32_t y = dst->top; y < dst->bottom; ++y) {
    // Each row's start is computed afresh from the coefficients; f[0] and f[3] are then the steps
    // from one pixel to the next.
    const int64_t x0 = f[1] * y + f[2] + dst->left * f[0], y0 = f[4] * y + f[5] + dst->left * f[3];
    uint8_t* row = dst->data + int64_t{y - dst->top} * dst->pitch;
    // The two known combiners are recognised by address and not called, so a change to either
    // function has to be repeated in its row kernel.
    if (!combiner)
      KFM_WarpRowCopy(src, row, n, x0, y0, f[0], f[3]);
    else if (combiner == KFM_OpMax)
      KFM_WarpRowMax(src, row, n, x0, y0, f[0], f[3]);
    else if (combiner == KFM_OpSubSat)
      KFM_WarpRowSubtract(src, row, n, x0, y0, f[0], f[3]);
    else
      KFM_WarpRowFn(src, row, n, x0, y0, f[0], f[3], combiner);
  }
  return KFM_OK;
}

int32_t KFM_WarpMaskInto(MemMgr* mgr, const KVX_Mask* src, const KVX_Point* srcA, const KVX_Point* dstA,
                         KVX_Mask* dst, KFM_OpFn combiner, int32_t mode) {
  if (KFM_RectEmpty(KFM_MaskRect(*src)) || KFM_RectEmpty(KFM_MaskRect(*dst)) || !src->data || !dst->data)
    return KFM_OK;
  const int32_t sw = Width(*src), sh = Height(*src), dw = Width(*dst), dh = Height(*dst);
  // Shrinks the source by whole factors before warping, so that four-pixel sampling does not skip
  // most of a large template. A source 800 wide for a destination 250 wide gives rx = 3 and a
  // reduced width of 266; rectangle and anchors are divided by the same factors.
  if (mode == KFM_WARP_REDUCE_FIRST && sw >= dw && sh >= dh) {
    const int32_t rx = sw / dw, ry = sh / dh;
    const KVX_Rect rr{src->left / rx, src->top / ry, src->left / rx + sw / rx, src->top / ry + sh / ry};
    KVX_Mask reduced{};
    if (KFM_MaskAlloc(mgr, &reduced, rr) != KFM_OK) return KFM_ERR_MEMORY;
    KFM_MaskFill(&reduced, 255);
    KFM_ResizePlane(src->data, src->pitch, sw, sh, reduced.data, reduced.pitch, sw / rx, sh / ry,
                    KFM_RESIZE_BOX);
    KVX_Point anchors[3];
    for (int32_t i = 0; i < 3; ++i) anchors[i] = {srcA[i].x / rx, srcA[i].y / ry};
    const int32_t r = KFM_WarpMaskAffine(&reduced, anchors, dstA, dst, combiner);
    KFM_MaskFree(mgr, &reduced);
    return r;
  }
  // The splat takes no combiner: it replaces destination bytes by its average.
  if (mode == KFM_WARP_SPLAT && dw < sw && dh < sh) return Splat(mgr, src, srcA, dstA, dst);
  return KFM_WarpMaskAffine(src, srcA, dstA, dst, combiner);
}

int32_t KFM_WarpMaskLayer(MemMgr* mgr, const KVX_Mask* templ, const KVX_Point* templAnchors,
                          const KVX_Point* faceAnchors, KVX_Mask* dst, int32_t mode, int32_t fill,
                          const KVX_Rect& bounds) {
  const KVX_Rect r = LayerRect(KFM_MapRect(KFM_MaskRect(*templ), templAnchors, faceAnchors), bounds);
  const int32_t status = KFM_MaskAlloc(mgr, dst, r);
  if (status != KFM_OK) return status;
  KFM_MaskFill(dst, fill);
  const int32_t w = KFM_WarpMaskInto(mgr, templ, templAnchors, faceAnchors, dst, nullptr, mode);
  // A failed warp gives the new mask back, so the caller never receives a layer holding only the
  // fill.
  if (w != KFM_OK) KFM_MaskFree(mgr, dst);
  return w;
}

void KFM_SampleRow24(const KFM_Image* src, int32_t ox, int32_t oy, const int64_t* f, uint8_t* row, int32_t n,
                     int64_t x, int64_t y) {
  for (int32_t i = 0; i < n; ++i, x += f[0], y += f[3]) {
    const int64_t ix = x >> 16, iy = y >> 16;
    // The right and lower neighbours must be inside as well. The source's top-left pixel sits at
    // (ox, oy), hence the subtraction of both when the address is formed.
    if (ix < ox || iy < oy || ix + 1 >= int64_t{ox} + src->width || iy + 1 >= int64_t{oy} + src->height)
      continue;
    const int32_t fx = static_cast<int32_t>(x & 0xFFFF), fy = static_cast<int32_t>(y & 0xFFFF);
    const uint8_t* p = src->plane[0] + (iy - oy) * src->pitch[0] + 3 * (ix - ox);
    const uint8_t* q = p + src->pitch[0];
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t a = p[k], b = p[3 + k], c = q[k], d = q[3 + k];
      const int32_t top = a + (((b - a) * fx) >> 16), bottom = c + (((d - c) * fx) >> 16);
      row[3 * i + k] = static_cast<uint8_t>(top + (((bottom - top) * fy) >> 16));
    }
  }
}

int32_t KFM_WarpImage24(const KFM_Image* src, int32_t sox, int32_t soy, const KVX_Point* srcA,
                        const KVX_Point* dstA, KFM_Image* dst, int32_t dox, int32_t doy) {
  float a[6] = {};
  KFM_SolveAffine(dstA, srcA, a);
  int64_t f[6];
  if (!FixedMap(a, f)) return KFM_ERR_POINTS;
  for (int32_t j = 0; j < dst->height; ++j) {
    const int64_t y = int64_t{doy} + j;
    KFM_SampleRow24(src, sox, soy, f, dst->plane[0] + int64_t{j} * dst->pitch[0], dst->width,
                    y * f[1] + f[2] + dox * f[0], y * f[4] + f[5] + dox * f[3]);
  }
  return KFM_OK;
}

namespace {

int32_t Warp24ReduceFirst(MemMgr* mgr, const KFM_Image* src, int32_t sox, int32_t soy, const KVX_Point* srcA,
                          const KVX_Point* dstA, KFM_Image* dst, int32_t dox, int32_t doy) {
  int32_t rx = src->width / dst->width, ry = src->height / dst->height;
  if (rx < 2 && ry < 2) return KFM_WarpImage24(src, sox, soy, srcA, dstA, dst, dox, doy);
  // A source smaller than the destination on one axis is not reduced on that axis.
  if (rx < 1) rx = 1;
  // A 900 x 300 source for a 400 x 310 destination has rx = 2 and ry = 0; ry becomes 1, so only
  // the width is halved.
  if (ry < 1) ry = 1;
  KFM_Image reduced;
  const int32_t status = KFM_CreateImage(mgr, &reduced, KFM_FMT_BGR24, src->width / rx, src->height / ry);
  if (status != KFM_OK) return status;
  KFM_FillImage(&reduced, 255);
  KFM_ResizeImage(src, &reduced, KFM_RESIZE_BOX);
  KVX_Point anchors[3];
  for (int32_t i = 0; i < 3; ++i) anchors[i] = {srcA[i].x / rx, srcA[i].y / ry};
  const int32_t r = KFM_WarpImage24(&reduced, sox / rx, soy / ry, anchors, dstA, dst, dox, doy);
  KFM_FreeImage(mgr, &reduced);
  return r;
}

int32_t WarpGeneral(const KFM_Image* src, int32_t sox, int32_t soy, const KVX_Point* srcA,
                    const KVX_Point* dstA, KFM_Image* dst, int32_t dox, int32_t doy, KFM_OpFn combiner) {
  float a[6] = {};
  KFM_SolveAffine(dstA, srcA, a);
  for (int32_t j = 0; j < dst->height; ++j)
    for (int32_t i = 0; i < dst->width; ++i) {
      const float px = float(dox + i), py = float(doy + j);
      const float sx = a[0] * px + a[1] * py + a[2], sy = a[3] * px + a[4] * py + a[5];
      // The negated comparisons also drop NaN, and the upper limits are tested before the casts,
      // which could not hold larger values.
      if (!(sx >= float(sox)) || !(sy >= float(soy)) || sx > kMaxCoordinate || sy > kMaxCoordinate) continue;
      const int32_t ix = static_cast<int32_t>(sx), iy = static_cast<int32_t>(sy);
      if (int64_t{ix} + 1 >= int64_t{sox} + src->width || int64_t{iy} + 1 >= int64_t{soy} + src->height)
        continue;
      const int32_t lx = ix - sox, ly = iy - soy;
      const uint32_t p00 = KFM_GetPixel(src, lx, ly), p01 = KFM_GetPixel(src, lx, ly + 1),
                     p10 = KFM_GetPixel(src, lx + 1, ly), p11 = KFM_GetPixel(src, lx + 1, ly + 1);
      // u and u1, like v and v1, add up to 1, so the four products are the bilinear weights; the
      // 0.5 added below rounds to nearest.
      const float u = float(ix + 1) - sx, v = float(iy + 1) - sy, u1 = sx - float(ix), v1 = sy - float(iy);
      uint32_t out = 0;
      for (int32_t k = 0; k < 3; ++k) {
        const int32_t sh = 16 - 8 * k;
        const float c = u * v * float((p00 >> sh) & 0xFF) + u * v1 * float((p01 >> sh) & 0xFF) +
                        u1 * v * float((p10 >> sh) & 0xFF) + u1 * v1 * float((p11 >> sh) & 0xFF) + 0.5f;
        out |= (static_cast<uint32_t>(static_cast<int32_t>(c)) & 0xFFu) << sh;
      }
      // The combiner sees whole packed pixels here, not single channels as in the mask kernels.
      if (combiner)
        out = static_cast<uint32_t>(
            combiner(static_cast<int32_t>(KFM_GetPixel(dst, i, j)), static_cast<int32_t>(out)));
      KFM_SetPixel(dst, i, j, out);
    }
  return KFM_OK;
}

}  // namespace

int32_t KFM_WarpImageInto(MemMgr* mgr, const KFM_Image* src, int32_t sox, int32_t soy, const KVX_Point* srcA,
                          const KVX_Point* dstA, KFM_Image* dst, int32_t dox, int32_t doy, KFM_OpFn combiner,
                          int32_t mode) {
  if (src->format != dst->format) return KFM_ERR_FORMAT;
  if (src->format == KFM_FMT_BGR24)
    return mode == KFM_WARP_PLAIN ? KFM_WarpImage24(src, sox, soy, srcA, dstA, dst, dox, doy)
                                  : Warp24ReduceFirst(mgr, src, sox, soy, srcA, dstA, dst, dox, doy);
  if (src->format == KFM_FMT_GREY1) {
    // Both images are wrapped as masks over their own memory, placed at their origins, so the mask
    // warp writes straight into dst and nothing has to be freed.
    const KVX_Mask s{src->plane[0], src->pitch[0], sox, soy, sox + src->width, soy + src->height};
    KVX_Mask d{dst->plane[0], dst->pitch[0], dox, doy, dox + dst->width, doy + dst->height};
    return KFM_WarpMaskInto(mgr, &s, srcA, dstA, &d, combiner, mode);
  }
  return WarpGeneral(src, sox, soy, srcA, dstA, dst, dox, doy, combiner);
}

int32_t KFM_WarpImageLayer(MemMgr* mgr, const KFM_Image* templ, const KVX_Rect& templRect,
                           const KVX_Point* templAnchors, const KVX_Point* faceAnchors, KFM_Image* dst,
                           KVX_Rect* rectOut, int32_t fill, int32_t mode, const KVX_Rect& bounds) {
  const KVX_Rect r = LayerRect(KFM_MapRect(templRect, templAnchors, faceAnchors), bounds);
  *rectOut = r;
  // Nothing of the template lies on the image. dst is zeroed so that it holds no stale plane
  // pointers, while rectOut already has the empty rectangle.
  if (KFM_RectEmpty(r)) {
    std::memset(dst, 0, sizeof(*dst));
    return KFM_ERR_MEMORY;
  }
  const int32_t status = KFM_CreateImage(mgr, dst, templ->format, KFM_RectWidth(r), KFM_RectHeight(r));
  if (status != KFM_OK) return status;
  KFM_FillImage(dst, fill);
  const int32_t w = KFM_WarpImageInto(mgr, templ, templRect.left, templRect.top, templAnchors, faceAnchors,
                                      dst, r.left, r.top, nullptr, mode);
  if (w != KFM_OK) KFM_FreeImage(mgr, dst);
  return w;
}
