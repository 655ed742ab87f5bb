#pragma once
// The base of the two-dimensional transforms that elements draw and hit-test through. A transform
// computes its matrix for a reference box handed to it before each use: the owner's render-transform
// origin as fractions of its size (RefX, RefY) and its laid-out size (RefWidth, RefHeight). The markup
// library derives the concrete transforms (rotate, scale, skew, translate, perspective, matrix, groups)
// and overrides ComputeMatrix. The matrix is cached in a pooled copy until the box or a parameter
// changes; a change drops the caches of every enclosing transform as well.

#include "ui/core/DependencyObject.h"
#include "ui/core/QulMatrix.h"

namespace PubQuillon {

class QulTransform : public DependencyObject {
 public:
  QulTransform() = default;
  ~QulTransform() override;
  // The property copy only: the reference box and the cache are not copied.
  void CopyFrom(Object* source) override;
  void Clear() override;

  // Copies the matrix for the current reference box, computing and caching it on first use.
  void GetMatrix(QulMatrix* out);
  // The owner sets the box in this order right before GetMatrix; an unchanged value keeps the caches.
  void SetRefX(double v) { SetRefXSlot(v); }
  void SetRefY(double v) { SetRefYSlot(v); }
  void SetRefWidth(double v) { SetRefWidthSlot(v); }
  void SetRefHeight(double v) { SetRefHeightSlot(v); }
  double GetRefX() const { return GetRefXSlot(); }
  double GetRefY() const { return GetRefYSlot(); }
  double GetRefWidth() const { return GetRefWidthSlot(); }
  double GetRefHeight() const { return GetRefHeightSlot(); }
  // Drops the cached matrix of this transform only.
  void InvalidateMatrix();
  // Drops this transform's cache and that of every transform up the parent chain (elements on the way
  // are passed over): the reference box changed.
  void OnReferenceChanged();
  // As OnReferenceChanged, but the walk stops at the first element parent, which has its transform
  // update and repaint queued: a parameter of the matrix changed. Defined by the window library,
  // which knows the element.
  void OnMatrixPropertyChanged();

 protected:
  // The matrix for the current reference box; the identity in the base.
  virtual void ComputeMatrix(QulMatrix* out);
  // The reference-box slots; a group forwards the setters to its children and reads 0.
  virtual void SetRefXSlot(double v) { SetRef(refX_, v); }
  virtual double GetRefXSlot() const { return refX_; }
  virtual void SetRefYSlot(double v) { SetRef(refY_, v); }
  virtual double GetRefYSlot() const { return refY_; }
  virtual void SetRefWidthSlot(double v) { SetRef(refWidth_, v); }
  virtual double GetRefWidthSlot() const { return refWidth_; }
  virtual void SetRefHeightSlot(double v) { SetRef(refHeight_, v); }
  virtual double GetRefHeightSlot() const { return refHeight_; }

  // The reference point (RefX x RefWidth, RefY x RefHeight).
  DPOINT GetReferencePoint() const { return {refX_ * refWidth_, refY_ * refHeight_}; }
  // Reads a double property, or `fallback` when it has no value.
  double GetDouble(PropertyId id, double fallback);

 private:
  void SetRef(double& field, double v) {
    if (field == v) return;  // a NaN never compares equal and is always stored
    field = v;
    OnReferenceChanged();
  }
  double refX_ = 0, refY_ = 0, refWidth_ = 0, refHeight_ = 0;
  QulMatrix* cached_ = nullptr;  // owned, from the matrix pool
};

}  // namespace PubQuillon
