/*
 * Computes a transform's matrix on demand through the virtual ComputeMatrix and keeps one owned
 * copy until it is invalidated.
 */
#include "ui/core/QulTransform.h"

namespace PubQuillon {

QulTransform::~QulTransform() {
  InvalidateMatrix();
}

void QulTransform::CopyFrom(Object* source) {
  DependencyObject::CopyFrom(source);
}

void QulTransform::Clear() {
  InvalidateMatrix();
  DependencyObject::Clear();
}

void QulTransform::InvalidateMatrix() {
  delete cached_;
  cached_ = nullptr;
}

// An enclosing transform may have built its matrix from this one, so its copy is stale too.
void QulTransform::OnReferenceChanged() {
  InvalidateMatrix();
  for (DependencyObject* p = GetParent(); p; p = p->GetParent())
    if (auto* t = dynamic_cast<QulTransform*>(p)) t->InvalidateMatrix();
}

void QulTransform::ComputeMatrix(QulMatrix* out) {
  out->SetIdentity();
}

double QulTransform::GetDouble(PropertyId id, double fallback) {
  double v = fallback;
  return GetValue(id, kKindDouble, &v) ? v : fallback;
}

void QulTransform::GetMatrix(QulMatrix* out) {
  if (!out) return;
  // The copy does not record its reference box; the setters keep it valid. Setting RefWidth from
  // 100 to 100 keeps it, 100 to 120 drops it.
  if (cached_) {
    *out = *cached_;
    return;
  }
  QulMatrix computed;
  ComputeMatrix(&computed);
  *out = computed;
  cached_ = new QulMatrix(computed);  // null when the pool is exhausted: computed again next time
}

}  // namespace PubQuillon
