// Element: render transforms and the window matrix (layout coordinates to window pixels).

#include "ui/core/QulTransform.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"

namespace PubQuillon {
namespace {

// The transform a value holds; reference added.
QulTransform* TransformOf(QulValue* value) {
  Ref<QulValue> v = Adopt(value);
  Object* o = nullptr;
  if (!v || !v->GetObject(&o)) return nullptr;  // the value adds the caller's reference
  auto* t = dynamic_cast<QulTransform*>(o);
  if (!t && o) o->Release();
  return t;
}

QulTransform* ReadTransform(const Element* e, PropertyId id) {
  return TransformOf(const_cast<Element*>(e)->GetQulValue(id));
}

// The transform set on the element itself, not one a style gives it.
QulTransform* ReadLocalTransform(Element* e, PropertyId id) {
  return TransformOf(e->GetLocalValue(id));
}

// Sets one of the element's transforms, as the back object is set: the one it replaces is disposed when
// the element owned it (see DisposeOwnedRenderTransforms) and its other transform slot does not hold it.
int32_t ReplaceTransform(Element* e, PropertyId id, QulTransform* transform) {
  QulTransform* old = ReadLocalTransform(e, id);  // reference added
  const int32_t r = e->SetValue(id, kKindObject, transform);
  if (transform) transform->SetParent(e);
  const PropertyId otherId = id == kPropRenderTransform ? kPropRenderTransformForSub : kPropRenderTransform;
  Ref<QulTransform> other = Adopt(ReadLocalTransform(e, otherId));
  if (old && old != transform && old != other.Get() && old->GetParent() == e)
    Object::Dispose(old);
  else if (old)
    old->Release();
  return r;
}

bool ReadOrigin(const Element* e, PropertyId id, DPOINT* out) {
  Ref<QulValue> v = Adopt(const_cast<Element*>(e)->GetQulValue(id));
  if (!v || v->GetKind() != kKindPoint) return false;
  const auto* d = static_cast<const double*>(v->PayloadRef());
  *out = {d[0], d[1]};
  return true;
}

// The transform's matrix for the box (origin, actual size).
void TransformMatrix(const Element* e, QulTransform* t, PropertyId originId, QulMatrix* out) {
  DPOINT origin{0, 0};
  ReadOrigin(e, originId, &origin);
  t->SetRefX(origin.x);
  t->SetRefY(origin.y);
  t->SetRefWidth(e->GetActualWidth());
  t->SetRefHeight(e->GetActualHeight());
  t->GetMatrix(out);
}

}  // namespace

// A transform's parameter changed: its matrix and those of the enclosing groups go, and the element
// that holds the outermost one queues its transform update and repaint.
void QulTransform::OnMatrixPropertyChanged() {
  InvalidateMatrix();
  for (DependencyObject* p = GetParent(); p; p = p->GetParent()) {
    if (auto* t = dynamic_cast<QulTransform*>(p)) {
      t->InvalidateMatrix();
      continue;
    }
    if (auto* e = dynamic_cast<Element*>(p)) {
      e->InvalidateRenderTree();
      return;
    }
  }
}

int32_t Element::SetRenderTransform(QulTransform* transform) {
  return ReplaceTransform(this, kPropRenderTransform, transform);
}

int32_t Element::SetRenderTransformForSub(QulTransform* transform) {
  return ReplaceTransform(this, kPropRenderTransformForSub, transform);
}

// The element owns the transforms set on it (not a style's) that it is the parent of. A transform's property slots hold the transform
// itself, so releasing it is not enough: it is disposed with its owner.
void Element::DisposeOwnedRenderTransforms() {
  for (PropertyId id : {kPropRenderTransform, kPropRenderTransformForSub}) {
    QulTransform* t = ReadLocalTransform(this, id);  // reference added
    if (t && t->GetParent() == this)
      Object::Dispose(t);
    else if (t)
      t->Release();
  }
}

QulTransform* Element::GetRenderTransform() const {
  return ReadTransform(this, kPropRenderTransform);
}

QulTransform* Element::GetRenderTransformForSub() const {
  return ReadTransform(this, kPropRenderTransformForSub);
}

int32_t Element::GetRenderTransformOrigin(DPOINT* out) const {
  return out && ReadOrigin(this, kPropRenderTransformOrigin, out) ? 1 : 0;
}

int32_t Element::GetRenderTransformOriginForSub(DPOINT* out) const {
  return out && ReadOrigin(this, kPropRenderTransformOriginForSub, out) ? 1 : 0;
}

void Element::SetRenderTransformOrigin(const DPOINT* p) {
  if (p) SetValue(kPropRenderTransformOrigin, kKindPoint, p);
}

void Element::SetRenderTransformOriginForSub(const DPOINT* p) {
  if (p) SetValue(kPropRenderTransformOriginForSub, kKindPoint, p);
}

void Element::GetLayoutMatrix(QulMatrix* out) const {
  out->SetIdentity();
  out->m[6] = actualX_;
  out->m[7] = actualY_;
}

int32_t Element::GetOwnRenderTransformMatrix(QulMatrix* out) const {
  Ref<QulTransform> t = Adopt(GetRenderTransform());
  if (!t) return 0;
  QulMatrix layout, inverse, m;
  GetLayoutMatrix(&layout);
  inverse = layout;
  inverse.m[6] = -actualX_;  // the inverse of a pure translation
  inverse.m[7] = -actualY_;
  TransformMatrix(this, t.Get(), kPropRenderTransformOrigin, &m);
  inverse.Multiply(m);
  inverse.Multiply(layout);
  *out = inverse;
  return 1;
}

int32_t Element::GetAncestorRenderTransformMatrix(QulMatrix* out) const {
  Ref<QulTransform> own = Adopt(GetRenderTransform());
  Ref<QulTransform> sub = Adopt(GetRenderTransformForSub());
  if (!own && !sub) return 0;
  QulMatrix layout, product;
  GetLayoutMatrix(&layout);
  product.m[6] = -actualX_;
  product.m[7] = -actualY_;
  if (sub) {
    QulMatrix f;
    TransformMatrix(this, sub.Get(), kPropRenderTransformOriginForSub, &f);
    product.Multiply(f);
  }
  if (own) {
    QulMatrix m;
    TransformMatrix(this, own.Get(), kPropRenderTransformOrigin, &m);
    product.Multiply(m);
  }
  product.Multiply(layout);
  *out = product;
  return 1;
}

int32_t Element::ComputeWindowMatrix(Element* element, QulMatrix* out) {
  out->SetIdentity();
  if (!element) return 0;
  int32_t result = 0;
  for (Element* p = element; p; p = p->GetParentElement()) {
    QulMatrix m;
    const int32_t has =
        p == element ? p->GetOwnRenderTransformMatrix(&m) : p->GetAncestorRenderTransformMatrix(&m);
    if (has) {
      out->Multiply(m);
      result = 1;
    }
    if (element->IsTransformRoot(p)) break;
  }
  if (Application* app = element->displayScaled_ ? GetApplication() : nullptr) {
    const double sx = app->GetRenderThread().GetScaleX(), sy = app->GetRenderThread().GetScaleY();
    if (sx != 1.0 || sy != 1.0) {
      out->Scale(sx, sy);
      result = 1;
    }
  }
  return result;
}

void Element::UpdateRenderTransform() {
  if (IsRenderSkipped()) return;
  state_.Clear(kStateTransformDirty);
  QulMatrix computed;
  if (ComputeWindowMatrix(this, &computed)) {
    // A transform that produced an infinity or a NaN is kept as a singular matrix: the element is then
    // neither hit nor drawn, and no such value reaches hit tests, clips or vertices.
    if (!computed.IsFinite()) {
      computed = QulMatrix();
      computed.m[0] = computed.m[4] = 0;
    }
    if (!windowMatrix_) windowMatrix_ = new QulMatrix;
    if (windowMatrix_) *windowMatrix_ = computed;
  } else {
    delete windowMatrix_;
    windowMatrix_ = nullptr;
  }
  InvalidateVisual(true);
  OnRenderTransformChanged();
  auto args = Make<EventArgs>(kEventRenderTransformChanged, this);
  RaiseRoutedEvent(args.Get());
}

void Element::InvalidateRenderTree() {
  InvalidateRenderTransform();
  InvalidateVisual(true);
  if (backObject_) backObject_->InvalidateRenderTree();
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->InvalidateRenderTree();
}

}  // namespace PubQuillon
