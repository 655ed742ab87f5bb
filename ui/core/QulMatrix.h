#pragma once
// The 3 x 3 matrix of nine doubles for row vectors (x, y, 1): translation in the third row, points divided
// by w. Matrices kept by elements come from their own fixed-block pool.
//
// Stored row by row: m[0] m[1] m[2] = m11 m12 m13, m[3] m[4] m[5] = m21 m22 m23, m[6] m[7] m[8] = m31 m32
// m33. A point maps to x' = (x m11 + y m21 + m31) / w, y' = (x m12 + y m22 + m32) / w with
// w = x m13 + y m23 + m33. A w of 0 (or one that is not finite) is singular: the point has no image, and
// TransformPoint says so instead of producing an infinity or a NaN.

#include <cmath>

#include "ui/core/MarkupValue.h"
#include "ui/core/MemoryAllocator.h"

namespace PubQuillon {

struct QulMatrix : MemAlloBase<QulMatrix> {
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  void SetIdentity() { *this = QulMatrix(); }
  void Reset() { SetIdentity(); }
  bool IsIdentity() const {
    static const QulMatrix identity;
    for (int i = 0; i < 9; ++i)
      if (m[i] != identity.m[i]) return false;
    return true;
  }
  bool IsAffine() const { return m[2] == 0 && m[5] == 0 && m[8] == 1; }
  bool IsFinite() const {
    for (double v : m)
      if (!std::isfinite(v)) return false;
    return true;
  }

  // out = this x other (row vectors: this applies first).
  void MultiplyInto(const QulMatrix& other, QulMatrix* out) const {
    QulMatrix r;
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)
        r.m[row * 3 + col] =
            m[row * 3] * other.m[col] + m[row * 3 + 1] * other.m[3 + col] + m[row * 3 + 2] * other.m[6 + col];
    *out = r;
  }
  // this = this x other.
  void Multiply(const QulMatrix& other) { MultiplyInto(other, this); }

  // 1 and out = the inverse; 0 when the matrix is singular or not finite (out untouched).
  int Invert(QulMatrix* out) const {
    if (!IsFinite()) return 0;
    QulMatrix r;
    if (IsAffine()) {
      const double det = m[0] * m[4] - m[1] * m[3];
      if (det == 0 || !std::isfinite(1.0 / det)) return 0;
      const double inv = 1.0 / det;
      r.m[0] = m[4] * inv;
      r.m[1] = -m[1] * inv;
      r.m[3] = -m[3] * inv;
      r.m[4] = m[0] * inv;
      r.m[6] = (m[3] * m[7] - m[4] * m[6]) * inv;
      r.m[7] = (m[1] * m[6] - m[0] * m[7]) * inv;
    } else {
      const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
      const double c00 = e * i - f * h, c01 = c * h - b * i, c02 = b * f - c * e;
      const double det = a * c00 + d * c01 + g * c02;
      if (det == 0 || !std::isfinite(1.0 / det)) return 0;
      const double inv = 1.0 / det;
      r.m[0] = c00 * inv;
      r.m[1] = c01 * inv;
      r.m[2] = c02 * inv;
      r.m[3] = (f * g - d * i) * inv;
      r.m[4] = (a * i - c * g) * inv;
      r.m[5] = (c * d - a * f) * inv;
      r.m[6] = (d * h - e * g) * inv;
      r.m[7] = (b * g - a * h) * inv;
      r.m[8] = (a * e - b * d) * inv;
    }
    if (!r.IsFinite()) return 0;
    *out = r;
    return 1;
  }
  // Inverts in place; 0 and the matrix unchanged when it is singular.
  int InvertInPlace() {
    QulMatrix r;
    if (!Invert(&r)) return 0;
    *this = r;
    return 1;
  }

  // Applies the matrix with the division by w. Returns false (out untouched) when w is 0 or the result is
  // not finite.
  bool TransformPoint(DPOINT* out, const DPOINT& p) const {
    const double w = p.x * m[2] + p.y * m[5] + m[8];
    if (w == 0 || !std::isfinite(w)) return false;
    const double x = (p.x * m[0] + p.y * m[3] + m[6]) / w;
    const double y = (p.x * m[1] + p.y * m[4] + m[7]) / w;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    out->x = x;
    out->y = y;
    return true;
  }

  // this = this x S.
  void Scale(double sx, double sy) {
    m[0] *= sx, m[3] *= sx, m[6] *= sx;
    m[1] *= sy, m[4] *= sy, m[7] *= sy;
  }
  // this = this x T.
  void Translate(double dx, double dy) {
    m[0] += m[2] * dx, m[3] += m[5] * dx, m[6] += m[8] * dx;
    m[1] += m[2] * dy, m[4] += m[5] * dy, m[7] += m[8] * dy;
  }
  // Appends a scale about the centre (cx, cy); the matrix is not reset first.
  void SetScaleTranslate(double sx, double sy, double cx, double cy) {
    Translate(-cx, -cy);
    Scale(sx, sy);
    Translate(cx, cy);
  }
  // this = this x R(degrees): each row (x, y) becomes (x cos - y sin, x sin + y cos). With y growing
  // downwards a positive angle turns clockwise.
  void Rotate(double degrees) {
    const double a = degrees * kRadiansPerDegree, c = std::cos(a), s = std::sin(a);
    for (int row = 0; row < 3; ++row) {
      const double x = m[row * 3], y = m[row * 3 + 1];
      m[row * 3] = x * c - y * s;
      m[row * 3 + 1] = x * s + y * c;
    }
  }
  // Appends a rotation about (cx, cy).
  void RotateAt(double degrees, double cx, double cy) {
    Translate(-cx, -cy);
    Rotate(degrees);
    Translate(cx, cy);
  }
  // Appends a shear along x by tan(ax) followed by one along y by tan(ay) (degrees): the appended
  // matrix is [[1, ty, 0], [tx, 1 + tx ty, 0], [0, 0, 1]].
  void Skew(double ax, double ay) {
    const double tx = std::tan(ax * kRadiansPerDegree), ty = std::tan(ay * kRadiansPerDegree);
    for (int row = 0; row < 3; ++row) m[row * 3] += tx * m[row * 3 + 1];
    for (int row = 0; row < 3; ++row) m[row * 3 + 1] += ty * m[row * 3];
  }
  // Appends a skew about (cx, cy).
  void SkewAt(double ax, double ay, double cx, double cy) {
    Translate(-cx, -cy);
    Skew(ax, ay);
    Translate(cx, cy);
  }

  static constexpr double kRadiansPerDegree = 0.017453292519943295;
};

inline MemoryAllocator<QulMatrix>* GetQulMatrixPool() {
  return MemoryAllocator<QulMatrix>::Get();
}

}  // namespace PubQuillon
