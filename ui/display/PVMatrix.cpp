/*
 * Builds, splits, combines and inverts the affine matrices that place a photo. Points are row
 * vectors, so in a product the left matrix acts first, and all the product methods depend on that
 * order. Compose and Decompose are counterparts that share one layout of scale, rotation and skew
 * in the upper two rows. Everything that needs an inverse goes through a row-major array and
 * Invert, and the bounds methods transform four corners and take their extremes.
 */
#include "ui/display/PVMatrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace PubQuillon {
namespace {

constexpr double kPi = std::numbers::pi;

// The box starts inverted at huge values, so the first corner replaces all four sides.
void BoundsOf(const PVMatrix& m, const double (*corners)[2], int n, PVDoubleRect* out) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int i = 0; i < n; ++i) {
    double x = corners[i][0], y = corners[i][1];
    m.TransformPoint(&x, &y);
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  *out = {x0, y0, x1, y1};
}

// Rounds away from the centre so no partly covered pixel is lost: -0.5..0.5 becomes -1..1.
PVIntRect Outward(const PVDoubleRect& r) {
  return {static_cast<int32_t>(std::floor(r.left)), static_cast<int32_t>(std::floor(r.top)),
          static_cast<int32_t>(std::ceil(r.right)), static_cast<int32_t>(std::ceil(r.bottom))};
}

void ToArray(const PVMatrix& m, double* a) {
  const double v[9] = {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33};
  std::copy(v, v + 9, a);
}

void FromArray(const double* a, PVMatrix* m) {
  m->m11 = a[0];
  m->m12 = a[1];
  m->m13 = a[2];
  m->m21 = a[3];
  m->m22 = a[4];
  m->m23 = a[5];
  m->m31 = a[6];
  m->m32 = a[7];
  m->m33 = a[8];
}

// Works on a copy, so m stays intact and out is written only on success.
bool InverseOf(const PVMatrix& m, PVMatrix* out) {
  double a[9];
  ToArray(m, a);
  if (!PVMatrix::Invert(a, 3)) return false;
  FromArray(a, out);
  return true;
}

}  // namespace

void PVMatrix::SetIdentity() {
  *this = PVMatrix();
}

// Skew enters the first row only, which lets Decompose read the rotation from the second. Scales 2
// and 3 with a quarter turn and no skew give m11 = 0, m12 = -2, m21 = 3, m22 = 0.
void PVMatrix::Compose(double sx, double sy, double r, double tx, double ty, double k) {
  // One turn is added so that -90 degrees becomes 270 and meets the test for three quarter turns
  // below.
  if (r < 0) r += 2 * kPi;
  double s = std::sin(r), c = std::cos(r);
  // Near a quarter turn the exact sine and cosine are used, since cos(pi / 2) in doubles is not
  // quite 0 and would leave a tiny slant in an upright photo.
  if (std::fabs(r) < 1e-6) {
    s = 0;
    c = 1;
  } else if (std::fabs(r - kPi / 2) < 1e-6) {
    s = 1;
    c = 0;
  } else if (std::fabs(r - kPi) < 1e-6) {
    s = 0;
    c = -1;
  } else if (std::fabs(r - 4.71238898038469) < 1e-6) {
    s = -1;
    c = 0;
  }
  const double t = std::tan(k);
  SetIdentity();
  m31 = tx;
  m32 = ty;
  m21 = sy * s;
  m22 = sy * c;
  m11 = sx * c + sx * t * s;
  m12 = -sx * s + sx * t * c;
}

void PVMatrix::ComposeFrom(const PVTransformParts& p) {
  // Negating scaleX flips the sign of the whole first row, which Decompose reports as mirror.
  Compose(p.mirror ? -p.scaleX : p.scaleX, p.scaleY, p.rotation, p.tx, p.ty, p.skew);
}

void PVMatrix::ComposeDegrees(double sx, double sy, int32_t rotation, double tx, double ty, int32_t skew) {
  Compose(sx, sy, rotation * kPi / 180, tx, ty, skew * kPi / 180);
}

void PVMatrix::Decompose(PVTransformParts* out) const {
  if (!out) return;
  // The second row is scaleY times (sin, cos), free of skew. A negative scaleY therefore reads as
  // a half turn: scales 1 and -1 come back as 1 and 1 with half a turn and mirror set.
  const double rotation = std::atan2(m21, m22);
  const double c = std::cos(rotation), s = std::sin(rotation);
  // Turning the first row back by the rotation leaves (scaleX, scaleX * tan(skew)), so d is the
  // signed scaleX and x below is the tangent.
  const double d = c * m11 - s * m12;
  double x, skew;
  if (d != 0) {
    x = (c * m12 + s * m11) / d;
    skew = std::atan(x);
  } else {
    skew = kPi / 2;
    // A large finite number stands for the infinite tangent, so the divisions below stay usable.
    x = 1e99;
  }
  if (std::fabs(x) < 1e-6) {
    skew = 0;
    x = 0;
  }
  // Dividing by the larger of sine and cosine avoids a divisor near 0; the next line does the same
  // for scaleX.
  out->scaleY = std::fabs(s) >= std::fabs(c) ? m21 / s : m22 / c;
  const double g = std::fabs(c + x * s) >= std::fabs(x * c - s) ? m11 / (c + x * s) : m12 / (x * c - s);
  out->scaleX = std::fabs(g);
  out->mirror = g < 0 ? 1 : 0;
  out->rotation = rotation;
  out->skew = skew;
  out->tx = m31;
  out->ty = m32;
}

void PVMatrix::TransformPoint(double* x, double* y) const {
  if (!x || !y) return;
  // Both inputs are saved because x is overwritten before y is computed.
  const double px = *x, py = *y;
  *x = px * m11 + py * m21 + m31;
  *y = px * m12 + py * m22 + m32;
}

bool PVMatrix::InverseTransformPoint(double* x, double* y) const {
  PVMatrix inv;
  if (!x || !y || !InverseOf(*this, &inv)) return false;
  inv.TransformPoint(x, y);
  return true;
}

void PVMatrix::Multiply(const PVMatrix& a, const PVMatrix& b) {
  // The result is built apart, so a or b may be this matrix, and its third column stays 0, 0, 1.
  PVMatrix r;
  r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
  r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
  r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
  r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
  r.m31 = a.m31 * b.m11 + a.m32 * b.m21 + b.m31;
  r.m32 = a.m31 * b.m12 + a.m32 * b.m22 + b.m32;
  *this = r;
}

// Sets this to inverse(m) * this: if this was a * b and m is a, b remains. A singular m leaves
// this unchanged.
bool PVMatrix::PremultiplyInverse(const PVMatrix& m) {
  PVMatrix inv;
  if (!InverseOf(m, &inv)) return false;
  const PVMatrix self = *this;
  Multiply(inv, self);
  return true;
}

// Sets this to this * inverse(m): from a * b with m equal to b, a remains.
bool PVMatrix::PostmultiplyInverse(const PVMatrix& m) {
  PVMatrix inv;
  if (!InverseOf(m, &inv)) return false;
  const PVMatrix self = *this;
  Multiply(self, inv);
  return true;
}

void PVMatrix::UnitSquareBounds(PVDoubleRect* out) const {
  static const double corners[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
  if (out) BoundsOf(*this, corners, 4, out);
}

void PVMatrix::UnitSquareBounds(PVIntRect* out) const {
  if (!out) return;
  PVDoubleRect d;
  UnitSquareBounds(&d);
  *out = Outward(d);
}

void PVMatrix::RectBounds(const PVDoubleRect& r, PVIntRect* out) const {
  if (!out) return;
  const double corners[4][2] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  PVDoubleRect d;
  BoundsOf(*this, corners, 4, &d);
  *out = Outward(d);
}

void PVMatrix::ImageRectBounds(int32_t width, int32_t height, const PVIntRect& p, PVIntRect* out) const {
  if (!out || width <= 0 || height <= 0) return;
  const double xs[4] = {double(p.left), double(p.right), double(p.right), double(p.left)};
  const double ys[4] = {double(p.top), double(p.top), double(p.bottom), double(p.bottom)};
  PVDoubleRect d{1e300, 1e300, -1e300, -1e300};
  for (int i = 0; i < 4; ++i) {
    // A pixel maps to the unit square as x / width - 0.5, so with width 200 the pixels 0 and 200
    // become -0.5 and 0.5. The last term gathers the two halves.
    const double X = xs[i] * m11 / width + ys[i] * m21 / height + m31 - (m11 + m21) / 2;
    const double Y = xs[i] * m12 / width + ys[i] * m22 / height + m32 - (m12 + m22) / 2;
    d = {std::min(d.left, X), std::min(d.top, Y), std::max(d.right, X), std::max(d.bottom, Y)};
  }
  *out = Outward(d);
}

bool PVMatrix::Invert(double* m, int32_t n) {
  if (!m || n <= 0) return false;
  std::vector<int32_t> rowSwap(static_cast<size_t>(n)), colSwap(static_cast<size_t>(n));
  auto at = [&](int32_t r, int32_t c) -> double& { return m[r * n + c]; };
  for (int32_t k = 0; k < n; ++k) {
    int32_t pr = k, pc = k;
    double best = 0;
    for (int32_t r = k; r < n; ++r)
      for (int32_t c = k; c < n; ++c)
        if (std::fabs(at(r, c)) > best) {
          best = std::fabs(at(r, c));
          pr = r;
          pc = c;
        }
    // The rest of the matrix is all zeros, so it is singular. Earlier passes may already have
    // changed m, so its contents are not usable after false.
    if (best == 0) return false;
    rowSwap[static_cast<size_t>(k)] = pr;
    colSwap[static_cast<size_t>(k)] = pc;
    if (pr != k)
      for (int32_t c = 0; c < n; ++c) std::swap(at(k, c), at(pr, c));
    if (pc != k)
      for (int32_t r = 0; r < n; ++r) std::swap(at(r, k), at(r, pc));
    const double pivot = at(k, k);
    // The inverse grows in the same storage: setting 1 before the division leaves 1 / pivot here,
    // and the 0 set in the other rows becomes -f / pivot.
    at(k, k) = 1;
    for (int32_t c = 0; c < n; ++c) at(k, c) /= pivot;
    for (int32_t r = 0; r < n; ++r) {
      if (r == k) continue;
      const double f = at(r, k);
      at(r, k) = 0;
      for (int32_t c = 0; c < n; ++c) at(r, c) -= f * at(k, c);
    }
  }
  // Swapped rows of the input are swapped columns of the inverse and the reverse, so the recorded
  // swaps are undone crosswise, last one first.
  for (int32_t k = n - 1; k >= 0; --k) {
    const int32_t pr = rowSwap[static_cast<size_t>(k)], pc = colSwap[static_cast<size_t>(k)];
    if (pr != k)
      for (int32_t r = 0; r < n; ++r) std::swap(at(r, k), at(r, pr));
    if (pc != k)
      for (int32_t c = 0; c < n; ++c) std::swap(at(k, c), at(pc, c));
  }
  return true;
}

double RadiansToDegrees(double a) {
  return a * 180 / kPi;
}

int32_t RadiansToWholeDegrees(double a) {
  // The added turn lifts angles down to -2 pi above zero before truncation, and the remainder
  // folds 360 to 0: -pi / 2 gives 270.
  return static_cast<int32_t>((a + 2 * kPi) * 180 / kPi + 0.5) % 360;
}

}  // namespace PubQuillon
