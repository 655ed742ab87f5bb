#pragma once
// The base of the two-dimensional transforms that elements draw and hit-test through. A transform
// computes its matrix for a reference box (x, y, width, height) handed to it before each use; the
// animation library derives the concrete transforms (scale, rotate, translate, groups) and overrides
// ComputeMatrix. The matrix is cached in a pooled copy until the box or a parameter changes.

#include "ui/core/DependencyObject.h"
#include "ui/core/QulMatrix.h"

namespace PubQuillon {

class QulTransform : public DependencyObject {
 public:
  QulTransform() = default;
  ~QulTransform() override;
  void Clear() override;

  // Copies the matrix for the current reference box, computing and caching it on first use.
  void GetMatrix(QulMatrix* out);
  void SetRefX(double v) { SetRef(refX_, v); }
  void SetRefY(double v) { SetRef(refY_, v); }
  void SetRefWidth(double v) { SetRef(refWidth_, v); }
  void SetRefHeight(double v) { SetRef(refHeight_, v); }
  double GetRefX() const { return refX_; }
  double GetRefY() const { return refY_; }
  double GetRefWidth() const { return refWidth_; }
  double GetRefHeight() const { return refHeight_; }
  // Drops the cached matrix (a parameter changed).
  void InvalidateMatrix();

 protected:
  // The matrix for the current reference box; the identity in the base.
  virtual void ComputeMatrix(QulMatrix* out);

 private:
  void SetRef(double& field, double v) {
    if (field == v) return;
    field = v;
    InvalidateMatrix();
  }
  double refX_ = 0, refY_ = 0, refWidth_ = 0, refHeight_ = 0;
  QulMatrix* cached_ = nullptr;  // owned, from the matrix pool
};

}  // namespace PubQuillon
