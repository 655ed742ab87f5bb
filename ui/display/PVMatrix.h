#pragma once
// The affine matrix that places a photo: the photo is the unit square centred on the origin and the
// matrix carries scale, rotation, skew, mirroring and translation. Points are row vectors:
// (x, y) -> (x m11 + y m21 + m31, x m12 + y m22 + m32).

#include <cstdint>

namespace PubQuillon {

struct PVTransformParts {
  double tx = 0, ty = 0;
  double scaleX = 1, scaleY = 1;  // scaleX as an absolute value; the sign is the mirror flag
  double rotation = 0, skew = 0;  // radians
  int32_t mirror = 0;
};

struct PVDoubleRect {
  double left = 0, top = 0, right = 0, bottom = 0;
};
struct PVIntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class PVMatrix {
 public:
  double m11 = 1, m12 = 0, m13 = 0;
  double m21 = 0, m22 = 1, m23 = 0;
  double m31 = 0, m32 = 0, m33 = 1;

  void SetIdentity();
  void Compose(double sx, double sy, double rotation, double tx, double ty, double skew);
  void ComposeFrom(const PVTransformParts& parts);
  void ComposeDegrees(double sx, double sy, int32_t rotation, double tx, double ty, int32_t skew);
  void Decompose(PVTransformParts* out) const;
  void TransformPoint(double* x, double* y) const;
  // Through the inverse; false (point unchanged) for a singular matrix.
  bool InverseTransformPoint(double* x, double* y) const;
  void Multiply(const PVMatrix& a, const PVMatrix& b);
  bool PremultiplyInverse(const PVMatrix& m);
  bool PostmultiplyInverse(const PVMatrix& m);
  void Translate(double dx, double dy) {
    m31 += dx;
    m32 += dy;
  }
  void UnitSquareBounds(PVDoubleRect* out) const;
  void UnitSquareBounds(PVIntRect* out) const;
  void RectBounds(const PVDoubleRect& rect, PVIntRect* out) const;
  void ImageRectBounds(int32_t width, int32_t height, const PVIntRect& pixels, PVIntRect* out) const;

  // In-place Gauss-Jordan inverse of an n x n row-major matrix with full pivoting; false when a pivot
  // is 0.
  static bool Invert(double* m, int32_t n);
};

double RadiansToDegrees(double a);
int32_t RadiansToWholeDegrees(double a);

}  // namespace PubQuillon
