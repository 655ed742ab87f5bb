#include "ui/display/PreMergeElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/render/RenderLayer.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

const int32_t kTrue = 1;
const PropertyTableRow kPreMergeRows[] = {
    {"Available", kPropAvailable, kKindBool, &kTrue, 0},
};

}  // namespace

const PropertyTableRow* GetPreMergeElementPropertyRows(size_t* count) {
  *count = sizeof(kPreMergeRows) / sizeof(kPreMergeRows[0]);
  return kPreMergeRows;
}

PreMergeElement::PreMergeElement() : PreMergeElement(nullptr, 0, 0, 0) {}

PreMergeElement::PreMergeElement(const PropertyTableRow* rows, size_t count, PropertyId firstName,
                                 PropertyId secondName)
    : rows_(rows), rowCount_(count), firstName_(firstName), secondName_(secondName) {
  SetPosInteger(0);  // composed positions are never rounded to whole pixels
  SetDisplayScaled(false);
}

PreMergeElement::~PreMergeElement() {
  DetachSources();
}

void PreMergeElement::Clear() {
  DetachSources();
  Element::Clear();
}

void PreMergeElement::ResolveOwnedBindings() {
  Element::ResolveOwnedBindings();
  if (!firstName_ && !secondName_) return;
  DetachSources();
  ResolveSources();
}

void PreMergeElement::ResolveSources() {
  if (!GetAvailable()) {
    DetachSources();
    return;
  }
  if (!first_.element && firstName_) AttachSource(GetNarrowProperty(firstName_), &first_);
  if (!second_.element && secondName_) AttachSource(GetNarrowProperty(secondName_), &second_);
}

void PreMergeElement::OnRenderStateUpdated() {
  // A partial repaint of the window refreshes the sources too.
  Window* window = GetWindow();
  if (!window) return;
  if (first_.element) window->AddToDrawList(first_.element.Get());
  if (second_.element) window->AddToDrawList(second_.element.Get());
}

Object* PreMergeElement::Clone() {
  auto* copy = new PreMergeElement;
  copy->CopyFrom(this);
  return copy;
}

void PreMergeElement::CopyFrom(Object* source) {
  Element::CopyFrom(source);
  if (auto* other = dynamic_cast<PreMergeElement*>(source))
    rootTransformElement_ = other->rootTransformElement_;
}

int32_t PreMergeElement::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string a;
  if (loader->GetAttributeA(a, L"RootRenderTransformElement") && a != rootTransformElement_)
    rootTransformElement_ = a;
  a.clear();
  if (loader->GetAttributeA(a, L"Available") && !a.empty()) SetAvailable(ParseBool(a.c_str()) != 0);
  return 1;
}

PropertyId PreMergeElement::GetPropertyId(const char* name) {
  if (!name) return 0;
  if (const PropertyTableRow* row = FindPropertyRow(rows_, rowCount_, name)) return row->id;
  size_t count = 0;
  const PropertyTableRow* rows = GetPreMergeElementPropertyRows(&count);
  if (const PropertyTableRow* row = FindPropertyRow(rows, count, name)) return row->id;
  return Element::GetPropertyId(name);
}

int32_t PreMergeElement::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (!name || !text || !out) return 0;
  size_t count = 0;
  const PropertyTableRow* row = FindPropertyRow(rows_, rowCount_, name);
  if (!row) row = FindPropertyRow(GetPreMergeElementPropertyRows(&count), count, name);
  if (row) {
    *out = QulValue::FromText(row->kind, text);
    return *out ? 1 : 0;
  }
  return Element::ParseValue(name, text, out);
}

void PreMergeElement::OnPropertyChanged(PropertyId id) {
  // The element sets its own layout rectangle: that causes no layout or repaint work.
  if (id >= kPropActualX && id <= kPropActualHeight) return;
  if (id && id == firstName_) {
    DetachSource(&first_);
    ResolveSources();
  } else if (id && id == secondName_) {
    DetachSource(&second_);
    ResolveSources();
  } else if (id == kPropAvailable && (firstName_ || secondName_)) {
    ResolveSources();
  }
  Element::OnPropertyChanged(id);
}

int32_t PreMergeElement::IsTransformRoot(Element* candidate) {
  if (rootTransformElement_.empty()) return candidate == this ? 1 : 0;
  return candidate && rootTransformElement_ == candidate->GetName() ? 1 : 0;
}

int32_t PreMergeElement::IsSameRect(const DRect& r) const {
  return GetActualX() == r.left && GetActualY() == r.top && GetActualHeight() == r.bottom - r.top &&
                 GetActualWidth() == r.right - r.left
             ? 1
             : 0;
}

int32_t PreMergeElement::HitTestCore(const DPOINT& point, Element** out, int32_t fromParent) {
  if (fromParent && IsInSharedLayer()) return 0;
  bool known = false, inside = false;
  DPOINT local{0, 0};
  auto test = [&] {
    bool ok = true;
    local = WindowToLocalChecked(point, &ok);
    inside = ok && local.x >= GetActualX() && local.x < GetActualX() + GetActualWidth() &&
             local.y >= GetActualY() && local.y < GetActualY() + GetActualHeight();
    known = true;
  };
  if (IsHitTestable()) {
    test();
    if (inside && HitTestContent(local, out)) return 1;
  }
  if (!IsSubHitTestable()) return 0;
  if (!known) test();
  return inside ? HitTestAlpha(local, out) : 0;
}

bool PreMergeElement::AttachSource(const std::string& name, Source* source) {
  if (name.empty()) return false;
  Ref<DependencyObject> found = Adopt(DependencyObject::FindName(name.c_str()));  // the nearest name scope
  auto* element = dynamic_cast<Element*>(found.Get());
  if (!element || element == this) return false;
  AttachSourceElement(element, source);
  return static_cast<bool>(source->element);
}

void PreMergeElement::AttachSourceElement(Element* element, Source* source) {
  if (!element) return;
  element->CreateRenderLayer();  // the source now draws its subtree into its own layer
  RenderLayer* layer = element->GetRenderLayer();
  if (!layer) return;
  layer->AddElement(this);
  source->element = element;
  source->layer = layer;
}

void PreMergeElement::DetachSource(Source* source) {
  if (RenderLayer* layer = source->layer) {
    source->layer = nullptr;
    layer->RemoveElement(this);
  }
  if (source->element) {
    Ref<Element> element(std::move(source->element));
    element->UpdateMergeCache(this);
  }
}

std::string PreMergeElement::GetNarrowProperty(PropertyId id) const {
  Ref<QulValue> v = Adopt(const_cast<PreMergeElement*>(this)->GetQulValue(id));
  const char* text = nullptr;
  if (!v || !v->GetString(&text) || !text) return {};
  return text;
}

const DRect* PreMergeElement::SourceClip(const Source& source) {
  return source.element && source.layer ? source.layer->GetDirtyRect() : nullptr;
}

void PreMergeElement::UpdateLayerContentFromFirst() {
  if (!GetWindow()) return;
  InvalidateVisual(false);
  const DRect* clip = SourceClip(first_);
  const DRect r = clip ? *clip : DRect{0, 0, 0, 0};
  const int32_t same = IsSameRect(r);
  SetActualRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (!same) UpdateRenderTransform();
  UpdateRenderState(1);
}

plat::Affine PreMergeElement::LayerToTarget(const RenderLayer* layer) const {
  plat::Affine m = plat::Affine::Translation(layer->GetOriginX(), layer->GetOriginY());
  if (const QulMatrix* w = GetWindowMatrix())
    m = m.Then({w->m[0], w->m[1], w->m[3], w->m[4], w->m[6], w->m[7]});
  if (Window* window = GetWindow()) {
    const DPOINT offset = window->GetLayerDrawingOffset();
    m = m.Then(plat::Affine::Translation(-offset.x, -offset.y));
  }
  return m;
}

}  // namespace PubQuillon
