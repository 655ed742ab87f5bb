#include "ui/core/QulTransform.h"

namespace PubQuillon {

QulTransform::~QulTransform() {
  InvalidateMatrix();
}

void QulTransform::Clear() {
  InvalidateMatrix();
  DependencyObject::Clear();
}

void QulTransform::InvalidateMatrix() {
  delete cached_;
  cached_ = nullptr;
}

void QulTransform::ComputeMatrix(QulMatrix* out) {
  out->SetIdentity();
}

void QulTransform::GetMatrix(QulMatrix* out) {
  if (!out) return;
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
