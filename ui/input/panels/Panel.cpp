#include "ui/input/panels/Panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/input/panels/PanelLayout.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

const uint32_t kNoScroll = kPanelScrollNone;
const uint32_t kCentred = kStackCenter;

const PropertyTableRow kPanelRows[] = {
    {"Scroll", kPropPanelScroll, kKindDword, &kNoScroll, 1},
    {"LayoutAlign", kPropPanelLayoutAlign, kKindDword, &kCentred, 1},
};

using EnumParser = int32_t (*)(const wchar_t*, int32_t*);

EnumParser ParserFor(const char* name) {
  if (std::strcmp(name, "Scroll") == 0) return &ParseOrientation;
  if (std::strcmp(name, "LayoutAlign") == 0) return &ParseLayoutAlign;
  return nullptr;
}

// A rectangle with zero or negative width or height adds nothing to a union.
void Unite(DRect* extent, bool* empty, const DRect& r) {
  if (r.right - r.left <= 0 || r.bottom - r.top <= 0) return;
  if (*empty) {
    *extent = r;
    *empty = false;
    return;
  }
  extent->left = std::min(extent->left, r.left);
  extent->top = std::min(extent->top, r.top);
  extent->right = std::max(extent->right, r.right);
  extent->bottom = std::max(extent->bottom, r.bottom);
}

}  // namespace

const PropertyTableRow* GetPanelPropertyRows(size_t* count) {
  *count = sizeof(kPanelRows) / sizeof(kPanelRows[0]);
  return kPanelRows;
}

Panel::Panel() {
  SetHitTestVisible(0);
}

Object* Panel::Clone() {
  return CloneAs(this);
}

int32_t Panel::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  for (const PropertyTableRow& row : kPanelRows) {
    std::wstring text;
    const std::wstring attr(row.name, row.name + std::strlen(row.name));
    if (!loader->GetAttribute(text, attr.c_str())) continue;
    if (ApplyMarkupExtensionTextW(loader, row.id, text.c_str())) continue;
    int32_t v = 0;
    if (ParserFor(row.name)(text.c_str(), &v)) SetDwordProperty(row.id, static_cast<uint32_t>(v));
  }
  return 1;
}

PropertyId Panel::GetPropertyId(const char* name) {
  if (!name) return 0;
  if (const PropertyTableRow* row = FindPropertyRow(kPanelRows, 2, name)) return row->id;
  return Element::GetPropertyId(name);
}

int32_t Panel::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (!name || !text || !out) return 0;
  if (EnumParser parse = ParserFor(name)) {
    int32_t v = 0;
    if (!parse(text, &v)) return 0;
    const uint32_t value = static_cast<uint32_t>(v);
    *out = new QulValue(kKindDword, &value);
    return 1;
  }
  return Element::ParseValue(name, text, out);
}

void Panel::OnPropertyChanged(PropertyId id) {
  if (id == kPropPanelScroll) {
    InvalidateLayout(kLayoutChildren, true);
    return;
  }
  if (id == kPropPanelLayoutAlign) {
    InvalidateLayout(kLayoutPanel, true);
    return;
  }
  Element::OnPropertyChanged(id);
}

int32_t Panel::IsAffectedByChildChange(Element* /*child*/, uint32_t mask) {
  return mask >= kChildDesiredHeight ? 1 : 0;
}

DPOINT Panel::MeasureOverride(const DPOINT& available) {
  const bool vertical = GetLayoutMethod() == kLayoutVertical;
  double width = 0, height = 0;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    const bool widthUnset = child->IsWidthUnset(), heightUnset = child->IsHeightUnset();
    double offerW, offerH;
    if (vertical) {
      offerW = widthUnset ? available.x : child->GetWidthWithMargin();
      offerH = heightUnset ? kUnboundedExtent : child->GetHeightWithMargin();
    } else {
      offerW = widthUnset ? kUnboundedExtent : child->GetWidthWithMargin();
      offerH = heightUnset ? available.y : child->GetHeightWithMargin();
    }
    child->SetSizeToContentX(widthUnset);
    child->SetSizeToContentY(heightUnset);
    child->Measure(offerW, offerH);
    if (vertical) {
      width = std::max(width, child->GetDesiredWidthWithMargin());
      height += child->GetDesiredHeightWithMargin();
    } else {
      width += child->GetDesiredWidthWithMargin();
      height = std::max(height, child->GetDesiredHeightWithMargin());
    }
  }
  return {width, height};
}

void Panel::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  DRect r;
  GetActualRect(&r);
  const bool vertical = GetLayoutMethod() == kLayoutVertical;
  const double gap = AlignStack(this, GetLayoutAlign(), vertical, &r);
  DPOINT offset = offset_;
  ClampScrollOffset(&offset);
  DRect extent{0, 0, 0, 0};
  bool empty = true;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    // The slot spans the whole cross axis and runs from the start edge for the child's extent.
    DRect slot = r;
    if (vertical)
      slot.bottom = r.top + DesiredMainExtent(child, true);
    else
      slot.right = r.left + DesiredMainExtent(child, false);
    StartEdge(&r, vertical) = EndEdge(slot, vertical);
    Unite(&extent, &empty, slot);
    child->Arrange(slot.left + offset.x, slot.top + offset.y, slot.right + offset.x, slot.bottom + offset.y);
    StartEdge(&r, vertical) += gap;
  }
  const double x = GetActualX(), y = GetActualY();
  extent_ = {extent.left - x, extent.top - y, extent.right - x, extent.bottom - y};
  if (offset_.x != 0 || offset_.y != 0) QueueArrangedNotification();
}

void Panel::OnArranged() {
  Element::OnArranged();
  ClampScrollOffset(&offset_);
}

void Panel::ClampScrollOffset(DPOINT* o) const {
  if (!o) return;
  const double w = GetActualWidth(), h = GetActualHeight();
  const DRect& e = extent_;
  switch (GetLayoutMethod()) {
    case kLayoutVertical:
      if (e.bottom <= h || o->y >= 0)
        o->y = 0;
      else
        o->y = std::max(o->y, h - e.bottom);
      o->x = std::clamp(o->x, std::min(w - e.right, 0.0), std::max(-e.left, 0.0));
      break;
    case kLayoutHorizontal:
      if (e.right <= w || o->x >= 0)
        o->x = 0;
      else
        o->x = std::max(o->x, w - e.right);
      o->y = std::clamp(o->y, std::min(h - e.bottom, 0.0), std::max(-e.top, 0.0));
      break;
    default:
      break;
  }
}

int32_t Panel::CanScroll(double step, bool horizontal) const {
  if (step == 0) return 0;
  const DRect& e = extent_;
  if (horizontal) return step < 0 ? (GetActualWidth() < e.right + offset_.x) : (e.left + offset_.x < 0);
  return step < 0 ? (GetActualHeight() < e.bottom + offset_.y) : (e.top + offset_.y < 0);
}

void Panel::ScrollBy(double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  offset_.x += dx;
  offset_.y += dy;
  InvalidateArrange();
  if (Window* w = GetWindow()) w->RequestRepaint();
}

int32_t Panel::IsContentLarger() const {
  return (extent_.right - extent_.left > GetActualWidth() || extent_.bottom - extent_.top > GetActualHeight())
             ? 1
             : 0;
}

void Panel::OnMouseWheel(EventArgs* args) {
  const uint32_t scroll = GetScroll();
  if (scroll == kPanelScrollNone) return;
  args->SetHandled(1);
  bool horizontal;
  switch (scroll) {
    case kPanelScrollHorizontal:
      horizontal = true;
      break;
    case kPanelScrollVertical:
      horizontal = false;
      break;
    case kPanelScrollBoth:
      horizontal = GetLayoutMethod() != kLayoutVertical;
      break;
    default:
      return;
  }
  const double delta = static_cast<MouseWheelEventArgs*>(args)->GetDelta();
  const double step = -delta / 120 * kPanelWheelStep;
  if (!CanScroll(step, horizontal)) return;
  if (horizontal)
    ScrollBy(step, 0);
  else
    ScrollBy(0, step);
}

void Panel::OnQueryTouchStatus(EventArgs* args) {
  if (GetScroll() == kPanelScrollNone) return;
  args->SetHandled(1);
}

void Panel::OnTouchDown(EventArgs* args) {
  if (GetScroll() == kPanelScrollNone) return;
  args->SetHandled(1);
  lastPointer_ = static_cast<TouchEventArgs*>(args)->GetPosition();
}

void Panel::OnTouchMove(EventArgs* args) {
  if (GetScroll() == kPanelScrollNone) return;
  args->SetHandled(1);
  if (!IsContentLarger()) return;
  const DPOINT p = static_cast<TouchEventArgs*>(args)->GetPosition();
  const double dx = p.x - lastPointer_.x, dy = p.y - lastPointer_.y;
  if (!dragging_ && std::fabs(dx) + std::fabs(dy) > kPanelDragThreshold) dragging_ = true;
  if (!dragging_) return;
  ScrollBy(dx, dy);
  lastPointer_ = p;
}

void Panel::OnTouchUp(EventArgs* args) {
  if (GetScroll() == kPanelScrollNone) return;
  args->SetHandled(1);
  dragging_ = false;
}

}  // namespace PubQuillon
